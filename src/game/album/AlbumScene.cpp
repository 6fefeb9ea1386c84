/*
 * Builds the album's object trees in code and registers the builders by name for the bundle
 * system. Build lays out the scene and hands AlbumGraphics the page slot template, whose copies
 * each carry an AlbumPageGraphics. That view later places the tree from BuildAlbumPage inside its
 * slot and the ones from BuildDraggableSticker in its tray holder. Art and sticker data are looked
 * up by name in bundles, and several elements fall back to a plain colour when their sprite is
 * missing. Where a component reads its fields on waking, its object is kept inactive until those
 * fields are set.
 */
#include "game/album/AlbumScene.h"

#include <string>

#include <nlohmann/json.hpp>

#include "game/GameUi.h"
#include "game/album/AlbumGraphics.h"
#include "game/album/AlbumPageGraphics.h"
#include "game/album/DraggableStickerBehaviour.h"
#include "game/album/SlotBehaviour.h"
#include "game/hud/AudioFxController.h"
#include "game/hud/SettingsController.h"
#include "game/stickers/PagesListDataAsset.h"
#include "game/stickers/StickerDataAsset.h"
#include "game/stickers/StickerGraphics.h"
#include "platform/engine/Resources.h"
#include "platform/engine/animation/Animator.h"
#include "platform/engine/audio/AudioClip.h"
#include "platform/engine/audio/AudioSource.h"
#include "platform/engine/bundles/AssetBundle.h"
#include "platform/engine/bundles/BundleArchive.h"
#include "platform/engine/bundles/BundleBuilders.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/GraphicRaycaster.h"
#include "platform/engine/ui/LayoutGroup.h"
#include "platform/engine/ui/RectTransform.h"
#include "platform/engine/ui/ScrollRect.h"
#include "platform/engine/ui/ScrollSnap.h"
#include "platform/sdk/automation/AutomationTag.h"

