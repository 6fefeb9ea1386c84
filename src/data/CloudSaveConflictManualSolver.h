#pragma once
// Lets the player settle a save conflict: RequestSolution raises the events the scene binds to
// its conflict views, and the views' buttons answer through SelectLocal, SelectRemote or Cancel.
// At most one request waits at a time. Main thread.

#include "data/CloudSaveConflictResult.h"
#include "data/SaveFile.h"
#include "platform/async/Promise.h"
#include "platform/engine/Component.h"
#include "platform/engine/ui/UIEvent.h"

namespace kl {

class CloudSaveConflictManualSolver : public engine::Behaviour {
public:
    static constexpr const char* PREVIOUS_REJECTED = "Requested another solution. Previous promise is being rejected.";
    static constexpr const char* NOT_REQUESTED = "Promise was not set. Call the 'RequestSolution' method before any action.";
    static constexpr const char* RESOLVED_TWICE = "Cannot resolve the conflict twice.";

    // The local and the remote header.
    using ShowSaveInformationEvent = engine::UIEvent<const ISaveFileHeader&, const ISaveFileHeader&>;

    ShowSaveInformationEvent ShowSaveInformationRequested;
    engine::UIEvent<> ShowPopupRequested;

    // Answered with the player's choice (SolutionByUser true). A request still waiting is
    // rejected first (KLException PREVIOUS_REJECTED).
    async::Promise<CloudSaveConflictResult> RequestSolution(const ISaveFileHeader& local, const ISaveFileHeader& remote);

    void SelectLocal() { ResolvePromise(CloudSaveConflictSolution::Local); }
    void SelectRemote() { ResolvePromise(CloudSaveConflictSolution::Remote); }
    void Cancel() { ResolvePromise(CloudSaveConflictSolution::Cancel); }
    // Without a request, or once answered, logs the error and changes nothing.
    void ResolvePromise(CloudSaveConflictSolution solution);

    bool HasPendingRequest() const { return pending && pending.IsPending(); }

private:
    async::Promise<CloudSaveConflictResult> pending = nullptr;
    bool resolved = false;
};

}  // namespace kl
