/*
 * Turns a request to show into a running show and makes sure it ends. ShowAd first passes a row of
 * checks (initialised, nothing showing, criteria, an advert at hand), and a check that stops the
 * request calls the game back on the spot. A request that gets through becomes a Show record, and
 * StartShow ties the click event, the watchdog and the network's promise to it. Promise, watchdog,
 * exception and Shutdown all finish in EndShow, where the ended flag turns later arrivals into
 * no-ops. Init has to come first, because it fills config_ and the criteria that ShowAd reads.
 */
#include "ads/InterstitialMediator.h"

#include <exception>
#include <utility>

#include "frame/Extensions.h"
#include "frame/KLAnalytics.h"
#include "platform/engine/SafeCall.h"

namespace kl {

namespace {

// The check comes first because calling an empty std::function throws std::bad_function_call; a
// game that passes no callback is simply not told.
void CallGame(const std::function<void()>& whenClosed) {
    if (whenClosed) engine::SafeCall("InterstitialMediator", "whenClosed", whenClosed);
}

}  // namespace

// The checks follow the order of the statements, not of the parameters: with several null
// arguments the exception names the criteria factory first. The pre-loader is reported as
// "loadManager".
InterstitialMediator::InterstitialMediator(std::shared_ptr<IPreLoadManager<IInterstitialNetwork>> preLoadManager,
                                           std::shared_ptr<IMediatorInfoState> sharedMediatorInfoState,
                                           std::shared_ptr<IInterstitialCriteriaFactory> criteriaFactory,
                                           std::shared_ptr<IAdsAnalytics> analytics,
                                           std::shared_ptr<ITimerFactory> timerFactory) {
    criteriaFactory_ = Extensions::ThrowIfNull(std::move(criteriaFactory), "criteriaFactory");
    preLoadManager_ = Extensions::ThrowIfNull(std::move(preLoadManager), "loadManager");
    sharedMediatorInfoState_ = Extensions::ThrowIfNull(std::move(sharedMediatorInfoState), "sharedMediatorInfoState");
    analytics_ = Extensions::ThrowIfNull(std::move(analytics), "analytics");
    timerFactory_ = Extensions::ThrowIfNull(std::move(timerFactory), "timerFactory");
}

// Only the timer is stopped here. A show still under way gets its whenClosed from Shutdown, not
// from destruction.
InterstitialMediator::~InterstitialMediator() {
    if (currentShow_ && currentShow_->watchdog && currentShow_->watchdog->IsActive()) currentShow_->watchdog->Stop();
}

void InterstitialMediator::Init(const AdTypeMediationConfig& config,
                                const std::vector<std::shared_ptr<IInterstitialNetwork>>& adNetworks) {
    config_.emplace(config);
    showAdCriteria_ = criteriaFactory_->CreateShowCriteria(config);
    auto loadCriteria = criteriaFactory_->CreateLoadCriteria(config);
    // Subscribed before the pre-loader's Init, so that a change raised while it initialises is
    // already passed on.
    preLoadAvailability_ = preLoadManager_->AvailabilityChanged().Subscribe(
        [this](IPreLoadManager<IInterstitialNetwork>& sender, const AdAvailabilityChangedEventArgs& args) {
            adAvailabilityChanged_.Raise(sender, args);
        });
    preLoadManager_->Init(AD_TYPE, config, adNetworks, std::move(loadCriteria));
    // Set last: if a step above throws, the mediator still counts as not initialised, and ShowAd
    // and HasAvailableAd stay at their early returns.
    initialized_ = true;
}

// Takes a location that is already mapped: unlike ShowAd it does not go through ActualLocation.
// The three out values are needed for the call only and are dropped.
bool InterstitialMediator::HasAvailableAd(const AdLocation& actualLocation) {
    if (!initialized_) return false;
    int place = 0;
    std::shared_ptr<IInterstitialNetwork> network;
    std::optional<std::string> loadRequestId;
    return preLoadManager_->TryGetNetworkWithAvailableAd(actualLocation, place, network, loadRequestId);
}

void InterstitialMediator::Shutdown() {
    // Cleared before the running show is ended, because EndShow calls the game: a ShowAd made from
    // that callback then returns at the initialized_ check and starts nothing.
    initialized_ = false;
    preLoadManager_->Shutdown();
    preLoadAvailability_.Unsubscribe();
    if (currentShow_) EndShow(currentShow_);
}

// Reads config_ without a check, so it may run only after Init; ShowAd tests initialized_ first.
// The insert succeeds just once per location, which keeps a location asked for again and again to
// one log line.
AdLocation InterstitialMediator::ActualLocation(const AdLocation& gameLocation) {
    if (config_->LocationsConfig().Contains(gameLocation)) return gameLocation;
    if (reported_.insert(gameLocation).second)
        Extensions::Log(*this, "No ad network configured for location {0}. Using default instead.", gameLocation.Name());
    return AdLocation::Default();
}

// Asks every criterion even after one has refused, so that the denial report carries all the
// answers. One that throws counts as a refusal, because result is still false: answers of true, an
// exception and true are recorded as true, false, true and give false. With no criteria the answer
// is true.
bool InterstitialMediator::EvaluateCriteria(const AdLocation& gameLocation, const AdLocation& actualLocation,
                                            ShowCriteriaResults& results) {
    bool answer = true;
    for (const auto& criterion : showAdCriteria_) {
        bool result = false;
        try {
            result = criterion->CanShowAd(gameLocation, actualLocation, sharedMediatorInfoState_.get());
        } catch (...) {
            // Once per criterion: a criterion that keeps failing is asked again and again.
            if (failedCriteria_.insert(criterion.get()).second)
                Extensions::LogError(*this, "Checking criterion {0} caused an exception with the following message: {1}",
                                     ToString(criterion->Type()), engine::ExceptionText(std::current_exception()));
        }
        results.Set(criterion->Type(), result);
        answer = answer && result;
    }
    return answer;
}

void InterstitialMediator::ShowAd(const AdLocation& location, std::function<void()> whenClosed) {
    if (!initialized_) {
        CallGame(whenClosed);
        return;
    }
    AdLocation actualLocation = ActualLocation(location);
    int place = 0;
    std::shared_ptr<IInterstitialNetwork> network;
    std::optional<std::string> loadRequestId;
    // Looked up before the checks below, because a denial is reported together with whether an
    // advert was available. The impression id is made here too, so lost, denied and shown requests
    // alike are reported with one.
    bool available = preLoadManager_->TryGetNetworkWithAvailableAd(actualLocation, place, network, loadRequestId);
    std::string impressionId = KLAnalytics::GenerateUniqueString();
    // Comes before the criteria, so a second request during a show is reported as lost and the
    // criteria are not consulted for it.
    if (currentShow_) {
        Extensions::LogWarning(*this, "An interstitial is already showing; the one asked at {0} is not shown.", location.Name());
        analytics_->LogAdLostImpression(location, actualLocation, AD_TYPE, impressionId);
        CallGame(whenClosed);
        return;
    }
    ShowCriteriaResults results;
    if (!EvaluateCriteria(location, actualLocation, results)) {
        analytics_->LogAdImpressionDenied(location, actualLocation, AD_TYPE, available, &results, impressionId);
        CallGame(whenClosed);
        return;
    }
    // Reached only once the criteria agree. A request that is both refused and without an advert
    // is therefore reported as denied with available false, not as lost.
    if (!available) {
        analytics_->LogAdLostImpression(location, actualLocation, AD_TYPE, impressionId);
        CallGame(whenClosed);
        return;
    }
    auto show = std::make_shared<Show>();
    // From here on the callback belongs to the show and is called by EndShow alone.
    show->whenClosed = std::move(whenClosed);
    show->gameLocation = location;
    show->actualLocation = actualLocation;
    show->network = network;
    show->place = place;
    show->impressionId = impressionId;
    StartShow(show, loadRequestId);
}

void InterstitialMediator::StartShow(const std::shared_ptr<Show>& show, const std::optional<std::string>& loadRequestId) {
    // Set before the network is asked, so that a show which ends during that call finds itself
    // here and EndShow can clear it.
    currentShow_ = show;
    // Empty unless a shared_ptr owns the mediator. The handlers below would then all return early
    // and neither the promise nor the watchdog could end the show.
    std::weak_ptr<InterstitialMediator> weak = weak_from_this();
    std::weak_ptr<Show> weakShow = show;
    show->click = show->network->AdClicked().Subscribe([weak, weakShow](INetwork&) {
        auto self = weak.lock();
        auto clicked = weakShow.lock();
        if (!self || !clicked || clicked->ended) return;
        self->analytics_->LogAdImpressionClicked(clicked->gameLocation, clicked->actualLocation, clicked->place, AD_TYPE,
                                                 clicked->network->NetworkId(), clicked->impressionId);
    });
    // Runs from before the network is asked. A timeout ends the show without setting failed and
    // without a network error report; a promise that settles afterwards finds ended set and
    // changes nothing.
    show->watchdog = timerFactory_->CreateTimer(SHOW_WATCHDOG_SECONDS, [weak, weakShow] {
        auto self = weak.lock();
        auto stuck = weakShow.lock();
        if (!self || !stuck || stuck->ended) return;
        Extensions::LogWarning(*self, "The interstitial at {0} from {1} did not end within {2} s; it is ended now.",
                               stuck->actualLocation.Name(), stuck->network->NetworkId().Id(), SHOW_WATCHDOG_SECONDS);
        self->EndShow(stuck);
    });
    show->watchdog->Start();
    preLoadManager_->NotifyShowStarted(show->actualLocation);

    try {
        async::Promise<void> shown = show->network->ShowAd(show->actualLocation);
        // An empty promise would never settle, so it is turned into an exception and takes the
        // same path as a network that throws.
        if (!shown) throw KLException("The network gave no promise.", KLStatusCode::ERROR_OPERATION);
        // The handlers hold the show weakly: the network holds them until it answers, and the show
        // holds the network.
        shown
            .Then([weak, weakShow] {
                auto self = weak.lock();
                if (auto ended = weakShow.lock(); self && ended) self->OnShown(ended);
            })
            .Catch([weak, weakShow](const std::exception_ptr& error) {
                auto self = weak.lock();
                if (auto ended = weakShow.lock(); self && ended) self->HandleError(ended, error);
            })
            .Finally([weak, weakShow] {
                auto self = weak.lock();
                if (auto ended = weakShow.lock(); self && ended) self->EndShow(ended);
            })
            .Done();
    } catch (...) {
        // The error goes first: once EndShow has set ended, HandleError would return without
        // logging or reporting it.
        HandleError(show, std::current_exception());
        EndShow(show);
    }
    // A show that failed at once never made an impression.
    if (show->failed && show->ended) return;
    // Reached by a show that is still running or that ended without an error. The reference stays
    // valid even if EndShow has cleared currentShow_, since ShowAd's local pointer keeps the show
    // alive until this returns.
    const AdLocation& game = show->gameLocation;
    analytics_->LogAdImpression(game, show->actualLocation, show->network->NetworkId(), show->place,
                                sharedMediatorInfoState_->GetAdsCountInSession(AD_TYPE, game),
                                sharedMediatorInfoState_->GetAdsCountInSession(AD_TYPE, std::nullopt), AD_TYPE,
                                sharedMediatorInfoState_->GetAdsCountInLifetime(AD_TYPE, std::nullopt), show->impressionId,
                                loadRequestId);
}

// A completion that arrives after the watchdog or Shutdown has ended the show is dropped, so it
// enters neither the history nor the analytics.
void InterstitialMediator::OnShown(const std::shared_ptr<Show>& show) {
    if (show->ended) return;
    sharedMediatorInfoState_->UpdateAdShowInfo(AD_TYPE, show->gameLocation);
    analytics_->LogAdImpressionCompleted(show->gameLocation, show->actualLocation, show->network->NetworkId(), AD_TYPE, true,
                                         show->place, show->impressionId);
}

void InterstitialMediator::HandleError(const std::shared_ptr<Show>& show, const std::exception_ptr& error) {
    if (show->ended) return;
    // StartShow reads this after asking the network, to leave out the impression of a show that
    // failed at once.
    show->failed = true;
    Extensions::LogError(*this, engine::ExceptionText(error));
    analytics_->LogAdImpressionNetworkError(show->gameLocation, show->actualLocation, AD_TYPE, show->network->NetworkId(),
                                            show->place, error, show->impressionId);
}

// Takes the pointer by value on purpose. Shutdown passes currentShow_ itself, which is reset
// below; through a reference, show would be null by the time whenClosed is read.
void InterstitialMediator::EndShow(std::shared_ptr<Show> show) {
    if (show->ended) return;
    // Set before anything is called, so that a second EndShow, for instance from a Shutdown inside
    // whenClosed, returns at the check above.
    show->ended = true;
    show->click.Unsubscribe();
    if (show->watchdog && show->watchdog->IsActive()) show->watchdog->Stop();
    // Cleared before the game is called, so that whenClosed may ask for the next advert without it
    // being counted as lost. The comparison keeps a different, newer show in place.
    if (currentShow_ == show) currentShow_.reset();
    CallGame(show->whenClosed);
    // Done for failed and timed-out shows as well, so the location is handed back for loading
    // however the show ended.
    preLoadManager_->ScheduleLoadAffectedLocation(show->actualLocation, show->network);
}

}  // namespace kl
