// The assimilation object: its construction from the data file, the property
// list, the reference and coefficient fields from defaults, value files and
// boxes, and the averaging of the coefficients.
#include "foundation/EnterDataErrors.h"
#include "AssimilationTestFixture.h"
#include "model/AssimilationOvershoot.h"

#include "foundation/Allocate.h"
#include "foundation/Text.h"
#include "platform/FileUnits.h"

#include "fakes/ModuleBoxDif/BoxDifFake.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <tuple>

// Starts the assimilation object on small data files and looks at the fields it builds or at the
// text it stops with. The sections follow the construction: the property list, then reference and
// coefficient fields from defaults, from value files and from boxes, then the averaging of
// coefficients. The fixture supplies the clock, the grid modules and Build; helper functions
// compose the property blocks and value files. Boxes come from a scripted fake that records its
// calls and can be told to fail. The closing test needs no object: it checks a message against a
// small relaxation sum.
inline namespace TIDRA_FILE_ID {

using namespace tidra::test::assimilation;
using tidra::NullReal;
using tidra::test::Date;
using tidra::test::WriteFile;

using ModuleAssimilationBuild = AssimilationFixture;

TEST_F(ModuleAssimilationBuild, ConstantFieldsFillComputedCellsAndTheFrameAsTheirRankSays) {
    Build(Prop(Constant("temperature", 2)) + Prop(Constant("salinity", 3, "DESCRIPTION : sea salt\n")));
    ASSERT_NE(Assimilation, nullptr);
    const AssimilationRecord& me = *Assimilation;
    EXPECT_EQ(me.PropertiesNumber, 2);
    EXPECT_EQ(me.Header.Users, 1);
    EXPECT_FALSE(me.Header.WriteLock);
    // WorkSize covers the computed cells alone; Size, used in the loops below, also takes in the
    // frame around them.
    EXPECT_EQ(me.WorkSize, (tidra::Size3D{1, 4, 1, 4, 1, 2}));
    // No step has run yet, so the current time is still the null time.
    EXPECT_EQ(me.CurrentTime.Year, ModuleTime::NullTimeValue);
    EXPECT_EQ(me.LastOutputTime, Date(0, 0, 0));
    EXPECT_EQ(me.ObjTimeSerie, nullptr);

    const AssimilationProperty& t = Nth(1);
    EXPECT_EQ(t.ID.IDNumber, 1);
    EXPECT_EQ(tidra::TrimRight(t.ID.Description), "No description available.");
    EXPECT_EQ(t.InTimeType, ConstantInTime);
    EXPECT_FALSE(t.RandomOn);
    // A 2-D constant fills the frame as well as the computed cells, whereas the 3-D field further
    // down keeps the null value in its frame. Code that reads a neighbour across the edge meets
    // different values in the two ranks.
    for (int j = me.Size.JLB; j <= me.Size.JUB; ++j)
        for (int i = me.Size.ILB; i <= me.Size.IUB; ++i) {
            EXPECT_EQ(t.Field2D(i, j), 15.0f);
            EXPECT_EQ(t.Coef2D(i, j), 3600.0f);
        }
    // A property of dimension 2 has no 3-D array at all, so the dimension must be known before a
    // field is touched.
    EXPECT_FALSE(t.Field3D.Allocated());

    const AssimilationProperty& s = Nth(2);
    EXPECT_EQ(s.ID.IDNumber, 2);
    EXPECT_EQ(tidra::TrimRight(s.ID.Description), "sea salt");
    for (int k = me.Size.KLB; k <= me.Size.KUB; ++k)
        for (int j = me.Size.JLB; j <= me.Size.JUB; ++j)
            for (int i = me.Size.ILB; i <= me.Size.IUB; ++i) {
                const bool computed = i >= 1 && i <= 4 && j >= 1 && j <= 4 && k >= 1 && k <= 2;
                EXPECT_EQ(s.Field3D(i, j, k), computed ? 15.0f : NullReal) << i << " " << j << " " << k;
            }
    EXPECT_TRUE(std::filesystem::exists("assimilation.hdf"));
}

TEST_F(ModuleAssimilationBuild, AnEmptyListStillWritesTheGridAndReturnsTheMask) {
    // Text outside a property block is no error: the list stays empty and construction goes on.
    Build("no property here\n");
    ASSERT_NE(Assimilation, nullptr);
    EXPECT_EQ(Assimilation->PropertiesNumber, 0);
    EXPECT_EQ(Assimilation->FirstProperty, nullptr);
    EXPECT_EQ(Assimilation->ObjTimeSerie, nullptr);
    // The start borrows the mask from the map module under a read lock. It must be given back even
    // with no property to fill, or the map would stay locked for its other users.
    EXPECT_EQ(Assimilation->ObjMap->Header.Readers, 0);
    EXPECT_FALSE(Assimilation->ObjMap->Header.ReadLock);
    int stat = -1;
    // The kill closes the output file, which has to happen before an outside tool lists it.
    Kill(&stat);
    EXPECT_EQ(stat, 0);
    // hdp lists the groups of the HDF file. The grid is written during the start; an Instante_
    // group would mean that an output instant had been written too. Error output joins the listing
    // so that a failure shows it.
    const std::string listing = tidra::test::CommandOutput("hdp dumpvg assimilation.hdf 2>&1");
    EXPECT_NE(listing.find("Grid"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("Instante_"), std::string::npos) << listing;
}

TEST_F(ModuleAssimilationBuild, ASecondStartOnTheSharedHandleOnlyAddsAUser) {
    Build(Prop(Constant("temperature", 2)));
    // With the data file gone, a second start that read it again would fail. Joining has to go by
    // the shared handle alone.
    std::filesystem::remove("assimilation.dat");
    AssimilationHandle second = nullptr;
    int stat = -1;
    StartAssimilation(Assimilation, second, Clock, Bathymetry, Grid, HorizontalMap, Map, Geometry, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(second, Assimilation);
    EXPECT_EQ(Assimilation->Header.Users, 2);
    EXPECT_EQ(Assimilation->PropertiesNumber, 1);
    // Killing the second holder clears its handle and takes one user off; the object itself stays.
    KillAssimilation(second, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(Assimilation->Header.Users, 1);
}

TEST_F(ModuleAssimilationBuild, TheOutputNameIsBuiltFromTheRootAndTheEndTime) {
    Nomfich("");
    Build(Prop(Constant("temperature", 2)));
    // The digits are the end time, 2 June 2003 at 0 h, with two each for year, month, day and
    // hour: 03 06 02 00.
    EXPECT_EQ(tidra::TrimRight(Assimilation->OutputFile), "run03060200.ass");
    EXPECT_TRUE(std::filesystem::exists("run03060200.ass"));
}

TEST_F(ModuleAssimilationBuild, RandomComponentZeroSwitchesThePerturbationOn) {
    // The keyword's presence switches the perturbation on, whatever its value. An amplitude of 0
    // is therefore still on, and differs from a block without the keyword.
    Build(Prop(Constant("temperature", 2, "RANDOM_COMPONENT : 0.0\n")) + Prop(Constant("salinity", 2)));
    EXPECT_TRUE(Nth(1).RandomOn);
    EXPECT_EQ(Nth(1).RandomAmplitude, 0.0f);
    EXPECT_FALSE(Nth(2).RandomOn);
}

TEST_F(ModuleAssimilationBuild, TwoBlocksOfOneNameGiveTwoPropertiesOfOneIdentifier) {
    Build(Prop(Constant("temperature", 2)) + Prop(Constant("temperature", 3)));
    EXPECT_EQ(Assimilation->PropertiesNumber, 2);
    EXPECT_EQ(Nth(1).ID.IDNumber, Nth(2).ID.IDNumber);
    // Repeated names are not merged: the list keeps both blocks in file order, linked both ways. A
    // search by identifier has to reckon with more than one match.
    EXPECT_EQ(Nth(2).Prev, &Nth(1));
    EXPECT_EQ(Assimilation->LastProperty, &Nth(2));
}

TEST_F(ModuleAssimilationBuild, AModelSourceReadsNoFileKeywords) {
    // FILE_FORMAT holds a word that would stop a property read from a file. With the model as
    // source the keyword is not looked at, so the format keeps its null value.
    Build(Prop("NAME : temperature\nUNITS : C\nDIMENSION : 2\nIN_TIME : VARIABLE\nMAIN_SOURCE : MODEL\n"
               "FILE_FORMAT : nonsense\nIN_SPACE_COEF : CONSTANT\n") +
          Prop("NAME : salinity\nUNITS : C\nDIMENSION : 3\nIN_TIME : VARIABLE\nIN_SPACE_COEF : CONSTANT\n"));
    EXPECT_EQ(Nth(1).MainSource, ModelSource);
    EXPECT_EQ(Nth(1).FileFormat, AssimilationNullInt);
    EXPECT_TRUE(Nth(1).NextField.Field2D.Allocated());
    EXPECT_TRUE(Nth(1).PreviousField.Field2D.Allocated());
    // A variable property without MAIN_SOURCE is accepted. It gets its next and previous fields,
    // but the field itself stays null because nothing has filled it.
    EXPECT_EQ(Nth(2).MainSource, NoMainSource);
    EXPECT_TRUE(Nth(2).NextField.Field3D.Allocated());
    EXPECT_EQ(Nth(2).Field3D(1, 1, 1), NullReal);
}

TEST_F(ModuleAssimilationBuild, ColumnFilesMustBeOneFileWhateverTheirTrailingBlanks) {
    // Each row is a time followed by two values, so DATA_COLUMN 3 is the last number of the row.
    WriteFile("serie.dat",
              "TIME_UNITS : SECONDS\nSERIE_INITIAL_DATA : 2003 6 1 0 0 0\n<BeginTimeSerie>\n"
              "0 10 1\n86400 20 3\n<EndTimeSerie>\n");
    const std::string column =
        "UNITS : C\nDIMENSION : 2\nIN_TIME : VARIABLE\nMAIN_SOURCE : FILE\n"
        "FILE_FORMAT : ASCII_COL\nIN_SPACE_COEF : CONSTANT\n";
    // The two file names differ in trailing blanks alone and must count as one file, since a
    // single time series serves all column properties. The second block gives no DATA_COLUMN and
    // gets 1.
    Build(Prop("NAME : temperature\n" + column + "FILENAME : serie.dat\nDATA_COLUMN : 3\n") +
          Prop("NAME : salinity\n" + column + "FILENAME : serie.dat   \n"));
    ASSERT_NE(Assimilation, nullptr);
    EXPECT_TRUE(Assimilation->ColumnSource.On);
    EXPECT_NE(Assimilation->ColumnSource.ObjTimeSerieInput, nullptr);
    EXPECT_EQ(Nth(1).DataColumn, 3);
    EXPECT_EQ(Nth(2).DataColumn, 1);
}

// Each failure of the data file, in the order the keywords are read.
struct Refusal {
    const char* Name;
    std::string Data;
    std::string Reported;
};

// GoogleTest looks for PrintTo in the namespace of the type, so it has to stay beside Refusal.
// Without it a failing case would be shown as raw bytes.
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.Name; }

// The fixture is no parameterised one, so the parameter interface is added beside it.
class ModuleAssimilationRefusal : public AssimilationFixture, public ::testing::WithParamInterface<Refusal> {};

TEST_P(ModuleAssimilationRefusal, StopsWithItsText) {
    // Written for each case but meant for TwoNumbers: two numbers on a line fit none of the
    // layouts of one, three or four.
    WriteFile("values.dat", "<ValueBegin>\n1 2\n<ValueEnd>\n");
    WriteFile("assimilation.dat", GetParam().Data);
    EXPECT_FATAL_REPORT(
        StartAssimilation(Assimilation, Assimilation, Clock, Bathymetry, Grid, HorizontalMap, Map, Geometry),
        GetParam().Reported);
    EXPECT_EQ(Assimilation, nullptr);
}

// Name and units are read first, so cases built on this text get past the identifier and stop at
// the keyword they are about.
const std::string Base = "NAME : temperature\nUNITS : C\n";
const std::string Ascii = "IN_TIME : VARIABLE\nMAIN_SOURCE : FILE\nFILE_FORMAT : ASCII_COL\nIN_SPACE_COEF : CONSTANT\n";

// Option words are matched with their case, so "constant", "boxes" and "file" are refused.
// DimensionBeforeInTime has both keywords wrong and must stop on the dimension, which fixes the
// reading order. NoCoefFile gives just name and units: the reference field can do without a file,
// but the coefficients ask for one by default. The two-file cases name files that do not exist, so
// the names must be compared before a file is opened.
INSTANTIATE_TEST_SUITE_P(
    ModuleAssimilationDataFile, ModuleAssimilationRefusal,
    ::testing::Values(
        Refusal{"NoName", Prop("UNITS : C\n"), "Construct_ID - ModuleAssimilation - ERR02"},
        Refusal{"UnknownName", Prop("NAME : lemonade\nUNITS : C\n"), "Construct_ID - ModuleAssimilation - ERR03"},
        Refusal{"NoUnits", Prop("NAME : temperature\n"), "Construct_ID - ModuleAssimilation - ERR04"},
        Refusal{"LowerCaseInTime", Prop(Base + "IN_TIME : constant\n"),
                "ConstructAssimilationField - ModuleAssimilation - ERR12"},
        Refusal{"DimensionBeforeInTime", Prop(Base + "IN_TIME : sometimes\nDIMENSION : 1\n"),
                "ConstructAssimilationField - ModuleAssimilation - ERR11"},
        Refusal{"SpaceWord", Prop(Base + "IN_SPACE : FILE4D\n"), "TranslateInSpaceOption - ModuleAssimilation - ERR01"},
        Refusal{"CoefSpaceWord", Prop(Base + "IN_SPACE_COEF : boxes\n"),
                "TranslateInSpaceOption - ModuleAssimilation - ERR01"},
        Refusal{"Unterminated", "<beginproperty>\n" + Base, "ConstructAssimilationList - ModuleAssimilation - ERR02"},
        Refusal{"MainSourceWord", Prop(Base + "IN_TIME : VARIABLE\nMAIN_SOURCE : file\n"),
                "TimeVariableField - ModuleAssimilation - ERR07"},
        Refusal{"FormatWord", Prop(Base + "IN_TIME : VARIABLE\nMAIN_SOURCE : FILE\nFILE_FORMAT : NETCDF\n"),
                "TimeVariableField - ModuleAssimilation - ERR09"},
        Refusal{"NoFileName", Prop(Base + "IN_TIME : VARIABLE\nMAIN_SOURCE : FILE\n"),
                "TimeVariableField - ModuleAssimilation - ERR11"},
        Refusal{"TwoColumnFiles",
                Prop(Base + Ascii + "FILENAME : a.dat\n") +
                    Prop("NAME : salinity\nUNITS : C\n" + Ascii + "FILENAME : b.dat\n"),
                "ConstructFilesFormat - ModuleAssimilation - ERR02"},
        Refusal{"TwoAsciiFiles",
                Prop(Base + "IN_TIME : VARIABLE\nMAIN_SOURCE : FILE\nFILENAME : a.txt\nIN_SPACE_COEF : CONSTANT\n") +
                    Prop("NAME : salinity\nUNITS : C\nIN_TIME : VARIABLE\nMAIN_SOURCE : FILE\nFILENAME : b.txt\n"
                         "IN_SPACE_COEF : CONSTANT\n"),
                "ConstructFilesFormat - ModuleAssimilation - ERR01"},
        Refusal{"NoValueFileKeyword", Prop(Base + "IN_SPACE : FILE2D\nIN_SPACE_COEF : CONSTANT\n"),
                "ReadField - ModuleAssimilation - ERR38"},
        Refusal{"NoCoefFile", Prop(Base), "ReadField - ModuleAssimilation - ERR38"},
        Refusal{"ValueFileMissing", Prop(Base + "IN_SPACE : FILE2D\nFILENAME_PROP : nowhere.dat\n"),
                "ReadField - ModuleAssimilation - ERR18"},
        Refusal{"TwoNumbers", Prop(Base + "IN_SPACE : FILE2D\nFILENAME_PROP : values.dat\n"),
                "ReadField - ModuleAssimilation - ERR33"},
        Refusal{"ZOnTwoD", Prop(Base + "DIMENSION : 2\nIN_SPACE_COEF : CONSTANT\nAVEREAGE_COEF : Z\n"),
                "AverageCoefficients - ModuleAssimilation - ERR02"},
        Refusal{"NoBoxFile", Prop(Base + "IN_SPACE : BOXES\nIN_SPACE_COEF : CONSTANT\n"),
                "ReadField - ModuleAssimilation - ERR03"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.Name); });

TEST_F(ModuleAssimilationBuild, AnUnknownNameIsExplainedOnTheScreen) {
    WriteFile("assimilation.dat", Prop("NAME : lemonade\nUNITS : C\n"));
    EXPECT_FATAL_REPORT(
        StartAssimilation(Assimilation, Assimilation, Clock, Bathymetry, Grid, HorizontalMap, Map, Geometry),
        "Construct_ID - ModuleAssimilation - ERR03");
    // The explanation goes to the screen in addition to the fatal text, so both are checked.
    EXPECT_NE(Output().Out().find("\n The property name is not recognised by the model.\n"), std::string::npos);
}

TEST_F(ModuleAssimilationBuild, AnUnterminatedBlockIsExplainedOnTheScreen) {
    // The block has no end label, so the list reader cannot extract it and stops before looking at
    // the name.
    WriteFile("assimilation.dat", "<beginproperty>\nNAME : temperature\n");
    EXPECT_FATAL_REPORT(
        StartAssimilation(Assimilation, Assimilation, Clock, Bathymetry, Grid, HorizontalMap, Map, Geometry),
        "ConstructAssimilationList - ModuleAssimilation - ERR02");
    EXPECT_NE(Output().Out().find("\n Error calling ExtractBlockFromBuffer. \n"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Value files.

using ModuleAssimilationValueFile = AssimilationFixture;

// The first and last lines stand outside the labels and must be ignored; the numbers between the
// labels are what counts.
std::string Values(const std::string& lines) { return "header line\n<ValueBegin>\n" + lines + "<ValueEnd>\ntrailer\n"; }

// The default of -1 marks cells the file did not set and differs from both the file's values and
// the null value. Constant coefficients keep values.dat for the reference field alone.
std::string FileProp(int dimension, const std::string& space) {
    return Prop("NAME : temperature\nUNITS : C\nDIMENSION : " + std::to_string(dimension) + "\nIN_SPACE : " + space +
                "\nFILENAME_PROP : values.dat\nDEFAULTVALUE : -1\nIN_SPACE_COEF : CONSTANT\n");
}

std::string Sequence(int n, int first = 1) {
    std::string s;
    for (int v = first; v < first + n; ++v) s += std::to_string(v) + "\n";
    return s;
}

TEST_F(ModuleAssimilationValueFile, OneValuePerLineOnATwoDFieldRunsJFastest) {
    WriteFile("values.dat", Values(Sequence(16)));
    Build(FileProp(2, "FILE1D"));
    const AssimilationProperty& p = Nth(1);
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) EXPECT_EQ(p.Field2D(i, j), static_cast<float>((i - 1) * 4 + j));
    EXPECT_EQ(p.Field2D(0, 0), -1.0f);
    Kill();

    // Lines after the last value needed are not read: one warning says so.
    WriteFile("values.dat", Values(Sequence(17) + "! from the survey\n"));
    // The counter runs on across builds, so the difference is checked, not the total.
    const int warnings = ModuleEnterData::WarningCount();
    Build(FileProp(2, "FILE1D"));
    EXPECT_EQ(ModuleEnterData::WarningCount(), warnings + 1);
    EXPECT_EQ(Nth(1).Field2D(4, 4), 16.0f);
}

TEST_F(ModuleAssimilationValueFile, OneValuePerLineOnAThreeDFieldFollowsTheCode) {
    struct Case {
        const char* Space;
        int Count;
        std::function<float(int, int, int)> Expected;
    };
    // On a 3-D field the space word tells how far one number reaches. FILE3D takes one per cell
    // with k fastest, so cell (2, 3, 1) is number 13. FILE2D takes one per (i, j) and repeats it
    // through the layers, and FILE1D one per layer. On a 2-D field, by contrast, FILE1D takes one
    // per cell.
    const std::vector<Case> cases = {
        {"FILE3D", 32, [](int i, int j, int k) { return static_cast<float>(((i - 1) * 4 + (j - 1)) * 2 + k); }},
        {"FILE2D", 16, [](int i, int j, int) { return static_cast<float>((i - 1) * 4 + j); }},
        {"FILE1D", 2, [](int, int, int k) { return static_cast<float>(k); }},
    };
    for (const Case& c : cases) {
        WriteFile("values.dat", Values(Sequence(c.Count)));
        Build(FileProp(3, c.Space));
        for (int i = 1; i <= 4; ++i)
            for (int j = 1; j <= 4; ++j)
                for (int k = 1; k <= 2; ++k) EXPECT_EQ(Nth(1).Field3D(i, j, k), c.Expected(i, j, k)) << c.Space;
        // Frees the handle and the files, so the next case builds a new object instead of joining
        // this one.
        Kill();
    }
}

TEST_F(ModuleAssimilationValueFile, CellLinesSetTheirCellsAndTruncateTheIndices) {
    // Four numbers on a line are i, j, k and the value. Indices are read as reals and cut towards
    // zero: 3.9 gives 3, and -0.5 gives 0, a frame cell, which may be set like the others.
    WriteFile("values.dat", Values("3.9 2 1 7\n-0.5 1 2 8\n"));
    Build(FileProp(3, "FILE3D"));
    EXPECT_EQ(Nth(1).Field3D(3, 2, 1), 7.0f);
    EXPECT_EQ(Nth(1).Field3D(0, 1, 2), 8.0f);
    EXPECT_EQ(Nth(1).Field3D(4, 2, 1), -1.0f);
    Kill();

    // Three numbers are i, j and the value; on a 3-D field the value goes into both layers of that
    // column. Cells without a line keep the default.
    WriteFile("values.dat", Values("2 3 5\n4 4 6\n"));
    Build(FileProp(3, "FILE2D"));
    EXPECT_EQ(Nth(1).Field3D(2, 3, 1), 5.0f);
    EXPECT_EQ(Nth(1).Field3D(2, 3, 2), 5.0f);
    EXPECT_EQ(Nth(1).Field3D(4, 4, 2), 6.0f);
    EXPECT_EQ(Nth(1).Field3D(1, 1, 1), -1.0f);
    Kill();

    WriteFile("values.dat", Values("2 3 5\n"));
    Build(FileProp(2, "FILE2D"));
    EXPECT_EQ(Nth(1).Field2D(2, 3), 5.0f);
    EXPECT_EQ(Nth(1).Field2D(3, 2), -1.0f);
}

TEST_F(ModuleAssimilationValueFile, LayoutsThatDoNotFitStop) {
    struct Case {
        int Dimension;
        const char* Space;
        std::string Lines;
        const char* Code;
    };
    // The first line decides the layout and later lines must follow it: a shorter second line
    // gives 23 in the four-number layout and 26 in the three-number one. With one value per line
    // an unreadable number has its own code per loop, 29 to 32, and a block that ends early gives
    // 40, as with 15 of 16 or 31 of 32 values. A cell outside the field gives 39.
    const std::vector<Case> cases = {
        {3, "FILE3D", "1 1 5\n", "28"},      // three numbers outside FILE2D
        {2, "FILE3D", "1 1 1 5\n", "24"},    // four numbers on a 2-D field
        {3, "FILE2D", "1 1 1 5\n", "24"},    // four numbers outside FILE3D
        {3, "FILE3D", "1 1 1 5 9\n", "23"},  // five numbers: the four-number layout, then its check
        {3, "FILE3D", "1 1 1 5\n1 1 5\n", "23"},
        {2, "FILE2D", "1 1 5\n1 1\n", "26"},
        {2, "FILE2D", "1 2\n", "33"},
        {2, "FILE2D", "", "33"},
        {2, "FILE1D", Sequence(15), "40"},  // the block ends before the loops do
        {3, "FILE3D", Sequence(31), "40"},
        {2, "FILE1D", "1\nx\n", "29"},
        {3, "FILE3D", "1\nx\n", "30"},
        {3, "FILE2D", "1\nx\n", "31"},
        {3, "FILE1D", "1\nx\n", "32"},
        {2, "FILE2D", "9 1 5\n", "39"},  // outside the field
        {3, "FILE3D", "1 1 -4 5\n", "39"},
        {2, "FILE2D", "a b c\n", "22"},
    };
    for (const Case& c : cases) {
        WriteFile("values.dat", Values(c.Lines));
        WriteFile("assimilation.dat", FileProp(c.Dimension, c.Space));
        EXPECT_FATAL_REPORT(
            StartAssimilation(Assimilation, Assimilation, Clock, Bathymetry, Grid, HorizontalMap, Map, Geometry),
            std::string("ReadField - ModuleAssimilation - ERR") + c.Code);
        EXPECT_EQ(Assimilation, nullptr);
        // A stop in the middle of reading must close the data file and the value file; otherwise
        // the next case could not write them again.
        EXPECT_TRUE(platform::ConnectedUnits().empty());
    }
}

TEST_F(ModuleAssimilationValueFile, AFileWithoutTheValueLabelsExplainsThemInEightLines) {
    WriteFile("values.dat", "1\n2\n");
    WriteFile("assimilation.dat", FileProp(2, "FILE2D"));
    EXPECT_FATAL_REPORT(
        StartAssimilation(Assimilation, Assimilation, Clock, Bathymetry, Grid, HorizontalMap, Map, Geometry),
        "ReadField - ModuleAssimilation - ERR20");
    const std::vector<std::string> lines = Output().OutLines();
    const std::vector<std::string> expected = {
        "",
        " Error reading file: values.dat",
        "     Values should be detween labels:",
        "         <ValueBegin>",
        "             .",
        "             .",
        "             .",
        "         <ValueEnd>",
    };
    ASSERT_GE(lines.size(), expected.size());
    // Other output may surround the message, so the text is searched for. The opening empty line
    // is left out of the search and checked on its own, which separates a lost blank line from
    // wrong wording.
    auto at = std::search(lines.begin(), lines.end(), expected.begin() + 1, expected.end());
    ASSERT_NE(at, lines.end());
    EXPECT_EQ(*(at - 1), "");
}

// ---------------------------------------------------------------------------
// Boxes.

class ModuleAssimilationBoxes : public AssimilationFixture {
protected:
    void SetUp() override {
        AssimilationFixture::SetUp();
        ModuleBoxDif::fake::Reset();
        // Box 1 the first row, box 2 the second, outside every box elsewhere.
        ModuleBoxDif::fake::Script& s = ModuleBoxDif::fake::Scripted();
        // The arrays include the frame, 0 to 5, and start at -999999 for cells outside every box.
        // In 2-D the box number is the row, for rows 1 and 2; in 3-D just row 1 has boxes, and the
        // number is the layer.
        s.Boxes2D.Allocate(tidra::Bounds<2>{{0, 0}, {5, 5}}, -999999);
        s.Boxes3D.Allocate(tidra::Bounds<3>{{0, 0, 0}, {5, 5, 2}}, -999999);
        for (int j = 1; j <= 4; ++j) {
            s.Boxes2D(1, j) = 1;
            s.Boxes2D(2, j) = 2;
            for (int k = 1; k <= 2; ++k) s.Boxes3D(1, j, k) = k;
        }
        // The count has to equal the number of values in BOXES_PROP, which is why the property
        // texts give two.
        s.NumberOfBoxes2D = 2;
        s.NumberOfBoxes3D = 2;
    }
    void TearDown() override {
        // The base teardown kills the object first. An instance still alive after that was leaked
        // by a read, and the fake is reset last so that the check can see it.
        AssimilationFixture::TearDown();
        EXPECT_TRUE(ModuleBoxDif::fake::Live().empty());  // every box instance was destroyed
        ModuleBoxDif::fake::Reset();
    }
    // The values are listed in box order: with "5 6" box 1 gets 5 and box 2 gets 6. boxes.dat need
    // not exist, because the fake takes its boxes from the script.
    static std::string BoxProp(int dimension, const std::string& values) {
        return Prop("NAME : temperature\nUNITS : C\nDIMENSION : " + std::to_string(dimension) +
                    "\nIN_SPACE : BOXES\nFILENAME_PROP : boxes.dat\nBOXES_PROP : " + values +
                    "\nDEFAULTVALUE : -1\nIN_SPACE_COEF : CONSTANT\n");
    }
};

TEST_F(ModuleAssimilationBoxes, BoxesGiveTheirValuesAndWaterOutsideThemTheDefault) {
    Build(BoxProp(2, "5 6"));
    const AssimilationProperty& p = Nth(1);
    EXPECT_EQ(p.Field2D(1, 3), 5.0f);
    EXPECT_EQ(p.Field2D(2, 3), 6.0f);
    // Outside the boxes the mask decides: a water cell gets the default and a land cell the null
    // value.
    EXPECT_EQ(p.Field2D(3, 3), -1.0f);     // water outside every box
    EXPECT_EQ(p.Field2D(4, 4), NullReal);  // land outside every box
    // One instance on the box file with the object's own modules, its map
    // given back before it is destroyed.
    using ModuleBoxDif::fake::Calls;
    // The order matters: the box map is on loan from the instance, so it has to be handed back
    // after the last use and before the kill.
    const std::vector<std::string> calls2 = {"StartBoxDif", "GetBoxes2D", "GetNumberOfBoxes", "UngetBoxDif2D",
                                             "KillBoxDif"};
    EXPECT_EQ(ModuleBoxDif::fake::CallNames(), calls2);
    const ModuleBoxDif::fake::BoxDifCall& start = Calls().front();
    // The first and last calls must concern the same instance, so the one that was started is the
    // one destroyed.
    EXPECT_EQ(start.Instance, Calls().back().Instance);
    EXPECT_EQ(start.BoxFileName, std::optional<std::string>("boxes.dat"));
    EXPECT_EQ(start.Hmin, std::optional<float>(0.0f));
    // The optional arguments for output, names and fluxes must be left out; the instance serves
    // just to read boxes.
    EXPECT_FALSE(start.OutputFileName || start.PropertyNames || start.RateNames || start.ExternalFluxes);
    EXPECT_EQ(start.ObjTime, Assimilation->ObjTime);
    EXPECT_EQ(start.ObjGeometry, Assimilation->ObjGeometry);
    EXPECT_EQ(start.ObjMap, Assimilation->ObjMap);
    // The handle is held for the length of one read and is null again afterwards.
    EXPECT_EQ(Assimilation->ObjBoxDif, nullptr);
    EXPECT_TRUE(ModuleBoxDif::fake::Live().empty());
    Kill();
    // Empties the record so that the second list holds the calls of the 3-D build alone.
    ModuleBoxDif::fake::Calls().clear();

    Build(BoxProp(3, "5 6"));
    EXPECT_EQ(Nth(1).Field3D(1, 2, 1), 5.0f);
    EXPECT_EQ(Nth(1).Field3D(1, 2, 2), 6.0f);
    EXPECT_EQ(Nth(1).Field3D(3, 2, 2), -1.0f);
    EXPECT_EQ(Nth(1).Field3D(4, 4, 1), NullReal);
    const std::vector<std::string> calls3 = {"StartBoxDif", "GetBoxes3D", "GetNumberOfBoxes", "UngetBoxDif3D",
                                             "KillBoxDif"};
    EXPECT_EQ(ModuleBoxDif::fake::CallNames(), calls3);
}

TEST_F(ModuleAssimilationBoxes, AFailedStepOfTheBoxModuleStopsWithItsText) {
    // The 2-D and 3-D reads have separate codes for the same step, so a dimension goes with each
    // operation: GetNumberOfBoxes gives ERR07 in 2-D and ERR09 in 3-D.
    const std::vector<std::tuple<int, std::string, std::string>> cases = {
        {2, "StartBoxDif", "ReadField - ModuleAssimilation - ERR05"},
        {2, "GetBoxes2D", "ReadField - ModuleAssimilation - ERR06"},
        {2, "GetNumberOfBoxes", "ReadField - ModuleAssimilation - ERR07"},
        {3, "GetBoxes3D", "ReadField - ModuleAssimilation - ERR08"},
        {3, "GetNumberOfBoxes", "ReadField - ModuleAssimilation - ERR09"},
        {2, "UngetBoxDif2D", "ReadField - ModuleAssimilation - ERR13"},
        {3, "UngetBoxDif3D", "ReadField - ModuleAssimilation - ERR14"},
        {2, "KillBoxDif", "ReadField - ModuleAssimilation - ERR16"},
    };
    for (const auto& [dimension, operation, text] : cases) {
        SCOPED_TRACE(operation);
        // Assigning a new map replaces the failure of the case before, so one operation fails per
        // case.
        ModuleBoxDif::fake::FailWith() = {{operation, tidra::NOT_CONSTRUCTED_}};
        WriteFile("assimilation.dat", BoxProp(dimension, "5 6"));
        EXPECT_FATAL_REPORT(
            StartAssimilation(Assimilation, Assimilation, Clock, Bathymetry, Grid, HorizontalMap, Map, Geometry), text);
    }
    // Each stop gave the lent map back and destroyed the box instance, save
    // where the release or the kill itself was refused.
    EXPECT_EQ(ModuleBoxDif::fake::Live().size(), 3u);
    // Clears them by hand, since TearDown expects no live instance.
    for (ModuleBoxDif::BoxDifHandle h : ModuleBoxDif::fake::Live()) ModuleBoxDif::fake::Destroy(h);
}

TEST_F(ModuleAssimilationBoxes, AWrongBoxListStopsWithItsOwnText) {
    // One value and three values for two boxes give the same text. The last block has no list at
    // all and gets a different one; it also names no coefficient source, so the reference field
    // must be read before the coefficients.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {BoxProp(2, "5"), "Number of box values is incorrect - ReadField - ModuleAssimilation - ERR10"},
        {BoxProp(2, "5 6 7"), "Number of box values is incorrect - ReadField - ModuleAssimilation - ERR10"},
        {Prop("NAME : temperature\nUNITS : C\nDIMENSION : 2\nIN_SPACE : BOXES\nFILENAME_PROP : boxes.dat\n"),
         "Error do not have the box Fields. - ReadField - ModuleAssimilation - ERR12"},
    };
    for (const auto& [data, text] : cases) {
        WriteFile("assimilation.dat", data);
        EXPECT_FATAL_REPORT(
            StartAssimilation(Assimilation, Assimilation, Clock, Bathymetry, Grid, HorizontalMap, Map, Geometry), text);
    }
}

TEST_F(ModuleAssimilationBoxes, ABoxFileAlreadyOpenIsRefused) {
    WriteFile("boxes.dat", "x\n");
    // The test holds the file on unit 90 itself, so the start has to notice a connection it did
    // not make, report the name and stop.
    ASSERT_TRUE(platform::OpenUnit(90, "boxes.dat", platform::FileStatus::Old, platform::FileAction::Read));
    WriteFile("assimilation.dat", BoxProp(2, "5 6"));
    EXPECT_FATAL_REPORT(
        StartAssimilation(Assimilation, Assimilation, Clock, Bathymetry, Grid, HorizontalMap, Map, Geometry),
        "ReadField - ModuleAssimilation - ERR04");
    EXPECT_NE(Output().Out().find("\n BoxFileName = boxes.dat\n Already opened.\n"), std::string::npos);
    platform::CloseUnit(90);
}

// ---------------------------------------------------------------------------
// Averaging of the coefficients.

using ModuleAssimilationAverage = AssimilationFixture;

TEST_F(ModuleAssimilationAverage, EachDirectionTakesTheMeanWithTheLowerNeighbour) {
    // 3-D coefficient 100 i + 10 j + k, read one value per cell.
    std::string lines;
    // The loops write k fastest, the order in which FILE3D reads one value per cell, so the
    // coefficient's digits are the indices of its cell: 332 for (3, 3, 2).
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j)
            for (int k = 1; k <= 2; ++k) lines += std::to_string(100 * i + 10 * j + k) + "\n";
    WriteFile("coef.dat", Values(lines));
    auto coef = [](int i, int j, int k) { return static_cast<float>(100 * i + 10 * j + k); };
    struct Case {
        const char* Word;
        int di, dj, dk;
    };
    // X averages along j and Y along i, whatever the case of the letter or the blanks around it.
    for (const Case& c : {Case{"X", 0, 1, 0}, Case{"x", 0, 1, 0}, Case{"Y", 1, 0, 0}, Case{"z", 0, 0, 1}}) {
        Build(
            Prop("NAME : temperature\nUNITS : C\nIN_SPACE_COEF : FILE3D\nFILENAME_COEF : coef.dat\n"
                 "AVEREAGE_COEF :  " +
                 std::string(c.Word) + "  \n"));
        const AssimilationProperty& p = Nth(1);
        // Both terms are coefficients as read. For X the result is (332 + 322) / 2 = 327; if the
        // neighbour had already been replaced by its own mean, 317, it would be 324.5. The
        // averaging must not feed on its own results.
        EXPECT_EQ(p.Coef3D(3, 3, 2), (coef(3, 3, 2) + coef(3 - c.di, 3 - c.dj, 2 - c.dk)) * 0.5f) << c.Word;
        // The first computed cell's neighbour is the null frame: the cell keeps its value.
        EXPECT_EQ(p.Coef3D(1, 1, 1), coef(1, 1, 1)) << c.Word;
        EXPECT_EQ(p.Coef3D(0, 1, 1), NullReal);
        // The handle must be null before the next word is tried, or the start would join the old
        // object and keep its coefficients.
        Kill();
    }
    // "No" leaves the coefficients as they were read.
    Build(
        Prop("NAME : temperature\nUNITS : C\nIN_SPACE_COEF : FILE3D\nFILENAME_COEF : coef.dat\nAVEREAGE_COEF : No\n"));
    EXPECT_EQ(Nth(1).Coef3D(3, 3, 2), coef(3, 3, 2));
}

TEST_F(ModuleAssimilationAverage, ATwoDFieldAveragesWithTheDefaultInTheFrame) {
    // 16 numbers from 11 to 26, with j running fastest: cell (1, 1) is 11 and (1, 2) is 12.
    WriteFile("coef.dat", Values(Sequence(16, 11)));
    Build(
        Prop("NAME : temperature\nUNITS : C\nDIMENSION : 2\nIN_SPACE_COEF : FILE2D\nFILENAME_COEF : coef.dat\n"
             "DEFAULT_COEF : 1\nAVEREAGE_COEF : X\n"));
    const AssimilationProperty& p = Nth(1);
    // In a 2-D field the frame holds the default of 1 while averaging, so the first cell does
    // change: (11 + 1) / 2 = 6. In 3-D the frame is null and that cell keeps its value.
    EXPECT_EQ(p.Coef2D(1, 1), (11.0f + 1.0f) * 0.5f);
    // The neighbour counts with its original 11, not with the 6 it has just become, so the mean is
    // 11.5.
    EXPECT_EQ(p.Coef2D(1, 2), (12.0f + 11.0f) * 0.5f);
    // The frame is set to null once the averaging is done; the default is not left there.
    EXPECT_EQ(p.Coef2D(0, 0), NullReal);
}

}  // namespace

// What a stop says a time scale shorter than the step does is what relaxing
// with it does: 0 relaxed towards 1 in steps of DT / T of the distance.
TEST(ModuleAssimilationOvershoot, TheTextSaysWhatTheRelaxationDoes) {
    // The three outcomes depend on the factor 1 - DT / T by which a step multiplies the distance
    // to the reference. A scale shorter than the step makes it negative, and its size against 1
    // decides between them.
    enum class Does { Settles, SwingsAsFar, Grows };
    const struct {
        double T, DT;
        Does Expected;
        const char* Tail;
    } cases[] = {
        {59.5, 60, Does::Settles, ", to swing about it as it settles"},
        {45, 60, Does::Settles, ", to swing about it as it settles"},
        {30, 60, Does::SwingsAsFar, ", to swing about it as far each time, never settling"},
        {3600, 7200, Does::SwingsAsFar, ", to swing about it as far each time, never settling"},
        {20, 60, Does::Grows, " and ever further from it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.T);
        double value = 0.0, previous = 1.0;  // distances to the reference
        bool crossedEachStep = true;
        for (int step = 0; step < 3; ++step) {
            previous = 1.0 - value;
            // With T = 20 the value goes from 0 to 3, then to -3, then to 9: distances 1, -2, 4
            // and -8.
            value = (1.0 - c.DT / c.T) * value + c.DT / c.T;
            // A negative product of two successive distances means that the step crossed the
            // reference; one step that does not cross makes the flag false for good.
            crossedEachStep = crossedEachStep && (1.0 - value) * previous < 0.0;
        }
        EXPECT_TRUE(crossedEachStep);
        const double last = std::abs(1.0 - value), before = std::abs(previous);
        // The exact comparison is sound for the equal case: with DT / T exactly 2 the value moves
        // between 0 and 2 without rounding, and the distance stays at 1.
        const Does does = last < before ? Does::Settles : last == before ? Does::SwingsAsFar : Does::Grows;
        EXPECT_EQ(does, c.Expected);
        EXPECT_EQ(ModuleAssimilation::OvershootText("a cell", c.T, c.DT),
                  std::string("each step would carry a cell past its reference") + c.Tail);
    }
}
