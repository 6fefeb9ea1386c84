// The social network's records: users, requests and their text forms, read from Graph answers.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "accounts/KLLoginUser.h"
#include "accounts/KLSocial.h"
#include "accounts/KLSocialRequest.h"
#include "accounts/KLSocialUser.h"
#include "frame/FormatArg.h"
#include "platform/engine/Log.h"

using kl::KLSocialRequest;
using RequestType = kl::KLSocialRequest::RequestType;

// Checks with fixed inputs, and no server, how Graph JSON becomes users and requests and how these
// turn back into text. The FromGraph factories do not throw on missing or mistyped members but
// leave the matching optional empty, which the tests see through the getters and the exact
// ToString text. A creation time is handled differently: an unreadable one becomes
// DateTime::MinValue and leaves a log line. The last tests fix which ids may stand in a Graph path
// and how a list of them is written for a query.
TEST(SocialRequestType, FacebookNamesMapBothWaysExactly) {
    struct Case {
        std::optional<std::string> text;
        RequestType type;
    };
    // The match is exact: other capitals, a leading space, an empty text and null all end as
    // OTHER.
    const Case cases[] = {
        {"askfor", RequestType::ASKFOR}, {"send", RequestType::SEND},        {"invite", RequestType::INVITE},
        {"ASKFOR", RequestType::OTHER},  {"Send", RequestType::OTHER},       {"", RequestType::OTHER},
        {" send", RequestType::OTHER},   {std::nullopt, RequestType::OTHER},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KLSocialRequest::GetRequestTypeByFacebook(c.text), c.type) << c.text.value_or("(null)");
    }
    EXPECT_EQ(KLSocialRequest::GetFacebookRequestType(RequestType::ASKFOR), "askfor");
    EXPECT_EQ(KLSocialRequest::GetFacebookRequestType(RequestType::SEND), "send");
    EXPECT_EQ(KLSocialRequest::GetFacebookRequestType(RequestType::INVITE), "invite");
    // OTHER has no name of its own, so the way back loses the original: "ASKFOR" reads as OTHER
    // and is written as an empty text.
    EXPECT_EQ(KLSocialRequest::GetFacebookRequestType(RequestType::OTHER), "");
}

