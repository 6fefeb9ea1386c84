/*
 * Create wraps Build in a prefab, and Build assembles the whole debug overlay in code: canvas and
 * scaler, button bar, performance strip, foldable panels and a label along the bottom. The small
 * helpers make one element or panel each, and Build wires the results together as it goes.
 * KLDebugUI on the root receives the references and most button events, while the hide toggle
 * drives the panels' EnableCanvasGroup directly. Sizes are in reference units, which the scaler
 * maps to the real screen.
 */
#include "presentation/KLDebugCanvasTemplate.h"

#include <string>

#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/CanvasGroup.h"
#include "platform/engine/ui/CanvasScaler.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/LayoutGroup.h"
#include "platform/engine/ui/Mask.h"
#include "platform/engine/ui/RectTransform.h"
#include "platform/engine/ui/ScrollRect.h"
#include "platform/engine/ui/Text.h"
#include "platform/engine/ui/Texture2D.h"
#include "presentation/BuildInfoUI.h"
#include "presentation/EnableCanvasGroup.h"
#include "presentation/KLDebugCanvasLayout.h"
#include "presentation/KLDebugUI.h"
#include "presentation/KLDebugUILogs.h"
#include "presentation/KLToggleButton.h"
#include "presentation/PerformanceDebugUI.h"

