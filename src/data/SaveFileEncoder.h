#pragma once
// The bytes of a save archive: the header as compact UTF-8 JSON, then each file's bytes in the
// header's "order", back to back. No length field: the header's length is the archive's length
// minus the sum of "sizes".
//
// Decoding takes its input as untrusted (archives come back from cloud storage): it refuses an
// archive whose header JSON does not end exactly where the files begin (blanks allowed between),
// whose sizes do not fit, whose lists disagree, whose format version is newer than this build
// writes, or whose paths are not plain relative paths under the data folder.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

#include "data/SaveFile.h"
#include "platform/engine/Application.h"

namespace kl {

// The archive ended before a file's bytes did.
class EndOfStreamException : public std::runtime_error {
public:
    explicit EndOfStreamException(const std::string& message) : std::runtime_error(message) {}
};

class ISaveFileEncoder {
public:
    virtual ~ISaveFileEncoder() = default;
    // The archive's bytes. Afterwards the archive itself holds relative paths (its header is then
    // the one written into the bytes, with "metadataVersion" set). Misuse throws ArgumentException.
    virtual SaveFileBytes Encode(SaveFile& saveFile) = 0;
    // An archive with absolute paths. Throws FormatException for a damaged or foreign header,
    // EndOfStreamException when the files do not fit, ArgumentNullException for a header
    // without its lists.
    virtual SaveFile Decode(std::span<const std::uint8_t> saveFileContents) = 0;
};

class SaveFileEncoder : public ISaveFileEncoder {
public:
    static constexpr std::int32_t ARCHIVE_ENCODE_VERSION = SaveFileHeader::ARCHIVE_ENCODE_VERSION;

    // Rooted at the persistent data folder as it is now.
    SaveFileEncoder() : SaveFileEncoder(engine::Application::persistentDataPath()) {}
    // filesRootDirectory: the folder under which every saved file must lie.
    explicit SaveFileEncoder(const std::string& filesRootDirectory);

    // FILES_ROOT_DIRECTORY: absolute, normalised, without a trailing separator.
    const std::string& FilesRootDirectory() const { return root_; }

    SaveFileBytes Encode(SaveFile& saveFile) override;
    SaveFile Decode(std::span<const std::uint8_t> saveFileContents) override;

    // The path below the root, component by component ("a/b"), or empty when the path is not
    // strictly inside the root ("<root>2/x" is not inside "<root>").
    static std::string RelativeUnder(const std::string& path, const std::string& root);
    // Not rooted, no empty, "." or ".." segment, no NUL.
    static bool IsPlainRelativePath(std::string_view path);

private:
    std::string root_;
};

}  // namespace kl
