/*
 * Turns one bundle entry into an engine object by looking up a loader under the entry's type in a
 * process-wide table guarded by a mutex. Load copies the loader out under the lock, runs it
 * through SafeCall once the lock is released, and then fills in a missing name. Loaders report bad
 * input by throwing or by returning nullptr, and both come out of Load as nullptr. Templates do
 * their real work later: loading one makes just a Prefab, whose function finds and calls the
 * registered builder at each build.
 */
#include "platform/engine/bundles/BundleAssetLoaders.h"

#include <map>
#include <mutex>
#include <stdexcept>

#include "platform/engine/Log.h"
#include "platform/engine/Prefab.h"
#include "platform/engine/SafeCall.h"
#include "platform/engine/audio/AudioClip.h"
#include "platform/engine/bundles/AssetBundleManifest.h"
#include "platform/engine/bundles/BundleBuilders.h"
#include "platform/engine/ui/Sprite.h"
#include "platform/engine/ui/Texture2D.h"

namespace engine {
namespace {

std::shared_ptr<Object> LoadText(const BundleAssetSource& source) {
    return std::make_shared<TextAsset>(source.entry.name, std::string(source.bytes.begin(), source.bytes.end()));
}

// A view of the entry's bytes, not a copy, so it must not outlive source.bytes; a caller that
// needs to own the text makes a string of it, as LoadAudioClip does.
std::string_view TextOf(const BundleAssetSource& source) {
    return {reinterpret_cast<const char*>(source.bytes.data()), source.bytes.size()};
}

std::shared_ptr<Object> LoadTexture(const BundleAssetSource& source) {
    return Texture2D::FromPng(TextOf(source), source.entry.name);
}

// Numbers of a params member: `count` of them, or `fallback` when the member is absent.
std::vector<float> Numbers(const nlohmann::json& params, const char* key, std::size_t count, std::vector<float> fallback) {
    // An entry without parameters has null params, which is no object, so it takes the fallback as
    // well.
    if (!params.is_object() || !params.contains(key)) return fallback;
    const auto& list = params[key];
    // A key that is present but malformed fails the load instead of taking the fallback: "pivot":
    // [0.5] has size 1 where 2 is needed, so it throws.
    if (!list.is_array() || list.size() != count)
        throw std::runtime_error(std::string("\"") + key + "\" is not a list of " + std::to_string(count) + " numbers");
    std::vector<float> out;
    for (const auto& n : list) {
        if (!n.is_number()) throw std::runtime_error(std::string("\"") + key + "\" is not a list of numbers");
        out.push_back(n.get<float>());
    }
    return out;
}

// params: "rect" [x, y, w, h] in texture pixels from the lower-left corner (the whole texture by
// default), "pivot" [x, y] over the rect (the centre), "pixelsPerUnit", "border" [l, b, r, t].
std::shared_ptr<Object> LoadSprite(const BundleAssetSource& source) {
    auto texture = Texture2D::FromPng(TextOf(source), source.entry.name);
    // No exception is needed here, since Load logs a null result with the entry's type and name.
    if (!texture) return nullptr;
    const nlohmann::json& params = source.entry.params;
    // The default rect needs the decoded size: a 256 by 128 texture without "rect" gives {0, 0,
    // 256, 128}.
    auto w = static_cast<float>(texture->width()), h = static_cast<float>(texture->height());
    auto rect = Numbers(params, "rect", 4, {0, 0, w, h});
    auto pivot = Numbers(params, "pivot", 2, {0.5f, 0.5f});
    float ppu = Sprite::DEFAULT_PIXELS_PER_UNIT;
    if (params.is_object() && params.contains("pixelsPerUnit")) {
        // The type is tested first because get<float>() on a string or list would throw the JSON
        // library's own error in place of this message.
        if (!params["pixelsPerUnit"].is_number() || params["pixelsPerUnit"].get<float>() <= 0) {
            throw std::runtime_error("\"pixelsPerUnit\" is not a number above 0");
        }
        ppu = params["pixelsPerUnit"].get<float>();
    }
    auto border = Numbers(params, "border", 4, {0, 0, 0, 0});
    return Sprite::Create(texture, Rect(rect[0], rect[1], rect[2], rect[3]), Vector2(pivot[0], pivot[1]), ppu,
                          SpriteBorder{border[0], border[1], border[2], border[3]});
}

std::shared_ptr<Object> LoadAudioClip(const BundleAssetSource& source) {
    return AudioClip::FromEncoded(source.entry.name, std::string(TextOf(source)));
}

// The template exists only while its bundle is loaded: building it later is refused.
std::shared_ptr<Object> LoadTemplate(const BundleAssetSource& source) {
    const std::string& builderName = source.entry.builder;
    // Looked up here just to make a missing builder fail the load; the builder found is not kept.
    if (!BundleBuilders::FindTemplate(builderName)) {
        throw std::runtime_error("no template builder named '" + builderName + "' is registered");
    }
    // Captures its own copies of the names and a share of the loaded flag, because source holds
    // references and the function can run long after this load has returned.
    auto build = [loaded = source.bundleLoaded, builderName,
                  bundle = source.bundle](const PrefabContext& context) -> GameObject* {
        // A null flag counts as loaded; otherwise the value is read at each build, so an unload
        // after the Prefab was made is still noticed.
        if (loaded && !*loaded) {
            Log::Error("[AssetBundle] template '" + context.name + "' cannot be built: bundle '" + bundle +
                       "' has been unloaded");
            return nullptr;
        }
        // A second lookup, so a builder replaced since loading takes effect at the next build and
        // a removed one gives the error below.
        PrefabBuilder builder = BundleBuilders::FindTemplate(builderName);
        if (!builder) {
            Log::Error("[AssetBundle] template '" + context.name + "': no template builder named '" + builderName +
                       "' is registered");
            return nullptr;
        }
        return builder(context);
    };
    return Prefab::Create(source.entry.name, std::move(build), source.entry.params);
}

// Bad JSON and a refused manifest both leave as exceptions, so Load handles them like the failure
// of any other loader.
std::shared_ptr<Object> LoadManifest(const BundleAssetSource& source) {
    auto manifest = AssetBundleManifest::FromJson(BundleAssetLoaders::ParseJson(source));
    if (!manifest) throw std::runtime_error(manifest.Error());
    return std::move(manifest).Value();
}

// The built-in loaders are part of the initial value, so they are present before the first lookup
// or registration. std::less<> lets find take a string_view without building a string.
struct Registry {
    std::mutex mutex;
    std::map<std::string, BundleAssetLoaders::Loader, std::less<>> loaders{
        {"TextAsset", LoadText},
        {"Texture2D", LoadTexture},
        {"Sprite", LoadSprite},
        {"AudioClip", LoadAudioClip},
        {BundleArchive::TEMPLATE_TYPE, LoadTemplate},
        {AssetBundleManifest::TYPE_NAME, LoadManifest},
    };
};

// Created on first use, which C++ makes thread-safe, so registrations from static initializers in
// other source files find a constructed table.
Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

}  // namespace

// An empty loader removes the type, built-in types included. A load that has already copied the
// old loader still finishes with it.
void BundleAssetLoaders::Register(std::string typeName, Loader loader) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    if (loader) {
        r.loaders[std::move(typeName)] = std::move(loader);
    } else {
        r.loaders.erase(typeName);
    }
}

