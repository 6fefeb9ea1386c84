/*
 * Checks how encoded audio is measured and how clips are made from it. The tests build WAV chunks
 * and Ogg pages in memory, and AudioFileInfo::Read turns the bytes into encoding, channels,
 * frequency and frames, from which length() gives seconds. Bytes that cannot be used must end in
 * std::invalid_argument with a telling reason. The clip tests go one layer up: they write such
 * bytes to a temporary folder and load them through Resources, where a damaged file gives an empty
 * result and a log entry instead of an exception. Clips generated from samples are checked for a
 * consistent shape.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "AudioTestSupport.h"
#include "platform/engine/Log.h"
#include "platform/engine/Resources.h"
#include "platform/engine/audio/AudioClip.h"
#include "platform/engine/audio/AudioMixer.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"

using audiotest::Chunk;
using audiotest::FmtBody;
using audiotest::OggPage;
using audiotest::OpusHead;
using audiotest::Riff;
using audiotest::VorbisIdHeader;
using audiotest::Wav;
using engine::AudioEncoding;
using engine::AudioFileInfo;

// Frames are the data bytes present divided by the bytes of one frame, which is channels * bits /
// 8. The 32-bit mono case has 48000 bytes at 4 per frame, so 12000 frames; the 24-bit stereo case
// has 6 * 960 bytes at 6 per frame, so 960.
TEST(AudioFileInfo, ReadsTheLengthOfWavFiles) {
    const std::string pcm16 = FmtBody(1, 2, 44100, 16);
    struct Case {
        const char* what;
        // A std::string carries its length, so the zero bytes inside a file survive. The
        // extensible case passes the length of its literal for the same reason: without it the
        // text would stop at the first zero.
        std::string bytes;
        int channels;
        int frequency;
        std::int64_t frames;
    } cases[] = {
        {"16-bit stereo", Wav(2, 44100, 16, 44100), 2, 44100, 44100},
        {"8-bit mono", Wav(1, 8000, 8, 4000), 1, 8000, 4000},
        {"32-bit float", Riff(Chunk("fmt ", FmtBody(3, 1, 48000, 32)) + Chunk("data", std::string(48000, '\0'))), 1, 48000,
         12000},
        {"extensible, 24-bit",
         Riff(Chunk("fmt ",
                    FmtBody(0xFFFE, 2, 96000, 24) + std::string("\x16\0\x18\0\x03\0\0\0\x01\0", 10) + std::string(14, '\0')) +
              Chunk("data", std::string(6 * 960, '\0'))),
         2, 96000, 960},
        {"an odd chunk before the data is padded",
         Riff(Chunk("fmt ", pcm16) + Chunk("LIST", "abc") + Chunk("data", std::string(400, '\0'))), 2, 44100, 100},
        {"the data before the format", Riff(Chunk("data", std::string(40, '\0')) + Chunk("fmt ", pcm16)), 2, 44100, 10},
        {"a data chunk longer than the file counts what is there",
         Riff(Chunk("fmt ", pcm16) + Chunk("data", std::string(40, '\0'), 4000)), 2, 44100, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AudioFileInfo info = AudioFileInfo::Read(c.bytes);
        EXPECT_EQ(info.encoding, AudioEncoding::Wav);
        EXPECT_EQ(info.channels, c.channels);
        EXPECT_EQ(info.frequency, c.frequency);
        EXPECT_EQ(info.frames, c.frames);
    }
    // 22050 frames at 44100 per second; a division in whole numbers would give 0 here.
    EXPECT_DOUBLE_EQ(AudioFileInfo::Read(Wav(2, 44100, 16, 22050)).length(), 0.5);
}

// An Ogg stream's length comes from the granule position of its last usable page, a running sample
// count, and not from the size of its data. The helper takes flags, granule position, stream
// serial, page number and body; flag 0x02 begins a stream and 0x04 ends it.
TEST(AudioFileInfo, ReadsTheLengthOfOggVorbisAndOpusStreams) {
    const std::string vorbisHead = OggPage(0x02, 0, 7, 0, VorbisIdHeader(2, 44100));
    const std::string comments = OggPage(0, 0, 7, 1, std::string("\x03vorbis", 7) + std::string(300, 'c'));
    // The last page ends at sample 44100, which is 1.0 s at 44100 Hz. The page before it ends at
    // 22050, so 0.5 s remain when the last page is cut off.
    const std::string audio = OggPage(0, 22050, 7, 2, std::string(600, 'a')) + OggPage(0x04, 44100, 7, 3, std::string(40, 'a'));
    struct Case {
        const char* what;
        std::string bytes;
        AudioEncoding encoding;
        int channels;
        // For Opus the last granule is 48312 and the pre-skip 312, so (48312 - 312) / 48000 = 1.0
        // s. A granule with all bits set marks a page on which no packet ends; read as a number it
        // would give an absurd length.
        double length;
    } cases[] = {
        {"vorbis", vorbisHead + comments + audio, AudioEncoding::OggVorbis, 2, 1.0},
        {"a page without a granule position counts no more",
         vorbisHead + comments + audio + OggPage(0, ~std::uint64_t{0}, 7, 4, "x"), AudioEncoding::OggVorbis, 2, 1.0},
        {"another stream's pages are not this one's", vorbisHead + comments + audio + OggPage(0x02, 999999, 8, 0, "other"),
         AudioEncoding::OggVorbis, 2, 1.0},
        {"a truncated last page is left out",
         vorbisHead + comments + OggPage(0, 22050, 7, 2, "a") + OggPage(0x04, 44100, 7, 3, std::string(40, 'a')).substr(0, 30),
         AudioEncoding::OggVorbis, 2, 0.5},
        {"opus counts at 48 kHz after its pre-skip",
         OggPage(0x02, 0, 1, 0, OpusHead(1, 312)) + OggPage(0, 0, 1, 1, "OpusTags") + OggPage(0x04, 48000 + 312, 1, 2, "a"),
         AudioEncoding::OggOpus, 1, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AudioFileInfo info = AudioFileInfo::Read(c.bytes);
        EXPECT_EQ(info.encoding, c.encoding);
        EXPECT_EQ(info.channels, c.channels);
        EXPECT_DOUBLE_EQ(info.length(), c.length);
    }
}

// The fifth argument of FmtBody sets the block size by hand: 3 contradicts the 2 * 16 / 8 = 4
// bytes of a 16-bit stereo frame. Where one field is damaged the rest is kept well formed, so that
// the check under test is the one that fires.
TEST(AudioFileInfo, RefusesFilesItCannotPlayOrWhoseHeaderIsDamaged) {
    const std::string pcm16 = FmtBody(1, 2, 44100, 16);
    const std::string data = Chunk("data", std::string(16, '\0'));
    struct Case {
        const char* what;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"empty", "", "neither a WAV nor an Ogg file"},
        {"another format", "ID3\x04 some mp3", "neither a WAV nor an Ogg file"},
        {"only the RIFF tag", "RIFF", "not a WAV file"},
        {"not WAVE", std::string("RIFF\x04\0\0\0AVI ", 12), "not a WAV file"},
        {"no format chunk", Riff(data), "without a format chunk"},
        {"no data chunk", Riff(Chunk("fmt ", pcm16)), "without a data chunk"},
        {"a short format chunk", Riff(Chunk("fmt ", pcm16.substr(0, 10)) + data), "format chunk too short"},
        {"no channels", Riff(Chunk("fmt ", FmtBody(1, 0, 44100, 16, 2)) + data), "channel count 0"},
        {"no sample rate", Riff(Chunk("fmt ", FmtBody(1, 2, 0, 16)) + data), "sample rate 0"},
        {"a block size that does not fit", Riff(Chunk("fmt ", FmtBody(1, 2, 44100, 16, 3)) + data), "block size"},
        {"compressed WAV", Riff(Chunk("fmt ", FmtBody(2, 2, 44100, 4, 2)) + data), "unsupported WAV encoding 2"},
        {"a truncated first Ogg page", OggPage(0x02, 0, 1, 0, VorbisIdHeader(2, 44100)).substr(0, 40), "damaged Ogg page"},
        {"an Ogg file that does not begin a stream", OggPage(0, 0, 1, 0, VorbisIdHeader(2, 44100)), "does not begin a stream"},
        {"an Ogg video", OggPage(0x02, 0, 1, 0, std::string("\x80theora") + std::string(40, '\0')), "neither Vorbis nor Opus"},
        {"a later Opus version", OggPage(0x02, 0, 1, 0, OpusHead(2, 0, 0x10)), "unsupported Opus version"},
        {"a Vorbis header without channels", OggPage(0x02, 0, 1, 0, VorbisIdHeader(0, 44100)), "channel count 0"},
    };
    for (const auto& c : cases) {
        try {
            AudioFileInfo::Read(c.bytes);
            // Reached when Read returns normally. The failure is recorded without leaving the
            // loop, so the remaining cases still run.
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const std::invalid_argument& e) {
            // A part of the message is enough, so the words around the reason may change. An
            // exception of another type is not caught here and fails the test.
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.what << ": " << e.what();
        }
    }
}

TEST(AudioClip, LoadsFromTheResourcesFolderByPathWithoutExtension) {
    engine::testing::HeadlessEngine h;
    audiotest::TempFolder folder;
    folder.Write("KLAudio/Clips/click.wav", Wav(1, 22050, 16, 11025));
    folder.Write("KLAudio/Clips/broken.wav", std::string("RIFF\x04\0\0\0WAVE", 12));
    folder.Write("KLAudio/Mixer.json", R"({"$type": "AudioMixer", "master": {"children": [{"name": "SFX"}]}})");
    folder.Write("KLAudio/Config.json", R"({"$type": "KLAudioConfig", "audioEntries": []})");
    // The paths given to Load and LoadAll below are relative to this folder.
    engine::Resources::SetRootFolder(folder.path());

    auto click = engine::Resources::Load<engine::AudioClip>("KLAudio/Clips/click");
    ASSERT_TRUE(click);
    EXPECT_EQ(click->name(), "click");
    EXPECT_DOUBLE_EQ(click->length(), 0.5);
    // The clip keeps the encoded file whole: a 44-byte header and 11025 mono frames of 2 bytes.
    EXPECT_EQ(click->encodedData().size(), 44u + 22050u);

    engine::LogCapture log;
    EXPECT_FALSE(engine::Resources::Load<engine::AudioClip>("KLAudio/Clips/broken"));
    EXPECT_TRUE(log.Contains("without a format chunk"));

    // The same folder tree holds a JSON asset with another $type, and it must not be returned as a
    // mixer.
    auto mixers = engine::Resources::LoadAll<engine::AudioMixer>("KLAudio");
    ASSERT_EQ(mixers.size(), 1u);
    EXPECT_EQ(mixers[0]->name(), "Mixer");
    EXPECT_EQ(mixers[0]->FindMatchingGroups("SFX").size(), 1u);
}

// Samples must number frames * channels: 10 stereo frames need 20 values, so 10 are refused. The
// last three calls pass no samples, which is allowed in itself, so it is the negative frame count,
// the zero channels and the zero frequency that throw.
TEST(AudioClip, GeneratedClipsCheckTheirShape) {
    auto beep = engine::AudioClip::Create("Beep", 4410, 1, 44100, std::vector<float>(4410, 2.f));
    EXPECT_DOUBLE_EQ(beep->length(), 0.1);
    EXPECT_EQ(beep->generatedSamples().front(), 1.f);  // kept within -1..1
    EXPECT_THROW(engine::AudioClip::Create("Bad", 10, 2, 44100, std::vector<float>(10)), std::invalid_argument);
    EXPECT_THROW(engine::AudioClip::Create("Bad", -1, 1, 44100), std::invalid_argument);
    EXPECT_THROW(engine::AudioClip::Create("Bad", 10, 0, 44100), std::invalid_argument);
    EXPECT_THROW(engine::AudioClip::Create("Bad", 10, 1, 0), std::invalid_argument);
}
