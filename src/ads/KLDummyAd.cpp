/*
 * Puts up a test advert with a countdown and a close button, and reports whether it ran to its
 * end. FindOrCreate reuses a popup that exists or instantiates one from a template, whose settings
 * come from JSON and whose objects are built in code. Show starts the coroutine
 * ShowAdvertisementPopup, which counts down and then waits for buttonClicked_. The showing_ flag
 * links Show, Start and the coroutine: it refuses a second show and keeps Start from hiding a
 * popup in use.
 */
#include "ads/KLDummyAd.h"

#include <algorithm>

#include "frame/Extensions.h"
#include "frame/KLDebug.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Time.h"
#include "platform/engine/input/EventSystem.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/CanvasScaler.h"
#include "platform/engine/ui/RectTransform.h"

namespace kl {

// Returns an empty Ref when the template is missing or cannot be instantiated, so callers have to
// test the result.
engine::Ref<KLDummyAd> KLDummyAd::FindOrCreate() {
    if (KLDummyAd* existing = engine::FindObjectOfType<KLDummyAd>()) return engine::Ref<KLDummyAd>(existing);
    // Has to precede Load, which relies on the registered loader to turn the JSON into a
    // KLDummyAdTemplate.
    KLDummyAdTemplate::RegisterLoader();
    auto tmpl = engine::Resources::Load<KLDummyAdTemplate>(TEMPLATE_PATH);
    if (!tmpl) {
        KLDebug::LogError("[KLDummyAd] The test advert template \"DummyAd\" is missing from the resources.");
        return {};
    }
    engine::GameObject* popup = engine::Instantiate(tmpl->Template());
    if (popup == nullptr) return {};
    engine::DontDestroyOnLoad(popup);
    KLDummyAd* component = popup->GetComponent<KLDummyAd>();
    if (component == nullptr) component = popup->GetComponentInChildren<KLDummyAd>(true);
    return engine::Ref<KLDummyAd>(component);
}

bool KLDummyAd::Show(const AdLocation& location, EndCallback callback) {
    // A refused call drops its callback without calling it; false is the only sign the caller
    // gets.
    if (showing_) return false;
    // Set before the popup is activated, because Start hides it whenever this is still false.
    showing_ = true;
    gameObject()->SetActive(true);
    engine::EventSystem::Ensure();
    StartCoroutine(ShowAdvertisementPopup(location, std::move(callback)));
    return true;
}

void KLDummyAd::Start() {
    // Hidden until a show, unless one began before this first frame.
    if (!showing_) gameObject()->SetActive(false);
}

void KLDummyAd::SetLabel(const std::string& text) {
    if (timeRemaining) timeRemaining->SetText(text);
}

// The parameters are taken by value because the coroutine outlives the call to Show; references
// would dangle after the first wait.
engine::Routine KLDummyAd::ShowAdvertisementPopup(AdLocation location, EndCallback callback) {
    float remaining = adTime;
    buttonClicked_ = false;
    bool interrupted = false;
    SetLabel(Extensions::FormatInvariant("{0:00}", adTime));
    // Zero still counts as running, so even an adTime of 0 gets one pass. With adTime 5 and frames
    // of one second, remaining goes 4, 3, 2, 1, 0, -1: the first pass fills the bar to 0.8, and
    // the last is clamped to 0 for bar and label.
    while (remaining >= 0) {
        // Unscaled time keeps the countdown independent of the game's time scale.
        remaining -= static_cast<float>(engine::Time::unscaledDeltaTime());
        // A zero-length countdown is already full.
        if (progressBar) progressBar->SetFillAmount(adTime > 0 ? std::max(0.f, remaining) / adTime : 0.f);
        SetLabel(Extensions::FormatInvariant("{0:00}", std::max(0.f, remaining)));
        // Tested after the subtraction, so a click seen in the very last pass still counts as an
        // interruption.
        if (buttonClicked_) {
            interrupted = true;
            break;
        }
        co_await engine::WaitForEndOfFrame{};
    }
    SetLabel("OK!");
    // After an interruption buttonClicked_ is still true, so that same click also closes the
    // popup. After a full countdown the popup stays until the player clicks.
    co_await engine::WaitUntil([this] { return buttonClicked_; });
    // Cleared, and the popup hidden, before the callback runs, so that the callback can start
    // another show. It receives true only for a full countdown.
    showing_ = false;
    gameObject()->SetActive(false);
    if (callback) callback(location, !interrupted);
}

namespace {

engine::GameObject* Element(const char* name, engine::Transform* parent, engine::Vector2 size, engine::Vector2 position) {
    engine::GameObject* go = engine::ui::CreateElement(name, parent);
    engine::ui::RectOf(go)->SetSizeDelta(size);
    engine::ui::RectOf(go)->SetAnchoredPosition(position);
    return go;
}

engine::Text* Label(const char* name, engine::Transform* parent, const std::string& text, engine::Vector2 position, int size) {
    auto* label = Element(name, parent, {900, 160}, position)->AddComponent<engine::Text>(text);
    label->SetFontSize(size);
    label->SetColor(engine::Color::white());
    label->SetAlignment(engine::TextAnchor::MiddleCenter);
    // Keeps the text from catching pointer hits; the label on the close button would otherwise lie
    // over the button's own image.
    label->SetRaycastTarget(false);
    return label;
}

}  // namespace

void KLDummyAdTemplate::RegisterLoader() {
    engine::Resources::RegisterJsonLoader<KLDummyAdTemplate>([](const nlohmann::json& json, const std::string&) {
        auto asset = std::make_shared<KLDummyAdTemplate>();
        // A value of the wrong type or range is ignored and the default stays: -3 or "5" leaves
        // adTime alone, while 0 is accepted. A sortingOrder of 2.5 is ignored too, as it is no
        // integer.
        if (auto time = json.find("adTime"); time != json.end() && time->is_number() && time->get<double>() >= 0)
            asset->adTime = time->get<float>();
        if (auto order = json.find("sortingOrder"); order != json.end() && order->is_number_integer())
            asset->sortingOrder = order->get<int>();
        return asset;
    });
}

const engine::Prefab& KLDummyAdTemplate::Template() {
    // Built once per template, with the settings of that moment; later changes to adTime or
    // sortingOrder do not reach the prefab. The lambda captures copies, so it does not depend on
    // the template staying alive.
    if (!prefab_) {
        const float time = adTime;
        const int order = sortingOrder;
        prefab_ = engine::Prefab::Create("DummyAd", [time, order](const engine::PrefabContext&) {
            engine::Canvas* canvas = engine::ui::CreateCanvas("DummyAd", order);
            engine::GameObject* root = canvas->gameObject();
            auto* scaler = root->AddComponent<engine::CanvasScaler>();
            scaler->SetUiScaleMode(engine::CanvasScaler::ScaleMode::ScaleWithScreenSize);
            scaler->SetReferenceResolution({1080, 1920});
            // Expand enlarges the canvas rather than cropping it, so the layout made for 1080 by
            // 1920 stays visible at other aspect ratios.
            scaler->SetScreenMatchMode(engine::CanvasScaler::ScreenMatchMode::Expand);
            engine::Transform* t = root->transform();
            // Created first, so that the elements added after it are drawn on top.
            engine::GameObject* backdrop = engine::ui::CreateElement("Backdrop", t);
            engine::ui::RectOf(backdrop)->Stretch();
            backdrop->AddComponent<engine::Image>()->SetColor({0.1f, 0.05f, 0.2f, 1});
            Label("Title", t, "Test advert", {0, 420}, 84)->SetFontStyle(engine::FontStyle::Bold);
            engine::Text* remaining = Label("TimeRemaining", t, "", {0, 60}, 140);
            engine::GameObject* barBack = Element("ProgressBack", t, {760, 36}, {0, -140});
            barBack->AddComponent<engine::Image>()->SetColor({1, 1, 1, 0.25f});
            auto* bar = Element("ProgressBar", barBack->transform(), {760, 36}, {0, 0})->AddComponent<engine::Image>();
            bar->SetColor({0.55f, 0.85f, 0.35f, 1});
            // The fill amount set during the countdown shows only on an image of the Filled type.
            bar->SetType(engine::Image::Type::Filled);
            bar->SetFillMethod(engine::Image::FillMethod::Horizontal);
            auto* popup = root->AddComponent<KLDummyAd>();
            popup->timeRemaining = engine::Ref<engine::Text>(remaining);
            popup->progressBar = engine::Ref<engine::Image>(bar);
            popup->adTime = time;
            engine::GameObject* close = Element(CLOSE_BUTTON, t, {420, 140}, {0, -420});
            auto* image = close->AddComponent<engine::Image>();
            image->SetColor({0.3f, 0.3f, 0.35f, 1});
            auto* button = close->AddComponent<engine::Button>();
            button->SetTargetGraphic(image);
            // The listener holds a Ref and tests it, so a click after the popup is gone does
            // nothing.
            engine::Ref<KLDummyAd> target(popup);
            button->onClick().AddListener([target] {
                if (target) target->CloseVideo();
            });
            Label("Label", close->transform(), "Close", {0, 0}, 52)->SetFontStyle(engine::FontStyle::Bold);
            return root;
        });
    }
    return *prefab_;
}

}  // namespace kl