TEST(SocialUser, ReadFromGraphObjectsWithMissingMembersAsNull) {
    auto full = kl::KLSocialUser::FromGraph(nlohmann::json::parse(
        R"({"id":"100002","name":"Rui Sousa","picture":{"data":{"url":"https://pics.example/100002.png"}}})"));
    EXPECT_EQ(full.Id(), "100002");
    EXPECT_EQ(full.Name(), "Rui Sousa");
    EXPECT_EQ(full.PictureUrl(), "https://pics.example/100002.png");
    // The text lists the picture before the name, the order of the constructor's arguments and not
    // that of the JSON.
    EXPECT_EQ(full.ToString(), "[KLSocialUser: Id=100002, PictureUrl=https://pics.example/100002.png, Name=Rui Sousa]");

    // Each sample breaks the path picture, data, url at another point: no picture, no data, a
    // number as url, a text as picture. The id must still be read, so one bad member does not
    // spoil the rest.
    const char* partial[] = {R"({"id":"7"})", R"({"id":"7","picture":{}})", R"({"id":"7","picture":{"data":{"url":5}}})",
                             R"({"id":"7","picture":"x"})"};
    for (const char* text : partial) {
        auto user = kl::KLSocialUser::FromGraph(nlohmann::json::parse(text));
        EXPECT_EQ(user.Id(), "7") << text;
        EXPECT_FALSE(user.PictureUrl().has_value()) << text;
        EXPECT_FALSE(user.Name().has_value()) << text;
    }
    // Three values that are no objects, and an id given as a number: 100001 without quotes is not
    // converted to text but counts as missing.
    for (const char* text : {"null", "[]", "\"100001\"", R"({"id":100001})"}) {
        auto user = kl::KLSocialUser::FromGraph(nlohmann::json::parse(text));
        EXPECT_FALSE(user.Id().has_value()) << text;
        // Null members print as nothing after the equals sign, so the layout stays the same.
        EXPECT_EQ(user.ToString(), "[KLSocialUser: Id=, PictureUrl=, Name=]");
    }
}

TEST(SocialLoginUser, TextFormNeverCarriesTheAccessToken) {
    kl::KLLoginUser user("100001", "https://pics.example/a.png", "Ana Lima", "EAAB-secret-token", "100001");
    // The token stays reachable through its getter; the text form is what leaves it out.
    EXPECT_EQ(user.AccessTokenString(), "EAAB-secret-token");
    EXPECT_EQ(user.ToString(), "[KLLoginUser: UserId=100001, Id=100001, PictureUrl=https://pics.example/a.png, Name=Ana Lima]");
    // Formatted into any log line through its text form.
    EXPECT_EQ(kl::FormatArg(user).ToString().find("secret"), std::string::npos);
    // Code that holds the user as its base type must not get the token either, whichever ToString
    // the call reaches.
    const kl::KLSocialUser& asBase = user;
    EXPECT_EQ(asBase.ToString().find("secret"), std::string::npos);
}

TEST(SocialRequest, ReadFromGraphRequestObject) {
    auto request = KLSocialRequest::FromGraph(nlohmann::json::parse(R"({
        "id": "123456789012345_100001", "action_type": "send",
        "object": {"id": "sticker_pack", "title": "A pack"}, "message": "for you", "data": "d=1",
        "from": {"id": "100002", "name": "Rui Sousa", "picture": {"data": {"url": "https://p/2.png"}}},
        "to": {"id": "100001", "name": "Ana Lima"},
        "created_time": "2024-05-01T10:00:00+0000"})"));
    // The id is kept whole, including the part after the underscore, which in this sample equals
    // the id of "to".
    EXPECT_EQ(request.requestId(), "123456789012345_100001");
    EXPECT_EQ(request.requestType(), RequestType::SEND);
    EXPECT_EQ(request.objectId(), "sticker_pack");
    EXPECT_EQ(request.requestTitle(), "A pack");
    EXPECT_EQ(request.requestMessage(), "for you");
    EXPECT_EQ(request.requestData(), "d=1");
    EXPECT_EQ(request.from().Id(), "100002");
    EXPECT_EQ(request.from().PictureUrl(), "https://p/2.png");
    EXPECT_EQ(request.to().Name(), "Ana Lima");
    // The offset +0000 leaves the clock time as it is, and the result is marked as UTC.
    EXPECT_EQ(request.createdTime(), kl::DateTime::FromFields(2024, 5, 1, 10, 0, 0, 0, kl::DateTimeKind::Utc));
    // The date is written month first, so 05/01/2024 is 1 May. The request type does not appear in
    // this text, and the missing picture of "to" prints as empty.
    EXPECT_EQ(request.ToString(),
              "[KLSocialRequest: objectId=sticker_pack, requestTitle=A pack, optRequestMessage=for you, "
              "optRequestData=d=1, requestId=123456789012345_100001, "
              "from=[KLSocialUser: Id=100002, PictureUrl=https://p/2.png, Name=Rui Sousa], "
              "to=[KLSocialUser: Id=100001, PictureUrl=, Name=Ana Lima], createdTime=05/01/2024 10:00:00]");

    // Without an action_type the type is OTHER, and without "from" the getter still returns a
    // user, one whose members are all null.
    auto bare = KLSocialRequest::FromGraph(nlohmann::json::parse(R"({"id": "9", "created_time": "2024-05-01T10:00:00Z"})"));
    EXPECT_EQ(bare.requestType(), RequestType::OTHER);
    EXPECT_FALSE(bare.from().Id().has_value());
    EXPECT_FALSE(bare.objectId().has_value());
}

TEST(SocialRequest, CreatedTimeFormsAndUnreadableTexts) {
    using kl::DateTime;
    using kl::DateTimeKind;
    struct Case {
        const char* text;
        DateTime expected;
    };
    // Offsets are taken off to reach UTC: 12:30 at +0230 and 08:00 at -02:00 both give 10:00, and
    // 00:30 at +0100 falls back to 23:30 on 30 April. A text without an offset counts as UTC. The
    // fraction is in units of 100 nanoseconds, so .25 of a second is 2,500,000.
    const Case readable[] = {
        {"2024-05-01T10:00:00+0000", DateTime::FromFields(2024, 5, 1, 10, 0, 0, 0, DateTimeKind::Utc)},
        {"2024-05-01T10:00:00Z", DateTime::FromFields(2024, 5, 1, 10, 0, 0, 0, DateTimeKind::Utc)},
        {"2024-05-01T12:30:00+0230", DateTime::FromFields(2024, 5, 1, 10, 0, 0, 0, DateTimeKind::Utc)},
        {"2024-05-01T08:00:00-02:00", DateTime::FromFields(2024, 5, 1, 10, 0, 0, 0, DateTimeKind::Utc)},
        {"2024-05-01T00:30:00+0100", DateTime::FromFields(2024, 4, 30, 23, 30, 0, 0, DateTimeKind::Utc)},
        {"2024-02-29T10:00:00.25", DateTime::FromFields(2024, 2, 29, 10, 0, 0, 2'500'000, DateTimeKind::Utc)},
    };
    for (const auto& c : readable) {
        // A capture per case, opened before the request is built, so a line from one case cannot
        // answer for another.
        engine::LogCapture log;
        KLSocialRequest r(std::nullopt, std::nullopt, std::nullopt, std::nullopt, "1", {}, {}, RequestType::SEND, c.text);
        EXPECT_EQ(r.createdTime(), c.expected) << c.text;
        EXPECT_FALSE(log.Contains("Unreadable created_time")) << c.text;
    }
    // Many of these are near misses: month 13, 29 February in a year that is not a leap year, hour
    // 24, a space in place of the T, an offset of 25 hours, and text after a complete time.
    const std::optional<std::string> unreadable[] = {std::nullopt,
                                                     "",
                                                     "yesterday",
                                                     "2024-13-01T10:00:00Z",
                                                     "2023-02-29T10:00:00Z",
                                                     "2024-05-01T24:00:00Z",
                                                     "2024-05-01 10:00",
                                                     "2024-05-01T10:00:00+25:00",
                                                     "2024-05-01T10:00:00Zjunk"};
    for (const auto& text : unreadable) {
        engine::LogCapture log;
        KLSocialRequest r(std::nullopt, std::nullopt, std::nullopt, std::nullopt, "42", {}, {}, RequestType::SEND, text);
        EXPECT_EQ(r.createdTime(), DateTime::MinValue()) << text.value_or("(null)");
        // The line names the request, here 42, so an odd date can be traced to its source.
        EXPECT_TRUE(log.Contains("Unreadable created_time of request 42")) << text.value_or("(null)");
    }
}

TEST(SocialGraphIds, OnlyPlainIdsMayEnterAGraphPath) {
    for (const char* id : {"100001", "123456789012345_100001", "me", "Abc_9"}) EXPECT_TRUE(kl::KLSocial::IsGraphId(id)) << id;
    // Each text holds something other than plain letters, digits and underscores, or nothing at
    // all. "1%2F2" hides a slash in its escaped form, and the last one is a letter outside ASCII.
    for (const char* id : {"", "1/2", "../me", "1?fields=email", "1&ids=2", "a b", "1%2F2", "é"}) {
        EXPECT_FALSE(kl::KLSocial::IsGraphId(id)) << id;
    }
    // The length limit is inclusive: 128 characters pass, 129 do not.
    EXPECT_FALSE(kl::KLSocial::IsGraphId(std::string(129, '1')));
    EXPECT_TRUE(kl::KLSocial::IsGraphId(std::string(128, '1')));
}

TEST(SocialGraphIds, IdListsAreWrittenLikeTheJsonWriter) {
    // The space after the opening bracket and the one before the closing bracket both stay when
    // there is nothing between them, hence two spaces. The gift tests compare whole queries with
    // this text, so spacing matters.
    EXPECT_EQ(kl::KLSocial::IdsJson({}), "[  ]");
    EXPECT_EQ(kl::KLSocial::IdsJson({"1_2"}), "[ \"1_2\" ]");
    EXPECT_EQ(kl::KLSocial::IdsJson({"1_2", "3_4", "5"}), "[ \"1_2\", \"3_4\", \"5\" ]");
}
