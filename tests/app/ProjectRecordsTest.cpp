// The project, simulation and run records: linking, finding and the walk
// that frees a run subtree.
#include "app/DeleteCommands.h"
#include "app/MainWindow.h"
#include "app/ProjectRecords.h"
#include "ProjectFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace tidra::app;
using namespace tidra::test;
namespace fs = std::filesystem;

// Builds small run trees from pairs of run number and father number, 0 meaning the top level, and
// checks the pointers that join them. FirstRun and FirstChild start a list, NextSibling and
// PreviousSibling walk it and Father leads back up. The searches, by run number and by selected
// tree item, follow those links, and DeleteRunFiles has to mend them around what it takes out.
// TreeShape turns a list into text for comparison, with commas between siblings and braces round
// the sub-runs.
TEST(ProjectRecords, LinkRunAppendsToTheTopLevelOrTheFathersList) {
    ProjectHolder project;
    SimulationRecord* simulation = MakeSimulation(*project, "Bay");
    AddRuns(simulation, {{1, 0}, {2, 0}, {3, 0}});
    RunRecord* r1 = simulation->FirstRun;
    RunRecord* r2 = r1->NextSibling;
    RunRecord* r3 = r2->NextSibling;
    EXPECT_EQ(r1->RUN_ID, 1);
    EXPECT_EQ(r3->RUN_ID, 3);
    EXPECT_EQ(r3->NextSibling, nullptr);
    EXPECT_EQ(r1->PreviousSibling, nullptr);
    EXPECT_EQ(r3->PreviousSibling, r2);
    EXPECT_EQ(r1->Father, nullptr);

    AddRuns(simulation, {{4, 2}, {5, 2}});
    EXPECT_EQ(r2->FirstChild->RUN_ID, 4);
    EXPECT_EQ(r2->FirstChild->Father, r2);
    EXPECT_EQ(r2->FirstChild->PreviousSibling, nullptr);
    EXPECT_EQ(r2->FirstChild->NextSibling->RUN_ID, 5);
    EXPECT_EQ(r2->FirstChild->NextSibling->PreviousSibling, r2->FirstChild);

    // A father that is not linked: nothing is linked and the caller keeps the run.
    RunRecord* orphan = MakeRun(9, 8);
    EXPECT_FALSE(LinkRun(orphan, simulation));
    EXPECT_EQ(orphan->Father, nullptr);
    // The refused run must leave no trace: 4 and 5 are still the sub-runs of 2, and the top level
    // still ends with 3.
    EXPECT_EQ(TreeShape(simulation->FirstRun), "1,2{4,5},3");
    delete orphan;
}

TEST(ProjectRecords, FindRunByIdSearchesDepthFirstFromTheStart) {
    ProjectHolder project;
    SimulationRecord* simulation = MakeSimulation(*project, "Bay");
    // This gives 1{2{4}},3. Run 4 is added last but hangs below 2, so a depth-first search meets
    // it before 3.
    AddRuns(simulation, {{1, 0}, {2, 1}, {3, 0}, {4, 2}});
    RunRecord* found = nullptr;
    for (int id : {1, 2, 3, 4}) {
        ASSERT_TRUE(FindRunById(simulation->FirstRun, found, id));
        EXPECT_EQ(found->RUN_ID, id);
    }
    // A failed search also clears the result, which still pointed at run 4 from the loop, so a
    // caller can test the pointer as well as the return value.
    EXPECT_FALSE(FindRunById(simulation->FirstRun, found, 5));
    EXPECT_EQ(found, nullptr);
    // From run 2 the search covers its subtree and what follows it, not its father.
    RunRecord* two = simulation->FirstRun->FirstChild;
    EXPECT_TRUE(FindRunById(two, found, 4));
    EXPECT_FALSE(FindRunById(two, found, 1));
    EXPECT_FALSE(FindRunById(nullptr, found, 1));
}

TEST(ProjectRecords, FindSelectedRunNamesTheRunAndItsSimulation) {
    RunRecord* run = nullptr;
    SimulationRecord* simulation = nullptr;
    EXPECT_FALSE(FindSelectedRun(run, simulation));  // no project open
    EXPECT_EQ(run, nullptr);

    ProjectHolder project;
    CurrentProject = project.Project;
    // A simulation without runs stands first, so the search has to step over an empty list and go
    // on to the next simulation.
    MakeSimulation(*project, "NoRuns");
    SimulationRecord* a = MakeSimulation(*project, "A");
    SimulationRecord* b = MakeSimulation(*project, "B");
    // Both simulations number their runs 1 and 2, so the run number cannot tell them apart; the
    // tree item has to.
    AddRuns(a, {{1, 0}, {2, 1}});
    AddRuns(b, {{1, 0}, {2, 1}});
    // No tree view is created here. It is enough that the numbers turned into item handles differ
    // from run to run.
    auto item = [](std::uintptr_t n) { return platform::HandleFromNumber<platform::HTREEITEM>(n); };
    a->FirstRun->TreeItem = item(11);
    a->FirstRun->FirstChild->TreeItem = item(12);
    b->FirstRun->TreeItem = item(21);
    b->FirstRun->FirstChild->TreeItem = item(22);
    SelectedTreeItem = item(22);
    ASSERT_TRUE(FindSelectedRun(run, simulation));
    EXPECT_EQ(run, b->FirstRun->FirstChild);
    EXPECT_EQ(simulation, b);
    SelectedTreeItem = item(12);
    ASSERT_TRUE(FindSelectedRun(run, simulation));
    EXPECT_EQ(simulation, a);
    SelectedTreeItem = item(99);
    EXPECT_FALSE(FindSelectedRun(run, simulation));
    // The project belongs to the holder and was just lent to CurrentProject, so the global pointer
    // is cleared before the holder goes.
    CurrentProject = nullptr;
}

