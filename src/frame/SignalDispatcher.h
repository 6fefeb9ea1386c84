#pragma once
// The game's typed signal bus. Listeners subscribe to one exact signal class and are called in
// registration order; a listener is identified by (object, member function) or by the token a
// free callable was given, so the same listener can be removed again and is never added twice.
//
// Listeners may add, remove, clear and dispatch while a dispatch runs: a removed listener is
// skipped, an added one is called later in the same walk, and the list is compacted once the
// outermost walk of that class ends. Main thread only.

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace kl {

// Base of every game signal; each signal class adds its own fields.
class Signal {
public:
    virtual ~Signal() = default;
};

// Who a listener is: an object and its member function, or a token for a free callable.
class ListenerKey {
public:
    template <class Owner, class Method>
    static ListenerKey Of(const Owner* owner, Method method) {
        static_assert(sizeof(Method) <= sizeof(Bytes), "member function pointer too large");
        ListenerKey key;
        key.owner_ = owner;
        key.methodType_ = &typeid(Method);
        std::memcpy(key.method_.data(), &method, sizeof(Method));
        return key;
    }
    static ListenerKey Token(uint64_t token) {
        ListenerKey key;
        key.token_ = token;
        return key;
    }

    bool operator==(const ListenerKey& other) const {
        return owner_ == other.owner_ && token_ == other.token_ && method_ == other.method_ &&
               (methodType_ == other.methodType_ || (methodType_ && other.methodType_ && *methodType_ == *other.methodType_));
    }

private:
    using Bytes = std::array<unsigned char, 2 * sizeof(void*)>;
    const void* owner_ = nullptr;
    const std::type_info* methodType_ = nullptr;
    Bytes method_{};
    uint64_t token_ = 0;
};

class ISignalDispatcher {
public:
    using SignalDelegate = std::function<void(const Signal&)>;

    virtual ~ISignalDispatcher() = default;

    // owner->method(signal) for every signal of exactly class T.
    template <class T, class Owner>
    void AddListener(Owner* owner, void (Owner::*method)(const T&)) {
        AddListener(typeid(T), ListenerKey::Of(owner, method),
                    [owner, method](const Signal& s) { (owner->*method)(static_cast<const T&>(s)); });
    }
    template <class T, class Owner>
    void AddListener(const Owner* owner, void (Owner::*method)(const T&) const) {
        AddListener(typeid(T), ListenerKey::Of(owner, method),
                    [owner, method](const Signal& s) { (owner->*method)(static_cast<const T&>(s)); });
    }
    template <class T, class Owner>
    void RemoveListener(Owner* owner, void (Owner::*method)(const T&)) {
        RemoveListener(typeid(T), ListenerKey::Of(owner, method));
    }
    template <class T, class Owner>
    void RemoveListener(const Owner* owner, void (Owner::*method)(const T&) const) {
        RemoveListener(typeid(T), ListenerKey::Of(owner, method));
    }

    // A free callable; remove it with the token returned.
    template <class T>
    ListenerKey AddListener(std::function<void(const T&)> listener) {
        ListenerKey key = ListenerKey::Token(NewToken());
        AddListener(typeid(T), key, [f = std::move(listener)](const Signal& s) { f(static_cast<const T&>(s)); });
        return key;
    }
    template <class T>
    void RemoveListener(const ListenerKey& key) {
        RemoveListener(typeid(T), key);
    }

    // Calls the listeners of the signal's exact run-time class. A listener's failure ends the
    // dispatch and reaches the caller.
    virtual void Dispatch(const Signal& signal) = 0;

protected:
    virtual void AddListener(const std::type_info& signalClass, const ListenerKey& key, SignalDelegate wrapper) = 0;
    virtual void RemoveListener(const std::type_info& signalClass, const ListenerKey& key) = 0;
    virtual uint64_t NewToken() = 0;
};

class SignalDispatcher : public ISignalDispatcher {
public:
    SignalDispatcher() = default;
    SignalDispatcher(const SignalDispatcher&) = delete;
    SignalDispatcher& operator=(const SignalDispatcher&) = delete;
    ~SignalDispatcher() override { Clear(); }

    using ISignalDispatcher::AddListener;
    using ISignalDispatcher::RemoveListener;

    void Dispatch(const Signal& signal) override;
    // Forgets every listener; lists under a walk are emptied in place and compacted when it ends.
    void Clear();

    // Live listeners of exactly class T (empty slots left by a running walk not counted).
    template <class T>
    int ListenerCount() const {
        return ListenerCount(typeid(T));
    }
    int ListenerCount(const std::type_info& signalClass) const;

protected:
    void AddListener(const std::type_info& signalClass, const ListenerKey& key, SignalDelegate wrapper) override;
    void RemoveListener(const std::type_info& signalClass, const ListenerKey& key) override;
    uint64_t NewToken() override { return ++lastToken_; }

private:
    struct Slot {
        ListenerKey key;
        std::shared_ptr<const SignalDelegate> call;  // null once removed
    };
    class BusyGuard;

    void Compact(std::type_index signalClass);

    std::map<std::type_index, std::vector<Slot>> listeners_;
    std::map<std::type_index, int> busy_;
    uint64_t lastToken_ = 0;
};

}  // namespace kl
