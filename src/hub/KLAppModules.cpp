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
#include "content/DLCAnalytics.h"
#include "content/DLCManager.h"
#include "data/CloudSaveServices.h"
#include "data/CloudStorageFactory.h"
#include "data/FixtureManager.h"
#include "data/KLDataKeys.h"
#include "data/KLFixturesProvider.h"
#include "data/KLLocalSave.h"
#include "data/KLObjectSerializer.h"
#include "data/KLPlayerPrefs.h"
#include "data/KLSaveArchive.h"
#include "data/LibraryDatabase.h"
#include "data/SaveFileEncoder.h"
#include "engagement/AppAnalytics.h"
#include "engagement/Install.h"
#include "engagement/KLAnalyticsAppsFlyer.h"
#include "engagement/KLAnalyticsFacebook.h"
#include "engagement/KLAnalyticsFirebase.h"
#include "engagement/KLFirebase.h"
#include "engagement/KLPushNotifications.h"
#include "engagement/KLRemoteConfig.h"
#include "engagement/PrivacyPolicy.h"
#include "engagement/PrivacyPolicyAnalytics.h"
#include "engagement/Rating.h"
#include "engagement/RatingPopup.h"
#include "engagement/Session.h"
#include "frame/BuildConfig.h"
#include "frame/DateTime.h"
#include "frame/DevTools.h"
#include "frame/FormatArg.h"
#include "frame/KLAnalytics.h"
#include "frame/KLAnalyticsHub.h"
#include "frame/KLDebug.h"
#include "frame/KLInstanceManager.h"
#include "frame/KLRealWorldClocks.h"
#include "frame/KLSingleton.h"
#include "frame/KLTimer.h"
#include "frame/MoxelMainThread.h"
#include "frame/WebRequests.h"
#include "hub/KLApp.h"
#include "hub/KLAppLifecycleManager.h"
#include "hub/KLAppServices.h"
#include "hub/KLArguments.h"
#include "platform/async/MainThreadDispatcher.h"
#include "platform/engine/SafeCall.h"
#include "platform/engine/Time.h"
#include "platform/sdk/firebase/Crashlytics.h"
#include "presentation/BuildInfoUI.h"
#include "presentation/KLDebugTools.h"
#include "presentation/KLLoadingScreenManager.h"
#include "presentation/KLScreenResizeWatcher.h"
#include "presentation/audio/AudioAnalyticsHandler.h"
#include "presentation/audio/KLAudio.h"
#include "store/CreditManager.h"
#include "store/KLProductProtected.h"
#include "store/MoxelIAPManager.h"
#include "store/ShopAnalytics.h"
#include "store/ShopManager.h"

