// The hydrodynamic-file record's defaults and the reader of its data file:
// the side selection, the code words, the window and the stops.
#include "hydrofile/HydrodynamicFile.h"

#include "support/TestSupport.h"
#include "foundation/EnterDataErrors.h"
#include "foundation/EnterDataReader.h"
#include "foundation/Text.h"

#include <gtest/gtest.h>

#include <string>

// Writes small option texts to HydroFile.dat and compares the fields that HydrodynamicFileOptions
// leaves in File. Dialog starts from a default record and passes 1, so INPUT and OUTPUT come from
// the text; a test that calls Open and then the reader without that argument sets the two flags
// itself. Fields that were not read keep their filler (-999999, -9.9e15f or twenty stars), which
// is how the tests prove that a row was skipped. The reader hangs on File.ObjEnterData, so it has
// to be closed before the record is replaced or another text is opened.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using namespace ModuleHydrodynamicFile;

// The two lengths tell two states apart: twenty stars is the default path, twelve is what the
// reader stores when it looks for a path keyword and finds none. Both are padded to the 128
// characters of a path field.
const std::string Stars20 = CutPad("********************", 128);
const std::string Stars12 = CutPad("************", 128);

class ModuleHydrodynamicFile : public TempDirTest {
protected:
    void TearDown() override {
        Close();
        TempDirTest::TearDown();
    }
    // Does nothing while no reader is held, as with a default record, whose ObjEnterData is null.
    void Close() {
        if (File.ObjEnterData) ModuleEnterData::KillEnterData(File.ObjEnterData);
    }
    void Open(std::string_view text) {
        Close();
        WriteFile("HydroFile.dat", text);
        // Starts at -1 so that a call which leaves it untouched cannot pass for a success.
        int stat = -1;
        ModuleEnterData::ConstructEnterData("HydroFile.dat", File.ObjEnterData, nullptr, 1, &stat);
        ASSERT_EQ(stat, SUCCESS_);
    }
    // As the option editor reads it: a fresh record, INPUT and OUTPUT from the file.
    void Dialog(std::string_view text) {
        // Has to come before the assignment: the default record carries a null ObjEnterData, which
        // would overwrite the only handle to an open reader.
        Close();
        File = DefaultHydrodynamicFile();
        Open(text);
        HydrodynamicFileOptions(File, 1);
    }
    HydrodynamicFileObject File = DefaultHydrodynamicFile();
};

TEST_F(ModuleHydrodynamicFile, DefaultRecord) {
    const HydrodynamicFileObject& d = DefaultHydrodynamicFile();
    EXPECT_EQ(d.Header.Users, 0);
    // A copy carries its own header.
    HydrodynamicFileObject copy = d;
    copy.Header.Users = 3;
    EXPECT_EQ(d.Header.Users, 0);
    // Assignment carries the header too, so the 3 goes back to 0.
    copy = d;
    EXPECT_EQ(copy.Header.Users, 0);
    EXPECT_EQ(d.Size, UnsetSize3D(-999999));
    EXPECT_EQ(d.WindowSize, UnsetSize3D(-999999));
    EXPECT_EQ(d.IntegratedWorkSize, UnsetSize3D(-999999));
    for (const std::string* path : {&d.FileName, &d.IN_FIELD, &d.OUT_FIELD, &d.NEW_BATIM}) {
        EXPECT_EQ(*path, Stars20);
        EXPECT_EQ(path->size(), 128u);
    }
    EXPECT_EQ(d.InputUnit, -999999);
    EXPECT_EQ(d.OutputUnit, -999999);
    EXPECT_EQ(d.IN_FILE_VERSION, 2);
    EXPECT_EQ(d.OUT_FILE_VERSION, 2);
    EXPECT_EQ(d.DT, -9.9e15f);
    EXPECT_EQ(d.DT_HYDROFILE, -9.9e15f);
    EXPECT_EQ(d.N_ITEGRATION_CELLS, -9.9e15f);
    EXPECT_EQ(d.FileDT, 0.0f);
    for (const ModuleTime::DateTime* t : {&d.CurrentTime, &d.FileBeginTime, &d.FileEndTime, &d.NextBlockTime,
                                          &d.NextOutputTime})
        for (float v : {t->Year, t->Month, t->Day, t->Hour, t->Minute, t->Second}) EXPECT_EQ(v, -9.9e15f);
    EXPECT_FALSE(d.INPUT || d.OUTPUT || d.WINDOW || d.LOAD_TO_MEMORY || d.TIME_INTEGRATION || d.SPACE_INTEGRATION);
    EXPECT_EQ(d.IN_FILE_TYPE, 0);
    EXPECT_EQ(d.BAT_INTEGRATION_TYPE, 0);
    EXPECT_EQ(d.ObjEnterData, nullptr);
    EXPECT_TRUE(d.StoredBlocks.empty());
}

