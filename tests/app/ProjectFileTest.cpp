// The project file: the keyword layout written and read, and the older
// binary layout read.
#include "app/MainWindow.h"
#include "app/ProjectCommands.h"
#include "app/ProjectDialogs.h"
#include "app/ProjectFile.h"
#include "ProjectFixtures.h"
#include "platform/FileUnits.h"
#include "platform/ScriptedUser.h"
#include "platform/Services.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

using namespace platform;
using namespace tidra::app;
using namespace tidra::test;
namespace fs = std::filesystem;

// Checks the project file in both directions. Records built by hand are written and compared byte
// for byte with the keyword layout, and keyword or older binary files are read into fresh records
// whose fields and run trees are then examined. Refusals are checked by the exact reason shown, so
// the line numbers and record numbers in the expected messages follow from the lengths of the
// fixture blocks. Several tests save what they have read and read it again. Reading and writing
// also change the current directory, which the tests allow for when they use relative names.
inline namespace TIDRA_FILE_ID {

// Shared ground for the three suites: a project ready to be written, a keyword read into a record
// of the caller's choice, and a full Open command that must be refused. The holder serves the
// tests that write; those that read make their own, so that nothing left from an earlier read can
// pass for a value just read.
class ProjectFileTest : public TempDirTest {
protected:
    // A project written in the test's directory as name.
    ProjectRecord& NewProject(const std::string& name = "Bay.tdp") {
        // These fields are enough for a save: the two texts that go into the file, and the
        // directory and file name that decide where it goes. The project starts without
        // simulations.
        holder.Project->PROJECT_NAME = Padded("Bay Study");
        holder.Project->BATCH_FILE = Padded("Tidra.bat");
        holder.Project->ProjectDirectory = Padded(Dir().string());
        holder.Project->ProjectFile = Padded(name);
        return *holder;
    }
    // Reads a keyword project file into a fresh record.
    int Read(ProjectHolder& into, const std::string& file) {
        // The reader takes the file name from the record, so it has to be set before the call. The
        // result tells three cases apart: read, not a keyword project, and refused.
        into->ProjectFile = Padded(file);
        return ReadProjectFile(nullptr, *into);
    }
    void ExpectMessage(const std::string& text) {
        ASSERT_FALSE(MessageBoxesShown().empty());
        EXPECT_EQ(MessageBoxesShown().back().Text, text);
        EXPECT_EQ(MessageBoxesShown().back().Caption, "Error");
    }
    // Opens the file holding bytes with the Open command: it is refused as
    // corrupt (with the message given), no project is held, and the file is
    // as it was, without a backup.
    // (reason: the whole message, or for the older layout the reason that follows the refusal's first line.)
    void ExpectOpenRefused(const std::string& bytes, const std::string& message) {
        // Bytes are written and compared again at the end, so that a refused open is shown to
        // leave the user's file unchanged.
        WriteFile(Dir() / "Bay.tdp", bytes);
        user.AnswerFileDialog((Dir() / "Bay.tdp").string());
        // The text is left open here and compared below, because for the older layout the expected
        // argument holds only the part after the first line.
        user.AnswerMessageBox(IDOK, std::nullopt, "Error");
        OpenProject(nullptr);
        ASSERT_FALSE(MessageBoxesShown().empty());
        const std::string& said = MessageBoxesShown().back().Text;
        // Searching backwards from position 0 is a test for a prefix. A message that starts with
        // CorruptFileText is compared whole; another is taken as the reason, and what follows it,
        // such as the file's size, is not compared.
        if (message.rfind(CorruptFileText, 0) == 0)
            EXPECT_EQ(said, message);
        else
            EXPECT_EQ(said.rfind(std::string(CorruptFileText) + "\n" + message, 0), 0u) << said;
        EXPECT_TRUE(user.Pending().empty());
        EXPECT_EQ(CurrentProject, nullptr);
        // The check before does not end the helper when it fails, so a project opened by mistake
        // is freed here and does not reach the next case of a loop.
        FreeProject(CurrentProject);
        EXPECT_EQ(ReadFile(Dir() / "Bay.tdp"), bytes);
        // Bay.old is the name LegacyBackupName gives for Bay.tdp. A refused file must not get as
        // far as being backed up.
        EXPECT_FALSE(fs::exists(Dir() / "Bay.old"));
    }
    ProjectHolder holder;
    ScriptedUser user;
};

class ProjectFileWriter : public ProjectFileTest {};
class ProjectFileReader : public ProjectFileTest {};
class ProjectFileLegacy : public ProjectFileTest {
protected:
    // Reads Old.tdp, an older binary project of this name with one
    // simulation of this bathymetry, into project.
    void ReadOneSimulation(ProjectHolder& project, const std::string& name, const std::string& bathymetry) {
        // Whatever is not set keeps the defaults of LegacySimulation, so the caller varies just
        // the two texts it is interested in.
        LegacySimulation simulation;
        simulation.Bathymetry = bathymetry;
        WriteFile("Old.tdp", LegacyHeader(name, "Tidra.bat") + LegacySimulationPart(simulation));
        project->ProjectFile = Padded("Old.tdp");
        // A fatal check inside a helper ends only the helper. The callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE, since they go on to use FirstSimulation.
        ASSERT_EQ(ReadLegacyProject(nullptr, *project), 1);
        ASSERT_NE(project->FirstSimulation, nullptr);
    }
};

// The exact bytes of a project with one simulation and one run. The key takes 24 columns, then a
// colon and a blank, so a value begins at column 26, counted from 0; FINAL_SEDIMENTPROPERTIES
// fills the 24 completely. The writer is compared with this text, and the Latin-1 test also uses
// it as input after replacing single values, so a change of layout has to be made here too.
const char* const OneRunFile =
    "PROJECT_VERSION         : 1\n"
    "PROJECT_NAME            : Bay Study\n"
    "BATCH_FILE              : Tidra.bat\n"
    "<BeginSimulation>\n"
    "SIMULATION_ID           : 1\n"
    "NUMBER_OF_RUNS          : 1\n"
    "SIMULATION_NAME         : Simulation_1\n"
    "BATHYMETRY              : C:\\Bay\\Bathymetry.dat\n"
    "TIDAL_FILE              : No data\n"
    "EXEC_FILE               : C:\\Tidra\\Tidra.exe\n"
    "ROOT_DIR                : ..\\res\\\n"
    "POINT_BOXES             : Simulation_1\\PointsAndBoxes.dat\n"
    "<BeginRun>\n"
    "RUN_ID                  : 1\n"
    "FATHER_RUN_ID           : 0\n"
    "RUN_NAME                : Run_1\n"
    "DATA_NOMFICH            : Nomfich_1.dat\n"
    "DATA_MODEL              : Model_1.dat\n"
    "DATA_HYDRODYNAMIC       : No data\n"
    "DATA_BOTTOM             : No data\n"
    "DATA_SURFACE            : No data\n"
    "DATA_GEOMETRY           : No data\n"
    "DATA_WATERPROPERTIES    : No data\n"
    "DATA_TURBULENCE         : No data\n"
    "DATA_DISCHARGES         : No data\n"
    "DATA_LAGRANGIAN         : No data\n"
    "DATA_WATERQUALITY       : No data\n"
    "DATA_HYDRODYNAMICFILE   : No data\n"
    "DATA_ASSIMILATION       : No data\n"
    "DATA_SOIL               : Soil_1.dat\n"
    "DATA_SEDIMENTPROPERTIES : No data\n"
    "DATA_CONSOLIDATION      : No data\n"
    "DATA_TURBINE            : No data\n"
    "DATA_SEDIMENTQUALITY    : No data\n"
    "FINAL_HYDRODYNAMIC      : FinalHydrodynamic_1.dat\n"
    "FINAL_WATERPROPERTY     : No data\n"
    "FINAL_BOTTOM            : No data\n"
    "FINAL_LAGRANGIAN        : No data\n"
    "FINAL_SOIL              : No data\n"
    "FINAL_SEDIMENTPROPERTIES: No data\n"
    "FINAL_CONSOLIDATION     : No data\n"
    "FINAL_TURBINE           : No data\n"
    "TRANS_SURFACE           : No data\n"
    "TRANS_HYDRODYNAMIC      : TransientHydrodynamic_1.hdf\n"
    "TRANS_BOTTOM            : No data\n"
    "TRANS_WATERPROPERTIES   : No data\n"
    "TRANS_LAGRANGIAN        : No data\n"
    "TRANS_ASSIMILATION      : No data\n"
    "TRANS_SOIL              : No data\n"
    "TRANS_SEDIMENTPROPERTIES: No data\n"
    "TRANS_CONSOLIDATION     : No data\n"
    "TRANS_TURBINE           : No data\n"
    "<EndRun>\n"
    "<EndSimulation>\n"
    "\n"
    "\n";

}  // namespace

