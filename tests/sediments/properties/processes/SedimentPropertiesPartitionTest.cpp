// The variable partition of a dissolved property and its particulate couple
// on an instance built from its files, with the consolidation's volumes.
#include "SedimentProcessFixture.h"

#include "foundation/Text.h"

#include <cstdlib>
#include <functional>

namespace tidra::test::sediment {
// Checks how a dissolved property and its particulate couple share a cell. Variable_Partition
// turns the isotherm constants, the concentration and the cell's water and dry volumes into two
// fractions; Sediment_PartitionProcesses then moves mass between the pair towards those fractions
// over one step. The fixture builds the pair, makes it due and holds its own views of the volumes
// and the water mask throughout. Results are therefore compared with values worked out from the
// same arrays, and the lock checks after a stop count the fixture's views as the expected rest.
inline namespace TIDRA_FILE_ID {

using ::testing::HasSubstr;

class ModuleSedimentPropertiesPartition : public SedimentProcessFixture {
protected:
    void SetUp() override {
        SedimentProcessFixture::SetUp();
        // The order of the blocks matters: X() is the first property of the list and Y() the one
        // after it.
        Construct(std::string(kGridKeys) +
                  "<beginsedimentproperty>\nNAME : ammonia\nUNITS : mg/l\nDEFAULTVALUE : 2\n<endsedimentproperty>\n"
                  "<beginsedimentproperty>\nNAME : particulated ammonia\nUNITS : mg/kg\n<endsedimentproperty>\n");
        ASSERT_NE(Instance, nullptr);
        // The clock of the record and the due time of both properties are set to the same instant,
        // so a call does its work unless a test moves the due time on.
        Me().ActualTime = Date(2003, 6, 1);
        for (SedimentProperty* p : {&X(), &Y()}) {
            p->NextCompute = Me().ActualTime;
            // Zero is the starting value for the four fields; KS, BE and Fraction are then
            // overwritten, so NU alone keeps it. With NU = 0 and BE = 1 the isotherm is linear.
            for (Characteristic3D* f : {&p->KS, &p->NU, &p->BE, &p->Fraction}) Fill(f->Field3D, 0.0f);
            Fill(p->KS.Field3D, 0.01f);
            Fill(p->BE.Field3D, 1.0f);
            // A fraction lies between 0 and 1, so 7 marks a cell that the routine has not touched.
            Fill(p->Fraction.Field3D, 7.0f);
        }
        // The leading blanks are deliberate: the couple has to be found in spite of them, and
        // nearly every test here depends on that.
        X().PartitionCouple = CutPad("  particulated ammonia", TextLength);
        int stat = -1;
        // These views stay lent until TearDown: one from the geometry, two from the hydrodynamics
        // and one from the map. ExpectNoLockLeft relies on exactly these counts.
        ModuleGeometry::GetGeometryVolumes(Me().ObjGeometry, &V, nullptr, nullptr, nullptr, nullptr, &stat);
        ModuleSedimentHydrodynamic::GetSedimentWaterVolume(Me().ObjSedimentHydrodynamic, &Vw, nullptr, &stat);
        ModuleSedimentHydrodynamic::GetDrySedimentVolume(Me().ObjSedimentHydrodynamic, &Vd, nullptr, &stat);
        ModuleMap::GetWaterPoints3D(Me().ObjMap, Water, &stat);
    }
    void TearDown() override {
        int stat = 0;
        // The lenders are reached through the record, so the views go back before the base class
        // ends the instance.
        ModuleGeometry::UngetGeometry3Dreal8(Me().ObjGeometry, V, &stat);
        ModuleSedimentHydrodynamic::UngetSedHydrodynamic3Dreal8(Me().ObjSedimentHydrodynamic, Vw, &stat);
        ModuleSedimentHydrodynamic::UngetSedHydrodynamic3Dreal8(Me().ObjSedimentHydrodynamic, Vd, &stat);
        ModuleMap::UngetMap3D(Me().ObjMap, Water, &stat);
        SedimentProcessFixture::TearDown();
    }
    void Fill(Array3D<float>& a, float v) {
        const Size3D& s = Me().Size;
        // A field not yet allocated gets the full Size bounds, rim included; one that exists keeps
        // its bounds and is overwritten.
        if (!a.Allocated()) a.Allocate(Bounds<3>{{s.ILB, s.JLB, s.KLB}, {s.IUB, s.JUB, s.KUB}}, v);
        a.Fill(v);
    }
    SedimentProperty& X() { return *Me().FirstProperty; }
    SedimentProperty& Y() { return *Me().FirstProperty->Next; }
    // Runs the partition; the views the test holds stay lent.
    void Partition() { Variable_Partition(Instance, X()); }
    // After a stop every lender is back to the views the test holds.
    void ExpectNoLockLeft() {
        EXPECT_EQ(Me().ObjGeometry->Header.Readers, 1);
        EXPECT_EQ(Me().ObjMap->Header.Readers, 1);
        // The two readers are Vw and Vd. A higher count means that the routine stopped with a
        // volume still borrowed, a lower one that it gave back a view it did not own.
        EXPECT_EQ(Front().Readers, 2);
        // The mask view kept in the record must be returned too, not just the reader counts.
        EXPECT_TRUE(Me().WaterPoints3D.IsNull());
    }

    // Its values are not read by the tests; holding it accounts for the one reader expected on the
    // geometry.
    ModuleGeometry::View3DReal8 V;
    ModuleSedimentHydrodynamic::View3DReal8 Vw, Vd;
    ModuleMap::MapView Water;
};

TEST_F(ModuleSedimentPropertiesPartition, TheLinearIsothermSplitsByVolumesAndAZeroConcentrationGivesNone) {
    X().Concentration(1, 1, 2) = 0.0f;
    X().Concentration(1, 2, 3) = 50.0f;  // the linear split does not depend on it
    Partition();
    const Size3D& w = Me().WorkSize;
    int water = 0;
    for (int k = w.KLB; k <= w.KUB; ++k)
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i) {
                SCOPED_TRACE(std::to_string(i) + "," + std::to_string(j) + "," + std::to_string(k));
                // Cells without water are skipped by the routine, so the marker must still be
                // there.
                if (Water(i, j, k) != 1) {
                    EXPECT_EQ(X().Fraction.Field3D(i, j, k), 7.0f);
                    EXPECT_EQ(Y().Fraction.Field3D(i, j, k), 7.0f);
                    continue;
                }
                ++water;
                // With no concentration there is nothing to split, so both fractions are 0 and do
                // not add up to 1.
                if (i == 1 && j == 1 && k == 2) {
                    EXPECT_EQ(X().Fraction.Field3D(i, j, k), 0.0f);
                    EXPECT_EQ(Y().Fraction.Field3D(i, j, k), 0.0f);
                    continue;
                }
                // In the linear case the sorbed mass is 0.01 x c x dry volume x density and the
                // dissolved mass c x water volume, so c cancels. With a water volume of 1 and a
                // dry mass of 100, sorbed is 1 and each fraction 0.5.
                const double sorbed = 0.01 * Vd(i, j, k) * Me().DryDensity.Field3D(i, j, k);
                EXPECT_NEAR(X().Fraction.Field3D(i, j, k), Vw(i, j, k) / (Vw(i, j, k) + sorbed), 1e-6);
                EXPECT_NEAR(Y().Fraction.Field3D(i, j, k), sorbed / (Vw(i, j, k) + sorbed), 1e-6);
            }
    // Guards against a grid without water cells, on which the loop would prove nothing.
    EXPECT_GT(water, 0);
    EXPECT_EQ(Instance->Header.Readers, 0);
    EXPECT_TRUE(Me().WaterPoints3D.IsNull());
}

TEST_F(ModuleSedimentPropertiesPartition, ASaturatingIsothermSorbsLessAsTheConcentrationGrows) {
    // Both properties get the new value, because constants that differ within the pair stop the
    // routine.
    Fill(X().NU.Field3D, 0.5f);
    Fill(Y().NU.Field3D, 0.5f);
    std::vector<float> particulate;
    for (float c : {1.0f, 10.0f, 100.0f}) {
        X().Concentration(1, 1, 3) = c;
        Partition();
        particulate.push_back(Y().Fraction.Field3D(1, 1, 3));
    }
    // With NU = 0.5 the sorbed amount per unit of concentration is 0.01 / (0.5 c + 1): about
    // 0.0067 at 1, 0.0017 at 10 and 0.0002 at 100. The particulate share has to fall in the same
    // order.
    EXPECT_GT(particulate[0], particulate[1]);
    EXPECT_GT(particulate[1], particulate[2]);
}

// The isotherm's exponent, worked by hand: the sorbed amount q per unit of
// dry sediment, KS = 0.01, for a concentration c, an exponent BE and NU.
TEST_F(ModuleSedimentPropertiesPartition, TheIsothermTakesTheConcentrationToItsExponent) {
    struct Case {
        float C, BE, NU;
        // Worked out as KS c^BE / (NU c^BE + 1). For c = 4, BE = 2 and NU = 0.5 the power is 16,
        // which gives 0.16 / 9.
        double Q;
    };
    const Case cases[] = {
        {4.0f, 0.5f, 0.0f, 0.02},            // 0.01 x 4^0.5
        {4.0f, 2.0f, 0.5f, 0.16 / 9.0},      // 0.01 x 16 / (0.5 x 16 + 1)
        {9.0f, 1.5f, 0.25f, 0.27 / 7.75},    // 0.01 x 27 / (0.25 x 27 + 1)
        {0.25f, 0.5f, 0.0f, 0.005},          // 0.01 x 0.25^0.5
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.C << " " << c.BE << " " << c.NU);
        for (SedimentProperty* p : {&X(), &Y()}) {
            Fill(p->BE.Field3D, c.BE);
            Fill(p->NU.Field3D, c.NU);
        }
        X().Concentration(1, 1, 3) = c.C;
        Partition();
        // In a cell without water the fractions would stay at the marker, and the comparison below
        // would mislead.
        ASSERT_EQ(Water(1, 1, 3), 1);
        // The hand-worked amount is per unit of dry sediment, so it is multiplied by the dry mass
        // of the cell before it is set against the dissolved mass.
        const double sorbed = c.Q * Vd(1, 1, 3) * Me().DryDensity.Field3D(1, 1, 3);
        const double dissolved = c.C * Vw(1, 1, 3);
        EXPECT_NEAR(X().Fraction.Field3D(1, 1, 3), dissolved / (sorbed + dissolved), 1e-6);
        EXPECT_NEAR(Y().Fraction.Field3D(1, 1, 3), sorbed / (sorbed + dissolved), 1e-6);
    }
}

