/*
 * Starts studio-server as a child process, learns its port from the first line it prints, and
 * drives it over HTTP. The constructor prepares a temporary folder and calls Start; Stop ends and
 * reaps the child, and Restart joins the two on the same data folder and log. The test switches
 * and most identity helpers go through Call, which turns each answer other than a 200 with JSON
 * into an exception. The process id doubles as the running flag: it is positive only between a
 * proven start and the next Stop.
 */
#include "support/StudioServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

// Handed to posix_spawn so that the child inherits the test's environment.
extern char** environ;

namespace testsupport {

using Json = nlohmann::json;

namespace {

// The line the server must print first; the port number follows directly after the colon.
constexpr const char* LISTENING = "listening on 127.0.0.1:";
// Only a bound on a broken start; a healthy start takes a fraction of a second.
constexpr int START_LIMIT_MS = 60000;

// mkdtemp replaces the six X's in place, so after the call the pattern is the name of the new
// folder.
std::string MakeTempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "studio-server-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a temporary folder");
    return pattern;
}

// Reads one line from the child's standard output; empty when it ended first.
std::string ReadFirstLine(int fd) {
    std::string line;
    while (true) {
        pollfd waiting{fd, POLLIN, 0};
        // The limit applies to each wait for a byte, not to the whole line. A time-out gives 0 and
        // ends in an empty line, as an error does.
        int ready = ::poll(&waiting, 1, START_LIMIT_MS);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return {};
        char c = 0;
        // Read byte by byte, so nothing after the newline is taken from the pipe. A result of 0
        // means that the child closed its output, and an unfinished line is then discarded.
        ssize_t got = ::read(fd, &c, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return {};
        if (c == '\n') return line;
        line += c;
    }
}

// Text for exception messages: the transport error when no answer came, otherwise the status and
// the body.
std::string Describe(const httplib::Result& result) {
    if (!result) return "no answer (" + httplib::to_string(result.error()) + ")";
    return std::to_string(result->status) + " " + result->body;
}

}  // namespace

std::string StudioServerOptions::DefaultContentDir() {
    return std::string(PROJECT_SOURCE_DIR) + "/tests/support/fixtures/studio";
}

StudioServer::StudioServer(StudioServerOptions options) : options_(std::move(options)) {
    // Made even when the caller names a data folder, because the log always lives here. The three
    // paths must be set before Start, which uses them.
    rootDir_ = MakeTempDir();
    dataDir_ = options_.dataDir.empty() ? rootDir_ + "/data" : options_.dataDir;
    logPath_ = rootDir_ + "/server.log";
    try {
        // Port 0 asks the system for a free port, so several servers can run side by side.
        Start(0);
    } catch (...) {
        // A constructor that throws gets no destructor call, so the folder has to be removed here.
        std::filesystem::remove_all(rootDir_);
        throw;
    }
}

StudioServer::~StudioServer() {
    // The child must be gone before its folder is, or it could still write there. A data folder
    // named by the caller is not removed unless it lies inside the temporary one.
    Stop();
    std::error_code ignored;
    // The overload with an error code reports failure without throwing, as a destructor must not
    // let an exception out.
    std::filesystem::remove_all(rootDir_, ignored);
}