TEST_F(ModuleHydrodynamicFile, DialogReadsOutputOnly) {
    // OUT_FIELD is looked for and missing, hence twelve stars. NEW_BATIM keeps its twenty because
    // neither a window nor space integration is on, and IN_FIELD because INPUT is off.
    Dialog("OUTPUT : 1\nDT_HYDROFILE : 3600\n");
    EXPECT_TRUE(File.OUTPUT);
    EXPECT_FALSE(File.INPUT);
    EXPECT_FALSE(File.TIME_INTEGRATION);
    EXPECT_FALSE(File.SPACE_INTEGRATION);
    EXPECT_EQ(File.OUT_FILE_VERSION, 2);
    EXPECT_EQ(File.DT_HYDROFILE, 3600.0f);
    EXPECT_FALSE(File.WINDOW);
    EXPECT_EQ(File.OUT_FIELD, Stars12);
    EXPECT_EQ(File.NEW_BATIM, Stars20);
    EXPECT_EQ(File.N_ITEGRATION_CELLS, -9.9e15f);
    EXPECT_EQ(File.IN_FIELD, Stars20);
    EXPECT_EQ(File.IN_FILE_TYPE, 0);
}

// Without the argument the sides are the caller's, not the file's.
TEST_F(ModuleHydrodynamicFile, ConstructorKeepsItsSides) {
    Open("OUTPUT : 1\nDT_HYDROFILE : 3600\n");
    // The text switches on OUTPUT, the caller INPUT, and the caller wins: DT_HYDROFILE stays at
    // its filler although the file gives 3600, and the absent input rows take their own defaults.
    File.INPUT = true;
    HydrodynamicFileOptions(File);
    EXPECT_TRUE(File.INPUT);
    EXPECT_FALSE(File.OUTPUT);
    EXPECT_EQ(File.IN_FILE_TYPE, M2_Tide_type);
    EXPECT_EQ(File.IN_FILE_VERSION, 2);
    EXPECT_FALSE(File.LOAD_TO_MEMORY);
    EXPECT_EQ(File.IN_FIELD, Stars12);
    EXPECT_EQ(File.DT_HYDROFILE, -9.9e15f);
}

TEST_F(ModuleHydrodynamicFile, BothSidesAreRead) {
    Dialog("INPUT : 1\nOUTPUT : 1\nIN_FIELD : in.hyd\nIN_FILE_TYPE : BeginEnd_type\nLOAD_TO_MEMORY : 1\n"
           "IN_FILE_VERSION : 1\nOUT_FIELD : out.hyd\nTIME_INTEGRATION : 1\nOUT_FILE_VERSION : 3\n"
           "SPACE_INTEGRATION : 1\nDT_HYDROFILE : 86400\nN_ITEGRATION_CELLS : 3\n"
           "BAT_INTEGRATION_TYPE : MaxVal_Type\nNEW_BATIM : bat.dat\n");
    EXPECT_TRUE(File.INPUT && File.OUTPUT);
    EXPECT_EQ(File.IN_FIELD, CutPad("in.hyd", 128));
    EXPECT_EQ(File.IN_FILE_TYPE, BeginEnd_type);
    EXPECT_TRUE(File.LOAD_TO_MEMORY);
    EXPECT_EQ(File.IN_FILE_VERSION, 1);
    EXPECT_EQ(File.OUT_FIELD, CutPad("out.hyd", 128));
    EXPECT_TRUE(File.TIME_INTEGRATION);
    EXPECT_EQ(File.OUT_FILE_VERSION, 3);
    EXPECT_TRUE(File.SPACE_INTEGRATION);
    EXPECT_EQ(File.DT_HYDROFILE, 86400.0f);
    EXPECT_EQ(File.N_ITEGRATION_CELLS, 3.0f);
    EXPECT_EQ(File.BAT_INTEGRATION_TYPE, MaxVal_Type);
    EXPECT_FALSE(File.WINDOW);
    EXPECT_EQ(File.NEW_BATIM, CutPad("bat.dat", 128));
}

