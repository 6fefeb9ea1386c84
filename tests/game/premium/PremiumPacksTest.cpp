// Premium packs from a rewarded advert and from the store: the advert controller's request
// cycle, the advert widget's reward step, and the store widget's purchase path.

#include <gtest/gtest.h>

#include "PremiumFakes.h"
#include "accounts/SocialTestSupport.h"
#include "frame/GameServices.h"
#include "frame/InvalidOperationException.h"
#include "game/inventory/OwnedPacksModel.h"
#include "game/premium/AdWidget.h"
#include "game/premium/RewardedAdController.h"
#include "game/premium/ShopWidget.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/RectTransform.h"

namespace {

using namespace premium_test;
using game::RewardedAdController;

// Writes the controller's four events into one journal, so a test can check their order and that
// no extra event came. The lambdas hold this probe's address, so it must not be copied or moved.
struct ControllerProbe {
    explicit ControllerProbe(game::IRewardedAdController& c) {
        subs.push_back(c.OnAdSuccessfullyWatched().Subscribe([this] { journal.push_back("watched"); }));
        subs.push_back(c.OnFailedToWatchAd().Subscribe([this] { journal.push_back("not watched"); }));
        subs.push_back(c.OnAdRequestValid().Subscribe([this] { journal.push_back("valid"); }));
        subs.push_back(c.OnAdRequestInvalid().Subscribe([this] { journal.push_back("invalid"); }));
    }
    std::vector<std::string> journal;
    // Declared after the journal and therefore destroyed first, so the subscriptions end while the
    // journal still exists.
    std::vector<async::ScopedSubscription> subs;
};

// Runs the same cycle for both outcomes: request, ready, show, answer, and then a second request
// that the test never asks for itself.
TEST(RewardedAdCycle, WatchedOrNotThenANewRequest) {
    for (bool watched : {true, false}) {
        SCOPED_TRACE(watched);
        auto ads = std::make_shared<FakeRewardedAds>();
        RewardedAdController controller(ads);
        ControllerProbe probe(controller);
        EXPECT_TRUE(ads->requests.empty());  // nothing until asked

        controller.RequestRewardedVideoAd();
        controller.RequestRewardedVideoAd();  // one waits already
        ASSERT_EQ(ads->requests.size(), 1u);
        EXPECT_EQ(ads->locations[0], "HomeScreen~Pack");
        auto ad = ads->MakeReady();
        EXPECT_TRUE(controller.IsAvailable());

        controller.ShowAd();
        // Showing uses the advert up at once, before its answer has come.
        EXPECT_FALSE(controller.IsAvailable());
        EXPECT_THROW(controller.ShowAd(), kl::InvalidOperationException);  // shown already
        ad->answer(watched);
        // Exact comparison: a shown advert must not also be reported as invalid, although its
        // request ended at the show.
        EXPECT_EQ(probe.journal, (std::vector<std::string>{"valid", watched ? "watched" : "not watched"}));
        // The answer alone led to this second request.
        ASSERT_EQ(ads->requests.size(), 2u);
        EXPECT_TRUE(ads->Waiting());
        // The second ShowAd() threw inside the controller, so it never reached the advert;
        // otherwise this count would be 1.
        EXPECT_EQ(ad->refused, 0);
    }
}

TEST(RewardedAdCycle, InvalidatedAdvertIsRequestedAgainOnceTheOldRequestEnded) {
    auto ads = std::make_shared<FakeRewardedAds>();
    RewardedAdController controller(ads);
    ControllerProbe probe(controller);
    controller.RequestRewardedVideoAd();
    ads->MakeReady();
    // Calls invalidated() first and finished() second, the order the controller has to cope with.
    ads->Invalidate();
    EXPECT_FALSE(controller.IsAvailable());
    EXPECT_EQ(probe.journal, (std::vector<std::string>{"valid", "invalid"}));
    ASSERT_EQ(ads->requests.size(), 2u);
    EXPECT_TRUE(ads->requests[0]->ended);
    // Fails if the controller asks too early: a request made during invalidated() would be the
    // newest one when Invalidate() calls End(), and would be ended in place of the old one.
    EXPECT_TRUE(ads->Waiting());
    EXPECT_TRUE(controller.isRequesting());

    // A late answer of the old request changes nothing of the new one.
    ads->MakeReady();
    // Called directly, because End() would return at once on a request that has ended. The ready
    // advert of the second request must survive both calls.
    ads->requests[0]->finished();
    ads->requests[0]->invalidated();
    EXPECT_TRUE(controller.IsAvailable());
}

TEST(RewardedAdCycle, RefusalsAndAbsentMediator) {
    engine::LogCapture log;
    auto ads = std::make_shared<FakeRewardedAds>();
    {
        // The controller lives in an inner block while the mediator outlives it, so the mediator
        // still holds callbacks of a destroyed controller afterwards.
        RewardedAdController controller(ads);
        EXPECT_THROW(controller.ShowAd(), kl::InvalidOperationException);
        EXPECT_TRUE(log.Contains(RewardedAdController::NO_AD_ERROR));
        controller.RequestRewardedVideoAd();
        // A request that ends without an advert does not block the next one.
        ads->requests.back()->Cancel();
        controller.RequestRewardedVideoAd();
        EXPECT_EQ(ads->requests.size(), 2u);
    }
    // The controller is gone: its request's answers reach nothing.
    ads->MakeReady();

    // Without a mediator a request is a quiet no-op. Two requests give one log line, so the
    // message is not repeated.
    RewardedAdController none(nullptr);
    none.RequestRewardedVideoAd();
    none.RequestRewardedVideoAd();
    EXPECT_FALSE(none.IsAvailable());
    EXPECT_EQ(log.Count("No rewarded adverts are configured"), 1);
}

// Shared setup for both widgets: real pack model, fake services, and two hidden popups whose
// active state shows which result the player saw.
class Widgets : public ::testing::Test {
protected:
    Widgets() {
        kl::GameServices::RegisterService<game::IOwnedPacksModel>(packs);
        kl::GameServices::RegisterService<game::IGameServerClient>(server);
        kl::GameServices::RegisterService<game::ITouchLocker>(touch);
        kl::GameServices::RegisterService<game::ILoadingIndicator>(indicator);
    }
    // Empties the global registry before the members go, so the next test does not find this one's
    // services.
    ~Widgets() override { kl::GameServices::Clear(); }

