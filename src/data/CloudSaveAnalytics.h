/*
 * Declares one event class for each reported cloud save outcome: services switched on or off,
 * upload done or failed, restore done or failed. CloudSaveServices builds them as temporaries and
 * submits them at once, so they hold no link to the operation they describe.
 */
#pragma once
// The cloud save's analytics events. Every parameter is a text: "true"/"false", "auto"/"manual",
// "user"/"game".

#include <string>

#include "data/CloudSaveConflictResult.h"
#include "frame/KLAnalyticsEvent.h"

namespace kl {

class KLCloudSaveEnableStatus final : public KLAnalyticsEvent {
public:
    explicit KLCloudSaveEnableStatus(bool status);
    std::string EventName() const override { return "kl_cloud_save_enable_status"; }
};

// The id is that of the save that was uploaded, taken from its header.
class KLCloudSaveUploadSuccessAnalytics final : public KLAnalyticsEvent {
public:
    KLCloudSaveUploadSuccessAnalytics(const std::string& cloudSaveId, bool autoTrigger);
    std::string EventName() const override { return "kl_cloud_save"; }
};

class KLCloudSaveUploadFailedAnalytics final : public KLAnalyticsEvent {
public:
    KLCloudSaveUploadFailedAnalytics(const std::string& error, bool autoTrigger);
    std::string EventName() const override { return "kl_cloud_save_failed"; }
};

// Covers every settled conflict, also a cancelled one and a sync that found no remote file; the
// save_chosen parameter tells them apart, not the event name.
class KLCloudSaveRestoreSuccessAnalytics final : public KLAnalyticsEvent {
public:
    // A solution outside Cancel, Local and Remote throws ArgumentOutOfRangeException("solution").
    KLCloudSaveRestoreSuccessAnalytics(const std::string& cloudSaveId, bool autoTrigger, CloudSaveConflictSolution solution,
                                       bool solutionByUser);
    std::string EventName() const override { return "kl_cloud_restore"; }

    // "canceled", "local" or "cloud".
    static std::string SaveChosenText(CloudSaveConflictSolution solution);
};

class KLCloudSaveRestoreFailedAnalytics final : public KLAnalyticsEvent {
public:
    KLCloudSaveRestoreFailedAnalytics(const std::string& error, bool autoTrigger);
    std::string EventName() const override { return "kl_cloud_restore_failed"; }
};

}  // namespace kl
