/*
 * Matches the game's requests with loaded adverts and runs the resulting show.
 * GetRewardedAdRequest keeps one open request per actual location, and ProcessRequest makes it
 * ready, denies it or leaves it waiting; timers and availability changes run that step again. A
 * show asked of a ready request arrives in OnShowRequested, which fills the single show slot.
 * Network events, the network's promise and two timers can each end that show, through EndShow or
 * FailShow, and the show's ended flag lets the first one win. Until Init has run, and again after
 * Shutdown, requests are handed out inert.
 */
#include "ads/RewardedMediator.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "ads/AdTimeSpans.h"
#include "frame/ArgumentException.h"
#include "frame/Extensions.h"
#include "platform/engine/SafeCall.h"

namespace kl {

namespace {

constexpr const char* TAG = "RewardedMediator";

// Makes the answer callable whether or not the game gave one. SafeCall contains what it throws, so
// the steps after the answer, such as scheduling the next load, still run.
std::function<void(bool)> GuardedAnswer(std::function<void(bool)> callback) {
    return [callback = std::move(callback)](bool rewarded) {
        if (callback) engine::SafeCall(TAG, "the show's answer", [&] { callback(rewarded); });
    };
}

// Converts to seconds and cuts negative spans off at zero: 1500 ms gives 1.5, and -200 ms gives 0,
// so a moment already past means a timer that is due at once.
float TimerSeconds(TimeSpan span) { return static_cast<float>(std::max(0.0, TotalMilliseconds(span) / 1000.0)); }

}  // namespace

RewardedMediator::RewardedMediator(std::shared_ptr<IPreLoadManager<IRewardedNetwork>> preLoadManager,
                                   std::shared_ptr<IMediatorInfoState> sharedMediatorInfoState,
                                   std::shared_ptr<IRewardedCriteriaFactory> criteriaFactory,
                                   std::shared_ptr<IAdsAnalytics> analytics, std::shared_ptr<ITimerFactory> timerFactory) {
    timerFactory_ = Extensions::ThrowIfNull(std::move(timerFactory), "timerFactory");
    criteriaFactory_ = Extensions::ThrowIfNull(std::move(criteriaFactory), "criteriaFactory");
    preLoadManager_ = Extensions::ThrowIfNull(std::move(preLoadManager), "preLoadManager");
    sharedMediatorInfoState_ = Extensions::ThrowIfNull(std::move(sharedMediatorInfoState), "sharedMediatorInfoState");
    analytics_ = Extensions::ThrowIfNull(std::move(analytics), "analytics");
}

// Stops the timers and drops the show without calling its answer. Shutdown is the path that
// answers an open show, so it has to come first if the game is to hear of it.
RewardedMediator::~RewardedMediator() {
    for (auto& [id, timer] : timerByRequestId_)
        if (timer && timer->IsActive()) timer->Stop();
    if (currentShow_) ReleaseShow(currentShow_);
}

void RewardedMediator::Init(const AdTypeMediationConfig& config,
                            const std::vector<std::shared_ptr<IRewardedNetwork>>& adNetworks) {
    showAdCriteria_ = criteriaFactory_->CreateShowCriteria(config);
    auto loadCriteria = criteriaFactory_->CreateLoadCriteria(config);
    config_.emplace(config);
    // Filled as a local map first, so a null or duplicate adapter throws while registeredNetworks_
    // still holds its former content. The criteria and the configuration have been replaced by
    // then.
    OrderedMap<AdNetworkId, std::shared_ptr<IRewardedNetwork>> networks;
    for (const auto& network : adNetworks) {
        if (!network) throw ArgumentNullException("adNetworks");
        // Ids must be unique because a request carries just the network's id, and OnShowRequested
        // finds the adapter by it.
        if (!networks.emplace(network->NetworkId(), network).second) {
            throw ArgumentException("An item with the same key has already been added. Key: " + network->NetworkId().Id(),
                                    "adNetworks");
        }
    }
    registeredNetworks_ = std::move(networks);
    preLoadManager_->Init(AD_TYPE, config, adNetworks, std::move(loadCriteria));
    std::weak_ptr<RewardedMediator> weak = weak_from_this();
    preLoadAvailability_ = preLoadManager_->AvailabilityChanged().Subscribe(
        [weak](IPreLoadManager<IRewardedNetwork>&, const AdAvailabilityChangedEventArgs& args) {
            if (auto self = weak.lock()) self->OnAvailabilityChanged(args);
        });
    // Set last, so a call that throws on the way does not switch an uninitialized mediator on.
    initialized_ = true;
}

// Nothing before the first successful registration; after that a list, which is empty when no
// adapter was given.
std::optional<std::vector<std::shared_ptr<IRewardedNetwork>>> RewardedMediator::AdNetworks() const {
    if (!registeredNetworks_) return std::nullopt;
    std::vector<std::shared_ptr<IRewardedNetwork>> networks;
    for (const auto& [id, network] : *registeredNetworks_) networks.push_back(network);
    return networks;
}

void RewardedMediator::Shutdown() {
    // Cleared before any answer runs. A game that asks again from its whenFinished then gets an
    // inert request instead of one that the clearing below would drop, and a criteria timer that
    // still fires does nothing.
    initialized_ = false;
    preLoadManager_->Shutdown();
    preLoadAvailability_.Unsubscribe();
    // Collected first, because finishing a request calls OnRequestFinished, which erases from the
    // map that would otherwise be walked here.
    std::vector<std::shared_ptr<RewardedAdRequest>> open;
    for (const auto& [location, request] : requestsByLocation_) open.push_back(request);
    for (const auto& request : open) {
        showSubscriptions_.erase(request->ImpressionId());
        StopCriteriaTimer(request->ImpressionId());
        request->Shutdown();
    }
    timerByRequestId_.clear();
    requestsByLocation_.Clear();
    showSubscriptions_.clear();
    // The game is answered with what is known so far: true if the reward was already reported,
    // even though the advert has not closed.
    if (currentShow_) EndShow(currentShow_, currentShow_->rewarded);
}

// Needs the configuration from Init. All unconfigured locations share the default one and
// therefore one request: if A and B are both unknown, a request at B shuts down the open one at A.
AdLocation RewardedMediator::ActualLocation(const AdLocation& gameLocation) {
    if (config_->LocationsConfig().Contains(gameLocation)) return gameLocation;
    // The insertion succeeds once per location, which limits the log to one line for each unknown
    // name.
    if (reported_.insert(gameLocation).second) {
        Extensions::Log(*this, "No configured location for: {0} in AdsConfig. Using default instead: {1}.", gameLocation.Name(),
                        AdLocation::Default().Name());
    }
    return AdLocation::Default();
}

std::shared_ptr<IRewardedAdRequest> RewardedMediator::GetRewardedAdRequest(const AdLocation& gameLocation,
                                                                           ValidCallback whenValid,
                                                                           std::function<void()> whenInvalidated,
                                                                           std::function<void()> whenFinished) {
    // The game's answers may throw; that must not break the mediator's own steps.
    ValidCallback valid;
    // An empty whenValid or whenInvalidated is left empty, so the request's constructor still
    // throws for it. whenFinished is wrapped in any case and may therefore be empty.
    if (whenValid) {
        valid = [whenValid](const std::shared_ptr<IRewardedObject>& ad) {
            engine::SafeCall(TAG, "whenValid", [&] { whenValid(ad); });
        };
    }
    std::function<void()> invalidated;
    if (whenInvalidated) {
        invalidated = [whenInvalidated] { engine::SafeCall(TAG, "whenInvalidated", whenInvalidated); };
    }
    auto finished = [whenFinished] {
        if (whenFinished) engine::SafeCall(TAG, "whenFinished", whenFinished);
    };
    // Neither stored nor subscribed to, so nothing here will make this request ready, yet
    // cancelling it still runs the game's whenFinished.
    if (!initialized_) {
        return std::make_shared<RewardedAdRequest>(gameLocation, AdLocation::Default(), std::move(valid), std::move(invalidated),
                                                   std::move(finished));
    }

    AdLocation actualLocation = ActualLocation(gameLocation);
    if (const auto* old = requestsByLocation_.Find(actualLocation)) {
        // Takes its own reference, since the pointer leads into the map and the shutdown below
        // removes that entry through OnRequestFinished.
        std::shared_ptr<RewardedAdRequest> oldRequest = *old;
        Extensions::LogError(
            *this,
            "{0} / {1} already has a request. Make sure to cancel before submitting another request. Old request "
            "with {2} / {3}.",
            gameLocation.Name(), actualLocation.Name(), oldRequest->GameLocation().Name(), oldRequest->ActualLocation().Name());
        oldRequest->Shutdown();
    }

    std::weak_ptr<RewardedMediator> weak = weak_from_this();
    // The finish answer has to be passed to the constructor that gives the request its id. The
    // shared string bridges the gap: the answer captures it now and it is filled in once the
    // request exists.
    auto impressionId = std::make_shared<std::string>();
    auto onFinished = [weak, actualLocation, impressionId, finished] {
        // The books are put in order before the game is told, so the game can ask for the same
        // location again from its whenFinished without meeting the old request.
        if (auto self = weak.lock()) self->OnRequestFinished(actualLocation, *impressionId);
        finished();
    };
    auto request = std::make_shared<RewardedAdRequest>(gameLocation, actualLocation, std::move(valid), std::move(invalidated),
                                                       std::move(onFinished));
    *impressionId = request->ImpressionId();
    requestsByLocation_.Set(actualLocation, request);
    showSubscriptions_[request->ImpressionId()] =
        request->ShowAdRequested().Subscribe([weak](RewardedAdRequest& asked, const ShowAdRequestedEventArgs& args) {
            if (auto self = weak.lock()) {
                self->OnShowRequested(asked, args);
            } else {
                // With the mediator gone no show can start, but the game still gets its answer.
                GuardedAnswer(args.Callback())(false);
            }
        });
    analytics_->LogAdImpressionRequested(gameLocation, actualLocation, AD_TYPE, request->ImpressionId());
    // Comes last because it may make the request ready straight away, and the game may show or
    // cancel it from that answer. The map entry and the subscription have to exist by then.
    ProcessRequest(request);
    return request;
}

// One round of the decision, repeated while the request is waiting or ready. An advert together
// with satisfied criteria leads to ready; otherwise the round is logged as denied, which ends a
// ready request and leaves a waiting one to wait.
void RewardedMediator::ProcessRequest(const std::shared_ptr<RewardedAdRequest>& request) {
    const AdLocation& game = request->GameLocation();
    const AdLocation& actual = request->ActualLocation();
    int backfillIndex = 0;
    std::shared_ptr<IRewardedNetwork> network;
    std::optional<std::string> loadId;
    const bool available = preLoadManager_->TryGetNetworkWithAvailableAd(actual, backfillIndex, network, loadId);
    request->SetLoadId(loadId.value_or(""));
    // Evaluated even when no advert is loaded, because the denial log needs the results and the
    // timer needs the expiry.
    Evaluation evaluation = EvaluateCriteria(game, actual);
    // Set before either outcome, so that a request finished by the game's answer below still has
    // its timer stopped by OnRequestFinished.
    SetCriteriaTimer(request, evaluation.expiry);
    if (available && evaluation.satisfied) {
        // A request that is already ready stays so, with the network chosen at the time; whenValid
        // is not run a second time.
        if (request->CurrentState() != RequestState::StandBy) return;
        const IReadOnlyMediatorInfoState& history = *sharedMediatorInfoState_;
        analytics_->LogAdImpressionAvailable(
            game, actual, network->NetworkId(), backfillIndex, history.GetAdsCountInSession(AD_TYPE, std::nullopt),
            history.GetAdsCountInSession(AD_TYPE, game), history.GetAdsCountInLifetime(AD_TYPE, std::nullopt), AD_TYPE,
            request->ImpressionId());
        request->ChangeStateToReady(network->NetworkId(), backfillIndex);
        return;
    }
    const RequestState state = request->CurrentState();
    if (state != RequestState::StandBy && state != RequestState::Ready) return;
    analytics_->LogAdImpressionDenied(game, actual, AD_TYPE, available, &evaluation.results, request->ImpressionId());
    // Does nothing for a request in StandBy, which stays in the map for the next timer or
    // availability change.
    request->TryChangeStateToInvalidated();
}

// Asks each criterion without stopping at the first refusal, so that the results are complete for
// the log and the expiry takes all named times into account.
RewardedMediator::Evaluation RewardedMediator::EvaluateCriteria(const AdLocation& gameLocation,
                                                                const AdLocation& actualLocation) {
    Evaluation evaluation;
    std::optional<TimeSpan> smallest;
    std::optional<TimeSpan> largestFailing;
    for (const auto& criterion : showAdCriteria_) {
        std::optional<TimeSpan> expiry;
        bool answer = false;
        try {
            answer = criterion->CanShowAd(gameLocation, actualLocation, expiry, sharedMediatorInfoState_.get());
        } catch (...) {
            // Once per criterion: a criterion that keeps failing is asked again and again.
            if (failedCriteria_.insert(criterion.get()).second)
                Extensions::LogError(*this, "Checking criterion {0} caused an exception with the following message: {1}",
                                     ToString(criterion->Type()), engine::ExceptionText(std::current_exception()));
            // A criterion that throws counts as a refusal with a retry time, so the request is
            // looked at again even if no other criterion names a moment.
            answer = false;
            expiry = SecondsToTimeSpan(DEFAULT_RETRY_TIME);
        }
        if (expiry) {
            // Suppose a passing criterion names 30 s and two failing ones name 60 s and 90 s. The
            // next look is after 90 s, when both refusals may have lifted; a look at 60 s would
            // still meet the other. If all three pass, it is after 30 s, when the first of them
            // may change.
            if (!smallest || *expiry < *smallest) smallest = expiry;
            if (!answer && (!largestFailing || *expiry > *largestFailing)) largestFailing = expiry;
        }
        evaluation.results.Set(criterion->Type(), answer);
        evaluation.satisfied = evaluation.satisfied && answer;
    }
    // Failing with only passing criteria naming a time: look again when the first may change.
    if (smallest) evaluation.expiry = evaluation.satisfied || !largestFailing ? smallest : largestFailing;
    return evaluation;
}

// Keeps at most one registered timer per request, replacing the former one. Without an expiry, or
// once the request is past Ready, nothing is touched.
void RewardedMediator::SetCriteriaTimer(const std::shared_ptr<RewardedAdRequest>& request, std::optional<TimeSpan> expiry) {
    const RequestState state = request->CurrentState();
    if (!expiry || (state != RequestState::StandBy && state != RequestState::Ready)) return;
    StopCriteriaTimer(request->ImpressionId());
    std::weak_ptr<RewardedMediator> weak = weak_from_this();
    std::weak_ptr<RewardedAdRequest> weakRequest = request;
    // The callback has to stop its own timer, which does not exist until CreateTimer returns, so
    // it reads it from this holder. The reference is weak because a strong one would let the timer
    // keep itself alive through its callback.
    auto own = std::make_shared<std::weak_ptr<ITimer>>();
    std::shared_ptr<ITimer> timer = timerFactory_->CreateTimer(TimerSeconds(*expiry), [weak, weakRequest, own] {
        if (auto timer = own->lock(); timer && timer->IsActive()) timer->Stop();
        auto self = weak.lock();
        auto due = weakRequest.lock();
        if (!self || !due || !self->initialized_) return;
        const RequestState now = due->CurrentState();
        if (now == RequestState::StandBy || now == RequestState::Ready) self->ProcessRequest(due);
    });
    *own = timer;
    timerByRequestId_[request->ImpressionId()] = timer;
    timer->Start();
}

// An unknown id is ignored, so the paths that finish a request can call this one after another.
void RewardedMediator::StopCriteriaTimer(const std::string& impressionId) {
    auto found = timerByRequestId_.find(impressionId);
    if (found == timerByRequestId_.end()) return;
    if (found->second && found->second->IsActive()) found->second->Stop();
    timerByRequestId_.erase(found);
}

void RewardedMediator::OnAvailabilityChanged(const AdAvailabilityChangedEventArgs& args) {
    const auto* found = requestsByLocation_.Find(args.Location());
    if (found == nullptr) return;
    // Holds the request through the round, during which a game's answer may finish it and erase
    // the map entry.
    std::shared_ptr<RewardedAdRequest> request = *found;
    const RequestState state = request->CurrentState();
    if (state == RequestState::StandBy || state == RequestState::Ready) ProcessRequest(request);
}

void RewardedMediator::OnShowRequested(RewardedAdRequest& request, const ShowAdRequestedEventArgs& args) {
    std::function<void(bool)> answer = GuardedAnswer(args.Callback());
    // There is one show for all locations. A second request is answered with false at once and the
    // running show is not disturbed.
    if (currentShow_) {
        Extensions::LogWarning(*this, "A rewarded advert is already showing; the one at {0} is not shown.",
                               request.ActualLocation().Name());
        answer(false);
        return;
    }
    const std::shared_ptr<IRewardedNetwork>* found =
        registeredNetworks_ ? registeredNetworks_->Find(request.NetworkId()) : nullptr;
    if (found == nullptr) {
        Extensions::LogError(*this, "No adapter {0} for the advert at {1}.", request.NetworkId().Id(),
                             request.ActualLocation().Name());
        answer(false);
        return;
    }
    // Copies what the logs and later steps need, because the request may be finished and dropped
    // while the advert is still on screen.
    auto show = std::make_shared<Show>();
    show->network = *found;
    show->callback = std::move(answer);
    show->gameLocation = request.GameLocation();
    show->actualLocation = request.ActualLocation();
    show->networkId = request.NetworkId();
    show->backfillIndex = request.BackfillIndex();
    show->impressionId = request.ImpressionId();
    // This is the reference that keeps the show alive after the method returns, as the handlers
    // and timers below hold it weakly. Setting it now also refuses a second show asked for during
    // the steps that follow.
    currentShow_ = show;
    StopCriteriaTimer(request.ImpressionId());

    const IReadOnlyMediatorInfoState& history = *sharedMediatorInfoState_;
    std::optional<std::string> loadId;
    // Turns the empty string that ProcessRequest stores for a missing load id back into no value
    // for the log.
    if (!request.LoadId().empty()) loadId = request.LoadId();
    analytics_->LogAdImpression(show->gameLocation, show->actualLocation, show->networkId, show->backfillIndex,
                                history.GetAdsCountInSession(AD_TYPE, show->gameLocation),
                                history.GetAdsCountInSession(AD_TYPE, std::nullopt), AD_TYPE,
                                history.GetAdsCountInLifetime(AD_TYPE, std::nullopt), show->impressionId, loadId);

    std::weak_ptr<RewardedMediator> weak = weak_from_this();
    std::weak_ptr<Show> weakShow = show;
    // Builds a handler that drops the event's arguments, so one form fits events with different
    // signatures, and that does nothing once the mediator or the show is gone.
    auto onShow = [weak, weakShow](void (RewardedMediator::*step)(const std::shared_ptr<Show>&)) {
        return [weak, weakShow, step](auto&&...) {
            auto self = weak.lock();
            auto current = weakShow.lock();
            if (self && current) (self.get()->*step)(current);
        };
    };
    // Subscribed before ShowAd is called, so that events raised during that call are heard.
    show->subscriptions.emplace_back(show->network->AdRewarded().Subscribe(onShow(&RewardedMediator::OnRewarded)));
    show->subscriptions.emplace_back(show->network->AdClosed().Subscribe(onShow(&RewardedMediator::OnClosed)));
    show->subscriptions.emplace_back(show->network->AdClicked().Subscribe([weak, weakShow](INetwork&) {
        auto self = weak.lock();
        auto current = weakShow.lock();
        if (!self || !current || current->ended) return;
        self->analytics_->LogAdImpressionClicked(current->gameLocation, current->actualLocation, current->backfillIndex, AD_TYPE,
                                                 current->networkId, current->impressionId);
    }));
    // For a network that neither reports a close nor rejects its promise: without this timer the
    // slot would stay taken and further shows would be refused.
    show->watchdog = timerFactory_->CreateTimer(SHOW_WATCHDOG_SECONDS, [weak, weakShow] {
        auto self = weak.lock();
        auto stuck = weakShow.lock();
        if (!self || !stuck || stuck->ended) return;
        Extensions::LogWarning(*self, "The rewarded advert at {0} from {1} did not close within {2} s; it is ended now.",
                               stuck->actualLocation.Name(), stuck->networkId.Id(), SHOW_WATCHDOG_SECONDS);
        self->EndShow(stuck, stuck->rewarded);
    });
    show->watchdog->Start();
    preLoadManager_->NotifyShowStarted(show->actualLocation);

    try {
        async::Promise<void> shown = show->network->ShowAd(show->actualLocation);
        // An empty promise could never report a failure, so it is turned into an exception and
        // takes the same way out as a ShowAd that throws.
        if (!shown) throw KLException("The network gave no promise.", KLStatusCode::ERROR_OPERATION);
        // The handlers hold the show weakly: the network holds them until it answers, and the show
        // holds the network. A show that ended on its close is still recorded when it resolves.
        shown
            .Then(
                [weak, gameLocation = show->gameLocation] {
                    // Adds the show to the history under the game's location, the one the counts
                    // above are read for. Resolving does not end the show; that is left to the
                    // close and the timers.
                    if (auto self = weak.lock()) self->sharedMediatorInfoState_->UpdateAdShowInfo(AD_TYPE, gameLocation);
                },
                [weak, weakShow](const std::exception_ptr& error) {
                    auto self = weak.lock();
                    if (auto failed = weakShow.lock(); self && failed) self->FailShow(failed, error);
                })
            .Done();
    } catch (...) {
        FailShow(show, std::current_exception());
    }
}

// Records the reward and leaves an open advert open. If the close came first, the wait for the
// reward is over and the show ends here.
void RewardedMediator::OnRewarded(const std::shared_ptr<Show>& show) {
    if (show->ended) return;
    show->rewarded = true;
    if (show->closed) EndShow(show, true);
}

void RewardedMediator::OnClosed(const std::shared_ptr<Show>& show) {
    // A repeated close would otherwise start a second grace timer in place of the first.
    if (show->ended || show->closed) return;
    show->closed = true;
    if (show->rewarded) {
        EndShow(show, true);
        return;
    }
    // Some networks report the reward just after the close.
    std::weak_ptr<RewardedMediator> weak = weak_from_this();
    std::weak_ptr<Show> weakShow = show;
    // A reward during the wait ends the show through OnRewarded, which also stops this timer. When
    // it does fire on an open show, the game is therefore answered with false.
    show->graceTimer = timerFactory_->CreateTimer(REWARD_GRACE_SECONDS, [weak, weakShow] {
        auto self = weak.lock();
        auto closed = weakShow.lock();
        if (self && closed) self->EndShow(closed, closed->rewarded);
    });
    show->graceTimer->Start();
}

// Takes the show by value: Shutdown and the destructor start from currentShow_ itself, and
// resetting that member through a reference would pull the show away in the middle of the work.
void RewardedMediator::ReleaseShow(std::shared_ptr<Show> show) {
    show->subscriptions.clear();
    if (show->graceTimer && show->graceTimer->IsActive()) show->graceTimer->Stop();
    if (show->watchdog && show->watchdog->IsActive()) show->watchdog->Stop();
    if (currentShow_ == show) currentShow_.reset();
}

void RewardedMediator::EndShow(std::shared_ptr<Show> show, bool rewarded) {
    if (show->ended) return;
    // Set before anything else, so that events, timers or a rejection arriving during the steps
    // below find the show ended and do nothing.
    show->ended = true;
    ReleaseShow(show);
    analytics_->LogAdImpressionCompleted(show->gameLocation, show->actualLocation, show->networkId, AD_TYPE, rewarded,
                                         show->backfillIndex, show->impressionId);
    // The slot is already free at this point, so the game may start another show from its answer.
    // The reload is scheduled after the answer returns.
    show->callback(rewarded);
    preLoadManager_->ScheduleLoadAffectedLocation(show->actualLocation, show->network);
}

// The counterpart of EndShow for a rejection or an exception: the answer is false, and a network
// error is logged instead of a completion. A failure that arrives after the show has ended is
// ignored.
void RewardedMediator::FailShow(std::shared_ptr<Show> show, const std::exception_ptr& error) {
    if (show->ended) return;
    show->ended = true;
    ReleaseShow(show);
    show->callback(false);
    preLoadManager_->ScheduleLoadAffectedLocation(show->actualLocation, show->network);
    analytics_->LogAdImpressionNetworkError(show->gameLocation, show->actualLocation, AD_TYPE, show->networkId,
                                            show->backfillIndex, error, show->impressionId);
    Extensions::LogError(*this, engine::ExceptionText(error));
}

void RewardedMediator::OnRequestFinished(const AdLocation& actualLocation, const std::string& impressionId) {
    // The id is compared as well as the location, so that finishing one request does not remove
    // another that has since taken its place.
    if (const auto* open = requestsByLocation_.Find(actualLocation); open != nullptr && (*open)->ImpressionId() == impressionId)
        requestsByLocation_.Erase(actualLocation);
    showSubscriptions_.erase(impressionId);
    StopCriteriaTimer(impressionId);
}

}  // namespace kl
