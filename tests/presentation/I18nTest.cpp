// The string table and the label translator.

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/engine/Application.h"
#include "platform/engine/Resources.h"
#include "platform/engine/ui/RectTransform.h"
#include "platform/engine/ui/TextMesh.h"
#include "presentation/DebugUiTestSupport.h"
#include "presentation/KLI18n.h"
#include "presentation/KLI18nTextTranslator.h"

namespace {

using kl::KLI18n;

// Checks how the string table finds its file, what it answers for known and unknown keys, and how
// the translator puts its texts into labels. Each test writes JSON files into the engine's data
// folder, then wakes a table component that reads them in the next frame, so files must exist
// before the table is made. Lookups are static and go through the table that woke last, falling
// back to the key itself.
class StringTable : public debugui_test::EngineFixture {
protected:
    StringTable() {
        resources_ = h().dataFolder() / "Resources";
        streaming_ = h().dataFolder() / "StreamingAssets";
        // Both search folders point into the test's data folder, so the shipped tables stay out of
        // the way until a test asks for them.
        engine::Resources::SetRootFolder(resources_);
        engine::Application::SetStreamingAssetsPath(streaming_.string());
    }

    static void Write(const std::filesystem::path& file, const std::string& text) {
        std::filesystem::create_directories(file.parent_path());
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before a table reads it.
        std::ofstream(file) << text;
    }
    void WriteStrings(const std::string& locale, const std::string& text) {
        Write(resources_ / "Strings" / locale / "Strings.json", text);
    }

    // A table component that wakes now and loads in the next frame.
    KLI18n* MakeTable(const std::string& locale = "en") {
        engine::GameObject* go = engine::GameObject::Create("Strings");
        // The object stays inactive until the locale is set; otherwise the component would wake
        // with its default one.
        go->SetActive(false);
        auto* table = go->AddComponent<KLI18n>();
        table->locale = locale;
        go->SetActive(true);
        h().Step();
        return table;
    }

