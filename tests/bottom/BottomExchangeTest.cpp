// Mineral transfers between bottom masses, the exchange of dissolved
// properties with the fluff layer, the removal of cohesive mass and the
// bottom processes of one property.
#include "BottomStepFixture.h"

#include <memory>

// Checks mass transfers cell by cell on a small basin whose amounts are simple enough to work out
// by hand. Two fixtures share the scheme: Basin builds a fresh record, stores pointers to its
// properties in the fixture and returns the record, so it has to run before AddRate or Deposit,
// which work on Bottom. Tests then put edge values into single cells, call a bottom routine
// directly and compare those cells with an ordinary one such as (1, 1). Some routines read the
// property name, time step or concentration view from the record, so tests that call them directly
// set these first.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;

// ---------------------------------------------------------------------------
// Mineralization.

class ModuleBottomMineralization : public BottomStepTest {
protected:
    MB::BottomObject& Basin() {
        MB::BottomObject& b = Build();
        b.DTRates = 600.0f;
        // The MINERALIZATION option makes AddProperty allocate the Mineralization field that the
        // tests read. Ammonia keeps the default NO and has no such field, so only its mass can be
        // checked.
        PON = &AddProperty(b, "particulate organic nitrogen", true, "MINERALIZATION");
        PON->Mass.Field.Fill(2.0f);
        Ammonia = &AddProperty(b, "ammonia");
        Ammonia->Mass.Field.Fill(0.5f);
        return b;
    }
    // Appends a transfer from the first named property to the second. The names are not checked
    // here; a wrong one shows up only when ComputeMineralization looks the property up.
    MB::MineralRate& AddRate(const std::string& first, const std::string& second, float perSecond) {
        auto r = std::make_unique<MB::MineralRate>();
        r->ID.Name = "Mineralization PON";
        r->FirstProp.Name = first;
        r->SecondProp.Name = second;
        r->Rate = perSecond;
        r->Field.Allocate(Bottom->ShearStress.GetBounds(), 0.0f);
        // The reference is taken before the move. Moving the unique_ptr hands over ownership but
        // leaves the object at its address, so the reference stays usable while the rate lives.
        MB::MineralRate& ref = *r;
        MB::Add_MineralRate(Bottom, std::move(r));
        return ref;
    }
    MB::BottomProperty* PON = nullptr;
    MB::BottomProperty* Ammonia = nullptr;
};

// With no rates the interval of DTRates = 600 s still advances, so a rate appended after this call
// would wait for the next due time.
TEST_F(ModuleBottomMineralization, AnEmptyListOnlyMovesTheNextTime) {
    MB::BottomObject& b = Basin();
    const Array2D<float> mass = PON->Mass.Field;
    MB::ComputeMineralization(b);
    EXPECT_EQ(b.NextMineralizationTime, b.ActualTime + 600.0f);
    EXPECT_TRUE(Same(PON->Mass.Field, mass));
}

TEST_F(ModuleBottomMineralization, MassMovesOncePerIntervalAndIsKeptPerCell) {
    MB::BottomObject& b = Basin();
    MB::MineralRate& rate = AddRate("particulate organic nitrogen", "ammonia", 1.0e-4f);
    // A box is needed even though this test is about masses, because a rate without one ends in a
    // stop.
    b.ObjBoxDif = StartBox();
    PON->Mass.Field(2, 2) = PON->MassMin;  // at the minimum: not mineralized
    // Clearing the top layer (k = 3) alone is enough for the whole column to be skipped.
    Map->WaterPoints3D(3, 3, 3) = 0;        // not a water column: untouched
    MB::ComputeMineralization(b);
    // The mass moved is mass times rate times interval: 2 * 1e-4 * 600 = 0.12, so PON falls to
    // 1.88 and ammonia rises to 0.62.
    const float moved = 2.0f * 1.0e-4f * 600.0f;
    EXPECT_FLOAT_EQ(PON->Mineralization(1, 1), moved);
    EXPECT_FLOAT_EQ(PON->Mass.Field(1, 1), 2.0f - moved);
    EXPECT_FLOAT_EQ(Ammonia->Mass.Field(1, 1), 0.5f + moved);
    // The rate field holds mass per second for the whole cell: the moved mass per area times the
    // cell area, divided by the 600 s interval.
    EXPECT_FLOAT_EQ(rate.Field(1, 1), moved * Area(1, 1) / 600.0f);
    EXPECT_EQ(PON->Mineralization(2, 2), 0.0f);
    EXPECT_EQ(PON->Mass.Field(2, 2), PON->MassMin);
    EXPECT_EQ(PON->Mass.Field(3, 3), 2.0f);
    EXPECT_EQ(Ammonia->Mass.Field(3, 3), 0.5f);
    // Within the interval nothing more moves and nothing goes to the boxes.
    ModuleBoxDif::fake::Calls().clear();
    // The clock has not advanced, so the next mineralization time still lies 600 s ahead and the
    // call must leave the masses as they are.
    MB::ComputeMineralization(b);
    EXPECT_FLOAT_EQ(PON->Mass.Field(1, 1), 2.0f - moved);
    EXPECT_TRUE(ModuleBoxDif::fake::Calls().empty());
    // The record drops its handle before teardown; the box itself is destroyed from the fake's
    // list of live boxes, not by ReleaseLeftovers.
    b.ObjBoxDif = nullptr;
}

