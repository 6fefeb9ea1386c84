// Requests an attacker would send: bodies that never end or inflate without bound, heads over
// every limit, ambiguous framing, injected query values, slow clients. Each must get its answer
// while the server stays small and keeps serving everyone else.
#include "RawConnection.h"
#include "ServerTest.h"

#include <sys/stat.h>
#include <zlib.h>

#include <thread>

namespace servertest {
namespace {

// 1048576 bytes.
constexpr size_t MiB = 1 << 20;

// A gzip body of `size` zero bytes: a few hundred kilobytes that inflate to anything.
std::string GzipOfZeros(size_t size) {
    z_stream stream{};
    // 15 is the largest window; adding 16 asks zlib for a gzip header and trailer in place of its
    // own. The zeroed stream above selects zlib's default allocators.
    deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    std::string zeros(MiB, '\0');
    std::string out;
    char buffer[65536];
    // Feeds the same block of zeros again and again, so 200 MiB of input takes 200 rounds and only
    // 1 MiB of memory.
    for (size_t left = size; left > 0 || stream.avail_in > 0;) {
        if (stream.avail_in == 0) {
            size_t take = std::min(left, zeros.size());
            stream.next_in = reinterpret_cast<Bytef*>(zeros.data());
            stream.avail_in = static_cast<uInt>(take);
            left -= take;
        }
        // A completely filled buffer may mean more output is waiting, so deflate runs again. Space
        // left over means this input has been used up.
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof(buffer);
            deflate(&stream, Z_NO_FLUSH);
            out.append(buffer, sizeof(buffer) - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    int rc = Z_OK;
    // Z_FINISH has to be repeated until Z_STREAM_END, because the remaining data and the gzip
    // trailer may not fit in one buffer.
    while (rc != Z_STREAM_END) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof(buffer);
        rc = deflate(&stream, Z_FINISH);
        out.append(buffer, sizeof(buffer) - stream.avail_out);
    }
    deflateEnd(&stream);
    return out;
}

// Compresses in a single call, which works only if the output buffer is large enough from the
// start. compressBound allows for zlib's own wrapper, and the extra 64 bytes make room for the
// longer gzip one. The string is then cut to what was really written.
std::string Gzip(const std::string& text) {
    std::string out(compressBound(text.size()) + 64, '\0');
    z_stream stream{};
    deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// The server's peak resident memory so far.
int64_t PeakResidentBytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        // The line gives a figure in kB. stoll skips the blanks and stops at the unit, so "VmHWM:
        // 2048 kB" gives 2097152. The mark never falls while the process lives, so a later reading
        // includes every peak before it. Without such a line the result is -1.
        if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
    }
    return -1;
}

// One chunk of a chunked body: the size in hex, the data, and a line end. Chunk(65536) starts with
// "10000". Only a size of 0 would produce the chunk that ends a body, so a sender using larger
// sizes never finishes.
std::string Chunk(size_t size) {
    char line[32];
    std::snprintf(line, sizeof(line), "%zx\r\n", size);
    return std::string(line) + std::string(size, 'a') + "\r\n";
}

// Signs up a new user as it is built and then writes request heads by hand, so that tests can send
// headers an HTTP library would not. It keeps a reference, so the server must outlive it.
struct Player {
    StudioServer& server;
    testsupport::IdentityUser user = server.SignUpAnonymous();

