/*
 * Keeps the player's save in step with one file in cloud storage, named by the user id. Upload and
 * Sync pass through RunExclusive, so one operation runs at a time and others wait their turn.
 * Storage and game answers are moved to the main thread before they touch any state. A sync
 * downloads, decodes and checks the remote save, asks the game to choose, then restores the remote
 * or uploads the local one. The auto-save timer runs while services are enabled, a cloud path is
 * set and no sync is under way.
 */
#include "data/CloudSaveServices.h"

#include <utility>

#include "data/CloudSaveAnalytics.h"
#include "frame/ArgumentException.h"
#include "frame/Extensions.h"
#include "frame/InvalidOperationException.h"
#include "frame/KLDebug.h"
#include "frame/KLException.h"
#include "frame/KLTimer.h"
#include "platform/async/MainThreadDispatcher.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/SafeCall.h"

namespace kl {

namespace {

// The promise settled on the main thread in the next frame, whatever thread settles the source.
template <class T>
async::Promise<T> OnMainThread(const async::Promise<T>& source) {
    async::Promise<T> main;
    // The value is copied into the queued action, because the reference may be gone by the time
    // the main thread gets to it.
    source.Then([main](const T& value) { async::MainThreadDispatcher::Enqueue([main, value] { main.TryResolve(value); }); },
                [main](const std::exception_ptr& error) {
                    async::MainThreadDispatcher::Enqueue([main, error] { main.TryReject(error); });
                });
    return main;
}

// Runs the action once the promise settled, either way, without taking the failure over.
template <class T, class F>
void WhenSettled(const async::Promise<T>& promise, F action) {
    // A void promise hands its handler no value, so the two kinds need handlers of different
    // shape.
    if constexpr (std::is_void_v<T>) {
        promise.Then([action] { action(); }, [action](const std::exception_ptr&) { action(); });
    } else {
        promise.Then([action](const T&) { action(); }, [action](const std::exception_ptr&) { action(); });
    }
}

std::exception_ptr OperationFailure(const std::string& message, std::exception_ptr inner = nullptr) {
    return std::make_exception_ptr(KLException(message, KLStatusCode::ERROR_OPERATION, std::move(inner)));
}

// The code OPERATION_CANCELLED lets a caller tell disabled services from an operation that was
// tried and failed, which carries ERROR_OPERATION.
std::exception_ptr Cancelled() {
    return std::make_exception_ptr(KLException(CloudSaveServices::SERVICES_DISABLED, KLStatusCode::OPERATION_CANCELLED));
}

// Rethrowing is how the type behind an exception_ptr is examined. The pointer must not be null; an
// exception that is no KLException counts as another failure.
bool IsFileNotFound(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const KLException& failure) {
        return failure.ErrorCode == KLStatusCode::FILE_NOT_FOUND;
    } catch (...) {
        return false;
    }
}

}  // namespace

// Inside each pair of parentheses the name means the parameter, not the member of the same name. A
// null dependency throws here, so the other methods use the members without checking.
CloudSaveServices::CloudSaveServices(std::shared_ptr<IGameSaveManager> saveManager, std::shared_ptr<ICloudStorage> cloudStorage,
                                     std::shared_ptr<ISaveArchive> saveArchive, std::shared_ptr<ISaveFileEncoder> fileEncoder,
                                     std::shared_ptr<IKLObjectSerializer> objectSerializer, std::shared_ptr<IAnalytics> analytics)
    : saveManager(Extensions::ThrowIfNull(std::move(saveManager), "saveManager")),
      cloudStorage(Extensions::ThrowIfNull(std::move(cloudStorage), "cloudStorage")),
      saveArchive(Extensions::ThrowIfNull(std::move(saveArchive), "saveArchive")),
      fileEncoder(Extensions::ThrowIfNull(std::move(fileEncoder), "fileEncoder")),
      objectSerializer(Extensions::ThrowIfNull(std::move(objectSerializer), "objectSerializer")),
      analytics(Extensions::ThrowIfNull(std::move(analytics), "analytics")) {}

CloudSaveServices::~CloudSaveServices() {
    // A timer left running would call into a dead object.
    if (engine::Engine::Current() == nullptr || !autoSaveStopWatch) return;
    if (autoSaveStopWatch->IsActive()) autoSaveStopWatch->Stop();
}

const std::string& CloudSaveServices::TypeName() const {
    static const std::string NAME = "CloudSaveServices";
    return NAME;
}

