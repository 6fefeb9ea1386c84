/*
 * Prepares everything the later scenes look up, then loops until the next scene is loaded. Awake
 * registers the services in one pass and starts Run as a coroutine. Run signs the player in if
 * needed, loads the downloads scene, and after a failure waits through WaitBeforeRetry and begins
 * again at the sign-in check. Missing modules and configuration are replaced or reported, so none
 * of them ends the loop.
 */
#include "game/boot/GameInitialization.h"

#include <algorithm>
#include <cmath>

#include "accounts/IAuthProvider.h"
#include "ads/IAds.h"
#include "content/BundleResources.h"
#include "frame/Extensions.h"
#include "frame/GameServices.h"
#include "frame/KLInstanceManager.h"
#include "frame/SignalDispatcher.h"
#include "game/boot/LoadingIndicator.h"
#include "game/boot/TouchLocker.h"
#include "game/downloads/RemoteDLCProvider.h"
#include "game/inventory/GameDatabase.h"
#include "game/inventory/OwnedPacksModel.h"
#include "game/inventory/OwnedStickersModel.h"
#include "game/login/FacebookClient.h"
#include "game/premium/RewardedAdController.h"
#include "game/server/GameServerClient.h"
#include "hub/KLApp.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Resources.h"
#include "platform/engine/input/EventSystem.h"

