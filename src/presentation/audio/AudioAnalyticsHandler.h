#pragma once
// Reports the player's sound set-up as the analytics user property "sound_state" at every
// session start: device volume (percent), the game's music and effects settings, earphones or
// speaker, other apps' audio or ours, joined by "-" ("75-musicsfx_off-speaker-app").
//
// A module only for its place in the start-up order: every module operation does nothing. It
// subscribes when it is made, before any module initialises, so the session module's first
// session start is seen. Main thread.

#include <array>
#include <memory>
#include <string>

#include "engagement/ISession.h"
#include "frame/IAnalytics.h"
#include "frame/IKLAppComponent.h"
#include "frame/IPlayerAudioConfigProvider.h"
#include "platform/async/Event.h"
#include "presentation/audio/INativeAudio.h"

namespace kl {

class AudioAnalyticsHandler : public IKLAppComponent {
public:
    static constexpr const char* SOUND_STATE_USER_PROPERTY = "sound_state";
    // [music enabled][effects enabled].
    static constexpr std::array<std::array<const char*, 2>, 2> MUSIC_SFX_STATES = {{
        {{"musicsfx_off", "music_off"}},
        {{"sfx_off", "musicsfx_on"}},
    }};

    // ArgumentNullException "sessionManager", "playerAudioConfigProvider", "nativeAudioHandler"
    // or "userPropertyManager".
    AudioAnalyticsHandler(std::shared_ptr<ISession> sessionManager,
                          std::shared_ptr<IPlayerAudioConfigProvider> playerAudioConfigProvider,
                          std::shared_ptr<INativeAudio> nativeAudioHandler,
                          std::shared_ptr<IUserPropertyManager> userPropertyManager);
    AudioAnalyticsHandler(const AudioAnalyticsHandler&) = delete;
    AudioAnalyticsHandler& operator=(const AudioAnalyticsHandler&) = delete;

    void Initialize() override {}
    bool Initialized() const override { return true; }

    // The property's text as it reads now.
    std::string BuildSoundState();

private:
    void OnSessionStart(ISession& session, const SessionEventArgs& args);

    std::shared_ptr<ISession> sessionManager;
    std::shared_ptr<IPlayerAudioConfigProvider> playerAudioConfigProvider;
    std::shared_ptr<INativeAudio> nativeAudioHandler;
    std::shared_ptr<IUserPropertyManager> userPropertyManager;
    async::ScopedSubscription sessionStartSubscription_;
};

class AudioAnalyticsHandlerFactory {
public:
    // With the device's probe (NativeAudioFactory).
    static std::shared_ptr<AudioAnalyticsHandler> Create(std::shared_ptr<ISession> sessionManager,
                                                         std::shared_ptr<IPlayerAudioConfigProvider> playerAudioConfigProvider,
                                                         std::shared_ptr<IUserPropertyManager> userPropertyManager);
};

}  // namespace kl
