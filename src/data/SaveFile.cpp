/*
 * Converts a save header to and from JSON. Both directions use the same member names, so a name
 * changed in one must change in the other. Reading is lenient about absent numbers, which keep
 * their present value, but throws std::invalid_argument for numbers of the wrong kind or size.
 */
#include "data/SaveFile.h"

#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace kl {
namespace {

// A whole number that fits the member; a bigger one must not wrap into a small version.
void ReadInt32(const KLJson& json, std::string_view name, std::int32_t& field) {
    auto it = json.find(name);
    if (it == json.end() || it->is_null()) return;
    if (!it->is_number_integer()) throw std::invalid_argument(std::string(name) + " must be a whole number");
    const auto value = it->get<std::int64_t>();
    // The last test is for unsigned values above the int64 range: 18446744073709551615 reads as -1
    // through int64 and would pass the first two. Without the range check, 4294967298 would be cut
    // down to 2.
    if (value < INT32_MIN || value > INT32_MAX || (it->is_number_unsigned() && it->get<std::uint64_t>() > INT32_MAX)) {
        throw std::invalid_argument(std::string(name) + " is out of range");
    }
    field = static_cast<std::int32_t>(value);
}

}  // namespace

void to_json(KLJson& json, const SaveFileHeader& header) {
    KLJson sizes = KLJson::object();
    for (const auto& [path, size] : header.FileSizes) sizes[path] = size;
    json = KLJson::object();
    json["engine"] = header.GameEngine;
    json["order"] = header.FilesOrder;
    json["sizes"] = std::move(sizes);
    json["metadataVersion"] = header.ArchiveFixtureVersion;
    json["contentsVersion"] = header.GameFixtureVersion;
    json["klVersion"] = header.LibraryFixtureVersion;
    json["gameInformationText"] = header.GameInformationText;
    json["cloudSaveID"] = header.CloudSaveID;
    json["timestamp"] = header.UtcTimestamp;
}

void from_json(const KLJson& json, SaveFileHeader& header) {
    KLJsonRead(json, "engine", header.GameEngine);
    KLJsonRead(json, "order", header.FilesOrder);
    if (auto sizes = json.find("sizes"); sizes != json.end() && !sizes->is_null()) {
        if (!sizes->is_object()) throw std::invalid_argument("\"sizes\" must be an object");
        // Sizes in the text replace the header's earlier ones instead of merging with them.
        header.FileSizes.clear();
        for (const auto& [path, size] : sizes->items()) {
            // Starts at -1 because ReadInt32 leaves the field alone on null, so a null size is
            // refused together with the negative ones.
            std::int32_t value = -1;
            ReadInt32(*sizes, path, value);
            if (value < 0) throw std::invalid_argument("A file size must be a whole number from 0");
            header.FileSizes[path] = value;
        }
    }
    ReadInt32(json, "metadataVersion", header.ArchiveFixtureVersion);
    ReadInt32(json, "contentsVersion", header.GameFixtureVersion);
    ReadInt32(json, "klVersion", header.LibraryFixtureVersion);
    KLJsonRead(json, "gameInformationText", header.GameInformationText);
    KLJsonRead(json, "cloudSaveID", header.CloudSaveID);
    KLJsonRead(json, "timestamp", header.UtcTimestamp);
}

}  // namespace kl
