// The overlay's performance meter and the build-information label.

#include <regex>
#include <string>

#include "frame/ArgumentException.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/Time.h"
#include "platform/engine/ui/RectTransform.h"
#include "presentation/DebugUiTestSupport.h"
#include "presentation/PerformanceDebugUI.h"

namespace {

using kl::BuildInfoUI;
using kl::PerformanceDebugUI;

// Runs the performance meter and the build-information label in a headless engine and reads the
// text they write. Both fixtures build an object while it is inactive, wire it up and then
// activate it, so that no component wakes half configured. The meter's tests choose frame lengths
// and compare the displayed rate and memory text. The label's tests replace the reader of the
// remote value, then check the text written on waking and again when the verbose time runs out.
class PerformanceMeter : public debugui_test::EngineFixture {
protected:
    PerformanceDebugUI* MakeMeter() {
        engine::GameObject* go = engine::ui::CreateElement("Performance");
        go->SetActive(false);
        auto* meter = go->AddComponent<PerformanceDebugUI>();
        meter->FpsText = engine::ui::CreateElement("Fps", go->transform())->AddComponent<engine::Text>();
        meter->MemoryText = engine::ui::CreateElement("Memory", go->transform())->AddComponent<engine::Text>();
        go->SetActive(true);
        return meter;
    }
};

TEST_F(PerformanceMeter, StartsAtZeroRisesFastAndSettlesOnTheFrameRate) {
    PerformanceDebugUI* meter = MakeMeter();
    h().Step();  // the first frame has no elapsed time: no infinite rate
    EXPECT_EQ(meter->FpsText->text(), "0 fps (0.0 ms)");
    EXPECT_EQ(meter->MemoryText->text(), "0.0 Mb");
    h().Step(1, 1.0 / 60.0);
    // The smoothed frame time starts at 0 and one frame moves it a tenth of the way: 16.67 ms
    // gives 1.67 ms, shown as 1.7 ms and 600 fps. The displayed rate therefore starts too high and
    // falls towards the real one.
    EXPECT_EQ(meter->FpsText->text(), "600 fps (1.7 ms)");
    h().Step(600, 1.0 / 60.0);
    EXPECT_EQ(meter->FpsText->text(), "60 fps (16.7 ms)");
    // The amount of memory differs between machines and runs, so only the format is checked, and
    // below that the text has moved off its initial zero.
    EXPECT_TRUE(std::regex_match(meter->MemoryText->text(), std::regex("[0-9]+\\.[0-9] Mb"))) << meter->MemoryText->text();
    EXPECT_NE(meter->MemoryText->text(), "0.0 Mb");
}

TEST_F(PerformanceMeter, UsesUnscaledTime) {
    PerformanceDebugUI* meter = MakeMeter();
    // Scaled time now stands still. A meter using it would see no elapsed time and could not
    // settle on 50 fps for frames of 0.02 s.
    engine::Time::SetTimeScale(0);
    h().Step(300, 0.02);
    EXPECT_EQ(meter->FpsText->text(), "50 fps (20.0 ms)");
}

TEST_F(PerformanceMeter, TheMemoryTextWaitsForTheRefreshPeriod) {
    PerformanceDebugUI* meter = MakeMeter();
    h().Step();
    h().Step(19, 0.1);  // 1.9 s
    EXPECT_EQ(meter->MemoryText->text(), "0.0 Mb");
    // Two frames bring the total to 2.1 s. After one, the sum of twenty steps of 0.1 s could fall
    // on either side of the limit.
    h().Step(2, 0.1);  // past 2 s
    EXPECT_NE(meter->MemoryText->text(), "0.0 Mb");
}

TEST_F(PerformanceMeter, MissingLabelsAreRejectedByName) {
    struct Case {
        bool fps;
        bool memory;
        const char* name;
    };
    // With both labels missing the memory label is the one reported, so it is checked first.
    for (const Case& c : {Case{true, false, "MemoryText"}, Case{false, true, "FpsText"}, Case{false, false, "MemoryText"}}) {
        engine::GameObject* go = engine::ui::CreateElement("Performance");
        auto* meter = go->AddComponent<PerformanceDebugUI>();
        if (c.fps) meter->FpsText = engine::ui::CreateElement("Fps", go->transform())->AddComponent<engine::Text>();
        if (c.memory) meter->MemoryText = engine::ui::CreateElement("Memory", go->transform())->AddComponent<engine::Text>();
        try {
            // Called by hand so that the exception reaches this test. The object is destroyed at
            // once afterwards, before a frame could start the component again.
            meter->Start();
            ADD_FAILURE() << c.name << " was not rejected";
        } catch (const kl::ArgumentNullException& e) {
            EXPECT_EQ(e.ParamName(), c.name);
        }
        engine::DestroyImmediate(go);
    }
}

class BuildInfoLabel : public debugui_test::EngineFixture {
protected:
    BuildInfoLabel() { debugui_test::UseConfig(); }

