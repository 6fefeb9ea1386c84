#pragma once
// The framework's preference store: small typed values under text keys, each kept as JSON text.
// An implementation supplies the text primitives; the typed operations are written once here.
//
//   prefs.Set("notFirstSession", true);
//   bool notFirst = prefs.Get("notFirstSession", false);
//   kl::DateTime created;
//   if (prefs.TryGet("kl_creation_date", created)) ...
//
// Writes never fail towards the caller (a failure is logged at error level). A stored entry that
// cannot be read as the asked type is logged and read as missing.

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "data/DataLog.h"
#include "data/KLJson.h"
#include "data/KLObjectToDisk.h"
#include "frame/DateTime.h"

namespace kl {

// The empty value of a type: T{}, and for a date-time the smallest one (tick 0 of year 1).
template <class T>
T KLEmptyValue() {
    if constexpr (std::is_same_v<T, DateTime>) {
        return DateTime::MinValue();
    } else {
        return T{};
    }
}

// The type name written beside a preference (log text only).
template <class T>
std::string KLPrefsTypeName() {
    if constexpr (std::is_same_v<T, bool>) {
        return "bool";
    } else if constexpr (std::is_same_v<T, int>) {
        return "int";
    } else if constexpr (std::is_same_v<T, DateTime>) {
        return "DateTime";
    } else if constexpr (std::is_same_v<T, std::string>) {
        return "string";
    } else {
        return typeid(T).name();
    }
}

class IPlayerPrefs {
public:
    virtual ~IPlayerPrefs() = default;

    // --- primitives ---
    // Stores the JSON text with its type name, replacing any earlier value; false when the write
    // failed (already logged).
    virtual bool SetJson(const std::string& id, const std::string& jsonText, const std::string& typeName) = 0;
    // The stored JSON text, or none when the key is missing.
    virtual std::optional<std::string> GetJson(const std::string& id) = 0;
    virtual void DeleteValue(const std::string& id) = 0;
    virtual bool HasKey(const std::string& id) = 0;
    virtual std::vector<KLUserPrefs> GetAllUserPrefs() = 0;

    // --- typed operations ---
    template <class T>
    void Set(const std::string& id, const T& value) {
        std::string text;
        try {
            text = KLJson(value).dump();
        } catch (const std::exception& e) {
            data_log::Error(LogSource(), "Value of " + id + " cannot be written as JSON: " + e.what());
            return;
        }
        SetJson(id, text, KLPrefsTypeName<T>());
    }
    void Set(const std::string& id, const char* value) { Set(id, std::string(value)); }

    // Whether the key exists and its value come from one read (GetJson answers none for a
    // missing key).
    template <class T>
    T Get(const std::string& id, const T& defaultValue) {
        std::optional<T> value = Read<T>(id);
        return value ? std::move(*value) : defaultValue;
    }
    std::string Get(const std::string& id, const char* defaultValue) { return Get(id, std::string(defaultValue)); }

    template <class T>
    bool TryGet(const std::string& id, T& value) {
        std::optional<T> read = Read<T>(id);
        if (!read) {
            value = KLEmptyValue<T>();
            return false;
        }
        value = std::move(*read);
        return true;
    }

protected:
    // The type name that the store's own log lines begin with.
    virtual std::string_view LogSource() const { return "IPlayerPrefs"; }

private:
    template <class T>
    std::optional<T> Read(const std::string& id) {
        std::optional<std::string> text = GetJson(id);
        if (!text) return std::nullopt;
        try {
            return KLJson::parse(*text).get<T>();
        } catch (const std::exception& e) {
            data_log::Error(LogSource(), "Stored value of " + id + " cannot be read as " + KLPrefsTypeName<T>() +
                                             ", taken as missing: " + e.what());
            return std::nullopt;
        }
    }
};

}  // namespace kl
