/*
 * Keeps the application's process-wide settings in one mutex-guarded object and opens web
 * addresses in an external program. Getters return copies, so no caller holds a reference into the
 * shared state. The two paths are filled in on first use and then stay fixed until set or reset.
 * Calls that leave this code, such as reloading preferences, creating folders or running the
 * opener, happen after the lock is released, because the mutex is not recursive and such a call
 * may come back here.
 */
#include "platform/engine/Application.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/base/OwnerOnly.h"
#include "platform/base/ResetRegistry.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/PlayerPrefs.h"

// Passed to the spawned program, so it inherits this process's environment.
extern char** environ;

namespace engine {
namespace {

// The initial values here are repeated in ResetForTests; a field added or changed in one place
// needs the same in the other.
struct AppState {
    std::mutex mutex;
    std::string identifier = "com.kelvo.stickeralbum";
    std::string version = "1.0.0";
    RuntimePlatform platform = RuntimePlatform::Android;
    bool debugBuild = false;
    bool developmentBuild = false;
    bool runInBackground = false;
    SystemLanguage language = SystemLanguage::English;
    std::string persistentDataPath;  // empty until set or first used
    std::string streamingAssetsPath;
    std::vector<std::string> args;
    Application::UrlOpener opener;
};

// Built on first call, so code running during static initialisation can use it whatever the order
// of source files.
AppState& State() {
    static AppState state;
    return state;
}

// A variable that is set but empty counts as unset. With XDG_DATA_HOME empty and HOME=/home/a the
// result is /home/a/.local/share/sticker-album; with neither, it falls back to the temporary
// folder.
std::string DefaultPersistentDataPath() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0') {
        return (std::filesystem::path(xdg) / "sticker-album").string();
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return (std::filesystem::path(home) / ".local/share/sticker-album").string();
    }
    return (std::filesystem::temp_directory_path() / "sticker-album").string();
}

// Returns without waiting for the opener to finish. A failed start gives -1, which leaves no child
// to reap.
void OpenWithXdgOpen(const std::string& address) {
    int pid = detail::SpawnUrlOpener("xdg-open", address);
    if (pid <= 0) return;
    // Reaped on the side so that it never lingers as a zombie.
    std::thread([pid] {
        int status = 0;
        // A signal can interrupt the wait, so it is retried on EINTR; any other error ends the
        // loop.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    }).detach();
}

}  // namespace

namespace detail {

int SpawnUrlOpener(const std::string& program, const std::string& address) {
    // One argument vector, no shell: nothing in the address can become a command.
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>(address.c_str()), nullptr};
    pid_t pid = 0;
    // The program is looked up in PATH. The error comes back as the return value, not through
    // errno, so rc is what gets turned into text.
    int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0) {
        Log::Warning("[Application] no browser opener available (" + program + ": " + std::strerror(rc) + ")");
        return -1;
    }
    return pid;
}

}  // namespace detail

const char* ToString(RuntimePlatform platform) {
    switch (platform) {
        case RuntimePlatform::Android:
            return "Android";
        case RuntimePlatform::IPhonePlayer:
            return "IPhonePlayer";
        case RuntimePlatform::LinuxPlayer:
            return "LinuxPlayer";
        case RuntimePlatform::LinuxEditor:
            return "LinuxEditor";
        case RuntimePlatform::WindowsEditor:
            return "WindowsEditor";
        case RuntimePlatform::OSXEditor:
            return "OSXEditor";
    }
    // Reached only by a value outside the enumerators. Without a default case, compilers can warn
    // when a new enumerator is not handled above.
    return "Unknown";
}

const char* ToString(SystemLanguage language) {
    switch (language) {
        case SystemLanguage::English:
            return "English";
        case SystemLanguage::Portuguese:
            return "Portuguese";
        case SystemLanguage::Spanish:
            return "Spanish";
        case SystemLanguage::French:
            return "French";
        case SystemLanguage::German:
            return "German";
        case SystemLanguage::Italian:
            return "Italian";
        case SystemLanguage::Unknown:
            return "Unknown";
    }
    return "Unknown";
}

// Expands to the whole body of a getter: the return value is copied while the lock is still held.
// Each use must be the only statement in its function, because the macro declares s and lock.
#define APP_GET(type, field)       \
    AppState& s = State();         \
    std::lock_guard lock(s.mutex); \
    return s.field
#define APP_SET(field, value)      \
    AppState& s = State();         \
    std::lock_guard lock(s.mutex); \
    s.field = value

