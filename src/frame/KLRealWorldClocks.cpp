/*
 * Holds named start and end times in a map and mirrors the whole map to the object store under one
 * key. Load replaces the map with the stored records, and Save writes all of it back, so a removed
 * clock disappears from the store too. Clocks are immutable: setting an id again puts a new object
 * in the map, and pointers returned earlier keep the old times.
 */
#include "frame/KLRealWorldClocks.h"

#include <chrono>
#include <cmath>

#include "data/IKLObjectSerializer.h"
#include "frame/ArgumentException.h"
#include "frame/Extensions.h"
#include "platform/engine/Time.h"

namespace kl {

std::unique_ptr<KLRealWorldClocks> KLRealWorldClocks::Create(IKLObjectSerializer& store, UtcNowSource utcNow) {
    return std::make_unique<KLRealWorldClocks>(store, std::move(utcNow));
}

KLRealWorldClocks::KLRealWorldClocks(IKLObjectSerializer& store, UtcNowSource utcNow)
    : store_(store), utcNow_(std::move(utcNow)) {
    // Calling an empty std::function throws, so UtcNow needs a source in place.
    if (!utcNow_) utcNow_ = [] { return DateTime::FromUtc(engine::Time::UtcNow()); };
    Load();
}

std::shared_ptr<const KLClockInfo> KLRealWorldClocks::SetClock(const std::string& id, const DateTime& startUtc,
                                                               const DateTime& endUtc) {
    auto clock = std::make_shared<const KLClockInfo>(id, startUtc, endUtc);
    clocks_[id] = clock;
    Save();
    return clock;
}

std::shared_ptr<const KLClockInfo> KLRealWorldClocks::SetClock(const std::string& id, double offsetSeconds) {
    // Written as a negation so that NaN is rejected along with zero and negative values; isfinite
    // rules out infinity.
    if (!(offsetSeconds > 0) || !std::isfinite(offsetSeconds))
        throw ArgumentException("A clock needs a positive offset", "offset");
    // Read once, so the end lies the offset after this start: 10:00:00 with 90 seconds ends at
    // 10:01:30.
    DateTime start = UtcNow();
    auto offset = std::chrono::duration_cast<TimeSpan>(std::chrono::duration<double>(offsetSeconds));
    return SetClock(id, start, start + offset);
}

std::shared_ptr<const KLClockInfo> KLRealWorldClocks::GetClock(const std::string& id) {
    auto found = clocks_.find(id);
    if (found == clocks_.end()) {
        Extensions::Log(this, "Cant get unknown clock: {0}", id);
        return nullptr;
    }
    return found->second;
}

void KLRealWorldClocks::RemoveClock(const std::string& id) {
    // An unknown id changes nothing, so nothing is saved.
    if (clocks_.erase(id) == 0) {
        Extensions::Log(this, "Cant remove unknown clock: {0}", id);
        return;
    }
    Save();
}

void KLRealWorldClocks::Initialize() { Load(); }

void KLRealWorldClocks::Shutdown() { Save(); }

void KLRealWorldClocks::ForcePersist() { Save(); }

void KLRealWorldClocks::Load() {
    clocks_.clear();
    auto stored = store_.LoadAndDeserialize<std::map<std::string, KLJson>>(PERSISTENT_KEY_NAME);
    for (const auto& [id, record] : stored) {
        // Each record has its own try, so an unreadable one does not cost the others. It is
        // missing from the map afterwards, and the next Save removes it from the store.
        try {
            DateTime start;
            DateTime end;
            KLJsonRead(record, "StartTime", start);
            KLJsonRead(record, "EndTime", end);
            // The id comes from the map key; the "Id" field that Save writes is not read back.
            clocks_[id] = std::make_shared<const KLClockInfo>(id, start, end);
        } catch (const std::exception& e) {
            Extensions::LogWarning(this, "Stored clock {0} cannot be read and is dropped: {1}", id, e.what());
        }
    }
}

void KLRealWorldClocks::Save() {
    std::map<std::string, KLJson> stored;
    for (const auto& [id, clock] : clocks_) {
        stored[id] = KLJson{{"Id", clock->Id()}, {"StartTime", clock->StartTime()}, {"EndTime", clock->EndTime()}};
    }
    store_.SerializeAndSave(PERSISTENT_KEY_NAME, stored);
}

}  // namespace kl
