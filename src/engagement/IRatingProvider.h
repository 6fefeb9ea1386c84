#pragma once
// The rating prompt: the game shows its prompt scene through ShowRatingPopUp and wires the
// prompt's three buttons to RateButton, LaterButton and NeverButton. Rate and never disable the
// prompt for good; ClearUserRatingHistory enables it again. Main thread only.

#include <string>

namespace kl {

class IRatingProvider {
public:
    virtual ~IRatingProvider() = default;
    // Always false: there is no platform-native prompt.
    virtual bool ShowNativePopUp() = 0;
    // Loads the named prompt scene additively, unless the prompt is disabled (or already shown).
    virtual void ShowRatingPopUp(const std::string& sceneName) = 0;
    // Reports the answer, disables the prompt and opens the app's store page.
    virtual void RateButton() = 0;
    virtual void LaterButton() = 0;
    // Reports the answer and disables the prompt.
    virtual void NeverButton() = 0;
    virtual void ClearUserRatingHistory() = 0;
};

}  // namespace kl