void StudioServer::Start(int port) {
    std::string path = STUDIO_SERVER_PATH;
    if (path.empty()) throw std::runtime_error("studio-server was not built");
    std::vector<std::string> args = {path,
                                     "--port",
                                     std::to_string(port),
                                     "--data-dir",
                                     dataDir_,
                                     "--log-level",
                                     "info",
                                     "--free-pack-seconds",
                                     std::to_string(options_.freePackSeconds)};
    // From here on an option that is unset or empty is left off the command line, so the server's
    // own default holds.
    if (!options_.contentDir.empty()) args.insert(args.end(), {"--content-dir", options_.contentDir});
    if (options_.seed) args.insert(args.end(), {"--seed", std::to_string(*options_.seed)});
    if (!options_.gameBuildKey.empty()) args.insert(args.end(), {"--game-build-key", options_.gameBuildKey});
    if (!options_.socialUsersFile.empty()) args.insert(args.end(), {"--social-users", options_.socialUsersFile});
    if (options_.idTokenSeconds) args.insert(args.end(), {"--id-token-seconds", std::to_string(*options_.idTokenSeconds)});
    if (options_.storageMaxBytes) {
        args.insert(args.end(), {"--storage-max-bytes", std::to_string(*options_.storageMaxBytes)});
    }
    if (options_.testAdmin) args.push_back("--test-admin");
    if (options_.frozenClock) args.push_back("--frozen-clock");
    args.insert(args.end(), options_.extraArgs.begin(), options_.extraArgs.end());
    // The pointers lead into the strings of args, so args must not change from here until the
    // spawn. The closing null marks the end of the list.
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    int out[2];
    // Close-on-exec keeps both pipe ends out of the new program. The copy made by dup2 does not
    // carry the flag, so the child is left with its standard output alone.
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // Appending keeps the log of earlier runs, so after a Restart LogText still shows what came
    // before.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, logPath_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    pid_t pid = -1;
    // posix_spawn returns the error number itself and need not set errno, hence strerror(rc)
    // below.
    int rc = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) {
        ::close(out[0]);
        throw std::runtime_error(std::string("cannot start studio-server: ") + std::strerror(rc));
    }
    // Our copy of the write end had to be closed first: while it is open, a child that dies early
    // gives no end of file and the read would wait out its limit.
    std::string line = ReadFirstLine(out[0]);
    // Nothing else comes on standard output; the write end stays with the child until it ends.
    ::close(out[0]);
    // Covers an empty line as well as a wrong one. The child is killed and reaped here because
    // pid_ is not set yet, so Stop would not know of it.
    if (line.rfind(LISTENING, 0) != 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        throw std::runtime_error("studio-server did not start: " + LogText());
    }
    pid_ = pid;
    port_ = std::stoi(line.substr(std::strlen(LISTENING)));
    baseUrl_ = "http://127.0.0.1:" + std::to_string(port_);
}

