#pragma once
// The framework's social-network module over the social network's SDK: sign-in with read
// permissions, users, the friends who also play, app requests and gifts. Keeps the last friends
// list and the last requests in memory; nothing on disk (the SDK keeps the sign-in).
//
// Main thread only. Every callback is called exactly once, and never after the module is gone.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "accounts/ISocialAnalytics.h"
#include "accounts/ISocialNetwork.h"
#include "frame/IAnalytics.h"
#include "frame/IKLAppComponent.h"
#include "platform/async/Lifetime.h"

namespace kl {

// What the module reads from the rest of the frame. KLSocialFactory fills it from the hub;
// tests hand in their own.
struct KLSocialServices {
    // Whether the SDK has finished initialising.
    std::function<bool()> sdkInitialized;
    // The login module's signed-in user, for the logout event.
    std::function<std::shared_ptr<const KLLoginUser>()> loggedUser;
    // Where the "fb_friends_in_app" user property goes; null: nowhere.
    std::function<IUserPropertyManager*()> userProperties;
};

class KLSocial : public ISocialNetwork, public IKLAppComponent {
public:
    using FacebookTransaction = kl::FacebookTransaction;
    using FacebookLoginAction = kl::FacebookLoginAction;

    // Asked at login, in this order.
    static const std::vector<std::string>& ReadPermissions();
    // Longest wait for the SDK to report the logout.
    static constexpr float LOGOUT_TIMEOUT_SECONDS = 10.f;

    // Throws ArgumentNullException("socialAnalytics").
    KLSocial(std::shared_ptr<ISocialAnalytics> socialAnalytics, KLSocialServices services);
    ~KLSocial() override = default;

    // ---- ISocialNetwork ----
    std::shared_ptr<const RequestMap> CachedRequests() const override { return cachedRequests; }
    bool IsAvailable() override;
    bool IsLoggedIn() override;
    void Login(SocialLoginCallback callback) override;
    void Logout(SocialLogoutCallback callback) override;
    void FetchAppConnectionStatus(FetchAppConnectionStatusCallback callback) override;
    void FetchUserData(const std::string& userId, UserCallback callback) override;

    void SendGift(const std::string& message, const std::string& objectId, const std::string& data, const std::string& title,
                  ResultCallback callback) override;
    void SendGiftToUser(const std::string& message, const std::string& objectId, const std::string& data,
                        const std::string& title, const std::vector<KLSocialUser>& users, ResultCallback callback) override;
    void AskForGift(const std::string& message, const std::string& objectId, const std::string& data, const std::string& title,
                    ResultCallback callback) override;
    void AskForGiftToUser(const std::string& message, const std::string& objectId, const std::string& data,
                          const std::string& title, const std::vector<KLSocialUser>& users, ResultCallback callback) override;
    void DeleteRequest(const KLSocialRequest& request, ResultCallback callback) override;
    void DeleteRequest(const std::vector<KLSocialRequest>& requests, ResultCallback callback) override;
    void ClaimGift(const KLSocialRequest& request, ResultCallback callback) override;
    void ClaimGift(const std::vector<KLSocialRequest>& requests, ResultCallback callback) override;
    void AcceptSolicitation(const std::vector<KLSocialRequest>& requests, const std::string& message, const std::string& objectId,
                            const std::string& data, const std::string& title, ResultCallback callback) override;
    void AcceptSolicitation(const KLSocialRequest& request, const std::string& message, const std::string& objectId,
                            const std::string& data, const std::string& title, ResultCallback callback) override;

    void FetchFriends(FriendsCallback callback) override;
    void GetFriends(FriendsCallback callback) override;
    void FetchSocialRequests(RequestsCallback callback) override;

    // The friends of the last successful fetch; null before it, after a failed fetch and after
    // logout.
    std::shared_ptr<const FriendList> CachedFriends() const { return cachedFriends; }

    // ---- IKLAppComponent ----
    void Initialize() override {}
    void Shutdown() override;
    bool Initialized() const override { return true; }

    // A user or request id that may go into a Graph path: 1 to 128 letters, digits or '_'
    // (and "me" where the player is meant).
    static bool IsGraphId(std::string_view id);
    // The JSON writer's array form: "[ ", the quoted ids joined by ", ", " ]".
    static std::string IdsJson(const std::vector<std::string>& ids);

private:
    struct AppRequestKind;
    void SendAppRequest(const AppRequestKind& kind, const std::string& message, const std::string& objectId,
                        const std::string& data, const std::string& title, const std::vector<KLSocialUser>* users,
                        ResultCallback callback);
    void DeleteIds(const std::vector<std::string>& ids, bool single, ResultCallback callback);

    std::shared_ptr<ISocialAnalytics> socialAnalytics;
    KLSocialServices services;
    std::shared_ptr<const RequestMap> cachedRequests;
    std::shared_ptr<const FriendList> cachedFriends;
    // Late SDK answers are dropped once the module is gone.
    async::Lifetime lifetime;
};

}  // namespace kl
