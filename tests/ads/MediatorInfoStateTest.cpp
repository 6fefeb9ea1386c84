// The advert history: session and lifetime counts, the time-stamp rings, what is stored under
// "_MediatorInfoState" and what is read back.

#include <gtest/gtest.h>

#include "ads/AdsTestSupport.h"
#include "ads/MediatorInfoState.h"
#include "data/StoredDateTime.h"
#include "frame/ArgumentException.h"
#include "platform/engine/Log.h"

namespace {

using kl::AdLocation;
using kl::KLAdType;
using kl::KLJson;
using std::chrono::seconds;
constexpr const char* KEY = "_MediatorInfoState";

// The clock, the store and the session belong to the fixture and not to the history, so a test can
// drop one history and build another over the same stored data, as a restart of the game would.
class AdvertHistory : public ::testing::Test {
protected:
    // Building a history also reads the store, so whatever a test wants to be read back must be
    // there before this call.
    std::unique_ptr<kl::MediatorInfoState> Make(int cap = 3) {
        return std::make_unique<kl::MediatorInfoState>(cap, time, store, session);
    }
    // Fails by exception when nothing has been saved yet, so call it after at least one show.
    KLJson Stored() const { return KLJson::parse(store->texts.at(KEY)); }
    std::string Stamp(kl::DateTime time) const { return kl::DateTimeToStoredText(time); }

    std::shared_ptr<ads_test::FakeTime> time = std::make_shared<ads_test::FakeTime>();
    std::shared_ptr<ads_test::MemoryObjectStore> store = std::make_shared<ads_test::MemoryObjectStore>();
    std::shared_ptr<ads_test::FakeSession> session = std::make_shared<ads_test::FakeSession>();
    const AdLocation home{"HomeScreen"};
    const AdLocation pack{"HomeScreen~Pack"};
    engine::LogCapture log;
};

TEST_F(AdvertHistory, AFirstStartKnowsNoAdverts) {
    auto history = Make();
    EXPECT_EQ(history->GetAdsCountInSession(KLAdType::Interstitial, std::nullopt), 0);
    EXPECT_EQ(history->GetAdsCountInLifetime(KLAdType::Rewarded, home), 0);
    EXPECT_FALSE(history->GetTimeSinceLastAdInSession(std::nullopt));
    EXPECT_TRUE(history->GetAdsTimestampsInInterval(KLAdType::Rewarded, home, std::chrono::hours(1)).empty());
    EXPECT_TRUE(history->GetLocations(KLAdType::Rewarded).empty());
    // The session is taken to start when the history is built, without a session event: 42 s later
    // the answer is 42 s.
    time->Advance(seconds(42));
    EXPECT_EQ(history->GetTimeSinceSessionStarted(), seconds(42));
    // Building a history and asking it questions must not write to the store.
    EXPECT_EQ(store->saves, 0);
}

TEST_F(AdvertHistory, ShowsAreCountedAndTheNewestStampsKept) {
    auto history = Make(3);
    std::vector<kl::DateTime> stamps;
    // Four shows at 10, 20, 30 and 40 s with room for three stamps: the first stamp is dropped,
    // while both counts still reach 4.
    for (int i = 0; i < 4; ++i) {
        time->Advance(seconds(10));
        stamps.push_back(time->now);
        history->UpdateAdShowInfo(KLAdType::Rewarded, pack);
    }
    // The clock has not moved, so this show carries the same time as the last one above. It is
    // kept under its own location and does not push out any of the pack's stamps.
    history->UpdateAdShowInfo(KLAdType::Rewarded, home);
    EXPECT_EQ(history->GetAdsCountInSession(KLAdType::Rewarded, pack), 4);
    EXPECT_EQ(history->GetAdsCountInLifetime(KLAdType::Rewarded, pack), 4);
    // Without a location the count adds up all locations of the type: 4 for the pack and 1 for
    // home.
    EXPECT_EQ(history->GetAdsCountInSession(KLAdType::Rewarded, std::nullopt), 5);
    EXPECT_EQ(history->GetAdsCountInSession(KLAdType::Interstitial, std::nullopt), 0);
    EXPECT_EQ(history->GetAdsTimestampsInInterval(KLAdType::Rewarded, pack, std::chrono::hours(1)),
              (std::vector<kl::DateTime>{stamps[1], stamps[2], stamps[3]}));
    // Locations come in the order of their first show, not by name.
    EXPECT_EQ(history->GetLocations(KLAdType::Rewarded), (std::vector<AdLocation>{pack, home}));
    // Each of the five shows saves at once, so a game that is killed loses no counted advert.
    EXPECT_EQ(store->saves, 5);
    // The stored form holds the lifetime count and the kept stamps, oldest first. The session
    // count is absent, since it has no meaning after a restart.
    EXPECT_EQ(Stored(),
              KLJson::parse(R"([{"AdType": "Rewarded", "AdLocation": "HomeScreen~Pack", "AdsInLifetime": 4, "Timestamps": [")" +
                            Stamp(stamps[1]) + R"(", ")" + Stamp(stamps[2]) + R"(", ")" + Stamp(stamps[3]) +
                            R"("]}, {"AdType": "Rewarded", "AdLocation": "HomeScreen", "AdsInLifetime": 1, "Timestamps": [")" +
                            Stamp(time->now) + R"("]}])"));
}

