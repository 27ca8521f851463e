// The model options editor over the program's own dialog templates, the model
// data file writer, its copy and the listing of a file's modules.
#include "app/MainWindow.h"
#include "app/ProgramResources.h"
#include "editors/ModelOptions.h"
#include "editors/ModuleDialogTools.h"
#include "foundation/Text.h"
#include "platform/ScriptedUser.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace platform;
using namespace ModelEditor;
using namespace tidra::test;
namespace fs = std::filesystem;

inline namespace TIDRA_FILE_ID {

std::string Key(const std::string& key, const std::string& value) { return tidra::CutPad(key, 24) + ": " + value; }

// The 22 lines of a model data file.
std::vector<std::string> ModelLines(const std::string& start, const std::string& end, const std::string& dt,
                                    const std::string& splitting, const std::string& switches,
                                    const std::string& variable = "0") {
    std::vector<std::string> lines = {" Model data file. DO NOT EDIT", Key("START", start), Key("END", end),
                                      Key("DT", dt), Key("VARIABLEDT", variable), Key("SPLITTING", splitting)};
    for (std::size_t i = 0; i < 16; ++i)
        lines.push_back(Key(ModuleModel::SwitchKeywords[i], std::string(1, switches[i])));
    return lines;
}

class ModelEditorTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        ASSERT_TRUE(tidra::app::StartUp(tidra::app::LoadProgramResources(), nullptr, SW_SHOWMAXIMIZED));
    }
    int Edit(const std::string& file, std::string& name) {
        int ok = -1;
        ModelDialog(tidra::app::Instance, tidra::app::MainWindow, file, name, ok, hydrodynamic);
        EXPECT_EQ(CurrentModelState(), nullptr);
        return ok;
    }
    HWND Page(HWND dialog) { return ModuleDialogTools::TabHeaderOf(dialog)->CurrentPage; }
    static std::string Text(HWND page, int id) { return WindowText(GetDlgItem(page, id)); }
    ScriptedUser user;
    std::string name = tidra::CutPad("Run_1", 256);
    std::string hydrodynamic = "Hydrodynamic_1.dat";  // none unless a test writes it
};

TEST_F(ModelEditorTest, NewFileShowsTheDefaultsAndOkWritesThem) {
    user.OnDialog("Model Options", [&](HWND dialog) {
        HWND page = Page(dialog);
        EXPECT_EQ(Text(page, IDC_RUN_NAME), "Run_1");
        EXPECT_EQ(Text(page, 1105), "2000");
        EXPECT_EQ(Text(page, 1117), "1");
        EXPECT_EQ(Text(page, IDC_DT), "10");
        EXPECT_EQ(IsDlgButtonChecked(page, IDC_DOUBLE_SPLITTING), BST_CHECKED);
        EXPECT_EQ(IsDlgButtonChecked(page, IDC_VARIABLE_DT), BST_UNCHECKED);
        user.SelectTab(GetDlgItem(dialog, IDC_MODEL_TABS), 1);
        page = Page(dialog);
        EXPECT_EQ(IsDlgButtonChecked(page, 1121), BST_CHECKED);   // Turbulence
        EXPECT_EQ(IsDlgButtonChecked(page, 1124), BST_UNCHECKED); // Discharges
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, 1113)));
        user.Click(dialog, IDCANCEL);
    });
    EXPECT_EQ(Edit("Model_1.dat", name), 0);
    EXPECT_FALSE(fs::exists("Model_1.dat"));

    user.OnDialog("Model Options", [&](HWND dialog) { user.Click(dialog, IDOK); });
    EXPECT_EQ(Edit("Model_1.dat", name), 1);
    EXPECT_EQ(ReadLines("Model_1.dat"), ModelLines("2000.  1.  1.  0.  0.  0.", "2000.  1.  1.  1.  0.  0.", "10.00",
                                                   "Double_Splitting", "1111110000000000"));
    EXPECT_TRUE(user.Pending().empty());
}

TEST_F(ModelEditorTest, UntouchedFileKeepsItsValuesAndDropsOtherLines) {
    WriteFile(hydrodynamic, "EVOLUTION : Read_File\n");  // no splitting for a run played back
    WriteFile("Model_2.dat", "START : 2001 2 3 4 5 6\nEND : 2001 2 4 0 0 0\nDT : 86400\nSPLITTING : No_Splitting\n"
                             "BOTTOM : 1\nGEOMETRY : 1\nVARIABLEDT : 1\nEXTRA : 5\n");
    user.OnDialog("Model Options", [&](HWND dialog) {
        EXPECT_EQ(IsDlgButtonChecked(Page(dialog), IDC_NO_SPLITTING), BST_CHECKED);
        user.SelectTab(GetDlgItem(dialog, IDC_MODEL_TABS), 1);
        user.Click(Page(dialog), 1124);  // Discharges on
        user.SelectTab(GetDlgItem(dialog, IDC_MODEL_TABS), 0);
        user.Type(Page(dialog), IDC_RUN_NAME, "   Renamed");
        user.Click(dialog, IDOK);
    });
    EXPECT_EQ(Edit("Model_2.dat", name), 1);
    EXPECT_EQ(name, tidra::CutPad("Renamed", 256));
    EXPECT_EQ(ReadLines("Model_2.dat"), ModelLines("2001.  2.  3.  4.  5.  6.", "2001.  2.  4.  0.  0.  0.",
                                                   "86400.00", "No_Splitting", "0101001000000000", "1"));
}

