#pragma once
// Doubles of what the login orchestration drives: the social network (answers one frame later
// on the main thread, like the SDK), the authentication module (promises the test settles, from
// a worker thread when it likes), the cloud save and the social analytics.

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "accounts/IAuthProvider.h"
#include "accounts/ISocialAnalytics.h"
#include "accounts/ISocialNetwork.h"
#include "data/ICloudSaveServices.h"
#include "frame/KLException.h"
#include "platform/async/MainThreadDispatcher.h"

namespace logintest {

// Settles a promise from a worker thread, as the identity SDK does.
inline void ResolveFromWorker(const async::Promise<void>& promise) {
    // Joining at once means TryResolve has returned before the helper does, so the test needs no
    // wait of its own for the worker.
    std::thread([promise] { promise.TryResolve(); }).join();
}
// The rejection carries the caller's message with the same ERROR_OPERATION code that FakeAuth uses
// for a failed installation login.
inline void RejectFromWorker(const async::Promise<void>& promise, const std::string& message) {
    std::thread([promise, message] { promise.TryReject(kl::KLException(message, kl::KLStatusCode::ERROR_OPERATION)); }).join();
}

class FakeSocialNetwork : public kl::ISocialNetwork {
public:
    // What the next calls answer.
    struct LoginAnswer {
        // Independent of user: success with a null user can be scripted, and then the callback
        // hears true while loggedIn stays false.
        bool success = true;
        std::shared_ptr<kl::KLLoginUser> user;
        std::string message;
    };
    // Used front to back, one per Login call. Once the queue is empty, a login fails with "no
    // answer scripted".
    std::deque<LoginAnswer> loginAnswers;
    // Read when the queued answer runs, so a change made after Logout but before delivery still
    // counts.
    bool logoutSucceeds = true;
    std::string logoutMessage = "Logged out successfully";
    bool stillConnected = true;
    std::shared_ptr<kl::KLSocialUser> me;
    // Starts as an empty list, not null. A test that wants the null of a failed fetch has to
    // assign it.
    std::shared_ptr<const FriendList> friends = std::make_shared<FriendList>();

    // Backs both IsAvailable and IsLoggedIn. A test may set it directly to start with an open
    // session.
    bool loggedIn = false;
    int loginCalls = 0;
    int logoutCalls = 0;
    int statusCalls = 0;
    int userDataCalls = 0;
    int friendsCalls = 0;

    std::shared_ptr<const RequestMap> CachedRequests() const override { return nullptr; }
    bool IsAvailable() override { return loggedIn; }
    bool IsLoggedIn() override { return loggedIn; }

    void Login(kl::SocialLoginCallback callback) override {
        ++loginCalls;
        // The answer is taken at call time, so two logins made before any delivery still get their
        // answers in call order.
        LoginAnswer answer = loginAnswers.empty() ? LoginAnswer{false, nullptr, "no answer scripted"} : loginAnswers.front();
        if (!loginAnswers.empty()) loginAnswers.pop_front();
        // The action holds a raw this, so the fake must outlive whatever is still queued. The flag
        // is set before the callback runs, so the callback already sees the session open.
        Later([this, answer, callback] {
            if (answer.success && answer.user) loggedIn = true;
            callback(answer.success, answer.user, answer.message);
        });
    }
    void Logout(kl::SocialLogoutCallback callback) override {
        ++logoutCalls;
        Later([this, callback] {
            // A refused logout keeps the session, and the callback then gets the fixed refusal
            // text instead of logoutMessage.
            if (logoutSucceeds) loggedIn = false;
            callback(logoutSucceeds, logoutSucceeds ? logoutMessage : std::string("The social network kept the session."));
        });
    }
    void FetchAppConnectionStatus(kl::FetchAppConnectionStatusCallback callback) override {
        ++statusCalls;
        Later([this, callback] { callback(stillConnected, ""); });
    }
    void FetchUserData(const std::string&, UserCallback callback) override {
        ++userDataCalls;
        // An empty callback is tolerated here and in FetchFriends. Login, Logout and
        // FetchAppConnectionStatus call theirs unchecked and need a real one.
        Later([this, callback] {
            if (callback) callback(me);
        });
    }

