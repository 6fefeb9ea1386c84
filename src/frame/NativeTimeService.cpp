/*
 * Wraps the engine's UTC clock as a DateTime behind one shared instance, so callers can take the
 * time source as an interface.
 */
#include "frame/NativeTimeService.h"

#include "platform/engine/Time.h"

namespace kl {

std::shared_ptr<NativeTimeService> NativeTimeService::Instance() {
    static const std::shared_ptr<NativeTimeService> instance = std::make_shared<NativeTimeService>();
    return instance;
}

DateTime NativeTimeService::UtcNow() { return DateTime::FromUtc(engine::Time::UtcNow()); }

}  // namespace kl
