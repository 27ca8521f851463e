// The initial concentrations of a property (constant, boxes, a concentration
// file, layers) on the 2 x 2 x 3 map, and their consistency with the water
// points, with the repaired file it writes.
#include "SedimentPropertiesFixture.h"

#include "platform/FileUnits.h"

#include <gmock/gmock.h>

#include <filesystem>

// Drives the reading of an initial concentration field by its methods, then the check that
// compares such a field with the water points. The first fixture writes a property block, calls
// the reader and inspects the array or the text of the stop; a scripted fake stands in for the box
// module and records its calls. The second fixture sets water and values cell by cell to follow
// the repair of unusable water values. The last test joins both halves: a repaired file is
// written, read back with the FILE method and must then pass the check.
inline namespace TIDRA_FILE_ID {

using namespace tidra::test::sediment;
using tidra::test::ReadFile;
using tidra::test::WriteFile;
using ::testing::StartsWith;
namespace BOXFAKE = ModuleBoxDif::fake;

constexpr float D = 5.0f;

class ModuleSedimentPropertiesConcentration : public SedimentFixture {
protected:
    void SetUp() override {
        SedimentFixture::SetUp();
        Grid3D();
        BorrowWaterPoints();
        // The 77 is a value no test expects, so a cell the reader leaves unwritten shows up. The
        // array takes its bounds from Me().Size and is therefore allocated after the grid is set
        // up.
        Concentration.Allocate(tidra::BoundsOf(Me().Size), 77.0f);
    }
    // Opens a new data file holding just this block, so successive calls in one test do not see
    // each other's keywords. D is passed as the default value.
    void Read(const std::string& method, const std::string& block) {
        OpenBlock(Block(block));
        int flag = 0;
        Read_New_Concentration(Me(), Concentration, method, D, flag);
    }
    void ExpectStop(const std::string& method, const std::string& block, const std::string& text,
                    const std::string& lines = "") {
        // Cleared first because several refusals run in one test and the printed lines are
        // compared as a whole; an empty `lines` means that nothing may be printed. The last check
        // asks that a stop leaves no box object alive.
        Output().Clear();
        EXPECT_STOP(Read(method, block), text);
        EXPECT_EQ(Output().Out(), lines);
        EXPECT_TRUE(BOXFAKE::Live().empty());
    }
    tidra::Array3D<float> Concentration;
};

std::string Err(int n) {
    return "Subroutine Read_New_Concentration;ModuleSedimentProperties. " + tidra::ErrText(n) + ".";
}
// Differs from Err() only in the blank after the semicolon. The stops use both spellings, so the
// helper has to be chosen to fit the error number.
std::string ErrBlank(int n) {
    return "Subroutine Read_New_Concentration; ModuleSedimentProperties. " + tidra::ErrText(n) + ".";
}
// The file name is fixed, so this serves only the cases that read conc.dat.
std::string StopLines(int line) {
    return " The model stop at line = " + std::to_string(line) + "\n Reading the file = conc.dat\n";
}

TEST_F(ModuleSedimentPropertiesConcentration, AnyOtherWordKeepsTheDefaultFill) {
    // The method word is matched with its case: "file" is not FILE, and its FILENAME is ignored.
    // CONSTANT and an unknown word take the same path, without any message.
    for (const char* word : {"CONSTANT", "file", "SPLINE"}) {
        SCOPED_TRACE(word);
        Read(word, "FILENAME : conc.dat\nLAYERSCONCENTRATION : 1 2 3\n");
        // The loops include the ring around the work domain, which is not water and so must hold
        // NullReal in place of the 77.
        for (int k = 0; k <= 4; ++k)
            for (int j = 0; j <= 3; ++j)
                for (int i = 0; i <= 3; ++i) EXPECT_EQ(Concentration(i, j, k), Water(i, j, k) ? D : NullReal);
        EXPECT_EQ(Output().Out(), "");
    }
}

TEST_F(ModuleSedimentPropertiesConcentration, AFileListsEveryCellInEitherOrder) {
    std::vector<std::string> lines = NumberedLines(12);
    lines[1] = "2.0 7.0";  // the first number counts
    // Neither the added 99 nor the rubbish may end up in the field.
    WriteFile("conc.dat", MarkedFile("<ConcentrationBegin>", "<ConcentrationEnd>", lines, "99\nrubbish\n"));
    Read("FILE", "FILENAME : conc.dat\n");
    // The layer runs fastest, then the column, then the row: value n belongs to n = 6(i - 1) + 3(j
    // - 1) + k, so (2, 2, 3) gets 6 + 3 + 3 = 12.
    EXPECT_EQ(Concentration(1, 1, 1), 1.0f);
    EXPECT_EQ(Concentration(1, 1, 2), 2.0f);
    EXPECT_EQ(Concentration(1, 2, 1), 4.0f);  // land, written all the same
    EXPECT_EQ(Concentration(2, 2, 3), 12.0f);
    EXPECT_EQ(Concentration(0, 1, 1), NullReal);
    EXPECT_EQ(Concentration(1, 1, 4), NullReal);
    // Order 2 fills each column from the top: the first three values go to layers 3, 2 and 1, so
    // (1, 1, 1) now holds 3 and (1, 2, 3) holds 4.
    Read("FILE", "FILENAME : conc.dat\nUPWARDS_DOWNWARDS : 2\n");
    EXPECT_EQ(Concentration(1, 2, 3), 4.0f);
    EXPECT_EQ(Concentration(1, 1, 1), 3.0f);

    WriteFile("conc.dat", MarkedFile("<ConcentrationBegin>", "<ConcentrationEnd>", {"1.5", "2.5", "3.5"}));
    // A 0 here still selects the single profile. The three values go to all four columns, land
    // included, so layer k holds k + 0.5.
    Read("FILE", "FILENAME : conc.dat\nONE_VERTICAL_PROFILE : 0\n");
    for (int k = 1; k <= 3; ++k)
        for (int j = 1; j <= 2; ++j)
            for (int i = 1; i <= 2; ++i) EXPECT_EQ(Concentration(i, j, k), 0.5f + static_cast<float>(k));
}

TEST_F(ModuleSedimentPropertiesConcentration, FileRefusals) {
    const std::string file = "FILENAME : conc.dat\n";
    const struct {
        std::vector<std::string> Values;
        std::string Keys;
        std::string Stop;
        std::string Lines;
    } cases[] = {
        {NumberedLines(11), "", Err(19), StopLines(14)},
        {NumberedLines(11), "UPWARDS_DOWNWARDS : 2\n", ErrBlank(20), StopLines(14)},
        {{"1", "", "3"}, "", Err(19), StopLines(4)},
        {NumberedLines(2), "ONE_VERTICAL_PROFILE : 1\n", ErrBlank(22), StopLines(5)},
        {NumberedLines(2), "ONE_VERTICAL_PROFILE : 1\nUPWARDS_DOWNWARDS : 2\n", Err(23), StopLines(5)},
        {NumberedLines(12), "UPWARDS_DOWNWARDS : 3\n", ErrBlank(21), ""},
        {NumberedLines(12), "UPWARDS_DOWNWARDS : 3\nONE_VERTICAL_PROFILE : 1\n", Err(24), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Stop + " " + c.Keys);
        WriteFile("conc.dat", MarkedFile("<ConcentrationBegin>", "<ConcentrationEnd>", c.Values));
        ExpectStop("FILE", file + c.Keys, c.Stop, c.Lines);
    }
    std::filesystem::remove("conc.dat");
    // The order 3 is wrong as well, but the missing file is found first, so the stop is 16 and not
    // 21.
    ExpectStop("FILE", file + "UPWARDS_DOWNWARDS : 3\n", Err(16));
    WriteFile("conc.dat", "1\n2\n");
    // The file exists but has no labels. Its name is printed at a fixed width of 128 characters,
    // hence the padding in the expected text.
    ExpectStop("FILE", file, Err(18),
               "\n Error reading file: \n " + tidra::CutPad("conc.dat", 128) +
                   "\n     Values should be detween labels:\n         <ConcentrationBegin>\n             .\n"
                   "             .\n             .\n         <ConcentrationEnd>\n");
}

TEST_F(ModuleSedimentPropertiesConcentration, BoxesAndTheirRefusals) {
    BOXFAKE::Script& s = BOXFAKE::Scripted();
    // Every cell starts in box 1, the ring included; the lines below then change single cells to
    // the special numbers.
    s.Boxes3D.Allocate(tidra::Bounds<3>{{0, 0, 0}, {3, 3, 4}}, 1);
    s.Boxes3D(1, 1, 1) = -1;  // water
    s.Boxes3D(2, 2, 1) = -1;  // land
    s.Boxes3D(2, 2, 2) = 3;   // land in a box
    s.Boxes3D(1, 1, 2) = 0;
    s.NumberOfBoxes3D = 3;
    // Box n takes the n-th value, on land too: (2, 2, 2) lies in box 3 and gets 30. Numbers 0 and
    // -1 name no box, so such a cell falls back on the default if it is water and on NullReal if
    // it is land. The ring stays NullReal although the script puts it in box 1.
    Read("BOXES", "FILENAME : boxes.dat\nBOXESCONCENTRATION : 10 20 30\n");
    EXPECT_EQ(Concentration(1, 1, 1), D);
    EXPECT_EQ(Concentration(2, 2, 1), NullReal);
    EXPECT_EQ(Concentration(2, 2, 2), 30.0f);
    EXPECT_EQ(Concentration(1, 1, 2), D);
    EXPECT_EQ(Concentration(1, 1, 3), 10.0f);
    EXPECT_EQ(Concentration(0, 0, 0), NullReal);

    ExpectStop("BOXES", "FILENAME : boxes.dat\nBOXESCONCENTRATION : 10 20 30 40\n", Err(7),
               "\n Error calling GetData.  \n Number of box values is incorrect:\n     BoxesNumber = 3\n"
               "     BoxesData   = 3\n");
    ExpectStop("BOXES", "FILENAME : boxes.dat\n", Err(9), "\n Error do not have the box concentrations.  \n");
    ExpectStop("BOXES", "BOXESCONCENTRATION : 10 20 30\n",
               "Error dont have the file box - Read_New_Concentration;ModuleSedimentProperties. ERR02");
    WriteFile("boxes.dat", "");
    // Holds the file open on another unit to provoke the refusal. The block gives no box values
    // either, so this stop must come before they are looked for.
    ASSERT_TRUE(platform::OpenUnit(40, "boxes.dat", platform::FileStatus::Old, platform::FileAction::Read));
    ExpectStop("BOXES", "FILENAME : boxes.dat\n", "Subroutine Read_New_Concentration; ModuleSedimentProperties. ERR03",
               "\n BoxFileName = \n " + tidra::CutPad("boxes.dat", 128) + "\n Already opened.\n");
    platform::CloseUnit(40);
}

TEST_F(ModuleSedimentPropertiesConcentration, TwoBoxPropertiesEachStartAndEndTheirOwnBoxes) {
    BOXFAKE::Scripted().Boxes3D.Allocate(tidra::Bounds<3>{{0, 0, 0}, {3, 3, 4}}, 1);
    BOXFAKE::Scripted().NumberOfBoxes3D = 1;
    OpenBlock(Block("FILENAME : a.box\nBOXESCONCENTRATION : 1\n") + Block("FILENAME : b.box\nBOXESCONCENTRATION : 2\n"));
    int flag = 0;
    Read_New_Concentration(Me(), Concentration, "BOXES", D, flag);
    // The box object lives for one property only. It has to be ended and its handle cleared before
    // the next property starts its own from another file.
    EXPECT_EQ(Me().ObjBoxDif, nullptr);
    EXPECT_TRUE(BOXFAKE::Live().empty());
    // Moves on to the second block; without it the second read would find a.box and the value 1
    // again.
    NextBlock();
    Read_New_Concentration(Me(), Concentration, "BOXES", D, flag);
    EXPECT_EQ(Concentration(1, 1, 1), 2.0f);
    EXPECT_EQ(Me().ObjBoxDif, nullptr);
    std::vector<std::string> starts;
    int kills = 0;
    for (const BOXFAKE::BoxDifCall& call : BOXFAKE::Calls()) {
        if (call.Operation == "StartBoxDif") starts.push_back(*call.BoxFileName);
        if (call.Operation == "KillBoxDif") ++kills;
    }
    EXPECT_THAT(starts, ::testing::ElementsAre("a.box", "b.box"));
    EXPECT_EQ(kills, 2);
}

TEST_F(ModuleSedimentPropertiesConcentration, Layers) {
    // Value k goes to the whole of layer k, but on water only, unlike the FILE method, which
    // writes land cells too.
    Read("LAYERS", "LAYERSCONCENTRATION : 1 2 3\n");
    EXPECT_EQ(Concentration(1, 2, 2), 2.0f);
    EXPECT_EQ(Concentration(1, 2, 1), NullReal);  // land
    ExpectStop("LAYERS", "", Err(29), "\n Error reading layers concentration.\n");
    // Two values for three layers are refused; the last one is not repeated to fill the gap.
    ExpectStop("LAYERS", "LAYERSCONCENTRATION : 1 2\n", Err(27));
}

// ---------------------------------------------------------------------------
// Consistency with the water points.

// A work domain of 3 x 3 cells in one layer (or of one column of three
// layers), its water points set by the test.
class ModuleSedimentPropertiesConsistency : public tidra::test::TempDirTest {
protected:
    void Domain(int rows, int cols, int layers) {
        Record.WorkSize = Size3D{1, rows, 1, cols, 1, layers};
        Record.Size = Size3D{0, rows + 1, 0, cols + 1, 0, layers + 1};
        Mask.Allocate(tidra::BoundsOf(Record.Size), 0);
        // Set() changes Mask after this assignment, and the tests count on the record seeing those
        // changes.
        Record.WaterPoints3D = Mask;
        // The trailing blanks are deliberate: the message and the file name nitrate.new must come
        // out without them.
        Property.ID.Name = "nitrate   ";
        Property.Concentration.Allocate(tidra::BoundsOf(Record.Size), 1.0f);
    }
    float& C(int i, int j, int k) { return Property.Concentration(i, j, k); }
    void Set(int i, int j, int k, bool water, float value) {
        Mask(i, j, k) = water ? 1 : 0;
        C(i, j, k) = value;
    }
    void ExpectRepaired() {
        // A successful repair still ends in a fatal report, since the run is to be started again
        // with the new file. The field in memory is already repaired by then, so the callers can
        // inspect it afterwards.
        EXPECT_FATAL_REPORT(CheckFieldConsistence(Record, Property),
                            "CheckFieldConsistence; ModuleSedimentProperties. ERR05.");
        EXPECT_THAT(Output().Out(),
                    StartsWith(" Was built a new concentration file more consistent with bathymetry for the property "
                               "nitrate\n Run again with this new file nitrate.new\n"));
    }
    SedimentPropertiesObject Record;
    SedimentProperty Property;
    tidra::Array3D<int> Mask;
};

TEST_F(ModuleSedimentPropertiesConsistency, AConsistentFieldOnlyLosesItsLandValues) {
    Domain(3, 3, 1);
    // Water and land alternate like a chessboard. Water cell (1, 1) holds 1 * 1 - 1 = 0, which
    // shows that zero is a usable value; land cell (1, 2) holds 1 and must become NullReal.
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) Set(i, j, 1, (i + j) % 2 == 0, static_cast<float>(i * j - 1));
    C(0, 1, 1) = -4.0f;  // the ring is not looked at
    CheckFieldConsistence(Record, Property);
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i)
            EXPECT_EQ(C(i, j, 1), (i + j) % 2 == 0 ? static_cast<float>(i * j - 1) : NullReal) << i << j;
    EXPECT_EQ(C(0, 1, 1), -4.0f);
    EXPECT_EQ(Output().Out(), "");
    EXPECT_FALSE(std::filesystem::exists("nitrate.new"));
}

