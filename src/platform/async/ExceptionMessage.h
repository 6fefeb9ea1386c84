#pragma once
// Text of a captured failure, for log lines and composed messages.

#include <exception>
#include <string>

namespace async {

// what() of a std::exception, "unknown failure" for anything else, "" for a null pointer.
std::string ExceptionMessage(const std::exception_ptr& error);

// The failure's type name (demangled, namespaces kept) followed by ": " and its message, as a
// "full text" of the failure; "" for a null pointer.
std::string ExceptionFullText(const std::exception_ptr& error);

}  // namespace async