// ---------------------------------------------------------------------------
TEST_F(ProjectFileWriter, ProjectWithoutSimulationsIsThreeLines) {
    ProjectRecord& project = NewProject();
    EXPECT_TRUE(WriteProjectFile(nullptr, project));
    EXPECT_EQ(ReadFile("Bay.tdp"),
              "PROJECT_VERSION         : 1\n"
              "PROJECT_NAME            : Bay Study\n"
              "BATCH_FILE              : Tidra.bat\n");
    // No file with the .saving ending may remain beside the project after a successful save.
    EXPECT_FALSE(fs::exists("Bay.tdp.saving"));
    EXPECT_TRUE(MessageBoxesShown().empty());
}

TEST_F(ProjectFileWriter, OneRunIsWrittenExactlyAndBlankTextsBecomeNoData) {
    ProjectRecord& project = NewProject();
    SimulationRecord* simulation = MakeSimulation(project, "Simulation_1");
    // A blank text, to be compared with the "No data" line in OneRunFile. The run's unset slots
    // are expected to come out the same way.
    simulation->TIDAL_FILE = Padded("");
    // A pair is the run's number and its father's number; father 0 means a run at the top level.
    AddRuns(simulation, {{1, 0}});
    RunRecord* run = simulation->FirstRun;
    run->Slots[SOIL].DataFile = Padded("Soil_1.dat");
    run->FinalFiles[FINAL_HYDRODYNAMIC] = Padded("FinalHydrodynamic_1.dat");
    run->Slots[HYDRODYNAMIC].TransientFile = Padded("TransientHydrodynamic_1.hdf");
    // A blank held by a slot that has no result file is never written.
    run->Slots[MODEL].TransientFile = Padded("Ignored.hdf");
    // Writing into a folder other than the current one: the project directory is made current.
    fs::create_directories("elsewhere");
    // ProjectFile holds just "Bay.tdp", so this shows that a relative name is resolved against the
    // project directory and not against the folder current at the call.
    SetCurrentDirectory("elsewhere");
    EXPECT_TRUE(WriteProjectFile(nullptr, project));
    EXPECT_EQ(ReadFile(Dir() / "Bay.tdp"), OneRunFile);
    EXPECT_EQ(CurrentDirectory(), Dir().string());
    // The writer keeps "No data" in the records themselves.
    EXPECT_EQ(simulation->TIDAL_FILE, Padded("No data"));
    // The change is made in the record and not only in the output: a slot that was blank before
    // the save reads "No data" after it.
    EXPECT_EQ(run->Slots[HYDRODYNAMIC].DataFile, Padded("No data"));
    EXPECT_EQ(run->FinalFiles[FINAL_TURBINE], Padded("No data"));
}

TEST_F(ProjectFileWriter, RunTreeIsWrittenDepthFirstReadsBackAndSavesIdentically) {
    ProjectRecord& project = NewProject();
    // Placed ahead of the simulation with runs, so that the reader must close an empty block and
    // still attach the following runs to the right simulation.
    MakeSimulation(project, "Empty");  // a simulation without runs
    SimulationRecord* simulation = MakeSimulation(project, "Tree");
    // The runs are added in the order 1, 2, 3, 4, 5, but 4 is a child of 2. Depth first, the file
    // must therefore hold 1, 2, 4, 3, 5, which differs from both the order of creation and that of
    // the numbers. A father stands before its children, as the reader requires.
    AddRuns(simulation, {{1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 0}});
    ASSERT_EQ(TreeShape(simulation->FirstRun), "1{2{4},3},5");
    ASSERT_TRUE(WriteProjectFile(nullptr, project));
    const std::string first = ReadFile("Bay.tdp");
    std::vector<std::string> ids;
    // Only lines that begin with RUN_ID count, which leaves out FATHER_RUN_ID. The number starts
    // at column 26, after the padded key, the colon and the blank.
    for (const auto& line : SplitLines(first))
        if (line.rfind("RUN_ID", 0) == 0) ids.push_back(line.substr(26));
    EXPECT_EQ(ids, (std::vector<std::string>{"1", "2", "4", "3", "5"}));

    ProjectHolder reread;
    // The first record still holds the file at this point, and reading it into a second record
    // works all the same; only the save further down needs the hold released.
    ASSERT_EQ(Read(reread, "Bay.tdp"), ProjectFileRead);
    EXPECT_EQ(reread->SimulationCount, 2);
    SimulationRecord* empty = reread->FirstSimulation;
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->FirstRun, nullptr);
    SimulationRecord* tree = empty->NextSimulation;
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->NextSimulation, nullptr);
    EXPECT_EQ(TreeShape(tree->FirstRun), "1{2{4},3},5");
    RunRecord* four = nullptr;
    ASSERT_TRUE(FindRunById(tree->FirstRun, four, 4));
    // Run 4 is two levels down, so following the fathers to 2 and then 1 checks the links upwards,
    // which the shape text does not show.
    EXPECT_EQ(four->Father->RUN_ID, 2);
    EXPECT_EQ(four->Father->Father->RUN_ID, 1);
    EXPECT_EQ(four->RUN_NAME, Padded("Run_4"));
    EXPECT_EQ(four->Slots[MODEL].DataFile, Padded("Model_4.dat"));
    EXPECT_EQ(tree->NUMBER_OF_RUNS, 5);
    EXPECT_EQ(tree->SIMULATION_ID, 2);
    EXPECT_EQ(tree->BATHYMETRY, Padded("C:\\Bay\\Bathymetry.dat"));
    EXPECT_EQ(tree->POINT_BOXES, Padded("Tree\\PointsAndBoxes.dat"));
    EXPECT_EQ(reread->PROJECT_NAME, Padded("Bay Study"));

    // Saving the project read back gives the same bytes (the first record,
    // which holds the file as a program that has it open, lets it go).
    project.FileLock.Release();
    // Equal bytes mean that neither the order of the runs nor a text was changed by the reading.
    ASSERT_TRUE(WriteProjectFile(nullptr, *reread));
    EXPECT_EQ(ReadFile("Bay.tdp"), first);
    EXPECT_TRUE(MessageBoxesShown().empty());
}

