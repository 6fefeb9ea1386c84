/*
 * Writes small bundles with BundleWriter, loads them through AssetBundle and checks what comes
 * out: typed assets, shared and refused loads, damaged files, asynchronous requests, templates,
 * scenes and manifests. Most tests share a fixture whose headless engine advances only when a test
 * steps it, so the moment at which a request completes can be checked exactly. Loaded bundles are
 * registered by name in the running engine, so a test must unload one before loading different
 * contents under the same name.
 */
#include <gtest/gtest.h>

#include "BundleTestSupport.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/Prefab.h"
#include "platform/engine/Ref.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/audio/AudioClip.h"
#include "platform/engine/bundles/AssetBundle.h"
#include "platform/engine/bundles/AssetBundleManifest.h"
#include "platform/engine/bundles/BundleBuilders.h"
#include "platform/engine/ui/Sprite.h"

using engine::AssetBundle;
using engine::BundleWriter;
using namespace bundletest;

namespace {

// A WAV file of `frames` silent 16-bit mono frames at 8000 Hz. Written into a buffer of its final
// size: growing it field by field draws a false -Wstringop-overflow from g++ 12 at -O2.
Bytes Wav(std::uint32_t frames) {
    // A 44-byte header followed by two bytes per frame. The zero fill is already the silence, so
    // only the header is written below.
    Bytes out(44 + std::size_t{frames} * 2, 0);
    std::size_t at = 0;
    // Copies exactly four characters without a terminator, so each tag must have that length; "fmt
    // " needs its trailing space.
    auto text = [&](const char* s) {
        for (int i = 0; i < 4; ++i) out[at++] = static_cast<std::uint8_t>(s[i]);
    };
    // Writes the lowest byte first, as WAV requires: 8000 is 0x1F40 and becomes 40 1F 00 00.
    auto le = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out[at++] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    text("RIFF");
    // The RIFF size leaves out the first eight bytes of the file: 44 + frames * 2 - 8.
    le(36 + frames * 2, 4);
    text("WAVE");
    text("fmt ");
    le(16, 4);
    // From here: PCM, one channel, 8000 frames a second, 16000 bytes a second (8000 * 2), 2 bytes
    // per frame and 16 bits per sample. The values depend on each other, so a change of rate or
    // width has to be carried through.
    le(1, 2);
    le(1, 2);
    le(8000, 4);
    le(16000, 4);
    le(2, 2);
    le(16, 2);
    text("data");
    le(frames * 2, 4);
    return out;
}

// Carries the template's "page" parameter into the built object, where a test can read it back.
class PageView : public engine::Behaviour {
public:
    explicit PageView(int page) : page(page) {}
    int page;
};

// Does the same for the "music" parameter of a scene.
class HomeMarker : public engine::Behaviour {
public:
    explicit HomeMarker(int music) : music(music) {}
    int music;
};

// Gives each test its own folder, log capture and engine. The aliases below reuse it under several
// suite names, so groups of tests can be filtered separately.
class BundleFixture : public ::testing::Test {
protected:
    // Runs before each test, after the members have been constructed, so the same builder names
    // may be registered many times in one process.
    void SetUp() override {
        RegisterStickerInfo();
        engine::BundleBuilders::RegisterTemplate("TestPage", [](const engine::PrefabContext& context) {
            auto* root = engine::GameObject::Create("Page");
            // The fallback of -1 differs from the 3 that the bundle stores, so parameters lost on
            // the way would show.
            root->AddComponent<PageView>(context.params.value("page", -1));
            return root;
        });
        engine::BundleBuilders::RegisterScene("TestHome", [](const engine::SceneContext& context) {
            engine::GameObject::Create("HomeRoot")->AddComponent<HomeMarker>(context.params.value("music", -1));
        });
    }

