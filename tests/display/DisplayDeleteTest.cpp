// Delete on the screen: the user confirms with a click on OK, the run's files
// go, and what the user kept in the run's folder stays and is named in the
// message box that follows.
#include "DisplayFixture.h"

#include <wx/generic/msgdlgg.h>
#include <wx/stattext.h>

namespace tidra::test::display {
inline namespace TIDRA_FILE_ID {

using namespace tidra::app;
namespace fs = std::filesystem;

// The lines a shown window holds in its static texts.
std::string ShownText(wxWindow* window) {
    std::string text;
    std::function<void(wxWindow*)> walk = [&](wxWindow* w) {
        for (wxWindow* child : w->GetChildren()) {
            if (auto* label = dynamic_cast<wxStaticText*>(child))
                text += (text.empty() ? "" : "\n") + label->GetLabel().ToStdString();
            walk(child);
        }
    };
    walk(window);
    return text;
}

using DisplayDelete = DisplayFixture;

TEST_F(DisplayDelete, WithFilesKeepsTheUsersFilesInTheRunFolderAndSaysSo) {
    ShowRunOptions([](RunRecord& run) { run.Slots[HYDRODYNAMIC].DataFile = Padded("Hydrodynamic_1.dat"); });
    fs::create_directories("Bay/res/Run1");
    WriteFile("Bay/res/Run1/measured_tide.csv", "0,1.2\n");
    // A series the run's hydrodynamic file asks for, and the user's copy of it.
    WriteFile("Bay/data/Hydrodynamic_1.dat",
              "<BeginTimeSerie>\nLOCALIZATION_I : 3\nLOCALIZATION_J : 4\nLOCALIZATION_K : 1\n<EndTimeSerie>\n");
    WriteFile("Bay/res/Run1/3_4_1.srh", "Time Serie Results File\nLOCALIZATION_I : 3\n");
    WriteFile("Bay/res/Run1/Tide gauge.srh", "Time Serie Results File\nLOCALIZATION_I : 3\n");
    WriteFile("Bay/data/Nomfich_1.dat", "IN_MODEL : ..\\data\\Model_1.dat\n");
    wxUIActionSimulator sim;
    std::string said;
    Script script;
    script.Steps = {
        {"Delete", [this] { return FrameActive(); }, [] { PostMessage(MainWindow, WM_COMMAND, CMD_DELETE, 0); }},
        {"OK in Delete Files", [] { return ActiveModal("Delete Files") != nullptr; },
         [&] {
             sim.MouseMove(Centre(platform::display::Shown(GetDlgItem(ActiveModal("Delete Files"), IDOK))));
             sim.MouseClick();
         },
         [] { return ModalDialogs().empty(); }},
        {"the message naming what stays", [] { return ActiveMessageBox() != nullptr; },
         [&] {
             said = ShownText(ActiveMessageBox());
             EXPECT_TRUE(platform::display::SaveScreenshot(MainWindow, ArtefactPath("delete-kept.png")));
             sim.Char(WXK_RETURN);
         }},
        {"the box answered", [this] { return !ActiveMessageBox() && FrameActive(); }, [] { PostQuitMessage(0); }},
    };
    script.Diagnose = [] { return "focused window \"" + FocusedWindowTitle() + "\""; };
    script.Run();
    ASSERT_EQ(script.Next, script.Steps.size());
    EXPECT_NE(said.find("kept in res\\Run1: Tide gauge.srh, measured_tide.csv"), std::string::npos) << said;
    EXPECT_EQ(ReadFile("Bay/res/Run1/measured_tide.csv"), "0,1.2\n");
    EXPECT_TRUE(fs::exists("Bay/res/Run1/Tide gauge.srh"));
    EXPECT_FALSE(fs::exists("Bay/res/Run1/3_4_1.srh"));
    EXPECT_FALSE(fs::exists("Bay/data/Model_1.dat"));
    EXPECT_FALSE(fs::exists("Bay/data/Nomfich_1.dat"));
    EXPECT_EQ(CurrentProject->FirstSimulation->FirstRun, nullptr);
}

}  // namespace
}  // namespace tidra::test::display
