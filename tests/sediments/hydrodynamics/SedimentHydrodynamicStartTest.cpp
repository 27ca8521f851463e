/*
 * Checks what a start of the front end leaves behind: the defaults of a new record, the model
 * chosen by HYDRO_MODEL, the grid objects and the counts of their holders. Build writes the
 * sediment data file and starts the front end on the fixture's clock. The soil is a fake that
 * records its calls, so its arguments can be compared, while the consolidation is looked at
 * through its own record. Starts that must stop are made through Start directly, since Build
 * expects success. After such a stop the handle must still be null.
 */
#include "SedimentHydrodynamicFixture.h"

#include "foundation/EnterDataFileList.h"

namespace tidra::test::sediment_hydrodynamic {
inline namespace TIDRA_FILE_ID {

using ModuleSedimentHydrodynamicStart = SedimentHydrodynamicFixture;

// Size and DT begin with values no real grid or clock has, and HydroModel with 0, so a field the
// start failed to fill can be recognized.
TEST_F(ModuleSedimentHydrodynamicStart, ANewRecordHoldsItsDefaults) {
    SedimentHydrodynamicObject me;
    EXPECT_EQ(me.Name, std::string(128, '\0'));
    EXPECT_EQ(me.Size.ILB, -9999999);
    EXPECT_EQ(me.WorkSize.KUB, -9999999);
    EXPECT_EQ(me.DT, -9.9e15f);
    EXPECT_EQ(me.HydroModel, 0);
}

TEST_F(ModuleSedimentHydrodynamicStart, HydroModelChoosesTheModel) {
    struct Case {
        const char* Data;
        int Code;
    };
    // An empty file means the soil, the same as naming it. The two blanks before Consolidation
    // show that leading blanks are not part of the value.
    for (const Case& c : {Case{"", SOIL_MODEL_}, Case{"HYDRO_MODEL : Soil\n", SOIL_MODEL_},
                          Case{"HYDRO_MODEL : Tidra2D\n", TIDRA2D_MODEL_},
                          Case{"HYDRO_MODEL : Tidra2000\n", TIDRA2000_MODEL_},
                          Case{"HYDRO_MODEL :  Consolidation\n", CONSOLIDATION_MODEL_}}) {
        SCOPED_TRACE(c.Data);
        Build(c.Data);
        EXPECT_EQ(Front->HydroModel, c.Code);
        EXPECT_EQ(Front->ObjSoil != nullptr, c.Code == SOIL_MODEL_);
        EXPECT_EQ(Front->ObjConsolidation != nullptr, c.Code == CONSOLIDATION_MODEL_);
        // The keyword reader of the data file is given back after the one read.
        EXPECT_EQ(Front->ObjEnterData, nullptr);
        EXPECT_EQ(Front->Header.Users, 1);
        EXPECT_EQ(Readers(), 0);
        EXPECT_FALSE(Front->Header.WriteLock);
        int stat = -1;
        // Ends each case before the next Build, which needs a null handle to start a new instance.
        Kill(&stat);
        EXPECT_EQ(stat, 0);
        EXPECT_EQ(Front, nullptr);
    }
}

TEST_F(ModuleSedimentHydrodynamicStart, TheSoilStartsOnTheFrontEndsOwnObjects) {
    Build("");
    // A single recorded call also shows that the start runs no soil step and asks the soil for
    // nothing.
    ASSERT_EQ(ModuleSoil::fake::Calls().size(), 1u);
    const auto& call = ModuleSoil::fake::Calls()[0];
    EXPECT_EQ(call.Operation, "StartSoil");
    EXPECT_TRUE(call.SameSoilHandleTwice);
    // The soil handle was still null when the start was called, so the soil makes a new instance
    // and does not join one.
    EXPECT_EQ(call.Instance, nullptr);
    EXPECT_EQ(call.ObjTime, Front->ObjTime);
    EXPECT_EQ(call.ObjBathymetry, Front->ObjBathymetry);
    EXPECT_EQ(call.ObjHorizontalMap, Front->ObjHorizontalMap);
    EXPECT_EQ(call.ObjHorizontalGrid, Front->ObjHorizontalGrid);
    EXPECT_EQ(call.ObjGeometry, Front->ObjGeometry);
    EXPECT_EQ(call.ObjMap, Front->ObjMap);
}

TEST_F(ModuleSedimentHydrodynamicStart, NewGridObjectsComeBackToTheHolderWithTheGeometrysSize) {
    Build("HYDRO_MODEL : Consolidation\n");
    EXPECT_EQ(Bathymetry, Front->ObjBathymetry);
    EXPECT_EQ(Grid, Front->ObjHorizontalGrid);
    EXPECT_EQ(Geometry, Front->ObjGeometry);
    EXPECT_EQ(HorizontalMap, Front->ObjHorizontalMap);
    EXPECT_EQ(Map, Front->ObjMap);
    ASSERT_NE(Geometry, nullptr);
    // The front end built them, the consolidation joined them (the geometry
    // is held by the 3-D map as well).
    EXPECT_EQ(Geometry->Header.Users, 3);
    // The front end and the consolidation each hold the map once.
    EXPECT_EQ(Map->Header.Users, 2);
    EXPECT_EQ(Front->ObjConsolidation->ObjGeometry, Geometry);
    int ilb = 0, iub = 0, kub = 0, wiub = 0, wkub = 0;
    ModuleGeometry::GetGeometrySize(Geometry, &ilb, &iub, nullptr, nullptr, nullptr, &kub, nullptr, &wiub, nullptr,
                                    nullptr, nullptr, &wkub);
    // The bounds are read again from the geometry and not written as numbers, so the test holds
    // whatever margin the geometry puts around the grid.
    EXPECT_EQ(Front->Size.ILB, ilb);
    EXPECT_EQ(Front->Size.IUB, iub);
    EXPECT_EQ(Front->Size.KUB, kub);
    EXPECT_EQ(Front->WorkSize.IUB, wiub);
    EXPECT_EQ(Front->WorkSize.KUB, wkub);
}

// Joining raises Users from 1 to 2 and hands back the same instance. The kill then nulls only the
// caller's handle and lowers the count to 1, so Front stays usable.
TEST_F(ModuleSedimentHydrodynamicStart, ASecondStartOnlyJoinsAndTheNextKillOnlyLeaves) {
    Build("HYDRO_MODEL : Tidra2D\n");
    WriteFile("sediment.dat", "HYDRO_MODEL : nothing\n");  // not read again
    SedimentHydrodynamicHandle second = nullptr;
    int stat = -1;
    StartSedimentHydrodynamic1(Front, second, Bathymetry, Grid, Geometry, HorizontalMap, Map, Clock, FlufMass, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(second, Front);
    EXPECT_EQ(Front->Header.Users, 2);
    KillSedimentHydrodynamic(second, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(Front->Header.Users, 1);
}

TEST_F(ModuleSedimentHydrodynamicStart, RefusedInputStops) {
    // Model names are compared with their case: "consolidation" is not "Consolidation" and matches
    // no model.
    WriteFile("sediment.dat", "HYDRO_MODEL : consolidation\n");
    int stat = -1;
    EXPECT_FATAL_REPORT(Start(Front, &stat, Clock), "StartSedimentHydrodynamic1 - SedimentHydrodynamic - ERR25.");
    EXPECT_EQ(Front, nullptr);
    // The clock is the one object the front end cannot build for itself, so a null one stops the
    // start.
    EXPECT_STOP(Start(Front, &stat, nullptr), "Associate_External_Objects - ModuleSedimentHydrodynamic - ERR01");
    EXPECT_EQ(Front, nullptr);
    // The new list keeps only the grid's files. With no SED_DAT line the start has no sediment
    // data file to read and stops with ERR15.
    WriteFile("nomfich.dat", "IN_BATIM : bathymetry.dat\nDOMAIN : domain.dat\n");
    EXPECT_FATAL_REPORT(Start(Front, &stat, Clock), "StartSedimentHydrodynamic1; ModuleSedimentHydrodynamic. ERR15");
    EXPECT_EQ(Front, nullptr);
}

TEST_F(ModuleSedimentHydrodynamicStart, AFailingSoilStartStops) {
    // Any nonzero status of the soil's start must stop the front end's start; a negative one shows
    // that the test is not for positive codes only.
    ModuleSoil::fake::FailWith()["StartSoil"] = -99;
    WriteFile("sediment.dat", "");
    int stat = -1;
    EXPECT_FATAL_REPORT(Start(Front, &stat, Clock), "StartSedimentHydrodynamic1; ModuleSedimentHydrodynamic. ERR02");
    EXPECT_EQ(Front, nullptr);
}

}  // namespace
}  // namespace tidra::test::sediment_hydrodynamic