    // "page-3": two sticker data assets, a sprite/texture, a sound, a text, a template, a scene.
    static BundleWriter PageBundle(int firstId = 12) {
        // The bundle's name stays "page-3" whatever firstId is. Two calls with different ids
        // therefore give different contents under one name, which the refusal test needs. Tests
        // also rely on the order in which entries are added.
        BundleWriter w("page-3");
        w.AddAsset("sticker_" + std::to_string(firstId), "StickerInfo", "stickers/a.json", StickerJson(firstId, "Rare"));
        w.AddAsset("sticker_" + std::to_string(firstId + 1), "StickerInfo", "stickers/b.json", StickerJson(firstId + 1));
        // The image is 4x2 but the sprite's rectangle only 2x2, so a sprite that ignored its
        // parameters would report a width of 4.
        w.AddAsset("card", "Sprite", "sprites/card.png", Png(4, 2),
                   {{"rect", {0, 0, 2, 2}}, {"pivot", {0, 0}}, {"pixelsPerUnit", 1}, {"border", {1, 0, 0, 0}}});
        // A second entry of another type for the same stored file, so "card" can be loaded either
        // as a sprite or as its texture.
        w.AddAlias("card", "Texture2D", "sprites/card.png");
        // 4000 frames at 8000 a second last 0.5 seconds, the length checked after loading.
        w.AddAsset("flip", "AudioClip", "sounds/flip.wav", Wav(4000));
        w.AddAsset("notes", "TextAsset", "notes.txt", ToBytes("hello"));
        w.AddTemplate("Page3", "TestPage", {{"page", 3}});
        w.AddScene("TestHomeScene", "TestHome", {{"music", 2}});
        return w;
    }

    // Names the file after the bundle unless told otherwise, since some tests need one bundle name
    // under two file names. A failed write is reported with EXPECT because ASSERT cannot be used
    // in a function that returns a value.
    std::string Write(const BundleWriter& writer, const std::string& file = "") {
        auto path = folder / (file.empty() ? writer.name() : file);
        auto written = writer.WriteFile(path);
        EXPECT_TRUE(written) << written.Error();
        return path.string();
    }

    // Members are destroyed in reverse order: the engine ends first, while the log still captures
    // its messages and the folder with the bundle files still exists.
    TempFolder folder;
    engine::LogCapture log;
    engine::testing::HeadlessEngine h;
};

using AssetBundleLoad = BundleFixture;
using AssetBundleLoadThreads = BundleFixture;
using AssetBundleAssets = BundleFixture;
using AssetBundleBuilt = BundleFixture;

}  // namespace

TEST_F(AssetBundleLoad, GivesAssetsByNameAndTypeAndTheSameObjectAgain) {
    auto bundle = AssetBundle::LoadFromFile(Write(PageBundle()));
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->name(), "page-3");
    // The bundle is registered under the name stored inside it, and a lookup gives the same
    // object.
    EXPECT_EQ(AssetBundle::FindLoaded("page-3"), bundle);

    auto sticker = bundle->LoadAsset<StickerInfo>("sticker_12");
    ASSERT_TRUE(sticker);
    EXPECT_EQ(sticker->id, 12);
    EXPECT_EQ(sticker->rarity, "Rare");
    EXPECT_EQ(sticker->name(), "sticker_12");
    EXPECT_EQ(bundle->LoadAsset<StickerInfo>("sticker_12"), sticker);
    EXPECT_EQ(bundle->LoadAsset<StickerInfo>("stickers/a.json"), sticker);  // by its path too

    // A name held only as another type, and an unknown name, give none.
    EXPECT_FALSE(bundle->LoadAsset<engine::TextAsset>("sticker_12"));
    EXPECT_FALSE(bundle->LoadAsset<StickerInfo>("notes"));
    EXPECT_FALSE(bundle->LoadAsset<StickerInfo>("sticker_99"));
    EXPECT_EQ(bundle->LoadAsset<engine::TextAsset>("notes")->text(), "hello");

    auto all = bundle->LoadAllAssets<StickerInfo>();
    // The assets come in the order they were added to the writer, so index 0 is sticker_12.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], sticker);
    EXPECT_EQ(all[1]->id, 13);

    auto sprite = bundle->LoadAsset<engine::Sprite>("card");
    ASSERT_TRUE(sprite);
    EXPECT_EQ(sprite->rect().width, 2);
    EXPECT_EQ(sprite->normalizedPivot().x, 0);
    EXPECT_EQ(sprite->pixelsPerUnit(), 1);
    EXPECT_EQ(sprite->border().left, 1);
    auto texture = bundle->LoadAsset<engine::Texture2D>("card");
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->width(), 4);
    EXPECT_EQ(texture->GetPixel(0, 0).r, 255);
    auto clip = bundle->LoadAsset<engine::AudioClip>("flip");
    ASSERT_TRUE(clip);
    EXPECT_DOUBLE_EQ(clip->length(), 0.5);

    using List = std::vector<std::string>;
    // "card" has two entries but is listed once, and the scene is left out; it appears only among
    // the scene paths.
    EXPECT_EQ(bundle->GetAllAssetNames(), (List{"sticker_12", "sticker_13", "card", "flip", "notes", "Page3"}));
    EXPECT_EQ(bundle->GetAllScenePaths(), List{"Assets/Bundles/page-3/TestHomeScene.moxel"});
    EXPECT_TRUE(bundle->Contains("flip"));
    EXPECT_FALSE(bundle->isStreamedSceneAssetBundle());
    EXPECT_FALSE(log.HasErrors());
}

