#pragma once
// Hashing, signing and random values for tokens and file checks (OpenSSL and zlib underneath).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace studio {

struct FileDigest {
    uint64_t size = 0;
    uint32_t crc32 = 0;
    std::string md5Hex;  // 32 lower-case hex digits
};

class Crypto {
public:
    // Cryptographically strong bytes; throws when the system has none to give.
    static std::string RandomBytes(size_t count);
    // base64url text of that many random bytes: opaque tokens.
    static std::string RandomToken(size_t bytes = 32);
    // Letters and digits only, for user ids.
    static std::string RandomId(size_t length);
    static std::string Base64UrlEncode(std::string_view data);
    static std::optional<std::string> Base64UrlDecode(std::string_view text);
    static std::string Sha256Hex(std::string_view data);
    static std::string HmacSha256(std::string_view key, std::string_view data);
    static bool ConstantTimeEquals(std::string_view a, std::string_view b);
    static std::string Hex(std::string_view bytes);
    // Reads the whole file; none when it cannot be read.
    static std::optional<FileDigest> DigestFile(const std::string& path);
};

}  // namespace studio
