// The engagement-campaign client over the SDK stand-in, and the home screen's campaign button.

#include <gtest/gtest.h>

#include "frame/BuildConfig.h"
#include "frame/GameServices.h"
#include "game/campaigns/SwrveClient.h"
#include "game/campaigns/SwrveEventButton.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/animation/Animator.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"
#include "platform/engine/ui/CanvasGroup.h"
#include "platform/engine/ui/RectTransform.h"

namespace {

using sdk::swrve::SwrveService;

// Builds the server-side settings of the home button. The delays are milliseconds but are passed
// as text, as are the other settings, so a test can also hand in something that is no number.
sdk::swrve::UserResources Config(std::string enabled, std::string first = "1000", std::string reshow = "2000") {
    return {{"swrveConfig",
             {{"homeButtonEnabled", enabled},
              {"homeButtonEventName", "home_button"},
              {"homeButtonFirstShowDelayMS", first},
              {"homeButtonReshowDelayMS", reshow}}}};
}

class Campaigns : public ::testing::Test {
protected:
    // appId already has its default here, as members are initialised before the body runs.
    // Changing it later has no effect on the installed configuration, so a test that wants another
    // id must install a new one.
    Campaigns() {
        kl::BuildConfig::SetCurrent(std::make_shared<const kl::BuildConfig>(
            kl::BuildConfig::FromJson(nlohmann::json{{"swrveAppId", appId}, {"swrveAppKey", "abcdefghij0123456789"}})));
    }
    // Both the services and the build configuration are static and would otherwise reach the next
    // test.
    ~Campaigns() override {
        kl::GameServices::Clear();
        kl::BuildConfig::SetCurrent(nullptr);
    }

    // The animator and the client sit on the parent and the overlay is its child, so the overlay
    // can be switched off without stopping them. The scene owns the objects; the pointer returned
    // is only borrowed.
    game::SwrveClient* MakeClient() {
        auto* go = engine::GameObject::Create("SwrveClient");
        auto* overlay = engine::ui::CreateElement("Overlay", go->transform());
        overlay->AddComponent<engine::CanvasGroup>();
        auto* animator = go->AddComponent<engine::Animator>(game::SwrveClient::CreateOverlayController());
        auto* client = go->AddComponent<game::SwrveClient>();
        client->animationController = animator;
        return client;
    }
    game::SwrveEventButton* MakeButton() {
        auto* go = engine::GameObject::Create("CampaignButton");
        auto* panel = engine::GameObject::Create("Panel", go->transform());
        // Starts hidden, so a visible panel in a test can only be the button's doing.
        panel->SetActive(false);
        auto* button = go->AddComponent<game::SwrveEventButton>();
        button->panelObject = panel;
        return button;
    }
    // Twenty frames of 0.05 s make a second: 1.2 gives 24 frames.
    void Seconds(double s) { h.Step(static_cast<int>(s * 20), 0.05); }
    // Reaches the overlay through its parent's transform. Nothing is checked for null on the way,
    // so MakeClient must have been called first.
    bool Overlay() { return engine::GameObject::Find("SwrveClient")->transform()->Find("Overlay")->gameObject()->activeSelf(); }

