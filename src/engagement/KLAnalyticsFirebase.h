#pragma once
// The cloud-services SDK's analytics behind the analytics hub. Every SDK failure is caught here
// and logged. Incremented user properties are counted in the engine's own preference store under
// "user_property_" + name; the count is read and written under a lock, as the remote
// configuration's fetch thread increments too.

#include <mutex>

#include "frame/IAnalyticsSystem.h"

namespace kl {

class KLAnalyticsFirebase : public IAnalyticsSystem {
public:
    static constexpr const char* PROPERTY_PREFIX = "user_property_";

    void Initialize() override;
    void SendEvent(const std::string& eventName, const std::vector<AnalyticsParameter>& parameters) override;
    void SendEvent(const std::string& eventName, const std::map<std::string, std::string>& parameters) override;
    void SetUserProperty(const std::string& name, const std::string& value) override;
    // The active scene's name as the screen name, the given one as the screen class.
    void SetScreen(const std::string& screenName) override;
    void LogPurchase(const std::string&, float, const std::string&) override {}
    void IncrementUserProperty(const std::string& name, int32_t increment) override;
    void NotifyPause(bool) override {}

private:
    std::mutex counterLock_;
};

}  // namespace kl
