#pragma once
// The desktop backend: a window (portrait, resizable, 540x960 points by default) that shows
// the frame, with mouse, touch, keys and window state turned into backend events; or, without
// a window, the same drawing into memory, for screenshots on machines with no display.
//
// Every frame is drawn by SDL's software renderer into a frame of the screen's pixel size;
// the window only shows that frame. So the window, --headless and the tests see the same
// pixels, and a screenshot is the frame as it was last drawn. The frame follows the window's
// size in pixels (high-DPI screens give more pixels than points), and the engine's Screen
// follows the frame. A display too small for the asked size gets the largest window of the
// same shape that fits.
//
//   auto backend = std::make_unique<engine::SdlBackend>(engine::SdlBackendOptions{.window = false});
//   auto* sdl = backend.get();
//   engine::Engine engine(std::move(clock), std::move(backend));
//   ... frames ...
//   sdl->SaveScreenshot("shot.png");
//
// SDL itself stays out of this header (the library keeps it private). Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Backend.h"

namespace engine {

struct SdlBackendOptions {
    // A window when true; otherwise the frame is drawn only into memory.
    bool window = true;
    // Window size in points, or the frame's size in pixels without a window.
    int width = 540;
    int height = 960;
    std::string title = "Sticker Album";
    // A TrueType font; empty: DejaVu Sans from the system's fonts.
    std::string fontPath;
    // Start sound output (the audio model plays through SDL_mixer).
    bool audio = true;
};

class SdlBackend final : public IBackend {
public:
    // Throws std::runtime_error when SDL cannot give what the options ask for.
    explicit SdlBackend(SdlBackendOptions options = {});
    ~SdlBackend() override;
    SdlBackend(const SdlBackend&) = delete;
    SdlBackend& operator=(const SdlBackend&) = delete;

    // True when a window can be opened here (a display, or SDL_VIDEODRIVER names a driver
    // that works).
    static bool DisplayAvailable();

    std::string_view Name() const override { return "sdl"; }
    void PollEvents(std::vector<BackendEvent>& out) override;
    void Render() override;

    // Writes the last drawn frame as PNG. False (and logged) when it cannot.
    bool SaveScreenshot(const std::string& path) const;

    struct Pixel {
        std::uint8_t r = 0, g = 0, b = 0, a = 0;
        bool operator==(const Pixel&) const = default;
    };
    // A pixel of the last frame, at screen coordinates (origin lower-left, y up); transparent
    // black outside the frame.
    Pixel PixelAt(int x, int y) const;

    // The frame's size in pixels (the screen size the UI lays out for).
    int width() const;
    int height() const;
    bool hasWindow() const;
    bool audioStarted() const;
    int renderedFrames() const;

    // Without a window: a new frame size, reported like a window resize in the next frame.
    void ResizeFrame(int width, int height);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