bool BundleAssetLoaders::IsRegistered(std::string_view typeName) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    return r.loaders.find(typeName) != r.loaders.end();
}

nlohmann::json BundleAssetLoaders::ParseJson(const BundleAssetSource& source) {
    // The last argument turns parse exceptions off, so bad input, an empty file included, gives a
    // discarded value that becomes the one clear error below.
    auto json = nlohmann::json::parse(source.bytes.begin(), source.bytes.end(), nullptr, false);
    if (json.is_discarded()) throw std::runtime_error("the file is not valid JSON");
    return json;
}

std::shared_ptr<Object> BundleAssetLoaders::Load(const BundleAssetSource& source) {
    const BundleEntry& entry = source.entry;
    // Copied out so that the lock is not held while the loader runs: a loader that calls Register
    // or IsRegistered would otherwise lock the same non-recursive mutex twice.
    Loader loader;
    {
        Registry& r = TheRegistry();
        std::lock_guard lock(r.mutex);
        auto it = r.loaders.find(entry.type);
        if (it != r.loaders.end()) loader = it->second;
    }
    const std::string what = entry.type + " '" + entry.name + "' of bundle '" + source.bundle + "'";
    if (!loader) {
        Log::Error("[AssetBundle] cannot load " + what + ": no loader is registered for type " + entry.type);
        return nullptr;
    }
    std::shared_ptr<Object> asset;
    if (!SafeCall("AssetBundle", "loading " + what, [&] { asset = loader(source); })) return nullptr;
    if (!asset) {
        Log::Error("[AssetBundle] cannot load " + what + ": its loader gave nothing");
        return nullptr;
    }
    // A name the loader chose itself is kept; the entry's name is used just when the asset has
    // none.
    if (asset->name().empty()) asset->SetName(entry.name);
    return asset;
}

}  // namespace engine
