/*
 * Checks the versioned data migrations: a runner compares a stored version with a provider's
 * target and runs the steps in between, and a manager does this for the KL provider and then the
 * game's. The tests seed a version in a real preferences store backed by a temporary SQLite file,
 * run, and then read back the stored version, the list of steps that ran and the captured log.
 * Scripted providers and a scripted runner stand in where a test needs to control targets, steps
 * or answers.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "DataTestSupport.h"
#include "data/FixtureManager.h"
#include "data/KLDBPlayerPrefs.h"
#include "data/KLDataKeys.h"
#include "data/KLPlayerPrefs.h"
#include "frame/ArgumentException.h"
#include "platform/engine/Log.h"

namespace {

using data_test::TempFolder;
using kl::FixtureAction;
using kl::KLSqliteDatabase;

// A provider whose steps record that they ran.
struct ScriptedProvider : kl::IFixturesProvider {
    std::int32_t target = 0;
    std::map<std::int32_t, FixtureAction> steps;
    // Counts the calls to TargetVersion, so a test can prove that one run asks only once.
    int targetReads = 0;
    // Makes a second read answer differently from the first: with target 2 and growth 1 the reads
    // answer 2, then 3.
    std::int32_t targetGrowth = 0;  // added after each read
    std::int32_t TargetVersion() override {
        ++targetReads;
        std::int32_t answer = target;
        target += targetGrowth;
        return answer;
    }
    std::map<std::int32_t, FixtureAction> GetFixturesByVersion() override { return steps; }
};

// Gives each test its own folder, database, preferences and runner. The member order matters: the
// folder must exist before the database opens in it and must outlive it, and the runner is built
// from prefs. Both prefs and the steps from Step capture this, so they must not be used after the
// test object is gone.
class Fixtures : public ::testing::Test {
protected:
    TempFolder folder;
    KLSqliteDatabase db{"KLDatabase", "LibraryDatabase", [](KLSqliteDatabase& d) { d.CreateTable<kl::KLUserPrefs>(); }};
    // The database is reached through a callback that hands out a reference, so prefs can be built
    // here although db is opened only later, in SetUp.
    std::shared_ptr<kl::KLDBPlayerPrefs> prefs =
        std::make_shared<kl::KLDBPlayerPrefs>([this]() -> KLSqliteDatabase& { return db; });
    kl::FixtureRunner runner{prefs};
    std::vector<int> ran;

    void SetUp() override {
        ASSERT_TRUE(db.Open(folder / "KLDatabase.db"));
        // The factory and the default KL steps are given no preferences by the tests, so the
        // shared instance must point at this test's store for the assertions on prefs to see their
        // effects.
        kl::KLPlayerPrefs::SetInstance(prefs);
    }
    // The shared instance would otherwise keep prefs alive with a callback into a destroyed test
    // object.
    void TearDown() override { kl::KLPlayerPrefs::SetInstance(nullptr); }

    // Builds a step that only appends its version to ran, so that the vector shows both which
    // steps ran and in what order.
    FixtureAction Step(int version) {
        return [this, version] { ran.push_back(version); };
    }
};

// With no stored version there is no old data to migrate, so the targets are stored directly: 1
// for KL and 0 for the game, whose scripted target is left at its default. Reading with a default
// of -1 tells a stored 0 from a missing key. The absent creation date proves that KL step 1 was
// skipped and not merely silent.
TEST_F(Fixtures, FirstLaunchStoresTheTargetsAndRunsNothing) {
    auto game = std::make_shared<ScriptedProvider>();
    auto manager = kl::FixtureManagerFactory::Create(game);
    engine::LogCapture log;
    EXPECT_TRUE(manager->RunFixtures());
    EXPECT_EQ(prefs->Get(kl::KLDataKeys::KL_FIX_VERSION, -1), 1);
    EXPECT_EQ(prefs->Get(kl::KLDataKeys::GAME_FIX_VERSION, -1), 0);
    EXPECT_FALSE(prefs->HasKey(kl::KLDataKeys::CREATION_DATE));
    const auto messages = log.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "[FixtureRunner] No saved version for KL. Skipping fixtures");
    EXPECT_EQ(messages[1], "[FixtureRunner] No saved version for Game. Skipping fixtures");
    EXPECT_EQ(manager->KLFixtureVersion(), 1);
    EXPECT_EQ(manager->GameFixtureVersion(), 0);
}

// KL step 1 writes the smallest date only when the install is an update, shown by the
// not-first-session flag, and no date is stored yet. In the other two cases the step still
// succeeds and the version still moves to 1, but the date is left as it was.
TEST_F(Fixtures, CreationDateMigrationGivesUpdatersTheSmallestDate) {
    struct Case {
        const char* name;
        bool notFirstSession;
        bool hasDate;
        bool expectSmallest;
    };
    const Case cases[] = {
        {"updater without a date", true, false, true},
        {"updater with a date", true, true, false},
        {"first launch after install", false, false, false},
    };
    const kl::DateTime earlier = kl::DateTime::FromFields(2020, 1, 2, 0, 0, 0, 0, kl::DateTimeKind::Local);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one store, so flags and dates of the previous case have to go first.
        db.ClearTable<kl::KLUserPrefs>();
        // An explicit 0 makes the KL run go from 0 to 1; without the key the runner would take the
        // first-launch path and skip the step.
        prefs->Set(kl::KLDataKeys::KL_FIX_VERSION, 0);
        if (c.notFirstSession) prefs->Set(kl::KLDataKeys::NOT_FIRST_SESSION, true);
        if (c.hasDate) prefs->Set(kl::KLDataKeys::CREATION_DATE, earlier);
        engine::LogCapture log;
        kl::FixtureManager manager(std::make_shared<kl::FixtureRunner>(prefs), std::make_shared<ScriptedProvider>());
        EXPECT_TRUE(manager.RunFixtures());
        EXPECT_EQ(prefs->Get(kl::KLDataKeys::KL_FIX_VERSION, -1), 1);
        EXPECT_TRUE(log.Contains("[FixtureRunner] Running KL fixtures from version 0 to 1."));
        EXPECT_TRUE(log.Contains("[FixtureRunner] fixture 1 of KL ran successfully"));
        kl::DateTime date;
        const bool has = prefs->TryGet(kl::KLDataKeys::CREATION_DATE, date);
        EXPECT_EQ(has, c.expectSmallest || c.hasDate);
        if (c.expectSmallest) {
            EXPECT_EQ(date, kl::DateTime::MinValue());
        }
        if (c.hasDate) {
            EXPECT_EQ(date, earlier);
        }
        // The install flag is read, never written, by the migration.
        EXPECT_EQ(prefs->HasKey(kl::KLDataKeys::NOT_FIRST_SESSION), c.notFirstSession);
    }
}

TEST_F(Fixtures, InstallCheckCanBeHandedOver) {
    prefs->Set(kl::KLDataKeys::KL_FIX_VERSION, 0);
    // The check is static state shared by the whole process, so it is cleared right after the run,
    // before the assertion.
    kl::KLFixturesProvider::SetInstallCheck([] { return true; });
    kl::FixtureManager manager(std::make_shared<kl::FixtureRunner>(prefs), std::make_shared<ScriptedProvider>());
    manager.RunFixtures();
    kl::KLFixturesProvider::SetInstallCheck(nullptr);
    EXPECT_FALSE(prefs->HasKey(kl::KLDataKeys::CREATION_DATE));
}

TEST_F(Fixtures, StoredVersionAtTheTargetRunsNothing) {
    ScriptedProvider provider;
    provider.target = 2;
    provider.steps = {{1, Step(1)}, {2, Step(2)}};
    prefs->Set("TestFixVersion", 2);
    engine::LogCapture log;
    EXPECT_TRUE(runner.Run(&provider, "Test"));
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"[FixtureRunner] Running Test fixtures from version 2 to 2."});
}

// A stored 1 and a target of 4 make steps 2, 3 and 4 due; step 1 is already behind the stored
// version.
TEST_F(Fixtures, DueStepsRunInOrderAndEachIsStoredAtOnce) {
    ScriptedProvider provider;
    provider.target = 4;
    provider.steps = {{1, Step(1)}, {2, Step(2)}, {3, Step(3)}, {4, [this] {
                                                                     // Looks at the store from inside step 4: version 3
                                                                     // must already be saved before the next step starts,
                                                                     // not in one write at the end.
                                                                     EXPECT_EQ(prefs->Get("TestFixVersion", 0), 3);
                                                                     ran.push_back(4);
                                                                 }}};
    prefs->Set("TestFixVersion", 1);
    EXPECT_TRUE(runner.Run(&provider, "Test"));
    EXPECT_EQ(ran, (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(prefs->Get("TestFixVersion", 0), 4);
}

// From version 1, step 2 runs and is stored, step 3 throws, and step 4 is not attempted. The
// second run therefore starts from 2: it repeats step 3, goes on to 4, and does not run step 2
// again.
TEST_F(Fixtures, FailingStepKeepsEarlierProgressAndIsRetriedNextTime) {
    ScriptedProvider provider;
    provider.target = 4;
    bool fail = true;
    provider.steps = {{2, Step(2)},
                      {3,
                       [&] {
                           // The step holds fail by reference, so clearing the flag between the
                           // runs repairs the same step.
                           if (fail) throw std::runtime_error("disk full");
                           ran.push_back(3);
                       }},
                      {4, Step(4)}};
    prefs->Set("TestFixVersion", 1);
    engine::LogCapture log;
    EXPECT_FALSE(runner.Run(&provider, "Test"));
    EXPECT_EQ(ran, std::vector<int>{2});
    EXPECT_EQ(prefs->Get("TestFixVersion", 0), 2);
    EXPECT_TRUE(log.Contains("[FixtureRunner] Error executing fixture for version 3 of Test. Error: disk full"));
    fail = false;
    EXPECT_TRUE(runner.Run(&provider, "Test"));
    EXPECT_EQ(ran, (std::vector<int>{2, 3, 4}));
}

// Version 2 is the first one due after 1, and it is either absent from the map or present with an
// empty function. Both end the run with false and a log entry instead of an exception, and the
// stored version stays at 1 although step 3 is usable.
TEST_F(Fixtures, MissingOrEmptyStepIsLoggedAndStartUpGoesOn) {
    struct Case {
        const char* name;
        std::map<std::int32_t, FixtureAction> steps;
        const char* error;
    };
    const Case cases[] = {
        {"missing", {{3, [] {}}}, "[FixtureRunner] Missing fixture method. Version: 2"},
        {"empty", {{2, FixtureAction()}, {3, [] {}}}, "[FixtureRunner] Fixture method cannot be null. Version: 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedProvider provider;
        provider.target = 3;
        provider.steps = c.steps;
        prefs->Set("TestFixVersion", 1);
        engine::LogCapture log;
        EXPECT_FALSE(runner.Run(&provider, "Test"));
        EXPECT_TRUE(log.Contains(c.error));
        EXPECT_EQ(prefs->Get("TestFixVersion", 0), 1);
    }
}

// A store written by a newer build counts as success: 5 is not lowered to the target 1, so steps
// already applied are not run again later.
TEST_F(Fixtures, StoredVersionAboveTheTargetIsKeptAndLogged) {
    ScriptedProvider provider;
    provider.target = 1;
    provider.steps = {{1, Step(1)}};
    prefs->Set("TestFixVersion", 5);
    engine::LogCapture log;
    EXPECT_TRUE(runner.Run(&provider, "Test"));
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(prefs->Get("TestFixVersion", 0), 5);
    EXPECT_TRUE(log.Contains("[FixtureRunner] Stored Test data version 5 is newer than this build's 1"));
}

// The first read answers 2 and raises the target to 3. If the runner asked again while looping, it
// would chase the growing target into steps 3 and 4; it has to stop at 2.
TEST_F(Fixtures, TargetIsReadOnce) {
    ScriptedProvider provider;
    provider.target = 2;
    provider.targetGrowth = 1;
    provider.steps = {{1, Step(1)}, {2, Step(2)}, {3, Step(3)}, {4, Step(4)}};
    prefs->Set("TestFixVersion", 0);
    EXPECT_TRUE(runner.Run(&provider, "Test"));
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    EXPECT_EQ(provider.targetReads, 1);
}

// Answers each identifier as scripted and records the order of the runs.
struct ScriptedRunner : kl::IFixtureRunner {
    std::map<std::string, bool> answers;
    std::vector<std::string> runs;
    bool Run(kl::IFixturesProvider*, const std::string& id) override {
        runs.push_back(id);
        // An identifier that was not scripted is inserted with false, so it counts as a failed
        // run.
        return answers[id];
    }
};

// The second case scripts a success for the game, yet the expected runs hold only KL: a failed
// framework run must keep the game from being started at all.
TEST_F(Fixtures, ManagerRunsTheFrameworkFirstAndTheGameOnlyAfterItsSuccess) {
    struct Case {
        bool kl, game, result;
        std::vector<std::string> runs;
        // Null where no warning is expected; the log is then not examined.
        const char* warning;
    };
    const Case cases[] = {
        {true, true, true, {"KL", "Game"}, nullptr},
        {false, true, false, {"KL"}, "[FixtureManager] KL Library fixtures failed."},
        {true, false, false, {"KL", "Game"}, "[FixtureManager] game fixtures failed."},
    };
    for (const Case& c : cases) {
        auto scripted = std::make_shared<ScriptedRunner>();
        scripted->answers = {{"KL", c.kl}, {"Game", c.game}};
        kl::FixtureManager manager(scripted, std::make_shared<ScriptedProvider>());
        engine::LogCapture log;
        EXPECT_EQ(manager.RunFixtures(), c.result);
        EXPECT_EQ(scripted->runs, c.runs);
        if (c.warning != nullptr) {
            EXPECT_TRUE(log.Contains(c.warning));
        }
    }
}

TEST_F(Fixtures, RequiredArgumentsAreChecked) {
    // Runs make and demands an ArgumentNullException that names the given parameter. Returning
    // normally is reported as a failure, and another exception type escapes the handler and fails
    // the test too.
    auto expectNull = [](auto&& make, const char* name) {
        try {
            make();
            ADD_FAILURE() << name;
        } catch (const kl::ArgumentNullException& e) {
            EXPECT_EQ(e.ParamName(), name);
        }
    };
    expectNull([] { kl::FixtureManager(nullptr, std::make_shared<ScriptedProvider>()); }, "fixtureRunner");
    expectNull([this] { kl::FixtureManager(std::make_shared<kl::FixtureRunner>(prefs), nullptr); }, "gameFixturesProvider");
    expectNull([] { kl::FixtureRunner(nullptr); }, "playerPrefs");
    expectNull([this] { runner.Run(nullptr, "KL"); }, "fixtureProvider");
    expectNull(
        [this] {
            ScriptedProvider p;
            // An empty identifier is refused with the same exception type as a null pointer.
            runner.Run(&p, "");
        },
        "providerIdentifier");
    expectNull([] { kl::FixtureManagerFactory::Create(nullptr); }, "gameFixturesProvider");
}

}  // namespace
