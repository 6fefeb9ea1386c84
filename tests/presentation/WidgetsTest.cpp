// The scene helpers: animation-event actions, the toggle button, the canvas-group switch, the
// scroll-menu content and the sprite whose collider follows it.

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/animation/AnimationEvents.h"
#include "platform/engine/input/EventSystem.h"
#include "platform/engine/input/PointerDriver.h"
#include "platform/engine/ui/BoxCollider2D.h"
#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/CanvasGroup.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/LayoutGroup.h"
#include "platform/engine/ui/RectTransform.h"
#include "platform/engine/ui/SpriteRenderer.h"
#include "platform/engine/ui/Texture2D.h"
#include "presentation/DebugUiTestSupport.h"
#include "presentation/DefaultAnimActions.h"
#include "presentation/EnableCanvasGroup.h"
#include "presentation/InteractableSprite.h"
#include "presentation/KLGenericScrollableMenu.h"
#include "presentation/KLToggleButton.h"

namespace {

using kl::DefaultAnimActions;

// The sprite's world size follows from the texture's pixels: the collider test below counts on 200
// x 100 pixels giving 2 x 1 units, which is 100 pixels to a unit.
std::shared_ptr<engine::Sprite> SolidSprite(int width, int height, const char* name) {
    auto texture = std::make_shared<engine::Texture2D>(width, height, name);
    return engine::Sprite::Create(texture);
}

// Sends by function name through the engine's event dispatch instead of calling the method, so a
// test that uses it also checks that the component answers to that name.
void SendEvent(engine::GameObject* target, const char* name, float value = 0) {
    engine::AnimationEvent event;
    event.functionName = name;
    event.floatParameter = value;
    engine::AnimationEvents::Send(*target, event);
}

class AnimActions : public debugui_test::EngineFixture {
protected:
    AnimActions() {
        // No parent is given here, which the parentless test depends on.
        actions_ = engine::GameObject::Create("Animated")->AddComponent<DefaultAnimActions>();
        // One frame runs before the test body, so the component has started by the time events
        // reach it.
        h().Step();
    }
    DefaultAnimActions* actions_ = nullptr;
};

TEST_F(AnimActions, AClipEndRaisesTheEventAndTheFlagClearsItselfAfterItsTime) {
    int raised = 0;
    actions_->OnAnimationEnded().Subscribe([&] { ++raised; });
    SendEvent(actions_->gameObject(), "AnimationEnded");
    EXPECT_EQ(raised, 1);
    EXPECT_TRUE(actions_->animationClipEnded());
    // The two checks bracket the flag's lifetime: it is still up after 5 x 0.016 = 0.08 s and down
    // after 7 x 0.016 = 0.112 s. A change to the reset time must stay between those values or
    // these step counts have to move with it.
    h().Step(5, 0.016);  // 0.08 s
    EXPECT_TRUE(actions_->animationClipEnded());
    h().Step(2, 0.016);
    EXPECT_FALSE(actions_->animationClipEnded());

    // A new end starts the count again.
    h().Step(4, 0.016);
    // Three frames later only 0.048 s of the new count have passed, so the flag has to be up. Time
    // left over from the first count would bring it down too early.
    actions_->AnimationEnded();
    h().Step(3, 0.016);
    EXPECT_TRUE(actions_->animationClipEnded());
    // Sent while the flag is still up, so it is the event that clears it and not the timer.
    SendEvent(actions_->gameObject(), "ResetClipEndedFlag");
    EXPECT_FALSE(actions_->animationClipEnded());
}

TEST_F(AnimActions, HandlersAreDroppedByClearEventsAndWhenDisabled) {
    struct Case {
        const char* what;
        void (*drop)(DefaultAnimActions*);
    };
    for (const Case& c : {Case{"ClearEvents", [](DefaultAnimActions* a) { a->ClearEvents(); }},
                          Case{"disabled",
                               [](DefaultAnimActions* a) {
                                   // The component is switched back on before the event is raised.
                                   // A count of zero therefore shows that the handler was dropped,
                                   // not merely that a disabled component stays silent.
                                   a->SetEnabled(false);
                                   a->SetEnabled(true);
                               }},
                          Case{"deactivated", [](DefaultAnimActions* a) {
                                   a->gameObject()->SetActive(false);
                                   a->gameObject()->SetActive(true);
                               }}}) {
        // The handler holds this counter by reference and the counter lives for one round only, so
        // the drop has to remove the handler before the round ends.
        int raised = 0;
        actions_->OnAnimationEnded().Subscribe([&] { ++raised; });
        c.drop(actions_);
        actions_->AnimationEnded();
        EXPECT_EQ(raised, 0) << c.what;
    }
}

TEST_F(AnimActions, DestroyAndDisableActions) {
    engine::GameObject* parent = engine::GameObject::Create("Parent");
    engine::GameObject* child = engine::GameObject::Create("Child", parent->transform());
    auto* childActions = child->AddComponent<DefaultAnimActions>();
    // A Ref turns false once its object is destroyed, so it can be tested after the frame in which
    // a raw pointer would be left dangling.
    engine::Ref<engine::GameObject> parentRef(parent), childRef(child), ownRef(actions_->gameObject());

    SendEvent(child, "DisableSceneObject");
    EXPECT_FALSE(child->activeSelf());
    // Called directly on a child that has just been made inactive: the request must still reach
    // the parent, and the child goes down with it.
    childActions->DestroyParent();
    // Destruction takes effect as the frame runs, so the references are read only after a step.
    h().Step();
    EXPECT_FALSE(parentRef);
    EXPECT_FALSE(childRef);

    SendEvent(actions_->gameObject(), "DestroyObject");
    h().Step();
    EXPECT_FALSE(ownRef);
    EXPECT_FALSE(log_.HasErrors());
}

TEST_F(AnimActions, DestroyParentWithoutAParentOnlyWarns) {
    actions_->DestroyParent();
    h().Step();
    // The object is looked up by name after a frame, which shows that the request did not fall
    // back to destroying the component's own object.
    EXPECT_NE(engine::GameObject::Find("Animated"), nullptr);
    EXPECT_TRUE(log_.Contains("has no parent to destroy"));
}

TEST_F(AnimActions, DestroyDelayedWaitsAndADeadTargetOnlyWarns) {
    engine::Ref<engine::GameObject> own(actions_->gameObject());
    SendEvent(actions_->gameObject(), "DestroyDelayed", 0.5f);
    // Four frames make 0.4 s, short of the 0.5 s delay, and three more make 0.7 s, past it. The
    // margins on both sides keep rounding of the 0.1 s steps from deciding the result.
    h().Step(4, 0.1);
    EXPECT_TRUE(own);
    h().Step(3, 0.1);
    EXPECT_FALSE(own);
    // A delayed destruction that runs normally must not produce the warning that the second half
    // looks for. Checked here, it also means that the later count of one belongs to "Other" alone.
    EXPECT_FALSE(log_.Contains(DefaultAnimActions::ALREADY_DELETED_WARNING));

    auto* other = engine::GameObject::Create("Other")->AddComponent<DefaultAnimActions>();
    other->DestroyDelayed(0.5f);
    // The object goes away before its own 0.5 s have passed. The ten frames that follow cover 1 s,
    // so the pending request comes due with its target already gone.
    engine::Destroy(other->gameObject());
    h().Step(10, 0.1);
    EXPECT_EQ(log_.Count(DefaultAnimActions::ALREADY_DELETED_WARNING), 1);
    EXPECT_FALSE(log_.HasErrors());
}

class ToggleButtons : public debugui_test::EngineFixture {
protected:
    ToggleButtons() {
        // The taps and the ObjectAt queries go through the current event system, so one has to
        // exist before a test uses either.
        engine::EventSystem::Ensure();
        canvas_ = engine::ui::CreateCanvas("Canvas");
    }

