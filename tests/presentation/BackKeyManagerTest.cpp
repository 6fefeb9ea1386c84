// The back-key stack: last in first out, the default action and its warnings, deregistering,
// switching the handling off, and the singleton's life across a reset of the hub.

#include <string>
#include <vector>

#include "platform/engine/SceneManager.h"
#include "presentation/KLBackKeyManager.h"
#include "presentation/ScreensTestSupport.h"

namespace {

using kl::KLBackKeyManager;

// Presses the back key on the headless engine and checks which registered action runs. Actions
// append a name to a journal, so its contents show what ran and in which order, while the captured
// log shows which of the two messages here were written. Registration goes through static
// functions that act on one shared manager, which survives scene loads and is destroyed when the
// hub shuts down.
constexpr const char* EMPTY = "KLBackKeyManager: No registered actions";
constexpr const char* NO_DEFAULT = "KLBackKeyManager: no defaultBackKeyAction registered";

class BackKey : public screens_test::ScreensFixture {
protected:
    BackKey() { h().Step(); }

    // Runs two steps after the key, so the action has taken effect when the caller looks at the
    // journal.
    void Press() {
        h().PressBackKey();
        h().Step(2);
    }
    // The action holds a pointer to this fixture and must not be run after it is gone. The text is
    // copied, so the argument may be a temporary.
    KLBackKeyManager::BackAction Note(std::string what) {
        return [this, what] { journal.push_back(what); };
    }

    std::vector<std::string> journal;
};

TEST_F(BackKey, ThePressesRunTheStackFromTheTopThenTheDefault) {
    KLBackKeyManager::RegisterBackKeyEvent(Note("A"));
    KLBackKeyManager::RegisterBackKeyEvent(Note("B"));
    KLBackKeyManager::SetDefaultAction(Note("default"), true);
    Press();
    EXPECT_EQ(journal, (std::vector<std::string>{"B"}));
    Press();
    EXPECT_EQ(journal, (std::vector<std::string>{"B", "A"}));
    // Taking the last entry off an occupied stack is not reported. The next press finds the stack
    // empty and logs that, even though a default then runs.
    EXPECT_EQ(log_.Count(EMPTY), 0);
    Press();
    EXPECT_EQ(journal, (std::vector<std::string>{"B", "A", "default"}));
    EXPECT_EQ(log_.Count(EMPTY), 1);
    EXPECT_EQ(log_.Count(NO_DEFAULT), 0);
    Press();
    EXPECT_EQ(journal.size(), 4u) << "the default stays";
}

TEST_F(BackKey, AnAbsentEntryOrADisabledDefaultFallsToTheDefaultRule) {
    struct Case {
        bool haveDefault;
        bool allowDefault;
        bool runsDefault;
    };
    // The default runs only if it is both set and allowed. Lacking either gives the same message,
    // so a default that is set but disallowed is also reported as not registered.
    for (const Case& c : {Case{true, true, true}, Case{true, false, false}, Case{false, true, false}}) {
        journal.clear();
        log_.Clear();
        KLBackKeyManager::SetDefaultAction(c.haveDefault ? Note("default") : nullptr, c.allowDefault);
        // An empty action still takes a place on the stack. The press removes it and falls back to
        // the default rule, without the message about an empty stack.
        KLBackKeyManager::RegisterBackKeyEvent(nullptr);
        Press();
        EXPECT_EQ(journal.size(), c.runsDefault ? 1u : 0u) << c.haveDefault << c.allowDefault;
        EXPECT_EQ(log_.Count(EMPTY), 0) << "the stack was not empty";
        EXPECT_EQ(log_.Count(NO_DEFAULT), c.runsDefault ? 0 : 1) << c.haveDefault << c.allowDefault;
        EXPECT_EQ(KLBackKeyManager::Instance()->contextStackSize(), 0);
    }
    KLBackKeyManager::SetDefaultAction(Note("default"), true);
    // Switching the default off keeps the stored action: it runs again below without being set a
    // second time.
    KLBackKeyManager::EnableDefaultAction(false);
    Press();
    EXPECT_TRUE(journal.empty());
    KLBackKeyManager::EnableDefaultAction(true);
    Press();
    EXPECT_EQ(journal, (std::vector<std::string>{"default"}));
}

TEST_F(BackKey, DeregisteringTakesTheTopOffWithoutRunningAnything) {
    KLBackKeyManager::RegisterBackKeyEvent(Note("A"));
    KLBackKeyManager::RegisterBackKeyEvent(Note("B"));
    KLBackKeyManager::DeRegisterBackKeyEvent();
    Press();
    EXPECT_EQ(journal, (std::vector<std::string>{"A"}));

    // The first call took B and the press ran A, so the stack is empty now. Deregistering then
    // logs both messages while no default is set; with one set, just the empty-stack count rises,
    // from 1 to 2.
    KLBackKeyManager::DeRegisterBackKeyEvent();
    EXPECT_EQ(log_.Count(EMPTY), 1);
    EXPECT_EQ(log_.Count(NO_DEFAULT), 1);
    KLBackKeyManager::SetDefaultAction(Note("default"), true);
    KLBackKeyManager::DeRegisterBackKeyEvent();
    EXPECT_EQ(log_.Count(EMPTY), 2);
    EXPECT_EQ(log_.Count(NO_DEFAULT), 1);
    EXPECT_EQ(journal, (std::vector<std::string>{"A"})) << "not even the default runs";
}

TEST_F(BackKey, HandlingOffIgnoresTheKeyAndOnlyTheKeyDownCounts) {
    KLBackKeyManager::RegisterBackKeyEvent(Note("A"));
    KLBackKeyManager::RegisterBackKeyEvent(Note("B"));
    // Entries stay on the stack while handling is off, and the ignored press removes none: B is
    // still on top afterwards.
    KLBackKeyManager::EnableHandleBackKey(false);
    Press();
    EXPECT_TRUE(journal.empty());
    KLBackKeyManager::EnableHandleBackKey(true);
    h().PressBackKey();
    // Ten further steps without a new press must not reach A, which is still waiting below B.
    h().Step(10);
    EXPECT_EQ(journal, (std::vector<std::string>{"B"})) << "one press, one action";
}

TEST_F(BackKey, ItIsKeptAcrossLoadsAndMadeAgainAfterAReset) {
    KLBackKeyManager* first = KLBackKeyManager::Instance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->gameObject()->name(), "KLBackKeyManager");
    EXPECT_TRUE(first->initialized());
    EXPECT_TRUE(first->isHandlingBackKey());
    EXPECT_TRUE(first->useDefaultAction());
    KLBackKeyManager::RegisterBackKeyEvent(Note("A"));
    // Does not keep the manager alive: the reference turns false once the object is destroyed,
    // which is how the shutdown below is observed.
    engine::Ref<KLBackKeyManager> kept = first;
    engine::SceneManager::AddToBuild("Assets/Scenes/Elsewhere.moxel", [] {});
    engine::SceneManager::LoadScene("Elsewhere");
    h().Step(2);
    ASSERT_TRUE(kept);
    EXPECT_EQ(KLBackKeyManager::Instance(), first);
    Press();
    EXPECT_EQ(journal, (std::vector<std::string>{"A"}));

    kl::KLApp::Shutdown();
    EXPECT_FALSE(kept);
    // Asking for the instance after the shutdown creates a new manager with an empty stack and
    // handling switched on.
    KLBackKeyManager* again = KLBackKeyManager::Instance();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->contextStackSize(), 0);
    EXPECT_TRUE(again->isHandlingBackKey());
}

}  // namespace