TEST_F(AssetBundleLoad, UnloadingWithObjectsNullsThemAndWithoutKeepsThem) {
    for (bool withObjects : {true, false}) {
        auto path = Write(PageBundle());
        auto bundle = AssetBundle::LoadFromFile(path);
        ASSERT_TRUE(bundle);
        auto held = bundle->LoadAsset<StickerInfo>("sticker_12");
        // This shared pointer keeps the object's memory alive after the unload. The reference can
        // still turn null, because it follows the engine's view of the object and not the
        // pointer's lifetime.
        engine::Ref<StickerInfo> ref = held;
        engine::Ref<AssetBundle> bundleRef = bundle;

        bundle->Unload(withObjects);
        EXPECT_EQ(static_cast<bool>(ref), !withObjects) << withObjects;
        EXPECT_FALSE(bundleRef);
        EXPECT_FALSE(bundle->isLoaded());
        EXPECT_FALSE(AssetBundle::FindLoaded("page-3"));
        EXPECT_FALSE(bundle->LoadAsset<StickerInfo>("sticker_12"));
        bundle->Unload(true);  // a second unload does nothing

        // The name can be loaded again: a new bundle with new assets.
        auto again = AssetBundle::LoadFromFile(path);
        ASSERT_TRUE(again);
        EXPECT_NE(again, bundle);
        // As the old object is still held, its address cannot have been reused, so different
        // pointers really mean a new asset.
        EXPECT_NE(again->LoadAsset<StickerInfo>("sticker_12"), held);
        // Frees the name for the second pass of the loop, which would otherwise get the bundle
        // that is already loaded.
        again->Unload(true);
    }
}

TEST_F(AssetBundleLoad, OneBundleOfANameSharedWhenTheSameRefusedWhenNot) {
    auto first = AssetBundle::LoadFromFile(Write(PageBundle()));
    ASSERT_TRUE(first);
    // The same bytes under another file name: the loaded bundle.
    EXPECT_EQ(AssetBundle::LoadFromFile(Write(PageBundle(), "copy-of-page-3")), first);
    auto bytes = PageBundle().Finish();
    // Sharing depends on the contents and not on the source: bytes from memory match the bundle
    // that was loaded from a file.
    EXPECT_EQ(AssetBundle::LoadFromMemory(bytes), first);

    // Other contents under the same bundle name: refused, the loaded one untouched.
    auto other = Write(PageBundle(40), "page-3-v2");
    EXPECT_FALSE(AssetBundle::LoadFromFile(other));
    EXPECT_TRUE(log.Contains("another bundle named 'page-3' is already loaded"));
    EXPECT_TRUE(first->isLoaded());
    // The refused bundle leaves no entry behind, so a failed load does not change what is loaded.
    EXPECT_EQ(AssetBundle::GetAllLoadedAssetBundles().size(), 1u);

    // Unloading releases the name, after which the very file refused above loads normally.
    first->Unload(true);
    auto second = AssetBundle::LoadFromFile(other);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->LoadAsset<StickerInfo>("sticker_40")->id, 40);
}

