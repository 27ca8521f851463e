// The diffusivities of a transported property, its compute times and the
// consolidation mass, on an instance built from its files.
#include "SedimentProcessFixture.h"

#include "foundation/Text.h"

#include <functional>

namespace tidra::test::sediment {
// Checks three routines on an instance with one transported property: Modify_Diffusivity,
// ActualizePropertyComputeTime and AddConsolidationMass. Inputs are written into arrays borrowed
// from the map and the sediment hydrodynamics, the views are given back, the routine runs, and the
// property's fields are compared with values worked out in the test. Giving back matters because a
// lender counts its readers, and the tests expect those counts to be zero after a run. The last
// test makes each front end step fail in turn and checks the stop text and the locks.
inline namespace TIDRA_FILE_ID {

namespace SH = ModuleSedimentHydrodynamic;

class ModuleSedimentPropertiesDiffusivity : public SedimentProcessFixture {
protected:
    void SetUp() override {
        SedimentProcessFixture::SetUp();
        // The property is given ADVECTION_DIFFUSION because the tests write and read its
        // diffusivity fields; the assertion on DiffusivityV below confirms that they exist.
        Construct(std::string(kGridKeys) +
                  "<beginsedimentproperty>\nNAME : oxygen\nUNITS : mg/l\nDEFAULTVALUE : 2\nADVECTION_DIFFUSION : 1\n"
                  "<endsedimentproperty>\n");
        // A fatal assertion inside Construct only leaves Construct, so the instance is checked
        // again here before anything uses it.
        ASSERT_NE(Instance, nullptr);
        ASSERT_TRUE(P().DiffusivityV.Allocated());
    }
    // The file defines a single property, so the first in the list is the one under test.
    SedimentProperty& P() { return *Me().FirstProperty; }
    // A lent velocity or factor written through: the test stands for the
    // sediment model.
    static float& At(SH::View3DReal4& v, int i, int j, int k) { return const_cast<float&>(v(i, j, k)); }
};

TEST_F(ModuleSedimentPropertiesDiffusivity, DiffusivityIsMolecularDiffusionPlusDispersion) {
    // The two dispersivities differ, so a mix-up of the longitudinal and the transversal one
    // changes the results.
    Me().DisperLongi.Field3D.Fill(2.0f);
    Me().DisperTrans.Field3D.Fill(1.0f);
    P().MolDiffusivity = 1.0e-3f;
    // The value 7 marks cells the routine does not write; the land column is checked for it at the
    // end.
    P().DiffusivityV.Fill(7.0f);
    P().DiffusivityH.Fill(7.0f);
    SH::View3DReal4 U, V, W, F;
    int stat = -1;
    SH::GetHorizontalVelocity(Me().ObjSedimentHydrodynamic, &U, &V, &stat);
    SH::GetVerticalVelocitySediment(Me().ObjSedimentHydrodynamic, nullptr, &W, &stat);
    SH::GetSedimentDiffusionField(Me().ObjSedimentHydrodynamic, F, &stat);
    ASSERT_EQ(stat, 0);
    // Cells of the top layer, each with one velocity: the cell, its
    // velocities and the w and h they give.
    const struct {
        // The signs drop out of the expected values: V of -3.0e-6 gives h 3.0e-6, and W of -5.0e-6
        // gives w 5.0e-6. The first row has no velocity and leaves the molecular part alone.
        int I, J;
        float U, V, W;
        float w, h;
    } cases[] = {
        {1, 1, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
        {2, 1, 4.0e-6f, 0.0f, 0.0f, 0.0f, 2.0e-6f},   // only U: half of it
        {1, 2, 0.0f, -3.0e-6f, 0.0f, 0.0f, 3.0e-6f},  // only V, negative
        {2, 2, 0.0f, 0.0f, -5.0e-6f, 5.0e-6f, 0.0f},  // only W, negative
        {1, 3, 4.0e-6f, 0.0f, 0.0f, 0.0f, 0.0f},      // U through a closed face
    };
    const int k = Me().WorkSize.KUB;
    // The faces of the cases open, but the closed one's U face.
    ModuleMap::MapView faceU, faceV, faceW;
    ModuleMap::GetComputeFaces3D(Me().ObjMap, &faceU, &faceV, &faceW, nullptr, &stat);
    ASSERT_EQ(stat, 0);
    // The faces are set through the lent views, so that whether a velocity counts depends on the
    // table and not on the faces the construction left.
    for (const auto& c : cases)
        for (ModuleMap::MapView* f : {&faceU, &faceV, &faceW}) const_cast<int&>((*f)(c.I, c.J, k)) = 1;
    // This cell has the same U as (2, 1), but its face is closed, so h must be 0 where the other
    // gets 2.0e-6.
    const_cast<int&>(faceU(1, 3, k)) = 0;
    for (ModuleMap::MapView* f : {&faceU, &faceV, &faceW}) ModuleMap::UngetMap3D(Me().ObjMap, *f, &stat);
    for (const auto& c : cases) {
        At(U, c.I, c.J, k) = c.U;
        At(V, c.I, c.J, k) = c.V;
        At(W, c.I, c.J, k) = c.W;
    }
    std::vector<float> factor;
    // The factors are copied while F is still borrowed, because the expected values are worked out
    // after it has gone back.
    for (const auto& c : cases) factor.push_back(F(c.I, c.J, k));
    // The test's own borrows go back before the run; otherwise they would still be counted in the
    // Readers check at the end.
    SH::UngetSedHydrodynamic3Dreal4(Me().ObjSedimentHydrodynamic, U, &stat);
    SH::UngetSedHydrodynamic3Dreal4(Me().ObjSedimentHydrodynamic, V, &stat);
    SH::UngetSedHydrodynamic3Dreal4(Me().ObjSedimentHydrodynamic, W, &stat);
    SH::UngetSedHydrodynamic3Dreal4(Me().ObjSedimentHydrodynamic, F, &stat);

    Modify_Diffusivity(Instance, P());
    for (std::size_t n = 0; n < std::size(cases); ++n) {
        const auto& c = cases[n];
        SCOPED_TRACE(n);
        // The molecular part is scaled by the cell's factor and is the same in both directions; it
        // belongs to the diffusivities but not to the turbulent parts.
        const float m = 1.0e-3f * factor[n];
        EXPECT_FLOAT_EQ(P().TurbulentDiffusivityV(c.I, c.J, k), c.w * 2.0f + c.h * 1.0f);
        EXPECT_FLOAT_EQ(P().TurbulentDiffusivityH(c.I, c.J, k), c.w * 1.0f + c.h * 2.0f);
        // The two directions swap the dispersivities. For (2, 2), with w 5.0e-6 and h 0, the
        // vertical gets m + 1.0e-5 and the horizontal m + 5.0e-6. For (2, 1), with h 2.0e-6, they
        // get m + 2.0e-6 and m + 4.0e-6.
        EXPECT_FLOAT_EQ(P().DiffusivityV(c.I, c.J, k), m + c.w * 2.0f + c.h * 1.0f);
        EXPECT_FLOAT_EQ(P().DiffusivityH(c.I, c.J, k), m + c.w * 1.0f + c.h * 2.0f);
    }
    // The land column keeps its values; every view went back.
    EXPECT_EQ(P().DiffusivityV(2, 3, k), 7.0f);
    // The instance holds this view itself during the run, so it must be empty again when the
    // routine returns.
    EXPECT_TRUE(Me().OpenPoints3D.IsNull());
    EXPECT_EQ(Me().ObjMap->Header.Readers, 0);
    EXPECT_EQ(Me().ObjSedimentHydrodynamic->Header.Readers, 0);
}

TEST_F(ModuleSedimentPropertiesDiffusivity, ComputeTimesMoveOneIntervalWhenVariableAndDue) {
    const DateTime now = Date(2003, 6, 1);
    Me().ActualTime = now;
    P().DTInterval = 600.0f;
    const struct {
        bool Variable;
        double NextOffset;  // NextCompute - now
        bool Moves;
    } cases[] = {{true, 0.0, true}, {true, -1800.0, true}, {true, 60.0, false}, {false, -600.0, false}};
    // An offset of 0 already counts as due. A property 1800 behind moves by one interval only:
    // NextCompute becomes now - 1200, still overdue, and is not brought up to the current time.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.NextOffset);
        P().Variable = c.Variable;
        P().NextCompute = now + c.NextOffset;
        // This is far from every other time in the table, so a LastCompute that was not to be
        // touched can be told from one that was set.
        P().LastCompute = now + -1.0e6;
        ActualizePropertyComputeTime(Instance, P());
        EXPECT_EQ(P().NextCompute, now + (c.NextOffset + (c.Moves ? 600.0 : 0.0)));
        // LastCompute takes the old NextCompute, the time that was due, and not the current time:
        // for the overdue case it is now - 1800.
        EXPECT_EQ(P().LastCompute, c.Moves ? now + c.NextOffset : now + -1.0e6);
    }
}

TEST_F(ModuleSedimentPropertiesDiffusivity, ConsolidationMassGoesOnceIntoEachTopWaterCell) {
    Array2D<float> flux{Me().Size.ILB, Me().Size.IUB, Me().Size.JLB, Me().Size.JUB};
    flux.Fill(0.25f);
    Me().ConsolidationMassFlux = flux;
    const Size3D s = Me().Size;
    // The whole field is copied, with the cells outside the work area, so a write outside the top
    // layer shows up as well.
    std::vector<float> before(P().Concentration.Data(), P().Concentration.Data() + P().Concentration.Size());
    // The routine runs once, so a cell that received the mass twice would differ from the expected
    // value.
    AddConsolidationMass(Instance, P());

    ModuleHorizontalGrid::View2D A, B;
    int stat = -1;
    ModuleHorizontalGrid::GetHorizontalGrid(Me().ObjHorizontalGrid, nullptr, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, &A, nullptr, nullptr, &B, &stat);
    SH::View3DReal8 Vd;
    SH::GetDrySedimentVolume(Me().ObjSedimentHydrodynamic, &Vd, nullptr, &stat);
    ModuleMap::MapView water;
    ModuleMap::GetWaterPoints3D(Me().ObjMap, water, &stat);
    ASSERT_EQ(stat, 0);
    const Size3D& w = Me().WorkSize;
    std::size_t n = 0;
    // The running index n follows the storage order, with i fastest and k slowest. Changing the
    // order of the loops would pair before[n] with the wrong cell.
    for (int k = s.KLB; k <= s.KUB; ++k)
        for (int j = s.JLB; j <= s.JUB; ++j)
            for (int i = s.ILB; i <= s.IUB; ++i, ++n) {
                // The work ranges are tested before the water mask, so the mask is read only
                // inside them. A land cell or a lower layer must keep its old value.
                const bool top = k == w.KUB && i >= w.ILB && i <= w.IUB && j >= w.JLB && j <= w.JUB &&
                                 water(i, j, k) == 1;
                // The flux times the cell's area, divided by the dry volume, is the rise in
                // concentration. With a flux of 0.25, a cell whose area equals its dry volume
                // gains 0.25.
                const float expected = top ? before[n] + static_cast<float>(0.25 * A(i, j) * B(i, j) / Vd(i, j, k))
                                           : before[n];
                EXPECT_FLOAT_EQ(P().Concentration(i, j, k), expected) << i << "," << j << "," << k;
            }
    ModuleHorizontalGrid::UngetHorizontalGrid(Me().ObjHorizontalGrid, A, &stat);
    ModuleHorizontalGrid::UngetHorizontalGrid(Me().ObjHorizontalGrid, B, &stat);
    SH::UngetSedHydrodynamic3Dreal8(Me().ObjSedimentHydrodynamic, Vd, &stat);
    ModuleMap::UngetMap3D(Me().ObjMap, water, &stat);
    // The instance's flux is emptied before the local array ends.
    Me().ConsolidationMassFlux = {};
}

// Every borrow from the sediment hydrodynamics and every give-back to it that
// fails, and a view lent empty: the routine stops with that step's text and
// leaves no lender read-locked.
TEST_F(ModuleSedimentPropertiesDiffusivity, AFailedBorrowOrGiveBackStopsAndLeavesNoLock) {
    Array2D<float> flux{Me().Size.ILB, Me().Size.IUB, Me().Size.JLB, Me().Size.JUB};
    flux.Fill(0.25f);
    Me().ConsolidationMassFlux = flux;
    // The table stores pointers to these two functions, so they are named objects that live as
    // long as the table does.
    const std::function<void()> diffusivity = [&] { Modify_Diffusivity(Instance, P()); };
    const std::function<void()> consolidation = [&] { AddConsolidationMass(Instance, P()); };
    // Passing picks which of several equal calls fails. A diffusivity run gives back four views
    // through UngetSedHydrodynamic3Dreal4: letting 0, 1 or 2 through stops in Modify_Turbulence,
    // and letting 3 through reaches the last one, in Modify_Diffusivity.
    const FrontFailure cases[] = {
        {&diffusivity, "GetVerticalVelocitySediment", 0, "Modify_Turbulence - ModuleSedimentProperties - ERR02"},
        {&diffusivity, "GetHorizontalVelocity", 0, "Modify_Turbulence - ModuleSedimentProperties - ERR03"},
        {&diffusivity, "UngetSedHydrodynamic3Dreal4", 0, "Modify_Turbulence - ModuleSedimentProperties - ERR07"},
        {&diffusivity, "UngetSedHydrodynamic3Dreal4", 1, "Modify_Turbulence - ModuleSedimentProperties - ERR08"},
        {&diffusivity, "UngetSedHydrodynamic3Dreal4", 2, "Modify_Turbulence - ModuleSedimentProperties - ERR09"},
        {&diffusivity, "GetSedimentDiffusionField", 0, "Modify_Diffusivity - ModuleSedimentProperties - ERR02"},
        {&diffusivity, "UngetSedHydrodynamic3Dreal4", 3, "Modify_Diffusivity - ModuleSedimentProperties - ERR04"},
        {&consolidation, "GetDrySedimentVolume", 0, "AddConsolidationMass - ModuleSedimentProperties - ERR03"},
        {&consolidation, "UngetSedHydrodynamic3Dreal8", 0, "AddConsolidationMass - ModuleSedimentProperties - ERR07"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Stop);
        // All rows use one instance. FailFront clears the scripted failure and releases the lock
        // of a refused give-back, so the next row starts clean.
        FailFront(c);
        // Views borrowed before the failing step must have gone back too, so all three lenders are
        // checked, not only the one that failed.
        for (InstanceHeader* h : {&Me().ObjMap->Header, &Me().ObjHorizontalGrid->Header, &Front()})
            EXPECT_EQ(h->Readers, 0);
        EXPECT_TRUE(Me().OpenPoints3D.IsNull());
    }
    // Views lent empty with status 0, as with no sediment model: the first
    // borrow from the front end stops.
    Me().ObjSedimentHydrodynamic->HydroModel = ModuleSedimentHydrodynamic::TIDRA2D_MODEL_;
    // No failure is scripted here, so the stop comes from the empty view alone, with the same text
    // as a refused borrow.
    EXPECT_STOP(diffusivity(), "Modify_Turbulence - ModuleSedimentProperties - ERR02");
    EXPECT_STOP(consolidation(), "AddConsolidationMass - ModuleSedimentProperties - ERR03");
    EXPECT_EQ(Me().ObjMap->Header.Readers, 0);
    EXPECT_EQ(Me().ObjHorizontalGrid->Header.Readers, 0);
    // A neighbour that refuses the first borrow.
    Me().ObjSedimentHydrodynamic->HydroModel = ModuleSedimentHydrodynamic::SOIL_MODEL_;
    // A write lock makes the map refuse to lend. It is lifted again before the consolidation run,
    // so that the ERR01 there can come only from the horizontal grid.
    Me().ObjMap->Header.WriteLock = true;
    EXPECT_STOP(diffusivity(), "Modify_Diffusivity - ModuleSedimentProperties - ERR01");
    Me().ObjMap->Header.WriteLock = false;
    Me().ObjHorizontalGrid->Header.WriteLock = true;
    EXPECT_STOP(consolidation(), "AddConsolidationMass - ModuleSedimentProperties - ERR01");
    Me().ObjHorizontalGrid->Header.WriteLock = false;
    Me().ConsolidationMassFlux = {};
}

}  // namespace
}  // namespace tidra::test::sediment
