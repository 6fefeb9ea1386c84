/*
 * Builds the sticker card and its information popup in code: object trees, components, sprites and
 * the animator controllers that drive them. CreateCard gives each card a popup template for the
 * same sprite bundle; the template carries the bundle name as a parameter, which BuildInfoPopup
 * reads back when it runs. Each controller is created once and shared. Clips find their elements
 * by path, so "Body/Labels" and "Panel" must keep matching the names used in the trees. Register
 * makes both builders available under their template names.
 */
#include "game/stickers/StickerCards.h"

#include <nlohmann/json.hpp>

#include "game/GameUi.h"
#include "game/stickers/ExpansiveStickerBehaviour.h"
#include "game/stickers/StickerGraphics.h"
#include "game/stickers/StickerInfoGraphics.h"
#include "platform/engine/animation/Animator.h"
#include "platform/engine/bundles/BundleBuilders.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/CanvasGroup.h"
#include "platform/engine/ui/RectTransform.h"
#include "platform/sdk/automation/AutomationTag.h"

namespace game {
namespace {

using engine::AnimatedProperty;
using engine::AnimationClip;
using engine::AnimationCurve;
using engine::Vector2;

std::shared_ptr<AnimationClip> Clip(const char* name) { return std::make_shared<AnimationClip>(name); }

// Both axes get the same curve, so the element keeps its proportions. An empty path addresses the
// animator's own object.
void Scale(AnimationClip& clip, const std::string& path, AnimationCurve curve) {
    clip.SetCurve(path, AnimatedProperty::LocalScaleX, curve);
    clip.SetCurve(path, AnimatedProperty::LocalScaleY, std::move(curve));
}

// Reads the parameter that InfoTemplate writes. An absent or non-text "bundle" falls back to the
// templates bundle. The checks must come before the indexing, because looking up an absent key in
// a const JSON object is undefined behaviour.
std::string SpriteBundle(const engine::PrefabContext& context) {
    if (context.params.is_object() && context.params.contains("bundle") && context.params["bundle"].is_string())
        return context.params["bundle"].get<std::string>();
    return StickerCards::TEMPLATES_BUNDLE;
}

engine::GameObject* Stretched(const char* name, engine::Transform* parent) {
    engine::GameObject* go = engine::ui::CreateElement(name, parent);
    engine::ui::RectOf(go)->Stretch();
    return go;
}

}  // namespace

engine::Color StickerCards::RarityColor(Rarity rarity) {
    switch (rarity) {
        case Rarity::Common:
            return {0.49f, 0.70f, 0.26f, 1};
        case Rarity::Uncommon:
            return {0.16f, 0.71f, 0.96f, 1};
        case Rarity::Rare:
            return {0.49f, 0.34f, 0.76f, 1};
        case Rarity::Epic:
            return {1.0f, 0.44f, 0.26f, 1};
        case Rarity::Legendary:
            return {1.0f, 0.76f, 0.03f, 1};
        // None and values outside the enumeration are drawn grey.
        default:
            return {0.62f, 0.62f, 0.62f, 1};
    }
}

// A full focus runs Idle, Focusing, Travelling, Spotlight, Returning and back to Idle. The scale
// curves join up across these states: 1 to 1.2, 1.2 to 1.5, then 1.5 to 1. Changing one end value
// means changing the start of the next clip, or the card jumps in size.
std::shared_ptr<engine::AnimatorController> StickerCards::CardController() {
    static const std::shared_ptr<engine::AnimatorController> controller = [] {
        auto c = std::make_shared<engine::AnimatorController>("ExpansiveSticker");
        for (const char* trigger : {"ShowLabels", "HideLabels", "ExpansiveOut", "RotationEnd", "ExpansiveIn"})
            c->AddTrigger(trigger);

        auto rest = Clip("Rest");
        Scale(*rest, "", AnimationCurve::Constant(0, 0, 1));
        rest->SetCurve("", AnimatedProperty::LocalRotation, AnimationCurve::Constant(0, 0, 0));
        auto show = Clip("ShowLabels");
        show->SetCurve("Body/Labels", AnimatedProperty::Active, AnimationCurve::Steps({{0, 1}}));
        Scale(*show, "Body/Labels", AnimationCurve::EaseInOut(0, 0.6f, 0.15f, 1));
        auto hide = Clip("HideLabels");
        hide->SetCurve("Body/Labels", AnimatedProperty::Active, AnimationCurve::Steps({{0, 0}}));
        auto in = Clip("ExpansiveIn");
        Scale(*in, "", AnimationCurve::EaseInOut(0, 1, 0.25f, 1.2f));
        // A card can be focused straight from LabelsShown, so this clip switches the labels off
        // itself instead of relying on LabelsHidden.
        in->SetCurve("Body/Labels", AnimatedProperty::Active, AnimationCurve::Steps({{0, 0}}));
        auto spin = Clip("Travel");
        // One swing takes 0.6 seconds, tilting to -7 and then 7 degrees. It starts and ends at 0,
        // so the loop repeats without a jump.
        spin->SetCurve("", AnimatedProperty::LocalRotation,
                       AnimationCurve({{0, 0}, {0.15f, -7}, {0.45f, 7}, {0.6f, 0}}, engine::CurveInterpolation::Smooth));
        spin->SetLooping(true);
        auto expanded = Clip("Expanded");
        Scale(*expanded, "", AnimationCurve::EaseInOut(0, 1.2f, 0.2f, 1.5f));
        // RotationEnd may arrive in the middle of a swing; holding the rotation at 0 keeps that
        // tilt from staying on the expanded card.
        expanded->SetCurve("", AnimatedProperty::LocalRotation, AnimationCurve::Constant(0, 0.2f, 0));
        auto out = Clip("ExpansiveOut");
        Scale(*out, "", AnimationCurve::EaseInOut(0, 1.5f, 0.3f, 1));
        out->SetCurve("", AnimatedProperty::LocalRotation, AnimationCurve::Constant(0, 0.3f, 0));

        engine::AnimatorState& idle = c->AddState("Idle", rest);
        engine::AnimatorState& shown = c->AddState("LabelsShown", show);
        engine::AnimatorState& hidden = c->AddState("LabelsHidden", hide);
        engine::AnimatorState& focusing = c->AddState("Focusing", in);
        engine::AnimatorState& travelling = c->AddState("Travelling", spin);
        engine::AnimatorState& spotlight = c->AddState("Spotlight", expanded);
        engine::AnimatorState& returning = c->AddState("Returning", out);
        // Raised when the 0.25-second Focusing clip ends, not by the LabelsHidden state as the
        // name might suggest.
        focusing.AddEndEvent("OnLabelsHideAnimationEnded");
        // Labels change only while the card rests, so that no label trigger cuts a focus short.
        for (engine::AnimatorState* resting : {&idle, &shown, &hidden}) {
            // Each resting state gets the same three transitions, one of them to itself, so labels
            // can be shown, hidden or skipped in any order before a focus.
            resting->AddTransition(focusing).When("ExpansiveIn");
            resting->AddTransition(shown).When("ShowLabels");
            resting->AddTransition(hidden).When("HideLabels");
        }
        focusing.AddTransition(travelling).AtExitTime();
        // RotationEnd is used twice: it ends the looping travel here, and it ends Returning below.
        // Neither state has an exit-time transition, so the card stays in it until the trigger is
        // set.
        travelling.AddTransition(spotlight).When("RotationEnd");
        spotlight.AddTransition(returning).When("ExpansiveOut");
        returning.AddTransition(idle).When("RotationEnd");
        return c;
    }();
    return controller;
}

// The root fades while only "Panel" scales, so the dimmed background keeps its full size. Entering
// takes 0.2 seconds and leaving 0.18.
std::shared_ptr<engine::AnimatorController> StickerCards::InfoController() {
    static const std::shared_ptr<engine::AnimatorController> controller = [] {
        auto c = std::make_shared<engine::AnimatorController>("StickerInfoPopup");
        c->AddTrigger("Exit");
        auto enter = Clip("Enter");
        enter->SetCurve("", AnimatedProperty::Alpha, AnimationCurve::EaseInOut(0, 0, 0.2f, 1));
        Scale(*enter, "Panel", AnimationCurve::EaseInOut(0, 0.85f, 0.2f, 1));
        auto exit = Clip("Exit");
        exit->SetCurve("", AnimatedProperty::Alpha, AnimationCurve::EaseInOut(0, 1, 0.18f, 0));
        Scale(*exit, "Panel", AnimationCurve::EaseInOut(0, 1, 0.18f, 0.9f));
        engine::AnimatorState& entering = c->AddState("Enter", enter);
        engine::AnimatorState& shown = c->AddState("Shown", 0.f);
        engine::AnimatorState& exiting = c->AddState("Exiting", exit);
        // This event is what leads to the popup's destruction. The text must equal the name that
        // StickerInfoGraphics registers for its handler.
        exiting.AddEndEvent("OnExitAnimationEnded");
        entering.AddTransition(shown).AtExitTime();
        // Exit is accepted during the entry animation too, so an early tap on a close control is
        // not left waiting for Shown.
        entering.AddTransition(exiting).When("Exit");
        shown.AddTransition(exiting).When("Exit");
        return c;
    }();
    return controller;
}

// Builds the tree first and then hands the parts to the behaviour, whose fields are filled only
// near the end. Code that needs those fields must run after this returns.
engine::GameObject* StickerCards::CreateCard(const std::string& spriteBundle, engine::Transform* parent) {
    auto sprite = [&](const std::string& name) { return ui::BundleSprite(spriteBundle, name); };
    engine::GameObject* root = engine::ui::CreateElement(CARD_TEMPLATE, parent);
    engine::ui::RectOf(root)->SetSizeDelta(CARD_SIZE);
    root->AddComponent<engine::Canvas>();
    root->AddComponent<engine::Animator>(CardController());
    root->AddComponent<sdk::automation::AutomationTag>();
    auto* card = root->AddComponent<ExpansiveStickerBehaviour>();

    engine::Transform* body = Stretched("Body", root->transform())->transform();
    engine::Image* frame = ui::Panel(body, "Frame", CARD_SIZE, {0, 0}, ui::PAPER, sprite("card_frame"));
    frame->SetRaycastTarget(true);
    // The button sits on the root while its graphic, the frame, lies under Body. The frame is
    // therefore the part made a raycast target.
    auto* button = root->AddComponent<engine::Button>();
    button->SetTargetGraphic(frame);
    // The listener holds a checked reference, so a click that comes after the behaviour is gone
    // does nothing.
    engine::Ref<ExpansiveStickerBehaviour> tapped(card);
    button->onClick().AddListener([tapped] {
        if (tapped) tapped->OnClicked();
    });

    engine::Image* picture = ui::Panel(body, "Sticker", {232, 232}, {0, 24}, {0.85f, 0.87f, 0.9f, 1});
    picture->SetPreserveAspect(true);
    picture->gameObject()->AddComponent<StickerGraphics>();
    // Fully transparent until an icon is set, so no blank square shows on the card.
    engine::Image* rarity = ui::Panel(body, "RarityIcon", {72, 72}, {96, -152}, {1, 1, 1, 0});
    rarity->SetPreserveAspect(true);

    engine::GameObject* labels = Stretched("Labels", body);
    engine::Text* id =
        ui::Label(labels->transform(), "IdLabel", "#0", {190, 80}, {-40, -152}, 54, ui::INK, engine::FontStyle::Bold);
    id->SetAlignment(engine::TextAnchor::MiddleLeft);
    engine::Image* tag = ui::Panel(labels->transform(), "NewTag", {136, 56}, {96, 178}, ui::RED, sprite("new_tag"));
    tag->transform()->SetLocalRotation(-12);
    // Matches the controller's starting state: the Rest clip has no curve for the labels, and the
    // ShowLabels clip is what activates them.
    labels->SetActive(false);

    engine::GameObject* back = ui::Panel(body, "Back", CARD_SIZE, {0, 0}, ui::BLUE, sprite("card_back"))->gameObject();
    back->SetActive(false);

    card->stickerObject = picture->gameObject();
    card->newTag = tag->gameObject();
    card->idLabel = id;
    card->frameImage = frame;
    card->rarityIcon = rarity;
    const char* names[] = {"None", "Common", "Uncommon", "Rare", "Epic", "Legendary"};
    // The names follow the enumeration's order from None = -1, so a rarity's frame is at its value
    // plus one: Legendary (4) is at index 5. The array must not grow beyond the six names. A
    // bundle without a "card_frame_Epic" sprite, for example, uses the plain "card_frame" there.
    for (std::size_t i = 0; i < card->rarityFrames.size(); ++i) {
        card->rarityFrames[i] = sprite(std::string("card_frame_") + names[i]);
        if (!card->rarityFrames[i]) card->rarityFrames[i] = sprite("card_frame");
    }
    card->stickerInfoTemplate = InfoTemplate(spriteBundle);
    return root;
}

// Creates only the template; the popup's objects are made when BuildInfoPopup runs with these
// parameters.
std::shared_ptr<engine::Prefab> StickerCards::InfoTemplate(const std::string& spriteBundle) {
    return engine::Prefab::Create(INFO_TEMPLATE, &BuildInfoPopup, nlohmann::json{{"bundle", spriteBundle}});
}

engine::GameObject* StickerCards::BuildCardTemplate(const engine::PrefabContext& context) {
    return CreateCard(SpriteBundle(context));
}

// The fields of StickerInfoGraphics are bound here, but the texts stay empty and the icons
// transparent until its Init is called.
engine::GameObject* StickerCards::BuildInfoPopup(const engine::PrefabContext& context) {
    const std::string bundle = SpriteBundle(context);
    engine::Canvas* canvas = ui::CreateScreenCanvas(INFO_TEMPLATE, INFO_SORTING_ORDER);
    engine::GameObject* root = canvas->gameObject();
    // The Enter clip fades from 0, so starting at 0 keeps the popup from flashing at full opacity
    // before the animation takes hold.
    root->AddComponent<engine::CanvasGroup>()->SetAlpha(0);
    root->AddComponent<engine::Animator>(InfoController());
    auto* info = root->AddComponent<StickerInfoGraphics>();
    engine::Ref<StickerInfoGraphics> target(info);
    auto close = [target] {
        if (target) target->Close();
    };

    // The dimmed screen around the panel takes every tap and closes the popup too.
    ui::TextButton(root->transform(), "Dim", "", {0, 0}, {0, 0}, {0, 0, 0, 0.7f}, close);
    // Created with no size and then stretched over the root. The lookup depends on the name "Dim"
    // given just above.
    engine::ui::RectOf(root->transform()->Find("Dim")->gameObject())->Stretch();

    engine::Image* panel =
        ui::Panel(root->transform(), "Panel", {900, 1300}, {0, 20}, ui::PAPER, ui::BundleSprite(bundle, "popup_panel"));
    // The panel takes taps on itself; otherwise they would reach the dimmed screen behind it and
    // close the popup.
    panel->SetRaycastTarget(true);
    engine::Transform* p = panel->transform();
    info->stickerId = ui::Label(p, "StickerId", "", {800, 70}, {0, 560}, 50, ui::GREY, engine::FontStyle::Bold);
    info->stickerName = ui::Label(p, "StickerName", "", {820, 110}, {0, 480}, 84, ui::INK, engine::FontStyle::Bold);
    engine::Image* picture = ui::Panel(p, "StickerImage", {560, 560}, {0, 130}, {0.9f, 0.9f, 0.92f, 1});
    picture->SetPreserveAspect(true);
    info->stickerImage = picture;

    struct Row {
        const char* icon;
        const char* caption;
        const char* name;
        float y;
    };
    // Each row is placed relative to its y: for the page row at -250 the caption lands at -214 and
    // the name at -270.
    for (const Row& row : {Row{"PageIcon", "Page", "PageName", -250}, Row{"RarityIcon", "Rarity", "RarityName", -420}}) {
        engine::Image* icon = ui::Panel(p, row.icon, {130, 130}, {-290, row.y}, {1, 1, 1, 0});
        icon->SetPreserveAspect(true);
        ui::Label(p, std::string(row.caption) + "Caption", row.caption, {420, 50}, {80, row.y + 36}, 38, ui::GREY)
            ->SetAlignment(engine::TextAnchor::MiddleLeft);
        engine::Text* name = ui::Label(p, row.name, "", {420, 80}, {80, row.y - 20}, 62, ui::INK, engine::FontStyle::Bold);
        name->SetAlignment(engine::TextAnchor::MiddleLeft);
        // The y value tells the rows apart. The exact comparison works because -250 is copied
        // unchanged from the table, so moving the page row means changing this number as well.
        if (row.y == -250) {
            info->pageIcon = icon;
            info->pageName = name;
        } else {
            info->rarityIcon = icon;
            info->rarityName = name;
        }
    }
    // Shares its handler with the dimmed screen; Close ignores a second call, so tapping both is
    // harmless.
    ui::CaptionButton(p, "CloseButton", "Close", {440, 140}, {0, -575}, ui::BLUE, close, ui::BundleSprite(bundle, "button_blue"),
                      58);
    return root;
}

void StickerCards::Register() {
    engine::BundleBuilders::RegisterTemplate(CARD_TEMPLATE, &BuildCardTemplate);
    engine::BundleBuilders::RegisterTemplate(INFO_TEMPLATE, &BuildInfoPopup);
}

}  // namespace game
