#include "platform/engine/SafeCall.h"

#include "platform/async/ExceptionMessage.h"
#include "platform/engine/Log.h"

namespace engine {

std::string ExceptionText(const std::exception_ptr& error) { return async::ExceptionMessage(error); }

void LogException(std::string_view tag, std::string_view where, const std::exception_ptr& error) {
    std::string line = "[";
    line.append(tag);
    line.append("] exception in ");
    line.append(where);
    line.append(": ");
    line.append(ExceptionText(error));
    Log::Error(line);
}

}  // namespace engine

namespace engine {

bool FailIf(bool condition, std::string_view tag, std::string_view message) {
    if (!condition) return false;
    std::string line = "[";
    line.append(tag);
    line.append("] ");
    line.append(message);
    Log::Error(line);
    return true;
}

}  // namespace engine
