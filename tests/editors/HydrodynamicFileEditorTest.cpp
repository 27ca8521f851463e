// The hydrodynamic-file options editor under the scripted user.
#include "editors/HydrodynamicFileEditor.h"

#include "foundation/EnterDataReader.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "platform/Controls.h"
#include "platform/Resources.h"
#include "platform/ScriptedUser.h"
#include "EditorResources.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace HydrodynamicFileEditor;
using namespace tidra::test;

inline namespace TIDRA_FILE_ID {


HINSTANCE Module() { return EditorResources(); }

std::string Key(const std::string& key, const std::string& value) { return tidra::CutPad(key, 24) + ": " + value; }
const std::string Title = " Hydrodynamic data file. DO NOT EDIT";
constexpr const char* Caption = "Hydrodynamic File";

class HydrodynamicFileEditorTest : public TempDirTest {
protected:
    void Edit(const std::string& file = "HF.dat") {
        HydrodynamicFileDialog(Module(), nullptr, file);
        EXPECT_EQ(CurrentHydrodynamicFileState(), nullptr);
        EXPECT_TRUE(user.Pending().empty());
    }
    // Writes the file through the editor from a hand-made source.
    void Written(const std::string& source, const std::string& file = "HF.dat") {
        WriteFile(file, source);
        user.OnDialog(Caption, [&](HWND dialog) { user.Click(dialog, IDOK); });
        Edit(file);
    }
    // The module's reader over a written file, as the option editor reads it.
    ModuleHydrodynamicFile::HydrodynamicFileObject ReadBack(const std::string& file = "HF.dat") {
        ModuleHydrodynamicFile::HydrodynamicFileObject f = ModuleHydrodynamicFile::DefaultHydrodynamicFile();
        int stat = -1;
        ModuleEnterData::ConstructEnterData(file, f.ObjEnterData, nullptr, 1, &stat);
        EXPECT_EQ(stat, tidra::SUCCESS_);
        ModuleHydrodynamicFile::HydrodynamicFileOptions(f, 1);
        ModuleEnterData::KillEnterData(f.ObjEnterData);
        return f;
    }
    static bool Enabled(HWND dialog, int control) { return IsWindowEnabled(GetDlgItem(dialog, control)) != FALSE; }
    static std::string Text(HWND dialog, int control) { return WindowText(GetDlgItem(dialog, control)); }
    ScriptedUser user;
};

const std::string Full = "INPUT : 1\nOUTPUT : 1\nIN_FIELD : in.bin\nIN_FILE_TYPE : BeginEnd_type\nIN_FILE_VERSION : 3\n"
                         "OUT_FIELD : out.bin\nOUT_FILE_VERSION : 1\nTIME_INTEGRATION : 1\nSPACE_INTEGRATION : 1\n"
                         "DT_HYDROFILE : 86400\nN_ITEGRATION_CELLS : 3\nBAT_INTEGRATION_TYPE : MaxVal_Type\n"
                         "WINDOW : 10 20 5 15\nNEW_BATIM : bat.dat\nLOAD_TO_MEMORY : 1\n";

TEST_F(HydrodynamicFileEditorTest, NewFileWithInputOnly) {
    user.OnDialog(Caption, [&](HWND dialog) {
        EXPECT_FALSE(Enabled(dialog, IDC_IN_FIELD));
        EXPECT_FALSE(Enabled(dialog, IDC_DT));
        user.Click(dialog, IDC_INPUT);
        EXPECT_TRUE(Enabled(dialog, IDC_IN_FIELD));
        EXPECT_EQ(Text(dialog, IDC_IN_FIELD), "");  // the unset mark shows empty
        EXPECT_EQ(Text(dialog, IDC_IN_VERSION), "2");
        user.Click(dialog, IDOK);  // refused: no input file
        user.Type(dialog, IDC_IN_FIELD, "  in.bin");
        user.Click(dialog, IDOK);
    });
    user.AnswerMessageBox(IDOK, InFieldText, "Error");
    Edit();
    EXPECT_EQ(ReadLines("HF.dat"), (std::vector<std::string>{Title, Key("INPUT", "1"), Key("OUTPUT", "0"),
                                                            Key("IN_FIELD", "in.bin"), Key("IN_FILE_VERSION", "2")}));
}

TEST_F(HydrodynamicFileEditorTest, FullFileIsShownWrittenInOrderAndReproduced) {
    Written(Full);
    const std::string written = ReadFile("HF.dat");
    EXPECT_EQ(ReadLines("HF.dat"),
              (std::vector<std::string>{Title, Key("INPUT", "1"), Key("OUTPUT", "1"), Key("IN_FIELD", "in.bin"),
                                        Key("IN_FILE_VERSION", "3"), Key("IN_FILE_TYPE", "BeginEnd_type"),
                                        Key("OUT_FIELD", "out.bin"), Key("OUT_FILE_VERSION", "1"),
                                        Key("DT_HYDROFILE", "86400.00"), Key("TIME_INTEGRATION", "1"),
                                        Key("SPACE_INTEGRATION", "1"), Key("N_ITEGRATION_CELLS", "3.00"),
                                        Key("NEW_BATIM", "bat.dat"), Key("BAT_INTEGRATION_TYPE", "MaxVal_Type"),
                                        Key("WINDOW", "10        20        5         15")}));
    const auto f = ReadBack();
    EXPECT_TRUE(f.INPUT && f.OUTPUT && f.TIME_INTEGRATION && f.SPACE_INTEGRATION && f.WINDOW);
    EXPECT_FALSE(f.LOAD_TO_MEMORY);  // not a keyword of the writer
    EXPECT_EQ(f.IN_FILE_TYPE, ModuleHydrodynamicFile::BeginEnd_type);
    EXPECT_EQ(f.BAT_INTEGRATION_TYPE, ModuleHydrodynamicFile::MaxVal_Type);
    EXPECT_EQ(f.DT_HYDROFILE, 86400.0f);
    EXPECT_EQ(f.N_ITEGRATION_CELLS, 3.0f);
    EXPECT_EQ(f.WindowWorkSize, (tidra::Size3D{10, 20, 5, 15, -999999, -999999}));
    EXPECT_EQ(f.NEW_BATIM, tidra::CutPad("bat.dat", 128));

    user.OnDialog(Caption, [&](HWND dialog) {
        EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_MAX_VAL), BST_CHECKED);
        EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_MEAN_VAL), BST_UNCHECKED);
        EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_BEGIN_END), BST_CHECKED);
        EXPECT_EQ(Text(dialog, IDC_CELLS), "3");
        EXPECT_EQ(Text(dialog, IDC_ILB), "10");
        EXPECT_EQ(Text(dialog, IDC_JUB), "15");
        user.Click(dialog, IDOK);
    });
    Edit();
    EXPECT_EQ(ReadFile("HF.dat"), written);
}