namespace game {

void GameInitialization::Awake() {
    kl::Extensions::Log(*this, "First scene loaded");
    // The screens need the input's event system also when no debug overlay made one.
    if (engine::EventSystem::current() == nullptr)
        kl::KLApp::InstanceManager().KeepAcrossScenes(engine::EventSystem::Ensure()->gameObject());
    // Must precede Run, whose sign-in check looks up the FacebookClient registered here.
    RegisterServices();
    StartCoroutine(Run());
}

// The order follows the dependencies: the dispatcher exists before the FacebookClient that takes
// it, and the database component before the sticker model built over it.
void GameInitialization::RegisterServices() {
    using kl::GameServices;
    auto dispatcher = std::make_shared<kl::SignalDispatcher>();
    GameServices::RegisterService<kl::ISignalDispatcher>(dispatcher);
    // Replacing the client drops the previous one, which unsubscribes from the login module.
    GameServices::RegisterService<FacebookClient>(std::make_shared<FacebookClient>(dispatcher));
    GameServices::RegisterService<IGameServerClient>(std::make_shared<GameServerClient>());

    engine::GameObject* databaseObject = engine::GameObject::Create(DATABASE_OBJECT);
    kl::KLApp::InstanceManager().KeepAcrossScenes(databaseObject);
    auto* database = databaseObject->AddComponent<GameDatabase>();
    GameServices::RegisterService<IOwnedStickersModel>(std::make_shared<OwnedStickersModel>(database));
    GameServices::RegisterService<IOwnedPacksModel>(std::make_shared<OwnedPacksModel>());

    // The configuration set by the scene wins, then the one in the resources, then an empty one,
    // so the provider below gets an object in each case.
    std::shared_ptr<const RemoteBundlesConfig> config = remoteBundlesConfig;
    if (!config) config = engine::Resources::Load<RemoteBundlesConfig>(RemoteBundlesConfig::RESOURCE_PATH);
    if (!config) {
        kl::Extensions::LogError(*this, "No remote bundles configuration: every bundle is taken as packaged");
        config = std::make_shared<RemoteBundlesConfig>();
    }
    auto remote = std::make_shared<RemoteDLCProvider>(config);
    GameServices::RegisterService<IRemoteDLCProvider>(remote);
    // The bundle loader gets the same provider object that is registered as a service, so both
    // work on one state.
    kl::BundleResources::SetRemoteProvider(remote);

    // Stays null without an ads module. The controller is registered all the same, so code that
    // looks it up still finds a service.
    std::shared_ptr<kl::IRewardedAds> rewarded;
    if (kl::IAds* ads = kl::KLApp::Ads()) {
        rewarded = ads->Rewarded();
    } else {
        kl::Extensions::LogWarning(*this, "No ads module: the pack advert stays unavailable");
    }
    GameServices::RegisterService<IRewardedAdController>(std::make_shared<RewardedAdController>(rewarded));
    GameServices::RegisterService<ITouchLocker>(std::make_shared<TouchLocker>());
    GameServices::RegisterService<ILoadingIndicator>(std::make_shared<LoadingIndicator>());
}

// Either identity is enough. A missing client or sign-in module counts as not signed in and is no
// error.
bool GameInitialization::IsLoggedIn() {
    auto facebook = kl::GameServices::GetService<FacebookClient>();
    if (facebook && facebook->IsLoggedIn()) return true;
    kl::IAuthProvider* auth = kl::KLApp::Auth();
    return auth != nullptr && auth->IsAnonymous();
}

// Starting from 1 the waits are 1, 2, 4, 8, 16 and then 30, since 16 doubled is 32 and is cut to
// the limit; from there it stays at 30.
double GameInitialization::NextRetrySeconds(double current) { return std::min(current * 2, MAX_RETRY_SECONDS); }

void GameInitialization::SetStatus(const std::string& text) {
    if (statusLabel) statusLabel->SetText(text);
}

engine::Routine GameInitialization::WaitBeforeRetry(double seconds, std::string what) {
    // Real seconds: a paused game clock must not stop the retries.
    for (double left = seconds; left > 0; left -= 1) {
        SetStatus(kl::Extensions::FormatInvariant("No connection ({0}).\nTrying again in {1} s", what, std::ceil(left)));
        co_await engine::WaitForSecondsRealtime(std::min(left, 1.0));
    }
}

engine::Routine GameInitialization::Run() {
    // Two separate waits, so that failed scene loads do not lengthen the pause after a failed
    // sign-in, or the reverse.
    double signInWait = FIRST_RETRY_SECONDS;
    double loadWait = FIRST_RETRY_SECONDS;
    while (true) {
        if (!IsLoggedIn()) {
            SetStatus("Signing in...");
            kl::IAuthProvider* auth = kl::KLApp::Auth();
            // A missing module becomes an already rejected promise, so it takes the same path of
            // log, wait and retry as a refused sign-in.
            async::Promise<void> login = auth != nullptr
                                             ? auth->LoginWithInstallation()
                                             : async::Promise<void>::Rejected(std::runtime_error("no sign-in module"));
            // A failure is read below; marking it handled keeps it out of the unhandled reports.
            login.Catch([](const std::exception_ptr&) {});
            // Settled on any thread; read here, on the main thread. The wait is named: g++ 12
            // destroys a lambda temporary in a co_await expression twice.
            engine::WaitUntil settled([login] { return !login.IsPending(); });
            co_await settled;
            // The player may have been signed in by another route while this attempt ran; a
            // rejected promise then does no harm and the loading goes on.
            if (login.IsRejected() && !IsLoggedIn()) {
                kl::Extensions::LogError(*this, LOGIN_FAILED);
                co_await WaitBeforeRetry(signInWait, "sign-in");
                signInWait = NextRetrySeconds(signInWait);
                continue;
            }
            // After sign-ins that failed with waits of 1 and 2 seconds, a success brings the next
            // wait back to 1. The load wait needs no such reset, because a successful load ends
            // the coroutine.
            signInWait = FIRST_RETRY_SECONDS;
        }
        SetStatus("Loading...");
        std::shared_ptr<kl::SceneLoadRequest> load =
            kl::BundleResources::LoadScene(DOWNLOADS_BUNDLE, DOWNLOADS_SCENE, engine::LoadSceneMode::Single);
        // No request at all is treated like a failed one: it is not awaited, and the error and the
        // wait below follow.
        if (load) co_await load;
        if (load && load->Succeeded()) co_return;
        kl::Extensions::LogError(*this, "Loading the scene \"Downloads\" failed");
        co_await WaitBeforeRetry(loadWait, "loading");
        loadWait = NextRetrySeconds(loadWait);
    }
}

}  // namespace game
