#pragma once
// The module contract: every framework service that takes part in the application's life. The
// lifecycle manager calls these operations.

namespace kl {

class IKLAppComponent {
public:
    virtual ~IKLAppComponent() = default;
    // Starts the module's initialisation; it may finish later (see Initialized).
    virtual void Initialize() = 0;
    // The rest are notifications; a module overrides those it acts on.
    // Releases the module's state (application quit, or shutdown before a restart).
    virtual void Shutdown() {}
    virtual void NotifyAppPause() {}
    virtual void NotifyAppResume() {}
    virtual void NotifyGotFocus() {}
    virtual void NotifyLostFocus() {}
    // Saves state now (an archive of the save is about to be built).
    virtual void ForcePersist() {}
    // True once the module is ready; polled during start-up.
    virtual bool Initialized() const = 0;
};

}  // namespace kl