TEST_F(HydrodynamicFileEditorTest, OutputOffWritesOnlyTheSwitchesAndKeepsTheMarks) {
    Written(Full);
    user.OnDialog(Caption, [&](HWND dialog) {
        user.Type(dialog, IDC_OUT_FIELD, "typed.bin");
        user.Click(dialog, IDC_OUTPUT);
        for (int c : {IDC_WINDOW, IDC_TIME_INTEGRATION, IDC_SPACE_INTEGRATION, IDC_NEW_BATIM, IDC_ILB}) {
            EXPECT_FALSE(Enabled(dialog, c)) << c;
        }
        EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_WINDOW), BST_CHECKED);
        user.Click(dialog, IDC_OUTPUT);  // shows the stored values again
        EXPECT_EQ(Text(dialog, IDC_OUT_FIELD), "out.bin");
        EXPECT_TRUE(Enabled(dialog, IDC_NEW_BATIM));
        user.Click(dialog, IDC_INPUT);
        user.Click(dialog, IDC_OUTPUT);
        user.Click(dialog, IDOK);
    });
    Edit();
    EXPECT_EQ(ReadLines("HF.dat"), (std::vector<std::string>{Title, Key("INPUT", "0"), Key("OUTPUT", "0")}));
}

TEST_F(HydrodynamicFileEditorTest, WindowWithoutSpaceIntegrationEndsWithNewBathymetry) {
    Written("OUTPUT : 1\nOUT_FIELD : o.bin\nDT_HYDROFILE : 60\nSPACE_INTEGRATION : 1\nN_ITEGRATION_CELLS : 2\n"
            "NEW_BATIM : b.dat\nWINDOW : 1 2 3 4\n");
    user.OnDialog(Caption, [&](HWND dialog) {
        user.Click(dialog, IDC_SPACE_INTEGRATION);
        EXPECT_TRUE(Enabled(dialog, IDC_NEW_BATIM));
        EXPECT_FALSE(Enabled(dialog, IDC_CELLS));
        user.Click(dialog, IDOK);
    });
    Edit();
    const auto lines = ReadLines("HF.dat");
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[7].substr(0, 6), "WINDOW");
    EXPECT_EQ(lines[8], Key("NEW_BATIM", "b.dat"));
    EXPECT_EQ(ReadBack().WindowWorkSize, (tidra::Size3D{1, 2, 3, 4, -999999, -999999}));
}

