/*
 * Gives each audio test a world of its own: a temporary folder becomes the engine's resources root
 * and is filled with generated WAV files and JSON, and an audio module is built beside a fresh
 * headless engine. The fixture does not initialise the module, so a test can rewrite or remove
 * files first and then call Init. Sounds come either from the JSON configuration or from entries
 * built in code, which borrow their group from the module's mixer. From a playing handle, SourceOf
 * leads through the module's player to the engine's audio source.
 */
#pragma once
// Shared pieces of the audio-module tests: a resources folder of its own with a mixer, clips and
// configurations, and a fixture holding a fresh engine, an instance manager and the module.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

#include "frame/KLInstanceManager.h"
#include "hub/KLApp.h"
#include "hub/KLAppServices.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/Resources.h"
#include "platform/engine/audio/AudioListener.h"
#include "platform/engine/audio/AudioSystem.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"
#include "presentation/audio/KLAudio.h"

namespace audiomgr_test {

// A silent 16-bit mono PCM WAV file of `frames` frames at `rate` Hz.
inline std::string Wav(std::uint32_t frames, std::uint32_t rate = 1000) {
    // Writes the low byte first, as WAV requires, whatever the byte order of the host: 0x0102 goes
    // out as 02 01.
    auto u16 = [](std::string& out, std::uint32_t v) {
        out.push_back(static_cast<char>(v & 0xFF));
        out.push_back(static_cast<char>((v >> 8) & 0xFF));
    };
    auto u32 = [&](std::string& out, std::uint32_t v) {
        u16(out, v & 0xFFFF);
        u16(out, v >> 16);
    };
    std::string fmt;
    // The format chunk is 16 bytes in fixed order: PCM, one channel, frames per second, bytes per
    // second, bytes per frame and bits per sample. With 2-byte mono frames, the bytes per second
    // are twice the rate.
    u16(fmt, 1);
    u16(fmt, 1);
    u32(fmt, rate);
    u32(fmt, rate * 2);
    u16(fmt, 2);
    u16(fmt, 16);
    std::string body = "WAVEfmt ";
    u32(body, static_cast<std::uint32_t>(fmt.size()));
    body += fmt;
    body += "data";
    // The length is in bytes, not frames: 500 frames take 1000 bytes and last half a second at
    // 1000 Hz.
    u32(body, frames * 2);
    body += std::string(frames * 2, '\0');
    std::string out = "RIFF";
    // The outer length covers all that follows it, so it can be written only once the body is
    // complete. For 500 frames that is 4 + 24 + 8 + 1000 = 1036 bytes.
    u32(out, static_cast<std::uint32_t>(body.size()));
    return out + body;
}

class TempResources {
public:
    TempResources() {
        // The process id keeps test processes running side by side apart, and the counter does the
        // same for folders made within one process.
        static int counter = 0;
        path_ =
            std::filesystem::temp_directory_path() / ("audiomgr-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
        std::filesystem::create_directories(path_);
    }
    ~TempResources() {
        // With an error code a failed removal is ignored, where the throwing form would end the
        // program from inside a destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    // Each object owns its folder and deletes it at the end, so a copy would remove the folder
    // while the other still uses it.
    TempResources(const TempResources&) = delete;
    TempResources& operator=(const TempResources&) = delete;

    const std::filesystem::path& path() const { return path_; }
    void Write(const std::string& relative, const std::string& bytes) const {
        auto file = path_ / relative;
        std::filesystem::create_directories(file.parent_path());
        // Binary mode keeps the WAV bytes unchanged, and the temporary stream closes at the end of
        // the statement, so the file is complete when the call returns.
        std::ofstream(file, std::ios::binary) << bytes;
    }
    void Remove(const std::string& relative) const { std::filesystem::remove(path_ / relative); }

private:
    std::filesystem::path path_;
};

// Mixer: Master/Music, Master/SFX; exposed "SFXVolume"; snapshots "Normal" and "Quiet".
inline const char* MIXER_JSON = R"({"$type": "AudioMixer",
  "master": {"children": [{"name": "Music"}, {"name": "SFX"}]},
  "exposed": [{"name": "SFXVolume", "group": "SFX", "parameter": "volume"}],
  "snapshots": [{"name": "Normal"}, {"name": "Quiet", "values": [{"group": "Master/Music", "parameter": "volume", "value": -20}]}]})";

// "shot": three half-second clips; "music": a looping second; "cool": a 500 ms cooldown;
// "nogroup" and "badgroup" have no usable group.
inline const char* CONFIG_JSON = R"({"$type": "KLAudioConfig", "audioEntries": [
  {"soundName": "shot", "audioClips": ["KLAudio/Clips/a", "KLAudio/Clips/b", "KLAudio/Clips/c"], "audioGroup": "SFX",
   "isLoop": false, "simultaneous": 2},
  {"soundName": "music", "audioClips": ["KLAudio/Clips/long"], "audioGroup": "Music", "isLoop": true},
  {"soundName": "cool", "audioClips": ["KLAudio/Clips/a"], "audioGroup": "Master/SFX", "isLoop": false,
   "simultaneous": 10, "cooldown": 500},
  {"soundName": "nogroup", "audioClips": ["KLAudio/Clips/a"]},
  {"soundName": "badgroup", "audioClips": ["KLAudio/Clips/a"], "audioGroup": "Voices"}]})";

