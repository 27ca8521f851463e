// The top and bottom boundary blocks of the water content: the kinds, their
// constant or box-wise values at the boundary cells and faces, and the stops.
#include "SoilFixture.h"

#include "platform/FileUnits.h"

// The tests write a small boundary block to the input, run the top or bottom reader on it, and
// look at what landed in the arrays it was handed. The box module is a fake: its box map and
// counts are scripted, its calls are recorded, and it can be told to fail. Arrays() prepares both
// the arrays and the script, and Again() repeats this on a new record, so changes to the script
// must follow Again() and not precede it. Error numbers are made from a base for the kind plus an
// offset for the cause.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using namespace tidra::test::soil;
using namespace ModuleSoil;
namespace fake = ModuleBoxDif::fake;

// Must equal the DEFAULT written into the input text of the first test. It is exact in binary, so
// the values can be compared without a tolerance.
constexpr float Default = 0.25f;

// Ties the keyword in the input to the code expected in the arrays. B is the base of the kind's
// error numbers: GRADIENT with offset 2 stops with 20 + 2 = 22. The bases lie 17 apart and the
// offsets used end at 16, so the ranges of two kinds do not overlap.
struct Kind {
    std::string Text;
    int Code;
    int B;
};
const std::vector<Kind> kKinds{{"IMPOSED", Imposed, 3}, {"GRADIENT", Gradient, 20}, {"VELOCITY", Velocity, 37},
                               {"RAIN", RainKind, 54}};

class ModuleSoilBoundaries : public SoilFixture {
protected:
    Array3D<float> ThetaImposed, GradientImposed, VelocityImposed;
    Array2D<float> Rain;
    Array3D<int> Code;

    void SetUp() override {
        SoilFixture::SetUp();
        Arrays();
    }
    // A fresh record and fresh arrays for the next case.
    void Again() {
        FreshRecord();
        Arrays();
    }
    void Arrays() {
        const Size3D& s = Me().Size;
        // Filled with 0.1, a value none of the blocks here imposes, so a cell that was not written
        // can be told from one that was.
        ThetaImposed = Field3D(0.1f);
        GradientImposed = Field3D();
        VelocityImposed = Field3D();
        Rain = Array2D<float>(BoundsOf(Size2D{s.ILB, s.IUB, s.JLB, s.JUB}), 0.0f);
        Code = Array3D<int>(BoundsOf(s), NoBoundaryCode);
        // Box numbers of the columns: 1, 2, 3 and outside every box.
        fake::Scripted().Boxes2D = Array2D<int>(BoundsOf(Size2D{s.ILB, s.IUB, s.JLB, s.JUB}), -999999);
        // The box number is the column index j, so box 2 covers the cells with j = 2. The row j =
        // 4 stays outside and has to fall back on the default.
        for (int j = 1; j <= 4; ++j)
            for (int i = 1; i <= 3; ++i) fake::Scripted().Boxes2D(i, j) = j == 4 ? -999999 : j;
        fake::Scripted().NumberOfBoxes2D = 3;
        // The list of box values is checked against this 3-D count. With as many 3-D as 2-D boxes,
        // three values are the right number.
        fake::Scripted().NumberOfBoxes3D = 3;
    }
    static std::string Block(bool top, const std::string& body) {
        return top ? "<TopBegin>\n" + body + "<TopEnd>\n" : "<BottomBegin>\n" + body + "<BottomEnd>\n";
    }
    // The bottom reader takes no rain array, as rain is a kind of the top alone.
    void Run(bool top) {
        if (top)
            TopBoundaries(Me(), ThetaImposed, GradientImposed, VelocityImposed, Rain, Code);
        else
            BottomBoundaries(Me(), ThetaImposed, GradientImposed, VelocityImposed, Code);
    }
    // The boundary cell of column (i, j), or 0 for no water column.
    int Cell(bool top, int i, int j) const {
        // Layers of the work domain start at 1, so 0 cannot be mistaken for a boundary cell.
        if (!Water(i, j, 3)) return 0;
        return top ? 3 : Floor(i, j);
    }
    // The value a kind wrote at column (i, j).
    float ValueAt(const Kind& kind, bool top, int i, int j) const {
        const int k = Cell(top, i, j);
        // Gradient and velocity belong to faces, and face k lies under cell k. Column (3, 1) with
        // its floor at 2 therefore has its top value at face 4, above cell 3, and its bottom value
        // at face 2.
        const int face = top ? 4 : k;
        switch (kind.Code) {
            case Imposed: return ThetaImposed(i, j, k);
            case Gradient: return GradientImposed(i, j, face);
            case Velocity: return VelocityImposed(i, j, face);
            default: return Rain(i, j);
        }
    }
};

