// Create Nomfichs and Select Runs: the check-box run tree, the nomfich files
// and the batch file with the model start.
#include "app/BatchFile.h"
#include "app/InsertCommands.h"
#include "app/MainWindow.h"
#include "app/NomfichFiles.h"
#include "app/ProgramResources.h"
#include "app/ProjectViews.h"
#include "ProjectFixtures.h"
#include "foundation/Text.h"
#include "platform/BatchRunner.h"
#include "platform/RunLock.h"
#include "platform/ScriptedUser.h"
#include "platform/Services.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>
#include <unistd.h>

using namespace platform;
using namespace tidra::app;
using namespace tidra::test;
namespace fs = std::filesystem;

// Drives the Create Nomfichs and Select Runs commands through a scripted user, then checks the
// files written, the processes launched and the message boxes shown. Dialog handlers and box
// answers are queued before a command is called, because the command goes through its dialogs
// before it returns; an empty Pending afterwards shows that the queued ones were used up. The
// fixture supplies a started program and one project, which the commands reach through
// CurrentProject. The transcript tests need neither: they pass batch text to the runner, or
// transcript text straight to the functions that make the end box's wording from it.
inline namespace TIDRA_FILE_ID {

// Gives one line of a nomfich file as the tests expect it: the keyword in a column 24 wide, a
// colon, a blank and the value. ROOT, with four letters, is followed by 20 blanks before the
// colon.
std::string Key(const std::string& key, const std::string& value) { return tidra::CutPad(key, 24) + ": " + value; }

// Each case starts with runs 1 and 3 at the top level and run 12 below 3, so there is a run with a
// father, a father and a run with no relatives. The blank in the directory name "my project" makes
// the paths in the batch file need quotes.
class RunPipelineTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        ASSERT_TRUE(StartUp(LoadProgramResources(), nullptr, SW_SHOWMAXIMIZED));
        project = (Dir() / "my project").string();
        for (const char* sub : {"data", "res", "exe"}) fs::create_directories(fs::path(project) / "Bay" / sub);
        // CurrentProject owns the record until TearDown frees it. The bay member is a plain
        // pointer into that project and must not be used after that.
        CurrentProject = new ProjectRecord;
        CurrentProject->PROJECT_NAME = Padded("Bay Study");
        CurrentProject->ProjectDirectory = Padded(project);
        CurrentProject->BATCH_FILE = Padded("Tidra.bat");
        bay = MakeSimulation(*CurrentProject, "Bay");
        bay->BATHYMETRY = Padded("Bay\\Bathymetry.dat");
        bay->EXEC_FILE = Padded("Bay\\exe\\Tidra.exe");
        // Pairs of run number and father number. A father has to come before its sub-runs, because
        // LinkRun refuses a run whose father is not linked yet; 3 therefore stands before 12.
        for (auto [id, father] : std::vector<std::pair<int, int>>{{1, 0}, {3, 0}, {12, 3}}) {
            RunRecord* run = MakeRun(id, father);
            SetRunFileNames(*run, id);
            LinkRun(run, bay);
        }
        // This is the highest run number in use, not the length of the list: three runs are
        // linked, but their numbers go up to 12.
        bay->NUMBER_OF_RUNS = 12;
        // The project directory becomes the current one, since the tests name files relative to
        // it, such as Tidra.bat and Bay/data/Nomfich_12.dat.
        SetCurrentDirectory(project.c_str());
    }
    // Undoes SetUp in reverse order: the project goes first, then what the base class set up.
    void TearDown() override {
        FreeProject(CurrentProject);
        TempDirTest::TearDown();
    }
    // Gives null for a number that is not linked, because FindRunById clears its result when it
    // fails. The cases therefore ask just for 1, 3 and 12 before they use the pointer.
    RunRecord* Run(int id) {
        RunRecord* run = nullptr;
        FindRunById(bay->FirstRun, run, id);
        return run;
    }
    // Ticks the named runs in the dialog's check-box tree.
    void Tick(HWND dialog, std::initializer_list<const char*> names) {
        HWND tree = GetDlgItem(dialog, IDC_CHECK_RUN_TREE);
        for (const char* name : names) user.TickTreeItem(tree, ScriptedUser::FindTreeItem(tree, name), true);
    }
    std::string project;
    SimulationRecord* bay = nullptr;
    ScriptedUser user;
};

using RunPipelineNomfich = RunPipelineTest;
using RunPipelineBatch = RunPipelineTest;

