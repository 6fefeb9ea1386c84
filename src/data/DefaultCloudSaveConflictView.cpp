/*
 * Leads the player through two steps: choosing a save swaps the conflict popup for the
 * confirmation, and the confirm click then passes the choice to the solver and destroys the view's
 * object. Going back returns to the choice with the solver untouched.
 */
#include "data/DefaultCloudSaveConflictView.h"

#include "platform/engine/GameObject.h"

namespace kl {

void DefaultCloudSaveConflictView::Show() {
    gameObject()->SetActive(true);
    if (ConfirmPopup) ConfirmPopup->Hide();
    if (ConflictPopup) ConflictPopup->Show();
}

void DefaultCloudSaveConflictView::SelectLocal() {
    // The listener keeps its own Ref and tests it at the click, which comes after this call has
    // returned.
    engine::Ref<CloudSaveConflictManualSolver> solver = Solver;
    SelectSave(
        [solver] {
            if (solver) solver->SelectLocal();
        },
        LOCAL_SAVE_NAME);
}

void DefaultCloudSaveConflictView::SelectRemote() {
    engine::Ref<CloudSaveConflictManualSolver> solver = Solver;
    SelectSave(
        [solver] {
            if (solver) solver->SelectRemote();
        },
        REMOTE_SAVE_NAME);
}

void DefaultCloudSaveConflictView::SelectSave(std::function<void()> action, const std::string& saveName) {
    if (ConflictPopup) ConflictPopup->Hide();
    if (!ConfirmPopup) return;
    // Tested at the click as well, so nothing is closed if the Ref is empty by then.
    engine::Ref<DefaultCloudSaveConflictView> self(this);
    ConfirmPopup->Show(
        std::move(action),
        [self] {
            if (self) self->Close();
        },
        saveName);
}

void DefaultCloudSaveConflictView::Back() {
    if (ConfirmPopup) ConfirmPopup->Hide();
    if (ConflictPopup) ConflictPopup->Show();
}

void DefaultCloudSaveConflictView::Close() { engine::Destroy(gameObject()); }

}  // namespace kl
