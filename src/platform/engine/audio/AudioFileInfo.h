#pragma once
// What a sound file's header says: its encoding, channels, sample rate and length. Read from
// WAV (PCM, float, A-law, mu-law) and Ogg (Vorbis, Opus) files without decoding any sound, so
// the headless backend knows every clip's length; the SDL backend decodes the same bytes.
// The bytes may come from a downloaded bundle: every field is bounds-checked.

#include <cstdint>
#include <string_view>

namespace engine {

enum class AudioEncoding {
    Generated,  // samples made in code (AudioClip::Create)
    Wav,
    OggVorbis,
    OggOpus,
};

struct AudioFileInfo {
    AudioEncoding encoding = AudioEncoding::Generated;
    int channels = 0;
    int frequency = 0;        // sample frames per second
    std::int64_t frames = 0;  // sample frames in the file

    double length() const { return frequency > 0 ? static_cast<double>(frames) / frequency : 0.0; }

    // Throws std::invalid_argument saying what is wrong when the bytes are not a WAV or Ogg
    // file this layer can play, or their header is damaged.
    static AudioFileInfo Read(std::string_view bytes);
};

}  // namespace engine