TEST_F(ProjectFileWriter, AFailedSaveSaysSoAndKeepsTheFormerFile) {
    ProjectRecord& project = NewProject();
    ASSERT_TRUE(WriteProjectFile(nullptr, project));
    // Kept before a simulation is added, so that a file partly replaced by the failed save would
    // differ from it.
    const std::string before = ReadFile("Bay.tdp");
    MakeSimulation(project, "Added");

    // The close of the new file fails: the former file stays whole.
    int unit = 8;
    while (IsUnitConnected(unit)) ++unit;
    // The loop looks for the first free unit from 8 upwards, the one the writer is expected to
    // take for its new file. Making the close fail, and not the opening, tests the moment when the
    // text has been written but may not have reached the disk.
    FailNextClose(unit);
    // The expected text passes through BoxText because the temporary directory's path can make the
    // line longer than a message box line. Comparing with the unbroken text would then depend on
    // where the test runs.
    const auto failure = [](const std::string& why) { return BoxText(std::string(SaveFailureText) + "\n" + why); };
    user.AnswerMessageBox(IDOK,
                          failure("Cannot write " + (Dir() / "Bay.tdp").string() +
                                  ": Input/output error. The project file there is as it was."),
                          "Error");
    EXPECT_FALSE(WriteProjectFile(nullptr, project));
    EXPECT_EQ(ReadFile("Bay.tdp"), before);
    EXPECT_FALSE(fs::exists("Bay.tdp.saving"));
    // A failed close must still give the unit back; otherwise it would stay occupied for the rest
    // of the program.
    EXPECT_FALSE(IsUnitConnected(unit));

    // A file in a folder that does not exist cannot be opened.
    project.ProjectFile = Padded("missing\\Bay.tdp");
    user.AnswerMessageBox(
        IDOK, failure("Cannot write " + (Dir() / "missing" / "Bay.tdp").string() + ": No such file or directory."),
        "Error");
    EXPECT_FALSE(WriteProjectFile(nullptr, project));
    // The failed save must not create the missing folder on the way.
    EXPECT_FALSE(fs::exists("missing"));
    EXPECT_TRUE(user.Pending().empty());

    // A project directory that is gone: nothing is written in the current
    // directory instead.
    project.ProjectFile = Padded("Bay.tdp");
    project.ProjectDirectory = Padded((Dir() / "gone").string());
    // The file saved earlier is removed first. Otherwise it would still be there, and the check
    // below could not tell it from one written into the current directory by mistake.
    fs::remove("Bay.tdp");
    user.AnswerMessageBox(IDOK,
                          failure("The project directory " + (Dir() / "gone").string() +
                                  " cannot be entered: No such file or directory."),
                          "Error");
    EXPECT_FALSE(WriteProjectFile(nullptr, project));
    EXPECT_FALSE(fs::exists("Bay.tdp"));
    EXPECT_TRUE(user.Pending().empty());
}

// ---------------------------------------------------------------------------
TEST_F(ProjectFileReader, MissingKeysGetTheirDefaults) {
    // The names of the oldest layout, with one line ending in CR LF; none of
    // the names that later versions added.
    std::string names = KeywordRunNames(7);
    // The twelve characters replaced are the name with its line feed. The new text adds a carriage
    // return before the line feed, and the value compared below must come back without it.
    names.replace(names.find("MODEL_7.dat\n"), 12, "Model_7.dat\r\n");
    // Drops the first line of the names, up to and including its line feed.
    names.erase(0, names.find('\n') + 1);  // no RUN_NAME either
    WriteFile("Old.tdp",
              "PROJECT_VERSION         : 1\n"
              "<BeginSimulation>\n"
              "SIMULATION_ID           : 3\n"
              "NUMBER_OF_RUNS          : 7\n"
              "SIMULATION_NAME         : Bay\n"
              "BATHYMETRY              : Bay.dat\n"
              "TIDAL_FILE              : Tide.dat\n"
              "EXEC_FILE               : Tidra.exe\n"
              "POINT_BOXES             : Bay\\PointsAndBoxes.dat\n"
              "<BeginRun>\n"
              "RUN_ID                  : 7\n"
              "FATHER_RUN_ID           : 0\n" +
                  names +
                  "<EndRun>\n"
                  "<EndSimulation>\n");
    ProjectHolder project;
    // The file leaves out PROJECT_NAME, BATCH_FILE, ROOT_DIR, RUN_NAME and the later file names,
    // and it is still read. A missing key of this kind gets a default or keeps a mark; it does not
    // make the file corrupt.
    ASSERT_EQ(Read(project, "Old.tdp"), ProjectFileRead);
    EXPECT_EQ(project->PROJECT_NAME, Padded("My Project"));
    EXPECT_EQ(project->BATCH_FILE, Padded("Tidra.bat"));
    SimulationRecord* simulation = project->FirstSimulation;
    ASSERT_NE(simulation, nullptr);
    EXPECT_EQ(simulation->SIMULATION_ID, 3);
    // The file holds one run and says 7. The stored number is kept as it is and not replaced by a
    // count of the blocks.
    EXPECT_EQ(simulation->NUMBER_OF_RUNS, 7);
    // What nothing looks up keeps the reader's mark.
    EXPECT_EQ(simulation->ROOT_DIR, Padded("************"));
    RunRecord* run = simulation->FirstRun;
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->Slots[MODEL].DataFile, Padded("Model_7.dat"));
    EXPECT_EQ(run->RUN_NAME, Padded("************"));
    // The spelling tells where a name came from: the fixture writes HYDRODYNAMIC in capitals,
    // while the defaults below use mixed case, as in Assimilation_7.dat.
    EXPECT_EQ(run->Slots[HYDRODYNAMIC].DataFile, Padded("HYDRODYNAMIC_7.dat"));
    // A default joins a fixed stem with the run's RUN_ID, here 7. Result files follow the same
    // rule with the ending .hdf for the transient ones, as in TransientSoil_7.hdf.
    const std::pair<std::string, std::string> defaults[] = {
        {run->Slots[ASSIMILATION].DataFile, "Assimilation_7.dat"},
        {run->Slots[SOIL].DataFile, "Soil_7.dat"},
        {run->Slots[SEDIMENTPROPERTIES].DataFile, "SedimentProperties_7.dat"},
        {run->Slots[CONSOLIDATION].DataFile, "Consolidation_7.dat"},
        {run->Slots[TURBINE].DataFile, "Turbine_7.dat"},
        {run->Slots[SEDIMENTQUALITY].DataFile, "SedimentQuality_7.dat"},
        {run->FinalFiles[FINAL_SOIL], "FinalSoil_7.dat"},
        {run->FinalFiles[FINAL_SEDIMENTPROPERTIES], "FinalSedimentProperties_7.dat"},
        {run->FinalFiles[FINAL_CONSOLIDATION], "FinalConsolidation_7.dat"},
        {run->FinalFiles[FINAL_TURBINE], "FinalTurbine_7.dat"},
        {run->Slots[ASSIMILATION].TransientFile, "TransientAssimilation_7.hdf"},
        {run->Slots[SOIL].TransientFile, "TransientSoil_7.hdf"},
        {run->Slots[SEDIMENTPROPERTIES].TransientFile, "TransientSedimentProperties_7.hdf"},
        {run->Slots[CONSOLIDATION].TransientFile, "TransientConsolidation_7.hdf"},
        {run->Slots[TURBINE].TransientFile, "TransientTurbine_7.hdf"},
    };
    for (const auto& [value, expected] : defaults) EXPECT_EQ(value, Padded(expected));
    // The layout has no TRANS_ key for this slot, so it gets neither a value nor a default and
    // stays blank.
    EXPECT_EQ(run->Slots[SEDIMENTQUALITY].TransientFile, Padded(""));
}

