#pragma once
// The order in which the networks of one location are asked for an advert: one network drawn by
// a weighted lottery goes first, the others follow in backfill order (lower first, filter order
// for ties). A network needs a positive weight or a positive backfill. A weight of 0 or less never
// wins the lottery; a negative backfill keeps a network out of the backfill list, so such a
// network is in an order only when it wins, and an advert it loaded before is not found after a
// draw it lost. Main thread only.

#include <memory>
#include <optional>
#include <vector>

#include "ads/AdsConfig.h"
#include "frame/WeightedRandom.h"

namespace kl {

class INetworkQueueGenerator {
public:
    virtual ~INetworkQueueGenerator() = default;
    // A new draw on every call.
    virtual std::vector<AdNetworkId> GetOrder() = 0;
    // Throws ArgumentException("weightsByAdNetwork") for a network with neither a positive weight
    // nor a positive backfill, leaving the generator as it was.
    virtual void Init(const AdNetworkFilter& configsByAdNetwork) = 0;
};

class INetworkQueueGeneratorFactory {
public:
    virtual ~INetworkQueueGeneratorFactory() = default;
    // A new generator, not yet initialised.
    virtual std::shared_ptr<INetworkQueueGenerator> Create() = 0;
};

class NetworkQueueGenerator : public INetworkQueueGenerator {
public:
    static constexpr const char* ERROR_INVALID_NETWORK_PATTERN =
        "Invalid network config. The network {0} must have either positive weight (is was {1}) or positive backfill (it "
        "was {2}).";

    std::vector<AdNetworkId> GetOrder() override;
    void Init(const AdNetworkFilter& configsByAdNetwork) override;

private:
    static void Validate(const AdNetworkFilter& weightsByAdNetwork);
    static std::vector<AdNetworkId> GenerateBackfillList(const AdNetworkFilter& configsByAdNetwork);
    std::optional<AdNetworkId> LotteryAdNetwork() const;

    std::optional<WeightedRandom<AdNetworkId>> networkWeightedRandom_;
    std::vector<AdNetworkId> backfill_;
};

class QueueGeneratorFactory : public INetworkQueueGeneratorFactory {
public:
    std::shared_ptr<INetworkQueueGenerator> Create() override { return std::make_shared<NetworkQueueGenerator>(); }
};

}  // namespace kl
