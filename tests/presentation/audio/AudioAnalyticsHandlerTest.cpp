// The "sound_state" user property and the native audio probes behind it.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "frame/ArgumentException.h"
#include "platform/engine/Application.h"
#include "platform/engine/Log.h"
#include "platform/sdk/android/AndroidJava.h"
#include "presentation/audio/AndroidAudio.h"
#include "presentation/audio/AudioAnalyticsHandler.h"
#include "presentation/audio/DummyNativeAudio.h"
#include "presentation/audio/IOSAudio.h"
#include "presentation/audio/NativeAudioFactory.h"

namespace {

// The event is a public member, so tests can add subscribers of their own and count those that
// remain. Start raises it in the same call, and its effects can be checked straight afterwards.
class FakeSession final : public kl::ISession {
public:
    SessionStartEvent& SessionStart() override { return event; }
    void Start() { event.Raise(*this, kl::SessionEventArgs{}); }
    SessionStartEvent event;
};

class Settings final : public kl::IPlayerAudioConfigProvider {
public:
    bool IsSoundFXEnabled() override {
        // Only the effects query can fail. The text thrown here has to reappear in the log line
        // that the failure test looks for.
        if (fail) throw std::runtime_error("settings unreadable");
        return effects;
    }
    bool IsMusicEnabled() override { return music; }
    bool music = false;
    bool effects = false;
    bool fail = false;
};

class Probe final : public kl::INativeAudio {
public:
    bool IsUsingEarphones() override { return earphones; }
    double GetVolume() override { return volume; }
    bool HasBackGroundSoundPlaying() override { return background; }
    bool earphones = false;
    double volume = 0;
    bool background = false;
};

// Keeps each name and value in call order and never merges repeated names, so a test can tell two
// settings of one property from a single one.
class Properties final : public kl::IUserPropertyManager {
public:
    void SetUserProperty(const std::string& name, const std::string& value) override { set.emplace_back(name, value); }
    void IncrementUserProperty(const std::string&, int32_t) override {}
    std::vector<std::pair<std::string, std::string>> set;
};

class SoundState : public ::testing::Test {
protected:
    std::unique_ptr<kl::AudioAnalyticsHandler> Make() {
        // The handler shares its collaborators with the fixture, so a test can change the settings
        // or the volume after construction and see the change at the next session start.
        return std::make_unique<kl::AudioAnalyticsHandler>(session, settings, probe, properties);
    }

