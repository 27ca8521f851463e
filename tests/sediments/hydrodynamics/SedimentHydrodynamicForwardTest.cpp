/*
 * Checks how the front end passes its accessors on to the model chosen by HYDRO_MODEL, and how
 * many read locks each call takes and gives back. Rows pairs a getter with its release and the
 * lock counts expected under the soil, under no model and under the consolidation. RunTable plays
 * these pairs on the built front end and compares the counts on both the front end and its model.
 * The remaining tests cover what the table cannot: refused releases, the stop texts of failing
 * accessors, the time step and the scalar queries. A front end must be built before its accessors
 * are called, and FillSoil needs one that runs on the soil.
 */
#include "SedimentHydrodynamicFixture.h"

#include <functional>

namespace tidra::test::sediment_hydrodynamic {
inline namespace TIDRA_FILE_ID {

// One target for each view an accessor can lend, kept apart so that a view filled or cleared by
// mistake shows. A view added here must be added to AllCleared too, or its release goes unchecked.
struct Views {
    View3DReal8 X, Y, Z, Discharges, First8, Second8;
    View2DReal8 Flux2D;
    View3DReal4 U, V, Vertical, Diffusion, Percentage;
    View2DReal4 Level;
};

using Call = std::function<void(SedimentHydrodynamicHandle, Views&, int*)>;

// One accessor with what its caller gives back, and the read locks it leaves
// on the front end and on the model under the soil, no model and the
// consolidation.
struct Row {
    // Shown in the trace of a failed expectation, since all rows run inside one test.
    const char* Name;
    Call Get;
    Call Release;
    // Readers counted after Get and before Release. The front end may hold more locks than the
    // model, as for a single horizontal velocity or for the water level under the consolidation (1
    // against 0). Without a model the model's count is always 0, so it has no column.
    int SoilFront, SoilModel, NoneFront, ConsolidationFront, ConsolidationModel;
};

// The two overloads let the table release a 3-D view by its element type, while the routines
// themselves carry the type in their names.
void Unget3(SedimentHydrodynamicHandle h, View3DReal8& v, int* s) { UngetSedHydrodynamic3Dreal8(h, v, s); }
void Unget3(SedimentHydrodynamicHandle h, View3DReal4& v, int* s) { UngetSedHydrodynamic3Dreal4(h, v, s); }

std::vector<Row> Rows() {
    return {
        {"water fluxes, all four",
         [](auto h, Views& v, int* s) { GetWaterFluxes(h, &v.X, &v.Y, &v.Z, &v.Flux2D, s); },
         [](auto h, Views& v, int* s) {
             // The order matters under the consolidation, which lends only the three 3-D fluxes:
             // these releases bring its 3 locks to 0, and the 2-D release then finds an idle
             // instance and changes nothing. Under the soil all four are needed to come down from
             // 4.
             Unget3(h, v.X, s);
             Unget3(h, v.Y, s);
             Unget3(h, v.Z, s);
             UngetSedHydrodynamic2Dreal8(h, v.Flux2D, s);
         },
         4, 4, 0, 3, 3},
        {"water fluxes, the 2-D flux alone",
         [](auto h, Views& v, int* s) { GetWaterFluxes(h, nullptr, nullptr, nullptr, &v.Flux2D, s); },
         [](auto h, Views& v, int* s) { UngetSedHydrodynamic2Dreal8(h, v.Flux2D, s); }, 1, 1, 0, 0, 0},
        {"discharge fluxes", [](auto h, Views& v, int* s) { GetDischargesFluxes(h, &v.Discharges, s); },
         [](auto h, Views& v, int* s) { Unget3(h, v.Discharges, s); }, 1, 1, 0, 0, 0},
        {"horizontal velocity, both", [](auto h, Views& v, int* s) { GetHorizontalVelocity(h, &v.U, &v.V, s); },
         [](auto h, Views& v, int* s) {
             Unget3(h, v.U, s);
             Unget3(h, v.V, s);
         },
         2, 2, 2, 2, 2},
        {"horizontal velocity, U alone", [](auto h, Views& v, int* s) { GetHorizontalVelocity(h, &v.U, nullptr, s); },
         [](auto h, Views& v, int* s) {
             // The getter locks the front end twice even if only U is asked for, so the V view,
             // never lent and still null, must be released as well. The model under it was locked
             // only once.
             Unget3(h, v.U, s);
             Unget3(h, v.V, s);
         },
         2, 1, 2, 2, 1},
        {"vertical velocity",
         [](auto h, Views& v, int* s) { GetVerticalVelocitySediment(h, nullptr, &v.Vertical, s); },
         [](auto h, Views& v, int* s) { Unget3(h, v.Vertical, s); }, 1, 1, 0, 1, 1},
        {"diffusion field", [](auto h, Views& v, int* s) { GetSedimentDiffusionField(h, v.Diffusion, s); },
         [](auto h, Views& v, int* s) { Unget3(h, v.Diffusion, s); }, 1, 1, 0, 1, 1},
        {"water level", [](auto h, Views& v, int* s) { GetWaterLevel(h, v.Level, s); },
         [](auto h, Views& v, int* s) { UngetSedHydrodynamic2Dreal4(h, v.Level, s); }, 1, 1, 0, 1, 0},
        {"water volume, both",
         [](auto h, Views& v, int* s) { GetSedimentWaterVolume(h, &v.First8, &v.Second8, s); },
         [](auto h, Views& v, int* s) {
             Unget3(h, v.First8, s);
             Unget3(h, v.Second8, s);
         },
         2, 2, 2, 2, 2},
        {"dry volume, the first alone", [](auto h, Views& v, int* s) { GetDrySedimentVolume(h, &v.First8, nullptr, s); },
         [](auto h, Views& v, int* s) { Unget3(h, v.First8, s); }, 1, 1, 1, 1, 1},
        {"water percentage", [](auto h, Views& v, int* s) { GetWaterPercentage(h, v.Percentage, s); },
         [](auto h, Views& v, int* s) { Unget3(h, v.Percentage, s); }, 1, 1, 0, 1, 1},
    };
}

// A release must null the caller's view, so that no pointer into the model's arrays stays behind
// without a lock. Views a row never asked for must still be null too.
bool AllCleared(const Views& v) {
    return v.X.IsNull() && v.Y.IsNull() && v.Z.IsNull() && v.Discharges.IsNull() && v.First8.IsNull() &&
           v.Second8.IsNull() && v.Flux2D.IsNull() && v.U.IsNull() && v.V.IsNull() && v.Vertical.IsNull() &&
           v.Diffusion.IsNull() && v.Percentage.IsNull() && v.Level.IsNull();
}

class ModuleSedimentHydrodynamicForward : public SedimentHydrodynamicFixture {
protected:
    // Gives the soil fake an array behind every accessor.
    void FillSoil() {
        // Dereferenced without a check: call this only after a Build that chose the soil.
        ModuleSoil::SoilObject& s = *Front->ObjSoil;
        // The arrays cover just the cells of the 2 x 3 grid and its four layers, with no outer
        // ring.
        for (auto* a : {&s.FluxX, &s.FluxY, &s.FluxZ, &s.DischargesFlux, &s.WaterVolume, &s.WaterVolumeOld,
                        &s.DryVolume, &s.DryVolumeOld})
            *a = Array3D<double>(1, 2, 1, 3, 1, 4);
        for (auto* a : {&s.VelocityU, &s.VelocityV, &s.VerticalVelocity, &s.DiffusionField, &s.WaterPercentage})
            *a = Array3D<float>(1, 2, 1, 3, 1, 4);
        s.Flux2D = Array2D<double>(1, 2, 1, 3);
        s.Surface = Array2D<float>(1, 2, 1, 3);
    }
    // Looks at the model that is present; the front end starts at most one of the two. With
    // neither the count is 0, which matches the expectation without a model.
    int ModelReaders() const {
        if (Front->ObjSoil) return Front->ObjSoil->Header.Readers;
        if (Front->ObjConsolidation) return Front->ObjConsolidation->Header.Readers;
        return 0;
    }
    // The two parameters are plain function pointers that pick the expected counts from a row, so
    // the lambdas passed in must not capture anything. Each row has to end with no readers left,
    // otherwise the counts of the next row would start too high.
    void RunTable(int front(const Row&), int model(const Row&)) {
        for (const Row& row : Rows()) {
            SCOPED_TRACE(row.Name);
            // Fresh views for each row, so the check for cleared views speaks of this row alone.
            Views v;
            int stat = -1;
            row.Get(Front, v, &stat);
            EXPECT_EQ(stat, 0);
            EXPECT_EQ(Readers(), front(row));
            EXPECT_EQ(ModelReaders(), model(row));
            if (Front->ObjSoil) { EXPECT_EQ(ModuleSoil::fake::Calls().back().Instance, Front->ObjSoil); }
            // The status is not asked for, because some rows release more views than were lent and
            // would get the idle status 9.
            row.Release(Front, v, nullptr);
            EXPECT_EQ(Readers(), 0);
            EXPECT_FALSE(Front->Header.ReadLock);
            EXPECT_EQ(ModelReaders(), 0);
            EXPECT_TRUE(AllCleared(v));
        }
    }
};

TEST_F(ModuleSedimentHydrodynamicForward, EachLentViewHoldsALockOnBothAndOneReleaseGivesBothBack) {
    Build("");
    FillSoil();
    RunTable([](const Row& r) { return r.SoilFront; }, [](const Row& r) { return r.SoilModel; });
}

TEST_F(ModuleSedimentHydrodynamicForward, TheConsolidationLendsItsOwnFields) {
    Build("HYDRO_MODEL : Consolidation\n");
    RunTable([](const Row& r) { return r.ConsolidationFront; },
             [](const Row& r) { return r.ConsolidationModel; });
    // The lent view must point at the consolidation's own storage and not at a copy, which only a
    // comparison of addresses can show.
    View3DReal8 volume;
    GetSedimentWaterVolume(Front, &volume);
    EXPECT_EQ(volume.Data(), Front->ObjConsolidation->WaterVolume.Data());
    UngetSedHydrodynamic3Dreal8(Front, volume);
}

TEST_F(ModuleSedimentHydrodynamicForward, WithoutAModelNothingIsLent) {
    Build("HYDRO_MODEL : Tidra2000\n");
    RunTable([](const Row& r) { return r.NoneFront; }, [](const Row&) { return 0; });
}

// Asking for U alone leaves two locks on the front end. After the release of u one is still held,
// so the step answers 7 and leaves dt at 1.0 until the null view v is released too.
TEST_F(ModuleSedimentHydrodynamicForward, OneOfTwoHorizontalVelocityLocksKeepsTheStepOut) {
    Build("HYDRO_MODEL : Consolidation\n");
    View3DReal4 u, v;
    GetHorizontalVelocity(Front, &u, nullptr);
    UngetSedHydrodynamic3Dreal4(Front, u);
    EXPECT_TRUE(Front->Header.ReadLock);
    float dt = 1.0f;
    View2DReal4 mass;
    View2DReal8 flux;
    int stat = -1;
    Modify_SedimentHydrodynamic(Front, dt, FlufMass, mass, {}, {}, flux, {}, false, {}, {}, &stat);
    EXPECT_EQ(stat, 7);
    EXPECT_EQ(dt, 1.0f);
    UngetSedHydrodynamic3Dreal4(Front, v);
    EXPECT_EQ(Readers(), 0);
}

// With no reader to take off, the release answers 9 and does not touch the view it was given.
TEST_F(ModuleSedimentHydrodynamicForward, AReleaseOnAnIdleInstanceLeavesTheView) {
    Build("HYDRO_MODEL : Consolidation\n");
    // Made directly on the array, not through an accessor, so no lock is taken.
    View3DReal8 kept(Front->ObjConsolidation->WaterVolume);
    int stat = -1;
    UngetSedHydrodynamic3Dreal8(Front, kept, &stat);
    EXPECT_EQ(stat, 9);
    EXPECT_FALSE(kept.IsNull());
}

// The first view is refused by both real models, each with its own stop (ERR02 for the soil, ERR04
// for the consolidation). Without a model the call succeeds, but lends nothing and leaves no lock.
TEST_F(ModuleSedimentHydrodynamicForward, TheFirstVerticalVelocityViewHasNoSupplier) {
    View3DReal4 first;
    for (const char* data : {"HYDRO_MODEL : Tidra2D\n", "HYDRO_MODEL : Tidra2000\n"}) {
        Build(data);
        int stat = -1;
        GetVerticalVelocitySediment(Front, &first, nullptr, &stat);
        EXPECT_EQ(stat, 0);
        EXPECT_EQ(Readers(), 0);
        // The instance must go before the next Build: a start on a live handle only joins it and
        // would not read the new data file.
        Kill();
    }
    Build("");
    EXPECT_FATAL_REPORT(GetVerticalVelocitySediment(Front, &first),
                        "GetVerticalVelocitySediment; ModuleSedimentHydrodynamic. ERR02");
    Kill();
    Build("HYDRO_MODEL : Consolidation\n");
    EXPECT_FATAL_REPORT(GetVerticalVelocitySediment(Front, &first),
                        "GetVerticalVelocitySediment; ModuleSedimentHydrodynamic. ERR04");
}

TEST_F(ModuleSedimentHydrodynamicForward, AFailingSoilAccessorStopsWithItsText) {
    Build("");
    FillSoil();
    // The fake fails by operation name, so only this accessor returns a nonzero status. Asking for
    // the 2-D flux alone leads to the stop of that flux, ERR03b.
    ModuleSoil::fake::FailWith()["GetSoilWaterFluxes"] = 1;
    View2DReal8 flux;
    EXPECT_FATAL_REPORT(GetWaterFluxes(Front, nullptr, nullptr, nullptr, &flux),
                        "GetWaterFluxes; ModuleSedimentHydrodynamic. ERR03b");
    // Without this the water flux failure would stay set beside the next one.
    ModuleSoil::fake::FailWith().clear();
    ModuleSoil::fake::FailWith()["GetSoilDiffusionField"] = 1;
    View3DReal4 diffusion;
    EXPECT_FATAL_REPORT(GetSedimentDiffusionField(Front, diffusion),
                        "GetVerticalVelocitySediment; ModuleSedimentHydrodynamic. ERR01");
}

// The soil counts among the models without a time step of their own here: its answer is the 3600 s
// of the clock, as without a model. Only the consolidation replaces it with its DT.
TEST_F(ModuleSedimentHydrodynamicForward, TheTimeStepIsTheClocksUnlessTheConsolidationGivesOne) {
    for (const char* data : {"", "HYDRO_MODEL : Tidra2D\n", "HYDRO_MODEL : Tidra2000\n"}) {
        SCOPED_TRACE(data);
        Build(data);
        // An impossible step, so a call that left dt alone could not pass.
        float dt = -1.0f;
        int stat = -1;
        GetSedimentTimeStep(Front, dt, &stat);
        EXPECT_EQ(stat, 0);
        EXPECT_EQ(dt, 3600.0f);
        EXPECT_EQ(Readers(), 0);
        Kill();
    }
    Build("HYDRO_MODEL : Consolidation\n");
    float dt = -1.0f;
    GetSedimentTimeStep(Front, dt);
    EXPECT_EQ(dt, Front->ObjConsolidation->DT);
    EXPECT_EQ(Readers(), 0);
}

TEST_F(ModuleSedimentHydrodynamicForward, TheScalarsAndTheNameTakeAndGiveBackOneLock) {
    Build("");
    float value = 5.0f;
    int id = -1, stat = -1;
    std::string name;
    GetSedHydrodynamicScalar1(Front, value, &stat);
    // Under the soil the scalar is overwritten with 0, while under the consolidation below the
    // other scalar keeps its 5 although the status is 0. Starting from 5 tells the two apart.
    EXPECT_EQ(value, 0.0f);
    GetSedHydrodynamicIDName(Front, &id, &name, &stat);
    EXPECT_EQ(id, 0);
    // The name of a new instance is 128 null characters, not an empty string, so the length is
    // compared as well.
    EXPECT_EQ(name, std::string(128, '\0'));
    EXPECT_EQ(Readers(), 0);
    Kill();
    Build("HYDRO_MODEL : Consolidation\n");
    value = 5.0f;
    GetSedHydrodynamicScalar2(Front, value, &stat);
    EXPECT_EQ(value, 5.0f);
    EXPECT_EQ(stat, 0);
}

}  // namespace
}  // namespace tidra::test::sediment_hydrodynamic
