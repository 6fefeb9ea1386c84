/*
 * Ties the fill image to the hub's start-up progress while the component is enabled, clamping
 * values outside 0 to 1.
 */
#include "app/SplashProgressBar.h"

#include <algorithm>

#include "hub/KLApp.h"

namespace app {

void SplashProgressBar::OnEnable() {
    progress_.Unsubscribe();
    progress_ = kl::KLApp::InitializationProgressEvent().Subscribe([fill = fill_](float progress) {
        if (fill) fill->SetFillAmount(std::clamp(progress, 0.f, 1.f));
    });
}

void SplashProgressBar::OnDisable() { progress_.Unsubscribe(); }

}  // namespace app
