#pragma once
// The preference store over the framework database's table KLUserPrefs. It holds nothing of its
// own: every call goes to the database.

#include <functional>

#include "data/IPlayerPrefs.h"
#include "data/KLSqliteDatabase.h"

namespace kl {

// Hands out the database that a store works on, at each call.
using KLDatabaseAccessor = std::function<KLSqliteDatabase&()>;

class KLDBPlayerPrefs : public IPlayerPrefs {
public:
    // Over the framework database (LibraryDatabase::Instance).
    KLDBPlayerPrefs();
    explicit KLDBPlayerPrefs(KLDatabaseAccessor database);

    bool SetJson(const std::string& id, const std::string& jsonText, const std::string& typeName) override;
    std::optional<std::string> GetJson(const std::string& id) override;
    void DeleteValue(const std::string& id) override;
    bool HasKey(const std::string& id) override;
    std::vector<KLUserPrefs> GetAllUserPrefs() override;

protected:
    std::string_view LogSource() const override { return "KLDBPlayerPrefs"; }

private:
    KLDatabaseAccessor database_;
};

}  // namespace kl