    // Declared first and therefore destroyed last, so the capture is in place for the whole life
    // of the other members.
    engine::LogCapture log;
    std::shared_ptr<FakeSession> session = std::make_shared<FakeSession>();
    std::shared_ptr<Settings> settings = std::make_shared<Settings>();
    std::shared_ptr<Probe> probe = std::make_shared<Probe>();
    std::shared_ptr<Properties> properties = std::make_shared<Properties>();
};

TEST_F(SoundState, TheTextJoinsVolumeSettingsOutputAndFocus) {
    struct Case {
        bool music, effects;
        double volume;
        bool earphones, background;
        const char* expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The settings part names what is off when just one of the two is off: music on with effects
    // off reads "sfx_off". When both agree it reads "musicsfx_on" or "musicsfx_off". The volume
    // becomes a percentage cut down and not rounded, so 0.756 gives 75 and 0.999 gives 99.
    const Case cases[] = {
        {true, false, 0.5, true, false, "50-sfx_off-earphones-app"},
        {false, false, 0.756, false, false, "75-musicsfx_off-speaker-app"},
        {false, true, 1.0, false, true, "100-music_off-speaker-back"},
        {true, true, 0.0, true, true, "0-musicsfx_on-earphones-back"},
        {false, false, 0.999, false, false, "99-musicsfx_off-speaker-app"},
        // Answers that are no volume read as 0 rather than as a broken number.
        {false, false, nan, false, false, "0-musicsfx_off-speaker-app"},
        {false, false, -0.4, false, false, "0-musicsfx_off-speaker-app"},
    };
    // One handler serves all the cases, so each value has to be read anew at the session start and
    // not kept from construction.
    auto handler = Make();
    for (const Case& c : cases) {
        settings->music = c.music;
        settings->effects = c.effects;
        probe->volume = c.volume;
        probe->earphones = c.earphones;
        probe->background = c.background;
        // Emptied before each start, so the size check proves that one start sets exactly one
        // property.
        properties->set.clear();
        session->Start();
        ASSERT_EQ(properties->set.size(), 1u) << c.expected;
        EXPECT_EQ(properties->set[0].first, "sound_state");
        EXPECT_EQ(properties->set[0].second, c.expected);
    }
}

TEST_F(SoundState, EverySessionStartSetsTheValueOfThatMoment) {
    auto handler = Make();
    // The handler already counts as initialised once it is constructed, so the call to Initialize
    // that follows has to be harmless.
    EXPECT_TRUE(handler->Initialized());
    handler->Initialize();
    EXPECT_TRUE(properties->set.empty());  // the session start sets it, not the module's start
    session->Start();
    settings->music = true;
    probe->volume = 0.3;
    session->Start();
    ASSERT_EQ(properties->set.size(), 2u);
    EXPECT_EQ(properties->set[0].second, "0-musicsfx_off-speaker-app");
    EXPECT_EQ(properties->set[1].second, "30-sfx_off-speaker-app");

    // Destroying the handler must end its subscription. The session lives on and raises its event
    // once more, and the count staying at 2 shows that nobody was listening.
    handler.reset();
    session->Start();
    EXPECT_EQ(properties->set.size(), 2u);
}

TEST_F(SoundState, AFailingReadIsLoggedAndLaterSubscribersStillHearTheStart) {
    auto handler = Make();
    int later = 0;
    // Subscribed after the handler, so it is reached only if the handler deals with the exception
    // itself and does not let it escape into the event.
    session->event.Subscribe([&](kl::ISession&, const kl::SessionEventArgs&) { ++later; });
    settings->fail = true;
    session->Start();
    EXPECT_EQ(later, 1);
    EXPECT_TRUE(properties->set.empty());
    EXPECT_TRUE(log.Contains("[AudioAnalyticsHandler] Could not set sound_state: settings unreadable"));
}

TEST_F(SoundState, EachMissingCollaboratorIsNamed) {
    // These strings are the parameter names the exception has to report, and they also choose
    // which argument is passed as null. Renaming a constructor parameter means changing them here
    // too.
    for (const char* missing : {"sessionManager", "playerAudioConfigProvider", "nativeAudioHandler", "userPropertyManager"}) {
        const std::string m = missing;
        try {
            kl::AudioAnalyticsHandler handler(
                m == "sessionManager" ? nullptr : session, m == "playerAudioConfigProvider" ? nullptr : settings,
                m == "nativeAudioHandler" ? nullptr : probe, m == "userPropertyManager" ? nullptr : properties);
            ADD_FAILURE() << missing;
        } catch (const kl::ArgumentNullException& e) {
            EXPECT_EQ(e.ParamName(), m);
        }
    }
    // None of the rejected constructions may leave a subscription behind, as its callback would
    // refer to a handler that never came to exist.
    EXPECT_EQ(session->event.SubscriberCount(), 0u);
}

TEST_F(SoundState, TheFactoryPicksTheProbeOfThePlatform) {
    // The dummy in the editor, the Android probe on every player; the Apple one is never made.
    struct Case {
        engine::RuntimePlatform platform;
        bool dummy;
    };
    const Case cases[] = {
        {engine::RuntimePlatform::Android, false},      {engine::RuntimePlatform::IPhonePlayer, false},
        {engine::RuntimePlatform::LinuxPlayer, false},  {engine::RuntimePlatform::LinuxEditor, true},
        {engine::RuntimePlatform::WindowsEditor, true}, {engine::RuntimePlatform::OSXEditor, true},
    };
    for (const Case& c : cases) {
        // The factory looks at the platform at the moment of the call, so it has to be set first.
        engine::Application::SetPlatform(c.platform);
        // This local hides the fixture's member of the same name; the checks below concern the
        // probe the factory made.
        auto probe = kl::NativeAudioFactory::CreateNativeAudio();
        ASSERT_NE(probe, nullptr);
        // The three casts together pin the type down: exactly one of the Android and dummy casts
        // succeeds for each platform, and the iOS one fails throughout, even for the iPhone
        // player.
        EXPECT_EQ(dynamic_cast<kl::AndroidAudio*>(probe.get()) != nullptr, !c.dummy) << engine::ToString(c.platform);
        EXPECT_EQ(dynamic_cast<kl::IOSAudio*>(probe.get()), nullptr) << engine::ToString(c.platform);
        EXPECT_EQ(dynamic_cast<kl::DummyNativeAudio*>(probe.get()) != nullptr, c.dummy) << engine::ToString(c.platform);
    }
}

TEST_F(SoundState, InTheEditorTheDummyProbeAnswersQuietly) {
    engine::Application::SetPlatform(engine::RuntimePlatform::LinuxEditor);
    // This factory takes no probe and picks one by platform itself, so the fixture's probe plays
    // no part here and the platform has to be set beforehand.
    auto handler = kl::AudioAnalyticsHandlerFactory::Create(session, settings, properties);
    session->Start();
    ASSERT_EQ(properties->set.size(), 1u);
    EXPECT_EQ(properties->set[0].second, "0-musicsfx_off-speaker-app");
    EXPECT_FALSE(log.HasErrors());
    // An empty log shows that the editor path does not touch the Java bridge at all, not even to
    // look up a class.
    EXPECT_EQ(sdk::android::AndroidJavaClass::CallLog().Calls().size(), 0u);
}

TEST_F(SoundState, APhoneWithoutThePluginAnswersTheDefaultsAfterOneError) {
    engine::Application::SetPlatform(engine::RuntimePlatform::Android);
    auto handler = kl::AudioAnalyticsHandlerFactory::Create(session, settings, properties);
    // The error appears while the handler is being created, before any session start, because the
    // plug-in is looked up when the probe is made.
    EXPECT_EQ(log.Count("[AndroidAudio] java.lang.ClassNotFoundException: com.kelvo.nativeaudio.NativeAudioFactory"), 1);
    auto& calls = sdk::android::AndroidJavaClass::CallLog();
    ASSERT_EQ(calls.Count("FindClass"), 1u);
    EXPECT_EQ(calls.Calls("FindClass")[0].Argument("class"), kl::AndroidAudio::PLUGIN_FACTORY_CLASS);
    // With the class not found there is nothing to call the static creation method on, so the
    // attempt ends at the lookup.
    EXPECT_EQ(calls.Count("CallStatic"), 0u);

    session->Start();
    session->Start();
    ASSERT_EQ(properties->set.size(), 2u);
    EXPECT_EQ(properties->set[1].second, "0-musicsfx_off-speaker-app");
    EXPECT_EQ(calls.Count("Call"), 0u);  // no object, no calls
    // Still one after two session starts: the failed lookup is remembered and is neither repeated
    // nor reported again.
    EXPECT_EQ(log.Count("ClassNotFoundException"), 1);
}

TEST_F(SoundState, EachAndroidQueryCallsItsMethodAndSurvivesItsFailure) {
    engine::Application::SetPlatform(engine::RuntimePlatform::Android);
    // The object is handed in directly, which skips the plug-in lookup. It has none of the queried
    // methods, so each query reaches the bridge, fails there and falls back to its default of
    // false or 0.
    kl::AndroidAudio audio(sdk::android::AndroidJavaObject::Of("com.kelvo.nativeaudio.NativeAudio"));
    ASSERT_TRUE(audio.HasAudioObject());
    EXPECT_FALSE(audio.IsUsingEarphones());
    EXPECT_EQ(audio.GetVolume(), 0.0);
    EXPECT_FALSE(audio.HasBackGroundSoundPlaying());
    std::vector<std::string> methods;
    for (const auto& call : sdk::android::AndroidJavaClass::CallLog().Calls("Call")) {
        EXPECT_EQ(call.Argument("class"), "com.kelvo.nativeaudio.NativeAudio");
        methods.push_back(call.Argument("method").value_or(""));
    }
    // The list holds one call for each query, in the order asked, so a failure in one neither
    // stops the next nor causes a retry.
    EXPECT_EQ(methods, (std::vector<std::string>{"IsUsingEarphones", "GetVolume", "HasBackGroundSoundPlaying"}));
    EXPECT_TRUE(log.Contains("[AndroidAudio] GetVolume failed: java.lang.NoSuchMethodError"));

    audio.Dispose();
    EXPECT_FALSE(audio.HasAudioObject());
    EXPECT_FALSE(audio.IsUsingEarphones());
    // The count is still the 3 from before: after Dispose the query answers its default without
    // going to the bridge.
    EXPECT_EQ(sdk::android::AndroidJavaClass::CallLog().Count("Call"), 3u);
}

}  // namespace
