// Remote configuration: how a server value and its default combine, how values are read as
// types, the shipped defaults, and the module's readiness by fetch or time-out.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "EngagementTestSupport.h"
#include "engagement/KLRemoteConfig.h"
#include "engagement/RemoteConfigFallbackStrategy.h"
#include "engagement/RemoteConfigSystem.h"
#include "platform/engine/Log.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"
#include "platform/sdk/firebase/FirebaseRemoteConfig.h"
#include "support/StudioServer.h"

namespace {

using engagement_test::RecordingAnalytics;
using kl::ReadRemoteValue;
using kl::RemoteConfigFallbackStrategy;
using Credits = std::map<std::string, double>;

// Logged when both sides can be read but are of different kinds. Malformed text falls back without
// it.
constexpr const char* MISMATCH = "Type mismatch between remote";

TEST(RemoteConfigFallback, CombinesByTheFallbackRule) {
    // Sixty-five nested arrays are well-formed JSON, yet they are refused for their depth, so the
    // default is used.
    const std::string deep = std::string(65, '[') + std::string(65, ']');
    struct Case {
        const char* name;
        // Absent and empty differ: with no remote value the default is used, while an empty remote
        // string counts as an answer and wins.
        std::optional<std::string> remote;
        std::optional<std::string> fallback;
        // Plain values come out quoted when both sides are combined, but a remote value without a
        // usable default passes through untouched: 5 stays 5 and is not turned into a quoted
        // string. Nothing is returned when both sides are malformed.
        std::optional<std::string> expected;
        bool mismatch;
    };
    // In the first row b exists on both sides, so it is merged member by member: x is the remote
    // 9, y is filled in from the default. Then c comes from the remote and a from the default,
    // with the remote's members ahead of the added ones. Arrays are not merged: the remote list
    // replaces the default one.
    const Case cases[] = {
        {"members merge, remote first, plain values quoted", R"({"b":{"x":9},"c":true})", R"({"a":"1","b":{"x":"2","y":"3"}})",
         R"({"b":{"x":"9","y":"3"},"c":"true","a":"1"})", false},
        {"array against object", "[1,2]", R"({"a":"1"})", R"({"a":"1"})", true},
        {"nested kinds differ", R"({"b":5})", R"({"b":{"x":"1"}})", R"({"b":{"x":"1"}})", true},
        {"object against plain", R"({"a":1})", R"("5")", R"("5")", true},
        {"arrays come whole from the remote", "[1,true]", R"(["x"])", R"(["1","true"])", false},
        {"one closing brace too many", R"({"a":1}})", R"({"a":"2"})", R"({"a":"2"})", false},
        {"both malformed", R"({"a":1}})", R"("abc)", std::nullopt, false},
        {"remote malformed structure", R"({"a":1)", R"({"a":"2"})", R"({"a":"2"})", false},
        {"default malformed", R"({"a":1})", R"({"a":"2"}})", R"({"a":1})", false},
        {"plain word against plain default", "fixture", R"("default")", "fixture", false},
        {"brackets inside strings do not count", R"({"a":"}}"})", R"({"b":"1"})", R"({"a":"}}","b":"1"})", false},
        {"nested too deep", deep, R"(["1"])", R"(["1"])", false},
        {"no remote", std::nullopt, R"("d")", R"("d")", false},
        {"empty remote", "", R"("d")", "", false},
        {"no default", "5", std::nullopt, "5", false},
    };
    for (const Case& c : cases) {
        // A new capture for each row keeps a mismatch logged by one row from counting for the
        // next.
        engine::LogCapture log;
        EXPECT_EQ(RemoteConfigFallbackStrategy::Complement(c.remote, c.fallback), c.expected) << c.name;
        EXPECT_EQ(log.Contains(MISMATCH), c.mismatch) << c.name;
    }
}

