#pragma once
// Helpers every module leans on: argument guards, invariant-culture formatting, per-object logging
// ("[TypeName] message"), ordinal text comparison, get-or-create on maps and path helpers.
//
// Logging never throws on a bad format text: the raw message and its arguments are written instead.
// A null log source is misuse and throws ArgumentNullException("logSource").

#include <concepts>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "frame/ArgumentException.h"
#include "frame/FormatArg.h"
#include "frame/KLException.h"

namespace async {
template <class T>
class Promise;
template <class T>
class SdkTask;
}  // namespace async

namespace kl {

namespace detail {
// Types whose instances can name themselves for logs (engine components do).
template <class T>
concept NamesItsType = requires(const T& value) {
    { value.TypeName() } -> std::convertible_to<std::string_view>;
};
// Smart pointers and engine handles: anything whose get() gives a pointer.
template <class T>
concept PointerLike = !std::is_pointer_v<T> && requires(const T& value) {
    {value.get()};
    requires std::is_pointer_v<decltype(value.get())>;
};
template <class T>
bool IsNullValue(const T& value) {
    if constexpr (std::is_pointer_v<T> || std::is_same_v<T, std::nullptr_t>) {
        return value == nullptr;
    } else if constexpr (requires { value.has_value(); }) {
        return !value.has_value();
    } else if constexpr (requires { value == nullptr; }) {
        return value == nullptr;
    } else if constexpr (requires { static_cast<bool>(value); }) {
        return !static_cast<bool>(value);
    } else {
        static_assert(sizeof(T) == 0, "ThrowIfNull needs a type that can be null");
        return false;
    }
}
}  // namespace detail

class Extensions {
public:
    // ---- argument guards ----

    // Throws ArgumentNullException(argumentName) when the value is null (pointer, smart pointer,
    // std::function, optional, engine handle). Returns the value so it can guard a member's initialiser.
    template <class T>
    static T&& ThrowIfNull(T&& value, std::string_view argumentName) {
        if (detail::IsNullValue(value)) throw ArgumentNullException(std::string(argumentName));
        return std::forward<T>(value);
    }

    // Throws ArgumentException("String null or empty: " + name) for a null or empty text.
    static void ThrowIfNullOrEmpty(std::string_view text, std::string_view argumentName);
    static void ThrowIfNullOrEmpty(const std::string& text, std::string_view argumentName);
    static void ThrowIfNullOrEmpty(const char* text, std::string_view argumentName);
    static void ThrowIfNullOrEmpty(const std::optional<std::string>& text, std::string_view argumentName);

    // ---- invariant-culture composite format: "{0}", "{1,-8:0.00}", "{{" and "}}" ----

    // Throws FormatException for a malformed text or an index beyond the arguments.
    template <class... A>
    static std::string FormatInvariant(std::string_view format, const A&... args) {
        const FormatArg list[] = {FormatArg(args)..., FormatArg(nullptr)};
        return FormatInvariantArgs(format, std::span<const FormatArg>(list, sizeof...(A)));
    }
    static std::string FormatInvariantArgs(std::string_view format, std::span<const FormatArg> args);

    template <class... A>
    static std::string& AppendFormatInvariant(std::string& builder, std::string_view format, const A&... args) {
        builder += FormatInvariant(format, args...);
        return builder;
    }

    static void Clear(std::string& builder) { builder.clear(); }

    // Code-unit equality, and the same ignoring ASCII case.
    static bool EqualsOrdinal(std::string_view a, std::string_view b) { return a == b; }
    static bool EqualsIgnoreCase(std::string_view a, std::string_view b);

    // The key's value; when the key is missing the factory runs once and its result is stored.
    template <class Map, class Key, class Factory>
    static auto& Ensure(Map& map, const Key& key, Factory&& factory) {
        auto found = map.find(key);
        if (found != map.end()) return found->second;
        return map.emplace(key, std::forward<Factory>(factory)()).first->second;
    }

    // ---- per-object logging ----

    // The message, formatted only when arguments are given; a bad format gives the raw message
    // followed by the arguments, never a failure.
    static std::string GetFormattedMessage(std::string_view message, std::span<const FormatArg> args);

    template <class S, class... A>
    static void Log(const S& source, std::string_view message, const A&... args) {
        std::string name = SourceName(source);
        const FormatArg list[] = {FormatArg(args)..., FormatArg(nullptr)};
        WriteInfo(name, GetFormattedMessage(message, std::span<const FormatArg>(list, sizeof...(A))));
    }

