// The composition root. The table in CreateModules is the order in which the framework's
// services are created and its modules registered; registration order is the order of
// initialisation, resume, focus gain and force-persist, and its reverse that of shutdown, pause
// and focus loss. Modules that do not exist yet are named at their rows, so that each joins at
// its place without reordering the others.

#include "hub/KLAppModules.h"

#include <exception>
#include <string>

#include "accounts/KLAuth.h"
#include "accounts/KLLogin.h"
#include "accounts/KLSocialFactory.h"
#include "accounts/SocialAnalytics.h"
#include "ads/Ads.h"
#include "data/CloudSaveServices.h"
#include "data/CloudStorageFactory.h"
#include "data/FixtureManager.h"
#include "data/KLFixturesProvider.h"
#include "data/KLLocalSave.h"
#include "data/KLObjectSerializer.h"
#include "data/KLSaveArchive.h"
#include "data/LibraryDatabase.h"
#include "data/SaveFileEncoder.h"
#include "engagement/AppAnalytics.h"
#include "engagement/Install.h"
#include "engagement/KLAnalyticsAppsFlyer.h"
#include "engagement/KLAnalyticsFacebook.h"
#include "engagement/KLAnalyticsFirebase.h"
#include "engagement/KLFirebase.h"
#include "engagement/Session.h"
#include "frame/KLAnalytics.h"
#include "frame/KLAnalyticsHub.h"
#include "frame/KLDebug.h"
#include "frame/KLInstanceManager.h"
#include "frame/KLRealWorldClocks.h"
#include "frame/WebRequests.h"
#include "hub/KLApp.h"
#include "hub/KLAppLifecycleManager.h"
#include "hub/KLAppServices.h"
#include "hub/KLArguments.h"
#include "platform/async/MainThreadDispatcher.h"
#include "platform/engine/SafeCall.h"
#include "platform/sdk/firebase/Crashlytics.h"
#include "presentation/audio/AudioAnalyticsHandler.h"
#include "presentation/audio/KLAudio.h"

