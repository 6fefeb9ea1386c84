/*
 * Checks how a clash between a local and a remote save is put to the player and answered, and then
 * the names and parameters of the cloud save events. A call to RequestSolution fires the solver's
 * two events and returns a pending promise, which a later selection or Cancel settles. The view
 * test wires those same events to the view and its popup, so one request opens the screen and a
 * press of the confirm button carries the choice back to the solver.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "data/CloudSaveAnalytics.h"
#include "data/CloudSaveConflictManualSolver.h"
#include "data/DefaultCloudSaveConfirmConflictPopup.h"
#include "data/DefaultCloudSaveConflictView.h"
#include "data/DefaultCloudSaveResolveConflictPopup.h"
#include "data/SaveFile.h"
#include "frame/ArgumentException.h"
#include "frame/KLException.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Text.h"

namespace {

using kl::CloudSaveConflictManualSolver;
using kl::CloudSaveConflictResult;
using kl::CloudSaveConflictSolution;

// Date, minute and second are fixed, so headers differ by hour and text alone. The single-digit 7
// and 9 show the padding: minutes and seconds print as "07:09", while month and hour get no
// leading zero.
kl::SaveFileHeader HeaderAt(int hour, const std::string& information) {
    kl::SaveFileHeader header;
    header.UtcTimestamp = kl::DateTime::FromFields(2024, 5, 1, hour, 7, 9, 0, kl::DateTimeKind::Utc);
    header.GameInformationText = information;
    return header;
}

class CloudSaveConflict : public ::testing::Test {
protected:
    engine::LogCapture log;
    engine::testing::HeadlessEngine h;
    // Creating a game object needs a running engine, so this initializer has to stay below h:
    // members are built in the order they are declared.
    CloudSaveConflictManualSolver* solver = engine::GameObject::Create("Solver")->AddComponent<CloudSaveConflictManualSolver>();
    kl::SaveFileHeader local = HeaderAt(9, "local");
    kl::SaveFileHeader remote = HeaderAt(21, "remote");
};

TEST_F(CloudSaveConflict, ThePlayersChoiceAnswersTheRequestOnce) {
    int popups = 0;
    std::string shown;
    // Listeners go on before the request because both events fire inside RequestSolution; the
    // results are read below with no frame stepped in between.
    solver->ShowPopupRequested.AddListener([&] { ++popups; });
    solver->ShowSaveInformationRequested.AddListener([&](const kl::ISaveFileHeader& l, const kl::ISaveFileHeader& r) {
        shown = l.GetGameInformationText() + "|" + r.GetGameInformationText();
    });

    auto answer = solver->RequestSolution(local, remote);
    EXPECT_EQ(popups, 1);
    EXPECT_EQ(shown, "local|remote");
    EXPECT_TRUE(answer.IsPending());
    EXPECT_TRUE(log.Contains("[CloudSaveConflictManualSolver] Requesting Solution"));

    std::optional<CloudSaveConflictResult> result;
    answer.Then([&](const CloudSaveConflictResult& r) { result = r; });
    solver->SelectRemote();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->Solution, CloudSaveConflictSolution::Remote);
    EXPECT_TRUE(result->SolutionByUser);

    // A late choice is logged and dropped, and the answer already given stays Remote.
    solver->SelectLocal();
    EXPECT_EQ(log.Count("Cannot resolve the conflict twice."), 1);
    EXPECT_EQ(result->Solution, CloudSaveConflictSolution::Remote);

    // After an answered request a new one simply starts.
    auto next = solver->RequestSolution(local, remote);
    // Cancel counts as an answer: the promise resolves rather than being rejected.
    solver->Cancel();
    EXPECT_TRUE(next.IsResolved());
    EXPECT_FALSE(log.Contains(CloudSaveConflictManualSolver::PREVIOUS_REJECTED));
}

TEST_F(CloudSaveConflict, MisuseIsLoggedAndChangesNothing) {
    solver->SelectLocal();
    EXPECT_EQ(log.Count(std::string("[CloudSaveConflictManualSolver] ") + CloudSaveConflictManualSolver::NOT_REQUESTED), 1);
    EXPECT_STREQ(CloudSaveConflictManualSolver::NOT_REQUESTED,
                 "Promise was not set. Call the 'RequestSolution' method before any action.");

    auto first = solver->RequestSolution(local, remote);
    // The first request is still open, so this one rejects it and takes its place; the selection
    // further down settles the second promise.
    auto second = solver->RequestSolution(local, remote);
    std::string why;
    // The rejection has already happened, yet a handler added late is still called. The error
    // arrives as an exception_ptr and has to be rethrown before its text can be read.
    first.Catch([&](const std::exception_ptr& error) {
        try {
            std::rethrow_exception(error);
        } catch (const kl::KLException& e) {
            why = e.what();
        }
    });
    EXPECT_EQ(why, "Requested another solution. Previous promise is being rejected.");
    solver->SelectLocal();
    EXPECT_TRUE(second.IsResolved());
}

TEST_F(CloudSaveConflict, TheDefaultViewsWalkThePlayerThroughTheChoice) {
    // Built as the scene sets them up.
    auto* viewObject = engine::GameObject::Create("ConflictView");
    auto* view = viewObject->AddComponent<kl::DefaultCloudSaveConflictView>();
    auto* conflictObject = engine::GameObject::Create("ConflictPopup", viewObject->transform());
    auto* conflict = conflictObject->AddComponent<kl::DefaultCloudSaveResolveConflictPopup>();
    conflict->LocalInformation = engine::GameObject::Create("Local", conflictObject->transform())->AddComponent<engine::Text>();
    conflict->RemoteInformation = engine::GameObject::Create("Remote", conflictObject->transform())->AddComponent<engine::Text>();
    auto* confirmObject = engine::GameObject::Create("ConfirmPopup", viewObject->transform());
    auto* confirm = confirmObject->AddComponent<kl::DefaultCloudSaveConfirmConflictPopup>();
    // The slot is filled with "Current" for the local save and "Online" for the remote one.
    confirm->ConfirmDescription = "Restore the {0} save?";
    confirm->ConfirmButton = engine::GameObject::Create("Confirm", confirmObject->transform())->AddComponent<engine::Button>();
    confirm->ConfirmDescriptionText =
        engine::GameObject::Create("Text", confirmObject->transform())->AddComponent<engine::Text>();
    view->Solver = solver;
    view->ConflictPopup = conflict;
    view->ConfirmPopup = confirm;
    // The view starts switched off, so Show, reached through the solver's event, has to switch it
    // on.
    viewObject->SetActive(false);
    solver->ShowPopupRequested.AddListener(view, &kl::DefaultCloudSaveConflictView::Show);
    solver->ShowSaveInformationRequested.AddListener(conflict, &kl::DefaultCloudSaveResolveConflictPopup::ShowInformation);

    auto answer = solver->RequestSolution(local, remote);
    EXPECT_TRUE(viewObject->activeSelf());
    EXPECT_TRUE(conflictObject->activeSelf());
    EXPECT_FALSE(confirmObject->activeSelf());
    // The hours equal the headers' UTC hours, so the headless clock starts with no offset from
    // UTC.
    EXPECT_EQ(conflict->LocalInformation->text(), "5/1/2024 9:07:09 AM");
    EXPECT_EQ(conflict->RemoteInformation->text(), "5/1/2024 9:07:09 PM");

    // Choosing in the view swaps the popups but leaves the promise open, which is why Back can
    // still return to the first question.
    view->SelectLocal();
    EXPECT_FALSE(conflictObject->activeSelf());
    EXPECT_TRUE(confirmObject->activeSelf());
    EXPECT_EQ(confirm->ConfirmDescriptionText->text(), "Restore the Current save?");
    view->Back();
    EXPECT_TRUE(conflictObject->activeSelf());
    EXPECT_FALSE(confirmObject->activeSelf());

    view->SelectRemote();
    EXPECT_EQ(confirm->ConfirmDescriptionText->text(), "Restore the Online save?");
    // Showing again replaced the earlier listeners: one answer, then the view goes away.
    EXPECT_EQ(confirm->ConfirmButton->onClick().listenerCount(), 2);
    std::optional<CloudSaveConflictResult> result;
    answer.Then([&](const CloudSaveConflictResult& r) { result = r; });
    confirm->ConfirmButton->Press();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->Solution, CloudSaveConflictSolution::Remote);
    // Destruction is deferred: the view is marked at the press and gone after the next frame.
    EXPECT_TRUE(viewObject->IsPendingDestroy());
    h.Step();
    EXPECT_EQ(engine::FindObjectOfType<kl::DefaultCloudSaveConflictView>(true), nullptr);
    EXPECT_FALSE(log.Contains("Cannot resolve the conflict twice."));
}

TEST_F(CloudSaveConflict, TimeStampsAreShownInLocalTime) {
    // Three hours behind UTC, 1:07 on May 1 falls on the evening before, 22:07 on April 30. Hours
    // 15 and 3 land on noon and midnight, where the twelve-hour clock must print 12 and not 0.
    h.clock().SetLocalUtcOffset(std::chrono::hours(-3));
    kl::DefaultCloudSaveResolveConflictPopup* popup =
        engine::GameObject::Create("Popup")->AddComponent<kl::DefaultCloudSaveResolveConflictPopup>();
    EXPECT_EQ(popup->SetInformation(HeaderAt(1, "")), "4/30/2024 10:07:09 PM");
    EXPECT_EQ(popup->SetInformation(HeaderAt(15, "")), "5/1/2024 12:07:09 PM");
    EXPECT_EQ(popup->SetInformation(HeaderAt(3, "")), "5/1/2024 12:07:09 AM");
}

TEST(CloudSaveAnalyticsEvents, NamesAndParametersAreTexts) {
    struct Case {
        std::unique_ptr<kl::KLAnalyticsEvent> event;
        std::string name;
        std::vector<std::pair<std::string, std::string>> parameters;
    };
    // Filled with push_back because an initializer list would copy its elements, and a Case owns
    // its event through a unique_ptr, which cannot be copied.
    std::vector<Case> cases;
    cases.push_back({std::make_unique<kl::KLCloudSaveEnableStatus>(false), "kl_cloud_save_enable_status", {{"status", "false"}}});
    // The flag becomes the trigger text: true is "auto", false is "manual".
    cases.push_back({std::make_unique<kl::KLCloudSaveUploadSuccessAnalytics>("id-1", true),
                     "kl_cloud_save",
                     {{"cloud_save_id", "id-1"}, {"trigger", "auto"}}});
    cases.push_back({std::make_unique<kl::KLCloudSaveUploadFailedAnalytics>("down", false),
                     "kl_cloud_save_failed",
                     {{"error", "down"}, {"trigger", "manual"}}});
    cases.push_back(
        {std::make_unique<kl::KLCloudSaveRestoreSuccessAnalytics>("id-2", false, CloudSaveConflictSolution::Remote, true),
         "kl_cloud_restore",
         {{"cloud_save_id", "id-2"}, {"trigger", "manual"}, {"save_chosen", "cloud"}, {"solution_source", "user"}}});
    cases.push_back({std::make_unique<kl::KLCloudSaveRestoreFailedAnalytics>("bad", true),
                     "kl_cloud_restore_failed",
                     {{"error", "bad"}, {"trigger", "auto"}}});
    for (const auto& c : cases) {
        EXPECT_EQ(c.event->EventName(), c.name);
        // Collected as a list of pairs, so the order of the parameters is compared along with
        // their keys and values.
        std::vector<std::pair<std::string, std::string>> got;
        for (const auto& p : c.event->EventParameters()) {
            EXPECT_EQ(p.Type(), kl::ParameterType::STRING) << c.name;
            got.emplace_back(p.Key(), p.StringValue());
        }
        EXPECT_EQ(got, c.parameters) << c.name;
    }
    // A value outside the enum has no text to send, so the constructor itself throws.
    EXPECT_THROW(kl::KLCloudSaveRestoreSuccessAnalytics("x", false, static_cast<CloudSaveConflictSolution>(3), false),
                 kl::ArgumentOutOfRangeException);
}

}  // namespace
