/*
 * Feeds hand-made SDL events to SdlEventTranslator and compares the backend events that come out.
 * The builders fill in the fields a test cares about, Translate runs a list of events through one
 * translator, and Describe turns the results into text, so a whole sequence is compared in one go,
 * order included. The translator remembers presses, fingers, focus and minimising between events,
 * which is why the tables use a new one for each case. SetWindowSize comes before any event that
 * carries a position.
 */
#if HAVE_SDL_BACKEND
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/engine/backends/sdl/SdlEventTranslator.h"

using engine::BackendEvent;
using engine::sdl::SdlEventTranslator;
using Lines = std::vector<std::string>;

namespace {

// The which field names the mouse; SDL_TOUCH_MOUSEID there marks a mouse event that SDL made from
// a touch.
SDL_Event Button(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT, Uint32 which = 0) {
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    e.button.which = which;
    e.button.x = x;
    e.button.y = y;
    return e;
}
SDL_Event Down(int x, int y) { return Button(SDL_MOUSEBUTTONDOWN, x, y); }
SDL_Event Up(int x, int y) { return Button(SDL_MOUSEBUTTONUP, x, y); }

SDL_Event Motion(int x, int y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.which = which;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

// nx and ny run from 0 to 1 across the window, with y counted from the top, as SDL reports
// fingers.
SDL_Event Finger(Uint32 type, SDL_FingerID id, float nx, float ny) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = nx;
    e.tfinger.y = ny;
    return e;
}

SDL_Event Window(Uint8 event) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = event;
    return e;
}

// A nonzero repeat marks the further key-down events SDL sends while a key is held.
SDL_Event Key(Uint32 type, SDL_Keycode sym, Uint8 repeat = 0) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = sym;
    e.key.repeat = repeat;
    return e;
}

// For events where the type alone matters, such as SDL_QUIT.
SDL_Event Of(Uint32 type) {
    SDL_Event e{};
    e.type = type;
    return e;
}

// Pointer lines hold the id and the position; %g drops trailing zeros, so the expected text reads
// 10.5 and not 10.500000. Keys appear as their enum number.
std::string Describe(const BackendEvent& e) {
    using K = BackendEvent::Kind;
    char buf[96];
    switch (e.kind) {
        case K::PointerDown:
        case K::PointerMove:
        case K::PointerUp: {
            const char* k = e.kind == K::PointerDown ? "down" : e.kind == K::PointerUp ? "up" : "move";
            std::snprintf(buf, sizeof buf, "%s %d (%g,%g)", k, e.pointerId, e.position.x, e.position.y);
            return buf;
        }
        case K::KeyDown:
            return "key down " + std::to_string(static_cast<int>(e.key));
        case K::KeyUp:
            return "key up " + std::to_string(static_cast<int>(e.key));
        case K::FocusGained:
            return "focus";
        case K::FocusLost:
            return "unfocus";
        case K::Minimised:
            return "minimised";
        case K::Restored:
            return "restored";
        case K::Left:
            return "left";
        case K::Returned:
            return "returned";
        case K::Quit:
            return "quit";
    }
    return "?";
}

struct Case {
    const char* what;
    std::vector<SDL_Event> events;
    Lines expected;
};

// The translator comes in by reference, so its state carries over to a later call with the same
// one. Results gather in one list, and an input that yields nothing leaves no line.
Lines Translate(SdlEventTranslator& t, const std::vector<SDL_Event>& events) {
    std::vector<BackendEvent> out;
    for (const auto& e : events) t.Translate(e, out);
    Lines lines;
    for (const auto& e : out) lines.push_back(Describe(e));
    return lines;
}

}  // namespace

// SDL counts y from the top and the engine from the bottom. Row 0 of 960 becomes 960 - 0 - 0.5 =
// 959.5 and row 959 becomes 0.5. The point (-5, 2000) is first clamped to (0, 959), the lower-left
// pixel, hence (0.5, 0.5).
TEST(SdlEventTranslator, MouseBecomesPointerZeroInScreenPixelsWithYUp) {
    // 540x960 points, one pixel per point: the pixel under a point is taken at its centre.
    const Case cases[] = {
        {"a click", {Down(10, 0), Up(10, 0)}, {"down 0 (10.5,959.5)", "up 0 (10.5,959.5)"}},
        {"the lower-left pixel", {Down(0, 959)}, {"down 0 (0.5,0.5)"}},
        {"outside the window is clamped", {Down(-5, 2000)}, {"down 0 (0.5,0.5)"}},
        {"moves only while pressed",
         {Motion(1, 1), Down(2, 2), Motion(3, 3), Up(3, 3), Motion(4, 4)},
         {"down 0 (2.5,957.5)", "move 0 (3.5,956.5)", "up 0 (3.5,956.5)"}},
        {"other buttons are ignored",
         {Button(SDL_MOUSEBUTTONDOWN, 5, 5, SDL_BUTTON_RIGHT), Button(SDL_MOUSEBUTTONUP, 5, 5, SDL_BUTTON_RIGHT)},
         {}},
        {"a second press without release is one press",
         {Down(1, 1), Down(2, 2), Up(2, 2), Up(2, 2)},
         {"down 0 (1.5,958.5)", "up 0 (2.5,957.5)"}},
        {"mouse made up from touches is dropped",
         {Button(SDL_MOUSEBUTTONDOWN, 5, 5, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID), Motion(6, 6, SDL_TOUCH_MOUSEID)},
         {}},
    };
    for (const auto& c : cases) {
        // A new translator each time, as a case may end with the button still down ("the
        // lower-left pixel" does) and the next press would then be taken for a second one and
        // dropped.
        SdlEventTranslator t;
        t.SetWindowSize(540, 960, 540, 960);
        EXPECT_EQ(Translate(t, c.events), c.expected) << c.what;
    }
}

