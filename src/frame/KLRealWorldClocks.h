#pragma once
// The real-world clocks module: its clocks are kept in the object store under
// "_KLRealWorldClocks" and saved after every change, at shutdown and on force-persist. The map is
// read again at each Initialize, so a restored save is never overwritten by clocks read before it.

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "frame/IKLAppComponent.h"
#include "frame/IKLRealWorldClocks.h"

namespace kl {

class IKLObjectSerializer;

class KLRealWorldClocks : public IKLRealWorldClocks, public IKLAppComponent {
public:
    static constexpr const char* PERSISTENT_KEY_NAME = "_KLRealWorldClocks";

    using UtcNowSource = std::function<DateTime()>;

    // Reads the stored clocks at once. Without a time source, the engine's UTC clock.
    static std::unique_ptr<KLRealWorldClocks> Create(IKLObjectSerializer& store, UtcNowSource utcNow = nullptr);

    KLRealWorldClocks(IKLObjectSerializer& store, UtcNowSource utcNow);

    std::shared_ptr<const KLClockInfo> SetClock(const std::string& id, const DateTime& startUtc, const DateTime& endUtc) override;
    std::shared_ptr<const KLClockInfo> SetClock(const std::string& id, double offsetSeconds) override;
    std::shared_ptr<const KLClockInfo> GetClock(const std::string& id) override;
    void RemoveClock(const std::string& id) override;

    void Initialize() override;
    void Shutdown() override;
    void ForcePersist() override;
    bool Initialized() const override { return true; }

    // The current UTC time the clocks' values are read against.
    DateTime UtcNow() const { return utcNow_(); }
    size_t Count() const { return clocks_.size(); }

private:
    void Load();
    void Save();

    IKLObjectSerializer& store_;
    UtcNowSource utcNow_;
    std::map<std::string, std::shared_ptr<const KLClockInfo>> clocks_;
};

}  // namespace kl
