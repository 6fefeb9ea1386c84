/*
 * Joins and splits paths, reads whole files as UTF-8 text, converts letter case and writes log
 * lines, with no state kept between calls. Paths are treated as plain text cut at '/'; only
 * CreateFolderStructure and ReadTextFile go to the disk. The case helpers build on one another:
 * SnakeToCamelCase cuts at underscores and hands the pieces to ConcatenateAsCamelCase, which
 * passes each piece after the first through ToUpperFirst.
 */
#include "frame/Utils.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <sstream>
#include <system_error>

#include "frame/Extensions.h"
#include "frame/KLDebug.h"
#include "frame/TryParseWithDefault.h"
#include "platform/base/StringUtils.h"

namespace kl {
namespace {

// The lead byte tells the length and each further byte carries six bits: 0x20AC becomes E2 82 AC.
// Surrogates are not tested here, so the caller must replace them first.
void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Expects the bytes after the byte-order mark. An odd last byte is dropped, because the loop needs
// two bytes for a unit.
std::string FromUtf16(std::string_view bytes, bool bigEndian) {
    std::string out;
    auto unit = [&](size_t i) -> uint32_t {
        auto b0 = static_cast<unsigned char>(bytes[i]);
        auto b1 = static_cast<unsigned char>(bytes[i + 1]);
        return bigEndian ? (b0 << 8 | b1) : (b1 << 8 | b0);
    };
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        uint32_t u = unit(i);
        // A high surrogate needs a whole second unit behind it; the i + 3 test keeps that read
        // inside the text.
        if (u >= 0xD800 && u < 0xDC00 && i + 3 < bytes.size()) {
            uint32_t low = unit(i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step then passes
                // over the low half.
                AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        // A surrogate without its partner becomes the replacement character U+FFFD. The unit after
        // it is not consumed and is decoded in its own right.
        AppendUtf8(out, (u >= 0xD800 && u < 0xE000) ? 0xFFFD : u);
    }
    return out;
}

}  // namespace

std::string Utils::MergePath(std::string_view path1, std::string_view path2) {
    // Only the views shrink, and by one separator at most: "a//" and "b" give "a//b". An empty
    // path1 gives a rooted result, "/b".
    if (!path1.empty() && path1.back() == '/') path1.remove_suffix(1);
    if (!path2.empty() && path2.front() == '/') path2.remove_prefix(1);
    std::string out(path1);
    out += '/';
    out += path2;
    return out;
}

std::string Utils::CombinePath(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& part : parts) {
        if (part.empty()) continue;
        // Empty parts are skipped, so the first part with text starts the result. {"a", "b", "/c",
        // "d"} gives "/c/d".
        if (part.front() == '/' || out.empty()) {
            out = part;
        } else {
            if (out.back() != '/') out += '/';
            out += part;
        }
    }
    return out;
}

std::string Utils::CombinePath(std::initializer_list<std::string_view> parts) {
    std::vector<std::string> copy;
    for (std::string_view p : parts) copy.emplace_back(p);
    return CombinePath(copy);
}

std::optional<std::string> Utils::CombineSafePath(std::string_view base, std::initializer_list<std::string_view> parts) {
    std::string out(base);
    for (std::string_view part : parts) {
        // Each part is tested before it is appended, and one refusal discards the whole result.
        // The base itself is not tested.
        if (!Extensions::IsSafeRelativePath(part)) return std::nullopt;
        if (!out.empty() && out.back() != '/') out += '/';
        out += part;
    }
    return out;
}

std::string Utils::GetParentFolder(std::string_view folderPath) {
    std::vector<std::string_view> segments;
    size_t start = 0;
    while (true) {
        size_t end = folderPath.find('/', start);
        if (end == std::string_view::npos) {
            segments.push_back(folderPath.substr(start));
            break;
        }
        segments.push_back(folderPath.substr(start, end - start));
        start = end + 1;
    }
    // Without a '/' there is a single segment and so no parent.
    if (segments.size() < 2) return {};
    std::string out;
    // Joins everything but the last segment, with no separator at the end. "a/b/" splits into "a",
    // "b" and "", giving "a/b"; "/a" splits into "" and "a", giving "".
    for (size_t i = 0; i + 2 < segments.size(); ++i) {
        out += segments[i];
        out += '/';
    }
    out += segments[segments.size() - 2];
    return out;
}

bool Utils::CreateFolderStructure(std::string_view folderPath) {
    if (folderPath.empty()) return false;
    std::error_code ec;
    // The error_code overload reports a file system failure through ec instead of throwing.
    std::filesystem::create_directories(std::filesystem::path(std::string(folderPath)), ec);
    // create_directories returns false for a folder that was already there, so its result is
    // ignored and the folder is looked up instead. An existing folder counts as success.
    return !ec && std::filesystem::is_directory(std::filesystem::path(std::string(folderPath)), ec);
}

std::optional<std::string> Utils::ReadTextFile(const std::string& path) {
    // Binary mode keeps line ends and mark bytes as they are on disk.
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return bytes.substr(3);
    if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') return FromUtf16(std::string_view(bytes).substr(2), false);
    if (bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF') return FromUtf16(std::string_view(bytes).substr(2), true);
    // Without a mark the bytes are returned as they are, with no check that they form valid UTF-8.
    return bytes;
}

std::string Utils::GetPathRelativeToAssets(std::string_view fullPath) {
    WriteInfo(std::string(fullPath));
    std::vector<std::string_view> segments;
    size_t start = 0;
    // The <= lets a trailing '/' yield a last empty segment, so joining the segments again
    // restores that slash. The loop ends because start becomes size + 1 after the last one.
    while (start <= fullPath.size()) {
        size_t end = fullPath.find('/', start);
        if (end == std::string_view::npos) end = fullPath.size();
        segments.push_back(fullPath.substr(start, end - start));
        start = end + 1;
    }
    size_t assets = 0;
    // The match is exact in case and covers a whole segment: "MyAssets" does not count. The first
    // match wins.
    while (assets < segments.size() && segments[assets] != "Assets") {
        WriteInfo(std::string(segments[assets]));
        ++assets;
    }
    if (assets == segments.size()) return std::string(fullPath);
    std::string out;
    for (size_t i = assets; i < segments.size(); ++i) {
        if (i > assets) out += '/';
        out += segments[i];
    }
    return out;
}

std::string Utils::ToUpperFirst(std::string_view text) {
    if (text.empty()) return {};
    // The whole text is lowered before its first character is raised, so "pACK" gives "Pack".
    std::string out = base::ToLower(text);
    out[0] = base::ToUpperAscii(out[0]);
    return out;
}

std::string Utils::ConcatenateAsCamelCase(const std::vector<std::string>& texts) {
    if (texts.empty()) {
        KLDebug::LogError("[KL] [Utils] - ConcatenateAsCameCase: empty stringArray");
        return {};
    }
    std::string out = base::ToLower(texts[0]);
    for (size_t i = 1; i < texts.size(); ++i) out += ToUpperFirst(texts[i]);
    return out;
}

// Leading or doubled underscores produce empty pieces, which add nothing but still hold a
// position: "_pack_id" gives "PackId", since the empty piece takes the lower-case first place.
std::string Utils::SnakeToCamelCase(std::string_view text) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t end = text.find('_', start);
        if (end == std::string_view::npos) {
            parts.emplace_back(text.substr(start));
            break;
        }
        parts.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return ConcatenateAsCamelCase(parts);
}

float Utils::ParseFloatString(std::string_view text, float defaultValue) {
    return TryParseWithDefault::ToSingle(text, defaultValue);
}

void Utils::DebugLog(std::initializer_list<FormatArg> values) {
    std::string format;
    // Builds one numbered placeholder per value: two values give "{0} {1} ".
    for (size_t i = 0; i < values.size(); ++i) format += "{" + std::to_string(i) + "} ";
    WriteInfo(Extensions::GetFormattedMessage(format, std::span<const FormatArg>(values.begin(), values.size())));
}

void Utils::WriteInfo(const std::string& text) { KLDebug::Log(text); }

}  // namespace kl
