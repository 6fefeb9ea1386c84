#pragma once
// The remote-configuration back-end over the remote-configuration SDK. The SDK ends its fetch on
// a worker thread; the completion is handed to the main thread, where the fetched data is
// applied and OnCompleteFetch raised, so no module state or engine call is touched elsewhere.

#include <memory>
#include <string>

#include "engagement/IRemoteConfigSystem.h"
#include "platform/async/SdkTask.h"

namespace firebase::remote_config {
class FirebaseRemoteConfig;
}

namespace kl {

class KLRemoteConfigFirebase : public IRemoteConfigSystem, public std::enable_shared_from_this<KLRemoteConfigFirebase> {
public:
    // Over the SDK's default instance; its service address follows the build configuration's
    // studio server unless one was set.
    KLRemoteConfigFirebase();
    explicit KLRemoteConfigFirebase(firebase::remote_config::FirebaseRemoteConfig& sdk);

    FetchCompleteEvent& OnCompleteFetch() override { return onCompleteFetch_; }
    void LoadAndSetRemoteConfigDefaultValues() override;
    void Fetch() override;
    void ApplyFetchedData() override;
    void SetDeveloperMode() override;
    bool HasKeyValue(const std::string& key) override;
    std::string GetStringValue(const std::string& key) override;
    bool GetBooleanValue(const std::string& key) override;
    double GetDoubleValue(const std::string& key) override;

    // Main thread: logs the outcome, applies the fetched data, raises OnCompleteFetch.
    void FetchCompleted(const async::SdkTask<void>& task);

private:
    firebase::remote_config::FirebaseRemoteConfig& sdk_;
    FetchCompleteEvent onCompleteFetch_;
};

}  // namespace kl
