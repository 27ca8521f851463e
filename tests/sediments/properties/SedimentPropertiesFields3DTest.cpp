// The 3-D fields of the sediment properties: what each method leaves in every
// cell, the field file's orders, the box file's instance and the refusals of
// the reader, and the options of a characteristic.
#include "SedimentPropertiesFixture.h"

#include "platform/FileUnits.h"

#include <gmock/gmock.h>

#include <functional>

// Writes small keyword, field and initial-state files, runs the 3-D readers on the fixture's 2 x 2
// x 3 map, and compares the field cell by cell, or the stop's text and the lines printed before
// it. The first tests reach Read_New_Properties_3D through Read and look at the shared Field; the
// later ones call Construct_3D_Characteristics, whose characteristic owns its field. Box maps come
// from the box fake's script, which has to be set before a box read. What a read borrows is
// watched too: the map's reader count, the box instance and the file units must be back
// afterwards, even after a stop.
inline namespace TIDRA_FILE_ID {

using namespace tidra::test::sediment;
using tidra::test::WriteFile;
using ::testing::StartsWith;
namespace BOXFAKE = ModuleBoxDif::fake;

constexpr float D = 5.0f;  // the default value of the tests

class ModuleSedimentPropertiesFields3D : public SedimentFixture {
protected:
    // The base must run first because it makes the record; Grid3D then sets the record's Size,
    // which gives Field its bounds.
    void SetUp() override {
        SedimentFixture::SetUp();
        Grid3D();
        // No expected value in the tests is 77, so a cell that the first read fails to write shows
        // up as a mismatch.
        Field.Allocate(tidra::BoundsOf(Me().Size), 77.0f);
    }
    // The box maps of the next box instance: three boxes; see Box3D.
    static void ScriptBoxes() {
        BOXFAKE::Script& s = BOXFAKE::Scripted();
        // The bounds cover the halo as well, because the expected values look a box up in every
        // cell of Size. Cells not set below keep a negative number, which on the land column (2,
        // 2) means no box.
        s.Boxes3D.Allocate(tidra::Bounds<3>{{0, 0, 0}, {3, 3, 4}}, -999999);
        s.Boxes3D(1, 1, 1) = -1;  // water
        s.Boxes3D(1, 1, 2) = 1;
        s.Boxes3D(1, 1, 3) = 2;
        s.Boxes3D(1, 2, 1) = 3;  // land in a box
        s.Boxes3D(1, 2, 2) = 1;
        s.Boxes3D(1, 2, 3) = 0;
        s.Boxes3D(2, 1, 1) = 0;   // land in box 0
        s.Boxes3D(2, 1, 2) = -1;  // land
        s.Boxes3D(2, 1, 3) = 2;
        s.NumberOfBoxes3D = 3;
    }
    // OpenData closes the data file of an earlier call, so a test may read several times. The
    // found flag is dropped: the tests judge a read by Field, by its stop and by its output.
    void Read(int method, const std::string& data) {
        OpenData(data);
        int found = 0;
        Read_New_Properties_3D(Me(), Field, method, D, ModuleEnterData::FromFile, "SD", found);
    }
    // The output is cleared first so that the comparison sees the lines of this read alone.
    // Leaving lines out therefore claims that the stop printed nothing.
    void ExpectStop(int method, const std::string& data, const std::string& text, const std::string& lines = "") {
        Output().Clear();
        EXPECT_STOP(Read(method, data), text);
        EXPECT_EQ(Output().Out(), lines);
    }
    tidra::Array3D<float> Field;
};

// ---------------------------------------------------------------------------
// What each method leaves in every cell of Size.

TEST_F(ModuleSedimentPropertiesFields3D, EachMethodFillsTheCellsOfItsRule) {
    // The second line carries an extra number: cell (1, 1, 2) must get 2, and the 99 must not move
    // the lines after it.
    WriteFile("field.dat", MarkedFile("<FieldBegin>", "<FieldEnd>",
                                      {"1.0", "2.0 99.0", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}));
    WriteFile("profile.dat", MarkedFile("<FieldBegin>", "<FieldEnd>", {"30", "20", "10"}));
    // Boxes and files fill the whole work domain, land included, and leave NullReal in the halo;
    // the constant and layer methods use waterOr, which keeps land at NullReal too.
    const auto halo = [](int i, int j, int k, float inside) { return InWork(i, j, k) ? inside : NullReal; };
    const auto waterOr = [](int i, int j, int k, float value) { return Water(i, j, k) ? value : NullReal; };
    // The box rule: box n takes the n-th value, box 0 the default, and a negative number counts as
    // box 0 on a water point but gives NullReal on land. So (1, 1, 1) with -1 gets 5, (2, 1, 2)
    // with -1 gets NullReal, and the land cell (1, 2, 1) in box 3 gets 30.
    const auto box = [](int i, int j, int k) -> float {
        const int b = BOXFAKE::Scripted().Boxes3D(i, j, k);
        const int read = b < 0 && Water(i, j, k) ? 0 : b;
        return read > 0 ? 10.0f * static_cast<float>(read) : read == 0 ? D : NullReal;
    };
    const struct {
        const char* Name;
        int Method;
        std::string Data;
        std::function<float(int, int, int)> Expected;
    } rows[] = {
        {"constant", ConstantMethod, "", [&](int i, int j, int k) { return waterOr(i, j, k, D); }},
        {"any other code", 7, "", [&](int i, int j, int k) { return waterOr(i, j, k, D); }},
        {"layers", LayersMethod, "SD_LAYERSFIELD : 1 2 3\n",
         [&](int i, int j, int k) { return waterOr(i, j, k, static_cast<float>(k)); }},
        {"boxes", BoxesMethod, "SD_FILENAME : boxes.dat\nSD_BOXESFIELD : 10 20 30\n",
         [&](int i, int j, int k) { return halo(i, j, k, box(i, j, k)); }},
        {"file, full field upwards", FileMethod, "SD_FILENAME : field.dat\n",
         [&](int i, int j, int k) { return halo(i, j, k, static_cast<float>((i - 1) * 6 + (j - 1) * 3 + k)); }},
        {"file, one profile downwards", FileMethod,
         "SD_FILENAME : profile.dat\nSD_ONE_VERTICAL_PROFILE : 0\nSD_UPWARDS_DOWNWARDS : 2\n",
         [&](int i, int j, int k) { return halo(i, j, k, 10.0f * static_cast<float>(k)); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        ScriptBoxes();
        Read(row.Method, row.Data);
        // Size, not WorkSize, so that the halo cells are compared as well.
        const Size3D& s = Me().Size;
        for (int k = s.KLB; k <= s.KUB; ++k)
            for (int j = s.JLB; j <= s.JUB; ++j)
                for (int i = s.ILB; i <= s.IUB; ++i)
                    EXPECT_EQ(Field(i, j, k), row.Expected(i, j, k)) << i << " " << j << " " << k;
        // The water points borrowed from the map are given back and the record keeps no box
        // handle, whichever method ran.
        EXPECT_EQ(Map->Header.Readers, 0);
        EXPECT_EQ(Me().ObjBoxDif, nullptr);
    }
}

TEST_F(ModuleSedimentPropertiesFields3D, FileLinesGoToTheirCellsInBothOrders) {
    WriteFile("field.dat", MarkedFile("<FieldBegin>", "<FieldEnd>", NumberedLines(12)));
    Read(FileMethod, "SD_FILENAME : field.dat\n");
    EXPECT_EQ(Field(1, 1, 1), 1.0f);
    EXPECT_EQ(Field(1, 2, 1), 4.0f);
    EXPECT_EQ(Field(2, 2, 3), 12.0f);
    Read(FileMethod, "SD_FILENAME : field.dat\nSD_UPWARDS_DOWNWARDS : 2\n");
    EXPECT_EQ(Field(1, 1, 3), 1.0f);
    EXPECT_EQ(Field(1, 1, 1), 3.0f);
    EXPECT_EQ(Field(1, 2, 3), 4.0f);
}

TEST_F(ModuleSedimentPropertiesFields3D, TheBoxInstanceLivesForTheCallOnly) {
    ScriptBoxes();
    // The second blank before the file name is deliberate input: the name must reach the box
    // module without it.
    Read(BoxesMethod, "SD_FILENAME :  boxes.dat\nSD_BOXESFIELD : 10 20 30\n");
    // The exact list fixes the order, with the box map returned before its instance is killed, and
    // it fails on any additional call.
    EXPECT_THAT(BOXFAKE::CallNames(), ::testing::ElementsAre("StartBoxDif", "GetBoxes3D", "GetNumberOfBoxes",
                                                             "UngetBoxDif3D", "KillBoxDif"));
    const BOXFAKE::BoxDifCall& start = BOXFAKE::Calls().front();
    EXPECT_EQ(start.BoxFileName, "boxes.dat");
    EXPECT_EQ(start.Hmin, 0.0f);
    EXPECT_EQ(start.ObjMap, Map);
    EXPECT_FALSE(start.OutputFileName.has_value());
    EXPECT_FALSE(start.PropertyNames.has_value());
    EXPECT_TRUE(BOXFAKE::Live().empty());
}

// ---------------------------------------------------------------------------
// Refusals.

TEST_F(ModuleSedimentPropertiesFields3D, LayersNeedOneValuePerLayer) {
    const std::string err = "Subroutine Read_New_Properties_3D - ModuleSedimentProperties - ";
    ExpectStop(LayersMethod, "SD_LAYERSFIELD : 1 2\n", err + "ERR26");
    ExpectStop(LayersMethod, "SD_LAYERSFIELD : 1 2 3 4\n", err + "ERR26");
    ExpectStop(LayersMethod, "", err + "ERR28", "\n Error reading layers Field.\n");
    EXPECT_EQ(Map->Header.Readers, 0);  // the mask went back while the stop unwound
}

TEST_F(ModuleSedimentPropertiesFields3D, BoxRefusals) {
    const std::string err = "Subroutine Read_New_Properties_3D - ModuleSedimentProperties - ";
    const auto wrongCount = [](int data) {
        return "\n Error calling GetData.  \n Number of box values is incorrect:\n     BoxesNumber = 3\n"
               "     BoxesData   = " +
               std::to_string(data) + "\n";
    };
    ScriptBoxes();
    // No boxes.dat exists yet at this point; the box fake answers from its script, so the name
    // alone is enough.
    ExpectStop(BoxesMethod, "SD_FILENAME : boxes.dat\nSD_BOXESFIELD : 10 20\n", err + "ERR09", wrongCount(2));
    ExpectStop(BoxesMethod, "SD_FILENAME : boxes.dat\nSD_BOXESFIELD : 10 20 30 40\n", err + "ERR09", wrongCount(3));
    ExpectStop(BoxesMethod, "SD_FILENAME : boxes.dat\n", err + "ERR11", "\n Error do not have the box Field.  \n");
    ExpectStop(BoxesMethod, "", "Box file path not found - Read_New_Properties_3D - ModuleSedimentProperties - ERR04");
    EXPECT_TRUE(BOXFAKE::Live().empty());  // every box instance went with its stop
    EXPECT_EQ(Me().ObjBoxDif, nullptr);

    // A box file already open in the program: nothing is started.
    WriteFile("boxes.dat", "");
    // The file is written first because it is opened with status Old. The rest of the test depends
    // on the unit being connected, hence the assertion.
    ASSERT_TRUE(platform::OpenUnit(40, "boxes.dat", platform::FileStatus::Old, platform::FileAction::Read));
    // The refusals above have left their calls in the fake's list. Without clearing it, the empty
    // list expected below could not show that this read started no box instance.
    BOXFAKE::Calls().clear();
    ExpectStop(BoxesMethod, "SD_FILENAME : boxes.dat\nSD_BOXESFIELD : 10 20 30\n", err + "ERR05",
               "\n BoxFileName = \n " + tidra::CutPad("boxes.dat", 128) + "\n Already opened.\n");
    EXPECT_TRUE(BOXFAKE::Calls().empty());
    // The test opened this unit itself, and closing the record's data file does not release it.
    platform::CloseUnit(40);
}

TEST_F(ModuleSedimentPropertiesFields3D, FieldFileRefusals) {
    OpenData("");  // the logs take their units first
    // Taken with the data file open, as it is again after each ExpectStop, so the comparison at
    // the end finds a field file that a stop left connected.
    const std::vector<int> units = platform::ConnectedUnits();
    const std::string err = "Subroutine Read_New_Properties_3D - ModuleSedimentProperties - ";
    const auto lineLines = [](int line) {
        return " The model stop at line = " + std::to_string(line) + "\n Reading the file = field.dat\n";
    };
    // Order and profile together select the stop, so a short file is tried in all four
    // combinations. The rows with order 3 supply enough values, which leaves the order as the
    // reason for refusal, and they print nothing.
    const struct {
        std::string Values;  // value lines, "|" between them
        std::string Keys;
        std::string Stop;
        std::string Lines;
    } cases[] = {
        // One line short: the read meets the end marker, line 3 + 11.
        {"11", "", err + "ERR19", lineLines(14)},
        {"11", "SD_UPWARDS_DOWNWARDS : 2\n", "Subroutine v; Module sediment. ERR17.", lineLines(14)},
        {"2", "SD_ONE_VERTICAL_PROFILE : 1\n", err + "ERR21", lineLines(5)},
        {"2", "SD_ONE_VERTICAL_PROFILE : 1\nSD_UPWARDS_DOWNWARDS : 2\n", err + "ERR22", lineLines(5)},
        {"blank", "", err + "ERR19", lineLines(5)},
        {"12", "SD_UPWARDS_DOWNWARDS : 3\n", err + "ERR20", ""},
        {"12", "SD_UPWARDS_DOWNWARDS : 3\nSD_ONE_VERTICAL_PROFILE : 0\n", err + "ERR23", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Stop + " " + c.Keys);
        std::vector<std::string> values = c.Values == "blank" ? std::vector<std::string>{"1", "2", ""}
                                                              : NumberedLines(std::stoi(c.Values));
        WriteFile("field.dat", MarkedFile("<FieldBegin>", "<FieldEnd>", values));
        ExpectStop(FileMethod, "SD_FILENAME : field.dat\n" + c.Keys, c.Stop, c.Lines);
    }
    // No block: reported before a bad order.
    WriteFile("field.dat", "1\n2\n<FieldEnd>\n");
    ExpectStop(FileMethod, "SD_FILENAME : field.dat\nSD_UPWARDS_DOWNWARDS : 3\n", err + "ERR18",
               "\n Error reading file: \n " + tidra::CutPad("field.dat", 128) +
                   "\n     Values should be detween labels:\n         <FieldBegin>\n             .\n"
                   "             .\n             .\n         <FieldEnd>\n");
    // A begin marker without its end marker has a stop of its own and, unlike the missing begin
    // marker above, prints no explanation.
    WriteFile("field.dat", "<FieldBegin>\n1\n");
    ExpectStop(FileMethod, "SD_FILENAME : field.dat\n", err + "ERR17");
    ExpectStop(FileMethod, "", err + "ERR16");
    EXPECT_EQ(platform::ConnectedUnits(), units);
    EXPECT_EQ(Map->Header.Readers, 0);
}

// ---------------------------------------------------------------------------
// The options of a characteristic.

TEST_F(ModuleSedimentPropertiesFields3D, WithoutKeywordsACharacteristicIsTheCallersConstant) {
    OpenData("");
    Characteristic3D c;
    Construct_3D_Characteristics(Me(), c, "Sediment_DryDensity", "SD", "Sediment_DryDensity",
                                 ModuleEnterData::FromFile, 2000.0f);
    EXPECT_EQ(c.DefaultValue, 2000.0f);
    EXPECT_FALSE(c.Old);
    EXPECT_EQ(c.Field3D.GetBounds(), tidra::BoundsOf(Me().Size));
    for (int k = 0; k <= 4; ++k)
        for (int j = 0; j <= 3; ++j)
            for (int i = 0; i <= 3; ++i) EXPECT_EQ(c.Field3D(i, j, k), Water(i, j, k) ? 2000.0f : NullReal);
}

// Leading blanks before the method's word are accepted, but lower case and a second word after
// FILE are refused. The layer values are present in every case, so only the word decides: LAYERS
// gives 1 in layer 1, CONSTANT the caller's 0.5.
TEST_F(ModuleSedimentPropertiesFields3D, MethodWords) {
    const struct {
        const char* Word;
        float AtWater;  // at (1, 1, 1); 0 for a stop
    } cases[] = {
        {"   LAYERS", 1.0f},
        {"CONSTANT", 0.5f},
        {"file", 0.0f},
        {"FILE field.dat", 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Word);
        OpenData(std::string("DSL_INITIALIZATION_METHOD : ") + c.Word + "\nDSL_LAYERSFIELD : 1 2 3\n");
        Characteristic3D field;
        // Wrapped in a lambda so that the same call serves both the case that stops and the one
        // that returns.
        const auto build = [&] {
            Construct_3D_Characteristics(Me(), field, "Disper_Longi", "DSL", "Disper_Longi",
                                         ModuleEnterData::FromFile, 0.5f);
        };
        if (c.AtWater == 0.0f) {
            EXPECT_STOP(build(), "Subroutine Construct_3D_Characteristics; ModuleSedimentProperties. ERR04.");
        } else {
            build();
            EXPECT_EQ(field.Field3D(1, 1, 1), c.AtWater);
        }
    }
}

TEST_F(ModuleSedimentPropertiesFields3D, AnOldFieldComesFromTheInitialFileAlone) {
    tidra::Array3D<float> stored(tidra::BoundsOf(Me().WorkSize), 0.0f);
    // The value spells out its own indices, for example 213 at (2, 1, 3), so exchanged axes or a
    // shifted window cannot pass unnoticed.
    for (int k = 1; k <= 3; ++k)
        for (int j = 1; j <= 2; ++j)
            for (int i = 1; i <= 2; ++i) stored(i, j, k) = static_cast<float>(100 * i + 10 * j + k);
    WriteInitialFile<tidra::Array3DView<const float>>("initial.hdf", "Fraction", "Fraction", stored, Me().WorkSize);
    OpenData("");  // the logs take their units first
    const std::vector<int> units = platform::ConnectedUnits();
    Me().InitialFile = "initial.hdf";
    // The method's text is no valid word and would stop a field that is not old; reading on
    // without a stop shows that the method is not looked at here.
    const std::string keys = "<beginsedimentproperty>\nFRA_OLD : 1\nFRA_INITIALIZATION_METHOD : nothing at all\n"
                             "<endsedimentproperty>\n";
    OpenBlock(keys);
    Characteristic3D c;
    Construct_3D_Characteristics(Me(), c, "Fraction", "FRA", "Fraction", ModuleEnterData::FromBlock, 0.0f);
    EXPECT_TRUE(c.Old);
    for (int k = 0; k <= 4; ++k)
        for (int j = 0; j <= 3; ++j)
            for (int i = 0; i <= 3; ++i)
                EXPECT_EQ(c.Field3D(i, j, k), InWork(i, j, k) ? stored(i, j, k) : NullReal) << i << j << k;

    // The default value is still read; a bad one stops.
    OpenBlock("<beginsedimentproperty>\nFRA_OLD : 1\nFRA_DEFAULTVALUE : x\n<endsedimentproperty>\n");
    Characteristic3D bad;
    EXPECT_STOP(Construct_3D_Characteristics(Me(), bad, "Fraction", "FRA", "Fraction", ModuleEnterData::FromBlock, 0.0f),
                "Subroutine Construct_3D_Characteristics; ModuleSedimentProperties. ERR01.");
    // A group missing from the file stops in the HDF layer.
    OpenBlock("<beginsedimentproperty>\nKS_OLD : 1\n<endsedimentproperty>\n");
    // The initial file was written with the group Fraction alone, so asking for KS finds nothing;
    // the default of 1 does not step in for it.
    Characteristic3D missing;
    EXPECT_STOP(Construct_3D_Characteristics(Me(), missing, "KS", "KS", "KS", ModuleEnterData::FromBlock, 1.0f),
                "HDFReadScalar - ModuleHDFOutput - ERR00");
    EXPECT_EQ(platform::ConnectedUnits(), units);
}

TEST_F(ModuleSedimentPropertiesFields3D, ABlockSearchSeesOnlyItsBlock) {
    // Both NU keywords stand before the block, and the block holds only a name. A search that left
    // the block would take 3 as the default, and would choose LAYERS with no layer values to read.
    OpenBlock("NU_DEFAULTVALUE : 3\nNU_INITIALIZATION_METHOD : LAYERS\n" + Block("NAME : oxygen\n"));
    Characteristic3D c;
    Construct_3D_Characteristics(Me(), c, "NU", "NU", "NU", ModuleEnterData::FromBlock, 0.25f);
    EXPECT_EQ(c.DefaultValue, 0.25f);
    EXPECT_EQ(c.Field3D(1, 1, 1), 0.25f);
}

}  // namespace
