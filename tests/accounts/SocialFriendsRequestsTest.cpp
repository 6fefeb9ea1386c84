// Friends and app requests: fetches, caches and the requests the module removes.
#include <algorithm>
#include <mutex>
#include <thread>

#include "SocialTestSupport.h"

using socialtest::SocialFixture;
using RequestType = kl::KLSocialRequest::RequestType;
namespace fb = sdk::facebook;

// Two empty subclasses give friends and requests separate suite names over the same fixture.
class SocialFriends : public SocialFixture {};
class SocialRequests : public SocialFixture {};

TEST_F(SocialFriends, FetchCachesTheFriendsInOrderAndSetsTheUserProperty) {
    ASSERT_NE(LoginAs("100001"), nullptr);
    std::shared_ptr<const kl::ISocialNetwork::FriendList> got;
    bool done = false;
    social->FetchFriends([&](std::shared_ptr<const kl::ISocialNetwork::FriendList> friends) {
        got = friends;
        done = true;
    });
    // The locals captured by reference must outlive the answer, so the test pumps here until the
    // callback has run.
    ASSERT_TRUE(Pump([&] { return done; }));
    ASSERT_NE(got, nullptr);
    ASSERT_EQ(got->size(), 2u);
    EXPECT_EQ((*got)[0].Id(), "100002");
    EXPECT_EQ((*got)[0].Name(), "Rui Sousa");
    EXPECT_EQ((*got)[1].Id(), "100003");
    EXPECT_TRUE((*got)[1].PictureUrl().has_value());
    // Compares pointers: the cache holds the very list the callback received, not an equal copy.
    EXPECT_EQ(social->CachedFriends(), got);
    EXPECT_EQ(analytics->properties["fb_friends_in_app"], "2");

    // From the cache: inside the call, no request.
    std::size_t before = ApiCalls();
    bool cached = false;
    social->GetFriends([&](std::shared_ptr<const kl::ISocialNetwork::FriendList> friends) {
        cached = true;
        EXPECT_EQ(friends, got);
    });
    // Checked without pumping, which proves that the callback ran inside GetFriends.
    EXPECT_TRUE(cached);
    EXPECT_EQ(ApiCalls(), before);
}

TEST_F(SocialFriends, GetFriendsWithoutACallbackDoesNothing) {
    ASSERT_NE(LoginAs("100001"), nullptr);
    std::size_t before = ApiCalls();
    social->GetFriends(nullptr);
    Settle();
    // Settle gives a stray request time to show up before the count is compared. The cache is
    // still null because login alone does not fetch friends.
    EXPECT_EQ(ApiCalls(), before);
    EXPECT_EQ(social->CachedFriends(), nullptr);
}

TEST_F(SocialFriends, LonePlayerHasAnEmptyListAndAFailedFetchDropsTheCache) {
    ASSERT_NE(LoginAs("100004"), nullptr);
    bool done = false;
    // A fetch without a callback is allowed. GetFriends follows before any pumping and must still
    // deliver a list.
    social->FetchFriends(nullptr);
    social->GetFriends([&](auto friends) {
        done = true;
        ASSERT_NE(friends, nullptr);
        EXPECT_TRUE(friends->empty());
    });
    ASSERT_TRUE(Pump([&] { return done; }));
    EXPECT_EQ(analytics->properties["fb_friends_in_app"], "0");

    // Fails the next request to this path. The empty list cached above has to give way to null, so
    // that a failure is not mistaken for having no friends.
    server.FailNext("/graph/v1/me", 500);
    // Reset, or the next Pump would return at once on the value left by the first fetch.
    done = false;
    social->FetchFriends([&](auto friends) {
        done = true;
        EXPECT_EQ(friends, nullptr);
    });
    ASSERT_TRUE(Pump([&] { return done; }));
    EXPECT_EQ(social->CachedFriends(), nullptr);
    EXPECT_TRUE(log.Contains("[KLSocial] Error fetching friends: HTTP 500"));
}

