// Privacy consent: the stored answer, its events, the consent solver, the legal pages and the
// consent popup.

#include <gtest/gtest.h>

#include <thread>

#include "EngagementTestSupport.h"
#include "engagement/PrivacyConsentPopup.h"
#include "engagement/PrivacyPolicy.h"
#include "engagement/PrivacyPolicyAnalytics.h"
#include "frame/ArgumentException.h"
#include "platform/engine/Application.h"
#include "platform/engine/Log.h"
#include "platform/engine/input/EventSystem.h"
#include "platform/engine/input/PointerDriver.h"

namespace {

using engagement_test::MemoryObjectStore;
using engagement_test::RecordingAnalytics;
using kl::AnalyticsParameter;
using kl::UserConsentState;

// Follows a player's consent from the text stored under this key through PrivacyPolicy to the
// change signal, the analytics events and the legal pages. Make() builds a policy over the
// fixture's shared store, so an answer given in one policy is known to the next unless the test
// clears it. Without a stored answer, Initialize() asks the solver, if there is one, and
// Initialized() stays false until the promise settles or the wait runs out; h.Step() pumps the
// frames that deliver this. The popup tests use the real popup as solver and answer it with
// simulated taps.
constexpr const char* KEY = "_KL_PrivacyPolicyConsentState";

// Keeps the addresses in the order they were requested, so no browser is needed.
class RecordingPages : public kl::IWebRequests {
public:
    void OpenURL(const std::string& address) override { opened.push_back(address); }
    std::vector<std::string> opened;
};

// Answers when the test settles its promise.
class TestSolver : public kl::IUserConsentSolver {
public:
    // The returned promise shares its state with the member, so a test that settles the member
    // settles what the policy is waiting for.
    async::Promise<void> SolveConsent() override {
        ++asked;
        return promise;
    }
    async::Promise<void> promise;
    // Lets a test prove that the solver was asked once, or not at all when an answer is already
    // stored.
    int asked = 0;
};

class Consent : public ::testing::Test {
protected:
    std::shared_ptr<kl::PrivacyPolicy> Make(std::shared_ptr<kl::IUserConsentSolver> solver = nullptr) {
        auto policy = std::make_shared<kl::PrivacyPolicy>(std::move(solver), store,
                                                          std::make_shared<kl::PrivacyPolicyAnalytics>(analytics), pages);
        // Subscribed after construction, so an answer read by the constructor doesn't appear in
        // changes. The callback uses the fixture, which must outlive the policy's signals.
        policy->ConsentChanged().Subscribe([this](bool consented) { changes.push_back(consented); });
        return policy;
    }

