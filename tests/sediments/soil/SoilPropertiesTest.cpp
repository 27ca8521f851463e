// The property blocks of the soil data file: the seven fields, their initial
// values by method, and the lateral boundary of the water content.
#include "foundation/EnterDataErrors.h"
#include "SoilFixture.h"

#include "foundation/Allocate.h"
#include "platform/FileUnits.h"

#include <sstream>

// Writes small soil data files as strings, reads them through the soil module and checks the
// resulting arrays, printed lines and stop texts. Property and OtherFields build the blocks, and
// Load opens the text and takes the grid views before a read. Whole files go through InicFields,
// while ReadAlfa extracts one block itself and hands it to Construct_Property, so an
// initialization method can be tested without the other six fields. The box method runs against a
// scripted box module whose map and failures the tests set. A stopped read leaves a partly filled
// record, so FreshRecord comes between cases.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using namespace tidra::test::soil;
using namespace ModuleSoil;
namespace fake = ModuleBoxDif::fake;

// The top and bottom blocks that the water content needs, both interior.
const std::string kEnds = "<TopBegin>\n<TopEnd>\n<BottomBegin>\n<BottomEnd>\n";

// The body must end with its own newline, because the closing label is appended directly. The name
// is compared exactly, so "theta" gets no top and bottom blocks.
std::string Property(const std::string& name, const std::string& body = "DEFAULTVALUE : 1\n") {
    return "<beginproperty>\nNAME : " + name + "\n" + body + (name == "Theta" ? kEnds : "") + "<endproperty>\n";
}

// The six fields besides the water content, each with the default given.
std::string OtherFields(float value = 1.0f) {
    std::string text;
    // "alfa" is written last, so an "alfa" block appended after this text is the second of that
    // name. std::to_string writes six decimals, so 2.0f becomes "2.000000".
    for (const char* name : {"ThetaR", "ThetaS", "nfit", "lfit", "CondutivityS", "alfa"})
        text += Property(name, "DEFAULTVALUE : " + std::to_string(value) + "\n");
    return text;
}

class ModuleSoilProperties : public SoilFixture {
protected:
    // The data file open and the views held, as construction has them.
    void Load(const std::string& text) {
        OpenData(text);
        ReadLockExternalModules(Me());
    }
    // Expects value at every water cell of Size and the fill elsewhere.
    void ExpectWaterCells(const Array3D<float>& field, float value) {
        // ASSERT leaves only this helper, not the calling test. It keeps the loop below from
        // indexing an array that is absent or has other bounds.
        ASSERT_TRUE(field.Allocated());
        ASSERT_EQ(field.GetBounds(), BoundsOf(Me().Size));
        const Size3D& s = Me().Size;
        // The loop runs over Size, which is wider than the work domain, so a value written into
        // the outer cells fails as well. When value is itself NullReal, every cell must hold the
        // fill.
        for (int k = s.KLB; k <= s.KUB; ++k)
            for (int j = s.JLB; j <= s.JUB; ++j)
                for (int i = s.ILB; i <= s.IUB; ++i)
                    EXPECT_EQ(field(i, j, k), Water(i, j, k) ? value : NullReal) << i << " " << j << " " << k;
    }
};

TEST_F(ModuleSoilProperties, SevenBlocksGiveEachFieldItsDefaultOnWaterCells) {
    Load(OtherFields(2.0f) + Property("Theta", "DEFAULTVALUE : 0.3\n"));
    InicFields(Me());
    // InicFields locks the reader's block while it extracts, and a finished read has to give that
    // lock back.
    EXPECT_FALSE(Me().ObjEnterData->BlockLock);
    ExpectWaterCells(Me().Theta, 0.3f);
    for (const Array3D<float>* f : {&Me().ThetaR, &Me().ThetaS, &Me().nfit, &Me().lfit, &Me().CondutivityS, &Me().alfa})
        ExpectWaterCells(*f, 2.0f);
    // Interior boundaries change nothing of the copy of the water content.
    ExpectWaterCells(Me().ThetaImposed, 0.3f);
    // With NullReal as the value, both branches of the helper expect the fill, so no cell may have
    // been given a gradient.
    ExpectWaterCells(Me().GradientImposed, NullReal);
    EXPECT_EQ(Me().Rain(2, 2), 0.0f);
    EXPECT_EQ(Me().BoundaryCode(2, 2, 3), Interior);
    EXPECT_EQ(Me().BoundaryCode(2, 2, 2), NoBoundaryCode);
    // Only the water content carries boundary arrays.
    EXPECT_EQ(Me().Rain.GetBounds(), BoundsOf(Size2D{Me().Size.ILB, Me().Size.IUB, Me().Size.JLB, Me().Size.JUB}));
}

