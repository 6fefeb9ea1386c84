#pragma once
// Restartable countdowns and their factory, and the condition type of the condition watchers.

#include <functional>
#include <memory>

namespace kl {

// A callable without arguments that answers true or false.
using ConditionCheckCallback = std::function<bool()>;

class ITimer {
public:
    virtual ~ITimer() = default;
    virtual bool IsActive() const = 0;
    virtual void Start() = 0;
    // Back to the full time and repetition 0; nothing when not running.
    virtual void Reset() = 0;
    virtual void Stop() = 0;
};

class ITimerFactory {
public:
    virtual ~ITimerFactory() = default;
    // A timer that repeats the action every `seconds` once started, until stopped. Not started.
    virtual std::shared_ptr<ITimer> CreateTimer(float seconds, std::function<void()> action) = 0;
};

}  // namespace kl
