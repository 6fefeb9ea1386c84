/*
 * Builds the home screen in code and defines the animation state machines of the pack and of the
 * opening area. Build creates the view inactive, fills its fields while it lays out the table,
 * menus, area and popups, and activates it last. Clips find their targets by child name, and the
 * area's end events find their handlers by registered name, so these strings must agree across the
 * builders, the controllers and PackAreaGraphics. Creation order matters too: the area is made
 * after the table and menus, and the popups after the area, to lie on top.
 */
#include "game/home/HomeScene.h"

#include <string>

#include "game/GameUi.h"
#include "game/campaigns/SwrveEventButton.h"
#include "game/home/ClickablePackGraphics.h"
#include "game/home/HomeGraphics.h"
#include "game/home/PackAreaGraphics.h"
#include "game/hud/HudController.h"
#include "game/premium/AdWidget.h"
#include "game/premium/ShopWidget.h"
#include "game/stickers/ExpansiveStickerBehaviour.h"
#include "game/stickers/PagesListDataAsset.h"
#include "game/stickers/StickerCards.h"
#include "platform/engine/animation/Animator.h"
#include "platform/engine/bundles/AssetBundle.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/RectTransform.h"

namespace game {
namespace {

using engine::AnimatedProperty;
using engine::AnimationClip;
using engine::AnimationCurve;
using engine::Vector2;

// The sprite can be missing; BuildPack and the free pack panel test for that and fall back to a
// plain colour or a text caption.
std::shared_ptr<engine::Sprite> Art(const char* name) { return ui::BundleSprite(HomeScene::BUNDLE, name); }

std::shared_ptr<AnimationClip> Clip(const std::string& name) { return std::make_shared<AnimationClip>(name); }

// Both axes share one curve, so the part keeps its proportions.
void Scale(AnimationClip& clip, const std::string& path, const AnimationCurve& curve) {
    clip.SetCurve(path, AnimatedProperty::LocalScaleX, curve);
    clip.SetCurve(path, AnimatedProperty::LocalScaleY, curve);
}

void Active(AnimationClip& clip, const std::string& path, std::vector<engine::Keyframe> steps) {
    // Step curves switch at the key itself, so a part is either on or off and has no value
    // between.
    clip.SetCurve(path, AnimatedProperty::Active, AnimationCurve::Steps(std::move(steps)));
}

AnimationCurve Keys(std::vector<engine::Keyframe> keys) {
    // Smooth interpolation suits the pops and sways. Clips that construct AnimationCurve from keys
    // directly, such as the card turn, take its default instead.
    return AnimationCurve(std::move(keys), engine::CurveInterpolation::Smooth);
}

// These names must match the children made in BuildPackArea, which looks each one up and uses the
// result untested. A part left out of this list gets no key from ShowOnly.
const char* const AREA_PARTS[] = {"Backdrop", "Title", "FocusedPack", "ErrorLabel", "Cards", "CloseButton"};

// Only the named parts of the area are shown.
void ShowOnly(AnimationClip& clip, std::initializer_list<const char*> shown) {
    for (const char* part : AREA_PARTS) {
        bool on = false;
        // Compared as text, because equal string literals need not share an address.
        for (const char* s : shown) on = on || std::string(s) == part;
        // Hidden parts get a key of 0 as well, so a state does not depend on what an earlier clip
        // left visible.
        Active(clip, part, {{0, on ? 1.f : 0.f}});
    }
}

engine::GameObject* Stretched(const char* name, engine::Transform* parent) {
    engine::GameObject* go = engine::ui::CreateElement(name, parent);
    engine::ui::RectOf(go)->Stretch();
    return go;
}

// A message over the screen with one button that closes it; hidden until shown.
engine::GameObject* MessagePopup(engine::Transform* parent, const char* name, const char* title, const char* text) {
    engine::GameObject* popup = Stretched(name, parent);
    // The backdrop takes the taps, so nothing under an open message can be pressed.
    ui::Backdrop(popup->transform(), {0, 0, 0, 0.6f})->SetRaycastTarget(true);
    ui::Panel(popup->transform(), "Panel", {860, 620}, {0, 0}, {0.93f, 0.94f, 0.95f, 1}, Art("panel_message"));
    ui::Label(popup->transform(), "Title", title, {760, 110}, {0, 170}, 66, ui::INK, engine::FontStyle::Bold);
    ui::Label(popup->transform(), "Text", text, {760, 160}, {0, 30}, 44, ui::GREY);
    // The button's callback tests this reference before it hides the popup.
    engine::Ref<engine::GameObject> self(popup);
    ui::CaptionButton(
        popup->transform(), "OkButton", "OK", {360, 114}, {0, -180}, ui::BLUE,
        [self] {
            if (self) self->SetActive(false);
        },
        Art("button_blue"));
    popup->SetActive(false);
    return popup;
}

// A wide button with its caption on the left and, when given, a value on the right.
engine::Button* MenuButton(engine::Transform* parent, const char* name, const char* caption, float y, engine::Color color,
                           const char* sprite, std::function<void()> onClick, engine::Text** value = nullptr) {
    // Callers that want no value get the shared caption button and their pointer is never written.
    if (value == nullptr)
        return ui::CaptionButton(parent, name, caption, {700, 136}, {0, y}, color, std::move(onClick), Art(sprite), 50);
    // The button itself has no text; two labels share its width of 700. The caption starts at -130
    // - 180 = -310 and the value ends at 175 + 135 = 310, which leaves 40 free at either edge.
    engine::Button* button = ui::TextButton(parent, name, "", {700, 136}, {0, y}, color, std::move(onClick), Art(sprite));
    engine::Transform* t = button->transform();
    ui::Label(t, "Caption", caption, {360, 136}, {-130, 4}, 50, ui::PAPER, engine::FontStyle::Bold)
        ->SetAlignment(engine::TextAnchor::MiddleLeft);
    *value = ui::Label(t, "Value", "", {270, 136}, {175, 4}, 44, ui::ACCENT, engine::FontStyle::Bold);
    (*value)->SetAlignment(engine::TextAnchor::MiddleRight);
    return button;
}

// Builds one pack for the table. HomeGraphics::InstantiatePacks looks for ClickablePackGraphics on
// the root, so the component must sit there and not on a child.
engine::GameObject* BuildPack(const engine::PrefabContext&) {
    engine::GameObject* root = engine::ui::CreateElement("Pack");
    engine::ui::RectOf(root)->SetSizeDelta({240, 330});
    auto* image = root->AddComponent<engine::Image>(Art("pack_premium"));
    // The colour stands in for missing art only; set on a loaded picture, it would tint it.
    if (!image->sprite()) image->SetColor({0.56f, 0.14f, 0.67f, 1});
    root->AddComponent<engine::Animator>(HomeScene::PackController());
    auto* pack = root->AddComponent<ClickablePackGraphics>();
    pack->freePicture = Art("pack_free");
    pack->premiumPicture = Art("pack_premium");
    auto* button = root->AddComponent<engine::Button>();
    button->SetTargetGraphic(image);
    // The tap handler checks this reference, so it does nothing once the pack component is gone.
    engine::Ref<ClickablePackGraphics> tapped(pack);
    button->onClick().AddListener([tapped] {
        if (tapped) tapped->OnPackageClicked();
    });

    // Waiting for the server's credit: the pack dimmed, a spinner turning on it.
    engine::GameObject* waiting = Stretched("LoadIndicator", root->transform());
    ui::Backdrop(waiting->transform(), {0, 0, 0, 0.5f});
    engine::Image* spinner = ui::Panel(waiting->transform(), "Spinner", {110, 110}, {0, 20}, ui::PAPER, Art("pack_loading"));
    auto spin = std::make_shared<engine::AnimatorController>("Spinner");
    auto turn = Clip("Turn");
    // The empty path means the object that carries the animator. One turn takes a second, and
    // since -360 looks the same as 0 the loop shows no jump.
    turn->SetCurve("", AnimatedProperty::LocalRotation, AnimationCurve::Linear(0, 0, 1, -360));
    turn->SetLooping(true);
    spin->AddState("Turning", turn);
    spinner->gameObject()->AddComponent<engine::Animator>(spin);
    ui::Label(waiting->transform(), "Label", "Syncing", {220, 60}, {0, -80}, 36, ui::PAPER, engine::FontStyle::Bold);
    // A new pack shows no mark; the component gets the handle with which it can switch the overlay
    // on.
    waiting->SetActive(false);
    pack->loadIndicator = waiting;
    return root;
}

// Builds the opening area as a full-screen child of the canvas and hands it to the view. The child
// names are the paths used by the clips of AreaController, so renaming one here means changing it
// there and in AREA_PARTS.
void BuildPackArea(engine::Transform* canvas, HomeGraphics* home, const std::shared_ptr<PagesListDataAsset>& pages) {
    engine::GameObject* root = Stretched("PackArea", canvas);
    root->AddComponent<engine::Animator>(HomeScene::AreaController());
    auto* area = root->AddComponent<PackAreaGraphics>();
    area->bundlesList = pages;

    engine::Image* backdrop = ui::Backdrop(root->transform(), {0.1f, 0.14f, 0.49f, 0.9f}, Art("pack_area_background"));
    backdrop->gameObject()->SetName("Backdrop");
    // While the area is open the backdrop keeps taps from the table below; in Idle it is switched
    // off and the table can be reached.
    backdrop->SetRaycastTarget(true);
    ui::Label(root->transform(), "Title", "New stickers!", {1000, 130}, {0, 600}, 84, ui::ACCENT, engine::FontStyle::Bold);
    area->focusedPack = ui::Panel(root->transform(), "FocusedPack", {420, 578}, {0, 60}, ui::PAPER, Art("pack_premium"));
    ui::Label(root->transform(), "ErrorLabel", "The pack could not be opened.\nTry again in a moment.", {1000, 200}, {0, -420},
              52, ui::PAPER, engine::FontStyle::Bold);

    engine::GameObject* cards = Stretched("Cards", root->transform());
    for (int i = 0; i < HomeScene::CARD_COUNT; ++i) {
        engine::GameObject* card = StickerCards::CreateCard(HomeScene::BUNDLE, cards->transform());
        // The Opening clip addresses the cards as Card0 to Card4, and SetUpCards picks them by
        // their place in the stickers list, so names and order both count.
        card->SetName("Card" + std::to_string(i));
        area->stickers.emplace_back(card->GetComponent<ExpansiveStickerBehaviour>());
        // Cards start inactive; SetUpCards switches on those that receive a sticker.
        card->SetActive(false);
    }
    engine::Ref<PackAreaGraphics> target(area);
    ui::CaptionButton(
        root->transform(), "CloseButton", "Continue", {520, 152}, {0, -600}, ui::GREEN_ON,
        [target] {
            // Exit checks the phase itself, so a tap at a wrong moment has no effect.
            if (target) target->Exit();
        },
        Art("button_green"), 62);
    // The starting picture equals the Idle clip: no part is shown.
    for (const char* part : AREA_PARTS) root->transform()->Find(part)->gameObject()->SetActive(false);
    home->packageArea = root;
}

}  // namespace

// The controller is made on the first call and shared by later ones, so a change to it reaches all
// packs. Its states form a ring: Resting, PopOut, Hidden, Showing and back to Resting. Hide and
// Show each start one half of the ring, and the clips' ends do the rest.
std::shared_ptr<engine::AnimatorController> HomeScene::PackController() {
    static const std::shared_ptr<engine::AnimatorController> controller = [] {
        auto c = std::make_shared<engine::AnimatorController>("Pack");
        c->AddTrigger("Hide");
        c->AddTrigger("Show");
        auto rest = Clip("Rest");
        Scale(*rest, "", AnimationCurve::Constant(0, 0, 1));
        rest->SetCurve("", AnimatedProperty::Alpha, AnimationCurve::Constant(0, 0, 1));
        auto popOut = Clip("PopOut");
        // The pack swells to 1.25 at 0.12 seconds and then shrinks to 0.2. The alpha below stays
        // at 1 until the same moment, so the swelling is fully visible.
        Scale(*popOut, "", Keys({{0, 1}, {0.12f, 1.25f}, {0.3f, 0.2f}}));
        popOut->SetCurve("", AnimatedProperty::Alpha, Keys({{0, 1}, {0.12f, 1}, {0.3f, 0}}));
        // Starts from zero scale and alpha, the values from which the Show clip grows, so the
        // return has no jump.
        auto hidden = Clip("Hidden");
        Scale(*hidden, "", AnimationCurve::Constant(0, 0, 0));
        hidden->SetCurve("", AnimatedProperty::Alpha, AnimationCurve::Constant(0, 0, 0));
        auto show = Clip("Show");
        // Overshoots to 1.1 at 0.2 seconds and settles at 1, the value that Rest holds.
        Scale(*show, "", Keys({{0, 0}, {0.2f, 1.1f}, {0.3f, 1}}));
        show->SetCurve("", AnimatedProperty::Alpha, AnimationCurve::Linear(0, 0, 0.15f, 1));

        engine::AnimatorState& resting = c->AddState("Resting", rest);
        engine::AnimatorState& poppingOut = c->AddState("PopOut", popOut);
        engine::AnimatorState& away = c->AddState("Hidden", hidden);
        engine::AnimatorState& showing = c->AddState("Showing", show);
        // Raised when the pop-out has played to its end, before the pack stays hidden.
        poppingOut.AddEndEvent("OnPopOutAnimationCompleted");
        resting.AddTransition(poppingOut).When("Hide");
        poppingOut.AddTransition(away).AtExitTime();
        // Hidden has no exit by time: the pack stays away until Show is triggered.
        away.AddTransition(showing).When("Show");
        showing.AddTransition(resting).AtExitTime();
        return c;
    }();
    return controller;
}

// A successful opening runs Idle, Focusing, Focused, Opening, Opened, Exiting and back to Idle; a
// refused one leaves Focused through Failing. PackAreaGraphics sets the triggers and follows along
// through the end events. The controller is built once and shared.
std::shared_ptr<engine::AnimatorController> HomeScene::AreaController() {
    static const std::shared_ptr<engine::AnimatorController> controller = [] {
        auto c = std::make_shared<engine::AnimatorController>("PackArea");
        for (const char* trigger : {"Focus", "ServerOpen", "ServerError", "Exit"}) c->AddTrigger(trigger);

        auto idle = Clip("Idle");
        ShowOnly(*idle, {});
        auto focus = Clip("Focus");
        ShowOnly(*focus, {"Backdrop", "FocusedPack"});
        focus->SetCurve("Backdrop", AnimatedProperty::Alpha, AnimationCurve::EaseInOut(0, 0, 0.3f, 1));
        Scale(*focus, "FocusedPack", AnimationCurve::EaseInOut(0, 0.4f, 0.3f, 1));
        // Opening and Failing both end with this pack faded to 0, so alpha is set back to 1 here;
        // the next line sets the rotation to 0 likewise. Without this a second opening could begin
        // with an invisible pack.
        focus->SetCurve("FocusedPack", AnimatedProperty::Alpha, AnimationCurve::Constant(0, 0.3f, 1));
        focus->SetCurve("FocusedPack", AnimatedProperty::LocalRotation, AnimationCurve::Constant(0, 0.3f, 0));
        // Waiting for the server: the pack sways.
        auto focused = Clip("Focused");
        // First and last keys are equal, here and in the scale below, so the loop has no seam.
        // They also match the end of Focus, rotation 0 and scale 1.
        focused->SetCurve("FocusedPack", AnimatedProperty::LocalRotation, Keys({{0, 0}, {0.25f, -4}, {0.75f, 4}, {1, 0}}));
        Scale(*focused, "FocusedPack", Keys({{0, 1}, {0.5f, 1.04f}, {1, 1}}));
        focused->SetLooping(true);

        // The pack bursts, the cards arrive face down and turn over one by one.
        constexpr float FIRST_TURN = 0.4f;
        constexpr float TURN_GAP = 0.2f;
        auto opening = Clip("Opening");
        Active(*opening, "Backdrop", {{0, 1}});
        // The pack stays on until 0.3 seconds, when its fade below reaches 0, while the cards
        // already appear at 0.2. The two overlap, so the screen is not empty in between.
        Active(*opening, "FocusedPack", {{0, 1}, {0.3f, 0}});
        Scale(*opening, "FocusedPack", AnimationCurve::EaseInOut(0, 1, 0.3f, 1.6f));
        opening->SetCurve("FocusedPack", AnimatedProperty::Alpha, AnimationCurve::Linear(0, 1, 0.3f, 0));
        Active(*opening, "Cards", {{0, 0}, {0.2f, 1}});
        Scale(*opening, "Cards", AnimationCurve::EaseInOut(0.2f, 0.8f, 0.4f, 1));
        Active(*opening, "Title", {{0, 0}, {0.3f, 1}});
        Active(*opening, "ErrorLabel", {{0, 0}});
        // The button appears only in Opened; PackAreaGraphics::Exit would ignore a tap before
        // then.
        Active(*opening, "CloseButton", {{0, 0}});
        for (int k = 0; k < CARD_COUNT; ++k) {
            const std::string card = "Cards/Card" + std::to_string(k) + "/Body";
            // The start of this card's turn: 0.4 for the first, 0.8 for the third and 1.2 for the
            // fifth.
            const float t = FIRST_TURN + TURN_GAP * static_cast<float>(k);
            // Narrows the card to zero width and widens it again, which looks like a turn. The
            // third card is edge-on at 0.9 seconds and fully open at 1.0.
            opening->SetCurve(card, AnimatedProperty::LocalScaleX,
                              AnimationCurve({{0, 1}, {t, 1}, {t + 0.1f, 0}, {t + 0.2f, 1}}));
            // The back goes off exactly when the card has no width, so the swap to the face is not
            // seen.
            Active(*opening, card + "/Back", {{0, 1}, {t + 0.1f, 0}});
        }
        // 0.4 + 0.2 * 4 + 0.2 = 1.4 seconds, the moment the fifth card finishes. The end event
        // follows this length, so labels do not appear on a card that is still turning.
        opening->SetLength(FIRST_TURN + TURN_GAP * (CARD_COUNT - 1) + 0.2f);
        auto opened = Clip("Opened");
        ShowOnly(*opened, {"Backdrop", "Title", "Cards", "CloseButton"});
        opened->SetCurve("Backdrop", AnimatedProperty::Alpha, AnimationCurve::Constant(0, 0, 1));
        auto exit = Clip("Exit");
        // Title and button vanish at once; only the backdrop's fade and the shrinking cards take
        // the 0.3 seconds.
        ShowOnly(*exit, {"Backdrop", "Cards"});
        exit->SetCurve("Backdrop", AnimatedProperty::Alpha, AnimationCurve::Linear(0, 1, 0.3f, 0));
        Scale(*exit, "Cards", AnimationCurve::EaseInOut(0, 1, 0.3f, 0.85f));
        // The server refused: the pack shakes and shrinks away, the message says why.
        auto failing = Clip("Failing");
        ShowOnly(*failing, {"Backdrop", "FocusedPack", "ErrorLabel"});
        // The shaking ends at 0.5 seconds, just when the shrinking and fading of the pack begin,
        // so the movements follow one another.
        failing->SetCurve("FocusedPack", AnimatedProperty::LocalRotation,
                          AnimationCurve({{0, 0}, {0.1f, -10}, {0.2f, 10}, {0.3f, -10}, {0.4f, 10}, {0.5f, 0}}));
        Scale(*failing, "FocusedPack", AnimationCurve::EaseInOut(0.5f, 1, 1.1f, 0.3f));
        failing->SetCurve("FocusedPack", AnimatedProperty::Alpha, AnimationCurve::Linear(0.5f, 1, 1.1f, 0));
        failing->SetCurve("Backdrop", AnimatedProperty::Alpha, AnimationCurve::Linear(0.9f, 1, 1.4f, 0));
        // Ends with the backdrop's fade. The message is visible throughout, and the area returns
        // to Idle only after these 1.4 seconds.
        failing->SetLength(1.4f);

        engine::AnimatorState& idleState = c->AddState("Idle", idle);
        engine::AnimatorState& focusing = c->AddState("Focusing", focus);
        engine::AnimatorState& focusedState = c->AddState("Focused", focused);
        engine::AnimatorState& openingState = c->AddState("Opening", opening);
        engine::AnimatorState& openedState = c->AddState("Opened", opened);
        engine::AnimatorState& exiting = c->AddState("Exiting", exit);
        engine::AnimatorState& failed = c->AddState("Failing", failing);
        // The three event names must equal those registered in PackAreaGraphics.cpp. Without them
        // the phase there would not advance and the area would take no further pack.
        openingState.AddEndEvent("OnPackageOpeningAnimationCompleted");
        exiting.AddEndEvent("OnPackageExitAnimationCompleted");
        failed.AddEndEvent("OnPackageUnfocusAnimationCompleted");
        idleState.AddTransition(focusing).When("Focus");
        focusing.AddTransition(focusedState).AtExitTime();
        // A result is taken only once the pack is in focus; until then its trigger waits.
        focusedState.AddTransition(openingState).When("ServerOpen");
        focusedState.AddTransition(failed).When("ServerError");
        openingState.AddTransition(openedState).AtExitTime();
        // Opened has no timed exit: the cards stay until the player continues.
        openedState.AddTransition(exiting).When("Exit");
        exiting.AddTransition(idleState).AtExitTime();
        failed.AddTransition(idleState).AtExitTime();
        return c;
    }();
    return controller;
}

std::shared_ptr<engine::Prefab> HomeScene::PackTemplate() { return engine::Prefab::Create("Pack", &BuildPack); }

// Lays out the scene from back to front and wires buttons to components through references that
// are tested on each tap. The order of the blocks matters wherever a later one covers an earlier
// one or uses an object made before it.
void HomeScene::Build(const engine::SceneContext&) {
    engine::Canvas* canvas = ui::CreateScreenCanvas("HomeCanvas", 0);
    engine::Transform* t = canvas->transform();
    ui::Backdrop(t, {0.36f, 0.25f, 0.22f, 1}, Art("home_background"));

    engine::GameObject* view = engine::GameObject::Create("HomeGraphics", t);
    // Awake runs at once: the fields it reads are set before the component is added.
    view->SetActive(false);
    auto* home = view->AddComponent<HomeGraphics>();

    home->tableHint = ui::Label(t, "TableHint", "", {1000, 100}, {0, 660}, 52, ui::PAPER, engine::FontStyle::Bold);
    engine::Image* table = ui::Panel(t, "Table", {960, 1180}, {0, -20}, {0.55f, 0.43f, 0.39f, 1}, Art("table"));
    // The table's own rectangle is the parent of the packs, so spawn positions are measured from
    // its centre.
    home->packageGroup = engine::ui::RectOf(table->gameObject());
    home->packageTemplate = HomeScene::PackTemplate();
    // An upright pack of 240 by 330 reaches 165 from its centre, less than the margin of 190.
    // Turned by the full 30 degrees it reaches about 186 sideways and 203 up and down.
    home->spawnMargin = SPAWN_MARGIN;

    engine::Image* freePanel =
        ui::Panel(t, "FreePackPanel", {760, 340}, {0, 380}, {0.22f, 0.29f, 0.67f, 1}, Art("panel_free_pack"));
    // The art carries the caption at its top.
    if (!freePanel->sprite())
        ui::Label(freePanel->transform(), "Caption", "Next free pack", {700, 80}, {0, 100}, 48, ui::PAPER,
                  engine::FontStyle::Bold);
    // The dashes stay until the countdown has ticked for the first time.
    home->nextPackagesSeconds = ui::Label(freePanel->transform(), "NextPackTime", "--:--:--", {700, 150}, {0, -50}, 110,
                                          ui::ACCENT, engine::FontStyle::Bold);
    home->panelFreePackage = freePanel->gameObject();

    // Everything in this element is switched as one by HomeGraphics::SetMenusActive, the shop and
    // advert components included.
    engine::GameObject* menu = engine::ui::CreateElement("HomeMenu", t);
    engine::ui::RectOf(menu)->SetSizeDelta({900, 800});
    engine::ui::RectOf(menu)->SetAnchoredPosition({0, -250});
    ui::Label(menu->transform(), "Done", "All packs opened!", {900, 90}, {0, 230}, 64, ui::PAPER, engine::FontStyle::Bold);
    ui::Label(menu->transform(), "Hint", "Glue your stickers into the album", {900, 70}, {0, 160}, 44, ui::MUTED);
    MenuButton(menu->transform(), "AlbumButton", "Open the album", 20, ui::BLUE, "button_wide_blue", [] {
        // The HUD is looked up at the tap, so it need not exist while this scene is built.
        if (auto* hud = engine::FindObjectOfType<HudController>()) hud->OpenAlbumScene();
    });
    home->panelButtonsHome = menu;

    // The store's pack and the rewarded advert's pack.
    engine::Text* price = nullptr;
    auto* shop = menu->AddComponent<ShopWidget>();
    engine::Ref<ShopWidget> shopRef(shop);
    MenuButton(
        menu->transform(), "ShopButton", "Buy 1 pack", -150, {0.56f, 0.14f, 0.67f, 1}, "button_wide_purple",
        [shopRef] {
            if (shopRef) shopRef->PurchasePack();
        },
        &price);
    // The label is handed over only now, because MenuButton fills the pointer while it builds the
    // button.
    shop->packName = SHOP_PACK;
    shop->buttonLabel = price;
    // The advert component has an object of its own, so hiding the button does not switch off the
    // component that refers to it.
    engine::GameObject* watchAd = engine::ui::CreateElement("RewardedAd", menu->transform());
    auto* ad = watchAd->AddComponent<AdWidget>();
    engine::Ref<AdWidget> adRef(ad);
    engine::Button* watch =
        MenuButton(menu->transform(), "WatchAdButton", "Watch an ad: +1 pack", -310, ui::GREEN_ON, "button_wide_green", [adRef] {
            if (adRef) adRef->OnAdButtonClicked();
        });
    ad->watchRewardedAdButton = watch->gameObject();

    engine::GameObject* campaign = engine::ui::CreateElement("CampaignButton", t);
    engine::ui::RectOf(campaign)->SetAnchoredPosition({400, 620});
    auto* swrve = campaign->AddComponent<SwrveEventButton>();
    engine::Ref<SwrveEventButton> swrveRef(swrve);
    engine::Button* gift = ui::TextButton(
        campaign->transform(), "Gift", "", {150, 150}, {0, 0}, {0.85f, 0.11f, 0.38f, 1},
        [swrveRef] {
            if (swrveRef) swrveRef->InvokeSwrveEvent();
        },
        Art("button_campaign"));
    // Hidden at first. The component sits on the parent object, so it stays active while its
    // button is not.
    gift->gameObject()->SetActive(false);
    swrve->panelObject = gift->gameObject();
    home->swrveEventButton = swrve;

    std::shared_ptr<PagesListDataAsset> pages;
    // If the bundle is not loaded the page list stays null. PackAreaGraphics then finds no page
    // for a sticker, and the opening plays without cards.
    if (auto bundle = engine::AssetBundle::FindLoaded(BUNDLE))
        pages = bundle->LoadAsset<PagesListDataAsset>(PagesListDataAsset::ASSET_NAME);
    BuildPackArea(t, home, pages);

    // Popups over everything, the area included.
    ad->successfullyWatchedAdPopup = MessagePopup(t, "AdWatchedPopup", "Thanks for watching!", "A premium pack is on its way.");
    // The popups hang on the canvas and not on the menu: a newly added pack hides the menu, and an
    // open message has to outlast that.
    ad->failedToWatchAdPopup = MessagePopup(t, "AdFailedPopup", "No pack this time", "The advert did not play to its end.");
    shop->successPopup = MessagePopup(t, "PurchasePopup", "Thank you!", "Your pack is on the table.");
    shop->failurePopup = MessagePopup(t, "PurchaseFailedPopup", "Purchase failed", "Nothing was bought.");
    // This runs Awake, which reads packageArea, so it must stay after BuildPackArea. Start needs
    // the table and the template that were set above.
    view->SetActive(true);
}

}  // namespace game
