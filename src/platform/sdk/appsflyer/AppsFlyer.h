#pragma once
// Stand-in of the attribution SDK: configuration, start, conversion data and rich events. The
// developer key is kept for tests but never written to the log.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/sdk/SdkCallLog.h"

namespace sdk::appsflyer {

class AppsFlyer {
public:
    static void setIsDebug(bool isDebug);
    static void setAppsFlyerKey(const std::string& key);
    static void setAppID(const std::string& appId);
    static void init(const std::string& key);
    // callbackObjectName names the scene object that would receive conversion answers.
    static void loadConversionData(const std::string& callbackObjectName);
    static void setGCMProjectNumber(const std::string& number);
    // Values in the order given.
    static void trackRichEvent(const std::string& eventName, const std::vector<std::pair<std::string, std::string>>& eventValues);

    static bool IsStarted();
    static SdkCallLog& CallLog();
};

}  // namespace sdk::appsflyer
