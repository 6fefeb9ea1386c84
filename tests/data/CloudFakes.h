/*
 * Lets a test steer and observe a cloud save through public fields that set the answers and record
 * the calls. The storage notes each transfer under its mutex and hands an answer to the shared
 * worker pool or, between Hold and Release, to a queue. An answer updates the stored objects
 * before it settles its promise, so code that sees the promise settled also finds the new state.
 * Analytics events are kept under a mutex too, while the sign-in, game-save and version fakes have
 * no lock, so a test should change them only when no other thread is reading them.
 */
#pragma once
// Test doubles of the cloud save's neighbours: the authentication module (only who is signed
// in), an analytics sink, the game's save manager, a cloud storage that answers from a worker
// thread when the test says so, and the data versions.

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "accounts/IAuthProvider.h"
#include "data/CloudSaveConflictResult.h"
#include "data/ICloudStorage.h"
#include "data/IFixturesProvider.h"
#include "data/IGameSaveManager.h"
#include "frame/IAnalytics.h"
#include "frame/KLException.h"
#include "platform/async/WorkerPool.h"
#include "platform/engine/Engine.h"

namespace cloudtest {

// Signed in as whoever the test says; nothing else works.
class FakeAuth : public kl::IAuthProvider {
public:
    // Empty means that nobody is signed in.
    std::string gameUserId;

    async::Event<>& LoggedIntoGameAuth() override { return loggedIn_; }
    async::Event<>& LoggedOffFromGameAuth() override { return loggedOff_; }
    // Clears the user without raising the logged-off event.
    void LogoutGameUser() override { gameUserId.clear(); }
    void LogoutCrossUser() override {}
    // The promise is returned unsettled and nothing here settles it later, so code under test must
    // not wait for this login.
    async::Promise<void> LoginWithInstallation() override { return async::Promise<void>(); }
    // Every signed-in user counts as anonymous; with nobody signed in the answer is false.
    bool IsAnonymous() const override { return !gameUserId.empty(); }
    async::Promise<void> LoginWithFacebook(const std::string&, const std::string&) override { return async::Promise<void>(); }
    std::string GetGameUserId() const override { return gameUserId; }
    std::optional<std::string> GetServerUserId() const override { return std::nullopt; }
    // Fails on the caller's thread, before the call returns.
    void GetGameIdToken(kl::IKLAuthResult callback, kl::Providers provider) override {
        callback(kl::KLAuthResult(false, "not used here", "", "", provider));
    }
    void GetCrossAppIdToken(kl::IKLAuthResult callback, kl::Providers provider) override {
        callback(kl::KLAuthResult(false, "not used here", "", "", provider));
    }

private:
    async::Event<> loggedIn_;
    async::Event<> loggedOff_;
};

struct SentEvent {
    std::string name;
    // A key sent twice keeps its last value here, while the list of keys below holds both, in the
    // order they were sent.
    std::map<std::string, std::string> parameters;
    std::vector<std::string> keys;
    // Taken inside SendEvent, so it tells which thread the sender was on.
    bool onMainThread = false;
};

class FakeAnalytics : public kl::IAnalytics {
public:
    void SetScreen(const std::string&) override {}
    void SetUserProperty(const std::string&, const std::string&) override {}
    void IncrementUserProperty(const std::string&, int32_t) override {}
    void LogPurchase(const std::string&, float, const std::string&, bool) override {}
    void SendEvent(const std::string& eventName, const std::vector<kl::AnalyticsParameter>& parameters) override {
        SentEvent event{eventName, {}, {}, engine::Engine::IsMainThread()};
        for (const auto& p : parameters) {
            event.parameters[p.Key()] = p.StringValue();
            event.keys.push_back(p.Key());
        }
        std::lock_guard lock(mutex);
        events.push_back(std::move(event));
        // Runs with the mutex held, so the hook must not call Named or Names, which lock it again.
        // The reference it gets is good only during the call, since a later event may move the
        // vector's contents.
        if (onEvent) onEvent(events.back());
    }

    // Returns copies, which stay valid while other threads go on sending.
    std::vector<SentEvent> Named(const std::string& name) const {
        std::lock_guard lock(mutex);
        std::vector<SentEvent> out;
        for (const auto& e : events) {
            if (e.name == name) out.push_back(e);
        }
        return out;
    }
    std::vector<std::string> Names() const {
        std::lock_guard lock(mutex);
        std::vector<std::string> out;
        for (const auto& e : events) out.push_back(e.name);
        return out;
    }

    mutable std::mutex mutex;
    std::vector<SentEvent> events;
    std::function<void(const SentEvent&)> onEvent;
};

// The game's side: its files, its description and its answer to a conflict.
class FakeGameSaves : public kl::IGameSaveManager {
public:
    std::vector<std::string> paths;
    std::string information = "[ coins, 10 ]\n";
    // By default the local save wins and the promise is already resolved. A test puts in its own
    // function to choose another solution or to answer later.
    std::function<async::Promise<kl::CloudSaveConflictResult>()> resolve = [] {
        return async::Promise<kl::CloudSaveConflictResult>::Resolved({kl::CloudSaveConflictSolution::Local, false});
    };
    // Makes the listing throw straight from the call, not through a promise.
    bool failPaths = false;
    int conflicts = 0;
    std::string lastLocalInformation;
    std::string lastRemoteInformation;

