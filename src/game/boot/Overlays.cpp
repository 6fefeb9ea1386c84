/*
 * The default constructors load each overlay's own template and delegate to the constructors that
 * take one.
 */
#include "game/boot/LoadingIndicator.h"
#include "game/boot/TouchLocker.h"

namespace game {

LoadingIndicator::LoadingIndicator() : LoadingIndicator(BundleOverlay::LoadTemplate(BUNDLE, ASSET)) {}

TouchLocker::TouchLocker() : TouchLocker(BundleOverlay::LoadTemplate(BUNDLE, ASSET)) {}

}  // namespace game