TEST_F(ModuleSoilProperties, BlockLevelFailures) {
    // For a fatal case Lines is only the start of the output and may stay empty; for the others it
    // is the whole output.
    struct Case {
        std::string Text;
        std::string Stop;
        bool Fatal;
        std::string Lines = {};
    };
    // Property names are matched exactly: "theta" is refused inside Construct_Property instead of
    // being counted as a missing block. The unclosed Theta block follows six good ones, so the
    // error comes from the seventh extraction. The files with a single faulty "alfa" block stop
    // inside that block, before the check for missing fields can give ERR04.
    const std::vector<Case> cases{
        // Without the "alfa" block, after every other block was read.
        {Property("Theta") + Property("ThetaR") + Property("ThetaS") + Property("nfit") + Property("lfit") +
             Property("CondutivityS"),
         "Subroutine InicFields; Module ModuleSoil. ERR04", true},
        {"", "Subroutine InicFields; Module ModuleSoil. ERR04", true},
        {Property("theta") + OtherFields(), "Subroutine Construct_Property; Module ModuleSoil. ERR02", true},
        {OtherFields() + "<beginproperty>\nNAME : Theta\n", "Subroutine InicFields; Module ModuleSoil. ERR02", true,
         "\n Error calling ExtractBlockFromBuffer. \n"},
        {Property("alfa", "DEFAULTVALUE : x\n"), "Subroutine ReadValues; Module ModuleSoil. ERR07", true},
        {Property("alfa", "OLD : 2\n"), "Subroutine GetData (ReadLogical_New); module ModuleEnterData. ERR03.",
         false, "\n Value in front of a logical keyword must be 0 or 1.\n Keyword: \n OLD\n"},
        {Property("alfa", "INITIALIZATION_METHOD : SPLINE\n"),
         "Subroutine Read_New_Concentration; Module ModuleSoil. ERR23.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Stop);
        Load(c.Text);
        // Cleared after Load, so that the comparison sees only what InicFields prints.
        Output().Clear();
        if (c.Fatal) {
            EXPECT_FATAL_REPORT(InicFields(Me()), c.Stop);
            // The fatal report prints lines of its own after these, so only the prefix is
            // compared. With empty Lines, substr(0, 0) is empty and the check holds for whatever
            // was printed.
            EXPECT_EQ(Output().Out().substr(0, c.Lines.size()), c.Lines);
        } else {
            EXPECT_STOP(InicFields(Me()), c.Stop);
            EXPECT_EQ(Output().Out(), c.Lines);
        }
        FreshRecord();
    }
    // A file without blocks gives the block lock back before it stops.
    Load("");
    EXPECT_FATAL_REPORT(InicFields(Me()), "Subroutine InicFields; Module ModuleSoil. ERR04");
    EXPECT_FALSE(Me().ObjEnterData->BlockLock);
    // The missing "alfa" stop comes after the other fields were read.
    FreshRecord();
    Load(Property("Theta") + Property("ThetaR"));
    EXPECT_FATAL_REPORT(InicFields(Me()), "Subroutine InicFields; Module ModuleSoil. ERR04");
    EXPECT_TRUE(Me().ThetaR.Allocated());
}

TEST_F(ModuleSoilProperties, OldLeavesTheFillAndReadsNoBoundaryAndALaterBlockReplacesAnEarlier) {
    // The block is written out because Property would add the top and bottom blocks. With OLD : 1
    // they are not read, so the file passes without them, and the DEFAULTVALUE of 0.3 is ignored
    // too.
    Load("<beginproperty>\nNAME : Theta\nOLD : 1\nDEFAULTVALUE : 0.3\n<endproperty>\n" + OtherFields() +
         Property("alfa", "DEFAULTVALUE : 5\n"));
    InicFields(Me());
    ExpectWaterCells(Me().Theta, NullReal);
    // ThetaImposed starts as a copy of Theta, so it holds the fill here as well.
    ExpectWaterCells(Me().ThetaImposed, NullReal);
    EXPECT_EQ(Me().BoundaryCode(2, 2, 3), NoBoundaryCode);
    // The file has two "alfa" blocks, first 1 and then 5. The second is no error, and its value
    // wins.
    ExpectWaterCells(Me().alfa, 5.0f);
}

// ---------------------------------------------------------------------------
// Methods.

class ModuleSoilMethods : public ModuleSoilProperties {
protected:
    // Reads one "alfa" block whose body is given.
    void ReadAlfa(const std::string& body) {
        Load(Property("alfa", body));
        bool found = false;
        int stat = -1;
        // Construct_Property reads from the block that is current in the reader, so the extraction
        // has to come first. The status is not checked; found decides whether the test can go on.
        ModuleEnterData::ExtractBlockFromBuffer(Me().ObjEnterData, Me().ClientNumber, "<beginproperty>",
                                                "<endproperty>", found, nullptr, nullptr, &stat);
        ASSERT_TRUE(found);
        Construct_Property(Me());
    }
    void Script3D() {
        const Size3D& s = Me().Size;
        // Cells left at -999999 belong to no box. The loops put column 1 in box 1, column 2 in box
        // 2 and column 3 in box 0, so column 4 and the outer cells stay outside.
        Array3D<int> boxes(BoundsOf(s), -999999);
        for (int k = 1; k <= 3; ++k)
            for (int i = 1; i <= 3; ++i)
                for (int j = 1; j <= 3; ++j) boxes(i, j, k) = j == 3 ? 0 : j;
        fake::Scripted().Boxes3D = boxes;
        fake::Scripted().NumberOfBoxes3D = 2;
    }
};

TEST_F(ModuleSoilMethods, BoxesGiveBoxValuesTheDefaultInBoxZeroAndToWaterOutsideBoxes) {
    Script3D();
    ReadAlfa("DEFAULTVALUE : 7\nINITIALIZATION_METHOD : BOXES\nFILENAME : boxes.dat\nBOXESCONCENTRATION : 0.1 0.2\n");
    const Array3D<float>& f = Me().alfa;
    for (int k = 1; k <= 3; ++k)
        for (int j = 1; j <= 4; ++j)
            for (int i = 1; i <= 3; ++i) {
                float expected = NullReal;
                if (j == 1) expected = 0.1f;
                if (j == 2) expected = 0.2f;  // land cells in a box too
                // Box 0 takes the default in land cells too, while column 4 has no box and takes
                // it only in water. A land cell in column 4 therefore keeps the fill.
                if (j == 3 || (j == 4 && Water(i, j, k))) expected = 7.0f;
                EXPECT_EQ(f(i, j, k), expected) << i << " " << j << " " << k;
            }
    // Makes sure the loop met a land cell inside a box: (1, 2, 1) is land and still had to be 0.2.
    EXPECT_FALSE(Water(1, 2, 1));
    // The order matters: the map is borrowed after the start and handed back before the kill, so
    // the instance is not destroyed while its map is out.
    EXPECT_EQ(fake::CallNames(), (std::vector<std::string>{"StartBoxDif", "GetBoxes3D", "GetNumberOfBoxes",
                                                           "UngetBoxDif3D", "KillBoxDif"}));
    EXPECT_EQ(fake::Calls().front().BoxFileName, "boxes.dat");
    EXPECT_EQ(Me().ObjBoxDif, nullptr);
}

TEST_F(ModuleSoilMethods, BoxStops) {
    // Failing names the box module call that reports an error, and Open has boxes.dat already open
    // in another unit when the read begins.
    struct Case {
        std::string Body;
        std::string Failing;
        std::string Stop;
        std::string Lines = {};
        bool Open = false;
    };
    const std::string m = "Subroutine Read_New_Concentration; Module ModuleSoil. ";
    // The stop texts are compared exactly and differ in the case of "module". ERR03 has neither
    // form, so it is spelled out in its case.
    const std::string lower = "Subroutine Read_New_Concentration; module ModuleSoil. ";
    const std::string full = "FILENAME : boxes.dat\nBOXESCONCENTRATION : 1 2\n";
    // The script has two boxes, and "full" gives two values. One value is a wrong count,
    // BoxesNumber 2 against BoxesData 1, and stops with ERR07, while no values at all give ERR09.
    const std::vector<Case> cases{
        {"", "", m + "ERR02."},
        {full, "", "Subroutine Read_New_Concentration; ModuleSoil. ERR03",
         "\n BoxFileName = boxes.dat\n Already opened.\n", true},
        {full, "StartBoxDif", lower + "ERR04."},
        {full, "GetBoxes3D", lower + "ERR05."},
        {full, "GetNumberOfBoxes", lower + "ERR06."},
        {"FILENAME : boxes.dat\nBOXESCONCENTRATION : 1\n", "", m + "ERR07.",
         "\n Error calling GetData.  \n Number of box values is incorrect:\n     BoxesNumber = 2\n"
         "     BoxesData   = 1\n"},
        {"FILENAME : boxes.dat\n", "", m + "ERR09.", "\n Error do not have the box concentrations.  \n"},
        {full, "UngetBoxDif3D", lower + "ERR11."},
        {full, "KillBoxDif", lower + "ERR12."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Stop);
        Script3D();
        // The content can be empty, because the box numbers come from the script. The file has to
        // exist for the case that opens it with status Old.
        WriteFile("boxes.dat", "");
        int unit = 0;
        if (c.Open) {
            ModuleEnterData::UnitsManager(unit, 1);
            ASSERT_TRUE(platform::OpenUnit(unit, "boxes.dat", platform::FileStatus::Old, platform::FileAction::Read));
        }
        if (!c.Failing.empty()) fake::FailWith()[c.Failing] = 1;
        Output().Clear();
        EXPECT_STOP(ReadAlfa("INITIALIZATION_METHOD : BOXES\n" + c.Body), c.Stop);
        EXPECT_EQ(Output().Out(), c.Lines);
        // Gives the unit back; with boxes.dat still open, the cases after this one would stop with
        // ERR03 as well.
        if (c.Open) ModuleEnterData::UnitsManager(unit, 0);
        FreshRecord();
    }
    // A box number beyond the values stops rather than reading past them.
    Script3D();
    // One box and one value pass the count check, but the scripted map still holds box 2 in column
    // 2, so the stop comes while the cells are filled.
    fake::Scripted().NumberOfBoxes3D = 1;
    EXPECT_STOP(ReadAlfa("INITIALIZATION_METHOD : BOXES\nFILENAME : boxes.dat\nBOXESCONCENTRATION : 1\n"),
                m + "ERR24.");
    // The stop must not leave a box instance behind.
    EXPECT_TRUE(fake::Live().empty());
}

// Writes the first lines of the 36 values, with k running fastest, then j, then i. Each value
// names its cell: (2, 3, 1) gives 231. With 35 lines only 343, the value of (3, 4, 3), is left
// out. The trailing "extra" checks that text after the number is ignored.
std::string ValueFile(int lines) {
    std::string text = "<ConcentrationBegin>\n";
    int n = 0;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 4; ++j)
            for (int k = 1; k <= 3; ++k)
                if (n++ < lines) text += std::to_string(100 * i + 10 * j + k) + " extra\n";
    return text + "<ConcentrationEnd>\n";
}

