/*
 * Replaces the surroundings of the premium-pack code with fakes that a test drives by hand.
 * Callbacks handed in by the code under test are kept in public fields, and the test fires them
 * later through MakeReady(), Invalidate() or Answer(), so it decides when each answer comes. The
 * fakes share no state, except that an advert holds the request it came from. Flags and counters
 * are plain fields that the checks read directly.
 */
#pragma once
// Stand-ins around the premium-pack code: a rewarded mediator that behaves as the ads module
// promises (one request per location, finished exactly once, a show finishing the request at
// once and answering later), a wallet outbox, a server client counting syncs, a store and the
// two overlays.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ads/IRewardedAdRequest.h"
#include "ads/IRewardedAds.h"
#include "ads/IRewardedObject.h"
#include "game/boot/ILoadingIndicator.h"
#include "game/boot/ITouchLocker.h"
#include "game/premium/PackStore.h"
#include "game/server/IGameServerClient.h"
#include "game/server/PremiumPacksOutbox.h"

namespace premium_test {

struct FakeRequest : kl::IRewardedAdRequest {
    kl::IRewardedAds::ValidCallback valid;
    std::function<void()> invalidated, finished;
    bool ended = false;
    void Cancel() override { End(); }
    void End() {
        if (ended) return;
        // Set before the callback runs, so a finished() that leads back to End() or Cancel()
        // returns at once and the end is told one time.
        ended = true;
        finished();
    }
};

struct FakeAd : kl::IRewardedObject {
    std::shared_ptr<FakeRequest> request;
    std::function<void(bool)> answer;
    int refused = 0;
    void ShowAd(std::function<void(bool)> whenAdEnded) override {
        // A show after the request ended is counted and dropped: its callback is neither kept nor
        // called.
        if (request->ended) {
            ++refused;
            return;
        }
        // Stored before End(), so the answer is already in place when finished() runs. The test
        // calls it later to say how the advert went.
        answer = std::move(whenAdEnded);
        request->End();
    }
};

struct FakeRewardedAds : kl::IRewardedAds {
    std::vector<std::shared_ptr<FakeRequest>> requests;
    std::vector<std::string> locations;

    std::shared_ptr<kl::IRewardedAdRequest> GetRewardedAdRequest(const kl::AdLocation& location, ValidCallback whenValid,
                                                                 std::function<void()> whenInvalidated,
                                                                 std::function<void()> whenFinished) override {
        if (!requests.empty()) requests.back()->End();  // a newer request replaces the stored one
        auto request = std::make_shared<FakeRequest>();
        request->valid = std::move(whenValid);
        request->invalidated = std::move(whenInvalidated);
        request->finished = std::move(whenFinished);
        requests.push_back(request);
        locations.push_back(location.Name());
        return request;
    }
    // Needs an earlier request, as back() on an empty vector is undefined. The advert goes to the
    // newest request.
    std::shared_ptr<FakeAd> MakeReady() {
        auto ad = std::make_shared<FakeAd>();
        ad->request = requests.back();
        requests.back()->valid(ad);
        return ad;
    }
    void Invalidate() {
        // back() is looked up twice. If invalidated() led straight to a new request, End() would
        // hit that new one, so a controller has to wait for finished() before it asks again.
        requests.back()->invalidated();
        requests.back()->End();
    }
    bool Waiting() const { return !requests.empty() && !requests.back()->ended; }
};

struct FakeOutbox : game::IPremiumPacksOutbox {
    double balance = 0;
    bool refuse = false;
    std::vector<std::string> sources;
    base::Result<double> Balance() override { return balance; }
    base::Status Add(double amount, const std::string& source) override {
        // Fails before the balance or the sources change, so a refused pack leaves no trace here.
        if (refuse) return base::Fail("The given key 'UnsyncedPremiumPacks' was not present in the dictionary.");
        balance += amount;
        sources.push_back(source);
        return {};
    }
    base::Status Take(double amount) override {
        balance -= amount;
        return {};
    }
};

struct CountingServer : game::IGameServerClient {
    int syncs = 0;
    game::PremiumPacksSyncedEvent synced;
    async::Task<std::vector<game::InventoryObject>> DownloadFullDatabase() override {
        return Never<std::vector<game::InventoryObject>>();
    }
    async::Task<void> GlueSticker(std::int32_t) override { return async::CompletedTask(); }
    async::Task<std::vector<game::InventoryItem>> OpenFreePack() override { return Never<std::vector<game::InventoryItem>>(); }
    async::Task<std::vector<game::InventoryItem>> OpenPack(std::string) override {
        return Never<std::vector<game::InventoryItem>>();
    }
    async::Task<game::FreePack> FreePacks() override { return async::Task<game::FreePack>::FromResult({}); }
    async::Task<void> SyncPremiumPacksWithServer() override {
        ++syncs;
        return async::CompletedTask();
    }
    game::PremiumPacksSyncedEvent& PremiumPacksSynced() override { return synced; }

    template <class T>
    static async::Task<T> Never() {
        // Nothing keeps the source, so no result is ever set. A test that reaches one of these
        // calls must not wait for it.
        return async::TaskCompletionSource<T>().task();
    }
};

struct FakeStore : game::IPackStore {
    std::optional<game::PackOffer> offer;
    kl::IAPPurchaseCompleted pending;
    bool throwOnBuy = false;
    std::optional<game::PackOffer> Find(const std::string& name) override {
        if (name != "premium_pack_1") return std::nullopt;
        return offer;
    }
    void BuyWithIAP(const std::string&, kl::IAPPurchaseCompleted answer) override {
        // Thrown before the callback is stored, so a failed buy leaves nothing new for Answer() to
        // deliver.
        if (throwOnBuy) throw std::logic_error("Cannot buy a product with an ongoing purchase");
        pending = std::move(answer);
    }
    void Answer(bool succeeded, kl::PurchaseFailureReason reason = kl::PurchaseFailureReason::Unknown) {
        // Moved out and cleared before the call, so a callback that buys again can store its own
        // answer without having it wiped afterwards.
        auto answer = std::move(pending);
        pending = nullptr;
        answer(succeeded, reason);
    }
};

struct FakeTouch : game::ITouchLocker {
    bool locked = false;
    int locks = 0;
    int releases = 0;
    void LockTouch() override {
        locked = true;
        ++locks;
    }
    void ReleaseTouch() override {
        // A flag, not a depth: one release undoes any number of locks. The two counters tell how
        // many calls there were.
        locked = false;
        ++releases;
    }
    bool IsLocked() const override { return locked; }
};

struct FakeIndicator : game::ILoadingIndicator {
    bool shown = false;
    void Show() override { shown = true; }
    void Hide() override { shown = false; }
};

}  // namespace premium_test
