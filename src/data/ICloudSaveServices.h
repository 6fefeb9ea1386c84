#pragma once
// The cloud save: one save archive per game user in cloud storage ("cloud-save/" + user id),
// uploaded on request or by an auto-save timer, and a sync that lets the game choose between the
// local data and the cloud copy.
//
// Main thread only. The promises settle on the main thread. Failures are KLException: the
// services disabled -> OPERATION_CANCELLED; anything else -> ERROR_OPERATION, or the failure of
// the step that failed (the storage's, the game's) as it came.

#include <cstdint>
#include <string>

#include "platform/async/Promise.h"

namespace kl {

class ICloudSaveServices {
public:
    virtual ~ICloudSaveServices() = default;

    virtual bool ServicesAreEnabled() const = 0;
    // The services are enabled and an auto-save timer exists.
    virtual bool IsAutoSaveEnabled() const = 0;
    virtual void EnableServices() = 0;
    virtual void DisableServices() = 0;
    // The signed-in game user's id; empty when nobody is signed in (clears the cloud path).
    virtual void SetUserId(const std::string& userId) = 0;
    // Uploads automatically every interval (counted from the end of the previous upload); also
    // enables the services. An interval of 0 or less throws ArgumentOutOfRangeException.
    virtual void EnableAutoSave(std::int32_t autoSaveIntervalInSeconds) = 0;
    virtual void DisableAutoSave() = 0;
    // autoTrigger: reported as "auto" rather than "manual" in the analytics. One cloud
    // operation runs at a time; later ones wait for it in order. With the services disabled the
    // promise is rejected already when it is returned.
    virtual async::Promise<void> Upload(bool autoTrigger) = 0;
    virtual async::Promise<void> Sync(bool autoTrigger) = 0;
};

}  // namespace kl
