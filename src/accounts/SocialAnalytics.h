#pragma once
// The social network's analytics events, sent through the analytics hub.

#include <memory>

#include "accounts/ISocialAnalytics.h"
#include "frame/IAnalytics.h"

namespace kl {

class SocialAnalytics : public ISocialAnalytics {
public:
    // Throws ArgumentNullException("analytics") for a null hub.
    explicit SocialAnalytics(std::shared_ptr<IAnalytics> analytics);

    void LogFacebookLogin(FacebookLoginAction action, const KLLoginUser* loggedUser,
                          const std::vector<KLSocialUser>* friends) override;
    void LogFacebookTransaction(FacebookTransaction transaction, const std::string& fromId, const std::string& toId,
                                const std::string& productName) override;

private:
    std::shared_ptr<IAnalytics> analytics;
};

}  // namespace kl
