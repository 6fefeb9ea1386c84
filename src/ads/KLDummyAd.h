#pragma once
// The test builds' advert popup, on the template "DummyAd": a countdown of adTime seconds of
// unscaled time with a progress bar, then "OK!" until the close button is pressed. Closing
// during the countdown ends the show at once without a full view. One show at a time: a show
// while the popup is up is refused. Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "ads/AdLocation.h"
#include "platform/engine/Component.h"
#include "platform/engine/Prefab.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Resources.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/Text.h"

namespace kl {

class KLDummyAd : public engine::Behaviour {
public:
    using EndCallback = std::function<void(const AdLocation& location, bool fullView)>;
    static constexpr const char* TEMPLATE_PATH = "DummyAd";
    static constexpr const char* POPUP_BUSY = "The test advert popup already shows an advert.";

    // The popup the test adapters share: an active one already in the scenes, else a new one from
    // the "DummyAd" template, kept across scene loads. Null when the template is missing.
    static engine::Ref<KLDummyAd> FindOrCreate();

    engine::Ref<engine::Text> timeRemaining;
    engine::Ref<engine::Image> progressBar;
    float adTime = 5;

    // Shows the popup; the callback runs once, when it closes. False (nothing shown, the callback
    // never called) while a show is under way.
    bool Show(const AdLocation& location, EndCallback callback);
    // The close button.
    void CloseVideo() { buttonClicked_ = true; }
    bool IsShowing() const { return showing_; }

    void Start() override;

private:
    engine::Routine ShowAdvertisementPopup(AdLocation location, EndCallback callback);
    void SetLabel(const std::string& text);

    bool buttonClicked_ = false;
    bool showing_ = false;
};

// The popup's template as a resource ("DummyAd.json": "$type": "KLDummyAdTemplate"), with the
// countdown length and the canvas order set there.
class KLDummyAdTemplate : public engine::ScriptableObject {
public:
    static constexpr const char* CLOSE_BUTTON = "CloseButton";

    float adTime = 5;
    int sortingOrder = 30500;

    static void RegisterLoader();
    const engine::Prefab& Template();

private:
    std::shared_ptr<engine::Prefab> prefab_;
};

}  // namespace kl