TEST_F(AdvertHistory, TypesAreStoredInTheirOrderWhateverTheOrderOfShows) {
    auto history = Make();
    // Shown as Native, Rewarded, Interstitial on purpose, so that storing in the order of shows
    // would give a different list from the one expected.
    history->UpdateAdShowInfo(KLAdType::Native, home);
    history->UpdateAdShowInfo(KLAdType::Rewarded, pack);
    history->UpdateAdShowInfo(KLAdType::Interstitial, home);
    std::vector<std::string> types;
    for (const KLJson& record : Stored()) types.push_back(record["AdType"]);
    EXPECT_EQ(types, (std::vector<std::string>{"Interstitial", "Rewarded", "Native"}));
}

TEST_F(AdvertHistory, TheLifetimePartIsReadBackAndTheSessionStartsAgain) {
    auto first = Make(5);
    for (int i = 0; i < 5; ++i) {
        time->Advance(seconds(1));
        first->UpdateAdShowInfo(KLAdType::Interstitial, home);
    }
    auto stamps = first->GetAdsTimestampsInInterval(KLAdType::Interstitial, home, std::chrono::hours(1));
    // The first history is destroyed before the next is built, so what the second knows can have
    // come from the store alone.
    first.reset();

    time->Advance(seconds(1));
    auto again = Make(5);
    EXPECT_EQ(again->GetAdsCountInLifetime(KLAdType::Interstitial, home), 5);
    EXPECT_EQ(again->GetAdsCountInSession(KLAdType::Interstitial, home), 0);
    // The stamps are back, but they do not count as adverts of this session, so the time since the
    // last one is absent and not 1 s.
    EXPECT_FALSE(again->GetTimeSinceLastAdInSession(KLAdType::Interstitial));
    EXPECT_EQ(again->GetAdsTimestampsInInterval(KLAdType::Interstitial, home, std::chrono::hours(1)), stamps);

    // A smaller capacity keeps the newest stamps.
    auto smaller = Make(2);
    // Five stamps are stored and two fit, so the fourth and fifth remain.
    EXPECT_EQ(smaller->GetAdsTimestampsInInterval(KLAdType::Interstitial, home, std::chrono::hours(1)),
              (std::vector<kl::DateTime>{stamps[3], stamps[4]}));
    // The lifetime count is stored as a number of its own: it stays 5 although two stamps are left
    // to show for it.
    EXPECT_EQ(smaller->GetAdsCountInLifetime(KLAdType::Interstitial, home), 5);
}

TEST_F(AdvertHistory, ASessionStartClearsOnlyTheSessionPart) {
    auto history = Make();
    history->UpdateAdShowInfo(KLAdType::Interstitial, home);
    // Remembered so that the check below can tell that a session start writes nothing; the part it
    // clears is not stored.
    const int saves = store->saves;
    time->Advance(seconds(100));
    session->Start();
    EXPECT_EQ(history->GetAdsCountInSession(KLAdType::Interstitial, home), 0);
    EXPECT_EQ(history->GetAdsCountInLifetime(KLAdType::Interstitial, home), 1);
    EXPECT_FALSE(history->GetTimeSinceLastAdInSession(std::nullopt));
    // The stamps outlive the session, so a limit over a time window still sees an advert from the
    // session before.
    EXPECT_EQ(history->GetAdsTimestampsInInterval(KLAdType::Interstitial, home, std::chrono::hours(1)).size(), 1u);
    // The session clock starts again at the event: 100 s had passed, and the answer is back to
    // zero.
    EXPECT_EQ(history->GetTimeSinceSessionStarted(), kl::TimeSpan(0));
    EXPECT_EQ(store->saves, saves);

    // A history that is gone no longer follows sessions.
    history.reset();
    // Raises the event with the history gone: a subscription left behind would call into a
    // destroyed object.
    session->Start();
    EXPECT_FALSE(session->sessionStart.HasSubscribers());
}