TEST_F(AssetBundleLoadThreads, RefusesDamagedFilesWithAClearErrorAndRetriesLater) {
    const Bytes good = PageBundle().Finish();
    const std::uint32_t crc = engine::Crc32::Of(good);
    Bytes truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
    Bytes corrupt = good;
    // Flips all bits of the middle byte. The length stays right, so the damage can be found only
    // by checking the contents.
    corrupt[good.size() / 2] ^= 0xFF;
    struct Case {
        const char* what;
        Bytes bytes;
        std::uint32_t crc;
        const char* error;
    };
    // Only the mismatch case passes an expected CRC, made wrong by flipping some bits of the true
    // one. The corrupt case passes 0 and must still be refused, so the file's own data has to
    // reveal the damage.
    const std::vector<Case> cases = {
        {"truncated", truncated, 0, "truncated"},
        {"corrupt", corrupt, 0, "corrupt"},
        {"crc mismatch", good, crc ^ 0x5a5a, "CRC mismatch"},
        {"empty", {}, 0, "empty"},
    };
    const auto path = folder / "page-3";
    for (const auto& c : cases) {
        // Without this, a message from the previous case or from its asynchronous load could
        // satisfy the checks below.
        log.Clear();
        // Each case overwrites the same path, so a failure remembered for that path would spoil
        // the next case or the final good load.
        WriteFile(path, c.bytes);
        EXPECT_FALSE(AssetBundle::LoadFromFile(path.string(), c.crc)) << c.what;
        EXPECT_TRUE(log.Contains(c.error)) << c.what;
        EXPECT_TRUE(log.Contains("file 'page-3'")) << c.what;

        auto request = AssetBundle::LoadFromFileAsync(path.string(), c.crc);
        // The read runs in the background and takes an unknown number of frames, so the test steps
        // until the request reports completion.
        ASSERT_TRUE(StepUntil(h, [&] { return request->isDone(); })) << c.what;
        EXPECT_FALSE(request->assetBundle()) << c.what;
        EXPECT_NE(request->error().find(c.error), std::string::npos) << c.what << ": " << request->error();
        EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty()) << c.what;
    }
    // Nothing of the failures was remembered: the mended file loads.
    WriteFile(path, good);
    auto request = AssetBundle::LoadFromFileAsync(path.string(), crc);
    ASSERT_TRUE(StepUntil(h, [&] { return request->isDone(); }));
    ASSERT_TRUE(request->assetBundle()) << request->error();
    EXPECT_TRUE(request->error().empty());
    EXPECT_FALSE(AssetBundle::LoadFromFile((folder / "missing").string()));
}