// Mineral rates without a box file stop at the first mineralization, once
// the rate has moved its mass.
TEST_F(ModuleBottomMineralization, RatesWithoutABoxFileStop) {
    MB::BottomObject& b = Basin();
    AddRate("particulate organic nitrogen", "ammonia", 1.0e-4f);
    EXPECT_STOP(MB::ComputeMineralization(b), "ComputeMineralization - ModuleBottom - ERR05");
    // The stop comes after the transfer, so ammonia already holds 0.62 and nothing is rolled back.
    EXPECT_FLOAT_EQ(Ammonia->Mass.Field(1, 1), 0.5f + 2.0f * 1.0e-4f * 600.0f);
}

TEST_F(ModuleBottomMineralization, RatesGoToTheBoxSeriesWhenABoxFileIsGiven) {
    MB::BottomObject& b = Basin();
    MB::MineralRate& rate = AddRate("particulate organic nitrogen", "ammonia", 1.0e-4f);
    b.ObjBoxDif = StartBox();
    ModuleBoxDif::fake::Calls().clear();
    MB::ComputeMineralization(b);
    ASSERT_EQ(ModuleBoxDif::fake::CallNames(), (std::vector<std::string>{"BoxDifWqRate2D"}));
    EXPECT_EQ(ModuleBoxDif::fake::Calls()[0].Name, "Bottom_Mineralization PON");
    // Comparing addresses shows that the rate's own field is handed over, not a copy.
    EXPECT_EQ(ModuleBoxDif::fake::Calls()[0].Rate, rate.Field.Data());
    b.ObjBoxDif = nullptr;
}

TEST_F(ModuleBottomMineralization, MissingPropertiesStop) {
    MB::BottomObject& b = Basin();
    MB::MineralRate& rate = AddRate("particulate organic phosphorus", "ammonia", 1.0e-4f);
    EXPECT_STOP(MB::ComputeMineralization(b), "Property not found - ComputeMineralization - ModuleBottom ERR03");
    // Repairing only the first name lets the second lookup be reached. The repeated call gets that
    // far at the same time because the stopped one did not use up the interval.
    rate.FirstProp.Name = "particulate organic nitrogen";
    rate.SecondProp.Name = "inorganic phosphorus";
    EXPECT_STOP(MB::ComputeMineralization(b), " error property not found - ComputeMineralization - ModuleBottom ERR04");
}

// ---------------------------------------------------------------------------
// The dissolved exchange.

class ModuleBottomDissolved : public BottomStepTest {
protected:
    // A fluff layer of porosity 0.8 and dry density 2000 with cohesive
    // sediment (mass 10) and ammonia (mass 3).
    MB::BottomObject& Basin(bool fluff = true) {
        MB::BottomObject& b = Build({.FlufLayer = fluff});
        // These two fields are allocated only when the record is built with a fluff layer, so they
        // must not be filled without one.
        if (fluff) {
            b.FlufPorosity.Field.Fill(0.8f);
            b.SedimentDryDensity.Field.Fill(2000.0f);
        }
        Cohesive = &AddProperty(b, "cohesive sediment");
        Cohesive->Particulate = true;
        Cohesive->Mass.Field.Fill(10.0f);
        Cohesive->MassBeforeErosion.Fill(10.0f);
        Ammonia = &AddProperty(b, "ammonia");
        Ammonia->Mass.Field.Fill(3.0f);
        return b;
    }
    // Deposits over 300 s from the water array C. The status starts at -1, so a returned 0 must
    // have been set by the call.
    int Deposit(const std::string& name, float coef = 1.0e-3f) {
        int stat = -1;
        MB::DissolvedDeposition(Bottom, C, 300.0f, name, coef, &stat);
        return stat;
    }
    MB::BottomProperty* Cohesive = nullptr;
    MB::BottomProperty* Ammonia = nullptr;
};

