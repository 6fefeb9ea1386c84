/*
 * Holds a wallet's balances in memory, builds them in layers at start-up, and turns credit
 * operations into lists of changes that are checked before they are stored. Loading filters by the
 * process-wide set of known names, so the assets must be read before the remote and saved layers.
 * Most changes run from PlanChanges to Apply, which updates memory, saves now or starts the timer,
 * and reports last. AddCreditsAndSave writes first and adopts the new balances only on success.
 * The initialized flag keeps an unloaded wallet from writing over the save.
 */
#include "store/CreditManager.h"

#include <cmath>
#include <exception>

#include "data/IKLObjectSerializer.h"
#include "data/KLJson.h"
#include "engagement/IRemoteConfig.h"
#include "frame/ArgumentException.h"
#include "frame/Extensions.h"
#include "frame/InvalidOperationException.h"
#include "frame/KLAnalytics.h"
#include "frame/KLDebug.h"
#include "platform/base/ResetRegistry.h"
#include "platform/engine/Resources.h"
#include "platform/engine/SafeCall.h"
#include "store/IShopAnalytics.h"
#include "store/KLCreditConfig.h"
#include "store/ShopUtils.h"

namespace kl {
namespace {

// Shared by every wallet of the process: names are added by each load and never removed.
std::set<std::string> g_validCreditNames;
bool g_reportedNoRemoteConfig = false;

// Both variables outlive any one wallet, so they are reset together; with the names cleared,
// loading accepts no credit until the assets are read again.
const base::ResetRegistration RESET_CREDIT_NAMES{"CreditManager", [] {
                                                     g_validCreditNames.clear();
                                                     g_reportedNoRemoteConfig = false;
                                                 }};

bool AcceptableAmount(double amount) { return std::isfinite(amount) && amount >= 0; }

// An amount to add or subtract: above 0 and finite.
void CheckChangeAmount(double amount) {
    // Negating the comparison also refuses NaN, for which amount > 0 is false; infinity passes
    // that test and needs the second one.
    if (!(amount > 0) || !std::isfinite(amount)) throw ArgumentOutOfRangeException("value");
}

std::string JsonText(const CreditMap& credits) {
    KLJson object = KLJson::object();
    for (const auto& [name, amount] : credits) object[name] = amount;
    return object.dump();
}

}  // namespace

CreditManager::CreditManager(IKLObjectSerializer& serializer, std::shared_ptr<IRemoteConfig> remoteConfig,
                             std::shared_ptr<ITimerFactory> timerFactory, std::shared_ptr<IShopAnalytics> shopAnalytics)
    : serializer(serializer),
      remoteConfig(std::move(remoteConfig)),
      timerFactory(std::move(timerFactory)),
      shopAnalytics(std::move(shopAnalytics)) {}

std::set<std::string> CreditManager::ValidCreditNames() { return g_validCreditNames; }

// The running timer is itself the record of unsaved changes; without a timer this is false even
// after a change.
bool CreditManager::HasDirtyData() const { return timer && timer->IsActive(); }

// --- loading ----------------------------------------------------------------------------------

void CreditManager::LoadCreditConfigAssets() {
    KLCreditConfig::RegisterLoader();
    for (const auto& config : engine::Resources::LoadAll<KLCreditConfig>(CREDITS_PATH)) {
        for (const KLSerialCredit& credit : config->credits) {
            if (credit.Name.empty()) continue;
            // Names go to the process-wide set, but the save-at-once flag stays with this wallet.
            // If several entries share a name, one with SaveAtOnce is enough.
            g_validCreditNames.insert(credit.Name);
            if (credit.SaveAtOnce) saveAtOnceNames.insert(credit.Name);
        }
    }
}

void CreditManager::AppendCredit(const std::string& name, double amount) {
    // Unknown names are dropped silently. Set overwrites, which is what lets a later layer win
    // over an earlier one.
    if (g_validCreditNames.contains(name)) playerCredits.Set(name, amount);
}

void CreditManager::AppendCredits(const CreditMap& credits) {
    for (const auto& [name, amount] : credits) AppendCredit(name, amount);
    Extensions::Log(this, JsonText(credits));
}

void CreditManager::LoadAndWriteLocalDefaultValues() {
    // Names must be known before the loop below, as AppendCredit ignores others. When several
    // entries share a name, the last one read sets the balance.
    LoadCreditConfigAssets();
    for (const auto& config : engine::Resources::LoadAll<KLCreditConfig>(CREDITS_PATH)) {
        for (const KLSerialCredit& credit : config->credits) {
            if (credit.Name.empty()) continue;
            if (!AcceptableAmount(credit.Value)) {
                Extensions::LogWarning(this, "The configured default of {0} is not an amount of 0 or more; it starts at 0",
                                       credit.Name);
                // Writing 0 keeps the name in the wallet, so reading it or adding to it does not
                // throw.
                AppendCredit(credit.Name, 0);
                continue;
            }
            AppendCredit(credit.Name, credit.Value);
        }
    }
    if (playerCredits.empty())
        Extensions::LogError(this,
                             "When using the Credit Manager must have at least one credit configuration at Resources/KLShop.");
}

// The remote defaults that read: entries that are not amounts of 0 or more are skipped; a value
// that is not a map is skipped whole. Written plain or quoted, numbers read the same.
std::optional<CreditMap> CreditManager::RemoteDefaults() {
    if (!remoteConfig) {
        if (!std::exchange(g_reportedNoRemoteConfig, true))
            Extensions::LogWarning(this, "No remote configuration; the shipped default credits are used");
        return std::nullopt;
    }
    std::string text;
    try {
        text = remoteConfig->GetValue(std::string(REMOTE_CONFIG_CREDITS_KEY));
    } catch (...) {
        Extensions::LogError(this, "DefaultCredits cannot be read: {0}", engine::ExceptionText(std::current_exception()));
        return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    // With exceptions off, malformed text gives a discarded value instead of a throw, and the next
    // test catches it.
    KLJson document = KLJson::parse(text, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        Extensions::LogError(this, "DefaultCredits is not a map of credit names to amounts; the shipped defaults are used");
        return std::nullopt;
    }
    CreditMap defaults;
    for (const auto& [name, value] : document.items()) {
        auto amount = ReadRemoteValue<double>(value.dump());
        if (!amount || !AcceptableAmount(*amount)) {
            Extensions::LogWarning(this, "DefaultCredits holds no amount of 0 or more for {0}; skipped", name);
            continue;
        }
        defaults.Set(name, *amount);
    }
    return defaults;
}

void CreditManager::LoadAndOverwriteWithRemoteDefaultValues() {
    // No result leaves the configured defaults in place, and a partial map overrides just its own
    // names: with Coins 100 and Gems 5 configured, a remote Coins of 250 gives Coins 250 and Gems
    // 5.
    if (auto defaults = RemoteDefaults()) AppendCredits(*defaults);
}

void CreditManager::LoadAndWriteDatabaseValues() {
    auto document = ShopUtils::ReadSavedJson(serializer, PERSISTENT_CREDITS_KEY);
    // A JSON null leaves the balances as they are without an error, unlike an absent result or a
    // value of another type.
    if (document && document->is_null()) return;
    if (!document || !document->is_object()) {
        Extensions::LogError(this, "The saved credits do not read; the defaults are used");
        return;
    }
    CreditMap saved;
    for (const auto& [name, value] : document->items()) {
        if (!value.is_number() || !AcceptableAmount(value.get<double>())) {
            Extensions::LogWarning(this, "The saved balance of {0} is not an amount of 0 or more; skipped", name);
            continue;
        }
        const double amount = value.get<double>();
        // The split depends on the names loaded so far. A name configured again leaves the kept
        // entries, so its amount lives in one place; an unconfigured one goes there and SavedText
        // writes it back.
        if (g_validCreditNames.contains(name)) {
            saved.Set(name, amount);
            keptSavedCredits.Remove(name);
        } else {
            Extensions::LogWarning(this, "The saved credit {0} is not configured; it is kept in the save", name);
            keptSavedCredits.Set(name, amount);
        }
    }
    // Credits missing from the save keep their current balances, so at start-up a newly configured
    // credit begins at its default for an existing player.
    AppendCredits(saved);
}

void CreditManager::Initialize() {
    if (!timer && timerFactory) timer = timerFactory->CreateTimer(PERSIST_DELAY_IN_SECONDS, [this] { ForcePersist(); });
    // Later steps overwrite earlier ones: a configured 100, a remote 250 and a saved 40 give 40.
    // Another order would let a default replace the player's balance.
    LoadAndWriteLocalDefaultValues();
    LoadAndOverwriteWithRemoteDefaultValues();
    LoadAndWriteDatabaseValues();
    // Set last, so a ForcePersist during the first load cannot write half-loaded balances over the
    // save.
    initialized = true;
}

// --- reading ----------------------------------------------------------------------------------

std::vector<std::string> CreditManager::CreditKeys() const {
    std::vector<std::string> keys;
    for (const auto& [name, amount] : playerCredits) keys.push_back(name);
    return keys;
}

double CreditManager::GetCreditValue(const std::string& creditName) const { return playerCredits.At(creditName); }

bool CreditManager::PlayerHasCredits(const CreditMap& credits) const {
    for (const auto& [name, amount] : credits)
        if (amount > playerCredits.At(name)) return false;
    return true;
}

// --- changes ----------------------------------------------------------------------------------

std::vector<CreditManager::Change> CreditManager::PlanChanges(const CreditMap& toReceive, const CreditMap& toSpend) const {
    // Both maps are checked before any arithmetic, so a bad name or amount in either is reported
    // ahead of a shortage.
    for (const auto& [name, amount] : toReceive) {
        KLDebug::Assert(playerCredits.Contains(name), "[KLCreditManager] : invalid credit being added (" + name + ")");
        playerCredits.At(name);
        CheckChangeAmount(amount);
    }
    for (const auto& [name, amount] : toSpend) {
        KLDebug::Assert(playerCredits.Contains(name), "[KLCreditManager] : invalid credit being subtracted (" + name + ")");
        playerCredits.At(name);
        CheckChangeAmount(amount);
    }
    std::vector<Change> changes;
    // The running copy lets a credit appear in both maps. With Coins at 100, receiving 50 and
    // spending 30 plans {Coins, 100, 50} then {Coins, 150, -30}, ending at 120, while
    // playerCredits stays untouched.
    CreditMap after = playerCredits;
    for (const auto& [name, amount] : toReceive) {
        changes.push_back({name, after.At(name), amount});
        after.Set(name, after.At(name) + amount);
    }
    for (const auto& [name, amount] : toSpend) {
        if (after.At(name) < amount) throw InvalidOperationException("negative result");
        changes.push_back({name, after.At(name), -amount});
        after.Set(name, after.At(name) - amount);
    }
    return changes;
}

bool CreditManager::NeedsSaveAtOnce(const std::vector<Change>& changes) const {
    for (const Change& change : changes)
        if (saveAtOnceNames.contains(change.name)) return true;
    return false;
}

void CreditManager::Apply(const std::vector<Change>& changes, const CreditSource& source) {
    // Order matters when a credit occurs twice, because the second before already includes the
    // first delta.
    for (const Change& change : changes) playerCredits.Set(change.name, change.before + change.delta);
    if (NeedsSaveAtOnce(changes))
        ForcePersist();
    else
        MakeDirty();
    Report(changes, KLAnalytics::GenerateUniqueString(), source);
}

// Listeners see the wallet already consistent; one that throws is logged and the wallet goes on.
void CreditManager::Report(const std::vector<Change>& changes, const std::string& transactionId, const CreditSource& source) {
    // Two changes of one credit raise two events; before comes from the plan, so it shows the
    // balance at that step.
    for (const Change& change : changes) {
        if (shopAnalytics)
            engine::SafeCall("CreditManager", "LogVirtualTransaction", [&] {
                shopAnalytics->LogVirtualTransaction(transactionId, change.name, change.before, change.delta, source);
            });
        engine::SafeCall("CreditManager", "CreditChangedEvent", [&] { creditChangedEvent.Raise(change.name); });
    }
}

void CreditManager::AddCredits(const std::string& creditName, double amount, const CreditSource& source) {
    AddCredits(CreditMap{{creditName, amount}}, source);
}

void CreditManager::AddCredits(const CreditMap& credits, const CreditSource& source) { Apply(PlanChanges(credits, {}), source); }

void CreditManager::SubtractCredits(const std::string& creditName, double amount, const CreditSource& source) {
    SubtractCredits(CreditMap{{creditName, amount}}, source);
}

void CreditManager::SubtractCredits(const CreditMap& credits, const CreditSource& source) {
    Apply(PlanChanges({}, credits), source);
}

void CreditManager::SetCredits(const std::string& creditName, double value, const CreditSource& source) {
    if (!AcceptableAmount(value)) throw ArgumentOutOfRangeException("value");
    const double before = playerCredits.At(creditName);
    // Setting 40 over 100 becomes a delta of -60; an equal value still goes through as a delta of
    // 0 and is reported.
    Apply({{creditName, before, value - before}}, source);
}

bool CreditManager::ExchangeCredits(const CreditMap& toSpend, const CreditMap& toReceive, const CreditSource& source) {
    // Measured against the balances before anything is received: with Coins at 100, spending 120
    // while receiving 50 returns false. A name without a balance throws instead.
    if (!PlayerHasCredits(toSpend)) {
        Extensions::Log(this, "Not enough credit to perform transaction. ");
        return false;
    }
    Apply(PlanChanges(toReceive, toSpend), source);
    return true;
}

bool CreditManager::AddCreditsAndSave(const CreditMap& credits, const CreditSource& source, const Entries& alsoSave) {
    const std::vector<Change> changes = PlanChanges(credits, {});
    // Worked out on a copy, so a failed write leaves the wallet in memory unchanged.
    CreditMap after = playerCredits;
    for (const Change& change : changes) after.Set(change.name, change.before + change.delta);
    Entries entries{{PERSISTENT_CREDITS_KEY, SavedText(after)}};
    entries.insert(entries.end(), alsoSave.begin(), alsoSave.end());
    if (!serializer.SaveTexts(entries)) {
        Extensions::LogError(this, "Saving credits failed; nothing was added");
        return false;
    }
    playerCredits = std::move(after);
    Extensions::Log(this, "Saving credits");
    // The copy started from the current balances, so the write also covered earlier unsaved
    // changes and the pending save is no longer needed.
    if (timer && timer->IsActive()) timer->Stop();
    Report(changes, KLAnalytics::GenerateUniqueString(), source);
    return true;
}

// --- debug operations -------------------------------------------------------------------------

void CreditManager::LoadDefaultConfigs() {
    // Saved balances are not read back, so the next save replaces them with the defaults;
    // keptSavedCredits is untouched and still written.
    playerCredits.Clear();
    LoadAndWriteLocalDefaultValues();
    LoadAndOverwriteWithRemoteDefaultValues();
    MakeDirty();
}

void CreditManager::LoadDefaultCreditValue(const std::string& creditName) {
    LoadCreditConfigAssets();
    if (!g_validCreditNames.contains(creditName)) throw KeyNotFoundException(creditName);
    // Follows the load order for one name: the last configured entry wins, then the remote value.
    // Configured 50 and remote 80 give 80.
    std::optional<double> value;
    for (const auto& config : engine::Resources::LoadAll<KLCreditConfig>(CREDITS_PATH))
        for (const KLSerialCredit& credit : config->credits)
            if (credit.Name == creditName) value = AcceptableAmount(credit.Value) ? credit.Value : 0;
    if (auto defaults = RemoteDefaults(); defaults && defaults->Contains(creditName)) value = defaults->At(creditName);
    // Written directly, so no CreditChangedEvent is raised and no transaction is reported.
    playerCredits.Set(creditName, value.value_or(0));
    MakeDirty();
}

// --- saving -----------------------------------------------------------------------------------

void CreditManager::MakeDirty() {
    // A running timer is not restarted, so the delay counts from the first unsaved change: changes
    // at 0 s and 8 s share the save due at 10 s.
    if (timer && !timer->IsActive()) timer->Start();
}

void CreditManager::ForcePersist() {
    // Before initialisation nothing is written, and the call only stops a running timer.
    if (initialized && !SerializeAndSaveData()) {
        // Tried again when the timer runs out.
        MakeDirty();
        return;
    }
    if (timer && timer->IsActive()) timer->Stop();
}

void CreditManager::Persist() {
    if (initialized && HasDirtyData()) ForcePersist();
}

void CreditManager::NotifyAppPause() {
    if (initialized) ForcePersist();
}

void CreditManager::NotifyLostFocus() { Persist(); }

void CreditManager::Shutdown() {
    // Saves while the balances and the initialized flag are still in place; clearing first would
    // write an empty wallet.
    ForcePersist();
    playerCredits.Clear();
    keptSavedCredits.Clear();
    // With the flag down, a later ForcePersist cannot store the cleared maps.
    initialized = false;
}

std::string CreditManager::SavedText(const CreditMap& balances) const {
    CreditMap all = balances;
    // A live balance wins over a kept entry of the same name.
    for (const auto& [name, amount] : keptSavedCredits)
        if (!all.Contains(name)) all.Set(name, amount);
    return JsonText(all);
}

bool CreditManager::SerializeAndSaveData() {
    if (!serializer.SaveText(PERSISTENT_CREDITS_KEY, SavedText(playerCredits))) {
        Extensions::LogError(this, "Saving credits failed");
        return false;
    }
    Extensions::Log(this, "Saving credits");
    return true;
}

}  // namespace kl