int StudioServer::Stop(int signal) {
    if (pid_ <= 0) return 0;
    ::kill(pid_, signal);
    int status = 0;
    // A signal to the test process can interrupt the wait, which then simply starts again.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
    // Forgotten once reaped, since the system may give the number to another process and a second
    // Stop must not signal that one.
    pid_ = -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // Death by a signal is told as shells do: SIGKILL, number 9, gives 137.
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

void StudioServer::Restart() {
    int previous = port_;
    int status = Stop();
    // A stop that was not clean is an error, and the server then stays stopped. A server that was
    // not running counts as 0 and is just started.
    if (status != 0) throw std::runtime_error("studio-server stopped with status " + std::to_string(status));
    try {
        Start(previous);
    } catch (const std::runtime_error&) {
        // Clients made before this point still hold the old port, so a test should call Client
        // again after a restart. A second failure goes out to the caller.
        Start(0);  // the port was taken meanwhile
    }
}

httplib::Client StudioServer::Client() const {
    httplib::Client client("127.0.0.1", port_);
    client.set_connection_timeout(30);
    client.set_read_timeout(30);
    client.set_write_timeout(30);
    client.set_keep_alive(false);
    return client;
}

std::string StudioServer::LogText() const {
    std::ifstream in(logPath_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The body is sent with PUT and POST only, and a null body goes as empty text. A method other than
// GET, PUT or DELETE is sent as a POST.
Json StudioServer::Call(const std::string& method, const std::string& path, const Json& body, const httplib::Headers& headers) {
    auto client = Client();
    std::string text = body.is_null() ? std::string() : body.dump();
    httplib::Result result = method == "GET"      ? client.Get(path, headers)
                             : method == "PUT"    ? client.Put(path, headers, text, "application/json")
                             : method == "DELETE" ? client.Delete(path, headers)
                                                  : client.Post(path, headers, text, "application/json");
    if (!result || result->status != 200) {
        throw std::runtime_error(method + " " + path + " answered " + Describe(result));
    }
    // Parsed without exceptions, so that the error below can name the request that went wrong.
    Json answer = Json::parse(result->body, nullptr, false);
    if (answer.is_discarded()) throw std::runtime_error(method + " " + path + " answered no JSON");
    return answer;
}

int StudioServer::AddFault(const Fault& fault) {
    Json body{{"pathPrefix", fault.pathPrefix},
              {"count", fault.count},
              {"delayMs", fault.delayMs},
              {"malformed", fault.malformed},
              {"close", fault.close}};
    // Method and status are left out of the body when not set, so the server sees them as absent
    // and not as empty values.
    if (!fault.method.empty()) body["method"] = fault.method;
    if (fault.status) body["status"] = *fault.status;
    return Call("POST", "/__test/faults", body)["id"].get<int>();
}

void StudioServer::FailNext(const std::string& pathPrefix, int status, int count) {
    // The remaining fields keep their defaults: no delay, no malformed body, no closed connection,
    // and no limit to one method.
    AddFault(Fault{.pathPrefix = pathPrefix, .count = count, .status = status});
}

void StudioServer::ClearFaults() { Call("DELETE", "/__test/faults", nullptr); }

int64_t StudioServer::AdvanceClock(int64_t seconds) {
    // The answer carries the server's time after the move, in the same call.
    return Call("POST", "/__test/clock", Json{{"advanceSeconds", seconds}})["now"].get<int64_t>();
}

void StudioServer::SetInventory(const std::string& gameUid, const Json& inventory) {
    Call("PUT", "/__test/users/" + gameUid + "/inventory", inventory);
}

void StudioServer::SetRemoteConfig(const Json& entries) { Call("PUT", "/__test/remote-config", Json{{"entries", entries}}); }

std::optional<std::string> StudioServer::PushTokenOf(const std::string& gameUid) {
    // Does not use Call, because a 404 is a proper answer here, meaning no token, and Call would
    // throw on it.
    auto result = Client().Get("/__test/users/" + gameUid + "/push-token");
    if (result && result->status == 404) return std::nullopt;
    if (!result || result->status != 200) throw std::runtime_error("push token lookup answered " + Describe(result));
    return Json::parse(result->body).at("firebase_token").get<std::string>();
}

IdentityUser StudioServer::SignUpAnonymous(const std::string& project) {
    Json answer = Call("POST", "/identity/v1/projects/" + project + "/signUp", Json::object());
    return IdentityUser{answer.at("uid"), answer.at("idToken"), answer.at("refreshToken")};
}

std::string StudioServer::SocialAccessToken(const std::string& socialUserId, const std::vector<std::string>& permissions,
                                            const std::string& password) {
    Json body{{"userId", socialUserId}, {"permissions", permissions}};
    // Sent only when given, so that a login without a password differs from one with an empty
    // password.
    if (!password.empty()) body["password"] = password;
    return Call("POST", "/social/v1/login", body).at("accessToken");
}

SocialLogin StudioServer::LoginWithSocial(const std::string& socialUserId, const IdentityUser* currentGameUser) {
    SocialLogin login;
    login.socialUserId = socialUserId;
    login.accessToken = SocialAccessToken(socialUserId);
    // Each request needs what the one before returned: the access token buys a custom token, and
    // signing in with that yields the cross-app user whose id token and uid open the game login.
    Json cross = Call("POST", "/auth/v3/users/actions/facebook/login", Json{{"token", login.accessToken}});
    Json crossUser = Call("POST", "/identity/v1/projects/authServer/signInWithCustomToken", Json{{"token", cross.at("token")}});
    login.crossAppUser = IdentityUser{crossUser.at("uid"), crossUser.at("idToken"), crossUser.at("refreshToken")};
    httplib::Headers headers{{"X-Kelvo-Cross-App-User-Id-Token", login.crossAppUser.idToken}};
    // With a current game user the request carries both identities; without one the header is
    // absent altogether.
    if (currentGameUser) headers.emplace("X-Kelvo-Game-User-Id-Token", currentGameUser->idToken);
    Json game = Call("POST", "/auth/v3/users/" + login.crossAppUser.uid + "/actions/game-login", Json::object(), headers);
    Json gameUser = Call("POST", "/identity/v1/projects/game/signInWithCustomToken", Json{{"token", game.at("token")}});
    login.gameUser = IdentityUser{gameUser.at("uid"), gameUser.at("idToken"), gameUser.at("refreshToken")};
    return login;
}

}  // namespace testsupport
