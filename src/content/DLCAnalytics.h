/*
 * Declares the reporter that turns download and content results into named analytics events, with
 * the event names and parameter keys as constants beside it.
 */
#pragma once
// IDLCAnalytics over the analytics hub: one event per call, parameters in the fixed order.

#include <memory>

#include "content/IDLCAnalytics.h"

namespace kl {

// A forward declaration is enough, as the header only holds a shared_ptr to it.
class IAnalytics;

class DLCAnalytics final : public IDLCAnalytics {
public:
    // The first three constants are event names, the rest parameter keys. They are sent exactly as
    // written, so changing a string changes what the receiving side sees.
    static constexpr const char* DLC_METADATA_DOWNLOAD = "kl_dlc_metadata_download";
    static constexpr const char* DLC_CONTENT_ERROR = "kl_dlc_content_error";
    static constexpr const char* DLC_CONTENT_DOWNLOAD = "kl_dlc_content_download";
    static constexpr const char* DLC_NAME = "dlc_name";
    static constexpr const char* DLC_REQUEST_ID = "dlc_request_id";
    static constexpr const char* DOWNLOAD_TIME = "download_time";
    static constexpr const char* ERROR_CODE = "error_code";
    static constexpr const char* HTTP_STATUS = "http_status";
    static constexpr const char* REASON = "reason";
    static constexpr const char* DLC_SIZE = "dlc_size";
    static constexpr const char* LAST_PROGRESS = "last_progress";

    // Throws ArgumentNullException ("analytics") when null.
    explicit DLCAnalytics(std::shared_ptr<IAnalytics> analytics);

    void LogMetadataDownload(const std::string& dlcName, const std::string& requestId, double downloadTimeSeconds,
                             const std::string& errorCode, const std::string& httpStatus) override;
    void LogContentError(const std::string& dlcName, const std::string& requestId, const std::string& reason) override;
    void LogContentDownload(const std::string& dlcName, float dlcSize, double downloadTimeSeconds, const std::string& httpStatus,
                            float lastProgress) override;

private:
    // Shared ownership keeps the analytics object alive as long as this one. Set once by the
    // constructor and not null afterwards.
    std::shared_ptr<IAnalytics> analytics_;
};

}  // namespace kl
