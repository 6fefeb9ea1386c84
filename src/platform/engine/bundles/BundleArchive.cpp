/*
 * Reads and writes bundles, which are gzip-compressed tar archives holding one JSON index and the
 * files it lists. Reading goes from raw bytes through the size and CRC tests, decompression and
 * the tar walk to a comparison of members with the index, and contents are returned only when all
 * of it agrees. On the writing side, BundleWriter collects entries and files, and Finish turns
 * them into an index and then an archive in memory. CheckEntry and CheckIndex serve both
 * directions, so a change to them alters what can be written as well as what can be read. Reading
 * reports problems as results, while the writer mostly throws.
 */
#include "platform/engine/bundles/BundleArchive.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <set>
#include <stdexcept>
#include <utility>

#include "platform/base/AtomicFile.h"
#include "platform/engine/bundles/Crc32.h"

#include <zlib.h>

namespace engine {
namespace {

using base::Fail;

// Texts from a damaged file go into error messages: keep them short and printable.
std::string Printable(std::string_view text) {
    std::string out;
    // Bytes from 0x80 up become '?' whether char is signed or not: they are either negative or
    // above 0x7e. A text of 70 bytes gives 64 characters and the dots.
    for (char c : text.substr(0, 64)) out += (c >= 0x20 && c < 0x7f) ? c : '?';
    if (text.size() > 64) out += "...";
    return out;
}

bool IsPrintableName(std::string_view text) {
    if (text.empty() || text.size() > 255) return false;
    // Taken as unsigned so that bytes from 0x80 up, as in UTF-8 names, pass; only control
    // characters and DEL are refused. Messages therefore still need Printable.
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) return false;
    }
    return true;
}

bool IsTypeName(std::string_view text) {
    if (text.empty() || text.size() > 128) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        bool other = (c >= '0' && c <= '9') || c == '.';
        // Digits and dots are allowed after the first character only: "A.B2" passes, "2A" and ".A"
        // do not.
        if (!letter && (i == 0 || !other)) return false;
    }
    return true;
}

// These two types name a builder instead of a file; CheckEntry lets no entry have both.
bool IsBuilderType(std::string_view type) { return type == BundleArchive::SCENE_TYPE || type == BundleArchive::TEMPLATE_TYPE; }

base::Status CheckEntry(const nlohmann::json& entry, const nlohmann::json& files) {
    // Each field is tested for presence and type before its text is taken, because get_ref throws
    // on a value of another type.
    if (!entry.is_object()) return Fail("an entry is not an object");
    auto name = entry.find("name");
    auto type = entry.find("type");
    if (name == entry.end() || !name->is_string() || !IsPrintableName(name->get_ref<const std::string&>())) {
        return Fail("an entry has no valid name");
    }
    const std::string& entryName = name->get_ref<const std::string&>();
    if (type == entry.end() || !type->is_string() || !IsTypeName(type->get_ref<const std::string&>())) {
        return Fail("entry '" + Printable(entryName) + "' has no valid type");
    }
    const std::string& entryType = type->get_ref<const std::string&>();
    auto file = entry.find("file");
    auto builder = entry.find("builder");
    if (IsBuilderType(entryType)) {
        if (builder == entry.end() || !builder->is_string() || !IsPrintableName(builder->get_ref<const std::string&>())) {
            return Fail("entry '" + Printable(entryName) + "' names no valid builder");
        }
        if (file != entry.end()) return Fail("entry '" + Printable(entryName) + "' is built in code and cannot name a file");
        return {};
    }
    if (builder != entry.end()) return Fail("entry '" + Printable(entryName) + "' is an asset and cannot name a builder");
    if (file == entry.end() || !file->is_string() || !BundleArchive::IsValidFilePath(file->get_ref<const std::string&>())) {
        return Fail("entry '" + Printable(entryName) + "' names no valid file");
    }
    // Only the key is looked up, never its value, which lets AddEntry pass an object with a null
    // placeholder.
    if (!files.contains(file->get_ref<const std::string&>())) {
        return Fail("entry '" + Printable(entryName) + "' names a file the bundle does not list");
    }
    return {};
}

