#pragma once
// Runs the real studio-server for a test: on a free loopback port, in a fresh temporary folder,
// with the test switches on. Stops it (SIGTERM) when it goes out of scope.
//
//   testsupport::StudioServer server({.freePackSeconds = 30});
//   auto player = server.SignUpAnonymous();
//   httplib::Client http = server.Client();
//   http.Get("/lumbra/v1/inventories", {{"X-Kelvo-Game-User-Id-Token", player.idToken}});

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct StudioServerOptions {
    // Catalogue, bundles, adverts configuration, remote values and social users; empty for none.
    std::string contentDir = DefaultContentDir();
    // Empty: a fresh folder that is removed with the server.
    std::string dataDir;
    int64_t freePackSeconds = 60;
    std::optional<uint64_t> seed = 1;
    // Empty: any non-empty build key is accepted.
    std::string gameBuildKey;
    std::string socialUsersFile;
    std::optional<int64_t> idTokenSeconds;
    std::optional<uint64_t> storageMaxBytes;
    bool testAdmin = true;
    // Server time then moves only by AdvanceClock, so timer answers are exact.
    bool frozenClock = true;
    std::vector<std::string> extraArgs;

    // tests/support/fixtures/studio: 12 stickers, social users 100001 to 100004, two bundles.
    static std::string DefaultContentDir();
};

struct IdentityUser {
    std::string uid;
    std::string idToken;
    std::string refreshToken;
};

struct SocialLogin {
    std::string socialUserId;
    std::string accessToken;
    IdentityUser crossAppUser;  // project "authServer"
    IdentityUser gameUser;      // project "game"
};

struct Fault {
    std::string pathPrefix;
    std::string method;  // empty: any
    int count = 1;       // -1: until cleared
    std::optional<int> status;
    int delayMs = 0;
    bool malformed = false;
    bool close = false;
};

class StudioServer {
public:
    explicit StudioServer(StudioServerOptions options = {});
    ~StudioServer();
    StudioServer(const StudioServer&) = delete;
    StudioServer& operator=(const StudioServer&) = delete;

    // "http://127.0.0.1:PORT", no trailing slash.
    const std::string& BaseUrl() const { return baseUrl_; }
    int Port() const { return port_; }
    // The server process (its /proc entry tells its memory).
    pid_t Pid() const { return pid_; }
    const std::string& DataDir() const { return dataDir_; }
    // A new client for the server (time-outs of 30 s, keep-alive off).
    httplib::Client Client() const;
    // What the server wrote to its standard error so far.
    std::string LogText() const;

    // Stops with the signal (SIGTERM unless given) and waits; the exit status (0 for a clean
    // stop). Idempotent.
    int Stop(int signal = 15);
    // Stops and starts again on the same data folder (and, when free, the same port).
    void Restart();
    bool Running() const { return pid_ > 0; }

    // Test switches; each throws std::runtime_error when the server refuses.
    int AddFault(const Fault& fault);
    void FailNext(const std::string& pathPrefix, int status, int count = 1);
    void ClearFaults();
    int64_t AdvanceClock(int64_t seconds);
    // Body as PUT /__test/users/{uid}/inventory takes it.
    void SetInventory(const std::string& gameUid, const nlohmann::json& inventory);
    void SetRemoteConfig(const nlohmann::json& entries);
    std::optional<std::string> PushTokenOf(const std::string& gameUid);

    // Identity and social helpers; each throws std::runtime_error on an unexpected answer.
    IdentityUser SignUpAnonymous(const std::string& project = "game");
    std::string SocialAccessToken(const std::string& socialUserId,
                                  const std::vector<std::string>& permissions = {"public_profile", "email", "user_friends"},
                                  const std::string& password = "");
    // The client's whole social-network login: access token, cross-app custom token and sign-in,
    // game login (sending the current game user's token when given) and game sign-in.
    SocialLogin LoginWithSocial(const std::string& socialUserId, const IdentityUser* currentGameUser = nullptr);

private:
    void Start(int port);
    nlohmann::json Call(const std::string& method, const std::string& path, const nlohmann::json& body,
                        const httplib::Headers& headers = {});

    StudioServerOptions options_;
    std::string rootDir_;  // created here, removed with the server; empty when dataDir was given
    std::string dataDir_;
    std::string logPath_;
    std::string baseUrl_;
    int port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace testsupport
