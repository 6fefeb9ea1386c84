#include "data/DataLog.h"

#include <initializer_list>

#include "frame/KLDebug.h"

namespace kl::data_log {
namespace {

std::string Line(std::string_view source, std::string_view message) {
    std::string line;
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

std::string Fill(std::string_view format, std::initializer_list<std::string_view> values) {
    std::string out;
    out.reserve(format.size() + 32);
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '{' && i + 2 < format.size() && format[i + 2] == '}' && format[i + 1] >= '0' && format[i + 1] <= '9') {
            auto index = static_cast<std::size_t>(format[i + 1] - '0');
            if (index < values.size()) {
                out += *(values.begin() + index);
                i += 2;
                continue;
            }
        }
        out += format[i];
    }
    return out;
}

}  // namespace kl::data_log
