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

std::string LastMessage() { return MessageBoxesShown().empty() ? std::string() : MessageBoxesShown().back().Text; }

class DisplayPaths : public DisplayFixture {
protected:
    void Click(HWND control) {
        sim.MouseMove(Centre(display::Shown(control)));
        sim.MouseClick();
    }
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
    WriteEastOpenBasin(bathymetry, tides);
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
    WriteHalfHourOfTide(data);
    RunRecord* run = simulation->FirstRun;
    run->Checked = 1;
    WriteNomfich(simulation, run);

    // Select Runs: Run_1 ticked, the batch run, and its end said.
    const std::string ended = SelectRun1InTheBackground(sim);
    ASSERT_FALSE(ended.empty());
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
