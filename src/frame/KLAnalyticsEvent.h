#pragma once
// Base of typed analytics events: a subclass names the event and adds its parameters in order.

#include <string>
#include <utility>
#include <vector>

#include "frame/AnalyticsParameter.h"
#include "frame/IAnalytics.h"

namespace kl {

class KLAnalyticsEvent {
public:
    virtual ~KLAnalyticsEvent() = default;

    // The event's console form, as the hub logs it.
    virtual std::string ToString() const;
    virtual std::string EventName() const = 0;

    const std::vector<AnalyticsParameter>& EventParameters() const { return eventParameters; }

    // Sends the event through the hub.
    void Submit(IAnalytics& analytics) const { analytics.SendEvent(EventName(), eventParameters); }

protected:
    // The capacity is a hint, not a limit.
    explicit KLAnalyticsEvent(size_t capacity = 0) { eventParameters.reserve(capacity); }

    template <class V>
    void AddParameter(std::string key, V&& value) {
        eventParameters.emplace_back(std::move(key), std::forward<V>(value));
    }

    std::vector<AnalyticsParameter> eventParameters;
};

}  // namespace kl