// Four requests are sent and three survive: "send", "askfor" and "invite" each land in their own
// list, and the one with an empty type is deleted.
TEST_F(SocialRequests, FetchSortsByTypeAndDeletesRequestsWithoutAType) {
    std::string rui = server.SocialAccessToken("100002");
    std::string eva = server.SocialAccessToken("100003", {"public_profile", "user_friends"}, "eva-secret");
    std::string gift = SendRequestTo100001(rui, "send", "pack_1");
    std::string ask = SendRequestTo100001(eva, "askfor", "pack_2");
    std::string invite = SendRequestTo100001(rui, "invite");
    std::string untyped = SendRequestTo100001(rui, "");
    ASSERT_NE(LoginAs("100001"), nullptr);

    std::shared_ptr<const kl::ISocialNetwork::RequestMap> got;
    bool done = false;
    social->FetchSocialRequests([&](std::shared_ptr<const kl::ISocialNetwork::RequestMap> requests) {
        got = requests;
        done = true;
    });
    ASSERT_TRUE(Pump([&] { return done; }));
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(social->CachedRequests(), got);
    // The map has a key for each type even when its list is empty, so at() does not throw for
    // OTHER below.
    ASSERT_EQ(got->size(), 4u);
    ASSERT_EQ(got->at(RequestType::SEND).size(), 1u);
    ASSERT_EQ(got->at(RequestType::ASKFOR).size(), 1u);
    ASSERT_EQ(got->at(RequestType::INVITE).size(), 1u);
    EXPECT_TRUE(got->at(RequestType::OTHER).empty());

    const kl::KLSocialRequest& sent = got->at(RequestType::SEND)[0];
    EXPECT_EQ(sent.requestId(), gift);
    EXPECT_EQ(sent.objectId(), "pack_1");
    EXPECT_EQ(sent.requestTitle(), "Gift");
    EXPECT_EQ(sent.requestMessage(), "hello");
    EXPECT_EQ(sent.from().Id(), "100002");
    EXPECT_EQ(sent.from().Name(), "Rui Sousa");
    EXPECT_EQ(sent.to().Id(), "100001");
    // MinValue marks a creation time that could not be read, so any other value means the date was
    // parsed.
    EXPECT_NE(sent.createdTime(), kl::DateTime::MinValue());
    EXPECT_EQ(got->at(RequestType::ASKFOR)[0].requestId(), ask);
    EXPECT_EQ(got->at(RequestType::INVITE)[0].requestId(), invite);

    // The request the game cannot answer is gone from the network, and the deletion is logged.
    Settle();
    EXPECT_TRUE(log.Contains("[KLSocial] Deleting app request " + untyped));
    // The list is read back with the logged-in player's own token because me/apprequests belongs
    // to whoever asks.
    std::string mine = fb::FacebookLogin::CurrentAccessToken()->tokenString;
    nlohmann::json left = GraphAs(mine, "GET", "/graph/v1/me/apprequests?fields=id");
    std::vector<std::string> ids;
    for (const auto& r : left.at("data")) ids.push_back(r.at("id"));
    // The gift, ask and invite requests are left.
    EXPECT_EQ(ids.size(), 3u);
    EXPECT_EQ(std::find(ids.begin(), ids.end(), untyped), ids.end());
}

// With nothing to fetch, the result is a map of four empty lists. Null is kept for failure.
TEST_F(SocialRequests, NoRequestsStillGivesTheFourLists) {
    ASSERT_NE(LoginAs("100001"), nullptr);
    bool done = false;
    social->FetchSocialRequests([&](auto requests) {
        done = true;
        ASSERT_NE(requests, nullptr);
        ASSERT_EQ(requests->size(), 4u);
        for (const auto& entry : *requests) EXPECT_TRUE(entry.second.empty());
    });
    ASSERT_TRUE(Pump([&] { return done; }));
}

TEST_F(SocialRequests, AFailedFetchDropsTheCache) {
    ASSERT_NE(LoginAs("100001"), nullptr);
    social->FetchSocialRequests(nullptr);
    // No callback was given, so the filled cache is the only sign that the fetch has finished. It
    // must be filled first for the drop below to mean anything.
    ASSERT_TRUE(Pump([&] { return social->CachedRequests() != nullptr; }));
    server.FailNext("/graph/v1/me", 500);
    bool done = false;
    social->FetchSocialRequests([&](auto requests) {
        done = true;
        EXPECT_EQ(requests, nullptr);
    });
    ASSERT_TRUE(Pump([&] { return done; }));
    EXPECT_EQ(social->CachedRequests(), nullptr);
    EXPECT_TRUE(log.Contains("[KLSocial] error fetching social requests: HTTP 500"));
}