TEST_F(ModuleSedimentPropertiesConsistency, AColumnTakesTheFirstUsableValueAbove) {
    Domain(1, 1, 3);
    // A negative value on water is unusable. The layer above this one is negative as well, so both
    // end up with the 5 of layer 3.
    Set(1, 1, 1, true, -1.0f);
    Set(1, 1, 2, true, -1.0f);
    Set(1, 1, 3, true, 5.0f);
    // Far longer than the new text, so any old bytes left at the end would break the comparison.
    WriteFile("nitrate.new", std::string(4000, 'x'));  // overwritten
    ExpectRepaired();
    EXPECT_EQ(C(1, 1, 1), 5.0f);
    EXPECT_EQ(C(1, 1, 2), 5.0f);
    const std::string five = "    5.000000    \n";
    EXPECT_EQ(ReadFile("nitrate.new"), " <ConcentrationBegin>\n" + five + five + five + " <ConcentrationEnd>\n");
}

TEST_F(ModuleSedimentPropertiesConsistency, OtherwiseTheMeanOfItsUsableNeighbours) {
    Domain(3, 3, 1);
    Set(1, 2, 1, true, 2.0f);
    Set(3, 2, 1, true, 4.0f);
    // Land does not count, although its 8 is positive. For (2, 2) that leaves 2 and 4, with a mean
    // of 3; with the 8 it would be 14 / 3.
    Set(2, 1, 1, false, 8.0f);
    Set(2, 3, 1, true, -1.0f);  // not swept yet
    Set(2, 2, 1, true, -1.0f);
    Set(1, 3, 1, true, 6.0f);
    Set(3, 3, 1, true, 0.0f);
    ExpectRepaired();
    EXPECT_EQ(C(2, 2, 1), 3.0f);
    EXPECT_EQ(C(2, 3, 1), 3.0f);  // (6 + 0 + 3) / 3, its neighbour already repaired
    EXPECT_EQ(C(3, 3, 1), 0.0f);
    EXPECT_EQ(C(2, 1, 1), NullReal);
    const std::vector<std::string> lines = tidra::test::ReadLines("nitrate.new");
    // Two label lines and nine cells. With one layer, cell (i, j) stands at index 3(i - 1) + j, so
    // (2, 2) is at 5.
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[5], "    3.000000    ");  // (2, 2): rows outermost
    EXPECT_EQ(lines[4], "  -9.9000000E+15");  // (2, 1), land
}