TEST_F(ProjectFileReader, ProjectDirectoryIsTheFilesOwnFolder) {
    fs::create_directories("studies/bay");
    fs::create_directories("elsewhere");
    // The version line alone makes a valid keyword project, so the test depends on nothing but the
    // folder.
    WriteFile("studies/bay/Bay.tdp", "PROJECT_VERSION         : 1\n");
    SetCurrentDirectory("elsewhere");
    ProjectHolder project;
    ASSERT_EQ(Read(project, (Dir() / "studies" / "bay" / "Bay.tdp").string()), ProjectFileRead);
    // The file says nothing about its directory. It is derived from the path given to the reader,
    // which also makes that folder current.
    EXPECT_EQ(project->ProjectDirectory, Padded((Dir() / "studies" / "bay").string()));
    EXPECT_EQ(CurrentDirectory(), (Dir() / "studies" / "bay").string());
    EXPECT_EQ(project->FirstSimulation, nullptr);

    // Reached through a linked folder, the directory is named as the
    // current-directory query names it.
    fs::create_directory_symlink(Dir() / "studies" / "bay", Dir() / "link");
    // The first read has moved the current directory into studies/bay, so the test leaves it
    // again. Otherwise the last check would hold even if the second read changed nothing.
    SetCurrentDirectory((Dir() / "elsewhere").string().c_str());
    ProjectHolder linked;
    ASSERT_EQ(Read(linked, (Dir() / "link" / "Bay.tdp").string()), ProjectFileRead);
    EXPECT_EQ(linked->ProjectDirectory, Padded(CurrentDirectory()));
    // The link is resolved: the directory is studies/bay and not link.
    EXPECT_EQ(CurrentDirectory(), fs::canonical(Dir() / "studies" / "bay").string());
}

TEST_F(ProjectFileReader, AFileWithoutVersionIsLeftToTheBinaryReaderSilently) {
    WriteFile("Text.tdp", "PROJECT_NAME            : Bay\n");
    // Binary bytes that a keyword look-up could not scan (a colon ends a line).
    WriteFile("Binary.tdp",
              LegacyHeader("Bay:", "C:") + "\n\n" + std::string(3, '\0') + " x:\n" + std::string(300, ' '));
    // One file is readable text without PROJECT_VERSION, the other has NUL bytes and colons in
    // places where a keyword look-up would stumble. Both must give NotAKeywordProject without a
    // message, because the caller can still try the older layout and a box at this stage would be
    // wrong.
    for (const char* file : {"Text.tdp", "Binary.tdp"}) {
        ProjectHolder project;
        EXPECT_EQ(Read(project, file), NotAKeywordProject) << file;
        EXPECT_EQ(project->FirstSimulation, nullptr);
    }
    EXPECT_TRUE(MessageBoxesShown().empty());
}

TEST_F(ProjectFileReader, AMissingFileShowsTheOpenFailure) {
    ProjectHolder project;
    user.AnswerMessageBox(IDOK, "Cant open Project File. Please Verify the Path", "Error");
    // The result is the same as for a file of the other layout, so the message is what tells a
    // missing file apart. A caller that goes on to the binary reader cannot learn the difference
    // from the result alone.
    EXPECT_EQ(Read(project, "Nothing.tdp"), NotAKeywordProject);
    EXPECT_TRUE(user.Pending().empty());
}

TEST_F(ProjectFileReader, CorruptFilesAreRefusedWithAMessage) {
    const std::string head = "PROJECT_VERSION : 1\n";
    // The last argument leaves out the closing <EndRun>, which shortens the block by one line. The
    // line numbers in the expected messages depend on that.
    const auto run = [](int id, int father, bool end = true) { return KeywordRunBlock(id, father, end); };
    // One head serves the cases, whatever number of runs they hold; the reader does not compare
    // its count with the blocks.
    const std::string simulation = KeywordSimulationHead(3);
    // Each is refused with the reader's reason and the line it concerns.
    const std::string nest = "Cant open Project File. File is corrupt\nThe blocks do not nest as the project file "
                             "writes them: ";
    const std::string father = "Cant open Project File. File is corrupt\nThe run block that begins on line ";
    const std::tuple<const char*, std::string, std::string> cases[] = {
        {"run without its end", head + simulation + run(1, 0) + run(2, 1, false) + run(3, 1) + "<EndSimulation>\n",
         nest + "line 60, <BeginRun>: the run block of line 35 has no <EndRun> before it"},
        {"file ends inside a simulation", head + simulation + run(1, 0),
         nest + "the file ends inside the simulation block of line 2"},
        {"file ends inside a run", head + simulation + run(1, 0) + run(2, 1, false),
         nest + "the file ends inside the run block of line 35"},
        {"simulation without its end before another", head + simulation + run(1, 0) + simulation + "<EndSimulation>\n",
         nest + "line 35, <BeginSimulation>: the simulation block of line 2 has no <EndSimulation> before it"},
        {"sub-run before its father", head + simulation + run(2, 1) + run(1, 0) + "<EndSimulation>\n",
         father + "9 cannot be read: its father (FATHER_RUN_ID 1) is no run before it in the simulation"},
        {"father in another simulation",
         head + simulation + run(1, 0) + "<EndSimulation>\n" + simulation + run(2, 1) + "<EndSimulation>\n",
         father + "43 cannot be read: its father (FATHER_RUN_ID 1) is no run before it in the simulation"},
        {"run outside a simulation", head + run(1, 0) + simulation + "<EndSimulation>\n",
         nest + "line 2, <BeginRun>: a run block is only read inside a simulation block"},
    };
    for (const auto& [name, text, message] : cases) {
        SCOPED_TRACE(name);
        WriteFile("Corrupt.tdp", text);
        // A new record for each case, so that simulations read before an earlier refusal cannot
        // influence the next one.
        ProjectHolder project;
        user.AnswerMessageBox(IDOK, message, "Error");
        EXPECT_EQ(Read(project, "Corrupt.tdp"), ProjectFileRefused);
        EXPECT_TRUE(user.Pending().empty());
    }
}

