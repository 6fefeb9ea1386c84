// The game's screens, one frame each, beside the engine's empty frame in the same run, and the
// resident memory of the game at the home screen after one pack opened.
//
// The game runs as the player meets it, against the build's studio server over the played
// content (signed in, content downloaded, the debug overlay dismissed by holding DEBUG), in
// one of two engines, the benchmark's argument "sdl":
//   0  the headless engine; the draw list is collected every frame, as a drawing backend does
//   1  the SDL backend drawing every frame's pixels offscreen (SDL's software renderer), as
//      `sticker-album --headless` does
// Screens:
//   BM_EmptyFrame   the engine with no scene at all
//   BM_HomeFrame    the home screen with the free pack on the table and its menus
//   BM_AlbumFrame   the album with every sticker glued, at its second page, so that all four
//                   pages (16 cards in their slots) are drawn
// Frames are steady (the fake clock moves 1/30 s a frame; the home screen's countdown text
// changes once a second). "allocs" are heap allocations per frame on the main thread.
//
// BM_ResidentMemory runs a fresh copy of this program in the chosen engine to the home screen,
// opens the free pack, closes it, and reports that process's resident memory ("rss_MB") and its
// peak ("peak_MB"); the goal is at most 60 MB.
#include <benchmark/benchmark.h>
// The content test support below checks its fixtures with gtest.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "SteadyFrames.h"
#include "accounts/IAuthProvider.h"
#include "app/GameScenes.h"
#include "content/ContentTestSupport.h"
#include "frame/BuildConfig.h"
#include "game/album/AlbumController.h"
#include "game/album/AlbumGraphics.h"
#include "game/album/AlbumPageController.h"
#include "game/home/ClickablePackGraphics.h"
#include "game/home/HomeGraphics.h"
#include "game/home/PackAreaGraphics.h"
#include "game/stickers/ExpansiveStickerBehaviour.h"
#include "hub/KLApp.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"
#include "platform/engine/http/HttpClient.h"
#include "platform/engine/input/PointerDriver.h"
#include "support/StudioServer.h"
#if HAVE_SDL_BACKEND
#include "support/sdl/SdlTestEngine.h"
#endif

extern char** environ;

namespace fs = std::filesystem;

namespace {

using benchsupport::Drawing;
using benchsupport::ForgetProcess;
using benchsupport::Quiet;
using benchsupport::RunSteadyFrames;

constexpr double DT = 1.0 / 30;
#if HAVE_SDL_BACKEND
constexpr bool SDL_BUILT = true;
#else
constexpr bool SDL_BUILT = false;
#endif
constexpr const char* MEMORY_CHILD = "--resident-memory-child";

std::string PlayedContent() { return (fs::path(STUDIO_SERVER_PATH).parent_path() / "studio-content").string(); }

bool Loaded(const char* scene) { return engine::SceneManager::GetSceneByName(scene).isLoaded(); }

// One of the two engines, stepped with the fake clock, with a pointer.
class Player {
public:
    // Throws when this build has no SDL backend.
    explicit Player(bool sdl) {
        if (sdl) {
#if HAVE_SDL_BACKEND
            sdl_ = std::make_unique<sdltest::SdlTestEngine>();
#else
            throw std::runtime_error("this build has no SDL backend");
#endif
        } else {
            headless_ = std::make_unique<engine::testing::HeadlessEngine>();
            pointer_ = std::make_unique<engine::testing::PointerDriver>(*headless_);
        }
    }

    bool DrawsItself() const { return headless_ == nullptr; }