TEST(SdlEventTranslator, HighDpiPointsScaleToPixels) {
    SdlEventTranslator t;
    // Points first, then pixels: here each point covers two pixels in both directions.
    t.SetWindowSize(540, 960, 1080, 1920);
    // 270 * 2 + 0.5 = 540.5 across; 480 * 2 = 960 from the top, so 1920 - 960 - 0.5 = 959.5 from
    // the bottom. The half pixel is added after scaling.
    EXPECT_EQ(Translate(t, {Down(270, 480), Up(0, 0)}), (Lines{"down 0 (540.5,959.5)", "up 0 (0.5,1919.5)"}));
    // Touches come normalised to the window.
    EXPECT_EQ(Translate(t, {Finger(SDL_FINGERDOWN, 7, 0.5f, 0.25f)}), (Lines{"down 0 (540.5,1439.5)"}));
}

TEST(SdlEventTranslator, EachFingerTakesTheLowestFreePointerId) {
    SdlEventTranslator t;
    t.SetWindowSize(100, 100, 100, 100);
    // Finger 11 takes id 0 and finger 22 takes 1. Lifting 11 frees 0, so finger 33 gets 0 while 22
    // still holds 1; an id is thus reused, but not while its finger is down.
    EXPECT_EQ(Translate(t, {Finger(SDL_FINGERDOWN, 11, 0.1f, 0.1f), Finger(SDL_FINGERDOWN, 22, 0.2f, 0.2f),
                            Finger(SDL_FINGERMOTION, 22, 0.3f, 0.3f), Finger(SDL_FINGERUP, 11, 0.1f, 0.1f),
                            Finger(SDL_FINGERDOWN, 33, 0.5f, 0.5f), Finger(SDL_FINGERUP, 44, 0.5f, 0.5f)}),
              (Lines{"down 0 (10.5,89.5)", "down 1 (20.5,79.5)", "move 1 (30.5,69.5)", "up 0 (10.5,89.5)",
                     "down 0 (50.5,49.5)"}));  // finger 44 was never seen going down
}

// A new translator counts as focused and not minimised, so a first focus gain or restore reports
// nothing. Only a change is passed on: hiding after minimising adds no event, and a close followed
// by SDL_QUIT gives one quit.
TEST(SdlEventTranslator, WindowStateChangesAreReportedOnce) {
    const Case cases[] = {
        {"focus lost and back",
         {Window(SDL_WINDOWEVENT_FOCUS_LOST), Window(SDL_WINDOWEVENT_FOCUS_LOST), Window(SDL_WINDOWEVENT_FOCUS_GAINED)},
         {"unfocus", "focus"}},
        {"focus gained while focused", {Window(SDL_WINDOWEVENT_FOCUS_GAINED)}, {}},
        {"minimise and restore",
         {Window(SDL_WINDOWEVENT_FOCUS_LOST), Window(SDL_WINDOWEVENT_MINIMIZED), Window(SDL_WINDOWEVENT_HIDDEN),
          Window(SDL_WINDOWEVENT_RESTORED), Window(SDL_WINDOWEVENT_FOCUS_GAINED)},
         {"unfocus", "minimised", "restored", "focus"}},
        {"restore without a minimise (un-maximise)", {Window(SDL_WINDOWEVENT_RESTORED), Window(SDL_WINDOWEVENT_SHOWN)}, {}},
        {"close", {Window(SDL_WINDOWEVENT_CLOSE), Of(SDL_QUIT)}, {"quit"}},
        {"the app goes to the background and back",
         {Of(SDL_APP_WILLENTERBACKGROUND), Of(SDL_APP_DIDENTERFOREGROUND)},
         {"left", "returned"}},
    };
    for (const auto& c : cases) {
        SdlEventTranslator t;
        t.SetWindowSize(540, 960, 540, 960);
        EXPECT_EQ(Translate(t, c.events), c.expected) << c.what;
    }
}

TEST(SdlEventTranslator, KeysMapToTheEngineKeysAndRepeatsAreDropped) {
    SdlEventTranslator t;
    // The numbers are taken from the enum, so the test still holds if the key codes are
    // renumbered.
    const auto esc = std::to_string(static_cast<int>(engine::KeyCode::Escape));
    const auto ret = std::to_string(static_cast<int>(engine::KeyCode::Return));
    // The repeated Escape yields nothing, the back key arrives as Escape, the keypad's Enter as
    // Return, and z, which has no mapping, is dropped.
    EXPECT_EQ(Translate(t, {Key(SDL_KEYDOWN, SDLK_ESCAPE), Key(SDL_KEYDOWN, SDLK_ESCAPE, 1), Key(SDL_KEYUP, SDLK_ESCAPE),
                            Key(SDL_KEYDOWN, SDLK_AC_BACK), Key(SDL_KEYDOWN, SDLK_KP_ENTER), Key(SDL_KEYDOWN, SDLK_z)}),
              (Lines{"key down " + esc, "key up " + esc, "key down " + esc, "key down " + ret}));
}

// A size change gives no backend event. It sets a flag that TakeResized returns and clears, so the
// second call after one change is false.
TEST(SdlEventTranslator, SizeChangesAreFlaggedForTheBackend) {
    SdlEventTranslator t;
    EXPECT_FALSE(t.TakeResized());
    EXPECT_EQ(Translate(t, {Window(SDL_WINDOWEVENT_SIZE_CHANGED)}), Lines{});
    EXPECT_TRUE(t.TakeResized());
    EXPECT_FALSE(t.TakeResized());
}

#endif  // HAVE_SDL_BACKEND