// The tar stream inside the gzip layer. zlib checks the gzip trailer's CRC-32 and length,
// which libarchive's gzip reader does not, so that a damaged index never reads as another one.
// Data after the gzip member is refused too.
base::Result<std::vector<std::uint8_t>> Inflate(std::span<const std::uint8_t> bytes) {
    // The extra 64 MiB leave room for what tar adds around the contents, such as headers and block
    // padding.
    constexpr std::uint64_t MAX_TAR_BYTES = BundleArchive::MAX_CONTENT_BYTES + (64ull << 20);
    // A gzip member has at least a 10-byte header and an 8-byte trailer, hence 18; 1f 8b is the
    // gzip signature.
    if (bytes.size() < 18 || bytes[0] != 0x1f || bytes[1] != 0x8b) return Fail("not a bundle archive");
    z_stream z{};
    // Adding 16 to the window bits makes zlib expect a gzip wrapper and check its trailer, instead
    // of a zlib one.
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return Fail("cannot decompress");
    std::vector<std::uint8_t> out;
    // The cast only satisfies zlib's non-const pointer type; inflate does not write to its input.
    z.next_in = const_cast<Bytef*>(bytes.data());
    z.avail_in = static_cast<uInt>(std::min<std::size_t>(bytes.size(), BundleArchive::MAX_FILE_BYTES));
    std::uint8_t buffer[64 * 1024];
    int status = Z_OK;
    while (status == Z_OK) {
        z.next_out = buffer;
        z.avail_out = sizeof(buffer);
        status = inflate(&z, Z_NO_FLUSH);
        // Appended before the status is looked at, since the call that returns Z_STREAM_END may
        // also deliver the last bytes.
        out.insert(out.end(), buffer, buffer + (sizeof(buffer) - z.avail_out));
        // Tested after each chunk, so a small input that expands enormously is stopped at most 64
        // KiB past the limit.
        if (out.size() > MAX_TAR_BYTES) {
            inflateEnd(&z);
            return Fail("the archive holds more than a bundle may");
        }
        if (status == Z_BUF_ERROR && z.avail_in == 0) break;  // the input ended early
    }
    // Zero bytes after the member are block padding that archive writers may add.
    const bool padding = std::all_of(z.next_in, z.next_in + z.avail_in, [](Bytef b) { return b == 0; });
    // After Z_STREAM_END, next_in stands at the first byte behind the gzip member, so the padding
    // test sees exactly what follows it.
    const bool complete = status == Z_STREAM_END && padding;
    const bool trailing = status == Z_STREAM_END && !padding;
    const std::string message = z.msg != nullptr ? Printable(z.msg) : "the compressed data is damaged";
    inflateEnd(&z);
    if (complete) return out;
    if (trailing) return Fail("corrupt archive: data after its end");
    // The output buffer is renewed for each call, so a lack of progress here means that the input
    // ran out.
    if (status == Z_BUF_ERROR || status == Z_OK) return Fail("truncated archive: the compressed data ends early");
    return Fail("corrupt archive: " + message);
}

// Reads the tar stream of a bundle from memory with libarchive.
class ArchiveReader {
public:
    // Only tar is enabled because Inflate has already removed the gzip layer. The bytes are not
    // copied, so they must outlive the reader.
    explicit ArchiveReader(std::span<const std::uint8_t> bytes) : archive_(archive_read_new()) {
        if (archive_ == nullptr) throw std::bad_alloc();
        archive_read_support_format_tar(archive_);
        opened_ = archive_read_open_memory(archive_, bytes.data(), bytes.size()) == ARCHIVE_OK;
    }
    ~ArchiveReader() { archive_read_free(archive_); }
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;

    bool opened() const { return opened_; }
    archive* get() const { return archive_; }
    // libarchive may have no error text, in which case the pointer is null.
    std::string ErrorText() const {
        const char* text = archive_error_string(archive_);
        return text != nullptr ? Printable(text) : "unreadable archive";
    }

private:
    archive* archive_;
    bool opened_ = false;
};

}  // namespace

bool BundleArchive::IsValidBundleName(std::string_view name) {
    // Refusing a leading dot rules out "." and ".."; with slashes refused below, a name is always
    // a single path component.
    if (name.empty() || name.size() > 128 || name.front() == '.') return false;
    for (char c : name) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-';
        if (!ok) return false;
    }
    return true;
}

