/*
 * Translates consent changes and page openings into analytics events, with consent states sent as
 * numbers.
 */
#include "engagement/PrivacyPolicyAnalytics.h"

#include "frame/ArgumentException.h"
#include "frame/Extensions.h"

namespace kl {

PrivacyPolicyAnalytics::PrivacyPolicyAnalytics(std::shared_ptr<IAnalytics> analytics)
    : analytics(Extensions::ThrowIfNull(std::move(analytics), "analytics")) {}

void PrivacyPolicyAnalytics::LogPrivacyConsentChanged(UserConsentState previousState, UserConsentState newState) {
    // Checked before anything is sent, since NotAnswered would otherwise be reported as 0, the
    // value for a decline.
    if (newState == UserConsentState::NotAnswered) throw ArgumentException("newStatus can not be NotAnswered.", "newStatus");
    std::vector<AnalyticsParameter> parameters{
        AnalyticsParameter(PRIVACY_CONSENT_NEW_STATUS, newState == UserConsentState::Accepted ? 1.0 : 0.0)};
    // A first answer leaves the previous status out, so it differs from a change of mind: Declined
    // to Accepted sends new 1 and previous 0, NotAnswered to Accepted sends just new 1.
    if (previousState != UserConsentState::NotAnswered) {
        parameters.emplace_back(PRIVACY_CONSENT_PREVIOUS_STATUS, previousState == UserConsentState::Accepted ? 1.0 : 0.0);
    }
    analytics->SendEvent(PRIVACY_CONSENT_CHANGED_EVENT, parameters);
}

void PrivacyPolicyAnalytics::LogTermsOfServiceOpened() { analytics->SendEvent(OPENED_TERMS_OF_SERVICE, {}); }

void PrivacyPolicyAnalytics::LogPrivacyPolicyOpened() { analytics->SendEvent(OPENED_PRIVACY_POLICY, {}); }

}  // namespace kl
