#pragma once
// The confirmation popup of the default views: "restore <save>?" with one confirm button.

#include <functional>
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Text.h"

namespace kl {

class DefaultCloudSaveConfirmConflictPopup : public engine::Behaviour {
public:
    // A format text with {0} for the save's name.
    std::string ConfirmDescription;
    engine::Ref<engine::Button> ConfirmButton;
    engine::Ref<engine::Text> ConfirmDescriptionText;

    // Activates the popup, fills the description, and makes the confirm button run the restore
    // action and then the close action (its earlier listeners are removed).
    void Show(std::function<void()> restoreAction, std::function<void()> closeAction, const std::string& saveName);
    void Hide() { gameObject()->SetActive(false); }
};

}  // namespace kl
