/*
 * Turns the network settings of one location into a weighted lottery and a sorted backfill list.
 * Init builds both, and GetOrder then draws a winner and appends the rest of the list. Before Init
 * there is neither, so the order is empty.
 */
#include "ads/NetworkQueueGenerator.h"

#include <algorithm>

#include "frame/ArgumentException.h"
#include "frame/Extensions.h"

namespace kl {

// One positive value is enough: weight -1 with backfill 2 passes, weight 0 with backfill 0 throws.
void NetworkQueueGenerator::Validate(const AdNetworkFilter& weightsByAdNetwork) {
    for (const auto& [id, config] : weightsByAdNetwork) {
        if (config.Weight() > 0 || config.Backfill() > 0) continue;
        throw ArgumentException(
            Extensions::FormatInvariant(ERROR_INVALID_NETWORK_PATTERN, id.Id(), config.Weight(), config.Backfill()),
            "weightsByAdNetwork");
    }
}

void NetworkQueueGenerator::Init(const AdNetworkFilter& configsByAdNetwork) {
    // Runs before any member changes, so a rejected configuration leaves the earlier lottery and
    // list in use.
    Validate(configsByAdNetwork);
    std::vector<std::pair<AdNetworkId, std::int32_t>> weights;
    for (const auto& [id, config] : configsByAdNetwork) weights.emplace_back(id, config.Weight());
    networkWeightedRandom_.emplace(std::move(weights));
    backfill_ = GenerateBackfillList(configsByAdNetwork);
}

// Backfill 0 is kept and sorts first. For A 2, B 0, C 2 the result is B, A, C, the stable sort
// keeping A before C.
std::vector<AdNetworkId> NetworkQueueGenerator::GenerateBackfillList(const AdNetworkFilter& configsByAdNetwork) {
    std::vector<std::pair<AdNetworkId, std::int32_t>> entries;
    for (const auto& [id, config] : configsByAdNetwork)
        if (config.Backfill() >= 0) entries.emplace_back(id, config.Backfill());
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    std::vector<AdNetworkId> ids;
    ids.reserve(entries.size());
    for (auto& entry : entries) ids.push_back(std::move(entry.first));
    return ids;
}

std::optional<AdNetworkId> NetworkQueueGenerator::LotteryAdNetwork() const {
    if (!networkWeightedRandom_) return std::nullopt;
    return networkWeightedRandom_->GetItem(-1);
}

// The winner is skipped in the list so that it is not asked twice: with B, A, C and winner C the
// order is C, B, A. The extra reserved place is for a winner that is not in the list; without a
// winner the list is returned alone.
std::vector<AdNetworkId> NetworkQueueGenerator::GetOrder() {
    std::vector<AdNetworkId> order;
    order.reserve(backfill_.size() + 1);
    std::optional<AdNetworkId> winner = LotteryAdNetwork();
    if (winner) order.push_back(*winner);
    for (const AdNetworkId& id : backfill_)
        if (!winner || id != *winner) order.push_back(id);
    return order;
}

}  // namespace kl
