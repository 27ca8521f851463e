// A run that gives a warning, run through Select Runs in the background: the
// box that says how the batch ended names the run's warnings and the message
// log that holds them. Here the bottom file writes its rugosity with a decimal
// comma (read as 0 and warned). A run that stops is said with why.
#include "DisplayFixture.h"

#include "app/InsertCommands.h"
#include "app/NomfichFiles.h"
#include "foundation/Text.h"
#include "platform/Services.h"

#include <wx/uiaction.h>

#include <algorithm>
#include <functional>

namespace tidra::test::display {
inline namespace TIDRA_FILE_ID {

using namespace tidra::app;
namespace fs = std::filesystem;

class DisplayRunWarnings : public DisplayFixture {
protected:
    void SetUp() override {
        DisplayFixture::SetUp();
        ASSERT_TRUE(WaitUntil([this] { return Frame() != nullptr; }));
        // No terminal: the batch runs in the background and its end is said in a box.
        unsetenv("TERMINAL");
        setenv("PATH", Dir().c_str(), 1);
    }
    // Run_1 of the basin's project, its data files as Insert Run writes them
    // with the bottom's line given (and edited further when asked), ticked and
    // with its file-name list, ready for Select Runs.
    void Run1OfTheBasin(const std::string& bottom, const std::function<void()>& edit = {}) {
        HoldProject({{1, 0}});
        SimulationRecord& bay = *CurrentProject->FirstSimulation;
        RunRecord& run = *bay.FirstRun;
        SetRunFileNames(run, 1);
        WriteBasinRun(bay, bottom, "REFERENCE_DENSITY : 1027.00\n");
        if (edit) edit();
        run.Checked = 1;
        bay.EXEC_FILE = Padded(TIDRA_MODEL_PROGRAM);
        CreateProjectViews(MainWindow);
        WriteNomfich(&bay, &run, MainWindow);
    }
    wxUIActionSimulator sim;
};

TEST_F(DisplayRunWarnings, TheEndBoxNamesTheWarningsOfARunWithADecimalComma) {
    // The data files Insert Run writes, but for the comma.
    Run1OfTheBasin("RUGOSITY : 0,0025\n");

    const std::string ended = SelectRun1InTheBackground(sim);
    ASSERT_FALSE(ended.empty());
    const std::string log = (fs::current_path() / "Bay" / "exe" / "Error_and_Messages_1.log").string();
    const std::string transcript = ReadFile("Tidra.log");
    // The comma's warning, and the two of the turbulence file Insert Run
    // writes without MODTURB and MODVISH (the model takes them constant).
    EXPECT_NE(ended.find("\nRun_1: exit code 0, 3 warnings, in " + log + "\n"), std::string::npos)
        << ended << "\n" << transcript;
    EXPECT_NE(ReadFile(log).find("keyword RUGOSITY : 0,0025 is read as 0"), std::string::npos) << ReadFile(log);
}

// A run the model stops: the end box says why beside the exit code, with the
// stop's last lines from the console (here a time step that does not divide
// the run, written by hand past the model editor's check).
TEST_F(DisplayRunWarnings, TheEndBoxSaysWhyARunStopped) {
    Run1OfTheBasin("RUGOSITY : 0.0025\n", [] {
        std::string model = ReadFile("Bay/data/Model_1.dat");
        model.replace(model.find("DT : 60"), 7, "DT : 7");
        WriteFile("Bay/data/Model_1.dat", model);
    });

    const std::string ended = SelectRun1InTheBackground(sim);
    ASSERT_FALSE(ended.empty());
    const std::string transcript = ReadFile("Tidra.log");
    const auto at = ended.find("\nRun_1: exit code 1: ");
    ASSERT_NE(at, std::string::npos) << ended << "\n" << transcript;
    const std::string why = ended.substr(at + 21, ended.find('\n', at + 1) - at - 21);
    EXPECT_NE(why.find("DT"), std::string::npos) << why;
    // Its text ends with the console's last line before the runner's.
    const std::vector<std::string> lines = SplitLines(transcript);
    const auto end = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("' ended with exit code 1.") != std::string::npos;
    });
    ASSERT_TRUE(end != lines.end() && end != lines.begin()) << transcript;
    const std::string last = Trim(*(end - 1));
    ASSERT_FALSE(last.empty()) << transcript;
    EXPECT_EQ(why.substr(why.size() - std::min(why.size(), last.size())), last) << why << "\n" << transcript;
}

// A time series in a layer the geometry does not have (9 of 3), as the
// model stops for it: the box gives the model's cause with the point, not its
// stop code and the last value read. The batch file lies in a folder whose
// name is longer than the screen is wide: the box breaks the line that names
// its transcript and stays on the screen.
TEST_F(DisplayRunWarnings, TheEndBoxGivesTheCauseOfTheStopOnTheScreen) {
    const std::string folder =
        "Études de la baie — les séries de marée du port, de la digue et de l'estuaire, "
        "avec les essais de la couche neuf et les points sur la terre ferme que le modèle refuse";
    Run1OfTheBasin("RUGOSITY : 0.0025\n", [&] {
        WriteFile("Bay/data/Hydrodynamic_1.dat", "TIDE : 1\nOUTPUT_TIME : 0 600\nTIME_SERIE : 1\nDT_OUTPUT_TIME : 600\n"
                                                 "<BeginTimeSerie>\nLOCALIZATION_I : 4\nLOCALIZATION_J : 5\n"
                                                 "LOCALIZATION_K : 9\n<EndTimeSerie>\n");
        fs::create_directories(fs::path(folder));
        CurrentProject->BATCH_FILE = Padded(folder + "/Tidra.bat");
    });

    std::string shown;
    bool whole = false;
    const std::string ended = SelectRun1InTheBackground(sim, 120, [&] {
        shown = Content(ActiveMessageBox()).Text;
        whole = !Content(ActiveMessageBox()).Cut;
        EXPECT_TRUE(platform::display::SaveScreenshot(MainWindow, ArtefactPath("end-box-cause.png")));
    });
    ASSERT_FALSE(ended.empty());
    const std::string transcript = ReadFile(fs::path(folder + "/Tidra.log"));
    const auto at = ended.find("\nRun_1: exit code 1: ");
    ASSERT_NE(at, std::string::npos) << ended << "\n" << transcript;
    const std::string why = ended.substr(at + 21, ended.find('\n', at + 1) - at - 21);
    EXPECT_NE(ended.find("\nIts transcript is " + (fs::current_path() / fs::path(folder)).string() + "/Tidra.log."),
              std::string::npos)
        << ended;
    EXPECT_EQ(why, "The following point contains a time serie, meanwhile it is outside the domain: I = 4, J = 5, "
                   "K = 9. Please review the data files")
        << transcript;
    EXPECT_TRUE(whole) << shown;
    // All of it is shown, its lines broken.
    EXPECT_EQ(WithoutBlanks(shown), WithoutBlanks(ended)) << shown;
}

}  // namespace
}  // namespace tidra::test::display