    engine::LogCapture log;
    engine::testing::HeadlessEngine h;
    std::shared_ptr<MemoryObjectStore> store = std::make_shared<MemoryObjectStore>();
    std::shared_ptr<RecordingAnalytics> analytics = std::make_shared<RecordingAnalytics>();
    std::shared_ptr<RecordingPages> pages = std::make_shared<RecordingPages>();
    std::shared_ptr<TestSolver> solver = std::make_shared<TestSolver>();
    std::vector<bool> changes;
};

TEST_F(Consent, AFreshInstallWithoutSolverIsReadyAndHasNotConsented) {
    auto policy = Make();
    policy->Initialize();
    EXPECT_TRUE(policy->Initialized());
    EXPECT_FALSE(policy->HasConsented());
    // Merely starting up must not write an answer the player never gave.
    EXPECT_TRUE(store->texts.empty());
}

TEST_F(Consent, EveryAnswerIsStoredReportedAndPassedOn) {
    auto policy = Make();
    policy->Initialize();
    struct Step {
        bool agree;
        const char* stored;
        std::vector<AnalyticsParameter> parameters;
    };
    // The first step has no previous_status because nothing was answered before. The third repeats
    // Declined and is still stored, reported and passed on like a new answer.
    const Step steps[] = {
        {true, R"("Accepted")", {AnalyticsParameter("new_status", 1.0)}},
        {false, R"("Declined")", {AnalyticsParameter("new_status", 0.0), AnalyticsParameter("previous_status", 1.0)}},
        {false, R"("Declined")", {AnalyticsParameter("new_status", 0.0), AnalyticsParameter("previous_status", 0.0)}},
    };
    for (const Step& step : steps) {
        // Events are cleared per step so that the size of 1 below counts this answer only, while
        // changes keeps growing over the three steps.
        analytics->events.clear();
        policy->SetConsent(step.agree);
        EXPECT_EQ(policy->HasConsented(), step.agree);
        EXPECT_EQ(store->texts.at(KEY), step.stored);
        ASSERT_EQ(analytics->events.size(), 1u);
        EXPECT_EQ(analytics->events[0].name, "kl_privacy_consent_changed");
        EXPECT_EQ(analytics->events[0].parameters, step.parameters) << step.stored;
    }
    EXPECT_EQ(changes, (std::vector<bool>{true, false, false}));
    EXPECT_TRUE(log.Contains("Consent changed. Previous: NotAnswered New: Accepted"));
    EXPECT_TRUE(log.Contains("Consent changed. Previous: Accepted New: Declined"));
}

TEST_F(Consent, TheStoredAnswerIsKnownFromCreationOn) {
    // The store holds JSON, so the answer is a string with its own quotation marks.
    store->texts[KEY] = R"("Accepted")";
    auto policy = Make(solver);
    EXPECT_TRUE(policy->HasConsented());
    policy->Initialize();
    EXPECT_TRUE(policy->Initialized());
    // A known answer makes the solver unnecessary, and start-up finishes without a frame.
    EXPECT_EQ(solver->asked, 0);

    // A restored save brings another answer: the readers hear of it.
    store->texts[KEY] = R"("Declined")";
    // Initialize() reads the store again after a Shutdown(). Going from Accepted to Declined
    // signals one change; the first start, which found the answer already known, signalled none.
    policy->Shutdown();
    policy->Initialize();
    EXPECT_FALSE(policy->HasConsented());
    EXPECT_EQ(changes, (std::vector<bool>{false}));
}

TEST_F(Consent, AnUnreadableStoredAnswerIsNotAnswered) {
    // The first text is not JSON at all. The others parse, but as an unknown name, a number and an
    // object, so the value has to be checked as well as the syntax.
    for (const char* text : {"garbage", R"("Maybe")", "7", "{}"}) {
        store->texts[KEY] = text;
        log.Clear();
        std::shared_ptr<kl::PrivacyPolicy> policy;
        ASSERT_NO_THROW(policy = Make());
        ASSERT_NO_THROW(policy->Initialize());
        EXPECT_EQ(policy->ConsentState(), UserConsentState::NotAnswered) << text;
        EXPECT_TRUE(policy->Initialized()) << text;
        EXPECT_TRUE(log.HasErrors()) << text;
    }
}

TEST_F(Consent, TheSolverHoldsStartUpUntilItSettles) {
    struct Case {
        const char* name;
        std::function<void(TestSolver&)> settle;
        const char* errorLine;
    };
    // The rejected case must stay last: the log isn't cleared between rounds, and its error would
    // make HasErrors() true for a resolved case after it.
    const Case cases[] = {
        {"resolved", [](TestSolver& s) { s.promise.Resolve(); }, nullptr},
        {"rejected", [](TestSolver& s) { s.promise.Reject(std::runtime_error("dialog closed")); }, "dialog closed"},
    };
    for (const Case& c : cases) {
        // A promise settles once, so each case needs a solver of its own.
        solver = std::make_shared<TestSolver>();
        auto policy = Make(solver);
        policy->Initialize();
        EXPECT_EQ(solver->asked, 1) << c.name;
        // Passing frames alone must not end the wait.
        h.Step(10);
        EXPECT_FALSE(policy->Initialized()) << c.name;
        c.settle(*solver);
        h.Step();
        EXPECT_TRUE(policy->Initialized()) << c.name;
        EXPECT_EQ(log.HasErrors(), c.errorLine != nullptr) << c.name;
        if (c.errorLine) {
            EXPECT_TRUE(log.Contains(c.errorLine)) << c.name;
        }
    }
}

TEST_F(Consent, ASolverThatNeverSettlesIsWaitedForAMinuteOnly) {
    auto policy = Make(solver);
    policy->Initialize();
    // Taking 60 frames to a second, 59 * 60 = 3540 frames stop one second short of the limit, and
    // the next 120 reach 61 s.
    h.Step(59 * 60);
    EXPECT_FALSE(policy->Initialized());
    h.Step(2 * 60);
    EXPECT_TRUE(policy->Initialized());
    EXPECT_TRUE(log.Contains("[PrivacyPolicy] The consent solver did not answer in time"));
    // The player answers later: recorded and passed on as any answer.
    policy->SetConsent(true);
    // The wait is already over, so this late settle must neither signal a second change nor
    // disturb the finished start-up.
    solver->promise.Resolve();
    h.Step();
    EXPECT_EQ(changes, (std::vector<bool>{true}));
    EXPECT_TRUE(policy->Initialized());
}

TEST_F(Consent, ASettleAfterShutdownIsIgnored) {
    auto policy = Make(solver);
    policy->Initialize();
    policy->Shutdown();
    solver->promise.Resolve();
    // 4000 frames are more than the 3600 of the one-minute limit, so this shows that Shutdown()
    // drops the time limit as well as the promise.
    h.Step(4000);
    EXPECT_FALSE(policy->Initialized());
}

TEST(ConsentThreads, ASolverSettlingOnAnotherThreadIsHandledOnTheMainThread) {
    engine::testing::HeadlessEngine h;
    auto solver = std::make_shared<TestSolver>();
    auto policy = std::make_shared<kl::PrivacyPolicy>(
        solver, std::make_shared<MemoryObjectStore>(),
        std::make_shared<kl::PrivacyPolicyAnalytics>(std::make_shared<RecordingAnalytics>()), std::make_shared<RecordingPages>());
    policy->Initialize();
    std::thread settler([&] { solver->promise.Resolve(); });
    // Once joined, the promise has certainly been settled. Initialized() is nevertheless false
    // until the next Step(), because the policy handles the result on the main thread.
    settler.join();
    EXPECT_FALSE(policy->Initialized());
    h.Step();
    EXPECT_TRUE(policy->Initialized());
}

TEST_F(Consent, PagesCarryTheEncodedAppAndLanguage) {
    // The space, & and = would break up the query if they were added raw. Encoded they become %20,
    // %26 and %3D, so the whole identifier remains one value of app.
    engine::Application::SetIdentifier("com.kelvo.sticker album&x=1");
    engine::Application::SetSystemLanguage(engine::SystemLanguage::Portuguese);
    auto policy = Make();
    policy->OpenPrivacyPolicy();
    policy->OpenTermsOfService();
    EXPECT_EQ(pages->opened,
              (std::vector<std::string>{
                  "https://www.kelvo.example/privacy-policy?app=com.kelvo.sticker%20album%26x%3D1&locale=Portuguese",
                  "https://www.kelvo.example/terms-of-service?app=com.kelvo.sticker%20album%26x%3D1&locale=Portuguese"}));
    EXPECT_EQ(analytics->EventNames(), (std::vector<std::string>{"kl_opened_pp", "kl_opened_tos"}));
    EXPECT_TRUE(analytics->events[0].parameters.empty());
}

TEST_F(Consent, MissingCollaboratorsAreRefused) {
    auto privacyAnalytics = std::make_shared<kl::PrivacyPolicyAnalytics>(analytics);
    struct Case {
        std::function<void()> make;
        const char* name;
    };
    // Each entry leaves out one required collaborator. The solver is null in the first three and
    // is not complained about, since a policy may run without one.
    const Case cases[] = {
        {[&] { kl::PrivacyPolicy(nullptr, nullptr, privacyAnalytics, pages); }, "serializer"},
        {[&] { kl::PrivacyPolicy(nullptr, store, nullptr, pages); }, "analytics"},
        {[&] { kl::PrivacyPolicy(nullptr, store, privacyAnalytics, nullptr); }, "webUtils"},
        {[&] { kl::PrivacyPolicyAnalytics(nullptr); }, "analytics"},
    };
    for (const Case& c : cases) {
        try {
            c.make();
            // Reached only if the constructor accepted the null.
            ADD_FAILURE() << c.name;
        } catch (const kl::ArgumentNullException& e) {
            EXPECT_EQ(e.ParamName(), c.name);
        }
    }
    // NotAnswered is allowed as the previous state, as the first answer shows, but not as the new
    // one: an answer can't be taken back to unanswered.
    EXPECT_THROW(privacyAnalytics->LogPrivacyConsentChanged(UserConsentState::Accepted, UserConsentState::NotAnswered),
                 kl::ArgumentException);
}

class ConsentPopup : public Consent {
protected:
    // Taps are routed through an event system. The engine member belongs to the base class and
    // therefore already exists here.
    ConsentPopup() { engine::EventSystem::Ensure(); }

