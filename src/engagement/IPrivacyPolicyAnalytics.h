/*
 * Declares the reporting calls for a consent change, given as the state before and after, and for
 * opening either legal page.
 */
#pragma once
// The privacy-consent and legal-page events.

#include "engagement/IPrivacyPolicy.h"

namespace kl {

class IPrivacyPolicyAnalytics {
public:
    virtual ~IPrivacyPolicyAnalytics() = default;
    virtual void LogPrivacyConsentChanged(UserConsentState previousState, UserConsentState newState) = 0;
    virtual void LogTermsOfServiceOpened() = 0;
    virtual void LogPrivacyPolicyOpened() = 0;
};

}  // namespace kl