// A number may be written plainly or as a string, so 100 and "100" read alike, and "1e2" is 100
// too. One member that is not a finite number, such as "lots", true or "nan", makes the whole map
// unreadable instead of being left out. An empty object is a valid, empty map.
TEST(RemoteValueReading, CreditsReadTheSameQuotedOrPlain) {
    struct Case {
        const char* text;
        std::optional<Credits> expected;
    };
    const Case cases[] = {
        {R"({"coins":"100"})", Credits{{"coins", 100}}},
        {R"({"coins":100,"gems":"2.5"})", Credits{{"coins", 100}, {"gems", 2.5}}},
        {R"({"coins":"1e2"})", Credits{{"coins", 100}}},
        {R"({})", Credits{}},
        {R"({"coins":"lots"})", std::nullopt},
        {R"({"coins":true})", std::nullopt},
        {R"({"coins":"nan"})", std::nullopt},
        {R"(["coins"])", std::nullopt},
        {R"("100")", std::nullopt},
        {"not json", std::nullopt},
    };
    for (const Case& c : cases) {
        auto read = ReadRemoteValue<Credits>(c.text);
        EXPECT_EQ(read ? std::optional<Credits>(*read) : std::nullopt, c.expected) << c.text;
    }
}

// One outer pair of quotes makes no difference to the type: "42" in quotes is still the number 42.
// A whole number may be written 4.0 but not 4.5, and must fit an int: -2147483648 is the lowest
// value that does, 2147483648 is one too high. Only true and false are flags, so 1 is not. A bare
// word that is not JSON reads as text, while objects and null do not.
TEST(RemoteValueReading, ScalarsFollowOneQuotingRule) {
    struct Case {
        std::string text;
        std::optional<bool> flag;
        std::optional<int> whole;
        std::optional<std::string> word;
    };
    const Case cases[] = {
        {"true", true, std::nullopt, "true"},
        {R"("false")", false, std::nullopt, "false"},
        {"42", std::nullopt, 42, "42"},
        {R"("42")", std::nullopt, 42, "42"},
        {"4.0", std::nullopt, 4, "4.0"},
        {"4.5", std::nullopt, std::nullopt, "4.5"},
        {R"("2147483648")", std::nullopt, std::nullopt, "2147483648"},
        {"-2147483648", std::nullopt, -2147483648, "-2147483648"},
        {R"("1")", std::nullopt, 1, "1"},
        {"fixture", std::nullopt, std::nullopt, "fixture"},
        {R"("a \"b\"")", std::nullopt, std::nullopt, R"(a "b")"},
        {R"({"a":1})", std::nullopt, std::nullopt, std::nullopt},
        {"null", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        auto flag = ReadRemoteValue<bool>(c.text);
        auto whole = ReadRemoteValue<int>(c.text);
        auto word = ReadRemoteValue<std::string>(c.text);
        EXPECT_EQ(flag ? std::optional<bool>(*flag) : std::nullopt, c.flag) << c.text;
        EXPECT_EQ(whole ? std::optional<int>(*whole) : std::nullopt, c.whole) << c.text;
        EXPECT_EQ(word ? std::optional<std::string>(*word) : std::nullopt, c.word) << c.text;
    }
    // A null inside a list becomes an empty element and keeps its place, so the numbers around it
    // do not shift.
    EXPECT_EQ(ReadRemoteValue<std::vector<std::optional<int>>>(R"(["1",null,2])").ValueOr({}),
              (std::vector<std::optional<int>>{1, std::nullopt, 2}));
    // The depth limit applies to typed reading as well as to combining.
    EXPECT_FALSE(ReadRemoteValue<std::vector<int>>(std::string(65, '[') + std::string(65, ']')).Ok());
}

// A back-end that answers from a map and ends its fetch when the test says.
class FakeSystem : public kl::IRemoteConfigSystem {
public:
    FetchCompleteEvent& OnCompleteFetch() override { return event; }
    void LoadAndSetRemoteConfigDefaultValues() override { ++defaultsSet; }
    // Only counts. No answer arrives until the test calls Complete, which lets it choose whether
    // the fetch or the time-out comes first.
    void Fetch() override { ++fetches; }
    void ApplyFetchedData() override {}
    void SetDeveloperMode() override { developerMode = true; }
    bool HasKeyValue(const std::string& key) override { return values.contains(key); }
    // Throws for an unknown key, so the module has to ask HasKeyValue first.
    std::string GetStringValue(const std::string& key) override { return values.at(key); }
    bool GetBooleanValue(const std::string&) override { return false; }
    double GetDoubleValue(const std::string&) override { return 0; }
    // Raises the event on the calling thread, so a test can check the module's state right
    // afterwards without stepping a frame.
    void Complete() { event.Raise(*this, kl::RemoteConfigFetchEventArgs{}); }

    FetchCompleteEvent event;
    std::map<std::string, std::string> values;
    int defaultsSet = 0;
    int fetches = 0;
    bool developerMode = false;
};

class RemoteConfigModule : public ::testing::Test {
protected:
    // The three assets cover one case each: A supplies ordinary values, B repeats a key of A, and
    // C is valid JSON but an array, so it gives no defaults.
    RemoteConfigModule() {
        engagement_test::UseResources(
            h, {{"KLRemoteConfig/A.json", R"({"DefaultCredits": {"coins": 100}, "experiment_1": "A", "shared": "from A"})"},
                {"KLRemoteConfig/B.json", R"({"shared": "from B", "experiment_2": 2})"},
                {"KLRemoteConfig/C.json", R"(["not", "an", "object"])"}});
    }

    // The factory counts its calls and hands out the same back-end each time, so a test can tell
    // whether a reset asked for a new one.
    std::shared_ptr<kl::KLRemoteConfig> Make() {
        return std::make_shared<kl::KLRemoteConfig>(analytics, [this] {
            ++systemsMade;
            return system;
        });
    }

    engine::LogCapture log;
    engine::testing::HeadlessEngine h;
    std::shared_ptr<RecordingAnalytics> analytics = std::make_shared<RecordingAnalytics>();
    std::shared_ptr<FakeSystem> system = std::make_shared<FakeSystem>();
    int systemsMade = 0;
};

TEST_F(RemoteConfigModule, DefaultsComeFromEveryAssetFirstOneWins) {
    const auto& values = *kl::RemoteConfigSystem::GetDefaultValues();
    // Defaults are held as JSON text in which plain values are quoted: the number 2 becomes "2",
    // and a string keeps its quotes. The duplicate key keeps the value from A.
    EXPECT_EQ(values, (std::map<std::string, std::string>{{"DefaultCredits", R"({"coins":"100"})"},
                                                          {"experiment_1", R"("A")"},
                                                          {"experiment_2", R"("2")"},
                                                          {"shared", R"("from A")"}}));
    EXPECT_EQ(log.Count("Remote config: key [shared] is duplicated in default values!"), 1);
    EXPECT_EQ(log.Count("is not a JSON object"), 1);
    EXPECT_EQ(kl::RemoteConfigSystem::GetDefaultValues(), kl::RemoteConfigSystem::GetDefaultValues());
}

TEST_F(RemoteConfigModule, NoAnswerWithinTheTimeOutStillMakesItReady) {
    auto config = Make();
    config->Initialize();
    EXPECT_EQ(system->fetches, 1);
    // Brackets the time-out, which must fall after frame 590 and no later than frame 610.
    h.Step(590);
    EXPECT_FALSE(config->Initialized());
    h.Step(20);
    EXPECT_TRUE(config->Initialized());
    EXPECT_EQ(log.Count("[KLRemoteConfig] Timeout, move on."), 1);
    EXPECT_TRUE(log.Contains("Fetch Completed. Timeout: True."));
    // Experiments go to analytics without their JSON quotes, and one that has neither a remote nor
    // a default value is still reported, as "empty".
    EXPECT_EQ(analytics->properties,
              (std::vector<std::pair<std::string, std::string>>{
                  {"experiment_1", "A"}, {"experiment_2", "2"}, {"experiment_3", "empty"}, {"experiment_4", "empty"}}));
    // An answer after the time-out must not report the experiments again or announce readiness a
    // second time, even with several hundred more frames.
    system->Complete();
    h.Step(700);
    EXPECT_EQ(analytics->properties.size(), 4u);
    EXPECT_EQ(log.Count("Initialized: True"), 1);
}

TEST_F(RemoteConfigModule, AFetchEndingFirstWinsAndTheTimeOutDoesNothing) {
    auto config = Make();
    int finished = 0;
    config->FinishedInitialization().Subscribe([&] { ++finished; });
    config->Initialize();
    h.Step(120);
    // The value is stored before the fetch completes, because the experiments are read and
    // reported during that call.
    system->values["experiment_3"] = "C";
    system->Complete();
    EXPECT_TRUE(config->Initialized());
    EXPECT_TRUE(log.Contains("Fetch Completed. Timeout: False."));
    EXPECT_EQ(analytics->properties.at(2), (std::pair<std::string, std::string>{"experiment_3", "C"}));
    // Steps well past the moment the time-out would have fired, to show that it stays silent once
    // the fetch has won.
    h.Step(700);
    EXPECT_FALSE(log.Contains("Timeout, move on."));
    EXPECT_EQ(finished, 1);
}

TEST_F(RemoteConfigModule, AResetFetchesAgainOverTheSameBackEnd) {
    auto config = Make();
    config->Initialize();
    system->Complete();
    // The two rounds differ: the first resets a module whose fetch had ended, the second one whose
    // fetch is still pending. Both must drop the old handler and fetch again, which gives three
    // fetches with the first start.
    for (int run = 0; run < 2; ++run) {
        config->Shutdown();
        config->Initialize();
    }
    EXPECT_EQ(systemsMade, 1);
    EXPECT_EQ(config->RemoteConfigSystems().size(), 1u);
    EXPECT_EQ(system->fetches, 3);
    EXPECT_EQ(system->event.SubscriberCount(), 1u);
    config->Shutdown();
    EXPECT_EQ(system->event.SubscriberCount(), 0u);
    // The back-end is kept after a shutdown, so the setting still reaches it.
    config->SetDeveloperMode();
    EXPECT_TRUE(system->developerMode);
}

TEST_F(RemoteConfigModule, DefaultCreditsReadAsNumbersWhateverTheirQuoting) {
    auto config = Make();
    config->Initialize();
    struct Case {
        std::optional<std::string> remote;
        Credits expected;
        // True only where the combined value has the right shape but cannot be read as numbers, as
        // with "lots". The malformed text and the array are already replaced by the default while
        // combining, so the typed read succeeds and logs nothing.
        bool logged;
    };
    const Case cases[] = {
        {std::nullopt, {{"coins", 100}}, false},
        {R"({"coins":250,"gems":"5"})", {{"coins", 250}, {"gems", 5}}, false},
        {R"({"coins":"lots"})", {{"coins", 100}}, true},
        {R"({"coins":1}})", {{"coins", 100}}, false},
        {R"([1])", {{"coins", 100}}, false},
    };
    for (const Case& c : cases) {
        // The back-end is shared by the rows, so the previous row's value is removed first. A row
        // without a remote value then really has no such key.
        system->values.erase("DefaultCredits");
        if (c.remote) system->values["DefaultCredits"] = *c.remote;
        log.Clear();
        EXPECT_EQ(config->GetValue<Credits>("DefaultCredits"), c.expected) << c.remote.value_or("none");
        EXPECT_EQ(log.Contains("cannot be read as"), c.logged) << c.remote.value_or("none");
    }
}

// An unknown key gives empty text from the untyped read and no value at all from the typed one, so
// only the typed read lets a caller tell missing from empty.
TEST_F(RemoteConfigModule, UnknownKeysReadEmpty) {
    auto config = Make();
    config->Initialize();
    EXPECT_EQ(config->GetValue("missing"), "");
    EXPECT_TRUE(log.Contains("missing key not found in remote falling back to default"));
    EXPECT_TRUE(log.Contains("missing key not found in default values!"));
    EXPECT_EQ(config->GetValue<int>("missing"), std::nullopt);
    EXPECT_TRUE(log.Contains("Cant get key missing on int type!"));

    // With no default to fall back on, malformed text is returned as it came. The same text under
    // experiment_1 gives way to the default, which still has its JSON quotes because the untyped
    // read returns the stored text.
    system->values["broken"] = R"({"a":1}})";
    EXPECT_EQ(config->GetValue("broken"), R"({"a":1}})");
    system->values["experiment_1"] = R"({"a":1}})";
    EXPECT_EQ(config->GetValue("experiment_1"), R"("A")");
}

}  // namespace

