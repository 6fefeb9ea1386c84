#pragma once
// The game's wallet credits and pack ids.

namespace game {

struct Credits {
    // Premium packs the player owns and the game server has not credited yet: the outbox.
    static constexpr const char* UNSYNCED_PREMIUM_PACKS = "UnsyncedPremiumPacks";

    struct Source {
        static constexpr const char* REWARDED_AD = "Rewarded Ad";
    };
};

struct StickerPackNames {
    static constexpr const char* PREMIUM_PACK = "Premium";
    static constexpr const char* FREE_PACK = "free_pack";
};

}  // namespace game
