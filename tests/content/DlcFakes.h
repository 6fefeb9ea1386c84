/*
 * Gives a test control over token answers and login callbacks, and a record of the analytics sent.
 * The token fake decides its answer from public fields the test sets beforehand and posts it to
 * the shared worker pool; the login fake stores callbacks until AnswerAll posts them to the same
 * pool. The analytics fake appends events under a mutex and hands back copies, so a test can read
 * while other threads send. Since answers arrive as pool jobs, a test has to let the pool finish
 * before it checks their effects.
 */
#pragma once
// Stand-ins the content-pack tests wire into the hub: an identity provider answering the game
// token on a worker thread (as the real one does), a login module the test answers by hand, and
// an analytics hub that records every event.

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "accounts/IAuthProvider.h"
#include "accounts/IKLLogin.h"
#include "frame/IAnalytics.h"
#include "platform/async/WorkerPool.h"

namespace contenttest {

class FakeAuth : public kl::IAuthProvider {
public:
    enum class TokenAnswer { Token, Failure, Never };

    std::string userId;
    std::string token;
    TokenAnswer answer = TokenAnswer::Token;
    // Atomic because requests may come from one thread while the test reads the count on another.
    // Requests that get no answer count too.
    std::atomic<int> tokenRequests{0};

    async::Event<>& LoggedIntoGameAuth() override { return loggedIn_; }
    async::Event<>& LoggedOffFromGameAuth() override { return loggedOff_; }
    void LogoutGameUser() override {}
    void LogoutCrossUser() override {}
    async::Promise<void> LoginWithInstallation() override { return Done(); }
    bool IsAnonymous() const override { return true; }
    async::Promise<void> LoginWithFacebook(const std::string&, const std::string&) override { return Done(); }
    std::string GetGameUserId() const override { return userId; }
    std::optional<std::string> GetServerUserId() const override { return std::nullopt; }
    void GetGameIdToken(kl::IKLAuthResult callback, kl::Providers provider) override {
        ++tokenRequests;
        // The callback is dropped here, so the caller gets neither success nor failure and stays
        // waiting.
        if (answer == TokenAnswer::Never) return;
        // The outcome is settled on the asking thread, before the job is queued. A failure still
        // carries token and userId, next to the "no user" message.
        kl::KLAuthResult result(answer == TokenAnswer::Token, answer == TokenAnswer::Token ? "" : "no user", token, userId,
                                provider);
        async::WorkerPool::Shared().Post([callback, result] { callback(result); });
    }
    void GetCrossAppIdToken(kl::IKLAuthResult, kl::Providers) override {}

private:
    // The promise is already resolved when returned, so logins succeed at once whatever
    // credentials they were given.
    static async::Promise<void> Done() {
        async::Promise<void> promise;
        promise.Resolve();
        return promise;
    }
    async::Event<> loggedIn_;
    async::Event<> loggedOff_;
};

class FakeLogin : public kl::IKLLogin {
public:
    // Unanswered callbacks in the order of the Login calls; the size tells a test how many logins
    // are waiting.
    std::vector<kl::IKLLoginResult> pending;

    std::shared_ptr<const kl::KLLoginUser> LoggedUser() const override { return nullptr; }
    kl::KLLoginEvent& OnLogin() override { return onLogin_; }
    kl::KLLoginEvent& OnLogout() override { return onLogout_; }
    void Login(kl::IKLLoginResult callback, kl::Providers) override { pending.push_back(std::move(callback)); }
    void Logout(kl::IKLLoginResult, kl::Providers) override {}
    bool IsLoggedIntoSocial() override { return false; }
    // Answers every waiting login (on a worker thread, which the module must not trust).
    void AnswerAll(bool success) {
        for (auto& callback : pending) {
            // Each job owns a copy of its callback, so clearing the list afterwards can't take it
            // from a job that has yet to run.
            async::WorkerPool::Shared().Post(
                [callback, success] { callback(success, success ? "" : "refused", kl::Providers::Firebase); });
        }
        pending.clear();
    }

private:
    kl::KLLoginEvent onLogin_;
    kl::KLLoginEvent onLogout_;
};

class RecordingAnalytics : public kl::IAnalytics {
public:
    struct Event {
        std::string name;
        std::vector<kl::AnalyticsParameter> parameters;
        // The first parameter with the key wins. Values that aren't strings are turned into text,
        // so a test can compare any parameter this way.
        std::string Text(const std::string& key) const {
            for (const auto& p : parameters) {
                if (p.Key() == key) return p.Type() == kl::ParameterType::STRING ? p.StringValue() : p.ToString();
            }
            return "<missing>";
        }
        double Number(const std::string& key) const {
            for (const auto& p : parameters) {
                if (p.Key() == key) return p.DoubleValue();
            }
            // Marks an absent key with a number other than 0, which a real parameter could well
            // hold.
            return -999;
        }
    };

    void SetScreen(const std::string&) override {}
    void SetUserProperty(const std::string&, const std::string&) override {}
    void IncrementUserProperty(const std::string&, int32_t) override {}
    void LogPurchase(const std::string&, float, const std::string&, bool) override {}
    void SendEvent(const std::string& name, const std::vector<kl::AnalyticsParameter>& parameters) override {
        std::lock_guard lock(mutex_);
        events_.push_back({name, parameters});
    }
    // Copies the matches in the order they were sent, so the result stays valid after the lock is
    // released, even if events_ then grows or is cleared.
    std::vector<Event> Named(const std::string& name) const {
        std::lock_guard lock(mutex_);
        std::vector<Event> out;
        for (const auto& e : events_) {
            if (e.name == name) out.push_back(e);
        }
        return out;
    }
    std::vector<Event> All() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        events_.clear();
    }

private:
    // Mutable so that the const readers can lock it too.
    mutable std::mutex mutex_;
    std::vector<Event> events_;
};

}  // namespace contenttest