TEST_F(AdvertHistory, TheLastAdvertOfAnyTypeIsTheNearest) {
    auto history = Make();
    history->UpdateAdShowInfo(KLAdType::Interstitial, home);
    time->Advance(seconds(30));
    history->UpdateAdShowInfo(KLAdType::Rewarded, pack);
    time->Advance(seconds(10));
    // The adverts are 40 s and 10 s old. Without a type the smaller age is the answer, and with
    // one the other types are ignored; a type that was not shown has no answer at all.
    EXPECT_EQ(history->GetTimeSinceLastAdInSession(std::nullopt), seconds(10));
    EXPECT_EQ(history->GetTimeSinceLastAdInSession(KLAdType::Interstitial), seconds(40));
    EXPECT_FALSE(history->GetTimeSinceLastAdInSession(KLAdType::Banner));
}

TEST_F(AdvertHistory, AStampAsOldAsTheWindowIsOutsideIt) {
    auto history = Make();
    history->UpdateAdShowInfo(KLAdType::Rewarded, pack);
    time->Advance(seconds(60));
    // The window is open at its old end: a stamp 60 s old is outside a window of 60 s and inside
    // one of 61 s.
    EXPECT_TRUE(history->GetAdsTimestampsInInterval(KLAdType::Rewarded, pack, seconds(60)).empty());
    EXPECT_EQ(history->GetAdsTimestampsInInterval(KLAdType::Rewarded, pack, seconds(61)).size(), 1u);
    EXPECT_TRUE(history->GetAdsTimestampsInInterval(KLAdType::Rewarded, home, seconds(61)).empty());
}

TEST_F(AdvertHistory, UnreadableStoredRecordsAreSkipped) {
    const std::string stamp = Stamp(time->now);
    // What is stored, the lifetime count expected for home, and how many warnings the history
    // itself should log.
    struct Case {
        std::string stored;
        int homeLifetime;
        int warnings;
    };
    // A valid record worth 2 lifetime adverts. It stands first in the arrays below, so a count of
    // 2 shows that a bad neighbour did not spoil the rest.
    const std::string good =
        R"({"AdType": "Interstitial", "AdLocation": "HomeScreen", "AdsInLifetime": 2, "Timestamps": [")" + stamp + R"("]})";
    // Text that is not a list gives an empty history. An empty location, stamps that are not a
    // list and a second record for the same type and location each cost one warning; of the two
    // duplicates the first wins, so home stays at 2 and not 9. An unknown type, a bare number and
    // a record without a type are passed over silently.
    for (const Case& c : std::vector<Case>{
             {"not json", 0, 0},
             {"{}", 0, 0},
             {"null", 0, 0},
             {"[" + good + R"(, {"AdType": "Interstitial", "AdLocation": "", "AdsInLifetime": 1})" + "]", 2, 1},
             {"[" + good + R"(, {"AdType": "Rewarded", "AdLocation": "X", "Timestamps": "soon"})" + "]", 2, 1},
             {"[" + good + R"(, {"AdType": "Interstitial", "AdLocation": "HomeScreen", "AdsInLifetime": 9})" + "]", 2, 1},
             {"[" + good + R"(, {"AdType": "Commercial", "AdLocation": "X"}, 7, {"AdsInLifetime": 3})" + "]", 2, 0},
         }) {
        store->texts[KEY] = c.stored;
        // Cleared for each row, or the warnings of earlier rows would be counted again.
        log.Clear();
        auto history = Make();
        EXPECT_EQ(history->GetAdsCountInLifetime(KLAdType::Interstitial, home), c.homeLifetime) << c.stored;
        int warnings = 0;
        // Counts warnings that begin with the history's own tag, so lines logged by other code
        // during the read do not disturb the number.
        for (const auto& line : log.Lines())
            if (line.type == engine::LogType::Warning && line.message.rfind("[MediatorInfoState]", 0) == 0) ++warnings;
        EXPECT_EQ(warnings, c.warnings) << c.stored;
    }
}

TEST_F(AdvertHistory, MissingCollaboratorsAreNamed) {
    // A single argument is wrong in each call, so the name reported can belong to that argument
    // alone.
    EXPECT_EQ(ads_test::ParamNameOf([&] { kl::MediatorInfoState(3, time, store, nullptr); }), "sessionManager");
    EXPECT_EQ(ads_test::ParamNameOf([&] { kl::MediatorInfoState(3, time, nullptr, session); }), "objectSerializer");
    EXPECT_EQ(ads_test::ParamNameOf([&] { kl::MediatorInfoState(3, nullptr, store, session); }), "timeService");
    // A capacity of 0 is refused at construction and not taken to mean that no stamps are kept.
    EXPECT_EQ(ads_test::ParamNameOf([&] { kl::MediatorInfoState(0, time, store, session); }), "timestampCountCap");
}

}  // namespace
