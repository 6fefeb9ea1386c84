#pragma once
// The advert the SDK stand-ins put on screen: a full-screen placeholder over everything else
// with the network's name, a countdown in unscaled time (a video plays on while the game's time
// is stopped), a progress bar, a close button and a "Learn more" button. One advert at a time.
// The script's outcome is played out here: Watch closes when the countdown ends, CloseEarly
// closes part-way, Player waits for the close button. Kept across scene loads until closed.
// Main thread only.

#include <functional>
#include <string>

#include "platform/sdk/adverts/AdScript.h"

namespace engine {
class GameObject;
}

namespace sdk::adverts {

class AdPlaceholder {
public:
    static constexpr const char* OBJECT_NAME = "AdvertPlaceholder";
    static constexpr const char* CLOSE_BUTTON = "CloseButton";
    static constexpr const char* LEARN_MORE_BUTTON = "LearnMoreButton";
    static constexpr const char* COUNTDOWN_LABEL = "Countdown";
    static constexpr int SORTING_ORDER = 31000;

    struct Handlers {
        // "Learn more" was tapped (at most once a show).
        std::function<void()> clicked;
        // The countdown ran to its end: the view is complete.
        std::function<void()> completed;
        // The advert left the screen; completedView: the countdown had ended by then.
        std::function<void(bool completedView)> closed;
    };

    // False (nothing shown) while another advert is on screen.
    static bool Show(const std::string& network, bool rewarded, const AdShowScript& script, Handlers handlers);
    static bool IsShowing();
    // The placeholder's root, or null.
    static engine::GameObject* Current();
    // What the close and "Learn more" buttons do.
    static void Close();
    static void Click();
    static double RemainingSeconds();
};

}  // namespace sdk::adverts
