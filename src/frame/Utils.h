#pragma once
// Static helpers: paths and folders, case conversion, enumeration names, debug lines.
// Paths use '/'. Nothing here shares a buffer between calls, so every helper is re-entrant.

#include <functional>
#include <initializer_list>
#include <optional>
#include <stack>
#include <string>
#include <string_view>
#include <vector>

#include "frame/FormatArg.h"

namespace kl {

class Utils {
public:
    // The application's folders.
    enum class BaseFolder { StreamingAssets = 0, PersistentDataPath = 1, DataPath = 2 };

    static constexpr bool IsDevelopmentBuild() { return false; }
    // The system never runs inside an editor.
    static constexpr bool IsMoxelEditor() { return false; }
    static constexpr bool isMoxelEditor() { return false; }
    static constexpr bool IsRunningUnitTests() { return false; }
    static constexpr int GetiOSVersion() { return 0; }

    // ---- the application's folders and packaged files (frame/UtilsFiles.cpp) ----

    // The real root of each folder on the running platform: the packaged-files folder, the
    // writable data folder, and the folder that holds the packaged files. "" for another value.
    static std::string TranslateBaseFolder(BaseFolder folder);
    static std::string androidStreamingAssets();
    static std::string iosStreamingAssets();
    static std::string defaultStreamingAssets();

    // The packaged files are plain files here, so both answer at once, inside the call. A path
    // that is rooted or holds ".." is refused (false, or an empty text), with a warning.
    static void isFileInStreamingAssets(std::string_view relativePath, const std::function<void(bool)>& callback);
    static void ReadFileInStreamingAssets(std::string_view relativePath, const std::function<void(const std::string&)>& callback);
    // The file under a base folder; nothing when it cannot be read or the path is refused.
    static std::optional<std::string> ReadTextFile(std::string_view relativePath, BaseFolder folder);
    // Copies a packaged default over a file: only a default that could be read replaces the
    // target, through a temporary file and a rename. The callback runs once either way; the result
    // says whether the target now holds the default. The time-out is kept for callers: a local
    // copy does not wait.
    static bool RestoreFileFromDefault(std::string_view sourceFile, std::string_view targetFile, BaseFolder sourceFolder,
                                       BaseFolder targetFolder, int timeoutSeconds, const std::function<void()>& finished);
    // The cached copy's text; when there is none, the default is read from the fallback folder and
    // written to the cache first. A default that cannot be read is not cached: nothing is returned.
    static std::optional<std::string> ReadCachedTextFile(std::string_view relativePath, BaseFolder fallbackFolder,
                                                         BaseFolder cacheFolder);

    // The argument after the first one equal to the name; the default (and an error line) when
    // there is none. Only the name is logged: arguments may carry secrets.
    static std::string GetCmdArg(std::string_view name, std::string_view defaultValue);
    static bool GetCmdFlag(std::string_view name);

    // path1 without one trailing separator, a separator, path2 without one leading separator.
    static std::string MergePath(std::string_view path1, std::string_view path2);
    // Left to right; a rooted later part replaces what came before. "" for no parts.
    static std::string CombinePath(const std::vector<std::string>& parts);
    static std::string CombinePath(std::initializer_list<std::string_view> parts);
    // The same, refusing (nullopt) a rooted part after the first, or a part with a ".." or empty
    // segment: for parts that may come from outside.
    static std::optional<std::string> CombineSafePath(std::string_view base, std::initializer_list<std::string_view> parts);
    // "a/b/c" and "a/b/" give "a/b"; one segment gives "".
    static std::string GetParentFolder(std::string_view folderPath);
    // Creates the folder and its missing parents. False when it could not be created.
    static bool CreateFolderStructure(std::string_view folderPath);
    // The whole file as text (a UTF-8 or UTF-16 byte-order mark is honoured and removed);
    // nothing when it cannot be read.
    static std::optional<std::string> ReadTextFile(const std::string& path);

    // The part of a path from its segment "Assets" on ("…/Project/Assets/Scenes/a" gives
    // "Assets/Scenes/a"); a path without that segment comes back unchanged. Logs the path and the
    // segments before "Assets".
    static std::string GetPathRelativeToAssets(std::string_view fullPath);

    // The first character in upper case, the rest in lower case (ASCII letters).
    static std::string ToUpperFirst(std::string_view text);
    // The first text in lower case, each further one through ToUpperFirst; "" (and an error line)
    // for no texts.
    static std::string ConcatenateAsCamelCase(const std::vector<std::string>& texts);
    // sticker_pack_id gives stickerPackId, PACK_ID gives packId.
    static std::string SnakeToCamelCase(std::string_view text);

    // The text as a float, locale-free; the default when it does not parse.
    static float ParseFloatString(std::string_view text, float defaultValue);

    // The enumeration value whose name (ToString(E)) equals the text exactly, among `values`.
    template <class E>
    static E ToEnum(std::string_view text, E defaultValue, std::initializer_list<E> values) {
        E out{};
        return TryParse(text, out, values) ? out : defaultValue;
    }
    template <class E>
    static bool TryParse(std::string_view text, E& out, std::initializer_list<E> values) {
        for (E value : values) {
            if (detail::EnumText(value) == text) {
                out = value;
                return true;
            }
        }
        out = E{};
        return false;
    }

    static void DispatchEvent(const std::function<void()>& action) {
        if (action) action();
    }

    // One information line: the name, a line break, then each element from the top down, each
    // followed by a line break.
    template <class T>
    static void DebugStack(std::stack<T> stack, std::string_view name) {
        std::string out(name);
        out += '\n';
        while (!stack.empty()) {
            out += FormatArg(stack.top()).ToString();
            out += '\n';
            stack.pop();
        }
        WriteInfo(out);
    }

    // Whether the internet answered the last probe (a GET of the build configuration's probe
    // address answered with 200 to 299). Never blocks: the answer is the cached one, and a new
    // probe starts in the background when the last began a second or more ago (monotonic time).
    // The first call answers false. Any thread.
    static bool CheckInternetConnection();
    // Forgets the probe's state (tests).
    static void ResetInternetProbe();

    // The values' texts, each followed by one blank, at information level with no gate.
    static void DebugLog(std::initializer_list<FormatArg> values);
    // These three write nothing.
    static void DebugLog(std::string_view) {}
    static void DebugLogError(std::string_view) {}
    static void DebugLogWarning(std::string_view) {}

private:
    static void WriteInfo(const std::string& text);
};

}  // namespace kl
