#pragma once
// The two rows of the framework database: an object store entry (key, JSON text) and a preference
// entry, which adds the name of the value's type.

#include <optional>
#include <string>
#include <string_view>

#include "data/KLRecord.h"

namespace kl {

struct KLObjectToDisk {
    std::string id;
    std::string data;
};

struct KLUserPrefs : KLObjectToDisk {
    std::string objectFullNameType;

    // The value kind the type name stands for ("bool", "int", "DateTime", "string"), or none
    // when this build does not know it. The name is only ever read for log text.
    std::optional<std::string_view> GetType() const;
    // "[KLUserPrefs] ({type}) {id}  = {data}"
    std::string ToString() const;
};

template <>
struct KLRecord<KLObjectToDisk> {
    static constexpr std::string_view TABLE = "KLObjectToDisk";
    static constexpr auto COLUMNS =
        std::make_tuple(KLPrimaryKey("id", &KLObjectToDisk::id), KLColumn("data", &KLObjectToDisk::data));
};

template <>
struct KLRecord<KLUserPrefs> {
    static constexpr std::string_view TABLE = "KLUserPrefs";
    static constexpr auto COLUMNS = std::make_tuple(KLPrimaryKey("id", &KLUserPrefs::id), KLColumn("data", &KLUserPrefs::data),
                                                    KLColumn("objectFullNameType", &KLUserPrefs::objectFullNameType));
};

}  // namespace kl