    engine::GameObject* Popup(const char* name) {
        auto* popup = engine::GameObject::Create(name);
        popup->SetActive(false);
        return popup;
    }

    // Must stay the first member: the popups below are created as game objects by their
    // initialisers, and members are destroyed in reverse order, so the engine outlives the rest.
    engine::testing::HeadlessEngine h;
    engine::LogCapture log;
    std::shared_ptr<game::OwnedPacksModel> packs = std::make_shared<game::OwnedPacksModel>();
    std::shared_ptr<CountingServer> server = std::make_shared<CountingServer>();
    std::shared_ptr<FakeTouch> touch = std::make_shared<FakeTouch>();
    std::shared_ptr<FakeIndicator> indicator = std::make_shared<FakeIndicator>();
    std::shared_ptr<FakeOutbox> outbox = std::make_shared<FakeOutbox>();
    std::shared_ptr<socialtest::RecordingAnalytics> analytics = std::make_shared<socialtest::RecordingAnalytics>();
    engine::GameObject* success = Popup("Success");
    engine::GameObject* failure = Popup("Failure");
};

class AdWidgetTest : public Widgets {
protected:
    game::AdWidget* MakeWidget() {
        auto* go = engine::GameObject::Create("AdWidget");
        auto* widget = go->AddComponent<game::AdWidget>();
        widget->watchRewardedAdButton = button;
        widget->successfullyWatchedAdPopup = success;
        widget->failedToWatchAdPopup = failure;
        widget->analytics = analytics;
        widget->outbox = outbox;
        // The fields are filled before the engine steps, so the widget finds them when it starts.
        h.Step();
        return widget;
    }