namespace game {
namespace {

using engine::Vector2;

constexpr const char* MUSIC_CLIP = "KLAudio/Clips/menu_loop";
constexpr Vector2 PAGE_TEMPLATE_SIZE{980, 1120};
constexpr float PAGE_TEMPLATE_Y = 100;
// With the slot 1480 high and positions counted from its centre, the bottom edge is at -740; a
// tray 250 high centred at -615 spans -740 to -490 and so rests on that edge. The page template
// spans -460 to 660, which leaves 30 units between the two.
constexpr float TRAY_Y = -615;

engine::GameObject* Stretched(const char* name, engine::Transform* parent) {
    engine::GameObject* go = engine::ui::CreateElement(name, parent);
    engine::ui::RectOf(go)->Stretch();
    return go;
}

// A spinner that turns for as long as it is shown.
engine::GameObject* Spinner(engine::Transform* parent, std::shared_ptr<engine::Sprite> sprite, Vector2 position) {
    engine::Image* image = ui::Panel(parent, "Spinner", {150, 150}, position, ui::PAPER, std::move(sprite));
    // Built on the first call and shared by all later spinners, since the clip holds nothing that
    // belongs to one object.
    static const std::shared_ptr<engine::AnimatorController> controller = [] {
        auto c = std::make_shared<engine::AnimatorController>("Spinner");
        auto turn = std::make_shared<engine::AnimationClip>("Turn");
        // One turn per second. The end value of -360 degrees is the same orientation as the start
        // value of 0, so the loop shows no jump.
        turn->SetCurve("", engine::AnimatedProperty::LocalRotation, engine::AnimationCurve::Linear(0, 0, 1, -360));
        turn->SetLooping(true);
        c->AddState("Turning", turn);
        return c;
    }();
    image->gameObject()->AddComponent<engine::Animator>(controller);
    return image->gameObject();
}

// Gives the fallback when the parameters are not an object, the name is absent or its value is not
// a string. The contains test has to come first: operator[] on a const json object must not be
// asked for a missing key.
std::string Text(const nlohmann::json& params, const char* name, const char* fallback) {
    if (params.is_object() && params.contains(name) && params[name].is_string()) return params[name].get<std::string>();
    return fallback;
}

// Accepts an array of exactly two numbers, so [120, -80] gives {120, -80}. On anything else out is
// left as it was, which lets callers put their default in it beforehand and ignore the result.
bool ReadVector(const nlohmann::json& value, Vector2& out) {
    if (!value.is_array() || value.size() != 2 || !value[0].is_number() || !value[1].is_number()) return false;
    out = {value[0].get<float>(), value[1].get<float>()};
    return true;
}

// Builds an empty page slot: the background, the hidden loading indicator, the tray and the
// holder, with the view wired to the last two it needs. The Image is added before
// AlbumPageGraphics because the view's Awake fetches it with GetComponent.
engine::GameObject* BuildPageSlot(const engine::PrefabContext&) {
    auto art = [](const char* name) { return ui::BundleSprite(AlbumScene::BUNDLE, name); };
    engine::GameObject* root = engine::ui::CreateElement("PageSlot");
    engine::ui::RectOf(root)->SetSizeDelta(AlbumScene::PAGE_SIZE);
    // The paper shown while the page loads; swipes start on it too.
    auto* background = root->AddComponent<engine::Image>(art("page_slot_background"));
    if (!background->sprite()) background->SetColor({1, 0.99f, 0.91f, 1});
    background->SetRaycastTarget(true);
    auto* view = root->AddComponent<AlbumPageGraphics>();

    engine::GameObject* loading = engine::ui::CreateElement("LoadingIndicator", root->transform());
    engine::ui::RectOf(loading)->SetSizeDelta({600, 400});
    Spinner(loading->transform(), art("page_loading"), {0, 60});
    ui::Label(loading->transform(), "Label", "Loading the page...", {600, 80}, {0, -90}, 46, {0.43f, 0.3f, 0.25f, 1},
              engine::FontStyle::Bold);
    // Hidden until StartLoadingAnimation shows it together with the paper.
    loading->SetActive(false);

    // The tray of the page's stickers that wait to be glued.
    engine::Image* tray = ui::Panel(root->transform(), "StickerTray", {860, 250}, {0, TRAY_Y}, {0, 0, 0, 0.3f});
    ui::Label(tray->transform(), "Caption", "Drag a sticker onto its place", {820, 50}, {0, 150}, 36, ui::PAPER,
              engine::FontStyle::Bold);
    // The holder is a sibling of the tray picture and is added after it, so stickers are drawn on
    // top. It is 20 units smaller each way, which leaves a margin of 10 on every side.
    engine::GameObject* holder = engine::ui::CreateElement("Holder", root->transform());
    engine::ui::RectOf(holder)->SetSizeDelta({840, 230});
    engine::ui::RectOf(holder)->SetAnchoredPosition({0, TRAY_Y});
    auto* layout = holder->AddComponent<engine::HorizontalLayoutGroup>();
    layout->SetSpacing(16);
    layout->SetChildAlignment(engine::TextAnchor::MiddleCenter);
    // The layout places the stickers but does not resize them, so they keep their own 210 by 210.
    // Three of them take 3 * 210 + 2 * 16 = 662 of the 840 units and are centred as a group.
    layout->SetChildControlWidth(false);
    layout->SetChildControlHeight(false);
    layout->SetChildForceExpandWidth(false);
    layout->SetChildForceExpandHeight(false);

    view->draggableStickersHolder = engine::ui::RectOf(holder);
    view->loadingIndicator = loading;
    return root;
}

}  // namespace

std::shared_ptr<engine::Prefab> AlbumScene::PageSlotTemplate() { return engine::Prefab::Create("PageSlot", &BuildPageSlot); }

// Lays out a page from the parameters "bundle", "background", "title", "slotFrame" and "slots".
// Missing or mistyped values fall back to defaults, and a slot entry without an integer sticker id
// is left out, so a partly filled description still gives a page.
engine::GameObject* AlbumScene::BuildAlbumPage(const engine::PrefabContext& context) {
    const nlohmann::json& params = context.params;
    std::string bundle = Text(params, "bundle", "");
    // Names from inside a bundle are keys of loaded bundles, never paths.
    if (!engine::BundleArchive::IsValidBundleName(bundle)) bundle.clear();
    // Looks among the bundles already loaded and starts no load, so the page's bundle has to be
    // loaded before its template is built. Without it the sprites and stickers below are null: the
    // page gets its plain colour and title, and its slots carry no sticker.
    std::shared_ptr<engine::AssetBundle> loaded = bundle.empty() ? nullptr : engine::AssetBundle::FindLoaded(bundle);
    auto sprite = [&](const std::string& name) { return loaded ? loaded->LoadAsset<engine::Sprite>(name) : nullptr; };

    engine::GameObject* root = engine::ui::CreateElement(context.name);
    engine::ui::RectOf(root)->SetSizeDelta(PAGE_TEMPLATE_SIZE);
    engine::ui::RectOf(root)->SetAnchoredPosition({0, PAGE_TEMPLATE_Y});
    auto* paper = root->AddComponent<engine::Image>(sprite(Text(params, "background", "page_background")));
    if (!paper->sprite()) paper->SetColor({0.95f, 0.93f, 0.85f, 1});
    paper->SetRaycastTarget(true);
    // The title stands in for the background picture and is left out when there is one.
    if (!paper->sprite())
        ui::Label(root->transform(), "Title", Text(params, "title", ""), {900, 90}, {0, 480}, 64, ui::INK,
                  engine::FontStyle::Bold);

    // The page's music, source 0, through the music volume of the settings when the HUD is up.
    auto* audio = root->AddComponent<AudioFxController>();
    engine::GameObject* music = engine::GameObject::Create("Music", root->transform());
    auto* source = music->AddComponent<engine::AudioSource>();
    source->SetClip(engine::Resources::Load<engine::AudioClip>(MUSIC_CLIP));
    source->SetLoop(true);
    if (auto* settings = engine::FindObjectOfType<SettingsController>(); settings != nullptr && settings->mixerBGM)
        source->SetOutputAudioMixerGroup(settings->mixerBGM->masterGroup());
    audio->bgmList = {source};

    const std::shared_ptr<engine::Sprite> frame = sprite(Text(params, "slotFrame", "slot_frame"));
    const nlohmann::json slots = params.is_object() && params.contains("slots") ? params["slots"] : nlohmann::json::array();
    // A "slots" value that is not an array is replaced by an empty one, giving a page without
    // slots.
    for (const nlohmann::json& entry : slots.is_array() ? slots : nlohmann::json::array()) {
        // Tested before the read below, because get throws on a value such as a string. An id
        // written as "7" or 7.5 is skipped; 7 is taken.
        if (!entry.is_object() || !entry.contains("stickerId") || !entry["stickerId"].is_number_integer()) continue;
        const std::int64_t id = entry["stickerId"].get<std::int64_t>();
        // ReadVector leaves these alone on bad input, so an entry with just an id becomes a slot
        // of 300 by 400 in the middle of the page.
        Vector2 position{}, size{300, 400};
        if (entry.contains("position")) ReadVector(entry["position"], position);
        if (entry.contains("size")) ReadVector(entry["size"], size);
        const std::string idText = std::to_string(id);

        // The slot's parent: the glued card shows at its origin.
        engine::GameObject* place = engine::ui::CreateElement("Place_" + idText, root->transform());
        engine::ui::RectOf(place)->SetSizeDelta(size);
        engine::ui::RectOf(place)->SetAnchoredPosition(position);
        // The frame is 12 units wider than the slot on each side: a slot of 300 by 400 gets a
        // frame of 324 by 424. It is added before the picture so that it lies behind it.
        ui::Panel(place->transform(), "Frame", {size.x + 24, size.y + 24}, {0, 0}, {0.3f, 0.25f, 0.2f, 0.4f}, frame);
        engine::Image* picture = ui::Panel(place->transform(), "Slot", size, {0, 0}, {0, 0, 0, 0.25f});
        // The sticker's own picture, darkened: where it goes, not that it is there.
        picture->SetColor({0, 0, 0, 0.25f});
        picture->SetPreserveAspect(true);
        picture->SetRaycastTarget(true);
        picture->gameObject()->AddComponent<StickerGraphics>();
        // Centred 60 units above the slot's bottom edge. For a height of 400 that is -400 / 2 + 60
        // = -140 from the middle.
        ui::Label(place->transform(), "Number", "#" + idText, {size.x, 90}, {0, -size.y / 2 + 60}, 56, {1, 1, 1, 0.85f},
                  engine::FontStyle::Bold);
        // The slot wakes when the template is placed; its sticker must be set by then.
        picture->gameObject()->SetActive(false);
        auto* slot = picture->gameObject()->AddComponent<SlotBehaviour>();
        // The asset's name in the bundle is the id in decimal, so id 42 loads "42". If this gives
        // null, InsertPageTemplate passes the slot over and gluing finds no place for that id.
        slot->Sticker = loaded ? loaded->LoadAsset<StickerDataAsset>(idText) : nullptr;
        picture->gameObject()->SetActive(true);
    }
    return root;
}

// Builds the sticker that lies in the tray. The behaviour has to be on the root, because
// InsertDraggableSticker looks for it there with GetComponent and destroys the object if it is
// absent.
engine::GameObject* AlbumScene::BuildDraggableSticker(const engine::PrefabContext&) {
    const char* bundle = AlbumPageGraphics::TEMPLATES_BUNDLE;
    engine::GameObject* root = engine::ui::CreateElement(AlbumPageGraphics::DRAGGABLE_TEMPLATE);
    engine::ui::RectOf(root)->SetSizeDelta({210, 210});
    auto* frame = root->AddComponent<engine::Image>(ui::BundleSprite(bundle, "draggable_frame"));
    if (!frame->sprite()) frame->SetColor({1, 1, 1, 0.3f});
    // The frame covers the whole root, so a press on the 10 unit border around the 190 wide
    // picture also lands on the sticker.
    frame->SetRaycastTarget(true);
    engine::Image* picture = ui::Panel(root->transform(), "Sticker", {190, 190}, {0, 0}, {0.85f, 0.87f, 0.9f, 1});
    picture->SetPreserveAspect(true);
    picture->gameObject()->AddComponent<StickerGraphics>();
    root->AddComponent<sdk::automation::AutomationTag>()->SetSharedTag(0, "DraggableSticker");
    auto* draggable = root->AddComponent<DraggableStickerBehaviour>();
    draggable->StickerObject = picture->gameObject();
    return root;
}

void AlbumScene::Build(const engine::SceneContext&) {
    engine::Canvas* canvas = ui::CreateScreenCanvas("AlbumCanvas", 0);
    engine::GameObject* album = Stretched("Album", canvas->transform());
    // Awake runs once the fields are set.
    album->SetActive(false);
    ui::Backdrop(album->transform(), {0.24f, 0.15f, 0.14f, 1}, ui::BundleSprite(BUNDLE, "album_background"));

    engine::GameObject* viewport = engine::ui::CreateElement("Pages", album->transform());
    engine::ui::RectOf(viewport)->SetSizeDelta(PAGE_SIZE);
    auto* catcher = viewport->AddComponent<engine::Image>();
    // Fully transparent but still a raycast target, so a swipe can start where no page covers the
    // viewport.
    catcher->SetColor({0, 0, 0, 0});
    catcher->SetRaycastTarget(true);
    auto* scroll = viewport->AddComponent<engine::ScrollRect>();
    engine::GameObject* content = engine::ui::CreateElement("PagesGroup", viewport->transform());
    engine::RectTransform* contentRect = engine::ui::RectOf(content);
    // Anchor and pivot are both at the left edge, so when the content widens it grows to the right
    // and the first page keeps its place.
    contentRect->SetAnchors({0, 0.5f}, {0, 0.5f});
    contentRect->SetPivot({0, 0.5f});
    contentRect->SetSizeDelta({PAGE_SIZE.x, PAGE_SIZE.y});
    auto* layout = content->AddComponent<engine::HorizontalLayoutGroup>();
    // The pages keep the size set in BuildPageSlot, and the fitter below widens the content to
    // their sum: three pages make 3 * 1080 = 3240.
    layout->SetChildControlWidth(false);
    layout->SetChildControlHeight(false);
    layout->SetChildForceExpandWidth(false);
    layout->SetChildForceExpandHeight(false);
    content->AddComponent<engine::ContentSizeFitter>()->SetHorizontalFit(engine::ContentSizeFitter::FitMode::PreferredSize);
    scroll->SetContent(contentRect);
    scroll->SetHorizontal(true);
    scroll->SetVertical(false);
    scroll->SetMovementType(engine::ScrollRect::MovementType::Elastic);
    auto* snap = viewport->AddComponent<engine::ScrollSnap>();

    // Where the player is, and the arrows for a mouse.
    engine::Text* pageLabel =
        ui::Label(album->transform(), "PageNumber", "", {600, 60}, {0, 705}, 40, ui::PAPER, engine::FontStyle::Bold);
    // The callbacks capture these references instead of raw pointers, so one that fires after the
    // scroller or the label is destroyed does nothing.
    engine::Ref<engine::ScrollSnap> snapRef(snap);
    engine::Ref<engine::Text> labelRef(pageLabel);
    // The scroller counts pages from zero: page 0 of 12 is shown as "Page 1 of 12".
    snap->onPageChanged().AddListener([snapRef, labelRef](int page) {
        if (snapRef && labelRef)
            labelRef->SetText("Page " + std::to_string(page + 1) + " of " + std::to_string(snapRef->pageCount()));
    });
    // The arrows flank the tray: at 485 from the centre and 110 wide they reach from 430, the
    // tray's edge, to 540, half the page width.
    ui::TextButton(
        album->transform(), "PreviousPage", "<", {110, 110}, {-485, TRAY_Y}, ui::BLUE,
        [snapRef] {
            if (snapRef) snapRef->PreviousPage();
        },
        ui::BundleSprite(BUNDLE, "arrow_left"));
    ui::TextButton(
        album->transform(), "NextPage", ">", {110, 110}, {485, TRAY_Y}, ui::BLUE,
        [snapRef] {
            if (snapRef) snapRef->NextPage();
        },
        ui::BundleSprite(BUNDLE, "arrow_right"));

    // A dragged sticker rides above everything.
    engine::Canvas* drag = ui::CreateScreenCanvas("DragCanvas", DRAG_SORTING_ORDER);

    auto* view = album->AddComponent<AlbumGraphics>();
    // The list is taken from a bundle that is already loaded; if it is not there, pagesList is
    // left unset.
    if (auto pages = engine::AssetBundle::FindLoaded(PagesListDataAsset::BUNDLE_NAME))
        view->pagesList = pages->LoadAsset<PagesListDataAsset>(PagesListDataAsset::ASSET_NAME);
    view->pagesGroup = contentRect;
    view->pageSlotTemplate = PageSlotTemplate();
    view->dragCanvas = drag;
    // Just the album canvas is asked for drop zones. The dragged sticker hangs on the drag canvas
    // by then, so it cannot be hit in place of the slot beneath it.
    view->raycasters = {canvas->GetComponent<engine::GraphicRaycaster>()};
    album->SetActive(true);
}

// Has to run before a bundle refers to these names. The draggable template is registered under the
// same constant that AlbumPageGraphics loads it by, so the two cannot drift apart.
void AlbumScene::Register() {
    engine::BundleBuilders::RegisterScene("AlbumScene", &Build);
    engine::BundleBuilders::RegisterTemplate("AlbumPage", &BuildAlbumPage);
    engine::BundleBuilders::RegisterTemplate(AlbumPageGraphics::DRAGGABLE_TEMPLATE, &BuildDraggableSticker);
}

}  // namespace game
