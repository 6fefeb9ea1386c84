/*
 * Keeps advert counts and show times per type and location, and answers the questions put to them.
 * Construction restores the stored part through Load, then StartSession opens a fresh session;
 * later session starts run the same reset. UpdateAdShowInfo is where a show enters the history: it
 * changes both the session and the lifetime figures and saves at once. The queries read the same
 * entries and take the current time from the time service, so elapsed times are worked out at each
 * call.
 */
#include "ads/MediatorInfoState.h"

#include <algorithm>

#include "data/IKLObjectSerializer.h"
#include "engagement/ISession.h"
#include "frame/Extensions.h"

namespace kl {

namespace {

// Seeds infoStateByType_ and drives the query over all types. A type has to be listed here to have
// an entry, and so to be loaded, counted and saved.
constexpr KLAdType TYPES[] = {KLAdType::Interstitial, KLAdType::Rewarded, KLAdType::Banner, KLAdType::Native};

}  // namespace

MediatorInfoState::MediatorInfoState(std::int32_t timestampCountCap, std::shared_ptr<ITimeService> timeService,
                                     std::shared_ptr<IKLObjectSerializer> objectSerializer,
                                     std::shared_ptr<ISession> sessionManager) {
    Extensions::ThrowIfNull(sessionManager, "sessionManager");
    objectSerializer_ = Extensions::ThrowIfNull(std::move(objectSerializer), "objectSerializer");
    timeService_ = Extensions::ThrowIfNull(std::move(timeService), "timeService");
    if (timestampCountCap <= 0) throw ArgumentOutOfRangeException("timestampCountCap");
    // Every type gets its entry before Load, which fills existing entries and does not add types.
    for (KLAdType type : TYPES) infoStateByType_.Set(type, ByType{{}, timestampCountCap});
    Load();
    // Runs after Load so that the session time is set and the restored entries start with clean
    // session figures. The subscription below captures this; sessionStart_ is the last member
    // declared, so it is destroyed first, while the state its handler uses still exists.
    StartSession();
    // Released with the history, so a history dropped at a reset hears no later session.
    sessionStart_ = sessionManager->SessionStart().Subscribe([this](ISession&, const SessionEventArgs&) { StartSession(); });
}

// Goes through the whole list once per type and picks the records whose "AdType" equals that
// type's name. A record with an unknown type name matches no pass, and is gone from the store
// after the next Save.
void MediatorInfoState::Load() {
    std::vector<KLJson> records = objectSerializer_->LoadAndDeserialize<std::vector<KLJson>>(MEDIATOR_INFO_STATE_DB_KEY);
    for (auto& [type, state] : infoStateByType_) {
        const std::string typeName = ToString(type);
        for (const KLJson& record : records) {
            try {
                if (!record.is_object() || record.value("AdType", std::string()) != typeName) continue;
                AdLocation location(record.at("AdLocation").get<std::string>());
                // The first record for a location wins; counts of duplicates are not added
                // together.
                if (state.infoStateByLocation.Contains(location)) {
                    Extensions::LogWarning(*this, "A second stored record of {0} at {1} is ignored.", typeName, location.Name());
                    continue;
                }
                // The entry is completed before it is put in the map, so a record that fails
                // halfway leaves nothing behind. The ring takes its size from the current cap, not
                // from the stored data: five stored times with a cap of 3 leave the last three of
                // the list.
                ByLocation entry{0, 0, CircularBuffer<DateTime>(state.capCount), std::nullopt};
                KLJsonRead(record, "AdsInLifetime", entry.adsInLifetime);
                std::vector<DateTime> stamps;
                KLJsonRead(record, "Timestamps", stamps);
                for (const DateTime& stamp : stamps) entry.lastSeenAdsLifetime.Add(stamp);
                state.infoStateByLocation.Set(location, std::move(entry));
            } catch (const std::exception& e) {
                // One unreadable record is dropped, not the whole history.
                Extensions::LogWarning(*this, "A stored record of the advert history cannot be read and is ignored: {0}",
                                       e.what());
            }
        }
    }
}

// Resets the session figures but keeps the entries, so lifetime counts, timestamps and known
// locations carry over. Nothing is saved here because the stored records hold no session figures.
void MediatorInfoState::StartSession() {
    sessionStartTime_ = timeService_->UtcNow();
    for (auto& [type, state] : infoStateByType_) {
        for (auto& [location, entry] : state.infoStateByLocation) {
            entry.adsInSession = 0;
            entry.lastSeenAdSession.reset();
        }
    }
}

void MediatorInfoState::UpdateAdShowInfo(KLAdType adType, const AdLocation& location) {
    DateTime now = timeService_->UtcNow();
    ByType& state = infoStateByType_.At(adType);
    // The fresh entry is used just when the location is new; otherwise emplace gives back the
    // existing one with its counts.
    auto [found, added] =
        state.infoStateByLocation.emplace(location, ByLocation{0, 0, CircularBuffer<DateTime>(state.capCount), std::nullopt});
    ByLocation& entry = found->second;
    entry.adsInSession += 1;
    // The count keeps growing after the ring is full. With a cap of 2 and shows at 10:00, 10:05
    // and 10:09 it is 3, while the ring holds 10:05 and 10:09.
    entry.adsInLifetime += 1;
    entry.lastSeenAdSession = now;
    entry.lastSeenAdsLifetime.Add(now);
    // Saving at each show means that the lifetime figures do not depend on an orderly exit.
    Save();
}

// Rewrites the complete list under one key. Load compares the names written by ToString, so
// changing a type's name would cut it off from its stored history.
void MediatorInfoState::Save() {
    KLJson records = KLJson::array();
    for (const auto& [type, state] : infoStateByType_) {
        for (const auto& [location, entry] : state.infoStateByLocation) {
            KLJson stamps = KLJson::array();
            for (const DateTime& stamp : entry.lastSeenAdsLifetime) stamps.push_back(stamp);
            records.push_back({{"AdType", ToString(type)},
                               {"AdLocation", location.Name()},
                               {"AdsInLifetime", entry.adsInLifetime},
                               {"Timestamps", stamps}});
        }
    }
    objectSerializer_->SerializeAndSave(MEDIATOR_INFO_STATE_DB_KEY, records);
}

std::optional<TimeSpan> MediatorInfoState::TimeSinceLastAd(KLAdType adType) const {
    std::optional<TimeSpan> smallest;
    for (const auto& [location, entry] : TypeState(adType).infoStateByLocation) {
        // Locations with no show in this session are passed over; when that is all of them the
        // result is empty, not zero. With shows 90 and 30 seconds ago at two locations, the result
        // is 30 seconds.
        if (!entry.lastSeenAdSession) continue;
        TimeSpan since = timeService_->UtcNow() - *entry.lastSeenAdSession;
        if (!smallest || since < *smallest) smallest = since;
    }
    return smallest;
}

// Without a type, the most recent show of any type in TYPES decides.
std::optional<TimeSpan> MediatorInfoState::GetTimeSinceLastAdInSession(std::optional<KLAdType> adType) const {
    if (adType) return TimeSinceLastAd(*adType);
    std::optional<TimeSpan> smallest;
    for (KLAdType type : TYPES) {
        std::optional<TimeSpan> since = TimeSinceLastAd(type);
        if (since && (!smallest || *since < *smallest)) smallest = since;
    }
    return smallest;
}

TimeSpan MediatorInfoState::GetTimeSinceSessionStarted() const { return timeService_->UtcNow() - sessionStartTime_; }

// An unknown location counts as 0. Without a location the counts are summed: 2 at one place and 1
// at another give 3.
std::int32_t MediatorInfoState::GetAdsCountInSession(KLAdType adType, const std::optional<AdLocation>& location) const {
    const auto& locations = TypeState(adType).infoStateByLocation;
    if (location) {
        const ByLocation* entry = locations.Find(*location);
        return entry == nullptr ? 0 : entry->adsInSession;
    }
    std::int32_t sum = 0;
    for (const auto& [place, entry] : locations) sum += entry.adsInSession;
    return sum;
}

// Reads the stored counter and not the number of timestamps, which the cap limits.
std::int32_t MediatorInfoState::GetAdsCountInLifetime(KLAdType adType, const std::optional<AdLocation>& location) const {
    const auto& locations = TypeState(adType).infoStateByLocation;
    if (location) {
        const ByLocation* entry = locations.Find(*location);
        return entry == nullptr ? 0 : entry->adsInLifetime;
    }
    std::int32_t sum = 0;
    for (const auto& [place, entry] : locations) sum += entry.adsInLifetime;
    return sum;
}

// Covers earlier sessions too, since the timestamps are restored by Load. The ring holds at most
// capCount times, so a limit above that number cannot be detected from the size of this result.
std::vector<DateTime> MediatorInfoState::GetAdsTimestampsInInterval(KLAdType adType, const AdLocation& location,
                                                                    TimeSpan timeWindow) const {
    DateTime now = timeService_->UtcNow();
    std::vector<DateTime> inside;
    const ByLocation* entry = TypeState(adType).infoStateByLocation.Find(location);
    if (entry == nullptr) return inside;
    for (const DateTime& stamp : entry->lastSeenAdsLifetime)
        if (now - stamp < timeWindow) inside.push_back(stamp);
    return inside;
}

// Includes locations known just from the stored history, with no show in this session.
std::vector<AdLocation> MediatorInfoState::GetLocations(KLAdType adType) const {
    return TypeState(adType).infoStateByLocation.Keys();
}

}  // namespace kl