    std::string ObjectPath() const { return "/storage/v1/objects/cloud-save/" + user.uid; }
    // extra holds complete header lines, each with its own \r\n. The last \r\n added here is the
    // blank line that ends the head.
    std::string UploadHead(const std::string& extra) const {
        return "PUT " + ObjectPath() + " HTTP/1.1\r\nAuthorization: Bearer " + user.idToken + "\r\n" + extra + "\r\n";
    }
    std::string JsonHead(const std::string& extra) const {
        return "POST /push/v2/user/me/register-token HTTP/1.1\r\nX-Kelvo-Game-User-Id-Token: " + user.idToken + "\r\n" + extra +
               "\r\n";
    }
    // No answer at all also counts as not stored.
    bool Stored() const {
        auto answer = server.Client().Get(ObjectPath(), Bearer(user.idToken));
        return answer && answer->status == 200;
    }
};

// A head, then a body sent piece by piece until the server answers.
int Exchange(int port, const std::string& head, const std::function<std::string(size_t)>& piece, size_t pieces) {
    RawConnection connection(port);
    connection.Send(head);
    connection.SendUntilAnswered(piece, pieces);
    return connection.Read().status;
}

TEST(Bodies, AreRefusedAtTheirLimitWhileTheyArriveAndMemoryStaysBounded) {
    StudioServer server({.storageMaxBytes = 8 * MiB});
    Player player{server};
    const int port = server.Port();
    // Taken after start-up and sign-up, so the later difference covers what the bodies added.
    const int64_t before = PeakResidentBytes(server.Pid());
    const std::string bomb = GzipOfZeros(200 * MiB);
    // The compressed body is well below the 8 MiB storage limit, so the upload can be refused only
    // for its inflated size.
    ASSERT_LT(bomb.size(), 1 * MiB);
    // The returned lambda refers to the string and does not copy it, so bomb must live as long as
    // the cases. Piece i is the 64 KiB starting at i * 65536.
    auto slice = [](const std::string& whole) { return [&whole](size_t i) { return whole.substr(i * 65536, 65536); }; };
    // Rounds up so the tail is sent too: 65537 bytes make 2 pieces.
    auto pieces = [](const std::string& whole) { return (whole.size() + 65535) / 65536; };
    auto chunks = [](size_t) { return Chunk(65536); };

    struct Case {
        std::string name;
        std::string head;
        std::function<std::string(size_t)> piece;
        size_t pieces;
    };
    const std::string gzipped = "Content-Encoding: gzip\r\nContent-Length: " + std::to_string(bomb.size()) + "\r\n";
    // With 64 KiB chunks, 8000 of them make 500 MiB and 1024 make 64 MiB. The last two rows send 0
    // pieces, so the refusal has to come from the announced length alone.
    const std::vector<Case> cases = {
        {"gzip inflating to 200 MiB, JSON call", player.JsonHead(gzipped), slice(bomb), pieces(bomb)},
        {"gzip inflating to 200 MiB, upload", player.UploadHead(gzipped), slice(bomb), pieces(bomb)},
        {"chunked 500 MiB, JSON call", player.JsonHead("Transfer-Encoding: chunked\r\n"), chunks, 8000},
        {"chunked 64 MiB, upload", player.UploadHead("Transfer-Encoding: chunked\r\n"), chunks, 1024},
        {"Content-Length 99 MiB, JSON call", player.JsonHead("Content-Length: 103809024\r\n"), chunks, 0},
        {"Content-Length 200 MiB, upload", player.UploadHead("Content-Length: 209715200\r\n"), chunks, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Exchange(port, c.head, c.piece, c.pieces), 413) << c.name;

    // Eight at once.
    std::vector<int> statuses(8);
    std::vector<std::thread> senders;
    for (size_t i = 0; i < statuses.size(); ++i) {
        // i is captured by value because the loop goes on changing it while the threads run. Each
        // thread writes only its own element of a vector that is already full size, so no lock is
        // needed. 512 chunks are 32 MiB, four times the limit.
        senders.emplace_back(
            [&, i] { statuses[i] = Exchange(port, player.UploadHead("Transfer-Encoding: chunked\r\n"), chunks, 512); });
    }
    for (auto& t : senders) t.join();
    EXPECT_EQ(statuses, std::vector<int>(8, 413));

    // A refused upload must not leave the part that did arrive as an object.
    EXPECT_FALSE(player.Stored());
    // What the bodies added, and the whole; a sanitized server's shadow memory and quarantine
    // make its whole size meaningless, so the unsanitized run checks that one.
    const int64_t peak = PeakResidentBytes(server.Pid());
    // Eight uploads held in memory up to their 8 MiB limit would take 64 MiB, so staying under 32
    // shows that they are not.
    EXPECT_LT(peak - before, 32 * static_cast<int64_t>(MiB));
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    EXPECT_LT(peak, 100 * static_cast<int64_t>(MiB));
#endif
    EXPECT_TRUE(IsOk(server.Client().Get("/lumbra/v1/inventories", GameHeaders(player.user.idToken))));
}

TEST(Bodies, FramingAndCodingAreReadStrictly) {
    StudioServer server;
    Player player{server};
    const std::string hello = Gzip("hello");
    struct Case {
        std::string extra;  // header lines
        std::string body;
        int status;
        std::string stored;  // the object's bytes after a 200
    };
    // The status tells the kinds apart: 400 for broken framing or data, 501 for an unsupported
    // transfer coding, 415 for a content coding, 417 for an expectation. Two Content-Length lines
    // are refused even when they agree. The first 10 bytes of hello are just the gzip header, so
    // that stream ends before its data. In the chunked 200 row the extension and the trailer are
    // dropped, leaving "abc" + "de".
    for (const Case& c : std::vector<Case>{
             {"Content-Length: abc\r\n", "x", 400, ""},
             {"Content-Length: 1e3\r\n", "x", 400, ""},
             {"Content-Length: -1\r\n", "x", 400, ""},
             {"Content-Length: 1, 1\r\n", "x", 400, ""},
             {"Content-Length: 1\r\nContent-Length: 1\r\n", "x", 400, ""},
             {"Content-Length: 1\r\nContent-Length: 2\r\n", "xy", 400, ""},
             {"Content-Length: 1\r\nTransfer-Encoding: chunked\r\n", "1\r\nx\r\n0\r\n\r\n", 400, ""},
             {"Transfer-Encoding: gzip\r\n", "", 501, ""},
             {"Content-Encoding: br\r\nContent-Length: 1\r\n", "x", 415, ""},
             {"Expect: a-miracle\r\nContent-Length: 1\r\n", "x", 417, ""},
             {"Transfer-Encoding: chunked\r\n", "zz\r\nx\r\n0\r\n\r\n", 400, ""},
             {"Content-Encoding: gzip\r\nContent-Length: 10\r\n", hello.substr(0, 10), 400, ""},
             {"Content-Encoding: gzip\r\nContent-Length: " + std::to_string(hello.size()) + "\r\n", hello, 200, "hello"},
             {"Transfer-Encoding: chunked\r\n", "3;note=x\r\nabc\r\n2\r\nde\r\n0\r\nTrailer: t\r\n\r\n", 200, "abcde"},
             {"Expect: 100-continue\r\nContent-Length: 4\r\n", "body", 200, "body"},
         }) {
        httplib::Client http = server.Client();
        // Removes what an earlier row stored, so an object found below can come only from this
        // row. The result is ignored because there may be nothing to delete.
        http.Delete(player.ObjectPath(), Bearer(player.user.idToken));
        RawConnection connection(server.Port());
        // Head and body go out together, so in the 100-continue row the body does not wait for an
        // interim answer.
        connection.Send(player.UploadHead(c.extra) + c.body);
        auto answer = connection.Read();
        EXPECT_EQ(answer.status, c.status) << c.extra << answer.body;
        auto stored = http.Get(player.ObjectPath() + "?alt=media", Bearer(player.user.idToken));
        ASSERT_TRUE(stored);
        if (c.status == 200) {
            EXPECT_EQ(stored->body, c.stored) << c.extra;
        } else {
            EXPECT_EQ(stored->status, 404) << c.extra;
        }
    }
}

TEST(Heads, OverTheLimitsOrMalformedAreRefused) {
    StudioServer server;
    Player player{server};
    std::string fields;
    // 1000 short fields come to 15890 bytes, far less than the single 100000-byte header below,
    // and must still be refused. The 90 fields built next must pass.
    for (int i = 0; i < 1000; ++i) fields += "X-Field-" + std::to_string(i) + ": v\r\n";
    std::string fewer;
    for (int i = 0; i < 90; ++i) fewer += "X-Field-" + std::to_string(i) + ": v\r\n";
    struct Case {
        std::string request;
        int status;
    };
    const std::string clock = "GET /__test/clock HTTP/1.1\r\n";
    // The NUL is added as std::string(1, '\0') because a literal would be cut off at that byte. A
    // request line that is too long gets 414, while headers that are too large or too many get
    // 431. An empty line before the request line is tolerated, as the last row shows.
    for (const Case& c : std::vector<Case>{
             {clock + fields + "\r\n", 431},
             {clock + "X-Big: " + std::string(100000, 'b') + "\r\n\r\n", 431},
             {"GET /" + std::string(40000, 'p') + " HTTP/1.1\r\n\r\n", 414},
             {player.UploadHead("X-Storage-Content-Type: a" + std::string(1, '\0') + "b\r\nContent-Length: 1\r\n") + "x", 400},
             {clock + "X-A: a\rb\r\n\r\n", 400},
             {clock + "X-A: a\x7f\r\n\r\n", 400},
             {clock + "X-A: a\r\n folded\r\n\r\n", 400},
             {clock + "Bad Name: x\r\n\r\n", 400},
             {clock + "NoColon\r\n\r\n", 400},
             {"GET /__test/clock HTTP/2.0\r\n\r\n", 505},
             {"GET /__test/clock HTTP/1.1 extra\r\n\r\n", 400},
             {"GET /graph/v1/me%0aX HTTP/1.1\r\n\r\n", 400},
             {clock + fewer + "\r\n", 200},
             {"\r\n" + clock + "\r\n", 200},
         }) {
        RawConnection connection(server.Port());
        connection.Send(c.request);
        auto answer = connection.Read();
        EXPECT_EQ(answer.status, c.status) << c.request.substr(0, 60);
        if (c.status != 200) {
            // With exceptions turned off, a body that is not JSON becomes a discarded value that
            // contains nothing, so the check fails instead of throwing.
            EXPECT_TRUE(Json::parse(answer.body, nullptr, false).contains("code"));
        }
    }
    // The row with the NUL is the only upload in the table, and it must not have stored its byte.
    EXPECT_FALSE(player.Stored());
}

TEST(Queries, ValuesKeepEverythingAfterTheFirstEqualsAndIdListsHoldOnlyIds) {
    StudioServer server;
    // Signing in creates the account that the lookup by 100001 finds below.
    auto ana = server.LoginWithSocial("100001");
    httplib::Client http = server.Client();
    EXPECT_TRUE(IsError(http.Get("/auth/v3/users?fb_ids=x%0d%0aSet-Cookie:%20a=b"), 400, "invalid-argument"));
    // The value is the whole of "100001=100002", which is not an id. A parser that dropped the
    // text after the second equals sign would find a valid user here.
    EXPECT_TRUE(IsError(http.Get("/auth/v3/users?fb_ids=100001=100002"), 400, "invalid-argument"));
    EXPECT_EQ(BodyOf(http.Get("/auth/v3/users?fb_ids=100001")).size(), 1u);

    std::string token = server.SocialAccessToken("100001");
    // Decoded, the third list is [1], a number where a string is needed, and the fourth is
    // ["100002","a b"]. The fifth ends in an empty entry. One bad entry refuses the whole list
    // even beside a well-formed id, for DELETE as well as GET.
    for (const std::string& ids : {std::string("a-b"), std::string("100002,x%0d%0ay"), std::string("%5B1%5D"),
                                   std::string("%5B%22100002%22%2C%22a%20b%22%5D"), std::string("100002,")}) {
        EXPECT_TRUE(IsError(http.Get("/graph/v1/?ids=" + ids, Bearer(token)), 400, "invalid-argument")) << ids;
        EXPECT_TRUE(IsError(http.Delete("/graph/v1/?ids=" + ids, Bearer(token)), 400, "invalid-argument")) << ids;
    }
    // An empty list names nothing: the SDK sends one for an empty claim.
    EXPECT_EQ(BodyOf(http.Get("/graph/v1/?ids=%5B%20%20%5D", Bearer(token))), Json::object());
}

TEST(Ranges, AreIgnoredAndTheWholeObjectComesBack) {
    StudioServer server;
    Player player{server};
    httplib::Client http = server.Client();
    ASSERT_TRUE(IsOk(http.Put(player.ObjectPath(), Bearer(player.user.idToken), "0123456789abcdefghij", "text/plain")));
    // The object has 20 bytes: the first range lies inside it, the second starts past its end, the
    // third asks for the last five and the fourth is not a range. None may lead to a 206 or a 416.
    for (const char* range : {"bytes=0-9", "bytes=100-200", "bytes=-5", "nonsense"}) {
        // Built anew each round because httplib::Headers is a multimap, where a second Range would
        // be added beside the first.
        auto headers = Bearer(player.user.idToken);
        headers.emplace("Range", range);
        auto answer = http.Get(player.ObjectPath() + "?alt=media", headers);
        ASSERT_TRUE(answer) << range;
        EXPECT_EQ(answer->status, 200) << range;
        EXPECT_EQ(answer->body, "0123456789abcdefghij") << range;
    }
}

TEST(TestClock, RefusesMovesThatWouldOverflow) {
    StudioServer server;
    httplib::Client http = server.Client();
    int64_t before = BodyOf(http.Get("/__test/clock"))["now"];
    // The second value is the largest unsigned 64-bit number, which would turn into -1 if forced
    // into a signed one. The last is one more than the largest step accepted below.
    for (const char* body : {R"({"advanceSeconds": 9223372036854775807})", R"({"advanceSeconds": 18446744073709551615})",
                             R"({"advanceSeconds": -1})", R"({"advanceSeconds": 1e30})", R"({"advanceSeconds": 3155760001})"}) {
        EXPECT_TRUE(IsError(http.Post("/__test/clock", body, "application/json"), 400, "invalid-argument")) << body;
    }
    // The limit applies to the total and not just to one step: after this move even a single
    // second is refused, and the clock stays where it was. The exact comparison needs a clock that
    // does not run by itself.
    EXPECT_EQ(server.AdvanceClock(3155760000), before + 3155760000);
    EXPECT_TRUE(IsError(http.Post("/__test/clock", R"({"advanceSeconds": 1})", "application/json"), 400, "invalid-argument"));
    EXPECT_EQ(BodyOf(http.Get("/__test/clock"))["now"], before + 3155760000);
}

// Idle kept-alive connections, and connections that stopped halfway through a head, hold no
// request thread: a new client is answered at once and the slow ones are still connected.
TEST(SlowClientsThreads, NeverKeepANewClientWaiting) {
    // Four request threads face 32 idle and 8 half-sent connections. If those held threads, none
    // would be left for the new client.
    StudioServer server({.extraArgs = {"--threads", "4"}});
    Player player{server};
    const std::string request =
        "GET /lumbra/v1/inventories HTTP/1.1\r\nX-Kelvo-Game-User-Id-Token: " + player.user.idToken + "\r\n\r\n";
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int i = 0; i < 32; ++i) {
        idle.push_back(std::make_unique<RawConnection>(server.Port()));
        idle.back()->Send(request);
        // Reading the answer first makes the connection truly idle: its request is finished and
        // only the open socket remains.
        ASSERT_EQ(idle.back()->Read().status, 200);
    }
    std::vector<std::unique_ptr<RawConnection>> halfway;
    for (int i = 0; i < 8; ++i) {
        halfway.push_back(std::make_unique<RawConnection>(server.Port()));
        // 30 characters end inside "HTTP/1.1", in the middle of the request line. The rest is sent
        // from the same offset further down.
        halfway.back()->Send(request.substr(0, 30));
    }
    // Generous: an answer held behind the slow ones would take seconds.
    httplib::Client fresh = server.Client();
    fresh.set_connection_timeout(3);
    fresh.set_read_timeout(3);
    EXPECT_TRUE(IsOk(fresh.Get("/lumbra/v1/inventories", GameHeaders(player.user.idToken))));
    for (auto& connection : idle) {
        // Uses the same connection again, so it also proves that the server did not drop the idle
        // ones to make room.
        ASSERT_TRUE(connection->Send(request));
        EXPECT_EQ(connection->Read().status, 200);
    }
    for (auto& connection : halfway) {
        ASSERT_TRUE(connection->Send(request.substr(30)));
        EXPECT_EQ(connection->Read().status, 200);
    }
}

// Only the nine permission bits. A path that cannot be read gives 0, which matches none of the
// modes expected below.
mode_t ModeOf(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 0777) : 0;
}

// Sets the process's umask and puts the old one back when the scope ends. Child processes inherit
// the umask, so this must be built before the server starts.
struct Umask {
    explicit Umask(mode_t mask) : previous(::umask(mask)) {}
    ~Umask() { ::umask(previous); }
    mode_t previous;
};

TEST(Permissions, TheStateIsOwnerOnlyWhateverTheUmask) {
    const auto root = std::filesystem::temp_directory_path() / ("studio-permissions-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    // Neither directory exists yet, so the server has to create both.
    const auto data = root / "made" / "data";
    {
        // A umask of 0 takes no bits away, so the modes found below are those the server itself
        // asked for.
        Umask open(0);
        StudioServer server({.dataDir = data.string()});
        Player player{server};
        httplib::Client http = server.Client();
        ASSERT_TRUE(IsOk(http.Put(player.ObjectPath(), Bearer(player.user.idToken), "save", "application/octet-stream")));
        ASSERT_TRUE(IsOk(http.Post("/push/v2/user/me/register-token", GameHeaders(player.user.idToken),
                                   R"({"firebase_token": "device"})", "application/json")));
        // The write-ahead log is there while the database is open, so the modes are checked with
        // the server still running and the walk below covers this file too.
        EXPECT_TRUE(std::filesystem::exists(data / "studio.db-wal"));
        for (const auto& entry : std::filesystem::recursive_directory_iterator(data)) {
            EXPECT_EQ(ModeOf(entry.path()), entry.is_directory() ? 0700u : 0600u) << entry.path();
        }
        // The walk visits what is inside data, but neither data itself nor its parent, so these
        // two are checked separately.
        EXPECT_EQ(ModeOf(root / "made"), 0700u);
        EXPECT_EQ(ModeOf(data), 0700u);
    }
    // A database an older server left readable to others is narrowed when it opens.
    std::filesystem::permissions(data / "studio.db", std::filesystem::perms(0644));
    {
        StudioServer again({.dataDir = data.string()});
        EXPECT_EQ(ModeOf(data / "studio.db"), 0600u);
    }
    std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace servertest
