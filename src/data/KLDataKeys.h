#pragma once
// Every key under which the system keeps data in the framework database, in one place. A key may
// exist in both stores at once; the two stores never see each other's rows.

namespace kl::KLDataKeys {

// --- preference store (KLPlayerPrefs), table KLUserPrefs ---
// Date-time: when the player first ran the game (the start-up sequence and its migration).
inline constexpr const char* CREATION_DATE = "kl_creation_date";
// Integers: the last data-migration version that completed, per provider ("KL", "Game").
inline constexpr const char* KL_FIX_VERSION = "KLFixVersion";
inline constexpr const char* GAME_FIX_VERSION = "GameFixVersion";
// Text: this installation's save identifier.
inline constexpr const char* CURRENT_SAVE_ID = "kl_currentSaveId";
// Booleans: install tracking and the rating prompt.
inline constexpr const char* NOT_FIRST_SESSION = "notFirstSession";
inline constexpr const char* RATING_DISABLE = "kl_rating_disable";

// --- object store (KLObjectSerializer), table KLObjectToDisk ---
// Consent state (enumeration name).
inline constexpr const char* PRIVACY_POLICY_CONSENT_STATE = "_KL_PrivacyPolicyConsentState";
// List of scheduled local notifications.
inline constexpr const char* NOTIFICATIONS = "_KLNotifications";
// Map of clock name to clock record.
inline constexpr const char* REAL_WORLD_CLOCKS = "_KLRealWorldClocks";
// List of advert-history records.
inline constexpr const char* MEDIATOR_INFO_STATE = "_MediatorInfoState";
// Map of product id to purchase count.
inline constexpr const char* PRODUCT_COUNT = "_KLProductCount";
// Map of credit name to balance.
inline constexpr const char* CREDIT_MANAGER = "_KLCreditManager";

}  // namespace kl::KLDataKeys
