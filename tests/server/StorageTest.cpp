/*
 * Checks the object store: uploads with metadata, downloads, access by user id, path rules, size
 * limits and signed-style download addresses. Each StoragePlayer is a new anonymous user who works
 * with its own save path. A plain GET on an object gives its metadata, and the alt parameter
 * switches to the bytes or to a download address. Several tests read the object again after a
 * refused call to show that nothing was changed.
 */
#include "ServerTest.h"

namespace servertest {
namespace {

// The path is joined as it stands, so callers can append a query and malformed paths are not
// tidied up here.
std::string Object(const std::string& path) { return "/storage/v1/objects/" + path; }

// Signs up on construction, so two players on one server are two different users. Put and Get send
// the player's id token; tests that want other credentials use a client directly.
struct StoragePlayer {
    testsupport::IdentityUser user;
    httplib::Client http;

    explicit StoragePlayer(StudioServer& server) : user(server.SignUpAnonymous()), http(server.Client()) {}

    std::string Save() const { return "cloud-save/" + user.uid; }
    // The extra headers carry the object's metadata and are added to the authorization, not put in
    // its place.
    httplib::Result Put(const std::string& path, const std::string& bytes, httplib::Headers extra = {}) {
        auto headers = Bearer(user.idToken);
        headers.insert(extra.begin(), extra.end());
        return http.Put(Object(path), headers, bytes, "application/octet-stream");
    }
    httplib::Result Get(const std::string& pathAndQuery) { return http.Get(Object(pathAndQuery), Bearer(user.idToken)); }
};

// All 256 byte values, twice over, 512 bytes in all. It includes zero bytes and line ends, so any
// handling as text would show up as a difference.
std::string AllBytes() {
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    return bytes + bytes;
}

TEST(Storage, UploadAndDownloadKeepBytesAndMetadata) {
    StudioServer server;
    StoragePlayer player(server);
    auto uploaded = player.Put(player.Save(), AllBytes(),
                               {{"X-Storage-Content-Type", "application/x-save"},
                                {"X-Storage-Cache-Control", "no-cache"},
                                {"X-Storage-Custom-Metadata", R"({"version": "3", "device": "phone"})"}});
    ASSERT_TRUE(IsOk(uploaded));
    Json meta = BodyOf(uploaded);
    EXPECT_EQ(meta["name"], player.user.uid);
    EXPECT_EQ(meta["fullPath"], player.Save());
    EXPECT_EQ(meta["contentType"], "application/x-save");
    EXPECT_EQ(meta["cacheControl"], "no-cache");
    // No language was sent with the upload, so the key is left out.
    EXPECT_FALSE(meta.contains("contentLanguage"));
    EXPECT_EQ(meta["size"], 512);
    EXPECT_EQ(meta["customMetadata"], Json::parse(R"({"version": "3", "device": "phone"})"));
    // Reading the metadata must give exactly what the upload answered, generation included.
    EXPECT_EQ(BodyOf(player.Get(player.Save())), meta);

    // maxSize is 100 * 1024 * 1024, far above the 512 bytes stored, so it must not get in the way.
    auto bytes = player.Get(player.Save() + "?alt=media&maxSize=104857600");
    ASSERT_TRUE(IsOk(bytes));
    EXPECT_EQ(bytes->body, AllBytes());

    // A new upload replaces bytes and metadata and raises the generation.
    Json second = BodyOf(player.Put(player.Save(), "short"));
    EXPECT_GT(second["generation"].get<int64_t>(), meta["generation"].get<int64_t>());
    EXPECT_EQ(second["contentType"], "application/octet-stream");
    // Metadata is not carried over from the earlier upload: what the new one does not send is
    // gone.
    EXPECT_FALSE(second.contains("customMetadata"));
    EXPECT_EQ(player.Get(player.Save() + "?alt=media")->body, "short");
    // An empty object is still an object.
    EXPECT_EQ(BodyOf(player.Put(player.Save(), ""))["size"], 0);
    EXPECT_EQ(player.Get(player.Save() + "?alt=media")->body, "");
}

TEST(Storage, AUserReachesOnlyPathsUnderItsOwnId) {
    StudioServer server;
    StoragePlayer ana(server);
    StoragePlayer rui(server);
    ASSERT_TRUE(IsOk(rui.Put(rui.Save(), "rui's save")));
    EXPECT_TRUE(IsError(ana.Get(rui.Save()), 403, "forbidden"));
    EXPECT_TRUE(IsError(ana.Get(rui.Save() + "?alt=media"), 403, "forbidden"));
    EXPECT_TRUE(IsError(ana.Put(rui.Save(), "overwrite"), 403, "forbidden"));
    EXPECT_TRUE(IsError(ana.http.Delete(Object(rui.Save()), Bearer(ana.user.idToken)), 403, "forbidden"));
    // The user's id as the first and only segment is not enough; the accepted paths have it below
    // a folder.
    EXPECT_TRUE(IsError(ana.Put(ana.user.uid, "top level"), 403, "forbidden"));
    EXPECT_TRUE(IsOk(ana.Put("photos/" + ana.user.uid + "/a.png", "deeper is fine")));
    // The refused write and delete above left the other user's bytes as they were.
    EXPECT_EQ(rui.Get(rui.Save() + "?alt=media")->body, "rui's save");

    httplib::Client http = server.Client();
    EXPECT_TRUE(IsError(http.Get(Object(rui.Save())), 401, "unauthenticated"));
    // A user of another project is refused with 401 even for a path under its own id: the token
    // itself is not accepted, so path rules do not come into it.
    auto authUser = server.SignUpAnonymous("authServer");
    EXPECT_TRUE(IsError(http.Get(Object("cloud-save/" + authUser.uid), Bearer(authUser.idToken)), 401, "unauthenticated"));
}

TEST(Storage, MalformedPathsAreRefused) {
    StudioServer server;
    StoragePlayer player(server);
    const std::string uid = player.user.uid;
    // Dot segments, empty segments, a trailing slash, an encoded space and a segment of 129
    // characters. Each path contains the user's own id, so the refusal is for its form and not for
    // access.
    for (const std::string& path :
         {"cloud-save/" + uid + "/../x", "cloud-save/" + uid + "/./x", "cloud-save//" + uid, "cloud-save/" + uid + "/",
          "cloud-save/" + uid + "/a%20b", "cloud-save/" + uid + "/" + std::string(129, 'a')}) {
        EXPECT_TRUE(IsError(player.Put(path, "x"), 400, "invalid-argument")) << path;
    }
    std::string deep = "cloud-save/" + uid;
    // Two segments plus fifteen make seventeen, each of them fine by itself, so only the depth is
    // left to refuse.
    for (int i = 0; i < 15; ++i) deep += "/d";
    EXPECT_TRUE(IsError(player.Put(deep, "x"), 400, "invalid-argument"));
    EXPECT_TRUE(IsError(player.Get(player.Save() + "?alt=everything"), 400, "invalid-argument"));
    EXPECT_TRUE(IsError(player.Get(player.Save() + "?alt=media&maxSize=-1"), 400, "invalid-argument"));
}

TEST(Storage, SizeCapsHoldOnUploadAndDownload) {
    StudioServer server({.storageMaxBytes = 1024});
    StoragePlayer player(server);
    // The limit is inclusive: exactly 1024 bytes pass, 1025 do not.
    ASSERT_TRUE(IsOk(player.Put(player.Save(), std::string(1024, 'a'))));
    EXPECT_TRUE(IsError(player.Put(player.Save(), std::string(1025, 'b')), 413, "payload-too-large"));
    // The refused upload changed nothing.
    EXPECT_EQ(player.Get(player.Save() + "?alt=media")->body, std::string(1024, 'a'));

    // The reader's own limit has a separate code from the server's upload limit. It is inclusive
    // too, as the next line shows with 1024.
    EXPECT_TRUE(IsError(player.Get(player.Save() + "?alt=media&maxSize=1023"), 413, "download-size-exceeded"));
    EXPECT_TRUE(IsOk(player.Get(player.Save() + "?alt=media&maxSize=1024")));
}

TEST(Storage, MissingObjectsHaveTheirOwnCode) {
    StudioServer server;
    StoragePlayer player(server);
    EXPECT_TRUE(IsError(player.Get(player.Save()), 404, "object-not-found"));
    // A size limit does not hide that the object is missing.
    EXPECT_TRUE(IsError(player.Get(player.Save() + "?alt=media&maxSize=10"), 404, "object-not-found"));
    ASSERT_TRUE(IsOk(player.Put(player.Save(), "gone soon")));
    ASSERT_TRUE(IsOk(player.http.Delete(Object(player.Save()), Bearer(player.user.idToken))));
    EXPECT_TRUE(IsError(player.Get(player.Save() + "?alt=media"), 404, "object-not-found"));
    // Deleting twice is an error, not a silent success.
    EXPECT_TRUE(IsError(player.http.Delete(Object(player.Save()), Bearer(player.user.idToken)), 404, "object-not-found"));
}

TEST(Storage, DownloadAddressesWorkWithoutCredentialsUntilTheObjectChanges) {
    StudioServer server;
    StoragePlayer player(server);
    ASSERT_TRUE(IsOk(player.Put(player.Save(), AllBytes())));
    std::string url = BodyOf(player.Get(player.Save() + "?alt=downloadUrl"))["downloadUrl"];
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    // It must hold before the base URL is cut off below.
    ASSERT_EQ(url.rfind(server.BaseUrl() + "/storage/v1/download/", 0), 0u);
    std::string local = url.substr(server.BaseUrl().size());

    httplib::Client anyone = server.Client();
    auto bytes = anyone.Get(local);
    ASSERT_TRUE(IsOk(bytes));
    EXPECT_EQ(bytes->body, AllBytes());

    std::string forged = local;
    // Replaces the last character with one that is sure to differ: an A becomes B, anything else
    // becomes A.
    forged.back() = forged.back() == 'A' ? 'B' : 'A';
    EXPECT_TRUE(IsError(anyone.Get(forged), 403, "forbidden"));
    std::string otherPath = local;
    // Same length, different folder: the rest of the address is untouched, so it must be tied to
    // the path it was made for.
    otherPath.replace(otherPath.find("cloud-save"), 10, "cloud-saev");
    EXPECT_TRUE(IsError(anyone.Get(otherPath), 403, "forbidden"));

    ASSERT_TRUE(IsOk(player.Put(player.Save(), "replaced")));
    // 404 rather than 403: the address is still a genuine one, but the object it was made for has
    // been replaced.
    EXPECT_TRUE(IsError(anyone.Get(local), 404, "object-not-found"));
}

TEST(Storage, BadMetadataHeadersAreRefused) {
    StudioServer server;
    StoragePlayer player(server);
    // Not JSON, not an object, a value that is no string, and a well-formed object that is too
    // long at over 9000 bytes.
    for (const std::string& custom : {std::string("not json"), std::string("[1]"), std::string(R"({"a": 1})"),
                                      "{\"a\": \"" + std::string(9000, 'x') + "\"}"}) {
        EXPECT_TRUE(IsError(player.Put(player.Save(), "x", {{"X-Storage-Custom-Metadata", custom}}), 400, "invalid-argument"))
            << custom.substr(0, 20);
    }
    EXPECT_TRUE(
        IsError(player.Put(player.Save(), "x", {{"X-Storage-Content-Type", std::string(300, 't')}}), 400, "invalid-argument"));
    // None of the refused uploads above left an object behind.
    EXPECT_TRUE(IsError(player.Get(player.Save()), 404, "object-not-found"));
}

}  // namespace
}  // namespace servertest
