#pragma once
// Asks the player for privacy consent (a game-supplied dialog, handed over in KLArguments). The
// solver records the answer through IPrivacyPolicy::SetConsent and then resolves the promise.
// The promise must settle; start-up waits for it only for a bounded time and then goes on with
// the consent unanswered (a later answer still reaches every reader).

#include "platform/async/Promise.h"

namespace kl {

class IUserConsentSolver {
public:
    virtual ~IUserConsentSolver() = default;
    // Called on the main thread when the stored answer is NotAnswered.
    virtual async::Promise<void> SolveConsent() = 0;
};

}  // namespace kl
