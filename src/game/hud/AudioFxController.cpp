/*
 * Turns list indexes into audio sources and starts or stops them; At gives null for an index
 * outside its list, and Play and Stop pass over null, so the public methods need no checks of
 * their own.
 */
#include "game/hud/AudioFxController.h"

#include "platform/engine/Random.h"

namespace game {
namespace {

engine::AudioSource* At(const std::vector<engine::Ref<engine::AudioSource>>& list, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return nullptr;
    return list[static_cast<std::size_t>(index)].get();
}

void Play(engine::AudioSource* source) {
    if (source != nullptr && !source->isPlaying()) source->Play();
}

void Stop(engine::AudioSource* source) {
    if (source != nullptr && source->isPlaying()) source->Stop();
}

}  // namespace

void AudioFxController::PlaySFX(int index) { Play(At(sfxList, index)); }
void AudioFxController::PlayBGM(int index) { Play(At(bgmList, index)); }
void AudioFxController::StopSFX(int index) { Stop(At(sfxList, index)); }
void AudioFxController::StopBGM(int index) { Stop(At(bgmList, index)); }

void AudioFxController::StopAll() {
    for (const auto& source : sfxList) Stop(source.get());
    for (const auto& source : bgmList) Stop(source.get());
}

void AudioFxController::PlayRandomSFX() {
    if (sfxList.empty()) return;
    // The size is the upper bound: with two effects the call is Range(0, 2). A drawn effect that
    // is already playing just plays on.
    PlaySFX(engine::Random::Range(0, static_cast<int>(sfxList.size())));
}

}  // namespace game
