/*
 * Gives callers that outlive the hub a proxy that looks up the current hub for each call, and
 * refills the hub's services whenever it wakes. Each proxy method packs its arguments into a
 * lambda for Call, which runs it at once on the main thread or queues it there from another
 * thread.
 */
#include "frame/KLAnalyticsHub.h"

#include "hub/KLAppModules.h"
#include "platform/async/MainThreadDispatcher.h"
#include "platform/engine/Engine.h"

namespace kl {
namespace {

class HubProxy final : public IAnalytics, public IUserPropertyManager {
public:
    void SetScreen(const std::string& screenName) override {
        Call([=](KLAnalyticsHub& hub) { hub.SetScreen(screenName); });
    }
    void SetUserProperty(const std::string& name, const std::string& value) override {
        Call([=](KLAnalyticsHub& hub) { hub.SetUserProperty(name, value); });
    }
    void IncrementUserProperty(const std::string& name, int32_t increment) override {
        Call([=](KLAnalyticsHub& hub) { hub.IncrementUserProperty(name, increment); });
    }
    void LogPurchase(const std::string& purchaseId, float amount, const std::string& currencyCode, bool valid) override {
        Call([=](KLAnalyticsHub& hub) { hub.LogPurchase(purchaseId, amount, currencyCode, valid); });
    }
    void SendEvent(const std::string& eventName, const std::vector<AnalyticsParameter>& parameters) override {
        Call([=](KLAnalyticsHub& hub) { hub.SendEvent(eventName, parameters); });
    }

private:
    template <class F>
    static void Call(F&& call) {
        if (engine::Engine::IsMainThread()) {
            if (KLAnalyticsHub* hub = KLAnalyticsHub::Instance()) call(*hub);
            return;
        }
        // The queued lambda owns copies of the arguments, because the caller's references may be
        // gone when it runs. The hub is looked up only at that point, so a reset in between does
        // not leave a stale pointer.
        async::MainThreadDispatcher::Enqueue([call = std::forward<F>(call)] {
            if (KLAnalyticsHub* hub = KLAnalyticsHub::Instance()) call(*hub);
        });
    }
};

// One stateless object serves both interfaces; the language runs the static's initialization once
// even if threads race to it.
std::shared_ptr<HubProxy> Proxy() {
    static const std::shared_ptr<HubProxy> proxy = std::make_shared<HubProxy>();
    return proxy;
}

}  // namespace

std::shared_ptr<IAnalytics> KLAnalyticsHub::Analytics() { return Proxy(); }

std::shared_ptr<IUserPropertyManager> KLAnalyticsHub::UserPropertyManager() { return Proxy(); }

const std::string& KLAnalyticsHub::TypeName() const {
    static const std::string name = OBJECT_NAME;
    return name;
}

void KLAnalyticsHub::OnSingletonAwake() {
    // Emptied first, so services from an earlier wake do not stay in the list beside the new ones.
    forwarding_.ClearAnalyticsSystems();
    KLAppModules::CreateAnalyticsSystems(forwarding_);
}

}  // namespace kl
