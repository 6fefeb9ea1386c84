/*
 * The static calls forward to the live instance and are dropped when there is none. A key press
 * and a deregistration share Pop, which removes the top entry or falls back to the default action;
 * the deRegister flag only keeps the action from running.
 */
#include "presentation/KLBackKeyManager.h"

#include <utility>

#include "platform/engine/Input.h"
#include "platform/engine/Log.h"

namespace kl {

void KLBackKeyManager::RegisterBackKeyEvent(BackAction newBackAction) {
    if (KLBackKeyManager* keys = Instance()) keys->contextStack_.push_back(std::move(newBackAction));
}

void KLBackKeyManager::DeRegisterBackKeyEvent() {
    if (KLBackKeyManager* keys = Instance()) keys->Pop(true);
}

void KLBackKeyManager::SetDefaultAction(BackAction newDefaultAction, bool useDefaultAction) {
    if (KLBackKeyManager* keys = Instance()) {
        keys->defaultBackKeyAction_ = std::move(newDefaultAction);
        keys->useDefaultAction_ = useDefaultAction;
    }
}

void KLBackKeyManager::EnableDefaultAction(bool value) {
    if (KLBackKeyManager* keys = Instance()) keys->useDefaultAction_ = value;
}

void KLBackKeyManager::EnableHandleBackKey(bool value) {
    if (KLBackKeyManager* keys = Instance()) keys->isHandlingBackKey_ = value;
}

void KLBackKeyManager::OnSingletonAwake() {
    // The guard keeps a repeated wake from switching back on what a caller has turned off.
    if (!initialized_) Initialize();
}

void KLBackKeyManager::Initialize() {
    isHandlingBackKey_ = true;
    useDefaultAction_ = true;
    initialized_ = true;
}

void KLBackKeyManager::Update() {
    if (isHandlingBackKey_ && engine::Input::GetKeyDown(engine::KeyCode::Escape)) Pop(false);
}

void KLBackKeyManager::Pop(bool deRegister) {
    if (!contextStack_.empty()) {
        // Moved out and popped before it runs, so the action may register or deregister others
        // without disturbing itself; an entry it pushes stays for the next press.
        BackAction top = std::move(contextStack_.back());
        contextStack_.pop_back();
        // An empty entry is used up too: with A below an empty one, the first press runs the
        // default and the second runs A.
        if (top) {
            if (!deRegister) top();
            return;
        }
    } else {
        engine::Log::Warning("KLBackKeyManager: No registered actions");
    }
    DefaultAction(deRegister);
}

void KLBackKeyManager::DefaultAction(bool deRegister) {
    // When deregistering, the default is neither run nor removed; this test then only decides
    // whether the warning is logged.
    if (defaultBackKeyAction_ && useDefaultAction_) {
        if (!deRegister) {
            // A copy: the action may replace the default while it runs.
            BackAction action = defaultBackKeyAction_;
            action();
        }
        return;
    }
    engine::Log::Warning("KLBackKeyManager: no defaultBackKeyAction registered");
}

}  // namespace kl