TEST_F(ModuleSedimentPropertiesPartition, NotDueItBorrowsNothingAndChangesNothing) {
    // A due time 60 seconds ahead of the record's clock makes the call return early, with
    // fractions and reader count as they were.
    X().NextCompute = Me().ActualTime + 60.0;
    const int readers = Me().ObjGeometry->Header.Readers;
    Partition();
    EXPECT_EQ(X().Fraction.Field3D(1, 1, 3), 7.0f);
    EXPECT_EQ(Me().ObjGeometry->Header.Readers, readers);
}

TEST_F(ModuleSedimentPropertiesPartition, GuardedCellsKeepTheirFractions) {
    // A negative concentration with a fractional exponent; with a whole
    // exponent the power is taken.
    X().Concentration(1, 1, 3) = -2.0f;
    // The square root of a negative number is not real, so the cell is passed over. Both
    // properties take the exponent, as a difference would stop the run instead.
    X().BE.Field3D(1, 1, 3) = Y().BE.Field3D(1, 1, 3) = 0.5f;
    X().Concentration(1, 2, 3) = -2.0f;
    Partition();
    EXPECT_EQ(X().Fraction.Field3D(1, 1, 3), 7.0f);
    // Here the exponent is still 1: the power of -2 is -2, the sign cancels in the ratio and an
    // ordinary fraction replaces the marker.
    EXPECT_NE(X().Fraction.Field3D(1, 2, 3), 7.0f);
}