    std::string GetGameInformation() override { return information; }
    std::vector<std::string> GetFilesPathsToSave() override {
        if (failPaths) throw std::runtime_error("the game's files cannot be listed");
        return paths;
    }
    // Copies both descriptions before it asks for the answer, so a test can read them after the
    // headers are gone.
    async::Promise<kl::CloudSaveConflictResult> ResolveSaveConflict(const kl::ISaveFileHeader& local,
                                                                    const kl::ISaveFileHeader& remote) override {
        ++conflicts;
        lastLocalInformation = local.GetGameInformationText();
        lastRemoteInformation = remote.GetGameInformationText();
        return resolve();
    }
};

// Both versions are read anew on each call, so a test can change one between two saves.
struct FakeVersions : kl::IFixtureVersionsProvider {
    std::int32_t game = 1, framework = 1;
    std::int32_t GameFixtureVersion() override { return game; }
    std::int32_t KLFixtureVersion() override { return framework; }
};

// Keeps objects in memory and settles every promise on a worker thread. While held, answers
// wait until Release.
class FakeCloudStorage : public kl::ICloudStorage {
public:
    struct Upload {
        std::string path;
        std::vector<std::uint8_t> bytes;
        kl::KLCloudStorageMetadataChange metadata;
    };

    // uploadData must hold a value. The upload is listed even when it is going to fail, so the
    // list shows attempts and not successes.
    async::Promise<kl::KLCloudStorageMetadata> UploadFile(const std::string& filePath,
                                                          std::optional<std::vector<std::uint8_t>> uploadData,
                                                          const kl::KLCloudStorageMetadataChange& customFileMetadata) override {
        async::Promise<kl::KLCloudStorageMetadata> promise;
        std::lock_guard lock(mutex);
        ++inFlight;
        // A transfer counts from the call until its answer runs, time on hold included, so the
        // peak shows whether transfers overlapped.
        maxInFlight = std::max(maxInFlight, inFlight);
        uploads.push_back(Upload{filePath, *uploadData, customFileMetadata});
        // Read at the time of the call: changing failUploads while the answer is on hold does not
        // alter this upload.
        std::optional<std::string> failure = failUploads;
        auto bytes = *uploadData;
        Answer([this, promise, filePath, bytes, failure] {
            {
                std::lock_guard inner(mutex);
                --inFlight;
                if (!failure) objects[filePath] = bytes;
            }
            // Settled after the inner lock is released, because a continuation may call the
            // storage again and the mutex is not recursive.
            if (failure) {
                promise.TryReject(kl::KLException(*failure, kl::KLStatusCode::ERROR_OPERATION));
            } else {
                promise.TryResolve(kl::KLCloudStorageMetadata("x", "application/octet-stream", "", 0, std::nullopt));
            }
        });
        return promise;
    }

    async::Promise<std::vector<std::uint8_t>> DownloadFile(const std::string& fileName, std::int64_t maxSize) override {
        async::Promise<std::vector<std::uint8_t>> promise;
        std::lock_guard lock(mutex);
        ++inFlight;
        maxInFlight = std::max(maxInFlight, inFlight);
        downloads.push_back(fileName);
        // Only recorded for the test to check; it does not limit what is returned.
        lastCap = maxSize;
        Answer([this, promise, fileName] {
            std::optional<std::vector<std::uint8_t>> found;
            {
                std::lock_guard inner(mutex);
                --inFlight;
                // Looked up when the answer runs, not at the call, so a held download sees objects
                // stored in the meantime.
                auto it = objects.find(fileName);
                if (it != objects.end()) found = it->second;
            }
            if (found) {
                promise.TryResolve(*found);
            } else {
                promise.TryReject(kl::KLException("No object exists at this path.", kl::KLStatusCode::FILE_NOT_FOUND));
            }
        });
        return promise;
    }

    // Answers what waits, each on a worker.
    void Release() {
        std::deque<std::function<void()>> run;
        {
            std::lock_guard lock(mutex);
            // Cleared together with the swap under one lock, so a call that comes in now is posted
            // directly and cannot land in the emptied queue.
            hold = false;
            run.swap(held);
        }
        // Posted without the lock, which the answers take themselves. They start in the order of
        // the calls but may finish in another.
        for (auto& answer : run) async::WorkerPool::Shared().Post(std::move(answer));
    }
    // Affects later calls only; answers already posted still run.
    void Hold() {
        std::lock_guard lock(mutex);
        hold = true;
    }
    // Lets a test wait until a transfer has really been asked for before it goes on.
    std::size_t HeldCount() const {
        std::lock_guard lock(mutex);
        return held.size();
    }
    std::vector<Upload> Uploads() const {
        std::lock_guard lock(mutex);
        return uploads;
    }
    std::vector<std::string> Downloads() const {
        std::lock_guard lock(mutex);
        return downloads;
    }

    mutable std::mutex mutex;
    // A test can fill this beforehand to play an existing remote save; once transfers are running,
    // the mutex has to be held.
    std::map<std::string, std::vector<std::uint8_t>> objects;
    std::optional<std::string> failUploads;
    std::vector<Upload> uploads;
    std::vector<std::string> downloads;
    std::int64_t lastCap = 0;
    int inFlight = 0;
    int maxInFlight = 0;

private:
    // Called under the lock.
    void Answer(std::function<void()> answer) {
        // The caller's lock covers both the test and the push, so Release cannot slip in between
        // and leave an answer waiting in the queue.
        if (hold) {
            held.push_back(std::move(answer));
            return;
        }
        async::WorkerPool::Shared().Post(std::move(answer));
    }

    bool hold = false;
    std::deque<std::function<void()>> held;
};

}  // namespace cloudtest
