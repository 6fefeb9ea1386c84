/*
 * Passes measurements of pack requests on as analytics events, keeping metadata downloads, content
 * downloads and content errors apart; an implementation supplies the sending.
 */
#pragma once
// The content-pack analytics events ("kl_dlc_metadata_download", "kl_dlc_content_error",
// "kl_dlc_content_download"); durations in seconds.

#include <string>

namespace kl {

class IDLCAnalytics {
public:
    virtual ~IDLCAnalytics() = default;
    virtual void LogMetadataDownload(const std::string& dlcName, const std::string& requestId, double downloadTimeSeconds,
                                     const std::string& errorCode, const std::string& httpStatus) = 0;
    // Unlike the two download events it carries no duration or HTTP status, so the reason text has
    // to explain the failure.
    virtual void LogContentError(const std::string& dlcName, const std::string& requestId, const std::string& reason) = 0;
    virtual void LogContentDownload(const std::string& dlcName, float dlcSize, double downloadTimeSeconds,
                                    const std::string& httpStatus, float lastProgress) = 0;
};

}  // namespace kl
