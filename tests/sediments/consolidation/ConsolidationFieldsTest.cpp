// The parameter fields of the consolidation model: the initialisation
// methods (constant, layers, field file, boxes, old values), their orders and
// their refusals, for the 3-D porosity and the 2-D form.
#include "ConsolidationFakeBoxes.h"
#include "sediments/SedimentTestFiles.h"

#include "foundation/EnterDataErrors.h"
#include "platform/FileUnits.h"

#include <gmock/gmock.h>

#include <array>
#include <cstdio>
#include <filesystem>

// Drives the parameter readers through keyword files and compares every resulting cell, kill code
// and screen text. The 3-D tests write the data file and start a whole instance, so a refusal must
// leave the handle null. The 2-D tests build an instance first and then call the reader directly
// on a second keyword file. The box tests script the fake box module before the reader runs and
// afterwards inspect its recorded calls and live instances. Expected values follow from the 2 x 3
// x 4 grid, whose frame cells keep the null value.
inline namespace TIDRA_FILE_ID {

using namespace tidra::test::consolidation;
using tidra::NullReal;
namespace BOXFAKE = ModuleBoxDif::fake;
namespace HDF = ModuleHDFOutput;
using tidra::test::WriteFile;
using ::testing::HasSubstr;

using ModuleConsolidationFields = ConsolidationFixture;

// Start of the screen line that gives the number of the offending file line; the tests put a blank
// before it and the number after it.
const char* const kErrorLines = "The model stop at line =";

// A field file: a header line, then the block with the given value lines.
std::string FieldFile(const std::vector<std::string>& values) {
    std::string text = "porosity of the bed\n<FieldBegin>\n";
    for (const std::string& v : values) text += v + "\n";
    return text + "<FieldEnd>\n";
}

// Gives n lines holding 1/32, 2/32 and so on, each followed by words the reader has to ignore.
// Five decimals lose nothing: 1/32 is 0.03125 and 25/32 is 0.78125, so the tests can compare for
// equality.
std::vector<std::string> Numbered(int n) {
    std::vector<std::string> lines;
    char value[16];
    for (int v = 1; v <= n; ++v) {
        std::snprintf(value, sizeof value, "%.5f", v / 32.0);  // exact as a 4-byte real
        lines.push_back(std::string(value) + ", the value of line " + std::to_string(v));
    }
    return lines;
}

// ---------------------------------------------------------------------------
// Methods and their words.

TEST_F(ModuleConsolidationFields, AMethodWordThatIsNoneOfTheRecognisedOnesStops) {
    // A word must match in full and in case: a lower-case word, a word with an addition and a
    // shortened word all end in the same kill code.
    const struct {
        const char* Word;
        const char* Reported;
    } cases[] = {
        {"constant", "Construct_3D_Characteristics; ModuleConsolidation. ERR04."},
        {"BOXES FILE", "Construct_3D_Characteristics; ModuleConsolidation. ERR04."},
        {"LAYER", "Construct_3D_Characteristics; ModuleConsolidation. ERR04."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Word);
        WriteFile("consolidation.dat", std::string("PO_INITIALIZATION_METHOD : ") + c.Word + "\n");
        int stat = -1;
        EXPECT_FATAL_REPORT(Start(Consolidation, &stat), c.Reported);
        // The handle has to be null again for the next round, which starts a new instance through
        // the same variable.
        EXPECT_EQ(Consolidation, nullptr);
    }
}

TEST_F(ModuleConsolidationFields, LayersGiveEachWaterPointItsLayersValue) {
    // The default of 0.1 differs from every layer value and from the null value, so it would show
    // if it reached a cell; land and frame are expected to stay null instead.
    Build("PO_INITIALIZATION_METHOD : LAYERS\nPO_LAYERSFIELD : 0.5 0.4 0.3 0.25\nPO_DEFAULTVALUE : 0.1\n");
    const tidra::Size3D& s = Me().Size;
    const float layers[] = {0.5f, 0.4f, 0.3f, 0.25f};
    for (int k = s.KLB; k <= s.KUB; ++k)
        for (int j = s.JLB; j <= s.JUB; ++j)
            for (int i = s.ILB; i <= s.IUB; ++i)
                EXPECT_EQ(Me().Porosity.Field3D(i, j, k), WaterPoint(i, j, k) ? layers[k - 1] : NullReal)
                    << i << " " << j << " " << k;
}

TEST_F(ModuleConsolidationFields, LayersNeedOneValuePerLayer) {
    // One value too few, one too many and one that is no number share a kill code; leaving the
    // keyword out has its own code and a screen message.
    const struct {
        const char* Line;
        const char* Reported;
        const char* Screen;
    } cases[] = {
        {"PO_LAYERSFIELD : 0.5 0.4 0.3\n", "Read_New_Properties_3D; ModuleConsolidation. ERR27.", ""},
        {"PO_LAYERSFIELD : 0.5 0.4 0.3 0.2 0.1\n", "Read_New_Properties_3D; ModuleConsolidation. ERR27.", ""},
        {"PO_LAYERSFIELD : 0.5 0.4 x 0.2\n", "Read_New_Properties_3D; ModuleConsolidation. ERR27.", ""},
        {"", "Read_New_Properties_3D; ModuleConsolidation. ERR29.", "\n Error reading layers Field.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Line);
        WriteFile("consolidation.dat", std::string("PO_INITIALIZATION_METHOD : LAYERS\n") + c.Line);
        // Drops what earlier rounds printed, so that the StartsWith check below sees the output of
        // this case alone.
        Output().Clear();
        int stat = -1;
        EXPECT_FATAL_REPORT(Start(Consolidation, &stat), c.Reported);
        EXPECT_THAT(Output().Out(), ::testing::StartsWith(c.Screen));
    }
}

// ---------------------------------------------------------------------------
// The field file.

TEST_F(ModuleConsolidationFields, AFieldFileIsReadColumnByColumnInEitherOrder) {
    // 24 lines make one value for each of the 2 x 3 x 4 cells, land included.
    WriteFile("field.dat", FieldFile(Numbered(24)));
    for (int order : {1, 2}) {
        SCOPED_TRACE(order);
        Build("PO_INITIALIZATION_METHOD : FILE\nPO_FILENAME : field.dat\nPO_UPWARDS_DOWNWARDS : " +
              std::to_string(order) + "\n");
        const tidra::Array3D<float>& f = Me().Porosity.Field3D;
        // Line n holds n/32; rows outermost, then columns, then the layers of a column.
        const auto line = [&](int i, int j, int k) {
            const int layer = order == 1 ? k : 5 - k;
            return static_cast<float>((i - 1) * 12 + (j - 1) * 4 + layer) / 32.0f;
        };
        for (int k = 1; k <= 4; ++k)
            for (int j = 1; j <= 3; ++j)
                for (int i = 1; i <= 2; ++i) EXPECT_EQ(f(i, j, k), line(i, j, k)) << i << " " << j << " " << k;
        if (order == 2) {
            EXPECT_EQ(f(1, 1, 4), 1 / 32.0f);
            EXPECT_EQ(f(1, 1, 1), 4 / 32.0f);
            EXPECT_EQ(f(1, 2, 4), 5 / 32.0f);
            EXPECT_EQ(f(2, 1, 4), 13 / 32.0f);
        }
        EXPECT_EQ(f(2, 3, 2), line(2, 3, 2));  // the land cell takes its value too
        // The frame lies outside the 24 cells of the file, below the first row here and above the
        // top layer in the next check.
        EXPECT_EQ(f(0, 1, 1), NullReal);
        EXPECT_EQ(f(1, 1, 5), NullReal);
        // Ends this instance and clears the grid handles, so the second order builds from null
        // handles as the first did.
        Kill();
    }
}

TEST_F(ModuleConsolidationFields, OneProfileGoesToEveryColumnWhateverTheSwitchSays) {
    // Only the first number of a line counts: the words after 0.3 and the 0.9 after the comma must
    // not reach the field. Four lines are one per layer, far short of the 24 that a value for each
    // cell would take.
    WriteFile("field.dat", FieldFile({"0.5", "0.4", "0.3 more words", "0.2,0.9"}));
    // The switch is 0, yet the four values are expected in every column. Order 2 puts the first
    // line, 0.5, in layer 4 and the last, 0.2, in layer 1. The extra blanks before the method word
    // must not matter.
    Build("PO_INITIALIZATION_METHOD :   FILE\nPO_FILENAME : field.dat\nPO_ONE_VERTICAL_PROFILE : 0\n"
          "PO_UPWARDS_DOWNWARDS : 2\n");
    const tidra::Array3D<float>& f = Me().Porosity.Field3D;
    const float profile[] = {0.2f, 0.3f, 0.4f, 0.5f};  // the top layer first
    for (int k = 1; k <= 4; ++k)
        for (int j = 1; j <= 3; ++j)
            for (int i = 1; i <= 2; ++i) EXPECT_EQ(f(i, j, k), profile[k - 1]) << i << " " << j << " " << k;
    EXPECT_EQ(f(3, 1, 1), NullReal);
    EXPECT_EQ(f(1, 4, 1), NullReal);
}

TEST_F(ModuleConsolidationFields, AShortBlockStopsOnItsEndLine) {
    // Each case lacks the last value its form needs: 23 lines instead of 24, or 3 instead of 4.
    // The kill code tells apart both the form and the order in which the reader was filling the
    // column.
    const struct {
        int Order;
        bool Profile;
        int Lines;  // one short
        const char* Reported;
    } cases[] = {
        {1, false, 23, "Read_New_Properties_3D; ModuleConsolidation. ERR19."},
        {2, false, 23, "Read_New_Properties_3D; ModuleConsolidation. ERR20."},
        {1, true, 3, "Read_New_Properties_3D; ModuleConsolidation. ERR22."},
        {2, true, 3, "Read_New_Properties_3D; ModuleConsolidation. ERR23."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Reported);
        WriteFile("field.dat", FieldFile(Numbered(c.Lines)));
        WriteFile("consolidation.dat", "PO_INITIALIZATION_METHOD : FILE\nPO_FILENAME : field.dat\n"
                                       "PO_UPWARDS_DOWNWARDS : " +
                                           std::to_string(c.Order) + "\n" +
                                           (c.Profile ? "PO_ONE_VERTICAL_PROFILE : 1\n" : ""));
        Output().Clear();
        int stat = -1;
        EXPECT_FATAL_REPORT(Start(Consolidation, &stat), c.Reported);
        // The end marker is line 3 + Lines of the file.
        EXPECT_THAT(Output().Out(), ::testing::StartsWith(std::string(" ") + kErrorLines + " " +
                                                          std::to_string(3 + c.Lines) +
                                                          "\n Reading the file = field.dat\n"));
    }
    // A value more than the cells need is not read: one warning says so.
    WriteFile("field.dat", FieldFile(Numbered(25)));
    // Taken just before the build, so that only the warnings of this build are compared, whatever
    // was counted earlier.
    const int warnings = ModuleEnterData::WarningCount();
    Build("PO_INITIALIZATION_METHOD : FILE\nPO_FILENAME : field.dat\nPO_UPWARDS_DOWNWARDS : 1\n");
    EXPECT_EQ(ModuleEnterData::WarningCount(), warnings + 1);
    EXPECT_EQ(Me().Porosity.Field3D(2, 3, 4), 24 / 32.0f);
}

TEST_F(ModuleConsolidationFields, FieldFileRefusals) {
    // An order of 3 is refused under a different code in each form: 24 lines lead to the column
    // form, four lines with the switch on to the single profile. An order that is no number stops
    // under a third code.
    const struct {
        const char* Name;
        std::string File;
        std::string Keywords;
        const char* Reported;
        const char* Screen;
    } cases[] = {
        {"no block", "0.1\n0.2\n", "",
         "Read_New_Properties_3D; ModuleConsolidation. ERR18.",
         "\n Error reading file: field.dat\n     Values should be detween labels:\n         <FieldBegin>\n"
         "             .\n             .\n             .\n         <FieldEnd>\n"},
        {"order 3, columns", FieldFile(Numbered(24)), "PO_UPWARDS_DOWNWARDS : 3\n",
         "Subroutine Read_New_Properties_3D; ModuleConsolidation. ERR21.", ""},
        {"order 3, one profile", FieldFile(Numbered(4)), "PO_UPWARDS_DOWNWARDS : 3\nPO_ONE_VERTICAL_PROFILE : 1\n",
         "Read_New_Properties_3D; ModuleConsolidation. ERR24.", ""},
        {"an unreadable order", FieldFile(Numbered(4)), "PO_UPWARDS_DOWNWARDS : up\n",
         "Read_New_Properties_3D; Module ModuleWaterProperties. ERR14.", ""},
        {"no file name", "", "PO_FILENAME : nowhere.dat\n", "Read_New_Properties_3D; ModuleConsolidation. ERR16.", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A case without file text leaves the field file of the previous round in place; that does
        // no harm, as its keywords name another file.
        if (!c.File.empty()) WriteFile("field.dat", c.File);
        // The usual file name is added only when the case brings none of its own, so the keyword
        // appears once in every data file.
        WriteFile("consolidation.dat", "PO_INITIALIZATION_METHOD : FILE\n" +
                                           (c.Keywords.find("FILENAME") == std::string::npos
                                                ? std::string("PO_FILENAME : field.dat\n")
                                                : std::string()) +
                                           c.Keywords);
        Output().Clear();
        int stat = -1;
        EXPECT_FATAL_REPORT(Start(Consolidation, &stat), c.Reported);
        EXPECT_THAT(Output().Out(), ::testing::StartsWith(c.Screen));
    }
}

// ---------------------------------------------------------------------------
// Boxes.

class ModuleConsolidationBoxes : public ConsolidationFixture {
protected:
    // Box 1 in row 1, box 2 in (2, 1), box 0 in (2, 2), no box in (2, 3) and
    // the frame, at every layer.
    void SetUp() override {
        // The base set-up resets the fake, so it has to come first; a script written before it
        // would be lost.
        ConsolidationFixture::SetUp();
        BOXFAKE::Script& s = BOXFAKE::Scripted();
        // Both arrays include the frame, and the fill value marks every cell that the loops below
        // leave alone as lying in no box.
        s.Boxes3D.Allocate(tidra::Bounds<3>{{0, 0, 0}, {3, 4, 5}}, -999999);
        s.Boxes2D.Allocate(tidra::Bounds<2>{{0, 0}, {3, 4}}, -999999);
        for (int j = 1; j <= 3; ++j) {
            s.Boxes2D(1, j) = 1;
            for (int k = 1; k <= 4; ++k) s.Boxes3D(1, j, k) = 1;
        }
        s.Boxes2D(2, 1) = 2;
        s.Boxes2D(2, 2) = 0;
        for (int k = 1; k <= 4; ++k) {
            s.Boxes3D(2, 1, k) = 2;
            s.Boxes3D(2, 2, k) = 0;
        }
        // Box 0 is not counted: the two boxes are 1 and 2, and a field of box values must have
        // exactly that many entries.
        s.NumberOfBoxes2D = 2;
        s.NumberOfBoxes3D = 2;
    }
};

TEST_F(ModuleConsolidationBoxes, EveryCellTakesItsBoxsValue) {
    // Set after SetUp and before Build, because the reader fetches the box array while the
    // instance is being built. The cell is water, so it must get the default and not the null
    // value.
    BOXFAKE::Scripted().Boxes3D(1, 3, 2) = -5;  // a water point outside every box
    // Box 1 takes 0.3 and box 2 takes 0.4, in the order of the list. Water cells in box 0 or in no
    // box take 0.1, while the land cell outside the boxes stays null.
    Build("PO_INITIALIZATION_METHOD : BOXES\nPO_FILENAME : boxes.dat\nPO_BOXESFIELD : 0.3 0.4\n"
          "PO_DEFAULTVALUE : 0.1\n");
    const tidra::Array3D<float>& f = Me().Porosity.Field3D;
    for (int k = 1; k <= 4; ++k) {
        EXPECT_EQ(f(1, 1, k), 0.3f);
        EXPECT_EQ(f(2, 1, k), 0.4f);
        EXPECT_EQ(f(2, 2, k), 0.1f);    // box 0
        EXPECT_EQ(f(2, 3, k), NullReal);  // land outside every box
    }
    EXPECT_EQ(f(1, 3, 2), 0.1f);
    EXPECT_EQ(f(1, 3, 1), 0.3f);
    EXPECT_EQ(f(0, 1, 1), NullReal);

    const std::vector<BOXFAKE::BoxDifCall>& calls = BOXFAKE::Calls();
    // The box array has to be handed back before the box instance is killed, and the count is
    // asked for while the array is still held.
    EXPECT_EQ(BOXFAKE::CallNames(), (std::vector<std::string>{"StartBoxDif", "GetBoxes3D", "GetNumberOfBoxes",
                                                              "UngetBoxDif3D", "KillBoxDif"}));
    // Stops the test here if nothing was recorded, since the checks below index the first call.
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].BoxFileName, "boxes.dat");
    EXPECT_FALSE(calls[0].Hmin.has_value());
    EXPECT_FALSE(calls[0].OutputFileName.has_value());
    EXPECT_FALSE(calls[0].PropertyNames.has_value());
    // The box instance has to be started on the map, clock and geometry of the model itself, not
    // on others.
    EXPECT_EQ(calls[0].ObjMap, Me().ObjMap);
    EXPECT_EQ(calls[0].ObjTime, Me().ObjTime);
    EXPECT_EQ(calls[0].ObjGeometry, Me().ObjGeometry);
    // The box instance serves only the reading of this field: after construction the fake holds
    // none and the model's handle is null again.
    EXPECT_TRUE(BOXFAKE::Live().empty());
    EXPECT_EQ(Me().ObjBoxDif, nullptr);
}

TEST_F(ModuleConsolidationBoxes, BoxRefusalsLeaveNoBoxInstance) {
    // Too many and too few values share one kill code. The screen text for three values still
    // reads BoxesData = 2, while a single value prints 1, so the printed number is not simply the
    // length of the list.
    const struct {
        const char* Name;
        std::string Keywords;
        const char* Reported;
        std::string Screen;
    } cases[] = {
        {"one value too many", "PO_FILENAME : boxes.dat\nPO_BOXESFIELD : 0.3 0.4 0.5\n",
         "Read_New_Properties_3D; ModuleConsolidation. ERR09.",
         "\n Error calling GetData.\n Number of box values is incorrect:\n     BoxesNumber = 2\n"
         "     BoxesData   = 2\n"},
        {"one value too few", "PO_FILENAME : boxes.dat\nPO_BOXESFIELD : 0.3\n",
         "Read_New_Properties_3D; ModuleConsolidation. ERR09.",
         "\n Error calling GetData.\n Number of box values is incorrect:\n     BoxesNumber = 2\n"
         "     BoxesData   = 1\n"},
        {"no box values", "PO_FILENAME : boxes.dat\n", "Read_New_Properties_3D; ModuleConsolidation. ERR11.",
         "\n Error do not have the box Field.\n"},
        {"an unreadable value", "PO_FILENAME : boxes.dat\nPO_BOXESFIELD : 0.3 many\n",
         "Read_New_Properties_3D; ModuleConsolidation. ERR10.", ""},
        {"no box file", "PO_BOXESFIELD : 0.3 0.4\n",
         "Read_New_Properties_3D; File box not found - ModuleConsolidation. ERR03", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteFile("consolidation.dat", "PO_INITIALIZATION_METHOD : BOXES\n" + c.Keywords);
        Output().Clear();
        int stat = -1;
        EXPECT_FATAL_REPORT(Start(Consolidation, &stat), c.Reported);
        EXPECT_THAT(Output().Out(), ::testing::StartsWith(c.Screen));
        // Some of these refusals come when box calls may already have been made, so each case
        // checks that no instance stayed behind in the fake.
        EXPECT_TRUE(BOXFAKE::Live().empty());
    }
}

TEST_F(ModuleConsolidationBoxes, ABoxFileAlreadyOpenIsRefused) {
    WriteFile("boxes.dat", "boxes\n");
    // The test itself holds the file on unit 40, so the reader finds it open. ASSERT is used
    // because the refusal would mean nothing if the file had not been opened.
    ASSERT_TRUE(platform::OpenUnit(40, "boxes.dat", platform::FileStatus::Old, platform::FileAction::Read));
    WriteFile("consolidation.dat", "PO_INITIALIZATION_METHOD : BOXES\nPO_FILENAME : boxes.dat\n"
                                   "PO_BOXESFIELD : 0.3 0.4\n");
    int stat = -1;
    EXPECT_FATAL_REPORT(Start(Consolidation, &stat), "Read_New_Properties_3D; ModuleConsolidation. ERR04");
    EXPECT_THAT(Output().Out(), ::testing::StartsWith("\n BoxFileName = boxes.dat\n Already opened.\n"));
    // The refusal has to come before the box module is called at all.
    EXPECT_TRUE(BOXFAKE::CallNames().empty());
    platform::CloseUnit(40);
}

// ---------------------------------------------------------------------------
// Old values.

TEST_F(ModuleConsolidationFields, OldValuesFillTheComputedDomain) {
    // The array covers just the computed cells, without the frame, and every cell gets its own
    // value, such as 0.234 at (2, 3, 4), so swapped indices would show.
    tidra::Array3D<float> old(tidra::Bounds<3>{{1, 1, 1}, {2, 3, 4}}, 0.0f);
    for (int k = 1; k <= 4; ++k)
        for (int j = 1; j <= 3; ++j)
            for (int i = 1; i <= 2; ++i) old(i, j, k) = 0.1f * i + 0.01f * j + 0.001f * k;
    tidra::test::WriteInitialFile<tidra::Array3DView<const float>>("initial.hdf", "Porosity", "Field", old,
                                                                   {1, 2, 1, 3, 1, 4});
    // This rewrites the whole file, so the results and final entries are given again beside the
    // initial file.
    Nomfich("CON_HDF : results.hdf\nCON_FIN : final.hdf\nCON_INI : initial.hdf\n");
    // The old values must win over the method word. LAYERS without a layers field would stop the
    // run by itself, so a build that succeeds shows the method was not followed. The default is
    // still read, though no cell takes it.
    Build("PO_OLD : 1\nPO_DEFAULTVALUE : 0.7\nPO_INITIALIZATION_METHOD : LAYERS\n");
    const ConsolidationObject& me = Me();
    EXPECT_TRUE(me.Porosity.Old);
    EXPECT_EQ(me.Porosity.DefaultValue, 0.7f);
    const tidra::Size3D& s = me.Size;
    for (int k = s.KLB; k <= s.KUB; ++k)
        for (int j = s.JLB; j <= s.JUB; ++j)
            for (int i = s.ILB; i <= s.IUB; ++i) {
                // Covered means inside the computed domain, so the land cell (2, 3) takes its old
                // value as well and only the cells around the domain stay null.
                const bool covered = old.Contains(i, j, k);
                EXPECT_EQ(me.Porosity.Field3D(i, j, k), covered ? old(i, j, k) : NullReal) << i << j << k;
            }
}

// A file of another grid, larger or smaller, stops before a value is taken,
// naming the file, the key that named it and both grids.
TEST_F(ModuleConsolidationFields, OldValuesThatDoNotFitOrDoNotExistStop) {
    WriteFile("consolidation.dat", "PO_OLD : 1\n");
    int stat = -1;
    // The first window has more rows than the run's grid of 2 x 3 x 4, the second fewer columns
    // and layers; each comes with its size as the message must print it.
    for (const auto& [window, held] : {std::pair{tidra::Size3D{1, 4, 1, 3, 1, 4}, "4 x 3 x 4"},
                                       std::pair{tidra::Size3D{1, 2, 1, 2, 1, 2}, "2 x 2 x 2"}}) {
        SCOPED_TRACE(held);
        tidra::Array3D<float> other(tidra::BoundsOf(window), 0.5f);
        tidra::test::WriteInitialFile<tidra::Array3DView<const float>>("other.hdf", "Porosity", "Field", other, window);
        Nomfich("CON_HDF : results.hdf\nCON_FIN : final.hdf\nCON_INI : other.hdf\n");
        Output().Clear();
        EXPECT_FATAL_REPORT(Start(Consolidation, &stat), "Read_Old_Properties_3D; ModuleConsolidation. ERR03.");
        EXPECT_EQ(Output().OutLines().at(0), " Initial file other.hdf, named by CON_INI, was written for another grid: "
                                             "its fields hold " + std::string(held) +
                                                 " values (I x J x K), this run's grid 2 x 3 x 4");
        // The stop has to leave the handle null, as the next grid and the missing file are tried
        // with the same variable.
        EXPECT_EQ(Consolidation, nullptr);
    }

    // A missing file stops in the HDF service.
    Nomfich("CON_HDF : results.hdf\nCON_FIN : final.hdf\nCON_INI : absent.hdf\n");
    EXPECT_STOP(Start(Consolidation, &stat), "Error opening HDF File absent.hdf");
    EXPECT_EQ(Consolidation, nullptr);
}

// ---------------------------------------------------------------------------
// The 2-D form, on a built instance.

class ModuleConsolidationFields2D : public ModuleConsolidationBoxes {
protected:
    tidra::Characteristic2D Field;
    HDF::HDFOutputHandle Results = nullptr;
    // The readers run where construction runs them: before the results file is open.
    void SetUp() override {
        ModuleConsolidationBoxes::SetUp();
        Build("");
        // Forgets the calls made up to here, so that the tests see only those of the 2-D reader.
        BOXFAKE::Calls().clear();
        // The results handle is kept aside because the instance still owns that file; TearDown
        // must put it back.
        Results = Me().ObjHDF;
        Me().ObjHDF = nullptr;
    }
    void TearDown() override {
        // The handle goes back before the base class kills the instance, so that the kill finds
        // the results file it opened. If the build failed there is no instance to give it to.
        if (Consolidation) Me().ObjHDF = Results;
        ModuleConsolidationBoxes::TearDown();
    }
    // Runs the 2-D reader with the keyword prefix FL and a default of 5. The data file is closed
    // only if the reader returns, so tests that expect a stop open and close it themselves.
    void Construct(const std::string& keywords) {
        OpenData(keywords);
        Construct_2D_Characteristics(Me(), Field, "Fluff", "FL", "Field", 5.0f);
        CloseData();
    }
    // The value of the computed cell (i, j), the null value on the frame.
    void ExpectField(const std::function<float(int, int)>& value) {
        // The loops take in the frame, and the land cell (2, 3) counts as computed: in this form
        // it gets a value like any other cell.
        for (int j = 0; j <= 4; ++j)
            for (int i = 0; i <= 3; ++i) {
                const bool computed = i >= 1 && i <= 2 && j >= 1 && j <= 3;
                EXPECT_EQ(Field.Field2D(i, j), computed ? value(i, j) : NullReal) << i << " " << j;
            }
    }
};

TEST_F(ModuleConsolidationFields2D, WithoutKeywordsTheComputedDomainHoldsTheDefault) {
    Construct("");
    EXPECT_EQ(Field.DefaultValue, 5.0f);
    EXPECT_FALSE(Field.Old);
    ExpectField([](int, int) { return 5.0f; });
}

TEST_F(ModuleConsolidationFields2D, ThePlainFileGivesRowsFastest) {
    // Two header lines come first and no block marks are used. Blank lines are passed over and
    // only the first number of a line counts, so "3, 9" gives 3.
    WriteFile("fluff.dat", "first header\nsecond header\n1\n2\n\n   \n3, 9\n4 9\n5\n6\n");
    Construct("FL_INITIALIZATION_METHOD : FILE\nFL_FILENAME : fluff.dat\n");
    // The row index runs fastest: (1, 1) and (2, 1) take 1 and 2, then (1, 2) takes 3, and the
    // last cell (2, 3) takes 6.
    ExpectField([](int i, int j) { return static_cast<float>((j - 1) * 2 + i); });
}

TEST_F(ModuleConsolidationFields2D, APlainFileThatEndsEarlyOrDoesNotReadStops) {
    const struct {
        const char* Text;
        int Line;
    } cases[] = {
        {"first header\n", 2},
        {"h\nh\n1\n2\n3\n4\n5\n", 8},
        {"h\nh\n1\n2\nthree\n4\n5\n6\n", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        WriteFile("fluff.dat", c.Text);
        OpenData("FL_INITIALIZATION_METHOD : FILE\nFL_FILENAME : fluff.dat\n");
        Output().Clear();
        // The reader is called directly, since a stop inside Construct would skip its CloseData
        // and leave the keyword file on the instance for the next round.
        EXPECT_FATAL_REPORT(Construct_2D_Characteristics(Me(), Field, "Fluff", "FL", "Field", 5.0f),
                            "Read_New_Properties_2D; ModuleConsolidation. ERR20.");
        EXPECT_THAT(Output().Out(), ::testing::StartsWith(std::string(" ") + kErrorLines + " " +
                                                          std::to_string(c.Line) +
                                                          "\n Reading the file = fluff.dat\n"));
        EXPECT_TRUE(platform::ConnectedUnits().empty() ||
                    !platform::IsFileOpen("fluff.dat"));  // the unit went back
        CloseData();
    }
}

TEST_F(ModuleConsolidationFields2D, RefusalsOfTheTwoDimensionalForm) {
    // LAYERS is a method of the 3-D form only and is refused here like an unknown word. The box
    // cases lack in turn the file, the values and one of the two values, each with its own code.
    const struct {
        const char* Keywords;
        const char* Reported;
    } cases[] = {
        {"FL_INITIALIZATION_METHOD : LAYERS\n", "Construct_2D_Characteristics;ModuleConsolidation. ERR04."},
        {"FL_DEFAULTVALUE : much\n", "Construct_2D_Characteristics;ModuleConsolidation. ERR01."},
        {"FL_INITIALIZATION_METHOD : FILE\nFL_FILENAME : nowhere.dat\n",
         "Read_New_Properties_2D; ModuleConsolidation. ERR18."},
        {"FL_INITIALIZATION_METHOD : BOXES\nFL_BOXESFIELD : 1 2\n",
         "Read_New_Properties_2D - Error dont have the file box - Module Consolidation - ERR02."},
        {"FL_INITIALIZATION_METHOD : BOXES\nFL_FILENAME : boxes.dat\n",
         "Read_New_Properties_2D; ModuleConsolidation. ERR08."},
        {"FL_INITIALIZATION_METHOD : BOXES\nFL_FILENAME : boxes.dat\nFL_BOXESFIELD : 1\n",
         "Read_New_Properties_2D; ModuleConsolidation. ERR06."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Keywords);
        OpenData(c.Keywords);
        EXPECT_FATAL_REPORT(Construct_2D_Characteristics(Me(), Field, "Fluff", "FL", "Field", 5.0f), c.Reported);
        EXPECT_TRUE(BOXFAKE::Live().empty());
        CloseData();
    }
}

TEST_F(ModuleConsolidationFields2D, BoxesGiveEveryCellItsBoxsValueOrTheDefault) {
    // No check of an open box file in this form.
    WriteFile("boxes.dat", "boxes\n");
    ASSERT_TRUE(platform::OpenUnit(40, "boxes.dat", platform::FileStatus::Old, platform::FileAction::Read));
    Construct("FL_INITIALIZATION_METHOD : BOXES\nFL_FILENAME : boxes.dat\nFL_BOXESFIELD : 7 8\n");
    platform::CloseUnit(40);
    // Row 1 lies in box 1 and takes 7, (2, 1) in box 2 takes 8. Box 0 at (2, 2) and the cell in no
    // box at (2, 3) both take the default of 5, whereas the 3-D form leaves such a land cell null.
    ExpectField([](int i, int j) { return i == 1 ? 7.0f : j == 1 ? 8.0f : 5.0f; });  // land (2, 3) too
    // The same order of calls as in the 3-D form, but with the 2-D array fetched and handed back.
    EXPECT_EQ(BOXFAKE::CallNames(), (std::vector<std::string>{"StartBoxDif", "GetBoxes2D", "GetNumberOfBoxes",
                                                              "UngetBoxDif2D", "KillBoxDif"}));
    EXPECT_TRUE(BOXFAKE::Live().empty());
}

TEST_F(ModuleConsolidationFields2D, OldValuesComeFromTheInitialFile) {
    tidra::Array2D<float> old(tidra::Bounds<2>{{1, 1}, {2, 3}}, 0.0f);
    // Each cell holds its own indices, 23 at (2, 3) for example, and no value equals the default
    // of 5.
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 2; ++i) old(i, j) = 10.0f * i + j;
    // The property and group names must be those that Construct passes to the reader; a 2-D field
    // is written with a single layer, 1 to 1.
    tidra::test::WriteInitialFile<tidra::Array2DView<const float>>("fluff.hdf", "Fluff", "Field", old, {1, 2, 1, 3, 1, 1});
    // Set on the instance directly, because the fixture's file list names no initial file and the
    // instance is already built.
    Me().InitialFile = "fluff.hdf";
    Construct("FL_OLD : 1\n");
    EXPECT_TRUE(Field.Old);
    ExpectField([](int i, int j) { return 10.0f * i + j; });
}

}  // namespace
