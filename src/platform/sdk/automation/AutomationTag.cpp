/*
 * Finds tagged scene objects by scanning the components that FindObjectsOfType returns on each
 * call, with no index to keep in step when a tag changes. Objects pending destruction are passed
 * over.
 */
#include "platform/sdk/automation/AutomationTag.h"

#include <algorithm>

namespace sdk::automation {

void AutomationTag::SetSharedTag(std::size_t index, std::string tag) {
    // Index 2 on an empty list grows it to three entries.
    if (sharedTags.size() <= index) sharedTags.resize(index + 1);
    sharedTags[index] = std::move(tag);
}

engine::GameObject* AutomationTag::FindUnique(std::string_view tag) {
    for (AutomationTag* t : engine::FindObjectsOfType<AutomationTag>()) {
        if (t->uniqueTag == tag && !t->gameObject()->IsPendingDestroy()) return t->gameObject();
    }
    return nullptr;
}

std::vector<engine::GameObject*> AutomationTag::FindShared(std::string_view tag) {
    std::vector<engine::GameObject*> found;
    for (AutomationTag* t : engine::FindObjectsOfType<AutomationTag>()) {
        if (t->gameObject()->IsPendingDestroy()) continue;
        // An object enters once per matching component, even if its list repeats the tag.
        if (std::find(t->sharedTags.begin(), t->sharedTags.end(), tag) != t->sharedTags.end()) found.push_back(t->gameObject());
    }
    return found;
}

}  // namespace sdk::automation
