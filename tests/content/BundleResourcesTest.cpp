// The bundle loader over a packaged-files folder written by the test: counting, sharing of loads
// in flight, dependencies, remote bundles, scene and asset requests, and the refusals.

#include <gtest/gtest.h>

#include "ContentTestSupport.h"
#include "content/BundleLoadRequest.h"
#include "content/BundleResources.h"
#include "platform/async/Task.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/Resources.h"
#include "platform/engine/bundles/BundleBuilders.h"
#include "platform/engine/ui/Sprite.h"

using contenttest::ManualRemoteProvider;
using contenttest::Pump;
using contenttest::ToBytes;
using kl::BundleResources;

namespace {

class BundleLoader : public ::testing::Test {
protected:
    // Registers the builder that runs when a scene named TestScene is loaded. The "Probe" object
    // it creates is how a test sees that the scene was really built.
    void SetUp() override {
        engine::BundleBuilders::RegisterScene("TestScene",
                                              [](const engine::SceneContext&) { engine::GameObject::Create("Probe"); });
        h.Step();
    }

    // The text contains the bundle's name, so an asset from the wrong bundle would be noticed.
    // This only collects the content; a test calls packaged.Write() before it loads.
    void AddText(const std::string& name, std::vector<std::string> dependencies = {}) {
        packaged.Add(name, std::move(dependencies)).AddAsset("note", "TextAsset", "note.txt", ToBytes("text of " + name));
    }
    kl::BundleResourcesProvider& loader() { return BundleResources::Provider(); }
    // Splits a bundle's references by holder: "own" counts the loads made by callers,
    // "fromDependents" those held by loaded bundles that need it. A release by a caller lowers
    // "own" alone.
    kl::AssetBundleCache::Counts counts(const std::string& name) { return loader().Cache().CountsOf(name); }
    bool loaded(const std::string& name) { return loader().Cache().IsBundleLoaded(name); }
    // Waits for the end of the load, not for its success. A failed load also counts as loaded
    // here, with an empty Bundle(), so callers have to check the bundle themselves.
    std::shared_ptr<kl::BundleLoadRequest> LoadAndWait(const std::string& name) {
        auto request = loader().LoadBundleAsync(name);
        EXPECT_TRUE(Pump(h, [&] { return request->IsLoaded(); })) << name;
        return request;
    }
    // A bundle as a download would deliver it.
    static std::shared_ptr<engine::AssetBundle> Downloaded(const std::string& name) {
        engine::BundleWriter writer(name);
        writer.AddAsset("note", "TextAsset", "note.txt", ToBytes("remote " + name));
        writer.AddScene("TestScene", "TestScene");
        auto bytes = writer.Finish();
        return engine::AssetBundle::LoadFromMemory(bytes);
    }

