/*
 * Runs the engine on SDL, with a window or with only a frame in memory. The painter draws the
 * scene into the frame surface, and Present copies that surface through a streaming texture to the
 * window, if there is one. PollEvents opens a frame: it translates input, applies any size change,
 * tries to start sound the first time and prepares the scene; Render then draws and shows it. Size
 * changes are applied in PollEvents, so the frame is not replaced while Render draws into it.
 */
#include "platform/engine/backends/sdl/SdlBackend.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <stdexcept>

#include "platform/engine/Log.h"
#include "platform/engine/backends/sdl/SdlAudio.h"
#include "platform/engine/backends/sdl/SdlEventTranslator.h"
#include "platform/engine/backends/sdl/SdlSceneRenderer.h"

namespace engine {
namespace {

// The frame and the window's texture share this format, so Present can copy the bytes as they are.
// PixelAt relies on it being 32 bits per pixel.
constexpr Uint32 FRAME_FORMAT = SDL_PIXELFORMAT_ARGB8888;

// Reads SDL's error text right away, so call it before any other SDL call can replace the message.
std::runtime_error SdlFailure(const std::string& what) { return std::runtime_error(what + ": " + SDL_GetError()); }

// The largest size with the asked aspect that fits the display's usable area.
void FitToDisplay(int& width, int& height) {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0) return;
    // Leaves a margin for the window's borders and title bar. With a usable area of 1440x784, a
    // 540x960 request may be 720 high, so the scale is 0.75 and the window becomes 405x720.
    const int maxW = usable.w - 32;
    const int maxH = usable.h - 64;
    if (width <= maxW && height <= maxH) return;
    const double scale = std::min(static_cast<double>(maxW) / width, static_cast<double>(maxH) / height);
    // A usable area smaller than the margins gives no sensible scale, so the asked size stays.
    if (scale <= 0) return;
    width = std::max(1, static_cast<int>(width * scale));
    height = std::max(1, static_cast<int>(height * scale));
}

}  // namespace

// Holds all SDL state. The started flags and null pointers record how far construction came: if
// the constructor throws halfway, this object is still destroyed and undoes just the steps that
// succeeded.
struct SdlBackend::Impl {
    SdlBackendOptions options;
    bool videoStarted = false;
    bool eventsStarted = false;
    bool ttfStarted = false;

    SDL_Window* window = nullptr;
    SDL_Renderer* presenter = nullptr;  // the window's renderer; it only shows the frame
    SDL_Texture* presentTexture = nullptr;

    SDL_Surface* frame = nullptr;
    SDL_Renderer* painter = nullptr;  // software renderer drawing into the frame

    sdl::SdlEventTranslator translator;
    std::unique_ptr<sdl::SdlSceneRenderer> scene;
    // Three flags, because wanting sound, having tried to start it and having it running are
    // separate: a failed try must not be repeated every frame, and only a successful start is
    // stopped again.
    bool audioWanted = false;
    bool audioTried = false;
    bool audioStarted = false;
    int renderedFrames = 0;
    // Zero means that no new size is waiting.
    int pendingWidth = 0;
    int pendingHeight = 0;