    // A toggle on an object with the given graphic; it starts in the next frame.
    kl::KLToggleButton* MakeToggle(bool withImage, engine::Selectable::Transition transition, bool defaultValue) {
        engine::GameObject* go = engine::ui::CreateElement("Toggle", canvas_->transform());
        engine::ui::RectOf(go)->SetSizeDelta({200, 100});
        // Each toggle sits 150 above the one before it and is 100 high, which leaves a gap of 50,
        // so a tap at the centre of one cannot land on its neighbour. The counter is not reset
        // when toggles are destroyed.
        engine::ui::RectOf(go)->SetAnchoredPosition({0, 150.f * static_cast<float>(made_++)});
        // The object stays inactive while it is put together. The toggle therefore first wakes
        // with its graphic, transition, sprites, colours and default value all in place; on an
        // active object it would wake before they were set.
        go->SetActive(false);
        if (withImage) {
            go->AddComponent<engine::Image>(normal_);
        } else {
            go->AddComponent<engine::Text>("label");
        }
        auto* toggle = go->AddComponent<kl::KLToggleButton>();
        toggle->SetTransition(transition);
        engine::SpriteState sprites;
        sprites.pressedSprite = pressed_;
        toggle->SetSpriteState(sprites);
        engine::ColorBlock colours;
        colours.normalColor = engine::Color(0.2f, 0.4f, 0.6f, 1);
        colours.pressedColor = engine::Color(0.9f, 0.5f, 0.1f, 1);
        toggle->SetColors(colours);
        toggle->defaulValue = defaultValue;
        go->SetActive(true);
        return toggle;
    }

