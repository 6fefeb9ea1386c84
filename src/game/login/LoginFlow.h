#pragma once
// Shared steps of the login screens.

#include <exception>
#include <functional>
#include <string>

#include "platform/async/Lifetime.h"
#include "platform/async/Promise.h"

namespace game::login_flow {

// Runs the handler on the main thread once the promise settles (a rejection may come from a
// worker thread), and only while the owner lives.
void OnSettled(const async::Promise<void>& promise, async::LifetimeToken owner, std::function<void()> onResolved,
               std::function<void(const std::exception_ptr&)> onRejected);

// Loads "Downloads" from "downloads-scene" (single or additive); the handler runs once the load
// has ended.
void LoadDownloads(bool additive, std::function<void(bool loaded)> done = nullptr);

}  // namespace game::login_flow