void CloudSaveServices::LogDebug(const std::string& message) const { engine::Log::Debug("[" + TypeName() + "] " + message); }

void CloudSaveServices::CheckMainThread(const char* operation) const {
    KLDebug::Assert(engine::Engine::IsMainThread(),
                    std::string("[CloudSaveServices] ") + operation + " must be called on the main thread");
}

// Reporting must not disturb a save: a standard exception from the analytics is logged and goes no
// further, so the promise handlers that call this carry on.
void CloudSaveServices::Submit(const KLAnalyticsEvent& event) {
    try {
        event.Submit(*analytics);
    } catch (const std::exception& error) {
        Extensions::LogError(this, "Could not send " + event.EventName() + ": " + error.what());
    }
}

// ---- enabling, user id and auto-save ----

void CloudSaveServices::EnableServices() {
    CheckMainThread("EnableServices");
    if (servicesEnabled) return;
    Submit(KLCloudSaveEnableStatus(true));
    // Has to be set before StartAutoSave, which does nothing while services are disabled.
    servicesEnabled = true;
    Extensions::Log(this, "Services have been enabled");
    StartAutoSave();
}

void CloudSaveServices::DisableServices() {
    CheckMainThread("DisableServices");
    if (!servicesEnabled) return;
    Submit(KLCloudSaveEnableStatus(false));
    // Has to come before the flag is cleared, since StopAutoSave does nothing once services are
    // disabled and the timer would keep running.
    StopAutoSave();
    servicesEnabled = false;
    Extensions::Log(this, "Services have been disabled");
}

void CloudSaveServices::SetUserId(const std::string& userId) {
    CheckMainThread("SetUserId");
    if (userId.empty()) {
        // Without a path both operations are rejected when their turn comes, and StartAutoSave
        // refuses to start the timer.
        cloudPath.reset();
        StopAutoSave();
        return;
    }
    // The two parts are joined as they stand, with no separator added between them.
    cloudPath = SAVE_FILE_CLOUD_DIRECTORY_PATH + userId;
    StartAutoSave();
}

// Prepares a timer that uploads at the given interval and switches the services on as well. The
// timer may stay stopped for now: without a user id or during a sync it waits for SetUserId or
// EndSync to start it.
void CloudSaveServices::EnableAutoSave(std::int32_t autoSaveIntervalInSeconds) {
    CheckMainThread("EnableAutoSave");
    // Uploads would follow one another back to back.
    if (autoSaveIntervalInSeconds <= 0) {
        throw ArgumentOutOfRangeException("autoSaveIntervalInSeconds", "The auto-save interval must be at least one second.");
    }
    if (servicesEnabled && autoSaveStopWatch) {
        Extensions::LogError(this, "Auto-save was already enabled and it was requested to re-enable with {0} seconds",
                             autoSaveIntervalInSeconds);
        DisableAutoSave();
    }
    Extensions::Log(this, "Enabling auto save");
    EnableServices();
    // The timer's action holds a weak reference, since the service owns the timer and a strong one
    // would keep both alive for ever.
    std::weak_ptr<CloudSaveServices> weak = weak_from_this();
    autoSaveStopWatch = KLTimer::RunWithDelay(
        static_cast<float>(autoSaveIntervalInSeconds),
        [weak] {
            auto self = weak.lock();
            if (!self) return;
            // Logged and reported by the upload itself.
            self->Upload(true).Catch([](const std::exception_ptr&) {});
        },
        1);
    // RunWithDelay may hand back a running timer. It is stopped so that StartAutoSave alone
    // decides, by its conditions, when it runs.
    if (autoSaveStopWatch->IsActive()) autoSaveStopWatch->Stop();
    Extensions::Log(this, "Auto save has been enabled");
    StartAutoSave();
}

void CloudSaveServices::DisableAutoSave() {
    CheckMainThread("DisableAutoSave");
    Extensions::Log(this, "Disabling auto save");
    StopAutoSave();
    // Dropped after the stop, because StopAutoSave needs the pointer. The services themselves stay
    // enabled, so manual uploads and syncs go on working.
    autoSaveStopWatch.reset();
    Extensions::Log(this, "Auto save has been disabled");
}

