#pragma once
// Multicast events. Handlers run in subscription order. The handler list is copy-on-write:
// a raise walks the list as it stood when the raise began, so handlers may subscribe and
// unsubscribe while it runs (a handler added during a raise is called from the next raise on;
// a handler removed during a raise is not called after its removal). Subscribing, unsubscribing
// and raising are safe from any thread; a handler removed on one thread may still be running
// on another that had already started calling it.
//
// A throw from a handler leaves the raise at once (later handlers of that raise do not run) and
// reaches the caller of Raise, as a failing call does anywhere else.

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <typeinfo>
#include <utility>
#include <vector>

namespace async {

namespace detail {

class EventCoreBase {
public:
    virtual ~EventCoreBase() = default;
    virtual bool Remove(std::uint64_t id) = 0;
};

}  // namespace detail

// Names one subscription. Copyable; does not unsubscribe on its own (see ScopedSubscription).
// Stays safe to use after the event is gone.
class Subscription {
public:
    Subscription() = default;

    // Removes the handler; true when it was still subscribed. Idempotent.
    bool Unsubscribe() {
        auto core = core_.lock();
        core_.reset();
        return core && core->Remove(id_);
    }

    // True while this token names a subscription that has not been removed through it.
    // (A removal through the event itself, by receiver or Clear, is not seen here.)
    explicit operator bool() const { return !core_.expired(); }

private:
    template <class...>
    friend class Event;
    Subscription(std::weak_ptr<detail::EventCoreBase> core, std::uint64_t id) : core_(std::move(core)), id_(id) {}

    std::weak_ptr<detail::EventCoreBase> core_;
    std::uint64_t id_ = 0;
};

// Unsubscribes when it goes away. Move-only.
class ScopedSubscription {
public:
    ScopedSubscription() = default;
    ScopedSubscription(Subscription subscription) : subscription_(std::move(subscription)) {}  // NOLINT
    ScopedSubscription(ScopedSubscription&& other) noexcept : subscription_(std::exchange(other.subscription_, {})) {}
    ScopedSubscription& operator=(ScopedSubscription&& other) noexcept {
        if (this != &other) {
            subscription_.Unsubscribe();
            subscription_ = std::exchange(other.subscription_, {});
        }
        return *this;
    }
    ScopedSubscription(const ScopedSubscription&) = delete;
    ScopedSubscription& operator=(const ScopedSubscription&) = delete;
    ~ScopedSubscription() { subscription_.Unsubscribe(); }

    bool Unsubscribe() { return subscription_.Unsubscribe(); }
    // Gives the subscription up without removing it.
    Subscription Release() { return std::exchange(subscription_, {}); }
    explicit operator bool() const { return static_cast<bool>(subscription_); }

private:
    Subscription subscription_;
};

template <class... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;

    Event() : core_(std::make_shared<Core>()) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    // Subscriptions move with the event; the moved-from event is empty and usable.
    Event(Event&& other) noexcept : core_(std::exchange(other.core_, std::make_shared<Core>())) {}
    Event& operator=(Event&& other) noexcept {
        if (this != &other) core_ = std::exchange(other.core_, std::make_shared<Core>());
        return *this;
    }

    // Adds a handler at the end of the list. An empty handler is ignored (the token is empty).
    Subscription Subscribe(Handler handler) {
        if (!handler) return {};
        auto entry = std::make_shared<Entry>();
        entry->handler = std::move(handler);
        return Add(std::move(entry));
    }

    // Adds receiver->method. The pair is the subscription's identity for Unsubscribe(receiver,
    // method); subscribing the same pair twice calls it twice.
    template <class R, class M>
    requires std::is_member_function_pointer_v<M> Subscription Subscribe(R* receiver, M method) {
        if (receiver == nullptr || method == nullptr) return {};
        auto entry = std::make_shared<Entry>();
        entry->handler = [receiver, method](Args... args) { (receiver->*method)(args...); };
        SetKey(*entry, receiver, method);
        return Add(std::move(entry));
    }

