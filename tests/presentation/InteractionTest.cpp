// Single-touch interactions: handing them out, the tap rule, the watch routine's order, and the
// in-course flag that must never stay set.

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "frame/InvalidOperationException.h"
#include "platform/engine/input/PointerDriver.h"
#include "platform/engine/ui/Screen.h"
#include "presentation/DebugUiTestSupport.h"
#include "presentation/Interaction.h"

namespace {

using kl::Interaction;
using kl::InteractionType;
using kl::KLInteractionLib;

// Drives a pointer through presses, moves and releases and checks how touch interactions are
// handed out, watched and ended. A watch runs on a host component, which is all this empty class
// is for, and goes on frame by frame until the pointer is released or the host stops. While it
// runs, the static flag singleInteractionInCourse keeps further interactions from being handed
// out. Much of the file therefore makes sure that the flag is cleared however a watch ends.
class Host : public engine::Behaviour {};

class Interactions : public debugui_test::EngineFixture {
protected:
    // The base class has already built the engine when this initializer runs, so the pointer
    // driver can take it.
    Interactions() : pointer_(h()) {
        // 1 % of the screen is a whole number of pixels on both axes.
        engine::Screen::SetResolution(1000, 2000);
        host_ = engine::GameObject::Create("Host")->AddComponent<Host>();
        h().Step();
    }

    // Pointer down at `from`, a watch started, moved to `to`, released there.
    std::shared_ptr<Interaction> Gesture(engine::Vector2 from, engine::Vector2 to,
                                         InteractionType type = InteractionType::touch) {
        pointer_.Press(from);
        // The press has to pass through a frame before the library can see a touch to hand out.
        h().Step();
        // The library hands out touches only, so an interaction of another type is constructed
        // directly.
        std::shared_ptr<Interaction> interaction =
            type == InteractionType::touch ? KLInteractionLib::GetSingleTouchInteraction() : std::make_shared<Interaction>(type);
        if (!interaction) return nullptr;
        interaction->MonitorTouch(host_, nullptr, nullptr);
        pointer_.MoveTo(to);
        h().Step();
        pointer_.Release(to);
        // The extra frames let the watch see the release and finish, so the next gesture starts
        // with the flag cleared.
        h().Step();
        h().Step();
        return interaction;
    }

    engine::testing::PointerDriver pointer_;
    Host* host_ = nullptr;
};

TEST_F(Interactions, ATapMovesLessThanOnePercentOnBothAxes) {
    struct Case {
        engine::Vector2 move;
        bool tap;
    };
    const engine::Vector2 from{500, 1000};
    // On a screen of 1000 by 2000, one percent is 10 pixels across and 20 down. A move of (5, 18)
    // stays below both, while 10 or 20 exactly is already too far. The sign does not matter, and
    // one axis over the limit is enough to lose the tap.
    for (const Case& c : {Case{{5, 18}, true}, Case{{0, 0}, true}, Case{{-9, -19}, true}, Case{{10, 0}, false},
                          Case{{0, 20}, false}, Case{{-10, 0}, false}, Case{{300, 300}, false}}) {
        for (InteractionType type : {InteractionType::touch, InteractionType::click}) {
            std::shared_ptr<Interaction> i = Gesture(from, from + c.move, type);
            ASSERT_NE(i, nullptr);
            EXPECT_EQ(i->initialPosition(), from);
            EXPECT_EQ(i->position(), from + c.move);
            EXPECT_EQ(i->tap(), c.tap) << c.move.x << "," << c.move.y << " type " << static_cast<int>(type);
        }
    }
}

TEST_F(Interactions, OnlyOneIsHandedOutWhileItIsWatched) {
    EXPECT_EQ(KLInteractionLib::GetSingleTouchInteraction(), nullptr);  // no touch
    pointer_.Press({100, 100});
    h().Step();
    std::shared_ptr<Interaction> first = KLInteractionLib::GetSingleTouchInteraction();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->type, InteractionType::touch);
    EXPECT_EQ(first->position(), (engine::Vector2{100, 100}));
    EXPECT_FLOAT_EQ(first->tapThreshold, 0.01f);
    first->MonitorTouch(host_, nullptr, nullptr);
    // The flag is set within the MonitorTouch call, without waiting for a frame. Otherwise a
    // second caller in the same frame could get an interaction too.
    EXPECT_TRUE(KLInteractionLib::singleInteractionInCourse);
    EXPECT_EQ(KLInteractionLib::GetSingleTouchInteraction(), nullptr);
    h().Step(3);
    EXPECT_EQ(KLInteractionLib::GetSingleTouchInteraction(), nullptr);
    pointer_.Release({100, 100});
    h().Step(2);
    EXPECT_FALSE(KLInteractionLib::singleInteractionInCourse);
    pointer_.Press({200, 200});
    h().Step();
    EXPECT_NE(KLInteractionLib::GetSingleTouchInteraction(), nullptr);
}

TEST_F(Interactions, TheWatchCallsBackEveryFrameAndSumsTheFrameTimes) {
    pointer_.Press({100, 100});
    h().Step();
    auto i = KLInteractionLib::GetSingleTouchInteraction();
    std::vector<engine::Vector2> moves;
    int ends = 0;
    i->MonitorTouch(
        host_, [&](Interaction& x) { moves.push_back(x.position()); }, [&](Interaction&) { ++ends; });
    for (float x : {110.f, 120.f, 130.f}) {
        pointer_.MoveTo({x, 100});
        h().Step(1, 0.05);
    }
    pointer_.Release({130, 100});
    h().Step(1, 0.05);
    // The starting position is reported before the first move, and the release frame reports none;
    // it calls the end callback instead.
    EXPECT_EQ(moves, (std::vector<engine::Vector2>{{100, 100}, {110, 100}, {120, 100}, {130, 100}}));
    EXPECT_EQ(ends, 1);
    // Four frames of 0.05 s, the release frame included, add up to 0.2.
    EXPECT_NEAR(i->duration(), 0.2f, 1e-5);
}

