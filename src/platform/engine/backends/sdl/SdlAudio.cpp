/*
 * Plays the audio model's voices through SDL_mixer. Start opens the device, builds one output
 * object and hands it to AudioSystem; each Submit then brings a list of voice states, which is
 * compared with the voices held from the last call to decide what halts, starts or changes.
 * Decoded chunks are cached by clip address, apart from the voices that play them, so halting a
 * voice does not throw its decoded sound away. Stop must drop the output before the mixer closes,
 * because the output's destructor still calls SDL_mixer.
 */
#include "platform/engine/backends/sdl/SdlAudio.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/engine/Log.h"
#include "platform/engine/audio/AudioClip.h"
#include "platform/engine/audio/AudioSystem.h"

namespace engine {
namespace {

constexpr int DEVICE_FREQUENCY = 48000;
constexpr int DEVICE_CHANNELS = 2;
// Counted in sample frames: 1024 at 48000 Hz is about 21 ms of sound per mixed block.
constexpr int DEVICE_BUFFER = 1024;
constexpr int INITIAL_CHANNELS = 32;
// FreeChannel doubles the pool from 32 up to this cap; past it, new voices stay silent.
constexpr int MAX_CHANNELS = 512;
// A voice that starts further in than this starts mid-clip; closer, from the top.
constexpr double START_OFFSET_SECONDS = 0.005;

// Writes the low byte first whatever the machine's byte order, as WAV requires.
void PutU16(std::string& out, std::uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void PutU32(std::string& out, std::uint32_t v) {
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}

// A generated clip as a 16-bit PCM WAV file, for SDL_mixer to load like any other.
std::string EncodeWav(const AudioClip& clip) {
    const auto channels = static_cast<std::uint32_t>(clip.channels());
    const auto frames = static_cast<std::uint64_t>(std::max<std::int64_t>(0, clip.samples()));
    // Worked out in 64 bits and then capped, so the 32-bit size fields of the header cannot wrap.
    const std::uint64_t dataBytes64 = frames * channels * 2;
    const auto dataBytes = static_cast<std::uint32_t>(std::min<std::uint64_t>(dataBytes64, 0x7FFFFFF0u));
    std::string out;
    out.reserve(44 + dataBytes);
    out += "RIFF";
    // The RIFF size leaves out its own first 8 bytes: the header is 44 bytes, so 36 plus the data.
    // One second of mono at 48000 Hz has 96000 data bytes and writes 96036 here.
    PutU32(out, 36 + dataBytes);
    out += "WAVEfmt ";
    PutU32(out, 16);
    PutU16(out, 1);
    PutU16(out, channels);
    PutU32(out, static_cast<std::uint32_t>(clip.frequency()));
    PutU32(out, static_cast<std::uint32_t>(clip.frequency()) * channels * 2);
    PutU16(out, channels * 2);
    PutU16(out, 16);
    out += "data";
    PutU32(out, dataBytes);
    const auto& samples = clip.generatedSamples();
    const std::size_t count = dataBytes / 2;
    for (std::size_t i = 0; i < count; ++i) {
        // If the clip holds fewer samples than its length promises, the rest is written as
        // silence, so the data still matches the size in the header.
        float s = i < samples.size() ? samples[i] : 0.f;
        auto v = static_cast<std::int16_t>(std::lround(std::clamp(s, -1.f, 1.f) * 32767.f));
        PutU16(out, static_cast<std::uint16_t>(v));
    }
    return out;
}

// Owns the decoded chunks and the voices' channels. A voice points into a chunk without owning it,
// so a chunk may be freed only when no voice refers to its clip.
class SdlAudioOutput final : public IAudioOutput {
public:
    SdlAudioOutput(int frequency, Uint16 format, int channels)
        : frequency_(frequency), frameBytes_(static_cast<std::size_t>(channels) * (SDL_AUDIO_BITSIZE(format) / 8)) {}

    ~SdlAudioOutput() override {
        // Voices halt before chunks are freed, because a playing head reads from the buffer of its
        // full chunk.
        for (auto& entry : voices_) Halt(entry.second);
        voices_.clear();
        for (auto& entry : chunks_) {
            if (entry.second.chunk != nullptr) Mix_FreeChunk(entry.second.chunk);
        }
        chunks_.clear();
    }

    std::string_view Name() const override { return "sdl"; }

    void Submit(const std::vector<AudioVoiceState>& voices) override {
        // Halts first: a clip that is gone may have left its address to a new one.
        std::set<std::uint64_t> seen;
        for (const AudioVoiceState& v : voices) seen.insert(v.id);
        for (auto it = voices_.begin(); it != voices_.end();) {
            if (seen.count(it->first) == 0) {
                Halt(it->second);
                it = voices_.erase(it);
            } else {
                ++it;
            }
        }
        // Runs after the halts, so a clip whose last voice has just gone can be freed in the same
        // call, and before the starts, so dead entries are cleared before new clips are looked up.
        FreeUnusedChunks();
        for (const AudioVoiceState& v : voices) {
            auto it = voices_.find(v.id);
            if (it == voices_.end()) {
                StartVoice(v);
            } else {
                Follow(it->second, v);
            }
        }
    }

    SdlAudio::VoiceInfo Inspect(std::uint64_t id) const {
        SdlAudio::VoiceInfo info;
        auto it = voices_.find(id);
        if (it == voices_.end() || it->second.channel < 0) return info;
        info.channel = it->second.channel;
        // A volume of -1 asks SDL_mixer for the current value without changing it.
        info.volume = Mix_Volume(info.channel, -1);
        info.paused = Mix_Paused(info.channel) != 0;
        // SDL_mixer counts a paused channel as playing, so both flags can be true together.
        info.playing = Mix_Playing(info.channel) != 0;
        return info;
    }

    int activeVoices() const {
        return static_cast<int>(
            std::count_if(voices_.begin(), voices_.end(), [](const auto& e) { return e.second.channel >= 0; }));
    }

private:
    struct Decoded {
        std::weak_ptr<const AudioClip> clip;
        Mix_Chunk* chunk = nullptr;  // null when the clip could not be decoded
    };
    // What was last told to SDL_mixer for one model voice. Follow compares against these values
    // and makes a call only where something differs. A channel of -1 marks a voice that is known
    // but makes no sound.
    struct Voice {
        int channel = -1;
        Mix_Chunk* full = nullptr;
        Mix_Chunk* head = nullptr;  // the rest of the clip from a start inside it (borrows full's buffer)
        const AudioClip* clip = nullptr;
        bool loop = false;
        bool paused = false;
        int volume = -1;
        int pan = 0;
    };

    Mix_Chunk* ChunkFor(const std::shared_ptr<const AudioClip>& clip) {
        auto it = chunks_.find(clip.get());
        if (it != chunks_.end()) {
            // The address alone does not prove it is the same clip, so the weak pointer must still
            // lead to this very object.
            if (it->second.clip.lock() == clip) return it->second.chunk;
            // Another clip now lives at a freed clip's address; no voice plays the old one
            // (Submit halted those first).
            if (it->second.chunk != nullptr) Mix_FreeChunk(it->second.chunk);
            chunks_.erase(it);
        }
        std::string generated;
        const std::string* bytes = &clip->encodedData();
        if (clip->encoding() == AudioEncoding::Generated) {
            generated = EncodeWav(*clip);
            bytes = &generated;
        }
        Mix_Chunk* chunk = nullptr;
        // The final 1 makes SDL_mixer close the stream itself. The chunk gets its own decoded
        // buffer, so the WAV bytes made above may go when this method returns.
        if (SDL_RWops* rw = SDL_RWFromConstMem(bytes->data(), static_cast<int>(bytes->size()))) chunk = Mix_LoadWAV_RW(rw, 1);
        if (chunk == nullptr) Log::Warning("[SdlAudio] cannot decode clip '" + clip->name() + "': " + Mix_GetError());
        // A failed decode is stored as a null chunk too, so the warning comes once per clip and
        // not with every voice.
        chunks_[clip.get()] = Decoded{clip, chunk};
        return chunk;
    }

    void FreeUnusedChunks() {
        for (auto it = chunks_.begin(); it != chunks_.end();) {
            // An expired clip may still have a voice that the model lists; its chunk stays until
            // that voice is halted.
            bool used = std::any_of(voices_.begin(), voices_.end(), [&](const auto& v) { return v.second.clip == it->first; });
            if (it->second.clip.expired() && !used) {
                if (it->second.chunk != nullptr) Mix_FreeChunk(it->second.chunk);
                it = chunks_.erase(it);
            } else {
                ++it;
            }
        }
    }

    // A channel that neither SDL nor a voice of ours uses, growing the pool when all are taken.
    int FreeChannel() {
        // The first round searches the pool as it is; if all are taken the pool doubles, for
        // example from 32 to 64, and the second round searches again.
        for (int round = 0; round < 2; ++round) {
            int have = Mix_AllocateChannels(-1);
            for (int ch = 0; ch < have; ++ch) {
                // A finished voice keeps its channel until the model drops it. Without this check
                // a looping voice waiting to restart could lose its channel to another voice.
                bool ours = std::any_of(voices_.begin(), voices_.end(), [ch](const auto& e) { return e.second.channel == ch; });
                if (!ours && Mix_Playing(ch) == 0) return ch;
            }
            if (have >= MAX_CHANNELS) break;
            Mix_AllocateChannels(std::min(MAX_CHANNELS, std::max(1, have * 2)));
        }
        return -1;
    }

    // The volume is set before the first sample, so a quiet voice never starts loud.
    int PlayOn(int channel, Mix_Chunk* chunk, int loops, int volume) {
        if (channel < 0) channel = FreeChannel();
        if (channel < 0) return -1;
        Mix_Volume(channel, volume);
        return Mix_PlayChannel(channel, chunk, loops);
    }

    static int VolumeOf(const AudioVoiceState& v) {
        // Maps a gain of 0 to 1 onto SDL_mixer's 0 to 128, so 0.5 becomes 64.
        return static_cast<int>(std::lround(std::clamp(v.gain, 0.f, 1.f) * MIX_MAX_VOLUME));
    }

    // Starts a voice new to this output. Every way out stores the voice, even when it stays
    // silent, so Submit treats it as known and does not start it again.
    void StartVoice(const AudioVoiceState& v) {
        Voice voice;
        voice.clip = v.clip.get();
        voice.loop = v.loop;
        if (v.clip) voice.full = ChunkFor(v.clip);
        if (voice.full == nullptr || voice.full->alen == 0) {
            voices_[v.id] = voice;  // remembered, so it is not tried again every frame
            return;
        }
        Mix_Chunk* play = voice.full;
        int loops = v.loop ? -1 : 0;
        if (v.position > START_OFFSET_SECONDS && frameBytes_ > 0) {
            auto frames = static_cast<std::size_t>(v.position * frequency_);
            // Counting whole frames first keeps the offset on a frame boundary, so the channels
            // cannot swap. At 48000 Hz in 16-bit stereo, 0.5 s is 24000 frames of 4 bytes, or
            // 96000 bytes.
            std::size_t offset = frames * frameBytes_;
            if (offset < voice.full->alen) {
                // This chunk only points into the full buffer; freeing it later leaves that buffer
                // alone.
                voice.head = Mix_QuickLoad_RAW(voice.full->abuf + offset, static_cast<Uint32>(voice.full->alen - offset));
                if (voice.head != nullptr) {
                    play = voice.head;
                    loops = 0;  // the loop goes on from the top once the rest has played (Follow)
                }
            } else if (!v.loop) {
                voices_[v.id] = voice;  // nothing left to hear
                return;
            }
        }
        voice.volume = VolumeOf(v);
        voice.channel = PlayOn(-1, play, loops, voice.volume);
        if (voice.channel < 0) {
            // Logged once for the life of this output, since a full pool would otherwise warn for
            // voice after voice.
            if (!warnedFull_) Log::Warning(std::string("[SdlAudio] no free channel: ") + Mix_GetError());
            warnedFull_ = true;
            if (voice.head != nullptr) Mix_FreeChunk(voice.head);
            voice.head = nullptr;
            voices_[v.id] = voice;
            return;
        }
        voices_[v.id] = voice;
        // A fresh voice is recorded as centred and not paused, so this call applies the model's
        // pan and pause at once.
        Follow(voices_[v.id], v);
    }

    void Follow(Voice& voice, const AudioVoiceState& v) {
        if (voice.channel < 0) return;
        // The partial first pass of a loop has ended, so the whole clip now takes over on the same
        // channel and repeats without end. A paused channel still counts as playing, so a pause
        // does not trigger this.
        if (voice.head != nullptr && voice.loop && Mix_Playing(voice.channel) == 0) {
            Mix_FreeChunk(voice.head);
            voice.head = nullptr;
            voice.channel = PlayOn(voice.channel, voice.full, -1, voice.volume);
            if (voice.channel < 0) return;
        }
        int volume = VolumeOf(v);
        if (volume != voice.volume) {
            Mix_Volume(voice.channel, volume);
            voice.volume = volume;
        }
        int pan = static_cast<int>(std::lround(std::clamp(v.pan, -1.f, 1.f) * 127.f));
        if (pan != voice.pan) {
            // Panning lowers the far side and leaves the near side full: 0.5 rounds to 64 and
            // gives left 127, right 255, while a full 1 gives left 1, right 255.
            auto left = static_cast<Uint8>(pan > 0 ? 255 - pan * 2 : 255);
            auto right = static_cast<Uint8>(pan < 0 ? 255 + pan * 2 : 255);
            Mix_SetPanning(voice.channel, left, right);
            voice.pan = pan;
        }
        if (v.paused != voice.paused) {
            if (v.paused) {
                Mix_Pause(voice.channel);
            } else {
                Mix_Resume(voice.channel);
            }
            voice.paused = v.paused;
        }
    }

    void Halt(Voice& voice) {
        if (voice.channel >= 0) {
            Mix_HaltChannel(voice.channel);
            // Both sides at full removes the panning, so the next voice on this channel starts
            // centred, as its record assumes.
            if (voice.pan != 0) Mix_SetPanning(voice.channel, 255, 255);
        }
        voice.channel = -1;
        // Freed only after the channel has halted. The full chunk stays, because the cache owns
        // it.
        if (voice.head != nullptr) Mix_FreeChunk(voice.head);
        voice.head = nullptr;
    }

    int frequency_;
    std::size_t frameBytes_;
    std::unordered_map<const AudioClip*, Decoded> chunks_;
    std::map<std::uint64_t, Voice> voices_;
    bool warnedFull_ = false;
};

// The one output, shared with AudioSystem; null means that sound is not running.
std::shared_ptr<SdlAudioOutput>& TheOutput() {
    static std::shared_ptr<SdlAudioOutput> output;
    return output;
}

}  // namespace

bool SdlAudio::Start() {
    if (TheOutput()) return true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Log::Warning(std::string("[SdlAudio] no audio: ") + SDL_GetError());
        return false;
    }
    Mix_Init(MIX_INIT_OGG | MIX_INIT_OPUS);  // WAV needs nothing; a missing decoder shows per clip
    if (Mix_OpenAudio(DEVICE_FREQUENCY, AUDIO_S16SYS, DEVICE_CHANNELS, DEVICE_BUFFER) != 0) {
        Log::Warning(std::string("[SdlAudio] cannot open the sound device: ") + Mix_GetError());
        // Undoes the earlier steps in reverse, so a failed start leaves nothing open and may be
        // tried again.
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    Mix_AllocateChannels(INITIAL_CHANNELS);
    int frequency = DEVICE_FREQUENCY;
    Uint16 format = AUDIO_S16SYS;
    int channels = DEVICE_CHANNELS;
    // The device may have opened with other values than asked for; start offsets must be computed
    // from the real ones.
    Mix_QuerySpec(&frequency, &format, &channels);
    TheOutput() = std::make_shared<SdlAudioOutput>(frequency, format, channels);
    AudioSystem::SetOutput(TheOutput());
    Log::Info("[SdlAudio] sound output at " + std::to_string(frequency) + " Hz, " + std::to_string(channels) + " channels");
    return true;
}

void SdlAudio::Stop() {
    auto& output = TheOutput();
    if (!output) return;
    // An output that someone else has installed since is left in place.
    if (AudioSystem::output() == output) AudioSystem::SetOutput(nullptr);
    // Must come before the mixer closes: the destructor halts channels and frees chunks.
    output.reset();
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlAudio::running() { return TheOutput() != nullptr; }

// With no output running, the answer is the default one, with channel -1.
SdlAudio::VoiceInfo SdlAudio::Inspect(std::uint64_t voiceId) { return TheOutput() ? TheOutput()->Inspect(voiceId) : VoiceInfo{}; }

int SdlAudio::activeVoices() { return TheOutput() ? TheOutput()->activeVoices() : 0; }

}  // namespace engine
