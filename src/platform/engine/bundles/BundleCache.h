#pragma once
// The versioned download cache's storage: each downloaded bundle file is kept by its address
// and its 128-bit version, so that a version is downloaded once and then read from the device.
//
//   <root>/<32 hex digits: SHA-256 of the address, first 16 bytes>/<version, 32 hex digits>/bundle
//
// The root is "BundleCache" in the persistent data folder unless set. Neither the address nor
// the version text become file names (the address is hashed, the version is parsed first), and
// addresses are never logged. Files arrive through BundleDownloadRequest, which writes them to a
// temporary file, checks them and renames them into place. Main thread.

#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/engine/bundles/Hash128.h"

namespace engine {

class BundleCache {
public:
    static constexpr const char* FOLDER_NAME = "BundleCache";
    static constexpr const char* FILE_NAME = "bundle";

    static std::filesystem::path RootFolder();
    // An empty path goes back to the default.
    static void SetRootFolder(std::filesystem::path folder);

    // Where a version of an address is kept (whether or not it is there).
    static std::filesystem::path FileOf(std::string_view url, Hash128 version);

    static bool IsVersionCached(std::string_view url, Hash128 version);
    // The versions kept for an address, in no particular order.
    static std::vector<Hash128> GetCachedVersions(std::string_view url);
    // True when that version was there and is gone now.
    static bool ClearCachedVersion(std::string_view url, Hash128 version);
    // Every version of the address but `keep`; how many went.
    static int ClearOtherCachedVersions(std::string_view url, Hash128 keep);
    // Everything; true when the cache is empty afterwards.
    static bool ClearCache();
};

}  // namespace engine