    engine::Canvas* canvas_ = nullptr;
    int made_ = 0;
    // Both sprites are shared by all toggles of a test, so the checks can compare pointers to tell
    // which one is shown.
    std::shared_ptr<engine::Sprite> normal_ = SolidSprite(4, 4, "normal");
    std::shared_ptr<engine::Sprite> pressed_ = SolidSprite(4, 4, "pressed");
};

TEST_F(ToggleButtons, TheImageShowsTheStateBySpriteOrColour) {
    for (bool defaultValue : {false, true}) {
        kl::KLToggleButton* swap = MakeToggle(true, engine::Selectable::Transition::SpriteSwap, defaultValue);
        kl::KLToggleButton* tint = MakeToggle(true, engine::Selectable::Transition::ColorTint, defaultValue);
        h().Step();
        // The first pass checks the starting state, the second the change away from it and the
        // third the way back: for a default of false that is off, on, off.
        for (bool on : {defaultValue, !defaultValue, defaultValue}) {
            if (swap->isOn() != on) {
                // The two toggles are switched by different routes, one by a tap and the other by
                // its setter, and both have to end up showing the state.
                engine::testing::PointerDriver(h()).Tap(engine::testing::ScreenPointOf(swap));
                tint->SetIsOn(on);
            }
            ASSERT_EQ(swap->isOn(), on);
            // The remembered normal sprite must stay the same while the image shows the pressed
            // one, or switching off would have nothing to return to.
            EXPECT_EQ(swap->normalSprite(), normal_);
            EXPECT_EQ(swap->image()->sprite(), on ? pressed_ : normal_) << on;
            EXPECT_EQ(tint->image()->color(), on ? tint->colors().pressedColor : tint->colors().normalColor) << on;
        }
        engine::Destroy(swap->gameObject());
        engine::Destroy(tint->gameObject());
        // The step completes the destruction, so the second round starts with only its own toggles
        // on the canvas.
        h().Step();
    }
}

TEST_F(ToggleButtons, ABadSetUpIsReportedOnceAndTheToggleStillWorks) {
    struct Case {
        const char* what;
        bool withImage;
        engine::Selectable::Transition transition;
    };
    for (const Case& c : {Case{"no image", false, engine::Selectable::Transition::ColorTint},
                          Case{"no transition", true, engine::Selectable::Transition::None},
                          Case{"animation", true, engine::Selectable::Transition::Animation}}) {
        // Cleared in each round so that the count of one further down applies to this toggle
        // alone.
        log_.Clear();
        kl::KLToggleButton* toggle = MakeToggle(c.withImage, c.transition, true);
        h().Step();
        EXPECT_TRUE(toggle->isOn()) << c.what;
        std::vector<bool> seen;
        // The listener is added after the first frame, so the starting value is not among the
        // values seen; only the two changes are.
        toggle->onValueChanged().AddListener([&](bool on) { seen.push_back(on); });
        toggle->SetIsOn(false);
        toggle->SetIsOn(true);
        EXPECT_EQ(seen, (std::vector<bool>{false, true})) << c.what;
        // By now the toggle has started and changed twice, each an occasion to complain about the
        // set-up, and still only one line may carry the tag.
        EXPECT_EQ(log_.Count("[KLToggleButton]"), 1) << c.what;
        engine::Destroy(toggle->gameObject());
        h().Step();
    }
}

TEST_F(ToggleButtons, EnableCanvasGroupShowsAndHidesItsGroup) {
    engine::GameObject* panel = engine::ui::CreateElement("Panel", canvas_->transform());
    engine::ui::RectOf(panel)->SetSizeDelta({400, 400});
    // The group needs a graphic that can be hit, because ObjectAt would otherwise find nothing in
    // either state and the hidden check would prove nothing.
    panel->AddComponent<engine::Image>();
    auto* group = panel->AddComponent<engine::CanvasGroup>();
    auto* switcher = panel->AddComponent<kl::EnableCanvasGroup>();
    // Before its first frame as well.
    switcher->SetRenderer(false);
    EXPECT_EQ(group->alpha(), 0.f);
    EXPECT_FALSE(group->interactable());
    EXPECT_FALSE(group->blocksRaycasts());
    EXPECT_EQ(engine::EventSystem::current()->ObjectAt(engine::testing::ScreenPointOf(panel)), nullptr);
    h().Step();
    switcher->SetRenderer(true);
    EXPECT_EQ(group->alpha(), 1.f);
    EXPECT_TRUE(group->interactable());
    EXPECT_TRUE(group->blocksRaycasts());
    EXPECT_EQ(engine::EventSystem::current()->ObjectAt(engine::testing::ScreenPointOf(panel)), panel);
    EXPECT_EQ(switcher->canvasGroup(), group);
}

class ScrollMenus : public debugui_test::EngineFixture {
protected:
    // The content fills the width of a 230-unit viewport.
    engine::GridLayoutGroup* MakeMenu(int children) {
        engine::GameObject* viewport = engine::ui::CreateElement("Viewport", engine::ui::CreateCanvas("Canvas")->transform());
        engine::ui::RectOf(viewport)->SetSizeDelta({230, 500});
        engine::GameObject* content = engine::ui::CreateElement("Content", viewport->transform());
        // The anchors stretch along the top edge of the viewport. The x of sizeDelta is then a
        // difference from the viewport's width, so 0 means the full 230, while y is the plain
        // height of the content.
        engine::ui::RectOf(content)->SetAnchors({0, 1}, {1, 1});
        engine::ui::RectOf(content)->SetPivot({0.5f, 1});
        auto* grid = content->AddComponent<engine::GridLayoutGroup>();
        content->AddComponent<kl::KLGenericScrollableMenu>();
        for (int i = 0; i < children; ++i) engine::ui::CreateElement("Item", content->transform());
        // The grid is returned instead of the content because the tests still have to set its
        // constraint, and its game object leads back to the content's rectangle.
        return grid;
    }
};

TEST_F(ScrollMenus, OneColumnGrowsByACellPerChild) {
    engine::GridLayoutGroup* grid = MakeMenu(4);
    grid->SetConstraint(engine::GridLayoutGroup::Constraint::FixedColumnCount);
    grid->SetConstraintCount(1);
    h().Step();
    auto* rect = engine::ui::RectOf(grid->gameObject());
    // Four rows of 100 give 400. The width difference must stay 0, as the menu may change the
    // height only.
    EXPECT_EQ(rect->sizeDelta(), (engine::Vector2{0, 400}));
    engine::ui::CreateElement("Fifth", grid->transform());
    h().Step();
    EXPECT_EQ(rect->sizeDelta(), (engine::Vector2{0, 500}));
    // An inactive child takes no cell: five children with one switched off count as four, so the
    // height returns from 500 to 400.
    grid->transform()->GetChild(0)->gameObject()->SetActive(false);
    h().Step();
    EXPECT_EQ(rect->sizeDelta(), (engine::Vector2{0, 400}));
}

TEST_F(ScrollMenus, RowsSpacingAndPaddingAreCounted) {
    struct Case {
        engine::GridLayoutGroup::Constraint constraint;
        int count;
        int children;
        float expected;
    };
    using C = engine::GridLayoutGroup::Constraint;
    // Cells 100 high, 10 between rows, padding 5 above and 15 below.
    // Cells 100 wide: two fit across 230 with 10 between them.
    for (const Case& c :
         {Case{C::FixedColumnCount, 3, 7, 3 * 100 + 2 * 10 + 20}, Case{C::FixedColumnCount, 2, 4, 2 * 100 + 10 + 20},
          Case{C::FixedRowCount, 2, 9, 2 * 100 + 10 + 20}, Case{C::Flexible, 0, 5, 3 * 100 + 2 * 10 + 20},
          Case{C::Flexible, 0, 2, 100 + 20}, Case{C::FixedColumnCount, 3, 0, 0}}) {
        // Seven children in three columns need 3 rows: 300 for cells, 20 for two gaps and 20 for
        // padding make 340. The flexible grid fits two columns, as 2 x 100 + 10 = 210 is within
        // 230 and a third would need 320, so five children also take 3 rows. With no children the
        // height is 0, and not even the padding is counted.
        engine::GridLayoutGroup* grid = MakeMenu(c.children);
        grid->SetConstraint(c.constraint);
        // The flexible cases carry a count of 0, which stands for no count and is not passed on.
        if (c.count > 0) grid->SetConstraintCount(c.count);
        grid->SetSpacing({10, 10});
        grid->SetPadding({0, 0, 5, 15});
        auto* rect = engine::ui::RectOf(grid->gameObject());
        h().Step();
        EXPECT_FLOAT_EQ(rect->sizeDelta().y, c.expected)
            << "constraint " << static_cast<int>(c.constraint) << ", " << c.children << " children";
        // The root is the canvas that MakeMenu created for this round, so destroying it removes
        // the viewport, the content and the items together.
        engine::Destroy(grid->transform()->root()->gameObject());
        h().Step();
    }
}

// Adds nothing of its own, so what the tests see is the behaviour of the base class.
class SpriteTouchable : public kl::InteractableSprite {};

class InteractableSprites : public debugui_test::EngineFixture {};

TEST_F(InteractableSprites, TheColliderFollowsTheSpriteAndSkipsAZeroScale) {
    engine::GameObject* go = engine::GameObject::Create("Sticker");
    go->AddComponent<engine::SpriteRenderer>(SolidSprite(200, 100, "sticker"));  // 2 x 1 units
    auto* collider = go->AddComponent<engine::BoxCollider2D>();
    go->transform()->SetLocalScale({2, 2, 1});
    auto* sprite = go->AddComponent<SpriteTouchable>();
    // The sprite counts as draggable only once its first frame has run, so the same question is
    // asked before and after the step.
    EXPECT_FALSE(sprite->drageable());
    h().Step();
    EXPECT_TRUE(sprite->drageable());
    EXPECT_EQ(sprite->collider(), collider);
    // Local size: the world box undone by the scale.
    EXPECT_EQ(collider->size(), (engine::Vector2{2, 1}));
    // The 2 x 1 sprite under a scale of 2 covers 4 x 2 in the world. Dividing by the scale gives
    // the local 2 x 1, and the collider's own bounds apply the scale again to reach 4.
    EXPECT_EQ(collider->bounds().size().x, 4.f);

    // A zero x scale leaves nothing to divide by, so the collider has to keep its last size
    // instead of taking an infinite or undefined one.
    go->transform()->SetLocalScale({0, 2, 1});
    h().Step();
    EXPECT_EQ(collider->size(), (engine::Vector2{2, 1}));
    // From a scale of 4 the world box is 8 x 4, which again comes back to 2 x 1 locally; the frame
    // at zero scale has left no trace.
    go->transform()->SetLocalScale({4, 4, 1});
    h().Step();
    EXPECT_EQ(collider->size(), (engine::Vector2{2, 1}));
}

TEST_F(InteractableSprites, WithoutRendererOrColliderNothingHappens) {
    engine::GameObject* bare = engine::GameObject::Create("Bare");
    auto* sprite = bare->AddComponent<SpriteTouchable>();
    engine::GameObject* noCollider = engine::GameObject::Create("NoCollider");
    noCollider->AddComponent<engine::SpriteRenderer>(SolidSprite(10, 10, "s"));
    auto* other = noCollider->AddComponent<SpriteTouchable>();
    // Two frames run so that the frames after the first are covered as well, with the renderer
    // missing on one object and the collider on the other.
    h().Step(2);
    EXPECT_EQ(sprite->collider(), nullptr);
    EXPECT_EQ(other->collider(), nullptr);
    EXPECT_FALSE(log_.HasErrors());
}

}  // namespace