    // Declared first, so the engine exists before the other members are built and is destroyed
    // after them.
    engine::testing::HeadlessEngine h;
    contenttest::PackagedBundles packaged;
    engine::LogCapture log;
};

TEST_F(BundleLoader, EveryLoadCountsAndEachReleaseTakesOne) {
    AddText("hud");
    packaged.Write();

    auto first = loader().LoadBundleAsync("hud");
    EXPECT_FALSE(first->IsLoaded()) << "a file load never ends inside the call";
    ASSERT_TRUE(Pump(h, [&] { return first->IsLoaded(); }));
    ASSERT_TRUE(first->Bundle());
    EXPECT_EQ(counts("hud").own, 1);

    // A cache hit ends at once, hands the cached bundle to a late handler, and counts too.
    auto second = loader().LoadBundleAsync("hud");
    EXPECT_TRUE(second->IsLoaded());
    std::shared_ptr<engine::AssetBundle> handed;
    // The request has already ended, so the handler runs inside OnComplete and the value can be
    // compared on the next line.
    second->OnComplete([&](const std::shared_ptr<engine::AssetBundle>& b) { handed = b; });
    EXPECT_EQ(handed, first->Bundle());
    EXPECT_EQ(counts("hud").own, 2);

    // The first user's release leaves the bundle to the second.
    BundleResources::UnloadBundle("hud");
    EXPECT_TRUE(loaded("hud"));
    EXPECT_TRUE(first->Bundle()->isLoaded());
    BundleResources::UnloadBundle("hud");
    EXPECT_FALSE(loaded("hud"));
    EXPECT_FALSE(first->Bundle()->isLoaded());

    // One release too many: the count was 0 already. It must log a message and leave the count at
    // 0, not take it below.
    BundleResources::UnloadBundle("hud");
    EXPECT_EQ(log.Count("hud is already unloaded!"), 1);
    EXPECT_EQ(counts("hud").Total(), 0);
}

TEST_F(BundleLoader, LoadsInFlightShareOneReadAndBothCount) {
    AddText("hud");
    packaged.Write();
    auto first = loader().LoadBundleAsync("hud");
    auto second = loader().LoadBundleAsync("hud");
    // A synchronous load meanwhile joins the same read.
    auto third = loader().LoadBundle("hud");
    ASSERT_TRUE(Pump(h, [&] { return first->IsLoaded() && second->IsLoaded(); }));
    ASSERT_TRUE(first->Bundle());
    EXPECT_EQ(first->Bundle(), second->Bundle());
    EXPECT_EQ(third, first->Bundle());
    // One reference for each of the three calls, although the file was read once. Three releases
    // would be needed to unload it.
    EXPECT_EQ(counts("hud").own, 3);
    EXPECT_FALSE(log.Contains("Can not load two bundles with the same name!"));
}

TEST_F(BundleLoader, DependenciesAreHeldWhileTheirDependentsStayLoaded) {
    // album -> templates -> icons: the manifest lists all of them for album.
    AddText("icons");
    AddText("templates", {"icons"});
    AddText("album", {"templates"});
    packaged.Write();

    ASSERT_TRUE(LoadAndWait("album")->Bundle());
    EXPECT_EQ(counts("album").own, 1);
    EXPECT_EQ(counts("templates").fromDependents, 1);
    // One reference comes from album, whose list includes icons, and one from templates, which was
    // itself loaded for album.
    EXPECT_EQ(counts("icons").fromDependents, 2);
    EXPECT_EQ(counts("templates").own, 0);

    // Held twice: one release keeps every dependency count as it was.
    ASSERT_TRUE(LoadAndWait("album")->Bundle());
    // The count of album goes from 2 to 1. Dependencies are given back when it reaches 0, not on
    // each release.
    BundleResources::UnloadBundle("album");
    EXPECT_TRUE(loaded("album"));
    EXPECT_EQ(counts("templates").fromDependents, 1);
    EXPECT_EQ(counts("icons").fromDependents, 2);

    // A dependency a caller also loaded stays for that caller.
    ASSERT_TRUE(LoadAndWait("templates")->Bundle());
    // Now album reaches 0 and gives back one reference to templates and one to icons. The caller's
    // own load keeps templates, and templates keeps the remaining reference to icons.
    BundleResources::UnloadBundle("album");
    EXPECT_FALSE(loaded("album"));
    EXPECT_TRUE(loaded("templates"));
    EXPECT_TRUE(loaded("icons"));
    EXPECT_EQ(counts("icons").fromDependents, 1);
    // A release never takes a reference that a dependent holds.
    BundleResources::UnloadBundle("icons");
    EXPECT_TRUE(loaded("icons"));

    // Unloading templates gives back the last reference to icons, so this one release empties the
    // cache.
    BundleResources::UnloadBundle("templates");
    EXPECT_TRUE(loader().Cache().LoadedNames().empty());
    EXPECT_FALSE(log.Contains("There isn't a reference counter"));
}

TEST_F(BundleLoader, FailedLoadsHoldNothingAndTheNextLoadTriesAgain) {
    AddText("icons");
    AddText("album", {"icons"});
    packaged.Write();
    // The manifest still lists icons and only its file is gone, so the load fails at the read and
    // not at the check of the name.
    std::filesystem::remove(packaged.root() / "Bundles" / "icons");

    // A missing dependency fails its dependent too; nothing stays loaded.
    auto album = LoadAndWait("album");
    EXPECT_FALSE(album->Bundle());
    EXPECT_TRUE(loader().Cache().LoadedNames().empty());
    EXPECT_TRUE(log.Contains("its dependency icons did not load"));

    // Writes the file back. The retry succeeds only if the failed attempt was not remembered, and
    // its count must start at 1 without a leftover from the failure.
    packaged.Write();
    auto retry = LoadAndWait("album");
    ASSERT_TRUE(retry->Bundle());
    EXPECT_EQ(counts("album").own, 1);

    auto missing = LoadAndWait("no-such-bundle");
    EXPECT_FALSE(missing->Bundle());
    EXPECT_FALSE(loaded("no-such-bundle"));
}

TEST_F(BundleLoader, NamesThatAreNotBundleNamesNeverReachAPath) {
    packaged.Write();
    // The list covers climbing out of the folder, subfolders, both kinds of slash, an empty name,
    // a leading dot, an absolute path and "Bundles", which is the manifest's own name. No frames
    // are pumped: a refusal has to be complete when the call returns.
    for (const std::string name : {"../hud", "a/b", "", ".hidden", "x\\y", "Bundles", "/etc/passwd"}) {
        auto request = loader().LoadBundleAsync(name);
        EXPECT_TRUE(request->IsLoaded()) << name;
        EXPECT_FALSE(request->Bundle()) << name;
        EXPECT_FALSE(loader().LoadBundle(name)) << name;
        EXPECT_FALSE(BundleResources::LoadAsset<engine::TextAsset>(name, "note")) << name;
    }
    EXPECT_TRUE(loader().Cache().LoadedNames().empty());
}

TEST_F(BundleLoader, RemoteBundlesComeFromTheProviderOncePerDownload) {
    packaged.Write();
    auto provider = std::make_shared<ManualRemoteProvider>();
    // The provider answers for the names in this set. Its downloads stay open until the test ends
    // them by hand, which makes the moment of delivery exact.
    provider->remote = {"page-1"};
    BundleResources::SetRemoteProvider(provider);

    auto first = loader().LoadBundleAsync("page-1");
    auto second = loader().LoadBundleAsync("page-1");
    EXPECT_EQ(first, second) << "a load in flight is joined";
    ASSERT_EQ(provider->downloads["page-1"].size(), 1u);

    // A download that delivers nothing ends both requests and is not cached.
    provider->downloads["page-1"][0]->End(nullptr);
    EXPECT_TRUE(first->IsLoaded());
    EXPECT_FALSE(first->Bundle());
    EXPECT_FALSE(loaded("page-1"));

    auto again = loader().LoadBundleAsync("page-1");
    auto joined = loader().LoadBundleAsync("page-1");
    ASSERT_EQ(provider->downloads["page-1"].size(), 2u) << "the next load downloads again";
    // Ending the download completes the waiting requests within this call, so no frames are pumped
    // before the checks.
    provider->downloads["page-1"][1]->End(Downloaded("page-1"));
    ASSERT_TRUE(again->Bundle());
    EXPECT_EQ(counts("page-1").own, 2) << "each joined load holds its own reference";
    EXPECT_EQ(counts("page-1").pins, 0);

    // A cache hit for a remote bundle: the request ends inside the call and the number of
    // downloads stays at 2.
    auto hit = loader().LoadBundleAsync("page-1");
    EXPECT_TRUE(hit->IsLoaded());
    EXPECT_EQ(provider->downloads["page-1"].size(), 2u);
}

TEST_F(BundleLoader, SceneRequestsEndOnceAndGiveBackWhatTheyCannotUse) {
    packaged.Add("scenes").AddScene("TestScene", "TestScene");
    packaged.Write();
    auto provider = std::make_shared<ManualRemoteProvider>();
    provider->remote = {"remote-scenes"};
    BundleResources::SetRemoteProvider(provider);

    // A scene whose bundle is still downloading keeps its handler until the scene is there.
    auto scene = BundleResources::LoadScene("remote-scenes", "TestScene", engine::LoadSceneMode::Additive);
    int ran = 0;
    scene->OnComplete([&] { ++ran; });
    EXPECT_EQ(ran, 0);
    // The bundle arrives in this call, but loading the scene from it takes further frames, hence
    // the pump.
    provider->downloads["remote-scenes"][0]->End(Downloaded("remote-scenes"));
    ASSERT_TRUE(Pump(h, [&] { return scene->IsDone(); }));
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(scene->Succeeded());
    EXPECT_NE(engine::GameObject::Find("Probe"), nullptr);
    EXPECT_EQ(counts("remote-scenes").own, 1);

    // A request nobody keeps still loads its scene.
    int built = 0;
    // Replaces the builder with one that counts. The request below is dropped at once, so there is
    // no IsDone() to ask, and the counter is what shows that the scene was built.
    engine::BundleBuilders::RegisterScene("TestScene", [&](const engine::SceneContext&) { ++built; });
    BundleResources::LoadScene("scenes", "TestScene", engine::LoadSceneMode::Additive);
    ASSERT_TRUE(Pump(h, [&] { return built == 1; }));
    // Gives back the reference to "scenes". The second case of the table below expects that bundle
    // not to be loaded at its end, which would fail if this one were still held.
    BundleResources::UnloadScene("scenes", "TestScene");
    // The counting builder refers to a local variable of this test, so it is replaced before that
    // variable goes out of scope.
    engine::BundleBuilders::RegisterScene("TestScene", [](const engine::SceneContext&) { engine::GameObject::Create("Probe"); });

    // Unloading releases the bundle once, also when the scene is not loaded any more.
    auto unload = BundleResources::UnloadScene("remote-scenes", "NotLoadedScene");
    EXPECT_TRUE(unload->isDone());
    EXPECT_FALSE(loaded("remote-scenes"));

    struct Case {
        const char* what;
        std::string bundle;
        std::string scene;
    };
    // The first case fails at the bundle. In the second the bundle loads but lacks the scene, so
    // the reference taken for the request has to be given back.
    for (const Case& c :
         {Case{"missing bundle", "missing", "TestScene"}, Case{"scene not in its bundle", "scenes", "Elsewhere"}}) {
        auto request = BundleResources::LoadScene(c.bundle, c.scene, engine::LoadSceneMode::Additive);
        ASSERT_TRUE(Pump(h, [&] { return request->IsDone(); })) << c.what << ": a request never waits for ever";
        EXPECT_FALSE(request->Succeeded()) << c.what;
        EXPECT_FALSE(loaded(c.bundle)) << c.what << ": nothing is held";
    }
}

TEST_F(BundleLoader, AssetRequestsDeliverTypedAssetsAndHoldOnlyWhatDelivered) {
    AddText("notes");
    packaged.Write();

    auto note = BundleResources::LoadAssetAsync<engine::TextAsset>("notes", "note");
    ASSERT_TRUE(Pump(h, [&] { return note->IsAssetLoaded(); }));
    ASSERT_TRUE(note->Asset());
    EXPECT_EQ(note->Asset()->text(), "text of notes");
    EXPECT_EQ(counts("notes").own, 1);

    // Not a T: none, and no reference kept.
    auto sprite = BundleResources::LoadAssetAsync<engine::Sprite>("notes", "note");
    ASSERT_TRUE(Pump(h, [&] { return sprite->IsAssetLoaded(); }));
    EXPECT_FALSE(sprite->Asset());
    EXPECT_EQ(counts("notes").own, 1);

    // Loading all assets takes one reference for the request, not one per asset. The text asset is
    // the very object delivered above, not a second copy.
    auto all = BundleResources::LoadAllAssetsAsync<engine::TextAsset>("notes");
    ASSERT_TRUE(Pump(h, [&] { return all->IsAssetLoaded(); }));
    ASSERT_EQ(all->AllAssets().size(), 1u);
    EXPECT_EQ(all->AllAssets()[0], note->Asset());
    EXPECT_EQ(counts("notes").own, 2);

    // Awaited from a task.
    std::string awaited;
    // The coroutine's closure must outlive it.
    auto awaitNote = [&]() -> async::Task<void> {
        // No variable holds the request here. The awaiter is kept as a named local and hands the
        // request back when the load has ended.
        auto awaiter = BundleResources::LoadAssetAsync<engine::TextAsset>("notes", "note")->GetAwaiter();
        auto request = co_await awaiter;
        awaited = request->Asset() ? request->Asset()->text() : "none";
    };
    auto task = awaitNote();
    ASSERT_TRUE(Pump(h, [&] { return task.IsCompleted(); }));
    EXPECT_EQ(awaited, "text of notes");

    auto fromMissing = BundleResources::LoadAssetAsync<engine::TextAsset>("missing", "note");
    ASSERT_TRUE(Pump(h, [&] { return fromMissing->IsAssetLoaded(); }));
    EXPECT_FALSE(fromMissing->Asset());

    // Synchronous loads: one reference when delivered, none otherwise.
    const int before = counts("notes").own;
    EXPECT_TRUE(BundleResources::LoadAsset<engine::TextAsset>("notes", "note"));
    EXPECT_FALSE(BundleResources::LoadAsset<engine::TextAsset>("notes", "absent"));
    EXPECT_EQ(counts("notes").own, before + 1);
}

TEST(BundleLoaderWithoutManifest, EveryLoadFailsWithTheReason) {
    engine::testing::HeadlessEngine h;
    contenttest::PackagedBundles packaged;  // no manifest written
    engine::LogCapture log;
    h.Step();
    // No frames are pumped: without a manifest the request ends inside the call, with an empty
    // bundle, and the reason stays readable through InitError().
    auto request = BundleResources::Provider().LoadBundleAsync("hud");
    EXPECT_TRUE(request->IsLoaded());
    EXPECT_FALSE(request->Bundle());
    EXPECT_FALSE(BundleResources::Provider().InitError().empty());
    EXPECT_TRUE(log.Contains("the bundle manifest \"Bundles\" is missing"));
    // The scene request ends at once in the same way, so a caller waiting for it doesn't hang.
    auto scene = BundleResources::LoadScene("hud", "HudScene", engine::LoadSceneMode::Single);
    EXPECT_TRUE(scene->IsDone());
    EXPECT_FALSE(scene->Succeeded());
}

}  // namespace

