// The 2-D fields of the sediment properties on a 3 x 2 grid: constant, field
// file and boxes, the look-up of the file names in the property's block, and
// the refusals.
#include "SedimentPropertiesFixture.h"

#include <gmock/gmock.h>

// Builds one 2-D field, an exchange rate, from a property block and compares it cell by cell or by
// the text of the stop. Build() passes the keyword prefix DFR, which the blocks repeat in front of
// each keyword. A constant, a field file or the scripted fake of the box module supplies the
// values. The cells outside the 3 x 2 work domain must hold NullReal whatever the source.
inline namespace TIDRA_FILE_ID {

using namespace tidra::test::sediment;
using tidra::test::WriteFile;
namespace BOXFAKE = ModuleBoxDif::fake;

class ModuleSedimentPropertiesFields2D : public SedimentFixture {
protected:
    void SetUp() override {
        SedimentFixture::SetUp();
        Grid2D();
    }
    // Builds the exchange rate of the current property block.
    void Build(Characteristic2D& c, float defaultValue = 0.0f) {
        Construct_2D_Characteristics(Me(), c, "Diff_Rate", "DFR", "Diff_Rate", ModuleEnterData::FromBlock,
                                     defaultValue);
    }
    void ExpectStop(const std::string& block, const std::string& text, const std::string& lines = "") {
        // A new block and an emptied output for each refusal, so the printed lines can be compared
        // as a whole. The final check makes sure that a stop in the middle of the box method still
        // ends the box object.
        OpenBlock(Block(block));
        Output().Clear();
        Characteristic2D c;
        EXPECT_STOP(Build(c), text);
        EXPECT_EQ(Output().Out(), lines);
        EXPECT_TRUE(BOXFAKE::Live().empty());
    }
    // Expects the work domain to hold inside(i, j) and the halo the fill.
    static void ExpectField(const Characteristic2D& c, const std::function<float(int, int)>& inside) {
        for (int j = 0; j <= 3; ++j)
            for (int i = 0; i <= 4; ++i) {
                const bool work = i >= 1 && i <= 3 && j >= 1 && j <= 2;
                EXPECT_EQ(c.Field2D(i, j), work ? inside(i, j) : NullReal) << i << " " << j;
            }
    }
};

const std::string kErr = "Subroutine Read_New_Properties_2D; ModuleSedimentProperties. ";

TEST_F(ModuleSedimentPropertiesFields2D, AConstantCoversTheWorkDomain) {
    // The extra blanks before the method word must not spoil the match.
    OpenBlock(Block("DFR_DEFAULTVALUE : 0.002\nDFR_INITIALIZATION_METHOD :    CONSTANT\n"));
    Characteristic2D c;
    Build(c);
    EXPECT_EQ(c.DefaultValue, 0.002f);
    ExpectField(c, [](int, int) { return 0.002f; });
}

TEST_F(ModuleSedimentPropertiesFields2D, AFieldFileIsReadRowsFastest) {
    // Lines of blanks or tabs hold no value and are passed over.
    WriteFile("rate.dat", "exchange rate\nof the sediment\n1\n\t\n2\n3 9\n \t \n4\n5, 8\n6\n7\n");
    OpenBlock(Block("DFR_INITIALIZATION_METHOD : FILE\nDFR_FILENAME : rate.dat\n"));
    Characteristic2D c;
    Build(c);
    // The two title lines are skipped and the first number of each line counts, so "3 9" gives 3
    // and "5, 8" gives 5. Rows run fastest: (2, 2) takes value 2 + 3 = 5. The seventh value is
    // left unread.
    ExpectField(c, [](int i, int j) { return static_cast<float>(i + 3 * (j - 1)); });
}

TEST_F(ModuleSedimentPropertiesFields2D, FileRefusals) {
    const std::string keys = "DFR_INITIALIZATION_METHOD : FILE\nDFR_FILENAME : rate.dat\n";
    const auto lines = [](int line) {
        return " The model stop at line = " + std::to_string(line) + "\n Reading the file = rate.dat\n";
    };
    WriteFile("rate.dat", "title\ntitle\n1\n2\n3\n4\n5\n");  // one value short
    ExpectStop(keys, kErr + "ERR16.", lines(8));
    WriteFile("rate.dat", "title\ntitle\n1\nx\n3\n4\n5\n6\n");
    ExpectStop(keys, kErr + "ERR16.", lines(4));
    WriteFile("rate.dat", "title\n");
    ExpectStop(keys, kErr + "ERR16.", lines(2));
    ExpectStop("DFR_INITIALIZATION_METHOD : FILE\n", kErr + "ERR14.");
}

// The file names are looked up in the property's block first, in the whole
// file only when the block has none.
TEST_F(ModuleSedimentPropertiesFields2D, EachPropertyReadsTheFileOfItsOwnBlock) {
    WriteFile("a.dat", "t\nt\n1\n1\n1\n1\n1\n1\n");
    WriteFile("b.dat", "t\nt\n2\n2\n2\n2\n2\n2\n");
    WriteFile("c.dat", "t\nt\n3\n3\n3\n3\n3\n3\n");
    // One file name stands outside the blocks and the third block has none of its own. The
    // expected values are therefore 2 and 3 from the blocks' own files, then 1 from a.dat.
    OpenBlock("DFR_FILENAME : a.dat\n" + Block("DFR_INITIALIZATION_METHOD : FILE\nDFR_FILENAME : b.dat\n") +
              Block("DFR_INITIALIZATION_METHOD : FILE\nDFR_FILENAME : c.dat\n") +
              Block("DFR_INITIALIZATION_METHOD : FILE\n"));
    for (float expected : {2.0f, 3.0f, 1.0f}) {
        Characteristic2D c;
        Build(c);
        // One cell is enough, as each file holds a single value throughout.
        EXPECT_EQ(c.Field2D(3, 2), expected);
        if (expected > 1.0f) NextBlock();
    }
}

TEST_F(ModuleSedimentPropertiesFields2D, BoxesGiveEachCellItsBoxValue) {
    BOXFAKE::Script& s = BOXFAKE::Scripted();
    // The ring gets a number that is no box, the work cells are set one by one below.
    s.Boxes2D.Allocate(tidra::Bounds<2>{{0, 0}, {4, 3}}, -999999);
    s.Boxes2D(1, 1) = 1;
    s.Boxes2D(2, 1) = 2;
    // Neither 0 here nor the -1 below names a box, so both cells must get the default of 9.
    s.Boxes2D(3, 1) = 0;
    s.Boxes2D(1, 2) = -1;
    s.Boxes2D(2, 2) = 2;
    s.Boxes2D(3, 2) = 1;
    s.NumberOfBoxes2D = 2;
    // Kept for the second half, which has to script the same boxes again after Reset().
    const tidra::Array2D<int> script = s.Boxes2D;
    OpenBlock(Block("DFR_DEFAULTVALUE : 9\nDFR_INITIALIZATION_METHOD : BOXES\nDFR_FILENAME : boxes.dat\n"
                    "DFR_BOXES_PROP : 0.1 0.2\n"));
    Characteristic2D c;
    Build(c);
    const float value[3][2] = {{0.1f, 9.0f}, {0.2f, 0.2f}, {9.0f, 0.1f}};
    ExpectField(c, [&](int i, int j) { return value[i - 1][j - 1]; });
    // The order matters: the lent box map is given back before the box object is ended.
    EXPECT_THAT(BOXFAKE::CallNames(), ::testing::ElementsAre("StartBoxDif", "GetBoxes2D", "GetNumberOfBoxes",
                                                             "UngetBoxDif2D", "KillBoxDif"));
    EXPECT_EQ(BOXFAKE::Calls().front().BoxFileName, "boxes.dat");
    EXPECT_EQ(BOXFAKE::Calls().front().Hmin, 0.0f);
    EXPECT_EQ(Me().ObjBoxDif, nullptr);
    EXPECT_TRUE(BOXFAKE::Live().empty());

    // A box number beyond the boxes counted stops.
    BOXFAKE::Reset();
    BOXFAKE::Scripted().Boxes2D = script;
    // Only two boxes are counted, so a cell in box 3 has no value to take and the field is
    // refused.
    BOXFAKE::Scripted().Boxes2D(2, 2) = 3;
    BOXFAKE::Scripted().NumberOfBoxes2D = 2;
    ExpectStop("DFR_INITIALIZATION_METHOD : BOXES\nDFR_FILENAME : boxes.dat\nDFR_BOXES_PROP : 0.1 0.2\n",
               kErr + "ERR17.");
}

TEST_F(ModuleSedimentPropertiesFields2D, BoxRefusals) {
    BOXFAKE::Scripted().Boxes2D.Allocate(tidra::Bounds<2>{{0, 0}, {4, 3}}, 1);
    BOXFAKE::Scripted().NumberOfBoxes2D = 2;
    const std::string keys = "DFR_INITIALIZATION_METHOD : BOXES\nDFR_FILENAME : boxes.dat\n";
    const std::string wrong = "\n Error calling GetData.  \n Number of box values is incorrect. \n";
    // The number of values must equal the two boxes counted; too few and too many end in the same
    // stop.
    ExpectStop(keys + "DFR_BOXES_PROP : 0.1\n", kErr + "ERR06.", wrong);
    ExpectStop(keys + "DFR_BOXES_PROP : 0.1 0.2 0.3\n", kErr + "ERR06.", wrong);
    ExpectStop(keys, kErr + "ERR08.", "\n Error do not have the box concentrations.  \n");
    ExpectStop("DFR_INITIALIZATION_METHOD : BOXES\nDFR_BOXES_PROP : 0.1 0.2\n",
               "Error dont have the file box - Read_New_Properties_2D;Module SedimentProperties - ERR02.");
}

TEST_F(ModuleSedimentPropertiesFields2D, AMethodWordThatIsNoneOfTheThreeStops) {
    // The whole word must match, with its case. Here an unknown word stops, whereas the 3-D reader
    // quietly falls back on the default; LAYERS is known to that reader only.
    for (const char* word : {"constant", "LAYERS", "FILE rate.dat"})
        ExpectStop(std::string("DFR_INITIALIZATION_METHOD : ") + word + "\n",
                   "Subroutine Construct_2D_Characteristics; ModuleSedimentProperties. ERR04.");
    ExpectStop("DFR_DEFAULTVALUE : x\n", "Subroutine Construct_2D_Characteristics; ModuleSedimentProperties. ERR01.");
}

}  // namespace