namespace {

using firebase::remote_config::FirebaseRemoteConfig;

// The module over the real back-end and the local studio server.
class RemoteConfigServerThreads : public ::testing::Test {
protected:
    static void TearDownTestSuite() { engagement_test::SharedServer::Stop(); }

    // The server is shared between tests and one of them changes its values, so both the faults
    // and the configuration are set afresh here. The shipped default for coins, 100, differs from
    // the server's 250, so a test can tell which source was used.
    RemoteConfigServerThreads() {
        engagement_test::UseResources(
            h, {{"KLRemoteConfig/Defaults.json", R"({"remoteStringTeste": "default", "DefaultCredits": {"coins": 100}})"}});
        server.ClearFaults();
        server.SetRemoteConfig({{"remoteStringTeste", "fixture"}, {"experiment_1", "A"}, {"DefaultCredits", R"({"coins":250})"}});
    }

    // A new launch: the SDK forgets what it held in memory and is pointed at the server again.
    std::shared_ptr<kl::KLRemoteConfig> Launch() {
        // The reset comes first and the address second, and both must be done before Initialize,
        // which starts the fetch.
        FirebaseRemoteConfig::ResetForTests();
        FirebaseRemoteConfig::SetServiceAddress(server.BaseUrl());
        auto config = std::make_shared<kl::KLRemoteConfig>(analytics);
        config->Initialize();
        return config;
    }

