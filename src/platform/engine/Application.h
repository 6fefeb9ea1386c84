#pragma once
// Application information and paths. Everything here is process-wide and safe from any thread.
//
// The platform kind is Android (the product's platform) unless a test switches it. Paths are
// fixed at their first use unless set before (tests, --data-dir): the persistent data folder
// defaults to $XDG_DATA_HOME/sticker-album (or ~/.local/share/sticker-album), the packaged-files
// (streaming assets) folder to the build's StreamingAssets folder (assets/StreamingAssets with the
// bundles built from assets/Bundles, see tools/bundle_builder), or assets/StreamingAssets.

#include <functional>
#include <string>
#include <vector>

namespace engine {

enum class RuntimePlatform { Android, IPhonePlayer, LinuxPlayer, LinuxEditor, WindowsEditor, OSXEditor };
enum class SystemLanguage { English, Portuguese, Spanish, French, German, Italian, Unknown };

const char* ToString(RuntimePlatform platform);
const char* ToString(SystemLanguage language);

namespace detail {
// Starts program with the address as its one argument (no shell); the child's pid, or -1 when
// it could not start (logged). The caller reaps the child.
int SpawnUrlOpener(const std::string& program, const std::string& address);
}  // namespace detail

class Application {
public:
    // The application id ("bundle id") and version.
    static std::string identifier();
    static void SetIdentifier(std::string id);
    static std::string version();
    static void SetVersion(std::string version);

    static RuntimePlatform platform();
    static void SetPlatform(RuntimePlatform platform);
    // Android or IPhonePlayer.
    static bool isMobilePlatform();

    static bool isEditor();   // false: this is a player
    static bool isPlaying();  // true
    static bool isDebugBuild();
    static void SetDebugBuild(bool value);
    static bool isDevelopmentBuild();
    static void SetDevelopmentBuild(bool value);
    static bool runInBackground();
    static void SetRunInBackground(bool value);

    static SystemLanguage systemLanguage();
    static void SetSystemLanguage(SystemLanguage language);

    static std::string persistentDataPath();
    static void SetPersistentDataPath(std::string path);
    static std::string streamingAssetsPath();
    static void SetStreamingAssetsPath(std::string path);

    static std::vector<std::string> GetCommandLineArgs();
    static void SetCommandLineArgs(int argc, const char* const* argv);
    static void SetCommandLineArgs(std::vector<std::string> args);

    // Opens the address in the browser: xdg-open with the address as one argument, started
    // without a shell. Without an opener on the machine it only logs. Tests replace the opener.
    using UrlOpener = std::function<void(const std::string& address)>;
    static void OpenURL(const std::string& address);
    // nullptr restores the default opener.
    static void SetUrlOpener(UrlOpener opener);

    // Asks the current engine to quit after this frame.
    static void Quit();

    // Back to the defaults (platform, flags, language, paths unfixed, opener). Tests.
    static void ResetForTests();
};

}  // namespace engine