TEST_F(ModuleSoilMethods, AFieldFileFillsTheWorkDomainWithLayersFastest) {
    // The title line stands before the opening label and must be skipped. The 36 values are 3 x 4
    // x 3, one for each cell of the work domain, land included.
    WriteFile("field.dat", "Field of alfa\n" + ValueFile(36));
    ReadAlfa("INITIALIZATION_METHOD : FILE\nFILENAME : field.dat\n");
    for (int k = 1; k <= 3; ++k)
        for (int j = 1; j <= 4; ++j)
            for (int i = 1; i <= 3; ++i) EXPECT_EQ(Me().alfa(i, j, k), 100 * i + 10 * j + k);
    EXPECT_EQ(Me().alfa(0, 0, 0), NullReal);
    EXPECT_EQ(Me().ObjFieldFile, nullptr);
}

TEST_F(ModuleSoilMethods, FieldFileStops) {
    const std::string m = "Subroutine Read_New_Concentration; Module ModuleSoil. ";
    WriteFile("short.dat", ValueFile(35));
    Output().Clear();
    EXPECT_STOP(ReadAlfa("INITIALIZATION_METHOD : FILE\nFILENAME : short.dat\n"), m + "ERR17.");
    EXPECT_EQ(Output().Out(), " The model stop at line = 37\n Reading the file = short.dat\n");
    FreshRecord();
    // Lines after the last value needed are not read: one warning says so.
    std::string text = ValueFile(36);
    text.insert(text.find("<ConcentrationEnd>"), "999\n");
    WriteFile("long.dat", text);
    // The count does not belong to the record, so it is compared with its value before the read.
    const int warnings = ModuleEnterData::WarningCount();
    ReadAlfa("INITIALIZATION_METHOD : FILE\nFILENAME : long.dat\n");
    EXPECT_EQ(ModuleEnterData::WarningCount(), warnings + 1);
    FreshRecord();

    WriteFile("none.dat", "1\n2\n");
    Output().Clear();
    EXPECT_STOP(ReadAlfa("INITIALIZATION_METHOD : FILE\nFILENAME : none.dat\n"), m + "ERR16.");
    EXPECT_EQ(Output().Out(), "\n Error reading file: none.dat\n     Values should be detween labels:\n"
                              "         <ConcentrationBegin>\n             .\n             .\n             .\n"
                              "         <ConcentrationEnd>\n");
    FreshRecord();

    // An opening label without its closing one differs from no labels at all: ERR15 instead of
    // ERR16. The file reader is released although the read stopped.
    WriteFile("open.dat", "<ConcentrationBegin>\n1\n");
    EXPECT_STOP(ReadAlfa("INITIALIZATION_METHOD : FILE\nFILENAME : open.dat\n"), m + "ERR15.");
    EXPECT_EQ(Me().ObjFieldFile, nullptr);
    FreshRecord();

    EXPECT_STOP(ReadAlfa("INITIALIZATION_METHOD : FILE\nFILENAME : missing.dat\n"), m + "ERR14.");
    FreshRecord();
    // Leaving FILENAME out stops at the same place as naming a file that does not exist.
    EXPECT_STOP(ReadAlfa("INITIALIZATION_METHOD : FILE\n"), m + "ERR14.");
}