    std::filesystem::path resources_;
    std::filesystem::path streaming_;
};

TEST_F(StringTable, KnownKeysGiveTheirTextAndOthersComeBackUnchanged) {
    WriteStrings("pt", R"({"album": "Álbum", "count": 3, "nested": {"a": 1}})");
    EXPECT_EQ(KLI18n::GetText("album"), "album");  // no table yet
    KLI18n* table = MakeTable("pt");
    EXPECT_EQ(KLI18n::instance(), table);
    EXPECT_EQ(KLI18n::GetText("album"), "Álbum");
    // Values that are not strings come back as compact JSON text: the number 3 as "3", and the
    // nested object without the space it had in the file.
    EXPECT_EQ(KLI18n::GetText("count"), "3");
    EXPECT_EQ(KLI18n::GetText("nested"), R"({"a":1})");
    EXPECT_EQ(KLI18n::GetText("missing"), "missing");
    EXPECT_EQ(KLI18n::GetText(""), "");
}

TEST_F(StringTable, BadOrMissingFilesLeaveAnEmptyTable) {
    struct Case {
        const char* what;
        const char* contents;  // null: no file
        const char* warning;   // null: none
    };
    // A missing file and broken JSON must each log a warning. An array or a bare text is valid
    // JSON but not an object, so it just gives an empty table.
    for (const Case& c : {Case{"missing", nullptr, "Could not read Strings/en/Strings.json"},
                          Case{"not JSON", "{\"album\": ", "is not valid JSON"}, Case{"an array", R"(["album"])", nullptr},
                          Case{"a text", R"("album")", nullptr}}) {
        // The file and the log of the round before are removed, so neither can satisfy this
        // round's checks.
        std::filesystem::remove_all(resources_);
        if (c.contents != nullptr) WriteStrings("en", c.contents);
        log_.Clear();
        KLI18n* table = MakeTable();
        EXPECT_TRUE(table->strings.empty()) << c.what;
        EXPECT_EQ(KLI18n::GetText("album"), "album") << c.what;
        if (c.warning != nullptr) {
            EXPECT_TRUE(log_.Contains(c.warning)) << c.what;
        }
        EXPECT_FALSE(log_.HasErrors()) << c.what;
        engine::Destroy(table->gameObject());
        h().Step();
    }
}

TEST_F(StringTable, ThePackagedFilesFolderComesBeforeTheResources) {
    WriteStrings("en", R"({"album": "from resources", "home": "Home"})");
    Write(streaming_ / "Strings" / "en" / "Strings.json", R"({"album": "from packaged files"})");
    MakeTable();
    EXPECT_EQ(KLI18n::GetText("album"), "from packaged files");
    // The two files are not merged. Once the packaged one is found, "home" is unknown even though
    // the resources have it.
    EXPECT_EQ(KLI18n::GetText("home"), "home");
}

TEST_F(StringTable, ALocaleCannotLeaveTheFolders) {
    Write(h().dataFolder() / "secret" / "Strings.json", R"({"album": "outside"})");
    // Joined to either folder's Strings directory, this locale would climb two levels and reach
    // the file written above. The table must stay empty instead.
    KLI18n* table = MakeTable("../../secret");
    EXPECT_TRUE(table->strings.empty());
    EXPECT_EQ(KLI18n::GetText("album"), "album");
}

TEST_F(StringTable, TheLastToWakeAnswersAndADestroyedTableIsForgotten) {
    WriteStrings("en", R"({"album": "Album"})");
    WriteStrings("pt", R"({"album": "Álbum"})");
    KLI18n* english = MakeTable("en");
    KLI18n* portuguese = MakeTable("pt");
    EXPECT_EQ(KLI18n::GetText("album"), "Álbum");
    engine::Destroy(portuguese->gameObject());
    h().Step();
    // The older table is still alive but does not take over again, so keys come back unchanged.
    EXPECT_EQ(KLI18n::instance(), nullptr);
    EXPECT_EQ(KLI18n::GetText("album"), "album");
    (void)english;
}

TEST_F(StringTable, TheShippedTablesAreObjects) {
    // This undoes the fixture's resource root, so the shipped tables are read. The packaged files
    // folder stays the test's empty one, as it would be searched first.
    engine::Resources::ResetForTests();
    engine::Application::SetStreamingAssetsPath(streaming_.string());
    for (const char* locale : {"en", "pt"}) {
        KLI18n* table = MakeTable(locale);
        EXPECT_FALSE(table->strings.empty()) << locale;
        EXPECT_NE(KLI18n::GetText("loading"), "loading") << locale;
        engine::Destroy(table->gameObject());
        h().Step();
    }
}

TEST_F(StringTable, TheTranslatorReplacesTheKeyEachTimeItIsEnabled) {
    // The second key equals the first one's translation, which makes repeated lookups visible:
    // "album" gives "Album", that gives "Twice", and "Twice" is no key and stays.
    WriteStrings("en", R"({"album": "Album", "Album": "Twice"})");
    MakeTable();
    struct Case {
        bool textMesh;
    };
    for (const Case& c : {Case{false}, Case{true}}) {
        engine::GameObject* go = engine::ui::CreateElement("Label");
        go->SetActive(false);
        engine::Text* text = nullptr;
        engine::TextMesh* mesh = nullptr;
        if (c.textMesh) {
            mesh = go->AddComponent<engine::TextMesh>();
            mesh->SetText("album");
        } else {
            text = go->AddComponent<engine::Text>("album");
        }
        // The flag chooses which kind of label is translated, so it is set while the object is
        // still inactive.
        go->AddComponent<kl::KLI18nTextTranslator>()->textMesh = c.textMesh;
        auto shown = [&] { return c.textMesh ? mesh->text() : text->text(); };
        go->SetActive(true);
        EXPECT_EQ(shown(), "Album") << c.textMesh;
        // Enabled again: the translated text is looked up as a key in its turn.
        go->SetActive(false);
        go->SetActive(true);
        EXPECT_EQ(shown(), "Twice") << c.textMesh;
        go->SetActive(false);
        go->SetActive(true);
        EXPECT_EQ(shown(), "Twice") << c.textMesh;
    }
}

TEST_F(StringTable, ATranslatorWithoutItsLabelDoesNothing) {
    engine::GameObject* go = engine::ui::CreateElement("Label");
    go->AddComponent<engine::Text>("album");
    go->AddComponent<kl::KLI18nTextTranslator>()->textMesh = true;
    EXPECT_EQ(go->GetComponent<engine::Text>()->text(), "album");
    EXPECT_FALSE(log_.HasErrors());
}

}  // namespace
