#pragma once
// The content-pack metadata record, as the server sends it and the cache keeps it:
//   {"dlc_name": "page-1", "url": "https://.../page-1?v=...", "content_type": "...",
//    "content_id": "<32 hex digits>", "dlc_size": 40960, "raw_size": 40,
//    "integrity": "<CRC-32 as unsigned decimal>", "integrity_algorithm": "crc32"}
//
// A record is invalid when a member is missing or empty, a size is not above 0, content_id is
// not a 128-bit hexadecimal hash, or integrity is not the decimal text of an unsigned 32-bit
// number: such a record is never used.

#include <cstdint>
#include <optional>
#include <string>

#include "data/KLJson.h"
#include "platform/base/Result.h"
#include "platform/engine/bundles/Hash128.h"

namespace kl {

class DLCMetadata {
public:
    std::string DlcName;
    std::string Url;
    std::string ContentType;
    std::string ContentId;
    std::int64_t DlcSize = 0;
    std::int64_t RawSize = 0;
    std::string Integrity;
    std::string IntegrityAlgorithm;

    bool IsInvalid() const { return ContentInfoIsInvalid() || DlcInfoIsInvalid() || IntegrityInfoIsInvalid(); }
    bool ContentInfoIsInvalid() const;
    bool DlcInfoIsInvalid() const;
    bool IntegrityInfoIsInvalid() const;

    // The version key (content_id) and check value (integrity); nullopt when unreadable.
    std::optional<engine::Hash128> Version() const;
    std::optional<std::uint32_t> Crc() const;

    // "[DLCMetadata: dlc_name=..., url=<hidden>, ...]": the download address is a credential and
    // never reaches a log.
    std::string ToString() const;

    // The cached copy's file name: the requested pack name and variant (never server text),
    // followed by ".json"; an error for names outside A-Z a-z 0-9 _ . - (or starting with '.').
    static base::Result<std::string> CacheFileName(const std::string& dlcName, const std::string& variant);
    // Writes the record as compact JSON to the cached copy of that pack (store sub-folder of the
    // persistent data folder), atomically and owner-only.
    base::Status PersistInDataPath(const std::string& dlcName, const std::string& variant) const;
    static base::Status DeleteFromDataPath(const std::string& dlcName, const std::string& variant);
};

void to_json(KLJson& json, const DLCMetadata& metadata);
// Throws when a member is missing or of another type.
void from_json(const KLJson& json, DLCMetadata& metadata);

}  // namespace kl