TEST_F(ModuleSoilMethods, LayersGiveEachLayerItsValue) {
    ReadAlfa("INITIALIZATION_METHOD : LAYERS\nLAYERSCONCENTRATION : 1 2 3\n");
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(Me().alfa(1, 4, k), k);  // land cells too
    FreshRecord();

    // A work domain from layer 2 still reads a value for every layer to KUB.
    Me().WorkSize.KLB = 2;
    ReadAlfa("INITIALIZATION_METHOD : LAYERS\nLAYERSCONCENTRATION : 1 2 3\n");
    // Values are taken by layer number and not by position in the work domain: layer 2 gets the
    // second value, and the first goes unused.
    EXPECT_EQ(Me().alfa(2, 2, 2), 2.0f);
    // The body gives no DEFAULTVALUE, so the water cell below the work domain has only the fill to
    // fall back on.
    EXPECT_EQ(Me().alfa(2, 2, 1), NullReal);  // the default of the water cell
    FreshRecord();

    const std::string m = "Subroutine Read_New_Concentration; ";
    EXPECT_STOP(ReadAlfa("INITIALIZATION_METHOD : LAYERS\nLAYERSCONCENTRATION : 1 2 3 4\n"),
                m + "Module ModuleSoil. ERR20.");
    FreshRecord();
    Output().Clear();
    EXPECT_STOP(ReadAlfa("INITIALIZATION_METHOD : LAYERS\n"), m + "module ModuleSoil. ERR22.");
    EXPECT_EQ(Output().Out(), "\n Error reading layers Values.\n");
}

