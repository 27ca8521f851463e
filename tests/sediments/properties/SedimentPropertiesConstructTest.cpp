// The construction of an instance from its files.
#include "SedimentPropertiesInstanceFixture.h"

namespace tidra::test::sediment {
// Builds whole instances from files on disk and checks what the constructor sets up, shares and
// gives back. Most tests write the data file through the fixture, construct, look into the record
// and end the instance, while the refusals call the constructor directly and look at what is left
// after the stop. The grid and the clock belong to the caller or are shared with it, so their user
// counts tell whether a construction or its failure released what it took. Results files are
// examined only after the instance has ended.
inline namespace TIDRA_FILE_ID {

using ::testing::HasSubstr;

using ModuleSedimentPropertiesConstruct = SedimentInstanceFixture;

TEST_F(ModuleSedimentPropertiesConstruct, BuildsTheBedOnItsOwnObjectsWithDefaults) {
    Construct(kGridKeys);
    ASSERT_NE(Instance, nullptr);
    SedimentPropertiesObject& me = Me();
    int ready = 0;
    Ready(Instance, ready);
    // 9 is the idle state: the constructor leaves no lock behind.
    EXPECT_EQ(ready, 9);
    EXPECT_EQ(me.Header.Users, 1);
    // No grid given: a new one, handed back.
    EXPECT_NE(Grid, nullptr);
    EXPECT_EQ(me.ObjHorizontalGrid, Grid);
    EXPECT_EQ(me.ObjTime, Clock);
    EXPECT_EQ(me.PropertiesNumber, 0);
    EXPECT_EQ(me.FirstProperty, nullptr);
    EXPECT_FALSE(me.OpenLowerBoundary);
    EXPECT_EQ(me.CriticalShearStress, 0.1f);
    EXPECT_EQ(me.SedimentDT, 600.0f);
    EXPECT_EQ(me.WaterPropertiesNumber, 2);
    // Names are stored at a fixed width of 128 characters, so the comparison needs the padded
    // form.
    EXPECT_EQ(me.WaterPropertyNames(2), CutPad("ammonia", 128));
    EXPECT_EQ(me.ObjEnterData, nullptr);
    EXPECT_FALSE(me.BoxFluxesOn);
    // The first hydrodynamic step is due at the very start of the run, while the actual time stays
    // null because no step has been made.
    EXPECT_EQ(me.NextSedimentHydrodynamicTime, me.BeginTime);
    ModuleTime::DateTime null;
    ModuleTime::NullTime(null);
    EXPECT_EQ(me.ActualTime, null);
    EXPECT_EQ(me.Size.KUB, 5);
    const Size3D& w = me.WorkSize;
    for (int k = w.KLB; k <= w.KUB; ++k)
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i) {
                if (i == 2 && j == 3) continue;  // land
                EXPECT_EQ(me.DryDensity.Field3D(i, j, k), 2000.0f);
                EXPECT_EQ(me.DisperLongi.Field3D(i, j, k), 0.5f);
                EXPECT_EQ(me.DisperTrans.Field3D(i, j, k), 0.5f);
            }
    // A second call only adds a holder.
    SedimentPropertiesHandle second = nullptr;
    int stat = -1;
    // With the data file gone, the second call can only succeed if it reads nothing. The empty
    // lists and the count of 0 passed with it serve the same end.
    std::filesystem::remove("sediment.dat");
    Construct_SedimentProperties(Instance, second, Clock, Grid, {}, {}, 0, FlufMass, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(second, Instance);
    EXPECT_EQ(me.Header.Users, 2);
    // Gives back the second holder only; the instance still has its first one.
    End(second);
}

TEST_F(ModuleSedimentPropertiesConstruct, AFullConstructionWithPropertiesARateAndBoxFluxes) {
    // The caller brings its own grid this time. Its size of 2 x 3 agrees with the sediment
    // topography, which the constructor demands.
    WaterGrid(BathymetryFile::Regular(2, 3, {10, 10, 10, 10, 10, -99}));
    WriteFile("boxes.dat", "boxes\n");
    Construct(std::string(kGridKeys) +
                  "OPENLOWERBOUNDARY : 1\nCRITICAL_SHEARSTRESS : 0.3\nSD_DEFAULTVALUE : 1500\n"
                  "BOXFLUXES : boxes.dat\nBOXFLUXESHDFFILE : boxes.hdf\n"
                  "<beginsedimentproperty>\nNAME : oxygen\nUNITS : mg/l\nBOX_TIME_SERIE : 1\n"
                  "ADVECTION_DIFFUSION : 1\n<endsedimentproperty>\n"
                  "<beginsedimentproperty>\nNAME : ammonia\nUNITS : mg/l\n<endsedimentproperty>\n"
                  "<beginsedimentrate>\nNAME : nitrification\nFIRSTPROP : ammonia\nSECONDPROP : oxygen\n"
                  "<endsedimentrate>\n");
    ASSERT_NE(Instance, nullptr);
    SedimentPropertiesObject& me = Me();
    EXPECT_EQ(me.ObjHorizontalGrid, Grid);
    // The instance registers as a further user of the given grid, but builds its bathymetry apart
    // from that of the water.
    EXPECT_GT(Grid->Header.Users, 1);
    EXPECT_NE(me.ObjBathymetry, WaterBathymetry);
    EXPECT_TRUE(me.OpenLowerBoundary);
    EXPECT_EQ(me.CriticalShearStress, 0.3f);
    EXPECT_EQ(me.DryDensity.Field3D(1, 1, 1), 1500.0f);
    EXPECT_EQ(me.PropertiesNumber, 2);
    EXPECT_EQ(me.SedimentRatesNumber, 1);
    EXPECT_TRUE(me.BoxFluxesOn);
    EXPECT_NE(me.ObjBoxDif, nullptr);
    EXPECT_NE(me.ObjHDF, nullptr);
    // Asserted, not just expected, to stop the test here if the object is missing. Only oxygen
    // asks for advection and diffusion, and one such property is enough to create it.
    ASSERT_NE(me.ObjAdvectionDiffusion, nullptr);
    EXPECT_EQ(me.AdvectionDiffusionCoupling.NextCompute, Date(2003, 6, 1));
    End(Instance);
    // Ending the instance takes away just its own use of the grid. Had it ended the grid itself,
    // the caller would be left with a dead handle.
    EXPECT_EQ(Grid->Header.Users, 1);  // the caller's grid stays the caller's
    // The dump tool reads the file from outside, so it runs after End().
    const std::string sets = CommandOutput("hdp dumpsds -h results.hdf 2>&1");
    EXPECT_THAT(sets, HasSubstr("Variable Name = POSP3D_XX\n"));
}

TEST_F(ModuleSedimentPropertiesConstruct, AGridOfAnotherSizeStops) {
    // One row more than the sediment topography has.
    WaterGrid(BathymetryFile::Regular(3, 3, std::vector<float>(9, 10.0f)));
    WriteFile("sediment.dat", kGridKeys);
    SedimentPropertiesHandle holder = nullptr;
    EXPECT_STOP(Construct_SedimentProperties(Instance, holder, Clock, Grid, {}, {}, 0, FlufMass),
                "Subroutine Construct_SedimentProperties - ModuleSedimentProperties. ERR13.");
    EXPECT_THAT(Output().Out(), HasSubstr("The horizontal grid does not match the sediment topography."));
    // The stop comes after the given grid was looked at, so both things are checked: no half-built
    // instance stays behind, and the grid is back to its one user.
    EXPECT_EQ(Instance, nullptr);
    EXPECT_EQ(Grid->Header.Users, 1);
}

TEST_F(ModuleSedimentPropertiesConstruct, MissingGridFilesStop) {
    const struct {
        std::string Data;
        std::string Stop;
    } cases[] = {
        {"HYDRO_MODEL : Consolidation\nSEDIMENT_DOMAIN : domain.dat\n",
         "TOPOGRAPHY not defined - Construct_SedimentProperties; ModuleSedimentProperties. ERR10x."},
        {"HYDRO_MODEL : Consolidation\nTOPOGRAPHY : topography.dat\n",
         "SEDIMENT_DOMAIN not defined - Construct_SedimentProperties; ModuleSedimentProperties. ERR10."},
    };
    // Grid is null on entry, so a grid made before the stop must not be handed out, and the clock
    // must be back to its single user.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Stop);
        WriteFile("sediment.dat", c.Data);
        SedimentPropertiesHandle holder = nullptr;
        EXPECT_STOP(Construct_SedimentProperties(Instance, holder, Clock, Grid, {}, {}, 0, FlufMass), c.Stop);
        EXPECT_EQ(Instance, nullptr);
        EXPECT_EQ(Grid, nullptr);
        EXPECT_EQ(Clock->Header.Users, 1);
    }
}

TEST_F(ModuleSedimentPropertiesConstruct, WaterPropertyNamesAreCutOrPaddedAndNoCountKeepsNone) {
    // Two characters over the width of 128: the name is cut at the end without an error, while the
    // short one is filled up with blanks.
    const std::string longName(130, 'x');
    Construct(kGridKeys, {longName, "oxygen"});
    EXPECT_EQ(Me().WaterPropertyNames(1), std::string(128, 'x'));
    EXPECT_EQ(Me().WaterPropertyNames(2), CutPad("oxygen", 128));
    EXPECT_EQ(Me().WaterPropertyIDs(2), 7);
    EndInstance();
    // A negative count is taken as zero, so both passes give an empty list and status 0.
    for (int count : {0, -3}) {
        SCOPED_TRACE(count);
        SedimentPropertiesHandle holder = nullptr;
        int stat = -1;
        Construct_SedimentProperties(Instance, holder, Clock, Grid, {}, {}, count, FlufMass, &stat);
        ASSERT_EQ(stat, 0);
        EXPECT_EQ(Me().WaterPropertiesNumber, 0);
        EXPECT_EQ(Me().WaterPropertyNames.Size(), 0u);
        // Without this the next pass would find a live instance and merely add a holder to it.
        EndInstance();
    }
}

TEST_F(ModuleSedimentPropertiesConstruct, UnderTheSoilTheStepIsTheClocks) {
    Construct("HYDRO_MODEL : Soil\nTOPOGRAPHY : topography.dat\nSEDIMENT_DOMAIN : domain.dat\n");
    ASSERT_NE(Instance, nullptr);
    // The same property under the keys of the first test was 600; here the step is taken from the
    // clock, which gives 3600.
    EXPECT_EQ(Me().SedimentDT, 3600.0f);
}

TEST_F(ModuleSedimentPropertiesConstruct, BuiltResultNamesDifferFromTheConsolidations) {
    // Names no results files, so the names have to be built from ROOT. It must be in place before
    // the construction reads it.
    WriteFile("nomfich.dat", "SED_DAT : sediment.dat\nCON_DAT : consolidation.dat\nIN_BATIM : bathymetry.dat\n"
                             "ROOT : run\n");
    Construct(kGridKeys);
    ASSERT_NE(Instance, nullptr);
    const std::string consolidation = Me().ObjSedimentHydrodynamic->ObjConsolidation->ResultsFile;
    // Copied into local strings because Me() can no longer be used once the instance has ended,
    // and the files are looked for after that.
    const std::string results = TrimRight(Me().ResultsFile);
    EXPECT_NE(results, TrimRight(consolidation));
    EXPECT_NE(results, TrimRight(Me().FinalFile));
    EndInstance();
    EXPECT_TRUE(std::filesystem::exists(results));
    EXPECT_TRUE(std::filesystem::exists(TrimRight(consolidation)));
}

}  // namespace
}  // namespace tidra::test::sediment