void CloudSaveServices::StartAutoSave() {
    // Every condition is checked here, so callers can simply call this after any change of state.
    // With a user id set and services enabled but a sync running, it does nothing; EndSync calls
    // it again later.
    if (!cloudPath || !servicesEnabled || syncing) return;
    if (!autoSaveStopWatch || autoSaveStopWatch->IsActive()) return;
    autoSaveStopWatch->Start();
    Extensions::Log(this, "Auto save started");
}

void CloudSaveServices::StopAutoSave() {
    if (!servicesEnabled || !autoSaveStopWatch || !autoSaveStopWatch->IsActive()) return;
    autoSaveStopWatch->Stop();
    Extensions::Log(this, "Auto save stopped");
}

// ---- one operation at a time ----

async::Promise<void> CloudSaveServices::RunExclusive(std::function<async::Promise<void>()> start) {
    // When nothing runs, the operation starts inside this call and its own promise is returned.
    // Otherwise the caller gets a separate promise, which StartNext settles with the outcome once
    // the operation has had its turn.
    if (!busy) return Begin(start);
    async::Promise<void> later;
    waiting.push_back(Waiting{std::move(start), later});
    return later;
}

async::Promise<void> CloudSaveServices::Begin(const std::function<async::Promise<void>()>& start) {
    // Set before the operation starts, so a request made from within it is queued rather than run
    // beside it.
    busy = true;
    async::Promise<void> running = nullptr;
    try {
        running = start();
    } catch (...) {
        // A throw becomes a rejection so that the handler below still runs and clears busy;
        // otherwise every later operation would wait for ever.
        running = async::Promise<void>::Rejected(std::current_exception());
    }
    std::weak_ptr<CloudSaveServices> weak = weak_from_this();
    // Our promises settle on the main thread; the next operation starts in a later frame, after
    // the callers of this one have seen its outcome.
    WhenSettled(running, [weak] {
        auto self = weak.lock();
        if (!self) return;
        self->busy = false;
        if (!self->waiting.empty()) {
            // With A running and B and C waiting, the end of A queues StartNext, which starts B;
            // the end of B does the same for C.
            async::MainThreadDispatcher::Enqueue([weak] {
                if (auto again = weak.lock()) again->StartNext();
            });
        }
    });
    return running;
}

void CloudSaveServices::StartNext() {
    // A new call may have taken the free turn before this action ran. The queue then stays as it
    // is, and the end of that operation queues StartNext again.
    if (busy || waiting.empty()) return;
    // Taken out of the queue before it starts, because starting it can run code that adds to the
    // queue.
    Waiting next = std::move(waiting.front());
    waiting.pop_front();
    auto promise = next.promise;
    Begin(next.start)
        .Then([promise] { promise.TryResolve(); }, [promise](const std::exception_ptr& error) { promise.TryReject(error); });
}

async::Promise<void> CloudSaveServices::Upload(bool autoTrigger) {
    CheckMainThread("Upload");
    // Answered at once, even while another operation runs.
    if (!servicesEnabled) return async::Promise<void>::Rejected(Cancelled());
    std::weak_ptr<CloudSaveServices> weak = weak_from_this();
    // The operation may sit in the waiting list, which the service owns. A strong reference in it
    // would form a cycle, so the service is looked up when the turn comes.
    return RunExclusive([weak, autoTrigger] {
        auto self = weak.lock();
        if (!self) return async::Promise<void>::Rejected(OperationFailure(SERVICES_DISABLED));
        return self->RunUpload(autoTrigger);
    });
}

async::Promise<void> CloudSaveServices::Sync(bool autoTrigger) {
    CheckMainThread("Sync");
    if (!servicesEnabled) return async::Promise<void>::Rejected(Cancelled());
    std::weak_ptr<CloudSaveServices> weak = weak_from_this();
    return RunExclusive([weak, autoTrigger] {
        auto self = weak.lock();
        if (!self) return async::Promise<void>::Rejected(OperationFailure(SERVICES_DISABLED));
        return self->RunSync(autoTrigger);
    });
}

// ---- upload ----

std::string CloudSaveServices::Summary(const std::string& text, std::size_t maxBytes) {
    // Cuts a text to at most maxBytes bytes without splitting a UTF-8 character. With a limit of
    // 10 and a longer text starting "abcdefé", keep starts at 7, which is the second byte of "é";
    // it steps back to 6 and the result is "abcdef...", 9 bytes.
    if (text.size() <= maxBytes) return text;
    static constexpr std::string_view MARK = "...";
    // A limit of 3 or less leaves no room for text, and the mark itself is cut to fit: a limit of
    // 2 gives "..".
    std::size_t keep = maxBytes > MARK.size() ? maxBytes - MARK.size() : 0;
    // Back to the first byte of a character.
    while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
    return text.substr(0, keep) + std::string(maxBytes >= MARK.size() ? MARK : MARK.substr(0, maxBytes));
}