// ---------------------------------------------------------------------------
// The lateral boundary.

TEST_F(ModuleSoilProperties, ExteriorImposesItsValueOnEveryLayerOfTheBoundaryColumns) {
    Load(Property("Theta", "DEFAULTVALUE : 0.2\nBOUNDARY_INITIALIZATION : EXTERIOR\nDEFAULTBOUNDARY : 0.3\n") +
         OtherFields());
    InicFields(Me());
    const ModuleHorizontalMap::HorizontalMapInstance& hm = *Me().ObjHorizontalMap;
    int boundary = 0, inner = 0;
    for (int j = 1; j <= 4; ++j)
        for (int i = 1; i <= 3; ++i) {
            // A boundary column takes 0.3 in each layer, whether water or land. Elsewhere the copy
            // of the initial field remains, 0.2 in water and the fill on land.
            const bool edge = hm.BoundaryPoints2D(i, j) == 1;
            (edge ? boundary : inner) += 1;
            for (int k = 1; k <= 3; ++k) {
                const float expected = edge ? 0.3f : Water(i, j, k) ? 0.2f : NullReal;
                EXPECT_EQ(Me().ThetaImposed(i, j, k), expected) << i << " " << j << " " << k;
            }
        }
    // Without columns of both kinds, the loop would pass while testing only one of the two rules.
    EXPECT_GT(boundary, 0);
    EXPECT_GT(inner, 0);
}

