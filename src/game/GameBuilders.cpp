/*
 * Ties the names that bundles carry to the functions that build their scenes and templates; the
 * album scene and the sticker cards do it through their own Register functions.
 */
#include "game/GameBuilders.h"

#include "game/album/AlbumScene.h"
#include "game/boot/LoadingIndicator.h"
#include "game/boot/OverlayTemplates.h"
#include "game/boot/TouchLocker.h"
#include "game/home/HomeScene.h"
#include "game/hud/HudScene.h"
#include "game/login/SwitchUserScene.h"
#include "game/stickers/StickerCards.h"
#include "platform/engine/bundles/BundleBuilders.h"

namespace game {

void RegisterGameBuilders() {
    using engine::BundleBuilders;
    // Template keys are the classes' own ASSET constants; the scene names below are literals and
    // must be kept equal to the bundles' names by hand.
    BundleBuilders::RegisterTemplate(TouchLocker::ASSET, &OverlayTemplates::BuildTouchLockCanvas);
    BundleBuilders::RegisterTemplate(LoadingIndicator::ASSET, &OverlayTemplates::BuildLoadingCanvas);
    BundleBuilders::RegisterScene("HudScene", &HudScene::Build);
    BundleBuilders::RegisterScene("HomeScene", &HomeScene::Build);
    AlbumScene::Register();
    BundleBuilders::RegisterScene("SwitchUserScene", &SwitchUserScene::Build);
    StickerCards::Register();
}

}  // namespace game