KLCloudStorageMetadataChange CloudSaveServices::BuildMetadata(const SaveFileHeader& encodedHeader) {
    // The text is shortened in a copy, so the caller's header keeps the full one. The short form
    // goes into the metadata twice, once by itself and once inside the serialized header.
    SaveFileHeader shown = encodedHeader;
    shown.GameInformationText = Summary(encodedHeader.GameInformationText, MAX_METADATA_INFORMATION_BYTES);
    KLCloudStorageMetadataChange::CustomMetadataMap custom{
        {GAME_METADATA_NAME, shown.GameInformationText},
        {HEADER_METADATA_NAME, objectSerializer->SerializeToJson(shown)},
    };
    return KLCloudStorageMetadataChange(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::move(custom));
}

// Builds the save, encodes it and sends it to the user's path. It must be called by an operation
// that already holds the turn: Upload reaches it through RunExclusive, and OnSolution from within
// a sync.
async::Promise<void> CloudSaveServices::RunUpload(bool autoTrigger) {
    // Disabled while this operation waited for its turn.
    if (!servicesEnabled) return async::Promise<void>::Rejected(Cancelled());
    if (!cloudPath) {
        Extensions::LogError(this, UPLOAD_WITHOUT_USER);
        StartAutoSave();
        return async::Promise<void>::Rejected(OperationFailure(UPLOAD_WITHOUT_USER));
    }

    Extensions::Log(this, "Creating save file");
    std::string saveId;
    std::vector<std::uint8_t> bytes;
    KLCloudStorageMetadataChange metadata;
    try {
        SaveFile save = saveArchive->CreateSave();
        bytes = fileEncoder->Encode(save);
        metadata = BuildMetadata(save.Header);
        saveId = save.Header.CloudSaveID;
    } catch (...) {
        // A rejection rather than a throw, so a failure inside the auto-save timer does not end
        // auto-saving; no upload was tried, so no upload event.
        auto inner = std::current_exception();
        std::string message = engine::ExceptionText(inner);
        LogDebug("The save could not be built: " + message);
        StartAutoSave();
        return async::Promise<void>::Rejected(OperationFailure(message, inner));
    }
    Extensions::Log(this, "Updating save file to cloud");
    // Keeps automatic uploads from queuing up while this one is in flight; both outcomes below
    // start the timer again.
    StopAutoSave();

    async::Promise<KLCloudStorageMetadata> uploaded = nullptr;
    try {
        // The path is read now, not when Upload was called, so an upload that waited goes to the
        // user id set at its turn.
        uploaded = cloudStorage->UploadFile(*cloudPath, std::move(bytes), metadata);
    } catch (...) {
        // A storage that throws at once is treated like one that rejects later, so logging, timer
        // and event are handled in one place.
        uploaded = async::Promise<KLCloudStorageMetadata>::Rejected(std::current_exception());
    }
    async::Promise<void> result;
    std::weak_ptr<CloudSaveServices> weak = weak_from_this();
    OnMainThread(uploaded).Then(
        [weak, result, saveId, autoTrigger](const KLCloudStorageMetadata&) {
            auto self = weak.lock();
            if (!self) return;
            Extensions::Log(self.get(), "Save file updated successfully");
            // The timer is restored before the promise settles, so the caller's handlers find the
            // service in its resting state. Inside a sync this does nothing, as syncing is still
            // set.
            self->StartAutoSave();
            result.TryResolve();
            self->Submit(KLCloudSaveUploadSuccessAnalytics(saveId, autoTrigger));
        },
        [weak, result, autoTrigger](const std::exception_ptr& error) {
            auto self = weak.lock();
            if (!self) return;
            std::string message = engine::ExceptionText(error);
            Extensions::LogError(self.get(), message);
            self->StartAutoSave();
            result.TryReject(OperationFailure(message, error));
            self->Submit(KLCloudSaveUploadFailedAnalytics(message, autoTrigger));
        });
    return result;
}

// ---- sync ----

