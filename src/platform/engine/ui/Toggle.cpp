/*
 * Keeps a toggle's state, graphic and group in step. A click, SetIsOn and SetIsOnWithoutNotify end
 * in Set, which stores the value, lets an active group correct it, then updates the graphic and
 * reports. The group answers through TurnedOn, which calls Set(false) on its other members, so the
 * two classes call each other.
 */
#include "platform/engine/ui/Toggle.h"

#include <algorithm>

namespace engine {

ToggleGroup* Toggle::group() const { return group_.get(); }

void Toggle::SetGraphic(Graphic* graphic) {
    graphic_ = graphic;
    ShowGraphic();
}

void Toggle::SetGroup(ToggleGroup* group) {
    if (ToggleGroup* old = group_.get()) old->Unregister(this);
    group_ = group;
    if (group != nullptr) {
        group->Register(this);
        if (isOn_) group->TurnedOn(this, true);
    }
}

void Toggle::SetIsOn(bool value) { Set(value, true); }
void Toggle::SetIsOnWithoutNotify(bool value) { Set(value, false); }

// The new value is stored before the group is asked, because AnyTogglesOn reads it. Turning off
// the last one on gives true, false, true again: before equals isOn_, so no event is sent.
void Toggle::Set(bool value, bool notify) {
    const bool before = isOn_;
    isOn_ = value;
    ToggleGroup* g = group_.get();
    if (g != nullptr && g->isActiveAndEnabled() && isActiveAndEnabled()) {
        // The last toggle on in a group that may not be empty stays on.
        if (isOn_ || (!g->AnyTogglesOn() && !g->allowSwitchOff())) {
            isOn_ = true;
            g->TurnedOn(this, notify);
        }
    }
    ShowGraphic();
    if (notify && isOn_ != before) onValueChanged_.Invoke(isOn_);
}

void Toggle::ShowGraphic() {
    if (Graphic* g = graphic_.get()) g->SetAlphaMultiplier(isOn_ ? 1.0f : 0.0f);
}

void Toggle::OnPointerClick(PointerEventData& eventData) {
    (void)eventData;
    if (!isActiveAndEnabled() || !IsInteractable()) return;
    SetIsOn(!isOn_);
}

void Toggle::OnEnable() {
    Selectable::OnEnable();
    if (ToggleGroup* g = group_.get()) g->Register(this);
    ShowGraphic();
}

void Toggle::OnDestroy() {
    if (ToggleGroup* g = group_.get()) g->Unregister(this);
}

void ToggleGroup::Register(Toggle* t) {
    for (auto& r : toggles_) {
        if (r.get() == t) return;
    }
    toggles_.emplace_back(t);
}

void ToggleGroup::Unregister(Toggle* t) {
    std::erase_if(toggles_, [t](const Ref<Toggle>& r) { return !r || r.get() == t; });
}

bool ToggleGroup::AnyTogglesOn() const {
    return std::any_of(toggles_.begin(), toggles_.end(), [](const Ref<Toggle>& r) { return r && r->isOn(); });
}

std::vector<Toggle*> ToggleGroup::ActiveToggles() const {
    std::vector<Toggle*> out;
    for (auto& r : toggles_) {
        if (r && r->isOn()) out.push_back(r.get());
    }
    return out;
}

void ToggleGroup::SetAllTogglesOff(bool notify) {
    bool allow = allowSwitchOff_;
    // Without this, the last toggle on would put itself back on inside Set.
    allowSwitchOff_ = true;
    auto list = toggles_;
    for (auto& r : list) {
        if (r) r->Set(false, notify);
    }
    allowSwitchOff_ = allow;
}

void ToggleGroup::TurnedOn(Toggle* t, bool notify) {
    // Set may run listeners that register or unregister toggles, so the loop walks a copy.
    auto list = toggles_;
    for (auto& r : list) {
        if (r && r.get() != t && r->isOn()) r->Set(false, notify);
    }
}

}  // namespace engine
