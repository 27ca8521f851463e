// A project open in the main window for the tree, option-list, delete and
// properties tests: simulations "Bay" (runs 1, 2 under 1, 3) and "Gulf"
// (run 4), every run with its usual file names, in a project directory with
// blanks, under the scripted user.
#pragma once

#include "app/InsertCommands.h"
#include "editors/ModuleDialogTools.h"
#include "app/MainWindow.h"
#include "app/ProgramResources.h"
#include "app/ProjectViews.h"
#include "ProjectFixtures.h"
#include "foundation/Text.h"
#include "model/ModelData.h"
#include "platform/ScriptedUser.h"
#include "platform/Services.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tidra::test {

// Opens a project with two simulations in the main window for the tests built on it, and reads the
// option list back as plain values that can be compared and printed. SetUp starts the application,
// makes the directories, fills the CurrentProject record with simulations and runs, and then
// creates the views; TearDown hands the record to FreeProject. Tests act through the scripted user
// and read the outcome with Rows and RowOf. The project and the window handles are globals of the
// application, so fixture, test and application work on the same objects.
struct ListRowTexts {
    std::string Option, Status, DataFile;
    int Image = -1;
    bool operator==(const ListRowTexts&) const = default;
};
// GoogleTest picks this operator up and prints a row's fields when a comparison fails, instead of
// its raw bytes.
inline std::ostream& operator<<(std::ostream& out, const ListRowTexts& r) {
    return out << "{" << r.Option << ", " << r.Status << ", " << r.DataFile << ", " << r.Image << "}";
}

class ProjectViewsTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        // A fatal failure here leaves SetUp; GoogleTest then skips the test body but still runs
        // TearDown.
        ASSERT_TRUE(tidra::app::StartUp(tidra::app::LoadProgramResources(), nullptr, platform::SW_SHOWMAXIMIZED));
        project = (Dir() / "my project").string();
        for (const char* simulation : {"Bay", "Gulf"})
            for (const char* sub : {"data", "res", "exe"})
                std::filesystem::create_directories(std::filesystem::path(project) / simulation / sub);
        using namespace tidra::app;
        CurrentProject = new ProjectRecord;
        CurrentProject->PROJECT_NAME = Padded("Bay Study");
        CurrentProject->ProjectDirectory = Padded(project);
        CurrentProject->ProjectFile = Padded("Bay.tdp");
        CurrentProject->BATCH_FILE = Padded("Tidra.bat");
        bay = MakeSimulation(*CurrentProject, "Bay");
        bay->BATHYMETRY = Padded("C:\\Maps\\Bay Bathymetry.dat");
        gulf = MakeSimulation(*CurrentProject, "Gulf");
        // The third value is the father's id, with 0 for a run directly under its simulation, so
        // run 2 hangs below run 1 while 3 is a sibling of 1.
        for (auto [simulation, id, father] :
             std::vector<std::tuple<SimulationRecord*, int, int>>{{bay, 1, 0}, {bay, 2, 1}, {bay, 3, 0}, {gulf, 4, 0}}) {
            RunRecord* run = MakeRun(id, father);
            SetRunFileNames(*run, id);
            LinkRun(run, simulation);
            // This ends as the last id linked, not as a count: 3 for Bay and 4 for Gulf, which has
            // a single run.
            simulation->NUMBER_OF_RUNS = id;
        }
        platform::SetCurrentDirectory(project.c_str());
        CreateProjectViews(tidra::app::MainWindow);
    }
    void TearDown() override {
        tidra::app::FreeProject(tidra::app::CurrentProject);
        TempDirTest::TearDown();
    }
    // Selects the first node of the main tree with that text.
    platform::HTREEITEM Select(const std::string& text) {
        platform::HTREEITEM item = platform::ScriptedUser::FindTreeItem(tidra::app::TreeView, text);
        // The check cannot be fatal in a function that returns a value, so a missing node is
        // reported and the null item is still selected and returned.
        EXPECT_NE(item, nullptr) << text;
        user.SelectTreeItem(tidra::app::TreeView, item);
        return item;
    }
    // A run's model data file in Bay's data directory with the module switches
    // given in file order ("1" on, anything else off).
    static void WriteModelFile(const std::string& name, const std::string& switches) {
        // The switches need one character for each keyword, because the loop indexes them by the
        // keyword's position.
        std::string text = "START : 2000 1 1 0 0 0\nEND : 2000 1 1 1 0 0\nDT : 10\n";
        for (std::size_t i = 0; i < ModuleModel::SwitchKeywords.size(); ++i)
            text += std::string(ModuleModel::SwitchKeywords[i]) + " : " + (switches[i] == '1' ? "1" : "0") + "\n";
        WriteFile(name, text);
    }
    static std::vector<ListRowTexts> Rows() {
        std::vector<ListRowTexts> rows;
        auto* list = platform::ControlStateOf<platform::ListViewState>(tidra::app::ListView);
        if (!list) return rows;
        for (const auto& row : list->Rows) {
            // A row with fewer than three cells gives empty strings for the rest instead of
            // reading past its end.
            auto cell = [&](std::size_t c) { return c < row.Texts.size() ? row.Texts[c] : std::string(); };
            rows.push_back({cell(0), cell(1), cell(2), row.Image});
        }
        return rows;
    }
    // Compares the whole option text, so "Hydrodynamic" never finds "HydrodynamicFile". A missing
    // row fails the test and gives -1.
    static int RowOf(const std::string& option) {
        auto rows = Rows();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].Option == option) return static_cast<int>(i);
        ADD_FAILURE() << "no row " << option;
        return -1;
    }
    std::string project;
    tidra::app::SimulationRecord* bay = nullptr;
    tidra::app::SimulationRecord* gulf = nullptr;
    platform::ScriptedUser user;
};

}  // namespace tidra::test
