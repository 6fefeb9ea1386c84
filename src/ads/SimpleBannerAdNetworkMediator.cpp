/*
 * Registers banner networks, keeps a merged filter and an order generator for each configured
 * location, and turns a show request into a chain of attempts. ShowAd resolves the location, draws
 * one order and hands it to TryShowAd, which walks it by index. The index that succeeds goes to
 * OnShown, which swaps the visible banner and logs the impression; a rejected chain is logged as a
 * lost impression. Init has to come first, since shows, hides and GetNetworks have no effect or
 * result before it.
 */
#include "ads/SimpleBannerAdNetworkMediator.h"

#include <exception>
#include <utility>

#include "frame/ArgumentException.h"
#include "frame/Extensions.h"
#include "frame/KLAnalytics.h"
#include "platform/engine/SafeCall.h"

namespace kl {

SimpleBannerAdNetworkMediator::SimpleBannerAdNetworkMediator(std::shared_ptr<INetworkQueueGeneratorFactory> queueGeneratorFactory,
                                                             std::shared_ptr<ISession> sessionManager,
                                                             std::shared_ptr<IAdsAnalytics> analytics) {
    queueGeneratorFactory_ = Extensions::ThrowIfNull(std::move(queueGeneratorFactory), "queueGeneratorFactory");
    // The session is checked but not stored; only the subscription to its starts is kept.
    Extensions::ThrowIfNull(sessionManager, "sessionManager");
    analytics_ = Extensions::ThrowIfNull(std::move(analytics), "analytics");
    // Released with the mediator, so one dropped at a reset hears no later session.
    sessionStart_ =
        sessionManager->SessionStart().Subscribe([this](ISession&, const SessionEventArgs&) { ResetSessionStatistics(); });
}

void SimpleBannerAdNetworkMediator::Init(const AdTypeMediationConfig& config,
                                         const std::vector<std::shared_ptr<IBannerAdNetworkWrapper>>& adNetworks) {
    // Networks go in before the filters are merged, because UnionLocationConfigs drops ids that
    // are not registered yet.
    AddNewNetworks(adNetworks);
    for (const auto& [location, locationConfig] : config.LocationsConfig()) {
        const AdNetworkFilter& merged = UnionLocationConfigs(location, locationConfig);
        InitLocationQueue(location, merged);
    }
    // Set last, so a first Init that throws on a bad filter leaves the mediator refusing shows.
    initialized_ = true;
}

void SimpleBannerAdNetworkMediator::AddNewNetworks(const std::vector<std::shared_ptr<IBannerAdNetworkWrapper>>& adNetworks) {
    for (const auto& network : adNetworks) {
        // The first adapter registered under an id stays. Passing the same networks to a second
        // Init therefore adds no second click subscription.
        if (!network || networksById_.Contains(network->NetworkId())) continue;
        networksById_.Set(network->NetworkId(), network);
        // Taps on a banner need nothing of the mediator; it follows them as a banner network expects.
        clickSubscriptions_.emplace_back(network->AdClicked().Subscribe([](IBannerAdNetworkWrapper&) {}));
        Extensions::Log(*this, "Registering networkId: {0}", network->NetworkId().Id());
    }
}

// Adds to the location's filter instead of replacing it, so ids from an earlier Init stay. With A
// and B from a first Init and B and C in a second, the result holds A, B and C, with B set again
// from the newer values. The returned reference points into networksConfigsByLocation_.
const AdNetworkFilter& SimpleBannerAdNetworkMediator::UnionLocationConfigs(const AdLocation& location,
                                                                           const AdLocationMediationConfig& locationConfig) {
    AdNetworkFilter& merged = Extensions::Ensure(networksConfigsByLocation_, location, [] { return AdNetworkFilter(); });
    for (const auto& [id, values] : locationConfig.NetworkFilter()) {
        // An empty id ends the whole Init, while an unknown one is only logged and left out.
        if (id.Id().empty()) throw ArgumentException("An empty network id", "networkFilter.Key");
        if (networksById_.Contains(id)) {
            merged.Set(id, values);
        } else {
            Extensions::LogError(*this, "Non-existent network in placement filter: " + id.Id());
        }
    }
    return merged;
}

// The generator is made once per location and initialised again with the merged filter on a later
// Init.
void SimpleBannerAdNetworkMediator::InitLocationQueue(const AdLocation& location, const AdNetworkFilter& mergedFilter) {
    std::shared_ptr<INetworkQueueGenerator>& generator =
        Extensions::Ensure(networkQueueByLocation_, location, [this] { return queueGeneratorFactory_->Create(); });
    generator->Init(mergedFilter);
}

std::vector<std::shared_ptr<IBannerAdNetworkWrapper>> SimpleBannerAdNetworkMediator::GetNetworks() const {
    std::vector<std::shared_ptr<IBannerAdNetworkWrapper>> networks;
    if (!initialized_) return networks;
    for (const auto& [id, network] : networksById_) networks.push_back(network);
    return networks;
}

// A location counts as configured once Init has seen it, even if its filter ended up empty; only
// other locations fall back to the default. The set insert succeeds once per location, which keeps
// the log to one line each.
AdLocation SimpleBannerAdNetworkMediator::GetActualLocation(const AdLocation& gameLocation) {
    if (networksConfigsByLocation_.Contains(gameLocation)) return gameLocation;
    if (reported_.insert(gameLocation).second)
        Extensions::Log(*this, "No ad network configured for location {0}. Using default instead.", gameLocation.Name());
    return AdLocation::Default();
}

void SimpleBannerAdNetworkMediator::ShowAd(const AdLocation& gameLocation, BannerPosition position) {
    if (!initialized_) return;
    Extensions::ThrowIfNullOrEmpty(gameLocation.Name(), "gameLocation.Name");
    // One id per request, shared by whichever outcome is logged, impression or lost impression.
    std::string operationId = KLAnalytics::GenerateUniqueString();
    AdLocation actualLocation = GetActualLocation(gameLocation);
    // Drawn once and shared, since the callbacks can outlive this call and each attempt must index
    // the same list. Without a generator for the location the order is empty, so the show ends as
    // a lost impression.
    auto order = std::make_shared<const Order>(
        networkQueueByLocation_.Contains(actualLocation) ? networkQueueByLocation_.At(actualLocation)->GetOrder() : Order());
    // A weak reference keeps a pending show from prolonging the mediator's life; if the mediator
    // is gone, the outcome is dropped unlogged.
    std::weak_ptr<SimpleBannerAdNetworkMediator> weak = weak_from_this();
    TryShowAd(order, actualLocation, position, 0)
        .Then(
            [weak, order, gameLocation, actualLocation, operationId](int index) {
                if (auto self = weak.lock()) self->OnShown(*order, index, gameLocation, actualLocation, operationId);
            },
            [weak, gameLocation, actualLocation, operationId](const std::exception_ptr& error) {
                auto self = weak.lock();
                if (!self) return;
                Extensions::LogError(*self, engine::ExceptionFullText(error));
                self->analytics_->LogAdLostImpression(gameLocation, actualLocation, KLAdType::Banner, operationId);
            })
        .Done();
}

// Tries the network at index and, on failure, calls itself with index + 1. For the order A, B, C
// where A fails and B shows, the inner call resolves with 1 and the outer promise passes that 1
// on. If all three fail, each level rejects with its own network's failure, so the caller receives
// A's; the "No more ad networks" error reaches the caller only when the order was empty.
async::Promise<int> SimpleBannerAdNetworkMediator::TryShowAd(std::shared_ptr<const Order> order, const AdLocation& actualLocation,
                                                             BannerPosition position, int index) {
    const int count = static_cast<int>(order->size());
    if (index >= count) {
        return async::Promise<int>::Rejected(
            KLException(Extensions::FormatInvariant("No more ad networks available for location {0} for {1} networks",
                                                    actualLocation.Name(), count),
                        KLStatusCode::ERROR_OPERATION));
    }
    async::Promise<int> chainPromise;
    const std::shared_ptr<IBannerAdNetworkWrapper>* network = networksById_.Find((*order)[static_cast<std::size_t>(index)]);
    async::Promise<void> shown = nullptr;
    // An unregistered id, a throw from the network and a missing promise all become a rejection,
    // so each moves on to the next network like an ordinary refusal.
    try {
        if (network == nullptr) throw KLException("The network is not registered.", KLStatusCode::ERROR_OPERATION);
        shown = (*network)->ShowAd(actualLocation, position);
        if (!shown) throw KLException("The network gave no promise.", KLStatusCode::ERROR_OPERATION);
    } catch (...) {
        shown = async::Promise<void>::Rejected(std::current_exception());
    }
    std::weak_ptr<SimpleBannerAdNetworkMediator> weak = weak_from_this();
    shown
        .Then([chainPromise, index] { chainPromise.TryResolve(index); },
              [weak, chainPromise, order, actualLocation, position, index](const std::exception_ptr& ownFailure) {
                  auto self = weak.lock();
                  // Without the mediator there is no next network to ask, so the chain settles
                  // with this failure instead of staying pending.
                  if (!self) {
                      chainPromise.TryReject(ownFailure);
                      return;
                  }
                  self->TryShowAd(order, actualLocation, position, index + 1)
                      .Then([chainPromise](int shownAt) { chainPromise.TryResolve(shownAt); },
                            // Every network refused: the first one's failure stands for the show.
                            [chainPromise, ownFailure](const std::exception_ptr&) { chainPromise.TryReject(ownFailure); })
                      .Done();
              })
        .Done();
    return chainPromise;
}

void SimpleBannerAdNetworkMediator::OnShown(const Order& order, int index, const AdLocation& gameLocation,
                                            const AdLocation& actualLocation, const std::string& operationId) {
    std::shared_ptr<IBannerAdNetworkWrapper> shown = networksById_.At(order[static_cast<std::size_t>(index)]);
    // Hiding the same network would take down the banner it has just shown.
    if (networkCurrentlyShowing_ && networkCurrentlyShowing_ != shown) networkCurrentlyShowing_->HideAd();
    networkCurrentlyShowing_ = shown;
    // Counted before logging: the logged totals include this impression, and the lookup by
    // location below needs its entry to exist.
    IncrementImpressionCount(actualLocation);
    analytics_->LogAdImpression(gameLocation, actualLocation, shown->NetworkId(), index,
                                sessionImpressionsByLocation_.At(actualLocation), sessionImpressions_, KLAdType::Banner,
                                lifetimeImpressions_, operationId, std::nullopt);
}

void SimpleBannerAdNetworkMediator::IncrementImpressionCount(const AdLocation& actualLocation) {
    ++lifetimeImpressions_;
    ++sessionImpressions_;
    ++Extensions::Ensure(sessionImpressionsByLocation_, actualLocation, [] { return 0; });
}

void SimpleBannerAdNetworkMediator::HideAd() {
    if (!initialized_ || !networkCurrentlyShowing_) return;
    networkCurrentlyShowing_->HideAd();
    // Forgetting the network makes a second HideAd do nothing.
    networkCurrentlyShowing_.reset();
}

// The lifetime count is left alone. After two shows at one location, a session start and one more
// show, the lifetime count is 3 and both session counts are 1.
void SimpleBannerAdNetworkMediator::ResetSessionStatistics() {
    sessionImpressions_ = 0;
    sessionImpressionsByLocation_.Clear();
}

// Only stops listening; the registered networks and a visible banner are left as they are.
void SimpleBannerAdNetworkMediator::Shutdown() {
    sessionStart_.Unsubscribe();
    clickSubscriptions_.clear();
}

}  // namespace kl