// Run 12 has a father, so its list is the long form with initial files. Its own inputs and outputs
// carry the number 12, while the initial files carry 3, because the run starts from the final
// state of its father: IN_CNDI of run 12 is the FinalHydrodynamic_3.hyf that run 3 has as its
// OUT_FIN. The other names are relative to the exe directory, where the batch file starts the
// model, hence the leading step up.
TEST_F(RunPipelineNomfich, TickedChildGetsItsFileNamesAndItsResultDirectory) {
    user.OnDialog("Create Nomfichs for...", [&](HWND dialog) {
        Tick(dialog, {"Run_12"});
        user.Click(dialog, IDOK);
    });
    CreateNomfichsCommand(MainWindow);
    EXPECT_TRUE(user.Pending().empty());
    // Ticking a sub-run must not bring in its father, nor any other run.
    EXPECT_FALSE(fs::exists("Bay/data/Nomfich_3.dat"));
    EXPECT_FALSE(fs::exists("Bay/data/Nomfich_1.dat"));
    EXPECT_TRUE(fs::is_directory("Bay/res/Run12"));
    // The record holds this path with a backslash and relative to the project. The list gets it in
    // full with the separators of the host, unlike the names in the data and res directories,
    // which keep their backslashes.
    const std::string bathymetry = (fs::path(project) / "Bay/Bathymetry.dat").string();
    // The comparison covers the order of the lines as well as their text. Some final names, such
    // as FinalSoil3.sof, have no underscore before the number; the initial name of a run and the
    // final name of its father must agree in that too.
    const std::vector<std::string> expected = {
        Key("IN_BATIM", bathymetry),
        Key("IN_TIDES", (fs::path(project) / "Tide.dat").string()),
        Key("IN_MODEL", "..\\data\\Model_12.dat"),
        Key("IN_DAD3D", "..\\data\\Hydrodynamic_12.dat"),
        Key("IN_HYDRO_FILE", "..\\data\\HydrodynamicFile_12.dat"),
        Key("DOMAIN", "..\\data\\Geometry_12.dat"),
        Key("DISCHARG", "..\\data\\Discharges_12.dat"),
        Key("IN_TURB", "..\\data\\Turbulence_12.dat"),
        Key("BOT_DAT", "..\\data\\Bottom_12.dat"),
        Key("SURF_DAT", "..\\data\\Surface_12.dat"),
        Key("DISPQUAL", "..\\data\\WaterProperties_12.dat"),
        Key("PARTIC_DATA", "..\\data\\Lagrangian_12.dat"),
        Key("WQDATA", "..\\data\\WaterQuality_12.dat"),
        Key("ASSIMILA_DAT", "..\\data\\Assimilation_12.dat"),
        Key("SOIL_DATA", "..\\data\\Soil_12.dat"),
        Key("SED_DAT", "..\\data\\SedimentProperties_12.dat"),
        Key("CON_DAT", "..\\data\\Consolidation_12.dat"),
        Key("TURBINE_DATA", "..\\data\\Turbine_12.dat"),
        Key("SQ_DATA", "..\\data\\SedimentQuality_12.dat"),
        Key("TURB_GOTM", "..\\data\\gotmturb_12.inp"),
        Key("ROOT", "..\\res\\"),
        Key("ROOT_SRT", "..\\res\\Run12\\"),
        Key("IN_CNDI", "..\\res\\FinalHydrodynamic_3.hyf"),
        Key("BOT_INI", "..\\res\\FinalBottom_3.hdf"),
        Key("EUL_INI", "..\\res\\FinalWaterProperty_3.hdf"),
        Key("PARTIC_INI", "..\\res\\FinalLagrangian_3.ptf"),
        Key("INI_SOIL", "..\\res\\FinalSoil3.sof"),
        Key("SED_INI", "..\\res\\FinalSedimentProperties3.spf"),
        Key("CON_INI", "..\\res\\FinalConsolidation3.cof"),
        Key("TURBINE_INI", "..\\res\\FinalTurbine3.tuf"),
        Key("TURB_INI", "..\\res\\FinalTurbulence_3.tbf"),
        Key("OUT_FIN", "..\\res\\FinalHydrodynamic_12.hyf"),
        Key("EUL_FIN", "..\\res\\FinalWaterProperty_12.hdf"),
        Key("BOT_FIN", "..\\res\\FinalBottom_12.hdf"),
        Key("PARTIC_FIN", "..\\res\\FinalLagrangian_12.ptf"),
        Key("OUT_CONT_SOIL", "..\\res\\FinalSoil12.sof"),
        Key("SED_FIN", "..\\res\\FinalSedimentProperties12.spf"),
        Key("CON_FIN", "..\\res\\FinalConsolidation12.cof"),
        Key("TURBINE_FIN", "..\\res\\FinalTurbine12.tuf"),
        Key("TURB_FIN", "..\\res\\FinalTurbulence_12.tbf"),
        Key("SURF_HDF", "..\\res\\TransientSurface_12.hdf"),
        Key("OUT_DESF", "..\\res\\TransientHydrodynamics_12.hdf"),
        Key("BOT_HDF", "..\\res\\TransientBottom_12.hdf"),
        Key("EUL_HDF", "..\\res\\TransientWaterProperties_12.hdf"),
        Key("PARTIC_HDF", "..\\res\\TransientParticle_12.hdf"),
        Key("ASSIMILA_HDF", "..\\res\\TransientAssimilation_12.hdf"),
        Key("OUT_SOIL", "..\\res\\TransientSoil_12.hdf"),
        Key("SED_HDF", "..\\res\\TransientSedimentProperties_12.hdf"),
        Key("CON_HDF", "..\\res\\TransientConsolidation_12.hdf"),
        Key("TURBINE_HDF", "..\\res\\TransientTurbine_12.hdf"),
        Key("TURB_HDF", "..\\res\\TransientTurbulence_12.hdf"),
    };
    EXPECT_EQ(ReadLines("Bay/data/Nomfich_12.dat"), expected);
}

TEST_F(RunPipelineNomfich, TopLevelRunHasNoInitialFilesAndAFailedFileIsReported) {
    fs::create_directories("Bay/data/Nomfich_1.dat");  // a directory in the file's place
    user.OnDialog("Create Nomfichs for...", [&](HWND dialog) {
        Tick(dialog, {"Run_1", "Run_3"});
        user.Click(dialog, IDOK);
    });
    // The failure for run 1 is reported in a box of its own and does not end the command: run 3
    // comes after it and still gets its file.
    user.AnswerMessageBox(IDOK, "Cant write file Bay\\data\\Nomfich_1.dat", "Error");
    CreateNomfichsCommand(MainWindow);
    EXPECT_TRUE(user.Pending().empty());
    // Run 12's father writes the closure's final file that run 12 reads.
    const auto lines = ReadLines("Bay/data/Nomfich_3.dat");
    // Run 12 has 51 lines. The nine from IN_CNDI to TURB_INI name a father's final files and drop
    // out for a run without one, which leaves 42. OUT_FIN thereby moves from index 31 to 22,
    // directly behind the two ROOT lines.
    ASSERT_EQ(lines.size(), 42u);
    EXPECT_EQ(lines[19], Key("TURB_GOTM", "..\\data\\gotmturb_3.inp"));
    EXPECT_EQ(lines[22], Key("OUT_FIN", "..\\res\\FinalHydrodynamic_3.hyf"));
    EXPECT_EQ(lines[30], Key("TURB_FIN", "..\\res\\FinalTurbulence_3.tbf"));
    EXPECT_EQ(lines[41], Key("TURB_HDF", "..\\res\\TransientTurbulence_3.hdf"));
    // OK stores the ticks in the run records even where the file could not be written. Ticking run
    // 3 does not tick its sub-run 12.
    EXPECT_EQ(Run(1)->Checked, 1);
    EXPECT_EQ(Run(12)->Checked, 0);
}

TEST_F(RunPipelineNomfich, CancelKeepsTheChecks) {
    // The stored check on run 3 and the tick on run 1 differ, so the case shows both halves:
    // Cancel drops what was ticked in the dialog and leaves what the records held.
    Run(3)->Checked = 1;
    user.OnDialog("Create Nomfichs for...", [&](HWND dialog) {
        Tick(dialog, {"Run_1"});
        user.Click(dialog, IDCANCEL);
    });
    CreateNomfichsCommand(MainWindow);
    EXPECT_EQ(Run(1)->Checked, 0);
    EXPECT_EQ(Run(3)->Checked, 1);
    EXPECT_FALSE(fs::exists("Bay/data/Nomfich_1.dat"));
}

