/*
 * Checks named clocks that run on real time and are kept in an object store, so they outlast the
 * module that created them. The tests replace both dependencies: the store is a map in memory, and
 * the current time is a variable they move by hand. Building a second module over the same store
 * plays the part of a restart. Other cases replace the stored data under a living module, ask for
 * unknown ids, and offer clocks that are invalid or cannot be read.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>

#include "data/IKLObjectSerializer.h"
#include "frame/ArgumentException.h"
#include "frame/KLRealWorldClocks.h"
#include "platform/engine/Log.h"

using namespace std::chrono_literals;
using kl::DateTime;
using kl::KLRealWorldClocks;

namespace {

// The object store's primitives over a map, so a test can look at and change what is stored.
class MemoryStore : public kl::IKLObjectSerializer {
public:
    std::map<std::string, std::string> texts;

    std::string WriteJson(const kl::KLJson& document) override { return document.dump(); }
    kl::KLJson ReadJson(std::string_view text) override { return kl::KLJson::parse(text); }
    bool SaveText(const std::string& key, const std::string& text) override {
        texts[key] = text;
        return true;
    }
    std::optional<std::string> LoadText(const std::string& key) override {
        auto found = texts.find(key);
        if (found == texts.end()) return std::nullopt;
        return found->second;
    }
};

class ClocksFixture : public ::testing::Test {
protected:
    // This is 2023-11-14T22:13:20Z, the same moment that the stored texts in the last test use as
    // start time.
    DateTime now = DateTime::FromUtc(std::chrono::system_clock::time_point(1'700'000'000s));
    MemoryStore store;
    // The module reads the time through the fixture, so assigning to now moves the time for
    // modules that already exist. Calling this again loads a new module from what the earlier one
    // stored.
    std::unique_ptr<KLRealWorldClocks> Make() {
        return KLRealWorldClocks::Create(store, [this] { return now; });
    }
};

}  // namespace

TEST_F(ClocksFixture, OffsetClockCountsDownAndRepeats) {
    auto clocks = Make();
    auto clock = clocks->SetClock("chest", 60.0);
    EXPECT_EQ(clock->RemainingTime(now), kl::TimeSpan(60s));
    now = now + 90s;
    auto read = clocks->GetClock("chest");
    ASSERT_NE(read, nullptr);
    // Progress is not capped at 1: 90 of 60 seconds is 1.5. The second cycle ends at 120 seconds,
    // which leaves 30.
    EXPECT_DOUBLE_EQ(read->Progress(now), 1.5);
    EXPECT_DOUBLE_EQ(read->RemainingCycleTimeInSeconds(now), 30.0);
}

TEST_F(ClocksFixture, ClocksSurviveARestartAndSameIdReplaces) {
    {
        // The inner scope destroys the first module, so what is read afterwards can come from the
        // store alone.
        auto clocks = Make();
        clocks->SetClock("a", now, now + 10s);
        // Replaces the clock set just before under the same id; the later end time has to survive
        // the restart.
        clocks->SetClock("a", now, now + 20s);
        clocks->SetClock("b", now + 5s, now + 6s);
        clocks->RemoveClock("b");
    }
    EXPECT_TRUE(store.texts.count("_KLRealWorldClocks"));
    auto clocks = Make();
    EXPECT_EQ(clocks->Count(), 1u);
    auto a = clocks->GetClock("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Id(), "a");
    EXPECT_EQ(a->StartTime(), now);
    EXPECT_EQ(a->EndTime(), now + 20s);
}

TEST_F(ClocksFixture, InitializeReadsTheStoreAgainSoARestoreIsNotOverwritten) {
    auto clocks = Make();
    clocks->SetClock("old", 60.0);
    // A save restore replaces the stored data under the living module.
    MemoryStore restored;
    {
        auto other = KLRealWorldClocks::Create(restored, [this] { return now; });
        other->SetClock("restored", 120.0);
    }
    store.texts = restored.texts;
    // The module still holds "old" in memory. Initialize has to drop it in favour of the restored
    // data, or a save at shutdown could write the old clock back over the restore.
    clocks->Initialize();
    clocks->Shutdown();
    auto reread = Make();
    EXPECT_NE(reread->GetClock("restored"), nullptr);
    EXPECT_EQ(reread->Count(), 1u);
}

TEST_F(ClocksFixture, UnknownIdsAreLoggedAndBadClocksRefused) {
    engine::LogCapture capture;
    auto clocks = Make();
    EXPECT_EQ(clocks->GetClock("nope"), nullptr);
    clocks->RemoveClock("nope");
    EXPECT_TRUE(capture.Contains("[KLRealWorldClocks] Cant get unknown clock: nope"));
    EXPECT_TRUE(capture.Contains("[KLRealWorldClocks] Cant remove unknown clock: nope"));
    // Failed lookups and removals change nothing, so they must not create an entry in the store
    // either.
    EXPECT_FALSE(store.texts.count("_KLRealWorldClocks"));

    // A clock has to end after it starts: zero and negative lengths are refused, and so is an end
    // before the start. The count below shows that a refused clock leaves no trace.
    EXPECT_THROW(clocks->SetClock("zero", 0.0), kl::ArgumentException);
    EXPECT_THROW(clocks->SetClock("negative", -5.0), kl::ArgumentException);
    EXPECT_THROW(clocks->SetClock("backwards", now, now - 1s), kl::ArgumentException);
    EXPECT_EQ(clocks->Count(), 0u);
}

TEST_F(ClocksFixture, AStoredClockThatCannotBeReadIsDroppedAlone) {
    engine::LogCapture capture;
    // The first clock runs for 60 seconds and is valid. The second ends when it starts, and the
    // third has a number as start time and no end time. Two messages are expected, and the valid
    // clock must still load.
    store.texts["_KLRealWorldClocks"] =
        R"({"good":{"Id":"good","StartTime":"2023-11-14T22:13:20Z","EndTime":"2023-11-14T22:14:20Z"},)"
        R"("flat":{"Id":"flat","StartTime":"2023-11-14T22:13:20Z","EndTime":"2023-11-14T22:13:20Z"},)"
        R"("junk":{"Id":"junk","StartTime":7}})";
    auto clocks = Make();
    EXPECT_EQ(clocks->Count(), 1u);
    EXPECT_NE(clocks->GetClock("good"), nullptr);
    EXPECT_EQ(capture.Count("cannot be read and is dropped"), 2);
}