TEST(ProjectRecords, RunNumberText) {
    // The text has room for four characters: 9999 still fits, while 10000 needs five and becomes
    // four asterisks instead of a shortened, wrong number.
    const std::pair<int, const char*> cases[] = {{1, "1"}, {42, "42"}, {9999, "9999"}, {10000, "****"}};
    for (const auto& [number, text] : cases) EXPECT_EQ(RunNumberText(number), text);
}

// ---------------------------------------------------------------------------
class ProjectRecordsDeleteRunFiles : public TempDirTest {};

TEST_F(ProjectRecordsDeleteRunFiles, WalkUnlinksSubtreesAndKeepsWhatFollows) {
    ProjectHolder project;
    SimulationRecord* simulation = MakeSimulation(*project, "Bay");
    AddRuns(simulation, {{1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 1}, {6, 0}, {7, 0}});
    ASSERT_EQ(TreeShape(simulation->FirstRun), "1{2{4},3,5},6,7");
    RunRecord* run = nullptr;
    // A sub-run in the middle of its list: its neighbours are linked.
    FindRunById(simulation->FirstRun, run, 3);
    // The first flag says whether the siblings after the run go too, the second whether files are
    // deleted. The run pointer is passed by reference and comes back null, so it has to be looked
    // up again before the next call.
    DeleteRunFiles(simulation, run, false, false);
    EXPECT_EQ(run, nullptr);
    EXPECT_EQ(TreeShape(simulation->FirstRun), "1{2{4},5},6,7");
    // The father's first sub-run with a subtree: the next one becomes first.
    FindRunById(simulation->FirstRun, run, 2);
    DeleteRunFiles(simulation, run, false, false);
    EXPECT_EQ(TreeShape(simulation->FirstRun), "1{5},6,7");
    EXPECT_EQ(simulation->FirstRun->FirstChild->PreviousSibling, nullptr);
    // The simulation's first run with its subtree.
    run = simulation->FirstRun;
    DeleteRunFiles(simulation, run, false, false);
    EXPECT_EQ(TreeShape(simulation->FirstRun), "6,7");
    EXPECT_EQ(simulation->FirstRun->PreviousSibling, nullptr);
    // The last run.
    FindRunById(simulation->FirstRun, run, 7);
    DeleteRunFiles(simulation, run, false, false);
    EXPECT_EQ(TreeShape(simulation->FirstRun), "6");
    EXPECT_EQ(simulation->FirstRun->NextSibling, nullptr);
    // With following runs, as Close hands over a simulation's first run.
    AddRuns(simulation, {{8, 6}, {9, 0}});
    // The list head itself is passed here, not a copy of it. The list is 6{8},9 at this point, and
    // one call with the first flag set empties it.
    DeleteRunFiles(simulation, simulation->FirstRun, true, false);
    EXPECT_EQ(simulation->FirstRun, nullptr);
    RunRecord* none = nullptr;
    DeleteRunFiles(simulation, none, true, false);  // no run: nothing
    // Nine runs were added and none is left, yet the figure stays 9: taking runs out does not
    // lower it.
    EXPECT_EQ(simulation->NUMBER_OF_RUNS, 9);
}

TEST_F(ProjectRecordsDeleteRunFiles, DeletesTheRunsFilesOnlyWhenAskedAndOnlyInsideTheSimulation) {
    ProjectHolder project;
    SimulationRecord* simulation = MakeSimulation(*project, "Bay");
    AddRuns(simulation, {{1, 0}, {2, 1}});
    fs::create_directories("Bay/data");
    fs::create_directories("Bay/res");
    for (const char* f : {"Bay/data/Model_1.dat", "Bay/data/Model_2.dat", "Bay/data/Nomfich_2.dat",
                          "Bay/res/Final_2.dat",
                          "Bay/res/Transient_2.hdf", "Outside.dat"})
        WriteFile(f, "x");
    RunRecord* two = simulation->FirstRun->FirstChild;
    two->FinalFiles[FINAL_SOIL] = Padded("Final_2.dat");
    two->Slots[TURBINE].TransientFile = Padded("Transient_2.hdf");
    // Two steps up from Bay/data or Bay/res lead to the directory where Outside.dat exists, so its
    // survival below means the path was refused and not that the file was missing.
    two->Slots[SOIL].DataFile = Padded("..\\..\\Outside.dat");  // never leaves the simulation
    // Close's walk deletes nothing.
    RunRecord* copy = MakeRun(1, 0);
    // A second record with the same name refers to the same Bay directory, so its run 1 has the
    // same files as the first record's run 1. With the last flag false they must survive.
    SimulationRecord other;
    other.SIMULATION_NAME = Padded("Bay");
    LinkRun(copy, &other);
    DeleteRunFiles(&other, other.FirstRun, true, false);
    EXPECT_TRUE(fs::exists("Bay/data/Model_1.dat"));

    DeleteRunFiles(simulation, simulation->FirstRun->FirstChild, false, true);
    EXPECT_FALSE(fs::exists("Bay/data/Model_2.dat"));
    EXPECT_FALSE(fs::exists("Bay/data/Nomfich_2.dat"));
    EXPECT_FALSE(fs::exists("Bay/res/Final_2.dat"));
    EXPECT_FALSE(fs::exists("Bay/res/Transient_2.hdf"));
    EXPECT_TRUE(fs::exists("Bay/data/Model_1.dat"));
    EXPECT_TRUE(fs::exists("Outside.dat"));
    EXPECT_EQ(simulation->FirstRun->FirstChild, nullptr);
}
