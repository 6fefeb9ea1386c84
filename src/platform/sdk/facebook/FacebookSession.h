#pragma once
// The social-network stand-in's shared state: where the service is, the signed-in access token
// (kept across launches like the real SDK keeps it), and the delivery of results to the main
// thread at the end of the frame.
//
// The token is persisted in "FacebookSdk/session.json" under the persistent data folder, an
// owner-only file of its own: never in the framework's database, which goes into save archives.
// The session is read again whenever the data folder changes (each test has its own).

#include <functional>
#include <optional>
#include <string>

#include "platform/sdk/facebook/FacebookResults.h"

namespace sdk::facebook {

class FacebookSession {
public:
    // The base address of the social-network service ("http://127.0.0.1:PORT", no trailing
    // slash). Until set, calls fail with a transport error. Any thread.
    static void SetServiceAddress(std::string baseAddress);
    static std::string ServiceAddress();

    // The signed-in token, when there is one and it has not expired (engine clock).
    static std::optional<AccessToken> CurrentAccessToken();
    static bool HasValidToken();
    // Replaces the token and persists it; nullopt signs out and removes the file.
    static void SetAccessToken(std::optional<AccessToken> token);

    // Runs the action on the main thread at the end of this frame or the next (SdkCallbacks).
    static void Deliver(std::function<void()> action);

    // The session file's path for the current data folder.
    static std::string SessionFilePath();

    // Forgets the token in memory and the address (not the file).
    static void ResetForTests();
};

}  // namespace sdk::facebook
