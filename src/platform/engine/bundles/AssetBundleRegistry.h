#pragma once
// Internal to the bundle code: the loaded bundles of the current engine, the running loads, and
// their completion in phase 6. It lives on the scene object "AssetBundles", kept across scene
// loads, so that it ends with its engine; it also resolves the scenes of loaded bundles.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/bundles/AssetBundle.h"

namespace engine::detail {

// Runs work on the shared worker pool, counted for AssetBundle::WaitForBackgroundWork.
void RunInBackground(std::function<void()> work);
bool WaitForBackground(std::chrono::milliseconds maxWait);

class AssetBundleRegistry final : public Behaviour {
public:
    // The current engine's registry, made on first use. Main thread.
    static AssetBundleRegistry* Instance();
    // nullptr when none was made.
    static AssetBundleRegistry* Current();

    void OnDestroy() override;

    // The bundle of a read file, or the loaded one of that name when it has the same contents;
    // else why not (also logged, with `source` naming what was read).
    base::Result<std::shared_ptr<AssetBundle>> Adopt(base::Result<BundleContents> result, const std::string& source);

    std::shared_ptr<AssetBundle> LoadFile(const std::string& path, std::uint32_t crc);
    std::shared_ptr<AssetBundleCreateRequest> LoadFileAsync(const std::string& path, std::uint32_t crc);
    void QueueAssetLoad(std::shared_ptr<AssetBundleRequest> request, std::shared_ptr<AssetBundle> bundle, std::string name,
                        bool all, AssetBundle::TypeTest test);

    std::vector<std::shared_ptr<AssetBundle>> Loaded() const { return order_; }
    std::shared_ptr<AssetBundle> Find(std::string_view name) const;
    // Called by AssetBundle::Unload.
    void Forget(const AssetBundle* bundle);

    // The phase-6 work: finished reads, then due asset loads.
    void Process();

private:
    struct FileLoad {
        std::string key;
        std::string source;
        int startFrame = 0;
        std::atomic<std::uint64_t> bytesRead{0};
        std::atomic<std::uint64_t> bytesTotal{0};
        std::mutex mutex;
        std::condition_variable finishedChanged;
        bool finished = false;
        base::Result<BundleContents> result = base::Fail("not read yet");
        // Main thread.
        bool adopted = false;
        std::shared_ptr<AssetBundle> bundle;
        std::string error;
        std::vector<std::shared_ptr<AssetBundleCreateRequest>> requests;
    };
    struct AssetLoad {
        std::shared_ptr<AssetBundleRequest> request;
        std::shared_ptr<AssetBundle> bundle;
        std::string name;
        bool all = false;
        AssetBundle::TypeTest test = nullptr;
        int startFrame = 0;
    };

    static std::string KeyOf(const std::string& path, std::uint32_t crc);
    void AdoptFileLoad(FileLoad& load);

    std::map<std::string, std::shared_ptr<AssetBundle>, std::less<>> byName_;
    std::vector<std::shared_ptr<AssetBundle>> order_;
    std::vector<std::shared_ptr<FileLoad>> fileLoads_;
    std::vector<AssetLoad> assetLoads_;
    int resolverToken_ = 0;
};

}  // namespace engine::detail
