#pragma once
// The privacy-consent module: the player's answer, stored in the object store under
// "_KL_PrivacyPolicyConsentState" and read when the module is created (so readers created before
// any module initialises see it), reported to analytics on every change and passed on through
// ConsentChanged. When nobody has answered and the game gave a consent solver, initialisation
// waits for the solver's promise, at most SOLVER_TIMEOUT_SECONDS; then start-up goes on with the
// answer still open, and the solver's later answer is recorded as any other.

#include <memory>
#include <string>

#include "data/IKLObjectSerializer.h"
#include "engagement/IPrivacyPolicy.h"
#include "engagement/IPrivacyPolicyAnalytics.h"
#include "engagement/IUserConsentSolver.h"
#include "frame/IKLAppComponent.h"
#include "frame/WebRequests.h"
#include "platform/async/Lifetime.h"

namespace kl {

class KLStopWatch;

std::string ToString(UserConsentState state);

class PrivacyPolicy : public IPrivacyPolicy, public IKLAppComponent {
public:
    static constexpr const char* PRIVACY_POLICY_CONSENT_STATE_KEY = "_KL_PrivacyPolicyConsentState";
    static constexpr const char* PRIVACY_POLICY_URL = "https://www.kelvo.example/privacy-policy?app={0}&locale={1}";
    static constexpr const char* TERMS_OF_SERVICE_URL = "https://www.kelvo.example/terms-of-service?app={0}&locale={1}";
    static constexpr float SOLVER_TIMEOUT_SECONDS = 60.0f;

    // The solver may be null. ArgumentNullException "serializer", "analytics" or "webUtils".
    PrivacyPolicy(std::shared_ptr<IUserConsentSolver> userConsentSolver, std::shared_ptr<IKLObjectSerializer> serializer,
                  std::shared_ptr<IPrivacyPolicyAnalytics> analytics, std::shared_ptr<IWebRequests> webRequests);
    ~PrivacyPolicy() override;

    // IPrivacyPolicy
    bool HasConsented() const override { return consentState == UserConsentState::Accepted; }
    void SetConsent(bool agree) override;
    void OpenPrivacyPolicy() override;
    void OpenTermsOfService() override;
    ConsentChangedEvent& ConsentChanged() override { return consentChanged_; }

    // IKLAppComponent
    void Initialize() override;
    void Shutdown() override;
    bool Initialized() const override { return initialized; }

    UserConsentState ConsentState() const { return consentState; }
    // The page address with the application id and the system language, each percent-encoded.
    static std::string PageAddress(const char* format);

private:
    UserConsentState LoadState();
    void FinishSolving(const std::exception_ptr& failure);

    UserConsentState consentState = UserConsentState::NotAnswered;
    bool initialized = false;
    std::shared_ptr<IKLObjectSerializer> serializer;
    std::shared_ptr<IUserConsentSolver> userConsentSolver;
    std::shared_ptr<IPrivacyPolicyAnalytics> analytics;
    std::shared_ptr<IWebRequests> webRequests;
    ConsentChangedEvent consentChanged_;
    std::shared_ptr<KLStopWatch> solverTimeout_;
    async::Lifetime run_;
};

}  // namespace kl