    void Step() {
#if HAVE_SDL_BACKEND
        if (sdl_) return sdl_->Step(1, DT);
#endif
        headless_->Step(1, DT);
    }
    void Pointer(engine::Vector2 p, bool down) {
#if HAVE_SDL_BACKEND
        if (sdl_) return sdl_->PushMouse(down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP, p.x, p.y);
#endif
        if (down) {
            pointer_->Press(p);
        } else {
            pointer_->Release(p);
        }
    }
    bool Pump(const std::function<bool()>& done, int frames = 600) {
        return contenttest::PumpFrames([this](double) { Step(); }, done, frames, DT);
    }
    void Settle(double seconds) {
        Pump([] { return false; }, static_cast<int>(seconds / DT));
    }
    bool Tap(const engine::GameObject* go) {
        if (go == nullptr) return false;
        const engine::Vector2 p = engine::testing::ScreenPointOf(go);
        Pointer(p, true);
        Step();
        Pointer(p, false);
        Step();
        return true;
    }

private:
#if HAVE_SDL_BACKEND
    std::unique_ptr<sdltest::SdlTestEngine> sdl_;
#endif
    std::unique_ptr<engine::testing::HeadlessEngine> headless_;
    std::unique_ptr<engine::testing::PointerDriver> pointer_;
};

// The game against its own studio server, from the first launch to the home screen.
class Game {
public:
    explicit Game(bool sdl) : server_({.contentDir = PlayedContent()}), player_(sdl) {
        kl::BuildConfig::SetServerAddressOverride(server_.BaseUrl());
        app::RegisterGameScenes();
    }
    ~Game() {
        kl::KLApp::Shutdown();
        kl::BuildConfig::ClearServerAddressOverride();
        engine::HttpClient::Shared().Shutdown();
    }
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    Player& player() { return player_; }
    testsupport::StudioServer& server() { return server_; }

    // Empty when the home screen was not reached.
    std::string ReachHome() {
        engine::SceneManager::LoadScene(0);
        if (!AtHome()) return "the home screen was not reached";
        // The development build's debug overlay goes when DEBUG is held.
        if (engine::GameObject* debug = engine::GameObject::Find("DebugButton")) {
            const engine::Vector2 p = engine::testing::ScreenPointOf(debug);
            player_.Pointer(p, true);
            player_.Settle(2.5);
            player_.Pointer(p, false);
            player_.Step();
        }
        auto* home = engine::FindObjectOfType<game::HomeGraphics>();
        if (home == nullptr || !player_.Pump([home] { return home->Packs().size() == 1; })) return "no free pack on the table";
        player_.Settle(0.5);
        return "";
    }

    // Every sticker of the catalogue glued, then through the download scene again to the home
    // screen, which copies the server's inventory into "GameDB".
    std::string GlueEverything() {
        nlohmann::json catalogue;
        std::ifstream(fs::path(PlayedContent()) / "catalogue.json") >> catalogue;
        nlohmann::json glued = nlohmann::json::array();
        for (const auto& sticker : catalogue.at("stickers")) glued.push_back(std::to_string(sticker.at("id").get<int>()));
        const std::string uid = kl::KLApp::Auth() ? kl::KLApp::Auth()->GetGameUserId() : "";
        if (uid.empty()) return "no player signed in";
        server_.SetInventory(uid, {{"owned", nlohmann::json::array()}, {"glued", glued}, {"packs", nlohmann::json::array()}});
        engine::SceneManager::LoadScene("Assets/Scenes/Initialization/GameInitialization.moxel");
        player_.Pump([] { return !Loaded("HomeScene"); });
        return AtHome() ? "" : "the home screen was not reached again";
    }

    // The album at its second page with every page drawn; the cards shown.
    std::string OpenAlbumOnAllPages(std::size_t& cards) {
        if (!player_.Tap(engine::GameObject::Find("AlbumButton"))) return "no album button";
        if (!player_.Pump([] { return Loaded("AlbumScene") && !Loaded("HomeScene"); })) return "the album did not open";
        auto* album = engine::FindObjectOfType<game::AlbumGraphics>();
        auto allDrawn = [album] {
            const auto& pages = album->albumController->pages();
            for (const auto& page : pages) {
                if (!page->IsDrawn || page->IsLoading) return false;
            }
            return !pages.empty();
        };
        player_.Settle(0.5);
        if (!player_.Tap(engine::GameObject::Find("NextPage"))) return "no next-page button";
        if (!player_.Pump(allDrawn)) return "not every page was drawn";
        player_.Settle(1.0);
        cards = engine::FindObjectsOfType<game::ExpansiveStickerBehaviour>().size();
        return "";
    }