bool BundleArchive::IsValidFilePath(std::string_view path) {
    if (path.empty() || path.size() > 512 || path.front() == '/') return false;
    for (char c : path) {
        // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it
        // is unsigned, they fail the second. Either way only printable ASCII remains.
        if (c < 0x20 || c >= 0x7f || c == '\\') return false;
    }
    std::size_t start = 0;
    // The <= matters for a trailing slash: for "a/", start becomes 2, equal to the size, and the
    // empty last part is refused. For "a/b", start ends at 4 and the loop stops.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

base::Status BundleArchive::CheckIndex(const nlohmann::json& index) {
    if (!index.is_object()) return Fail("the index is not a JSON object");
    auto format = index.find("format");
    // Type is tested before value, as in the later checks, so that get is not called on a value it
    // would throw for.
    if (format == index.end() || !format->is_number_integer() || format->get<long long>() != FORMAT_VERSION) {
        return Fail("the index is not of format " + std::to_string(FORMAT_VERSION));
    }
    auto name = index.find("name");
    if (name == index.end() || !name->is_string() || !IsValidBundleName(name->get_ref<const std::string&>())) {
        return Fail("the index has no valid bundle name");
    }
    auto files = index.find("files");
    if (files == index.end() || !files->is_object()) return Fail("the index has no file list");
    if (files->size() > MAX_MEMBERS) return Fail("the index lists too many files");
    for (auto it = files->begin(); it != files->end(); ++it) {
        if (!IsValidFilePath(it.key())) return Fail("the index lists an invalid file path");
        const auto& info = it.value();
        // The order of the conditions matters: presence comes first, then type, then range. Read
        // later takes both numbers without testing them again.
        if (!info.is_object() || !info.contains("size") || !info.contains("crc") || !info["size"].is_number_unsigned() ||
            !info["crc"].is_number_unsigned() || info["size"].get<std::uint64_t>() > MAX_CONTENT_BYTES ||
            info["crc"].get<std::uint64_t>() > 0xFFFFFFFFull) {
            return Fail("the index has no valid size and CRC for file '" + Printable(it.key()) + "'");
        }
    }
    auto entries = index.find("entries");
    if (entries == index.end() || !entries->is_array()) return Fail("the index has no entry list");
    if (entries->size() > MAX_MEMBERS) return Fail("the index lists too many entries");
    // Name and type together form the key, so one name may appear once for each of several types.
    std::set<std::pair<std::string, std::string>> seen;
    for (const auto& entry : *entries) {
        // Must come before the lines that take name and type, because operator[] on a const JSON
        // object requires the key to exist.
        if (auto sound = CheckEntry(entry, *files); !sound) return sound;
        auto key = std::make_pair(entry["name"].get<std::string>(), entry["type"].get<std::string>());
        if (!seen.insert(key).second) {
            return Fail("entry '" + Printable(key.first) + "' of type " + key.second + " is listed twice");
        }
    }
    return {};
}

base::Result<BundleContents> BundleArchive::Read(std::span<const std::uint8_t> bytes, std::uint32_t expectedCrc) {
    // Cheap tests come first: size, then the CRC of the compressed bytes, and only then the
    // decompression.
    if (bytes.empty()) return Fail("the file is empty");
    if (bytes.size() > MAX_FILE_BYTES) return Fail("the file is larger than a bundle may be");
    const std::uint32_t crc = Crc32::Of(bytes);
    // An expected CRC of 0 means that none is known, and the comparison is skipped. The computed
    // value is still returned in the contents.
    if (expectedCrc != 0 && crc != expectedCrc) {
        return Fail("CRC mismatch: expected " + std::to_string(expectedCrc) + ", the file has " + std::to_string(crc));
    }

    auto tar = Inflate(bytes);
    if (!tar) return Fail(tar.Error());
    // Reads straight from the inflated buffer, so tar must stay alive and unchanged for as long as
    // reader is used.
    ArchiveReader reader(*tar);
    if (!reader.opened()) return Fail("not a bundle archive: " + reader.ErrorText());

    std::optional<std::string> indexText;
    std::map<std::string, std::vector<std::uint8_t>> files;
    std::uint64_t total = 0;
    std::size_t members = 0;
    archive_entry* member = nullptr;
    int status = ARCHIVE_OK;
    while ((status = archive_read_next_header(reader.get(), &member)) == ARCHIVE_OK) {
        // The extra one is for the index, which is a member of the archive but not among its
        // listed files.
        if (++members > MAX_MEMBERS + 1) return Fail("the archive has too many members");
        const char* rawPath = archive_entry_pathname(member);
        std::string path = rawPath != nullptr ? rawPath : "";
        // Directories and links are refused, so each accepted member carries its own bytes.
        if (archive_entry_filetype(member) != AE_IFREG) {
            return Fail("member '" + Printable(path) + "' is not a regular file");
        }
        const bool isIndex = path == INDEX_FILE;
        std::string file;
        if (!isIndex) {
            // The folder prefix is cut off before the path is checked and stored, since the index
            // lists files without it.
            if (path.rfind(FILES_FOLDER, 0) != 0 || !IsValidFilePath(path.substr(std::strlen(FILES_FOLDER)))) {
                return Fail("member '" + Printable(path) + "' has an invalid path");
            }
            file = path.substr(std::strlen(FILES_FOLDER));
            if (files.count(file) != 0) return Fail("member '" + Printable(path) + "' appears twice");
        } else if (indexText) {
            return Fail("the archive holds two indexes");
        }
        // The size has to be known up front because it decides the allocation below.
        if (!archive_entry_size_is_set(member) || archive_entry_size(member) < 0) {
            return Fail("member '" + Printable(path) + "' has no size");
        }
        const auto size = static_cast<std::uint64_t>(archive_entry_size(member));
        // Tested on the declared size before memory is set aside, so a false header cannot cause
        // an allocation beyond the limit. The index counts towards the total too.
        if ((isIndex && size > MAX_INDEX_BYTES) || total + size > MAX_CONTENT_BYTES) {
            return Fail("the archive holds more than a bundle may");
        }
        total += size;
        std::vector<std::uint8_t> data(static_cast<std::size_t>(size));
        std::size_t done = 0;
        // archive_read_data may deliver less than asked for, so it is repeated until the member is
        // full. A return of 0 means the data ended before the declared size.
        while (done < data.size()) {
            la_ssize_t got = archive_read_data(reader.get(), data.data() + done, data.size() - done);
            if (got < 0) return Fail("corrupt or truncated archive: " + reader.ErrorText());
            if (got == 0) return Fail("truncated archive: member '" + Printable(path) + "' is cut short");
            done += static_cast<std::size_t>(got);
        }
        if (isIndex) {
            indexText.emplace(data.begin(), data.end());
        } else {
            files.emplace(std::move(file), std::move(data));
        }
    }
    // Any status other than OK ends the loop, warnings included; only the end of the archive
    // counts as success.
    if (status != ARCHIVE_EOF) return Fail("corrupt or truncated archive: " + reader.ErrorText());
    if (!indexText) return Fail("the archive has no " + std::string(INDEX_FILE));

    // With exceptions turned off, a parse error gives a discarded value, which is tested next.
    nlohmann::json index = nlohmann::json::parse(*indexText, nullptr, false);
    if (index.is_discarded()) return Fail("the index is not valid JSON");
    if (auto sound = CheckIndex(index); !sound) return Fail(sound.Error());

    const auto& listed = index["files"];
    // Equal counts, together with each member being found below, prove that both sets match. With
    // a and b listed but a and c present, the counts agree and c fails the lookup.
    if (listed.size() != files.size()) return Fail("the archive's members differ from the files its index lists");
    for (const auto& [file, data] : files) {
        auto info = listed.find(file);
        if (info == listed.end()) return Fail("member '" + Printable(file) + "' is not in the index");
        if ((*info)["size"].get<std::uint64_t>() != data.size() || (*info)["crc"].get<std::uint32_t>() != Crc32::Of(data)) {
            return Fail("member '" + Printable(file) + "' does not match its size and CRC in the index");
        }
    }

    BundleContents contents;
    contents.name = index["name"].get<std::string>();
    contents.crc = crc;
    contents.fileSize = bytes.size();
    for (const auto& e : index["entries"]) {
        BundleEntry entry;
        entry.name = e["name"].get<std::string>();
        entry.type = e["type"].get<std::string>();
        // An entry has either a file or a builder, as CheckIndex made sure; the other field stays
        // empty.
        if (e.contains("file")) entry.file = e["file"].get<std::string>();
        if (e.contains("builder")) entry.builder = e["builder"].get<std::string>();
        // The parameters are passed on as they stand; CheckIndex does not look at them.
        if (e.contains("params")) entry.params = e["params"];
        contents.entries.push_back(std::move(entry));
    }
    // Moved only now, after the comparison with the index has read them.
    contents.files = std::move(files);
    return contents;
}

base::Result<BundleContents> BundleArchive::ReadFile(const std::filesystem::path& file, std::uint32_t expectedCrc) {
    std::error_code ec;
    auto size = std::filesystem::file_size(file, ec);
    if (ec) return Fail("the file cannot be read");
    // The size is tested before the buffer is allocated, and Read tests it again for callers that
    // pass bytes directly.
    if (size > MAX_FILE_BYTES) return Fail("the file is larger than a bundle may be");
    std::ifstream in(file, std::ios::binary);
    if (!in) return Fail("the file cannot be read");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Fewer bytes arrive if the file shrank after its size was taken; that is an error, not a
    // shorter bundle.
    if (in.gcount() != static_cast<std::streamsize>(bytes.size())) return Fail("the file cannot be read");
    return Read(bytes, expectedCrc);
}

// --- writing ----------------------------------------------------------------------------------

BundleWriter::BundleWriter(std::string bundleName) : name_(std::move(bundleName)) {
    if (!BundleArchive::IsValidBundleName(name_)) throw std::invalid_argument("invalid bundle name '" + Printable(name_) + "'");
}

void BundleWriter::AddEntry(BundleEntry entry) {
    // The same rule as in CheckIndex, applied early so that the caller who adds the duplicate gets
    // the exception. A refused entry leaves entries_ unchanged.
    for (const auto& e : entries_) {
        if (e.name == entry.name && e.type == entry.type) {
            throw std::invalid_argument("bundle '" + name_ + "' already has " + entry.type + " '" + Printable(entry.name) + "'");
        }
    }
    nlohmann::json j = {{"name", entry.name}, {"type", entry.type}};
    // Holds at most the one file this entry names, and only if it was added before. Otherwise
    // CheckEntry reports a file the bundle does not list, so files must be in files_ before their
    // entries.
    nlohmann::json files = nlohmann::json::object();
    if (!entry.file.empty()) {
        j["file"] = entry.file;
        if (files_.count(entry.file) != 0) files[entry.file] = nullptr;
    }
    if (!entry.builder.empty()) j["builder"] = entry.builder;
    if (auto sound = CheckEntry(j, files); !sound) throw std::invalid_argument("bundle '" + name_ + "': " + sound.Error());
    entries_.push_back(std::move(entry));
}

void BundleWriter::AddAsset(std::string name, std::string type, std::string file, std::vector<std::uint8_t> bytes,
                            nlohmann::json params) {
    if (!BundleArchive::IsValidFilePath(file)) throw std::invalid_argument("invalid file path '" + Printable(file) + "'");
    auto existing = files_.find(file);
    // Adding a path again with equal bytes is allowed and keeps one copy, which several entries
    // can then share.
    if (existing != files_.end() && existing->second != bytes) {
        throw std::invalid_argument("file '" + file + "' was added before with other contents");
    }
    bool added = existing == files_.end();
    // The path is copied, not moved, because AddEntry and the rollback below still need it.
    if (added) files_.emplace(file, std::move(bytes));
    try {
        AddEntry(BundleEntry{std::move(name), std::move(type), file, {}, std::move(params)});
    } catch (...) {
        // Undone only if this call stored the file; one that was there before may belong to other
        // entries. Left behind, it would be written to the archive without an entry.
        if (added) files_.erase(file);
        throw;
    }
}

void BundleWriter::AddAlias(std::string name, std::string type, std::string file, nlohmann::json params) {
    // An alias gives stored bytes a further name or type, so its file must have come in through
    // AddAsset.
    if (files_.count(file) == 0) throw std::invalid_argument("file '" + Printable(file) + "' has not been added");
    AddEntry(BundleEntry{std::move(name), std::move(type), std::move(file), {}, std::move(params)});
}

void BundleWriter::AddScene(std::string name, std::string builder, nlohmann::json params) {
    // The empty file and the set builder are the combination CheckEntry demands for this type.
    AddEntry(BundleEntry{std::move(name), BundleArchive::SCENE_TYPE, {}, std::move(builder), std::move(params)});
}

void BundleWriter::AddTemplate(std::string name, std::string builder, nlohmann::json params) {
    AddEntry(BundleEntry{std::move(name), BundleArchive::TEMPLATE_TYPE, {}, std::move(builder), std::move(params)});
}

nlohmann::json BundleWriter::Index() const {
    nlohmann::json entries = nlohmann::json::array();
    for (const auto& e : entries_) {
        nlohmann::json j = {{"name", e.name}, {"type", e.type}};
        if (!e.file.empty()) j["file"] = e.file;
        if (!e.builder.empty()) j["builder"] = e.builder;
        // Null parameters are left out, and Read then leaves the entry's params at their default.
        if (!e.params.is_null()) j["params"] = e.params;
        entries.push_back(std::move(j));
    }
    nlohmann::json files = nlohmann::json::object();
    for (const auto& [path, bytes] : files_) {
        // Computed from the stored bytes on each call; Read compares these values with what it
        // unpacks.
        files[path] = {{"size", static_cast<std::uint64_t>(bytes.size())}, {"crc", Crc32::Of(bytes)}};
    }
    return {{"format", BundleArchive::FORMAT_VERSION}, {"name", name_}, {"entries", entries}, {"files", files}};
}

namespace {

la_ssize_t AppendToVector(archive*, void* target, const void* data, size_t size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(target);
    const auto* p = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), p, p + size);
    // Returning the full size tells libarchive that the whole block was taken; a smaller count
    // would mean a partial write.
    return static_cast<la_ssize_t>(size);
}

