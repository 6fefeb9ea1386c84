/*
 * Builds the parameter lists of the login and transaction events and sends each through the shared
 * analytics hub. The enum texts made by ToString are sent as parameter values, so changing one
 * changes the reported data.
 */
#include "accounts/SocialAnalytics.h"

#include <vector>

#include "accounts/KLLoginUser.h"
#include "frame/Extensions.h"

namespace kl {

std::string ToString(FacebookTransaction transaction) {
    switch (transaction) {
        case FacebookTransaction::Accept:
            return "accept";
        case FacebookTransaction::Ask:
            return "ask";
        case FacebookTransaction::Claim:
            return "claim";
        case FacebookTransaction::Invite:
            return "invite";
        case FacebookTransaction::Send:
            return "send";
    }
    // A value outside the enum is reported as its number.
    return std::to_string(static_cast<int>(transaction));
}

std::string ToString(FacebookLoginAction action) {
    switch (action) {
        case FacebookLoginAction::LogIn:
            return "login";
        case FacebookLoginAction::LogOut:
            return "logout";
    }
    return std::to_string(static_cast<int>(action));
}

SocialAnalytics::SocialAnalytics(std::shared_ptr<IAnalytics> analytics)
    : analytics(Extensions::ThrowIfNull(std::move(analytics), "analytics")) {}

void SocialAnalytics::LogFacebookLogin(FacebookLoginAction action, const KLLoginUser* loggedUser,
                                       const std::vector<KLSocialUser>* friends) {
    // The action goes out even without a user; the user's details and the friend count need one.
    std::vector<AnalyticsParameter> parameters{AnalyticsParameter("fb_action", ToString(action))};
    if (loggedUser != nullptr) {
        parameters.emplace_back("fb_name", loggedUser->Name());
        parameters.emplace_back("fb_id", loggedUser->UserId());
        parameters.emplace_back("fb_profile_pic_link", loggedUser->PictureUrl());
        // A null list leaves the parameter out, while an empty list sends 0.
        if (friends != nullptr) parameters.emplace_back("fb_friends_in_app", static_cast<double>(friends->size()));
    } else {
        Extensions::LogError(this, "There is no logged user (value is null). Sending only action parameter.");
    }
    analytics->SendEvent("kl_facebook_login", parameters);
}

void SocialAnalytics::LogFacebookTransaction(FacebookTransaction transaction, const std::string& fromId, const std::string& toId,
                                             const std::string& productName) {
    std::vector<AnalyticsParameter> parameters{
        AnalyticsParameter("fb_transaction_type", ToString(transaction)),
        AnalyticsParameter("fb_from_id", fromId),
        AnalyticsParameter("product_name", productName),
    };
    // Only the receiver is optional: an empty toId drops fb_to_id, whereas an empty fromId or
    // productName is still sent.
    if (!toId.empty()) parameters.emplace_back("fb_to_id", toId);
    analytics->SendEvent("kl_facebook_transaction", parameters);
}

}  // namespace kl