namespace kl {
namespace {

constexpr int SESSION_INTERVAL_SECONDS = 1800;

// A game without migrations of its own.
class NoGameFixtures final : public IFixturesProvider {
public:
    std::int32_t TargetVersion() override { return 0; }
    std::map<std::int32_t, FixtureAction> GetFixturesByVersion() override { return {}; }
};

// The save archive asks the current run's migration record, never a stale one.
class CurrentFixtureVersions final : public IFixtureVersionsProvider {
public:
    std::int32_t GameFixtureVersion() override {
        auto current = KLApp::Services().fixtureManager;
        return current ? current->GameFixtureVersion() : 0;
    }
    std::int32_t KLFixtureVersion() override {
        auto current = KLApp::Services().fixtureManager;
        return current ? current->KLFixtureVersion() : KLFixturesProvider::TARGET_VERSION;
    }
};

// One row of the table; a failing row is logged and the table goes on.
template <class F>
void Row(const char* name, F&& create) {
    try {
        create();
    } catch (...) {
        KLDebug::LogError(std::string("[KLApp] Could not create ") + name + ": " +
                          engine::ExceptionText(std::current_exception()));
    }
}

template <class T>
void Register(KLAppLifecycleManager& lifecycle, const std::shared_ptr<T>& module) {
    lifecycle.RegisterModule(std::static_pointer_cast<IKLAppComponent>(module));
}

}  // namespace

void KLAppModules::StaticSetUp() {
    LibraryDatabase::SetKeepAcrossScenes([](engine::GameObject* object) { KLApp::InstanceManager().KeepAcrossScenes(object); });
    KLFixturesProvider::SetInstallCheck([] { return Install::IsInstall(); });
    KLDebug::SetCrashReporter([](const CustomStackException& report) {
        sdk::firebase::Crashlytics::RecordNonFatal(report.Message(), report.StackTrace());
    });
}

void KLAppModules::StartCloudServicesCheck() { KLFirebase::CheckFirebaseDependencies(); }

KLAppModules::CloudCheck KLAppModules::CloudServicesCheck() {
    switch (KLFirebase::State()) {
        case KLFirebase::CheckState::Resolved:
            return CloudCheck::Resolved;
        case KLFirebase::CheckState::Failed:
            return CloudCheck::Failed;
        default:
            return CloudCheck::Running;
    }
}

void KLAppModules::RunMigrations(const std::shared_ptr<IFixturesProvider>& gameFixturesProvider, KLAppServices& services) {
    std::shared_ptr<IFixturesProvider> provider = gameFixturesProvider;
    if (!provider) {
        KLDebug::LogWarning("[KLApp] No game fixtures provider; only the framework's migrations run");
        provider = std::make_shared<NoGameFixtures>();
    }
    auto manager = FixtureManagerFactory::Create(provider);
    services.fixtureManager = manager;
    manager->RunFixtures();
}

void KLAppModules::CreateModules(const std::shared_ptr<KLArguments>& arguments, KLAppServices& s,
                                 KLAppLifecycleManager& lifecycle) {
    std::shared_ptr<KLSaveArchive> saveArchive;
    std::shared_ptr<SaveFileEncoder> encoder;
    std::shared_ptr<SocialAnalytics> socialAnalytics;
    std::shared_ptr<Ads> ads;

    // 0  lifecycle manager: made by the hub's static set-up (KLApp::LifecycleManager).
    // 1  content-pack manager DLCManager over KLObjectSerializer::Instance and a DLCAnalytics
    //    [module] -> s.dlc
    // 2  HTTP request object
    Row("WebRequests", [&] { s.webRequests = std::make_shared<WebRequests>(); });
    // 3  app analytics over the hub
    Row("AppAnalytics", [&] { s.appAnalytics = std::make_shared<AppAnalytics>(KLAnalyticsHub::Analytics()); });
    // 4  privacy policy PrivacyPolicy(arguments->UserConsentSolver, object store,
    //    PrivacyPolicyAnalytics, s.webRequests) [module] -> s.privacyPolicy
    // 5  remote configuration KLRemoteConfig [module] -> s.remoteConfig
    // 6  session tracker [module]
    Row("Session", [&] {
        auto session = SessionFactory::Create(SESSION_INTERVAL_SECONDS, s.appAnalytics);
        Register(lifecycle, session);
        s.session = session;
    });
    // 7  audio user-property handler [module]
    Row("AudioAnalyticsHandler", [&] {
        auto handler = AudioAnalyticsHandlerFactory::Create(s.session, arguments->PlayerAudioConfigProvider,
                                                            KLAnalyticsHub::UserPropertyManager());
        Register(lifecycle, handler);
        s.others.push_back(handler);
    });
    // 8  authentication [module]
    Row("KLAuth", [&] {
        auto auth = KLAuthFactory::Create();
        Register(lifecycle, auth);
        s.auth = auth;
    });
    // 9  cloud storage
    Row("CloudStorage", [&] { s.cloudStorage = CloudStorageFactory::Create(s.auth); });
    // 10 save archive [module]; its three events drive the hub's shutdown, relaunch, force-persist
    Row("KLSaveArchive", [&] {
        saveArchive = KLSaveArchiveFactory::Create(arguments->GameSaveManager, std::make_shared<CurrentFixtureVersions>(),
                                                   {LibraryDatabase::Instance().DBPath()});
        Register(lifecycle, saveArchive);
        s.saveArchive = saveArchive;
        saveArchive->SaveRestoring().Subscribe([] { KLApp::Shutdown(); });
        saveArchive->SaveRestored().Subscribe([] { KLApp::LaunchApp(); });
        saveArchive->ArchiveStarting().Subscribe([] { KLApp::ForcePersist(); });
    });
    // 11 save-file encoder
    Row("SaveFileEncoder", [&] {
        encoder = std::make_shared<SaveFileEncoder>();
        s.others.push_back(encoder);
    });
    // 12 local saves [module]
    Row("KLLocalSave", [&] {
        auto localSave = std::make_shared<KLLocalSave>(saveArchive, encoder, KLApp::LocalSaveFolder());
        Register(lifecycle, localSave);
        s.localSave = localSave;
    });
    // 13 cloud save
    Row("CloudSave",
        [&] { s.cloudSave = CloudSaveFactory::Create(arguments->GameSaveManager, s.cloudStorage, saveArchive, encoder); });
    // 14 audio manager [module]
    Row("KLAudio", [&] {
        auto audio = std::make_shared<KLAudio>();
        Register(lifecycle, audio);
        s.audio = audio;
    });
    // 15 real-world clocks [module]
    Row("KLRealWorldClocks", [&] {
        std::shared_ptr<KLRealWorldClocks> clocks = KLRealWorldClocks::Create(KLObjectSerializer::Instance());
        Register(lifecycle, clocks);
        s.clocks = clocks;
    });
    // 16 social analytics
    Row("SocialAnalytics", [&] {
        socialAnalytics = std::make_shared<SocialAnalytics>(KLAnalyticsHub::Analytics());
        s.others.push_back(socialAnalytics);
    });
    // 17 social network [module]
    Row("KLSocial", [&] {
        auto social = KLSocialFactory::Create(socialAnalytics);
        Register(lifecycle, social);
        s.social = social;
    });
    // 18 login [module]
    Row("KLLogin", [&] {
        auto login = std::make_shared<KLLogin>(s.auth, s.social, s.cloudSave, socialAnalytics);
        Register(lifecycle, login);
        s.login = login;
    });
    // 19 ads module [module]
    Row("Ads", [&] {
        ads = KLAdsFactory::Create(s.session, arguments, s.privacyPolicy);
        Register(lifecycle, ads);
        s.ads = ads;
    });
    // 20 store analytics ShopAnalytics(the hub), also KLProductProtected's shared store analytics
    // 21 credit wallet CreditManager(KLObjectSerializer::Instance, s.remoteConfig,
    //    KLTimer::SharedInstance, store analytics) [module] -> s.credits
    // 22 platform-store adapter IAPManagerFactory::Create(store analytics) [module] -> s.iap
    // 23 shop ShopManager::Create(s.iap, credit wallet) [module] -> s.shop
    // 24 push-token registration KLPushNotificationsFactory::Create(s.auth) [module]
    // 25 rating prompt RatingFactory::Create(s.appAnalytics) [module] -> s.rating
    // 26 developer hooks (the wallet once it exists, the ads module)
    Row("DevTools", [&] { s.devTools = std::make_shared<DevTools>(nullptr, ads); });
    // 27 modules-created flag: set by the hub.
    // 28 the main-thread dispatcher's scene object
    Row("MainThreadDispatcher", [] { async::MainThreadDispatcher::Instance(); });
}

void KLAppModules::CreateAnalyticsSystems(KLAnalytics& hub) {
    auto facebook = std::make_shared<KLAnalyticsFacebook>();
    facebook->Initialize();
    hub.AddAnalyticsSystem(facebook);
    auto firebase = std::make_shared<KLAnalyticsFirebase>();
    hub.AddAnalyticsSystem(firebase);
    firebase->Initialize();
    hub.AddAnalyticsSystem(std::make_shared<KLAnalyticsAppsFlyer>());
}

bool KLAppModules::IsInstall() { return Install::IsInstall(); }

void KLAppModules::ReportInstall(KLAppServices& s, std::chrono::nanoseconds elapsed) {
    if (s.auth) {
        s.auth->LogoutCrossUser();
        s.auth->LogoutGameUser();
    }
    if (s.appAnalytics) {
        s.appAnalytics->LogInstall(WebRequests::GetInternetStatus(), false, std::chrono::duration_cast<TimeSpan>(elapsed));
    }
    Install::MarkInstallReported();
}

}  // namespace kl
