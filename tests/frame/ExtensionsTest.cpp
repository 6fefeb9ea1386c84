/*
 * Exercises the static helpers that other code leans on: argument guards, text comparison, map
 * lookup, log lines with a source prefix, and path checks. The small types at the top exist to
 * give the type-name lookup different shapes to deal with, and the logging tests then expect those
 * names in square brackets before each message. A log capture collects the lines, and the guards
 * are judged by the parameter name or message in the exception they throw.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "frame/ArgumentException.h"
#include "frame/Extensions.h"
#include "frame/KLException.h"
#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/Ref.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"

using kl::Extensions;

namespace sample {
class PackLoader {
public:
    // The virtual destructor makes the class polymorphic, which lets a run-time type lookup
    // through a base reference find the derived class.
    virtual ~PackLoader() = default;
};
class RemotePackLoader : public PackLoader {};
template <class T>
class Pool {};
struct Named {
    // A type with its own TypeName is reported under that name and not as "Named".
    std::string_view TypeName() const { return "KLAppLifecycleManager"; }
};
}  // namespace sample

namespace {
// In an unnamed namespace, whose qualifier must not show up in the reported name.
class Hidden {};
class PackCardGraphics : public engine::Behaviour {};
}  // namespace

TEST(ExtensionsGuards, ThrowIfNullNamesTheArgument) {
    int value = 1;
    int* none = nullptr;
    std::shared_ptr<int> emptyShared;
    std::function<void()> emptyFunction;
    std::optional<int> emptyOptional;
    EXPECT_NO_THROW(Extensions::ThrowIfNull(&value, "value"));
    try {
        Extensions::ThrowIfNull(none, "fixturesProvider");
        // Reached only if the guard didn't throw. FAIL returns from the test, so a missing
        // exception can't pass unnoticed.
        FAIL();
    } catch (const kl::ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), "fixturesProvider");
    }
    EXPECT_THROW(Extensions::ThrowIfNull(emptyShared, "a"), kl::ArgumentNullException);
    EXPECT_THROW(Extensions::ThrowIfNull(emptyFunction, "b"), kl::ArgumentNullException);
    EXPECT_THROW(Extensions::ThrowIfNull(emptyOptional, "c"), kl::ArgumentNullException);

    // Passes the value through, so it can guard a member initialiser.
    auto owned = std::make_unique<int>(5);
    // A move-only value shows that the guard hands ownership on and makes no copy.
    std::unique_ptr<int> moved = Extensions::ThrowIfNull(std::move(owned), "owned");
    EXPECT_EQ(*moved, 5);
}

TEST(ExtensionsGuards, ThrowIfNullOrEmpty) {
    // An empty string, a null pointer and an empty optional must all end in the same message.
    const char* none = nullptr;
    for (auto call : std::initializer_list<std::function<void()>>{
             [] { Extensions::ThrowIfNullOrEmpty(std::string(), "saveId"); },
             [&] { Extensions::ThrowIfNullOrEmpty(none, "saveId"); },
             [] { Extensions::ThrowIfNullOrEmpty(std::optional<std::string>(), "saveId"); },
         }) {
        try {
            call();
            FAIL();
        } catch (const kl::ArgumentException& e) {
            EXPECT_EQ(e.Message(), "String null or empty: saveId");
        }
    }
    EXPECT_NO_THROW(Extensions::ThrowIfNullOrEmpty("x", "saveId"));
}

TEST(ExtensionsText, OrdinalComparisons) {
    EXPECT_TRUE(Extensions::EqualsOrdinal("abc", "abc"));
    EXPECT_FALSE(Extensions::EqualsOrdinal("abc", "ABC"));
    EXPECT_TRUE(Extensions::EqualsIgnoreCase("Kl_Event", "kl_EVENT"));
    EXPECT_FALSE(Extensions::EqualsIgnoreCase("abc", "abcd"));
}

TEST(ExtensionsText, EnsureRunsTheFactoryOnlyForMissingKeys) {
    std::map<int, std::string> map;
    int calls = 0;
    auto factory = [&] {
        ++calls;
        return std::string("made");
    };
    EXPECT_EQ(Extensions::Ensure(map, 1, factory), "made");
    // Ensure returns a reference to the stored value, so this assignment changes the map entry;
    // the next lookup sees "changed" and the factory isn't run again.
    Extensions::Ensure(map, 1, factory) = "changed";
    EXPECT_EQ(Extensions::Ensure(map, 1, factory), "changed");
    EXPECT_EQ(calls, 1);
}

TEST(ExtensionsLogging, TypeNamesAreSimpleRunTimeNames) {
    sample::RemotePackLoader remote;
    const sample::PackLoader& asBase = remote;
    // The static type is PackLoader, so the expected name can only come from the object itself.
    // Pointers and shared_ptr are looked through to what they point at, and template arguments are
    // cut off, leaving "Pool".
    EXPECT_EQ(Extensions::GetTypeName(asBase), "RemotePackLoader");
    EXPECT_EQ(Extensions::GetTypeName(&asBase), "RemotePackLoader");
    EXPECT_EQ(Extensions::GetTypeName(sample::Pool<std::map<int, int>>()), "Pool");
    EXPECT_EQ(Extensions::GetTypeName(Hidden()), "Hidden");
    EXPECT_EQ(Extensions::GetTypeName(sample::Named()), "KLAppLifecycleManager");
    EXPECT_EQ(Extensions::GetTypeName(std::make_shared<sample::RemotePackLoader>()), "RemotePackLoader");
}

TEST(ExtensionsLogging, LinesCarryTheSourceTypeAndFormatOnlyWithArguments) {
    engine::LogCapture capture;
    sample::RemotePackLoader source;
    // With no arguments the text isn't treated as a format, so literal braces survive.
    Extensions::Log(&source, "loaded {0}");
    Extensions::Log(&source, "loaded {0}", 3);
    // 1.25 with one decimal gives 1.3: the tie goes away from zero, where rounding to even would
    // give 1.2.
    Extensions::LogWarning(source, "slow {0:0.0} s", 1.25);
    Extensions::LogError(source, "failed");
    // This overload puts the status code's name before the message, and the arguments after the
    // text fill its placeholders.
    Extensions::LogError(&source, "could not open {0}", kl::KLStatusCode::ERROR_OPERATION, "pack");
    // The last argument is a colour and not a format value, so {0} stays as written, and the
    // colour doesn't appear in the captured message.
    Extensions::LogColor(source, "colour {0}", "#fff");
    auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0].message, "[RemotePackLoader] loaded {0}");
    EXPECT_EQ(lines[1].message, "[RemotePackLoader] loaded 3");
    EXPECT_EQ(lines[2].message, "[RemotePackLoader] slow 1.3 s");
    EXPECT_EQ(lines[2].type, engine::LogType::Warning);
    EXPECT_EQ(lines[3].message, "[RemotePackLoader] failed");
    EXPECT_EQ(lines[3].type, engine::LogType::Error);
    EXPECT_EQ(lines[4].message, "[RemotePackLoader] Error: ERROR_OPERATION. could not open pack");
    EXPECT_EQ(lines[5].message, "[RemotePackLoader] colour {0}");
    EXPECT_EQ(lines[5].type, engine::LogType::Log);
}

TEST(ExtensionsLogging, EngineObjectsNameThemselvesAndGoneHandlesAreNull) {
    engine::testing::HeadlessEngine h;
    engine::LogCapture capture;
    auto* card = engine::GameObject::Create("Card")->AddComponent<PackCardGraphics>();
    engine::Ref<PackCardGraphics> handle(card);
    Extensions::Log(card, "shown");
    Extensions::Log(handle, "still here");
    // Destroys the object at once, not at the end of the frame. The handle still exists but now
    // counts as null, so logging through it throws and adds no line.
    engine::DestroyImmediate(card->gameObject());
    EXPECT_THROW(Extensions::Log(handle, "gone"), kl::ArgumentNullException);
    EXPECT_EQ(capture.Messages(), (std::vector<std::string>{"[PackCardGraphics] shown", "[PackCardGraphics] still here"}));
}

TEST(ExtensionsLogging, MalformedFormatLogsRawMessageInsteadOfThrowing) {
    engine::LogCapture capture;
    sample::RemotePackLoader source;
    // The JSON braces aren't a valid placeholder, and {3} below asks for a fourth argument when
    // two are given. In both cases the raw text is logged with the arguments listed after it, so a
    // bad format loses no information.
    EXPECT_NO_THROW(Extensions::Log(&source, "json {\"a\":1} got {0}", 42));
    EXPECT_NO_THROW(Extensions::LogError(&source, "missing {3}", "x", 2));
    auto messages = capture.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "[RemotePackLoader] json {\"a\":1} got {0} [args: 42]");
    EXPECT_EQ(messages[1], "[RemotePackLoader] missing {3} [args: x 2]");
}

TEST(ExtensionsLogging, NullSourceIsMisuse) {
    engine::LogCapture capture;
    const sample::PackLoader* none = nullptr;
    try {
        Extensions::Log(none, "never");
        FAIL();
    } catch (const kl::ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), "logSource");
    }
    // The guard runs before anything is written, so a misused call leaves no partial line behind.
    EXPECT_TRUE(capture.Lines().empty());
}

TEST(ExtensionsPaths, ContainmentComparesWholeSegments) {
    struct Case {
        const char* file;
        const char* dir;
        bool under;
    };
    // Paths are resolved before they are compared: "/a/dir/../other/x" becomes "/a/other/x" and is
    // outside, while "/a/dir/./sub/../x" becomes "/a/dir/x" and is inside. A trailing slash on the
    // directory makes no difference.
    const Case cases[] = {
        {"/a/dir/x", "/a/dir", true},
        {"/a/dir/x", "/a/dir/", true},
        {"/a/dir2/x", "/a/dir", false},  // a sibling whose name begins with the directory's
        {"/a/dir/../other/x", "/a/dir", false},
        {"/a/dir/./sub/../x", "/a/dir", true},
        {"/a", "/a/dir", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Extensions::IsUnderDirectory(c.file, c.dir), c.under) << c.file << " in " << c.dir;
}

TEST(ExtensionsPaths, RelativeAndAbsolute) {
    EXPECT_EQ(Extensions::MakeRelativeTo("/data/saves/a/b.json", "/data/saves"), "a/b.json");
    EXPECT_EQ(Extensions::MakeRelativeTo("/data/saves/a/b.json", "/data/saves/"), "a/b.json");
    try {
        // "/data/saves2" begins with the text "/data/saves" but is a different folder, so a plain
        // prefix test would wrongly accept it.
        Extensions::MakeRelativeTo("/data/saves2/a", "/data/saves");
        FAIL();
    } catch (const kl::ArgumentException& e) {
        EXPECT_EQ(e.Message(), "File path must be under parent directory to be made relative");
        EXPECT_EQ(e.ParamName(), "originalFilePath");
    }
    EXPECT_EQ(Extensions::EnsureAbsolute("file.txt", "/data/"), "/data/file.txt");
    EXPECT_EQ(Extensions::EnsureAbsolute("/etc/file.txt", "/data"), "/etc/file.txt");
    // The explicit length 5 is needed because the text holds a NUL, at which a plain C string
    // would end. Both the slash and the NUL are removed.
    EXPECT_EQ(Extensions::RemoveInvalidFileNameCharacters(std::string_view("a/b\0c", 5)), "abc");
}

TEST(ExtensionsPaths, SafeRelativePathsFromOutside) {
    // Dots inside a name are fine, so "a..b" passes; only a segment that is exactly ".." or "." is
    // refused.
    for (const char* ok : {"pack.json", "packs/a/b.bundle", "a..b/c"}) EXPECT_TRUE(Extensions::IsSafeRelativePath(ok)) << ok;
    // Empty segments count as bad too, which rules out "a//b" and the trailing slash in "a/".
    // "a/./b" is refused although it would resolve to a place inside the folder.
    for (const char* bad : {"", "/etc/passwd", "../x", "a/../../x", "a//b", "a/./b", "a/"}) {
        EXPECT_FALSE(Extensions::IsSafeRelativePath(bad)) << bad;
    }
}