    std::shared_ptr<kl::PrivacyPolicy> StartWithPopup() {
        // The policy needs its solver on construction and the solver needs the policy, so the
        // solver gets a function that looks up current later. For this reason current must be
        // assigned before Initialize() asks for consent.
        auto policy = Make(std::make_shared<kl::PopupConsentSolver>([this] { return current.get(); }));
        current = policy;
        policy->Initialize();
        h.Step();
        return policy;
    }

    engine::GameObject* Popup() {
        // An instance made from a template carries the template's name followed by "(Clone)".
        return engine::GameObject::Find(std::string(kl::PrivacyConsentPopup::TEMPLATE_NAME) + "(Clone)");
    }

    void Tap(const char* button) {
        auto* popup = Popup();
        // ASSERT leaves only this helper, not the test that called it; the checks after the tap
        // still run.
        ASSERT_NE(popup, nullptr) << button;
        pointer.Tap(engine::testing::ScreenPointOf(popup->transform()->Find(std::string("Panel/") + button)->gameObject()));
        h.Step();
    }

    engine::testing::PointerDriver pointer{h};
    std::shared_ptr<kl::PrivacyPolicy> current;
};

TEST_F(ConsentPopup, TheAnswerGivenInThePopupIsRecordedAndEndsTheWait) {
    for (bool accept : {true, false}) {
        // Without this the second round would find Accepted in the store and show no popup.
        store->texts.clear();
        auto policy = StartWithPopup();
        EXPECT_FALSE(policy->Initialized());
        Tap("PrivacyPolicy");
        Tap("TermsOfService");
        // The list of pages isn't cleared, and each round opens two: 2 after the first, 4 after
        // the second. Opening a page must leave the popup standing for the answer that follows.
        EXPECT_EQ(pages->opened.size(), accept ? 2u : 4u);
        Tap(accept ? "Accept" : "Decline");
        EXPECT_TRUE(policy->Initialized()) << accept;
        EXPECT_EQ(policy->HasConsented(), accept);
        EXPECT_EQ(Popup(), nullptr);
    }
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
}

TEST_F(ConsentPopup, APopupGoneWithoutAnAnswerLetsStartUpGoOn) {
    auto policy = StartWithPopup();
    // Destroying the popup directly stands for any way it can vanish unanswered. The solver has to
    // settle even then, or start-up would hang until the time limit.
    engine::DestroyImmediate(Popup());
    h.Step();
    EXPECT_TRUE(policy->Initialized());
    // Closing without an answer must not be counted as a refusal.
    EXPECT_EQ(policy->ConsentState(), UserConsentState::NotAnswered);
    EXPECT_TRUE(log.Contains("The consent popup closed without an answer."));
}

}  // namespace