    // A label (on a new root, or under `parent`) that wakes now.
    BuildInfoUI* MakeLabel(engine::Transform* parent = nullptr, float timeout = 5.f) {
        engine::GameObject* go = engine::ui::CreateElement("BuildInfo", parent);
        go->SetActive(false);
        go->AddComponent<engine::Text>();
        auto* label = go->AddComponent<BuildInfoUI>();
        // Set while the object is inactive, so the label cannot wake with another timeout.
        label->VerboseTimeout = timeout;
        go->SetActive(true);
        return label;
    }
};

TEST_F(BuildInfoLabel, ShowsTheBuildStringAndTheRemoteValueOnceThereIsARemoteConfiguration) {
    struct Case {
        std::optional<std::string> remote;
        std::string expected;
    };
    // No value and an empty value are different: without a value even the build string is left
    // out, while an empty one gives the build string and the separator.
    for (const Case& c : {Case{std::nullopt, ""}, Case{"from the server", "Sticker Album 9.9.9 (test) | from the server"},
                          Case{"", "Sticker Album 9.9.9 (test) | "}}) {
        std::string askedKey;
        BuildInfoUI::SetRemoteValueReader([&](const std::string& key) {
            askedKey = key;
            return c.remote;
        });
        EXPECT_EQ(BuildInfoUI::GetVersionText(), c.expected);
        EXPECT_EQ(askedKey, "remoteStringTeste");
        EXPECT_EQ(MakeLabel()->text()->text(), c.expected);
    }
}

TEST_F(BuildInfoLabel, WithoutTheRemoteModuleTheDefaultReaderGivesAnEmptyLabel) {
    ASSERT_EQ(kl::KLApp::RemoteConfig(), nullptr);
    EXPECT_EQ(BuildInfoUI::GetVersionText(), "");
}

TEST_F(BuildInfoLabel, IsWrittenAgainWhenTheVerboseTimeEnds) {
    // The reader returns whatever this variable holds at the time, so assigning it later acts like
    // a value that arrives after the label has woken.
    std::optional<std::string> remote;
    BuildInfoUI::SetRemoteValueReader([&](const std::string&) { return remote; });
    BuildInfoUI* label = MakeLabel();
    h().Step();
    EXPECT_TRUE(label->VerboseMode);
    EXPECT_EQ(label->text()->text(), "");
    remote = "fetched";
    h().Step(40, 0.1);  // 4 s
    EXPECT_EQ(label->text()->text(), "");
    // This brings the total to about 5.5 s, past the 5 s timeout. At 4 s the new value was still
    // not shown, so the label does not poll for it.
    h().Step(15, 0.1);
    EXPECT_FALSE(label->VerboseMode);
    EXPECT_EQ(label->text()->text(), "Sticker Album 9.9.9 (test) | fetched");
    // Its timer has fired: destroying the label has nothing to stop and nothing to complain of.
    engine::Destroy(label->gameObject());
    h().Step();
    EXPECT_FALSE(log_.HasErrors());
}

TEST_F(BuildInfoLabel, ALabelDestroyedBeforeTheVerboseTimeEndsIsLeftAlone) {
    int reads = 0;
    BuildInfoUI::SetRemoteValueReader([&](const std::string&) {
        ++reads;
        return std::optional<std::string>("value");
    });
    BuildInfoUI* label = MakeLabel();
    h().Step();
    engine::Destroy(label->gameObject());
    h().Step();
    // Reads made on waking are left out by taking the count after destruction. The 8 s that follow
    // would include the timer's read if it were still running.
    const int before = reads;
    h().Step(80, 0.1);
    EXPECT_EQ(reads, before);
    EXPECT_FALSE(log_.HasErrors());
}

TEST_F(BuildInfoLabel, KeepsItsRootAcrossSceneLoads) {
    engine::SceneManager::AddToBuild("Assets/Scenes/Next.moxel", [] { engine::GameObject::Create("NextMarker"); });
    BuildInfoUI* atRoot = MakeLabel();
    engine::GameObject* holder = engine::ui::CreateElement("Holder");
    // This label sits two levels below Holder, so Holder's survival shows that the whole root is
    // kept and not just the label.
    BuildInfoUI* nested = MakeLabel(engine::ui::CreateElement("Row", holder->transform())->transform());
    engine::Ref<BuildInfoUI> rootLabel(atRoot), nestedLabel(nested);
    engine::Ref<engine::GameObject> holderRef(holder);
    h().Step();
    engine::SceneManager::LoadScene("Assets/Scenes/Next.moxel");
    h().Step(2);
    // Without proof that the new scene was built, the survival checks below would mean nothing.
    ASSERT_NE(engine::GameObject::Find("NextMarker"), nullptr);
    EXPECT_TRUE(rootLabel);
    EXPECT_TRUE(nestedLabel);
    EXPECT_TRUE(holderRef);
}

TEST_F(BuildInfoLabel, ALabelWithoutTextIsRejected) {
    engine::GameObject* go = engine::ui::CreateElement("BuildInfo");
    go->SetActive(false);
    auto* label = go->AddComponent<BuildInfoUI>();
    try {
        // The object stays inactive, so waking happens only through this call and the exception
        // can be caught here.
        label->Awake();
        ADD_FAILURE() << "not rejected";
    } catch (const kl::ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), "text");
    }
}

}  // namespace
