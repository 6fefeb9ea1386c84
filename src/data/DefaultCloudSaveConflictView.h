#pragma once
// The default conflict view: the conflict popup (local or online save?), then a confirmation of
// the chosen one, answered to the manual solver. The scene binds Show to the solver's popup
// event, the popup's ShowInformation to its information event, and the buttons to these
// operations.

#include <functional>
#include <string>

#include "data/CloudSaveConflictManualSolver.h"
#include "data/DefaultCloudSaveConfirmConflictPopup.h"
#include "data/DefaultCloudSaveResolveConflictPopup.h"
#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"

namespace kl {

class DefaultCloudSaveConflictView : public engine::Behaviour {
public:
    static constexpr const char* LOCAL_SAVE_NAME = "Current";
    static constexpr const char* REMOTE_SAVE_NAME = "Online";

    engine::Ref<CloudSaveConflictManualSolver> Solver;
    engine::Ref<DefaultCloudSaveResolveConflictPopup> ConflictPopup;
    engine::Ref<DefaultCloudSaveConfirmConflictPopup> ConfirmPopup;

    void Show();
    void SelectLocal();
    void SelectRemote();
    void SelectSave(std::function<void()> action, const std::string& saveName);
    void Back();
    // Destroys the view's object.
    void Close();
};

}  // namespace kl