// ---------------------------------------------------------------------------
TEST_F(RunPipelineBatch, BlocksInTreeOrderWithQuotedPathsThenTheStartInATerminal) {
    // Launches are recorded but no process is started, so the arguments can be checked without a
    // terminal opening.
    SetFakeProcesses(true);
    setenv("TERMINAL", "true", 1);  // a terminal program that is there
    user.OnDialog("Select Runs To Execute...", [&](HWND dialog) {
        EXPECT_EQ(WindowText(GetDlgItem(dialog, IDC_BATCH_NAME)), "Tidra.bat");
        // Run 12 is ticked before run 1, but the blocks below must come out in the order of the
        // tree.
        Tick(dialog, {"Run_12", "Run_1"});
        // The ending is compared with its case, so Go.BAT is refused and the dialog stays open for
        // a second try. In my.runs.bat the first dot does no harm, as just the end of the name
        // counts.
        user.Type(dialog, IDC_BATCH_NAME, "Go.BAT");
        user.Click(dialog, IDOK);
        user.Type(dialog, IDC_BATCH_NAME, "my.runs.bat");
        user.Click(dialog, IDOK);
    });
    user.AnswerMessageBox(IDOK, "The name must end with the extension .bat", "Information");
    user.AnswerMessageBox(IDOK, "Do you want to execute Tidra", "Run Tidra");
    SelectRunsCommand(MainWindow);
    EXPECT_TRUE(user.Pending().empty());
    // The opening quote is part of this prefix and the closing one is added where it is used, so
    // that the whole path lies between one pair of quotes.
    const std::string p = "\"" + project + "\\Bay\\";
    const std::string exe = "\"" + (fs::path(project) / "Bay/exe/Tidra.exe").string() + "\"";
    // Each block names its run, copies that run's list to the fixed name nomfich.dat in the exe
    // directory, changes to that directory and starts the model. Both runs share that one file
    // name, so the copy has to come before the start in every block. The single pause at the end
    // belongs to the whole batch.
    const std::vector<std::string> expected = {
        "REM", "REM  Run_1", "REM", "copy " + p + "data\\Nomfich_1.dat\" " + p + "exe\\nomfich.dat\"",
        "cd   " + p + "exe\"", exe, "REM", "REM",
        "REM", "REM  Run_12", "REM", "copy " + p + "data\\Nomfich_12.dat\" " + p + "exe\\nomfich.dat\"",
        "cd   " + p + "exe\"", exe, "REM", "REM",
        "pause"};
    EXPECT_EQ(ReadLines("my.runs.bat"), expected);
    // The name typed in the dialog replaces Tidra.bat in the project. The record holds padded
    // text, so the expected value is padded too.
    EXPECT_EQ(CurrentProject->BATCH_FILE, Padded("my.runs.bat"));
    ASSERT_EQ(ProcessLaunches().size(), 1u);
    // The terminal gets the runner as the command to carry out, and the batch file by its relative
    // name, which is valid because the project directory is the current one. With a terminal to
    // show the output there is no transcript file.
    EXPECT_EQ(ProcessLaunches()[0].Arguments,
              (std::vector<std::string>{"true", "-e", BatchRunnerPath(), "my.runs.bat"}));
    EXPECT_EQ(fs::path(ProcessLaunches()[0].Arguments[2]).filename(), "tidra_batch");
    EXPECT_TRUE(ProcessLaunches()[0].Options.NewConsole);
    EXPECT_TRUE(ProcessLaunches()[0].Options.TranscriptFile.empty());
}

// The batch file's form on the running page is what Select Runs writes for
// one ticked run (<project> and <executable> put for the paths, which the
// writer quotes as they hold a blank), each line one the runner carries out.
TEST_F(RunPipelineBatch, TheRunningPageGivesTheFormTheWriterWrites) {
    const std::string page = ReadFile(fs::path(TIDRA_SOURCE_DIR) / "docs" / "running.md");
    const std::size_t from = page.find("```tidra-batch\n");
    ASSERT_NE(from, std::string::npos);
    // The search starts three characters on, behind the backticks of the opening fence; from the
    // same place it would find that fence again instead of the closing one.
    const std::size_t to = page.find("```", from + 3);
    std::vector<std::string> shown = SplitLines(page.substr(from, to - from));
    // The first line cut out is the opening fence itself, which is not part of the batch file.
    shown.erase(shown.begin());
    SetFakeProcesses(true);
    setenv("TERMINAL", "true", 1);
    user.OnDialog("Select Runs To Execute...", [&](HWND dialog) {
        Tick(dialog, {"Run_1"});
        user.Click(dialog, IDOK);
    });
    user.AnswerMessageBox(IDOK, "Do you want to execute Tidra", "Run Tidra");
    SelectRunsCommand(MainWindow);
    const std::string exe = (fs::path(project) / "Bay/exe/Tidra.exe").string();
    std::vector<std::string> written;
    for (std::string line : ReadLines("Tidra.bat")) {
        EXPECT_TRUE(ParseBatchLine(line)) << line;
        // The executable has to be replaced before the project, because its path begins with the
        // project's path. The other way round the line would become <project>/Bay/exe/Tidra.exe
        // and the longer path would no longer be found.
        for (const auto& [path, name] : {std::pair{exe, std::string("<executable>")}, {project, std::string("<project>")}})
            for (std::size_t at; (at = line.find(path)) != std::string::npos;) line.replace(at, path.size(), name);
        // The page shows the form without quotes, so they are taken out of the written lines
        // before the two are compared.
        std::erase(line, '"');
        written.push_back(line);
    }
    EXPECT_EQ(shown, written);
}

