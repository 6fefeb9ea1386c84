/*
 * Runs a studio server of the test's own and checks how it meets bad input, what it leaves in its
 * log and files, and how it starts and stops. Requests go through the client from server.Client()
 * and are judged with IsError and IsOk from ServerTest.h. Startup failures surface as
 * std::runtime_error from the StudioServer constructor, so those tests need no request at all.
 * Checks on stored data read the files under DataDir() directly.
 */
#include "ServerTest.h"

#include <signal.h>
#include <sys/stat.h>

namespace servertest {
namespace {

TEST(Robustness, UnknownPathsAndMethodsAnswerJson404) {
    StudioServer server;
    httplib::Client http = server.Client();
    EXPECT_TRUE(IsError(http.Get("/"), 404, "not-found"));
    EXPECT_TRUE(IsError(http.Get("/lumbra/v2/inventories"), 404, "not-found"));
    // GET on this path is a known route (other tests here use it), so a known path with the wrong
    // method also answers 404, not 405.
    EXPECT_TRUE(IsError(http.Delete("/lumbra/v1/inventories"), 404, "not-found"));
    EXPECT_TRUE(IsError(http.Post("/lumbra/v1/inventories", "{}", "application/json"), 404, "not-found"));
    EXPECT_TRUE(IsError(http.Get("/auth/v3/users/actions/facebook/login"), 404, "not-found"));
}

TEST(Robustness, MalformedJsonBodiesAnswer400Everywhere) {
    StudioServer server;
    auto player = server.SignUpAnonymous();
    httplib::Client http = server.Client();
    // The login paths need no id token, the others are game routes; one set of headers goes to all
    // of them so a single loop can cover both kinds.
    const std::vector<std::string> paths = {"/lumbra/v1/inventories/pack/items",
                                            "/lumbra/v1/inventories/pack/items/free_pack/actions/open-pack",
                                            "/lumbra/v1/inventories/owned/items/1/actions/glue-sticker",
                                            "/push/v2/user/me/register-token",
                                            "/auth/v3/users/actions/facebook/login",
                                            "/identity/v1/projects/game/signInWithCustomToken",
                                            "/social/v1/login"};
    for (const auto& path : paths) {
        // "[]" and "\"text\"" are valid JSON but not objects, and they must get the same
        // invalid-json code as cut-off text, trailing characters and bytes that are not UTF-8.
        for (const char* body : {"{", "[]", "\"text\"", "nul", R"({"a": 1} x)", "\xff\xfe"}) {
            EXPECT_TRUE(IsError(http.Post(path, GameHeaders(player.idToken), body, "application/json"), 400, "invalid-json"))
                << path << " with " << body;
        }
    }
}

TEST(Robustness, OversizedJsonBodiesAnswer413) {
    StudioServer server;
    auto player = server.SignUpAnonymous();
    httplib::Client http = server.Client();
    // Well-formed JSON of 20 + 70000 + 2 = 70022 bytes, so the size alone can be the cause of the
    // refusal.
    std::string big = R"({"firebase_token": ")" + std::string(70000, 'a') + R"("})";
    EXPECT_TRUE(IsError(http.Post("/push/v2/user/me/register-token", GameHeaders(player.idToken), big, "application/json"), 413,
                        "payload-too-large"));
    // The connection and the server go on.
    EXPECT_TRUE(IsOk(http.Get("/lumbra/v1/inventories", GameHeaders(player.idToken))));
}

TEST(Robustness, TokensNeverReachTheLogOrAnError) {
    StudioServer server;
    httplib::Client http = server.Client();
    auto anonymous = server.SignUpAnonymous();
    auto login = server.LoginWithSocial("100001", &anonymous);
    // The conversion to std::string throws when the answer holds no token, so a failed login ends
    // the test here instead of leaving an empty secret to search for.
    std::string custom = BodyOf(http.Post("/auth/v3/users/actions/facebook/login", Json{{"token", login.accessToken}}.dump(),
                                          "application/json"))["token"];
    // Calls that fail on purpose, with the secrets in the places they travel.
    auto refused =
        http.Post("/identity/v1/projects/game/signInWithCustomToken", Json{{"token", custom}}.dump(), "application/json");
    // An id token issued for the other app, sent where the game user's token belongs.
    auto wrongProject = http.Get("/lumbra/v1/inventories", GameHeaders(login.crossAppUser.idToken));
    http.Post("/push/v2/user/me/register-token", GameHeaders(login.gameUser.idToken), R"({"firebase_token": "device-1"})",
              "application/json");
    // Both results are dereferenced below, which needs an answer to be there. Their status does
    // not matter here, only what their bodies contain.
    ASSERT_TRUE(refused && wrongProject);

    // Read after all the calls above, so the text covers the logins as well as the refusals.
    std::string log = server.LogText();
    for (const std::string& secret : {anonymous.idToken, anonymous.refreshToken, login.accessToken, custom,
                                      login.crossAppUser.idToken, login.gameUser.idToken, login.gameUser.refreshToken}) {
        EXPECT_EQ(log.find(secret), std::string::npos);
        EXPECT_EQ(refused->body.find(secret), std::string::npos);
        EXPECT_EQ(wrongProject->body.find(secret), std::string::npos);
    }
    // Refresh tokens and access tokens are kept only as hashes.
    EXPECT_EQ(server.Stop(), 0);
    // The server was stopped first, so nothing is writing to the database while it is read as
    // plain bytes.
    std::ifstream db(server.DataDir() + "/studio.db", std::ios::binary);
    std::string stored(std::istreambuf_iterator<char>(db), {});
    // SQLite keeps recent writes in the -wal file until a checkpoint moves them, so the main file
    // alone could miss a stored secret. If the file does not exist, the stream yields nothing and
    // only the main file is searched.
    std::ifstream wal(server.DataDir() + "/studio.db-wal", std::ios::binary);
    stored += std::string(std::istreambuf_iterator<char>(wal), {});
    for (const std::string& secret : {anonymous.refreshToken, login.accessToken, login.gameUser.refreshToken}) {
        EXPECT_EQ(stored.find(secret), std::string::npos);
    }
}

TEST(Robustness, StopsCleanlyOnEitherSignal) {
    // Each signal needs a server of its own, since Stop ends it. The request before the stop makes
    // sure the server has really been serving.
    for (int signal : {SIGTERM, SIGINT}) {
        StudioServer server;
        auto player = server.SignUpAnonymous();
        EXPECT_TRUE(IsOk(server.Client().Get("/lumbra/v1/inventories", GameHeaders(player.idToken))));
        EXPECT_EQ(server.Stop(signal), 0) << "signal " << signal;
    }
}

TEST(Robustness, TheSigningKeyIsMadeOnceAndKeptPrivate) {
    StudioServer server;
    std::string path = server.DataDir() + "/signing.key";
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the file type bits; 0600 leaves reading and writing to the owner only.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::ifstream in(path);
    std::string key;
    in >> key;
    // The >> above reads up to the first whitespace, so this measures the key without a trailing
    // newline.
    EXPECT_GE(key.size(), 32u);
    // The path is reused after the restart, so the comparison relies on the data folder staying
    // the same.
    server.Restart();
    std::ifstream again(path);
    std::string same;
    again >> same;
    EXPECT_EQ(same, key);
}

TEST(Robustness, AGivenSigningKeyIsUsedAndChecked) {
    // Used only as a scratch folder that is removed at the end; the server is not pointed at it
    // for content.
    ContentCopy folder;
    folder.Write("short.key", "too short");
    // The parentheses around the options keep the comma inside the braces from splitting the
    // macro's arguments.
    EXPECT_THROW(StudioServer({.extraArgs = {"--signing-key-file", folder.Path() + "/short.key"}}), std::runtime_error);
    EXPECT_THROW(StudioServer({.extraArgs = {"--signing-key-file", folder.Path() + "/missing.key"}}), std::runtime_error);

    folder.Write("good.key", std::string(40, 'k'));
    StudioServer first({.extraArgs = {"--signing-key-file", folder.Path() + "/good.key"}});
    struct stat info {};
    // A stat that fails means the server made no key of its own when one was given.
    EXPECT_NE(::stat((first.DataDir() + "/signing.key").c_str(), &info), 0);
    EXPECT_NO_THROW(first.SignUpAnonymous());
}

TEST(Robustness, MalformedContentStopsTheStartWithAReason) {
    // The reason is a piece of text that the exception's message must contain, so that the failure
    // points to the faulty file or value.
    struct Case {
        std::string file, text, reason;
    };
    for (const Case& c : std::vector<Case>{
             {"catalogue.json", "{", "catalogue.json"},
             {"catalogue.json", R"({"stickers": [{"id": 1}, {"id": 1}]})", "twice"},
             {"catalogue.json", R"({"stickers": [{"id": 1, "rarity": "Mythic"}]})", "Mythic"},
             {"catalogue.json", R"({"stickers": [], "packs": {"Premium": {"size": 0}}})", "size"},
             {"social-users.json", R"({"users": [{"id": "1", "friends": ["2"]}]})", "unknown friend"},
             {"remote-config.json", "[1]", "remote-config.json"},
         }) {
        // A fresh copy for each case, so that just one file is broken at a time and the reason can
        // come from no other.
        ContentCopy content;
        content.Write(c.file, c.text);
        try {
            StudioServer server({.contentDir = content.Path()});
            // Reached only when the constructor returned. The failure is not fatal, so the
            // remaining cases still run.
            ADD_FAILURE() << c.file << " " << c.text << " started";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace servertest
