/*
 * Signs and checks JSON tokens and short texts with HMAC-SHA256 under one secret key. Load gets
 * the key from a named file or from signing.key in the data folder, which it creates on first use,
 * so that tokens stay valid over a restart. Sign and Verify handle tokens in the JWT form,
 * SignText and CheckText bare signatures bound to a purpose.
 */
#include "TokenSigner.h"

#include "Crypto.h"
#include "Log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace studio {
namespace {

constexpr size_t MIN_KEY_BYTES = 32;
constexpr size_t MAX_TOKEN_LENGTH = 8192;
// Encoded once, because Sign puts it in front of each token and Verify demands exactly this text.
const std::string HEADER = Crypto::Base64UrlEncode(R"({"alg":"HS256","typ":"JWT"})");

// Line ends at the end are dropped, so a file that CreateKeyFile wrote with "\n" gives back the
// same key. Spaces are kept and count as part of the key.
std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read signing key file " + path);
    std::ostringstream text;
    text << in.rdbuf();
    std::string key = text.str();
    while (!key.empty() && (key.back() == '\n' || key.back() == '\r')) key.pop_back();
    return key;
}

std::string CreateKeyFile(const std::string& path) {
    // The key is the hex text itself, 64 characters for 32 random bytes, and is not decoded before
    // use.
    std::string key = Crypto::Hex(Crypto::RandomBytes(32));
    // O_EXCL lets only one of several starting processes create the file; the others read what
    // that one wrote.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST) return ReadWhole(path);  // another process made it first
        throw std::runtime_error("cannot create signing key file " + path + ": " + std::strerror(errno));
    }
    std::string text = key + "\n";
    // A short write counts as a failure, since a cut key would differ from the one returned here.
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ok = (::fsync(fd) == 0) && ok;
    ::close(fd);
    if (!ok) throw std::runtime_error("cannot write signing key file " + path);
    return key;
}

}  // namespace

TokenSigner::TokenSigner(std::string key) : key_(std::move(key)) {
    // Measured after the line ends were dropped, so an empty key file is refused here.
    if (key_.size() < MIN_KEY_BYTES) throw std::runtime_error("signing key is shorter than 32 bytes");
}

TokenSigner TokenSigner::Load(const std::string& keyFile, const std::string& dataDir) {
    // A file named by the caller must exist; it is neither created nor are its permissions
    // changed.
    if (!keyFile.empty()) return TokenSigner(ReadWhole(keyFile));
    std::string path = dataDir + "/signing.key";
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        // The mask covers the group's and others' bits: 0644 leaves 044 and is tightened, 0600
        // leaves 0.
        if ((info.st_mode & 077) != 0) {
            Log::Warning("signing key file was readable by others; restricting it to its owner");
            ::chmod(path.c_str(), 0600);
        }
        return TokenSigner(ReadWhole(path));
    }
    return TokenSigner(CreateKeyFile(path));
}

std::string TokenSigner::Sign(const nlohmann::json& payload) const {
    std::string body = HEADER + "." + Crypto::Base64UrlEncode(payload.dump());
    // The signature covers header, dot and payload as encoded, so a change to either part breaks
    // it.
    return body + "." + Crypto::Base64UrlEncode(Crypto::HmacSha256(key_, body));
}

// The signature is checked before the payload is decoded or parsed. Claims such as an expiry time
// are not looked at, so the caller has to check them.
std::optional<nlohmann::json> TokenSigner::Verify(std::string_view token) const {
    if (token.empty() || token.size() > MAX_TOKEN_LENGTH) return std::nullopt;
    auto first = token.find('.');
    auto last = token.rfind('.');
    // Two different dots are needed: "a.b" has the same first and last dot and is refused.
    if (first == std::string_view::npos || first == last) return std::nullopt;
    std::string_view body = token.substr(0, last);
    auto signature = Crypto::Base64UrlDecode(token.substr(last + 1));
    if (!signature) return std::nullopt;
    if (!Crypto::ConstantTimeEquals(*signature, Crypto::HmacSha256(key_, body))) return std::nullopt;
    // An exact match means the token cannot choose another algorithm.
    if (token.substr(0, first) != HEADER) return std::nullopt;
    auto payloadText = Crypto::Base64UrlDecode(token.substr(first + 1, last - first - 1));
    if (!payloadText) return std::nullopt;
    auto payload = nlohmann::json::parse(*payloadText, nullptr, false);
    if (payload.is_discarded() || !payload.is_object()) return std::nullopt;
    return payload;
}

// The line break keeps purpose and text apart, so a purpose must not contain one: "a" with "b\nc"
// and "a\nb" with "c" would give the same data.
std::string TokenSigner::SignText(std::string_view purpose, std::string_view text) const {
    std::string data(purpose);
    data += '\n';
    data += text;
    return Crypto::Base64UrlEncode(Crypto::HmacSha256(key_, data));
}

bool TokenSigner::CheckText(std::string_view purpose, std::string_view text, std::string_view signature) const {
    return Crypto::ConstantTimeEquals(SignText(purpose, text), signature);
}

}  // namespace studio
