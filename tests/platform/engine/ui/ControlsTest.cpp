/*
 * Checks how buttons, toggles, sliders, event triggers and their listener lists react to pointer
 * input and direct calls. The tests usually build a scene in a headless engine, hook up listeners
 * that write to a Journal, drive a pointer at screen positions and compare the recorded lines in
 * order. The engine has to exist before the scene's objects, and the Journal is declared before
 * the engine so that it outlives the listeners that refer to it. Step runs a frame after setup,
 * and again after a plain Press or Release before visuals are read.
 */
#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "platform/engine/Log.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"
#include "platform/engine/input/EventTrigger.h"
#include "platform/engine/input/PointerDriver.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/CanvasGroup.h"
#include "platform/engine/ui/Slider.h"
#include "platform/engine/ui/Toggle.h"

using engine::Color;
using engine::GameObject;
using engine::Vector2;
using uitest::Box;
using uitest::Journal;
using Lines = std::vector<std::string>;

namespace {

// Ensures an event system and creates a root canvas. Construct it after the HeadlessEngine, since
// it creates engine objects at once.
struct Scene {
    engine::Canvas* canvas = nullptr;
    explicit Scene() {
        engine::EventSystem::Ensure();
        canvas = engine::ui::CreateCanvas("Canvas");
    }
};

// A component with a method to bind, so that a listener's target can be destroyed while the event
// lives on.
class Target : public engine::Behaviour {
public:
    explicit Target(Journal* j) : j_(j) {}
    void OnClicked() { j_->Add("target clicked"); }

private:
    Journal* j_;
};

}  // namespace

TEST(Controls, ButtonsReportPressReleaseAndClickOnlyWhileInteractable) {
    struct Case {
        const char* what;
        std::function<void(engine::Button*)> setup;
        Lines expected;
    };
    const Case cases[] = {
        {"interactable", [](engine::Button*) {}, {"press", "release", "click"}},
        {"not interactable", [](engine::Button* b) { b->SetInteractable(false); }, {}},
        {"in a group that is not interactable",
         [](engine::Button* b) {
             // The group goes on the panel, not the button, so the button has to inherit the
             // blocked state from its parent.
             GameObject* parent = b->transform()->parent()->gameObject();
             parent->AddComponent<engine::CanvasGroup>()->SetInteractable(false);
         },
         {}},
        {"in a group that ignores the groups above",
         [](engine::Button* b) {
             // The panel's group blocks its children, but the button's own group stops the search
             // upwards, so the button stays usable.
             b->transform()->parent()->gameObject()->AddComponent<engine::CanvasGroup>()->SetInteractable(false);
             b->gameObject()->AddComponent<engine::CanvasGroup>()->SetIgnoreParentGroups(true);
         },
         {"press", "release", "click"}},
        {"disabled", [](engine::Button* b) { b->SetEnabled(false); }, {}},
    };
    // A new journal, engine and scene for each case keep one setup from affecting the next.
    for (const auto& c : cases) {
        Journal j;
        engine::testing::HeadlessEngine h;
        Scene s;
        // Box positions are centres measured from the parent's lower-left corner. The panel spans
        // 100 to 500, so the button at 200 inside it is centred on screen at 300, where the tap
        // lands.
        GameObject* panel = Box("Panel", s.canvas->transform(), {300, 300}, {400, 400}, false);
        auto* button = Box("Button", panel->transform(), {200, 200}, {100, 100})->AddComponent<engine::Button>();
        button->onPress().AddListener([&] { j.Add("press"); });
        button->onRelease().AddListener([&] { j.Add("release"); });
        button->onClick().AddListener([&] { j.Add("click"); });
        c.setup(button);
        h.Step();
        engine::testing::PointerDriver(h).Tap({300, 300});
        EXPECT_EQ(j.lines, c.expected) << c.what;
    }
}

TEST(Controls, ListenersBoundToATargetAreSkippedOnceItIsGone) {
    Journal j;
    engine::testing::HeadlessEngine h;
    auto* target = GameObject::Create("Target")->AddComponent<Target>(&j);
    engine::UIEvent<> event;
    event.AddListener(target, &Target::OnClicked);
    // This overload ties a lambda to a target and gives it a method name. It is the second
    // listener, hence index 1 below.
    auto id = event.AddListener(target, "OnClicked", [&] { j.Add("named"); });
    event.AddListener([&] { j.Add("plain"); });
    EXPECT_EQ(event.GetListenerMethodName(1), "OnClicked");
    EXPECT_EQ(event.GetListenerTarget(1), target);
    event.Invoke();
    EXPECT_EQ(j.lines, (Lines{"target clicked", "named", "plain"}));

    j.Clear();
    // Both listeners bound to the target go quiet with it, while the unbound one still runs.
    engine::DestroyImmediate(target->gameObject());
    event.Invoke();
    EXPECT_EQ(j.lines, (Lines{"plain"}));
    // A skipped listener keeps its entry, so its id can still be removed once. The second call
    // finds nothing and returns false.
    EXPECT_TRUE(event.RemoveListener(id));
    EXPECT_FALSE(event.RemoveListener(id));
    // A listener removed while the list runs still runs this time; one added waits.
    j.Clear();
    event.RemoveAllListeners();
    // Declared before the first listener so that its lambda can capture it by reference. The real
    // id is stored before Invoke runs.
    engine::ListenerId second = 0;
    event.AddListener([&] {
        j.Add("first");
        event.RemoveListener(second);
        event.AddListener([&] { j.Add("late"); });
    });
    second = event.AddListener([&] { j.Add("second"); });
    event.Invoke();
    EXPECT_EQ(j.lines, (Lines{"first", "second"}));
}

