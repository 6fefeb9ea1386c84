/*
 * Formats an event as text with the hub's static formatter, from the subclass's name and the
 * collected parameters.
 */
#include "frame/KLAnalyticsEvent.h"

#include "frame/KLAnalytics.h"

namespace kl {

std::string KLAnalyticsEvent::ToString() const { return KLAnalytics::CreteEventLogString(EventName(), eventParameters); }

}  // namespace kl