TEST_F(ModuleSedimentPropertiesConsistency, NoUsableValueStopsAndWritesNothing) {
    Domain(3, 3, 1);
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) Set(i, j, 1, true, -1.0f);
    // No layer lies above and no neighbour is usable, so there is nothing to repair from. The stop
    // must come before a file is created.
    EXPECT_STOP(CheckFieldConsistence(Record, Property),
                "Subroutine CheckFieldConsistence; ModuleSedimentProperties. ERR01.");
    EXPECT_FALSE(std::filesystem::exists("nitrate.new"));
}

// The repaired file, byte for byte, and read back as a concentration file.
TEST_F(ModuleSedimentPropertiesConcentration, TheRepairedFileReadsBackAndPasses) {
    // The water cells all get a value below, so -2 stays only on land and in the ring. On land the
    // check replaces it, and the file must show the fill value there.
    Concentration.Fill(-2.0f);
    Concentration(1, 1, 1) = -1.0f;  // repaired from (1, 1, 2)
    Concentration(1, 1, 2) = 0.05f;
    Concentration(1, 1, 3) = 0.1f;
    Concentration(1, 2, 2) = 9999999.0f;
    Concentration(1, 2, 3) = 1.0e7f;
    Concentration(2, 1, 3) = 1.5f;
    SedimentProperty oxygen;
    oxygen.ID.Name = "oxygen";
    oxygen.Concentration = Concentration;
    EXPECT_FATAL_REPORT(CheckFieldConsistence(Me(), oxygen), "CheckFieldConsistence; ModuleSedimentProperties. ERR05.");
    const std::string fill = "  -9.9000000E+15\n";
    // The values sit on both sides of the two switches in number format: 0.05 and 1.0e7 are
    // written with an exponent, 0.1 and 9999999 without.
    EXPECT_EQ(ReadFile("oxygen.new"), " <ConcentrationBegin>\n"
                                      "   5.0000000E-02\n"
                                      "   5.0000000E-02\n"
                                      "   0.1000000    \n" +
                                          fill +
                                          "    9999999.    \n"
                                          "   1.0000000E+07\n" +
                                          fill + fill + "    1.500000    \n" + fill + fill + fill +
                                          " <ConcentrationEnd>\n");

    // No order key is given: the writer's cell order has to be the one the reader assumes by
    // default.
    Read("FILE", "FILENAME : oxygen.new\n");
    oxygen.Concentration = Concentration;
    // Called without a stop macro because it must simply return: the values read back need no
    // further repair.
    CheckFieldConsistence(Me(), oxygen);
    EXPECT_EQ(oxygen.Concentration(1, 1, 1), 0.05f);
    EXPECT_EQ(oxygen.Concentration(1, 2, 3), 1.0e7f);
    EXPECT_EQ(oxygen.Concentration(2, 1, 3), 1.5f);
    EXPECT_EQ(oxygen.Concentration(2, 2, 3), NullReal);
}

}  // namespace