TEST_F(ModuleSedimentPropertiesPartition, ConstantsThatDifferInAWaterCellStop) {
    // On land a difference is no matter.
    Y().KS.Field3D(2, 3, 3) = 5.0f;
    // Makes sure that the altered cell is land; in a water cell the call below would stop.
    ASSERT_NE(Water(2, 3, 3), 1);
    Partition();
    // In a water cell it stops, even where the concentration is 0.
    X().Concentration(1, 1, 1) = 0.0f;
    // The concentration is 0 in this cell, so the stop shows that the constants are compared
    // before the shortcut for an empty cell.
    Y().NU.Field3D(1, 1, 1) = 1.0f;
    EXPECT_STOP(Partition(), "Variable_Partition; ModuleSedimentProperties. ERR07");
    ExpectNoLockLeft();
    EXPECT_THAT(Output().Out(), HasSubstr("\n Constants of the nonlinear isoterm must be \n"
                                          " equal in particulate and dissolved properties.\n"));
}

TEST_F(ModuleSedimentPropertiesPartition, ACoupleThatIsNotKnownStops) {
    X().PartitionCouple = CutPad("no such property", TextLength);
    EXPECT_STOP(Partition(), "Subroutine Variable_Partition; Module ModuleSedimentProperties. ERR03.");
    ExpectNoLockLeft();
    EXPECT_THAT(Output().Out(), HasSubstr("\n The property name is not recognised by the model.\n"));
    // Oxygen is a name the model knows but this instance has no such property, so the search
    // passes the name check and fails at the next one, with another stop.
    X().PartitionCouple = CutPad("oxygen", TextLength);
    EXPECT_STOP(Partition(), "Variable_Partition; ModuleSedimentProperties. ERR06");
    ExpectNoLockLeft();
}

