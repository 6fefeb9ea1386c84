#pragma once
// The debug overlay's main component, on the root of the "KLDebugCanvas" template: four
// switchable text panels (the in-app log history, the build configuration, the raw and the
// parsed adverts configuration) and the long press on the debug button that dismisses it.
//
// The template's builder sets the fields before the component wakes; DebugCanvas,
// TextContainer and TextEntryTemplate are required. Waking makes LOG_COUNT lines under
// TextContainer from TextEntryTemplate, named "Log199" (first child, top) down to "Log0"
// (last child). The newest history entry goes to line 199. Lines are stacked top-down in the
// container each time they change (or laid out by the container's own layout group, if any).
//
// The log view follows KLDebug's history: every frame the overlay takes KLDebug's stale flag
// and refills its lines when it was set. Dismissal keeps the scene object (inactive), so no
// other overlay is made until a reset of the hub destroys it. Main thread only.

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/engine/GameObject.h"
#include "platform/engine/Prefab.h"
#include "platform/engine/Ref.h"

namespace engine {
class Canvas;
class RectTransform;
class ScrollRect;
class Text;
}  // namespace engine

namespace kl {

class KLDebugUI : public engine::Behaviour {
public:
    static constexpr int LOG_COUNT = 200;
    // A press held longer than this dismisses the overlay.
    static constexpr double DISMISS_PRESS_SECONDS = 2.0;

    // Set by the template.
    engine::Ref<engine::Canvas> DebugCanvas;
    engine::Ref<engine::RectTransform> TextContainer;
    std::shared_ptr<engine::Prefab> TextEntryTemplate;
    engine::Ref<engine::Text> BuildInfoText;
    engine::Ref<engine::Text> AdsConfigText;
    engine::Ref<engine::Text> AdsConfigParsedText;
    engine::Ref<engine::ScrollRect> LogsScroll;
    engine::Ref<engine::ScrollRect> BuildInfoScroll;
    engine::Ref<engine::ScrollRect> AdsConfigScroll;
    engine::Ref<engine::ScrollRect> AdsConfigParsedScroll;

    // The live overlay, or null (none made yet, dismissed, or destroyed).
    static KLDebugUI* Instance();

    // The ads module's texts, kept even while no overlay exists; an overlay shows the texts it
    // finds when it starts. Stored only while KLDebug::IsDebug: the raw configuration may hold
    // ad-network keys, which must not be kept in other builds.
    static void SetAdsConfig(std::string text);
    static void SetAdsParsedConfig(std::string text);
    static const std::string& AdsConfig();
    static const std::string& AdsParsedConfig();

    // Marks the log lines for refilling when an overlay exists and its canvas is active.
    static void RefreshLogs();
    // The build configuration's text form: the asset's name followed by its type.
    void SetBuildInfo();

    void OnPressShowLogs();
    void OnPressShowBuildInfo();
    void OnPressShowAdsConfig();
    void OnPressShowAdsConfigParsed();
    // Empties the log history and blanks every line.
    void OnPressClearLogs();
    void OnPressDebugButton();
    void OnReleaseDebugButton();

    // Line i (0 to LOG_COUNT - 1); null before the overlay woke.
    engine::Text* LogLine(int index) const;
    bool dirty() const { return dirty_; }

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void ShowOnly(const engine::Ref<engine::ScrollRect>& panel);
    void RefillLines();

    std::array<engine::Ref<engine::Text>, LOG_COUNT> debugLogsText_;
    // Monotonic seconds of the press; none while the button is up.
    std::optional<double> pressedTime_;
    bool dirty_ = false;
};

}  // namespace kl