    // Tears down in reverse order of use: the scene goes while the painter and SDL_ttf are still
    // there, textures go before their renderer, and the renderer before its window.
    ~Impl() {
        if (audioStarted) SdlAudio::Stop();
        scene.reset();
        DestroyFrame();
        if (presentTexture != nullptr) SDL_DestroyTexture(presentTexture);
        if (presenter != nullptr) SDL_DestroyRenderer(presenter);
        if (window != nullptr) SDL_DestroyWindow(window);
        if (ttfStarted) TTF_Quit();
        if (videoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        if (eventsStarted) SDL_QuitSubSystem(SDL_INIT_EVENTS);
    }

    void DestroyFrame() {
        // SDL textures die with the renderer that made them, so the scene has to let go of its own
        // before the painter is destroyed.
        if (scene) scene->ReleaseTextures();
        if (painter != nullptr) SDL_DestroyRenderer(painter);
        if (frame != nullptr) SDL_FreeSurface(frame);
        painter = nullptr;
        frame = nullptr;
    }

    // A new frame of that size. On failure the old frame stays, and false comes back with SDL's
    // error set.
    bool MakeFrame(int width, int height) {
        width = std::max(1, width);
        height = std::max(1, height);
        // Same size: the frame and its picture are kept, and nothing is allocated.
        if (frame != nullptr && frame->w == width && frame->h == height) return true;
        SDL_Surface* newFrame = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, FRAME_FORMAT);
        SDL_Renderer* newPainter = newFrame != nullptr ? SDL_CreateSoftwareRenderer(newFrame) : nullptr;
        SDL_Texture* newPresent = nullptr;
        if (newPainter != nullptr && presenter != nullptr) {
            newPresent = SDL_CreateTexture(presenter, FRAME_FORMAT, SDL_TEXTUREACCESS_STREAMING, width, height);
        }
        // Without a window there is no presenter, and a missing texture is then no failure.
        // Everything new is made before anything old is touched, which is what lets the old frame
        // survive an error.
        if (newPainter == nullptr || (presenter != nullptr && newPresent == nullptr)) {
            if (newPainter != nullptr) SDL_DestroyRenderer(newPainter);
            if (newFrame != nullptr) SDL_FreeSurface(newFrame);
            return false;
        }
        DestroyFrame();
        if (presentTexture != nullptr) SDL_DestroyTexture(presentTexture);
        frame = newFrame;
        painter = newPainter;
        presentTexture = newPresent;
        SDL_SetRenderDrawBlendMode(painter, SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(painter, 0, 0, 0, 255);
        SDL_RenderClear(painter);
        // SDL may queue drawing commands; the flush makes the black reach the surface now, so a
        // screenshot or pixel read before the first Render finds it.
        SDL_RenderFlush(painter);
        if (scene) scene->SetScreenSize(width, height);
        return true;
    }

    // A failure is only logged, because drawing can go on in the old frame.
    void Resize(int width, int height) {
        if (!MakeFrame(width, height)) {
            Log::Error("[SdlBackend] cannot make a " + std::to_string(width) + "x" + std::to_string(height) +
                       " frame, keeping the last one: " + SDL_GetError());
        }
    }

    // Reads the window's sizes (points and pixels) and makes the frame follow the pixels.
    void SyncWindowSize() {
        int pointW = 0, pointH = 0, pixelW = 0, pixelH = 0;
        SDL_GetWindowSize(window, &pointW, &pointH);
        if (SDL_GetRendererOutputSize(presenter, &pixelW, &pixelH) != 0) SDL_GetWindowSizeInPixels(window, &pixelW, &pixelH);
        // A minimised window may report 0: keep the last frame then.
        if (pointW <= 0 || pointH <= 0 || pixelW <= 0 || pixelH <= 0) return;
        // Points and pixels are both passed on because they differ on high-DPI screens: a 540x960
        // window at double density has a 1080x1920 frame.
        translator.SetWindowSize(pointW, pointH, pixelW, pixelH);
        Resize(pixelW, pixelH);
        float ddpi = 0;
        const int display = SDL_GetWindowDisplayIndex(window);
        // When the display reports no DPI, the scene keeps the value it had. At double density,
        // 110 per point becomes 220 per pixel of the frame.
        if (display >= 0 && SDL_GetDisplayDPI(display, &ddpi, nullptr, nullptr) == 0 && ddpi > 0) {
            // The display's DPI is per point; the frame may have more pixels than points.
            scene->SetDpi(ddpi * static_cast<float>(pixelW) / static_cast<float>(pointW));
        }
    }

    void Present() {
        if (presenter == nullptr || presentTexture == nullptr) return;
        // Copies the whole surface, using its pitch because rows may be padded.
        SDL_UpdateTexture(presentTexture, nullptr, frame->pixels, frame->pitch);
        SDL_SetRenderDrawColor(presenter, 0, 0, 0, 255);
        SDL_RenderClear(presenter);
        SDL_RenderCopy(presenter, presentTexture, nullptr, nullptr);
        SDL_RenderPresent(presenter);
    }
};

SdlBackend::SdlBackend(SdlBackendOptions options) : impl_(std::make_unique<Impl>()) {
    Impl& s = *impl_;
    s.options = std::move(options);
    // One finger is one pointer: no touches made up from the mouse.
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) throw SdlFailure("cannot start SDL's events");
    s.eventsStarted = true;
    if (TTF_Init() != 0) throw SdlFailure("cannot start SDL_ttf");
    s.ttfStarted = true;
    // Must exist before the window part below: SyncWindowSize sets the DPI on the scene without
    // checking for null.
    s.scene = std::make_unique<sdl::SdlSceneRenderer>(s.options.fontPath);

    if (s.options.window) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) throw SdlFailure("cannot start SDL's video");
        s.videoStarted = true;
        int w = std::max(1, s.options.width);
        int h = std::max(1, s.options.height);
        // Needs the video subsystem running, since it asks for the display's usable area.
        FitToDisplay(w, h);
        s.window = SDL_CreateWindow(s.options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                    SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        if (s.window == nullptr) throw SdlFailure("cannot open the window");
        SDL_SetWindowMinimumSize(s.window, 90, 160);
        // The window only shows the finished frame: a plain copy, no GPU driver needed where
        // the video driver has a framebuffer of its own (X11); others get SDL's default.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        s.presenter = SDL_CreateRenderer(s.window, -1, SDL_RENDERER_SOFTWARE);
        if (s.presenter == nullptr) {
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "1");
            s.presenter = SDL_CreateRenderer(s.window, -1, 0);
        }
        if (s.presenter == nullptr) throw SdlFailure("cannot make the window's renderer");
        s.SyncWindowSize();
        // The window may have reported no size yet, or the frame may have failed at that size;
        // this makes one at the asked size, so that construction never ends without a frame.
        if (s.frame == nullptr && !s.MakeFrame(w, h)) throw SdlFailure("cannot make the frame");
    } else {
        // Without a window, one point is one pixel.
        s.translator.SetWindowSize(s.options.width, s.options.height, s.options.width, s.options.height);
        if (!s.MakeFrame(s.options.width, s.options.height)) throw SdlFailure("cannot make the frame");
    }

    s.audioWanted = s.options.audio;
    Log::Info("[SdlBackend] " + std::string(s.window != nullptr ? "window" : "offscreen frame") + " " +
              std::to_string(s.frame->w) + "x" + std::to_string(s.frame->h));
}