TEST_F(ModuleSoilBoundaries, EveryKindLandsItsCodeAndValueAtTheBoundaryCellOrFace) {
    const std::vector<float> boxValues{0.5f, 0.75f, 1.0f};
    // The loops and indices below are written as plain numbers, so the grid they rely on is pinned
    // first: three by four columns in three layers, one column without water and one with a raised
    // floor.
    ASSERT_EQ(Me().WorkSize, (Size3D{1, 3, 1, 4, 1, 3}));
    ASSERT_FALSE(Water(1, 4, 3));
    ASSERT_EQ(Floor(3, 1), 2);
    for (bool top : {true, false}) {
        for (const Kind& kind : kKinds) {
            if (!top && kind.Code == RainKind) continue;
            for (bool boxes : {false, true}) {
                SCOPED_TRACE(kind.Text + (top ? " top" : " bottom") + (boxes ? " boxes" : " constant"));
                Again();
                const std::string space = boxes ? "SPACE : BOXES\nFILENAME : boxes.dat\nBOXESIMPOSED : 0.5 0.75 1\n"
                                                 : "SPACE : CONSTANT\n";
                OpenBlock(Block(top, "BOUNDARY : " + kind.Text + "\n" + space + "DEFAULT : 0.25\n"));
                Run(top);
                for (int j = 1; j <= 4; ++j)
                    for (int i = 1; i <= 3; ++i) {
                        const int k = Cell(top, i, j);
                        if (k == 0) {
                            // A column without water must be left alone in each layer, the outer
                            // layers 0 and 4 included.
                            for (int l = 0; l <= 4; ++l) EXPECT_EQ(Code(i, j, l), NoBoundaryCode) << i << j;
                            continue;
                        }
                        EXPECT_EQ(Code(i, j, k), kind.Code) << i << " " << j;
                        // Box j gives the entry j - 1, so j = 2 expects 0.75. At j = 4 there is no
                        // box and the default 0.25 is expected in both variants.
                        const float expected = boxes && j <= 3 ? boxValues[j - 1] : Default;
                        EXPECT_EQ(ValueAt(kind, top, i, j), expected) << i << " " << j;
                    }
                if (boxes) {
                    // The order matters as well as the names: the lent box map is given back
                    // before the instance is killed.
                    EXPECT_EQ(fake::CallNames(), (std::vector<std::string>{"StartBoxDif", "GetBoxes2D",
                                                                           "GetNumberOfBoxes", "UngetBoxDif2D",
                                                                           "KillBoxDif"}));
                    const fake::BoxDifCall& start = fake::Calls().front();
                    EXPECT_EQ(start.BoxFileName, "boxes.dat");
                    EXPECT_EQ(start.Hmin, 0.0f);
                    EXPECT_EQ(start.ObjGeometry, Me().ObjGeometry);
                    EXPECT_EQ(start.OutputFileName, std::nullopt);
                    // The box instance serves the reading of one block and must not stay behind in
                    // the record.
                    EXPECT_EQ(Me().ObjBoxDif, nullptr);
                    EXPECT_TRUE(fake::Live().empty());
                }
            }
        }
    }
}

TEST_F(ModuleSoilBoundaries, WithoutBoundaryEveryBoundaryCellIsInterior) {
    // The top block names a space but no boundary, and ends up interior like the bottom block that
    // says so. SPACE : BOXES then has no effect, which is why no box call is expected at the end.
    OpenBlock(Block(true, "SPACE : BOXES\n") + Block(false, "BOUNDARY : INTERIOR\n"));
    Run(true);
    Run(false);
    for (int j = 1; j <= 4; ++j)
        for (int i = 1; i <= 3; ++i) {
            if (!Water(i, j, 3)) continue;
            EXPECT_EQ(Code(i, j, 3), Interior);
            EXPECT_EQ(Code(i, j, Floor(i, j)), Interior);
        }
    EXPECT_TRUE(fake::Calls().empty());
}

