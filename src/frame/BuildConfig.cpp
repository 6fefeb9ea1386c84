/*
 * Finds the build-configuration asset, parses it and hands out one shared, immutable object. Get
 * and TryGet look in the cache first, then run the finder through Search and store the result;
 * they differ in how they treat a failure. The cache, the failure flag, the finder and the server
 * override live in one mutex-guarded State. The override stays outside the configuration and is
 * applied when an address is read, so it also reaches objects handed out earlier.
 */
#include "frame/BuildConfig.h"

#include <mutex>
#include <optional>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "platform/base/ResetRegistry.h"
#include "platform/engine/Application.h"
#include "platform/engine/Log.h"
#include "platform/engine/Resources.h"

namespace kl {
namespace {

// Every asset of the resources whose "$type" says it is a build configuration.
std::vector<BuildConfig> FindInResources() {
    engine::Resources::RegisterJsonLoader<BuildConfig>(
        [](const nlohmann::json& json, const std::string& name) -> std::shared_ptr<BuildConfig> {
            // Data assets of other kinds may sit anywhere: only a marked asset is a configuration.
            auto type = json.find("$type");
            if (type == json.end() || !type->is_string() || type->get<std::string>() != BuildConfig::ASSET_TYPE) return nullptr;
            return std::make_shared<BuildConfig>(BuildConfig::FromJson(json, name));
        },
        BuildConfig::ASSET_TYPE);
    std::vector<BuildConfig> found;
    for (const auto& asset : engine::Resources::LoadAll<BuildConfig>("")) {
        if (asset) found.push_back(*asset);
    }
    return found;
}

// The mutex guards all the other fields. It is not recursive, so code holding it must not log or
// call back into BuildConfig's locking methods.
struct State {
    std::mutex mutex;
    std::shared_ptr<const BuildConfig> cached;
    // Set only by TryGet. Get ignores it and searches again.
    bool searchFailed = false;
    BuildConfig::Finder finder = FindInResources;
    std::optional<std::string> serverOverride;

