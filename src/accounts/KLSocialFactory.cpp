#include "accounts/KLSocialFactory.h"

#include "accounts/IKLLogin.h"
#include "frame/BuildConfig.h"
#include "frame/KLAnalyticsHub.h"
#include "hub/KLApp.h"
#include "platform/sdk/facebook/FB.h"
#include "platform/sdk/facebook/FacebookSession.h"

namespace kl {

std::shared_ptr<KLSocial> KLSocialFactory::Create(std::shared_ptr<ISocialAnalytics> socialAnalytics) {
    KLSocialServices services;
    services.sdkInitialized = [] { return sdk::facebook::FB::IsInitialized(); };
    // The hub is remade by a reset; this handle always reaches the live one.
    std::shared_ptr<IUserPropertyManager> properties = KLAnalyticsHub::UserPropertyManager();
    services.userProperties = [properties] { return properties.get(); };
    services.loggedUser = []() -> std::shared_ptr<const KLLoginUser> {
        IKLLogin* login = KLApp::Login();
        return login ? login->LoggedUser() : nullptr;
    };
    // The social network's stand-in lives beside the studio server.
    if (sdk::facebook::FacebookSession::ServiceAddress().empty()) {
        if (auto config = BuildConfig::TryGet()) {
            sdk::facebook::FacebookSession::SetServiceAddress(
                config->IsServerDevEnvironment() ? config->DevelopmentServerAddress() : config->ProductionServerAddress());
        }
    }
    return std::make_shared<KLSocial>(std::move(socialAnalytics), std::move(services));
}

}  // namespace kl
