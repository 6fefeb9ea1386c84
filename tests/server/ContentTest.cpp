/*
 * Runs a real StudioServer in each test and checks over HTTP what it serves from its content
 * directory, plus remote config values and push token registration. A bundle is fetched in two
 * steps: a metadata call with the player's token returns a signed address, Local cuts that down to
 * a path, and a second GET brings the bytes. Expected sizes and checksums are computed here from
 * the file on disk, so a wrong answer cannot confirm itself. Tests that change content files do it
 * through a ContentCopy whose path is given to the server when it is built.
 */
#include "ServerTest.h"

#include <regex>

namespace servertest {
namespace {

// Our own CRC-32 (reflected, polynomial 0xEDB88320), to check the server's without sharing code.
uint32_t Crc32(const std::string& bytes) {
    // Starting from all ones makes leading zero bytes count. With the inversion at the end, empty
    // input gives 0.
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        crc ^= b;
        // One bit per round: 0u - (crc & 1u) is all ones when the low bit is set and zero
        // otherwise, so the polynomial is mixed in only when a one is shifted out. Unsigned
        // arithmetic keeps the wrap well defined.
        for (int i = 0; i < 8; ++i) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Gives the bytes exactly as stored. A file that cannot be opened gives an empty string, not an
// error, so a wrong path shows up only in the caller's comparison.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The name goes in without escaping, so callers write their own escapes, as in DlcPath("a%20b").
std::string DlcPath(const std::string& name, const std::string& store = "google") {
    return "/dlc/v1/dlcs/" + name + "/download?store=" + store + "&scale-suffix=default";
}

httplib::Headers DlcHeaders(const std::string& token) {
    // The client writes this header name in lower case.
    return {{"X-Kelvo-Bundle-Id", "com.studio.stickers"}, {"x-kelvo-game-user-id-token", token}};
}

// The path and query of an address on this server.
std::string Local(const StudioServer& server, const std::string& url) {
    // rfind with position 0 can match only at the start. The slash is part of the check, so a base
    // ending in :80 does not match an address on :8080. The cut below leaves the slash in place as
    // the start of the path.
    EXPECT_EQ(url.rfind(server.BaseUrl() + "/", 0), 0u) << url;
    return url.substr(server.BaseUrl().size());
}

TEST(ContentPacks, MetadataDescribesTheBundleItPointsTo) {
    StudioServer server;
    auto player = server.SignUpAnonymous();
    httplib::Client http = server.Client();
    auto answer = http.Get(DlcPath("base-bundle"), DlcHeaders(player.idToken));
    // An ASSERT because everything below reads this answer; the test ends here if the call failed.
    ASSERT_TRUE(IsOk(answer));
    Json meta = BodyOf(answer);
    std::string bytes = ReadFile(testsupport::StudioServerOptions::DefaultContentDir() + "/bundles/base-bundle");

    EXPECT_EQ(meta["dlc_name"], "base-bundle");
    EXPECT_EQ(meta["dlc_size"], bytes.size());
    // Whole KiB, rounded up: 1024 bytes give 1 and 1025 give 2.
    EXPECT_EQ(meta["raw_size"], (bytes.size() + 1023) / 1024);
    // The checksum travels as decimal text, not as a JSON number or in hex.
    EXPECT_EQ(meta["integrity"], std::to_string(Crc32(bytes)));
    EXPECT_EQ(meta["integrity_algorithm"], "crc32");
    EXPECT_FALSE(meta["content_type"].get<std::string>().empty());
    // regex_match must cover the whole string, so a 33rd digit or an upper-case letter fails.
    EXPECT_TRUE(std::regex_match(meta["content_id"].get<std::string>(), std::regex("[0-9a-f]{32}")));

    // The bundle itself needs no identity header: the engine's download sends none.
    auto bundle = http.Get(Local(server, meta["url"]));
    ASSERT_TRUE(IsOk(bundle));
    EXPECT_EQ(bundle->body, bytes);
    // The same file gives the same address, so the client's versioned cache keeps it.
    EXPECT_EQ(BodyOf(http.Get(DlcPath("base-bundle"), DlcHeaders(player.idToken)))["url"], meta["url"]);
}

// page-1 belongs to apple alone, so google must get a 404 and not apple's file. base-bundle is
// tied to no store and is answered for amazon too.
TEST(ContentPacks, AStoreFolderServesOnlyThatStore) {
    StudioServer server;
    auto player = server.SignUpAnonymous();
    httplib::Client http = server.Client();
    auto apple = http.Get(DlcPath("page-1", "apple"), DlcHeaders(player.idToken));
    ASSERT_TRUE(IsOk(apple));
    EXPECT_EQ(http.Get(Local(server, BodyOf(apple)["url"]))->body, "apple-only page bundle\n");
    EXPECT_TRUE(IsError(http.Get(DlcPath("page-1", "google"), DlcHeaders(player.idToken)), 404, "not-found"));
    EXPECT_TRUE(IsOk(http.Get(DlcPath("base-bundle", "amazon"), DlcHeaders(player.idToken))));
}

TEST(ContentPacks, AChangedFileGetsANewVersionAndTheOldAddressEnds) {
    // Declared before the server so that it is destroyed after it: the server reads from this
    // directory while it runs.
    ContentCopy content;
    StudioServer server({.contentDir = content.Path()});
    auto player = server.SignUpAnonymous();
    httplib::Client http = server.Client();
    Json before = BodyOf(http.Get(DlcPath("base-bundle"), DlcHeaders(player.idToken)));
    // Written while the server is running, so the next metadata call has to notice the new bytes
    // without a restart.
    content.Write("bundles/base-bundle", "new version of the bundle, longer than before");
    Json after = BodyOf(http.Get(DlcPath("base-bundle"), DlcHeaders(player.idToken)));
    EXPECT_NE(after["content_id"], before["content_id"]);
    EXPECT_NE(after["integrity"], before["integrity"]);
    // The old address still carries a signature the server made, so the answer is 404 for a
    // version that is gone, not 403.
    EXPECT_TRUE(IsError(http.Get(Local(server, before["url"])), 404, "not-found"));
    EXPECT_EQ(http.Get(Local(server, after["url"]))->body, "new version of the bundle, longer than before");
}

TEST(ContentPacks, BundleAddressesCannotBeForged) {
    StudioServer server;
    auto player = server.SignUpAnonymous();
    httplib::Client http = server.Client();
    std::string url = Local(server, BodyOf(http.Get(DlcPath("base-bundle"), DlcHeaders(player.idToken)))["url"]);
    // The cuts rely on the address having a 32-character v= value and sig= as its last parameter,
    // since the signature is taken up to the end of the string.
    std::string version = url.substr(url.find("v=") + 2, 32);
    std::string signature = url.substr(url.find("sig=") + 4);
    std::string flipped = signature;
    // Picks a character sure to differ from the present one: 'A' becomes 'B' and anything else
    // becomes 'A'. The length stays the same, so only the value can be at fault.
    flipped[0] = flipped[0] == 'A' ? 'B' : 'A';
    EXPECT_TRUE(IsError(http.Get("/dlc/v1/files/google/base-bundle?v=" + version + "&sig=" + flipped), 403, "forbidden"));
    // A signature is for one store, one name and one version.
    EXPECT_TRUE(IsError(http.Get("/dlc/v1/files/apple/base-bundle?v=" + version + "&sig=" + signature), 403, "forbidden"));
    EXPECT_TRUE(IsError(http.Get("/dlc/v1/files/apple/page-1?v=" + version + "&sig=" + signature), 403, "forbidden"));
    // A version of the wrong form, or no parameters at all, is a bad request (400) and not a
    // failed signature (403).
    EXPECT_TRUE(IsError(http.Get("/dlc/v1/files/google/base-bundle?v=123&sig=" + signature), 400, "invalid-argument"));
    EXPECT_TRUE(IsError(http.Get("/dlc/v1/files/google/base-bundle"), 400, "invalid-argument"));
}

TEST(ContentPacks, RequestsAreCheckedBeforeAnyFileIsTouched) {
    StudioServer server;
    auto player = server.SignUpAnonymous();
    httplib::Client http = server.Client();
    // base-bundle exists, so only the identity can cause these refusals: first no token is sent,
    // then one the server did not issue.
    EXPECT_TRUE(IsError(http.Get(DlcPath("base-bundle"), {{"X-Kelvo-Bundle-Id", "x"}}), 401, "unauthenticated"));
    EXPECT_TRUE(IsError(http.Get(DlcPath("base-bundle"), DlcHeaders("forged")), 401, "unauthenticated"));
    struct Case {
        std::string path;
        int status;
        std::string code;
    };
    // The first six rows fail on form: no store, an unknown store, a leading dot, an escaped "..",
    // an escaped space, and a slash in the suffix. The last three get 404, among them the name
    // with an escaped slash.
    for (const Case& c : std::vector<Case>{
             {"/dlc/v1/dlcs/base-bundle/download", 400, "invalid-argument"},
             {DlcPath("base-bundle", "steam"), 400, "invalid-argument"},
             {DlcPath(".hidden"), 400, "invalid-argument"},
             {DlcPath("%2e%2e"), 400, "invalid-argument"},
             {DlcPath("a%20b"), 400, "invalid-argument"},
             {"/dlc/v1/dlcs/base-bundle/download?store=google&scale-suffix=..%2F", 400, "invalid-argument"},
             {DlcPath("..%2Fcatalogue.json"), 404, "not-found"},
             {DlcPath("missing-bundle"), 404, "not-found"},
             {DlcPath("catalogue.json"), 404, "not-found"},
         }) {
        EXPECT_TRUE(IsError(http.Get(c.path, DlcHeaders(player.idToken)), c.status, c.code)) << c.path;
    }
}

TEST(AdsConfig, ServesTheFileAsStoredToAnyBuildKey) {
    StudioServer server;
    httplib::Client http = server.Client();
    auto answer = http.Get("/ads-config/v1/configs?store=google", {{"X-Kelvo-Game-Build-Key", "any-key"}});
    ASSERT_TRUE(IsOk(answer));
    // Compared as text, not as parsed JSON, so even a change of spacing on the way out would fail.
    EXPECT_EQ(answer->body, ReadFile(testsupport::StudioServerOptions::DefaultContentDir() + "/ads-config.json"));
    // With no key configured the header's value is not compared, but it must be present and
    // non-empty: leaving it out and sending "" both give 401.
    EXPECT_TRUE(IsError(http.Get("/ads-config/v1/configs?store=google"), 401, "unauthenticated"));
    EXPECT_TRUE(
        IsError(http.Get("/ads-config/v1/configs?store=google", {{"X-Kelvo-Game-Build-Key", ""}}), 401, "unauthenticated"));
    EXPECT_TRUE(
        IsError(http.Get("/ads-config/v1/configs?store=nokia", {{"X-Kelvo-Game-Build-Key", "k"}}), 400, "invalid-argument"));
}

TEST(AdsConfig, AConfiguredBuildKeyAndStoreFilesDecide) {
    ContentCopy content;
    // A file named for a store takes precedence for that store. Google has none here and falls
    // back to ads-config.json, which is why removing that file below turns its answer into a 404.
    content.Write("ads-config.apple.json", R"({"ads_json": {"configs": {"jsonIdentifier": "apple"}}})");
    StudioServer server({.contentDir = content.Path(), .gameBuildKey = "build-key-1"});
    httplib::Client http = server.Client();
    httplib::Headers key{{"X-Kelvo-Game-Build-Key", "build-key-1"}};
    // With a key configured, a wrong one is 403, unlike the 401 for a missing one.
    EXPECT_TRUE(
        IsError(http.Get("/ads-config/v1/configs?store=google", {{"X-Kelvo-Game-Build-Key", "build-key-2"}}), 403, "forbidden"));
    EXPECT_EQ(BodyOf(http.Get("/ads-config/v1/configs?store=apple", key))["ads_json"]["configs"]["jsonIdentifier"], "apple");
    EXPECT_EQ(BodyOf(http.Get("/ads-config/v1/configs?store=google", key))["ads_json"]["configs"]["jsonIdentifier"],
              "Fixture_Ads_Config");
    content.Remove("ads-config.json");
    EXPECT_TRUE(IsError(http.Get("/ads-config/v1/configs?store=google", key), 404, "not-found"));
}

TEST(RemoteConfig, ValuesComeFromTheFileAndCanBeReplaced) {
    StudioServer server;
    httplib::Client http = server.Client();
    Json values = BodyOf(http.Get("/remote-config/v1/projects/game/values"));
    EXPECT_EQ(values["entries"]["remoteStringTeste"], "fixture");
    // Values that are not strings come as their JSON text.
    EXPECT_EQ(Json::parse(values["entries"]["DefaultCredits"].get<std::string>()), Json::parse(R"({"UnsyncedPremiumPacks": 0})"));

    // The new values replace the old set and are not merged into it: the whole entries object is
    // compared below, so a leftover remoteStringTeste would fail.
    server.SetRemoteConfig(Json{{"experiment_2", "B"}});
    Json replaced = BodyOf(http.Get("/remote-config/v1/projects/game/values"));
    EXPECT_EQ(replaced["entries"], (Json{{"experiment_2", "B"}}));
    EXPECT_NE(replaced["templateVersion"], values["templateVersion"]);
    EXPECT_TRUE(IsError(http.Get("/remote-config/v1/projects/other/values"), 404, "not-found"));
}

TEST(Push, RegistrationKeepsTheLastTokenOfTheUser) {
    StudioServer server;
    auto player = server.SignUpAnonymous();
    httplib::Client http = server.Client();
    const std::string path = "/push/v2/user/me/register-token";
    // Never registered (nullopt) and registered with an empty token ("") are different states, and
    // the server must keep them apart.
    EXPECT_EQ(server.PushTokenOf(player.uid), std::nullopt);
    auto answer = http.Post(path, GameHeaders(player.idToken), R"({"firebase_token":""})", "application/json");
    ASSERT_TRUE(IsOk(answer));
    EXPECT_EQ(server.PushTokenOf(player.uid), "");
    ASSERT_TRUE(IsOk(http.Post(path, GameHeaders(player.idToken), R"({"firebase_token":"device-2"})", "application/json")));
    EXPECT_EQ(server.PushTokenOf(player.uid), "device-2");

    EXPECT_TRUE(IsError(http.Post(path, R"({"firebase_token":"x"})", "application/json"), 401, "unauthenticated"));
    for (const char* body : {"{}", R"({"firebase_token": 3})", R"({"firebase_token": null})"}) {
        EXPECT_TRUE(IsError(http.Post(path, GameHeaders(player.idToken), body, "application/json"), 400, "invalid-argument"))
            << body;
    }
    // Text that does not parse has its own code, invalid-json; JSON with a missing or wrongly
    // typed field is invalid-argument.
    EXPECT_TRUE(IsError(http.Post(path, GameHeaders(player.idToken), "x", "application/json"), 400, "invalid-json"));
    EXPECT_TRUE(IsError(
        http.Post(path, GameHeaders(player.idToken), Json{{"firebase_token", std::string(4097, 'a')}}.dump(), "application/json"),
        400, "invalid-argument"));
    // None of the refused calls above may have touched the stored token.
    EXPECT_EQ(server.PushTokenOf(player.uid), "device-2");
}

}  // namespace
}  // namespace servertest