    void Forget() {
        std::lock_guard lock(mutex);
        cached.reset();
        searchFailed = false;
        finder = FindInResources;
        serverOverride.reset();
    }
};

// A function-local static is built on first use, so other static initialisers can reach it
// whatever their order.
State& GetState() {
    static State state;
    return state;
}

template <class T>
void Read(const nlohmann::json& json, const char* key, T& out) {
    auto found = json.find(key);
    // A JSON null counts as a missing member: "versionCode": null leaves the default 0.
    if (found != json.end() && !found->is_null()) found->get_to(out);
}

// Accepts an enum member as its number or its name: for the store, 1 and "Apple" give the same
// result. Missing and null keep the default, while an unlisted value throws instead of falling
// back to it. Names are matched exactly, so "apple" is refused.
template <class E>
void ReadEnum(const nlohmann::json& json, const char* key, E& out, std::initializer_list<std::pair<const char*, E>> names) {
    auto found = json.find(key);
    if (found == json.end() || found->is_null()) return;
    if (found->is_number_integer()) {
        int value = found->get<int>();
        for (const auto& [name, e] : names) {
            if (static_cast<int>(e) == value) {
                out = e;
                return;
            }
        }
        throw std::invalid_argument(std::string("unknown value of ") + key);
    }
    // Whatever is not an integer must be a string here; get throws for a boolean or 1.0.
    std::string text = found->get<std::string>();
    for (const auto& [name, e] : names) {
        if (text == name) {
            out = e;
            return;
        }
    }
    throw std::invalid_argument(std::string("unknown value of ") + key);
}

// Removes all trailing slashes, not just one: "host//" becomes "host", and "/" becomes the empty
// text.
std::string TrimTrailingSeparators(std::string address) {
    while (!address.empty() && address.back() == '/') address.pop_back();
    return address;
}

// Runs the finder outside the lock: it reads resources and may log, and log hooks read the cache.
std::shared_ptr<const BuildConfig> Search(const BuildConfig::Finder& finder) {
    // An empty finder is treated like one that found nothing, so it ends in the first error below.
    std::vector<BuildConfig> found;
    if (finder) found = finder();
    if (found.empty()) throw std::runtime_error("Could not find any BuildConfig. Create a config asset at the resources folder.");
    if (found.size() > 1) throw std::runtime_error("Multiple BuildConfig files found. Please remove exceeding configs.");
    return std::make_shared<const BuildConfig>(std::move(found.front()));
}

}  // namespace

std::string ToString(AdsConfigOrigin origin) {
    switch (origin) {
        case AdsConfigOrigin::Remote:
            return "Remote";
        case AdsConfigOrigin::Local:
            return "Local";
        case AdsConfigOrigin::Dummy:
            return "Dummy";
    }
    // Reached only by a value cast from outside the enumerators: 7 gives "7".
    return std::to_string(static_cast<int>(origin));
}

std::string ToString(StoreName store) {
    switch (store) {
        case StoreName::Google:
            return "Google";
        case StoreName::Apple:
            return "Apple";
        case StoreName::Amazon:
            return "Amazon";
    }
    return std::to_string(static_cast<int>(store));
}

BuildConfig BuildConfig::FromJson(const nlohmann::json& json, std::string assetName) {
    if (!json.is_object()) throw std::invalid_argument("a build configuration is a JSON object");
    // Starts from the in-class defaults, which the reads below replace only where the asset has a
    // value.
    BuildConfig c;
    c.assetName = std::move(assetName);
    Read(json, "buildString", c.buildString);
    Read(json, "buildVersion", c.buildVersion);
    Read(json, "versionCode", c.versionCode);
    Read(json, "debugTools", c.debugTools);
    ReadEnum(
        json, "adsConfigOrigin", c.adsConfigOrigin,
        {{"Remote", kl::AdsConfigOrigin::Remote}, {"Local", kl::AdsConfigOrigin::Local}, {"Dummy", kl::AdsConfigOrigin::Dummy}});
    Read(json, "assertions", c.assertions);
    Read(json, "isServerDevEnvironment", c.isServerDevEnvironment);
    Read(json, "debugLogs", c.debugLogs);
    ReadEnum(json, "store", c.store, {{"Google", StoreName::Google}, {"Apple", StoreName::Apple}, {"Amazon", StoreName::Amazon}});
    Read(json, "gameBuildKey", c.gameBuildKey);
    Read(json, "appStoreId", c.appStoreId);
    Read(json, "facebookAppId", c.facebookAppId);
    Read(json, "appsFlyerKey", c.appsFlyerKey);
    Read(json, "iosAppId", c.iosAppId);
    Read(json, "gcmNumber", c.gcmNumber);
    Read(json, "senderId", c.senderId);
    Read(json, "bundleId", c.bundleId);
    Read(json, "gitCommit", c.gitCommit);
    Read(json, "swrveAppKey", c.swrveAppKey);
    Read(json, "swrveAppId", c.swrveAppId);
    Read(json, "audienceNetworkRewardedPlacementAndroid", c.audienceNetworkRewardedPlacementAndroid);
    Read(json, "audienceNetworkRewardedPlacementIos", c.audienceNetworkRewardedPlacementIos);
    Read(json, "productionServerAddress", c.productionServerAddress);
    Read(json, "developmentServerAddress", c.developmentServerAddress);
    Read(json, "internetProbeAddress", c.internetProbeAddress);
    c.productionServerAddress = TrimTrailingSeparators(c.productionServerAddress);
    c.developmentServerAddress = TrimTrailingSeparators(c.developmentServerAddress);
    return c;
}

std::shared_ptr<const BuildConfig> BuildConfig::Get() {
    State& state = GetState();
    BuildConfig::Finder finder;
    {
        std::lock_guard lock(state.mutex);
        if (state.cached) return state.cached;
        // Copied under the lock, so SetFinder can replace the stored one while this search runs.
        finder = state.finder;
    }
    std::shared_ptr<const BuildConfig> found = Search(finder);
    std::lock_guard lock(state.mutex);
    // The lock was released during the search, so another thread or SetCurrent may have filled the
    // cache meanwhile. That value wins and this result is dropped, which keeps callers on one
    // object.
    if (!state.cached) state.cached = std::move(found);
    // Clears a failure that an earlier TryGet recorded. When Search throws, this line is not
    // reached and the flag stays as it was.
    state.searchFailed = false;
    return state.cached;
}

std::shared_ptr<const BuildConfig> BuildConfig::TryGet() {
    State& state = GetState();
    BuildConfig::Finder finder;
    {
        std::lock_guard lock(state.mutex);
        if (state.cached) return state.cached;
        // Tested after the cache, so a configuration stored since the failure is still returned.
        if (state.searchFailed) return nullptr;
        finder = state.finder;
    }
    try {
        std::shared_ptr<const BuildConfig> found = Search(finder);
        std::lock_guard lock(state.mutex);
        if (!state.cached) state.cached = std::move(found);
        return state.cached;
    } catch (const std::exception& e) {
        {
            std::lock_guard lock(state.mutex);
            // Two threads can fail at the same time; the one that finds the flag already set
            // leaves without a second report.
            if (state.searchFailed) return nullptr;
            state.searchFailed = true;
        }
        // Logged after the lock is released, since a log hook calling TryGetCached would otherwise
        // block on the mutex. The flag is set by then, so a TryGet made while logging returns null
        // at once instead of searching again.
        engine::Log::Error(std::string("[BuildConfig] ") + e.what() + " Debug logging stays off.");
    }
    return nullptr;
}

std::shared_ptr<const BuildConfig> BuildConfig::TryGetCached() {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    return state.cached;
}

// Leaves a cached configuration in place: the new finder runs only once the cache is empty, for
// instance after SetCurrent with null. Clearing the flag lets TryGet search again.
void BuildConfig::SetFinder(Finder finder) {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    state.finder = finder ? std::move(finder) : BuildConfig::Finder(FindInResources);
    state.searchFailed = false;
}

// The finder and the server override are left as they are.
void BuildConfig::SetCurrent(std::shared_ptr<const BuildConfig> config) {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    state.cached = std::move(config);
    state.searchFailed = false;
}

void BuildConfig::SetServerAddressOverride(std::string baseAddress) {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    // An empty address still counts as an override and makes both server addresses empty; only
    // ClearServerAddressOverride or Forget brings back the asset's own.
    state.serverOverride = TrimTrailingSeparators(std::move(baseAddress));
}

void BuildConfig::ClearServerAddressOverride() {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    state.serverOverride.reset();
}

bool BuildConfig::DebugBuild() { return engine::Application::isDebugBuild(); }

std::string BuildConfig::StoreString() const {
    switch (store) {
        case StoreName::Google:
            return "google";
        case StoreName::Apple:
            return "apple";
        case StoreName::Amazon:
            return "amazon";
    }
    // Unlike ToString, a value outside the enumerators gives an empty text here, not its number.
    return {};
}

// Returns a copy made under the lock, because a reference to the override could dangle once
// another thread changes or clears it. The address is read anew on each call, so callers that
// store it miss later overrides.
std::string BuildConfig::ProductionServerAddress() const {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    return state.serverOverride ? *state.serverOverride : productionServerAddress;
}

std::string BuildConfig::DevelopmentServerAddress() const {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    return state.serverOverride ? *state.serverOverride : developmentServerAddress;
}

namespace {
// Tests forget this between cases (base::ResetProcessState).
const base::ResetRegistration RESET_BUILDCONFIG{"BuildConfig", [] { GetState().Forget(); }};
}  // namespace

}  // namespace kl
