#pragma once
// What an SDK stand-in was sent: one record per call, with its arguments in order. Tests read
// the records; a played game sees them as debug lines of the platform log
// ("[sdk:firebase] LogEvent name=level_end ..."). Arguments marked secret (keys, tokens) are kept
// for tests but never written to the log. Thread-safe: SDKs are called from worker threads too.

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sdk {

struct SdkArgument {
    std::string name;
    std::string value;
    bool secret = false;
};

struct SdkCall {
    std::string call;
    std::vector<SdkArgument> arguments;

    // The value of the named argument, or nothing.
    std::optional<std::string> Argument(const std::string& name) const;
};

class SdkCallLog {
public:
    explicit SdkCallLog(std::string sdkName);

    void Record(std::string call, std::vector<SdkArgument> arguments = {});

    std::vector<SdkCall> Calls() const;
    // Only the calls of this name, in order.
    std::vector<SdkCall> Calls(const std::string& call) const;
    std::size_t Count(const std::string& call) const;
    std::optional<SdkCall> Last(const std::string& call) const;
    void Clear();

    const std::string& SdkName() const { return sdkName_; }

private:
    std::string sdkName_;
    mutable std::mutex mutex_;
    std::vector<SdkCall> calls_;
};

}  // namespace sdk
