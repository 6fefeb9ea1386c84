/*
 * Builds Graph requests, sends them with the current access token and turns each outcome into a
 * result for the caller. A query passes through GraphUrl for encoding and NewRequest for the
 * headers; once the request is done, FillResult maps status and error, and
 * FacebookSession::Deliver takes the callback from there. App requests to known users go straight
 * to SendAppRequest, while the filtered kind first lists friends and lets a picker choose. The
 * picker is the only state kept here, guarded by its own mutex.
 */
#include "platform/sdk/facebook/FacebookGraph.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/base/ResetRegistry.h"
#include "platform/engine/http/HttpRequest.h"
#include "platform/engine/http/PercentEncoding.h"
#include "platform/sdk/facebook/FB.h"
#include "platform/sdk/facebook/FacebookSession.h"

namespace sdk::facebook {
namespace {

// Held only while g_picker is copied or replaced, not while a picker runs.
std::mutex g_pickerMutex;
FacebookGraph::FriendPicker g_picker;

const char* MethodName(HttpMethod method) {
    switch (method) {
        case HttpMethod::GET:
            return "GET";
        case HttpMethod::POST:
            return "POST";
        case HttpMethod::DELETE:
            return "DELETE";
    }
    return "GET";
}

const char* ActionName(OGActionType type) { return type == OGActionType::SEND ? "send" : "askfor"; }

// Splits at the slashes before encoding, so the separators survive while each segment is escaped
// by itself. Empty segments vanish: a//b/ becomes a/b.
std::string EncodePath(std::string_view path) {
    std::string out;
    size_t start = 0;
    // With start equal to the size, one last empty segment is read and skipped; end + 1 then lies
    // past the size and ends the loop. An empty path takes this way too and gives an empty string.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view segment = path.substr(start, end - start);
        if (!segment.empty()) {
            if (!out.empty()) out += '/';
            out += engine::PercentEncode(segment);
        }
        start = end + 1;
    }
    return out;
}

std::string EncodeQuery(std::string_view query) {
    std::string out;
    size_t start = 0;
    while (start < query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string_view::npos) end = query.size();
        std::string_view pair = query.substr(start, end - start);
        if (!pair.empty()) {
            if (!out.empty()) out += '&';
            // Only the first equals sign splits the pair, so a=b=c is the name a with the value
            // b=c. Without one, eq is npos and the whole pair is encoded as a name with no value.
            size_t eq = pair.find('=');
            out += engine::PercentEncode(pair.substr(0, eq));
            if (eq != std::string_view::npos) {
                out += '=';
                out += engine::PercentEncode(pair.substr(eq + 1));
            }
        }
        start = end + 1;
    }
    return out;
}

std::string Join(const std::vector<std::string>& list) {
    std::string out;
    for (const auto& item : list) {
        if (!out.empty()) out += ',';
        out += item;
    }
    return out;
}

// The token is read while the request is built, so a later login or logout does not change a
// request already under way. Without a token the request still goes out, just with no
// Authorization header.
std::shared_ptr<engine::HttpRequest> NewRequest(const char* method, const std::string& url) {
    auto request = engine::HttpRequest::Create(method, url);
    request->SetTimeout(FacebookGraph::TIMEOUT_SECONDS);
    request->SetRequestHeader("Accept", "application/json");
    if (auto token = FacebookSession::CurrentAccessToken()) {
        request->SetRequestHeader("Authorization", "Bearer " + token->tokenString);
    }
    return request;
}

// Last step of both AppRequest overloads. Empty optional fields are left out of the body instead
// of being sent as empty strings. An HTTP success is not enough for the caller to see one: the
// answer must also hold a string request id.
void SendAppRequest(const std::string& message, std::optional<OGActionType> actionType, const std::string& objectId,
                    const std::vector<std::string>& to, const std::string& data, const std::string& title,
                    FacebookGraph::AppRequestCallback callback) {
    nlohmann::json body = {{"message", message}, {"to", to}};
    if (actionType) body["action_type"] = ActionName(*actionType);
    if (!objectId.empty()) body["object_id"] = objectId;
    if (!data.empty()) body["data"] = data;
    if (!title.empty()) body["title"] = title;
    auto request = NewRequest("POST", FacebookGraph::GraphUrl("me/apprequests"));
    request->SetRequestHeader("Content-Type", "application/json");
    request->SetBody(body.dump());
    request->Send([callback = std::move(callback)](engine::HttpRequest& done) {
        AppRequestResult result;
        FacebookGraph::FillResult(done, result);
        if (!result.error) {
            // The false argument turns parse exceptions off. Empty or broken text then gives a
            // discarded value, which is no object, and ends in the unreadable-answer error below.
            auto json = nlohmann::json::parse(result.rawResult.value_or(""), nullptr, false);
            if (json.is_object() && json.contains("request") && json["request"].is_string()) {
                result.requestId = json["request"].get<std::string>();
                if (json.contains("to") && json["to"].is_array()) {
                    for (const auto& id : json["to"]) {
                        if (id.is_string()) result.to.push_back(id.get<std::string>());
                    }
                }
            } else {
                result.error = "unreadable app-request answer";
            }
        }
        FacebookSession::Deliver([callback, result] {
            // The callback may be an empty function, and calling one would throw
            // std::bad_function_call.
            if (callback) callback(result);
        });
    });
}