    // From here to AcceptSolicitation the calls are dropped: nothing is counted and the callback
    // is never run, so a test must not wait for one.
    void SendGift(const std::string&, const std::string&, const std::string&, const std::string&, ResultCallback) override {}
    void SendGiftToUser(const std::string&, const std::string&, const std::string&, const std::string&,
                        const std::vector<kl::KLSocialUser>&, ResultCallback) override {}
    void AskForGift(const std::string&, const std::string&, const std::string&, const std::string&, ResultCallback) override {}
    void AskForGiftToUser(const std::string&, const std::string&, const std::string&, const std::string&,
                          const std::vector<kl::KLSocialUser>&, ResultCallback) override {}
    void DeleteRequest(const kl::KLSocialRequest&, ResultCallback) override {}
    void DeleteRequest(const std::vector<kl::KLSocialRequest>&, ResultCallback) override {}
    void ClaimGift(const kl::KLSocialRequest&, ResultCallback) override {}
    void ClaimGift(const std::vector<kl::KLSocialRequest>&, ResultCallback) override {}
    void AcceptSolicitation(const std::vector<kl::KLSocialRequest>&, const std::string&, const std::string&, const std::string&,
                            const std::string&, ResultCallback) override {}
    void AcceptSolicitation(const kl::KLSocialRequest&, const std::string&, const std::string&, const std::string&,
                            const std::string&, ResultCallback) override {}

    void FetchFriends(FriendsCallback callback) override {
        ++friendsCalls;
        Later([this, callback] {
            if (callback) callback(friends);
        });
    }
    // There is no cache here, so this also raises friendsCalls and answers through the queue.
    void GetFriends(FriendsCallback callback) override { FetchFriends(std::move(callback)); }
    void FetchSocialRequests(RequestsCallback) override {}

private:
    static void Later(std::function<void()> action) { async::MainThreadDispatcher::Enqueue(std::move(action)); }
};

class FakeAuth : public kl::IAuthProvider {
public:
    struct FacebookCall {
        std::string accessToken;
        std::string facebookUserId;
        // A copy that stands for the same pending login as the returned promise, so settling this
        // one settles the caller's.
        async::Promise<void> promise;
    };
    std::vector<FacebookCall> facebookCalls;
    std::vector<async::Promise<void>> installationCalls;
    // Settled at once on the calling thread when set; else left for the test.
    std::optional<bool> installationAnswer;
    // Used only when installationAnswer holds false. A test that rejects a stored promise itself
    // supplies its own message.
    std::string installationFailure = "Anonymous sign in ecountered an error.\nUser is Already logged in.";
    int crossLogouts = 0;
    int gameLogouts = 0;

    std::string gameUserId;
    bool anonymous = false;
    // Set by a resolved Facebook login and cleared by LogoutCrossUser. LogoutGameUser leaves it
    // alone, so the two sessions can end separately.
    std::optional<std::string> serverUserId;
    // What the game user becomes when the next logins resolve.
    std::string nextAnonymousId = "anonymous-2";
    std::string linkedGameId = "linked-1";