// Rows under a condition that does not hold are not read.
TEST_F(ModuleHydrodynamicFile, SpaceIntegrationOffSkipsItsRows) {
    // The invalid code word is harmless here, since BAT_INTEGRATION_TYPE is looked at only with
    // SPACE_INTEGRATION on; in Stops an invalid one gives ERR14.
    const std::string rows = "OUTPUT : 1\nDT_HYDROFILE : 60\nN_ITEGRATION_CELLS : 2\n"
                             "BAT_INTEGRATION_TYPE : nonsense\nNEW_BATIM : bat.dat\n";
    Dialog(rows);
    EXPECT_EQ(File.N_ITEGRATION_CELLS, -9.9e15f);
    EXPECT_EQ(File.BAT_INTEGRATION_TYPE, 0);
    EXPECT_EQ(File.NEW_BATIM, Stars20);
    // A window alone is enough for NEW_BATIM to be read.
    Dialog(rows + "WINDOW : 1 2 3 4\n");
    EXPECT_EQ(File.NEW_BATIM, CutPad("bat.dat", 128));
    // With integration on, a missing type falls back to MeanVal_Type and a missing name to twelve
    // stars.
    Dialog("OUTPUT : 1\nDT_HYDROFILE : 60\nSPACE_INTEGRATION : 1\nN_ITEGRATION_CELLS : 2\n");
    EXPECT_EQ(File.BAT_INTEGRATION_TYPE, MeanVal_Type);
    EXPECT_EQ(File.NEW_BATIM, Stars12);
}

TEST_F(ModuleHydrodynamicFile, Window) {
    const std::string head = "OUTPUT : 1\nDT_HYDROFILE : 60\n";
    // The size is the window widened by one on each side: 10..20 becomes 9..21 and 5..15 becomes
    // 4..16. A fifth number is ignored, and the last two bounds keep their filler because the
    // options give none.
    for (const char* line : {"WINDOW : 10 20 5 15\n", "WINDOW : 10 20 5 15 7\n"}) {
        Dialog(head + line);
        EXPECT_TRUE(File.WINDOW) << line;
        EXPECT_EQ(File.WindowWorkSize, (Size3D{10, 20, 5, 15, -999999, -999999})) << line;
        EXPECT_EQ(File.WindowSize, (Size3D{9, 21, 4, 16, -999999, -999999})) << line;
    }
    // A file without the keyword turns a window off but leaves the bounds.
    File.WINDOW = true;
    // Open and not Dialog, which would replace the record and lose the bounds left by the loop.
    Open(head);
    File.OUTPUT = true;
    HydrodynamicFileOptions(File);
    EXPECT_FALSE(File.WINDOW);
    EXPECT_EQ(File.WindowWorkSize.ILB, 10);
}

TEST_F(ModuleHydrodynamicFile, Stops) {
    const std::string m = "HydrodynamicFileOptions - ModuleHydrodynamicFile -";
    const std::string out = "OUTPUT : 1\nDT_HYDROFILE : 60\n";
    const std::string in = "INPUT : 1\n";
    // Missing and unreadable values have separate codes: DT_HYDROFILE gives ERR10 when absent and
    // ERR09 for a word, N_ITEGRATION_CELLS ERR12 and ERR11. Code words must match in case and
    // stand alone, so m2_tide_type and a trailing "now" both fail. WINDOW needs at least four
    // numbers.
    struct Case {
        std::string Text, Code;
    } cases[] = {
        {"OUTPUT : 1\n", "ERR10"},
        {"OUTPUT : 1\nDT_HYDROFILE : fast\n", "ERR09"},
        {in + "IN_FILE_TYPE : m2_tide_type\n", "ERR05"},
        {in + "IN_FILE_TYPE : M2_Tide_type now\n", "ERR05"},
        {in + "IN_FILE_VERSION : two\n", "ERR05b"},
        {out + "OUT_FILE_VERSION : x\n", "ERR06a"},
        {out + "SPACE_INTEGRATION : 1\n", "ERR12"},
        {out + "SPACE_INTEGRATION : 1\nN_ITEGRATION_CELLS : many\n", "ERR11"},
        {out + "SPACE_INTEGRATION : 1\nN_ITEGRATION_CELLS : 2\nBAT_INTEGRATION_TYPE : meanval_type\n", "ERR14"},
        {out + "WINDOW : 10 20 5\n", "ERR15"},
        {out + "WINDOW : 10\n", "ERR15"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_FATAL_REPORT(Dialog(c.Text), m + c.Code);
    }
}

TEST_F(ModuleHydrodynamicFile, LongPathStopsInTheKeywordReader) {
    for (const char* key : {"IN_FIELD", "OUT_FIELD", "NEW_BATIM"}) {
        // 129 characters is one more than a path field holds. Both sides and a window are switched
        // on so that each of the three keywords is really looked up.
        const std::string text = std::string("INPUT : 1\nOUTPUT : 1\nDT_HYDROFILE : 1\nWINDOW : 1 2 3 4\n") + key +
                                 " : " + std::string(129, 'a') + "\n";
        EXPECT_THROW(Dialog(text), StopError) << key;
    }
}

}  // namespace