async::Promise<void> CloudSaveServices::RunSync(bool autoTrigger) {
    // Disabled while this operation waited for its turn.
    if (!servicesEnabled) return async::Promise<void>::Rejected(Cancelled());
    if (!cloudPath) {
        Extensions::LogError(this, DOWNLOAD_WITHOUT_USER);
        return async::Promise<void>::Rejected(OperationFailure(DOWNLOAD_WITHOUT_USER));
    }
    // No automatic upload of the old local data may land during (or after) a restore.
    syncing = true;
    StopAutoSave();
    Extensions::Log(this, "Will start downloading save file: " + *cloudPath);

    async::Promise<std::vector<std::uint8_t>> downloaded = nullptr;
    try {
        downloaded = cloudStorage->DownloadFile(*cloudPath, MAX_DOWNLOAD_BYTES);
    } catch (...) {
        downloaded = async::Promise<std::vector<std::uint8_t>>::Rejected(std::current_exception());
    }
    async::Promise<void> result;
    std::weak_ptr<CloudSaveServices> weak = weak_from_this();
    OnMainThread(downloaded)
        .Then(
            [weak, result, autoTrigger](const std::vector<std::uint8_t>& bytes) {
                if (auto self = weak.lock()) self->OnDownloaded(bytes, autoTrigger, result);
            },
            [weak, result, autoTrigger](const std::exception_ptr& error) {
                auto self = weak.lock();
                if (!self) return;
                // A missing remote file is the normal state before a first upload. The sync then
                // succeeds with the local save kept and uploads nothing; the event names the game,
                // not the player, as the source of the choice.
                if (!IsFileNotFound(error)) {
                    self->FailSync(error, autoTrigger, result);
                    return;
                }
                Extensions::Log(self.get(), "There is no previously save on the remote.");
                self->EndSync();
                result.TryResolve();
                Extensions::Log(self.get(), "Keeping Local Save.");
                self->Submit(KLCloudSaveRestoreSuccessAnalytics(self->saveArchive->GetCurrentSaveId(), autoTrigger,
                                                                CloudSaveConflictSolution::Local, false));
            });
    return result;
}

void CloudSaveServices::EndSync() {
    // Cleared first, because StartAutoSave refuses while a sync is marked as running. Each way a
    // started sync ends goes through here.
    syncing = false;
    StartAutoSave();
}

void CloudSaveServices::RefuseRemote(const char* reason, const std::exception_ptr& cause, const async::Promise<void>& result) {
    // The debug log gets the reason together with the cause's text, while the caller's exception
    // has the bare reason as message and the cause as inner exception. No analytics event is sent.
    std::string detail = cause ? std::string(reason) + ": " + engine::ExceptionText(cause) : std::string(reason);
    LogDebug(detail);
    EndSync();
    result.TryReject(OperationFailure(reason, cause));
}

// Ends a sync that failed while being carried out. The caller receives the original error
// unwrapped, unlike a failed upload, whose error is wrapped in a KLException.
void CloudSaveServices::FailSync(const std::exception_ptr& error, bool autoTrigger, const async::Promise<void>& result) {
    std::string message = engine::ExceptionText(error);
    Extensions::LogError(this, message);
    EndSync();
    result.TryReject(error);
    Submit(KLCloudSaveRestoreFailedAnalytics(message, autoTrigger));
}

void CloudSaveServices::OnDownloaded(const std::vector<std::uint8_t>& bytes, bool autoTrigger,
                                     const async::Promise<void>& result) {
    Extensions::Log(this, "Cloud Save file downloaded successfully.");
    SaveFile local;
    try {
        // A fresh local save is built so that the game compares the remote header with the present
        // state, not with the last upload.
        local = saveArchive->CreateSave();
    } catch (...) {
        FailSync(std::current_exception(), autoTrigger, result);
        return;
    }
    // Shared because the decision may come many frames later, when the player has chosen, and the
    // handler then still needs the whole save to restore it.
    auto remote = std::make_shared<SaveFile>();
    // A remote copy that cannot be used is no failed restore: nothing was tried.
    try {
        *remote = fileEncoder->Decode(bytes);
    } catch (...) {
        RefuseRemote(REMOTE_NOT_VALID, std::current_exception(), result);
        return;
    }
    if (!saveArchive->CheckCompatibility(&remote->Header)) {
        RefuseRemote(REMOTE_NOT_COMPATIBLE, nullptr, result);
        return;
    }

    async::Promise<CloudSaveConflictResult> decision = nullptr;
    try {
        // The local save lives until this function returns, so whoever shows its header later
        // needs to have copied what it shows.
        decision = saveManager->ResolveSaveConflict(local.Header, remote->Header);
        // A null promise cannot take handlers. Throwing sends this case through the catch below,
        // so it ends as a rejected decision.
        if (!decision) throw InvalidOperationException("The game answered the save conflict with no promise.");
    } catch (...) {
        // A game that throws rather than rejecting has still failed to decide.
        decision = async::Promise<CloudSaveConflictResult>::Rejected(std::current_exception());
    }
    std::weak_ptr<CloudSaveServices> weak = weak_from_this();
    OnMainThread(decision).Then(
        [weak, remote, autoTrigger, result](const CloudSaveConflictResult& solution) {
            if (auto self = weak.lock()) self->OnSolution(solution, remote, autoTrigger, result);
        },
        [weak, autoTrigger, result](const std::exception_ptr& error) {
            if (auto self = weak.lock()) self->FailSync(error, autoTrigger, result);
        });
}

