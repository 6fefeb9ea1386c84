#pragma once
// The social network as the framework and the game see it: sign-in, users, friends, app
// requests and gifts. Main thread only; every callback runs on the main thread, and none is
// ever called twice. Nothing is thrown to callers: failures reach the callbacks.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "accounts/KLLoginUser.h"
#include "accounts/KLSocialRequest.h"
#include "accounts/KLSocialUser.h"

namespace kl {

using SocialLoginCallback = std::function<void(bool success, std::shared_ptr<KLLoginUser> user, const std::string& message)>;
using SocialLogoutCallback = std::function<void(bool success, const std::string& message)>;
using FetchAppConnectionStatusCallback = std::function<void(bool stillConnected, const std::string& message)>;

class ISocialNetwork {
public:
    using FriendList = std::vector<KLSocialUser>;
    // One list (possibly empty) for each of the four request types.
    using RequestMap = std::map<KLSocialRequest::RequestType, std::vector<KLSocialRequest>>;
    using UserCallback = std::function<void(std::shared_ptr<KLSocialUser> user)>;
    // Null after a failed or cancelled fetch.
    using FriendsCallback = std::function<void(std::shared_ptr<const FriendList> friends)>;
    using RequestsCallback = std::function<void(std::shared_ptr<const RequestMap> requests)>;
    using ResultCallback = std::function<void(bool success)>;

    virtual ~ISocialNetwork() = default;

    // The requests of the last successful fetch; null before it, after a failed fetch and after
    // logout.
    virtual std::shared_ptr<const RequestMap> CachedRequests() const = 0;
    // Signed in, and the internet answered its last probe (never blocks).
    virtual bool IsAvailable() = 0;
    virtual bool IsLoggedIn() = 0;
    virtual void Login(SocialLoginCallback callback) = 0;
    virtual void Logout(SocialLogoutCallback callback) = 0;
    // Whether the sign-in is still valid; only an authentication failure says it is not.
    virtual void FetchAppConnectionStatus(FetchAppConnectionStatusCallback callback) = 0;
    // userId: a user id of the network, or "me".
    virtual void FetchUserData(const std::string& userId, UserCallback callback) = 0;

    // ---- gifts ----
    virtual void SendGift(const std::string& message, const std::string& objectId, const std::string& data,
                          const std::string& title, ResultCallback callback) = 0;
    virtual void SendGiftToUser(const std::string& message, const std::string& objectId, const std::string& data,
                                const std::string& title, const std::vector<KLSocialUser>& users, ResultCallback callback) = 0;
    virtual void AskForGift(const std::string& message, const std::string& objectId, const std::string& data,
                            const std::string& title, ResultCallback callback) = 0;
    virtual void AskForGiftToUser(const std::string& message, const std::string& objectId, const std::string& data,
                                  const std::string& title, const std::vector<KLSocialUser>& users, ResultCallback callback) = 0;
    virtual void DeleteRequest(const KLSocialRequest& request, ResultCallback callback) = 0;
    virtual void DeleteRequest(const std::vector<KLSocialRequest>& requests, ResultCallback callback) = 0;
    virtual void ClaimGift(const KLSocialRequest& request, ResultCallback callback) = 0;
    virtual void ClaimGift(const std::vector<KLSocialRequest>& requests, ResultCallback callback) = 0;
    virtual void AcceptSolicitation(const std::vector<KLSocialRequest>& requests, const std::string& message,
                                    const std::string& objectId, const std::string& data, const std::string& title,
                                    ResultCallback callback) = 0;
    virtual void AcceptSolicitation(const KLSocialRequest& request, const std::string& message, const std::string& objectId,
                                    const std::string& data, const std::string& title, ResultCallback callback) = 0;

    // ---- friends and requests ----
    // The callback may be null.
    virtual void FetchFriends(FriendsCallback callback) = 0;
    // The cached friends at once when there are some, else a fetch; without a callback nothing.
    virtual void GetFriends(FriendsCallback callback) = 0;
    // The callback may be null.
    virtual void FetchSocialRequests(RequestsCallback callback) = 0;
};

}  // namespace kl
