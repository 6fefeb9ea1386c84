#pragma once
// One full-screen overlay object made from a bundle template, kept across scene loads through the
// instance manager (so a restart of the frame destroys it with the other kept objects) and
// inactive until shown. A template that cannot be loaded gives an overlay that does nothing
// (logged), so start-up never stops on it. Main thread.

#include <memory>
#include <string>

#include "platform/engine/GameObject.h"
#include "platform/engine/Prefab.h"
#include "platform/engine/Ref.h"

namespace game {

class BundleOverlay {
public:
    // The template of that name from the packaged bundle, or null (logged).
    static std::shared_ptr<engine::Prefab> LoadTemplate(const std::string& bundle, const std::string& asset);

    BundleOverlay(const std::shared_ptr<engine::Prefab>& overlayTemplate, const std::string& what);
    ~BundleOverlay();
    BundleOverlay(const BundleOverlay&) = delete;
    BundleOverlay& operator=(const BundleOverlay&) = delete;

    void SetActive(bool active);
    bool IsActive() const;
    // Null for the overlay that does nothing, or once a restart destroyed it.
    engine::GameObject* Object() const { return object_.get(); }

private:
    engine::Ref<engine::GameObject> object_;
};

}  // namespace game