TEST_F(AssetBundleLoadThreads, AsyncLoadsOfOneFileCompleteInPhase6OfALaterFrameWithOneBundle) {
    const auto path = Write(PageBundle());
    h.Step();
    // Records the engine phase in which each handler runs, which shows both that completion
    // happens inside a frame and at which point of it.
    std::vector<int> phases;
    auto first = AssetBundle::LoadFromFileAsync(path);
    auto second = AssetBundle::LoadFromFileAsync(path);
    for (auto* r : {first.get(), second.get()}) {
        r->AddCompletedHandler([&](engine::AsyncOperation&) { phases.push_back(engine::Engine::Current()->currentPhase()); });
    }
    // Even with the read finished, nothing completes inside the call or between frames.
    ASSERT_TRUE(AssetBundle::WaitForBackgroundWork(std::chrono::seconds(30)));
    EXPECT_FALSE(first->isDone());
    EXPECT_TRUE(phases.empty());

    h.Step();
    ASSERT_TRUE(first->isDone());
    ASSERT_TRUE(second->isDone());
    // Both requests complete within the same Step, each calling its handler once.
    EXPECT_EQ(phases, (std::vector<int>{6, 6}));
    EXPECT_FLOAT_EQ(first->progress(), 1.f);
    ASSERT_TRUE(first->assetBundle());
    EXPECT_EQ(first->assetBundle(), second->assetBundle());
    EXPECT_EQ(AssetBundle::GetAllLoadedAssetBundles().size(), 1u);

    // A handler added after completion runs at once; a cached bundle's load completes later.
    int late = 0;
    first->AddCompletedHandler([&](engine::AsyncOperation&) { ++late; });
    EXPECT_EQ(late, 1);
    EXPECT_FALSE(log.HasErrors());
}

TEST_F(AssetBundleLoadThreads, ASyncLoadJoinsARunningAsyncLoad) {
    const auto path = Write(PageBundle());
    auto request = AssetBundle::LoadFromFileAsync(path);
    // The asynchronous load of this path has been started and no frame has run since. The blocking
    // call returns the bundle at once, but it must not complete the pending request early.
    auto bundle = AssetBundle::LoadFromFile(path);
    ASSERT_TRUE(bundle);
    EXPECT_FALSE(request->isDone());  // it still completes in phase 6, with the same bundle
    ASSERT_TRUE(StepUntil(h, [&] { return request->isDone(); }));
    EXPECT_EQ(request->assetBundle(), bundle);
    EXPECT_FALSE(log.HasErrors());
}

TEST_F(AssetBundleAssets, AsyncAssetLoadsCompleteInALaterFrame) {
    auto bundle = AssetBundle::LoadFromFile(Write(PageBundle()));
    ASSERT_TRUE(bundle);
    auto one = bundle->LoadAssetAsync<StickerInfo>("sticker_13");
    auto wrongType = bundle->LoadAssetAsync<engine::TextAsset>("sticker_13");
    auto missing = bundle->LoadAssetAsync<StickerInfo>("nothing");
    auto all = bundle->LoadAllAssetsAsync<StickerInfo>();
    auto everything = bundle->LoadAllAssetsAsync();
    // Nothing has stepped the engine yet, so even assets that are quick to read are not delivered
    // inside the call.
    EXPECT_FALSE(one->isDone());
    h.Step();
    for (auto* r : {one.get(), wrongType.get(), missing.get(), all.get(), everything.get()}) EXPECT_TRUE(r->isDone());
    ASSERT_TRUE(one->Asset<StickerInfo>());
    EXPECT_EQ(one->Asset<StickerInfo>()->id, 13);
    // A wrong type or an unknown name is no error state that never ends: the request completes and
    // holds no asset.
    EXPECT_FALSE(wrongType->asset());
    EXPECT_FALSE(missing->asset());
    EXPECT_TRUE(missing->allAssets().empty());
    ASSERT_EQ(all->allAssets().size(), 2u);
    // The same object arrives through both requests, so asynchronous loads share the bundle's
    // cached assets.
    EXPECT_EQ(all->allAssets()[1], one->asset());
    // Every entry but the scene: two stickers, sprite, texture, clip, text, template.
    EXPECT_EQ(everything->allAssets().size(), 7u);
}

TEST_F(AssetBundleAssets, ARequestOnABundleUnloadedMeanwhileCompletesWithNothing) {
    auto bundle = AssetBundle::LoadFromFile(Write(PageBundle()));
    ASSERT_TRUE(bundle);
    auto request = bundle->LoadAssetAsync<StickerInfo>("sticker_12");
    // The bundle goes away while the request is pending. The request must still complete, or code
    // waiting for it would hang.
    bundle->Unload(true);
    h.Step();
    EXPECT_TRUE(request->isDone());
    EXPECT_FALSE(request->asset());
}

