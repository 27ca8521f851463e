// Delete on the screen: the user confirms with a click on OK (or with Return
// on OK), the run's files go, and what the user kept in the run's folder
// stays and is named in the message box that follows; what a batch runs is
// refused before the question.
#include "DisplayFixture.h"

#include "platform/RunLock.h"

#include <wx/generic/msgdlgg.h>

namespace tidra::test::display {
inline namespace TIDRA_FILE_ID {

using namespace tidra::app;
namespace fs = std::filesystem;

using DisplayDelete = DisplayFixture;

TEST_F(DisplayDelete, WithFilesKeepsTheUsersFilesInTheRunFolderAndSaysSo) {
    // The slot has to name the hydrodynamic file written below, since the series the run asks for
    // are listed in that file.
    ShowRunOptions([](RunRecord& run) { run.Slots[HYDRODYNAMIC].DataFile = Padded("Hydrodynamic_1.dat"); });
    fs::create_directories("Bay/res/Run1");
    WriteFile("Bay/res/Run1/measured_tide.csv", "0,1.2\n");
    // A series the run's hydrodynamic file asks for, and the user's copy of it.
    WriteFile("Bay/data/Hydrodynamic_1.dat",
              "<BeginTimeSerie>\nLOCALIZATION_I : 3\nLOCALIZATION_J : 4\nLOCALIZATION_K : 1\n<EndTimeSerie>\n");
    // The name is made of the cell asked for above: I 3, J 4, K 1 gives 3_4_1.
    WriteFile("Bay/res/Run1/3_4_1.srh", "Time Serie Results File\nLOCALIZATION_I : 3\n");
    // The same content as the run's series under another name, so that neither the extension nor
    // the header can be what decides.
    WriteFile("Bay/res/Run1/Tide gauge.srh", "Time Serie Results File\nLOCALIZATION_I : 3\n");
    WriteFile("Bay/data/Nomfich_1.dat", "IN_MODEL : ..\\data\\Model_1.dat\n");
    wxUIActionSimulator sim;
    std::string said;
    Script script;
    script.Steps = {
        {"Delete", [this] { return FrameActive(); }, [] { PostMessage(MainWindow, WM_COMMAND, CMD_DELETE, 0); }},
        {"OK in Delete Files", [] { return ActiveModal("Delete Files") != nullptr; },
         [&] {
             // The question is a dialog of its own, so the button is looked up when the step acts;
             // the step's last function tells that the click was taken, by no modal dialog being
             // left.
             sim.MouseMove(Centre(platform::display::Shown(GetDlgItem(ActiveModal("Delete Files"), IDOK))));
             sim.MouseClick();
         },
         [] { return ModalDialogs().empty(); }},
        {"the message naming what stays", [] { return ActiveMessageBox() != nullptr; },
         [&] {
             // The text is read before Return closes the box; the checks after the script have
             // only this copy.
             said = Content(ActiveMessageBox()).Text;
             EXPECT_TRUE(platform::display::SaveScreenshot(MainWindow, ArtefactPath("delete-kept.png")));
             sim.Char(WXK_RETURN);
         }},
        {"the box answered", [this] { return !ActiveMessageBox() && FrameActive(); }, [] { PostQuitMessage(0); }},
    };
    script.Diagnose = [] { return "focused window \"" + FocusedWindowTitle() + "\""; };
    script.Run();
    // Next reaches the number of steps once the whole script has run; after a stall the checks
    // below would speak of a half-done deletion.
    ASSERT_EQ(script.Next, script.Steps.size());
    // The names come in one list, capitals first: "Tide gauge.srh" stands before
    // "measured_tide.csv", though the csv was written first.
    EXPECT_NE(said.find("kept in res\\Run1: Tide gauge.srh, measured_tide.csv"), std::string::npos) << said;
    EXPECT_EQ(ReadFile("Bay/res/Run1/measured_tide.csv"), "0,1.2\n");
    EXPECT_TRUE(fs::exists("Bay/res/Run1/Tide gauge.srh"));
    EXPECT_FALSE(fs::exists("Bay/res/Run1/3_4_1.srh"));
    EXPECT_FALSE(fs::exists("Bay/data/Model_1.dat"));
    EXPECT_FALSE(fs::exists("Bay/data/Nomfich_1.dat"));
    // The run leaves the project in memory too, not the disk alone.
    EXPECT_EQ(CurrentProject->FirstSimulation->FirstRun, nullptr);
}

// The question opens with the focus on its default button, Cancel: Return
// there deletes nothing. Tab takes the focus to OK, and Return there deletes.
TEST_F(DisplayDelete, ReturnAnswersWithTheButtonThatHasTheFocus) {
    ShowRunOptions();
    WriteFile("Bay/data/Nomfich_1.dat", "IN_MODEL : ..\\data\\Model_1.dat\n");
    wxUIActionSimulator sim;
    // The id of the button with the focus, or 0 while the question is not up or the focus is
    // elsewhere. 0 can mean "not yet" because IDOK is 1 and IDCANCEL is 2, so the steps can wait
    // for a value other than 0.
    const auto focusedButton = [] {
        HWND dialog = ActiveModal("Delete Files");
        wxWindow* focus = wxWindow::FindFocus();
        if (!dialog || !focus) return 0;
        for (int id : {IDOK, IDCANCEL})
            if (focus == platform::display::Shown(GetDlgItem(dialog, id))) return id;
        return 0;
    };
    int first = 0, second = 0;
    bool keptAfterTheFirst = false;
    Script script;
    script.Steps = {
        {"Delete", [this] { return FrameActive(); }, [] { PostMessage(MainWindow, WM_COMMAND, CMD_DELETE, 0); }},
        {"Return in the question", [&] { return focusedButton() != 0; },
         [&] {
             // Noted before the key is sent, as Return closes the dialog and the focus goes with
             // it.
             first = focusedButton();
             sim.Char(WXK_RETURN);
         }},
        {"Delete again", [this] { return ModalDialogs().empty() && FrameActive(); },
         [&] {
             // This has to be looked at between the two questions: the second one deletes both the
             // file and the run.
             keptAfterTheFirst = fs::exists("Bay/data/Model_1.dat") && CurrentProject->FirstSimulation->FirstRun;
             PostMessage(MainWindow, WM_COMMAND, CMD_DELETE, 0);
         }},
        {"Tab in the question", [&] { return focusedButton() != 0; }, [&] { sim.Char(WXK_TAB); },
         [&] { return focusedButton() == IDOK; }},
        {"Return on OK", [&] { return focusedButton() == IDOK; },
         [&] {
             second = focusedButton();
             sim.Char(WXK_RETURN);
         }},
        {"deleted", [this] { return ModalDialogs().empty() && FrameActive(); }, [] { PostQuitMessage(0); }},
    };
    script.Diagnose = [] { return "focused window \"" + FocusedWindowTitle() + "\""; };
    script.Run();
    ASSERT_EQ(script.Next, script.Steps.size());
    EXPECT_EQ(first, IDCANCEL);
    EXPECT_TRUE(keptAfterTheFirst);
    EXPECT_EQ(second, IDOK);
    EXPECT_FALSE(fs::exists("Bay/data/Model_1.dat"));
    EXPECT_FALSE(fs::exists("Bay/data/Nomfich_1.dat"));
    EXPECT_EQ(CurrentProject->FirstSimulation->FirstRun, nullptr);
    // No file of the user's was put in the run's folder here, so no message about kept files may
    // follow.
    EXPECT_TRUE(MessageBoxesShown().empty());
}

// While a batch with runs of the simulation runs, Delete says so at once and
// does not ask first whether to delete.
TEST_F(DisplayDelete, WhileABatchRunsItRefusesBeforeItAsks) {
    ShowRunOptions();
    fs::create_directories("Bay/exe");
    // The lock object lives to the end of the test, so the batch counts as running during the
    // whole script.
    platform::HeldLock batch = platform::MarkBatchRunning("Bay/exe");
    ASSERT_TRUE(batch.Held());
    wxUIActionSimulator sim;
    bool askedFirst = false;
    std::string said;
    Script script;
    script.Steps = {
        {"Delete", [this] { return FrameActive(); }, [] { PostMessage(MainWindow, WM_COMMAND, CMD_DELETE, 0); }},
        {"the first answer", [] { return ActiveMessageBox() || ActiveModal("Delete Files"); },
         [&] {
             // The step waits for either window, so a question that comes first is recorded and
             // fails the check below instead of leaving the script waiting for a message box.
             askedFirst = ActiveModal("Delete Files") != nullptr;
             if (ActiveMessageBox()) said = Content(ActiveMessageBox()).Text;
             // Escape cancels the question and Return closes the message box, so the script gets
             // to its end both ways and deletes nothing on the way.
             sim.Char(askedFirst ? WXK_ESCAPE : WXK_RETURN);
         }},
        {"nothing more", [this] { return !ActiveMessageBox() && ModalDialogs().empty() && FrameActive(); },
         [] { PostQuitMessage(0); }},
    };
    script.Diagnose = [] { return "focused window \"" + FocusedWindowTitle() + "\""; };
    script.Run();
    ASSERT_EQ(script.Next, script.Steps.size());
    EXPECT_FALSE(askedFirst);
    EXPECT_EQ(said, "A batch with runs of Bay is running: Run_1 is not deleted.\nDelete it once the batch has ended.");
    EXPECT_TRUE(fs::exists("Bay/data/Model_1.dat"));
    EXPECT_NE(CurrentProject->FirstSimulation->FirstRun, nullptr);
}

}  // namespace
}  // namespace tidra::test::display
