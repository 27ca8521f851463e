// A study whose folders and files have letters outside ASCII, set up on the
// screen and run: the simulation's bathymetry and tides are given in the
// SIMULATION dialog's fields, a run is inserted, and Select Runs runs the
// model through the batch file. The paths reach the project file, the
// nomfich file and the model as the file system's bytes (UTF-8).
#include "DisplayFixture.h"

#include "app/NomfichFiles.h"
#include "app/ProjectDialogs.h"
#include "foundation/Text.h"
#include "platform/Services.h"
#include "platform/TextEncoding.h"

#include <wx/generic/msgdlgg.h>
#include <wx/treectrl.h>

#include <cstdlib>
#include <sstream>

namespace tidra::test::display {
inline namespace TIDRA_FILE_ID {

using namespace tidra::app;
namespace display = platform::display;
namespace fs = std::filesystem;

HWND ActiveModal(const std::string& title) {
    auto modal = ModalDialogs();
    if (modal.empty() || WindowText(modal.back()) != title) return nullptr;
    auto* shown = dynamic_cast<wxTopLevelWindow*>(display::Shown(modal.back()));
    return shown && shown->IsShownOnScreen() && shown->IsActive() ? modal.back() : nullptr;
}

bool MessageBoxShown() {
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* box = dynamic_cast<wxGenericMessageDialog*>(w); box && box->IsShownOnScreen() && box->IsActive())
            return true;
    return false;
}
std::string LastMessage() { return MessageBoxesShown().empty() ? std::string() : MessageBoxesShown().back().Text; }

// The screen point of a run's check box in a shown check-box tree.
std::optional<wxPoint> CheckBoxPoint(wxTreeCtrl* tree, const std::string& text) {
    wxTreeItemId item;
    std::function<void(const wxTreeItemId&)> walk = [&](const wxTreeItemId& parent) {
        wxTreeItemIdValue cookie;
        for (wxTreeItemId c = tree->GetFirstChild(parent, cookie); c.IsOk() && !item.IsOk();
             c = tree->GetNextChild(parent, cookie)) {
            if (tree->GetItemText(c).ToStdString() == text) item = c;
            walk(c);
        }
    };
    walk(tree->GetRootItem());
    wxRect r;
    if (!item.IsOk() || !tree->GetBoundingRect(item, r, true)) return std::nullopt;
    for (int x = r.x - 1; x >= 0; --x) {
        int flags = 0;
        if (tree->HitTest(wxPoint(x, r.y + r.height / 2), flags) == item && (flags & wxTREE_HITTEST_ONITEMSTATEICON))
            return tree->ClientToScreen(wxPoint(x - 3, r.y + r.height / 2));
    }
    return std::nullopt;
}

// A basin of 8 x 10 cells of 1000 m open to the east, three layers, half an
// hour of tide at the mouth.
void WriteBasin(const fs::path& bathymetry, const fs::path& tides) {
    std::ostringstream b;
    b << "Basin\n\nILB_IUB    : 1 8\nJLB_JUB    : 1 10\nCOORD_TIP  : 5\nORIGIN     : 0 0\nGRID_ANGLE : 0\n"
         "LATITUDE   : 38.5\nLONGITUDE  : -9.25\n\n<BeginBathymetry>\n";
    for (int i = 1; i <= 8; ++i)
        for (int j = 1; j <= 10; ++j) b << (i == 1 || i == 8 || j == 1 ? -99.0 : 5.0 + 0.25 * j) << "\n";
    b << "<EndBathymetry>\n<BeginXX>\n";
    for (int j = 0; j <= 10; ++j) b << 1000 * j << "\n";
    b << "<EndXX>\n<BeginYY>\n";
    for (int i = 0; i <= 8; ++i) b << 1000 * i << "\n";
    b << "<EndYY>\n";
    WriteFile(bathymetry, b.str());
    WriteFile(tides, "<begingauge>\nNAME : Mouth\nLATITUDE : 38 30 0\nLONGITUDE : -9 -15 0\nGRID_I : 4\n"
                     "GRID_J : 10\nREF_LEVEL : 0\nTIME_REF : 0\nM2 : 0.5 0.0\n<endgauge>\n");
}

class DisplayPaths : public DisplayFixture {
protected:
    void Click(HWND control) {
        sim.MouseMove(Centre(display::Shown(control)));
        sim.MouseClick();
    }
    bool FrameActive() { return Frame() && Frame()->IsShownOnScreen() && Frame()->IsActive(); }
    wxUIActionSimulator sim;
};

TEST_F(DisplayPaths, AStudyWithLettersOutsideAsciiIsSetUpAndRunThroughSelectRuns) {
    unsetenv("TERMINAL");
    setenv("PATH", Dir().c_str(), 1);  // no terminal: the batch runs in the background
    const fs::path projectFolder = Dir() / "\xC3\x89tude \xC3\xBC";
    const fs::path bathymetry = Dir() / "bath dir \xC3\xBC" / "Bathym\xC3\xA9trie 1.dat";
    const fs::path tides = Dir() / "mar\xC3\xA9\x65s" / "Mar\xC3\xA9\x65 1.dat";
    const std::string model = (fs::path(TIDRA_PROGRAM).parent_path().parent_path() / "model" / "tidra_model").string();
    fs::create_directories(projectFolder);
    fs::create_directories(bathymetry.parent_path());
    fs::create_directories(tides.parent_path());
    WriteBasin(bathymetry, tides);
    CurrentProject = new ProjectRecord;
    CurrentProject->PROJECT_NAME = Padded("Baie");
    CurrentProject->ProjectFile = Padded((projectFolder / "Baie.tdp").string());
    CurrentProject->ProjectDirectory = Padded(projectFolder.string());
    CurrentProject->BATCH_FILE = Padded("Tidra.bat");
    ASSERT_TRUE(SetCurrentDirectory(projectFolder.string().c_str()));
    CreateProjectViews(MainWindow);
    ASSERT_TRUE(WaitUntil([&] { return FrameActive(); }));

    // The fields take what the user gives them as wx shows it (a paste).
    const auto field = [](int id) {
        HWND dialog = ActiveModal("Simulation");
        return dialog ? GetDlgItem(dialog, id) : nullptr;
    };
    const auto give = [field](int id, const std::string& text) {
        dynamic_cast<wxTextCtrl*>(display::Shown(field(id)))->SetValue(wxString::FromUTF8(text));
    };
    Script script;
    script.LimitSeconds = 30;
    script.Steps = {
        {"Insert Simulation", [&] { return FrameActive(); },
         [] { PostMessage(MainWindow, WM_COMMAND, CMD_INSERT_SIMULATION, 0); }},
        {"the simulation's files given", [&] { return field(IDC_BATHYMETRY) && display::Shown(field(IDC_BATHYMETRY)); },
         [&] {
             give(IDC_BATHYMETRY, bathymetry.string());
             give(IDC_TIDAL_FILE, tides.string());
             give(IDC_EXECUTABLE, model);
         }},
        {"OK",
         [&] {
             return field(IDC_EXECUTABLE) && WindowText(field(IDC_EXECUTABLE)) == model && field(1103) &&
                    display::Shown(field(1103));
         },
         [&] { Click(field(1103)); }},
        {"Insert Run on the simulation",
         [] { return ModalDialogs().empty() && CurrentProject->FirstSimulation; },
         [] {
             detail::SelectTreeItemByUser(TreeView, CurrentProject->FirstSimulation->TreeItem);
             PostMessage(MainWindow, WM_COMMAND, CMD_INSERT_RUN, 0);
         }},
        {"the model dialog", [] { return ActiveModal("Model Options") != nullptr; }, [&] { sim.Char(WXK_RETURN); }},
        {"the run inserted", [] { return ModalDialogs().empty() && CurrentProject->FirstSimulation->FirstRun; },
         [] { PostQuitMessage(0); }},
    };
    script.Diagnose = [&] {
        return "focused window \"" + FocusedWindowTitle() + "\", last message \"" + LastMessage() + "\", fields \"" +
               (field(IDC_BATHYMETRY) ? WindowText(field(IDC_BATHYMETRY)) : "-") + "\" \"" +
               (field(IDC_EXECUTABLE) ? WindowText(field(IDC_EXECUTABLE)) : "-") + "\"";
    };
    script.Run();
    ASSERT_EQ(script.Next, script.Steps.size());
    SimulationRecord* simulation = CurrentProject->FirstSimulation;
    EXPECT_EQ(simulation->BATHYMETRY, Padded(bathymetry.string()));
    EXPECT_EQ(simulation->TIDAL_FILE, Padded(tides.string()));

    // The run's data: half an hour of tide over the basin.
    const fs::path data = projectFolder / "Simulation_1" / "data";
    WriteFile(data / "Model_1.dat", " Model data file. DO NOT EDIT\nSTART : 2000 1 1 0 0 0\nEND : 2000 1 1 0 30 0\n"
                                    "DT : 60\nHYDRODYNAMIC : 1\nBOTTOM : 1\nSURFACE : 1\nGEOMETRY : 1\n"
                                    "WATERPROPERTIES : 1\nTURBULENCE : 1\n");
    WriteFile(data / "Hydrodynamic_1.dat", "TIDE : 1\nOUTPUT_TIME : 0 600\n");
    WriteFile(data / "Geometry_1.dat", "MINIMUMDEPTH : 0.1\n<begindomain>\nID : 1\nTYPE : SIGMA\nLAYERS : 3\n"
                                       "LAYERTHICKNESS : 0.3333333 0.3333333 0.3333334\nDOMAINDEPTH : -99\n"
                                       "<enddomain>\n");
    RunRecord* run = simulation->FirstRun;
    run->Checked = 1;
    WriteNomfich(simulation, run);

    // Select Runs: Run_1 ticked, the batch run, and its end said.
    std::string ended;
    Script select;
    select.LimitSeconds = 120;
    select.Steps = {
        {"Select Runs", [&] { return FrameActive(); }, [] { PostMessage(MainWindow, WM_COMMAND, CMD_SELECT_RUNS, 0); }},
        {"Run_1 in the tree",
         [&] {
             HWND dialog = ActiveModal("Select Runs To Execute...");
             auto* tree = dialog ? dynamic_cast<wxTreeCtrl*>(display::Shown(GetDlgItem(dialog, IDC_CHECK_RUN_TREE)))
                                 : nullptr;
             return tree && tree->IsShownOnScreen() && CheckBoxPoint(tree, "Run_1");
         },
         [&] {
             HWND dialog = ModalDialogs().back();
             sim.MouseMove(*CheckBoxPoint(dynamic_cast<wxTreeCtrl*>(display::Shown(GetDlgItem(dialog, IDC_CHECK_RUN_TREE))), "Run_1"));
             sim.MouseClick();
         }},
        {"Run_1 ticked",
         [] {
             HWND dialog = ActiveModal("Select Runs To Execute...");
             HWND tree = dialog ? GetDlgItem(dialog, IDC_CHECK_RUN_TREE) : nullptr;
             return tree && IsTreeItemChecked(tree, CurrentProject->FirstSimulation->FirstRun->CheckItem);
         },
         [&] { sim.Char(WXK_RETURN); }},
        {"the question", [] { return MessageBoxShown() && LastMessage() == "Do you want to execute Tidra"; },
         [&] { sim.Char(WXK_RETURN); }},
        {"where the transcript goes",
         [] { return MessageBoxShown() && LastMessage().find("transcript is written") != std::string::npos; },
         [&] { sim.Char(WXK_RETURN); }},
        {"the batch ended",
         [] { return MessageBoxShown() && LastMessage().starts_with("The batch file Tidra.bat has ended"); },
         [&] {
             ended = LastMessage();
             sim.Char(WXK_RETURN);
         }},
        {"the box answered", [&] { return !MessageBoxShown() && ChildProcesses() == 0; }, [] { PostQuitMessage(0); }},
    };
    select.Diagnose = [] { return "focused window \"" + FocusedWindowTitle() + "\", last message \"" + LastMessage() + "\""; };
    select.Run();
    ASSERT_EQ(select.Next, select.Steps.size());
    const std::string transcript = ReadFile(projectFolder / "Tidra.log");
    EXPECT_NE(ended.find("Run_1: exit code 0"), std::string::npos) << ended << "\n" << transcript;
    EXPECT_NE(transcript.find("End of the run"), std::string::npos) << transcript;

    // The project file, the nomfich file and the batch file hold UTF-8, the
    // paths as they are on disk.
    const auto key = [](const std::string& k, const std::string& v) { return CutPad(k, 24) + ": " + v + "\n"; };
    const std::string project = ReadFile(projectFolder / "Baie.tdp");
    EXPECT_TRUE(platform::IsUtf8(project));
    EXPECT_NE(project.find(key("BATHYMETRY", bathymetry.string())), std::string::npos) << project;
    EXPECT_NE(project.find(key("TIDAL_FILE", tides.string())), std::string::npos) << project;
    const std::string nomfich = ReadFile(data / "Nomfich_1.dat");
    EXPECT_NE(nomfich.find(key("IN_BATIM", bathymetry.string())), std::string::npos) << nomfich;
    EXPECT_NE(nomfich.find(key("IN_TIDES", tides.string())), std::string::npos) << nomfich;
    const std::string batch = ReadFile(projectFolder / "Tidra.bat");
    EXPECT_TRUE(platform::IsUtf8(batch));
    EXPECT_NE(batch.find(projectFolder.string() + "\\Simulation_1\\exe"), std::string::npos) << batch;
}

}  // namespace
}  // namespace tidra::test::display
