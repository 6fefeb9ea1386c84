/*
 * Hands out a promise for the player's choice and settles it when a button answers. The pending
 * promise and the resolved flag together let one answer through for each request.
 */
#include "data/CloudSaveConflictManualSolver.h"

#include "frame/Extensions.h"
#include "frame/KLException.h"
#include "platform/engine/SafeCall.h"

namespace kl {

async::Promise<CloudSaveConflictResult> CloudSaveConflictManualSolver::RequestSolution(const ISaveFileHeader& local,
                                                                                       const ISaveFileHeader& remote) {
    Extensions::Log(this, "Requesting Solution");
    resolved = false;
    if (HasPendingRequest()) pending.TryReject(KLException(PREVIOUS_REJECTED, KLStatusCode::ERROR_OPERATION));
    pending = async::Promise<CloudSaveConflictResult>();
    // This copy shares its state with pending. It is returned even if an event handler below
    // requests again and replaces pending.
    auto answer = pending;
    ShowSaveInformationRequested.Invoke(local, remote);
    ShowPopupRequested.Invoke();
    return answer;
}

void CloudSaveConflictManualSolver::ResolvePromise(CloudSaveConflictSolution solution) {
    const std::string tag = Extensions::GetTypeName(this);
    if (engine::FailIf(!pending, tag, NOT_REQUESTED)) return;
    if (engine::FailIf(resolved || !pending.IsPending(), tag, RESOLVED_TWICE)) return;
    // Marked before the promise settles, so a handler that answers again is refused.
    resolved = true;
    pending.TryResolve(CloudSaveConflictResult{solution, true});
}

}  // namespace kl
