/*
 * Turns the outcomes of cloud save operations into named text parameters. Each constructor fills
 * its event completely, so an event is ready to submit once built. The number given to
 * KLAnalyticsEvent equals the number of AddParameter calls in that constructor, and the two have
 * to be changed together.
 */
#include "data/CloudSaveAnalytics.h"

#include "frame/ArgumentException.h"

namespace kl {

namespace {

std::string Trigger(bool autoTrigger) { return autoTrigger ? "auto" : "manual"; }

}  // namespace

KLCloudSaveEnableStatus::KLCloudSaveEnableStatus(bool status) : KLAnalyticsEvent(1) {
    AddParameter("status", std::string(status ? "true" : "false"));
}

KLCloudSaveUploadSuccessAnalytics::KLCloudSaveUploadSuccessAnalytics(const std::string& cloudSaveId, bool autoTrigger)
    : KLAnalyticsEvent(2) {
    AddParameter("cloud_save_id", cloudSaveId);
    AddParameter("trigger", Trigger(autoTrigger));
}

KLCloudSaveUploadFailedAnalytics::KLCloudSaveUploadFailedAnalytics(const std::string& error, bool autoTrigger)
    : KLAnalyticsEvent(2) {
    AddParameter("error", error);
    AddParameter("trigger", Trigger(autoTrigger));
}

// Remote is reported as "cloud" and Cancel as "canceled", so the texts differ from the enumerator
// names.
std::string KLCloudSaveRestoreSuccessAnalytics::SaveChosenText(CloudSaveConflictSolution solution) {
    switch (solution) {
        case CloudSaveConflictSolution::Cancel:
            return "canceled";
        case CloudSaveConflictSolution::Local:
            return "local";
        case CloudSaveConflictSolution::Remote:
            return "cloud";
    }
    // Reached with a number cast to the enum that matches no case, such as 3.
    throw ArgumentOutOfRangeException("solution");
}

KLCloudSaveRestoreSuccessAnalytics::KLCloudSaveRestoreSuccessAnalytics(const std::string& cloudSaveId, bool autoTrigger,
                                                                       CloudSaveConflictSolution solution, bool solutionByUser)
    : KLAnalyticsEvent(4) {
    AddParameter("cloud_save_id", cloudSaveId);
    AddParameter("trigger", Trigger(autoTrigger));
    // May throw, in which case no event object comes into being. For example, Remote chosen by the
    // player gives "cloud" here and "user" below.
    AddParameter("save_chosen", SaveChosenText(solution));
    AddParameter("solution_source", std::string(solutionByUser ? "user" : "game"));
}

KLCloudSaveRestoreFailedAnalytics::KLCloudSaveRestoreFailedAnalytics(const std::string& error, bool autoTrigger)
    : KLAnalyticsEvent(2) {
    AddParameter("error", error);
    AddParameter("trigger", Trigger(autoTrigger));
}

}  // namespace kl
