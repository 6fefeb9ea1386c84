/*
 * Supplies what a bundle test needs around the engine: files on disk, archive bytes with an index
 * to match, an asset to load, and a loop that steps frames. Content starts as Bytes, goes into
 * Member values, and the same list can feed both IndexFor and RawArchive, so a test can make index
 * and archive agree or differ on purpose. IndexFor returns JSON only; the test has to add it to
 * the archive as a member of its own. StepUntil then drives the engine until the result shows.
 */
#pragma once
// Helpers of the bundle tests: temporary folders, a data asset type, small PNG images, raw
// archives for damaged bundles, and stepping frames while background reads run.

#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/engine/Resources.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"
#include "platform/engine/bundles/AssetBundle.h"
#include "platform/engine/bundles/BundleAssetLoaders.h"
#include "platform/engine/bundles/Crc32.h"

namespace bundletest {

using Bytes = std::vector<std::uint8_t>;

inline Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Owns one folder on disk. The destructor deletes it with all its contents, so paths taken from it
// must not be used after that.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "bundles-test-XXXXXX").string();
        // mkdtemp overwrites the six X characters in place and creates the folder, so it needs a
        // writable string, and path_ can only be taken from pattern afterwards.
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        // The error_code overload reports a failed removal without throwing, which a destructor
        // must not do.
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Creates missing parent folders first, since opening a stream does not. An existing file is
// replaced.
inline void WriteFile(const std::filesystem::path& file, const Bytes& bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // A file that cannot be opened gives an empty result, the same as an empty file.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A data asset of the tests, loadable from Resources and from bundles.
class StickerInfo : public engine::Object {
public:
    int id = 0;
    std::string rarity;
};

inline void RegisterStickerInfo() {
    // A missing "id" throws out of the loader, while a missing "rarity" becomes an empty string,
    // so a test can provoke a load failure by leaving out the id.
    engine::RegisterDataAsset<StickerInfo>([](const nlohmann::json& j, const std::string&) {
        auto info = std::make_shared<StickerInfo>();
        info->id = j.at("id").get<int>();
        info->rarity = j.value("rarity", "");
        return info;
    });
}

inline Bytes StickerJson(int id, const std::string& rarity = "Common") {
    return ToBytes(nlohmann::json{{"$type", "StickerInfo"}, {"id", id}, {"rarity", rarity}}.dump());
}

// A width x height PNG of one colour (8-bit RGBA).
inline Bytes Png(int width, int height, std::uint32_t rgba = 0xff0000ff) {
    // PNG stores its integers with the high byte first: 0x00000102 is appended as 00 00 01 02.
    // Pixels use the same path, so the default colour becomes ff 00 00 ff, opaque red.
    auto be32 = [](Bytes& out, std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
    };
    // Appends length, type, data and checksum. The length counts the data alone, but the checksum
    // covers type and data, hence the joined body.
    auto chunk = [&](Bytes& out, const char* type, const Bytes& data) {
        be32(out, static_cast<std::uint32_t>(data.size()));
        Bytes body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        out.insert(out.end(), body.begin(), body.end());
        be32(out, static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
    };
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Bytes header;
    be32(header, static_cast<std::uint32_t>(width));
    be32(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(), {8, 6, 0, 0, 0});
    chunk(out, "IHDR", header);
    Bytes raw;
    for (int y = 0; y < height; ++y) {
        // Each row starts with a filter byte, 0 for unfiltered. A 2 x 1 image therefore has 1 + 2
        // * 4 = 9 raw bytes.
        raw.push_back(0);
        for (int x = 0; x < width; ++x) be32(raw, rgba);
    }
    // Goes in as the room available and comes back from compress as the bytes written, so packed
    // is cut down to it afterwards.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes packed(size);
    compress(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
    packed.resize(size);
    chunk(out, "IDAT", packed);
    chunk(out, "IEND", {});
    return out;
}

// A gzip-compressed tar archive of exactly these members, for bundles a writer would never make.
struct Member {
    std::string path;
    Bytes data;
    unsigned type = AE_IFREG;
};

inline Bytes RawArchive(const std::vector<Member>& members) {
    // The write callback appends to this through a pointer, and closing the archive still flushes
    // data into it, so it must be returned only after the close.
    Bytes out;
    archive* a = archive_write_new();
    archive_write_set_format_pax_restricted(a);
    archive_write_add_filter_gzip(a);
    archive_write_open(
        a, &out, nullptr,
        [](archive*, void* target, const void* data, size_t size) -> la_ssize_t {
            auto* o = static_cast<Bytes*>(target);
            o->insert(o->end(), static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size);
            return static_cast<la_ssize_t>(size);
        },
        nullptr);
    // Members are written in list order with their paths unchecked, so duplicates and odd paths
    // reach the archive as given.
    for (const auto& m : members) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, m.path.c_str());
        archive_entry_set_filetype(e, m.type);
        archive_entry_set_perm(e, 0644);
        if (m.type == AE_IFLNK) {
            archive_entry_set_symlink(e, "/etc/passwd");
            archive_entry_set_size(e, 0);
        } else {
            // The tar header holds the size and precedes the data, so the size has to be set
            // before the header is written.
            archive_entry_set_size(e, static_cast<la_int64_t>(m.data.size()));
        }
        archive_write_header(a, e);
        if (!m.data.empty()) archive_write_data(a, m.data.data(), m.data.size());
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
    return out;
}

// An index listing these files with their true sizes and CRCs.
inline nlohmann::json IndexFor(const std::string& name, const nlohmann::json& entries, const std::vector<Member>& files) {
    // Starts as an object so that an empty file list gives {} and not null. A path listed twice
    // keeps the last member's size and CRC.
    nlohmann::json list = nlohmann::json::object();
    for (const auto& f : files) {
        list[f.path] = {{"size", f.data.size()}, {"crc", engine::Crc32::Of(f.data)}};
    }
    return {{"format", 1}, {"name", name}, {"entries", entries}, {"files", list}};
}

// Steps one frame at a time, letting background reads finish before each, until the condition
// holds; at most maxFrames frames.
inline bool StepUntil(engine::testing::HeadlessEngine& h, const std::function<bool()>& condition, int maxFrames = 20) {
    // A condition that already holds costs no frame. With the default of 20, the condition is
    // tested up to 21 times, the last time after the final step.
    for (int i = 0; i < maxFrames; ++i) {
        if (condition()) return true;
        engine::AssetBundle::WaitForBackgroundWork(std::chrono::seconds(30));
        h.Step();
    }
    return condition();
}

}  // namespace bundletest
