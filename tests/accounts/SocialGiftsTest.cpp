// Gifts: sending and asking through app requests, claiming, accepting and deleting requests.
#include <algorithm>

#include "SocialTestSupport.h"

using socialtest::SocialFixture;
using RequestType = kl::KLSocialRequest::RequestType;
namespace fb = sdk::facebook;

// Drives the gift calls of the social object and judges each by its callback value, the analytics
// events it logs and the requests left on the server. Most tests sign in through SignInAvailable,
// start a call through Run, which pumps until the callback fires, and read the effects back with
// Transactions and RequestsOf. Claiming and accepting work on the map from FetchRequests, so their
// requests are placed on the server before that fetch. Log and analytics entries pile up within a
// test, so a step that counts them after earlier activity clears them first.
class SocialGifts : public SocialFixture {
public:
    // Signed in as 100001 with the internet probe answered, so gifts are available.
    void SignInAvailable() {
        // A failed ASSERT returns from this helper alone; the calling test carries on, so its
        // later checks may fail as well.
        ASSERT_NE(LoginAs("100001"), nullptr);
        // Signing in is not enough: with the probe reset, the gift calls answer false, as
        // NothingIsSentWhileTheNetworkIsNotAvailable shows.
        WarmInternetProbe();
        ASSERT_TRUE(social->IsAvailable());
    }

    // Waits for a bool callback; its value.
    template <class Start>
    bool Run(Start start) {
        // The callback writes to these locals by reference, so it has to arrive while Run is still
        // pumping. Keeping the flag apart from the result stops a false answer from looking like
        // no answer.
        bool called = false;
        bool result = false;
        start([&](bool ok) {
            EXPECT_FALSE(called) << "callback ran twice";
            called = true;
            result = ok;
        });
        // Without this check a callback that never ran would pass for a false answer, because
        // result starts as false.
        EXPECT_TRUE(Pump([&] { return called; }));
        return result;
    }

    // Null means that null was delivered or that nothing arrived, so callers assert on the pointer
    // before they index the map. The shared pointer also keeps references into the map valid while
    // a test works on them.
    std::shared_ptr<const kl::ISocialNetwork::RequestMap> FetchRequests() {
        std::shared_ptr<const kl::ISocialNetwork::RequestMap> got;
        bool done = false;
        social->FetchSocialRequests([&](auto requests) {
            got = requests;
            done = true;
        });
        EXPECT_TRUE(Pump([&] { return done; }));
        return got;
    }

    // The requests a user received, as the network lists them.
    nlohmann::json RequestsOf(const std::string& token) {
        // Asks the server directly with the given token, so the answer does not depend on what the
        // social object has cached. An answer without "data" makes at() throw, which fails the
        // test.
        return GraphAs(token, "GET", "/graph/v1/me/apprequests?fields=id,action_type,object,from").at("data");
    }

    // Flattens each event to one line, since Param yields "name=value". Comparing the whole vector
    // then checks number, order and content of the events at once.
    std::vector<std::string> Transactions() {
        std::vector<std::string> out;
        for (const auto& e : analytics->Events("kl_facebook_transaction")) {
            out.push_back(e.Param("fb_transaction_type") + " " + e.Param("fb_from_id") + " " + e.Param("fb_to_id") + " " +
                          e.Param("product_name"));
        }
        return out;
    }

    std::vector<kl::KLSocialUser> Users(std::initializer_list<const char*> ids) {
        std::vector<kl::KLSocialUser> users;
        for (const char* id : ids) users.emplace_back(id, std::nullopt, std::nullopt);
        return users;
    }
};

TEST_F(SocialGifts, SendingToUsersMakesOneTransactionPerRecipient) {
    SignInAvailable();
    bool ok = Run([&](auto cb) {
        social->SendGiftToUser("a pack for you", "pack_7", "d", "Gift", Users({"100002", "100003"}), cb);
    });
    ASSERT_TRUE(ok);
    // The order counts here: events follow the order in which the recipients were passed, 100002
    // before 100003.
    EXPECT_EQ(Transactions(),
              (std::vector<std::string>{"fb_transaction_type=send fb_from_id=100001 fb_to_id=100002 product_name=pack_7",
                                        "fb_transaction_type=send fb_from_id=100001 fb_to_id=100003 product_name=pack_7"}));
    // Read with the recipient's own token, which shows that the request reached the other side and
    // not just the sender's log.
    nlohmann::json got = RequestsOf(server.SocialAccessToken("100002"));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].at("action_type"), "send");
    EXPECT_EQ(got[0].at("object").at("id"), "pack_7");
    EXPECT_EQ(got[0].at("from").at("id"), "100001");
}