// A Graph service that answers what the local server never would.
class OddGraph {
public:
    // Answers each GET of /me with the same body, whatever fields are asked for, and records the
    // deletions. The constructor returns once the server is running, so a test can use Url at
    // once.
    explicit OddGraph(std::string requestsBody) : body_(std::move(requestsBody)) {
        server_.Get(R"(/graph/v1/me)",
                    [this](const httplib::Request&, httplib::Response& res) { res.set_content(body_, "application/json"); });
        // The captured part of the path is the request id: DELETE /graph/v1/1_100001 records
        // "1_100001".
        server_.Delete(R"(/graph/v1/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
            {
                std::lock_guard lock(mutex_);
                deleted_.push_back(req.matches[1]);
            }
            res.set_content(R"({"success":true})", "application/json");
        });
        // Closes each connection after one request, so that an idle client does not hold up the
        // join in the destructor.
        server_.set_keep_alive_max_count(1);
        // The system picks a free port. Binding happens before the thread starts, so port_ is
        // final before anyone can ask for Url.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::yield();
    }
    ~OddGraph() {
        // Must come before the join: listen_after_bind returns only once the server is stopped.
        server_.stop();
        thread_.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::vector<std::string> Deleted() {
        // Deletions are recorded on server threads while the test reads, so the list is copied out
        // under the lock.
        std::lock_guard lock(mutex_);
        return deleted_;
    }

private:
    std::string body_;
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::mutex mutex_;
    std::vector<std::string> deleted_;
};

TEST_F(SocialRequests, RequestsWithoutSenderOrWithAnUnknownTypeAreDeletedAndOddDatesKept) {
    // Login comes before the address changes, because OddGraph only answers /me and deletions.
    ASSERT_NE(LoginAs("100001"), nullptr);
    // Request 1 has no sender id and 2 has no type. The type of 3 is in capitals, which does not
    // match "askfor". Request 4 has an unreadable date but is otherwise complete, and 5 is well
    // formed. The last element is not an object.
    OddGraph odd(R"({"apprequests": {"data": [
        {"id": "1_100001", "action_type": "send", "from": {"name": "no id"}, "created_time": "2024-05-01T10:00:00+0000"},
        {"id": "2_100001", "from": {"id": "100002"}},
        {"id": "3_100001", "action_type": "ASKFOR", "from": {"id": "100002"}},
        {"id": "4_100001", "action_type": "askfor", "from": {"id": "100002"}, "created_time": "last tuesday"},
        {"id": "5_100001", "action_type": "send", "from": {"id": "100003"}, "created_time": "2024-05-01T10:00:00+0000"},
        "not a request"
    ]}})");
    fb::FacebookSession::SetServiceAddress(odd.Url());
    bool done = false;
    social->FetchSocialRequests([&](auto requests) {
        done = true;
        ASSERT_NE(requests, nullptr);
        ASSERT_EQ(requests->at(RequestType::ASKFOR).size(), 1u);
        EXPECT_EQ(requests->at(RequestType::ASKFOR)[0].requestId(), "4_100001");
        // A bad date does not cost the player the request; it is kept with MinValue as its time.
        EXPECT_EQ(requests->at(RequestType::ASKFOR)[0].createdTime(), kl::DateTime::MinValue());
        ASSERT_EQ(requests->at(RequestType::SEND).size(), 1u);
        EXPECT_EQ(requests->at(RequestType::SEND)[0].requestId(), "5_100001");
        EXPECT_TRUE(requests->at(RequestType::OTHER).empty());
    });
    ASSERT_TRUE(Pump([&] { return done; }));
    // The deletions are separate requests that may still be under way when the fetch callback
    // runs.
    Settle();
    auto deleted = odd.Deleted();
    // Sorted because the order in which deletions reach the server is not part of what is tested.
    std::sort(deleted.begin(), deleted.end());
    // The element that is no request has no id to delete.
    EXPECT_EQ(deleted, (std::vector<std::string>{"1_100001", "2_100001", "3_100001"}));
    EXPECT_TRUE(log.Contains("[KLSocial] Error deleting request: not a request id"));
    // The bad date is logged with the request id, so the substituted time can be traced.
    EXPECT_TRUE(log.Contains("Unreadable created_time of request 4_100001"));
}
