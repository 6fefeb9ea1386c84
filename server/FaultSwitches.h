#pragma once
// Test switches that make the next calls of a path fail: a status, a delay, a malformed body or
// a closed connection.

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace studio {

struct FaultRule {
    int id = 0;
    std::string pathPrefix;
    std::string method;  // empty: any
    int remaining = 1;   // -1: until cleared
    std::optional<int> status;
    int delayMs = 0;
    bool malformed = false;
    bool close = false;
};

class FaultSwitches {
public:
    static constexpr int MAX_DELAY_MS = 60000;

    // Reads a rule from its JSON form; sends 400 and gives none when malformed.
    static std::optional<FaultRule> Parse(const nlohmann::json& body, httplib::Response& res);
    int Add(FaultRule rule);
    void Clear();
    nlohmann::json List() const;

    // Applies the first matching rule to a call. True when the rule answered it (or closed the
    // connection); false when the call goes on (no rule, or only a delay).
    bool Apply(const httplib::Request& req, httplib::Response& res);

    // Ends every delay at once; for shutting down.
    void Stop();

private:
    std::optional<FaultRule> Take(const std::string& method, const std::string& path);
    // False when stopping cut the wait short.
    bool Wait(int delayMs);

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<FaultRule> rules_;
    int nextId_ = 1;
    bool stopping_ = false;
};

}  // namespace studio
