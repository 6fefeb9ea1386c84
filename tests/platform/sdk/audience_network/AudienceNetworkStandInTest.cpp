// The Audience Network stand-in: results only through the registered object, nothing after a
// dispose, and adverts that are not personalised without consent.

#include <gtest/gtest.h>

#include <memory>

#include <nlohmann/json.hpp>

#include "platform/engine/backends/headless/HeadlessEngine.h"
#include "platform/sdk/audience_network/AudienceNetwork.h"

namespace {

using namespace sdk::audience_network;

TEST(AudienceNetworkStandIn, ALoadAnswersOnlyARegisteredUndisposedAdvertAndNeverInsideTheCall) {
    engine::testing::HeadlessEngine h;
    AudienceNetworkService::Configure(nlohmann::json::parse(R"({"default": {"load": {"fill": true, "seconds": 1}}})"));
    struct Case {
        bool registered;
        bool disposed;
        int loaded;
    } cases[] = {{true, false, 1}, {false, false, 0}, {true, true, 0}};
    for (const auto& c : cases) {
        auto ad = std::make_shared<RewardedVideoAd>("P1");
        int loaded = 0;
        ad->RewardedVideoAdDidLoad = [&] { ++loaded; };
        if (c.registered) ad->Register(engine::GameObject::Create("Receiver"));
        EXPECT_TRUE(ad->LoadAd());
        EXPECT_EQ(loaded, 0);
        if (c.disposed) ad->Dispose();
        // Twelve steps of 0.1 come to 1.2, past the configured load time of 1, so a count still at
        // zero means the answer was withheld, not late.
        h.Step(12, 0.1);
        EXPECT_EQ(loaded, c.loaded);
    }
}

TEST(AudienceNetworkStandIn, TheConsentDecidesWhetherAdvertsArePersonalised) {
    engine::testing::HeadlessEngine h;
    AudienceNetworkService::Configure(nlohmann::json::object());
    for (bool consent : {false, true}) {
        AdSettings::SetAdvertiserTrackingEnabled(consent);
        auto ad = std::make_shared<NativeAd>("N1");
        ad->LoadAd();
        // The log keeps the argument as text, hence the comparison with a word and not with a
        // bool.
        EXPECT_EQ(AudienceNetworkService::CallLog().Last("LoadAd")->Argument("personalised"), consent ? "true" : "false");
    }
}

}  // namespace
