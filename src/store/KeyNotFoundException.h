#pragma once
// Failures of the store's look-ups: a credit or product name that is not there, and an object of
// another class than the operation needs.

#include <stdexcept>
#include <string>

namespace kl {

class KeyNotFoundException : public std::out_of_range {
public:
    explicit KeyNotFoundException(const std::string& key)
        : std::out_of_range("The given key '" + key + "' was not present in the dictionary."), key_(key) {}
    const std::string& Key() const noexcept { return key_; }

private:
    std::string key_;
};

class InvalidCastException : public std::logic_error {
public:
    explicit InvalidCastException(const std::string& message) : std::logic_error(message) {}
};

}  // namespace kl
