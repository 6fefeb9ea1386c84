// The lifecycle manager: initialisation one module at a time, and the notification passes.

#include <stdexcept>

#include "frame/ArgumentException.h"
#include "hub/HubTestSupport.h"
#include "hub/KLAppLifecycleManager.h"

namespace {

using hub_test::JournalModule;

// Runs a lifecycle manager inside a headless engine with three modules, A, B and C, registered in
// that order and writing to one shared journal. A test starts the initialisation coroutine,
// injects engine events or calls the manager directly, steps frames where the effect needs them,
// then compares the journal with the expected order. Taking the journal also empties it, so each
// comparison covers only what happened since the previous one.
class Lifecycle : public hub_test::HubFixture {
protected:
    Lifecycle() {
        manager = engine::GameObject::Create("Lifecycle")->AddComponent<kl::KLAppLifecycleManager>();
        for (const char* name : {"A", "B", "C"}) {
            modules.push_back(std::make_shared<JournalModule>(name, journal));
            manager->RegisterModule(modules.back(), name);
        }
        // Subscribed before any test starts initialisation, so the opening report of 0 is recorded
        // too.
        manager->ModuleProgressEvent().Subscribe([this](float p) { progress.push_back(p); });
    }

    // Clears only the journal: the progress reports of the start-up stay in place.
    void InitializeAll() {
        manager->StartCoroutine(manager->InitializeModules());
        h().Step(5);
        journal.clear();
    }

    std::vector<std::string> Take() { return std::exchange(journal, {}); }