namespace kl {
namespace {

// Reference units.
constexpr float BAR_HEIGHT = 96;
// This strip sits right below the bar, and the panels start below both: 96 + 52 = 148 units from
// the top.
constexpr float PERFORMANCE_HEIGHT = 52;
constexpr float BUILD_INFO_HEIGHT = 44;
constexpr int PADDING = 8;

using engine::GameObject;
using engine::RectTransform;
using engine::Vector2;

GameObject* Element(const char* name, engine::Transform* parent) { return engine::ui::CreateElement(name, parent); }

// A strip along the top edge, `top` units below it.
void TopStrip(GameObject* go, float top, float height) {
    RectTransform* rt = engine::ui::RectOf(go);
    // Both anchors lie on the top edge and span its width, so a width delta of 0 means full width.
    // With the pivot on top the height extends downwards: top 96 and height 52 cover 96 to 148
    // units below the edge.
    rt->SetAnchors({0, 1}, {1, 1});
    rt->SetPivot({0.5f, 1});
    rt->SetSizeDelta({0, height});
    rt->SetAnchoredPosition({0, -top});
}

engine::Text* Label(GameObject* go, const std::string& text, int fontSize, engine::Color colour, engine::TextAnchor alignment) {
    auto* label = go->AddComponent<engine::Text>(text);
    label->SetFontSize(fontSize);
    label->SetColor(colour);
    label->SetAlignment(alignment);
    // Text stays out of hit tests, so the pointer reaches what lies behind it: the button's image,
    // the clear background of a scroll view, or the game under the build label.
    label->SetRaycastTarget(false);
    return label;
}

// Makes the part that plain buttons and the hide toggle have in common, without a graphic or any
// behaviour; the caller must add both. The preferred width is for the layout group of the bar.
GameObject* ButtonObject(const char* name, engine::Transform* parent, const std::string& text, float width,
                         const KLDebugCanvasLayout& layout) {
    GameObject* go = Element(name, parent);
    go->AddComponent<engine::LayoutElement>()->SetPreferredWidth(width);
    GameObject* label = Element("Label", go->transform());
    engine::ui::RectOf(label)->Stretch();
    Label(label, text, layout.fontSize, layout.textColor, engine::TextAnchor::MiddleCenter)
        ->SetFontStyle(engine::FontStyle::Bold);
    return go;
}

engine::Button* AddButton(const char* name, engine::Transform* parent, const std::string& text, float width, engine::Color colour,
                          const KLDebugCanvasLayout& layout) {
    GameObject* go = ButtonObject(name, parent, text, width, layout);
    // The label takes no hits, so this image is the area that can be pressed.
    go->AddComponent<engine::Image>()->SetColor(colour);
    return go->AddComponent<engine::Button>();
}

// One pixel is enough for a plain colour, since the image stretches it. It serves the toggle,
// which swaps sprites where the other buttons just colour their image.
std::shared_ptr<engine::Sprite> SolidSprite(engine::Color colour, const char* name) {
    auto texture = std::make_shared<engine::Texture2D>(1, 1, name);
    // The pixel is written first and Apply comes after it, as Apply is what makes the change
    // visible in the drawn texture.
    texture->SetPixel(0, 0, colour.ToColor32());
    texture->Apply();
    return engine::Sprite::Create(texture);
}

// A scroll view over the panels (inset a little), with a content laid out from its top-left
// corner. No layout group: the overlay sizes the content itself when its text changes, so that
// long texts are not measured again every frame.
engine::ScrollRect* ScrollPanel(const char* name, engine::Transform* parent, GameObject*& content) {
    GameObject* go = Element(name, parent);
    RectTransform* viewport = engine::ui::RectOf(go);
    viewport->Stretch();
    // Offsets count from the stretched corners, so the inset is positive at the lower left and
    // negative at the upper right.
    viewport->SetOffsetMin({12, PADDING});
    viewport->SetOffsetMax({-12, -PADDING});
    // Clear, but hit: drags anywhere in the view scroll it.
    go->AddComponent<engine::Image>()->SetColor(engine::Color::clear());
    // Clips to the view: the texts inside overflow their own rectangles and would otherwise be
    // drawn across the rest of the screen.
    go->AddComponent<engine::RectMask2D>();
    auto* scroll = go->AddComponent<engine::ScrollRect>();
    scroll->SetMovementType(engine::ScrollRect::MovementType::Clamped);
    content = Element("Content", go->transform());
    RectTransform* rect = engine::ui::RectOf(content);
    // With anchor and pivot both in the top-left corner, a content that is given a new size
    // extends right and down, and its first line stays in place.
    rect->SetAnchors({0, 1}, {0, 1});
    rect->SetPivot({0, 1});
    rect->SetAnchoredPosition({0, 0});
    rect->SetSizeDelta({0, 0});
    scroll->SetContent(rect);
    return scroll;
}

// The label sits on the content object itself, so the text's rectangle is also the one that
// scrolls. The scroll view comes back through the reference parameter, which is overwritten on
// each call, so the caller must store it before the next one.
engine::Text* TextPanel(const char* name, engine::Transform* parent, const KLDebugCanvasLayout& layout,
                        engine::ScrollRect*& scroll) {
    GameObject* content = nullptr;
    scroll = ScrollPanel(name, parent, content);
    auto* label = Label(content, "", layout.logFontSize, layout.textColor, engine::TextAnchor::UpperLeft);
    // Tags inside the shown text appear as written; the log lines below do interpret them.
    label->SetSupportRichText(false);
    // The content starts with zero size, so text wrapped or cut to it would not be readable.
    label->SetHorizontalOverflow(engine::Text::HorizontalWrapMode::Overflow);
    label->SetVerticalOverflow(engine::Text::VerticalWrapMode::Overflow);
    return label;
}

std::shared_ptr<engine::Prefab> LogLineTemplate(const KLDebugCanvasLayout& layout) {
    // Font size and colour are copied out because the prefab outlives this call, and a captured
    // reference to the layout could dangle by the time a line is made.
    const int fontSize = layout.logFontSize;
    const engine::Color colour = layout.textColor;
    return engine::Prefab::Create(KLDebugCanvasTemplate::LOG_LINE_NAME, [fontSize, colour](const engine::PrefabContext&) {
        GameObject* line = Element(KLDebugCanvasTemplate::LOG_LINE_NAME, nullptr);
        auto* text = Label(line, "", fontSize, colour, engine::TextAnchor::UpperLeft);
        text->SetSupportRichText(true);
        text->SetHorizontalOverflow(engine::Text::HorizontalWrapMode::Overflow);
        text->SetVerticalOverflow(engine::Text::VerticalWrapMode::Overflow);
        return line;
    });
}

GameObject* Build(const KLDebugCanvasLayout& layout) {
    engine::Canvas* canvas = engine::ui::CreateCanvas(KLDebugCanvasTemplate::ROOT_NAME, layout.sortingOrder);
    GameObject* root = canvas->gameObject();
    auto* scaler = root->AddComponent<engine::CanvasScaler>();
    scaler->SetUiScaleMode(engine::CanvasScaler::ScaleMode::ScaleWithScreenSize);
    scaler->SetReferenceResolution(layout.referenceResolution);
    // Halfway between matching the width and matching the height, so neither a very wide nor a
    // very tall screen decides the scale alone.
    scaler->SetMatchWidthOrHeight(0.5f);
    // Added before the widgets, because their listeners below take it as their target.
    auto* ui = root->AddComponent<KLDebugUI>();
    ui->DebugCanvas = canvas;
    ui->TextEntryTemplate = LogLineTemplate(layout);

    // The bar of buttons.
    GameObject* bar = Element("TopBar", root->transform());
    TopStrip(bar, 0, BAR_HEIGHT);
    bar->AddComponent<engine::Image>()->SetColor(layout.barColor);
    auto* row = bar->AddComponent<engine::HorizontalLayoutGroup>();
    row->SetPadding({PADDING, PADDING, PADDING, PADDING});
    row->SetSpacing(PADDING);
    // Buttons keep their preferred widths instead of sharing out the spare room. The seven take
    // 920 units, the six gaps 48 and the padding 16, so 984 of the default 1080 are used; a wider
    // or an additional button has 96 left.
    row->SetChildForceExpandWidth(false);
    engine::Transform* barT = bar->transform();
    auto* debugButton = AddButton("DebugButton", barT, "DEBUG", 150, layout.debugButtonColor, layout);
    // Press and release are wired separately, not as one click, so KLDebugUI learns of both ends
    // of a hold.
    debugButton->onPress().AddListener(ui, &KLDebugUI::OnPressDebugButton);
    debugButton->onRelease().AddListener(ui, &KLDebugUI::OnReleaseDebugButton);
    AddButton("LogsButton", barT, "Logs", 120, layout.buttonColor, layout)
        ->onClick()
        .AddListener(ui, &KLDebugUI::OnPressShowLogs);
    AddButton("BuildButton", barT, "Build", 120, layout.buttonColor, layout)
        ->onClick()
        .AddListener(ui, &KLDebugUI::OnPressShowBuildInfo);
    AddButton("AdsButton", barT, "Ads", 110, layout.buttonColor, layout)
        ->onClick()
        .AddListener(ui, &KLDebugUI::OnPressShowAdsConfig);
    AddButton("AdsParsedButton", barT, "Ads parsed", 190, layout.buttonColor, layout)
        ->onClick()
        .AddListener(ui, &KLDebugUI::OnPressShowAdsConfigParsed);
    AddButton("ClearButton", barT, "Clear", 120, layout.buttonColor, layout)
        ->onClick()
        .AddListener(ui, &KLDebugUI::OnPressClearLogs);

    // On: the panels are folded away.
    GameObject* hideObject = ButtonObject("HideButton", barT, "Hide", 110, layout);
    // The normal look is a solid sprite and not an image colour, because the sprite swap below
    // exchanges the sprite and would leave a colour as it is.
    auto* hideImage = hideObject->AddComponent<engine::Image>(SolidSprite(layout.buttonColor, "KLDebugButton"));
    auto* hide = hideObject->AddComponent<KLToggleButton>();
    hide->SetTargetGraphic(hideImage);
    hide->SetTransition(engine::Selectable::Transition::SpriteSwap);
    engine::SpriteState sprites;
    sprites.pressedSprite = SolidSprite(layout.activeButtonColor, "KLDebugButtonOn");
    hide->SetSpriteState(sprites);
    // Inverted because on means hidden: a layout that starts expanded gives the toggle false.
    hide->defaulValue = !layout.startExpanded;

    // Frame rate and memory.
    GameObject* performance = Element("Performance", root->transform());
    TopStrip(performance, BAR_HEIGHT, PERFORMANCE_HEIGHT);
    performance->AddComponent<engine::Image>()->SetColor(layout.panelColor);
    auto* meter = performance->AddComponent<PerformanceDebugUI>();
    GameObject* fps = Element("Fps", performance->transform());
    engine::ui::RectOf(fps)->SetAnchors({0, 0}, {0.6f, 1});
    // The delta is taken off the anchored share: 60 % of the default 1080 units is 648, less 24
    // leaves 624. The memory text gets the other 40 %, 432 less 24, or 408.
    engine::ui::RectOf(fps)->SetSizeDelta({-2.f * 12, 0});
    meter->FpsText = Label(fps, "", layout.fontSize, layout.textColor, engine::TextAnchor::MiddleLeft);
    GameObject* memory = Element("Memory", performance->transform());
    engine::ui::RectOf(memory)->SetAnchors({0.6f, 0}, {1, 1});
    engine::ui::RectOf(memory)->SetSizeDelta({-2.f * 12, 0});
    meter->MemoryText = Label(memory, "", layout.fontSize, layout.textColor, engine::TextAnchor::MiddleRight);

    // The panels, one shown at a time.
    GameObject* panels = Element("Panels", root->transform());
    RectTransform* panelsRect = engine::ui::RectOf(panels);
    panelsRect->SetAnchors({0, 1 - layout.panelHeight}, {1, 1});
    panelsRect->SetOffsetMin({0, 0});
    // Cuts the bar and the performance strip out of the covered share. With the defaults, on a
    // canvas 1920 units high, 0.45 gives 864, and 864 - 148 leaves 716 for the panels.
    panelsRect->SetOffsetMax({0, -(BAR_HEIGHT + PERFORMANCE_HEIGHT)});
    panels->AddComponent<engine::Image>()->SetColor(layout.panelColor);
    // EnableCanvasGroup works on the group of its own object, so without this one folding would
    // have no effect. The bar and the strip lie outside it and stay usable while the panels are
    // hidden.
    panels->AddComponent<engine::CanvasGroup>();
    auto* fold = panels->AddComponent<EnableCanvasGroup>();
    engine::Ref<EnableCanvasGroup> foldRef(fold);
    // The toggle's value means hidden, hence the negation. The reference is tested first, so a
    // toggle does nothing once it is empty.
    hide->onValueChanged().AddListener(fold, "SetRenderer", [foldRef](bool hidden) {
        if (foldRef) foldRef->SetRenderer(!hidden);
    });

    GameObject* container = nullptr;
    engine::ScrollRect* logs = ScrollPanel("LogsScroll", panels->transform(), container);
    // The logs get an empty container in place of a single label, since KLDebugUI holds a template
    // for single lines.
    container->SetName("TextContainer");
    logs->gameObject()->AddComponent<KLDebugUILogs>();
    ui->LogsScroll = logs;
    ui->TextContainer = engine::ui::RectOf(container);
    engine::ScrollRect* scroll = nullptr;
    ui->BuildInfoText = TextPanel("BuildInfoScroll", panels->transform(), layout, scroll);
    ui->BuildInfoScroll = scroll;
    ui->AdsConfigText = TextPanel("AdsConfigScroll", panels->transform(), layout, scroll);
    ui->AdsConfigScroll = scroll;
    ui->AdsConfigParsedText = TextPanel("AdsConfigParsedScroll", panels->transform(), layout, scroll);
    ui->AdsConfigParsedScroll = scroll;
    // All four views fill the same area, so just the logs stay active at first; otherwise their
    // texts would lie on top of each other.
    for (engine::ScrollRect* hidden : {ui->BuildInfoScroll.get(), ui->AdsConfigScroll.get(), ui->AdsConfigParsedScroll.get()}) {
        hidden->gameObject()->SetActive(false);
    }

    // The build-information label along the bottom edge, over the game.
    GameObject* info = Element("BuildInfo", root->transform());
    RectTransform* infoRect = engine::ui::RectOf(info);
    // A child of the root and not of the panels, so folding does not hide it. Pivot and offset
    // place it from 8 to 52 units above the bottom edge.
    infoRect->SetAnchors({0, 0}, {1, 0});
    infoRect->SetPivot({0.5f, 0});
    infoRect->SetSizeDelta({-2.f * 12, BUILD_INFO_HEIGHT});
    infoRect->SetAnchoredPosition({0, PADDING});
    Label(info, "", layout.logFontSize, layout.buildInfoColor, engine::TextAnchor::LowerLeft);
    info->AddComponent<BuildInfoUI>();
    return root;
}

}  // namespace

// A null layout stands for the defaults. The prefab's function shares ownership of the layout,
// which therefore lives as long as the prefab may still build from it; it is read at build time,
// not here.
std::shared_ptr<engine::Prefab> KLDebugCanvasTemplate::Create(std::shared_ptr<const KLDebugCanvasLayout> layout) {
    if (!layout) layout = std::make_shared<KLDebugCanvasLayout>();
    return engine::Prefab::Create(ROOT_NAME, [layout](const engine::PrefabContext&) { return Build(*layout); });
}

}  // namespace kl
