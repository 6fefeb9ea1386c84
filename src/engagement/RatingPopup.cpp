/*
 * Supplies the rating prompt as a scene built in code and connects its buttons to the rating
 * module. RegisterScene must run before the scene is loaded by name; loading it then calls
 * BuildPrompt, which lays out the dialog and attaches the component. A press passes the answer to
 * the module and unloads the scene.
 */
#include "engagement/RatingPopup.h"

#include "engagement/EngagementDialog.h"
#include "engagement/IRatingProvider.h"
#include "frame/Extensions.h"
#include "hub/KLApp.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/Transform.h"

namespace kl {
namespace {

constexpr float PANEL_HEIGHT = 380;
// The three buttons sit 150 apart and are 136 wide, which leaves 14 units between neighbours.
constexpr engine::Vector2 BUTTON_SIZE{136, 72};

void BuildPrompt(const engine::SceneContext&) {
    engine::GameObject* root =
        EngagementDialog::Create(RatingPopup::SCENE_NAME, RatingPopup::SORTING_ORDER, PANEL_HEIGHT, "Enjoying the album?",
                                 "If you like collecting stickers here, please rate us in the store. It "
                                 "only takes a moment.");
    EngagementDialog::AddButton(root, "Never", "Never", {-150, -110}, BUTTON_SIZE, EngagementDialog::LinkColour());
    EngagementDialog::AddButton(root, "Later", "Later", {0, -110}, BUTTON_SIZE, EngagementDialog::NeutralColour());
    EngagementDialog::AddButton(root, "Rate", "Rate now", {150, -110}, BUTTON_SIZE, EngagementDialog::AcceptColour());
    auto* popup = root->AddComponent<RatingPopup>();
    // The last part of each path must equal the name given to AddButton above.
    popup->RateButton = EngagementDialog::ButtonAt(root, "Panel/Rate");
    popup->LaterButton = EngagementDialog::ButtonAt(root, "Panel/Later");
    popup->NeverButton = EngagementDialog::ButtonAt(root, "Panel/Never");
}

}  // namespace

void RatingPopup::RegisterScene() {
    static std::uint64_t registeredIn = 0;
    engine::Engine* current = engine::Engine::Current();
    // Comparing serials rather than keeping a plain flag lets a new engine get its own resolver,
    // while a second call in the same engine adds no duplicate. Without an engine nothing is
    // remembered, so a later call can still register.
    if (current == nullptr || current->serial() == registeredIn) return;
    registeredIn = current->serial();
    engine::SceneManager::AddResolver([](std::string_view nameOrPath) -> std::optional<engine::SceneDefinition> {
        // Returning nullopt for other names means this resolver offers no scene for them.
        if (nameOrPath != SCENE_NAME) return std::nullopt;
        return engine::SceneDefinition{SCENE_NAME, std::string("Assets/Scenes/") + SCENE_NAME + ".moxel", BuildPrompt};
    });
}

void RatingPopup::Start() {
    if (RateButton) RateButton->onClick().AddListener(this, &RatingPopup::Rate);
    if (LaterButton) LaterButton->onClick().AddListener(this, &RatingPopup::Later);
    if (NeverButton) NeverButton->onClick().AddListener(this, &RatingPopup::Never);
}

void RatingPopup::Rate() {
    // The module may be absent, in which case the answer is dropped but the prompt still closes.
    if (IRatingProvider* rating = KLApp::Rating()) rating->RateButton();
    Close();
}

void RatingPopup::Later() {
    if (IRatingProvider* rating = KLApp::Rating()) rating->LaterButton();
    Close();
}

void RatingPopup::Never() {
    if (IRatingProvider* rating = KLApp::Rating()) rating->NeverButton();
    Close();
}

// Unloads the whole scene that holds this object, so the prompt must stay in a scene of its own;
// moved into a game scene, it would take that scene down with it.
void RatingPopup::Close() { engine::SceneManager::UnloadSceneAsync(gameObject()->scene()); }

}  // namespace kl
