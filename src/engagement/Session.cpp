/*
 * Turns application pauses and focus changes into session starts. MarkBackground stores a time,
 * CheckReturn consumes it and compares the gap with the interval, and StartSession reports to
 * analytics, then the user property, then the SessionStart listeners.
 */
#include "engagement/Session.h"

#include "frame/Extensions.h"
#include "frame/KLAnalyticsHub.h"
#include "frame/WebRequests.h"

namespace kl {

Session::Session(int sessionIntervalInSeconds, std::shared_ptr<ITimeService> timeService,
                 std::shared_ptr<IUserPropertyManager> userPropertyManager, std::shared_ptr<IAppAnalytics> appAnalytics)
    : sessionIntervalInSeconds(sessionIntervalInSeconds),
      timeService(Extensions::ThrowIfNull(std::move(timeService), "timeService")),
      userPropertyManager(Extensions::ThrowIfNull(std::move(userPropertyManager), "userPropertyManager")),
      appAnalytics(Extensions::ThrowIfNull(std::move(appAnalytics), "appAnalytics")) {}

void Session::MarkBackground() { lastMarkedSessionTime = timeService->UtcNow(); }

void Session::CheckReturn() {
    // Resume and focus gain can both follow one absence; the first consumes the mark and the
    // second stops here.
    if (!lastMarkedSessionTime) return;
    const TimeSpan gap = timeService->UtcNow() - *lastMarkedSessionTime;
    lastMarkedSessionTime.reset();
    // Rounded up to whole seconds; a clock that went back gives a negative gap.
    const std::int64_t ticksPerSecond = 10'000'000;
    std::int64_t ticks = gap.count();
    // With an interval of 30, a gap of exactly 30 s gives 30 and starts nothing; one tick more,
    // 300000001, gives 31 and does. A negative remainder adds nothing, so -1.5 s gives -1.
    std::int64_t seconds = ticks / ticksPerSecond + ((ticks % ticksPerSecond) > 0 ? 1 : 0);
    if (seconds > sessionIntervalInSeconds) StartSession();
}

void Session::StartSession() {
    // Kept as the dashboards read it: every start, the first one too, reports a resumed app
    // and no loading time.
    appAnalytics->LogSessionStart(WebRequests::GetInternetStatus(), true, TimeSpan{0});
    userPropertyManager->IncrementUserProperty(CUMULATIVE_SESSION_USER_PROPERTY, 1);
    // Cleared before the event, so listeners find no mark, even when Initialize follows an early
    // pause.
    lastMarkedSessionTime.reset();
    sessionStart_.Raise(*this, SessionEventArgs{});
}

std::shared_ptr<Session> SessionFactory::Create(int sessionIntervalInSeconds, std::shared_ptr<IAppAnalytics> appAnalytics,
                                                std::shared_ptr<ITimeService> timeService) {
    if (!timeService) timeService = NativeTimeService::Instance();
    return std::make_shared<Session>(sessionIntervalInSeconds, std::move(timeService), KLAnalyticsHub::UserPropertyManager(),
                                     std::move(appAnalytics));
}

}  // namespace kl