TEST(Controls, StateVisualsFollowThePointerAndInteractability) {
    engine::testing::HeadlessEngine h;
    Scene s;
    GameObject* go = Box("Button", s.canvas->transform(), {300, 300}, {100, 100});
    auto* image = go->GetComponent<engine::Image>();
    auto* button = go->AddComponent<engine::Button>();
    // normalColor keeps its default, while the other two colours are set to distinct values so
    // that a wrong state shows up in the tint.
    engine::ColorBlock colors;
    colors.pressedColor = Color(0.5f, 0.5f, 0.5f, 1);
    colors.disabledColor = Color(1, 0, 0, 0.5f);
    button->SetColors(colors);
    h.Step();
    engine::testing::PointerDriver pointer(h);

    EXPECT_EQ(image->tintColor(), colors.normalColor);
    pointer.Press({300, 300});
    h.Step();
    EXPECT_EQ(button->currentSelectionState(), engine::Selectable::SelectionState::Pressed);
    EXPECT_EQ(image->tintColor(), colors.pressedColor);
    pointer.Release({300, 300});
    h.Step();
    EXPECT_EQ(image->tintColor(), colors.normalColor);

    // The button's own flag stays untouched. Only the group changes, and the button has to pick
    // that up during the step.
    go->AddComponent<engine::CanvasGroup>()->SetInteractable(false);
    h.Step();
    EXPECT_EQ(image->tintColor(), colors.disabledColor) << "a group change shows in the next frame";
    EXPECT_EQ(image->color(), Color::white()) << "the tint leaves the image's own colour alone";

    // Sprite swap shows the pressed sprite while held.
    auto pressed = engine::Sprite::Create(std::make_shared<engine::Texture2D>(4, 4));
    // Centred at x 600 and spanning 550 to 650, this button is clear of the first one, which ends
    // at 350 and is now disabled.
    GameObject* other = Box("Swap", s.canvas->transform(), {600, 300}, {100, 100});
    auto* swap = other->AddComponent<engine::Button>();
    swap->SetTransition(engine::Selectable::Transition::SpriteSwap);
    engine::SpriteState state;
    state.pressedSprite = pressed;
    swap->SetSpriteState(state);
    h.Step();
    pointer.Press({600, 300});
    h.Step();
    EXPECT_EQ(other->GetComponent<engine::Image>()->activeSprite(), pressed);
    pointer.Release({600, 300});
    h.Step();
    // The image has no sprite of its own, so ending the swap leaves null.
    EXPECT_EQ(other->GetComponent<engine::Image>()->activeSprite(), nullptr);
}

TEST(Controls, TogglesFlipOnClickAndGroupsKeepOneOn) {
    Journal j;
    engine::testing::HeadlessEngine h;
    Scene s;
    auto makeToggle = [&](const std::string& name, Vector2 at) {
        GameObject* go = Box(name, s.canvas->transform(), at, {100, 100});
        auto* t = go->AddComponent<engine::Toggle>();
        // The check image covers the middle 40 of the toggle's 100 pixels, exactly where the taps
        // land, so the toggle has to react even under its own graphic.
        auto* check = Box(name + "Check", go->transform(), {50, 50}, {40, 40})->GetComponent<engine::Image>();
        t->SetGraphic(check);
        // The name is captured by value because the listener outlives this call; a reference to
        // the parameter would dangle.
        t->onValueChanged().AddListener([&j, name](bool on) { j.Add(name + (on ? " on" : " off")); });
        return t;
    };
    auto* a = makeToggle("a", {200, 200});
    auto* b = makeToggle("b", {400, 200});
    h.Step();
    engine::testing::PointerDriver pointer(h);

    pointer.Tap({200, 200});
    EXPECT_TRUE(a->isOn());
    EXPECT_EQ(a->graphic()->alphaMultiplier(), 1.0f);
    pointer.Tap({200, 200});
    EXPECT_FALSE(a->isOn());
    EXPECT_EQ(a->graphic()->alphaMultiplier(), 0.0f);
    EXPECT_EQ(j.lines, (Lines{"a on", "a off"}));

    j.Clear();
    // Turns a on without a journal line, so that the group starts with one member on and b off.
    a->SetIsOnWithoutNotify(true);
    EXPECT_TRUE(j.lines.empty());

    auto* group = GameObject::Create("Group")->AddComponent<engine::ToggleGroup>();
    a->SetGroup(group);
    b->SetGroup(group);
    j.Clear();
    pointer.Tap({400, 200});
    EXPECT_TRUE(b->isOn());
    EXPECT_FALSE(a->isOn());
    // The group switches the old toggle off before the new one reports, so listeners do not hear
    // of two toggles being on.
    EXPECT_EQ(j.lines, (Lines{"a off", "b on"}));
    j.Clear();
    // Tapping the one active toggle would leave the group empty. The change is refused and no
    // listener is called.
    pointer.Tap({400, 200});
    EXPECT_TRUE(b->isOn()) << "the last toggle on stays on";
    EXPECT_TRUE(j.lines.empty());
    group->SetAllowSwitchOff(true);
    pointer.Tap({400, 200});
    EXPECT_FALSE(b->isOn());
    EXPECT_TRUE(group->ActiveToggles().empty());
}

