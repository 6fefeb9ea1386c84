#pragma once
// The adverts configuration from the studio server: GET "/ads-config/v1/configs?store=<store>"
// with the build key in "X-Kelvo-Game-Build-Key", 15 s. Calls back on the main thread when the
// request has finished: the body (also an empty one), or none for a transport or HTTP error.
// Neither the body nor the key is ever logged.

#include <string>

#include "ads/IJsonFileProvider.h"
#include "platform/async/Lifetime.h"

namespace kl {

class RemoteFileProvider : public IJsonFileProvider {
public:
    static constexpr const char* JSON_CACHE_SERVICE_URL_PATH = "/ads-config/v1/configs";
    static constexpr const char* BUILD_KEY_HEADER = "X-Kelvo-Game-Build-Key";
    static constexpr int TIMEOUT_SECONDS = 15;

    explicit RemoteFileProvider(int timeoutSeconds = TIMEOUT_SECONDS) : timeoutSeconds_(timeoutSeconds) {}

    // The folder path is not used. Throws ArgumentNullException("callback").
    void GetJsonContent(Callback callback, const std::string& folderPath) override;

private:
    int timeoutSeconds_;
    async::Lifetime lifetime_;
};

}  // namespace kl
