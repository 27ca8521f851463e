// The initial field of a property: uniform values, boxes, concentration files
// and layers, the repair of a field that disagrees with the water cells, and
// the previous run's final state.
#include "WaterPropertiesBlockFixtures.h"

#include "foundation/EnterDataErrors.h"
#include "hdf/HDFOutput.h"
#include "platform/FileUnits.h"

#include <cstdlib>
#include <filesystem>

#include <gmock/gmock.h>

// Builds properties from the text of data files and checks the initial fields that come out,
// against the water cells of the fixture's small grid. Most tests write their input files, pass a
// property block to Temperature or Read, and then compare the field with ExpectWater, or expect a
// stop with its text, its context and the printed output. After a read, finished or stopped,
// several tests also check that the borrowed maps, the second data file and the box object are
// gone. The last tests write a final-state file with WriteFinalState and continue from it.
inline namespace TIDRA_FILE_ID {

using namespace ModuleWaterProperties;
using namespace tidra;
using namespace tidra::test;

// The bits of the float nearest to -9.9E+15, the value of NullReal. Comparing bits demands that
// very value, where a comparison by size would need a tolerance at this magnitude.
constexpr std::uint32_t NullBits = 0xDA0CAFFDu;

class ModuleWaterPropertiesValues : public PropertyBlocksTest {
protected:
    // Clears box objects and a second data file that a test may leave behind when a read breaks
    // off, while W still exists; the base goes last.
    void TearDown() override {
        for (ModuleBoxDif::BoxDifHandle b : ModuleBoxDif::fake::Live()) ModuleBoxDif::fake::Destroy(b);
        if (W->ObjEnterData2) ModuleEnterData::KillEnterData(W->ObjEnterData2);
        PropertyBlocksTest::TearDown();
    }
    // A data file of one temperature block with the lines given.
    const WaterProperty& Temperature(const std::string& lines) {
        Read(PropertyBlock("NAME : temperature\nUNITS : C\nADVECTION_DIFFUSION : 0\n" + lines));
        return *W->FirstProperty;
    }
    // The work-domain value of each cell, water or not, i outermost, k innermost.
    std::vector<float> WorkValues(const Array3D<float>& c) const {
        std::vector<float> v;
        const Size3D& w = W->WorkSize;
        for (int i = w.ILB; i <= w.IUB; ++i)
            for (int j = w.JLB; j <= w.JUB; ++j)
                for (int k = w.KLB; k <= w.KUB; ++k) v.push_back(c(i, j, k));
        return v;
    }
    // Each work cell: its value when water, NullReal when land.
    template <class F>
    void ExpectWater(const Array3D<float>& c, F value) {
        const Size3D& w = W->WorkSize;
        for (int i = w.ILB; i <= w.IUB; ++i)
            for (int j = w.JLB; j <= w.JUB; ++j)
                for (int k = w.KLB; k <= w.KUB; ++k) {
                    if (Water(i, j, k)) {
                        EXPECT_EQ(c(i, j, k), value(i, j, k)) << i << " " << j << " " << k;
                    } else {
                        EXPECT_EQ(Bits(c(i, j, k)), NullBits) << i << " " << j << " " << k;
                    }
                }
    }
};

TEST_F(ModuleWaterPropertiesValues, WithoutValueKeywordsEachPropertyTakesItsDefault) {
    // Temperature and salinity name no value and fall back on defaults of their own, 11 and 35.
    // Oxygen names a method but no value and gets 0, and nitrate shows DEFAULTVALUE taking over.
    Read(PropertyBlock("NAME : temperature\nUNITS : C\n") + PropertyBlock("NAME : salinity\nUNITS : psu\n") +
         PropertyBlock("NAME : oxygen\nUNITS : mg/l\nINITIALIZATION_METHOD : CONSTANT\n") +
         PropertyBlock("NAME : nitrate\nUNITS : mg/l\nDEFAULTVALUE : 2\n"));
    const auto list = Properties();
    ASSERT_EQ(list.size(), 4u);
    const float expected[] = {11.0f, 35.0f, 0.0f, 2.0f};
    for (std::size_t n = 0; n < 4; ++n) {
        const WaterProperty& p = *list[n];
        ExpectWater(p.Concentration, [&](int, int, int) { return expected[n]; });
        EXPECT_FALSE(p.Old);
        EXPECT_FALSE(p.MinValueOn);
        // Without MIN_VALUE the limit holds the null value, so MinValueOn has to be asked before
        // the limit is used.
        EXPECT_EQ(Bits(p.MinValue), NullBits);
        EXPECT_EQ(p.Concentration2D.GetBounds(),
                  BoundsOf(Size2D{W->Size.ILB, W->Size.IUB, W->Size.JLB, W->Size.JUB}));
        const Size3D& s = W->Size;
        // The boundary field is compared over the full width, ring included, but over the work
        // layers alone. Bits are compared because land cells hold the null value in both fields.
        for (int k = W->WorkSize.KLB; k <= W->WorkSize.KUB; ++k)
            for (int j = s.JLB; j <= s.JUB; ++j)
                for (int i = s.ILB; i <= s.IUB; ++i)
                    EXPECT_EQ(Bits(p.BoundaryConcentration(i, j, k)), Bits(p.Concentration(i, j, k)));
    }
    EXPECT_EQ(list[1]->DefaultBoundary, 35.0f);
    // The box object and the second data file serve a read that needs them, and the map arrays are
    // borrowed for its duration; none of them may stay on the instance afterwards.
    EXPECT_EQ(W->ObjBoxDif, nullptr);
    EXPECT_EQ(W->ObjEnterData2, nullptr);
    EXPECT_TRUE(W->WaterPoints3D.IsNull());
    EXPECT_TRUE(W->BoundaryPoints2D.IsNull());
}

TEST_F(ModuleWaterPropertiesValues, RingTakesTheEdgeValuesAndCornersKeepTheirs) {
    WriteFile("field.dat", [] {
        std::string t = "<ConcentrationBegin>\n";
        // The digits of a value tell its cell: 100 i + 10 j + k gives 432 for (4, 3, 2), so a
        // mistaken loop order shows at once. The last index runs fastest.
        for (int i = 1; i <= 4; ++i)
            for (int j = 1; j <= 3; ++j)
                for (int k = 1; k <= 3; ++k) t += std::to_string(100 * i + 10 * j + k) + "\n";
        return t + "<ConcentrationEnd>\n";
    }());
    // The limit of 1 lies below the smallest value of the file, 111, so it is stored without
    // touching the field.
    const WaterProperty& p = Temperature("INITIALIZATION_METHOD : FILE\nFILENAME : field.dat\nMIN_VALUE : 1\n");
    EXPECT_TRUE(p.MinValueOn);
    EXPECT_EQ(p.MinValue, 1.0f);
    ExpectWater(p.Concentration, [](int i, int j, int k) { return 100.0f * i + 10.0f * j + k; });
    const Size3D& s = W->Size;
    const Array3D<float>& c = p.Concentration;
    // (1, 1, 3) and (4, 3, 3) are water; (2, 3, 3) is land.
    EXPECT_EQ(c(1, s.JLB, 3), 113.0f);
    EXPECT_EQ(c(s.ILB, 1, 3), 113.0f);
    EXPECT_EQ(c(4, s.JUB, 3), 433.0f);
    EXPECT_EQ(c(s.IUB, 3, 3), 433.0f);
    // The copy does not ask whether its source is water: a ring cell beside land gets the null
    // value.
    EXPECT_EQ(Bits(c(2, s.JUB, 3)), NullBits);
    // The corner columns keep the value of the prefill: the default at water, else NullReal.
    for (int k = 1; k <= 3; ++k) {
        // A corner has no work cell next to it along a row or a column, so neither copy reaches
        // it.
        EXPECT_EQ(Bits(c(s.ILB, s.JLB, k)), Bits(Water(s.ILB, s.JLB, k) ? 11.0f : NullReal));
        EXPECT_EQ(Bits(c(s.IUB, s.JUB, k)), Bits(Water(s.IUB, s.JUB, k) ? 11.0f : NullReal));
    }
}

TEST_F(ModuleWaterPropertiesValues, ExteriorBoundaryTakesDefaultBoundary) {
    // DEFAULTVALUE is 20 while the boundary is expected at 11, the default of temperature: with
    // EXTERIOR the boundary points take DefaultBoundary, which DEFAULTVALUE does not change. Two
    // different numbers are needed to tell the sources apart.
    const WaterProperty& p = Temperature("DEFAULTVALUE : 20\nBOUNDARY_INITIALIZATION : EXTERIOR\n");
    ModuleHorizontalMap::MapView boundary;
    ModuleHorizontalMap::GetBoundaryPoints2D(W->ObjHorizontalMap, boundary);
    const Size3D& s = W->Size;
    int points = 0;
    for (int k = 1; k <= 3; ++k)
        for (int j = s.JLB; j <= s.JUB; ++j)
            for (int i = s.ILB; i <= s.IUB; ++i) {
                // Points that are not on the boundary repeat the concentration of their own cell,
                // as with the interior method.
                const float expected = boundary(i, j) == 1 ? 11.0f : p.Concentration(i, j, k);
                points += boundary(i, j) == 1;
                EXPECT_EQ(Bits(p.BoundaryConcentration(i, j, k)), Bits(expected));
            }
    // Guards against a grid without boundary points, on which the loop would pass without having
    // tested the exterior value.
    EXPECT_GT(points, 0);
    ModuleHorizontalMap::UngetHorizontalMap(W->ObjHorizontalMap, boundary);
}

TEST_F(ModuleWaterPropertiesValues, ExteriorMisspeltStops) {
    EXPECT_STOP(Temperature("BOUNDARY_INITIALIZATION : OUTSIDE\n"),
                "Subroutine Construct_PropertyValues; Module ModuleWaterProperties. ERR09.");
    EXPECT_EQ(Output().Out(), "\n The boundary initialization methods can only be two: \n     INTERIOR OR EXTERIOR\n");
    // The water map was borrowed before the keyword was refused, and the stop must still give it
    // back.
    EXPECT_TRUE(W->WaterPoints3D.IsNull());
}

// A method of no name would leave the default everywhere: it stops, naming
// the keyword, its value and the methods.
TEST_F(ModuleWaterPropertiesValues, InitializationMethodOfNoNameStops) {
    // Names are matched as written: small letters are refused, and so is a longer word that begins
    // with an accepted one.
    for (const char* method : {"constant", "FILES"}) {
        try {
            // A plain try is used here because the test reads both the text and the context of the
            // stop. The failure on the next line is reached when nothing is thrown.
            Temperature("INITIALIZATION_METHOD : " + std::string(method) + "\n");
            ADD_FAILURE() << method << " did not stop";
        } catch (const StopError& stop) {
            EXPECT_EQ(stop.Text(), "Subroutine Construct_PropertyValues; Module ModuleWaterProperties. ERR07.");
            EXPECT_NE(stop.Context().find("Value of INITIALIZATION_METHOD of property temperature refused: " +
                                          std::string(method) + " (accepted: CONSTANT, BOXES, FILE, LAYERS)"),
                      std::string::npos)
                << stop.Context();
        }
    }
}

// A value below 0 marks a cell without data: a uniform one would leave every
// cell without a value to take, and stops where it is read, naming it.
TEST_F(ModuleWaterPropertiesValues, NegativeUniformDefaultStopsWhereRead) {
    try {
        Temperature("DEFAULTVALUE : -1\n");
        ADD_FAILURE() << "no stop";
    } catch (const StopError& stop) {
        EXPECT_EQ(stop.Text(), "Subroutine Construct_PropertyValues; Module ModuleWaterProperties. ERR07a.");
        EXPECT_NE(stop.Context().find("Value of DEFAULTVALUE of property temperature refused: -1 (a value of 0 or "
                                      "more is needed: below 0 marks a cell without data)"),
                  std::string::npos)
            << stop.Context();
    }
    // The value is refused before the field is checked against the water cells: no repair is
    // reported and no new file is written.
    EXPECT_EQ(Output().Out(), "");
    EXPECT_FALSE(std::filesystem::exists("temperature.new"));
}

// A value below 0 in any form of the field stops where it is read, naming the
// value and why (below 0 marks a cell without data), before any repair; a
// field of a value a cell that leaves a water cell nothing to take names the
// cell's line. Values of 0 and more, with tabs, CR LF and a remark after a
// number, are taken.
TEST_F(ModuleWaterPropertiesValues, FieldValuesBelowZeroStopNamingTheValue) {
    const std::string why = "a value of 0 or more is needed: below 0 marks a cell without data";
    ModuleBoxDif::fake::Script& script = ModuleBoxDif::fake::Scripted();
    script.NumberOfBoxes3D = 2;
    script.Boxes3D.Allocate(BoundsOf(W->Size), 0);
    // Rows up to 2 belong to box 1 and the others to box 2, ring included, so at first no cell is
    // left to DEFAULTVALUE.
    for (int k = W->Size.KLB; k <= W->Size.KUB; ++k)
        for (int j = W->Size.JLB; j <= W->Size.JUB; ++j)
            for (int i = W->Size.ILB; i <= W->Size.IUB; ++i) script.Boxes3D(i, j, k) = i <= 2 ? 1 : 2;
    WriteFile("boxes.dat", "boxes\n");
    WriteFile("profile.dat", "<ConcentrationBegin>\n7\n-1.8 ! ice\n9\n<ConcentrationEnd>\n");
    std::string cold = "<ConcentrationBegin>\n";
    // 36 values, one for each of the 4 * 3 * 3 work cells, and no cell with a value that a
    // neighbour could take.
    for (int n = 0; n < 36; ++n) cold += "-1.8\n";
    WriteFile("cold.dat", cold + "<ConcentrationEnd>\n");
    const struct {
        std::string Lines, Text, Context;
    } cases[] = {
        {"INITIALIZATION_METHOD : LAYERS\nLAYERSCONCENTRATION : 5 -1.8 6\n",
         "Subroutine Read_New_Concentration; Module ModuleWaterProperties. ERR20a.",
         "Value of LAYERSCONCENTRATION of property temperature refused: 5 -1.8 6 (layer 2 is given -1.8; " + why + ")"},
        {"INITIALIZATION_METHOD : FILE\nFILENAME : profile.dat\nONE_VERTICAL_PROFILE : 1\n",
         "Subroutine Read_New_Concentration; Module ModuleWaterProperties. ERR17e.",
         "Line 3 refused: -1.8 (layer 2 of a vertical profile; " + why + "), in "},
        {"INITIALIZATION_METHOD : BOXES\nFILENAME : boxes.dat\nBOXESCONCENTRATION : 1 -2\n",
         "Subroutine Read_New_Concentration; Module ModuleWaterProperties. ERR08a.",
         "Value of BOXESCONCENTRATION of property temperature refused: 1 -2 (box 2 is given -2; " + why + ")"},
        {"INITIALIZATION_METHOD : FILE\nFILENAME : cold.dat\n", "CheckFieldConsistence - WaterProperties - ERR05",
         "Line 2 refused: -1.8 (the value of water cell 1 1 1; " + why +
             ", and no water above it or beside it holds one to take), in "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Lines);
        try {
            Temperature(c.Lines);
            ADD_FAILURE() << "no stop";
        } catch (const StopError& stop) {
            EXPECT_EQ(stop.Text(), c.Text);
            EXPECT_THAT(stop.Context(), testing::HasSubstr(c.Context));
        }
        // A stop must leave no repaired file, no open second data file and no box object.
        EXPECT_FALSE(std::filesystem::exists("temperature.new"));
        EXPECT_EQ(W->ObjEnterData2, nullptr);
        EXPECT_TRUE(ModuleBoxDif::fake::Live().empty());
    }
    // The water cells of no box take DEFAULTVALUE.
    script.Boxes3D(1, 1, 1) = 0;
    try {
        Temperature("DEFAULTVALUE : -1\nINITIALIZATION_METHOD : BOXES\nFILENAME : boxes.dat\nBOXESCONCENTRATION : 1 2\n");
        ADD_FAILURE() << "no stop";
    } catch (const StopError& stop) {
        EXPECT_EQ(stop.Text(), "Subroutine Read_New_Concentration; Module ModuleWaterProperties. ERR09a.");
        EXPECT_THAT(stop.Context(), testing::HasSubstr("Value of DEFAULTVALUE of property temperature refused: -1 (the "
                                                       "value of the water cells in no box of boxes.dat, as cell 1 1 1; " +
                                                       why + ")"));
    }

    // Right fields: 0 and more, tabs, CR LF, a remark after one number.
    Output().Clear();
    // The 0 of layer 2 is the lowest value accepted, and is followed by a tab and a remark.
    WriteFile("profile.dat", "<ConcentrationBegin>\r\n7\r\n0\t! at the freezing point\r\n9\r\n<ConcentrationEnd>\r\n");
    Read(PropertyBlock("NAME : temperature\nUNITS : C\nINITIALIZATION_METHOD : FILE\nFILENAME : profile.dat\n"
                       "ONE_VERTICAL_PROFILE : 1\n") +
         PropertyBlock("NAME : salinity\nUNITS : psu\nINITIALIZATION_METHOD : LAYERS\r\nLAYERSCONCENTRATION :\t0\t1.5\t2\r\n") +
         PropertyBlock("NAME : oxygen\nUNITS : mg/l\nDEFAULTVALUE : 0 ! none\nINITIALIZATION_METHOD : BOXES\n"
                       "FILENAME : boxes.dat\nBOXESCONCENTRATION : 0 3\n"));
    const auto list = Properties();
    ASSERT_EQ(list.size(), 3u);
    const float profile[] = {7.0f, 0.0f, 9.0f}, layers[] = {0.0f, 1.5f, 2.0f};
    ExpectWater(list[0]->Concentration, [&](int, int, int k) { return profile[k - 1]; });
    ExpectWater(list[1]->Concentration, [&](int, int, int k) { return layers[k - 1]; });
    // Cell (1, 1, 1) is still in no box and takes DEFAULTVALUE, which is 0 just like the value of
    // box 1, so one formula covers both.
    ExpectWater(list[2]->Concentration, [](int i, int, int) { return i <= 2 ? 0.0f : 3.0f; });
    EXPECT_EQ(Output().Out(), "");
}

TEST_F(ModuleWaterPropertiesValues, Boxes) {
    ModuleBoxDif::fake::Script& script = ModuleBoxDif::fake::Scripted();
    script.NumberOfBoxes3D = 3;
    script.Boxes3D.Allocate(BoundsOf(W->Size), 0);
    const Size3D& s = W->Size;
    // Row 1 gets box 0, row 2 box 1 and row 3 box 2, while row 4 gets a number that no box has.
    // Box 3 exists without a cell, yet its value must be given.
    for (int k = s.KLB; k <= s.KUB; ++k)
        for (int j = s.JLB; j <= s.JUB; ++j)
            for (int i = s.ILB; i <= s.IUB; ++i) script.Boxes3D(i, j, k) = i == 4 ? -999999 : i - 1;
    WriteFile("boxes.dat", "boxes\n");
    const WaterProperty& p =
        Temperature("DEFAULTVALUE : 5\nINITIALIZATION_METHOD : BOXES\nFILENAME : boxes.dat\nBOXESCONCENTRATION : 1 2 3\n");
    // Rows 1 and 4 lie in no box and keep the default of 5. Rows 2 and 3 take the first and second
    // box values, 1 and 2, which equal i - 1.
    ExpectWater(p.Concentration, [](int i, int, int) { return i == 1 || i == 4 ? 5.0f : static_cast<float>(i - 1); });
    EXPECT_EQ(W->ObjBoxDif, nullptr);
    EXPECT_TRUE(ModuleBoxDif::fake::Live().empty());
    // The first call recorded is the one that opened the boxes; it names the box file and asks for
    // no output file.
    const auto& start = ModuleBoxDif::fake::Calls().front();
    EXPECT_EQ(start.Hmin, 0.0f);
    EXPECT_EQ(start.BoxFileName, "boxes.dat");
    EXPECT_FALSE(start.OutputFileName);

    Output().Clear();
    // Two values for three boxes: the count has to agree exactly, and the box object opened to
    // learn that count is released in spite of the stop.
    EXPECT_STOP(Temperature("INITIALIZATION_METHOD : BOXES\nFILENAME : boxes.dat\nBOXESCONCENTRATION : 1 2\n"),
                "Subroutine Read_New_Concentration; Module ModuleWaterProperties. ERR07.");
    EXPECT_EQ(Output().Out(), "\n Error calling GetData.  \n Number of box values is incorrect:\n"
                              "     BoxesNumber = 3\n     BoxesData   = 2\n");
    EXPECT_EQ(W->ObjBoxDif, nullptr);
    EXPECT_TRUE(ModuleBoxDif::fake::Live().empty());
}

TEST_F(ModuleWaterPropertiesValues, ReadNewConcentrationStops) {
    WriteFile("short.dat", "<ConcentrationBegin>\n1\n2\n<ConcentrationEnd>\n");
    std::string values = "<ConcentrationBegin>\n";
    // 500 values for 36 work cells; this file is for the warning at the end of the test and not
    // for a stop.
    for (int n = 0; n < 500; ++n) values += "1\n";
    WriteFile("long.dat", values + "<ConcentrationEnd>\n");
    // Numbers without the marks around them: the file opens, but the block of values is not found.
    WriteFile("none.dat", "1\n2\n");
    // Unit 90 holds this file open through the table below, which makes the box read stop when it
    // wants the same file.
    ASSERT_TRUE(platform::OpenUnit(90, "open.dat", platform::FileStatus::Unknown, platform::FileAction::Write));
    // The texts are compared letter by letter, with their differing module names and the small
    // "module" of ERR22. UPWARDS_DOWNWARDS : 2 is refused together with a profile but taken for a
    // value per cell, while 3 is refused in itself.
    const struct {
        const char* Lines;
        const char* Text;
        const char* Out;
    } cases[] = {
        {"INITIALIZATION_METHOD : BOXES\n", "Error dont have the file box - Module WaterProperties. ERR01", ""},
        {"INITIALIZATION_METHOD : BOXES\nFILENAME : open.dat\n",
         "Subroutine Read_New_Concentration; Module WaterProperties. ERR03",
         "\n BoxFileName = open.dat"},
        {"INITIALIZATION_METHOD : FILE\nFILENAME : short.dat\nONE_VERTICAL_PROFILE : 1\n",
         "Subroutine Read_New_Concentration; Module ModuleWaterProperties. ERR17.",
         " The model stop at line = 4\n Reading the file = short.dat"},
        {"INITIALIZATION_METHOD : FILE\nFILENAME : short.dat\nONE_VERTICAL_PROFILE : 1\nUPWARDS_DOWNWARDS : 2\n",
         "Subroutine Read_New_Concentration; Module ModuleWaterProperties. ERR17c.", ""},
        {"INITIALIZATION_METHOD : FILE\nFILENAME : short.dat\nUPWARDS_DOWNWARDS : 3\n",
         "Subroutine Read_New_Concentration; Module ModuleWaterProperties. ERR17a.", ""},
        {"INITIALIZATION_METHOD : FILE\nFILENAME : none.dat\n",
         "Subroutine Read_New_Concentration; Module ModuleWaterProperties. ERR16.",
         "\n Error reading file: none.dat"},
        {"INITIALIZATION_METHOD : FILE\nFILENAME : missing.dat\n",
         "Subroutine Read_New_Concentration; Module ModuleWaterProperties. ERR14.", ""},
        {"INITIALIZATION_METHOD : LAYERS\nLAYERSCONCENTRATION : 1 2\n",
         "Subroutine Read_New_Concentration; Module ModuleWaterProperties. ERR20.", ""},
        {"INITIALIZATION_METHOD : LAYERS\n", "Subroutine Read_New_Concentration; module ModuleWaterProperties. ERR22.",
         "\n Error reading layers concentration.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Lines);
        Output().Clear();
        EXPECT_STOP(Temperature(c.Lines), c.Text);
        // An empty Out matches whatever was printed, so those rows make no claim about the output.
        EXPECT_THAT(Output().Out(), testing::StartsWith(c.Out));
        EXPECT_EQ(W->ObjEnterData2, nullptr);
        EXPECT_TRUE(W->WaterPoints3D.IsNull());
    }
    platform::CloseUnit(90);

    // Values after those the cells need are not read: one warning says so.
    const int warnings = ModuleEnterData::WarningCount();
    const WaterProperty& p = Temperature("INITIALIZATION_METHOD : FILE\nFILENAME : long.dat\n");
    EXPECT_EQ(ModuleEnterData::WarningCount(), warnings + 1);
    EXPECT_EQ(p.Concentration(W->WorkSize.ILB, W->WorkSize.JLB, W->WorkSize.KUB), 1.0f);
}

TEST_F(ModuleWaterPropertiesValues, FileDownwardsProfilesAndLayers) {
    // Downwards: the lines of a column run from the top layer.
    std::string t = "<ConcentrationBegin>\n";
    // One number is taken from each line, so the word behind it does no harm.
    for (int n = 1; n <= 36; ++n) t += std::to_string(n) + " ignored\n";
    WriteFile("down.dat", t + "<ConcentrationEnd>\n");
    WriteFile("profile.dat", "<ConcentrationBegin>\n7\n8\n9\n<ConcentrationEnd>\n");
    // ONE_VERTICAL_PROFILE : 0 reads a profile all the same, and says so.
    const int warnings = ModuleEnterData::WarningCount();
    // Three ways of filling a field in one read: a value per cell from the top down, a profile,
    // and layers given in the data file.
    Read(PropertyBlock("NAME : temperature\nUNITS : C\nINITIALIZATION_METHOD : FILE\nFILENAME : down.dat\n"
                       "UPWARDS_DOWNWARDS : 2\n") +
         PropertyBlock("NAME : salinity\nUNITS : psu\nINITIALIZATION_METHOD : FILE\nFILENAME : profile.dat\n"
                       "ONE_VERTICAL_PROFILE : 0\n") +
         PropertyBlock("NAME : oxygen\nUNITS : mg/l\nINITIALIZATION_METHOD : LAYERS\nLAYERSCONCENTRATION : 4 5 6\n"));
    const auto list = Properties();
    ASSERT_EQ(list.size(), 3u);
    // The place of the column is as for an upward file, but the layers are turned round: line
    // values 1, 2 and 3 go to layers 3, 2 and 1 of column (1, 1), and 36 ends at (4, 3, 1).
    ExpectWater(list[0]->Concentration,
                [](int i, int j, int k) { return static_cast<float>(((i - 1) * 3 + (j - 1)) * 3 + (4 - k)); });
    // A profile runs from the bottom: 7, 8 and 9 for layers 1 to 3. The layers of oxygen, 4, 5 and
    // 6, do the same.
    ExpectWater(list[1]->Concentration, [](int, int, int k) { return 6.0f + k; });
    ExpectWater(list[2]->Concentration, [](int, int, int k) { return 3.0f + k; });
    EXPECT_EQ(ModuleEnterData::WarningCount(), warnings + 1);
    EXPECT_THAT(Output().Out(), testing::HasSubstr("ONE_VERTICAL_PROFILE : 0 in a property block of "));
    EXPECT_THAT(Output().Out(), testing::HasSubstr(": the file profile.dat is read as one vertical profile all the "
                                                   "same (the keyword switches it on whatever its value); leave the "
                                                   "line out to read a value for every cell"));
}

TEST_F(ModuleWaterPropertiesValues, RepairWritesTheNewFileThatASecondRunPasses) {
    // A field for a shallower bathymetry: the lowest layer negative where it is water.
    std::string t = "<ConcentrationBegin>\n";
    // Layer 1 is negative in every column, on land too, but the report counts the water cells
    // alone, 8 of the 12. The other layers hold a tenth of 100 i + 10 j + k, such as 11.2 at (1,
    // 1, 2).
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 3; ++j)
            for (int k = 1; k <= 3; ++k)
                t += (k == 1 ? std::string("-9.9e15") : std::to_string(0.1 * (100 * i + 10 * j + k))) + "\n";
    WriteFile("old.dat", t + "<ConcentrationEnd>\n");
    // The repair ends the run on purpose: the changed field goes into a new file, and the user has
    // to start again with it.
    EXPECT_FATAL_REPORT(Temperature("INITIALIZATION_METHOD : FILE\nFILENAME : old.dat\n"),
                        "CheckFieldConsistence - WaterProperties - ERR04");
    EXPECT_THAT(Output().Out(),
                testing::HasSubstr(" 8 water cells of temperature held a value below 0, which marks a cell without "
                                   "data (the first, cell 1 1 1, line 2 of old.dat: -9.9E+15); each took the first "
                                   "value of 0 or more above it or the mean of its water neighbours\n Was built a new "
                                   "concentration file more consistent with bathymetry for the property temperature\n"
                                   " Run again with this new file temperature.new\n"));
    const std::vector<std::string> lines = ReadLines("temperature.new");
    // 36 values between the two marks. With the opening mark as entry 0, cell (1, 1, 1) is entry
    // 1, the layer above it entry 2, and (2, 3, 1) entry 16.
    ASSERT_EQ(lines.size(), 38u);
    EXPECT_EQ(lines.front(), " <ConcentrationBegin>");
    EXPECT_EQ(lines.back(), " <ConcentrationEnd>");
    // (1, 1, 1) took the value above it; (2, 3, 1) is land.
    EXPECT_EQ(std::strtof(lines[1].c_str(), nullptr), std::strtof(lines[2].c_str(), nullptr));
    // Nine significant digits are enough to bring a float back bit for bit, so the second run
    // starts from the very values that the repair produced.
    EXPECT_EQ(Bits(std::strtof(lines[2].c_str(), nullptr)), Bits(11.2f));
    EXPECT_EQ(Bits(std::strtof(lines[16].c_str(), nullptr)), NullBits);
    EXPECT_EQ(lines[2], "  0.111999998E+02");
    EXPECT_EQ(lines[16], " -0.989999948E+16");

    Output().Clear();
    // The file must be accepted as it stands: the null values left in it are on land, where the
    // check does not object, and nothing is printed.
    const WaterProperty& p = Temperature("INITIALIZATION_METHOD : FILE\nFILENAME : temperature.new\n");
    const std::vector<float> second = WorkValues(p.Concentration);
    ASSERT_EQ(second.size(), 36u);
    for (std::size_t n = 0; n < second.size(); ++n)
        EXPECT_EQ(Bits(second[n]), Bits(std::strtof(lines[n + 1].c_str(), nullptr))) << n;
    EXPECT_EQ(Output().Out(), "");
}

TEST_F(ModuleWaterPropertiesValues, RepairTakesTheMeanOfRepairedNeighbours) {
    // The check is called directly on a property made by hand, so the test must do what the
    // reading would have done: pad the name, allocate the field and borrow the water map, which it
    // returns afterwards.
    WaterProperty p;
    p.ID.Name = CutPad("temperature", 128);
    p.Concentration.Allocate(BoundsOf(W->Size), -1.0f);
    ModuleMap::GetWaterPoints3D(W->ObjMap, W->WaterPoints3D);
    // Column (1, 1) negative; (1, 2) and (2, 1) hold 2 and 4 in every layer.
    for (int k = 1; k <= 3; ++k) {
        for (int j = 1; j <= 3; ++j)
            for (int i = 1; i <= 4; ++i) p.Concentration(i, j, k) = 1.0f;
        // Set after the loops over i and j, which would otherwise write 1 over these three
        // columns.
        p.Concentration(1, 1, k) = -1.0f;
        p.Concentration(2, 1, k) = 4.0f;
        p.Concentration(1, 2, k) = 2.0f;
    }
    p.Concentration(1, 3, 3) = 0.0f;  // accepted as it is
    EXPECT_FATAL_REPORT(CheckFieldConsistence(W, p), "CheckFieldConsistence - WaterProperties - ERR04");
    ModuleMap::UngetMap3D(W->ObjMap, W->WaterPoints3D);
    // The whole column is negative, so there is no value above to take and the neighbours decide:
    // (2 + 4) / 2 = 3. The ring cells beside it hold -1 and do not enter the mean.
    EXPECT_EQ(p.Concentration(1, 1, 1), 3.0f);
    EXPECT_EQ(p.Concentration(1, 1, 3), 3.0f);
    EXPECT_EQ(p.Concentration(1, 3, 3), 0.0f);
}

// A final-state file of the temperature: "Field" 1000 i + 100 j + k and
// "Boundary" its negative, over Size.
void WriteFinalState(const Size3D& s, bool withBoundary) {
    namespace Out = ModuleHDFOutput;
    int create = 0;
    // Asks for the access code for creating a file; the two codes that are not wanted are passed
    // as null.
    Out::GetHDFFileAccess(nullptr, nullptr, &create);
    Out::HDFOutputObject* h = nullptr;
    Out::HDFOpenFile(h, h, "final.hdf", create);
    Array3D<float> field(BoundsOf(s), 0.0f);
    for (int k = s.KLB; k <= s.KUB; ++k)
        for (int j = s.JLB; j <= s.JUB; ++j)
            for (int i = s.ILB; i <= s.IUB; ++i) field(i, j, k) = 1000.0f * i + 100.0f * j + k + 0.1f;
    // Group, data set and index ranges stay in force until they are changed, and have to be set
    // before the write.
    Out::SetHDFOutputParameters(h, {.VGroupName = "temperature", .DataSetName = "Field", .ILB = s.ILB, .IUB = s.IUB,
                                    .JLB = s.JLB, .JUB = s.JUB, .KLB = s.KLB, .KUB = s.KUB});
    Out::HDFWriteScalar3D(h, field);
    if (withBoundary) {
        // The field is turned negative in place, which is possible because the first data set is
        // already written. For the second one the name is all that changes.
        for (float& v : field) v = -v;
        Out::SetHDFDataSetName(h, "Boundary");
        Out::HDFWriteScalar3D(h, field);
    }
    // Closed before the test starts its read, so that the data are on disk by then.
    Out::HDFCloseFile(h);
}

TEST_F(ModuleWaterPropertiesValues, ContinuationReadsTheFinalState) {
    WriteFinalState(W->Size, true);
    W->InitialFile = "final.hdf";
    // FILE without a FILENAME shows that a continuation does not look at the method. MIN_VALUE
    // still counts.
    const WaterProperty& p = Temperature("OLD : 1\nINITIALIZATION_METHOD : FILE\nMIN_VALUE : 0\n");
    EXPECT_TRUE(p.Old);
    EXPECT_TRUE(p.MinValueOn);
    const Size3D& s = W->Size;
    for (int k = s.KLB; k <= s.KUB; ++k)
        for (int j = s.JLB; j <= s.JUB; ++j)
            for (int i = s.ILB; i <= s.IUB; ++i) {
                // The same expression as in the writer, so that the rounding agrees to the last
                // bit. Ring and land cells are compared too: the saved state is taken as it is,
                // and the negative boundary values are not repaired.
                const float v = 1000.0f * i + 100.0f * j + k + 0.1f;
                EXPECT_EQ(Bits(p.Concentration(i, j, k)), Bits(v));
                EXPECT_EQ(Bits(p.BoundaryConcentration(i, j, k)), Bits(-v));
            }
    const std::string log = ReadFile(ModuleEnterData::UsedKeywordLogName());
    EXPECT_THAT(log, testing::HasSubstr("MIN_VALUE"));
    // The keyword stands in the block, yet it must not be logged as used, because the old state
    // replaces the initial field.
    EXPECT_THAT(log, testing::Not(testing::HasSubstr("INITIALIZATION_METHOD")));
    EXPECT_THAT(log, testing::Not(testing::HasSubstr("BOUNDARY_INITIALIZATION")));
}

TEST_F(ModuleWaterPropertiesValues, ContinuationWithoutFileOrDataSetStops) {
    W->InitialFile = "absent.hdf";
    EXPECT_STOP(Temperature("OLD : 1\n"), "Subroutine ReadOldConcBoundariesHDF; Module ModuleWaterProperties. ERR01.");
    // The name is printed at its full stored width of 128 characters, blanks included.
    EXPECT_EQ(Output().Out(), " FATAL_ error ! The file " + CutPad("absent.hdf", 128) + " does not exist .\n");

    // A file with the concentration but without "Boundary": the stop comes from the HDF module and
    // carries its text, not one of the properties module.
    WriteFinalState(W->Size, false);
    W->InitialFile = "final.hdf";
    EXPECT_STOP(Temperature("OLD : 1\n"), "HDFReadScalar - ModuleHDFOutput - ERR04");
}

}  // namespace
