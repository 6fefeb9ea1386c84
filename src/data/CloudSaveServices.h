#pragma once
// The cloud save over the cloud storage, the save-archive module and the encoder. See
// ICloudSaveServices for what callers see.
//
// One cloud operation (an upload or a sync) runs at a time; one asked for meanwhile waits and
// starts in a later frame, in order, checking the services and the user id when it starts (with
// the services disabled, Upload and Sync answer an already rejected promise at once). The
// auto-save timer is stopped while an upload is in flight and for the whole of a sync, and
// counts its full interval again from the end of each. Storage answers arrive on a worker thread
// and are handed to the main thread before they touch anything; every promise settles on the
// main thread.
//
// A downloaded archive is outside input: the encoder and the archive module check it (format,
// paths, versions, known files) before anything is restored.
//
// Events: a save that cannot be built and a remote copy that is unreadable or of a newer build
// reject with no event (a debug line only); "kl_cloud_restore" for the cloud copy is sent only
// once the restore has succeeded, and a failed restore sends only "kl_cloud_restore_failed".

#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "data/CloudSaveConflictResult.h"
#include "data/ICloudSaveServices.h"
#include "data/ICloudStorage.h"
#include "data/IGameSaveManager.h"
#include "data/IKLObjectSerializer.h"
#include "data/ISaveArchive.h"
#include "data/SaveFileEncoder.h"
#include "frame/IAnalytics.h"
#include "frame/KLAnalyticsEvent.h"
#include "frame/KLStopWatch.h"

namespace kl {

class CloudSaveServices final : public ICloudSaveServices, public std::enable_shared_from_this<CloudSaveServices> {
public:
    static constexpr const char* SAVE_FILE_CLOUD_DIRECTORY_PATH = "cloud-save/";
    static constexpr const char* GAME_METADATA_NAME = "game-metadata";
    static constexpr const char* HEADER_METADATA_NAME = "header";
    static constexpr std::int64_t MAX_DOWNLOAD_BYTES = 104'857'600;
    // The information text travels whole inside the archive; the object's metadata (capped by
    // storage services at a few KiB, and readable without opening the archive) gets a summary
    // of at most this many bytes.
    static constexpr std::size_t MAX_METADATA_INFORMATION_BYTES = 512;

    static constexpr const char* SERVICES_DISABLED = "Cloud save services are disabled.";
    static constexpr const char* UPLOAD_WITHOUT_USER =
        "Cannot upload save files without setting user id. Call SetUserId with a valid user id.";
    static constexpr const char* DOWNLOAD_WITHOUT_USER =
        "Cannot download save files without setting user id. Call SetUserId with a valid user id.";
    static constexpr const char* REMOTE_NOT_VALID = "Remote save was not in a valid format";
    static constexpr const char* REMOTE_NOT_COMPATIBLE = "Remote save is not compatible with this version";
    static constexpr const char* USER_CANCELLED = "User chose to cancel the conflict resolution";

    // Every argument is required (ArgumentNullException naming it). analytics: where the events
    // go (the hub).
    CloudSaveServices(std::shared_ptr<IGameSaveManager> saveManager, std::shared_ptr<ICloudStorage> cloudStorage,
                      std::shared_ptr<ISaveArchive> saveArchive, std::shared_ptr<ISaveFileEncoder> fileEncoder,
                      std::shared_ptr<IKLObjectSerializer> objectSerializer, std::shared_ptr<IAnalytics> analytics);
    ~CloudSaveServices() override;

    bool ServicesAreEnabled() const override { return servicesEnabled; }
    bool IsAutoSaveEnabled() const override { return servicesEnabled && autoSaveStopWatch != nullptr; }
    void EnableServices() override;
    void DisableServices() override;
    void SetUserId(const std::string& userId) override;
    void EnableAutoSave(std::int32_t autoSaveIntervalInSeconds) override;
    void DisableAutoSave() override;
    async::Promise<void> Upload(bool autoTrigger) override;
    async::Promise<void> Sync(bool autoTrigger) override;

    // The cloud path, or none while no user id is set.
    const std::optional<std::string>& CloudPath() const { return cloudPath; }
    // The auto-save timer, or null.
    const std::shared_ptr<KLStopWatch>& AutoSaveStopWatch() const { return autoSaveStopWatch; }
    // True while an upload or a sync is under way.
    bool IsBusy() const { return busy; }

    // The object's custom metadata for an encoded archive's header.
    KLCloudStorageMetadataChange BuildMetadata(const SaveFileHeader& encodedHeader);
    // The text cut to at most maxBytes bytes at a character boundary, "..." marking a cut.
    static std::string Summary(const std::string& text, std::size_t maxBytes);

    const std::string& TypeName() const;

private:
    struct Waiting {
        std::function<async::Promise<void>()> start;
        async::Promise<void> promise;
    };

    async::Promise<void> RunExclusive(std::function<async::Promise<void>()> start);
    async::Promise<void> Begin(const std::function<async::Promise<void>()>& start);
    void StartNext();

    async::Promise<void> RunUpload(bool autoTrigger);
    async::Promise<void> RunSync(bool autoTrigger);
    void OnDownloaded(const std::vector<std::uint8_t>& bytes, bool autoTrigger, const async::Promise<void>& result);
    void OnSolution(const CloudSaveConflictResult& solution, const std::shared_ptr<SaveFile>& remote, bool autoTrigger,
                    const async::Promise<void>& result);
    void FailSync(const std::exception_ptr& error, bool autoTrigger, const async::Promise<void>& result);
    // A downloaded copy that is unreadable or of a newer build: rejected, no event.
    void RefuseRemote(const char* reason, const std::exception_ptr& cause, const async::Promise<void>& result);
    void EndSync();

    void StartAutoSave();
    void StopAutoSave();
    void Submit(const KLAnalyticsEvent& event);
    void LogDebug(const std::string& message) const;
    void CheckMainThread(const char* operation) const;

    std::shared_ptr<IGameSaveManager> saveManager;
    std::shared_ptr<ICloudStorage> cloudStorage;
    std::shared_ptr<ISaveArchive> saveArchive;
    std::shared_ptr<ISaveFileEncoder> fileEncoder;
    std::shared_ptr<IKLObjectSerializer> objectSerializer;
    std::shared_ptr<IAnalytics> analytics;
    std::shared_ptr<KLStopWatch> autoSaveStopWatch;
    std::optional<std::string> cloudPath;
    bool servicesEnabled = false;
    bool busy = false;
    bool syncing = false;
    std::deque<Waiting> waiting;
};

class CloudSaveFactory {
public:
    // Over KLObjectSerializer::Instance, sending its events to the analytics hub unless another
    // analytics is given.
    static std::shared_ptr<CloudSaveServices> Create(std::shared_ptr<IGameSaveManager> saveManager,
                                                     std::shared_ptr<ICloudStorage> cloudStorage,
                                                     std::shared_ptr<ISaveArchive> saveArchive,
                                                     std::shared_ptr<ISaveFileEncoder> fileEncoder,
                                                     std::shared_ptr<IAnalytics> analytics = nullptr);
};

}  // namespace kl