TEST_F(RunPipelineBatch, WithoutATerminalTheTranscriptGoesToALogBesideTheBatchFile) {
    SetFakeProcesses(false);  // the runner really runs
    unsetenv("TERMINAL");
    // The narrowed PATH does not stop the model script: its first line names the shell in full and
    // its body uses shell built-ins. Its marker file, ran, is made in the exe directory, where the
    // batch file's cd has gone, and so the second run finds what the first one left.
    setenv("PATH", Dir().c_str(), 1);  // no x-terminal-emulator there
    // The model stand-in ends with 0 the first time and after that stops as
    // the model does: the stop's text and what to fix, then 3.
    WriteFile(fs::path(project) / "Bay/exe/Tidra.exe",
              "#!/bin/sh\n[ -f ran ] && { echo ' Run period refused.'; echo ' Value of DT refused: 7 (...)'; exit 3; }\n"
              ": > ran\necho ' Building the model.'\nexit 0\n");
    // The batch file starts this script as a program, so it needs the right to be executed.
    fs::permissions(fs::path(project) / "Bay/exe/Tidra.exe", fs::perms::owner_all);
    // The batch copies each run's list before the start, and a run whose copy fails is not
    // started. Empty files are enough, as the script does not read them.
    for (const char* list : {"Nomfich_1.dat", "Nomfich_3.dat"}) WriteFile(fs::path(project) / "Bay/data" / list, "");
    user.OnDialog("Select Runs To Execute...", [&](HWND dialog) {
        Tick(dialog, {"Run_1", "Run_3"});
        user.Click(dialog, IDOK);
    });
    user.AnswerMessageBox(IDOK, "Do you want to execute Tidra", "Run Tidra");
    const std::string log = (fs::path(project) / "Tidra.log").string();
    user.AnswerMessageBox(IDOK,
                          "There is no terminal window to run the batch file in (set TERMINAL to a terminal "
                          "program, or install one).\nIts transcript is written to " + log + ".",
                          "Run Tidra");
    SelectRunsCommand(MainWindow);
    EXPECT_TRUE(user.Pending().empty());
    ASSERT_EQ(ProcessLaunches().size(), 1u);
    // Without a terminal the runner is itself the program that is launched, so the process handle
    // below gives the exit code of the batch.
    EXPECT_EQ(ProcessLaunches()[0].Arguments, (std::vector<std::string>{BatchRunnerPath(), "Tidra.bat"}));
    // The batch runs to its end (the pause reads an empty input) and is reaped.
    DWORD code = STILL_ACTIVE;
    // Each turn reaps first and then asks for the code. With 500 turns and a sleep of 10 ms the
    // wait ends after some five seconds; a batch that hangs leaves STILL_ACTIVE in code and fails
    // the next check instead of blocking the test.
    for (int i = 0; i < 500 && code == STILL_ACTIVE; ++i) {
        ReapEndedProcesses();
        GetExitCodeProcess(ProcessLaunches()[0].Process, &code);
        if (code == STILL_ACTIVE) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The batch ends with 1 although the model ended with 3: its code says that some run failed,
    // and the model's own code has to come from the transcript.
    EXPECT_EQ(code, 1u);  // a run of it failed
    EXPECT_NE(ReadFile(log).find("Press any key to continue"), std::string::npos) << log << ": " << ReadFile(log);
    // The main window then says that the batch ended, with each run's exit.
    user.AnswerMessageBox(IDOK,
                          "The batch file Tidra.bat has ended.\nRun_1: exit code 0\n"
                          "Run_3: exit code 3: Run period refused. Value of DT refused: 7 (...)\n"
                          "Its transcript is " + log + ".",
                          "Run Tidra");
    // The end box comes up while messages are handled, so its answer is queued first and the
    // messages are pumped afterwards.
    PumpMessages();
    EXPECT_TRUE(user.Pending().empty()) << ReadFile(log);
}

// The runs' outcomes as our batch runner writes them, read back from its transcript.
TEST(RunPipelineBatchTranscript, EachRunsOutcome) {
    // This case has no fixture, so it makes its own directory and removes it at the end. The
    // process number in the name keeps test programs that run side by side apart.
    const fs::path dir = fs::temp_directory_path() / ("outcomes-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string batch = (dir / "go.bat").string();
    // Run_6's folder is held by a model that runs there (here the test).
    fs::create_directories(dir / "busy");
    // The lock is held until the end of the case, so the folder still counts as busy when the
    // runner comes to Run_6.
    const platform::RunLockAttempt busy = platform::TakeRunLock((dir / "busy").string());
    ASSERT_TRUE(busy.Lock.Held()) << busy.Failure;
    WriteFile(dir / "n.dat", "list\n");
    // Runs 7, 9 and 10 share this folder and its one nomfich.dat. That is why a failed copy must
    // keep a run from starting: it could otherwise read the list of another run.
    fs::create_directories(dir / "f");
    // The lists tie the two runs together: what Run_9 names as OUT_FIN is what Run_10 names as
    // IN_CNDI. From this the runner can tell that Run_9 is the father, and that Run_10 has nothing
    // to start from once Run_9 has failed.
    WriteFile(dir / "f9.dat", "OUT_FIN : ..\\res\\FinalHydrodynamic_9.hyf\n");
    WriteFile(dir / "f10.dat", "IN_CNDI : ..\\res\\FinalHydrodynamic_9.hyf\nOUT_FIN : ..\\res\\FinalHydrodynamic_10.hyf\n");
    // Each block brings about one outcome, and a failure must not end the batch, or the later
    // blocks would have none. The title is taken as it stands after REM, so "Run 4" keeps its
    // blank. Run_5 comes last, with a block that has no program line and no closing REM lines, and
    // still needs an outcome.
    WriteFile(batch, "REM\nREM  Run_1\nREM\n/bin/true\nREM\nREM\nREM\nREM  Run_2\nREM\n/bin/false\nREM\n"
                     "REM\nREM\nREM  Run 4\nREM\n" + (dir / "none").string() + "\nREM\nREM\n"
                     "REM\nREM  Run_6\nREM\ncopy " + (dir / "n.dat").string() + " " + (dir / "busy/nomfich.dat").string() +
                     "\ncd   " + (dir / "busy").string() + "\n/bin/true\nREM\nREM\n" +
                     // Run_7's list is missing; Run_9 fails, and Run_10 starts from its final file.
                     "REM\nREM  Run_7\nREM\ncopy " + (dir / "none.dat").string() + " " +
                     (dir / "f/nomfich.dat").string() + "\ncd   " + (dir / "f").string() + "\n/bin/true\nREM\nREM\n" +
                     "REM\nREM  Run_9\nREM\ncopy " + (dir / "f9.dat").string() + " " + (dir / "f/nomfich.dat").string() +
                     "\ncd   " + (dir / "f").string() + "\n/bin/false\nREM\nREM\n" +
                     "REM\nREM  Run_10\nREM\ncopy " + (dir / "f10.dat").string() + " " +
                     (dir / "f/nomfich.dat").string() + "\ncd   " + (dir / "f").string() + "\n/bin/true\nREM\nREM\n" +
                     "REM\nREM  Run_5\n"
                     "cd " + (dir / "missing").string() + "\npause\n");
    std::istringstream in;
    std::ostringstream out;
    // The input is empty, so the pause at the end of the batch reads the end of the input and does
    // not wait for a key.
    EXPECT_EQ(RunBatchFile(batch, in, out), 1);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Run_1", "exit code 0"},
        {"Run_2", "exit code 1"},
        {"Run 4", "could not be started"},
        {"Run_6", "did not run: another model runs in its folder"},
        {"Run_7", "not started: the copy of its file-name list failed"},
        {"Run_9", "exit code 1"},
        {"Run_10", "not started: its father Run_9 failed in this batch"},
        {"Run_5", "did not run: its folder is missing"}};
    // The outcomes come in the order of the batch file, not by number: Run_5 is last.
    EXPECT_EQ(BatchRunOutcomes(out.str()), expected) << out.str();
    // A transcript in which no run begins gives no outcome to list, so the text falls back on the
    // exit code of the batch itself.
    EXPECT_EQ(BatchEndText("go.bat", "/x/go.log", 1, "nothing"),
              "The batch file go.bat has ended with exit code 1 before any run.\nIts transcript is /x/go.log.");
    fs::remove_all(dir);
}

// A model that ends with 0 tells its warnings on its last line (and that it
// wrote no results): the end box names them with the message log.
TEST(RunPipelineBatchTranscript, TheWarningsOfARunThatEnded) {
    // A line with the prompt and a REM title begins a run, and the lines up to the next title
    // belong to it. No line tells of an exit code 0: a run without an "ended with exit code" line
    // counts as ended with 0, which is how runs 1, 2, 3 and 5 are read.
    const std::string transcript =
        "\n/p>REM  Run_1\n\n/p>/p/tidra_model\n"
        "\n WARNING; KEYWORD; No module of this run writes results: none of its data files asks for output.\n\n"
        " The run gave 2 warnings: they are on the console above and in the message log "
        "/p/exe/Error_and_Messages_3.log.\n"
        "\n/p>REM  Run_2\n\n/p>/p/tidra_model\n"
        " The run gave 1 warning: it is on the console above and in the message log "
        "/p/exe/Error_and_Messages_4.log.\r\n"
        "\n/p>REM  Run_3\n\n/p>/p/tidra_model\n The run gave no warning (the message log: /p/exe/E.log).\n"
        "\n/p>REM  Run_4\n\n/p>/p/tidra_model\n The run gave 12 warnings: they are\n"
        "'/p/tidra_model' ended with exit code 1.\n"
        "\n/p>REM  Run_5\n\n/p>/p/tidra_model\n The run gave lots of warnings.\n";
    // Run_2 has its line ended by a carriage return and line feed, and the return must not stick
    // to the log's name. Run_4 announces 12 warnings but ended with 1, so the exit code alone is
    // told. Run_5 gives "lots of" where a number is expected, so its line is passed over and a
    // plain exit code 0 remains.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Run_1", "exit code 0, 2 warnings, in /p/exe/Error_and_Messages_3.log (it wrote no results: no output was "
                  "asked for)"},
        {"Run_2", "exit code 0, 1 warning, in /p/exe/Error_and_Messages_4.log"},
        {"Run_3", "exit code 0, no warning"},
        {"Run_4", "exit code 1"},
        {"Run_5", "exit code 0"}};
    EXPECT_EQ(BatchRunOutcomes(transcript), expected);
}

