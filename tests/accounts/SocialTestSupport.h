/*
 * Gives the social tests a world without the real network: a headless engine stepped by hand, a
 * studio server on loopback, and a KLSocial built on both. SetUp points the Facebook session, the
 * build configuration and the login dialog at that server before it initialises the SDK and makes
 * the module. A test then calls the module and drives frames through Pump or Settle, because
 * answers arrive during frames. Analytics land in a recorder the test can read, and GraphAs goes
 * to the server directly, beside the module, to play other users.
 */
#pragma once
// The social network's module against the real studio server on loopback, frame by frame.

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "accounts/KLSocial.h"
#include "accounts/SocialAnalytics.h"
#include "frame/BuildConfig.h"
#include "frame/IAnalytics.h"
#include "frame/Utils.h"
#include "hub/KLApp.h"
#include "platform/engine/Log.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"
#include "platform/engine/http/HttpClient.h"
#include "platform/sdk/SdkCallbacks.h"
#include "platform/sdk/facebook/FB.h"
#include "platform/sdk/facebook/FacebookGraph.h"
#include "platform/sdk/facebook/FacebookLogin.h"
#include "platform/sdk/facebook/FacebookSession.h"
#include "support/StudioServer.h"

namespace socialtest {

struct SentEvent {
    std::string name;
    std::vector<kl::AnalyticsParameter> parameters;

    // The parameter's text form ("key=value"), or "(none)".
    std::string Param(const std::string& key) const {
        // The first parameter with the key wins, so a later duplicate is not seen.
        for (const auto& p : parameters) {
            if (p.Key() == key) return p.ToString();
        }
        return "(none)";
    }
    // Relies on a found parameter's text never being the "(none)" marker; the "key=value" form
    // keeps the two apart.
    bool Has(const std::string& key) const { return Param(key) != "(none)"; }
};

// The analytics hub as the module sees it: records every event and user property.
class RecordingAnalytics : public kl::IAnalytics, public kl::IUserPropertyManager {
public:
    void SetScreen(const std::string&) override {}
    // Keeps the last value per name; earlier writes are lost, unlike events, which keep their
    // whole sequence.
    void SetUserProperty(const std::string& name, const std::string& value) override { properties[name] = value; }
    void IncrementUserProperty(const std::string&, int32_t) override {}
    void LogPurchase(const std::string&, float, const std::string&, bool) override {}
    void SendEvent(const std::string& name, const std::vector<kl::AnalyticsParameter>& parameters) override {
        events.push_back({name, parameters});
    }

    // Returns copies in the order they were sent, so the result stays valid while the module sends
    // more; empty when the name was never sent.
    std::vector<SentEvent> Events(const std::string& name) const {
        std::vector<SentEvent> out;
        for (const auto& e : events) {
            if (e.name == name) out.push_back(e);
        }
        return out;
    }

    std::vector<SentEvent> events;
    std::map<std::string, std::string> properties;
};

class SocialFixture : public ::testing::Test {
public:
    void SetUp() override {
        sdk::facebook::FacebookSession::SetServiceAddress(server.BaseUrl());
        // All three addresses lead to the same local server, so neither the production nor the
        // development setting leaves the machine; the probe asks for a path there.
        kl::BuildConfig::SetCurrent(std::make_shared<const kl::BuildConfig>(
            kl::BuildConfig::FromJson(nlohmann::json{{"productionServerAddress", server.BaseUrl()},
                                                     {"developmentServerAddress", server.BaseUrl()},
                                                     {"internetProbeAddress", server.BaseUrl() + "/social/v1/users"}})));
        sdk::facebook::FacebookLogin::SetLoginDialog(sdk::facebook::FacebookLogin::FixedUserDialog("100001"));
        sdk::facebook::FB::Init();
        h.Step();
        social = MakeSocial();
    }

    void TearDown() override {
        // The module goes first, while the HTTP client, the server and the recorder it uses are
        // still up.
        social.reset();
        // Closes kept-alive connections, so the server stops at once.
        engine::HttpClient::Shared().Shutdown();
    }

    // The services are lambdas that read the fixture when called, so a later change of loggedUser
    // reaches a module already built. They capture this, so the module must not outlive the
    // fixture.
    std::unique_ptr<kl::KLSocial> MakeSocial() {
        kl::KLSocialServices services;
        services.sdkInitialized = [] { return sdk::facebook::FB::IsInitialized(); };
        services.loggedUser = [this] { return loggedUser; };
        services.userProperties = [this]() -> kl::IUserPropertyManager* { return analytics.get(); };
        return std::make_unique<kl::KLSocial>(std::make_shared<kl::SocialAnalytics>(analytics), std::move(services));
    }

