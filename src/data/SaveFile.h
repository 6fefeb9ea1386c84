#pragma once
// A save archive in memory: its JSON header and the bytes of each saved file. While in memory the
// paths are absolute; an encoded header holds them relative to the data folder.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "data/KLJson.h"
#include "frame/DateTime.h"

namespace kl {

// The part of a header the game sees when it settles a save conflict.
class ISaveFileHeader {
public:
    virtual ~ISaveFileHeader() = default;
    virtual DateTime GetUtcTimestamp() const = 0;
    virtual void SetUtcTimestamp(const DateTime& value) = 0;
    virtual std::string GetGameInformationText() const = 0;
    virtual void SetGameInformationText(const std::string& value) = 0;
};

// File sizes by path, in insertion order (the order the header writes them).
using SaveFileSizes = nlohmann::ordered_map<std::string, std::int32_t>;
using SaveFileBytes = std::vector<std::uint8_t>;

class SaveFileHeader : public ISaveFileHeader {
public:
    static constexpr std::int32_t ARCHIVE_ENCODE_VERSION = 2;

    // JSON names, in the order the header writes its members.
    std::string GameEngine;                  // "engine"
    std::vector<std::string> FilesOrder;     // "order"
    SaveFileSizes FileSizes;                 // "sizes"
    std::int32_t ArchiveFixtureVersion = 0;  // "metadataVersion"
    std::int32_t GameFixtureVersion = 0;     // "contentsVersion"
    std::int32_t LibraryFixtureVersion = 0;  // "klVersion"
    std::string GameInformationText;         // "gameInformationText"
    std::string CloudSaveID;                 // "cloudSaveID"
    DateTime UtcTimestamp;                   // "timestamp"

    DateTime GetUtcTimestamp() const override { return UtcTimestamp; }
    void SetUtcTimestamp(const DateTime& value) override { UtcTimestamp = value; }
    std::string GetGameInformationText() const override { return GameInformationText; }
    void SetGameInformationText(const std::string& value) override { GameInformationText = value; }
};

// Compact JSON with the members above, in that order. Reading matches members by name; a
// member the text lacks keeps its initial value.
void to_json(KLJson& json, const SaveFileHeader& header);
void from_json(const KLJson& json, SaveFileHeader& header);

struct SaveFile {
    SaveFileHeader Header;
    std::map<std::string, SaveFileBytes> FilesInSave;
};

// One local archive: its information text and where it lies. Equal when the paths are equal.
struct SaveFileInfo {
    std::string GameInformation;
    std::string ArchivePath;

    bool operator==(const SaveFileInfo& other) const { return ArchivePath == other.ArchivePath; }
};

}  // namespace kl

template <>
struct std::hash<kl::SaveFileInfo> {
    std::size_t operator()(const kl::SaveFileInfo& info) const noexcept { return std::hash<std::string>()(info.ArchivePath); }
};
