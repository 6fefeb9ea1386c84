/*
 * Holds the player's consent answer and decides when start-up may go on. The answer is read at
 * construction and again in Initialize, which finishes at once if there is an answer or no solver.
 * Otherwise it starts a timeout and asks the solver, and whichever ends first marks the module
 * initialised. Callbacks carry a token of the run that created them, so those of an earlier run
 * are ignored. SetConsent is the path by which a new answer is stored and announced; the solver's
 * promise carries none.
 */
#include "engagement/PrivacyPolicy.h"

#include "frame/Extensions.h"
#include "frame/KLDebug.h"
#include "frame/KLStopWatch.h"
#include "frame/KLTimer.h"
#include "platform/async/MainThreadDispatcher.h"
#include "platform/engine/Application.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SafeCall.h"

namespace kl {

// Pairs each state with its JSON text; changing a text here would leave answers saved under the
// old one unmatched.
KL_JSON_ENUM(UserConsentState, {{UserConsentState::NotAnswered, "NotAnswered"},
                                {UserConsentState::Declined, "Declined"},
                                {UserConsentState::Accepted, "Accepted"}})

std::string ToString(UserConsentState state) {
    switch (state) {
        case UserConsentState::NotAnswered:
            return "NotAnswered";
        case UserConsentState::Declined:
            return "Declined";
        case UserConsentState::Accepted:
            return "Accepted";
    }
    // Reached for a number outside the enum, which is then shown as digits: 7 gives "7".
    return std::to_string(static_cast<int>(state));
}

PrivacyPolicy::PrivacyPolicy(std::shared_ptr<IUserConsentSolver> userConsentSolver,
                             std::shared_ptr<IKLObjectSerializer> serializer, std::shared_ptr<IPrivacyPolicyAnalytics> analytics,
                             std::shared_ptr<IWebRequests> webRequests)
    : serializer(Extensions::ThrowIfNull(std::move(serializer), "serializer")),
      userConsentSolver(std::move(userConsentSolver)),
      analytics(Extensions::ThrowIfNull(std::move(analytics), "analytics")),
      webRequests(Extensions::ThrowIfNull(std::move(webRequests), "webUtils")) {
    // Done in the body, once the serializer has been checked and stored, because LoadState uses
    // it.
    consentState = LoadState();
}

PrivacyPolicy::~PrivacyPolicy() = default;

UserConsentState PrivacyPolicy::LoadState() {
    // An unreadable stored answer is logged by the store and read as none.
    auto state = serializer->LoadAndDeserialize<UserConsentState>(PRIVACY_POLICY_CONSENT_STATE_KEY);
    switch (state) {
        case UserConsentState::NotAnswered:
        case UserConsentState::Declined:
        case UserConsentState::Accepted:
            return state;
    }
    // A stored number can be cast to a state that has no enumerator; treating it as unanswered
    // lets the player be asked again.
    Extensions::LogError(*this, "Stored consent state {0} is unknown; taken as not answered.", static_cast<int>(state));
    return UserConsentState::NotAnswered;
}

void PrivacyPolicy::Initialize() {
    initialized = false;
    // A restored save may hold another answer than the one read at creation.
    const bool consented = HasConsented();
    consentState = LoadState();
    // Raised just when the yes or no result flips. Going from Accepted to Declined raises false,
    // but from Declined to NotAnswered raises nothing, as both mean no consent.
    if (HasConsented() != consented) consentChanged_.Raise(HasConsented());

    if (consentState != UserConsentState::NotAnswered || !userConsentSolver) {
        initialized = true;
        return;
    }
    // Renewing ends the tokens of an earlier run, so its late timeout or solver answer cannot mark
    // this run as finished.
    run_.Renew();
    auto run = run_.Token();
    solverTimeout_ = KLTimer::RunWithDelay(
        SOLVER_TIMEOUT_SECONDS,
        [this, run] {
            // Does nothing if the run has been replaced or the solver has finished already. The
            // run itself stays alive after a timeout, so a later failure of the solver is still
            // logged.
            if (!run.IsAlive() || initialized) return;
            Extensions::LogWarning(*this, "The consent solver did not answer in time; going on without an answer.");
            initialized = true;
        },
        1);
    async::Promise<void> promise = nullptr;
    try {
        promise = userConsentSolver->SolveConsent();
    } catch (...) {
        // An exception thrown directly by the solver is handled like a rejected promise: logged,
        // and start-up goes on.
        FinishSolving(std::current_exception());
        return;
    }
    // A null promise means there is nothing to wait for.
    if (!promise) {
        FinishSolving(nullptr);
        return;
    }
    // The solver may settle on any thread; its answer is handled on the main thread, by this run only.
    auto finish = [this, run](std::exception_ptr failure) {
        async::MainThreadDispatcher::Enqueue([this, run, failure] {
            // The token is tested when the queued call runs, not when the promise settles, because
            // Shutdown may come in between.
            if (run.IsAlive()) FinishSolving(failure);
        });
    };
    promise.Then([finish] { finish(nullptr); }, [finish](const std::exception_ptr& failure) { finish(failure); });
}

// Ends the wait on success and failure alike, so a failing solver cannot block start-up. It leaves
// the consent state as it is.
void PrivacyPolicy::FinishSolving(const std::exception_ptr& failure) {
    if (failure) KLDebug::LogError(engine::ExceptionText(failure));
    if (solverTimeout_ && solverTimeout_->IsActive()) solverTimeout_->Stop();
    solverTimeout_.reset();
    initialized = true;
}

void PrivacyPolicy::Shutdown() {
    initialized = false;
    // Cuts off a solver still at work, whose completion would otherwise set initialized again
    // after the shutdown.
    run_.Renew();
    if (solverTimeout_ && solverTimeout_->IsActive()) solverTimeout_->Stop();
    solverTimeout_.reset();
}

// State and store are updated before analytics and listeners are told, so both see the new answer.
// The event is raised on each call, even if the same answer is given twice.
void PrivacyPolicy::SetConsent(bool agree) {
    const UserConsentState previous = consentState;
    consentState = agree ? UserConsentState::Accepted : UserConsentState::Declined;
    serializer->SerializeAndSave(PRIVACY_POLICY_CONSENT_STATE_KEY, consentState);
    KLDebug::Log(
        Extensions::FormatInvariant("Consent changed. Previous: {0} New: {1}", ToString(previous), ToString(consentState)));
    engine::SafeCall("PrivacyPolicy", "LogPrivacyConsentChanged",
                     [&] { analytics->LogPrivacyConsentChanged(previous, consentState); });
    consentChanged_.Raise(HasConsented());
}

std::string PrivacyPolicy::PageAddress(const char* format) {
    return WebRequests::FormatPath(format, engine::Application::identifier(),
                                   engine::ToString(engine::Application::systemLanguage()));
}

void PrivacyPolicy::OpenPrivacyPolicy() {
    webRequests->OpenURL(PageAddress(PRIVACY_POLICY_URL));
    analytics->LogPrivacyPolicyOpened();
}

void PrivacyPolicy::OpenTermsOfService() {
    webRequests->OpenURL(PageAddress(TERMS_OF_SERVICE_URL));
    analytics->LogTermsOfServiceOpened();
}

}  // namespace kl
