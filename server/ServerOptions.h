#pragma once
// Settings of one server run, from the command line.

#include <cstdint>
#include <optional>
#include <string>

namespace studio {

struct ServerOptions {
    int port = 0;  // 0: any free port
    std::string dataDir;
    std::string contentDir;
    std::string socialUsersFile;  // empty: <contentDir>/social-users.json
    std::string signingKeyFile;   // empty: <dataDir>/signing.key
    std::string gameBuildKey;     // empty: any non-empty key is accepted
    int64_t freePackSeconds = 60;
    std::optional<uint64_t> seed;  // none: a random seed
    int64_t idTokenSeconds = 3600;
    uint64_t storageMaxBytes = 104857600;
    int threads = 16;
    bool testAdmin = false;
    bool frozenClock = false;  // time moves only through the test switches
};

}  // namespace studio
