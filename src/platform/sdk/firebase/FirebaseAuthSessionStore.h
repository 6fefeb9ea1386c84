#pragma once
// Keeps the signed-in identity session of one app across launches: the user id, the anonymous
// flag and the refresh credential. The credential is a secret: it lives in its own owner-only
// file ("identity/<app>.session" under the persistent data folder, folder 0700, file 0600),
// never in the framework's database (that file travels in save archives and the cloud), and is
// never logged. Writes go through a temporary file and a rename.

#include <filesystem>
#include <optional>
#include <string>

namespace firebase::auth {

struct StoredSession {
    std::string uid;
    std::string refreshToken;
    bool isAnonymous = false;
};

class FirebaseAuthSessionStore {
public:
    // appName is any text; it is reduced to a safe file name.
    explicit FirebaseAuthSessionStore(const std::string& appName);

    // The path under the data folder as it is now (tests change the folder between engines).
    std::filesystem::path FilePath() const;

    // nullopt when nothing is stored or the file is unreadable (then it is removed).
    std::optional<StoredSession> Load() const;
    // False when the session could not be written; the old file is then left as it was.
    bool Save(const StoredSession& session) const;
    void Clear() const;

    // "" -> "default"; anything outside letters, digits, '_' and '-' becomes '_'.
    static std::string SafeFileName(const std::string& appName);

private:
    std::string fileName_;
};

}  // namespace firebase::auth
