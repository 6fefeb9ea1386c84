// The gift operations of KLSocial: app requests that send or ask for a gift, and the claiming,
// accepting and deleting of the requests the player received.
#include <utility>

#include "accounts/KLSocial.h"
#include "frame/Extensions.h"
#include "platform/sdk/facebook/FacebookGraph.h"
#include "platform/sdk/facebook/FacebookLogin.h"

namespace kl {

// What differs between sending and asking. errorText takes the SDK's error as {0};
// notAvailableText is logged as it is.
struct KLSocial::AppRequestKind {
    sdk::facebook::OGActionType action;
    FacebookTransaction transaction;
    const char* notAvailableText;
    const char* errorText;
};

namespace {

const char* const CLAIM_NOT_AVAILABLE = "Error claiming gift: facebook not available.";

// Keeps one entry per request. A missing id becomes "", which IsGraphId refuses, so a single
// request without an id stops the whole batch before anything is deleted.
std::vector<std::string> IdsOf(const std::vector<KLSocialRequest>& requests) {
    std::vector<std::string> ids;
    ids.reserve(requests.size());
    for (const auto& r : requests) ids.push_back(r.requestId().value_or(""));
    return ids;
}

// One request of another type is enough to refuse a batch; an empty list passes.
bool AllOfType(const std::vector<KLSocialRequest>& requests, KLSocialRequest::RequestType type) {
    for (const auto& r : requests) {
        if (r.requestType() != type) return false;
    }
    return true;
}

}  // namespace

// The common path of the four gift calls. A null users pointer lets the player pick the recipients
// in the SDK's dialog; otherwise the request is addressed to the given users. The callback gets
// true only when the request went out without an error and was not cancelled.
void KLSocial::SendAppRequest(const AppRequestKind& kind, const std::string& message, const std::string& objectId,
                              const std::string& data, const std::string& title, const std::vector<KLSocialUser>* users,
                              ResultCallback callback) {
    if (!IsAvailable()) {
        Extensions::LogError(this, kind.notAvailableText);
        if (callback) callback(false);
        return;
    }
    async::LifetimeToken alive = lifetime.Token();
    // kind and objectId are captured by value: the callers pass kind as a temporary that is gone
    // by the time the SDK answers. Its texts are string literals, so copying the pointers is
    // enough.
    auto answered = [this, alive, kind, objectId, callback](const sdk::facebook::AppRequestResult& result) {
        if (!alive.IsAlive()) return;
        if (result.error) {
            Extensions::LogError(this, kind.errorText, *result.error);
            if (callback) callback(false);
            return;
        }
        // The player closing the dialog is no error, so it is reported as false without a log
        // line.
        if (result.cancelled) {
            if (callback) callback(false);
            return;
        }
        // The sender is whoever is signed in when the answer arrives, or empty text if the token
        // is gone by then.
        auto token = sdk::facebook::FacebookLogin::CurrentAccessToken();
        std::string sender = token ? token->userId : std::string();
        // One event per recipient the SDK reports, not per user asked for: a gift that went to
        // three friends logs three events with the same sender and object.
        for (const auto& recipient : result.to) {
            socialAnalytics->LogFacebookTransaction(kind.transaction, sender, recipient, objectId);
        }
        if (callback) callback(true);
    };
    if (users != nullptr) {
        std::vector<std::string> to;
        for (const auto& user : *users) {
            // Users without an id cannot be addressed and are left out: of three users with one
            // lacking an id, two are sent to the SDK.
            if (user.Id()) to.push_back(*user.Id());
        }
        sdk::facebook::FacebookGraph::AppRequest(message, kind.action, objectId, to, data, title, std::move(answered));
    } else {
        // The "app_users" filter limits the choice to people who already use the app; nobody is
        // excluded and the number of recipients is not capped here.
        sdk::facebook::FacebookGraph::AppRequest(message, kind.action, objectId, std::vector<std::string>{"app_users"},
                                                 std::vector<std::string>{}, std::nullopt, data, title, std::move(answered));
    }
}

// The null users pointer selects the dialog in which the player chooses the recipients.
void KLSocial::SendGift(const std::string& message, const std::string& objectId, const std::string& data,
                        const std::string& title, ResultCallback callback) {
    SendAppRequest({sdk::facebook::OGActionType::SEND, FacebookTransaction::Send, "Error sending gift: facebook not available.",
                    "Error sending gift: {0}"},
                   message, objectId, data, title, nullptr, std::move(callback));
}

void KLSocial::SendGiftToUser(const std::string& message, const std::string& objectId, const std::string& data,
                              const std::string& title, const std::vector<KLSocialUser>& users, ResultCallback callback) {
    SendAppRequest({sdk::facebook::OGActionType::SEND, FacebookTransaction::Send, "Error sending gift: facebook not available.",
                    "Error sending gift: {0}"},
                   message, objectId, data, title, &users, std::move(callback));
}

void KLSocial::AskForGift(const std::string& message, const std::string& objectId, const std::string& data,
                          const std::string& title, ResultCallback callback) {
    SendAppRequest({sdk::facebook::OGActionType::ASKFOR, FacebookTransaction::Ask,
                    "Error asking for gift: facebook not available.", "Error asking for gift: {0}"},
                   message, objectId, data, title, nullptr, std::move(callback));
}

// Goes through the same path as SendGiftToUser; the action type and the transaction make it a
// request for a gift, which the receiver answers through AcceptSolicitation.
void KLSocial::AskForGiftToUser(const std::string& message, const std::string& objectId, const std::string& data,
                                const std::string& title, const std::vector<KLSocialUser>& users, ResultCallback callback) {
    SendAppRequest({sdk::facebook::OGActionType::ASKFOR, FacebookTransaction::Ask,
                    "Error asking for gift: facebook not available.", "Error asking for gift: {0}"},
                   message, objectId, data, title, &users, std::move(callback));
}

// Checks every id before sending anything, so a batch with one bad id is refused whole and no
// request of it is deleted.
void KLSocial::DeleteIds(const std::vector<std::string>& ids, bool single, ResultCallback callback) {
    for (const auto& id : ids) {
        // An id that is not a plain id could address another object of the network.
        if (!IsGraphId(id) || id == "me") {
            Extensions::LogError(this, "Error deleting request: {0}", "not a request id");
            if (callback) callback(false);
            return;
        }
    }
    // A single id is the path itself, such as "123_456"; a batch becomes ?ids=[ "1", "2" ]. The
    // single form needs a non-empty list, which DeleteRequest ensures by passing exactly one id.
    std::string query = single ? ids.front() : Extensions::FormatInvariant("?ids={0}", IdsJson(ids));
    async::LifetimeToken alive = lifetime.Token();
    sdk::facebook::FacebookGraph::API(query, sdk::facebook::HttpMethod::DELETE,
                                      [this, alive, callback](const sdk::facebook::GraphResult& result) {
                                          if (!alive.IsAlive()) return;
                                          if (result.error) {
                                              Extensions::LogError(this, "Error deleting request: {0}", *result.error);
                                              if (callback) callback(false);
                                              return;
                                          }
                                          // A cancelled call has no error but has not deleted
                                          // anything, so it counts as a failure.
                                          if (callback) callback(!result.cancelled);
                                      });
}

// A request without an id is passed on as "" and refused in DeleteIds, so the callback still gets
// its answer.
void KLSocial::DeleteRequest(const KLSocialRequest& request, ResultCallback callback) {
    DeleteIds({request.requestId().value_or("")}, true, std::move(callback));
}

void KLSocial::DeleteRequest(const std::vector<KLSocialRequest>& requests, ResultCallback callback) {
    DeleteIds(IdsOf(requests), false, std::move(callback));
}

// Uses the batch form of the delete call even for one request, unlike the single DeleteRequest.
void KLSocial::ClaimGift(const KLSocialRequest& request, ResultCallback callback) {
    ClaimGift(std::vector<KLSocialRequest>{request}, std::move(callback));
}

// Claiming means deleting the request from the network, so that it is not fetched again. The gift
// itself is not granted here; true tells the caller that the requests are gone.
void KLSocial::ClaimGift(const std::vector<KLSocialRequest>& requests, ResultCallback callback) {
    if (!IsAvailable()) {
        Extensions::LogError(this, CLAIM_NOT_AVAILABLE);
        if (callback) callback(false);
        return;
    }
    if (!AllOfType(requests, KLSocialRequest::RequestType::SEND)) {
        Extensions::LogError(this, "Not all requests are gifts");
        if (callback) callback(false);
        return;
    }
    async::LifetimeToken alive = lifetime.Token();
    // The requests are copied into the callback because the caller's vector may be gone when the
    // answer comes; the single-request overload passes a temporary.
    DeleteRequest(requests, [this, alive, requests, callback](bool deleted) {
        if (!alive.IsAlive()) return;
        // Events are logged only after a successful delete, so a failed claim that is tried again
        // is not counted twice.
        if (deleted) {
            for (const auto& r : requests) {
                socialAnalytics->LogFacebookTransaction(FacebookTransaction::Claim, r.from().Id().value_or(""),
                                                        r.to().Id().value_or(""), r.objectId().value_or(""));
            }
        }
        if (callback) callback(deleted);
    });
}

void KLSocial::AcceptSolicitation(const KLSocialRequest& request, const std::string& message, const std::string& objectId,
                                  const std::string& data, const std::string& title, ResultCallback callback) {
    AcceptSolicitation(std::vector<KLSocialRequest>{request}, message, objectId, data, title, std::move(callback));
}

// Answers requests for a gift in three steps: send the gift to the askers, log the acceptance,
// delete the requests. A failed or cancelled send stops the chain and leaves the requests in
// place, so the player can answer them later.
void KLSocial::AcceptSolicitation(const std::vector<KLSocialRequest>& requests, const std::string& message,
                                  const std::string& objectId, const std::string& data, const std::string& title,
                                  ResultCallback callback) {
    if (!IsAvailable()) {
        Extensions::LogError(this, CLAIM_NOT_AVAILABLE);
        if (callback) callback(false);
        return;
    }
    // Checked before the send, so a mixed batch does not give anything to anyone.
    if (!AllOfType(requests, KLSocialRequest::RequestType::ASKFOR)) {
        Extensions::LogError(this, "Not all requests are solicitations");
        if (callback) callback(false);
        return;
    }
    std::vector<KLSocialUser> askers;
    askers.reserve(requests.size());
    // The sender of a solicitation is the one who receives the gift. Askers without an id are
    // dropped later, in SendAppRequest.
    for (const auto& r : requests) askers.push_back(r.from());
    async::LifetimeToken alive = lifetime.Token();
    // The gift goes out first: a solicitation is deleted only once it has been answered.
    SendGiftToUser(message, objectId, data, title, askers, [this, alive, requests, objectId, callback](bool sent) {
        if (!alive.IsAlive()) return;
        if (!sent) {
            Extensions::LogError(this, "Error sending gifts...");
            if (callback) callback(false);
            return;
        }
        // These come on top of the Send events that SendAppRequest has already logged. from is the
        // asker and to the player who accepts, while objectId is the gift just sent and not the
        // object named in the request.
        for (const auto& r : requests) {
            socialAnalytics->LogFacebookTransaction(FacebookTransaction::Accept, r.from().Id().value_or(""),
                                                    r.to().Id().value_or(""), objectId);
        }
        DeleteRequest(requests, [this, alive, callback](bool deleted) {
            if (!alive.IsAlive()) return;
            if (!deleted) Extensions::LogError(this, "Error deleting solicitations before send gifts");
            // The final result is that of the deletion: false at this point means that the gifts
            // have gone out but the requests were not removed.
            if (callback) callback(deleted);
        });
    });
}

}  // namespace kl