// Both names also occur among the mixer's snapshots above, so the two texts have to be changed
// together.
inline const char* SNAPSHOTS_JSON = R"({"$type": "KLAudioSnapshotConfig", "snapshotEntries": ["Normal", "Quiet"]})";

class AudioFixture : public ::testing::Test {
protected:
    AudioFixture() {
        engine::Resources::SetRootFolder(resources.path());
        resources.Write("KLAudio/Mixer.json", MIXER_JSON);
        resources.Write("KLAudio/Config.json", CONFIG_JSON);
        resources.Write("KLAudio/Snapshots.json", SNAPSHOTS_JSON);
        resources.Write("KLAudio/Clips/a.wav", Wav(500));
        resources.Write("KLAudio/Clips/b.wav", Wav(500));
        resources.Write("KLAudio/Clips/c.wav", Wav(500));
        resources.Write("KLAudio/Clips/long.wav", Wav(1000));
        h.Step();
    }
    // Lets go of the module while the engine, the instance manager and the folder are all still
    // alive.
    ~AudioFixture() override { audio.reset(); }

    void Init() { audio->Initialize(); }

    engine::AudioSource* SourceOf(const std::shared_ptr<kl::KLAudioHandle>& handle) {
        kl::KLAudioPlayer* player = audio->PlayerOf(handle);
        // Null means that the module has no player for this handle, so callers can use the result
        // to check that a sound has been released.
        return player != nullptr ? player->audioSource() : nullptr;
    }
    // Every player object alive now, idle or not.
    static int PlayerObjects() { return static_cast<int>(engine::FindObjectsOfType<kl::KLAudioPlayer>(true).size()); }
    // A config made in code with one entry playing into the module's group of that name.
    std::shared_ptr<kl::KLAudioConfig> Custom(kl::KLAudioConfigEntry entry) {
        auto config = std::make_shared<kl::KLAudioConfig>();
        // The list is optional and starts out absent, so it has to be created before an entry can
        // be added.
        config->audioEntries.emplace();
        config->audioEntries->push_back(std::move(entry));
        return config;
    }
    kl::KLAudioConfigEntry Entry(std::string name, std::int32_t simultaneous, bool loop = false) {
        kl::KLAudioConfigEntry entry;
        entry.soundName = std::move(name);
        entry.audioClips = {engine::Resources::Load<engine::AudioClip>("KLAudio/Clips/a")};
        // The group comes from the module's own mixer. Until the module has one the entry gets no
        // group, so a test that needs the sound routed calls Init first.
        entry.audioGroup = audio->mixer() ? kl::FindMixerGroup(*audio->mixer(), "SFX") : nullptr;
        entry.isLoop = loop;
        entry.simultaneous = simultaneous;
        return entry;
    }

    engine::LogCapture log;
    TempResources resources;
    // Members are destroyed in reverse order, so the engine goes before the folder it reads from,
    // and the instance manager outlives the fixture's hold on the module, which was given its
    // address.
    engine::testing::HeadlessEngine h;
    kl::KLInstanceManager instances;
    std::shared_ptr<kl::KLAudio> audio = std::make_shared<kl::KLAudio>(&instances);
};

}  // namespace audiomgr_test
