#pragma once
// How a save conflict between the local and the cloud archive was settled.

namespace kl {

enum class CloudSaveConflictSolution { Cancel = 0, Local = 1, Remote = 2 };

struct CloudSaveConflictResult {
    CloudSaveConflictSolution Solution = CloudSaveConflictSolution::Cancel;
    // True when the player chose.
    bool SolutionByUser = false;
};

}  // namespace kl