TEST_F(SocialGifts, AskingThroughTheFriendDialog) {
    SignInAvailable();
    // The dialog's default picks every friend who plays.
    ASSERT_TRUE(Run([&](auto cb) { social->AskForGift("one more?", "pack_1", "", "Ask", cb); }));
    // 100001 has two friends who play, the same two the picker below receives as candidates, so
    // asking all of them logs two events.
    EXPECT_EQ(Transactions().size(), 2u);
    EXPECT_EQ(fb::FB::CallLog().Last("AppRequest")->Argument("filters"), "app_users");
    EXPECT_EQ(fb::FB::CallLog().Last("AppRequest")->Argument("actionType"), "askfor");
    EXPECT_EQ(RequestsOf(server.SocialAccessToken("100002"))[0].at("action_type"), "askfor");

    // A player who picks one friend.
    analytics->events.clear();
    // The picker replaces the default choice. Its answer is a list of ids, or nullopt for a dialog
    // that was closed.
    fb::FacebookGraph::SetFriendPicker([](const std::vector<fb::FriendCandidate>& candidates, auto answer) {
        EXPECT_EQ(candidates.size(), 2u);
        answer(std::vector<std::string>{"100003"});
    });
    ASSERT_TRUE(Run([&](auto cb) { social->SendGift("for you", "pack_2", "", "Gift", cb); }));
    // One event, because the two from asking were cleared above; otherwise this vector would hold
    // three.
    EXPECT_EQ(Transactions(),
              (std::vector<std::string>{"fb_transaction_type=send fb_from_id=100001 fb_to_id=100003 product_name=pack_2"}));
}

TEST_F(SocialGifts, ClosedDialogReportsFalseAndLogsNothing) {
    SignInAvailable();
    fb::FacebookGraph::SetFriendPicker([](const auto&, auto answer) { answer(std::nullopt); });
    // Cleared so that HasErrors below speaks for the dialog call and not for the sign-in.
    log.Clear();
    EXPECT_FALSE(Run([&](auto cb) { social->SendGift("for you", "pack_2", "", "Gift", cb); }));
    EXPECT_TRUE(analytics->events.empty());
    // Closing the dialog is the player's choice, so the callback says false but no error is
    // logged.
    EXPECT_FALSE(log.HasErrors());
}

TEST_F(SocialGifts, RefusedAppRequestLogsItsErrorText) {
    SignInAvailable();
    // 100004 is nobody's friend.
    EXPECT_FALSE(Run([&](auto cb) { social->SendGiftToUser("hi", "pack", "", "", Users({"100004"}), cb); }));
    // The status of the refused request ends up in the log line, and the wording differs between
    // sending and asking.
    EXPECT_TRUE(log.Contains("[KLSocial] Error sending gift: HTTP 400"));
    EXPECT_FALSE(Run([&](auto cb) { social->AskForGiftToUser("hi", "pack", "", "", Users({"100004"}), cb); }));
    EXPECT_TRUE(log.Contains("[KLSocial] Error asking for gift: HTTP 400"));
    // Events belong to requests that went through; two refusals leave none.
    EXPECT_TRUE(analytics->events.empty());
}