namespace {

// Run under the leak checker: loads still in flight when the engine goes away hold no cycle.
TEST(BundleLoaderTeardown, LoadsInFlightWhenTheEngineGoesLeaveNothingBehind) {
    // The engine is the first local and so is destroyed last, after the provider and the packaged
    // folder of this test have gone.
    engine::testing::HeadlessEngine h;
    contenttest::PackagedBundles packaged;
    packaged.Add("scenes").AddScene("TestScene", "TestScene");
    packaged.Write();
    h.Step();
    auto provider = std::make_shared<ManualRemoteProvider>();
    provider->remote = {"page-1"};
    BundleResources::SetRemoteProvider(provider);
    // Results are dropped and no frame is stepped afterwards, so these loads are still open when
    // the test ends. They cover both sources, a packaged file and a download, with scene and asset
    // requests for each.
    BundleResources::LoadScene("scenes", "TestScene", engine::LoadSceneMode::Additive);
    BundleResources::LoadAssetAsync<engine::TextAsset>("scenes", "note");
    BundleResources::LoadScene("page-1", "TestScene", engine::LoadSceneMode::Additive);
    BundleResources::LoadAllAssetsAsync<engine::TextAsset>("page-1");
    // The scene and the asset request for page-1 joined a single download, which is left without
    // an end.
    EXPECT_EQ(provider->downloads["page-1"].size(), 1u);
}

}  // namespace
