#pragma once
// A sound asset. Clips load from WAV and Ogg files in the resources folder
// (Resources::Load<AudioClip>("KLAudio/Clips/click") finds click.wav or click.ogg) or from a
// file's bytes (bundles); code can also make one of generated samples. The clip keeps the
// file's bytes for the backend that plays it and knows its length from the header, so the
// headless model times every clip exactly as the window's sound does.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Object.h"
#include "platform/engine/audio/AudioFileInfo.h"

namespace engine {

class AudioClip : public Object {
public:
    // Samples made in code: interleaved, in -1..1; silence when `samples` is empty. Throws
    // std::invalid_argument for a shape that cannot be played or samples of another count.
    static std::shared_ptr<AudioClip> Create(std::string name, int lengthSamples, int channels, int frequency,
                                             std::vector<float> samples = {});
    // A clip over the bytes of a WAV or Ogg file. Throws std::invalid_argument saying what is
    // wrong with them.
    static std::shared_ptr<AudioClip> FromEncoded(std::string name, std::string bytes);
    // The same from a file; a file that cannot be read throws std::runtime_error.
    static std::shared_ptr<AudioClip> FromFile(const std::filesystem::path& file, std::string name);

    AudioClip(std::string name, AudioFileInfo info, std::string encoded, std::vector<float> samples);

    // Seconds.
    double length() const { return info_.length(); }
    // Sample frames.
    std::int64_t samples() const { return info_.frames; }
    int channels() const { return info_.channels; }
    int frequency() const { return info_.frequency; }
    AudioEncoding encoding() const { return info_.encoding; }

    // The file's bytes (empty for a generated clip).
    const std::string& encodedData() const { return encoded_; }
    // The generated samples (empty for a file's clip, or silence).
    const std::vector<float>& generatedSamples() const { return samples_; }

private:
    AudioFileInfo info_;
    std::string encoded_;
    std::vector<float> samples_;
};

namespace detail {
// Registers the ".wav" and ".ogg" resource loaders; every file that includes this header
// makes sure it has run, so Resources::Load<AudioClip> always finds them.
bool RegisterAudioClipLoader();
inline const bool audioClipLoaderRegistered = RegisterAudioClipLoader();
}  // namespace detail

}  // namespace engine
