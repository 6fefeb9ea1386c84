#pragma once
// The module contract: every framework service that takes part in the application's life. The
// lifecycle manager calls these operations.

namespace kl {

class IKLAppComponent {
public:
    virtual ~IKLAppComponent() = default;
    // Starts the module's initialisation; it may finish later (see Initialized).
    virtual void Initialize() = 0;
    // Releases the module's state (application quit, or shutdown before a restart).
    virtual void Shutdown() = 0;
    virtual void NotifyAppPause() = 0;
    virtual void NotifyAppResume() = 0;
    virtual void NotifyGotFocus() = 0;
    virtual void NotifyLostFocus() = 0;
    // Saves state now (an archive of the save is about to be built).
    virtual void ForcePersist() = 0;
    // True once the module is ready; polled during start-up.
    virtual bool Initialized() const = 0;
};

}  // namespace kl