TEST_F(ModuleBottomDissolved, DepositionBringsThePoreWaterOfTheDepositedSediment) {
    MB::BottomObject& b = Basin();
    Cohesive->DepositionFlux.Fill(50.0f);
    Cohesive->DepositionFlux(1, 2) = 0.0f;
    Cohesive->DepositionFlux(1, 3) = -5.0f;
    // The next three cells cover the limits of the formula: zero porosity gives no water, while
    // porosity 1 and density 0 would each divide by zero.
    b.FlufPorosity.Field(2, 3) = 0.0f;  // no pore water
    b.FlufPorosity.Field(2, 4) = 1.0f;  // no solid
    b.SedimentDryDensity.Field(2, 5) = 0.0f;
    Close(4, 5);
    C(1, 1, KBottom(1, 1)) = 4.0f;
    ASSERT_EQ(Deposit("ammonia"), 0);
    // Solid volume 50 / 2000 = 0.025, times the pore to solid ratio 0.8 / 0.2 = 4, gives 0.1 of
    // water; at concentration 4 and coefficient 1e-3, F is 4e-4. The time step does not enter.
    const float F = (50.0f / 2000.0f) * (0.8f / (1.0f - 0.8f)) * 4.0f * 1.0e-3f;
    EXPECT_FLOAT_EQ(Ammonia->DepositionFlux(1, 1), F);
    EXPECT_FLOAT_EQ(Ammonia->Mass.Field(1, 1), 3.0f + F / Area(1, 1));
    for (auto [i, j] : {std::pair{1, 2}, {1, 3}, {2, 3}, {2, 4}, {2, 5}}) {
        SCOPED_TRACE(testing::Message() << i << "," << j);
        EXPECT_EQ(Ammonia->DepositionFlux(i, j), 0.0f);
        EXPECT_EQ(Ammonia->Mass.Field(i, j), 3.0f);
    }
    // A closed column is skipped rather than zeroed, so the flux keeps the null value it was
    // allocated with.
    EXPECT_EQ(Ammonia->DepositionFlux(4, 5), NullReal);
    // The call is handed over and the water left alone.
    EXPECT_EQ(b.PropertyISCoef, 1.0e-3f);
    EXPECT_EQ(b.PropertyDT, 300.0f);
    EXPECT_EQ(b.PropertyName, CutPad("ammonia", MB::NameLength));
    // The view is dropped on return, so the record keeps no link to the caller's water array.
    EXPECT_TRUE(b.ConcentrationView.IsNull());
    EXPECT_EQ(C(1, 1, KBottom(1, 1)), 4.0f);
    // The same deposit comes again while the sediment's deposit stays.
    ASSERT_EQ(Deposit("ammonia"), 0);
    EXPECT_FLOAT_EQ(Ammonia->Mass.Field(1, 1), 3.0f + 2.0f * F / Area(1, 1));
    // Without a mass limit only the deposit is kept.
    MB::BottomProperty& nitrate = AddProperty(b, "nitrate", false);
    ASSERT_EQ(Deposit("nitrate"), 0);
    EXPECT_FLOAT_EQ(nitrate.DepositionFlux(1, 1), (50.0f / 2000.0f) * 4.0f * 1.0e-3f * 0.8f / 0.2f);
}

TEST_F(ModuleBottomDissolved, DepositionWithoutTheFluffLayerDoesNothingAndStopsOnBadNames) {
    {
        MB::BottomObject& b = Basin(false);
        // This name would stop the call with a fluff layer. Here the return comes before the name
        // check and before the name or coefficient is stored.
        ASSERT_EQ(Deposit("cohesive sediment", 7.0f), 0);
        EXPECT_EQ(b.PropertyName, "");
        EXPECT_EQ(b.PropertyISCoef, NullReal);
        ReleaseLeftovers(Bottom);
    }
    Basin();
    Output().Clear();
    EXPECT_STOP(Deposit("cohesive sediment"), "DissolvedDeposition - ModuleBottom - ERR00");
    EXPECT_EQ(Output().Out(), " Property cohesive sediment is not dissolved\n");
    EXPECT_STOP(Deposit("nitrate"), "error property not found - DissolvedDeposition - ModuleBottom ERR05");
    // Both stops must leave the record unlocked, or later calls on it would be refused.
    EXPECT_EQ(Ready(), IDLE_);
}

