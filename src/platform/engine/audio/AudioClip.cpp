/*
 * Builds sound clips from generated samples, from a file's bytes or from a file on disk. The disk
 * route reads the whole file and passes it to the byte route, which parses the header before
 * storing the bytes, so a clip from a file has a checked shape. Generated clips carry samples and
 * no bytes, file clips bytes and no samples. The loader registration at the end ties the disk
 * route to the resource system.
 */
#include "platform/engine/audio/AudioClip.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/engine/Resources.h"

namespace engine {

AudioClip::AudioClip(std::string name, AudioFileInfo info, std::string encoded, std::vector<float> samples)
    : Object(std::move(name)), info_(info), encoded_(std::move(encoded)), samples_(std::move(samples)) {}

std::shared_ptr<AudioClip> AudioClip::Create(std::string name, int lengthSamples, int channels, int frequency,
                                             std::vector<float> samples) {
    if (lengthSamples < 0) throw std::invalid_argument("AudioClip: the length must not be negative");
    if (channels < 1 || channels > 32) throw std::invalid_argument("AudioClip: channels must be 1 to 32");
    if (frequency < 1 || frequency > 768000) throw std::invalid_argument("AudioClip: the frequency must be 1 to 768000");
    // Widened before multiplying, so a long clip with many channels cannot overflow int.
    if (!samples.empty() && samples.size() != static_cast<std::size_t>(lengthSamples) * static_cast<std::size_t>(channels)) {
        throw std::invalid_argument("AudioClip: expected length x channels samples");
    }
    // Out-of-range samples are clipped, 1.5 to 1, while NaN and infinities become silence.
    for (float& s : samples) s = std::isfinite(s) ? std::fmax(-1.f, std::fmin(1.f, s)) : 0.f;
    AudioFileInfo info;
    info.encoding = AudioEncoding::Generated;
    info.channels = channels;
    info.frequency = frequency;
    info.frames = lengthSamples;
    return std::make_shared<AudioClip>(std::move(name), info, std::string(), std::move(samples));
}

std::shared_ptr<AudioClip> AudioClip::FromEncoded(std::string name, std::string bytes) {
    // The header is read while `bytes` still holds the data; the next line moves it away.
    AudioFileInfo info = AudioFileInfo::Read(bytes);
    return std::make_shared<AudioClip>(std::move(name), info, std::move(bytes), std::vector<float>{});
}

std::shared_ptr<AudioClip> AudioClip::FromFile(const std::filesystem::path& file, std::string name) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("AudioClip: cannot read " + file.filename().string());
    std::stringstream bytes;
    bytes << in.rdbuf();
    return FromEncoded(std::move(name), bytes.str());
}

namespace detail {

// The static local runs the registration once, however many including files call this.
bool RegisterAudioClipLoader() {
    static const bool done = [] {
        Resources::RegisterFileLoader<AudioClip>(
            {".wav", ".ogg"},
            [](const std::filesystem::path& file, const std::string& name) { return AudioClip::FromFile(file, name); });
        return true;
    }();
    return done;
}

}  // namespace detail
}  // namespace engine
