#pragma once
// Stand-in of the platform's review flow: the store app opened at the app's page, where the
// player rates it. Each request is recorded and the address handed to the engine's open-address
// call (the browser on this machine; tests replace the opener).

#include <string>

#include "platform/sdk/SdkCallLog.h"

namespace sdk::review {

class StoreReview {
public:
    static void OpenStorePage(const std::string& address);
    // "OpenStorePage" with "address".
    static SdkCallLog& CallLog();
};

}  // namespace sdk::review