// OK is refused with the field named and the dialog open.
TEST_F(HydrodynamicFileEditorTest, OkRefusesMissingOrBadOutputValues) {
    const std::string base = "OUTPUT : 1\nOUT_FIELD : o.bin\nDT_HYDROFILE : 60\n";
    const std::string space = base + "SPACE_INTEGRATION : 1\nNEW_BATIM : b.dat\n";
    struct Case {
        std::string Source;
        int Control;
        std::string Typed;
        std::string Message;
    } cases[] = {
        {"OUTPUT : 1\nDT_HYDROFILE : 60\n", IDC_OUT_FIELD, "", OutFieldText},
        {base, IDC_DT, "0", DTText},
        {base, IDC_DT, "100000", DTText},
        // Fields that do not read are named before any check of the values.
        {base, IDC_DT, "", "DT Output File: nothing is entered. It takes a number with a decimal point, such as "
                           "12.5 or 1.5E3."},
        {base, IDC_DT, "1,5", "DT Output File: \"1,5\" is not a number (the decimal mark is a point, not a "
                              "comma). It takes a number with a decimal point, such as 12.5 or 1.5E3."},
        {space + "N_ITEGRATION_CELLS : 2\n", IDC_CELLS, "2.5", CellsText},
        {space + "N_ITEGRATION_CELLS : 2\n", IDC_CELLS, "0", CellsText},
        {space + "N_ITEGRATION_CELLS : 2\n", IDC_NEW_BATIM, "", NewBatimText},
        {space + "N_ITEGRATION_CELLS : 2\n", IDC_NEW_BATIM, std::string(129, 'b'), PathTooLongText("NEW_BATIM")},
        {base, IDC_OUT_FIELD, std::string(129, 'o'), PathTooLongText("OUT_FIELD")},
        {base + "WINDOW : 5 4 1 2\n", IDC_OUT_VERSION, "2", WindowBoundsText},
        {base + "WINDOW : 1 2 3 4\nNEW_BATIM : b.dat\n", IDC_JUB, "0", WindowBoundsText},
        {base + "WINDOW : 1 2 3 4\nNEW_BATIM : b.dat\n", IDC_JUB, "",
         "JUB: nothing is entered. It takes a whole number from 0 to 2147483647."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Message + " / " + c.Typed);
        WriteFile("HF.dat", c.Source);
        const std::string before = ReadFile("HF.dat");
        user.OnDialog(Caption, [&](HWND dialog) {
            user.Type(dialog, c.Control, c.Typed);
            user.Click(dialog, IDOK);
            user.Click(dialog, IDCANCEL);
        });
        user.AnswerMessageBox(IDOK, c.Message, "Error");
        Edit();
        EXPECT_EQ(ReadFile("HF.dat"), before);
    }
}

TEST_F(HydrodynamicFileEditorTest, PickersFillTheirEdits) {
    Written("INPUT : 1\nIN_FIELD : in.bin\nOUTPUT : 1\nOUT_FIELD : o.bin\nDT_HYDROFILE : 60\nWINDOW : 1 2 3 4\n"
            "NEW_BATIM : b.dat\n");
    user.OnDialog(Caption, [&](HWND dialog) {
        user.Click(dialog, IDC_IN_BROWSE);
        user.Click(dialog, IDC_OUT_BROWSE);  // cancelled
        user.Click(dialog, IDC_BATIM_BROWSE);
        EXPECT_TRUE(Text(dialog, IDC_IN_FIELD).ends_with("/picked.bin"));
        EXPECT_EQ(Text(dialog, IDC_OUT_FIELD), "o.bin");
        EXPECT_TRUE(Text(dialog, IDC_NEW_BATIM).ends_with("/window.dat"));
        user.Click(dialog, IDOK);
    });
    user.AnswerFileDialog("picked.bin");
    user.AnswerFileDialog(std::nullopt);
    user.AnswerFileDialog("window.dat");
    Edit();
    const auto& shown = FileDialogsShown();
    ASSERT_GE(shown.size(), 3u);
    const FileDialogRecord& input = shown[shown.size() - 3];
    EXPECT_FALSE(input.Save);
    EXPECT_EQ(input.Title, "Select Hydrodynamic Input File...");
    EXPECT_EQ(shown.back().Title, "Select New Bathymetry...");
    EXPECT_TRUE(shown.back().Save);
    const auto f = ReadBack();
    EXPECT_TRUE(tidra::TrimRight(f.IN_FIELD).ends_with("/picked.bin"));
    EXPECT_TRUE(tidra::TrimRight(f.NEW_BATIM).ends_with("/window.dat"));
}

TEST_F(HydrodynamicFileEditorTest, FileTheReaderRejectsStopsBeforeTheDialog) {
    WriteFile("HF.dat", "OUTPUT : 1\n");
    EXPECT_FATAL_REPORT(HydrodynamicFileDialog(Module(), nullptr, "HF.dat"),
                        "HydrodynamicFileOptions - ModuleHydrodynamicFile -ERR10");
    EXPECT_EQ(CurrentHydrodynamicFileState(), nullptr);
}

TEST_F(HydrodynamicFileEditorTest, UnwritableFileKeepsTheDialogOpen) {
    user.OnDialog(Caption, [&](HWND dialog) {
        user.Click(dialog, IDOK);
        user.Click(dialog, IDCANCEL);
    });
    user.AnswerMessageBox(IDOK, "Cant write file missing/HF.dat", "Error");
    Edit("missing/HF.dat");
}

}  // namespace
