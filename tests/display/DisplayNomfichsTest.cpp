// Create Nomfichs as a user goes through it: Create... with no run ticked
// says so and keeps the dialog open; with Run_1 ticked it writes its list.
#include "DisplayFixture.h"

#include "app/InsertCommands.h"
#include "app/NomfichFiles.h"

#include <wx/generic/msgdlgg.h>
#include <wx/uiaction.h>

namespace tidra::test::display {
// One script of steps works the dialog with real keys and mouse clicks: each step waits until the
// screen shows the effect of the one before, then acts, and the last step ends the message loop.
// What can be seen only in passing is kept in locals and judged after the run.
inline namespace TIDRA_FILE_ID {

using namespace tidra::app;
namespace fs = std::filesystem;

using DisplayNomfichs = DisplayFixture;

TEST_F(DisplayNomfichs, CreateWithNoRunTickedSaysSoAndTheDialogStays) {
    ShowRunOptions([](RunRecord& run) { SetRunFileNames(run, 1); });
    wxUIActionSimulator sim;
    // Looks the tree up anew on each call and gives null when no such dialog is found, so a step
    // can poll it without holding a pointer to a closed window.
    const auto tree = [] {
        HWND dialog = ActiveModal("Create Nomfichs for...");
        return dialog ? dynamic_cast<wxTreeCtrl*>(platform::display::Shown(GetDlgItem(dialog, IDC_CHECK_RUN_TREE)))
                      : nullptr;
    };
    std::string said;
    // Starts at the failing value: only the look at the disk while the box is up can clear it.
    bool writtenUnticked = true;
    Script script;
    script.Steps = {
        {"Create Nomfichs", [this] { return FrameActive(); },
         [] { PostMessage(MainWindow, WM_COMMAND, CMD_CREATE_NOMFICHS, 0); }},
        {"Create... with no run ticked", [&] { return tree() && tree()->IsShownOnScreen(); },
         [&] { sim.Char(WXK_RETURN); }},
        {"the box that says so", [] { return ActiveMessageBox() != nullptr; },
         [&] {
             said = Content(ActiveMessageBox()).Text;
             // Looked up while the box is still open: the same file is written by the later
             // Create... with Run_1 ticked, so afterwards its presence would prove nothing.
             writtenUnticked = fs::exists("Bay/data/Nomfich_1.dat");
             sim.Char(WXK_RETURN);
         }},
        {"the dialog again, Run_1 ticked",
         [&] { return !ActiveMessageBox() && tree() && CheckBoxPoint(tree(), "Run_1"); },
         [&] {
             sim.MouseMove(*CheckBoxPoint(tree(), "Run_1"));
             sim.MouseClick();
         }},
        {"Create...",
         [] {
             HWND dialog = ActiveModal("Create Nomfichs for...");
             HWND checks = dialog ? GetDlgItem(dialog, IDC_CHECK_RUN_TREE) : nullptr;
             return checks && IsTreeItemChecked(checks, CurrentProject->FirstSimulation->FirstRun->CheckItem);
         },
         [&] { sim.Char(WXK_RETURN); }},
        {"written", [this] { return ModalDialogs().empty() && FrameActive(); }, [] { PostQuitMessage(0); }},
    };
    script.Diagnose = [] { return "focused window \"" + FocusedWindowTitle() + "\""; };
    script.Run();
    ASSERT_EQ(script.Next, script.Steps.size());
    EXPECT_EQ(said, NoNomfichTickedText);
    EXPECT_FALSE(writtenUnticked);
    EXPECT_NE(ReadFile("Bay/data/Nomfich_1.dat").find("IN_MODEL"), std::string::npos);
}

}  // namespace
}  // namespace tidra::test::display
