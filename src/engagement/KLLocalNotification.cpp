/*
 * Builds a notification record, prints it and carries it to and from JSON; the constructor leaves
 * the fire time at zero, to be filled in when the record is scheduled.
 */
#include "engagement/KLLocalNotification.h"

#include "frame/Extensions.h"
#include "frame/KLDebug.h"

namespace kl {

KLLocalNotification::KLLocalNotification(std::int32_t id, std::string title, std::string message, std::int64_t secondsToTrigger,
                                         std::string type) {
    // The id stays 0 on refusal, which by itself would pass IsValid, so the separate flag marks
    // the record as refused.
    if (id < 0) {
        KLDebug::LogError("[KLLocalNotification] Cant create a notification with a negative id!");
        valid_ = false;
        return;
    }
    this->id = id;
    this->title = std::move(title);
    this->message = std::move(message);
    this->secondsToTrigger = secondsToTrigger;
    this->type = std::move(type);
}

std::string KLLocalNotification::ToString() const {
    return Extensions::FormatInvariant(
        "[KLLocalNotification: id={0}, type={1}, title={2}, message={3}, secondsToTrigger={4}, fireDate={5}, soundName={6}]", id,
        type, title, message, secondsToTrigger, fireDate, soundName);
}

void to_json(KLJson& j, const KLLocalNotification& n) {
    j = KLJson{{"id", n.id},
               {"type", n.type},
               {"title", n.title},
               {"message", n.message},
               {"secondsToTrigger", n.secondsToTrigger},
               {"fireDate", n.fireDate},
               {"soundName", n.soundName}};
}

// The keys must match those of to_json. The validity flag is not part of the JSON, so for a record
// read back into a fresh object IsValid rests on the id alone.
void from_json(const KLJson& j, KLLocalNotification& n) {
    KLJsonRead(j, "id", n.id);
    KLJsonRead(j, "type", n.type);
    KLJsonRead(j, "title", n.title);
    KLJsonRead(j, "message", n.message);
    KLJsonRead(j, "secondsToTrigger", n.secondsToTrigger);
    KLJsonRead(j, "fireDate", n.fireDate);
    KLJsonRead(j, "soundName", n.soundName);
}

}  // namespace kl