// A run that stopped: the end box says why, from the last lines its program
// wrote: what the model refused, or the stop's text with what it read last;
// for a stop whose text is a code alone, the lines before it that explain it
// (back to a blank line or a line of the run's own).
TEST(RunPipelineBatchTranscript, WhyARunStopped) {
    // The text between two titles is one run's output. It mixes lines the model wrote, which begin
    // with a blank, with those of the runner, such as the prompt, the copy count and the exit
    // code. The outcome has to be picked from the model's last lines before the exit code, without
    // taking in progress lines such as "Building the model." or "Time step 12 of 60."
    const std::string transcript =
        "\n/p>REM  Run_1\n\n/p>copy /p/data/Nomfich_1.dat /p/exe/nomfich.dat\n        1 file(s) copied.\n"
        "\n/p>cd   /p/exe\n\n/p/exe>/p/exe/tidra_model\n Building the model.\n"
        " Subroutine Read_Hydrodynamic_Files_Name; Module ModuleHydrodynamic. ERR02b.\n"
        " File not found: /p/data/H.dat, named by IN_DAD3D in /p/exe/nomfich.dat\n"
        "'/p/exe/tidra_model' ended with exit code 1.\n"
        // A stop with nothing to name: its text alone, not the progress line before it.
        "\n/p>REM  Run_2\n\n/p/exe>/p/exe/tidra_model\r\n Time step 12 of 60.\r\n Domain Type Invalid\r\n"
        "'/p/exe/tidra_model' ended with exit code 1.\r\n"
        "\n/p>REM  Run_3\n\n/p/exe>/p/exe/tidra_model\n Domain Type Invalid\n"
        " Last read: /p/data/Geometry_3.dat, named by DOMAIN in /p/exe/nomfich.dat\n"
        "'/p/exe/tidra_model' ended with exit code 1.\n"
        // Nothing written: the code alone (the runner names the run before it).
        "\n/p>REM  Run_4\n\n/p/exe>/p/exe/tidra_model\nRun_4: '/p/exe/tidra_model' ended with exit code 2.\n"
        // What the run before wrote is not this run's.
        "\n/p>REM  Run_5\n\n/p/exe>/p/exe/tidra_model\n"
        "Run_5: '/p/exe/tidra_model' is not started: its father Run_4 failed in this batch.\n"
        "\n/p>REM  Run_6\n\n/p/exe>/p/exe/tidra_model\n"
        "Run_6: '/p/exe/tidra_model' is not started: its father may be Run_1, which failed in this batch.\n"
        "\n/p>REM  Run_7\n\n/p/exe>/p/exe/tidra_model\n Keyword MODTURB was not found in turbulence data file.\n\n"
        " WARNING; KEYWORD; Keyword MODTURB is not in the turbulence data file.\n"
        " The following point contains a time serie, meanwhile it is outside the domain\n I =  10\n J =  20\n"
        " K =  9\n Please review the data files\n VerifyTimeSerieLocation - ModuleTimeSerie - ERR00\n"
        " Last read: LOCALIZATION_K : 9, in /p/data/Hydrodynamic_7.dat, named by IN_DAD3D in /p/exe/nomfich.dat\n"
        "'/p/exe/tidra_model' ended with exit code 1.\n"
        "\n/p>REM  Run_8\n\n/p/exe>/p/exe/tidra_model\n Building the model.\n\n Discharge outside the grid : River\n"
        " Cell 40 3 1\n Construct_Discharges - ModuleDischarges - ERR04\n"
        "'/p/exe/tidra_model' ended with exit code 1.\n"
        // A code and nothing to explain it: the code, with what was read last.
        "\n/p>REM  Run_9\n\n/p/exe>/p/exe/tidra_model\n ------ DISCHARGES ------\n"
        " Construct_Discharges - ModuleDischarges - ERR07\n Last read: /p/data/Discharges_9.dat\n"
        "'/p/exe/tidra_model' ended with exit code 1.\n"
        // A refusal says the cause: the code before it is left out.
        "\n/p>REM  Run_10\n\n/p/exe>/p/exe/tidra_model\n\n Time step error - Run period must be a multiple of DT\n"
        " Subroutine Construct_Model; Module ModuleModel. ERR02c.\n"
        " Value of DT refused: 7 (the run must last a whole number of time steps of 7), in /p/data/Model_10.dat\n"
        "'/p/exe/tidra_model' ended with exit code 1.\n"
        // Two points explained: a land cell, then the next point, outside.
        "\n/p>REM  Run_11\n\n/p/exe>/p/exe/tidra_model\n\n"
        " The following point contains a time serie, meanwhile it isnt a WaterPoint\n I =  5\n J =  14\n K =  1\n"
        " Please review the data files\n"
        " The following point contains a time serie, meanwhile it is outside the domain\n I =  10\n J =  20\n"
        " K =  9\n Please review the data files\n VerifyTimeSerieLocation - ModuleTimeSerie - ERR00\n"
        " Last read: /p/data/Hydrodynamic_11.dat\n"
        "'/p/exe/tidra_model' ended with exit code 1.\n";
    // In Run_1 the line after the ERR02b code names the missing file, so the code is dropped. In
    // Run_7 the last text is a code alone, so the lines before it are used, back to the WARNING
    // line: the three cell lines join into "I = 10, J = 20, K = 9" with their double blanks closed
    // up, and the Last read line is left out because the cause is known. Run_9 has just a heading
    // before its code, so the code and Last read are all there is to tell. Run_11 keeps both
    // points, parted by a semicolon.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Run_1", "exit code 1: File not found: /p/data/H.dat, named by IN_DAD3D in /p/exe/nomfich.dat"},
        {"Run_2", "exit code 1: Domain Type Invalid"},
        {"Run_3", "exit code 1: Domain Type Invalid; Last read: /p/data/Geometry_3.dat, named by DOMAIN in "
                  "/p/exe/nomfich.dat"},
        {"Run_4", "exit code 2"},
        {"Run_5", "not started: its father Run_4 failed in this batch"},
        {"Run_6", "not started: its father may be Run_1, which failed in this batch"},
        {"Run_7", "exit code 1: The following point contains a time serie, meanwhile it is outside the domain: "
                  "I = 10, J = 20, K = 9. Please review the data files"},
        {"Run_8", "exit code 1: Discharge outside the grid : River; Cell 40 3 1"},
        {"Run_9", "exit code 1: Construct_Discharges - ModuleDischarges - ERR07; Last read: /p/data/Discharges_9.dat"},
        {"Run_10", "exit code 1: Value of DT refused: 7 (the run must last a whole number of time steps of 7), in "
                   "/p/data/Model_10.dat"},
        {"Run_11", "exit code 1: The following point contains a time serie, meanwhile it isnt a WaterPoint: I = 5, "
                   "J = 14, K = 1. Please review the data files; The following point contains a time serie, meanwhile "
                   "it is outside the domain: I = 10, J = 20, K = 9. Please review the data files"}};
    EXPECT_EQ(BatchRunOutcomes(transcript), expected);
    // A search backwards from position 0 can match just at the start, so this asks whether the
    // text begins this way. The first sentence gives no exit code here, since the runs listed
    // below it have their own.
    EXPECT_EQ(BatchEndText("go.bat", "/x/go.log", 1, transcript).rfind(
                  "The batch file go.bat has ended.\nRun_1: exit code 1: File not found: ", 0),
              0u);
}

