/*
 * Asks the studio server for the adverts configuration and hands the body, or nothing, to the
 * callback. The build configuration supplies the store for the query and the key for the header,
 * so no request goes out without it. A failed request ends in an empty optional.
 */
#include "ads/RemoteFileProvider.h"

#include "frame/BuildConfig.h"
#include "frame/Extensions.h"
#include "frame/KLDebug.h"
#include "frame/WebRequests.h"
#include "presentation/KLDebugUI.h"

namespace kl {

void RemoteFileProvider::GetJsonContent(Callback callback, const std::string&) {
    Extensions::ThrowIfNull(callback, "callback");
    auto build = BuildConfig::TryGet();
    if (!build) {
        Extensions::LogError(*this, "No build configuration: the adverts configuration cannot be asked for.");
        // This path calls back before GetJsonContent returns, so a caller must have its own state
        // ready beforehand.
        callback(std::nullopt);
        return;
    }
    std::string query = WebRequests::FormatPath(std::string(JSON_CACHE_SERVICE_URL_PATH) + "?store={0}", build->StoreString());
    WebRequests::HeaderMap headers = WebRequests::baseHeader();
    headers[BUILD_KEY_HEADER] = build->GameBuildKey();
    WebRequests::GetRequestKLServer(
        query, headers,
        [this, query, callback](engine::HttpRequest& request) {
            if (WebRequests::HasError(request)) {
                Extensions::LogError(*this, "Failed to fetch ad config json from server with error: {0} {1} \n {2}",
                                     request.ResponseCode(), request.Error(), query);
                callback(std::nullopt);
                return;
            }
            // An empty body is still a success: the callback gets an empty string, not
            // std::nullopt, and must tell the two apart.
            std::string text = request.Text();
            // The text holds the networks' keys: the overlay of a debug build may show it, the log never.
            Extensions::Log(*this, "Ad config json fetched successfully.");
            if (KLDebug::IsDebug()) KLDebugUI::SetAdsConfig(text);
            callback(text);
        },
        build->IsServerDevEnvironment(), timeoutSeconds_, lifetime_.Token());
}

}  // namespace kl
