/*
 * Maps an address and version to a file path under the cache root, and lists or deletes what is
 * stored there. The folders on disk are the sole record: no index is kept, so each query reads the
 * file system. File system errors are taken through error codes and show up as false or as a
 * shorter list.
 */
#include "platform/engine/bundles/BundleCache.h"

#include <openssl/evp.h>

#include <string>

#include "platform/engine/Application.h"

namespace engine {
namespace {

std::filesystem::path g_root;

std::string AddressFolder(std::string_view url) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(url.data(), url.size(), digest, &length, EVP_sha256(), nullptr);
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string out;
    // Each byte gives two digits, high half first, so 0xA7 becomes "a7" and 16 bytes become 32
    // characters.
    for (unsigned int i = 0; i < 16 && i < length; ++i) {
        out += DIGITS[digest[i] >> 4];
        out += DIGITS[digest[i] & 0xF];
    }
    return out;
}

}  // namespace

std::filesystem::path BundleCache::RootFolder() {
    if (!g_root.empty()) return g_root;
    return std::filesystem::path(Application::persistentDataPath()) / FOLDER_NAME;
}

void BundleCache::SetRootFolder(std::filesystem::path folder) { g_root = std::move(folder); }

std::filesystem::path BundleCache::FileOf(std::string_view url, Hash128 version) {
    return RootFolder() / AddressFolder(url) / version.ToString() / FILE_NAME;
}

bool BundleCache::IsVersionCached(std::string_view url, Hash128 version) {
    if (!version.isValid()) return false;
    std::error_code ec;
    return std::filesystem::is_regular_file(FileOf(url, version), ec);
}

std::vector<Hash128> BundleCache::GetCachedVersions(std::string_view url) {
    std::vector<Hash128> versions;
    std::error_code ec;
    // An address with no folder sets ec at once, so the loop is skipped and the list is empty.
    for (auto it = std::filesystem::directory_iterator(RootFolder() / AddressFolder(url), ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        // Folders whose names do not parse as a version, or that lack the bundle file, are passed
        // over.
        auto version = Hash128::TryParse(it->path().filename().string());
        std::error_code fileError;
        if (version && std::filesystem::is_regular_file(it->path() / FILE_NAME, fileError)) versions.push_back(*version);
    }
    return versions;
}

bool BundleCache::ClearCachedVersion(std::string_view url, Hash128 version) {
    if (!version.isValid()) return false;
    std::error_code ec;
    bool was = std::filesystem::is_regular_file(FileOf(url, version), ec);
    // Removes the whole version folder, along with anything else in it. A missing folder is no
    // error here, so the earlier check decides whether something was there.
    std::filesystem::remove_all(FileOf(url, version).parent_path(), ec);
    return was && !ec;
}

int BundleCache::ClearOtherCachedVersions(std::string_view url, Hash128 keep) {
    int removed = 0;
    // The versions are collected before the first removal, so no folder is deleted while it is
    // being iterated.
    for (Hash128 version : GetCachedVersions(url)) {
        if (version != keep && ClearCachedVersion(url, version)) ++removed;
    }
    return removed;
}

bool BundleCache::ClearCache() {
    std::error_code ec;
    // A root that does not exist is no error, so clearing an absent cache returns true.
    std::filesystem::remove_all(RootFolder(), ec);
    return !ec;
}

}  // namespace engine