TEST_F(ProjectFileReader, ARunNumberTakenInItsSimulationMakesTheFileCorrupt) {
    const std::string head = "PROJECT_VERSION : 1\n";
    struct Refused {
        const char* Name;
        std::string Text;
        std::string Message;
    };
    // Builds the whole message, beginning with CorruptFileText, so ExpectOpenRefused compares it
    // in full and not only its start.
    const auto taken = [](int line, int id) {
        return std::string(CorruptFileText) + "\nThe run block that begins on line " + std::to_string(line) +
               " cannot be read: its RUN_ID " + std::to_string(id) + " is the number of a run before it in the simulation";
    };
    const Refused refused[] = {
        // Saved depth first, run 3 would come back under the other run 2.
        {"runs 1/0, 2/0, 3/2, 2/1",
         head + KeywordSimulationBlock(3, KeywordRunBlock(1, 0) + KeywordRunBlock(2, 0) + KeywordRunBlock(3, 2) +
                                              KeywordRunBlock(2, 1)),
         taken(87, 2)},
        {"one number twice", head + KeywordSimulationBlock(1, KeywordRunBlock(1, 0) + KeywordRunBlock(1, 0)),
         taken(35, 1)},
        {"two runs without RUN_ID",
         head + KeywordSimulationBlock(1, KeywordRunBlock(std::nullopt, 0) + KeywordRunBlock(std::nullopt, 0)),
         std::string(CorruptFileText) + "\nThe run block that begins on line 9 holds no value for RUN_ID"},
        {"repeated in the second simulation",
         head + KeywordSimulationBlock(1, KeywordRunBlock(1, 0)) +
             KeywordSimulationBlock(2, KeywordRunBlock(1, 0) + KeywordRunBlock(2, 1) + KeywordRunBlock(2, 0)),
         taken(95, 2)},
    };
    for (const auto& [name, text, message] : refused) {
        SCOPED_TRACE(name);
        // Goes through the Open command and not just the reader, so that the file, the backup and
        // the open project are checked for these cases as well.
        ExpectOpenRefused(text, message);
    }
    // A number above NUMBER_OF_RUNS, and one number in two simulations, are read.
    WriteFile("Good.tdp", head + KeywordSimulationBlock(1, KeywordRunBlock(1, 0) + KeywordRunBlock(5, 1)) +
                              KeywordSimulationBlock(1, KeywordRunBlock(1, 0)));
    ProjectHolder project;
    // The refusals above have already left their boxes in the list, so the count is compared
    // before and after instead of asking for an empty list.
    const std::size_t shown = MessageBoxesShown().size();
    ASSERT_EQ(Read(project, "Good.tdp"), ProjectFileRead);
    EXPECT_EQ(MessageBoxesShown().size(), shown);
    SimulationRecord* first = project->FirstSimulation;
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->NextSimulation, nullptr);
    EXPECT_EQ(first->NUMBER_OF_RUNS, 1);
    // Run 5 is attached to run 1 although the simulation gives 1 as its number of runs: the count
    // does not limit the numbers.
    EXPECT_EQ(TreeShape(first->FirstRun), "1{5}");
    EXPECT_EQ(TreeShape(first->NextSimulation->FirstRun), "1");
}

// A project file written on Windows holds its letters in Latin-1: they read
// as UTF-8, the file system's bytes, and a save writes them so; a UTF-8 file
// is saved as it was.
TEST_F(ProjectFileReader, Latin1TextsReadAsUtf8AndSaveSo) {
    // Replaces the first place where the text occurs. The text must be present: replace throws
    // when the search has found nothing, so a change to OneRunFile shows up at once.
    const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const std::string latin1Path = "C:\\bath dir \xFC\\Bathym\xE9trie 1.dat";
    const std::string utf8Path = "C:\\bath dir \xC3\xBC\\Bathym\xC3\xA9trie 1.dat";
    std::string latin1 = replaced(OneRunFile, "C:\\Bay\\Bathymetry.dat", latin1Path);
    // The literal is split before the 1 because a hexadecimal escape takes in as many hexadecimal
    // digits as follow; joined, the digit would become part of the escape.
    latin1 = replaced(latin1, "RUN_NAME                : Run_1", "RUN_NAME                : Essai n\xBA" "1");
    latin1 = replaced(latin1, "PROJECT_NAME            : Bay Study", "PROJECT_NAME            : Baie d'\xC9t\xE9");
    WriteFile("Bay.tdp", latin1);
    ProjectHolder project;
    ASSERT_EQ(Read(project, "Bay.tdp"), ProjectFileRead);
    // A Latin-1 letter of one byte becomes two bytes in UTF-8: C9 turns into C3 89 and E9 into C3
    // A9. The padding is then counted in bytes of the longer text.
    EXPECT_EQ(project->PROJECT_NAME, Padded("Baie d'\xC3\x89t\xC3\xA9"));
    ASSERT_NE(project->FirstSimulation, nullptr);
    EXPECT_EQ(project->FirstSimulation->BATHYMETRY, Padded(utf8Path));
    ASSERT_NE(project->FirstSimulation->FirstRun, nullptr);
    EXPECT_EQ(project->FirstSimulation->FirstRun->RUN_NAME, Padded("Essai n\xC2\xBA" "1"));
    ASSERT_TRUE(WriteProjectFile(nullptr, *project));
    std::string utf8 = replaced(OneRunFile, "C:\\Bay\\Bathymetry.dat", utf8Path);
    utf8 = replaced(utf8, "RUN_NAME                : Run_1", "RUN_NAME                : Essai n\xC2\xBA" "1");
    utf8 = replaced(utf8, "PROJECT_NAME            : Bay Study", "PROJECT_NAME            : Baie d'\xC3\x89t\xC3\xA9");
    // Only the converted values differ from OneRunFile, and what surrounds them in the file is
    // unchanged.
    EXPECT_EQ(ReadFile("Bay.tdp"), utf8);
    // Read again and saved, the UTF-8 file stays as it is.
    ProjectHolder again;
    ASSERT_EQ(Read(again, "Bay.tdp"), ProjectFileRead);
    project->FileLock.Release();  // as a program that has closed it
    ASSERT_TRUE(WriteProjectFile(nullptr, *again));
    // A second conversion would turn C3 and A9 into two letters of their own. Equal bytes show
    // that text which is already UTF-8 is recognised and left alone.
    EXPECT_EQ(ReadFile("Bay.tdp"), utf8);
    EXPECT_TRUE(MessageBoxesShown().empty());

    // A Latin-1 text that no longer fits its field in UTF-8 is refused by name.
    WriteFile("Long.tdp", replaced(OneRunFile, "C:\\Bay\\Bathymetry.dat", std::string(200, '\xE9')));
    // The value has 200 letters of one byte each, which fits the field of 256. In UTF-8 they need
    // 400 bytes, so the reader refuses the file instead of cutting the path short.
    ProjectHolder tooLong;
    user.AnswerMessageBox(IDOK,
                          std::string(CorruptFileText) +
                              "\nThe value of BATHYMETRY does not fit its 256 characters once read as UTF-8",
                          "Error");
    EXPECT_EQ(Read(tooLong, "Long.tdp"), ProjectFileRefused);
    EXPECT_TRUE(user.Pending().empty());
}

