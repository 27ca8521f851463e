// A run that gives a warning, run through Select Runs in the background: the
// box that says how the batch ended names the run's warnings and the message
// log that holds them. Here the bottom file writes its rugosity with a decimal
// comma (read as 0 and warned).
#include "DisplayFixture.h"

#include "app/InsertCommands.h"
#include "app/NomfichFiles.h"
#include "foundation/Text.h"
#include "platform/Services.h"

#include <wx/uiaction.h>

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
    wxUIActionSimulator sim;
};

TEST_F(DisplayRunWarnings, TheEndBoxNamesTheWarningsOfARunWithADecimalComma) {
    HoldProject({{1, 0}});
    SimulationRecord& bay = *CurrentProject->FirstSimulation;
    RunRecord& run = *bay.FirstRun;
    SetRunFileNames(run, 1);
    // The data files Insert Run writes, but for the comma.
    WriteBasinRun(bay, "RUGOSITY : 0,0025\n", "REFERENCE_DENSITY : 1027.00\n");
    run.Checked = 1;
    bay.EXEC_FILE = Padded(TIDRA_MODEL_PROGRAM);
    CreateProjectViews(MainWindow);
    WriteNomfich(&bay, &run, MainWindow);

    const std::string ended = SelectRun1InTheBackground(sim);
    ASSERT_FALSE(ended.empty());
    const std::string log = (fs::current_path() / "Bay" / "exe" / "Error_and_Messages_1.log").string();
    const std::string transcript = ReadFile("Tidra.log");
    EXPECT_NE(ended.find("\nRun_1: exit code 0, 1 warning, in " + log + "\n"), std::string::npos)
        << ended << "\n" << transcript;
    EXPECT_NE(ReadFile(log).find("keyword RUGOSITY : 0,0025 is read as 0"), std::string::npos) << ReadFile(log);
}

}  // namespace
}  // namespace tidra::test::display