namespace kl {
namespace {

constexpr int SESSION_INTERVAL_SECONDS = 1800;

// A game without migrations of its own.
class NoGameFixtures final : public IFixturesProvider {
public:
    // Version 0 together with an empty map means there is nothing to run, so the migration code
    // needs no special case for a missing provider.
    std::int32_t TargetVersion() override { return 0; }
    std::map<std::int32_t, FixtureAction> GetFixturesByVersion() override { return {}; }
};

// The save archive asks the current run's migration record, never a stale one.
class CurrentFixtureVersions final : public IFixtureVersionsProvider {
public:
    std::int32_t GameFixtureVersion() override {
        // Looked up on each call because RunMigrations puts a new manager into the services at
        // every start-up, while the archive that holds this object is created once. The local
        // shared_ptr keeps the manager alive for the length of the call.
        auto current = KLApp::Services().fixtureManager;
        return current ? current->GameFixtureVersion() : 0;
    }
    std::int32_t KLFixtureVersion() override {
        auto current = KLApp::Services().fixtureManager;
        // Without a manager, the framework's data counts as being at its target version, while the
        // game's counts as 0.
        return current ? current->KLFixtureVersion() : KLFixturesProvider::TARGET_VERSION;
    }
};

// A row of the table that throws is logged under the hub's name and the table goes on.
constexpr const char* TAG = "KLApp";

// The hub's instance manager is the one made here.
KLInstanceManager& Concrete(IInstanceManager& manager) { return dynamic_cast<KLInstanceManager&>(manager); }

// The cast shares ownership, so the lifecycle manager and the services field keep the same object
// alive together. A type unrelated to IKLAppComponent fails to compile.
template <class T>
void Register(KLAppLifecycleManager& lifecycle, const std::shared_ptr<T>& module) {
    lifecycle.RegisterModule(std::static_pointer_cast<IKLAppComponent>(module));
}

}  // namespace

// Installs callbacks that let lower layers reach the hub without depending on it. They look up
// their target when called, not now, so nothing here needs the database, the install state or the
// crash service to be ready.
void KLAppModules::StaticSetUp() {
    LibraryDatabase::SetKeepAcrossScenes([](engine::GameObject* object) { KLApp::InstanceManager().KeepAcrossScenes(object); });
    KLFixturesProvider::SetInstallCheck([] { return Install::IsInstall(); });
    KLDebug::SetCrashReporter([](const CustomStackException& report) {
        sdk::firebase::Crashlytics::RecordNonFatal(report.Message(), report.StackTrace());
    });
}

void KLAppModules::StartLogging() { KLDebug::RegisterLogHandler(); }

std::unique_ptr<IInstanceManager> KLAppModules::CreateInstanceManager() { return std::make_unique<KLInstanceManager>(); }

// Called at the first set-up and again by LaunchApp after a shutdown. Concrete throws
// std::bad_cast for a manager of another type.
void KLAppModules::InitializeInstanceManager(IInstanceManager& manager) { Concrete(manager).Initialize(); }

void KLAppModules::ShutdownInstanceManager(IInstanceManager& manager) {
    // The flag marks the time in which kept objects are destroyed. SafeCall stops an exception
    // from leaving the function, so the flag is lowered again even when Shutdown throws; left
    // raised, it would carry over into the relaunch.
    KLSingletonBase::SetShutdownInProgress(true);
    engine::SafeCall(TAG, "destroying kept objects", [&] { Concrete(manager).Shutdown(); });
    KLSingletonBase::SetShutdownInProgress(false);
}

engine::Behaviour* KLAppModules::EnsureScreenResizeWatcher() {
    // A watcher placed in the scene wins over making a new one, so two of them do not report the
    // same resize.
    if (auto* existing = engine::FindObjectOfType<KLScreenResizeWatcher>(true)) return existing;
    return CreateKeptComponent<KLScreenResizeWatcher>();
}

void KLAppModules::ForceScreenResize(engine::Behaviour& watcher) {
    // Only raises a flag that the watcher itself acts on; no event is sent from here. A behaviour
    // of another type is ignored.
    if (auto* resizer = dynamic_cast<KLScreenResizeWatcher*>(&watcher)) resizer->ForceScreenResize = true;
}

// Called for its side effect: the returned object is dropped, and what counts is that it exists
// before later steps rely on it.
void KLAppModules::CreateMainThreadQueue() { MoxelMainThread::Instance(); }

void KLAppModules::ShowSplash(std::shared_ptr<engine::Prefab> splash) {
    KLLoadingScreenManager::WaitScreen(0, std::move(splash));
}

void KLAppModules::AbortWebRequests() { WebRequests::AbortAll(); }

void KLAppModules::StartCloudServicesCheck() { KLFirebase::CheckFirebaseDependencies(); }

KLAppModules::CloudCheck KLAppModules::CloudServicesCheck() {
    switch (KLFirebase::State()) {
        case KLFirebase::CheckState::Resolved:
            return CloudCheck::Resolved;
        case KLFirebase::CheckState::Failed:
            return CloudCheck::Failed;
        // Any state other than Resolved or Failed counts as Running, including a check that has
        // not begun. A wait on such a state ends through its time-out.
        default:
            return CloudCheck::Running;
    }
}

// The callback gets no result. It runs both when the check ends and when the time is up, so the
// caller has to read CloudServicesCheck again to tell the cases apart.
void KLAppModules::WhenCloudServicesCheckEnds(std::function<void()> then, float timeoutSeconds) {
    KLTimer::RunWhenConditionOrTimeout([] { return CloudServicesCheck() != CloudCheck::Running; }, std::move(then),
                                       timeoutSeconds);
}

void KLAppModules::RunMigrations(const std::shared_ptr<IFixturesProvider>& gameFixturesProvider, KLAppServices& services) {
    std::shared_ptr<IFixturesProvider> provider = gameFixturesProvider;
    if (!provider) {
        KLDebug::LogWarning("[KLApp] No game fixtures provider; only the framework's migrations run");
        provider = std::make_shared<NoGameFixtures>();
    }
    auto manager = FixtureManagerFactory::Create(provider);
    // Published before the migrations run, so code that asks for the fixture versions during them
    // gets this run's record, and the record stays available if RunFixtures throws.
    services.fixtureManager = manager;
    manager->RunFixtures();
}

// The date is stored on the first start and read back on later ones, but the user property is sent
// at every start-up. It is the local calendar day: at an offset of +05:30, a first start at 20:00
// UTC is 01:30 local time, so the next day is stored.
void KLAppModules::SetCreationDateUserProperty() {
    DateTime created;
    if (!KLPlayerPrefs::Instance().TryGet(KLDataKeys::CREATION_DATE, created)) {
        // Counted in minutes because some zones are not whole hours from UTC; +05:30 becomes 330.
        auto offset = std::chrono::duration_cast<std::chrono::minutes>(engine::Time::LocalUtcOffset());
        DateTime now = DateTime::FromLocal(engine::Time::UtcNow(), offset);
        // Keeps the day and drops the time, so a first start at 14:37 is stored as 00:00 of that
        // day with the same offset.
        created = DateTime::FromFields(now.Year(), now.Month(), now.Day(), 0, 0, 0, 0, DateTimeKind::Local, offset);
        KLPlayerPrefs::Set(KLDataKeys::CREATION_DATE, created);
    }
    std::string text = invariant::FormatDate(created, "yyyyMMdd");
    KLDebug::Log("Creation date: " + text);
    KLAnalyticsHub::Analytics()->SetUserProperty("creation_date", text);
}

// Builds the services from top to bottom, each row using what earlier rows left in s or in the
// locals. A row that throws leaves its pointer null and the table goes on, so later rows may be
// handed null dependencies. Moving a row can therefore change both what it receives and its place
// in every lifecycle pass. The lambdas capture by reference, which works because SafeCall runs
// them before it returns; only callbacks stored for later must avoid such captures.
void KLAppModules::CreateModules(const std::shared_ptr<KLArguments>& arguments, KLAppServices& s,
                                 KLAppLifecycleManager& lifecycle) {
    // Carry objects from one row to the next, several with their concrete type where the services
    // field offers only an interface. Each stays null if its row failed.
    std::shared_ptr<KLSaveArchive> saveArchive;
    std::shared_ptr<SaveFileEncoder> encoder;
    std::shared_ptr<SocialAnalytics> socialAnalytics;
    std::shared_ptr<ShopAnalytics> shopAnalytics;
    std::shared_ptr<CreditManager> credits;
    std::shared_ptr<Ads> ads;

    // 0  lifecycle manager: made by the hub's static set-up (KLApp::LifecycleManager).
    // 1  content-pack manager DLCManager over KLObjectSerializer::Instance and a DLCAnalytics
    //    [module] -> s.dlc
    engine::SafeCall(TAG, "DLCManager", [&] {
        // A plain pointer to the process-wide serializer; the manager does not own it.
        auto dlc = std::make_shared<DLCManager>(&KLObjectSerializer::Instance(),
                                                std::make_shared<DLCAnalytics>(KLAnalyticsHub::Analytics()));
        // Registering comes before the assignment in this and the other module rows, so a Register
        // that throws leaves the service null instead of exposing a module that gets no lifecycle
        // calls.
        Register(lifecycle, dlc);
        s.dlc = dlc;
    });
    // 2  HTTP request object
    engine::SafeCall(TAG, "WebRequests", [&] { s.webRequests = std::make_shared<WebRequests>(); });
    // 3  app analytics over the hub
    engine::SafeCall(TAG, "AppAnalytics", [&] { s.appAnalytics = std::make_shared<AppAnalytics>(KLAnalyticsHub::Analytics()); });
    // 4  privacy policy [module]; its stored answer is read here, before any module initialises
    engine::SafeCall(TAG, "PrivacyPolicy", [&] {
        // PrivacyPolicy wants a shared_ptr, but the serializer is a singleton that nobody may
        // delete. The empty deleter satisfies the type without taking ownership; with the default
        // one, releasing the last reference would delete the singleton.
        std::shared_ptr<IKLObjectSerializer> store(&KLObjectSerializer::Instance(), [](IKLObjectSerializer*) {});
        auto policy =
            std::make_shared<PrivacyPolicy>(arguments->UserConsentSolver, store,
                                            std::make_shared<PrivacyPolicyAnalytics>(KLAnalyticsHub::Analytics()), s.webRequests);
        Register(lifecycle, policy);
        s.privacyPolicy = policy;
    });
    // 5  remote configuration [module]; the build label shows one of its values
    engine::SafeCall(TAG, "KLRemoteConfig", [&] {
        auto remoteConfig = std::make_shared<KLRemoteConfig>();
        Register(lifecycle, remoteConfig);
        s.remoteConfig = remoteConfig;
        // The reader is stored and called later, so it captures nothing and asks the hub each
        // time. Once the services have been cleared it returns nullopt instead of touching a
        // destroyed module.
        BuildInfoUI::SetRemoteValueReader([](const std::string& key) -> std::optional<std::string> {
            if (KLApp::RemoteConfig() == nullptr) return std::nullopt;
            std::string text = KLApp::RemoteConfig()->GetValue(key);
            // A value that cannot be read as a string is shown as its raw text.
            return ReadRemoteValue<std::string>(text).ValueOr(text);
        });
    });
    // 6  session tracker [module]
    engine::SafeCall(TAG, "Session", [&] {
        // Uses the analytics object made in row 3, so it has to stay below that row.
        auto session = SessionFactory::Create(SESSION_INTERVAL_SECONDS, s.appAnalytics);
        Register(lifecycle, session);
        s.session = session;
    });
    // 7  audio user-property handler [module]
    engine::SafeCall(TAG, "AudioAnalyticsHandler", [&] {
        auto handler = AudioAnalyticsHandlerFactory::Create(s.session, arguments->PlayerAudioConfigProvider,
                                                            KLAnalyticsHub::UserPropertyManager());
        Register(lifecycle, handler);
        // The handler has no getter of its own; the list of others is where the services hold such
        // objects so that they live as long as the rest.
        s.others.push_back(handler);
    });
    // 8  authentication [module]
    engine::SafeCall(TAG, "KLAuth", [&] {
        auto auth = KLAuthFactory::Create();
        // Registered ahead of social, login and push, which are built on it or follow it, so its
        // initialisation also finishes or fails before theirs begins.
        Register(lifecycle, auth);
        s.auth = auth;
    });
    // 9  cloud storage
    engine::SafeCall(TAG, "CloudStorage", [&] { s.cloudStorage = CloudStorageFactory::Create(s.auth); });
    // 10 save archive [module]; its three events drive the hub's shutdown, relaunch, force-persist
    engine::SafeCall(TAG, "KLSaveArchive", [&] {
        // The archive receives a version source that looks up the current manager, plus the
        // database path as the one entry in its list of files.
        saveArchive = KLSaveArchiveFactory::Create(arguments->GameSaveManager, std::make_shared<CurrentFixtureVersions>(),
                                                   {LibraryDatabase::Instance().DBPath()});
        Register(lifecycle, saveArchive);
        s.saveArchive = saveArchive;
        // A restore is split over two events: Shutdown closes the database files before the
        // archive goes on, and LaunchApp reloads the boot scene once the restore is done.
        // KLApp::Reset makes the same two calls back to back. The handlers are attached once,
        // since this table runs once per process and the archive survives the restart it causes.
        saveArchive->SaveRestoring().Subscribe([] { KLApp::Shutdown(); });
        saveArchive->SaveRestored().Subscribe([] { KLApp::LaunchApp(); });
        // Lets modules write out what they still hold in memory, so that the archive about to be
        // made contains it.
        saveArchive->ArchiveStarting().Subscribe([] { KLApp::ForcePersist(); });
    });
    // 11 save-file encoder
    engine::SafeCall(TAG, "SaveFileEncoder", [&] {
        // One encoder is shared by local saves and cloud saves, so both treat save files in the
        // same way. It is not a module and gets no lifecycle calls.
        encoder = std::make_shared<SaveFileEncoder>();
        s.others.push_back(encoder);
    });
    // 12 local saves [module]
    engine::SafeCall(TAG, "KLLocalSave", [&] {
        // The folder was set in the hub's one-time set-up, which is complete long before this row.
        auto localSave = std::make_shared<KLLocalSave>(saveArchive, encoder, KLApp::LocalSaveFolder());
        Register(lifecycle, localSave);
        s.localSave = localSave;
    });
    // 13 cloud save
    engine::SafeCall(TAG, "CloudSave", [&] {
        // Not registered, so it is neither initialised nor shut down by the lifecycle manager; it
        // works on the archive and encoder passed in here.
        s.cloudSave = CloudSaveFactory::Create(arguments->GameSaveManager, s.cloudStorage, saveArchive, encoder);
    });
    // 14 audio manager [module]
    engine::SafeCall(TAG, "KLAudio", [&] {
        auto audio = std::make_shared<KLAudio>();
        Register(lifecycle, audio);
        s.audio = audio;
    });
    // 15 real-world clocks [module]
    engine::SafeCall(TAG, "KLRealWorldClocks", [&] {
        std::shared_ptr<KLRealWorldClocks> clocks = KLRealWorldClocks::Create(KLObjectSerializer::Instance());
        Register(lifecycle, clocks);
        s.clocks = clocks;
    });
    // 16 social analytics
    engine::SafeCall(TAG, "SocialAnalytics", [&] {
        // Shared by the social network and the login below, so both report through one object.
        socialAnalytics = std::make_shared<SocialAnalytics>(KLAnalyticsHub::Analytics());
        s.others.push_back(socialAnalytics);
    });
    // 17 social network [module]
    engine::SafeCall(TAG, "KLSocial", [&] {
        auto social = KLSocialFactory::Create(socialAnalytics);
        Register(lifecycle, social);
        s.social = social;
    });
    // 18 login [module]
    engine::SafeCall(TAG, "KLLogin", [&] {
        // Combines rows 8, 13 and 17. Because login is registered after authentication and social,
        // those two are initialised before it and, in the reverse pass, shut down after it.
        auto login = std::make_shared<KLLogin>(s.auth, s.social, s.cloudSave, socialAnalytics);
        Register(lifecycle, login);
        s.login = login;
    });
    // 19 ads module [module]
    engine::SafeCall(TAG, "Ads", [&] {
        // Kept in the local with its own type as well, because the developer hooks in row 26 take
        // it from there.
        ads = KLAdsFactory::Create(s.session, arguments, s.privacyPolicy);
        Register(lifecycle, ads);
        s.ads = ads;
    });
    // 20 store analytics, also KLProductProtected's shared store analytics
    engine::SafeCall(TAG, "ShopAnalytics", [&] {
        shopAnalytics = std::make_shared<ShopAnalytics>(KLAnalyticsHub::Analytics());
        // Products reach their analytics through this static, not through a constructor, so it is
        // set before the wallet, store adapter and shop are created.
        KLProductProtected::SetShopAnalytics(shopAnalytics);
        s.others.push_back(shopAnalytics);
    });
    // 21 credit wallet [module]
    engine::SafeCall(TAG, "CreditManager", [&] {
        // Receives the shared timer and the remote configuration from row 5; if that row failed,
        // the configuration is null here.
        credits = std::make_shared<CreditManager>(KLObjectSerializer::Instance(), s.remoteConfig, KLTimer::SharedInstance(),
                                                  shopAnalytics);
        Register(lifecycle, credits);
        s.credits = credits;
    });
    // 22 platform-store adapter [module]
    engine::SafeCall(TAG, "IAPManager", [&] {
        auto iap = IAPManagerFactory::Create(shopAnalytics);
        Register(lifecycle, iap);
        s.iap = iap;
    });
    // 23 shop [module]
    engine::SafeCall(TAG, "ShopManager", [&] {
        // Needs both the store adapter and the wallet, which is why it follows them. Shutdown runs
        // in reverse, so the shop ends while both are still started.
        auto shop = ShopManager::Create(s.iap, s.credits);
        Register(lifecycle, shop);
        s.shop = shop;
    });
    // 24 push-token registration [module]
    engine::SafeCall(TAG, "KLPushNotifications", [&] {
        auto push = KLPushNotificationsFactory::Create(s.auth);
        Register(lifecycle, push);
        // Kept alive in the list of others, since no hub getter exposes it.
        s.others.push_back(push);
    });
    // 25 rating prompt [module]; its placeholder prompt scene loads by name
    engine::SafeCall(TAG, "Rating", [&] {
        auto rating = RatingFactory::Create(s.appAnalytics);
        Register(lifecycle, rating);
        s.rating = rating;
        RatingPopup::RegisterScene();
    });
    // 26 developer hooks: the wallet and the ads module
    engine::SafeCall(TAG, "DevTools", [&] { s.devTools = std::make_shared<DevTools>(credits, ads); });
    // 27 modules-created flag: set by the hub.
    // 28 the main-thread dispatcher's scene object
    engine::SafeCall(TAG, "MainThreadDispatcher", [] { async::MainThreadDispatcher::Instance(); });
}

void KLAppModules::CreateAnalyticsSystems(KLAnalytics& hub) {
    auto facebook = std::make_shared<KLAnalyticsFacebook>();
    // Initialised before it joins, so nothing the hub passes on can reach it in an unprepared
    // state.
    facebook->Initialize();
    hub.AddAnalyticsSystem(facebook);
    auto firebase = std::make_shared<KLAnalyticsFirebase>();
    hub.AddAnalyticsSystem(firebase);
    firebase->Initialize();
    hub.AddAnalyticsSystem(std::make_shared<KLAnalyticsAppsFlyer>());
}

void KLAppModules::ShowDebugOverlay() {
    std::shared_ptr<const BuildConfig> config = BuildConfig::TryGet();
    // TryGet can return null, in which case no overlay appears, just as when the configuration
    // turns debug tools off. The canvas is created through the instance manager.
    if (config && config->DebugTools()) KLDebugTools::InstantiateKLCanvas(KLApp::InstanceManager());
}

std::string KLAppModules::FormatDuration(std::chrono::nanoseconds elapsed) {
    // The cast truncates, dropping whatever is finer than one TimeSpan unit.
    return invariant::FormatSpan(std::chrono::duration_cast<TimeSpan>(elapsed), "c");
}

void KLAppModules::LoadFirstScene(const std::string& sceneName) {
    // Without a name the scene with build index 1 is loaded; index 0 is the boot scene, and
    // loading that here would start the sequence over.
    if (sceneName.empty()) {
        KLLoadingScreenManager::LoadScene(1, nullptr, 0);
    } else {
        KLLoadingScreenManager::LoadScene(sceneName, nullptr, 0);
    }
}

bool KLAppModules::IsInstall() { return Install::IsInstall(); }

void KLAppModules::ReportInstall(KLAppServices& s, std::chrono::nanoseconds elapsed) {
    // Both logouts are skipped if the authentication row failed. They run before the install
    // event, so a first start begins without a signed-in user.
    if (s.auth) {
        s.auth->LogoutCrossUser();
        s.auth->LogoutGameUser();
    }
    if (s.appAnalytics) {
        s.appAnalytics->LogInstall(WebRequests::GetInternetStatus(), false, std::chrono::duration_cast<TimeSpan>(elapsed));
    }
    // Comes last, so an exception in a step above leaves the install unmarked. Within the same
    // process, the hub's installReported flag still prevents a second attempt.
    Install::MarkInstallReported();
}

}  // namespace kl