    // No method here raises this event; a test can do so through the returned reference.
    async::Event<>& LoggedIntoGameAuth() override { return into_; }
    async::Event<>& LoggedOffFromGameAuth() override { return off_; }
    void LogoutGameUser() override {
        ++gameLogouts;
        gameUserId.clear();
        anonymous = false;
        // Raised after the id is cleared, so listeners already see the user signed out.
        off_.Raise();
    }
    void LogoutCrossUser() override {
        ++crossLogouts;
        serverUserId.reset();
    }
    async::Promise<void> LoginWithInstallation() override {
        async::Promise<void> promise;
        // Stored before it can settle, so even a login answered at once leaves an entry to count.
        installationCalls.push_back(promise);
        // The state follows the promise: signed in once it resolves.
        promise.Then([this] {
            gameUserId = nextAnonymousId;
            anonymous = true;
        });
        // Three cases: true resolves, false rejects with installationFailure, and no value leaves
        // the promise pending in installationCalls.
        if (installationAnswer) {
            if (*installationAnswer) {
                promise.Resolve();
            } else {
                promise.Reject(kl::KLException(installationFailure, kl::KLStatusCode::ERROR_OPERATION));
            }
        }
        return promise;
    }
    bool IsAnonymous() const override { return anonymous; }
    async::Promise<void> LoginWithFacebook(const std::string& accessToken, const std::string& facebookUserId) override {
        async::Promise<void> promise;
        facebookCalls.push_back({accessToken, facebookUserId, promise});
        // Attached before the promise is returned, so it is in place ahead of any continuation the
        // caller adds. With the defaults, a resolved login turns the game user into "linked-1", no
        // longer anonymous, with server user "cross-1".
        promise.Then([this] {
            gameUserId = linkedGameId;
            anonymous = false;
            serverUserId = "cross-1";
        });
        return promise;
    }
    std::string GetGameUserId() const override { return gameUserId; }
    std::optional<std::string> GetServerUserId() const override { return serverUserId; }
    void GetGameIdToken(kl::IKLAuthResult, kl::Providers) override {}
    void GetCrossAppIdToken(kl::IKLAuthResult, kl::Providers) override {}

private:
    async::Event<> into_;
    async::Event<> off_;
};

class FakeCloudSave : public kl::ICloudSaveServices {
public:
    bool enabled = false;
    // Every id in call order, repeats included, so a test can check the sequence as well as the
    // last value.
    std::vector<std::string> userIds;
    std::vector<async::Promise<void>> syncs;

    bool ServicesAreEnabled() const override { return enabled; }
    bool IsAutoSaveEnabled() const override { return false; }
    void EnableServices() override { enabled = true; }
    void DisableServices() override { enabled = false; }
    void SetUserId(const std::string& userId) override { userIds.push_back(userId); }
    void EnableAutoSave(std::int32_t) override {}
    void DisableAutoSave() override {}
    async::Promise<void> Upload(bool) override { return async::Promise<void>::Resolved(); }
    // Stays pending until the test settles the copy in syncs, while Upload comes back already
    // resolved.
    async::Promise<void> Sync(bool) override {
        async::Promise<void> promise;
        syncs.push_back(promise);
        return promise;
    }
    // The marker text tells "SetUserId was not called" apart from a call with an empty id.
    std::string LastUserId() const { return userIds.empty() ? std::string("(never set)") : userIds.back(); }
};

class FakeSocialAnalytics : public kl::ISocialAnalytics {
public:
    // Empty optionals stand for null pointers: friends is 0 for an empty list but has no value
    // when no list was passed.
    struct LoginEvent {
        kl::FacebookLoginAction action;
        std::optional<std::string> userId;
        std::optional<std::size_t> friends;
    };
    std::vector<LoginEvent> logins;

    void LogFacebookLogin(kl::FacebookLoginAction action, const kl::KLLoginUser* user,
                          const std::vector<kl::KLSocialUser>* friendList) override {
        // Only the id and the size are copied, so the record does not depend on the caller's user
        // and list staying alive.
        LoginEvent event{action, std::nullopt, std::nullopt};
        if (user) event.userId = user->UserId();
        if (friendList) event.friends = friendList->size();
        logins.push_back(event);
    }
    void LogFacebookTransaction(kl::FacebookTransaction, const std::string&, const std::string&, const std::string&) override {}
};

}  // namespace logintest
