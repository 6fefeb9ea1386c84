// The social-network stand-in's own rules: how Graph queries become addresses, and the stored
// session.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "SocialTestSupport.h"
#include "platform/engine/Time.h"

namespace fb = sdk::facebook;

// Leading slashes are dropped, so "/me", "me" and "//me" all land on the same address, and the
// service address's own trailing slash is not doubled. Input counts as raw text: "%2F" that is
// already escaped becomes "%252F".
TEST(FacebookGraphUrl, EveryPathSegmentAndQueryValueIsEncoded) {
    fb::FacebookSession::SetServiceAddress("http://127.0.0.1:9/");
    const std::string base = "http://127.0.0.1:9/graph/v1/";
    struct Case {
        const char* query;
        std::string url;
    };
    // Only the first '=' splits a name from its value, so "x=a=b" gives "x=a%3Db". The empty pairs
    // of "&&" vanish and a bare "me?" loses its question mark.
    const Case cases[] = {
        {"/me?fields=id", base + "me?fields=id"},
        {"me?fields=friends.fields(id,name,picture)", base + "me?fields=friends.fields%28id%2Cname%2Cpicture%29"},
        {"?ids=[ \"1_2\", \"3\" ]", base + "?ids=%5B%20%221_2%22%2C%20%223%22%20%5D"},
        {"123_456", base + "123_456"},
        {"me/friends", base + "me/friends"},
        {"//me", base + "me"},
        {"a b/c%2F", base + "a%20b/c%252F"},
        {"me?fields=id&x=a=b&&", base + "me?fields=id&x=a%3Db"},
        {"me?", base + "me"},
    };
    for (const auto& c : cases) EXPECT_EQ(fb::FacebookGraph::GraphUrl(c.query), c.url) << c.query;
}

TEST(FacebookSession, OnlyAReadableUnexpiredSessionSignsIn) {
    engine::testing::HeadlessEngine h;
    EXPECT_FALSE(fb::FacebookLogin::IsLoggedIn());

    fb::AccessToken token;
    token.tokenString = "stored-token";
    token.userId = "100001";
    token.expirationTime = engine::Time::UtcNow() + std::chrono::hours(1);
    token.permissions = {"public_profile"};
    fb::FacebookSession::SetAccessToken(token);
    // After the reset the token has to come back from the stored session, so the checks below
    // cover what was written.
    fb::FacebookSession::ResetForTests();
    auto read = fb::FacebookLogin::CurrentAccessToken();
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->userId, "100001");
    EXPECT_EQ(read->permissions, std::vector<std::string>{"public_profile"});

    // Its expiry follows the engine's clock.
    h.clock().AdvanceWall(std::chrono::hours(2));
    // One hour of validity against two hours of advance on the wall clock; no real time passes.
    EXPECT_FALSE(fb::FacebookLogin::IsLoggedIn());

    engine::LogCapture log;
    {
        // The inner scope closes the stream, so the cut-off JSON is on disk before the session is
        // read again.
        std::ofstream out(fb::FacebookSession::SessionFilePath(), std::ios::trunc);
        out << "{\"accessToken\": 5";
    }
    fb::FacebookSession::ResetForTests();
    EXPECT_FALSE(fb::FacebookLogin::IsLoggedIn());
    EXPECT_TRUE(log.Contains("[FacebookSdk] the stored session is unreadable; signed out"));
    EXPECT_FALSE(log.Contains("stored-token"));
}
