#pragma once
// Log lines written on behalf of an object of this folder: "[{source}] {message}", the framework's
// per-object form, where source is the simple name of the object's type.

#include <string>
#include <string_view>

namespace kl::data_log {

void Info(std::string_view source, std::string_view message);
void Warning(std::string_view source, std::string_view message);
void Error(std::string_view source, std::string_view message);

}  // namespace kl::data_log
