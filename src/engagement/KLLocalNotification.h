#pragma once
// One local notification as the game schedules it and as it is saved (JSON, in the object store).
// Its fire time is a 64-bit count of 100-nanosecond ticks from the start of year 1, UTC, set when
// it is scheduled. A notification made with a negative id is refused: it is not valid and is never
// scheduled.

#include <cstdint>
#include <string>

#include "data/KLJson.h"

namespace kl {

class KLLocalNotification {
public:
    KLLocalNotification() = default;
    // A negative id logs "[KLLocalNotification] Cant create a notification with a negative id!" and
    // gives a record that is not valid, with every field at its default.
    KLLocalNotification(std::int32_t id, std::string title, std::string message, std::int64_t secondsToTrigger, std::string type);

    std::int32_t id = 0;
    std::string type;
    std::string title;
    std::string message;
    std::int64_t secondsToTrigger = 0;
    std::int64_t fireDate = 0;
    std::string soundName;

    bool IsValid() const { return valid_ && id >= 0; }
    // "[KLLocalNotification: id=..., type=..., title=..., message=..., secondsToTrigger=...,
    // fireDate=..., soundName=...]"
    std::string ToString() const;

private:
    bool valid_ = true;
};

void to_json(KLJson& j, const KLLocalNotification& notification);
void from_json(const KLJson& j, KLLocalNotification& notification);

}  // namespace kl