    std::shared_ptr<FakeRewardedAds> ads = std::make_shared<FakeRewardedAds>();
    // Built after ads, which it takes, and registered here so that the service is there before a
    // test makes its widget.
    std::shared_ptr<RewardedAdController> controller = [this] {
        auto c = std::make_shared<RewardedAdController>(ads);
        kl::GameServices::RegisterService<game::IRewardedAdController>(c);
        return c;
    }();
    engine::GameObject* button = engine::GameObject::Create("WatchButton");
};

TEST_F(AdWidgetTest, AWatchedAdvertEarnsOnePremiumPack) {
    game::AdWidget* widget = MakeWidget();
    // The button was created active, so the widget itself hid it while no advert was ready.
    EXPECT_FALSE(button->activeSelf());
    // Making the widget is enough to ask for the first advert.
    ASSERT_EQ(ads->requests.size(), 1u);
    auto ad = ads->MakeReady();
    EXPECT_TRUE(button->activeSelf());

    widget->OnAdButtonClicked();
    EXPECT_FALSE(button->activeSelf());
    ad->answer(true);
    // One watched advert moves three places by one: the outbox from 0 to 1, the owned packs from 0
    // to 1, and the sync count from 0 to 1.
    EXPECT_EQ(outbox->balance, 1);
    EXPECT_EQ(outbox->sources, (std::vector<std::string>{"Rewarded Ad"}));
    EXPECT_EQ(packs->GetQuantityByPackId("Premium"), 1);
    EXPECT_EQ(server->syncs, 1);
    ASSERT_EQ(analytics->Events("rewarded_completed").size(), 1u);
    EXPECT_EQ(analytics->Events("rewarded_completed")[0].Param("watch_completion_status"), "watch_completion_status=1");
    EXPECT_TRUE(success->activeSelf());
    EXPECT_FALSE(failure->activeSelf());
    // The next advert is already being waited for, without another click.
    EXPECT_TRUE(ads->Waiting());
}

TEST_F(AdWidgetTest, AnAdvertClosedEarlyOrAWalletThatRefusesCountsNothing) {
    game::AdWidget* widget = MakeWidget();
    auto ad = ads->MakeReady();
    widget->OnAdButtonClicked();
    ad->answer(false);
    EXPECT_EQ(analytics->Events("rewarded_completed")[0].Param("watch_completion_status"), "watch_completion_status=0");
    EXPECT_TRUE(failure->activeSelf());
    EXPECT_EQ(packs->GetQuantityByPackId("Premium"), 0);

    // Hidden again, so that the last checks prove the second failure opened it and not the first.
    failure->SetActive(false);
    // The advert is watched to its end this time, but Add() fails. The player must then see a
    // failure, and no pack may be counted that the wallet did not keep.
    outbox->refuse = true;
    // Works on the request that followed the first answer.
    ad = ads->MakeReady();
    widget->OnAdButtonClicked();
    ad->answer(true);
    EXPECT_EQ(packs->GetQuantityByPackId("Premium"), 0);
    // Covers both halves of the test, as the count is never reset.
    EXPECT_EQ(server->syncs, 0);
    EXPECT_TRUE(log.Contains("[AdWidget] The advert's premium pack could not be kept"));
    EXPECT_TRUE(failure->activeSelf());
    EXPECT_FALSE(success->activeSelf());
}

TEST_F(AdWidgetTest, AReadyAdvertShowsTheButtonAtStartAndADestroyedWidgetHearsNothing) {
    controller->RequestRewardedVideoAd();
    ads->MakeReady();
    // Put out of sight by hand, so the widget has to show it. The valid event fired before the
    // widget existed, so it must look at the controller's state when it starts.
    button->SetActive(false);
    game::AdWidget* widget = MakeWidget();
    EXPECT_TRUE(button->activeSelf());
    // Still the one request from above: a ready advert is used and not asked for again.
    EXPECT_EQ(ads->requests.size(), 1u);

    engine::DestroyImmediate(widget->gameObject());
    // Counts the subscribers directly, as a leftover one would call into a destroyed widget at the
    // next event.
    EXPECT_EQ(controller->OnAdRequestValid().SubscriberCount(), 0u);
    ads->Invalidate();  // reaches no widget
}

class ShopWidgetTest : public Widgets {
protected:
    // The default is the one name FakeStore knows; other names find no offer.
    game::ShopWidget* MakeWidget(std::string packName = "premium_pack_1") {
        auto* go = engine::ui::CreateElement("BuyButton", nullptr);
        go->AddComponent<engine::Button>();
        auto* label = go->AddComponent<engine::Text>("");
        // Inactive while the component is added and filled, so that activation finds the pack
        // name, the label and the store in place.
        go->SetActive(false);
        auto* widget = go->AddComponent<game::ShopWidget>();
        widget->packName = std::move(packName);
        widget->buttonLabel = label;
        widget->successPopup = success;
        widget->failurePopup = failure;
        widget->store = store;
        go->SetActive(true);
        h.Step();
        return widget;
    }
    std::string Label(game::ShopWidget* w) { return w->buttonLabel->text(); }

