#pragma once
// Shared bits of the content tests: a packaged-files folder of bundles with their manifest, a
// remote provider the test completes by hand, and frames pumped while transfers and background
// reads run (waiting on them, never on a clock).

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "content/IRemoteBundleProvider.h"
#include "platform/async/WorkerPool.h"
#include "platform/engine/Application.h"
#include "platform/engine/MainThreadQueue.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"
#include "platform/engine/bundles/AssetBundle.h"
#include "platform/engine/bundles/AssetBundleManifest.h"
#include "platform/engine/bundles/BundleArchive.h"
#include "platform/engine/http/HttpClient.h"

namespace contenttest {

using Bytes = std::vector<std::uint8_t>;

inline Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Steps frames until the condition holds, at most maxFrames; before each frame it lets worker
// jobs, bundle reads and one HTTP completion (when any is in flight) finish. step(dt) runs one
// frame of whichever engine the test drives.
// httpWait 0: frames run without waiting for transfers (game time moves while they hang).
inline bool PumpFrames(const std::function<void(double)>& step, const std::function<bool()>& done, int maxFrames, double dt,
                       std::chrono::milliseconds httpWait = std::chrono::milliseconds(200)) {
    for (int frame = 0; frame < maxFrames; ++frame) {
        async::WorkerPool::Shared().WaitIdle();
        engine::AssetBundle::WaitForBackgroundWork(std::chrono::seconds(30));
        if (done()) return true;
        if (httpWait.count() > 0 && engine::HttpClient::Shared().InFlightCount() > 0) {
            engine::HttpClient::Shared().WaitForCompletion(httpWait);
        }
        step(dt);
    }
    async::WorkerPool::Shared().WaitIdle();
    return done();
}

inline bool Pump(engine::testing::HeadlessEngine& h, const std::function<bool()>& done, int maxFrames = 600,
                 double dt = engine::testing::HeadlessEngine::DEFAULT_DT,
                 std::chrono::milliseconds httpWait = std::chrono::milliseconds(200)) {
    return PumpFrames([&h](double frameDt) { h.Step(1, frameDt); }, done, maxFrames, dt, httpWait);
}

// A packaged-files folder ("<root>/Bundles/<name>" plus the manifest bundle) that the engine
// reads bundles from.
class PackagedBundles {
public:
    PackagedBundles() : root_(std::filesystem::path(engine::Application::persistentDataPath()) / "packaged") {
        std::filesystem::create_directories(root_ / "Bundles");
        engine::Application::SetStreamingAssetsPath(root_.string());
    }

    const std::filesystem::path& root() const { return root_; }

    // A bundle with these dependencies; the caller adds its entries, Write writes it.
    engine::BundleWriter& Add(const std::string& name, std::vector<std::string> dependencies = {}) {
        writers_.erase(name);
        auto [it, added] = writers_.emplace(name, engine::BundleWriter(name));
        dependencies_[name] = std::move(dependencies);
        return it->second;
    }

    // Writes every bundle and the manifest.
    void Write() {
        std::vector<engine::AssetBundleManifest::BundleInfo> infos;
        for (auto& [name, writer] : writers_) {
            EXPECT_TRUE(writer.WriteFile(root_ / "Bundles" / name).Ok()) << name;
            infos.push_back({name, dependencies_[name], 0, {}});
        }
        auto manifest = engine::AssetBundleManifest::Create(std::move(infos));
        engine::BundleWriter manifestWriter(engine::AssetBundleManifest::BUNDLE_NAME);
        manifestWriter.AddAsset(engine::AssetBundleManifest::ASSET_NAME, engine::AssetBundleManifest::TYPE_NAME, "manifest.json",
                                ToBytes(manifest->ToJson().dump()));
        EXPECT_TRUE(manifestWriter.WriteFile(root_ / "Bundles" / engine::AssetBundleManifest::BUNDLE_NAME).Ok());
    }

private:
    std::filesystem::path root_;
    std::map<std::string, engine::BundleWriter> writers_;
    std::map<std::string, std::vector<std::string>> dependencies_;
};

// A remote provider whose downloads the test ends by hand (on the main thread).
class ManualRemoteProvider : public kl::IRemoteBundleProvider {
public:
    class Download : public kl::IBundleDownloadRequest {
    public:
        async::Event<>& Completed() override { return completed; }
        std::shared_ptr<engine::AssetBundle> Bundle() const override { return bundle; }
        void End(std::shared_ptr<engine::AssetBundle> delivered) {
            bundle = std::move(delivered);
            completed.Raise();
        }
        async::Event<> completed;
        std::shared_ptr<engine::AssetBundle> bundle;
    };

    bool IsRemoteBundle(const std::string& name) override { return remote.contains(name); }
    std::shared_ptr<kl::IBundleDownloadRequest> DownloadBundle(const std::string& name) override {
        auto download = std::make_shared<Download>();
        downloads[name].push_back(download);
        return download;
    }

    std::set<std::string> remote;
    std::map<std::string, std::vector<std::shared_ptr<Download>>> downloads;
};

}  // namespace contenttest