TEST_F(SocialGifts, NothingIsSentWhileTheNetworkIsNotAvailable) {
    // The action types of both requests fit the calls they are used in, so availability is the one
    // ground left for refusing them.
    auto request =
        kl::KLSocialRequest::FromGraph(nlohmann::json::parse(R"({"id":"1_2","action_type":"send","from":{"id":"2"}})"));
    auto ask = kl::KLSocialRequest::FromGraph(nlohmann::json::parse(R"({"id":"1_2","action_type":"askfor","from":{"id":"2"}})"));
    struct Case {
        const char* text;
        std::function<void(kl::KLSocial&, kl::ISocialNetwork::ResultCallback)> call;
    };
    // Accepting a solicitation expects the claiming text, as both calls refuse with the same line.
    // The lambdas that capture by reference rely on request and ask outliving this table.
    const Case cases[] = {
        {"Error sending gift: facebook not available.", [](kl::KLSocial& s, auto cb) { s.SendGift("m", "o", "d", "t", cb); }},
        {"Error sending gift: facebook not available.",
         [](kl::KLSocial& s, auto cb) { s.SendGiftToUser("m", "o", "d", "t", {kl::KLSocialUser("100002", {}, {})}, cb); }},
        {"Error asking for gift: facebook not available.",
         [](kl::KLSocial& s, auto cb) { s.AskForGift("m", "o", "d", "t", cb); }},
        {"Error asking for gift: facebook not available.",
         [](kl::KLSocial& s, auto cb) { s.AskForGiftToUser("m", "o", "d", "t", {kl::KLSocialUser("100002", {}, {})}, cb); }},
        {"Error claiming gift: facebook not available.", [&](kl::KLSocial& s, auto cb) { s.ClaimGift(request, cb); }},
        {"Error claiming gift: facebook not available.",
         [&](kl::KLSocial& s, auto cb) { s.AcceptSolicitation(ask, "m", "o", "d", "t", cb); }},
    };
    // Runs the six calls once in the current state. The log is cleared for each call, because
    // several of them share a text and the count below must be exactly one.
    auto check = [&](const char* state) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(state) + ": " + c.text);
            log.Clear();
            bool called = false;
            c.call(*social, [&](bool ok) {
                called = true;
                EXPECT_FALSE(ok);
            });
            // Nothing is pumped in between, so this holds only if the refusal answers inside the
            // call.
            EXPECT_TRUE(called);
            EXPECT_EQ(log.Count(std::string("[KLSocial] ") + c.text), 1);
        }
    };
    check("signed out");
    ASSERT_NE(LoginAs("100001"), nullptr);
    // Signed in, but the internet probe has not answered yet.
    kl::Utils::ResetInternetProbe();
    check("no internet answer");
    // Covers both rounds, twelve calls in all: none of them got as far as an app request.
    EXPECT_EQ(fb::FB::CallLog().Count("AppRequest"), 0u);
    EXPECT_TRUE(analytics->events.empty());
}

TEST_F(SocialGifts, ClaimingDeletesTheGiftsAndReportsEach) {
    std::string rui = server.SocialAccessToken("100002");
    std::string eva = server.SocialAccessToken("100003", {"public_profile", "user_friends"}, "eva-secret");
    SendRequestTo100001(rui, "send", "pack_1");
    SendRequestTo100001(eva, "send", "pack_2");
    SignInAvailable();
    auto requests = FetchRequests();
    ASSERT_NE(requests, nullptr);
    // A reference into the fetched map. The requests pointer keeps it alive through the claim,
    // whatever happens to the cached list.
    const auto& gifts = requests->at(RequestType::SEND);
    ASSERT_EQ(gifts.size(), 2u);

    ASSERT_TRUE(Run([&](auto cb) { social->ClaimGift(gifts, cb); }));
    auto transactions = Transactions();
    // The order in which the server lists the gifts is not part of the check; sorting puts sender
    // 100002 before 100003.
    std::sort(transactions.begin(), transactions.end());
    // The direction is that of the gift, not of the caller: "from" is the friend who sent it and
    // "to" is the player who claims it.
    EXPECT_EQ(transactions,
              (std::vector<std::string>{"fb_transaction_type=claim fb_from_id=100002 fb_to_id=100001 product_name=pack_1",
                                        "fb_transaction_type=claim fb_from_id=100003 fb_to_id=100001 product_name=pack_2"}));
    EXPECT_TRUE(RequestsOf(fb::FacebookLogin::CurrentAccessToken()->tokenString).empty());
    // The list went as one deletion with the ids in JSON.
    std::string query = fb::FB::CallLog().Last("API")->Argument("query").value_or("");
    // Ids appear in the order of the list passed in. Ids 1_2 and 3_4, for example, would give
    // ?ids=[ "1_2", "3_4" ].
    EXPECT_EQ(query, "?ids=" + kl::KLSocial::IdsJson({*gifts[0].requestId(), *gifts[1].requestId()}));
}

