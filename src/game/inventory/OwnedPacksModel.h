/*
 * Keeps the counts, the fold flag and the two change events together, so that a refill and the
 * fold that follows it work on the same state.
 */
#pragma once
// The pack counts in memory (see IOwnedPacksModel.h for the premium-pack rule).

#include <map>
#include <string>

#include "game/inventory/IOwnedPacksModel.h"

namespace game {

class OwnedPacksModel : public IOwnedPacksModel {
public:
    bool InitDatabase(const InventoryObject& packs) override;
    std::int32_t GetQuantityByPackId(const std::string& id) override;
    void AddPacks(const std::string& id, std::int32_t quantity) override;
    void SubtractPacks(const std::string& id, std::int32_t quantity) override;
    PackAmountChangedEvent& PackAmountAdded() override { return packAmountAdded_; }
    PackAmountChangedEvent& PackAmountSubtracted() override { return packAmountSubtracted_; }
    void FoldUnsyncedPremiumPacks(std::int32_t outboxPacks) override;

private:
    std::map<std::string, std::int32_t> quantityByPackId_;
    // True from the first fold until the next InitDatabase.
    bool outboxFolded_ = false;
    // Handed out by reference, so subscribers attach to this object's own event and must not use
    // that reference after the model is destroyed.
    PackAmountChangedEvent packAmountAdded_;
    PackAmountChangedEvent packAmountSubtracted_;
};

}  // namespace game
