/*
 * Turns captured exceptions into text and writes failures and misuse to the error log, each as one
 * line led by a bracketed tag.
 */
#include "platform/engine/SafeCall.h"

#include <cxxabi.h>

#include <typeinfo>

#include "platform/engine/Log.h"
#include "platform/engine/TypeName.h"

namespace engine {

std::string ExceptionText(const std::exception_ptr& error) {
    if (!error) return {};
    try {
        // Rethrowing is the standard way to reach the object behind an exception_ptr.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown failure";
    }
}

std::string ExceptionFullText(const std::exception_ptr& error) {
    if (!error) return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        // typeid on a reference gives the dynamic type, so a derived exception is named by its own
        // class.
        return FullTypeName(typeid(e)) + ": " + e.what();
    } catch (...) {
        // Without a std::exception base the type must come from the C++ ABI, which can give null
        // for foreign exceptions.
        const std::type_info* type = abi::__cxa_current_exception_type();
        return (type ? FullTypeName(*type) : std::string("unknown")) + ": unknown failure";
    }
}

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