    // Opens the pack on the table, looks at its cards and closes it.
    std::string OpenThePack() {
        auto* home = engine::FindObjectOfType<game::HomeGraphics>();
        auto* area = engine::FindObjectOfType<game::PackAreaGraphics>();
        if (home == nullptr || area == nullptr || home->Packs().empty()) return "no pack to open";
        player_.Tap(home->Packs().front()->gameObject());
        if (!player_.Pump([area] { return area->phase() == game::PackAreaGraphics::Phase::Opened; }))
            return "the pack did not open";
        player_.Settle(0.5);
        engine::Transform* close = area->transform()->Find("CloseButton");
        if (close == nullptr || !player_.Tap(close->gameObject())) return "no close button";
        if (!player_.Pump([area] { return area->IsIdle(); })) return "the pack area did not close";
        player_.Settle(1.0);
        return "";
    }

private:
    bool AtHome() {
        return player_.Pump([] { return Loaded("HudScene") && Loaded("HomeScene") && !Loaded("Downloads"); }, 6000);
    }

    testsupport::StudioServer server_;
    Player player_;
};

// False (and the benchmark skipped) when it asks for an engine this build lacks.
bool EngineBuilt(benchmark::State& state) {
    if (state.range(0) == 0 || SDL_BUILT) return true;
    state.SkipWithError("this build has no SDL backend");
    return false;
}

// The SDL backend collects the draw list itself; the headless engine needs it done.
void Frames(benchmark::State& state, Player& player) {
    std::optional<Drawing> drawing;
    if (!player.DrawsItself()) drawing.emplace();
    RunSteadyFrames(
        state, [&player] { player.Step(); }, drawing ? &*drawing : nullptr);
}

void BM_EmptyFrame(benchmark::State& state) {
    if (!EngineBuilt(state)) return;
    Quiet quiet;
    {
        Player player(state.range(0) != 0);
        Frames(state, player);
    }
    ForgetProcess();
}
BENCHMARK(BM_EmptyFrame)->ArgName("sdl")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_HomeFrame(benchmark::State& state) {
    if (!EngineBuilt(state)) return;
    Quiet quiet;
    {
        Game game(state.range(0) != 0);
        if (const std::string error = game.ReachHome(); !error.empty()) {
            state.SkipWithError(error.c_str());
        } else {
            Frames(state, game.player());
        }
    }
    ForgetProcess();
}
BENCHMARK(BM_HomeFrame)->ArgName("sdl")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_AlbumFrame(benchmark::State& state) {
    if (!EngineBuilt(state)) return;
    Quiet quiet;
    {
        Game game(state.range(0) != 0);
        std::size_t cards = 0;
        std::string error = game.ReachHome();
        if (error.empty()) error = game.GlueEverything();
        if (error.empty()) error = game.OpenAlbumOnAllPages(cards);
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
        } else {
            Frames(state, game.player());
            state.counters["cards"] = static_cast<double>(cards);
        }
    }
    ForgetProcess();
}
BENCHMARK(BM_AlbumFrame)->ArgName("sdl")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// "VmRSS" or "VmHWM" of /proc/self/status, in kB.
long StatusKilobytes(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
    }
    return -1;
}

// The child: prints "<rss kB> <peak kB>", or an error line.
int MeasureResidentMemory(bool sdl) {
    Quiet quiet;
    Game game(sdl);
    std::string error = game.ReachHome();
    if (error.empty()) error = game.OpenThePack();
    if (!error.empty()) {
        std::printf("error %s\n", error.c_str());
        return 1;
    }
    std::printf("%ld %ld\n", StatusKilobytes("VmRSS"), StatusKilobytes("VmHWM"));
    return 0;
}

void BM_ResidentMemory(benchmark::State& state) {
    if (!EngineBuilt(state)) return;
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    for (auto _ : state) {
        int out[2];
        if (::pipe(out) != 0) {
            state.SkipWithError("no pipe");
            return;
        }
        std::vector<std::string> args = {self, MEMORY_CHILD, std::to_string(state.range(0))};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        pid_t pid = -1;
        const int spawned = ::posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        std::string text;
        char buffer[256];
        for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
        ::close(out[0]);
        int status = 0;
        if (spawned == 0) ::waitpid(pid, &status, 0);
        long rss = -1, peak = -1;
        if (spawned != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
            std::sscanf(text.c_str(), "%ld %ld", &rss, &peak) != 2) {
            state.SkipWithError(("the measured game failed: " + text).c_str());
            return;
        }
        state.counters["rss_MB"] = static_cast<double>(rss) / 1024;
        state.counters["peak_MB"] = static_cast<double>(peak) / 1024;
    }
}
BENCHMARK(BM_ResidentMemory)->ArgName("sdl")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == MEMORY_CHILD) return MeasureResidentMemory(std::string(argv[2]) != "0");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
