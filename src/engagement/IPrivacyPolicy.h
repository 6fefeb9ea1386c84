#pragma once
// The player's privacy consent and the studio's legal pages. The stored answer is loaded when
// the module is created, so HasConsented is right from then on (before any module initialises);
// readers that can take a later change (advertising SDKs) subscribe to ConsentChanged.
// Main thread only.

#include "platform/async/Event.h"

namespace kl {

enum class UserConsentState { NotAnswered = 0, Declined = 1, Accepted = 2 };

class IPrivacyPolicy {
public:
    // The new HasConsented, raised after every SetConsent (also when the answer is repeated).
    using ConsentChangedEvent = async::Event<bool>;

    virtual ~IPrivacyPolicy() = default;
    // True only when the player accepted.
    virtual bool HasConsented() const = 0;
    // Records, saves and reports the answer, then raises ConsentChanged.
    virtual void SetConsent(bool agree) = 0;
    // Open the page in the device's browser and report it.
    virtual void OpenPrivacyPolicy() = 0;
    virtual void OpenTermsOfService() = 0;
    virtual ConsentChangedEvent& ConsentChanged() = 0;
};

}  // namespace kl
