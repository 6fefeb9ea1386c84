#pragma once
// The framework's one JSON serializer and key-to-object store, over the framework database's
// table KLObjectToDisk. One writer and one reader serve the whole program.

#include "data/IKLObjectSerializer.h"
#include "data/KLDBPlayerPrefs.h"

namespace kl {

class KLObjectSerializer : public IKLObjectSerializer {
public:
    // The program's serializer over the framework database, created on first use.
    static KLObjectSerializer& Instance();

    // Over the framework database (LibraryDatabase::Instance).
    KLObjectSerializer();
    explicit KLObjectSerializer(KLDatabaseAccessor database);

    std::string WriteJson(const KLJson& document) override;
    KLJson ReadJson(std::string_view text) override;
    bool SaveText(const std::string& key, const std::string& text) override;
    // One transaction of the framework database.
    bool SaveTexts(const std::vector<std::pair<std::string, std::string>>& entries) override;
    std::optional<std::string> LoadText(const std::string& key) override;

    // The same JSON, indented (for log text).
    template <class T>
    std::string SerializeToPrettyJson(const T& objectToSerialize) {
        return KLJson(objectToSerialize).dump(2);
    }

protected:
    std::string_view LogSource() const override { return "KLObjectSerializer"; }

private:
    KLDatabaseAccessor database_;
};

}  // namespace kl
