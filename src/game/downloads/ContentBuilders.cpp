/*
 * Connects names and asset types found in content bundles with the code that builds or loads them;
 * the registered strings are lookup keys and must match the names the bundles use.
 */
#include "game/downloads/ContentBuilders.h"

#include "game/downloads/DownloadsScene.h"
#include "game/downloads/RemoteBundlesConfig.h"
#include "game/stickers/PagesListDataAsset.h"
#include "game/stickers/StickerDataAsset.h"
#include "platform/engine/bundles/BundleBuilders.h"

namespace game {

void RegisterContentBuilders() {
    RemoteBundlesConfig::RegisterLoader();
    StickerDataAsset::RegisterLoader();
    PagesListDataAsset::RegisterLoader();
    engine::BundleBuilders::RegisterScene("Downloads", BuildDownloadsScene);
    engine::BundleBuilders::RegisterTemplate("HttpRequestErrorPopup", BuildErrorPopup);
}

}  // namespace game