TEST(RunPipelineBatchTranscript, LogNameBesideTheBatchFile) {
    // The last ending alone is replaced, so my.runs.bat keeps its inner dot, and a folder in front
    // stays as it was written, backslash included.
    EXPECT_EQ(BatchTranscriptName("Tidra.bat"), "Tidra.log");
    EXPECT_EQ(BatchTranscriptName("my.runs.bat"), "my.runs.log");
    EXPECT_EQ(BatchTranscriptName("runs\\go.bat"), "runs\\go.log");
}

// With no run ticked, Run... says so and writes and runs nothing; an
// existing batch file is asked about before it is written over.
TEST_F(RunPipelineBatch, NoRunTickedWritesNothingAndAnExistingFileIsAskedAbout) {
    WriteFile("Tidra.bat", "old\n");
    // OK without a tick leaves the dialog open, which is why the handler can go on and has to
    // leave with Cancel. Tidra.bat exists here, yet no overwrite question is queued: the missing
    // tick is found first.
    user.OnDialog("Select Runs To Execute...", [&](HWND dialog) {
        user.Click(dialog, IDOK);
        EXPECT_EQ(ReadFile("Tidra.bat"), "old\n");
        user.Click(dialog, IDCANCEL);
    });
    user.AnswerMessageBox(IDOK, NoRunTickedText, "Information");
    SelectRunsCommand(MainWindow);
    EXPECT_TRUE(user.Pending().empty());
    EXPECT_EQ(ReadFile("Tidra.bat"), "old\n");
    EXPECT_TRUE(ProcessLaunches().empty());

    user.OnDialog("Select Runs To Execute...", [&](HWND dialog) {
        Tick(dialog, {"Run_1"});
        user.Click(dialog, IDOK);
        // The first OK meets the answer No, so the file must still be the old one and the dialog
        // still open. The second OK gets Yes and writes it.
        EXPECT_EQ(ReadFile("Tidra.bat"), "old\n");
        user.Click(dialog, IDOK);
    });
    user.AnswerMessageBox(IDNO, "The file specified exists already!\nOverwrite it?", "Question");
    user.AnswerMessageBox(IDYES, "The file specified exists already!\nOverwrite it?", "Question");
    // Cancel at this last question stops the start alone: the batch file has been written by then
    // and stays, as the checks of its lines show.
    user.AnswerMessageBox(IDCANCEL, "Do you want to execute Tidra", "Run Tidra");
    SelectRunsCommand(MainWindow);
    EXPECT_TRUE(user.Pending().empty());
    const std::vector<std::string> lines = ReadLines("Tidra.bat");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[1], "REM  Run_1");
    EXPECT_EQ(lines.back(), "pause");
    EXPECT_TRUE(ProcessLaunches().empty());
}

