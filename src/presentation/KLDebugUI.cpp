/*
 * Fills and switches the overlay's text panels and handles its dismissal. State shared by all
 * overlays, the live instance and the two adverts texts, sits in one static struct that the static
 * methods use, so texts can arrive before an overlay exists. Awake must run first because it makes
 * the line labels that the later methods write to. Log changes only set a flag; Update then copies
 * the history into the labels and stacks them once.
 */
#include "presentation/KLDebugUI.h"

#include <algorithm>

#include "frame/ArgumentException.h"
#include "frame/BuildConfig.h"
#include "frame/Extensions.h"
#include "frame/KLDebug.h"
#include "platform/base/ResetRegistry.h"
#include "platform/engine/Time.h"
#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/LayoutGroup.h"
#include "platform/engine/ui/RectTransform.h"
#include "platform/engine/ui/ScrollRect.h"
#include "platform/engine/ui/Text.h"

namespace kl {
namespace {

struct OverlayState {
    engine::Ref<KLDebugUI> instance;
    std::string adsConfig;
    std::string adsConfigParsed;
};

// Made on first use, so the static setters work whatever the order of static initialization.
OverlayState& S() {
    static OverlayState state;
    return state;
}

double MonotonicSeconds() { return std::chrono::duration<double>(engine::Time::Monotonic()).count(); }

constexpr float LINE_SPACING = 2;

// True when the object sizes itself through its own layout controller or sits directly under a
// layout group. Only the immediate parent is checked, not ancestors further up.
bool DrivenByLayout(engine::GameObject* go) {
    if (go->GetComponent<engine::ILayoutController>() != nullptr) return true;
    engine::Transform* parent = go->transform()->parent();
    return parent != nullptr && parent->gameObject()->GetComponent<engine::LayoutGroup>() != nullptr;
}

// A text's rectangle takes the text's size, unless a layout decides it.
void FitToText(engine::Text* text) {
    if (text == nullptr || DrivenByLayout(text->gameObject())) return;
    if (engine::RectTransform* rect = text->rectTransform()) rect->SetSizeDelta(text->PreferredSize());
}

// The lines in a column from the container's top-left corner, and the container around them.
// Done when the lines change rather than by a layout group, which would measure 200 labels again
// in every frame.
void StackLines(engine::RectTransform* container) {
    // The container's own group decides the positions, so setting them by hand as well would
    // conflict with it.
    if (container->gameObject()->GetComponent<engine::LayoutGroup>() != nullptr) {
        engine::LayoutRebuilder::ForceRebuildLayoutImmediate(container);
        return;
    }
    float y = 0;
    float width = 0;
    for (engine::Transform* child : container->children()) {
        auto* line = child->gameObject()->GetComponent<engine::Text>();
        auto* rect = engine::ui::RectOf(child->gameObject());
        // A skipped child adds nothing to y, so it leaves no gap in the column.
        if (line == nullptr || rect == nullptr || !child->gameObject()->activeSelf()) continue;
        const engine::Vector2 size = line->PreferredSize();
        // Anchors and pivot are all at the top-left corner, which makes the negative y below a
        // distance down from the container's top.
        rect->SetAnchors({0, 1}, {0, 1});
        rect->SetPivot({0, 1});
        rect->SetSizeDelta(size);
        rect->SetAnchoredPosition({0, -y});
        y += size.y + LINE_SPACING;
        width = std::max(width, size.x);
    }
    // Takes off the spacing added after the last line; the lower bound keeps an empty container at
    // 0 instead of -2.
    container->SetSizeDelta({width, std::max(0.f, y - LINE_SPACING)});
}

}  // namespace

KLDebugUI* KLDebugUI::Instance() { return S().instance.get(); }

void KLDebugUI::SetAdsConfig(std::string text) {
    if (KLDebug::IsDebug()) S().adsConfig = std::move(text);
}

void KLDebugUI::SetAdsParsedConfig(std::string text) {
    if (KLDebug::IsDebug()) S().adsConfigParsed = std::move(text);
}

const std::string& KLDebugUI::AdsConfig() { return S().adsConfig; }
const std::string& KLDebugUI::AdsParsedConfig() { return S().adsConfigParsed; }

// Only sets the flag, so many log entries within one frame cost a single refill in the next
// Update.
void KLDebugUI::RefreshLogs() {
    KLDebugUI* overlay = Instance();
    if (overlay == nullptr || !overlay->DebugCanvas) return;
    if (!overlay->DebugCanvas->gameObject()->activeInHierarchy()) return;
    overlay->dirty_ = true;
}

void KLDebugUI::SetBuildInfo() {
    if (!BuildInfoText) return;
    // Name and type only: the configuration's members include the build's service keys.
    std::shared_ptr<const BuildConfig> config = BuildConfig::TryGet();
    // Without a configuration the label is emptied rather than left with the template's text.
    BuildInfoText->SetText(config ? config->AssetName() + " (" + BuildConfig::ASSET_TYPE + ")" : std::string());
    FitToText(BuildInfoText.get());
}

// The required fields are checked before the instance is published, so an overlay that throws here
// is never returned by Instance().
void KLDebugUI::Awake() {
    if (!DebugCanvas) throw ArgumentNullException("DebugCanvas");
    if (!TextContainer) throw ArgumentNullException("TextContainer");
    if (!TextEntryTemplate) throw ArgumentNullException("TextEntryTemplate");
    S().instance = this;
    // From the last index to the first, so that line 199 becomes the first child (the top).
    for (int i = LOG_COUNT - 1; i >= 0; --i) {
        engine::GameObject* line = engine::Instantiate(*TextEntryTemplate, TextContainer.get(), false);
        // A line that could not be made leaves its slot empty, which is why the loops over the
        // labels test each reference.
        if (line == nullptr) continue;
        line->SetName(Extensions::FormatInvariant("Log{0}", i));
        debugLogsText_[static_cast<std::size_t>(i)] = line->GetComponentInChildren<engine::Text>(true);
    }
}

void KLDebugUI::Start() {
    dirty_ = false;
    // Sets the flag again only if the canvas is active; the lines themselves are filled by the
    // next Update.
    RefreshLogs();
    SetBuildInfo();
    if (AdsConfigText) AdsConfigText->SetText(S().adsConfig);
    if (AdsConfigParsedText) AdsConfigParsedText->SetText(S().adsConfigParsed);
    FitToText(AdsConfigText.get());
    FitToText(AdsConfigParsedText.get());
    if (TextContainer) StackLines(TextContainer.get());
}

void KLDebugUI::Update() {
    if (KLDebug::TakeLogViewStale()) RefreshLogs();
    if (!dirty_) return;
    // Cleared before the refill, so a request made while refilling is kept for the next frame.
    dirty_ = false;
    RefillLines();
}

void KLDebugUI::OnDestroy() {
    // An older overlay destroyed after a newer one woke must not clear the newer one's
    // registration.
    if (S().instance.get() == this) S().instance.Reset();
}

void KLDebugUI::RefillLines() {
    std::optional<std::vector<std::string>> history = KLDebug::GetLogHistory(LOG_COUNT);
    if (!history) return;
    const int n = std::min(LOG_COUNT, static_cast<int>(history->size()));
    const int skip = static_cast<int>(history->size()) - n;
    for (int i = 0; i < n; ++i) {
        const auto& line = debugLogsText_[static_cast<std::size_t>(LOG_COUNT - n + i)];
        if (line) line->SetText((*history)[static_cast<std::size_t>(skip + i)]);
    }
    if (TextContainer) StackLines(TextContainer.get());
}

// Also null for a valid index whose label was not made or has been destroyed.
engine::Text* KLDebugUI::LogLine(int index) const {
    if (index < 0 || index >= LOG_COUNT) return nullptr;
    return debugLogsText_[static_cast<std::size_t>(index)].get();
}

// Compares by object, so passing an unset panel hides all the panels that are set.
void KLDebugUI::ShowOnly(const engine::Ref<engine::ScrollRect>& panel) {
    for (const auto* scroll : {&LogsScroll, &BuildInfoScroll, &AdsConfigScroll, &AdsConfigParsedScroll}) {
        if (*scroll) (*scroll)->gameObject()->SetActive(scroll->get() == panel.get());
    }
}

void KLDebugUI::OnPressShowLogs() {
    ShowOnly(LogsScroll);
    // Requested after the panel is switched on, so the log view is brought up to date when it is
    // shown.
    RefreshLogs();
}

void KLDebugUI::OnPressShowBuildInfo() { ShowOnly(BuildInfoScroll); }
void KLDebugUI::OnPressShowAdsConfig() { ShowOnly(AdsConfigScroll); }
void KLDebugUI::OnPressShowAdsConfigParsed() { ShowOnly(AdsConfigParsedScroll); }

void KLDebugUI::OnPressClearLogs() {
    KLDebug::ClearLogHistory();
    // Blanked here directly, because a refill from an empty history writes no line and would leave
    // the old texts standing.
    for (int i = LOG_COUNT - 1; i >= 0; --i) {
        const auto& line = debugLogsText_[static_cast<std::size_t>(i)];
        if (line) line->SetText(std::string());
    }
    if (TextContainer) StackLines(TextContainer.get());
}

// A monotonic clock: a change of the device's time or a press across midnight must not decide.
void KLDebugUI::OnPressDebugButton() { pressedTime_ = MonotonicSeconds(); }

void KLDebugUI::OnReleaseDebugButton() {
    // A release without a recorded press is ignored.
    if (!pressedTime_) return;
    const double held = MonotonicSeconds() - *pressedTime_;
    // Forgotten before the duration is judged, so a short press cannot count towards a later
    // release. A press of exactly 2.0 seconds does not dismiss; 2.1 seconds does.
    pressedTime_.reset();
    if (held <= DISMISS_PRESS_SECONDS) return;
    if (DebugCanvas) DebugCanvas->gameObject()->SetActive(false);
    // Deactivating does not destroy the object, so OnDestroy will not do this yet; from here
    // Instance() is null and RefreshLogs does nothing.
    if (S().instance.get() == this) S().instance.Reset();
}

namespace {

// Drops the shared texts and the reference only; the overlay's scene object is left alone.
void ForgetKLDebugUI() {
    S().adsConfig.clear();
    S().adsConfigParsed.clear();
    S().instance.Reset();
}

// Tests forget this between cases (base::ResetProcessState).
const base::ResetRegistration RESET_KLDEBUGUI{"KLDebugUI", ForgetKLDebugUI};

}  // namespace

}  // namespace kl
