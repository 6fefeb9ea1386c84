/*
 * Builds a short text about the player's sound set-up and stores it as a user property whenever a
 * session starts. The constructor checks its four services and subscribes; the event then runs
 * OnSessionStart, which has BuildSoundState query the settings and the device afresh. Nothing is
 * cached between sessions.
 */
#include "presentation/audio/AudioAnalyticsHandler.h"

#include <cmath>
#include <exception>

#include "frame/Extensions.h"
#include "platform/engine/SafeCall.h"
#include "presentation/audio/NativeAudioFactory.h"

namespace kl {
namespace {

// Whole percent, fraction dropped; an answer that is no volume at all reads as 0.
long long VolumePercent(double volume) {
    // 0.759 gives 75. NaN, infinities and negative volumes give 0, and the cap comes before the
    // cast because converting a double too large for the integer type is undefined.
    double percent = volume * 100.0;
    if (!std::isfinite(percent) || percent <= 0) return 0;
    if (percent >= 1e15) return 1000000000000000LL;
    return static_cast<long long>(percent);
}

}  // namespace

AudioAnalyticsHandler::AudioAnalyticsHandler(std::shared_ptr<ISession> sessionManager_,
                                             std::shared_ptr<IPlayerAudioConfigProvider> playerAudioConfigProvider_,
                                             std::shared_ptr<INativeAudio> nativeAudioHandler_,
                                             std::shared_ptr<IUserPropertyManager> userPropertyManager_)
    : sessionManager(Extensions::ThrowIfNull(std::move(sessionManager_), "sessionManager")),
      playerAudioConfigProvider(Extensions::ThrowIfNull(std::move(playerAudioConfigProvider_), "playerAudioConfigProvider")),
      nativeAudioHandler(Extensions::ThrowIfNull(std::move(nativeAudioHandler_), "nativeAudioHandler")),
      userPropertyManager(Extensions::ThrowIfNull(std::move(userPropertyManager_), "userPropertyManager")) {
    // Subscribing comes after all four null checks, so a failed construction leaves no
    // subscription behind. The subscription is also the last member declared, hence destroyed
    // before the services its callback uses.
    sessionStartSubscription_ = sessionManager->SessionStart().Subscribe(this, &AudioAnalyticsHandler::OnSessionStart);
}

std::string AudioAnalyticsHandler::BuildSoundState() {
    const bool music = playerAudioConfigProvider->IsMusicEnabled();
    const bool effects = playerAudioConfigProvider->IsSoundFXEnabled();
    std::string text = std::to_string(VolumePercent(nativeAudioHandler->GetVolume()));
    text += '-';
    // The table is indexed by music first, then effects: music on with effects off reads [1][0],
    // "sfx_off". With volume 0.5, earphones and other audio playing, the whole text is
    // "50-sfx_off-earphones-back".
    text += MUSIC_SFX_STATES[music ? 1 : 0][effects ? 1 : 0];
    text += '-';
    text += nativeAudioHandler->IsUsingEarphones() ? "earphones" : "speaker";
    text += '-';
    text += nativeAudioHandler->HasBackGroundSoundPlaying() ? "back" : "app";
    return text;
}

void AudioAnalyticsHandler::OnSessionStart(ISession&, const SessionEventArgs&) {
    // A throw here would end the session start for every later subscriber.
    try {
        // The text is built inside the try block as well, so a throwing settings or device query
        // is logged and the property is not set for this session.
        userPropertyManager->SetUserProperty(SOUND_STATE_USER_PROPERTY, BuildSoundState());
    } catch (...) {
        Extensions::LogError(*this, "Could not set {0}: {1}", SOUND_STATE_USER_PROPERTY,
                             engine::ExceptionText(std::current_exception()));
    }
}

std::shared_ptr<AudioAnalyticsHandler> AudioAnalyticsHandlerFactory::Create(
    std::shared_ptr<ISession> sessionManager, std::shared_ptr<IPlayerAudioConfigProvider> playerAudioConfigProvider,
    std::shared_ptr<IUserPropertyManager> userPropertyManager) {
    return std::make_shared<AudioAnalyticsHandler>(std::move(sessionManager), std::move(playerAudioConfigProvider),
                                                   NativeAudioFactory::CreateNativeAudio(), std::move(userPropertyManager));
}

}  // namespace kl
