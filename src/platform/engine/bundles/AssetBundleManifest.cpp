/*
 * Holds a list of bundles with their dependencies and answers lookups by name. JSON comes in
 * through FromJson, which tests the shape of each field and then hands the list to Check for the
 * rules that span bundles. The constructor runs Check again, then builds the name index and the
 * flattened dependency lists, so the queries are plain map lookups. Both the cycle search and the
 * flattening look dependencies up without testing the result, so they may run only after unknown
 * names have been refused.
 */
#include "platform/engine/bundles/AssetBundleManifest.h"

#include <deque>
#include <set>
#include <stdexcept>

#include "platform/engine/bundles/BundleArchive.h"

namespace engine {
namespace {

// A name that fails the bundle name rules is shown as '?', so text from a damaged manifest does
// not reach the error message.
std::string Quoted(std::string_view name) {
    return "'" + std::string(BundleArchive::IsValidBundleName(name) ? name : std::string_view("?")) + "'";
}

// 0 unvisited, 1 on the current path, 2 done.
bool HasCycle(const std::vector<AssetBundleManifest::BundleInfo>& bundles,
              const std::map<std::string, std::size_t, std::less<>>& byName, std::size_t at, std::vector<int>& state) {
    // Marking before descending is what exposes a cycle: with a -> b -> a, a is 1 when b's
    // dependency leads back to it. Marked later, the recursion would not end.
    state[at] = 1;
    for (const auto& dep : bundles[at].dependencies) {
        // The iterator is used without an end test because Check has already refused unknown
        // dependencies.
        std::size_t next = byName.find(dep)->second;
        if (state[next] == 1) return true;
        if (state[next] == 0 && HasCycle(bundles, byName, next, state)) return true;
    }
    // Done bundles are not walked again, and reaching one is no cycle: when a needs b and c, and
    // both need d, d is 2 by the time c looks at it.
    state[at] = 2;
    return false;
}

}  // namespace

base::Status AssetBundleManifest::Check(const std::vector<BundleInfo>& bundles) {
    using base::Fail;
    std::map<std::string, std::size_t, std::less<>> byName;
    for (std::size_t i = 0; i < bundles.size(); ++i) {
        // The name is tested before it becomes a key, and the index is complete before the next
        // loop, so a bundle may depend on one listed after it.
        if (!BundleArchive::IsValidBundleName(bundles[i].name)) return Fail("the manifest lists an invalid bundle name");
        if (!byName.emplace(bundles[i].name, i).second) {
            return Fail("the manifest lists bundle " + Quoted(bundles[i].name) + " twice");
        }
    }
    for (const auto& b : bundles) {
        // The views point into b.dependencies, which stays unchanged while they are in use.
        std::set<std::string_view> seen;
        for (const auto& dep : b.dependencies) {
            if (dep == b.name) return Fail("bundle " + Quoted(b.name) + " depends on itself");
            if (byName.find(dep) == byName.end()) {
                return Fail("bundle " + Quoted(b.name) + " depends on unknown bundle " + Quoted(dep));
            }
            if (!seen.insert(dep).second) return Fail("bundle " + Quoted(b.name) + " lists dependency " + Quoted(dep) + " twice");
        }
    }
    std::vector<int> state(bundles.size(), 0);
    // One start is not enough, since bundles need not be connected to each other; those reached
    // from an earlier start are skipped.
    for (std::size_t i = 0; i < bundles.size(); ++i) {
        if (state[i] == 0 && HasCycle(bundles, byName, i, state)) return Fail("the bundle dependencies form a cycle");
    }
    return {};
}

AssetBundleManifest::AssetBundleManifest(std::vector<BundleInfo> bundles) : Object(ASSET_NAME), bundles_(std::move(bundles)) {
    // Must come before the walk below, which relies on known names and would otherwise dereference
    // an end iterator.
    if (auto sound = Check(bundles_); !sound) throw std::invalid_argument(sound.Error());
    for (std::size_t i = 0; i < bundles_.size(); ++i) byName_.emplace(bundles_[i].name, i);
    for (const auto& b : bundles_) {
        std::vector<std::string> all;
        std::set<std::string> seen{b.name};
        std::deque<std::string> queue(b.dependencies.begin(), b.dependencies.end());
        while (!queue.empty()) {
            std::string next = std::move(queue.front());
            queue.pop_front();
            // Duplicates are dropped when taken from the queue, so the earliest position counts.
            // With a: [b, c], b: [d], c: [d], the queue for a yields b, c, d, d and the list
            // becomes b, c, d.
            if (!seen.insert(next).second) continue;
            all.push_back(next);
            for (const auto& dep : bundles_[byName_.find(next)->second].dependencies) queue.push_back(dep);
        }
        allDependencies_.emplace(b.name, std::move(all));
    }
}

std::shared_ptr<AssetBundleManifest> AssetBundleManifest::Create(std::vector<BundleInfo> bundles) {
    return std::make_shared<AssetBundleManifest>(std::move(bundles));
}

base::Result<std::shared_ptr<AssetBundleManifest>> AssetBundleManifest::FromJson(const nlohmann::json& json) {
    using base::Fail;
    if (!json.is_object()) return Fail("the manifest is not a JSON object");
    auto format = json.find("format");
    if (format == json.end() || !format->is_number_integer() || format->get<long long>() != FORMAT_VERSION) {
        return Fail("the manifest is not of format " + std::to_string(FORMAT_VERSION));
    }
    auto list = json.find("bundles");
    if (list == json.end() || !list->is_array()) return Fail("the manifest has no bundle list");
    // Refused before any item is copied, so an oversized list costs no further work here.
    if (list->size() > MAX_BUNDLES) return Fail("the manifest lists too many bundles");
    std::vector<BundleInfo> bundles;
    for (const auto& item : *list) {
        if (!item.is_object() || !item.contains("name") || !item["name"].is_string()) {
            return Fail("the manifest lists a bundle without a name");
        }
        BundleInfo info;
        info.name = item["name"].get<std::string>();
        // A missing dependency list means none, but one that is present must be an array of
        // strings.
        if (item.contains("dependencies")) {
            const auto& deps = item["dependencies"];
            if (!deps.is_array()) return Fail("bundle " + Quoted(info.name) + " has no valid dependency list");
            for (const auto& dep : deps) {
                if (!dep.is_string()) return Fail("bundle " + Quoted(info.name) + " has no valid dependency list");
                info.dependencies.push_back(dep.get<std::string>());
            }
        }
        if (item.contains("crc")) {
            // The unsigned test refuses negative numbers and fractions, and the range is compared
            // in 64 bits because the 32-bit read below would silently cut 4294967296 down to 0.
            if (!item["crc"].is_number_unsigned() || item["crc"].get<std::uint64_t>() > 0xFFFFFFFFull) {
                return Fail("bundle " + Quoted(info.name) + " has an invalid CRC");
            }
            info.crc = item["crc"].get<std::uint32_t>();
        }
        if (item.contains("hash")) {
            // A hash that is not a string ends up as nullopt, the same as one that does not parse,
            // so one test covers both.
            auto hash = item["hash"].is_string() ? Hash128::TryParse(item["hash"].get<std::string>()) : std::nullopt;
            if (!hash) return Fail("bundle " + Quoted(info.name) + " has an invalid hash");
            info.hash = *hash;
        }
        bundles.push_back(std::move(info));
    }
    // Checked here so that an unsound list comes back as an error; Create would throw for it
    // instead.
    if (auto sound = Check(bundles); !sound) return Fail(sound.Error());
    return Create(std::move(bundles));
}

nlohmann::json AssetBundleManifest::ToJson() const {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& b : bundles_) {
        nlohmann::json item = {{"name", b.name}, {"dependencies", b.dependencies}};
        // A CRC of 0 and an invalid hash count as not recorded. Leaving them out lets FromJson
        // restore the defaults.
        if (b.crc != 0) item["crc"] = b.crc;
        if (b.hash.isValid()) item["hash"] = b.hash.ToString();
        list.push_back(std::move(item));
    }
    return {{"format", FORMAT_VERSION}, {"bundles", list}};
}