class ArchiveWriter {
public:
    // The callback appends to out through a pointer, so the vector must outlive the writer.
    explicit ArchiveWriter(std::vector<std::uint8_t>& out) : archive_(archive_write_new()) {
        if (archive_ == nullptr) throw std::bad_alloc();
        Check(archive_write_set_format_pax_restricted(archive_));
        Check(archive_write_add_filter_gzip(archive_));
        // No time stamp in the gzip header, so that the same input gives the same file.
        Check(archive_write_set_options(archive_, "gzip:!timestamp"));
        // A last block size of 1 turns off the padding of the final block, so the output ends with
        // the gzip data.
        Check(archive_write_set_bytes_in_last_block(archive_, 1));
        Check(archive_write_open(archive_, &out, nullptr, AppendToVector, nullptr));
    }
    ~ArchiveWriter() { archive_write_free(archive_); }
    ArchiveWriter(const ArchiveWriter&) = delete;
    ArchiveWriter& operator=(const ArchiveWriter&) = delete;

    void Add(const std::string& path, std::span<const std::uint8_t> data) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, path.c_str());
        archive_entry_set_size(entry, static_cast<la_int64_t>(data.size()));
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        // Fixed time and permissions keep the archive independent of when and where it is built.
        archive_entry_set_mtime(entry, 0, 0);
        int status = archive_write_header(archive_, entry);
        // Freed before the status is checked, because Check may throw and the entry would then
        // leak.
        archive_entry_free(entry);
        Check(status);
        std::size_t done = 0;
        while (done < data.size()) {
            la_ssize_t wrote = archive_write_data(archive_, data.data() + done, data.size() - done);
            // A return of 0 is treated as fatal too, since the loop would otherwise never advance.
            if (wrote <= 0) Check(ARCHIVE_FATAL);
            done += static_cast<std::size_t>(wrote);
        }
    }
    // Writes the end of the archive and reports failures. The destructor ignores the status, so
    // Close must be called before the output is used.
    void Close() { Check(archive_write_close(archive_)); }

