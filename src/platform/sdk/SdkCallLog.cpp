/*
 * Keeps the calls in one vector, oldest first, behind a mutex that recording, the queries and
 * Clear take. Queries return copies, so a result stays valid while other threads record or clear.
 */
#include "platform/sdk/SdkCallLog.h"

#include "platform/engine/Log.h"

namespace sdk {

std::optional<std::string> SdkCall::Argument(const std::string& name) const {
    // With duplicate names the first argument wins.
    for (const auto& a : arguments) {
        if (a.name == name) return a.value;
    }
    return std::nullopt;
}

SdkCallLog::SdkCallLog(std::string sdkName) : sdkName_(std::move(sdkName)) {}

void SdkCallLog::Record(std::string call, std::vector<SdkArgument> arguments) {
    // The line is built before the lock is taken and before call and arguments are moved into the
    // record. Testing the level first saves building text that would not be logged.
    if (engine::Log::GetLevel() <= engine::LogLevel::Debug) {
        std::string line = "[sdk:" + sdkName_ + "] " + call;
        for (const auto& a : arguments) line += " " + a.name + "=" + (a.secret ? std::string("<not logged>") : a.value);
        engine::Log::Debug(line);
    }
    std::lock_guard lock(mutex_);
    calls_.push_back(SdkCall{std::move(call), std::move(arguments)});
}

std::vector<SdkCall> SdkCallLog::Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<SdkCall> SdkCallLog::Calls(const std::string& call) const {
    std::lock_guard lock(mutex_);
    std::vector<SdkCall> out;
    for (const auto& c : calls_) {
        if (c.call == call) out.push_back(c);
    }
    return out;
}

std::size_t SdkCallLog::Count(const std::string& call) const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const auto& c : calls_) n += c.call == call ? 1 : 0;
    return n;
}

std::optional<SdkCall> SdkCallLog::Last(const std::string& call) const {
    std::lock_guard lock(mutex_);
    // Searches from the newest record backwards, so the first match is the latest call.
    for (auto it = calls_.rbegin(); it != calls_.rend(); ++it) {
        if (it->call == call) return *it;
    }
    return std::nullopt;
}

void SdkCallLog::Clear() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

}  // namespace sdk
