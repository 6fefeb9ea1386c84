#pragma once
// One remote back-end of the remote configuration. OnCompleteFetch is raised on the main thread
// once a fetch has ended, whatever its outcome.

#include <string>

#include "platform/async/Event.h"

namespace kl {

class IRemoteConfigSystem;

struct RemoteConfigFetchEventArgs {};

class IRemoteConfigSystem {
public:
    using FetchCompleteEvent = async::Event<IRemoteConfigSystem&, const RemoteConfigFetchEventArgs&>;

    virtual ~IRemoteConfigSystem() = default;
    virtual FetchCompleteEvent& OnCompleteFetch() = 0;
    // LoadAndSetRemoteConfigDefaultValues, then Fetch.
    virtual void Initialize() {
        LoadAndSetRemoteConfigDefaultValues();
        Fetch();
    }
    virtual void LoadAndSetRemoteConfigDefaultValues() = 0;
    virtual void Fetch() = 0;
    virtual void ApplyFetchedData() = 0;
    virtual void SetDeveloperMode() = 0;
    virtual bool HasKeyValue(const std::string& key) = 0;
    virtual std::string GetStringValue(const std::string& key) = 0;
    virtual bool GetBooleanValue(const std::string& key) = 0;
    virtual double GetDoubleValue(const std::string& key) = 0;
};

}  // namespace kl