// Defined here because Impl is complete only in this file, and the unique_ptr needs the full type
// to delete it.
SdlBackend::~SdlBackend() = default;

bool SdlBackend::DisplayAvailable() {
    // SDL counts the starts and stops of a subsystem, so this probe does not shut down video that
    // a running backend uses.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    const bool ok = SDL_GetNumVideoDisplays() > 0;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return ok;
}

void SdlBackend::PollEvents(std::vector<BackendEvent>& out) {
    Impl& s = *impl_;
    SDL_Event event;
    while (SDL_PollEvent(&event) == 1) s.translator.Translate(event, out);
    // Handled after the queue is empty, so a burst of resize events while the user drags the edge
    // rebuilds the frame once.
    if (s.translator.TakeResized() && s.window != nullptr) s.SyncWindowSize();
    // Set by ResizeFrame when there is no window.
    if (s.pendingWidth > 0) {
        s.translator.SetWindowSize(s.pendingWidth, s.pendingHeight, s.pendingWidth, s.pendingHeight);
        s.Resize(s.pendingWidth, s.pendingHeight);
        s.pendingWidth = s.pendingHeight = 0;
    }
    // Sound starts inside the first frame: the audio model hooks itself into the engine's frame.
    if (s.audioWanted && !s.audioTried) {
        // Set before the attempt, so a machine without a sound device is asked once.
        s.audioTried = true;
        s.audioStarted = SdlAudio::Start();
    }
    s.scene->BeginFrame();
}

void SdlBackend::Render() {
    Impl& s = *impl_;
    // Nothing to show while minimised; the last frame stays for the screenshot.
    if (s.translator.minimised()) return;
    s.scene->Draw(s.painter);
    // Present and screenshots read the surface directly, so queued drawing has to be finished
    // first.
    SDL_RenderFlush(s.painter);
    ++s.renderedFrames;
    s.Present();
}

bool SdlBackend::SaveScreenshot(const std::string& path) const {
    const Impl& s = *impl_;
    // PNG wants RGBA in memory order; the frame's own format is ARGB in a 32-bit word.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s.frame, SDL_PIXELFORMAT_RGBA32, 0);
    if (rgba == nullptr) {
        Log::Error(std::string("[SdlBackend] cannot convert the frame for the screenshot: ") + SDL_GetError());
        return false;
    }
    // The conversion made a separate surface, which is freed below whether or not the write
    // succeeds; the frame itself is not changed.
    const bool ok = IMG_SavePNG(rgba, path.c_str()) == 0;
    SDL_FreeSurface(rgba);
    if (!ok) {
        Log::Error("[SdlBackend] cannot write the screenshot " + path + ": " + IMG_GetError());
        return false;
    }
    Log::Info("[SdlBackend] screenshot written to " + path);
    return true;
}

SdlBackend::Pixel SdlBackend::PixelAt(int x, int y) const {
    const SDL_Surface* f = impl_->frame;
    if (x < 0 || y < 0 || x >= f->w || y >= f->h) return {};
    // Screen y counts up from the bottom while surface rows count down from the top: in a frame
    // 960 high, y 0 is row 959.
    const int row = f->h - 1 - y;
    // The pitch is in bytes, so the row is found through a byte pointer, and x is then added in
    // whole pixels.
    const auto* p = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(f->pixels) + row * f->pitch) + x;
    Pixel out;
    SDL_GetRGBA(*p, f->format, &out.r, &out.g, &out.b, &out.a);
    return out;
}

// The frame is never null once construction has succeeded, as a failed resize keeps the old one.
int SdlBackend::width() const { return impl_->frame->w; }
int SdlBackend::height() const { return impl_->frame->h; }
bool SdlBackend::hasWindow() const { return impl_->window != nullptr; }
bool SdlBackend::audioStarted() const { return impl_->audioStarted; }
int SdlBackend::renderedFrames() const { return impl_->renderedFrames; }

void SdlBackend::ResizeFrame(int width, int height) {
    if (impl_->window != nullptr) {
        // The frame does not change here; it follows once SDL reports the resize to a later
        // PollEvents.
        SDL_SetWindowSize(impl_->window, width, height);
        return;
    }
    // Kept at 1 or more, because PollEvents takes a positive width as the sign of a waiting
    // request. Of several calls between two frames, the last one counts.
    impl_->pendingWidth = std::max(1, width);
    impl_->pendingHeight = std::max(1, height);
}

}  // namespace engine
