#pragma once
// One app request of the social network: a gift sent to the player, a gift asked of the player,
// an invitation, or anything else.

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "accounts/KLSocialUser.h"
#include "frame/DateTime.h"

namespace kl {

class KLSocialRequest {
public:
    enum class RequestType { ASKFOR = 0, SEND = 1, INVITE = 2, OTHER = 3 };

    // createdTime is parsed from its text ("2024-05-01T10:00:00+0000" and other ISO 8601
    // forms, kept as UTC); a missing or unreadable text gives DateTime::MinValue and a warning.
    KLSocialRequest(std::optional<std::string> objectId, std::optional<std::string> requestTitle,
                    std::optional<std::string> requestMessage, std::optional<std::string> requestData,
                    std::optional<std::string> requestId, KLSocialUser from, KLSocialUser to, RequestType requestType,
                    const std::optional<std::string>& createdTime);

    const std::optional<std::string>& objectId() const { return objectId_; }
    const std::optional<std::string>& requestTitle() const { return requestTitle_; }
    const std::optional<std::string>& requestMessage() const { return requestMessage_; }
    const std::optional<std::string>& requestData() const { return requestData_; }
    const std::optional<std::string>& requestId() const { return requestId_; }
    const KLSocialUser& from() const { return from_; }
    const KLSocialUser& to() const { return to_; }
    const DateTime& createdTime() const { return createdTime_; }
    RequestType requestType() const { return requestType_; }

    // "askfor", "send", "invite"; empty text for OTHER.
    static std::string GetFacebookRequestType(RequestType type);
    // Exact, case-sensitive; anything else, null included, is OTHER.
    static RequestType GetRequestTypeByFacebook(const std::optional<std::string>& type);

    // A Graph app-request object.
    static KLSocialRequest FromGraph(const nlohmann::json& request);

    // "[KLSocialRequest: objectId={0}, requestTitle={1}, optRequestMessage={2}, optRequestData={3},
    //  requestId={4}, from={5}, to={6}, createdTime={7}]"
    std::string ToString() const;

private:
    std::optional<std::string> objectId_;
    std::optional<std::string> requestTitle_;
    std::optional<std::string> requestMessage_;
    std::optional<std::string> requestData_;
    std::optional<std::string> requestId_;
    KLSocialUser from_;
    KLSocialUser to_;
    RequestType requestType_;
    DateTime createdTime_;
};

std::string ToString(KLSocialRequest::RequestType type);

}  // namespace kl
