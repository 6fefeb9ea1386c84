/*
 * Keeps one ordered list of listener slots per signal class and calls them by index. Because a
 * listener may change the lists during a walk, removal only empties a slot, and the slots are
 * erased once no walk of that class is running. The busy_ counts, held by BusyGuard, decide which
 * of the two happens.
 */
#include "frame/SignalDispatcher.h"

#include <algorithm>

namespace kl {

// Marks a class busy for one walk; the outermost walk compacts the list, also when a listener
// throws.
class SignalDispatcher::BusyGuard {
public:
    BusyGuard(SignalDispatcher& owner, std::type_index signalClass) : owner_(owner), class_(signalClass) {
        ++owner_.busy_[class_];
    }
    ~BusyGuard() {
        auto found = owner_.busy_.find(class_);
        // Dispatches of the same class can nest, so only the guard that brings the count to zero
        // may compact; an inner one would shift slots under the outer walk.
        if (--found->second == 0) {
            owner_.busy_.erase(found);
            owner_.Compact(class_);
        }
    }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

private:
    SignalDispatcher& owner_;
    std::type_index class_;
};

void SignalDispatcher::Dispatch(const Signal& signal) {
    // typeid on a polymorphic reference gives the run-time class, so listeners of a base class are
    // not called.
    std::type_index signalClass(typeid(signal));
    if (listeners_.find(signalClass) == listeners_.end()) return;
    BusyGuard guard(*this, signalClass);
    // By index, fetching the list again at every step: listeners may change it under us.
    for (size_t i = 0;; ++i) {
        auto found = listeners_.find(signalClass);
        if (found == listeners_.end() || i >= found->second.size()) break;
        // This copy keeps the callable alive while it runs, even if the listener removes itself or
        // an added one makes the vector reallocate.
        std::shared_ptr<const SignalDelegate> call = found->second[i].call;
        if (call) (*call)(signal);
    }
}

void SignalDispatcher::Clear() {
    for (auto it = listeners_.begin(); it != listeners_.end();) {
        if (busy_.count(it->first) != 0) {
            // A walk still holds an index into this list, so the slots stay and only their calls
            // go.
            for (Slot& slot : it->second) slot.call.reset();
            ++it;
        } else {
            it = listeners_.erase(it);
        }
    }
}

int SignalDispatcher::ListenerCount(const std::type_info& signalClass) const {
    auto found = listeners_.find(std::type_index(signalClass));
    if (found == listeners_.end()) return 0;
    return static_cast<int>(
        std::count_if(found->second.begin(), found->second.end(), [](const Slot& s) { return s.call != nullptr; }));
}

void SignalDispatcher::AddListener(const std::type_info& signalClass, const ListenerKey& key, SignalDelegate wrapper) {
    std::vector<Slot>& slots = listeners_[std::type_index(signalClass)];
    for (const Slot& slot : slots) {
        // Emptied slots do not count as duplicates, so a listener removed and added again during a
        // walk gets a new place at the end.
        if (slot.call && slot.key == key) return;
    }
    slots.push_back(Slot{key, std::make_shared<const SignalDelegate>(std::move(wrapper))});
}

void SignalDispatcher::RemoveListener(const std::type_info& signalClass, const ListenerKey& key) {
    std::type_index index(signalClass);
    auto found = listeners_.find(index);
    if (found == listeners_.end()) return;
    bool removed = false;
    for (Slot& slot : found->second) {
        if (slot.call && slot.key == key) {
            slot.call.reset();
            removed = true;
            break;
        }
    }
    // Compacting during a walk would skip listeners: with A at 0 and B at 1, erasing A while i is
    // 0 moves B to 0, and the walk goes on at 1.
    if (removed && busy_.count(index) == 0) Compact(index);
}

void SignalDispatcher::Compact(std::type_index signalClass) {
    auto found = listeners_.find(signalClass);
    if (found == listeners_.end()) return;
    std::vector<Slot>& slots = found->second;
    slots.erase(std::remove_if(slots.begin(), slots.end(), [](const Slot& s) { return s.call == nullptr; }), slots.end());
    // Dropping the empty list lets Dispatch return early for this class.
    if (slots.empty()) listeners_.erase(found);
}

}  // namespace kl
