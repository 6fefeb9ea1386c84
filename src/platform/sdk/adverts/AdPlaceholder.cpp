/*
 * Shows one placeholder advert at a time and reports its course through handlers. Show builds the
 * overlay and attaches a view, which counts time in Update, reports completion and closes itself
 * if the script says so. The static functions and both buttons reach that view through g_current.
 * Completion and click are each reported at most once, and the closed handler gets whether the
 * advert had completed.
 */
#include "platform/sdk/adverts/AdPlaceholder.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "platform/base/ResetRegistry.h"
#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Time.h"
#include "platform/engine/input/EventSystem.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/CanvasScaler.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/RectTransform.h"
#include "platform/engine/ui/Text.h"
#include "platform/sdk/SdkOverlay.h"

namespace sdk::adverts {
namespace {

// Lives on the overlay's root object and owns the handlers, so destroying the root ends the
// advert. The flags complete_, clicked_ and closed_ go from false to true and never back.
class AdPlaceholderView : public engine::Behaviour {
public:
    AdPlaceholderView(AdShowScript script, AdPlaceholder::Handlers handlers, bool rewarded)
        : script_(std::move(script)), handlers_(std::move(handlers)), rewarded_(rewarded) {}

    engine::Ref<engine::Text> countdown;
    engine::Ref<engine::Image> progress;

    void Start() override {
        if (script_.click) Click();
        Refresh();
    }

    void Update() override {
        // Unscaled time keeps the advert running while the game's time scale is 0.
        elapsed_ += engine::Time::unscaledDeltaTime();
        if (!complete_ && elapsed_ >= script_.seconds) {
            complete_ = true;
            if (handlers_.completed) handlers_.completed();
            // The completed handler may have closed the advert; the rest of the frame is then
            // skipped.
            if (closed_) return;
        }
        Refresh();
        // With seconds 5 and closeAfter 3, CloseEarly closes at about 3 seconds and reports false;
        // Watch closes at about 5 and reports true. Another outcome leaves the advert open until
        // Close is called from elsewhere.
        const bool closeNow = (script_.outcome == AdShowScript::Outcome::Watch && complete_) ||
                              (script_.outcome == AdShowScript::Outcome::CloseEarly && elapsed_ >= script_.closeAfter);
        if (closeNow) Close();
    }

    void Click() {
        if (clicked_) return;
        clicked_ = true;
        if (handlers_.clicked) handlers_.clicked();
    }

    void Close() {
        if (closed_) return;
        // Set before the object is destroyed and the handler runs, so that OnDestroy does not
        // report a second time. IsShowing is already false by then, which lets the handler show
        // the next advert at once.
        closed_ = true;
        // Taken out of the view first, so the call does not depend on the member it came from.
        auto closed = std::exchange(handlers_.closed, nullptr);
        engine::Destroy(gameObject());
        if (closed) closed(complete_);
    }

    bool IsClosed() const { return closed_; }
    double Remaining() const { return std::max(0.0, script_.seconds - elapsed_); }

    void OnDestroy() override {
        // Taken away without a close (a scene teardown): the SDK still hears that it ended.
        if (!closed_) {
            closed_ = true;
            if (auto closed = std::exchange(handlers_.closed, nullptr)) closed(complete_);
        }
    }

private:
    // Both references are tested because Show fills them in after the view has been attached.
    void Refresh() {
        if (countdown) {
            countdown->SetText(complete_ ? (rewarded_ ? "Reward earned" : "Thanks for watching")
                                         : std::to_string(static_cast<int>(std::ceil(Remaining()))));
        }
        if (progress)
            progress->SetFillAmount(script_.seconds > 0 ? static_cast<float>(std::min(1.0, elapsed_ / script_.seconds)) : 1.f);
    }