// ---------------------------------------------------------------------------
TEST_F(ProjectFileLegacy, BinaryProjectReadsIntoTheRecords) {
    LegacySimulation first;
    first.Id = 4;
    // The marker stored after a part says what comes next. With <BeginRun> the reader goes on to a
    // run record; the second simulation keeps the fixture's default and is followed by nothing.
    first.Runs = 2;
    first.Marker = "<BeginRun>";
    LegacySimulation second;
    second.Id = 5;
    second.Name = "Second";
    fs::create_directories("old");
    // The first run's marker has blanks before <BeginRun> and must be recognised all the same. The
    // second run's <EndSimulation> closes the run list, and the next bytes are read as another
    // simulation.
    WriteFile("old/Bay.tdp", LegacyHeader("Old Bay", "Old.bat") + LegacySimulationPart(first) +
                                 LegacyRunPart(1, 0, "   <BeginRun>") + LegacyRunPart(2, 1, "<EndSimulation>") +
                                 LegacySimulationPart(second));
    ProjectHolder project;
    project->ProjectFile = Padded((Dir() / "old" / "Bay.tdp").string());
    // This reader answers 1 for a project read and 0 for a refusal or a missing file, not with the
    // named results of the keyword reader.
    ASSERT_EQ(ReadLegacyProject(nullptr, *project), 1);
    EXPECT_TRUE(MessageBoxesShown().empty());
    EXPECT_EQ(project->PROJECT_NAME, Padded("Old Bay"));
    EXPECT_EQ(project->BATCH_FILE, Padded("Old.bat"));
    EXPECT_EQ(project->ProjectDirectory, Padded((Dir() / "old").string()));
    // As with the keyword layout, the file's own folder becomes both the project directory and the
    // current one.
    EXPECT_EQ(CurrentDirectory(), (Dir() / "old").string());
    EXPECT_EQ(project->SimulationCount, 2);

    SimulationRecord* s1 = project->FirstSimulation;
    ASSERT_NE(s1, nullptr);
    EXPECT_EQ(s1->SIMULATION_ID, 4);
    EXPECT_EQ(s1->NUMBER_OF_RUNS, 2);
    EXPECT_EQ(s1->SIMULATION_NAME, Padded("Simulation_1"));
    EXPECT_EQ(s1->BATHYMETRY, Padded("Bay.dat"));
    EXPECT_EQ(s1->TIDAL_FILE, Padded("Tide.dat"));
    EXPECT_EQ(s1->EXEC_FILE, Padded("Tidra.exe"));
    EXPECT_EQ(s1->ROOT_DIR, Padded("..\\res\\"));
    EXPECT_EQ(s1->POINT_BOXES, Padded("Simulation_1\\PointsAndBoxes.dat"));
    // The second record names run 1 as its father, so it is linked below it and not beside it.
    EXPECT_EQ(TreeShape(s1->FirstRun), "1{2}");
    SimulationRecord* s2 = s1->NextSimulation;
    ASSERT_NE(s2, nullptr);
    EXPECT_EQ(s2->SIMULATION_NAME, Padded("Second"));
    EXPECT_EQ(s2->FirstRun, nullptr);
    EXPECT_EQ(s2->NextSimulation, nullptr);

    // The child is examined, not the first run, so that a record read from a wrong offset after
    // the first one would show in its names.
    RunRecord* run = s1->FirstRun->FirstChild;
    EXPECT_EQ(run->RUN_NAME, Padded("Old run 2"));
    EXPECT_EQ(run->FATHER_RUN_ID, 1);
    const std::pair<ModuleSlot, const char*> data[] = {
        {NOMFICH, "Nomfich_2.dat"},       {MODEL, "Model_2.dat"},
        {HYDRODYNAMIC, "Hydrodynamic_2.dat"}, {BOTTOM, "Bottom_2.dat"},
        {SURFACE, "Surface_2.dat"},       {GEOMETRY, "Geometry_2.dat"},
        {WATERPROPERTIES, "WaterProperties_2.dat"}, {TURBULENCE, "Turbulence_2.dat"},
        {DISCHARGES, "Discharges_2.dat"}, {LAGRANGIAN, "Lagrangian_2.dat"},
        {WATERQUALITY, "WaterQuality_2.dat"}, {HYDRODYNAMICFILE, "HydrodynamicFile_2.dat"},
        {ASSIMILATION, "Assimilation_2.dat"}, {SOIL, "Soil_2.dat"},
        {SEDIMENTPROPERTIES, "SedimentProperties_2.dat"}, {CONSOLIDATION, "Consolidation_2.dat"},
        {TURBINE, "Turbine_2.dat"},       {SEDIMENTQUALITY, "SedimentQuality_2.dat"},
    };
    // The names are different for each slot, so two fields read in the wrong order would be
    // noticed.
    for (const auto& [slot, name] : data) EXPECT_EQ(run->Slots[slot].DataFile, Padded(name)) << name;
    const char* finals[] = {"FinalHydrodynamic_2.dat", "FinalWaterProperty_2.dat", "FinalBottom_2.dat",
                            "FinalLagrangian_2.dat", "FinalSoil_2.dat", "FinalSedimentProperties_2.dat",
                            "FinalConsolidation_2.dat", "FinalTurbine_2.dat"};
    for (int f = 0; f < FinalFileCount; ++f) EXPECT_EQ(run->FinalFiles[f], Padded(finals[f]));
    // The transient files have an order of their own, with the surface before the hydrodynamics,
    // and they exist for ten of the slots only.
    const std::pair<ModuleSlot, const char*> transients[] = {
        {SURFACE, "TransientSurface_2.hdf"}, {HYDRODYNAMIC, "TransientHydrodynamic_2.hdf"},
        {BOTTOM, "TransientBottom_2.hdf"}, {WATERPROPERTIES, "TransientWaterProperties_2.hdf"},
        {LAGRANGIAN, "TransientLagrangian_2.hdf"}, {ASSIMILATION, "TransientAssimilation_2.hdf"},
        {SOIL, "TransientSoil_2.hdf"}, {SEDIMENTPROPERTIES, "TransientSedimentProperties_2.hdf"},
        {CONSOLIDATION, "TransientConsolidation_2.hdf"}, {TURBINE, "TransientTurbine_2.hdf"},
    };
    for (const auto& [slot, name] : transients) EXPECT_EQ(run->Slots[slot].TransientFile, Padded(name)) << name;
    // Twelve switches are stored; all are on but the discarded one.
    for (ModuleSlot s : {MODEL, HYDRODYNAMIC, BOTTOM, SURFACE, GEOMETRY, WATERPROPERTIES, TURBULENCE, DISCHARGES,
                         LAGRANGIAN, WATERQUALITY, HYDRODYNAMICFILE})
        EXPECT_TRUE(run->Slots[s].Active) << s;
    // These slots have no switch in the older layout, so they come out inactive, although their
    // data files were read above.
    for (ModuleSlot s : {NOMFICH, ASSIMILATION, SOIL, SEDIMENTPROPERTIES, CONSOLIDATION, TURBINE, SEDIMENTQUALITY})
        EXPECT_FALSE(run->Slots[s].Active) << s;
}

