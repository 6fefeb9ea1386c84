#pragma once
// Play sessions: one starts when the module is initialised, and another when the application
// comes back (resume or focus gained) more than the interval after it went to the background
// (pause or focus lost, the later of the two). Each start sends "kl_session_start", increments the
// user property "cumulative_sessions" and raises SessionStart.
//
// Every return clears the background mark, long gap or short, so a later resume or focus gain
// without a new absence never counts from a stale mark.

#include <memory>
#include <optional>

#include "engagement/IAppAnalytics.h"
#include "engagement/ISession.h"
#include "frame/IAnalytics.h"
#include "frame/IKLAppComponent.h"
#include "frame/NativeTimeService.h"

namespace kl {

class Session : public ISession, public IKLAppComponent {
public:
    static constexpr const char* CUMULATIVE_SESSION_USER_PROPERTY = "cumulative_sessions";

    // ArgumentNullException "timeService", "userPropertyManager" or "appAnalytics".
    Session(int sessionIntervalInSeconds, std::shared_ptr<ITimeService> timeService,
            std::shared_ptr<IUserPropertyManager> userPropertyManager, std::shared_ptr<IAppAnalytics> appAnalytics);

    SessionStartEvent& SessionStart() override { return sessionStart_; }

    void Initialize() override { StartSession(); }
    void NotifyAppPause() override { MarkBackground(); }
    void NotifyAppResume() override { CheckReturn(); }
    void NotifyGotFocus() override { CheckReturn(); }
    void NotifyLostFocus() override { MarkBackground(); }
    bool Initialized() const override { return true; }

    const std::optional<DateTime>& LastMarkedSessionTime() const { return lastMarkedSessionTime; }

private:
    void MarkBackground();
    void CheckReturn();
    void StartSession();

    int sessionIntervalInSeconds;
    std::shared_ptr<ITimeService> timeService;
    std::shared_ptr<IUserPropertyManager> userPropertyManager;
    std::shared_ptr<IAppAnalytics> appAnalytics;
    std::optional<DateTime> lastMarkedSessionTime;
    SessionStartEvent sessionStart_;
};

class SessionFactory {
public:
    // The hub as user-property manager; the shared NativeTimeService when no time service is given.
    static std::shared_ptr<Session> Create(int sessionIntervalInSeconds, std::shared_ptr<IAppAnalytics> appAnalytics,
                                           std::shared_ptr<ITimeService> timeService = nullptr);
};

}  // namespace kl
