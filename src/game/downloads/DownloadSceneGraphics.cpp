/*
 * Shows the download run on screen: it creates the controller, polls its progress for the bar and
 * label, and puts up an error popup when the controller asks for one. The popup template comes
 * from a bundle whose reference the view owns while it holds the template. Loading and showing are
 * coroutines that can outlast the view, so they are free functions that take a Ref and test it
 * after each wait instead of using this.
 */
#include "game/downloads/DownloadSceneGraphics.h"

#include <cmath>
#include <utility>

#include "content/BundleResources.h"
#include "frame/Extensions.h"
#include "game/downloads/DownloadsController.h"
#include "game/downloads/HttpRequestErrorPopupGraphics.h"
#include "platform/engine/Log.h"
#include "platform/engine/ui/RectTransform.h"
#include "platform/engine/ui/Slider.h"
#include "platform/engine/ui/Text.h"

namespace game {
namespace {

constexpr float DEFAULT_UPDATES_PER_SECOND = 10;

async::Task<void> LoadTemplate(engine::Ref<DownloadSceneGraphics> view,
                               std::function<void(std::shared_ptr<engine::Prefab>)> store) {
    auto request = kl::BundleResources::LoadAssetAsync<engine::Prefab>(DownloadSceneGraphics::TEMPLATES_BUNDLE,
                                                                       DownloadSceneGraphics::POPUP_TEMPLATE);
    auto awaiter = request->GetAwaiter();
    co_await awaiter;
    std::shared_ptr<engine::Prefab> popupTemplate = request->Asset();
    // A failed load stores nothing. Its task is then complete and errorPopupTemplate_ still null,
    // so the next LoadErrorPopup starts a new load.
    if (!popupTemplate) {
        engine::Log::Error("[DownloadSceneGraphics] The error popup template could not be loaded");
        co_return;
    }
    if (!view) {
        // Nobody holds it any more: the load's reference goes back.
        kl::BundleResources::UnloadBundle(DownloadSceneGraphics::TEMPLATES_BUNDLE);
        co_return;
    }
    store(std::move(popupTemplate));
}

async::Task<void> ShowPopup(engine::Ref<DownloadSceneGraphics> view, std::int32_t retryTimeInMilliseconds, bool isClientError,
                            std::function<void()> retryNow, async::CancellationToken token,
                            std::function<void(engine::GameObject*)> shown) {
    if (!view->ErrorPopupTemplate()) {
        // Joins the load begun in Start if it is still running, otherwise tries again.
        auto load = view->LoadErrorPopup();
        co_await load;
        if (!view) co_return;
    }
    if (!view->ErrorPopupTemplate()) {
        engine::Log::Error("[DownloadSceneGraphics] No error popup: its template is missing; the next attempt still comes");
        co_return;
    }
    // The wait this popup belongs to can be cancelled while the template loads; showing it then
    // would count down to a retry that has already begun.
    if (token.IsCancellationRequested()) co_return;
    engine::Transform* parent = view->errorCanvas ? static_cast<engine::Transform*>(view->errorCanvas.get()) : view->transform();
    engine::GameObject* popup = engine::Instantiate(*view->ErrorPopupTemplate(), parent);
    auto* graphics = popup->GetComponent<HttpRequestErrorPopupGraphics>();
    if (graphics == nullptr) {
        engine::Log::Error("[DownloadSceneGraphics] The error popup template has no HttpRequestErrorPopupGraphics");
        engine::Destroy(popup);
        co_return;
    }
    shown(popup);
    graphics->Init(isClientError, retryTimeInMilliseconds, std::move(retryNow), std::move(token));
}

}  // namespace

void DownloadSceneGraphics::Start() {
    // Started ahead of the run and not awaited, so the template can be ready by the time the first
    // attempt fails.
    LoadErrorPopup();
    // The controller gets a raw pointer to this view, so the lifetime token goes with it: the
    // controller asks the token before it calls the view.
    downloadSceneController_ = std::make_shared<DownloadSceneController>(this, lifetime_.Token(), retryTimeInMilliseconds);
    run_ = downloadSceneController_->Init();
    StartCoroutine(ProgressUpdates());
}

void DownloadSceneGraphics::OnDestroy() {
    if (downloadSceneController_) downloadSceneController_->ViewDestroyed();
    // Gives back the bundle only if the template was stored. A load still in progress returns its
    // own reference when it finds the view gone, so the bundle is not unloaded twice for one load.
    if (errorPopupTemplate_) {
        errorPopupTemplate_.reset();
        kl::BundleResources::UnloadBundle(TEMPLATES_BUNDLE);
    }
}

engine::Routine DownloadSceneGraphics::ProgressUpdates() {
    while (true) {
        UpdateProgress();
        // Editor data: a rate of 0 or less (or not a number) falls back to the default.
        const float rate =
            updatesPerSecond > 0 && std::isfinite(updatesPerSecond) ? updatesPerSecond : DEFAULT_UPDATES_PER_SECOND;
        // A rate of 10 waits 0.1 seconds and a rate of 4 waits 0.25. The fallback above keeps the
        // division from getting 0 or a negative rate.
        co_await engine::WaitForSeconds(1.0 / rate);
    }
}

void DownloadSceneGraphics::UpdateProgress() {
    // Reads 0 until Start has created the controller. The label rounds down, so 0.625 shows as
    // 62%.
    const float progress = downloadSceneController_ ? downloadSceneController_->GetProgress() : 0.f;
    if (progressSlider) progressSlider->SetValue(progress);
    if (progressLabel)
        progressLabel->SetText(kl::Extensions::FormatInvariant("{0}%", static_cast<int>(std::floor(progress * 100))));
}

// Does one of three things: completes at once if the template is held, returns the running load so
// that callers share one bundle reference, or starts a new load.
async::Task<void> DownloadSceneGraphics::LoadErrorPopup() {
    if (errorPopupTemplate_) return async::CompletedTask();
    if (templateLoad_ && !templateLoad_->IsCompleted()) return *templateLoad_;
    engine::Ref<DownloadSceneGraphics> self(this);
    templateLoad_ = std::make_shared<async::Task<void>>(LoadTemplate(self, [self](std::shared_ptr<engine::Prefab> loaded) {
        if (self && !self->errorPopupTemplate_) {
            self->errorPopupTemplate_ = std::move(loaded);
        } else {
            // Reached when the view is gone or already has a template; this load's bundle
            // reference is then surplus and goes back.
            kl::BundleResources::UnloadBundle(TEMPLATES_BUNDLE);
        }
    }));
    return *templateLoad_;
}

async::Task<void> DownloadSceneGraphics::ShowErrorPopup(std::int32_t retryTime, bool isClientError,
                                                        std::function<void()> retryNow, async::CancellationToken token) {
    // One popup at a time: an older one still counting down goes.
    if (popup_) engine::Destroy(popup_.get());
    engine::Ref<DownloadSceneGraphics> self(this);
    return ShowPopup(self, retryTime, isClientError, std::move(retryNow), std::move(token), [self](engine::GameObject* popup) {
        // Remembered so that the next ShowErrorPopup can remove this popup if it is still there.
        if (self) self->popup_ = popup;
    });
}

}  // namespace game
