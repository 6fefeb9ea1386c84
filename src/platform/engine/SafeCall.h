#pragma once
// Containment of failures in callbacks: the engine runs every message, routine step, queued
// action and continuation through this, so that a throw ends only that call.

#include <exception>
#include <string>
#include <string_view>

namespace engine {

// Text of a captured failure, for log lines and composed messages: what() of a std::exception,
// "unknown failure" for anything else, "" for a null pointer.
std::string ExceptionText(const std::exception_ptr& error);

// The failure's type name (demangled, namespaces kept), ": " and its message, as the failure's
// "full text"; "" for a null pointer.
std::string ExceptionFullText(const std::exception_ptr& error);

// Logs "[tag] exception in <where>: <what>" as an error.
void LogException(std::string_view tag, std::string_view where, const std::exception_ptr& error);

// Runs f; a throw is logged (above) and swallowed. True when f returned normally.
template <class F>
bool SafeCall(std::string_view tag, std::string_view where, F&& f) {
    try {
        f();
        return true;
    } catch (...) {
        LogException(tag, where, std::current_exception());
        return false;
    }
}

}  // namespace engine

namespace engine {

// Misuse guard, for the calls that log and return instead of throwing:
//   if (engine::FailIf(!ready_, "Ads", "ShowRewarded before initialisation")) return;
// Logs "[tag] message" as an error when the condition holds, and answers the condition.
bool FailIf(bool condition, std::string_view tag, std::string_view message);

}  // namespace engine