TEST_F(Interactions, ATouchWatchEndsBeforeReleasingTheFlagAndAMouseWatchAfter) {
    struct Case {
        InteractionType type;
        bool flagDuringEnd;
    };
    for (const Case& c : {Case{InteractionType::touch, true}, Case{InteractionType::click, false}}) {
        pointer_.Press({100, 100});
        h().Step();
        auto i = c.type == InteractionType::touch ? KLInteractionLib::GetSingleTouchInteraction()
                                                  : std::make_shared<Interaction>(c.type);
        ASSERT_NE(i, nullptr);
        // An empty value means that the end callback never ran, which a plain false could not tell
        // apart from a cleared flag.
        std::optional<bool> flagDuringEnd;
        i->MonitorTouch(host_, nullptr, [&](Interaction&) { flagDuringEnd = KLInteractionLib::singleInteractionInCourse; });
        pointer_.Release({100, 100});
        h().Step(2);
        ASSERT_TRUE(flagDuringEnd.has_value());
        EXPECT_EQ(*flagDuringEnd, c.flagDuringEnd);
        EXPECT_FALSE(KLInteractionLib::singleInteractionInCourse);
    }
}

TEST_F(Interactions, TheFlagIsReleasedWhenTheWatchStopsForAnyReason) {
    struct Case {
        const char* what;
        std::function<void(Host*)> stop;
        bool throwInMove;
    };
    // Each way of stopping is tried while the pointer is still down, so the flag cannot be cleared
    // by an ordinary release.
    const std::vector<Case> cases = {
        {"host deactivated", [](Host* host) { host->gameObject()->SetActive(false); }, false},
        {"host destroyed", [](Host* host) { engine::Destroy(host->gameObject()); }, false},
        {"host component destroyed", [](Host* host) { engine::Destroy(host); }, false},
        {"moved callback throws", [](Host*) {}, true},
    };
    for (const Case& c : cases) {
        // Each round gets its own host, because most of the cases destroy or disable it.
        Host* host = engine::GameObject::Create("WatchHost")->AddComponent<Host>();
        pointer_.Press({100, 100});
        h().Step();
        auto i = KLInteractionLib::GetSingleTouchInteraction();
        ASSERT_NE(i, nullptr) << c.what;
        int moves = 0;
        i->MonitorTouch(
            host,
            [&](Interaction&) {
                // The first call succeeds and the second throws, so the watch is already under way
                // when it breaks.
                if (c.throwInMove && ++moves == 2) throw std::runtime_error("moved broke");
            },
            nullptr);
        h().Step();
        c.stop(host);
        h().Step(2);
        EXPECT_FALSE(KLInteractionLib::singleInteractionInCourse) << c.what;
        EXPECT_NE(KLInteractionLib::GetSingleTouchInteraction(), nullptr) << c.what;  // the pointer is still down
        pointer_.Release({100, 100});
        h().Step(2);
    }
}

TEST_F(Interactions, AWatchOnAnInactiveHostLeavesNoFlag) {
    pointer_.Press({100, 100});
    h().Step();
    host_->gameObject()->SetActive(false);
    auto i = KLInteractionLib::GetSingleTouchInteraction();
    i->MonitorTouch(host_, nullptr, nullptr);
    // The watch cannot run on an inactive host, so nothing would clear the flag later. It must be
    // clear as soon as the call returns.
    EXPECT_FALSE(KLInteractionLib::singleInteractionInCourse);
}

TEST_F(Interactions, AnOldWatchThatStopsDoesNotReleaseTheFlagOfALaterOne) {
    Host* oldHost = engine::GameObject::Create("OldHost")->AddComponent<Host>();
    pointer_.Press({100, 100});
    h().Step();
    auto first = KLInteractionLib::GetSingleTouchInteraction();
    first->MonitorTouch(oldHost, nullptr, nullptr);
    // The library would return null here, as the first watch is in course, so the second
    // interaction is made directly.
    auto second = std::make_shared<Interaction>(InteractionType::touch);
    second->MonitorTouch(host_, nullptr, nullptr);
    engine::Destroy(oldHost->gameObject());
    h().Step(2);
    // The flag now belongs to the second watch. If the first one cleared it on stopping, a new
    // interaction could be handed out while the second is still running.
    EXPECT_TRUE(KLInteractionLib::singleInteractionInCourse);
    pointer_.Release({100, 100});
    h().Step(2);
    EXPECT_FALSE(KLInteractionLib::singleInteractionInCourse);
}

TEST_F(Interactions, OnlySharedInteractionsCanBeWatched) {
    // An interaction that no shared_ptr owns could disappear while its watch runs, so MonitorTouch
    // refuses it, and does so before setting the flag.
    Interaction onStack(InteractionType::click);
    EXPECT_THROW(onStack.MonitorTouch(host_, nullptr, nullptr), kl::InvalidOperationException);
    EXPECT_FALSE(KLInteractionLib::singleInteractionInCourse);
}

}  // namespace
