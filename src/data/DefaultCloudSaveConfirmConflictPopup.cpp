/*
 * Serves either choice with one popup by rebinding its text and button on each call; a missing
 * text or button is skipped on its own.
 */
#include "data/DefaultCloudSaveConfirmConflictPopup.h"

#include "frame/Extensions.h"
#include "frame/FormatArg.h"
#include "platform/engine/GameObject.h"

namespace kl {

void DefaultCloudSaveConfirmConflictPopup::Show(std::function<void()> restoreAction, std::function<void()> closeAction,
                                                const std::string& saveName) {
    gameObject()->SetActive(true);
    if (ConfirmDescriptionText) {
        // A scene's format text that does not fit is shown as it stands, never thrown.
        const FormatArg arguments[] = {FormatArg(saveName)};
        ConfirmDescriptionText->SetText(Extensions::GetFormattedMessage(ConfirmDescription, arguments));
    }
    if (!ConfirmButton) return;
    // The popup is reused: after going back from local and picking remote, a click would otherwise
    // run both choices.
    ConfirmButton->onClick().RemoveAllListeners();
    if (restoreAction) ConfirmButton->onClick().AddListener(std::move(restoreAction));
    if (closeAction) ConfirmButton->onClick().AddListener(std::move(closeAction));
}

}  // namespace kl
