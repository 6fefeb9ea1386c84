/*
 * Holds the modules in the order they were registered and drives their whole life.
 * InitializeModules is a coroutine that brings them up one after another across frames, while
 * shutdown, persist, pause and focus calls go through Pass, which visits started modules in either
 * direction. The started flag in each entry links the two. An exception is caught per module, so
 * one failure does not stop the rest.
 */
#include "hub/KLAppLifecycleManager.h"

#include <algorithm>
#include <exception>

#include "frame/Extensions.h"
#include "frame/KLDebug.h"
#include "platform/engine/SafeCall.h"

namespace kl {

void KLAppLifecycleManager::RegisterModule(std::shared_ptr<IKLAppComponent> module, std::string name) {
    Extensions::ThrowIfNull(module, "module");
    if (initializationBegun_) {
        KLDebug::Assert(false, "[KLAppLifecycleManager] Modules must be registered before their initialisation begins");
        return;
    }
    // Compares object identity, so two separate instances of one type are both accepted.
    bool known = std::any_of(modules_.begin(), modules_.end(), [&](const Entry& e) { return e.module == module; });
    if (known) {
        KLDebug::Assert(false, "[KLAppLifecycleManager] Module registered twice: " + Extensions::GetTypeName(*module));
        return;
    }
    // Must come before the push_back, which moves module away and leaves it null.
    if (name.empty()) name = Extensions::GetTypeName(*module);
    modules_.push_back(Entry{std::move(module), std::move(name), false});
}

void KLAppLifecycleManager::LogFailure(const Entry& entry, const char* operation, const std::exception_ptr& error) {
    Extensions::LogError(this, "{0} of module {1} failed: {2}", operation, entry.name, engine::ExceptionText(error));
}

engine::Routine KLAppLifecycleManager::InitializeModules() {
    // Closes the list for good, even across a shutdown. The loop below holds an Entry reference
    // over co_await, and a push_back in between could reallocate the vector under it.
    initializationBegun_ = true;
    moduleProgress_.Raise(0.f);
    const size_t count = modules_.size();
    const float total = static_cast<float>(count);
    float done = 0;
    for (size_t i = 0; i < count; ++i) {
        Entry& entry = modules_[i];
        bool ready = false;
        try {
            entry.module->Initialize();
            // Set before the module reports ready, so a pause that arrives while it is still
            // loading already reaches it.
            entry.started = true;
        } catch (...) {
            LogFailure(entry, "Initialize", std::current_exception());
            ready = true;
        }
        while (!ready) {
            try {
                ready = entry.module->Initialized();
            } catch (...) {
                LogFailure(entry, "Initialized", std::current_exception());
                ready = true;
            }
            // A module that is ready at once costs no frame; the loop moves straight to the next
            // one.
            if (!ready) co_await engine::NextFrame{};
        }
        done += 1;
        // With no modules the loop body is skipped, so total is not used as a divisor of 0.
        moduleProgress_.Raise(done / total);
    }
}

template <class Call>
void KLAppLifecycleManager::Pass(const char* operation, bool reverse, Call&& call) {
    const size_t count = modules_.size();
    for (size_t k = 0; k < count; ++k) {
        // In reverse with 3 entries, k = 0, 1, 2 visits indexes 2, 1, 0.
        Entry& entry = modules_[reverse ? count - 1 - k : k];
        if (!entry.started) continue;
        try {
            call(entry);
        } catch (...) {
            LogFailure(entry, operation, std::current_exception());
        }
    }
}

void KLAppLifecycleManager::ShutdownModules() {
    Pass("Shutdown", true, [](Entry& e) {
        // Cleared before the call, so a module whose Shutdown throws is not shut down again on
        // quit.
        e.started = false;
        e.module->Shutdown();
    });
    KLDebug::Log("KL library components have been shutdown");
}

void KLAppLifecycleManager::ForcePersist() {
    Pass("ForcePersist", false, [](Entry& e) { e.module->ForcePersist(); });
}

void KLAppLifecycleManager::OnApplicationQuit() { ShutdownModules(); }

void KLAppLifecycleManager::OnApplicationPause(bool paused) {
    if (paused) {
        Pass("NotifyAppPause", true, [](Entry& e) { e.module->NotifyAppPause(); });
    } else {
        Pass("NotifyAppResume", false, [](Entry& e) { e.module->NotifyAppResume(); });
    }
}

void KLAppLifecycleManager::OnApplicationFocus(bool focused) {
    if (focused) {
        Pass("NotifyGotFocus", false, [](Entry& e) { e.module->NotifyGotFocus(); });
    } else {
        Pass("NotifyLostFocus", true, [](Entry& e) { e.module->NotifyLostFocus(); });
    }
}

}  // namespace kl