    kl::KLAppLifecycleManager* manager = nullptr;
    // The modules hold a reference to this vector, so it is emptied in place and the same object
    // keeps receiving their notes.
    std::vector<std::string> journal;
    std::vector<std::shared_ptr<JournalModule>> modules;
    std::vector<float> progress;
};

TEST_F(Lifecycle, InitialisesInOrderAndReportsEachModule) {
    // No frame is stepped: with every module ready, the whole pass runs inside StartCoroutine.
    // Three modules give four reports, 0/3 at the start and then one after each module.
    manager->StartCoroutine(manager->InitializeModules());
    EXPECT_EQ(Take(), (std::vector<std::string>{"A.Initialize", "B.Initialize", "C.Initialize"}));
    EXPECT_EQ(progress, (std::vector<float>{0.f, 1.f / 3, 2.f / 3, 1.f}));
}

TEST_F(Lifecycle, EachNotificationRunsInItsDirection) {
    InitializeAll();
    struct Case {
        const char* what;
        std::function<void()> inject;
        std::vector<std::string> expected;
    };
    // The cases share one manager and run in this order: resume follows pause, focus gained
    // follows focus lost, and quit comes last because modules that were shut down hear nothing
    // more. Pause, focus loss and shutdown go from the last module to the first, the others from
    // first to last.
    std::vector<Case> cases = {
        {"pause", [&] { h().InjectPause(true); }, {"C.Pause", "B.Pause", "A.Pause"}},
        {"resume", [&] { h().InjectPause(false); }, {"A.Resume", "B.Resume", "C.Resume"}},
        {"focus lost", [&] { h().InjectFocus(false); }, {"C.LostFocus", "B.LostFocus", "A.LostFocus"}},
        {"focus gained", [&] { h().InjectFocus(true); }, {"A.GotFocus", "B.GotFocus", "C.GotFocus"}},
        {"force persist", [&] { manager->ForcePersist(); }, {"A.ForcePersist", "B.ForcePersist", "C.ForcePersist"}},
        {"quit", [&] { h().InjectQuit(); }, {"C.Shutdown", "B.Shutdown", "A.Shutdown"}},
    };
    for (auto& c : cases) {
        c.inject();
        h().Step();
        EXPECT_EQ(Take(), c.expected) << c.what;
    }
    EXPECT_TRUE(log_.Contains("KL library components have been shutdown"));
}

TEST_F(Lifecycle, AModuleNotReadyHoldsBackTheOnesAfterIt) {
    modules[1]->ready = false;
    manager->StartCoroutine(manager->InitializeModules());
    h().Step(4);
    EXPECT_EQ(Take(), (std::vector<std::string>{"A.Initialize", "B.Initialize"}));
    // B has been told to initialise but is not counted until it reports ready, so progress stays
    // at one of three.
    EXPECT_EQ(progress.back(), 1.f / 3);
    modules[1]->ready = true;
    h().Step(2);
    EXPECT_EQ(Take(), (std::vector<std::string>{"C.Initialize"}));
    EXPECT_EQ(progress.back(), 1.f);
}

TEST_F(Lifecycle, NotificationsBeforeInitialisationReachNobody) {
    modules[1]->ready = false;
    manager->StartCoroutine(manager->InitializeModules());
    // Drops the Initialize notes of A and B; B is not ready, so C is still waiting its turn.
    Take();
    h().InjectLeave();
    h().Step();
    // Only A and B were told to initialise.
    EXPECT_EQ(Take(), (std::vector<std::string>{"B.LostFocus", "A.LostFocus", "B.Pause", "A.Pause"}));
    h().InjectQuit();
    h().Step();
    EXPECT_EQ(Take(), (std::vector<std::string>{"B.Shutdown", "A.Shutdown"}));
}

TEST_F(Lifecycle, ShutdownReachesEachStartedModuleOnce) {
    InitializeAll();
    manager->ShutdownModules();
    EXPECT_EQ(Take(), (std::vector<std::string>{"C.Shutdown", "B.Shutdown", "A.Shutdown"}));
    // The first call left no started module, so neither this one nor the leave below adds a note.
    manager->ShutdownModules();
    h().InjectLeave();
    h().Step();
    EXPECT_TRUE(Take().empty());
    // A relaunch initialises the same modules again, and they hear notifications again.
    manager->StartCoroutine(manager->InitializeModules());
    h().Step();
    Take();
    manager->ForcePersist();
    EXPECT_EQ(Take().size(), 3u);
}

TEST_F(Lifecycle, AFailingModuleIsNamedAndThePassGoesOn) {
    InitializeAll();
    modules[1]->failPause = true;
    h().InjectPause(true);
    h().Step();
    // B writes its note before it throws, so it is listed; A.Pause after it shows that the pass
    // went on.
    EXPECT_EQ(Take(), (std::vector<std::string>{"C.Pause", "B.Pause", "A.Pause"}));
    EXPECT_TRUE(log_.Contains("[KLAppLifecycleManager] NotifyAppPause of module B failed: pause broke"));
}

TEST_F(Lifecycle, AModuleWhoseInitialisationThrowsCountsAsDoneAndHearsNothing) {
    modules[0]->failInitialize = true;
    manager->StartCoroutine(manager->InitializeModules());
    EXPECT_EQ(Take(), (std::vector<std::string>{"A.Initialize", "B.Initialize", "C.Initialize"}));
    EXPECT_EQ(progress.back(), 1.f);
    EXPECT_TRUE(log_.Contains("Initialize of module A failed: init broke"));
    h().InjectPause(true);
    h().Step();
    // A counted towards the full progress above, yet it is left out of notifications.
    EXPECT_EQ(Take(), (std::vector<std::string>{"C.Pause", "B.Pause"}));
}

TEST_F(Lifecycle, RegistrationIsCheckedAndClosesWhenInitialisationBegins) {
    EXPECT_THROW(
        {
            try {
                manager->RegisterModule(nullptr);
            } catch (const kl::ArgumentNullException& e) {
                EXPECT_EQ(e.ParamName(), "module");
                // Thrown again so that EXPECT_THROW still sees the exception after the parameter
                // name is checked.
                throw;
            }
        },
        kl::ArgumentNullException);
    manager->RegisterModule(modules[0]);
    EXPECT_TRUE(log_.Contains("Module registered twice"));
    EXPECT_EQ(manager->ModuleCount(), 3);
    manager->StartCoroutine(manager->InitializeModules());
    manager->RegisterModule(std::make_shared<JournalModule>("late", journal));
    EXPECT_EQ(manager->ModuleCount(), 3);
    EXPECT_TRUE(log_.Contains("must be registered before their initialisation begins"));
}

TEST_F(Lifecycle, WithNoModulesInitialisationReportsZeroAndEnds) {
    auto* empty = engine::GameObject::Create("Empty")->AddComponent<kl::KLAppLifecycleManager>();
    std::vector<float> reports;
    empty->ModuleProgressEvent().Subscribe([&](float p) { reports.push_back(p); });
    auto run = empty->StartCoroutine(empty->InitializeModules());
    EXPECT_FALSE(run.IsRunning());
    // Only the opening 0 is reported; no closing 1 follows when there is nothing to initialise.
    EXPECT_EQ(reports, (std::vector<float>{0.f}));
}

}  // namespace