const AssetBundleManifest::BundleInfo* AssetBundleManifest::Find(std::string_view bundle) const {
    auto it = byName_.find(bundle);
    // The pointer leads into bundles_, so it must not be kept longer than the manifest.
    return it == byName_.end() ? nullptr : &bundles_[it->second];
}

std::vector<std::string> AssetBundleManifest::GetAllAssetBundles() const {
    std::vector<std::string> names;
    for (const auto& b : bundles_) names.push_back(b.name);
    return names;
}

std::vector<std::string> AssetBundleManifest::GetDirectDependencies(std::string_view bundle) const {
    const BundleInfo* info = Find(bundle);
    return info != nullptr ? info->dependencies : std::vector<std::string>{};
}

std::vector<std::string> AssetBundleManifest::GetAllDependencies(std::string_view bundle) const {
    auto it = allDependencies_.find(bundle);
    return it == allDependencies_.end() ? std::vector<std::string>{} : it->second;
}

Hash128 AssetBundleManifest::GetAssetBundleHash(std::string_view bundle) const {
    const BundleInfo* info = Find(bundle);
    return info != nullptr ? info->hash : Hash128{};
}

std::uint32_t AssetBundleManifest::GetAssetBundleCrc(std::string_view bundle) const {
    const BundleInfo* info = Find(bundle);
    // Passed on to BundleArchive::Read as the expected CRC, this 0 turns the comparison off.
    return info != nullptr ? info->crc : 0;
}

}  // namespace engine
