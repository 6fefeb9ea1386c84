/*
 * Wraps OpenSSL and zlib for random tokens, text encodings, hashes and comparison. The functions
 * keep no state between calls. Failures are reported in two ways: random bytes, SHA-256 and HMAC
 * throw, because their callers have no usable result without them, while decoding and file hashing
 * return nullopt for input that may simply be bad or absent.
 */
#include "Crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <zlib.h>

#include <fstream>
#include <memory>
#include <stdexcept>
#include <vector>

namespace studio {
namespace {

constexpr char BASE64URL[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// The inverse of the table above. Anything outside it gives -1, including the '=' used for padding
// elsewhere.
int Base64UrlValue(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
}

}  // namespace

// Throws when the generator fails, so a caller never gets the zero-filled buffer as if it were
// random. A count of zero gives an empty string without asking the generator.
std::string Crypto::RandomBytes(size_t count) {
    std::string out(count, '\0');
    if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1) {
        throw std::runtime_error("no random bytes available");
    }
    return out;
}

std::string Crypto::RandomToken(size_t bytes) { return Base64UrlEncode(RandomBytes(bytes)); }

// Bytes of 248 and above are dropped, so one batch may yield too few characters; the outer loop
// then fetches another. The size test inside keeps a later batch from running past length.
std::string Crypto::RandomId(size_t length) {
    static constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string out;
    out.reserve(length);
    while (out.size() < length) {
        for (unsigned char b : RandomBytes(length)) {
            // 248 = 4 * 62: rejecting the rest keeps every character equally likely.
            if (b < 248 && out.size() < length) out.push_back(ALPHABET[b % 62]);
        }
    }
    return out;
}

// Every 3 bytes become 4 characters. A remainder of 1 byte gives 2 characters and one of 2 bytes
// gives 3, with no padding. For example "M" (77) splits into 19 and 16, which is "TQ".
std::string Crypto::Base64UrlEncode(std::string_view data) {
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < data.size(); i += 3) {
        uint32_t v = (uint32_t(uint8_t(data[i])) << 16) | (uint32_t(uint8_t(data[i + 1])) << 8) | uint8_t(data[i + 2]);
        out += BASE64URL[(v >> 18) & 63];
        out += BASE64URL[(v >> 12) & 63];
        out += BASE64URL[(v >> 6) & 63];
        out += BASE64URL[v & 63];
    }
    if (i + 1 == data.size()) {
        uint32_t v = uint32_t(uint8_t(data[i])) << 16;
        out += BASE64URL[(v >> 18) & 63];
        out += BASE64URL[(v >> 12) & 63];
    } else if (i + 2 == data.size()) {
        uint32_t v = (uint32_t(uint8_t(data[i])) << 16) | (uint32_t(uint8_t(data[i + 1])) << 8);
        out += BASE64URL[(v >> 18) & 63];
        out += BASE64URL[(v >> 12) & 63];
        out += BASE64URL[(v >> 6) & 63];
    }
    return out;
}

std::optional<std::string> Crypto::Base64UrlDecode(std::string_view text) {
    // A single left-over character carries only 6 bits, too few for a byte, so no encoding has
    // this length.
    if (text.size() % 4 == 1) return std::nullopt;
    std::string out;
    out.reserve(text.size() * 3 / 4);
    uint32_t buffer = 0;
    int bits = 0;
    for (char c : text) {
        int v = Base64UrlValue(c);
        if (v < 0) return std::nullopt;
        // Old bits drop off the top of the 32-bit buffer without harm: at most 12 bits are still
        // needed at this point. For "TQ" the buffer becomes 1232; shifting out 4 bits gives 77,
        // and the 4 bits left are zero. "TR" leaves a 1 and is refused.
        buffer = (buffer << 6) | uint32_t(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(char((buffer >> bits) & 0xFF));
        }
    }
    // Leftover bits must be zero, so that each value has exactly one text.
    if (bits > 0 && (buffer & ((1u << bits) - 1)) != 0) return std::nullopt;
    return out;
}

std::string Crypto::Hex(std::string_view bytes) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // Taking each byte as unsigned keeps b >> 4 within 0 to 15; a negative char would index
    // outside the table.
    for (unsigned char b : bytes) {
        out += DIGITS[b >> 4];
        out += DIGITS[b & 15];
    }
    return out;
}

std::string Crypto::Sha256Hex(std::string_view data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("sha256 failed");
    }
    return Hex(std::string_view(reinterpret_cast<char*>(digest), length));
}

// Returns the 32 raw bytes, not hex, so the result needs encoding before it goes into text.
std::string Crypto::HmacSha256(std::string_view key, std::string_view data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
             data.size(), digest, &length) == nullptr) {
        throw std::runtime_error("hmac failed");
    }
    return std::string(reinterpret_cast<char*>(digest), length);
}

// Different lengths return at once; only the comparison of contents takes the same time wherever
// the first difference lies.
bool Crypto::ConstantTimeEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// Reads the file once in 64 KiB blocks and feeds each to both checksums, so memory use does not
// grow with the file. An empty file is valid and gives size 0.
std::optional<FileDigest> Crypto::DigestFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // The smart pointer frees the context on every early return below.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md5(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!md5 || EVP_DigestInit_ex(md5.get(), EVP_md5(), nullptr) != 1) return std::nullopt;
    FileDigest digest;
    uLong crc = crc32(0L, Z_NULL, 0);
    std::vector<char> buffer(1 << 16);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        // The last block is usually short and puts the stream into a failed state, yet its bytes
        // are in the buffer. Hence gcount decides here, not the stream state.
        auto got = in.gcount();
        if (got <= 0) break;
        crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<uInt>(got));
        if (EVP_DigestUpdate(md5.get(), buffer.data(), static_cast<size_t>(got)) != 1) return std::nullopt;
        digest.size += static_cast<uint64_t>(got);
    }
    // Tells a real read error from the normal end of file, so a partly read file gives no digest.
    if (in.bad()) return std::nullopt;
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(md5.get(), out, &length) != 1) return std::nullopt;
    digest.crc32 = static_cast<uint32_t>(crc);
    digest.md5Hex = Hex(std::string_view(reinterpret_cast<char*>(out), length));
    return digest;
}

}  // namespace studio