// The exchange between the pair over one step.
class ModuleSedimentPropertiesPartitionProcesses : public ModuleSedimentPropertiesPartition {
protected:
    void SetUp() override {
        ModuleSedimentPropertiesPartition::SetUp();
        // The rate times the interval gives R = 0.001 x 600 = 0.6, the number behind the last
        // check of the split test. The couple's own pair would give 5 x 1 = 5, far enough away to
        // show if it were used.
        X().PartitionRate = 1.0e-3f;
        X().DTInterval = 600.0f;
        Y().PartitionRate = 5.0f;  // the couple's own rate plays no part
        Y().DTInterval = 1.0f;
    }
    void Exchange() { Sediment_PartitionProcesses(Instance, X()); }
    double Mass(int i, int j, int k) {
        // Dissolved mass is concentration times water volume; particulate mass is concentration
        // times dry volume times dry density. The exchange must keep this sum.
        return X().Concentration(i, j, k) * Vw(i, j, k) +
               Y().Concentration(i, j, k) * Vd(i, j, k) * Me().DryDensity.Field3D(i, j, k);
    }
};

TEST_F(ModuleSedimentPropertiesPartitionProcesses, EachWaterCellKeepsThePairsMass) {
    // A fixed seed repeats the same fields on each run with the same C library.
    std::srand(7);
    const auto random = [] { return static_cast<float>(std::rand()) / static_cast<float>(RAND_MAX); };
    const Size3D& w = Me().WorkSize;
    std::vector<double> before;
    for (int k = w.KLB; k <= w.KUB; ++k)
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i) {
                X().Concentration(i, j, k) = 10.0f * random();
                Y().Concentration(i, j, k) = 0.01f * random();
                X().Fraction.Field3D(i, j, k) = random();
                Y().Fraction.Field3D(i, j, k) = 1.0f - X().Fraction.Field3D(i, j, k);
                // A water cell stores the mass of the pair, any other cell the couple's
                // concentration, which must come back exactly. The second pass has to visit the
                // cells in this same order, because n is the only link between them.
                before.push_back(Water(i, j, k) == 1 ? Mass(i, j, k) : Y().Concentration(i, j, k));
            }
    Exchange();
    std::size_t n = 0;
    for (int k = w.KLB; k <= w.KUB; ++k)
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i, ++n) {
                if (Water(i, j, k) == 1)
                    EXPECT_NEAR(Mass(i, j, k), before[n], 4.0e-6 * before[n]) << i << "," << j << "," << k;
                else
                    EXPECT_EQ(Y().Concentration(i, j, k), before[n]);
            }
    EXPECT_EQ(Me().ObjGeometry->Header.Readers, 1);  // the test's own view
    EXPECT_TRUE(Me().WaterPoints3D.IsNull());
}