TEST_F(SocialGifts, ClaimRefusesNonGiftsAndAnEmptyClaimSendsNoEvent) {
    std::string rui = server.SocialAccessToken("100002");
    SendRequestTo100001(rui, "send");
    SendRequestTo100001(rui, "askfor");
    SignInAvailable();
    auto requests = FetchRequests();
    ASSERT_NE(requests, nullptr);
    // One gift and one solicitation: a single wrong entry has to refuse the whole list, including
    // the valid gift.
    std::vector<kl::KLSocialRequest> mixed{requests->at(RequestType::SEND)[0], requests->at(RequestType::ASKFOR)[0]};
    std::size_t apiBefore = ApiCalls();
    EXPECT_FALSE(Run([&](auto cb) { social->ClaimGift(mixed, cb); }));
    EXPECT_TRUE(log.Contains("[KLSocial] Not all requests are gifts"));
    // The refusal comes before any API call, so nothing is half deleted and both requests are
    // still listed.
    EXPECT_EQ(ApiCalls(), apiBefore);
    EXPECT_EQ(RequestsOf(fb::FacebookLogin::CurrentAccessToken()->tokenString).size(), 2u);

    // The written-out type picks the list form, since ClaimGift also takes a single request.
    EXPECT_TRUE(Run([&](auto cb) { social->ClaimGift(std::vector<kl::KLSocialRequest>{}, cb); }));
    // An empty list is not cut short: it still goes out as a deletion and succeeds, and with no
    // gift in it there is no claim to log.
    EXPECT_EQ(fb::FB::CallLog().Last("API")->Argument("query"), "?ids=[  ]");
    EXPECT_TRUE(Transactions().empty());
}

TEST_F(SocialGifts, FailedDeletionClaimsNothing) {
    SendRequestTo100001(server.SocialAccessToken("100002"), "send");
    SignInAvailable();
    auto requests = FetchRequests();
    ASSERT_NE(requests, nullptr);
    // Added after the fetch and limited to DELETE, so reading the requests works and just the
    // deletion fails.
    server.AddFault({.pathPrefix = "/graph/v1", .method = "DELETE", .status = 500});
    EXPECT_FALSE(Run([&](auto cb) { social->ClaimGift(requests->at(RequestType::SEND)[0], cb); }));
    EXPECT_TRUE(log.Contains("[KLSocial] Error deleting request: HTTP 500"));
    // The claim event depends on the deletion, so a gift that could not be removed is not counted
    // as claimed.
    EXPECT_TRUE(Transactions().empty());
}

TEST_F(SocialGifts, AcceptingSendsTheGiftsThenDeletesTheSolicitations) {
    std::string rui = server.SocialAccessToken("100002");
    std::string eva = server.SocialAccessToken("100003", {"public_profile", "user_friends"}, "eva-secret");
    SendRequestTo100001(rui, "askfor", "pack_1");
    SendRequestTo100001(eva, "askfor", "pack_1");
    SignInAvailable();
    auto requests = FetchRequests();
    ASSERT_NE(requests, nullptr);
    const auto& asks = requests->at(RequestType::ASKFOR);
    ASSERT_EQ(asks.size(), 2u);
    // The events follow the order of the fetched list, so the expected ids are taken from it
    // instead of being assumed.
    std::string first = *asks[0].from().Id();
    std::string second = *asks[1].from().Id();

    ASSERT_TRUE(Run([&](auto cb) { social->AcceptSolicitation(asks, "here you go", "pack_9", "", "Gift", cb); }));
    // Both sends come before both accepts. The accept events carry pack_9, the gift handed out,
    // not pack_1, which was asked for, and name the asker as "from".
    EXPECT_EQ(Transactions(), (std::vector<std::string>{
                                  "fb_transaction_type=send fb_from_id=100001 fb_to_id=" + first + " product_name=pack_9",
                                  "fb_transaction_type=send fb_from_id=100001 fb_to_id=" + second + " product_name=pack_9",
                                  "fb_transaction_type=accept fb_from_id=" + first + " fb_to_id=100001 product_name=pack_9",
                                  "fb_transaction_type=accept fb_from_id=" + second + " fb_to_id=100001 product_name=pack_9"}));
    EXPECT_TRUE(RequestsOf(fb::FacebookLogin::CurrentAccessToken()->tokenString).empty());
    // The asker's side now lists the gift itself, with the object chosen when accepting.
    nlohmann::json ruiGot = RequestsOf(rui);
    ASSERT_EQ(ruiGot.size(), 1u);
    EXPECT_EQ(ruiGot[0].at("action_type"), "send");
    EXPECT_EQ(ruiGot[0].at("object").at("id"), "pack_9");
}