TEST_F(ModuleSoilProperties, LateralBoundaryStops) {
    struct Case {
        std::string Body;
        std::string Stop;
        bool Fatal;
        std::string Lines = {};
    };
    const std::string m = "Subroutine LateralBoundaries; Module ModuleSoil. ";
    // The keyword value is matched exactly, so "exterior" in lower case counts as neither method.
    // EXTERIOR needs a boundary value: a missing one gives ERR03 and an unreadable one ERR02.
    const std::vector<Case> cases{
        {"BOUNDARY_INITIALIZATION : exterior\n", m + "ERR04.", false,
         "\n The boundary initialization methods can only be two: \n     INTERIOR OR EXTERIOR\n"},
        {"BOUNDARY_INITIALIZATION : EXTERIOR\n", m + "ERR03", true},
        {"BOUNDARY_INITIALIZATION : EXTERIOR\nDEFAULTBOUNDARY : x\n", m + "ERR02", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Stop);
        Load(Property("Theta", "DEFAULTVALUE : 0.2\n" + c.Body) + OtherFields());
        Output().Clear();
        if (c.Fatal) {
            EXPECT_FATAL_REPORT(InicFields(Me()), c.Stop);
        } else {
            EXPECT_STOP(InicFields(Me()), c.Stop);
            EXPECT_EQ(Output().Out(), c.Lines);
        }
        FreshRecord();
    }
    // Interior keeps the copy of the initial field.
    Load(Property("Theta", "DEFAULTVALUE : 0.2\nBOUNDARY_INITIALIZATION : INTERIOR\n") + OtherFields());
    InicFields(Me());
    ExpectWaterCells(Me().ThetaImposed, 0.2f);
}

TEST_F(ModuleSoilProperties, AFieldTooLargeForTheCapStopsWithItsAllocationText) {
    Load(Property("alfa"));
    // Enlarged only after Load, when the grid views are already held. A line of 100000 floats
    // along i takes about 400 kB, so the 12 lines of the work domain alone pass the 1 MiB cap.
    Me().Size.IUB = 100000;
    ScopedAllocationCap cap(1 << 20);
    EXPECT_FATAL_REPORT(InicFields(Me()), "Subroutine ReadValues; Module ModuleSoil. ERR03");
}

}  // namespace