std::string Application::identifier() { APP_GET(std::string, identifier); }
void Application::SetIdentifier(std::string id) { APP_SET(identifier, std::move(id)); }
std::string Application::version() { APP_GET(std::string, version); }
void Application::SetVersion(std::string version) { APP_SET(version, std::move(version)); }
RuntimePlatform Application::platform() { APP_GET(RuntimePlatform, platform); }
void Application::SetPlatform(RuntimePlatform platform) { APP_SET(platform, platform); }
// Reads the platform once through the locking getter, so both comparisons see the same value even
// if another thread changes it.
bool Application::isMobilePlatform() {
    RuntimePlatform p = platform();
    return p == RuntimePlatform::Android || p == RuntimePlatform::IPhonePlayer;
}
bool Application::isEditor() { return false; }
bool Application::isPlaying() { return true; }
bool Application::isDebugBuild() { APP_GET(bool, debugBuild); }
void Application::SetDebugBuild(bool value) { APP_SET(debugBuild, value); }
bool Application::isDevelopmentBuild() { APP_GET(bool, developmentBuild); }
void Application::SetDevelopmentBuild(bool value) { APP_SET(developmentBuild, value); }
bool Application::runInBackground() { APP_GET(bool, runInBackground); }
void Application::SetRunInBackground(bool value) { APP_SET(runInBackground, value); }
SystemLanguage Application::systemLanguage() { APP_GET(SystemLanguage, language); }
void Application::SetSystemLanguage(SystemLanguage language) { APP_SET(language, language); }

#undef APP_GET
#undef APP_SET

// The default is worked out once and stored, so later changes to the environment do not move the
// folder. The folder itself is ensured on every call, which recreates it if it was removed in
// between, and this disk work is done outside the lock.
std::string Application::persistentDataPath() {
    std::string path;
    {
        AppState& s = State();
        std::lock_guard lock(s.mutex);
        if (s.persistentDataPath.empty()) s.persistentDataPath = DefaultPersistentDataPath();
        path = s.persistentDataPath;
    }
    // The player's data: nobody else on the machine reads it. Failures show at the first write.
    static_cast<void>(base::CreateOwnerOnlyFolders(path));
    return path;
}

// Setting the path already stored does nothing, so preferences are not reloaded needlessly. An
// empty path makes the next read choose the default again.
void Application::SetPersistentDataPath(std::string path) {
    {
        AppState& s = State();
        std::lock_guard lock(s.mutex);
        if (s.persistentDataPath == path) return;
        s.persistentDataPath = std::move(path);
    }
    // The preferences live in that folder.
    PlayerPrefs::Reload();
}

// Only the path is settled here; the folder is neither created nor checked.
std::string Application::streamingAssetsPath() {
    AppState& s = State();
    std::lock_guard lock(s.mutex);
#ifdef PROJECT_STREAMING_ASSETS_DIR
    // The build's packaged files: assets/StreamingAssets with the bundles built from assets/Bundles.
    if (s.streamingAssetsPath.empty()) s.streamingAssetsPath = PROJECT_STREAMING_ASSETS_DIR;
#else
    if (s.streamingAssetsPath.empty()) s.streamingAssetsPath = std::string(PROJECT_ASSETS_DIR) + "/StreamingAssets";
#endif
    return s.streamingAssetsPath;
}

void Application::SetStreamingAssetsPath(std::string path) {
    AppState& s = State();
    std::lock_guard lock(s.mutex);
    s.streamingAssetsPath = std::move(path);
}

std::vector<std::string> Application::GetCommandLineArgs() {
    AppState& s = State();
    std::lock_guard lock(s.mutex);
    return s.args;
}

void Application::SetCommandLineArgs(int argc, const char* const* argv) {
    std::vector<std::string> args;
    // A null entry becomes an empty string, since building a std::string from null is undefined.
    // Positions are kept, so argument 2 stays at index 2.
    for (int i = 0; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
    SetCommandLineArgs(std::move(args));
}

void Application::SetCommandLineArgs(std::vector<std::string> args) {
    AppState& s = State();
    std::lock_guard lock(s.mutex);
    s.args = std::move(args);
}

void Application::OpenURL(const std::string& address) {
    if (address.empty()) {
        Log::Warning("[Application] OpenURL with an empty address ignored");
        return;
    }
    // Copied out so that the opener runs unlocked: it may call back into Application, and a
    // concurrent SetUrlOpener cannot destroy it during the call.
    UrlOpener opener;
    {
        AppState& s = State();
        std::lock_guard lock(s.mutex);
        opener = s.opener;
    }
    if (opener) {
        opener(address);
    } else {
        OpenWithXdgOpen(address);
    }
}

void Application::SetUrlOpener(UrlOpener opener) {
    AppState& s = State();
    std::lock_guard lock(s.mutex);
    s.opener = std::move(opener);
}

void Application::Quit() {
    // Does nothing when there is no current engine.
    if (Engine* e = Engine::Current()) e->RequestQuit();
}

// All fields change under one lock, so other threads never see a half-reset state. Clearing the
// paths makes their next use derive the defaults afresh, and the reload comes last so that
// preferences follow the cleared data path.
void Application::ResetForTests() {
    {
        AppState& s = State();
        std::lock_guard lock(s.mutex);
        s.identifier = "com.kelvo.stickeralbum";
        s.version = "1.0.0";
        s.platform = RuntimePlatform::Android;
        s.debugBuild = false;
        s.developmentBuild = false;
        s.runInBackground = false;
        s.language = SystemLanguage::English;
        s.persistentDataPath.clear();
        s.streamingAssetsPath.clear();
        s.args.clear();
        s.opener = nullptr;
    }
    PlayerPrefs::Reload();
}

}  // namespace engine

namespace {
// Tests forget this between cases (base::ResetProcessState).
const base::ResetRegistration RESET_APPLICATION{"Application", [] { engine::Application::ResetForTests(); }};
}  // namespace