TEST(Controls, SlidersClampAndFollowThePointer) {
    Journal j;
    engine::testing::HeadlessEngine h;
    Scene s;
    GameObject* go = Box("Slider", s.canvas->transform(), {500, 500}, {400, 40});
    auto* slider = go->AddComponent<engine::Slider>();
    GameObject* area = engine::ui::CreateElement("FillArea", go->transform());
    // Area and fill both stretch over the slider, which spans x 300 to 700, so a fraction of the
    // range maps directly to a fraction of those 400 pixels.
    engine::ui::RectOf(area)->Stretch();
    auto* fill = engine::ui::RectOf(engine::ui::CreateElement("Fill", area->transform()));
    fill->Stretch();
    slider->SetFillRect(fill);
    slider->SetMinValue(0);
    slider->SetMaxValue(10);
    // Logs tenths as an integer, so 10 is written as "100" and 4 as "40".
    slider->onValueChanged().AddListener([&](float v) { j.Add(std::to_string(static_cast<int>(v * 10))); });

    slider->SetValue(25);
    EXPECT_EQ(slider->value(), 10) << "clamped";
    slider->SetWholeNumbers(true);
    // 3.6 rounds to 4, and 4 of 10 puts the fill's right anchor at 0.4.
    slider->SetValue(3.6f);
    EXPECT_EQ(slider->value(), 4);
    EXPECT_EQ(fill->anchorMax().x, 0.4f);
    slider->SetValueWithoutNotify(7);
    // Switching to whole numbers at 10 changed nothing and the 7 was set silently, so just two
    // changes were reported.
    EXPECT_EQ(j.lines, (Lines{"100", "40"}));

    // With whole numbers still on, the drag could not stop at 7.5.
    slider->SetWholeNumbers(false);
    h.Step();
    engine::testing::PointerDriver pointer(h);
    pointer.DragAndHold({400, 500}, {600, 500}, 2);  // from a quarter to the three quarters
    EXPECT_NEAR(slider->value(), 7.5f, 1e-3);
    // Corner 2 is the upper right one: 300 + 0.75 * 400 = 600, right under the pointer.
    EXPECT_NEAR(fill->GetWorldCorners()[2].x, 600, 1e-2);
    pointer.Release({600, 500});
    h.Step();

    slider->SetDirection(engine::Slider::Direction::RightToLeft);
    slider->SetValue(2.5f);
    // Corner 0 is the lower left one. A quarter of the range now fills from 700 down to 700 - 0.25
    // * 400 = 600.
    EXPECT_NEAR(fill->GetWorldCorners()[0].x, 600, 1e-2) << "the fill grows from the right";
}

TEST(Controls, EventTriggersRelayTheEventsOfTheirObject) {
    Journal j;
    engine::testing::HeadlessEngine h;
    Scene s;
    auto* trigger = Box("DebugButton", s.canvas->transform(), {300, 300}, {100, 100})->AddComponent<engine::EventTrigger>();
    trigger->Entry(engine::EventTriggerType::PointerDown).AddListener([&](engine::PointerEventData& e) {
        j.Add("press at " + std::to_string(static_cast<int>(e.position.x)));
    });
    trigger->Entry(engine::EventTriggerType::PointerUp).AddListener([&](engine::PointerEventData&) { j.Add("release"); });
    h.Step();
    // The tap is 10 pixels off the box's centre, so the journal shows that the event carries the
    // pointer's position and not the object's.
    engine::testing::PointerDriver(h).Tap({310, 300});
    EXPECT_EQ(j.lines, (Lines{"press at 310", "release"}));
    EXPECT_FALSE(trigger->HasEntry(engine::EventTriggerType::Drop));
}