TEST_F(ProjectFileLegacy, Latin1TextsReadAsUtf8) {
    ProjectHolder project;
    // The same letters as in the keyword test, but in fixed fields of the binary layout, so the
    // conversion has to work on both ways into the records.
    ASSERT_NO_FATAL_FAILURE(ReadOneSimulation(project, "Baie \xE9t\xE9", "bath dir \xFC\\Bathym\xE9trie 1.dat"));
    EXPECT_EQ(project->PROJECT_NAME, Padded("Baie \xC3\xA9t\xC3\xA9"));
    EXPECT_EQ(project->FirstSimulation->BATHYMETRY, Padded("bath dir \xC3\xBC\\Bathym\xC3\xA9trie 1.dat"));
}

// A tab at either end of a text is read as a blank, as the project file it is
// saved to reads it back; a tab within a text stays.
TEST_F(ProjectFileLegacy, TabsAtTheEndsOfATextAreBlanks) {
    ProjectHolder project;
    // The tabs at the front turn into blanks one for one, so tab, blank, tab before the name gives
    // three blanks. The tab after depths.dat disappears in the padding, and the one between the
    // words is kept.
    ASSERT_NO_FATAL_FAILURE(ReadOneSimulation(project, "\t \tOld Bay", "\tBay\tdepths.dat\t"));
    EXPECT_EQ(project->PROJECT_NAME, Padded("   Old Bay"));
    EXPECT_EQ(project->FirstSimulation->BATHYMETRY, Padded(" Bay\tdepths.dat"));
    // Saved and opened again, it is the same project.
    project->ProjectFile = Padded("New.tdp");
    ASSERT_TRUE(WriteProjectFile(nullptr, *project));
    ProjectHolder again;
    ASSERT_EQ(Read(again, "New.tdp"), ProjectFileRead);
    // Compared without outer blanks, because the question is whether the text itself survives the
    // save, with the inner tab of the bathymetry still in place.
    EXPECT_EQ(tidra::Trim(again->PROJECT_NAME), "Old Bay");
    ASSERT_NE(again->FirstSimulation, nullptr);
    EXPECT_EQ(tidra::Trim(again->FirstSimulation->BATHYMETRY), "Bay\tdepths.dat");
}

TEST_F(ProjectFileLegacy, TruncatedAndOrphanFilesAreRefused) {
    LegacySimulation withRun;
    withRun.Marker = "<BeginRun>";
    // The cuts below are made at byte offsets: 768 is the length of the header and 2056 that of
    // the simulation part. A change to the fixture's field sizes would move them into another part
    // of the file.
    const std::string header = LegacyHeader("Bay", "Tidra.bat");
    // The smallest file with a run that is read in full. The last 256 bytes are the marker after
    // the run, which one of the cases cuts off.
    const std::string full = header + LegacySimulationPart(withRun) + LegacyRunPart(1, 0, "<EndSimulation>");
    const std::string run1 = "Run record 1 of simulation 1 is cut short, or its number is taken in the simulation "
                             "or its father is no run before it";
    const std::string simulation1 = "The record of simulation 1 is cut short, or its number or run count is no "
                                    "number the project keeps";
    // The message ends with the size of the file, so this part differs from case to case and is
    // computed from the bytes written.
    const auto bytes = [](const std::string& text) { return " (" + std::to_string(text.size()) + " bytes, in the older binary layout)"; };
    // 700 bytes fall short of the header's 768, and 768 + 1000 ends within the simulation part.
    // The nine bytes of "<BeginSim" after a complete simulation are taken as the start of a second
    // one, hence the number 2 in that message. In the last case run 2 names run 1, which is not in
    // the file.
    const std::tuple<const char*, std::string, std::string> cases[] = {
        {"short header", header.substr(0, 700), "The file ends within its header"},
        {"ends inside the simulation part", (header + LegacySimulationPart(withRun)).substr(0, 768 + 1000), simulation1},
        {"ends inside a run record", full.substr(0, 768 + 2056 + 3000), run1},
        {"ends before the marker after a run", full.substr(0, full.size() - 256),
         "The file ends after run record 1 of simulation 1"},
        {"a part of a marker after the last simulation", full + "<BeginSim",
         "The record of simulation 2 is cut short, or its number or run count is no number the project keeps"},
        {"father not linked before", header + LegacySimulationPart(withRun) + LegacyRunPart(2, 1, "<EndSimulation>"),
         run1},
    };
    for (const auto& [name, file, why] : cases) {
        SCOPED_TRACE(name);
        WriteFile("Bad.tdp", file);
        ProjectHolder project;
        project->ProjectFile = Padded("Bad.tdp");
        user.AnswerMessageBox(IDOK, std::string(CorruptFileText) + "\n" + why + bytes(file), "Error");
        // The result 0 goes together with one message box; the empty queue below shows that it did
        // appear.
        EXPECT_EQ(ReadLegacyProject(nullptr, *project), 0);
        EXPECT_TRUE(user.Pending().empty());
    }
    // The whole file, and a header alone, are read.
    for (const std::string& bytes : {full, header}) {
        // The header alone is a complete project without simulations, so the end of the file is
        // allowed directly after it but not within it.
        WriteFile("Good.tdp", bytes);
        ProjectHolder project;
        project->ProjectFile = Padded(Dir().string() + "/Good.tdp");
        EXPECT_EQ(ReadLegacyProject(nullptr, *project), 1);
    }
    ProjectHolder missing;
    missing->ProjectFile = Padded("Nothing.tdp");
    user.AnswerMessageBox(IDOK, "Cant open Project File. Please Verify the Path", "Error");
    // A missing file gets the same words as from the keyword reader, and no reason is added, since
    // there are no bytes to describe.
    EXPECT_EQ(ReadLegacyProject(nullptr, *missing), 0);
    EXPECT_TRUE(user.Pending().empty());
}