    AdShowScript script_;
    AdPlaceholder::Handlers handlers_;
    bool rewarded_;
    double elapsed_ = 0;
    bool complete_ = false;
    bool clicked_ = false;
    bool closed_ = false;
};

// The one advert on screen. It may still refer to a view that has closed, so IsShowing asks the
// view too.
engine::Ref<AdPlaceholderView> g_current;

engine::GameObject* Element(const char* name, engine::Transform* parent, engine::Vector2 size, engine::Vector2 position) {
    engine::GameObject* go = engine::ui::CreateElement(name, parent);
    engine::ui::RectOf(go)->SetSizeDelta(size);
    engine::ui::RectOf(go)->SetAnchoredPosition(position);
    return go;
}

engine::Text* Label(const char* name, engine::Transform* parent, const std::string& text, engine::Vector2 size,
                    engine::Vector2 position, int fontSize) {
    auto* label = Element(name, parent, size, position)->AddComponent<engine::Text>(text);
    label->SetFontSize(fontSize);
    label->SetColor(engine::Color::white());
    label->SetAlignment(engine::TextAnchor::MiddleCenter);
    // The text takes no touches, so a caption does not catch those meant for the button under it.
    label->SetRaycastTarget(false);
    return label;
}

engine::Button* AddButton(const char* name, engine::Transform* parent, const char* caption, engine::Vector2 size,
                          engine::Vector2 position, engine::Color colour) {
    engine::GameObject* object = Element(name, parent, size, position);
    auto* image = object->AddComponent<engine::Image>();
    image->SetColor(colour);
    auto* button = object->AddComponent<engine::Button>();
    button->SetTargetGraphic(image);
    auto* label = Label("Label", object->transform(), caption, size, {0, 0}, 48);
    label->SetFontStyle(engine::FontStyle::Bold);
    return button;
}

}  // namespace

bool AdPlaceholder::Show(const std::string& network, bool rewarded, const AdShowScript& script, Handlers handlers) {
    // A second advert is refused while one is up; its handlers are dropped without being called.
    if (IsShowing()) return false;
    engine::GameObject* root = CreateSdkOverlay(OBJECT_NAME, SORTING_ORDER);
    engine::Transform* t = root->transform();

    // The backdrop takes every touch, as a full-screen advert does.
    engine::GameObject* backdrop = engine::ui::CreateElement("Backdrop", t);
    engine::ui::RectOf(backdrop)->Stretch();
    backdrop->AddComponent<engine::Image>()->SetColor({0.06f, 0.07f, 0.12f, 1});

    Label("Network", t, network, {900, 90}, {0, 700}, 44);
    Label("Title", t, rewarded ? "Rewarded advert" : "Advert", {900, 140}, {0, 420}, 84)->SetFontStyle(engine::FontStyle::Bold);
    Label("Notice", t, "A test advert in place of the network's", {900, 80}, {0, 300}, 38);
    engine::Text* countdown = Label(COUNTDOWN_LABEL, t, "", {900, 200}, {0, 60}, 120);

    engine::GameObject* barBack = Element("ProgressBack", t, {760, 36}, {0, -140});
    barBack->AddComponent<engine::Image>()->SetColor({1, 1, 1, 0.25f});
    auto* bar = Element("Progress", barBack->transform(), {760, 36}, {0, 0})->AddComponent<engine::Image>();
    bar->SetColor({0.98f, 0.75f, 0.18f, 1});
    bar->SetType(engine::Image::Type::Filled);
    bar->SetFillMethod(engine::Image::FillMethod::Horizontal);
    bar->SetFillAmount(0);

    // The view is attached once the countdown and the bar exist, and g_current is set before the
    // buttons that act through it are made.
    auto* view = root->AddComponent<AdPlaceholderView>(script, std::move(handlers), rewarded);
    view->countdown = engine::Ref<engine::Text>(countdown);
    view->progress = engine::Ref<engine::Image>(bar);
    g_current = engine::Ref<AdPlaceholderView>(view);

    // The listener captures nothing and goes through the static Close. Pressed before the time is
    // up, it reports false.
    AddButton(CLOSE_BUTTON, t, "X", {140, 140}, {440, 840}, {0.3f, 0.3f, 0.35f, 1})->onClick().AddListener([] { Close(); });
    AddButton(LEARN_MORE_BUTTON, t, "Learn more", {520, 140}, {0, -420}, {0.2f, 0.55f, 0.9f, 1})->onClick().AddListener([] {
        Click();
    });
    return true;
}

bool AdPlaceholder::IsShowing() { return g_current && !g_current->IsClosed(); }

engine::GameObject* AdPlaceholder::Current() { return IsShowing() ? g_current->gameObject() : nullptr; }

void AdPlaceholder::Close() {
    if (IsShowing()) g_current->Close();
}

void AdPlaceholder::Click() {
    if (IsShowing()) g_current->Click();
}

// Gives 0 without an advert, but also for one whose time is up and that is still open; IsShowing
// tells the two apart.
double AdPlaceholder::RemainingSeconds() { return IsShowing() ? g_current->Remaining() : 0; }

}  // namespace sdk::adverts

namespace {
// The engine that held a placeholder is gone with its objects by then; only the handle is forgotten.
const base::ResetRegistration RESET_AD_PLACEHOLDER{"AdPlaceholder", [] { sdk::adverts::g_current = {}; }};
}  // namespace