void DeliverCancelled(const FacebookGraph::AppRequestCallback& callback) {
    AppRequestResult result;
    result.cancelled = true;
    FacebookSession::Deliver([callback, result] {
        if (callback) callback(result);
    });
}

}  // namespace

// For //me/friends?limit=5 the path is me/friends and the query limit=5, so the address ends in
// /graph/v1/me/friends?limit=5. A question mark with nothing after it is dropped.
std::string FacebookGraph::GraphUrl(std::string_view query) {
    while (!query.empty() && query.front() == '/') query.remove_prefix(1);
    size_t mark = query.find('?');
    std::string url = FacebookSession::ServiceAddress() + "/graph/v1/" + EncodePath(query.substr(0, mark));
    if (mark != std::string_view::npos) {
        std::string encoded = EncodeQuery(query.substr(mark + 1));
        if (!encoded.empty()) url += "?" + encoded;
    }
    return url;
}

// Expects a fresh result, because a success leaves error untouched instead of clearing it. The
// body is kept in rawResult for HTTP failures as well; after a timeout, an abort or a transport
// failure rawResult is not set.
void FacebookGraph::FillResult(const engine::HttpRequest& request, ResultBase& result) {
    result.httpStatus = request.ResponseCode();
    switch (request.ErrorKind()) {
        case engine::HttpErrorKind::None:
            result.rawResult = request.Text();
            // The status is checked even without an error kind, so a 304 reported that way would
            // still become the error HTTP 304.
            if (request.ResponseCode() < 200 || request.ResponseCode() > 299) {
                result.error = "HTTP " + std::to_string(request.ResponseCode());
            }
            return;
        case engine::HttpErrorKind::HttpStatus: {
            result.rawResult = request.Text();
            std::string text = "HTTP " + std::to_string(request.ResponseCode());
            // The service's error body names the failure; it never carries a token.
            auto json = nlohmann::json::parse(*result.rawResult, nullptr, false);
            // A 403 whose body has the detail "not allowed" gives "HTTP 403: not allowed"; a body
            // that is no JSON object leaves plain "HTTP 403".
            if (json.is_object() && json.contains("detail") && json["detail"].is_string()) {
                text += ": " + json["detail"].get<std::string>();
            }
            result.error = text;
            return;
        }
        case engine::HttpErrorKind::Timeout:
            result.error = "The request timed out";
            return;
        case engine::HttpErrorKind::Aborted:
            result.error = "The request was aborted";
            return;
        case engine::HttpErrorKind::Transport:
            result.error = "Could not reach the social network";
            return;
    }
}

void FacebookGraph::API(std::string_view query, HttpMethod method, GraphCallback callback,
                        const std::map<std::string, std::string>& formData) {
    FB::CallLog().Record("API", {{"query", std::string(query)}, {"method", MethodName(method)}});
    auto request = NewRequest(MethodName(method), GraphUrl(query));
    if (method == HttpMethod::POST) {
        request->SetRequestHeader("Content-Type", "application/json");
        // An empty map still becomes the JSON object {}, so a POST has a valid body. For GET and
        // DELETE the form data is ignored.
        request->SetBody(nlohmann::json(formData).dump());
    }
    request->Send([callback = std::move(callback)](engine::HttpRequest& done) {
        GraphResult result;
        FillResult(done, result);
        FacebookSession::Deliver([callback, result] {
            if (callback) callback(result);
        });
    });
}

