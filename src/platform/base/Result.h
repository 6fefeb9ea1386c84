#pragma once
// The outcome of a parser, loader or writer: a value, or the text of what went wrong. Contracts
// that throw keep throwing; this is for code whose failures are expected input.

#include <optional>
#include <string>
#include <utility>

namespace base {

// The failure side, so that `return base::Fail("...")` converts to any Result<T>.
struct Failure {
    std::string error;
};

inline Failure Fail(std::string error) { return Failure{std::move(error)}; }

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : value_(std::move(value)) {}                  // NOLINT: implicit by design
    Result(Failure failure) : error_(std::move(failure.error)) {}  // NOLINT

    bool Ok() const { return value_.has_value(); }
    explicit operator bool() const { return Ok(); }

    // Only on success.
    T& Value() & { return *value_; }
    const T& Value() const& { return *value_; }
    T&& Value() && { return std::move(*value_); }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }
    T& operator*() & { return *value_; }
    const T& operator*() const& { return *value_; }

    T ValueOr(T fallback) const& { return value_ ? *value_ : std::move(fallback); }

    // Empty on success.
    const std::string& Error() const { return error_; }

private:
    std::optional<T> value_;
    std::string error_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Failure failure) : ok_(false), error_(std::move(failure.error)) {}  // NOLINT

    bool Ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    const std::string& Error() const { return error_; }

private:
    bool ok_ = true;
    std::string error_;
};

using Status = Result<void>;

}  // namespace base