    // Frames until the condition holds; between frames it waits for the HTTP client, not a clock.
    bool Pump(const std::function<bool()>& done, int maxFrames = 300) {
        // The condition is tested before each frame, so one that already holds costs no frame, and
        // once more at the end, so the last frame counts. It can run several times and must bear
        // that.
        for (int frame = 0; frame < maxFrames && !done(); ++frame) {
            auto& http = engine::HttpClient::Shared();
            if (http.InFlightCount() > 0) http.WaitForCompletion(std::chrono::seconds(10));
            h.Step();
        }
        return done();
    }

    // Lets every request of the last calls finish and every callback run.
    void Settle() {
        // Both counts must be zero together: a finished request may still have its callback
        // queued. Running out of frames is not reported here.
        Pump([] { return engine::HttpClient::Shared().InFlightCount() == 0 && sdk::SdkCallbacks::PendingCount() == 0; });
        h.Step();
    }

    // Signs the module's player in through the module, and waits for the answer.
    std::shared_ptr<kl::KLLoginUser> LoginAs(const std::string& userId) {
        // Replaces the dialog chosen in SetUp, and stays in place for later logins.
        sdk::facebook::FacebookLogin::SetLoginDialog(sdk::facebook::FacebookLogin::FixedUserDialog(userId));
        bool done = false;
        std::shared_ptr<kl::KLLoginUser> user;
        social->Login([&](bool success, std::shared_ptr<kl::KLLoginUser> u, const std::string&) {
            done = true;
            if (success) user = u;
        });
        EXPECT_TRUE(Pump([&] { return done; }));
        // Set only after the answer, so during the callback the module still sees the previous
        // user. A failed login stores null, which means nobody is logged in.
        loggedUser = user;
        return user;
    }

    // The internet probe answers from its last run: make it run once.
    void WarmInternetProbe() {
        // The first answer is dropped, as the call is made to start the probe; Pump then repeats
        // the call until it reports a connection.
        kl::Utils::CheckInternetConnection();
        ASSERT_TRUE(Pump([] { return kl::Utils::CheckInternetConnection(); }));
    }

    // Graph calls made as another test user, straight to the server.
    nlohmann::json GraphAs(const std::string& token, const std::string& method, const std::string& path,
                           const nlohmann::json& body = nullptr) {
        httplib::Client http = server.Client();
        httplib::Headers headers{{"Authorization", "Bearer " + token}};
        // A method other than POST or DELETE becomes a GET, and the body is then ignored.
        httplib::Result result = method == "POST"     ? http.Post(path, headers, body.dump(), "application/json")
                                 : method == "DELETE" ? http.Delete(path, headers)
                                                      : http.Get(path, headers);
        // No answer at all gives {"transport": true}; an answer that is not JSON gives its status
        // instead, so a caller gets an object to look at rather than an exception.
        if (!result) return nlohmann::json{{"transport", true}};
        auto json = nlohmann::json::parse(result->body, nullptr, false);
        return json.is_discarded() ? nlohmann::json{{"status", result->status}} : json;
    }

    // A request from `fromUser` to 100001; the new request's id.
    std::string SendRequestTo100001(const std::string& fromToken, const std::string& actionType,
                                    const std::string& objectId = "sticker_pack") {
        nlohmann::json body{{"message", "hello"}, {"to", {"100001"}}, {"object_id", objectId}, {"title", "Gift"}};
        // An empty type leaves the key out altogether, instead of sending an empty string.
        if (!actionType.empty()) body["action_type"] = actionType;
        nlohmann::json answer = GraphAs(fromToken, "POST", "/graph/v1/me/apprequests", body);
        // The id joins request and recipient: an answer of "7" gives "7_100001". An answer without
        // "request" throws and so fails the test.
        return answer.at("request").get<std::string>() + "_100001";
    }

    std::size_t ApiCalls() const { return sdk::facebook::FB::CallLog().Count("API"); }

    engine::LogCapture log;
    // Members are built downwards and destroyed upwards, so the server is listening before SetUp
    // asks for its address, and the module is declared last to go before what it uses.
    engine::testing::HeadlessEngine h;
    testsupport::StudioServer server;
    std::shared_ptr<RecordingAnalytics> analytics = std::make_shared<RecordingAnalytics>();
    std::shared_ptr<const kl::KLLoginUser> loggedUser;
    std::unique_ptr<kl::KLSocial> social;
};

}  // namespace socialtest
