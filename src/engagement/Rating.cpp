/*
 * Shows the rating prompt unless a stored flag turns it off, and handles the prompt's three
 * answers. Each answer is reported to analytics; rate and never also set the flag, which later
 * calls of ShowRatingPopUp read. The factory picks the store address once, when the object is
 * created.
 */
#include "engagement/Rating.h"

#include "data/KLPlayerPrefs.h"
#include "frame/BuildConfig.h"
#include "frame/Extensions.h"
#include "frame/KLDebug.h"
#include "frame/WebRequests.h"
#include "platform/engine/SceneManager.h"
#include "platform/sdk/review/StoreReview.h"

namespace kl {

Rating::Rating(std::string storeUrl, std::shared_ptr<IAppAnalytics> appAnalytics)
    : storeUrl(std::move(storeUrl)), appAnalytics(Extensions::ThrowIfNull(std::move(appAnalytics), "appAnalytics")) {}

// A missing entry reads as false, so a new player can be asked.
bool Rating::IsDisabled() const { return KLPlayerPrefs::Get(DISABLE_RATING_KEY, false); }

void Rating::ShowRatingPopUp(const std::string& sceneName) {
    if (IsDisabled()) {
        KLDebug::Log("User already rated the app or doesn't want to review the app.");
        return;
    }
    // Two tests are needed: the pending operation covers the time before the scene counts as
    // loaded, and the scene test covers the time after. Once the prompt is unloaded both fail and
    // it can be shown again.
    if ((loading_ && !loading_->isDone()) || engine::SceneManager::GetSceneByName(sceneName).isLoaded()) {
        Extensions::Log(*this, "The rating prompt is already shown.");
        return;
    }
    loading_ = engine::SceneManager::LoadSceneAsync(sceneName, engine::LoadSceneMode::Additive);
}

void Rating::RateButton() {
    appAnalytics->LogRating(RatingValue::Rate);
    // Stored before the store page opens, so the choice is already set when the player leaves the
    // game.
    KLPlayerPrefs::Set(DISABLE_RATING_KEY, true);
    sdk::review::StoreReview::OpenStorePage(storeUrl);
}

// The flag is left alone, so the prompt can come back.
void Rating::LaterButton() { appAnalytics->LogRating(RatingValue::Later); }

void Rating::NeverButton() {
    appAnalytics->LogRating(RatingValue::Never);
    KLPlayerPrefs::Set(DISABLE_RATING_KEY, true);
}

void Rating::ClearUserRatingHistory() { KLPlayerPrefs::Set(DISABLE_RATING_KEY, false); }

std::string RatingFactory::StoreUrlFor(engine::RuntimePlatform platform) {
    switch (platform) {
        case engine::RuntimePlatform::Android:
            return WebRequests::FormatPath(PLAY_STORE_URL, engine::Application::identifier());
        case engine::RuntimePlatform::IPhonePlayer: {
            auto config = BuildConfig::TryGet();
            // Without a build configuration or an app id no App Store address can be formed, so a
            // warning is logged and the general page is returned.
            if (!config || config->IosAppId().empty()) {
                KLDebug::LogWarning("[RatingFactory] No App Store id in the build configuration; the studio's page is used.");
                return DUMMY_STORE_URL;
            }
            return WebRequests::FormatPath(APP_STORE_URL, config->IosAppId());
        }
        default:
            return DUMMY_STORE_URL;
    }
}

std::shared_ptr<Rating> RatingFactory::Create(std::shared_ptr<IAppAnalytics> appAnalytics) {
    return std::make_shared<Rating>(StoreUrlFor(engine::Application::platform()), std::move(appAnalytics));
}

}  // namespace kl
