#include "game/GameBuilders.h"

#include "game/boot/LoadingIndicator.h"
#include "game/boot/OverlayTemplates.h"
#include "game/boot/TouchLocker.h"
#include "game/hud/HudScene.h"
#include "game/login/SwitchUserScene.h"
#include "platform/engine/bundles/BundleBuilders.h"

namespace game {

void RegisterGameBuilders() {
    using engine::BundleBuilders;
    BundleBuilders::RegisterTemplate(TouchLocker::ASSET, &OverlayTemplates::BuildTouchLockCanvas);
    BundleBuilders::RegisterTemplate(LoadingIndicator::ASSET, &OverlayTemplates::BuildLoadingCanvas);
    BundleBuilders::RegisterScene("HudScene", &HudScene::Build);
    BundleBuilders::RegisterScene("HomeScene", &PlaceholderScreens::BuildHomeScene);
    BundleBuilders::RegisterScene("AlbumScene", &PlaceholderScreens::BuildAlbumScene);
    BundleBuilders::RegisterScene("SwitchUserScene", &SwitchUserScene::Build);
}

}  // namespace game