TEST_F(ModuleBottomDissolved, ErosionFollowsTheCohesiveSedimentsRelativeRate) {
    MB::BottomObject& b = Basin();
    // DissolvedErosion has no name argument; it checks the name held in the record, which must
    // therefore be set beforehand.
    b.PropertyName = CutPad("ammonia", MB::NameLength);
    Cohesive->ErosionFlux.Fill(2.0e-4f);
    Cohesive->ErosionFlux(1, 2) = 0.0f;
    Cohesive->MassBeforeErosion(1, 3) = 0.0f;
    Ammonia->Mass.Field(1, 4) = 0.0f;
    b.SedimentDryDensity.Field(2, 1) = 0.0f;
    b.FlufPorosity.Field(2, 2) = 0.0f;
    b.FlufPorosity.Field(2, 3) = 1.0f;
    MB::BottomProperty* p = Ammonia;
    MB::DissolvedErosion(Bottom, p);
    // The routine takes the pointer by reference and clears it when done, so it has to be set
    // again before another call.
    EXPECT_EQ(p, nullptr);
    // The sediment loses 2e-4 of its 10 per second, a relative rate of 2e-5; applied to ammonia's
    // mass of 3 this gives 6e-5.
    EXPECT_NEAR(Ammonia->ErosionFlux(1, 1), 2.0e-4f * 3.0f / 10.0f, 1e-10);
    for (auto [i, j] : {std::pair{1, 2}, {1, 3}, {1, 4}, {2, 1}, {2, 2}, {2, 3}}) {
        SCOPED_TRACE(testing::Message() << i << "," << j);
        EXPECT_EQ(Ammonia->ErosionFlux(i, j), 0.0f);
    }
    // A property without mass releases nothing.
    MB::BottomProperty& free = AddProperty(b, "nitrate", false);
    p = &free;
    MB::DissolvedErosion(Bottom, p);
    EXPECT_EQ(free.ErosionFlux(1, 1), 0.0f);
    // Without the fluff layer nothing happens, whatever the name.
    b.FlufLayer = false;
    b.PropertyName = CutPad("cohesive sediment", MB::NameLength);
    p = &free;
    MB::DissolvedErosion(Bottom, p);
    // The early return skips the name check and also leaves the caller's pointer set.
    EXPECT_EQ(p, &free);
    b.FlufLayer = true;
    b.PropertyName = CutPad("cohesive sediment", MB::NameLength);
    p = Ammonia;
    EXPECT_STOP(MB::DissolvedErosion(Bottom, p), "DissolvedErosion - ModuleBottom - ERR01");
}

TEST_F(ModuleBottomDissolved, DissolvedFluxEmptiesTheMassWithinTheTimeStep) {
    MB::BottomObject& b = Basin();
    b.PropertyName = CutPad("ammonia", MB::NameLength);
    b.PropertyDT = 300.0f;
    Close(4, 5);
    MB::DissolvedFluxes(b, *Ammonia);
    // The whole mass leaves within one step: 3 / 300 s = 0.01.
    EXPECT_FLOAT_EQ(Ammonia->ErosionFlux(1, 1), 0.01f);
    EXPECT_EQ(Ammonia->ErosionFlux(4, 5), NullReal);
    MB::BottomProperty& free = AddProperty(b, "nitrate", false);
    MB::DissolvedFluxes(b, free);
    EXPECT_EQ(free.ErosionFlux(1, 1), 0.0f);
    b.PropertyName = CutPad("cohesive sediment", MB::NameLength);
    EXPECT_STOP(MB::DissolvedFluxes(b, *Ammonia), "DissolvedFluxes - ModuleBottom - ERR01");
    b.FlufLayer = false;
    Ammonia->ErosionFlux.Fill(5.0f);
    MB::DissolvedFluxes(b, *Ammonia);
    // Without the fluff layer the flux is left as it was, not reset to zero, even under a name
    // that stopped the previous call.
    EXPECT_EQ(Ammonia->ErosionFlux(1, 1), 5.0f);
}

