#pragma once
// The conflict popup of the default views: what the local and the cloud save are.

#include <string>

#include "data/SaveFile.h"
#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/engine/ui/Text.h"

namespace kl {

class DefaultCloudSaveResolveConflictPopup : public engine::Behaviour {
public:
    engine::Ref<engine::Text> LocalInformation;
    engine::Ref<engine::Text> RemoteInformation;

    void Show() { gameObject()->SetActive(true); }
    void Hide() { gameObject()->SetActive(false); }
    // Each label gets SetInformation of its header; a missing label is skipped.
    void ShowInformation(const ISaveFileHeader& local, const ISaveFileHeader& remote);

    // The header's time stamp in local time, in the culture's default date and time form
    // ("M/d/yyyy h:mm:ss AM").
    virtual std::string SetInformation(const ISaveFileHeader& header);
};

}  // namespace kl