    // Removes the most recently added subscription of receiver->method; false when none.
    template <class R, class M>
    requires std::is_member_function_pointer_v<M>
    bool Unsubscribe(R* receiver, M method) {
        Entry probe;
        SetKey(probe, receiver, method);
        std::lock_guard lock(core_->mutex);
        const auto& list = *core_->list;
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            if ((*it)->SameKey(probe)) return core_->RemoveLocked((*it)->id);
        }
        return false;
    }

    bool Unsubscribe(Subscription& subscription) { return subscription.Unsubscribe(); }

    // Removes every subscription of the receiver, whatever the method.
    template <class R>
    int UnsubscribeAll(R* receiver) {
        std::lock_guard lock(core_->mutex);
        std::vector<std::uint64_t> ids;
        for (const auto& e : *core_->list) {
            if (e->receiver == receiver && receiver != nullptr) ids.push_back(e->id);
        }
        for (auto id : ids) core_->RemoveLocked(id);
        return static_cast<int>(ids.size());
    }

    void Clear() {
        std::lock_guard lock(core_->mutex);
        for (const auto& e : *core_->list) e->active.store(false, std::memory_order_release);
        core_->list = std::make_shared<const List>();
    }

    bool HasSubscribers() const { return SubscriberCount() > 0; }
    std::size_t SubscriberCount() const {
        std::lock_guard lock(core_->mutex);
        return core_->list->size();
    }

    void Raise(Args... args) const {
        std::shared_ptr<const List> snapshot;
        {
            std::lock_guard lock(core_->mutex);
            snapshot = core_->list;
        }
        for (const auto& entry : *snapshot) {
            if (entry->active.load(std::memory_order_acquire)) entry->handler(args...);
        }
    }
    void operator()(Args... args) const { Raise(args...); }

private:
    static constexpr std::size_t METHOD_KEY_SIZE = 2 * sizeof(void*);

    struct Entry {
        std::uint64_t id = 0;
        Handler handler;
        const void* receiver = nullptr;
        const std::type_info* methodType = nullptr;
        std::array<unsigned char, METHOD_KEY_SIZE> methodBytes{};
        std::atomic<bool> active{true};

        bool SameKey(const Entry& other) const {
            return receiver != nullptr && receiver == other.receiver && methodType != nullptr && other.methodType != nullptr &&
                   *methodType == *other.methodType && methodBytes == other.methodBytes;
        }
    };
    using List = std::vector<std::shared_ptr<Entry>>;

    struct Core final : detail::EventCoreBase {
        mutable std::mutex mutex;
        std::shared_ptr<const List> list = std::make_shared<const List>();
        std::uint64_t nextId = 1;

        bool Remove(std::uint64_t id) override {
            std::lock_guard lock(mutex);
            return RemoveLocked(id);
        }
        bool RemoveLocked(std::uint64_t id) {
            const List& current = *list;
            for (std::size_t i = 0; i < current.size(); ++i) {
                if (current[i]->id != id) continue;
                current[i]->active.store(false, std::memory_order_release);
                auto next = std::make_shared<List>();
                next->reserve(current.size() - 1);
                for (std::size_t j = 0; j < current.size(); ++j) {
                    if (j != i) next->push_back(current[j]);
                }
                list = std::move(next);
                return true;
            }
            return false;
        }
    };

    template <class R, class M>
    static void SetKey(Entry& entry, R* receiver, M method) {
        static_assert(sizeof(M) <= METHOD_KEY_SIZE, "member pointer larger than expected");
        entry.receiver = static_cast<const void*>(receiver);
        entry.methodType = &typeid(M);
        std::memcpy(entry.methodBytes.data(), &method, sizeof(M));
    }

    Subscription Add(std::shared_ptr<Entry> entry) {
        std::lock_guard lock(core_->mutex);
        entry->id = core_->nextId++;
        auto next = std::make_shared<List>(*core_->list);
        next->push_back(entry);
        core_->list = std::move(next);
        return Subscription(std::weak_ptr<detail::EventCoreBase>(core_), entry->id);
    }

    std::shared_ptr<Core> core_;
};

}  // namespace async
