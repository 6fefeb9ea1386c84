#pragma once
// The app options of the studio's authentication project, one set per platform (Android, or iOS
// for every other platform) and server (development or production). They are build settings:
// the data asset "KLAuthServerOptions" in the resources holds them, never the source.
//
//   {"$type": "KLAuthServerOptions",
//    "android": {"development": {"appId": "1:...:android:...", "apiKey": "...", "projectId": "authServer"},
//                "production":  {...}},
//    "ios":     {"development": {...}, "production": {...}}}

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace kl {

struct KLAuthServerOptionSet {
    std::string appId;
    std::string apiKey;
    // The identity project; empty means the app's own name.
    std::string projectId;
};

class KLAuthServerOptions {
public:
    static constexpr const char* ASSET_PATH = "KLAuthServerOptions";
    static constexpr const char* ASSET_TYPE = "KLAuthServerOptions";

    // Missing members stay empty; a member of the wrong type throws.
    static KLAuthServerOptions FromJson(const nlohmann::json& json);
    // The asset from the resources; nullopt (logged) when there is none or it is unreadable.
    static std::optional<KLAuthServerOptions> Load();

    const KLAuthServerOptionSet& Select(bool ios, bool development) const;

    KLAuthServerOptionSet androidDevelopment;
    KLAuthServerOptionSet androidProduction;
    KLAuthServerOptionSet iosDevelopment;
    KLAuthServerOptionSet iosProduction;
};

}  // namespace kl
