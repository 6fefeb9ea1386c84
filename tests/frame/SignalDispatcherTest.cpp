/*
 * Exercises a typed signal bus and a static service registry. The listeners append a tagged entry
 * to one shared log, so a single vector comparison shows both who was called and in what order.
 * Tests that change the registrations in mid-dispatch do it through a listener's action, which
 * runs inside the dispatch itself. The registry keeps static state, so its test empties it before
 * and after use.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "frame/GameServices.h"
#include "frame/InvalidOperationException.h"
#include "frame/SignalDispatcher.h"

using kl::SignalDispatcher;

namespace {

struct PackOpened : kl::Signal {
    int pack = 0;
};
// Derived from PackOpened so that a test can show that a listener of the base class is not reached
// by a derived signal.
struct SpecialPackOpened : PackOpened {};
struct StickerGlued : kl::Signal {};

// A listener that records its calls and can be told what to do when called.
struct Listener {
    // Keeps the address of the log, not a copy, so the vector has to outlive the listener.
    Listener(std::string name, std::vector<std::string>& calls) : name(std::move(name)), calls(&calls) {}
    void OnPack(const PackOpened& s) {
        // Logged before the action runs, so a listener that throws or removes itself still leaves
        // its entry.
        calls->push_back(name + ":" + std::to_string(s.pack));
        if (action) action();
    }
    void OnSpecial(const SpecialPackOpened&) { calls->push_back(name + ":special"); }
    std::string name;
    std::vector<std::string>* calls;
    std::function<void()> action;
};

class SignalDispatcherFixture : public ::testing::Test {
protected:
    void Dispatch(int pack) {
        PackOpened s;
        s.pack = pack;
        bus.Dispatch(s);
    }
    // Declared ahead of the listeners that point to it; members are destroyed in reverse order, so
    // the log outlives them.
    std::vector<std::string> calls;
    SignalDispatcher bus;
    Listener a{"A", calls}, b{"B", calls}, c{"C", calls}, d{"D", calls};
};

}  // namespace

TEST_F(SignalDispatcherFixture, CallsInRegistrationOrderOnceEach) {
    bus.AddListener(&a, &Listener::OnPack);
    bus.AddListener(&b, &Listener::OnPack);
    bus.AddListener(&c, &Listener::OnPack);
    // The same object and method again: no second entry is made, and A keeps its first place
    // instead of moving to the end.
    bus.AddListener(&a, &Listener::OnPack);
    Dispatch(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"A:1", "B:1", "C:1"}));
}

TEST_F(SignalDispatcherFixture, OnlyTheExactClassIsCalled) {
    bus.AddListener(&a, &Listener::OnPack);
    bus.AddListener(&b, &Listener::OnSpecial);
    SpecialPackOpened special;
    bus.Dispatch(special);
    // Nobody listens for this class, so the dispatch has to pass without effect.
    bus.Dispatch(StickerGlued());
    EXPECT_EQ(calls, (std::vector<std::string>{"B:special"}));
}

TEST_F(SignalDispatcherFixture, RemovalDuringDispatchSkipsAndCompactsAfterwards) {
    bus.AddListener(&a, &Listener::OnPack);
    bus.AddListener(&b, &Listener::OnPack);
    bus.AddListener(&c, &Listener::OnPack);
    // B removes itself while its own call is still running. C:1 is expected all the same, so the
    // removal must not shift the entries that the walk has yet to visit.
    b.action = [&] { bus.RemoveListener(&b, &Listener::OnPack); };
    Dispatch(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"A:1", "B:1", "C:1"}));
    EXPECT_EQ(bus.ListenerCount<PackOpened>(), 2);
    calls.clear();
    Dispatch(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"A:2", "C:2"}));
}

TEST_F(SignalDispatcherFixture, ListenerAddedDuringDispatchIsCalledInIt) {
    bus.AddListener(&a, &Listener::OnPack);
    bus.AddListener(&b, &Listener::OnPack);
    // The list grows while the walk stands on its first entry. D goes to the end and is reached
    // after B in the same walk.
    a.action = [&] { bus.AddListener(&d, &Listener::OnPack); };
    Dispatch(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"A:1", "B:1", "D:1"}));
}

TEST_F(SignalDispatcherFixture, NestedDispatchOfTheSameClassKeepsTheOuterWalk) {
    bus.AddListener(&a, &Listener::OnPack);
    bus.AddListener(&b, &Listener::OnPack);
    bus.AddListener(&c, &Listener::OnPack);
    bool first = true;
    // The order is A:1, B:1, then the inner dispatch with A:2, B:2, C:2, then C:1 from the outer
    // one. A removes itself during the inner walk. If the inner dispatch compacted the list as it
    // ended, C would slide from index 2 to index 1 and the outer walk would miss it.
    b.action = [&] {
        if (!first) return;
        first = false;
        a.action = [&] { bus.RemoveListener(&a, &Listener::OnPack); };
        Dispatch(2);
    };
    Dispatch(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"A:1", "B:1", "A:2", "B:2", "C:2", "C:1"}));
    calls.clear();
    Dispatch(3);
    EXPECT_EQ(calls, (std::vector<std::string>{"B:3", "C:3"}));
}

TEST_F(SignalDispatcherFixture, ThrowingListenerEndsTheDispatchButLeavesTheBusUsable) {
    bus.AddListener(&a, &Listener::OnPack);
    bus.AddListener(&b, &Listener::OnPack);
    bus.AddListener(&c, &Listener::OnPack);
    // Leaves a removal pending at the moment B's exception unwinds the dispatch.
    a.action = [&] { bus.RemoveListener(&c, &Listener::OnPack); };
    b.action = [] { throw std::runtime_error("listener failed"); };
    EXPECT_THROW(Dispatch(1), std::runtime_error);
    EXPECT_EQ(calls, (std::vector<std::string>{"A:1", "B:1"}));
    // The busy mark was cleared and the removal compacted.
    EXPECT_EQ(bus.ListenerCount<PackOpened>(), 2);
    b.action = nullptr;
    // B is removed ahead of its turn, so it is skipped in the running dispatch and the count falls
    // from 2 to 1 afterwards.
    a.action = [&] { bus.RemoveListener(&b, &Listener::OnPack); };
    calls.clear();
    Dispatch(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"A:2"}));
    EXPECT_EQ(bus.ListenerCount<PackOpened>(), 1);
}

TEST_F(SignalDispatcherFixture, ClearDuringDispatchStopsTheRestAndRemovingUnknownsDoesNothing) {
    // Nothing is registered yet; removing an unknown listener must be harmless.
    bus.RemoveListener(&a, &Listener::OnPack);
    bus.AddListener(&a, &Listener::OnPack);
    bus.AddListener(&b, &Listener::OnPack);
    a.action = [&] { bus.Clear(); };
    Dispatch(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"A:1"}));
    EXPECT_EQ(bus.ListenerCount<PackOpened>(), 0);
}

TEST_F(SignalDispatcherFixture, FreeCallablesAreRemovedByToken) {
    int called = 0;
    // A lambda has no object and method pair to name it by, so the token is the handle for
    // removing it.
    auto token = bus.AddListener<PackOpened>([&](const PackOpened&) { ++called; });
    bus.AddListener<PackOpened>([&](const PackOpened&) { called += 10; });
    Dispatch(1);
    bus.RemoveListener<PackOpened>(token);
    Dispatch(2);
    // The first dispatch adds 1 + 10, the second only 10. Removing the wrong callable would give
    // 12.
    EXPECT_EQ(called, 21);
}

namespace {
struct IScore {
    virtual ~IScore() = default;
    virtual int Value() const = 0;
};
struct Score : IScore {
    explicit Score(int v) : v(v) {}
    int Value() const override { return v; }
    int v;
};
}  // namespace

TEST(GameServices, LatestRegistrationWinsAndMissingServicesAreReported) {
    kl::GameServices::Clear();
    EXPECT_EQ(kl::GameServices::GetService<IScore>(), nullptr);
    try {
        kl::GameServices::RequireService<IScore>();
        // Reached only if nothing was thrown; FAIL also returns from the test.
        FAIL();
    } catch (const kl::InvalidOperationException& e) {
        EXPECT_NE(std::string(e.what()).find("IScore"), std::string::npos);
    }
    kl::GameServices::RegisterService<IScore>(std::make_shared<Score>(1));
    kl::GameServices::RegisterService<IScore>(std::make_shared<Score>(2));
    EXPECT_EQ(kl::GameServices::GetService<IScore>()->Value(), 2);
    // Keyed by the registration type, not the object's own type.
    EXPECT_EQ(kl::GameServices::GetService<Score>(), nullptr);

    Score onStack(3);
    kl::GameServices::RegisterService<IScore>(onStack);
    // Equal addresses show that the caller's own object is served, not a copy.
    EXPECT_EQ(&kl::GameServices::RequireService<IScore>(), &onStack);
    // The registry still refers to onStack, so it is emptied before that object goes out of scope.
    kl::GameServices::Clear();
}
