#pragma once
// JSON text of whole objects, and a key-to-object store. A type takes part through its to_json /
// from_json pair (see KLJson.h); maps keyed by text are JSON objects, sequences JSON arrays.
//
//   serializer.SerializeAndSave("_KLCreditManager", balances);          // std::map<std::string, double>
//   auto balances = serializer.LoadAndDeserialize<std::map<std::string, double>>("_KLCreditManager");
//
// An implementation supplies the text primitives; the typed operations are written once here and
// always go through the primitives, so a replacement serializer is honoured.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "data/DataLog.h"
#include "data/IPlayerPrefs.h"
#include "data/KLJson.h"
#include "frame/ArgumentException.h"

namespace nlohmann {

// A null pointer is written as null, and null reads back as a null pointer.
template <class T>
struct adl_serializer<std::shared_ptr<T>> {
    template <class BasicJson>
    static void to_json(BasicJson& j, const std::shared_ptr<T>& value) {
        if (value)
            j = *value;
        else
            j = nullptr;
    }
    template <class BasicJson>
    static void from_json(const BasicJson& j, std::shared_ptr<T>& value) {
        if (j.is_null())
            value.reset();
        else
            value = std::make_shared<T>(j.template get<T>());
    }
};

}  // namespace nlohmann

namespace kl {

namespace serializer_detail {
template <class T>
struct IsSharedPtr : std::false_type {};
template <class T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
bool IsNull(const T& value) {
    if constexpr (std::is_pointer_v<T> || IsSharedPtr<T>::value) {
        return value == nullptr;
    } else if constexpr (IsOptional<T>::value) {
        return !value.has_value();
    } else {
        (void)value;
        return false;
    }
}

// What a key never saved reads as: a new value made by the type's default constructor (an empty
// map or list, a record with its initial values); for a shared pointer, a new pointee.
template <class T>
T NewValue() {
    if constexpr (IsSharedPtr<T>::value) {
        using P = typename T::element_type;
        if constexpr (std::is_default_constructible_v<P>)
            return std::make_shared<P>();
        else
            return T{};
    } else {
        return KLEmptyValue<T>();
    }
}
}  // namespace serializer_detail

class IKLObjectSerializer {
public:
    virtual ~IKLObjectSerializer() = default;

    // --- primitives ---
    // Compact JSON text of a document.
    virtual std::string WriteJson(const KLJson& document) = 0;
    // The document of a JSON text; throws the reader's failure (nlohmann::json::parse_error).
    virtual KLJson ReadJson(std::string_view text) = 0;
    // Stores the text under the key, replacing what was there; false when the write failed
    // (already logged).
    virtual bool SaveText(const std::string& key, const std::string& text) = 0;
    // Stores every (key, text) pair in one write, so that a crash keeps all of them or none;
    // false when the write failed (already logged, nothing stored). This default stores them one
    // by one; a store over a database overrides it with one transaction.
    virtual bool SaveTexts(const std::vector<std::pair<std::string, std::string>>& entries) {
        bool saved = true;
        for (const auto& [key, text] : entries) saved = SaveText(key, text) && saved;
        return saved;
    }
    // The text stored under the key, or none.
    virtual std::optional<std::string> LoadText(const std::string& key) = 0;

    // --- typed operations ---
    template <class T>
    std::string SerializeToJson(const T& objectToSerialize) {
        return WriteJson(KLJson(objectToSerialize));
    }

    // Throws the reader's failure when the text is not JSON or not a T.
    template <class T>
    T DeserializeFromJson(std::string_view text) {
        return ReadJson(text).template get<T>();
    }

    // An empty key or a null object is misuse (logged, ArgumentNullException); nothing is written.
    template <class T>
    void SerializeAndSave(const std::string& key, const T& objectToSerialize) {
        if (key.empty()) {
            data_log::Error(LogSource(), "Key cannot be null.");
            throw ArgumentNullException("key");
        }
        if (serializer_detail::IsNull(objectToSerialize)) {
            data_log::Error(LogSource(), "Object to serialize cannot be null.");
            throw ArgumentNullException("objectToSerialize");
        }
        std::string text;
        try {
            text = SerializeToJson(objectToSerialize);
        } catch (const std::exception& e) {
            data_log::Error(LogSource(), "Object under " + key + " cannot be written as JSON: " + e.what());
            return;
        }
        SaveText(key, text);
    }

    // The object saved under the key. Nothing saved, or the text "null": a new empty value of the
    // type. A text that cannot be read as a T is logged and read as nothing saved.
    template <class T>
    T LoadAndDeserialize(const std::string& key) {
        std::optional<std::string> text = LoadText(key);
        if (!text || *text == "null") return serializer_detail::NewValue<T>();
        try {
            return DeserializeFromJson<T>(*text);
        } catch (const std::exception& e) {
            data_log::Error(LogSource(), "Stored object under " + key + " cannot be read, taken as missing: " + e.what());
            return serializer_detail::NewValue<T>();
        }
    }

protected:
    virtual std::string_view LogSource() const { return "IKLObjectSerializer"; }
};

}  // namespace kl
