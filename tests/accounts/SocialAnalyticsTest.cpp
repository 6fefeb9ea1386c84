// The social network's analytics events.
#include <gtest/gtest.h>

#include "SocialTestSupport.h"
#include "accounts/KLLoginUser.h"
#include "accounts/SocialAnalytics.h"
#include "frame/ArgumentException.h"

using socialtest::RecordingAnalytics;

namespace {

// Turns each parameter into "name=value" and keeps the order, so the comparisons below check
// names, values and sequence together.
std::vector<std::string> Texts(const std::vector<kl::AnalyticsParameter>& parameters) {
    std::vector<std::string> out;
    for (const auto& p : parameters) out.push_back(p.ToString());
    return out;
}

}  // namespace

// The four calls cover user with friends, user alone, friends alone, and a user whose optional
// fields are missing.
TEST(SocialAnalytics, LoginEventCarriesTheUserAndTheFriendsOnlyWhenGiven) {
    auto hub = std::make_shared<RecordingAnalytics>();
    kl::SocialAnalytics analytics(hub);
    kl::KLLoginUser user("100001", "https://p/1.png", "Ana Lima", "secret-token", "100001");
    std::vector<kl::KLSocialUser> friends{kl::KLSocialUser("100002", std::nullopt, "Rui"),
                                          kl::KLSocialUser("100003", std::nullopt, "Eva")};
    kl::KLLoginUser nameless(std::nullopt, std::nullopt, std::nullopt, "t", "100009");

    // Created before the calls so that it sees what they log.
    engine::LogCapture log;
    analytics.LogFacebookLogin(kl::FacebookLoginAction::LogIn, &user, &friends);
    analytics.LogFacebookLogin(kl::FacebookLoginAction::LogOut, &user, nullptr);
    analytics.LogFacebookLogin(kl::FacebookLoginAction::LogOut, nullptr, &friends);
    analytics.LogFacebookLogin(kl::FacebookLoginAction::LogIn, &nameless, nullptr);

    ASSERT_EQ(hub->events.size(), 4u);
    // Login and logout share one event name; only the fb_action parameter tells them apart.
    for (const auto& e : hub->events) EXPECT_EQ(e.name, "kl_facebook_login");
    using V = std::vector<std::string>;
    EXPECT_EQ(Texts(hub->events[0].parameters), (V{"fb_action=login", "fb_name=Ana Lima", "fb_id=100001",
                                                   "fb_profile_pic_link=https://p/1.png", "fb_friends_in_app=2"}));
    // The text "2" does not show how the number is typed, so the type of the friend count is
    // checked separately.
    EXPECT_EQ(hub->events[0].parameters.back().Type(), kl::ParameterType::DOUBLE);
    EXPECT_EQ(Texts(hub->events[1].parameters),
              (V{"fb_action=logout", "fb_name=Ana Lima", "fb_id=100001", "fb_profile_pic_link=https://p/1.png"}));
    // Without a user the friends list is ignored, and the gap is logged.
    EXPECT_EQ(Texts(hub->events[2].parameters), (V{"fb_action=logout"}));
    // Exactly one: only the third call passes a null user.
    EXPECT_EQ(log.Count("[SocialAnalytics] There is no logged user (value is null). Sending only action parameter."), 1);
    // Missing name and picture are sent as the word "null" and not left out, unlike the friend
    // count, which disappears when no list is given.
    EXPECT_EQ(Texts(hub->events[3].parameters),
              (V{"fb_action=login", "fb_name=null", "fb_id=100009", "fb_profile_pic_link=null"}));
    // The user was built with this token, and no log line may repeat it.
    EXPECT_FALSE(log.Contains("secret-token"));
}

// Each transaction type is checked for its text. An empty recipient must drop fb_to_id altogether
// instead of sending it blank.
TEST(SocialAnalytics, TransactionEventLeavesOutAnEmptyRecipient) {
    auto hub = std::make_shared<RecordingAnalytics>();
    kl::SocialAnalytics analytics(hub);
    struct Case {
        kl::FacebookTransaction transaction;
        std::string to;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {kl::FacebookTransaction::Send,
         "100002",
         {"fb_transaction_type=send", "fb_from_id=100001", "product_name=pack", "fb_to_id=100002"}},
        {kl::FacebookTransaction::Ask, "", {"fb_transaction_type=ask", "fb_from_id=100001", "product_name=pack"}},
        {kl::FacebookTransaction::Claim,
         "7",
         {"fb_transaction_type=claim", "fb_from_id=100001", "product_name=pack", "fb_to_id=7"}},
        {kl::FacebookTransaction::Accept, "", {"fb_transaction_type=accept", "fb_from_id=100001", "product_name=pack"}},
        {kl::FacebookTransaction::Invite, "", {"fb_transaction_type=invite", "fb_from_id=100001", "product_name=pack"}},
    };
    for (const auto& c : cases) {
        // The hub is shared by all cases, so it is emptied each round to make events[0] belong to
        // the current one.
        hub->events.clear();
        analytics.LogFacebookTransaction(c.transaction, "100001", c.to, "pack");
        // ASSERT ends the test here if nothing was recorded, before events[0] is read.
        ASSERT_EQ(hub->events.size(), 1u);
        EXPECT_EQ(hub->events[0].name, "kl_facebook_transaction");
        EXPECT_EQ(Texts(hub->events[0].parameters), c.expected);
    }
}

TEST(SocialAnalytics, RequiresTheHub) {
    // A try block is used so that the exception's ParamName can be checked; FAIL covers the path
    // where nothing is thrown.
    try {
        kl::SocialAnalytics analytics(nullptr);
        FAIL() << "a null hub was accepted";
    } catch (const kl::ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), "analytics");
    }
    try {
        // The same rule one level up: KLSocial refuses null analytics and names its own parameter.
        kl::KLSocial social(nullptr, {});
        FAIL() << "null social analytics were accepted";
    } catch (const kl::ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), "socialAnalytics");
    }
}
