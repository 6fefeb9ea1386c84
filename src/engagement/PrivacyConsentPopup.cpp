/*
 * Builds the consent dialog in code and ties its buttons to the privacy module. SolveConsent
 * instantiates the template, keeps the copy across scenes and binds it to a policy source and a
 * promise. A press on Accept or Decline records the answer, settles that promise and destroys the
 * popup, while the links leave it open. The policy is looked up at each press, not held by the
 * popup.
 */
#include "engagement/PrivacyConsentPopup.h"

#include "engagement/EngagementDialog.h"
#include "frame/Extensions.h"
#include "frame/KLException.h"
#include "frame/KLInstanceManager.h"
#include "hub/KLApp.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Transform.h"

namespace kl {
namespace {

constexpr float PANEL_HEIGHT = 460;
// Link and answer buttons are 200 wide and placed at x -115 and 115, which leaves 230 - 200 = 30
// units between the two in a row.
constexpr engine::Vector2 LINK_SIZE{200, 56};
constexpr engine::Vector2 ANSWER_SIZE{200, 72};

}  // namespace

std::shared_ptr<engine::Prefab> PrivacyConsentPopup::CreateTemplate() {
    return engine::Prefab::Create(TEMPLATE_NAME, [](const engine::PrefabContext&) {
        engine::GameObject* root = EngagementDialog::Create(
            TEMPLATE_NAME, SORTING_ORDER, PANEL_HEIGHT, "Your privacy",
            "We use data about how you play to improve the game and to show adverts. Please read our privacy policy and "
            "terms of service, and tell us whether you agree.");
        EngagementDialog::AddButton(root, "PrivacyPolicy", "Privacy policy", {-115, -40}, LINK_SIZE,
                                    EngagementDialog::LinkColour());
        EngagementDialog::AddButton(root, "TermsOfService", "Terms of service", {115, -40}, LINK_SIZE,
                                    EngagementDialog::LinkColour());
        EngagementDialog::AddButton(root, "Decline", "Decline", {-115, -160}, ANSWER_SIZE, EngagementDialog::NeutralColour());
        EngagementDialog::AddButton(root, "Accept", "Accept", {115, -160}, ANSWER_SIZE, EngagementDialog::AcceptColour());
        auto* popup = root->AddComponent<PrivacyConsentPopup>();
        // These paths end in the names given to AddButton above; rename a button in both places or
        // the lookup no longer matches.
        popup->AcceptButton = EngagementDialog::ButtonAt(root, "Panel/Accept");
        popup->DeclineButton = EngagementDialog::ButtonAt(root, "Panel/Decline");
        popup->PrivacyPolicyButton = EngagementDialog::ButtonAt(root, "Panel/PrivacyPolicy");
        popup->TermsOfServiceButton = EngagementDialog::ButtonAt(root, "Panel/TermsOfService");
        return root;
    });
}

void PrivacyConsentPopup::Bind(PolicySource policy, async::Promise<void> answered) {
    policy_ = std::move(policy);
    answered_ = std::move(answered);
}

void PrivacyConsentPopup::Start() {
    // Each reference is tested first, so a layout that lacks one of the buttons still works with
    // the others.
    if (AcceptButton) AcceptButton->onClick().AddListener(this, &PrivacyConsentPopup::Accept);
    if (DeclineButton) DeclineButton->onClick().AddListener(this, &PrivacyConsentPopup::Decline);
    if (PrivacyPolicyButton) PrivacyPolicyButton->onClick().AddListener(this, &PrivacyConsentPopup::OpenPrivacyPolicy);
    if (TermsOfServiceButton) TermsOfServiceButton->onClick().AddListener(this, &PrivacyConsentPopup::OpenTermsOfService);
}

// The order matters: the answer is recorded before the promise resolves, so whoever waits on it
// finds the new state, and the popup is destroyed last. With no policy the error is logged and the
// promise still resolves, so the waiting side is not held up.
void PrivacyConsentPopup::Answer(bool agree) {
    IPrivacyPolicy* policy = policy_ ? policy_() : nullptr;
    if (policy == nullptr) {
        Extensions::LogError(*this, "No privacy policy to record the answer in.");
    } else {
        policy->SetConsent(agree);
    }
    if (answered_) answered_.TryResolve();
    engine::Destroy(gameObject());
}

void PrivacyConsentPopup::OpenPrivacyPolicy() {
    if (IPrivacyPolicy* policy = policy_ ? policy_() : nullptr) policy->OpenPrivacyPolicy();
}

void PrivacyConsentPopup::OpenTermsOfService() {
    if (IPrivacyPolicy* policy = policy_ ? policy_() : nullptr) policy->OpenTermsOfService();
}

void PrivacyConsentPopup::OnDestroy() {
    // After an answer the promise is already settled, so this rejection counts just for a popup
    // closed without one. A popup that was not bound has a null promise and skips it.
    if (answered_)
        answered_.TryReject(KLException("The consent popup closed without an answer.", KLStatusCode::OPERATION_CANCELLED));
}

PopupConsentSolver::PopupConsentSolver(PrivacyConsentPopup::PolicySource policy) : policy_(std::move(policy)) {
    // The lambda defers the lookup to the moment of use, so the solver can be created before the
    // privacy module exists.
    if (!policy_) policy_ = [] { return KLApp::PrivacyPolicy(); };
}

async::Promise<void> PopupConsentSolver::SolveConsent() {
    async::Promise<void> answered;
    engine::GameObject* copy = engine::Instantiate(*PrivacyConsentPopup::CreateTemplate());
    KLApp::InstanceManager().KeepAcrossScenes(copy);
    // Bind gives the popup the same promise that is returned here; without it a press could
    // neither record the answer nor settle the wait.
    copy->GetComponent<PrivacyConsentPopup>()->Bind(policy_, answered);
    return answered;
}

}  // namespace kl