TEST_F(ModuleSoilBoundaries, InAOneLayerColumnTheBottomOverwritesTheTopsCell) {
    // Column (1, 3) has one layer: its bottom cell is its top cell.
    ASSERT_EQ(Floor(1, 3), 3);
    // The bottom block stands first in the input while the top is run first, so the outcome
    // depends on the order of the calls and not on that of the blocks.
    OpenBlock(Block(false, "BOUNDARY : IMPOSED\nSPACE : CONSTANT\nDEFAULT : 0.4\n") +
              Block(true, "BOUNDARY : GRADIENT\nSPACE : CONSTANT\nDEFAULT : 0.01\n"));
    Run(true);
    Run(false);
    EXPECT_EQ(Code(1, 3, 3), Imposed);
    EXPECT_EQ(ThetaImposed(1, 3, 3), 0.4f);
    // Only the code of the shared cell is lost. The top's gradient sits at face 4, which the
    // bottom does not touch, and face 3 was never given one.
    EXPECT_EQ(GradientImposed(1, 3, 4), 0.01f);
    EXPECT_EQ(GradientImposed(1, 3, 3), NullReal);
    // A deeper column keeps both.
    EXPECT_EQ(Code(2, 1, 3), Gradient);
    EXPECT_EQ(Code(2, 1, 1), Imposed);
    // Values out of any physical range are kept as read.
    EXPECT_EQ(ThetaImposed(2, 1, 2), 0.1f);
}

