/*
 * Turns a captured exception into text by rethrowing it and catching it again, since an
 * exception_ptr gives no direct access to what it holds.
 */
#include "platform/async/ExceptionMessage.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace async {
namespace {

std::string Demangle(const char* name) {
    int status = 0;
    // The demangler returns a malloc'ed buffer, hence std::free as the deleter; when it fails, the
    // raw name is returned instead.
    std::unique_ptr<char, void (*)(void*)> text(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return status == 0 && text ? std::string(text.get()) : std::string(name);
}

}  // namespace

std::string ExceptionMessage(const std::exception_ptr& error) {
    if (!error) return {};
    try {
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
        return Demangle(typeid(e).name()) + ": " + e.what();
    } catch (...) {
        // Without a std::exception there is no what(), but the ABI still knows the type: a thrown
        // int gives "int: unknown failure".
        const std::type_info* type = abi::__cxa_current_exception_type();
        return (type ? Demangle(type->name()) : std::string("unknown")) + ": unknown failure";
    }
}

}  // namespace async
