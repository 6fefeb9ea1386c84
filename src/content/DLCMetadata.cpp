/*
 * Turns the content-pack record into JSON and back, checks it, and writes or deletes its copy on
 * disk. Reading takes two steps: from_json demands each member with the right JSON type, and the
 * validity checks then test the values, with Version and Crc parsing the two texts that later
 * serve as cache version and check value. File names come from CacheFileName, which both
 * PersistInDataPath and DeleteFromDataPath call first, so a refused name touches no file.
 */
#include "content/DLCMetadata.h"

#include <charconv>
#include <filesystem>
#include <system_error>

#include "data/KLFile.h"
#include "frame/Extensions.h"
#include "platform/base/AtomicFile.h"
#include "platform/engine/bundles/BundleArchive.h"

namespace kl {
namespace {

template <class T>
void ReadMember(const KLJson& json, const char* name, T& out) {
    const KLJson& value = json.at(name);
    if constexpr (std::is_same_v<T, std::string>) {
        if (!value.is_string()) throw std::invalid_argument(std::string(name) + " is not a text");
    } else {
        // Without this check get would accept 40.5 and cut it to 40. A number written as a quoted
        // text is refused here as well.
        if (!value.is_number_integer()) throw std::invalid_argument(std::string(name) + " is not a whole number");
    }
    out = value.get<T>();
}

}  // namespace

void to_json(KLJson& json, const DLCMetadata& m) {
    json = KLJson::object();
    json["dlc_name"] = m.DlcName;
    json["url"] = m.Url;
    json["content_type"] = m.ContentType;
    json["content_id"] = m.ContentId;
    json["dlc_size"] = m.DlcSize;
    json["raw_size"] = m.RawSize;
    json["integrity"] = m.Integrity;
    json["integrity_algorithm"] = m.IntegrityAlgorithm;
}

void from_json(const KLJson& json, DLCMetadata& m) {
    if (!json.is_object()) throw std::invalid_argument("metadata is not a JSON object");
    ReadMember(json, "dlc_name", m.DlcName);
    ReadMember(json, "url", m.Url);
    ReadMember(json, "content_type", m.ContentType);
    ReadMember(json, "content_id", m.ContentId);
    ReadMember(json, "dlc_size", m.DlcSize);
    ReadMember(json, "raw_size", m.RawSize);
    ReadMember(json, "integrity", m.Integrity);
    ReadMember(json, "integrity_algorithm", m.IntegrityAlgorithm);
}

std::optional<engine::Hash128> DLCMetadata::Version() const {
    std::optional<engine::Hash128> version = engine::Hash128::TryParse(ContentId);
    if (!version || !version->isValid()) return std::nullopt;
    return version;
}

// The largest accepted value, 4294967295, has ten digits. 4294967296 passes the length check but
// fails the range check; ten digits fit into 64 bits, so the parse itself does not overflow.
// Leading zeros are accepted: "007" gives 7.
std::optional<std::uint32_t> DLCMetadata::Crc() const {
    // Plain decimal digits only: no sign, no blanks, no leading "+".
    if (Integrity.empty() || Integrity.size() > 10) return std::nullopt;
    for (char c : Integrity) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(Integrity.data(), Integrity.data() + Integrity.size(), value);
    if (error != std::errc() || end != Integrity.data() + Integrity.size() || value > 0xFFFFFFFFull) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

// Version() is tested here and Crc() in IntegrityInfoIsInvalid, so a record that passes IsInvalid
// can have both dereferenced.
bool DLCMetadata::ContentInfoIsInvalid() const { return ContentId.empty() || ContentType.empty() || RawSize <= 0 || !Version(); }

bool DLCMetadata::DlcInfoIsInvalid() const { return DlcSize <= 0 || DlcName.empty(); }

bool DLCMetadata::IntegrityInfoIsInvalid() const {
    return Integrity.empty() || IntegrityAlgorithm.empty() || Url.empty() || !Crc();
}

std::string DLCMetadata::ToString() const {
    return Extensions::FormatInvariant(
        "[{0}: dlc_name={1}, url={2}, content_type={3}, content_id={4}, dlc_size={5}, raw_size={6}, integrity={7}, "
        "integrity_algorithm={8}]",
        "DLCMetadata", DlcName, Url.empty() ? "" : "<hidden>", ContentType, ContentId, DlcSize, RawSize, Integrity,
        IntegrityAlgorithm);
}

base::Result<std::string> DLCMetadata::CacheFileName(const std::string& dlcName, const std::string& variant) {
    const std::string key = dlcName + variant;
    // The joined text is checked, so a good name with a bad variant is refused too. "page-1" and
    // "-hd" give "page-1-hd.json"; there is no separator, so "page" and "-1-hd" give the same
    // file.
    if (!engine::BundleArchive::IsValidBundleName(key)) return base::Fail("not a content-pack name: " + key);
    return key + ".json";
}

base::Status DLCMetadata::PersistInDataPath(const std::string& dlcName, const std::string& variant) const {
    auto fileName = CacheFileName(dlcName, variant);
    if (!fileName) return base::Fail(fileName.Error());
    std::string path;
    try {
        // A throw becomes a failed status here, so the caller learns of a missing path through the
        // result.
        path = KLFile::GetPersistentFilePath(*fileName);
    } catch (const std::exception& e) {
        return base::Fail(e.what());
    }
    KLJson json = *this;
    // The record holds the download address, a credential: owner-only.
    return base::WriteFileAtomically(path, json.dump(), {.ownerOnly = true, .createFolders = true});
}

base::Status DLCMetadata::DeleteFromDataPath(const std::string& dlcName, const std::string& variant) {
    auto fileName = CacheFileName(dlcName, variant);
    if (!fileName) return base::Fail(fileName.Error());
    std::error_code ec;
    // With an error_code, removing a file that does not exist is no error, so a repeated delete
    // succeeds.
    std::filesystem::remove(KLFile::GetPersistentFilePath(*fileName), ec);
    if (ec) return base::Fail(ec.message());
    return {};
}

}  // namespace kl
