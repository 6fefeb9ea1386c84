#pragma once
// The social network's Graph API and app requests, over the local service on loopback. Calls
// are main-thread only; every callback runs once, on the main thread at the end of a later
// frame.
//
// A Graph query is written as the SDK takes it ("/me?fields=id", "me?fields=...", "?ids=[...]"):
// each path segment and each query name and value is percent-encoded here, so a value can never
// add a segment or a parameter of its own. Values that hold '&' or '=' must therefore not be
// passed raw; callers check ids before they put them into a query.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sdk/facebook/FacebookResults.h"

namespace engine {
class HttpRequest;
}

namespace sdk::facebook {

enum class HttpMethod { GET, POST, DELETE };

enum class OGActionType { SEND, ASKFOR };

// A friend the app-request dialog may offer.
struct FriendCandidate {
    std::string id;
    std::string name;
};

class FacebookGraph {
public:
    using GraphCallback = std::function<void(const GraphResult&)>;
    using AppRequestCallback = std::function<void(const AppRequestResult&)>;
    // The dialog's choice: the chosen ids, or nullopt when the player closes it.
    using FriendPicker = std::function<void(const std::vector<FriendCandidate>& candidates,
                                            std::function<void(std::optional<std::vector<std::string>>)> answer)>;

    static constexpr int TIMEOUT_SECONDS = 30;

    // formData goes as a JSON object of strings in the body (POST only).
    static void API(std::string_view query, HttpMethod method, GraphCallback callback,
                    const std::map<std::string, std::string>& formData = {});

    // An app request to the given users.
    static void AppRequest(const std::string& message, std::optional<OGActionType> actionType, const std::string& objectId,
                           const std::vector<std::string>& to, const std::string& data, const std::string& title,
                           AppRequestCallback callback);
    // An app request to friends the player picks in the dialog. Filters: "app_users" (friends
    // who use the app; every test user does) or "app_non_users" (none here); no filter offers
    // every friend.
    static void AppRequest(const std::string& message, std::optional<OGActionType> actionType, const std::string& objectId,
                           const std::vector<std::string>& filters, const std::vector<std::string>& excludeIds,
                           std::optional<int> maxRecipients, const std::string& data, const std::string& title,
                           AppRequestCallback callback);

    // The stand-in of the SDK's friend dialog; null goes back to the default, which picks
    // every candidate (and closes, cancelled, when there is none).
    static void SetFriendPicker(FriendPicker picker);

    // The address a query goes to (for tests and logs of shape, never with tokens).
    static std::string GraphUrl(std::string_view query);

    // The outcome of a finished request, as the SDK reports it.
    static void FillResult(const engine::HttpRequest& request, ResultBase& result);
};

}  // namespace sdk::facebook