// Select Runs again while the batch it started still runs (in the
// background, without a terminal): the user is told which batch runs, with
// its transcript, and decides; the new batch gets a transcript of its own and
// the message box names it. Once the first has ended and its end was shown,
// its transcript's name is free again.
TEST_F(RunPipelineBatch, AgainWhileABatchRunsSaysSoAndKeepsItsTranscript) {
    // A fake process counts as running until EndFakeProcess is called for it, so the case decides
    // when the first batch ends.
    SetFakeProcesses(true);
    unsetenv("TERMINAL");
    setenv("PATH", Dir().c_str(), 1);  // no x-terminal-emulator there
    const std::string bat = (fs::path(project) / "Tidra.bat").string();
    const auto log = [&](const char* name) { return (fs::path(project) / name).string(); };
    const auto transcriptText = [&](const char* name) {
        return "There is no terminal window to run the batch file in (set TERMINAL to a terminal "
               "program, or install one).\nIts transcript is written to " + log(name) + ".";
    };
    // Builds the question expected while batches run: one line for each transcript given, in that
    // order, with the batch file's full path. The same Tidra.bat can thus appear more than once,
    // told apart by its transcript.
    const auto running = [&](const std::vector<const char*>& transcripts) {
        std::string text = "A batch of this project is still running:";
        for (const char* t : transcripts) text += "\n" + bat + ", its transcript " + log(t);
        return text + "\nA run whose model still runs is not started again, and its files are left alone."
                      "\nWrite another batch file?";
    };
    const auto selectRun = [&](int clicks) {
        // The number of clicks is captured by value because the handler runs later, inside
        // SelectRunsCommand, when selectRun has returned and its parameter is gone. One click is
        // needed for each time OK is pressed, so an answer of No costs one more.
        user.OnDialog("Select Runs To Execute...", [&, clicks](HWND dialog) {
            Tick(dialog, {"Run_1"});
            for (int i = 0; i < clicks; ++i) user.Click(dialog, IDOK);
        });
    };
    // Tidra.bat does not exist yet and nothing runs, so the first start has neither the running
    // question nor the overwrite question to answer.
    selectRun(1);
    user.AnswerMessageBox(IDOK, "Do you want to execute Tidra", "Run Tidra");
    user.AnswerMessageBox(IDOK, transcriptText("Tidra.log"), "Run Tidra");
    SelectRunsCommand(MainWindow);
    ASSERT_TRUE(user.Pending().empty());

    // No keeps the dialog open and writes nothing; Yes goes on to the usual questions.
    selectRun(2);
    user.AnswerMessageBox(IDNO, running({"Tidra.log"}), "Question");
    user.AnswerMessageBox(IDYES, running({"Tidra.log"}), "Question");
    user.AnswerMessageBox(IDYES, "The file specified exists already!\nOverwrite it?", "Question");
    user.AnswerMessageBox(IDOK, "Do you want to execute Tidra", "Run Tidra");
    user.AnswerMessageBox(IDOK, transcriptText("Tidra_2.log"), "Run Tidra");
    SelectRunsCommand(MainWindow);
    ASSERT_TRUE(user.Pending().empty());
    ASSERT_EQ(ProcessLaunches().size(), 2u);
    // Tidra.log is still being written by the first batch, so the second, from the same Tidra.bat,
    // gets _2 added to the name. The options hold the relative names, while the boxes show the
    // full paths.
    EXPECT_EQ(ProcessLaunches()[0].Options.TranscriptFile, "Tidra.log");
    EXPECT_EQ(ProcessLaunches()[1].Options.TranscriptFile, "Tidra_2.log");

    // The first ends: its end is shown, and the second alone still runs.
    EndFakeProcess(ProcessLaunches()[0].Process, 0);
    // No text is given, so the box is matched by its title alone; the wording of the end box is
    // checked in other cases.
    user.AnswerMessageBox(IDOK, std::nullopt, "Run Tidra");
    PumpMessages();
    ASSERT_TRUE(user.Pending().empty());
    selectRun(1);
    user.AnswerMessageBox(IDYES, running({"Tidra_2.log"}), "Question");
    user.AnswerMessageBox(IDYES, "The file specified exists already!\nOverwrite it?", "Question");
    user.AnswerMessageBox(IDOK, "Do you want to execute Tidra", "Run Tidra");
    // The third start gets Tidra.log back although Tidra_2.log is still in use: the plain name is
    // taken whenever it is free, and the numbers do not simply count on.
    user.AnswerMessageBox(IDOK, transcriptText("Tidra.log"), "Run Tidra");
    SelectRunsCommand(MainWindow);
    EXPECT_TRUE(user.Pending().empty());
    // The second and third batches still count as running and are ended here, so that none
    // outlives the case.
    for (HANDLE process : {ProcessLaunches()[1].Process, ProcessLaunches()[2].Process}) EndFakeProcess(process, 0);
}

// A terminal that TERMINAL names and that is not there: the box says so.
TEST_F(RunPipelineBatch, ATerminalNamedByTERMINALThatIsMissingIsSaidSo) {
    SetFakeProcesses(true);
    // TERMINAL may hold arguments after the program. The box below names just the first word, so
    // that is the part looked up, without --wait.
    setenv("TERMINAL", "no-such-terminal --wait", 1);
    user.OnDialog("Select Runs To Execute...", [&](HWND dialog) {
        Tick(dialog, {"Run_1"});
        user.Click(dialog, IDOK);
    });
    user.AnswerMessageBox(IDOK, "Do you want to execute Tidra", "Run Tidra");
    user.AnswerMessageBox(IDOK,
                          "The terminal program \"no-such-terminal\" named by TERMINAL cannot be found: the batch "
                          "file runs without a terminal window (set TERMINAL to a terminal program that is there)."
                          "\nIts transcript is written to " + (fs::path(project) / "Tidra.log").string() + ".",
                          "Run Tidra");
    SelectRunsCommand(MainWindow);
    unsetenv("TERMINAL");
    EXPECT_TRUE(user.Pending().empty());
    ASSERT_EQ(ProcessLaunches().size(), 1u);
    // The missing terminal does not prevent the start: the runner is launched directly, just as
    // when TERMINAL is not set.
    EXPECT_EQ(ProcessLaunches()[0].Arguments, (std::vector<std::string>{BatchRunnerPath(), "Tidra.bat"}));
    EndFakeProcess(ProcessLaunches()[0].Process, 0);
}