TEST_F(ModelEditorTest, OkRefusesWhatTheModelCannotRun) {
    WriteFile("Model_3.dat", "START : 2000 1 1 0 0 0\nEND : 2000 1 1 1 0 0\n");  // no DT
    struct Case {
        int Control;
        const char* Typed;
        const char* Message;
    } cases[] = {
        {1107, "13", InvalidStartText}, {1108, "30", InvalidStartText},  // 30 February
        {1117, "24", InvalidEndText},   {1119, "60", InvalidEndText},
        {1114, "1999", EndNotAfterStartText},
    };
    user.OnDialog("Model Options", [&](HWND dialog) {
        HWND page = Page(dialog);
        user.Type(page, 1107, "2");  // February
        user.Type(page, 1115, "3");
        user.Click(dialog, IDOK);     // DT missing
        user.Type(page, IDC_DT, "0");
        user.Click(dialog, IDOK);
        user.Type(page, IDC_DT, "60");
        for (const Case& c : cases) {
            const std::string kept = Text(page, c.Control);
            user.Type(page, c.Control, c.Typed);
            user.Click(dialog, IDOK);
            user.Type(page, c.Control, kept);
        }
        user.Type(page, 1107, "1");
        user.Click(dialog, IDCANCEL);
    });
    user.AnswerMessageBox(IDOK, TimeStepText, "Error");
    user.AnswerMessageBox(IDOK, TimeStepText, "Error");
    for (const Case& c : cases) user.AnswerMessageBox(IDOK, c.Message, "Error");
    EXPECT_EQ(Edit("Model_3.dat", name), 0);
    EXPECT_TRUE(user.Pending().empty());
    EXPECT_EQ(ReadFile("Model_3.dat"), "START : 2000 1 1 0 0 0\nEND : 2000 1 1 1 0 0\n");
}

// Solved equations run in half steps: OK refuses no splitting while the
// run's hydrodynamic data file solves them, also by default or when it is
// missing; a file the reader refuses is left to the model run.
TEST_F(ModelEditorTest, OkRefusesNoSplittingWhenTheEquationsAreSolved) {
    struct Case {
        const char* Hydrodynamic;  // none: no file
        bool Refused;
    } cases[] = {
        {nullptr, true},
        {"EVOLUTION : Solve_Equations\n", true},
        {"DISCRETIZATION : 1\n", true},  // no EVOLUTION: the equations are solved
        {"EVOLUTION : Read_File\n", false},
        {"EVOLUTION : Run_Off\n", false},
        {"UPSTREAM : Sideways\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Hydrodynamic ? c.Hydrodynamic : "no file");
        fs::remove(hydrodynamic);
        if (c.Hydrodynamic) WriteFile(hydrodynamic, c.Hydrodynamic);
        WriteFile("Model_5.dat", "START : 2000 1 1 0 0 0\nEND : 2000 1 1 1 0 0\nDT : 60\n");
        user.OnDialog("Model Options", [&](HWND dialog) {
            user.Click(Page(dialog), IDC_NO_SPLITTING);
            user.Click(dialog, IDOK);
            if (!c.Refused) return;
            // Still open: Double goes through.
            user.Click(Page(dialog), IDC_DOUBLE_SPLITTING);
            user.Click(dialog, IDOK);
        });
        if (c.Refused) user.AnswerMessageBox(IDOK, SplittingText, "Error");
        EXPECT_EQ(Edit("Model_5.dat", name), 1);
        EXPECT_TRUE(user.Pending().empty());
        EXPECT_EQ(ReadLines("Model_5.dat")[5], Key("SPLITTING", c.Refused ? "Double_Splitting" : "No_Splitting"));
    }
}

TEST_F(ModelEditorTest, UnwritableFileIsReportedAndNotConfirmed) {
    user.OnDialog("Model Options", [&](HWND dialog) { user.Click(dialog, IDOK); });
    user.AnswerMessageBox(IDOK, "Cant write file Missing\\Model_4.dat", "Error");
    EXPECT_EQ(Edit("Missing\\Model_4.dat", name), 0);
    EXPECT_EQ(name, tidra::CutPad("Run_1", 256));
    EXPECT_TRUE(user.Pending().empty());
}

TEST_F(ModelEditorTest, CopyShiftsAChildAndListsModulesInTheirOrder) {
    WriteFile("Model_1.dat", "START : 2000 1 1 0 0 0\nEND : 2000 1 1 23 30 0\nDT : 30\nBOTTOM : 1\n");
    CopyModelDataFile("Model_1.dat", "Model_2.dat", 1);
    EXPECT_EQ(ReadLines("Model_2.dat"), ModelLines("2000.  1.  1. 23. 30.  0.", "2000.  1.  2.  0. 30.  0.", "30.00",
                                                   "Double_Splitting", "0100000000000000"));
    CopyModelDataFile("Model_1.dat", "Model_3.dat", 0);
    EXPECT_EQ(ReadLines("Model_3.dat")[1], Key("START", "2000.  1.  1.  0.  0.  0."));
    std::array<bool, 16> modules{};
    GetModelFileModules("Model_1.dat", modules);
    for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(modules[i], i == 7) << i;
    EXPECT_STOP(CopyModelDataFile("Missing.dat", "Model_9.dat", 1), "Subroutine ReadKeywords; Module ModuleModel. ERR02.");
    EXPECT_EQ(CurrentModelState(), nullptr);
}

}  // namespace
