#pragma once
// A stack of actions for the platform's back key (the engine's Escape key). Once per frame, when
// handling is on and the key went down, the top action is taken off and run; with an empty stack
// (or an absent entry on top) the default action runs when one is set and allowed.
//
//   KLBackKeyManager::RegisterBackKeyEvent([this] { ClosePopup(); });
//   KLBackKeyManager::DeRegisterBackKeyEvent();        // the popup closed by other means
//   KLBackKeyManager::SetDefaultAction([] { engine::Application::Quit(); }, true);
//
// A component singleton: made on first use, kept across scene loads through the instance
// manager, so a reset of the hub destroys it and the next use makes it again. The loading-screen
// manager switches handling off while its screen covers a load or a wait. Main thread only.

#include <functional>
#include <vector>

#include "frame/KLSingleton.h"

namespace kl {

class KLBackKeyManager : public KLSingleton<KLBackKeyManager> {
public:
    using BackAction = std::function<void()>;

    // Each reaches the live manager (made when none exists); nothing happens while creation is
    // refused (the application quits or the hub shuts down).
    static void RegisterBackKeyEvent(BackAction newBackAction);
    // Takes the top action off without running it.
    static void DeRegisterBackKeyEvent();
    static void SetDefaultAction(BackAction newDefaultAction, bool useDefaultAction);
    static void EnableDefaultAction(bool value);
    static void EnableHandleBackKey(bool value);

    bool initialized() const { return initialized_; }
    bool useDefaultAction() const { return useDefaultAction_; }
    bool isHandlingBackKey() const { return isHandlingBackKey_; }
    bool hasDefaultBackKeyAction() const { return static_cast<bool>(defaultBackKeyAction_); }
    int contextStackSize() const { return static_cast<int>(contextStack_.size()); }

    void Update() override;

protected:
    void OnSingletonAwake() override;

private:
    void Initialize();
    // Takes the top entry off; runs it (or the default action) unless deRegister.
    void Pop(bool deRegister);
    void DefaultAction(bool deRegister);

    bool initialized_ = false;
    bool useDefaultAction_ = false;
    bool isHandlingBackKey_ = false;
    BackAction defaultBackKeyAction_;
    std::vector<BackAction> contextStack_;
};

}  // namespace kl