// Exit while batches the program started still run: it says that they go
// on and where their report goes (their transcript, or their terminal
// window); Cancel keeps the program, OK ends it and leaves them running.
TEST_F(RunPipelineBatch, ExitWhileBatchesRunSaysWhereTheirReportGoesAndLeavesThemRunning) {
    SetFakeProcesses(true);
    const std::string bat = (fs::path(project) / "Tidra.bat").string();
    // Queues the dialog and the answers for a second start, made while the first batch runs. The
    // order is that of the questions: the running batch first, then the existing file, then
    // whether to execute.
    const auto select = [&] {
        user.OnDialog("Select Runs To Execute...", [&](HWND dialog) {
            Tick(dialog, {"Run_1"});
            user.Click(dialog, IDOK);
        });
        // The batch in its terminal window, named with where its report goes.
        user.AnswerMessageBox(IDYES,
                              "A batch of this project is still running:\n" + bat +
                                  ", in its terminal window, where its report stays\nA run whose model still runs is "
                                  "not started again, and its files are left alone.\nWrite another batch file?",
                              "Question");
        user.AnswerMessageBox(IDYES, "The file specified exists already!\nOverwrite it?", "Question");
        user.AnswerMessageBox(IDOK, "Do you want to execute Tidra", "Run Tidra");
    };
    // The two batches are started in different ways so that the exit text has both kinds to name:
    // this one gets a terminal, the next finds neither TERMINAL nor a terminal program on the PATH
    // and writes a transcript.
    setenv("TERMINAL", "true", 1);
    user.OnDialog("Select Runs To Execute...", [&](HWND dialog) {
        Tick(dialog, {"Run_1"});
        user.Click(dialog, IDOK);
    });
    user.AnswerMessageBox(IDOK, "Do you want to execute Tidra", "Run Tidra");
    SelectRunsCommand(MainWindow);
    ASSERT_TRUE(user.Pending().empty());
    unsetenv("TERMINAL");
    setenv("PATH", Dir().c_str(), 1);  // no x-terminal-emulator there
    select();
    user.AnswerMessageBox(IDOK, std::nullopt, "Run Tidra");  // where the transcript goes
    SelectRunsCommand(MainWindow);
    ASSERT_EQ(ProcessLaunches().size(), 2u);
    // One sentence for each batch, in the order of their starts. The second batch has the plain
    // name Tidra.log, not Tidra_2.log, because the first reports to its window and uses no
    // transcript name.
    const std::string text =
        "Runs of " + bat + " are still running in their terminal window; they go on, and their report stays in that "
        "window.\nRuns of " + bat + " are still running; they go on, and their report goes to " +
        (fs::path(project) / "Tidra.log").string() +
        ".\nOK ends the program and leaves them running; Cancel keeps the program.";
    user.AnswerMessageBox(IDCANCEL, text, "Exit");
    user.ChooseMenu(MainWindow, CMD_EXIT);
    EXPECT_TRUE(IsWindow(MainWindow));
    // The close box asks the same.
    user.AnswerMessageBox(IDCANCEL, text, "Exit");
    // The close message must go through the same question as the menu command; otherwise closing
    // the window would end the program without a word about the batches.
    SendMessage(MainWindow, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(MainWindow));
    user.AnswerMessageBox(IDOK, text, "Exit");
    user.ChooseMenu(MainWindow, CMD_EXIT);
    EXPECT_TRUE(user.Pending().empty());
    EXPECT_FALSE(IsWindow(MainWindow));
    // The launch records can still be read after the main window has gone. Asking for the exit
    // code comes before EndFakeProcess, which would itself end the process and make the check
    // worthless.
    for (const ProcessLaunch& launch : ProcessLaunches()) {
        DWORD code = 0;
        ASSERT_TRUE(GetExitCodeProcess(launch.Process, &code));
        EXPECT_EQ(code, STILL_ACTIVE);  // not ended by the program
        EndFakeProcess(launch.Process, 0);
    }
}

// A batch of the project that the program did not start (a runner started
// from a shell holds the batch file) is named too.
TEST_F(RunPipelineBatch, BatchFileHeldByARunnerStartedElsewhereIsNamed) {
    WriteFile("Tidra.bat", "pause\n");
    // The shared lock is what a runner holds on its batch file while it works through it. It is
    // kept here to the end of the case, and with no launch on record it is the one sign that a
    // batch runs.
    const HeldLock runner = ShareFileLock("Tidra.bat");
    // Three clicks for three answers: No to the running question keeps the dialog open, Yes leads
    // on to the overwrite question, where No keeps it open again, and Cancel leaves. Nothing is
    // written or launched on that path.
    user.OnDialog("Select Runs To Execute...", [&](HWND dialog) {
        Tick(dialog, {"Run_1"});
        user.Click(dialog, IDOK);
        user.Click(dialog, IDOK);
        user.Click(dialog, IDCANCEL);
    });
    const std::string running = "A batch of this project is still running:\n" +
                                (fs::path(project) / "Tidra.bat").string() +
                                ", not started by this program (its report goes where that runner writes it)"
                                "\nA run whose model still runs is not started again, and its files are left alone."
                                "\nWrite another batch file?";
    user.AnswerMessageBox(IDNO, running, "Question");
    user.AnswerMessageBox(IDYES, running, "Question");
    user.AnswerMessageBox(IDNO, "The file specified exists already!\nOverwrite it?", "Question");
    SelectRunsCommand(MainWindow);
    EXPECT_TRUE(user.Pending().empty());
    EXPECT_EQ(ReadFile("Tidra.bat"), "pause\n");
    EXPECT_TRUE(ProcessLaunches().empty());
}

TEST_F(RunPipelineBatch, UnwritableBatchFileIsReportedAndTheDialogStays) {
    // A directory of that name counts as an existing file, so the overwrite question comes first,
    // and the writing fails after the answer Yes.
    fs::create_directories("Block.bat");
    user.OnDialog("Select Runs To Execute...", [&](HWND dialog) {
        user.Type(dialog, IDC_BATCH_NAME, "Block.bat");
        Tick(dialog, {"Run_1"});
        user.Click(dialog, IDOK);
        // The error box leaves the dialog open so that another name can be typed, and the handler
        // therefore has to close it with Cancel.
        user.Click(dialog, IDCANCEL);
    });
    user.AnswerMessageBox(IDYES);  // it exists
    user.AnswerMessageBox(IDOK, "Cant write file Block.bat", "Error");
    SelectRunsCommand(MainWindow);
    EXPECT_TRUE(user.Pending().empty());
    EXPECT_TRUE(ProcessLaunches().empty());
}

TEST(RunPipelineBatchPath, QuotedOnlyWithBlanks) {
    // A path without blanks comes back as it is, with both kinds of separators left alone. One
    // with a blank gets quotes, since the batch file's commands would otherwise take it for two
    // arguments.
    EXPECT_EQ(BatchPath("/a/b\\c"), "/a/b\\c");
    EXPECT_EQ(BatchPath("/a b/c"), "\"/a b/c\"");
}

}  // namespace
