#pragma once
// The consent popup and the consent solver that shows it. The popup sits above every other
// canvas (start-up's splash included) and is kept across scene loads through the instance
// manager, so that start-up can go on behind it; a reset of the frame takes it away. Accept and
// Decline record the answer through IPrivacyPolicy::SetConsent and settle the solver's promise;
// the two links open the legal pages. A popup destroyed before an answer rejects the promise.
//
// The game hands the solver to the frame: arguments->UserConsentSolver = std::make_shared<PopupConsentSolver>();

#include <functional>
#include <memory>
#include <string>

#include "engagement/IPrivacyPolicy.h"
#include "engagement/IUserConsentSolver.h"
#include "platform/engine/Component.h"
#include "platform/engine/Prefab.h"
#include "platform/engine/Ref.h"
#include "platform/engine/ui/Button.h"

namespace kl {

class PrivacyConsentPopup : public engine::Behaviour {
public:
    static constexpr const char* TEMPLATE_NAME = "KLPrivacyConsentPopup";
    static constexpr int SORTING_ORDER = 2000;

    using PolicySource = std::function<IPrivacyPolicy*()>;

    // The popup's template, laid out for the portrait window.
    static std::shared_ptr<engine::Prefab> CreateTemplate();

    engine::Ref<engine::Button> AcceptButton;
    engine::Ref<engine::Button> DeclineButton;
    engine::Ref<engine::Button> PrivacyPolicyButton;
    engine::Ref<engine::Button> TermsOfServiceButton;

    // Where the answer goes, and what settles once it is recorded (or the popup is gone).
    void Bind(PolicySource policy, async::Promise<void> answered);

    void Accept() { Answer(true); }
    void Decline() { Answer(false); }
    void OpenPrivacyPolicy();
    void OpenTermsOfService();

    void Start() override;
    void OnDestroy() override;

private:
    void Answer(bool agree);

    PolicySource policy_;
    async::Promise<void> answered_ = nullptr;
};

class PopupConsentSolver : public IUserConsentSolver {
public:
    // Over KLApp::PrivacyPolicy unless another source is given.
    explicit PopupConsentSolver(PrivacyConsentPopup::PolicySource policy = nullptr);
    // Shows the popup; the promise settles once the player has answered.
    async::Promise<void> SolveConsent() override;

private:
    PrivacyConsentPopup::PolicySource policy_;
};

}  // namespace kl
