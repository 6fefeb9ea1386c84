/*
 * Implements argument guards, a composite formatter, log writers and path helpers, with no state
 * of its own. Formatted log text passes through GetFormattedMessage, which calls
 * FormatInvariantArgs and falls back to the raw text when that throws; the writers then put the
 * source's name in front and hand it to KLDebug. IsUnderDirectory and MakeRelativeTo compare
 * normalised path components, while the other path helpers work on the text alone.
 */
#include "frame/Extensions.h"

#include <cstdlib>
#include <filesystem>

#include "frame/InvalidOperationException.h"
#include "frame/KLDebug.h"
#include "platform/base/StringUtils.h"
#include "platform/engine/TypeName.h"

namespace kl {
namespace {

[[noreturn]] void BadFormat() { throw FormatException("Input string was not in a correct format."); }

// Counts UTF-8 code points by skipping continuation bytes (10xxxxxx), so a two-byte letter counts
// as one. Padding relies on this.
size_t CodePoints(std::string_view text) {
    size_t n = 0;
    for (char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    }
    return n;
}

namespace fs = std::filesystem;

fs::path Absolute(std::string_view path) {
    fs::path p{std::string(path)};
    if (p.is_relative()) {
        std::error_code ec;
        fs::path cwd = fs::current_path(ec);
        p = cwd / p;
    }
    // Resolves "." and ".." in the text only; the path need not exist, and symbolic links are not
    // followed.
    return p.lexically_normal();
}

// Components without the empty one a trailing separator leaves.
std::vector<std::string> Components(const fs::path& p) {
    // The root is a component of its own: "/a/b/" gives "/", "a" and "b".
    std::vector<std::string> out;
    for (const auto& part : p) {
        std::string s = part.string();
        if (!s.empty()) out.push_back(s);
    }
    return out;
}

}  // namespace

void Extensions::ThrowIfNullOrEmpty(std::string_view text, std::string_view argumentName) {
    if (text.empty()) throw ArgumentException("String null or empty: " + std::string(argumentName));
}

// Without this overload a std::string would be ambiguous, as it converts equally well to
// string_view and to optional.
void Extensions::ThrowIfNullOrEmpty(const std::string& text, std::string_view argumentName) {
    ThrowIfNullOrEmpty(std::string_view(text), argumentName);
}

// Tests the pointer first, because building a string_view from a null pointer is undefined.
void Extensions::ThrowIfNullOrEmpty(const char* text, std::string_view argumentName) {
    if (text == nullptr || *text == '\0') throw ArgumentException("String null or empty: " + std::string(argumentName));
}

void Extensions::ThrowIfNullOrEmpty(const std::optional<std::string>& text, std::string_view argumentName) {
    if (!text || text->empty()) throw ArgumentException("String null or empty: " + std::string(argumentName));
}

// Scans once from left to right, copying plain text and replacing each item, read as index,
// optional alignment and optional specifier. In "{1,-8:0.00}" the index is 1, the alignment -8 and
// the specifier "0.00"; a result of four characters then gets four spaces after it. A malformed
// item throws, so no partial text is returned.
std::string Extensions::FormatInvariantArgs(std::string_view format, std::span<const FormatArg> args) {
    std::string out;
    out.reserve(format.size() + 16 * args.size());
    size_t i = 0;
    const size_t n = format.size();
    while (i < n) {
        char c = format[i];
        if (c == '}') {
            if (i + 1 < n && format[i + 1] == '}') {
                out.push_back('}');
                i += 2;
                continue;
            }
            BadFormat();
        }
        if (c != '{') {
            out.push_back(c);
            ++i;
            continue;
        }
        if (i + 1 < n && format[i + 1] == '{') {
            out.push_back('{');
            i += 2;
            continue;
        }
        ++i;
        // index
        if (i >= n || format[i] < '0' || format[i] > '9') BadFormat();
        size_t index = 0;
        while (i < n && format[i] >= '0' && format[i] <= '9') {
            index = index * 10 + static_cast<size_t>(format[i] - '0');
            // Checked at each digit, so a long run of digits fails before the number can overflow.
            if (index > 1'000'000) BadFormat();
            ++i;
        }
        while (i < n && format[i] == ' ') ++i;
        // alignment
        int alignment = 0;
        if (i < n && format[i] == ',') {
            ++i;
            while (i < n && format[i] == ' ') ++i;
            bool left = false;
            if (i < n && format[i] == '-') {
                left = true;
                ++i;
            }
            if (i >= n || format[i] < '0' || format[i] > '9') BadFormat();
            while (i < n && format[i] >= '0' && format[i] <= '9') {
                alignment = alignment * 10 + (format[i] - '0');
                if (alignment > 1'000'000) BadFormat();
                ++i;
            }
            if (left) alignment = -alignment;
            while (i < n && format[i] == ' ') ++i;
        }
        // format specifier, up to the closing brace; "}}" and "{{" inside it stand for one brace
        std::string specifier;
        if (i < n && format[i] == ':') {
            ++i;
            while (true) {
                if (i >= n) BadFormat();
                char s = format[i];
                // A doubled brace is taken as text before a closing one is considered: "{0:X}}}"
                // has the specifier "X}" and ends at the third brace.
                if (s == '}') {
                    if (i + 1 < n && format[i + 1] == '}') {
                        specifier.push_back('}');
                        i += 2;
                        continue;
                    }
                    break;
                }
                if (s == '{') {
                    if (i + 1 < n && format[i + 1] == '{') {
                        specifier.push_back('{');
                        i += 2;
                        continue;
                    }
                    BadFormat();
                }
                specifier.push_back(s);
                ++i;
            }
        }
        if (i >= n || format[i] != '}') BadFormat();
        ++i;
        // Tested after the item is parsed, so a malformed item fails for its syntax even when its
        // index is also out of range.
        if (index >= args.size()) {
            throw FormatException(
                "Index (zero based) must be greater than or equal to zero and less than the size of the argument list.");
        }
        std::string text = args[index].ToString(specifier);
        // Positive alignment pads on the left, negative on the right; longer text is never cut.
        size_t width = static_cast<size_t>(alignment < 0 ? -alignment : alignment);
        size_t length = CodePoints(text);
        if (alignment > 0 && length < width) out.append(width - length, ' ');
        out += text;
        if (alignment < 0 && length < width) out.append(width - length, ' ');
    }
    return out;
}

bool Extensions::EqualsIgnoreCase(std::string_view a, std::string_view b) { return base::EqualsIgnoreCase(a, b); }

std::string Extensions::GetFormattedMessage(std::string_view message, std::span<const FormatArg> args) {
    // With no arguments the text is not parsed, so lone braces are kept and "{{" stays doubled.
    if (args.empty()) return std::string(message);
    try {
        return FormatInvariantArgs(message, args);
    } catch (...) {
        // A log call must never fail its caller: keep the raw text and show what was passed.
        std::string out(message);
        // A message "{0" with the argument 5 ends up as "{0 [args: 5]".
        out += " [args:";
        for (const FormatArg& arg : args) {
            out += ' ';
            // Each argument is tried alone, so one that cannot be written leaves a "?" and the
            // others still show.
            try {
                out += arg.ToString();
            } catch (...) {
                out += '?';
            }
        }
        out += ']';
        return out;
    }
}

std::string Extensions::SimpleTypeName(const std::type_info& type) { return engine::SimpleTypeName(type); }

void Extensions::WriteInfo(const std::string& name, const std::string& message) { KLDebug::Log("[" + name + "] " + message); }

void Extensions::WriteWarning(const std::string& name, const std::string& message) {
    KLDebug::LogWarning("[" + name + "] " + message, 1);
}

void Extensions::WriteError(const std::string& name, const std::string& message) {
    KLDebug::LogError("[" + name + "] " + message, 1);
}

void Extensions::WriteCodedError(const std::string& name, KLStatusCode code, const std::string& message) {
    KLDebug::LogError("[" + name + "] Error: " + ToString(code) + ". " + message, 1);
}

void Extensions::WriteColor(const std::string& name, std::string_view message, std::string_view colour) {
    KLDebug::LogColor("[" + name + "] " + std::string(message), colour);
}

// Both paths are normalised first, so "/a/dir/../x" is not under "/a/dir". A path equal to the
// directory counts as under it.
bool Extensions::IsUnderDirectory(std::string_view filePath, std::string_view directoryPath) {
    std::vector<std::string> file = Components(Absolute(filePath));
    std::vector<std::string> dir = Components(Absolute(directoryPath));
    if (dir.size() > file.size()) return false;
    for (size_t i = 0; i < dir.size(); ++i) {
        if (file[i] != dir[i]) return false;
    }
    return true;
}

std::string Extensions::MakeRelativeTo(std::string_view filePath, std::string_view parentDirectory) {
    if (!IsUnderDirectory(filePath, parentDirectory)) {
        throw ArgumentException("File path must be under parent directory to be made relative", "originalFilePath");
    }
    std::vector<std::string> file = Components(Absolute(filePath));
    // With "/a/b/c.txt" and "/a", the parent's two components are skipped and "b/c.txt" remains.
    // The directory itself gives an empty text.
    size_t skip = Components(Absolute(parentDirectory)).size();
    std::string out;
    for (size_t i = skip; i < file.size(); ++i) {
        if (!out.empty()) out.push_back('/');
        out += file[i];
    }
    return out;
}

std::string Extensions::EnsureAbsolute(std::string_view path, std::string_view parentDirectory) {
    if (!path.empty() && path.front() == '/') return std::string(path);
    // Trailing slashes are trimmed so that the join adds exactly one: a parent of "/" becomes
    // empty, and "x" gives "/x".
    std::string parent(parentDirectory);
    while (!parent.empty() && parent.back() == '/') parent.pop_back();
    if (path.empty()) return parent;
    return parent + "/" + std::string(path);
}

// Characters are dropped, not replaced, so "a/b" becomes "ab"; different names can end up equal,
// and the result can be empty.
std::string Extensions::RemoveInvalidFileNameCharacters(std::string_view fileName) {
    std::string out;
    for (char c : fileName) {
        if (c != '/' && c != '\0') out.push_back(c);
    }
    return out;
}

bool Extensions::IsSafeRelativePath(std::string_view path) {
    if (path.empty() || path.front() == '/') return false;
    size_t start = 0;
    // The bound includes the size so that a trailing slash shows up as an empty last segment: "a/"
    // is refused, while "a" ends the loop with start at 2, past its size of 1.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view segment = path.substr(start, end - start);
        if (segment.empty() || segment == "." || segment == ".." || segment.find('\0') != std::string_view::npos) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

}  // namespace kl