TEST_F(AssetBundleAssets, AnEntryItsLoaderCannotReadFailsAloneWithTheReason) {
    BundleWriter w("broken");
    w.AddAsset("bad", "StickerInfo", "bad.json", ToBytes("{not json"));
    w.AddAsset("badSprite", "Sprite", "bad.png", ToBytes("not a png"));
    // The picture itself is valid here; only the pivot parameter has the wrong JSON type, which
    // tests the parameter check apart from the decoding.
    w.AddAsset("badParams", "Sprite", "ok.png", Png(1, 1), {{"pivot", "middle"}});
    w.AddAsset("unknownType", "Gizmo", "gizmo.bin", ToBytes("x"));
    w.AddAsset("good", "StickerInfo", "good.json", StickerJson(7));
    auto bundle = AssetBundle::LoadFromFile(Write(w));
    // The bundle loads although four of its five entries are unusable. Each of them fails only at
    // its own LoadAsset call.
    ASSERT_TRUE(bundle);
    EXPECT_FALSE(bundle->LoadAsset<StickerInfo>("bad"));
    EXPECT_TRUE(log.Contains("StickerInfo 'bad' of bundle 'broken'"));
    EXPECT_FALSE(bundle->LoadAsset<engine::Sprite>("badSprite"));
    EXPECT_FALSE(bundle->LoadAsset<engine::Sprite>("badParams"));
    EXPECT_TRUE(log.Contains("\"pivot\" is not a list"));
    EXPECT_FALSE(bundle->LoadAsset("unknownType"));
    EXPECT_TRUE(log.Contains("Gizmo, which has no registered loader"));
    EXPECT_EQ(bundle->LoadAsset<StickerInfo>("good")->id, 7);
    // Loading all assets of a type skips the unreadable "bad" and still returns the good one.
    EXPECT_EQ(bundle->LoadAllAssets<StickerInfo>().size(), 1u);
}

TEST_F(AssetBundleBuilt, TemplatesAreTheirBuilderWithTheEntryParamsWhileLoaded) {
    auto bundle = AssetBundle::LoadFromFile(Write(PageBundle()));
    ASSERT_TRUE(bundle);
    auto prefab = bundle->LoadAsset<engine::Prefab>("Page3");
    ASSERT_TRUE(prefab);
    // Instantiating runs the registered builder with the entry's parameters, here {"page": 3}.
    engine::GameObject* page = engine::Instantiate(*prefab);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetComponent<PageView>()->page, 3);

    engine::Ref<engine::Prefab> ref = prefab;
    bundle->Unload(true);
    EXPECT_FALSE(ref);
    // The test's own pointer keeps the prefab object valid to pass, but once its bundle is gone it
    // can no longer be built from.
    EXPECT_EQ(engine::Instantiate(*prefab), nullptr);
    EXPECT_TRUE(log.Contains("bundle 'page-3' has been unloaded"));
    EXPECT_TRUE(page->GetComponent<PageView>());  // what was made from it stays

    BundleWriter w("templates");
    // The writer accepts an unregistered builder name; the mistake is reported when the template
    // is loaded as an asset.
    w.AddTemplate("Ghost", "NoSuchBuilder");
    auto other = AssetBundle::LoadFromFile(Write(w));
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->LoadAsset<engine::Prefab>("Ghost"));
    EXPECT_TRUE(log.Contains("no template builder named 'NoSuchBuilder' is registered"));
}