TEST_F(ProjectFileLegacy, ARunNumberTakenInItsSimulationMakesTheFileCorrupt) {
    LegacySimulation simulation;
    // The count says 3 while the file below holds four run records, so the refusal has to come
    // from the repeated number and the reader has to go on past the count to meet it.
    simulation.Runs = 3;
    simulation.Marker = "<BeginRun>";
    const std::string header = LegacyHeader("Bay", "Tidra.bat") + LegacySimulationPart(simulation);
    // The message counts records and not run numbers: the fourth record is the one that carries
    // number 2 again. As in the keyword test, run 3 already belongs to the first run 2, so the two
    // could not be told apart after a save.
    ExpectOpenRefused(header + LegacyRunPart(1, 0, "<BeginRun>") + LegacyRunPart(2, 0, "<BeginRun>") +
                          LegacyRunPart(3, 2, "<BeginRun>") + LegacyRunPart(2, 1, "<EndSimulation>"),
                      "Run record 4 of simulation 1 is cut short, or its number is taken in the simulation or its "
                      "father is no run before it");
    // The same number in another simulation, and one above NUMBER_OF_RUNS, are read.
    WriteFile("Good.tdp", header + LegacyRunPart(1, 0, "<BeginRun>") + LegacyRunPart(7, 1, "<EndSimulation>") +
                              LegacySimulationPart(simulation) + LegacyRunPart(1, 0, "<EndSimulation>"));
    ProjectHolder project;
    project->ProjectFile = Padded((Dir() / "Good.tdp").string());
    ASSERT_EQ(ReadLegacyProject(nullptr, *project), 1);
    ASSERT_NE(project->FirstSimulation, nullptr);
    ASSERT_NE(project->FirstSimulation->NextSimulation, nullptr);
    // Run 7 is kept although the simulation gives 3 as its count, and run 1 may occur again in the
    // second simulation.
    EXPECT_EQ(TreeShape(project->FirstSimulation->FirstRun), "1{7}");
    EXPECT_EQ(TreeShape(project->FirstSimulation->NextSimulation->FirstRun), "1");
}

TEST_F(ProjectFileLegacy, AnIdOrCountTheKeywordLayoutCannotHoldMakesTheFileCorrupt) {
    // One number at a time taken below the ten-character field's range.
    auto file = [](int simulationId, int numberOfRuns, int runId, int fatherId) {
        // The file holds two runs: the first has the number given and no father, the second is
        // number 2 with the father given. A valid file therefore needs fatherId equal to runId.
        LegacySimulation simulation;
        simulation.Id = simulationId;
        simulation.Runs = numberOfRuns;
        simulation.Marker = "<BeginRun>";
        return LegacyHeader("Bay", "Tidra.bat") + LegacySimulationPart(simulation) +
               LegacyRunPart(runId, 0, "<BeginRun>") + LegacyRunPart(2, fatherId, "<EndSimulation>");
    };
    // A minus sign and nine digits make ten characters, the width of the field. One less,
    // -1000000000, needs eleven. There is no case at the upper end, because the largest 32-bit
    // number, 2147483647, has just ten digits and fits.
    constexpr int Low = -999'999'999;
    const std::string simulationCut = "The record of simulation 1 is cut short, or its number or run count is no "
                                   "number the project keeps";
    const auto run = [](int n) {
        return "Run record " + std::to_string(n) +
               " of simulation 1 is cut short, or its number is taken in the simulation or its father is no run "
               "before it";
    };
    // One argument at a time leaves the range. A bad simulation number or count is blamed on the
    // simulation record, a bad RUN_ID on run record 1 and a bad father on run record 2.
    const std::tuple<const char*, std::string, std::string> refused[] = {
        {"SIMULATION_ID", file(-1'000'000'000, 2, 1, 1), simulationCut},
        {"NUMBER_OF_RUNS", file(1, -1'000'000'000, 1, 1), simulationCut},
        {"RUN_ID", file(1, 2, -1'000'000'000, 1), run(1)},
        {"FATHER_RUN_ID", file(1, 2, 1, -1'000'000'000), run(2)},
        {"lowest 32-bit number", file(std::numeric_limits<int>::min(), 2, 1, 1), simulationCut},
    };
    for (const auto& [name, bytes, why] : refused) {
        SCOPED_TRACE(name);
        // Refusing while opening matters because these numbers could be read from the binary file
        // but not written again: the project would open and then could not be saved correctly.
        ExpectOpenRefused(bytes, why);
    }
    // The lowest number the field holds is read, saved and read back unchanged.
    WriteFile("Low.tdp", file(Low, Low, Low, Low));
    ProjectHolder project;
    project->ProjectFile = Padded("Low.tdp");
    // The run number and the father's number are both Low here, so the second run still finds its
    // father and the tree has two levels.
    ASSERT_EQ(ReadLegacyProject(nullptr, *project), 1);
    // Writes the keyword layout over the binary Low.tdp, so the read that follows goes through the
    // keyword reader.
    ASSERT_TRUE(WriteProjectFile(nullptr, *project));
    ProjectHolder again;
    ASSERT_EQ(Read(again, "Low.tdp"), ProjectFileRead);
    SimulationRecord* simulation = again->FirstSimulation;
    ASSERT_NE(simulation, nullptr);
    EXPECT_EQ(simulation->SIMULATION_ID, Low);
    EXPECT_EQ(simulation->NUMBER_OF_RUNS, Low);
    ASSERT_NE(simulation->FirstRun, nullptr);
    EXPECT_EQ(simulation->FirstRun->RUN_ID, Low);
    ASSERT_NE(simulation->FirstRun->FirstChild, nullptr);
    // The link is found again by the number -999999999 read from the text, so sign and digits must
    // both have come through the field.
    EXPECT_EQ(simulation->FirstRun->FirstChild->FATHER_RUN_ID, Low);
}

TEST(ProjectFileBackupName, ReplacesTheExtensionOfTheFileName) {
    // Only the last dot of the file name itself starts the extension. Bay.v2.tdp keeps .v2, and
    // the dots in Data.2002 and data.d belong to folders, so /data.d/Bay simply gains .old. Both
    // kinds of separator end a folder name, and the blanks that pad a record's text are dropped.
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\Studies\\Bay.tdp", "C:\\Studies\\Bay.old"},
        {"C:\\Data.2002\\Bay.tdp", "C:\\Data.2002\\Bay.old"},
        {"/data.d/Bay.v2.tdp", "/data.d/Bay.v2.old"},
        {"/data.d/Bay", "/data.d/Bay.old"},
        {"Bay.tdp   ", "Bay.old"},
    };
    for (const auto& [file, backup] : cases) EXPECT_EQ(LegacyBackupName(file), backup) << file;
}
