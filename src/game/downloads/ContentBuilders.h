#pragma once
// Registers what the content bundles need in code: the "Downloads" scene builder, the
// "HttpRequestErrorPopup" template builder, and the loaders of the data assets the bundles and
// resources carry (RemoteBundlesConfig, StickerDataAsset, PagesListDataAsset). Call once at
// start, before the boot scene loads; calling again replaces the same registrations.

namespace game {

void RegisterContentBuilders();

}  // namespace game