void FacebookGraph::AppRequest(const std::string& message, std::optional<OGActionType> actionType, const std::string& objectId,
                               const std::vector<std::string>& to, const std::string& data, const std::string& title,
                               AppRequestCallback callback) {
    // The data and title arguments are sent but not written to the call log.
    FB::CallLog().Record("AppRequest", {{"message", message},
                                        {"actionType", actionType ? ActionName(*actionType) : ""},
                                        {"objectId", objectId},
                                        {"to", Join(to)}});
    SendAppRequest(message, actionType, objectId, to, data, title, std::move(callback));
}

// Works in stages: list the friends, let the picker choose, then send through SendAppRequest. A
// failed listing ends with its error, and an empty or missing choice ends cancelled, so in both
// cases no app request is sent.
void FacebookGraph::AppRequest(const std::string& message, std::optional<OGActionType> actionType, const std::string& objectId,
                               const std::vector<std::string>& filters, const std::vector<std::string>& excludeIds,
                               std::optional<int> maxRecipients, const std::string& data, const std::string& title,
                               AppRequestCallback callback) {
    FB::CallLog().Record("AppRequest", {{"message", message},
                                        {"actionType", actionType ? ActionName(*actionType) : ""},
                                        {"objectId", objectId},
                                        {"filters", Join(filters)}});
    // True only when app_non_users stands without app_users; with both filters, or neither, the
    // friends are offered. The list is fetched even when this is true, so a failed request still
    // shows as an error and not as a cancellation.
    bool offerNone = std::find(filters.begin(), filters.end(), "app_non_users") != filters.end() &&
                     std::find(filters.begin(), filters.end(), "app_users") == filters.end();
    auto request = NewRequest("GET", GraphUrl("me/friends?fields=id,name"));
    // Captures by copy, since the reference parameters may be gone by the time the answer arrives.
    request->Send([=](engine::HttpRequest& done) {
        GraphResult listed;
        FillResult(done, listed);
        if (listed.error) {
            AppRequestResult result;
            // Copies just the shared base part, so status, raw text and error carry over while the
            // app-request fields keep their defaults.
            static_cast<ResultBase&>(result) = listed;
            FacebookSession::Deliver([callback, result] {
                if (callback) callback(result);
            });
            return;
        }
        std::vector<FriendCandidate> candidates;
        auto json = nlohmann::json::parse(listed.rawResult.value_or(""), nullptr, false);
        if (!offerNone && json.is_object() && json.contains("data") && json["data"].is_array()) {
            for (const auto& user : json["data"]) {
                if (!user.is_object() || !user.contains("id") || !user["id"].is_string()) continue;
                std::string id = user["id"].get<std::string>();
                if (std::find(excludeIds.begin(), excludeIds.end(), id) != excludeIds.end()) continue;
                candidates.push_back(
                    {id, user.contains("name") && user["name"].is_string() ? user["name"].get<std::string>() : ""});
            }
        }
        // With five candidates and a limit of 3 the first three stay. A limit of 0 leaves none,
        // and a negative one counts as no limit. The cap applies to what is offered; the ids a
        // picker answers with are not counted again.
        if (maxRecipients && *maxRecipients >= 0 && candidates.size() > static_cast<size_t>(*maxRecipients)) {
            candidates.resize(static_cast<size_t>(*maxRecipients));
        }
        FriendPicker picker;
        {
            // The copy lets the picker run unlocked, so it may call SetFriendPicker itself without
            // a deadlock.
            std::lock_guard lock(g_pickerMutex);
            picker = g_picker;
        }
        // Copies of the answer function share this one flag, so a picker that answers twice still
        // sends one request and causes one callback.
        auto answered = std::make_shared<bool>(false);
        auto answer = [=](std::optional<std::vector<std::string>> chosen) {
            if (*answered) return;
            *answered = true;
            if (!chosen || chosen->empty()) {
                DeliverCancelled(callback);
                return;
            }
            SendAppRequest(message, actionType, objectId, *chosen, data, title, callback);
        };
        if (picker) {
            picker(candidates, answer);
        } else {
            // The default choice takes all candidates; with none, the empty list goes through
            // answer and is delivered as cancelled.
            std::vector<std::string> all;
            for (const auto& c : candidates) all.push_back(c.id);
            answer(all);
        }
    });
}

void FacebookGraph::SetFriendPicker(FriendPicker picker) {
    std::lock_guard lock(g_pickerMutex);
    g_picker = std::move(picker);
}

namespace {

void ForgetFacebookGraph() { FacebookGraph::SetFriendPicker(nullptr); }

// Tests forget this between cases (base::ResetProcessState).
const base::ResetRegistration RESET_FACEBOOKGRAPH{"FacebookGraph", ForgetFacebookGraph};

}  // namespace

}  // namespace sdk::facebook