    template <class S, class... A>
    static void LogWarning(const S& source, std::string_view message, const A&... args) {
        std::string name = SourceName(source);
        const FormatArg list[] = {FormatArg(args)..., FormatArg(nullptr)};
        WriteWarning(name, GetFormattedMessage(message, std::span<const FormatArg>(list, sizeof...(A))));
    }

    template <class S, class... A>
    requires(sizeof...(A) == 0 || !std::is_same_v<std::remove_cvref_t<std::tuple_element_t<0, std::tuple<A..., int>>>,
                                                  KLStatusCode>) static void LogError(const S& source, std::string_view message,
                                                                                      const A&... args) {
        std::string name = SourceName(source);
        const FormatArg list[] = {FormatArg(args)..., FormatArg(nullptr)};
        WriteError(name, GetFormattedMessage(message, std::span<const FormatArg>(list, sizeof...(A))));
    }

    // "[Type] Error: CODE. message"
    template <class S, class... A>
    static void LogError(const S& source, std::string_view message, KLStatusCode code, const A&... args) {
        std::string name = SourceName(source);
        const FormatArg list[] = {FormatArg(args)..., FormatArg(nullptr)};
        WriteCodedError(name, code, GetFormattedMessage(message, std::span<const FormatArg>(list, sizeof...(A))));
    }

    // The message is never formatted here.
    template <class S>
    static void LogColor(const S& source, std::string_view message, std::string_view colour) {
        WriteColor(SourceName(source), message, colour);
    }

    // The simple name of the value's run-time type: no namespace, no template arguments.
    template <class S>
    static std::string GetTypeName(const S& source) {
        if constexpr (std::is_pointer_v<S>) {
            if (source == nullptr) throw ArgumentNullException("logSource");
            return GetTypeName(*source);
        } else if constexpr (detail::PointerLike<S>) {
            return GetTypeName(source.get());
        } else if constexpr (detail::NamesItsType<S>) {
            return std::string(source.TypeName());
        } else {
            return SimpleTypeName(typeid(source));
        }
    }

    // A demangled type name reduced to its last component: "kl::Foo<int>" gives "Foo".
    static std::string SimpleTypeName(const std::type_info& type);

    // ---- failures and promises (defined in frame/ExtensionsPromise.h) ----

    // A promise settled when the platform task ends: resolved with its result, rejected with
    // KLException(OPERATION_CANCELLED) when cancelled, with the task's first failure itself when
    // it faulted (the others are logged). It settles on the thread that ended the task, as a rule
    // a worker: handlers that touch module or engine state hand their work to the main thread.
    template <class T>
    static async::Promise<T> ToPromise(const async::SdkTask<T>& task, std::string_view taskDescription = {});

    // Rejects the promise with KLException(message, ERROR_OPERATION); a null or already settled
    // promise is left alone.
    template <class T>
    static void Reject(const async::Promise<T>& promise, std::string_view errorMessage);

    // ---- paths (the separator is '/') ----

    // True when the file, made absolute against the current folder and normalised, lies inside the
    // directory: compared segment by segment, so "/a/dir2/x" is not under "/a/dir".
    static bool IsUnderDirectory(std::string_view filePath, std::string_view directoryPath);
    // The file's path below the parent, without a leading separator. Throws ArgumentException
    // ("File path must be under parent directory to be made relative", "originalFilePath").
    static std::string MakeRelativeTo(std::string_view filePath, std::string_view parentDirectory);
    // A rooted path unchanged; another one joined to the parent (trailing separators removed).
    static std::string EnsureAbsolute(std::string_view path, std::string_view parentDirectory);
    // The name without the characters a file name may not hold ('/' and NUL here).
    static std::string RemoveInvalidFileNameCharacters(std::string_view fileName);
    // True for a relative path of plain segments: not rooted, no "..", no empty segment; the
    // check for names that come from outside (server-named packs, archive entries).
    static bool IsSafeRelativePath(std::string_view path);

private:
    template <class S>
    static std::string SourceName(const S& source) {
        return GetTypeName(source);
    }

    static void WriteInfo(const std::string& name, const std::string& message);
    static void WriteWarning(const std::string& name, const std::string& message);
    static void WriteError(const std::string& name, const std::string& message);
    static void WriteCodedError(const std::string& name, KLStatusCode code, const std::string& message);
    static void WriteColor(const std::string& name, std::string_view message, std::string_view colour);
};

}  // namespace kl
