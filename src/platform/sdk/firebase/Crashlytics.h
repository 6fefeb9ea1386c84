#pragma once
// Stand-in of the crash-reporting SDK: non-fatal errors with their message and stack text.

#include <string>
#include <vector>

#include "platform/sdk/SdkCallLog.h"

namespace sdk::firebase {

class Crashlytics {
public:
    struct Report {
        std::string message;
        std::string stackTrace;
    };

    // Any thread.
    static void RecordNonFatal(const std::string& message, const std::string& stackTrace);
    static std::vector<Report> Reports();

    static SdkCallLog& CallLog();
};

}  // namespace sdk::firebase
