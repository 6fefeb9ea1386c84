/*
 * Hands the application identifier and build configuration values to the AppsFlyer SDK when the
 * engine calls Start. Without a build configuration it logs an error and makes no SDK call.
 */
#include "engagement/AppTracker.h"

#include "frame/BuildConfig.h"
#include "frame/Extensions.h"
#include "platform/engine/Application.h"
#include "platform/sdk/appsflyer/AppsFlyer.h"

namespace kl {

void AppTracker::Start() {
    using sdk::appsflyer::AppsFlyer;
    // Read before the configuration check, so appBundle() is filled even when Start returns early.
    appBundle_ = engine::Application::identifier();
    auto config = BuildConfig::TryGet();
    if (!config) {
        Extensions::LogError(this, "No build configuration: the attribution SDK is not started");
        return;
    }
    appsFlyerKey_ = config->AppsFlyerKey();
    gcmNumber_ = config->GcmNumber();
    iosAppID_ = config->IosAppId();
    AppsFlyer::setIsDebug(isDebug);
    AppsFlyer::setAppsFlyerKey(appsFlyerKey_);
    AppsFlyer::setAppID(appBundle_);
    AppsFlyer::init(appsFlyerKey_);
    AppsFlyer::loadConversionData(callbackClassName_);
    AppsFlyer::setGCMProjectNumber(gcmNumber_);
}

}  // namespace kl
