#pragma once
// The credit wallet module. Credit names and their default balances come from the KLCreditConfig
// assets of "KLShop"; the remote value "DefaultCredits" overrides the defaults; the saved
// balances ("_KLCreditManager" in the object store) win over both. Only finite amounts of 0 or
// more are taken from the remote or saved data; anything else is logged and skipped, and start-up
// goes on. Saved credits that are no longer configured are kept in the save, unseen, so that a
// configuration change never deletes a player's currency.
//
// Saving: a change starts a 10 s timer and the balances are saved when it runs out, so a burst of
// changes is one write; a change of a credit configured "SaveAtOnce" is saved at once; pause,
// quit and force-persist always save.
//
// Main thread only.

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "frame/IKLAppComponent.h"
#include "frame/ITimer.h"
#include "store/ICreditsPersistence.h"
#include "store/IDevCredits.h"

namespace kl {

class IKLObjectSerializer;
class IRemoteConfig;
class IShopAnalytics;

class CreditManager final : public IDevCredits, public IKLAppComponent, public ICreditsPersistence {
public:
    static constexpr const char* CREDITS_PATH = "KLShop";
    static constexpr const char* PERSISTENT_CREDITS_KEY = "_KLCreditManager";
    static constexpr const char* REMOTE_CONFIG_CREDITS_KEY = "DefaultCredits";
    static constexpr float PERSIST_DELAY_IN_SECONDS = 10.0f;

    // A null remote configuration means the shipped defaults alone (logged once).
    CreditManager(IKLObjectSerializer& serializer, std::shared_ptr<IRemoteConfig> remoteConfig,
                  std::shared_ptr<ITimerFactory> timerFactory, std::shared_ptr<IShopAnalytics> shopAnalytics);

    // A change is waiting to be saved.
    bool HasDirtyData() const;

    // IDevCredits
    void LoadDefaultConfigs() override;
    void LoadDefaultCreditValue(const std::string& creditName) override;
    void LoadAndWriteDatabaseValues() override;

    // ICredits
    CreditChanged& CreditChangedEvent() override { return creditChangedEvent; }
    void ForcePersist() override;
    std::vector<std::string> CreditKeys() const override;
    double GetCreditValue(const std::string& creditName) const override;
    void AddCredits(const std::string& creditName, double amount, const CreditSource& source) override;
    void AddCredits(const CreditMap& credits, const CreditSource& source) override;
    void SubtractCredits(const std::string& creditName, double amount, const CreditSource& source) override;
    void SubtractCredits(const CreditMap& credits, const CreditSource& source) override;
    void SetCredits(const std::string& creditName, double value, const CreditSource& source) override;
    bool ExchangeCredits(const CreditMap& toSpend, const CreditMap& toReceive, const CreditSource& source) override;
    bool PlayerHasCredits(const CreditMap& credits) const override;

    // IKLAppComponent
    void Initialize() override;
    void Shutdown() override;
    void NotifyAppPause() override;
    void NotifyLostFocus() override;
    bool Initialized() const override { return initialized; }

    // ICreditsPersistence
    bool AddCreditsAndSave(const CreditMap& credits, const CreditSource& source, const Entries& alsoSave) override;

    // The names every wallet of the process accepts (they stay for the process's life).
    static std::set<std::string> ValidCreditNames();

private:
    struct Change {
        std::string name;
        double before;
        double delta;
    };

    void LoadCreditConfigAssets();
    void LoadAndWriteLocalDefaultValues();
    void LoadAndOverwriteWithRemoteDefaultValues();
    std::optional<CreditMap> RemoteDefaults();
    void AppendCredit(const std::string& name, double amount);
    void AppendCredits(const CreditMap& credits);

    // Checks everything, then computes the balances after receiving and spending; throws the
    // failure of the first refused entry and changes nothing.
    std::vector<Change> PlanChanges(const CreditMap& toReceive, const CreditMap& toSpend) const;
    // Stores the changes, saves as the credits ask, then reports each under one transaction id.
    void Apply(const std::vector<Change>& changes, const CreditSource& source);
    void Report(const std::vector<Change>& changes, const std::string& transactionId, const CreditSource& source);
    bool NeedsSaveAtOnce(const std::vector<Change>& changes) const;
    void MakeDirty();
    void Persist();
    std::string SavedText(const CreditMap& balances) const;
    bool SerializeAndSaveData();

    IKLObjectSerializer& serializer;
    std::shared_ptr<IRemoteConfig> remoteConfig;
    std::shared_ptr<ITimerFactory> timerFactory;
    std::shared_ptr<IShopAnalytics> shopAnalytics;
    CreditMap playerCredits;
    // Saved entries whose names are not configured: written back, never shown.
    CreditMap keptSavedCredits;
    std::set<std::string> saveAtOnceNames;
    bool initialized = false;
    std::shared_ptr<ITimer> timer;
    CreditChanged creditChangedEvent;
};

}  // namespace kl