TEST_F(SocialGifts, AFailedAcceptanceKeepsTheSolicitations) {
    SendRequestTo100001(server.SocialAccessToken("100002"), "askfor");
    SignInAvailable();
    auto requests = FetchRequests();
    ASSERT_NE(requests, nullptr);
    const auto& asks = requests->at(RequestType::ASKFOR);
    ASSERT_EQ(asks.size(), 1u);

    // The fault hits POST alone. Deletion would still work, so a solicitation that survives shows
    // that none was attempted after the failed send.
    server.AddFault({.pathPrefix = "/graph/v1/me/apprequests", .method = "POST", .status = 500});
    EXPECT_FALSE(Run([&](auto cb) { social->AcceptSolicitation(asks[0], "m", "pack", "", "", cb); }));
    EXPECT_TRUE(log.Contains("[KLSocial] Error sending gifts..."));
    EXPECT_TRUE(Transactions().empty());
    // Still there to be answered again.
    EXPECT_EQ(RequestsOf(fb::FacebookLogin::CurrentAccessToken()->tokenString).size(), 1u);

    // A gift that is not a solicitation is refused before anything is sent.
    auto gift = kl::KLSocialRequest::FromGraph(nlohmann::json::parse(R"({"id":"1_2","action_type":"send","from":{"id":"2"}})"));
    // The valid solicitation does not carry the list: one entry of another type refuses all of it.
    EXPECT_FALSE(Run([&](auto cb) { social->AcceptSolicitation(std::vector{asks[0], gift}, "m", "pack", "", "", cb); }));
    EXPECT_TRUE(log.Contains("[KLSocial] Not all requests are solicitations"));
}

TEST_F(SocialGifts, DeletingOneRequestAndRefusingIdsThatAddressAnythingElse) {
    std::string rui = server.SocialAccessToken("100002");
    std::string id = SendRequestTo100001(rui, "send");
    SignInAvailable();
    // An id is all a deletion needs. This request has no action type, and DeleteRequest does not
    // ask for one.
    auto one = kl::KLSocialRequest::FromGraph(nlohmann::json{{"id", id}});
    EXPECT_TRUE(Run([&](auto cb) { social->DeleteRequest(one, cb); }));
    // A single deletion sends the bare id as its query, unlike a list, which goes into ?ids=.
    EXPECT_EQ(fb::FB::CallLog().Last("API")->Argument("query"), id);
    EXPECT_TRUE(RequestsOf(fb::FacebookLogin::CurrentAccessToken()->tokenString).empty());
    // Already gone.
    EXPECT_FALSE(Run([&](auto cb) { social->DeleteRequest(one, cb); }));
    EXPECT_TRUE(log.Contains("[KLSocial] Error deleting request: HTTP 404"));

    std::size_t before = ApiCalls();
    // Deletion is stricter than KLSocial::IsGraphId, which accepts "me". The other texts would
    // lead to a different path or add a parameter, as "1&ids=2" does.
    for (const char* hostile : {"me", "", "100002/apprequests", "?ids=1", "1&ids=2", "../100002"}) {
        SCOPED_TRACE(hostile);
        auto request = kl::KLSocialRequest::FromGraph(nlohmann::json{{"id", hostile}});
        EXPECT_FALSE(Run([&](auto cb) { social->DeleteRequest(request, cb); }));
        // A well-formed id next to a refused one does not get through either.
        EXPECT_FALSE(Run([&](auto cb) { social->DeleteRequest(std::vector{one, request}, cb); }));
    }
    EXPECT_EQ(ApiCalls(), before);
    // A null callback is allowed.
    social->DeleteRequest(one, nullptr);
    // The missing callback matters once the answer is handled, so the test gives the answer time
    // to arrive.
    Settle();
}