    std::string appId = "10000";
    engine::testing::HeadlessEngine h;
    engine::LogCapture log;
};

TEST_F(Campaigns, TheClientStartsTheSdkOnceAndKeepsTheKeySecret) {
    SwrveService::SetUserResources(Config("true"));
    game::SwrveClient* client = MakeClient();
    h.Step(2);
    auto init = SwrveService::CallLog().Last("Init");
    ASSERT_TRUE(init);
    EXPECT_EQ(init->Argument("appId"), "10000");
    EXPECT_FALSE(log.Contains("abcdefghij0123456789"));
    EXPECT_EQ(kl::GameServices::GetService<game::ISwrveClient>().get(), client);
    EXPECT_EQ(client->GetResource("swrveConfig", "homeButtonEventName"), "home_button");
    // A missing key and a missing resource both come back as an empty string. Callers cannot tell
    // them apart from the value; only the two different log messages do.
    EXPECT_EQ(client->GetResource("swrveConfig", "nothing"), "");
    EXPECT_TRUE(log.Contains("Swrve resource key not found."));
    EXPECT_EQ(client->GetResource("other", "x"), "");
    EXPECT_TRUE(log.Contains("Swrve resource not found."));

    // Its scene again: the second copy goes, the first stays for the process.
    engine::SceneManager::AddToBuild("Next", [] { engine::GameObject::Create("Thing"); });
    // The scene is replaced before the second client is made, so the first has to survive a scene
    // change and then win over the newcomer.
    engine::SceneManager::LoadScene("Next");
    h.Step(2);
    MakeClient();
    h.Step(2);
    // The counts tell the whole story: two clients were created, yet the SDK was started once, and
    // one client is left, the one from the start of the test.
    EXPECT_EQ(SwrveService::CallLog().Count("Init"), 1u);
    EXPECT_EQ(kl::GameServices::GetService<game::ISwrveClient>().get(), client);
    EXPECT_EQ(engine::FindObjectsOfType<game::SwrveClient>().size(), 1u);
}

TEST_F(Campaigns, AnAppIdThatIsNoNumberLeavesCampaignsOff) {
    appId = "ten";
    // Replaces the configuration with the id 10000 that the constructor has already installed;
    // setting appId alone would change nothing.
    kl::BuildConfig::SetCurrent(
        std::make_shared<const kl::BuildConfig>(kl::BuildConfig::FromJson(nlohmann::json{{"swrveAppId", appId}})));
    // A matching campaign is on offer, so the refusal below comes from the client being off and
    // not from a lack of campaigns.
    SwrveService::SetCampaigns({{1, "Gift", {"home_button"}, "A gift!"}});
    game::SwrveClient* client = MakeClient();
    EXPECT_FALSE(client->CheckCampaignAvailable("home_button"));
    EXPECT_TRUE(log.Contains("The engagement app id is not a number"));
}

TEST_F(Campaigns, InvokeFadesInSendsTheEventAndFadesOutOnDismiss) {
    SwrveService::SetCampaigns({{1, "Gift", {"home_button"}, "A gift!"}});
    game::SwrveClient* client = MakeClient();
    h.Step();
    EXPECT_FALSE(Overlay());
    client->InvokeEvent("home_button");
    // Ten frames, enough for the fade-in to finish and the event to go out.
    Seconds(0.5);
    EXPECT_TRUE(Overlay());
    EXPECT_EQ(SwrveService::CallLog().Count("NamedEvent"), 1u);
    // MakeClient does not add this component, so finding it on the object shows that the client
    // put it there.
    auto* component = client->gameObject()->GetComponent<sdk::swrve::SwrveComponent>();
    ASSERT_TRUE(component->IsMessageShowing());
    component->DismissMessage();
    Seconds(0.5);
    EXPECT_FALSE(Overlay());

    // Nothing can be triggered any more: no event, and the overlay does not stay.
    SwrveService::SetCampaigns({});
    client->InvokeEvent("home_button");
    // Twice the time used above, so that an overlay that came up for the failed trigger has time
    // to go again.
    Seconds(1);
    EXPECT_FALSE(Overlay());
    EXPECT_EQ(SwrveService::CallLog().Count("NamedEvent"), 1u);
}

TEST_F(Campaigns, TheButtonAppearsWhenACampaignCanBeTriggered) {
    SwrveService::SetUserResources(Config("true", "1000", "2000"));
    MakeClient();
    h.Step(2);  // the resources arrive
    game::SwrveEventButton* button = MakeButton();
    ASSERT_TRUE(button->swrveEnabled());
    // The first check falls at 1.0 s and finds no campaign, so the next is due 2.0 s later, at 3.0
    // s. The following waits reach 2.7 s, where the panel must still be hidden, and 3.5 s, where
    // it must be up.
    Seconds(1.2);
    EXPECT_FALSE(button->panelObject->activeSelf());  // no campaign yet
    SwrveService::SetCampaigns({{1, "Gift", {"home_button"}, "A gift!"}});
    Seconds(1.5);
    EXPECT_FALSE(button->panelObject->activeSelf());  // before the next check
    Seconds(0.8);
    EXPECT_TRUE(button->panelObject->activeSelf());
    // The checks stop while the panel is shown. Pressing the button hides the panel and starts
    // them again.
    EXPECT_FALSE(button->IsCheckScheduled());

    button->InvokeSwrveEvent();
    EXPECT_FALSE(button->panelObject->activeSelf());
    EXPECT_TRUE(button->IsCheckScheduled());
}

TEST_F(Campaigns, ConfigurationsThatDisableTheButton) {
    struct Case {
        const char* name;
        sdk::swrve::UserResources resources;
    };
    const Case cases[] = {
        {"switched off", Config("false")},
        {"missing", {}},
        {"unreadable delay", Config("true", "soon")},
        {"negative delay", Config("true", "1000", "-5")},
    };
    for (const Case& c : cases) {
        // Names the failing case in the test output, since all of them share the same lines.
        SCOPED_TRACE(c.name);
        SwrveService::SetUserResources(c.resources);
        // The registry and the old clients go before the next one is made. Otherwise the new
        // client would be the second copy, which gives way to the first, and the case would run on
        // the earlier client.
        kl::GameServices::Clear();
        for (auto* old : engine::FindObjectsOfType<game::SwrveClient>()) engine::DestroyImmediate(old->gameObject());
        MakeClient();
        h.Step(2);
        game::SwrveEventButton* button = MakeButton();
        EXPECT_FALSE(button->swrveEnabled());
        EXPECT_FALSE(button->IsCheckScheduled());
        engine::DestroyImmediate(button->gameObject());
    }
}

TEST_F(Campaigns, ResourcesThatArriveLaterStillEnableTheButton) {
    SwrveService::SetUserResources(Config("true", "0", "100"));
    MakeClient();
    game::SwrveEventButton* button = MakeButton();  // before the resources came
    EXPECT_FALSE(button->swrveEnabled());
    // Nothing calls the button between the two checks, so it has to take notice of the arriving
    // resources by itself.
    h.Step(2);
    EXPECT_TRUE(button->swrveEnabled());
    // A first delay of 0 is raised to the minimum and the button stays usable, whereas the
    // negative delay in the test above switches it off.
    EXPECT_EQ(button->homeButtonFirstShowDelay(), game::SwrveEventButton::MIN_DELAY_MS);  // kept above 0
    EXPECT_TRUE(button->IsCheckScheduled());
    // Only the panel is destroyed; the button lives on and must notice that it has nothing left to
    // show.
    engine::DestroyImmediate(button->panelObject.get());
    Seconds(0.5);
    EXPECT_FALSE(button->IsCheckScheduled());  // its panel went: the cycle ended
}

}  // namespace
