#pragma once
// The injectable source of the current UTC time, and its implementation over the engine clock.

#include <memory>

#include "frame/DateTime.h"

namespace kl {

class ITimeService {
public:
    virtual ~ITimeService() = default;
    virtual DateTime UtcNow() = 0;
};

class NativeTimeService : public ITimeService {
public:
    // The shared instance, made on first use.
    static std::shared_ptr<NativeTimeService> Instance();

    // The engine's wall clock (a test's fake clock under the headless driver).
    DateTime UtcNow() override;
};

}  // namespace kl