TEST_F(ModuleBottomDissolved, ActualizeBottomMassTakesTheSameShareOfEveryParticulateMass) {
    MB::BottomObject& b = Basin();
    MB::BottomProperty& pon = AddProperty(b, "particulate organic nitrogen");
    pon.Particulate = true;
    pon.Mass.Field.Fill(5.0f);
    MB::BottomProperty& free = AddProperty(b, "particulate arsenic", false);
    free.Particulate = true;
    Array2D<float> loss(b.ShearStress.GetBounds(), 2.0f);
    // Only Mass is cleared; MassBeforeErosion still holds 10 here. Had the share been taken from
    // that old value, PON would drop to 4 in this cell instead of staying at 5.
    Cohesive->Mass.Field(3, 3) = 0.0f;
    MB::Write_Lock(Bottom);
    int stat = -1;
    MB::ActualizeBottomMass(Bottom, loss, &stat);
    // A locked record is reported through the status and its masses stay unchanged.
    EXPECT_EQ(stat, WRITE_LOCKED_);
    MB::Write_Unlock(Bottom);
    EXPECT_EQ(Cohesive->Mass.Field(1, 1), 10.0f);
    MB::ActualizeBottomMass(Bottom, loss, &stat);
    ASSERT_EQ(stat, 0);
    EXPECT_EQ(Cohesive->Mass.Field(1, 1), 8.0f);
    EXPECT_EQ(Cohesive->MassBeforeErosion(1, 1), 10.0f);
    EXPECT_EQ(Cohesive->AuxiliaryField(1, 1), 2.0f);
    // The sediment loses 2 of 10, a share of 0.2, so PON loses 0.2 * 5 = 1. The amount lost is
    // kept in AuxiliaryField.
    EXPECT_EQ(pon.Mass.Field(1, 1), 4.0f);
    EXPECT_EQ(pon.AuxiliaryField(1, 1), 1.0f);
    EXPECT_EQ(Ammonia->Mass.Field(1, 1), 3.0f);
    // No cohesive mass before: no share.
    EXPECT_EQ(pon.Mass.Field(3, 3), 5.0f);
    EXPECT_EQ(pon.AuxiliaryField(3, 3), 0.0f);
    EXPECT_EQ(Ready(), IDLE_);
    // A cohesive sediment without mass counts as missing.
    Cohesive->MassLimitation = false;
    Output().Clear();
    EXPECT_STOP(MB::ActualizeBottomMass(Bottom, loss, &stat),
                "Could not find property - ActualizeBottomMass - ModuleBottom ERR02");
    EXPECT_EQ(Output().Out(), " Cohesive sediment property must be defined\n");
}

// ---------------------------------------------------------------------------
// The processes of one property.

TEST_F(ModuleBottomDissolved, ModifyBottomPropertyRunsTheStepOnTheTimeAndViewsSetBefore) {
    MB::BottomObject& b = Basin();
    // This full step also leaves the name, coefficient and 300 s time step in the record, which
    // Modify_BottomProperty relies on below.
    ASSERT_EQ(Effect("ammonia", 1.0e-3f, 300.0f), 0);  // empties ammonia into the water
    Advance();
    b.ActualTime = Map->ObjTime->CurrentTime;
    // The first step emptied ammonia, so it is refilled to give the second one something to move.
    Ammonia->Mass.Field.Fill(3.0f);
    // Setting both u faces of cell (2, 2) in all three layers gives a speed of 1 there, hence a
    // stress of 0.0025 * 1025 * 1 = 2.5625.
    for (int k = 1; k <= 3; ++k) U(2, 2, k) = U(2, 3, k) = 1.0f;
    b.ConcentrationView = C;
    const float cBefore = C(1, 1, KBottom(1, 1));
    MB::Modify_BottomProperty(Bottom, Ammonia);
    // The shear stress of the new time, the dissolved flux, and the mass in the water.
    EXPECT_FLOAT_EQ(b.ShearStress(2, 2), 1.0f * 0.0025f * 1025.0f);
    // The flux takes only the mass above the minimum, so after 300 s MassMin is what remains.
    EXPECT_FLOAT_EQ(Ammonia->ErosionFlux(1, 1), (3.0f - Ammonia->MassMin) / 300.0f);
    EXPECT_NEAR(Ammonia->Mass.Field(1, 1), Ammonia->MassMin, 1e-7f);
    EXPECT_GT(C(1, 1, KBottom(1, 1)), cBefore);
    EXPECT_EQ(Ready(), IDLE_);
}

}  // namespace
