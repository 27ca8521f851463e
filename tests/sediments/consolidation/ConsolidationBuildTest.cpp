// The consolidation instance: its construction from the file-name list and
// the data file, the arrays and their first values, the initial bed geometry,
// the output set-up, and its destruction.
#include "ConsolidationFakeBoxes.h"

#include "foundation/EnterDataErrors.h"
#include "foundation/EnterDataFileList.h"

#include <gmock/gmock.h>

#include <filesystem>

// The tests pass the text of a data file to Build or Start and compare the instance, or the files
// it leaves on disk, with values worked out by hand. The grid has two rows, three columns and four
// layers, with some columns on land. Nomfich rewrites the list of file names and so must run
// before the construction that reads it. Files are dumped after Kill, which closes the results and
// writes the final file. The box module is a fake that records its calls, so the tests can check
// which were made and in what order.
inline namespace TIDRA_FILE_ID {

using namespace tidra::test::consolidation;
using tidra::NullReal;
using tidra::test::Date;
using tidra::test::ReadFile;
using tidra::test::WriteFile;
using ::testing::HasSubstr;
using ::testing::Not;

using ModuleConsolidationBuild = ConsolidationFixture;

// What the 8-byte volumes hold away from the water points, where the 4-byte fields hold NullReal.
constexpr double Null8 = -9899999475269632.0;

// With an empty data file each value checked here is a default or comes from the clock, the grid
// or the name list. The scalars come first, then the handles given back to the holder, then the
// arrays cell by cell over the whole of Size.
TEST_F(ModuleConsolidationBuild, ADataFileWithoutKeywordsGivesTheDefaults) {
    Build("");
    ASSERT_NE(Consolidation, nullptr);
    const ConsolidationObject& me = Me();
    EXPECT_EQ(me.Header.Users, 1);
    int ready = 0;
    Ready(Consolidation, ready);
    EXPECT_EQ(ready, tidra::IDLE_);
    // Size is WorkSize with a frame of one cell on each side: rows 1 to 2 become 0 to 3, layers 1
    // to 4 become 0 to 5.
    EXPECT_EQ(me.Size, (tidra::Size3D{0, 3, 0, 4, 0, 5}));
    EXPECT_EQ(me.WorkSize, (tidra::Size3D{1, 2, 1, 3, 1, 4}));
    EXPECT_TRUE(me.TimeSerie);
    EXPECT_EQ(me.FlufPercentage, 0.01f);
    EXPECT_EQ(me.FiStationary, 0.02f);
    EXPECT_EQ(me.DecayTime, 2160000.0f);
    EXPECT_EQ(me.DT, 1800.0f);  // the clock's hour over its divisor 2
    EXPECT_FALSE(me.OutputOn);
    // Without output times there is no next output. The test with OUTPUT_TIME finds 1 here, the
    // index of the first time.
    EXPECT_EQ(me.NextOutput, -999999);
    EXPECT_EQ(me.OutputNumber, 0);
    for (int f = 0; f < 6; ++f) EXPECT_EQ(me.ActualTime[f], ModuleTime::NullTimeValue);
    EXPECT_EQ(me.NextCompute, Begin());
    EXPECT_EQ(me.BeginTime, Begin());
    EXPECT_EQ(me.EndTime, Date(2003, 6, 2));
    // The reader of the data file is needed only during the construction and is let go by its end,
    // unlike the results file.
    EXPECT_EQ(me.ObjEnterData, nullptr);
    EXPECT_EQ(me.ObjBoxDif, nullptr);
    EXPECT_NE(me.ObjHDF, nullptr);  // the results file stays open
    EXPECT_FALSE(me.External.has_value());
    EXPECT_EQ(tidra::TrimRight(me.DataFile), "consolidation.dat");
    EXPECT_EQ(tidra::TrimRight(me.ResultsFile), "results.hdf");
    EXPECT_EQ(tidra::TrimRight(me.FinalFile), "final.hdf");
    EXPECT_EQ(me.InitialFile, "");
    EXPECT_EQ(me.Porosity.DefaultValue, 0.2f);
    EXPECT_FALSE(me.Porosity.Old);
    // Holder handles that named nothing came back naming the objects built.
    EXPECT_EQ(Bathymetry, me.ObjBathymetry);
    EXPECT_EQ(Grid, me.ObjHorizontalGrid);
    EXPECT_EQ(HorizontalMap, me.ObjHorizontalMap);
    EXPECT_EQ(Geometry, me.ObjGeometry);
    EXPECT_EQ(Map, me.ObjMap);
    EXPECT_NE(Map, nullptr);

    const tidra::Size3D& s = me.Size;
    for (int k = s.KLB; k <= s.KUB; ++k)
        for (int j = s.JLB; j <= s.JUB; ++j)
            for (int i = s.ILB; i <= s.IUB; ++i) {
                SCOPED_TRACE(::testing::Message() << i << " " << j << " " << k);
                const bool water = WaterPoint(i, j, k);
                // Ties the map to the window and the land cells first, so that the checks below
                // can rely on water alone. The frame counts as no water.
                EXPECT_EQ(water, i >= 1 && i <= 2 && j >= 1 && j <= 3 && k >= 1 && k <= 4 && !Land(i, j));
                EXPECT_EQ(me.Porosity.Field3D(i, j, k), water ? 0.2f : NullReal);
                EXPECT_EQ(me.Tortuosity(i, j, k), 0.0f);
                EXPECT_EQ(me.WaterPercentage(i, j, k), 1.0f);
                for (const auto* zero : {&me.VelocityU, &me.VelocityV, &me.VerticalVelocity, &me.WaterVelocityX,
                                         &me.WaterVelocityY, &me.WaterVelocityZ})
                    EXPECT_EQ((*zero)(i, j, k), 0.0f);
                for (const auto* zero : {&me.WaterFluxX, &me.WaterFluxY, &me.WaterFluxZ})
                    EXPECT_EQ((*zero)(i, j, k), 0.0);
                // Layer thickness 0.5 m, cells 100 m by 50 m.
                EXPECT_EQ(me.Thickness(i, j, k), water ? 0.5f : NullReal);
                // The part of the layer that is not pore: 0.5 * (1 - 0.2) = 0.4 m.
                EXPECT_FLOAT_EQ(me.DryThickness(i, j, k), water ? 0.4f : NullReal);
                // A cell holds 100 * 50 * 0.5 = 2500 m3, of which 0.2 is water, 500 m3, and the
                // rest dry, 2000 m3. The factor stays 0.2f because the porosity is a 4-byte value,
                // and 0.2 in 8 bytes would differ by more than the comparison allows.
                EXPECT_DOUBLE_EQ(me.WaterVolume(i, j, k), water ? 0.2f * 2500.0 : Null8);
                // The old volumes start equal to the current ones, so they hold usable values
                // before any step has run.
                EXPECT_DOUBLE_EQ(me.WaterVolumeOld(i, j, k), water ? 0.2f * 2500.0 : Null8);
                EXPECT_DOUBLE_EQ(me.DryVolume(i, j, k), water ? (1.0 - 0.2f) * 2500.0 : Null8);
                EXPECT_DOUBLE_EQ(me.DryVolumeOld(i, j, k), water ? (1.0 - 0.2f) * 2500.0 : Null8);
                // Only vertical exchange in the bed.
                EXPECT_EQ(Map->ComputeFacesU3D(i, j, k), 0);
                EXPECT_EQ(Map->ComputeFacesV3D(i, j, k), 0);
                // Open at each water point, the lowest layer included, and closed at k = 5, above
                // the top layer, which is frame.
                EXPECT_EQ(Map->ComputeFacesW3D(i, j, k), water ? 1 : 0);
            }
    for (int j = s.JLB; j <= s.JUB; ++j)
        for (int i = s.ILB; i <= s.IUB; ++i) {
            // Layer 4 is the top one and stands for the whole column here, as land is the same at
            // every layer. The fluff mass is copied from the holder's field at water columns,
            // while the consolidated mass is null even there.
            const bool column = WaterPoint(i, j, 4);
            EXPECT_EQ(me.FlufMass(i, j), column ? Fluff(i, j) : NullReal) << i << " " << j;
            EXPECT_EQ(me.ConsolidatedMass(i, j), NullReal);
            EXPECT_EQ(me.SurfaceElevation(i, j), 0.0f);
            EXPECT_EQ(me.TopWaterFlux(i, j), 0.0);
        }
    // The absent initial file is a warning of the log only.
    EXPECT_THAT(Output().Out(), Not(HasSubstr("CON_INI")));
    EXPECT_THAT(ReadFile(ModuleEnterData::MessageLogName()),
                HasSubstr("Keyword CON_INI not found - ReadConsolidationFilesName; ModuleConsolidation. ERR05"));
}

// Each value differs from its default, so a keyword that was skipped would show. The porosity of
// 0.6 must also reach the derived fields: 0.5 * (1 - 0.6) = 0.2 m of dry thickness and 0.6 * 2500
// = 1500 m3 of water.
TEST_F(ModuleConsolidationBuild, KeywordsOfTheDataFileAreTaken) {
    Build("TIME_SERIE : 0\nFLUF_PERCENTAGE : 0.5\nFI_STATIONARY : 0.3\nDECAYTIME : 86400\nSEDIMENT_DT : 600\n"
          "TORTUOSITY : 3\nPO_DEFAULTVALUE : 0.6\n");
    const ConsolidationObject& me = Me();
    EXPECT_FALSE(me.TimeSerie);
    EXPECT_EQ(me.FlufPercentage, 0.5f);
    EXPECT_EQ(me.FiStationary, 0.3f);
    EXPECT_EQ(me.DecayTime, 86400.0f);
    EXPECT_EQ(me.DT, 600.0f);
    for (float t : me.Tortuosity) EXPECT_EQ(t, 3.0f);  // the frame of Size too
    EXPECT_EQ(me.Porosity.Field3D(1, 1, 1), 0.6f);
    EXPECT_FLOAT_EQ(me.DryThickness(1, 1, 1), 0.2f);
    EXPECT_DOUBLE_EQ(me.WaterVolume(2, 2, 4), 0.6f * 2500.0);
}

TEST_F(ModuleConsolidationBuild, ASecondStartOnTheSameVariableOnlyAddsAHolder) {
    Build("");
    // With both input files gone, a start that tried to construct again would have nothing to
    // read. Success therefore shows that the live instance was only given a second holder.
    std::filesystem::remove("consolidation.dat");
    std::filesystem::remove("nomfich.dat");
    ConsolidationHandle second = Consolidation;
    ConsolidationHandle out = nullptr;
    int stat = -1;
    StartConsolidation(second, out, Clock, Bathymetry, HorizontalMap, Grid, Geometry, Map, FlufMass, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(out, Consolidation);
    EXPECT_EQ(Me().Header.Users, 2);
    KillConsolidation(out, &stat);
    EXPECT_EQ(stat, 0);
}

TEST_F(ModuleConsolidationBuild, RefusedInputStopsWithItsReport) {
    const struct {
        const char* Name;
        // Left empty, it keeps the name list already in place; otherwise it replaces the whole
        // list.
        std::string Nomfich;
        std::string Data;
        // The routine named in the report tells how far the construction got. A decay time of 0 or
        // a negative step can be read but is refused with the global variables, while a porosity
        // of 1 gets as far as the bed geometry, where the dry part would be 1 - 1 = 0.
        std::string Reported;
    } cases[] = {
        {"no data file in the list", "IN_BATIM : bathymetry.dat\nDOMAIN : domain.dat\n", "",
         "ReadConsolidationFilesName; ModuleConsolidation. ERR01."},
        {"a missing data file", "CON_DAT : nowhere.dat\nIN_BATIM : bathymetry.dat\nDOMAIN : domain.dat\nROOT : run\n", "",
         "Associate_External_Modules - ModuleConsolidation. ERR04"},
        {"a decay time of 0", "", "DECAYTIME : 0\n", "Construct_GlobalVariables; ModuleConsolidation. ERR08"},
        {"a negative step", "", "SEDIMENT_DT : -60\n", "Construct_GlobalVariables; ModuleConsolidation. ERR09"},
        {"an unreadable real", "", "FI_STATIONARY : much\n", "Construct_GlobalVariables; ModuleConsolidation. ERR03"},
        {"an unreadable tortuosity", "", "TORTUOSITY : x\n", "Construct_GlobalVariables; Construct_Parameters. ERR07"},
        {"a porosity of 1", "", "PO_DEFAULTVALUE : 1\n", "Initial_Geometry; ModuleConsolidation. ERR09"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (!c.Nomfich.empty()) WriteFile("nomfich.dat", c.Nomfich);
        WriteFile("consolidation.dat", c.Data);
        int stat = -1;
        EXPECT_FATAL_REPORT(Start(Consolidation, &stat), c.Reported);
        // A stopped construction leaves nothing behind for the holder.
        EXPECT_EQ(Consolidation, nullptr);
        // The handles are null and the clock is back to its one holder, so what was built before
        // the stop has been undone and the next row starts afresh.
        EXPECT_EQ(Bathymetry, nullptr);
        EXPECT_EQ(Map, nullptr);
        EXPECT_EQ(Clock->Header.Users, 1);
        // The first two rows replaced the list, and the rows after them need a complete one.
        Nomfich("CON_HDF : results.hdf\nCON_FIN : final.hdf\n");
    }
}

TEST_F(ModuleConsolidationBuild, AbsentResultAndFinalNamesAreBuiltWithTheirOwnExtensions) {
    Nomfich("");
    Build("");
    std::string results, final;
    ModuleEnterData::CreateName(results, 128, "run", "cot", Date(2003, 6, 2));
    ModuleEnterData::CreateName(final, 128, "run", "cof", Date(2003, 6, 2));
    // Compared as they stand, any trailing blanks included. They are trimmed only to look for the
    // file on disk.
    EXPECT_EQ(Me().ResultsFile, results);
    EXPECT_EQ(Me().FinalFile, final);
    EXPECT_TRUE(std::filesystem::exists(tidra::TrimRight(results)));
    Kill();
    EXPECT_TRUE(std::filesystem::exists(tidra::TrimRight(final)));
}

TEST_F(ModuleConsolidationBuild, TheResultsFileHoldsTheGridWithItsThreeDimensionalPositions) {
    Build("");
    // The kill closes the file before hdp, the command-line dumper of the HDF library, opens it.
    Kill();
    const std::string groups = tidra::test::CommandOutput("hdp dumpvg results.hdf 2>&1");
    EXPECT_THAT(groups, HasSubstr("name = Grid; class = Auxilary;"));
    EXPECT_THAT(groups, HasSubstr("name = Bathymetry; class = Scalar;"));
    // No output time was given, so the file holds the grid but no instants.
    EXPECT_THAT(groups, Not(HasSubstr("name = Instant;")));
    const std::string sets = tidra::test::CommandOutput("hdp dumpsds -h results.hdf 2>&1");
    for (const char* name : {"POSP3D_XX", "POSP3D_YY", "POSP2D_XX", "Bathymetry"})
        EXPECT_THAT(sets, HasSubstr(std::string("Variable Name = ") + name + "\n")) << name;
}

TEST_F(ModuleConsolidationBuild, OutputTimesComeFromTheDataFile) {
    // The clock now ends at 2:30, which is not a whole number of hourly outputs. The times are
    // 0:00, 1:00 and 2:00, and the end is added as a fourth, half an hour after the third.
    StartClock(Date(2003, 6, 1, 2, 30));
    Build("OUTPUT_TIME : 3600\n");
    const ConsolidationObject& me = Me();
    EXPECT_TRUE(me.OutputOn);
    // An index into OutTime, which counts from 1.
    EXPECT_EQ(me.NextOutput, 1);
    ASSERT_EQ(me.OutputNumber, 4);
    EXPECT_EQ(me.OutTime(1), Begin());
    EXPECT_EQ(me.OutTime(2), Date(2003, 6, 1, 1));
    EXPECT_EQ(me.OutTime(3), Date(2003, 6, 1, 2));
    EXPECT_EQ(me.OutTime(4), Date(2003, 6, 1, 2, 30));
}

TEST_F(ModuleConsolidationBuild, TimeSeriesAreSetUpAtTheLocationsOfTheDataFile) {
    Build("<BeginTimeSerie>\nLOCALIZATION_I : 1\nLOCALIZATION_J : 2\nLOCALIZATION_K : 3\n<EndTimeSerie>\n");
    ASSERT_NE(Me().ObjTimeSerie, nullptr);
    int n = 0;
    ModuleTimeSerie::GetNumberOfTimeSeries(Me().ObjTimeSerie, n);
    EXPECT_EQ(n, 1);
    // The series is looked for after the kill and by its extension, so the test does not depend on
    // how the file is named.
    Kill();
    bool header = false;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        if (entry.path().extension() == ".src")
            header = ReadFile(entry.path()).find("WaterVelocityZ") != std::string::npos;
    EXPECT_TRUE(header);
}

// ---------------------------------------------------------------------------
// Destruction.

using ModuleConsolidationKill = ConsolidationFixture;

// Leaving takes one off Users and nulls the caller's handle; the results file stays open and no
// final file is written. Killing through the nulled handle then gives a status instead of
// stopping.
TEST_F(ModuleConsolidationKill, AHolderThatIsNotTheLastOnlyLeaves) {
    Build("");
    ConsolidationHandle second = nullptr;
    AssociateObjConsolidation(Consolidation, second);
    EXPECT_EQ(Me().Header.Users, 2);
    int stat = -1;
    KillConsolidation(second, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(Me().Header.Users, 1);
    EXPECT_NE(Me().ObjHDF, nullptr);
    EXPECT_FALSE(std::filesystem::exists("final.hdf"));

    KillConsolidation(second, &stat);
    EXPECT_EQ(stat, tidra::NOT_CONSTRUCTED_);
}

TEST_F(ModuleConsolidationKill, TheLastHolderWritesTheFinalPorosityAndReleasesEverything) {
    Build("PO_INITIALIZATION_METHOD : LAYERS\nPO_LAYERSFIELD : 0.5 0.4 0.3 0.25\n");
    // Makes the later check for 1 mean something: the instance and its objects do hold the clock
    // at this point.
    EXPECT_GT(Clock->Header.Users, 1);
    int stat = -1;
    Kill(&stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(Consolidation, nullptr);
    EXPECT_EQ(Clock->Header.Users, 1);  // the instance and the objects it held let the clock go
    // No box instance: only asked about.
    EXPECT_EQ(ModuleBoxDif::fake::CallNames(), (std::vector<std::string>{"GetBoxDifStatus"}));

    const std::string sets = tidra::test::CommandOutput("hdp dumpsds -h final.hdf 2>&1");
    EXPECT_THAT(sets, HasSubstr("Variable Name = Field\n"));
    // The count is the length of the text: "m3water/m3bulk" has 14 characters.
    EXPECT_THAT(sets, HasSubstr("Name = Units\n\t\t Type = 8-bit signed char \n\t\t Count= 14\n\t\t Value = m3water/m3bulk\n"));
    EXPECT_THAT(sets, Not(HasSubstr("Variable Name = Bathymetry")));
    const std::string groups = tidra::test::CommandOutput("hdp dumpvg final.hdf 2>&1");
    EXPECT_THAT(groups, HasSubstr("name = Porosity; class = Scalar;"));
    EXPECT_THAT(groups, Not(HasSubstr("name = Grid;")));
    EXPECT_THAT(groups, Not(HasSubstr("name = Instant;")));
    // The results file was closed first: it can be read.
    EXPECT_THAT(tidra::test::CommandOutput("hdp dumpvg results.hdf 2>&1"), HasSubstr("name = Grid;"));
}

TEST_F(ModuleConsolidationKill, ABoxInstanceStillHeldIsKilled) {
    Build("");
    // Forgets earlier calls, so that the list compared below begins with the start made here. The
    // construction leaves ObjBoxDif null, so the test has to put a box instance there itself.
    ModuleBoxDif::fake::Reset();
    int stat = -1;
    ModuleBoxDif::StartBoxDif(Me().ObjBoxDif, Me().ObjBoxDif, Bathymetry, Geometry, Clock, Map, HorizontalMap, Grid,
                              std::nullopt, "boxes.dat", std::nullopt, nullptr, nullptr, std::nullopt, &stat);
    ASSERT_EQ(stat, 0);
    Kill(&stat);
    EXPECT_EQ(stat, 0);
    // The status is asked first, and the kill follows because the instance is there. With none
    // held, the question is the only call.
    EXPECT_EQ(ModuleBoxDif::fake::CallNames(),
              (std::vector<std::string>{"StartBoxDif", "GetBoxDifStatus", "KillBoxDif"}));
    EXPECT_TRUE(ModuleBoxDif::fake::Live().empty());
}

TEST_F(ModuleConsolidationKill, ANextRunTakesItsPorosityFromTheFinalFileOfTheFirst) {
    Build("PO_INITIALIZATION_METHOD : LAYERS\nPO_LAYERSFIELD : 0.5 0.4 0.3 0.25\n");
    Kill();
    // The second run gets output names of its own, so it does not write over final.hdf, which it
    // reads as its initial file.
    Nomfich("CON_HDF : second.hdf\nCON_FIN : second-final.hdf\nCON_INI : final.hdf\n");
    // The default of 0.9 appears in none of the expected values, so a porosity not taken from the
    // file would be noticed.
    Build("PO_OLD : 1\nPO_DEFAULTVALUE : 0.9\n");
    const ConsolidationObject& me = Me();
    EXPECT_TRUE(me.Porosity.Old);
    // From layer 1 upwards, in the order of PO_LAYERSFIELD in the first run.
    const float layers[] = {0.5f, 0.4f, 0.3f, 0.25f};
    for (int k = 1; k <= 4; ++k)
        for (int j = 1; j <= 3; ++j)
            for (int i = 1; i <= 2; ++i)
                EXPECT_EQ(me.Porosity.Field3D(i, j, k), Land(i, j) ? NullReal : layers[k - 1]) << i << j << k;
    EXPECT_EQ(me.Porosity.Field3D(0, 0, 0), NullReal);
    // The geometry is worked out from the porosity read, 0.5 * (1 - 0.5) = 0.25 m; the default
    // would have given 0.05 m.
    EXPECT_FLOAT_EQ(me.DryThickness(1, 1, 1), 0.25f);
}

}  // namespace