private:
    void Check(int status) {
        // libarchive's codes fall with severity: a warning is -20 and passes, while a failure at
        // -25 or a fatal error at -30 throws.
        if (status >= ARCHIVE_WARN) return;
        const char* text = archive_error_string(archive_);
        throw std::runtime_error(std::string("cannot write the bundle archive: ") + (text != nullptr ? text : "unknown error"));
    }
    archive* archive_;
};

}  // namespace

std::vector<std::uint8_t> BundleWriter::Finish() const {
    nlohmann::json index = Index();
    // Puts the finished index through the check Read will apply, which also covers limits that
    // AddEntry does not test, such as the number of files.
    if (auto sound = BundleArchive::CheckIndex(index); !sound) throw std::logic_error("bundle '" + name_ + "': " + sound.Error());
    std::string indexText = index.dump(1);
    std::vector<std::uint8_t> out;
    {
        // The scope ends the writer's life before out is returned, so nothing still points at the
        // vector.
        ArchiveWriter writer(out);
        writer.Add(BundleArchive::INDEX_FILE,
                   std::span(reinterpret_cast<const std::uint8_t*>(indexText.data()), indexText.size()));
        // The folder prefix added here is the one Read removes again.
        for (const auto& [path, bytes] : files_) writer.Add(BundleArchive::FILES_FOLDER + path, bytes);
        writer.Close();
    }
    return out;
}

base::Status BundleWriter::WriteFile(const std::filesystem::path& path) const {
    // The archive is complete in memory before the target is touched. Errors while building it are
    // thrown, whereas those from writing the file are returned.
    const std::vector<std::uint8_t> bytes = Finish();
    return base::WriteFileAtomically(path, std::as_bytes(std::span(bytes)));
}

}  // namespace engine
