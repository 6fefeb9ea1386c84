#pragma once
// The rating prompt. The game shows its prompt scene through ShowRatingPopUp and the prompt's
// buttons call RateButton, LaterButton and NeverButton; rate and never disable the prompt for
// good ("kl_rating_disable" in the framework's preference store), ClearUserRatingHistory enables
// it again. Rate opens the app's page in the platform's store. The prompt scene is loaded at most
// once at a time.

#include <memory>
#include <string>

#include "engagement/IAppAnalytics.h"
#include "engagement/IRatingProvider.h"
#include "frame/IKLAppComponent.h"
#include "platform/engine/Application.h"

namespace engine {
class AsyncOperation;
}

namespace kl {

class Rating : public IRatingProvider, public IKLAppComponent {
public:
    static constexpr const char* DISABLE_RATING_KEY = "kl_rating_disable";

    // ArgumentNullException "appAnalytics".
    Rating(std::string storeUrl, std::shared_ptr<IAppAnalytics> appAnalytics);

    bool ShowNativePopUp() override { return false; }
    void ShowRatingPopUp(const std::string& sceneName) override;
    void RateButton() override;
    void LaterButton() override;
    void NeverButton() override;
    void ClearUserRatingHistory() override;

    void Initialize() override {}
    bool Initialized() const override { return true; }

    const std::string& StoreUrl() const { return storeUrl; }
    bool IsDisabled() const;

private:
    std::string storeUrl;
    std::shared_ptr<IAppAnalytics> appAnalytics;
    std::shared_ptr<engine::AsyncOperation> loading_;
};

class RatingFactory {
public:
    static constexpr const char* PLAY_STORE_URL = "https://play.google.com/store/apps/details?id={0}";
    static constexpr const char* APP_STORE_URL = "itms-apps://itunes.apple.com/app/id{0}";
    static constexpr const char* DUMMY_STORE_URL = "https://www.kelvo.example/";

    static std::shared_ptr<Rating> Create(std::shared_ptr<IAppAnalytics> appAnalytics);
    // The store page of this app on the platform; the studio's page where there is none.
    static std::string StoreUrlFor(engine::RuntimePlatform platform);
};

}  // namespace kl
