#pragma once
// The localized string table: "Strings/<locale>/Strings.json", a JSON object of key -> text,
// read once when the component starts. The packaged-files folder is searched first, then the
// resources folder (assets/Resources/Strings/<locale>/Strings.json ships with the game).
//
//   KLI18n::GetText("album_title");   // the text, or the key itself when it is not known
//
// The last component to wake answers GetText; none (or a missing key) gives the key back. A
// file that cannot be read or parsed, or is not a JSON object, is logged and leaves the table
// empty. The read is a plain synchronous file read. Main thread only.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/engine/GameObject.h"

namespace kl {

class KLI18n : public engine::Behaviour {
public:
    static constexpr const char* STRINGS_FOLDER = "Strings/";
    static constexpr const char* STRINGS_FILE = "Strings.json";

    // The locale folder's name.
    std::string locale = "en";
    std::map<std::string, std::string, std::less<>> strings;

    // The component that woke last and is not destroyed, or null.
    static KLI18n* instance();
    static std::string GetText(std::string_view key);

    void LoadStrings();
    // The packaged file folder + fileName: from the packaged-files folder, else the resources
    // folder; nothing when neither has it (or the path leaves them).
    static std::optional<std::string> ReadTextFromStreamingAssets(std::string_view folder, std::string_view fileName);

    void Awake() override;
    void Start() override;
    void OnDestroy() override;
};

}  // namespace kl