    // Sixty frames are far fewer than the time-out needs, so becoming ready here means that the
    // fetch ended, whether well or badly.
    bool Ready(const std::shared_ptr<kl::KLRemoteConfig>& config) {
        return engagement_test::PumpUntil(
            h, [&] { return config->Initialized(); }, 60);
    }

    engine::LogCapture log;
    engine::testing::HeadlessEngine h;
    testsupport::StudioServer& server = engagement_test::SharedServer::Get();
    std::shared_ptr<RecordingAnalytics> analytics = std::make_shared<RecordingAnalytics>();
};

TEST_F(RemoteConfigServerThreads, AFetchAppliesTheServerValues) {
    auto config = Launch();
    ASSERT_TRUE(Ready(config));
    EXPECT_TRUE(log.Contains("Fetch completed successfully."));
    EXPECT_TRUE(log.Contains("Remote data is available now."));
    // The untyped read gives the server's text without quotes because it was sent without them.
    // Defaults, by contrast, are stored quoted.
    EXPECT_EQ(config->GetValue("remoteStringTeste"), "fixture");
    EXPECT_EQ(config->GetValue<std::string>("remoteStringTeste"), "fixture");
    EXPECT_EQ(config->GetValue<Credits>("DefaultCredits"), (Credits{{"coins", 250}}));
    EXPECT_EQ(analytics->properties.at(0), (std::pair<std::string, std::string>{"experiment_1", "A"}));
}

// Whatever way the fetch fails, the failure itself ends the wait, without the time-out, and the
// shipped defaults apply.
TEST_F(RemoteConfigServerThreads, AFailedFetchEndsTheWaitWithTheDefaults) {
    struct Case {
        testsupport::Fault fault;
        const char* logged;
    };
    const Case cases[] = {
        {{.pathPrefix = "/remote-config", .status = 503},
         "Inner exception Message: The remote-configuration service answered 503."},
        {{.pathPrefix = "/remote-config", .status = 429}, "answered 429"},
        // Until cleared: the HTTP client tries a dropped kept-alive connection once more.
        {{.pathPrefix = "/remote-config", .count = -1, .close = true}, "could not be reached"},
        {{.pathPrefix = "/remote-config", .malformed = true}, "Fetch failed. Failure reason: Invalid"},
    };
    for (const Case& c : cases) {
        // Removes what the SDK stored on disk, so no value from an earlier launch can take the
        // place of the defaults.
        std::filesystem::remove_all(h.dataFolder() / "firebase");
        server.AddFault(c.fault);
        log.Clear();
        auto config = Launch();
        ASSERT_TRUE(Ready(config)) << c.logged;
        EXPECT_TRUE(log.Contains(c.logged)) << c.logged;
        // Only an error status or a dropped connection counts as an error of the fetch. The
        // malformed answer does arrive, and is reported as a failed fetch with its own reason.
        EXPECT_EQ(log.Contains("Fetch encountered an error"), c.fault.status || c.fault.close) << c.logged;
        EXPECT_FALSE(log.Contains("Timeout, move on.")) << c.logged;
        EXPECT_EQ(config->GetValue<std::string>("remoteStringTeste"), "default") << c.logged;
        EXPECT_EQ(config->GetValue<Credits>("DefaultCredits"), (Credits{{"coins", 100}})) << c.logged;
        server.ClearFaults();
    }
}

TEST_F(RemoteConfigServerThreads, AChangedValueReachesTheNextLaunchAndOutlivesAFailedOne) {
    // The first module lives only for this statement, so it is gone before the server's value
    // changes.
    ASSERT_TRUE(Ready(Launch()));
    server.SetRemoteConfig({{"remoteStringTeste", "changed"}});
    auto second = Launch();
    ASSERT_TRUE(Ready(second));
    EXPECT_EQ(second->GetValue<std::string>("remoteStringTeste"), "changed");

    // The third launch gets no answer it can use and still reads "changed", so the value must come
    // from what the second launch stored and not from the shipped default.
    server.FailNext("/remote-config", 500);
    auto third = Launch();
    ASSERT_TRUE(Ready(third));
    EXPECT_TRUE(log.Contains("answered 500"));
    EXPECT_EQ(third->GetValue<std::string>("remoteStringTeste"), "changed");
}

TEST_F(RemoteConfigServerThreads, ALateAnswerStillActivatesTheServerValues) {
    // Set up by hand because Launch resets the SDK first, and the hold has to be in place when
    // Initialize starts the fetch.
    FirebaseRemoteConfig::DefaultInstance().HoldFetches(true);
    auto config = std::make_shared<kl::KLRemoteConfig>(analytics);
    FirebaseRemoteConfig::SetServiceAddress(server.BaseUrl());
    config->Initialize();
    // The fetch is held, so only the time-out can make the module ready. The limit of 700 frames
    // leaves room for it.
    ASSERT_TRUE(engagement_test::PumpUntil(
        h, [&] { return config->Initialized(); }, 700));
    EXPECT_EQ(log.Count("[KLRemoteConfig] Timeout, move on."), 1);
    EXPECT_EQ(config->GetValue<std::string>("remoteStringTeste"), "default");

    // Readiness by time-out does not abandon the fetch: once released, its values replace the
    // defaults for later reads, but readiness is not announced again.
    FirebaseRemoteConfig::DefaultInstance().ReleaseFetches();
    ASSERT_TRUE(engagement_test::PumpUntil(h, [&] { return log.Contains("Remote data is available now."); }));
    EXPECT_EQ(config->GetValue<std::string>("remoteStringTeste"), "fixture");
    EXPECT_EQ(log.Count("Initialized: True"), 1);
}

}  // namespace