void CloudSaveServices::OnSolution(const CloudSaveConflictResult& solution, const std::shared_ptr<SaveFile>& remote,
                                   bool autoTrigger, const async::Promise<void>& result) {
    switch (solution.Solution) {
        case CloudSaveConflictSolution::Remote: {
            Extensions::Log(this, "Restoring Remote Save");
            try {
                // Runs while syncing is still set, so no automatic upload can start before the
                // restored data is in place.
                saveArchive->RestoreSave(*remote);
            } catch (...) {
                FailSync(std::current_exception(), autoTrigger, result);
                return;
            }
            Extensions::Log(this, "Save restored successfully");
            EndSync();
            result.TryResolve();
            // The relaunched frame's analytics hub takes it (the proxy makes a new hub when the
            // restore destroyed the old one).
            Submit(KLCloudSaveRestoreSuccessAnalytics(remote->Header.CloudSaveID, autoTrigger, CloudSaveConflictSolution::Remote,
                                                      solution.SolutionByUser));
            return;
        }
        case CloudSaveConflictSolution::Local: {
            Extensions::Log(this, "Attempt to keep Local Save.");
            std::weak_ptr<CloudSaveServices> weak = weak_from_this();
            // Copied out because the solution is a reference that may no longer be valid when the
            // upload ends.
            const bool byUser = solution.SolutionByUser;
            // Calls RunUpload directly, since this sync still holds the turn. Going through Upload
            // would queue the upload behind the sync that waits for it, and neither would ever
            // end.
            RunUpload(autoTrigger)
                .Then(
                    [weak, result, autoTrigger, byUser] {
                        auto self = weak.lock();
                        if (!self) return;
                        Extensions::Log(self.get(), "Save uploaded sucessfully");
                        self->EndSync();
                        result.TryResolve();
                        // This event comes in addition to the one the upload sends for itself. The
                        // id is asked for again here, after the upload.
                        self->Submit(KLCloudSaveRestoreSuccessAnalytics(self->saveArchive->GetCurrentSaveId(), autoTrigger,
                                                                        CloudSaveConflictSolution::Local, byUser));
                    },
                    [weak, result, autoTrigger](const std::exception_ptr& error) {
                        auto self = weak.lock();
                        if (!self) return;
                        // The upload logged its failure as an error already.
                        Extensions::Log(self.get(), "Failed to upload local save.");
                        self->EndSync();
                        result.TryReject(error);
                        self->Submit(KLCloudSaveRestoreFailedAnalytics(engine::ExceptionText(error), autoTrigger));
                    });
            return;
        }
        case CloudSaveConflictSolution::Cancel:
            Extensions::Log(this, USER_CANCELLED);
            EndSync();
            // The caller sees a cancelled choice as a rejection, although the event below is the
            // restore event, with "canceled" as the choice and an empty save id.
            result.TryReject(OperationFailure(USER_CANCELLED));
            Submit(
                KLCloudSaveRestoreSuccessAnalytics("", autoTrigger, CloudSaveConflictSolution::Cancel, solution.SolutionByUser));
            return;
    }
    // Reached when the game answers with a number outside the enum. It is reported as a failed
    // restore, whose event carries the error text; building the success event would throw in
    // SaveChosenText.
    auto unknown =
        ArgumentOutOfRangeException("solution", "The save conflict's solution is not one of Cancel, Local and Remote.");
    FailSync(std::make_exception_ptr(unknown), autoTrigger, result);
}

}  // namespace kl
