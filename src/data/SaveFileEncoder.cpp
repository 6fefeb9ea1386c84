/*
 * Turns a save in memory into one block of bytes and back. The block is the JSON header followed
 * directly by the files' bytes in FilesOrder, with no separators, so the sizes in the header are
 * the sole guide to where each file begins. Encode makes paths relative to the root directory and
 * Decode makes them absolute again. Decode finds the files by counting back from the end of the
 * block and requires the header to end where they start, apart from blanks.
 */
#include "data/SaveFileEncoder.h"

#include <cstring>
#include <filesystem>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "frame/ArgumentException.h"
#include "frame/InvalidOperationException.h"

namespace kl {
namespace {

namespace fs = std::filesystem;

constexpr const char* NOT_JSON = "The header is not in a valid json format";
constexpr const char* DAMAGED = "The save file is damaged or cut short: its header does not end where its files begin";

bool IsBlank(std::uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Works on the text of the path alone, so symbolic links are not resolved. "/data/a/../b/" becomes
// "/data/b", while "/" stays as it is.
std::string Normalised(const std::string& path) {
    fs::path p = fs::path(path);
    if (!p.is_absolute()) p = fs::absolute(p);
    std::string text = p.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

// Where the object that opens the bytes ends: the index after its closing brace, or none when
// the braces never balance. Strings (with escapes) are skipped whole.
std::optional<std::size_t> EndOfObject(std::span<const std::uint8_t> bytes, std::size_t start) {
    // Braces and brackets share one counter, so a mismatched pair can pass here; the JSON parser
    // then rejects it. For {"a":"}"}xyz the result is 9: the brace inside the string is not
    // counted.
    int depth = 0;
    bool inString = false;
    for (std::size_t i = start; i < bytes.size(); ++i) {
        const std::uint8_t c = bytes[i];
        if (inString) {
            // Skips the escaped character, so that an escaped quote does not end the string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '{' || c == '[')
            ++depth;
        else if (c == '}' || c == ']') {
            if (--depth == 0) return i + 1;
            if (depth < 0) return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace

SaveFileEncoder::SaveFileEncoder(const std::string& filesRootDirectory) : root_(Normalised(filesRootDirectory)) {}

// Compares whole path elements, not characters: under "/data", "/data/save/a.db" gives
// "save/a.db", but "/data2/a.db" gives an empty string. The root itself also gives an empty
// string, so callers treat empty as "not a file below the root".
std::string SaveFileEncoder::RelativeUnder(const std::string& path, const std::string& root) {
    const fs::path file(Normalised(path));
    const fs::path base(Normalised(root));
    auto f = file.begin();
    for (auto b = base.begin(); b != base.end(); ++b, ++f) {
        if (b->empty()) continue;  // a trailing separator's empty element
        if (f == file.end() || *f != *b) return {};
    }
    std::string relative;
    for (; f != file.end(); ++f) {
        if (f->empty()) continue;
        if (!relative.empty()) relative += '/';
        relative += f->string();
    }
    return relative;
}

bool SaveFileEncoder::IsPlainRelativePath(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.find('\0') != std::string_view::npos) return false;
    std::size_t start = 0;
    // The bound includes the size itself so that a trailing slash is caught: for "a/" the second
    // round starts at 2 and finds an empty segment.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view segment = path.substr(start, end - start);
        if (segment.empty() || segment == "." || segment == "..") return false;
        start = end + 1;
    }
    return true;
}

// Rewrites its argument: afterwards the save holds relative paths and the current format version.
// The argument checks all come before the first change, so a save they refuse is left as it was.
SaveFileBytes SaveFileEncoder::Encode(SaveFile& saveFile) {
    SaveFileHeader& header = saveFile.Header;
    if (saveFile.FilesInSave.empty()) throw ArgumentException("Cannot create a save with no files");
    if (header.CloudSaveID.empty()) throw ArgumentException("Save file must have a CloudSaveId");

    // The lists must describe exactly the files held, each once and with its real length, or the
    // bytes would not line up with the header.
    bool consistent =
        header.FilesOrder.size() == header.FileSizes.size() && header.FilesOrder.size() == saveFile.FilesInSave.size();
    // Equal counts are not enough: an order of a, a with sizes and files for a and b would pass
    // every look-up yet leave b out.
    std::unordered_set<std::string> seen;
    for (std::size_t i = 0; consistent && i < header.FilesOrder.size(); ++i) {
        const std::string& path = header.FilesOrder[i];
        auto file = saveFile.FilesInSave.find(path);
        auto size = header.FileSizes.find(path);
        consistent = seen.insert(path).second && file != saveFile.FilesInSave.end() && size != header.FileSizes.end() &&
                     size->second >= 0 && static_cast<std::size_t>(size->second) == file->second.size();
    }
    if (!consistent) throw ArgumentException("Inconsistent files lists");

    std::unordered_map<std::string, std::string> relative;
    for (const auto& [path, bytes] : saveFile.FilesInSave) {
        std::string below = RelativeUnder(path, root_);
        if (below.empty()) throw ArgumentException("All file paths must be under application directory: " + root_);
        relative.emplace(path, std::move(below));
    }
    // Different spellings can name one file: "/data/a" and "/data/./a" both become "a", and one
    // would displace the other below.
    std::unordered_set<std::string> distinct;
    for (const auto& [path, below] : relative) {
        if (!distinct.insert(below).second) throw ArgumentException("Inconsistent files lists");
    }
    if (header.GameEngine.empty()) throw ArgumentException("Engine provided is null");

    header.ArchiveFixtureVersion = ARCHIVE_ENCODE_VERSION;
    std::vector<std::string> order;
    SaveFileSizes sizes;
    std::map<std::string, SaveFileBytes> files;
    // Builds the relative lists aside, since the loop still looks up by the old paths. The file
    // bytes are moved, not copied.
    for (const std::string& path : header.FilesOrder) {
        const std::string& below = relative.at(path);
        order.push_back(below);
        sizes[below] = header.FileSizes.at(path);
        files.emplace(below, std::move(saveFile.FilesInSave.at(path)));
    }
    header.FilesOrder = std::move(order);
    header.FileSizes = std::move(sizes);
    saveFile.FilesInSave = std::move(files);

    // Must follow the rewriting above, so that the text carries the relative paths and the
    // version.
    KLJson json = header;
    const std::string text = json.dump();
    std::size_t total = text.size();
    for (const auto& [path, size] : header.FileSizes) total += static_cast<std::size_t>(size);
    SaveFileBytes bytes;
    bytes.reserve(total);
    bytes.insert(bytes.end(), text.begin(), text.end());
    // Goes by FilesOrder, because the map iterates in sorted order and Decode cuts the bytes in
    // header order.
    for (const std::string& path : header.FilesOrder) {
        const SaveFileBytes& file = saveFile.FilesInSave.at(path);
        bytes.insert(bytes.end(), file.begin(), file.end());
    }
    return bytes;
}

// Checks the header, then the layout, then each path, and throws at the first mismatch, so no
// partly filled save is returned.
SaveFile SaveFileEncoder::Decode(std::span<const std::uint8_t> contents) {
    std::size_t start = 0;
    while (start < contents.size() && IsBlank(contents[start])) ++start;
    static constexpr std::string_view NULL_TEXT = "null";
    if (contents.size() - start >= NULL_TEXT.size() &&
        std::memcmp(contents.data() + start, NULL_TEXT.data(), NULL_TEXT.size()) == 0) {
        throw ArgumentNullException("fileHeader");
    }
    if (start == contents.size() || contents[start] != '{') throw FormatException(NOT_JSON);
    // The end must be known before parsing, because the file bytes behind the header are not JSON.
    const std::optional<std::size_t> headerEnd = EndOfObject(contents, start);
    if (!headerEnd) throw FormatException(NOT_JSON);

    KLJson json;
    SaveFile save;
    SaveFileHeader& header = save.Header;
    try {
        json = KLJson::parse(contents.begin(), contents.begin() + static_cast<std::ptrdiff_t>(*headerEnd));
    } catch (const std::exception&) {
        // Keeps the parser's own error nested in the one reported.
        std::throw_with_nested(FormatException(NOT_JSON));
    }
    // Asked of the raw JSON because the conversion lets numbers and lists be absent; a missing
    // list must not pass for an empty one.
    if (auto order = json.find("order"); order == json.end() || order->is_null()) {
        throw ArgumentNullException("fileHeader.FilesOrder");
    }
    if (auto sizes = json.find("sizes"); sizes == json.end() || sizes->is_null()) {
        throw ArgumentNullException("fileHeader.FileSizes");
    }
    try {
        header = json.get<SaveFileHeader>();
    } catch (const std::exception&) {
        std::throw_with_nested(FormatException(NOT_JSON));
    }
    // Older versions are accepted and read in the same way.
    if (header.ArchiveFixtureVersion > ARCHIVE_ENCODE_VERSION) {
        throw FormatException("The save file's format version " + std::to_string(header.ArchiveFixtureVersion) +
                              " is newer than this build reads (" + std::to_string(ARCHIVE_ENCODE_VERSION) + ")");
    }
    if (header.FilesOrder.size() != header.FileSizes.size()) throw FormatException("Inconsistent sizes in file lists");

    // Summed in 64 bits, as several int32 sizes can exceed 32 bits. None is negative here, since
    // reading the header refuses that.
    std::uint64_t total = 0;
    for (const auto& [path, size] : header.FileSizes) total += static_cast<std::uint64_t>(size);
    if (total > contents.size()) throw EndOfStreamException("Save file ended unexpectedly");
    // With 100 bytes and sizes 30 and 50, the files start at 20. A header ending at 18 then needs
    // blanks at 18 and 19; one ending at 21 would overlap the files. A block cut short shifts this
    // start back into the header and is caught the same way.
    const std::size_t filesStart = contents.size() - static_cast<std::size_t>(total);
    if (*headerEnd > filesStart) throw FormatException(DAMAGED);
    for (std::size_t i = *headerEnd; i < filesStart; ++i) {
        if (!IsBlank(contents[i])) throw FormatException(DAMAGED);
    }

    // The keys are views into header.FileSizes, which must stay untouched until the loop is done.
    std::unordered_map<std::string_view, std::int32_t> sizeOf;
    for (const auto& [path, size] : header.FileSizes) sizeOf.emplace(path, size);
    std::vector<std::string> order;
    SaveFileSizes sizes;
    std::size_t offset = filesStart;
    for (const std::string& path : header.FilesOrder) {
        auto size = sizeOf.find(path);
        if (size == sizeOf.end()) throw FormatException("Inconsistent files in lists");
        if (!IsPlainRelativePath(path)) throw FormatException("Save file path is not a plain relative path: " + path);
        std::string absolute = root_ + "/" + path;
        // The path must survive the round trip unchanged, so that it has one spelling and encoding
        // it again gives the same text.
        if (RelativeUnder(absolute, root_) != path) {
            throw FormatException("Save file path is not under the data folder: " + path);
        }
        // A path listed twice would take a second slice of bytes and leave another file without
        // its own.
        if (save.FilesInSave.contains(absolute)) throw FormatException("Inconsistent files in lists");
        const auto length = static_cast<std::size_t>(size->second);
        if (length > contents.size() - offset) throw EndOfStreamException("Save file ended unexpectedly");
        auto begin = contents.begin() + static_cast<std::ptrdiff_t>(offset);
        save.FilesInSave.emplace(absolute, SaveFileBytes(begin, begin + static_cast<std::ptrdiff_t>(length)));
        offset += length;
        order.push_back(absolute);
        sizes[absolute] = size->second;
    }
    // Replaced only now, because the loop iterates over the old order. From here on the lists and
    // the file map share the same absolute keys.
    header.FilesOrder = std::move(order);
    header.FileSizes = std::move(sizes);
    return save;
}

}  // namespace kl