TEST_F(ModuleSedimentPropertiesPartitionProcesses, TheSplitMovesTowardsTheFractions) {
    // Per case: the rate, both fractions, and the share of the cell's mass
    // the property holds after one step (from all of it in the property).
    const struct {
        const char* Name;
        float Rate;
        float F, G;
        double Share;
    } cases[] = {
        {"no rate", 0.0f, 0.3f, 0.7f, 1.0},
        {"no fractions", 1.0e-3f, 0.0f, 0.0f, 1.0},
        {"very fast", 1.0e3f, 0.3f, 0.6f, 0.3 / 0.9},
        {"towards the property only", 1.0e-3f, 1.0f, 0.0f, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        X().PartitionRate = c.Rate;
        X().Fraction.Field3D(1, 1, 3) = c.F;
        Y().Fraction.Field3D(1, 1, 3) = c.G;
        // Both concentrations are set again in each case, since the exchange before has changed
        // them.
        X().Concentration(1, 1, 3) = 4.0f;
        Y().Concentration(1, 1, 3) = 0.0f;
        const double mass = Mass(1, 1, 3);
        Exchange();
        EXPECT_NEAR(X().Concentration(1, 1, 3) * Vw(1, 1, 3) / mass, c.Share, 1.0e-5);
    }
    // With f = 1 and g = 0 the couple keeps 1 / (1 + R) of its mass.
    X().PartitionRate = 1.0e-3f;
    // The fractions 1 and 0 are still those of the last row of the table, so that row has to stay
    // last or they must be set here.
    X().Concentration(1, 1, 3) = 0.0f;
    Y().Concentration(1, 1, 3) = 0.02f;
    Exchange();
    // R is 0.6, so the couple falls from 0.02 to 0.02 / 1.6 = 0.0125 in one step.
    EXPECT_NEAR(Y().Concentration(1, 1, 3), 0.02 / 1.6, 1.0e-8);
}

TEST_F(ModuleSedimentPropertiesPartitionProcesses, NotDueNothingChangesAndNothingIsBorrowed) {
    X().NextCompute = Me().ActualTime + 60.0;
    // Switched on so that the fraction check counts as well: the marker has to survive along with
    // the concentration.
    X().VariablePartition = true;
    X().Concentration(1, 1, 3) = 5.0f;
    Exchange();
    EXPECT_EQ(X().Concentration(1, 1, 3), 5.0f);
    EXPECT_EQ(X().Fraction.Field3D(1, 1, 3), 7.0f);
    EXPECT_EQ(Me().ObjGeometry->Header.Readers, 1);  // the test's own view
}

TEST_F(ModuleSedimentPropertiesPartitionProcesses, ACoupleThatIsNotKnownStops) {
    X().PartitionCouple = CutPad("no such property", TextLength);
    EXPECT_STOP(Exchange(), "Sediment_PartitionProcesses - ModuleSedimentProperties - ERR07");
    EXPECT_THAT(Output().Out(), HasSubstr("\n The property name is not recognised by the model.\n"));
    ExpectNoLockLeft();
    // As with the fractions, a name unknown to the model and a known one absent from the instance
    // have separate stops.
    X().PartitionCouple = CutPad("oxygen", TextLength);
    EXPECT_STOP(Exchange(), "Sediment_PartitionProcesses - ModuleSedimentProperties. ERR08");
    ExpectNoLockLeft();
}


// Every borrow from the sediment hydrodynamics and every give-back to it that
// fails stops with that step's text and leaves no lender read-locked; so does
// a neighbour that refuses its first borrow.
TEST_F(ModuleSedimentPropertiesPartitionProcesses, AFailedBorrowOrGiveBackStopsAndLeavesNoLock) {
    // The tables store pointers to these two objects, so they must be named and live as long as
    // the loops.
    const std::function<void()> partition = [&] { Partition(); };
    const std::function<void()> exchange = [&] { Exchange(); };
    // The number says which call of that name fails, counted from 0. The two give-backs share one
    // name, so 0 and 1 tell them apart and lead to different stops.
    const FrontFailure cases[] = {
        {&partition, "GetSedimentWaterVolume", 0, "Variable_Partition - ModuleSedimentProperties - ERR02"},
        {&partition, "GetDrySedimentVolume", 0, "Variable_Partition - ModuleSedimentProperties - ERR03"},
        {&partition, "UngetSedHydrodynamic3Dreal8", 0, "Variable_Partition; ModuleSedimentProperties. ERR11."},
        {&partition, "UngetSedHydrodynamic3Dreal8", 1, "Variable_Partition; ModuleSedimentProperties. ERR12."},
        {&exchange, "GetSedimentWaterVolume", 0, "Sediment_PartitionProcesses - ModuleSedimentProperties - ERR05"},
        {&exchange, "GetDrySedimentVolume", 0, "Sediment_PartitionProcesses - ModuleSedimentProperties - ERR06"},
        {&exchange, "UngetSedHydrodynamic3Dreal8", 0, "Sediment_PartitionProcesses - ModuleSedimentProperties - ERR13"},
        {&exchange, "UngetSedHydrodynamic3Dreal8", 1, "Sediment_PartitionProcesses - ModuleSedimentProperties - ERR14"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Stop);
        FailFront(c);
        ExpectNoLockLeft();
    }
    const struct {
        const std::function<void()>* Routine;
        // The geometry and the map are not driven by planted failures here. A write lock set on
        // their header makes them refuse the read borrow.
        InstanceHeader* Lender;
        std::string Stop;
    } refusals[] = {
        {&partition, &Me().ObjGeometry->Header, "Variable_Partition - ModuleSedimentProperties - ERR01"},
        {&partition, &Me().ObjMap->Header, "Variable_Partition - ModuleSedimentProperties - ERR04"},
        {&exchange, &Me().ObjMap->Header, "Sediment_PartitionProcesses - ModuleSedimentProperties - ERR01"},
        {&exchange, &Me().ObjGeometry->Header, "Sediment_PartitionProcesses - ModuleSedimentProperties - ERR04"},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.Stop);
        c.Lender->WriteLock = true;
        EXPECT_STOP((*c.Routine)(), c.Stop);
        // Lifted before the counts are checked, so that the next row finds a lender that lends
        // again and TearDown can return the test's views.
        c.Lender->WriteLock = false;
        ExpectNoLockLeft();
    }
}

}  // namespace
}  // namespace tidra::test::sediment
