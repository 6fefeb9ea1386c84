#pragma once
// Ties late callbacks to an owner's life. An owner keeps a Lifetime member; whoever calls back
// later keeps a LifetimeToken from it and skips the call once the owner is gone.
//
// A token may be tested on any thread, but it only says whether the owner was alive at that
// moment: keep the test and the call on the thread that destroys the owner (the main thread
// for engine objects).

#include <memory>

namespace async {

class LifetimeToken {
public:
    // Bound to no owner: always alive.
    LifetimeToken() = default;
    // Alive while the object that weak names exists.
    template <class T>
    LifetimeToken(const std::weak_ptr<T>& owner)  // NOLINT
        : owner_(std::weak_ptr<const void>(owner)), bound_(true) {}
    template <class T>
    LifetimeToken(const std::shared_ptr<T>& owner)  // NOLINT
        : owner_(std::weak_ptr<const void>(owner)), bound_(true) {}

    bool IsAlive() const { return !bound_ || !owner_.expired(); }
    bool IsBound() const { return bound_; }

private:
    std::weak_ptr<const void> owner_;
    bool bound_ = false;
};

class Lifetime {
public:
    Lifetime() : alive_(std::make_shared<char>(0)) {}
    // A copy of an owner is a new owner.
    Lifetime(const Lifetime&) : Lifetime() {}
    Lifetime& operator=(const Lifetime&) { return *this; }
    ~Lifetime() = default;

    LifetimeToken Token() const { return LifetimeToken(std::weak_ptr<const char>(alive_)); }
    // Ends the life early: every token given so far reads as dead; new tokens are alive.
    void Renew() { alive_ = std::make_shared<char>(0); }

private:
    std::shared_ptr<char> alive_;
};

}  // namespace async
