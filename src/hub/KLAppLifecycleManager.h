#pragma once
// The registered modules, in registration order: initialised one by one during start-up while
// progress is reported, and told of the application's quit, pause, focus and force-persist, each
// kind in a fixed direction (quit, pause and focus loss in reverse order; the others in order).
//
// Only started modules hear the notifications: a module is started once its Initialize has
// returned, and no longer once it was shut down, so a pause or quit during start-up, or a second
// quit after a restore's shutdown, never reaches a module whose state was not loaded. A module
// that throws is logged with its name and the pass goes on.
//
// Its component also hosts the framework's per-frame routines (KLApp::RoutineManager).

#include <memory>
#include <string>
#include <vector>

#include "frame/IKLAppComponent.h"
#include "platform/async/Event.h"
#include "platform/engine/Component.h"
#include "platform/engine/Routine.h"

namespace kl {

class KLAppLifecycleManager : public engine::Behaviour {
public:
    // Appends the module. Null is ArgumentNullException("module"); a module registered already,
    // or a registration after initialisation began, is refused with an assertion error. The name
    // is the module's type name unless given.
    void RegisterModule(std::shared_ptr<IKLAppComponent> module, std::string name = {});

    // Initialise every module in order, waiting frame by frame for each to be ready. A module
    // whose Initialize or Initialized throws is logged with its name and cause and counted as done.
    engine::Routine InitializeModules();
    // Shutdown in reverse order, once per started module, then "KL library components have been shutdown".
    void ShutdownModules();
    // ForcePersist in order.
    void ForcePersist();

    // 0 before the first module, then done / total after each; handlers take the fraction.
    async::Event<float>& ModuleProgressEvent() { return moduleProgress_; }

    void OnApplicationQuit() override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationFocus(bool focused) override;

    int ModuleCount() const { return static_cast<int>(modules_.size()); }
    const std::string& ModuleName(int index) const { return modules_.at(static_cast<size_t>(index)).name; }
    bool IsStarted(int index) const { return modules_.at(static_cast<size_t>(index)).started; }

private:
    struct Entry {
        std::shared_ptr<IKLAppComponent> module;
        std::string name;
        bool started = false;
    };

    template <class Call>
    void Pass(const char* operation, bool reverse, Call&& call);
    void LogFailure(const Entry& entry, const char* operation, const std::exception_ptr& error);

    std::vector<Entry> modules_;
    bool initializationBegun_ = false;
    async::Event<float> moduleProgress_;
};

}  // namespace kl
