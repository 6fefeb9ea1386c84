#pragma once
// Stand-in of the push-messaging SDK: the installation's registration token and incoming
// messages. The token is made on first use (random) and kept for the installation in an
// owner-only file, "firebase/messaging_token" under the persistent data folder, read again
// whenever that folder changes. Both events are raised on a worker thread, as the real SDK
// raises them; handlers must hand what they get to the main thread.
//
//   FirebaseMessaging::TokenReceived().Subscribe([](const TokenReceivedEventArgs& e) { ... });
//   FirebaseMessaging::GetTokenAsync().ContinueWith([](const auto& task) { ... });   // on a worker
//
// Nothing here logs a token.

#include <map>
#include <string>

#include "platform/async/Event.h"
#include "platform/async/SdkTask.h"
#include "platform/sdk/SdkCallLog.h"

namespace firebase::messaging {

struct TokenReceivedEventArgs {
    std::string Token;
};

struct MessageReceivedEventArgs {
    std::map<std::string, std::string> Data;
};

class FirebaseMessaging {
public:
    // A new token of the installation (after RotateToken).
    static async::Event<const TokenReceivedEventArgs&>& TokenReceived();
    static async::Event<const MessageReceivedEventArgs&>& MessageReceived();

    // The installation's token; the task ends on a worker, never inside the call. Faults when
    // there is no persistent data folder to keep it in.
    static async::SdkTask<std::string> GetTokenAsync();

    // "GetTokenAsync".
    static sdk::SdkCallLog& CallLog();

    // --- tests ---
    // The service hands the installation a new token: stored, then raised on a worker.
    static void RotateToken();
    // A message arrives: raised on a worker.
    static void DeliverMessage(std::map<std::string, std::string> data);
    // The stored token of the current data folder, or empty.
    static std::string StoredToken();
    // Forgets the token in memory, the handlers and the call log (not the file).
    static void ResetForTests();
};

}  // namespace firebase::messaging
