/*
 * Puts the source in brackets before the message and passes the line to KLDebug at the matching
 * level.
 */
#include "data/DataLog.h"

#include "frame/KLDebug.h"

namespace kl::data_log {
namespace {

std::string Line(std::string_view source, std::string_view message) {
    std::string line;
    // The 3 counts '[' and "] ": source "Save" with message "ok" needs 4 + 2 + 3 = 9 characters.
    line.reserve(source.size() + message.size() + 3);
    line += '[';
    line += source;
    line += "] ";
    line += message;
    return line;
}

}  // namespace

void Info(std::string_view source, std::string_view message) { KLDebug::Log(Line(source, message)); }
void Warning(std::string_view source, std::string_view message) { KLDebug::LogWarning(Line(source, message)); }
void Error(std::string_view source, std::string_view message) { KLDebug::LogError(Line(source, message)); }

}  // namespace kl::data_log
