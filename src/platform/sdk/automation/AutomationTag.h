#pragma once
// The UI test-automation driver's tag: a component that names a scene object for a driver (or a
// test) to find, by one unique tag or by shared tags.
//
//   go->AddComponent<sdk::automation::AutomationTag>()->uniqueTag = "GluedSticker_12";
//   engine::GameObject* card = sdk::automation::AutomationTag::FindUnique("GluedSticker_12");

#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"

namespace sdk::automation {

class AutomationTag : public engine::Behaviour {
public:
    std::string uniqueTag;
    std::vector<std::string> sharedTags;

    // A shared tag at an index, adding empty ones before it when the list is shorter.
    void SetSharedTag(std::size_t index, std::string tag);

    // The active object whose tag is this one (the first when a scene repeats it), or null.
    static engine::GameObject* FindUnique(std::string_view tag);
    // Every active object that carries the shared tag.
    static std::vector<engine::GameObject*> FindShared(std::string_view tag);
};

}  // namespace sdk::automation
