#pragma once
// Everything the hub keeps for the process: the services behind KLApp's properties and the ones
// it keeps for itself. Filled by the composition root (KLAppModules.cpp); read through KLApp.

#include <memory>
#include <vector>

namespace kl {

class DevTools;
class IAds;
class IRemoteConfig;
class IDLCManager;
class ICredits;
class IShop;
class ISocialNetwork;
class IKLRealWorldClocks;
class IKLLocalSave;
class ICloudSaveServices;
class IRatingProvider;
class IAudioManager;
class IKLLogin;
class IPrivacyPolicy;
class IAuthProvider;
class ICloudStorage;
class IIAPManager;
class IAppAnalytics;
class ISession;
class IWebRequests;
class ISaveArchive;
class IFixtureVersionsProvider;

struct KLAppServices {
    // Behind KLApp's properties.
    std::shared_ptr<IAds> ads;
    std::shared_ptr<IRemoteConfig> remoteConfig;
    std::shared_ptr<IDLCManager> dlc;
    std::shared_ptr<ICredits> credits;
    std::shared_ptr<IShop> shop;
    std::shared_ptr<ISocialNetwork> social;
    std::shared_ptr<IKLRealWorldClocks> clocks;
    std::shared_ptr<IKLLocalSave> localSave;
    std::shared_ptr<ICloudSaveServices> cloudSave;
    std::shared_ptr<IRatingProvider> rating;
    std::shared_ptr<IAudioManager> audio;
    std::shared_ptr<IKLLogin> login;
    std::shared_ptr<IPrivacyPolicy> privacyPolicy;
    std::shared_ptr<IAuthProvider> auth;
    std::shared_ptr<ICloudStorage> cloudStorage;
    std::shared_ptr<IIAPManager> iap;
    std::shared_ptr<DevTools> devTools;

    // Kept by the hub.
    std::shared_ptr<IWebRequests> webRequests;
    std::shared_ptr<IAppAnalytics> appAnalytics;
    std::shared_ptr<ISession> session;
    std::shared_ptr<ISaveArchive> saveArchive;
    // The current start-up's migration record; replaced by every run.
    std::shared_ptr<IFixtureVersionsProvider> fixtureManager;
    // Every other object the creation made (collaborators that are no module of their own).
    std::vector<std::shared_ptr<void>> others;
};

}  // namespace kl