    std::shared_ptr<FakeStore> store = [] {
        auto s = std::make_shared<FakeStore>();
        // The price text goes to the label, and the 3 is the number of packs a purchase brings.
        s->offer = game::PackOffer{"$0.99", 3};
        return s;
    }();
};

TEST_F(ShopWidgetTest, PriceOrUnavailable) {
    EXPECT_EQ(Label(MakeWidget()), "$0.99");
    game::ShopWidget* unknown = MakeWidget("no_such_pack");
    EXPECT_EQ(Label(unknown), "Unavailable");
    // Without an offer the button is also blocked, not just relabelled.
    EXPECT_FALSE(unknown->gameObject()->GetComponent<engine::Button>()->interactable());
    // An empty name is reported in the log under the game object's name and does not throw.
    MakeWidget("");
    EXPECT_TRUE(log.Contains("BuyButton 'packName' cannot be null or empty."));
}

TEST_F(ShopWidgetTest, ASuccessfulPurchaseCountsWhatTheOutboxGained) {
    game::ShopWidget* widget = MakeWidget();
    widget->PurchasePack();
    // Touch stays locked and the indicator shown for as long as the store has not answered;
    // FakeStore answers when told to.
    EXPECT_TRUE(touch->locked);
    EXPECT_TRUE(indicator->shown);
    store->Answer(true);
    EXPECT_FALSE(touch->locked);
    EXPECT_FALSE(indicator->shown);
    EXPECT_TRUE(success->activeSelf());
    // The 3 comes from the offer set up in the fixture.
    EXPECT_EQ(packs->GetQuantityByPackId("Premium"), 3);
    EXPECT_EQ(server->syncs, 1);
}

TEST_F(ShopWidgetTest, EveryFailureReleasesTouch) {
    game::ShopWidget* widget = MakeWidget();
    widget->PurchasePack();
    store->Answer(false, kl::PurchaseFailureReason::UserCancelled);
    EXPECT_FALSE(touch->locked);
    EXPECT_FALSE(indicator->shown);
    EXPECT_TRUE(failure->activeSelf());
    EXPECT_TRUE(log.Contains("[ShopWidget] Purchase of 'premium_pack_1' failed"));

    // The store now throws instead of answering. PurchasePack() has to catch this itself, as an
    // exception leaving it would fail the test, and no callback will come to release touch.
    store->throwOnBuy = true;
    widget->PurchasePack();
    EXPECT_FALSE(touch->locked);
    EXPECT_FALSE(indicator->shown);

    store->offer.reset();
    // Taken after two purchases, so the check compares against the count so far. With no offer the
    // widget must return before it locks anything.
    const int locks = touch->locks;
    widget->PurchasePack();
    EXPECT_EQ(touch->locks, locks);
    EXPECT_EQ(packs->GetQuantityByPackId("Premium"), 0);
    EXPECT_EQ(server->syncs, 0);

    // The store answers after the screen is gone: touch still comes back, the packs still count.
    store->throwOnBuy = false;
    // One pack instead of 3, so the final count goes from 0 to 1 and can come from this purchase
    // alone.
    store->offer = game::PackOffer{"$0.99", 1};
    widget->PurchasePack();
    // The store still holds the purchase callback, so that callback must do its work without the
    // widget: release touch and count a pack the player has paid for.
    engine::DestroyImmediate(widget->gameObject());
    store->Answer(true);
    EXPECT_FALSE(touch->locked);
    EXPECT_EQ(packs->GetQuantityByPackId("Premium"), 1);
}

}  // namespace