TEST_F(ModuleSoilBoundaries, BlockLevelStops) {
    struct Case {
        std::string Body;
        bool Top;
        std::string Text;
        std::string Lines;
    };
    const std::string t = "Subroutine TopBoundaries; Module ModuleSoil. ";
    const std::string b = "Subroutine BottomBoundaries; Module ModuleSoil. ";
    // Keywords are matched with their case, so the lower-case imposed is refused. The last case
    // lacks DEFAULT and gives RAIN's base 54 plus 2, hence ERR56.
    const std::vector<Case> cases{
        {"NAME : Theta\n", true, t + "ERR72", ""},
        {"NAME : Theta\n", false, b + "ERR38", ""},
        // The keyword reader finds no nested block without its end marker.
        {"<TopBegin>\nBOUNDARY : RAIN\n", true, t + "ERR72", ""},
        {Block(true, "BOUNDARY : imposed\n"), true, t + "ERR71.",
         "\n The boundary initialization methods can only be 5: \n"
         "     IMPOSED OR GRADIENT OR INTERIOR OR VELOCITY OR RAIN\n"},
        {Block(false, "BOUNDARY : RAIN\nSPACE : CONSTANT\nDEFAULT : 1\n"), false, b + "ERR37.", ""},
        {Block(true, "BOUNDARY : RAIN\nSPACE : BOXES\nFILENAME : boxes.dat\n"), true, t + "ERR56.", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        OpenBlock(c.Body);
        // Cleared after the block is opened, so the comparison sees just the lines printed by this
        // run.
        Output().Clear();
        EXPECT_STOP(Run(c.Top), c.Text);
        EXPECT_EQ(Output().Out(), c.Lines);
        Again();
    }
    // The nested search cannot start over for a client that holds no block lock.
    OpenBlock(Block(true, ""));
    const int client = Me().ClientNumber;
    // A number other than that of the client which opened the block makes the search fail at its
    // first step.
    Me().ClientNumber = client + 1;
    EXPECT_STOP(Run(true), t + "ERR01");
    Me().ClientNumber = client;
}

TEST_F(ModuleSoilBoundaries, EachKindNumbersItsStopsFromItsFirstErrorNumber) {
    struct Case {
        std::string Body;     // after BOUNDARY
        std::string Failing;  // a box operation that fails
        int Offset;
        std::string Form;  // the text with {R} for the reader and {N} for the number
        bool Open = false;  // the box file is already open
    };
    // The stop texts differ in the case of "module" and in one place leave the word out, so each
    // case names its exact form.
    const std::string full = "Subroutine {R}; Module ModuleSoil. ERR{N}.";
    const std::string lower = "Subroutine {R}; module ModuleSoil. ERR{N}.";
    const std::string boxes = "SPACE : BOXES\nDEFAULT : 1\nFILENAME : boxes.dat\nBOXESIMPOSED : 1 2 3\n";
    const std::vector<Case> cases{
        {"SPACE : CONSTANT\n", "", 2, full},
        {"SPACE : CONSTANT\nDEFAULT : x\n", "", 1, full},
        {"SPACE : LINEAR\nDEFAULT : 1\n", "", 16, full},
        {"SPACE : BOXES\nDEFAULT : 1\n", "", 4, full},
        {boxes, "", 5, "Subroutine {R}; ModuleSoil. ERR{N}", true},
        {boxes, "StartBoxDif", 6, lower},
        {boxes, "GetBoxes2D", 7, lower},
        {boxes, "GetNumberOfBoxes", 8, lower},
        {"SPACE : BOXES\nDEFAULT : 1\nFILENAME : boxes.dat\nBOXESIMPOSED : 1 2\n", "", 10, full},
        {"SPACE : BOXES\nDEFAULT : 1\nFILENAME : boxes.dat\n", "", 12, full},
        {boxes, "UngetBoxDif2D", 14, lower},
        {boxes, "KillBoxDif", 15, lower},
    };
    for (bool top : {true, false}) {
        for (const Kind& kind : kKinds) {
            if (!top && kind.Code == RainKind) continue;
            for (const Case& c : cases) {
                std::string text = c.Form;
                text.replace(text.find("{R}"), 3, top ? "TopBoundaries" : "BottomBoundaries");
                // The form already holds "ERR", so the first three characters of ErrText are cut
                // off. VELOCITY with offset 16 asks for number 37 + 16 = 53.
                text.replace(text.find("{N}"), 3, ErrText(kind.B + c.Offset).substr(3));
                SCOPED_TRACE(text);
                if (!c.Failing.empty()) fake::FailWith()[c.Failing] = 1;
                int unit = 0;
                // The content does not matter to the fake, but the file has to exist to be opened
                // as an old one.
                WriteFile("boxes.dat", "");
                if (c.Open) {
                    // Holding the file open on another unit is what leads the reader to the stop
                    // with offset 5.
                    ModuleEnterData::UnitsManager(unit, 1);
                    ASSERT_TRUE(platform::OpenUnit(unit, "boxes.dat", platform::FileStatus::Old,
                                                   platform::FileAction::Read));
                }
                OpenBlock(Block(top, "BOUNDARY : " + kind.Text + "\n" + c.Body));
                EXPECT_STOP(Run(top), text);
                // Must be undone before the next case, which expects to get past the check for an
                // open file.
                if (c.Open) ModuleEnterData::UnitsManager(unit, 0);
                Again();
            }
        }
    }
}

TEST_F(ModuleSoilBoundaries, WrongBoxCountsPrintBothCountsAndABoxBeyondTheListStops) {
    // Two polygons counted as six 3-D boxes need six values.
    fake::Scripted().NumberOfBoxes2D = 2;
    fake::Scripted().NumberOfBoxes3D = 6;
    OpenBlock(Block(true, "BOUNDARY : IMPOSED\nSPACE : BOXES\nDEFAULT : 1\nFILENAME : b.dat\nBOXESIMPOSED : 1 2\n"));
    Output().Clear();
    // The two values are compared with the 3-D count 6 and not with the 2-D count 2, which they
    // would match. The number is IMPOSED's base 3 plus 10.
    EXPECT_STOP(Run(true), "Subroutine TopBoundaries; Module ModuleSoil. ERR13.");
    EXPECT_EQ(Output().OutLines(),
              (std::vector<std::string>{"", " Error calling GetData.  ", " Number of box values is incorrect:",
                                        "     BoxesNumber = 6", "     BoxesData   = 2"}));
    Again();

    // Box 3 on a list of two values.
    fake::Scripted().NumberOfBoxes3D = 2;
    OpenBlock(Block(false, "BOUNDARY : VELOCITY\nSPACE : BOXES\nDEFAULT : 1\nFILENAME : b.dat\nBOXESIMPOSED : 1 2\n"));
    EXPECT_STOP(Run(false), "Subroutine BottomBoundaries; Module ModuleSoil. ERR74.");
    // Even with this stop the box instance is already gone.
    EXPECT_EQ(Me().ObjBoxDif, nullptr);
    EXPECT_TRUE(fake::Live().empty());
    Again();

    OpenBlock(Block(true, "BOUNDARY : RAIN\nSPACE : BOXES\nDEFAULT : 1\nFILENAME : b.dat\n"));
    Output().Clear();
    // RAIN's base 54 plus 12, the offset for a missing list of box values.
    EXPECT_STOP(Run(true), "Subroutine TopBoundaries; Module ModuleSoil. ERR66.");
    EXPECT_EQ(Output().Out(), "\n Error do not have the box imposed values.  \n");
}

}  // namespace
