/*
 * Each call becomes one SendEvent on the analytics object, made at once, with the values passed on
 * unchecked and nothing kept between calls.
 */
#include "content/DLCAnalytics.h"

#include <utility>
#include <vector>

#include "frame/Extensions.h"
#include "frame/IAnalytics.h"

namespace kl {

// The null test runs while the member is being initialised, so no instance exists without an
// analytics object and the methods below need no test.
DLCAnalytics::DLCAnalytics(std::shared_ptr<IAnalytics> analytics)
    : analytics_(Extensions::ThrowIfNull(std::move(analytics), "analytics")) {}

// Empty errorCode or httpStatus strings are still sent, so this event has the same five keys each
// time.
void DLCAnalytics::LogMetadataDownload(const std::string& dlcName, const std::string& requestId, double downloadTimeSeconds,
                                       const std::string& errorCode, const std::string& httpStatus) {
    analytics_->SendEvent(DLC_METADATA_DOWNLOAD, {{DLC_NAME, dlcName},
                                                  {DLC_REQUEST_ID, requestId},
                                                  {DOWNLOAD_TIME, downloadTimeSeconds},
                                                  {ERROR_CODE, errorCode},
                                                  {HTTP_STATUS, httpStatus}});
}

void DLCAnalytics::LogContentError(const std::string& dlcName, const std::string& requestId, const std::string& reason) {
    analytics_->SendEvent(DLC_CONTENT_ERROR, {{DLC_NAME, dlcName}, {DLC_REQUEST_ID, requestId}, {REASON, reason}});
}

void DLCAnalytics::LogContentDownload(const std::string& dlcName, float dlcSize, double downloadTimeSeconds,
                                      const std::string& httpStatus, float lastProgress) {
    // The floats are widened to double like the download time. This adds no precision: 0.1f goes
    // out as about 0.100000001.
    analytics_->SendEvent(DLC_CONTENT_DOWNLOAD, {{DLC_NAME, dlcName},
                                                 {DLC_SIZE, static_cast<double>(dlcSize)},
                                                 {DOWNLOAD_TIME, downloadTimeSeconds},
                                                 {HTTP_STATUS, httpStatus},
                                                 {LAST_PROGRESS, static_cast<double>(lastProgress)}});
}

}  // namespace kl