TEST_F(AssetBundleBuilt, ScenesOfLoadedBundlesLoadByNameOrPathWithTheirParams) {
    // Without a loaded bundle that holds it, the scene name is unknown, and the result is a null
    // operation rather than one that fails later.
    EXPECT_EQ(engine::SceneManager::LoadSceneAsync("TestHomeScene", engine::LoadSceneMode::Additive), nullptr);
    auto bundle = AssetBundle::LoadFromFile(Write(PageBundle()));
    ASSERT_TRUE(bundle);
    // The first pass uses the scene's plain name and the second its full path; both must lead to
    // the same scene.
    for (const std::string& name : {std::string("TestHomeScene"), bundle->GetAllScenePaths()[0]}) {
        auto op = engine::SceneManager::LoadSceneAsync(name, engine::LoadSceneMode::Additive);
        ASSERT_TRUE(op) << name;
        ASSERT_TRUE(h.RunUntil([&] { return op->isDone(); }, 10)) << name;
        auto* marker = engine::FindObjectOfType<HomeMarker>();
        ASSERT_NE(marker, nullptr) << name;
        EXPECT_EQ(marker->music, 2);
        EXPECT_TRUE(engine::SceneManager::GetSceneByName("TestHomeScene").isLoaded());
        // The scene is unloaded in each pass so that the marker found in the second pass cannot be
        // the one left by the first.
        auto unload = engine::SceneManager::UnloadSceneAsync("TestHomeScene");
        ASSERT_TRUE(h.RunUntil([&] { return unload->isDone(); }, 10));
    }
    bundle->Unload(true);
    log.Clear();
    EXPECT_EQ(engine::SceneManager::LoadSceneAsync("TestHomeScene", engine::LoadSceneMode::Additive), nullptr);
}

TEST_F(AssetBundleBuilt, AManifestBundleAnswersDependencies) {
    // The fields are name, dependencies, CRC and hash. "rarity-icons" needs its own entry because
    // a dependency on an unlisted bundle is refused.
    auto manifest = engine::AssetBundleManifest::Create({{"album", {"rarity-icons"}, 7, {}}, {"rarity-icons", {}, 0, {}}});
    BundleWriter w(engine::AssetBundleManifest::BUNDLE_NAME);
    // The manifest travels as an ordinary asset: its JSON text is stored under a fixed name and
    // type and is read back by the loader for that type.
    w.AddAsset(engine::AssetBundleManifest::ASSET_NAME, engine::AssetBundleManifest::TYPE_NAME, "manifest.json",
               ToBytes(manifest->ToJson().dump()));
    auto bundle = AssetBundle::LoadFromFile(Write(w));
    ASSERT_TRUE(bundle);
    auto loaded = bundle->LoadAsset<engine::AssetBundleManifest>(engine::AssetBundleManifest::ASSET_NAME);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetAllDependencies("album"), std::vector<std::string>{"rarity-icons"});
    EXPECT_EQ(loaded->GetAssetBundleCrc("album"), 7u);
}

// Does not use the fixture, whose engine would live through the whole test. Here the engine's end
// is the event being tested, so the test controls its scope itself.
TEST(AssetBundleEngines, LoadedBundlesEndWithTheirEngine) {
    RegisterStickerInfo();
    TempFolder folder;
    BundleWriter w("solo");
    w.AddAsset("s", "StickerInfo", "s.json", StickerJson(1));
    ASSERT_TRUE(w.WriteFile(folder / "solo"));
    // Declared outside the inner block so that it outlives the engine and can be checked
    // afterwards.
    engine::Ref<StickerInfo> asset;
    {
        engine::testing::HeadlessEngine h;
        auto bundle = AssetBundle::LoadFromFile((folder / "solo").string());
        ASSERT_TRUE(bundle);
        asset = bundle->LoadAsset<StickerInfo>("s");
        EXPECT_TRUE(asset);
    }
    // Nothing was unloaded explicitly; the end of the engine alone must turn the reference null.
    EXPECT_FALSE(asset);
    // A second engine in the same process starts with no bundles, and the same file loads in it
    // again.
    engine::testing::HeadlessEngine h;
    EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());
    EXPECT_TRUE(AssetBundle::LoadFromFile((folder / "solo").string()));
}
