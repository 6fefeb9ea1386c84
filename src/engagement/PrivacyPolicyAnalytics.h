#pragma once
// "kl_privacy_consent_changed" with "new_status" (1 accepted, 0 declined) and, when the player
// had answered before, "previous_status"; "kl_opened_pp" and "kl_opened_tos" without parameters.

#include <memory>

#include "engagement/IPrivacyPolicyAnalytics.h"
#include "frame/IAnalytics.h"

namespace kl {

class PrivacyPolicyAnalytics : public IPrivacyPolicyAnalytics {
public:
    static constexpr const char* PRIVACY_CONSENT_CHANGED_EVENT = "kl_privacy_consent_changed";
    static constexpr const char* PRIVACY_CONSENT_NEW_STATUS = "new_status";
    static constexpr const char* PRIVACY_CONSENT_PREVIOUS_STATUS = "previous_status";
    static constexpr const char* OPENED_PRIVACY_POLICY = "kl_opened_pp";
    static constexpr const char* OPENED_TERMS_OF_SERVICE = "kl_opened_tos";

    // ArgumentNullException "analytics".
    explicit PrivacyPolicyAnalytics(std::shared_ptr<IAnalytics> analytics);

    // A new state NotAnswered is ArgumentException "newStatus can not be NotAnswered.".
    void LogPrivacyConsentChanged(UserConsentState previousState, UserConsentState newState) override;
    void LogTermsOfServiceOpened() override;
    void LogPrivacyPolicyOpened() override;

private:
    std::shared_ptr<IAnalytics> analytics;
};

}  // namespace kl
