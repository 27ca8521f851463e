// The status answers and lock order of the hydrodynamic record, and the
// creation and release of its state arrays.
#include "hydrodynamics/Hydrodynamic.h"

#include "HydrodynamicFixture.h"
#include "time/TimeSerie.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// Checks three things about the hydrodynamic record: what the lock calls report, the order in
// which the state arrays are created and filled, and what their release demands. Creation walks a
// list of rows chosen by the options set on the record, with a late group that follows the time
// lags. Release reads the same options again, so flags and arrays must still agree when it runs.
// Several tests break that agreement on purpose, then repair or replace the shared record before
// the fixture's teardown sees it.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace ModuleHydrodynamic;
using tidra::test::HydrodynamicTest;

// Common start of the allocation stop texts. A full text is this prefix plus a code, so the tests
// can cut the prefix off and compare codes alone.
const std::string Alloc = "Subroutine AllocateVariables; Module ModuleHydrodynamic. ";
const std::string Freed = "Subroutine DeallocateVariables; Module ModuleHydrodynamic. ";

using ModuleHydrodynamicLocks = HydrodynamicTest;

TEST_F(ModuleHydrodynamicLocks, StatusAndCheckOrder) {
    HydrodynamicHandle h = &Hydro;
    int ready = 0;
    Ready(nullptr, ready);
    EXPECT_EQ(ready, NOT_CONSTRUCTED_);
    // Two locks need two unlocks: after the first unlock one reader is left and the status stays
    // READ_LOCKED_, and the second brings it back to IDLE_.
    Read_Lock(h);
    Read_Lock(h);
    EXPECT_EQ(Hydro.Header.Readers, 2);
    Read_Unlock(h);
    Ready(h, ready);
    EXPECT_EQ(ready, READ_LOCKED_);
    Read_Unlock(h);
    Ready(h, ready);
    EXPECT_EQ(ready, IDLE_);

    // Both flags set: -99; Write_Lock looks at its own flag first, Read_Unlock
    // at the read flag before the write flag.
    Hydro.Header.WriteLock = Hydro.Header.ReadLock = true;
    Hydro.Header.Readers = 1;
    Ready(h, ready);
    EXPECT_EQ(ready, UNDEFINED_ERR_);
    EXPECT_STOP(Write_Lock(h), "Subroutine Write_Lock; module ModuleHydrodynamic. ERR02.");
    EXPECT_STOP(Write_Unlock(h), "Subroutine Write_Unlock; module ModuleHydrodynamic. ERR01.");
    EXPECT_STOP(Read_Unlock(h), "Subroutine Read_Unlock; module ModuleHydrodynamic. ERR01.");
    Hydro.Header.ReadLock = false;
    // Emptied so that the comparison below sees the output of this one stop. With the read flag
    // cleared and the write flag still set, Read_Unlock gets past ERR01 and stops at ERR02.
    Output().Clear();
    EXPECT_STOP(Read_Unlock(h), "Subroutine Read_Unlock; module ModuleHydrodynamic. ERR02.");
    EXPECT_EQ(Output().Out(), "\n Fatal error. Number of readers.  \n");
    Hydro.Header = InstanceHeader{};

    // Associating while read-locked works; no instance leaves the holder alone.
    Read_Lock(h);
    HydrodynamicHandle other = nullptr;
    int stat = -1;
    AssociateHydrodynamic(h, other, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    EXPECT_EQ(other, h);
    EXPECT_EQ(Hydro.Header.Users, 1);
    AssociateHydrodynamic(nullptr, other, &stat);
    EXPECT_EQ(stat, NOT_CONSTRUCTED_);
    EXPECT_EQ(other, h);
    // Drops the read lock and the user count left by the association, so teardown starts from a
    // fresh header.
    Hydro.Header = InstanceHeader{};
}

class ModuleHydrodynamicStateArrays : public HydrodynamicTest {
protected:
    void TearDown() override {
        // WaterLevel stands for the whole set: if it is allocated, everything the current options
        // call for must be too, because the release stops at the first missing array. A test that
        // leaves arrays behind must leave its options unchanged.
        if (Hydro.WaterLevel.Allocated()) DeallocateVariables(Hydro);
        HydrodynamicTest::TearDown();
    }
    // The allocation texts in creation order.
    std::vector<std::string> Texts(bool late = false) {
        std::vector<std::string> texts;
        // Reads the texts from the rows without allocating anything, so the tests can list them
        // for any mix of options.
        for (const AllocationRow& row : StateArrayRows(Hydro, late)) texts.push_back(row.OnAllocate().Text);
        return texts;
    }
    void AllOn(int radiation) {
        Hydro.RESIDUAL = Hydro.BAROCLINIC = Hydro.BIHARMONIC = true;
        Hydro.RADIATION = radiation;
    }
};

TEST_F(ModuleHydrodynamicStateArrays, CountsAndCodesInCreationOrder) {
    EXPECT_EQ(Texts().size(), 32u);
    EXPECT_TRUE(Texts(true).empty());
    AllOn(1);
    const std::vector<std::string> all = Texts();
    // 49 rows in the main group and 2 late ones. The expected codes below add up the same way: 3 +
    // 17 + 18 + 11 = 49.
    ASSERT_EQ(all.size() + Texts(true).size(), 51u);
    std::vector<std::string> codes;
    for (const std::string& t : all) {
        ASSERT_EQ(t.rfind(Alloc, 0), 0u) << t;
        codes.push_back(t.substr(Alloc.size()));
    }
    std::vector<std::string> expected{"ERR01.", "ERR02.", "ERR02a."};
    // The codes have no ERR20, and from ERR39 on they lose the closing full stop, hence three
    // loops instead of one.
    for (int n = 3; n <= 19; ++n) expected.push_back(ErrText(n) + ".");
    for (int n = 21; n <= 38; ++n) expected.push_back(ErrText(n) + ".");
    for (int n = 39; n <= 49; ++n) expected.push_back(ErrText(n));
    EXPECT_EQ(codes, expected);
    // Record order differs from creation order for the vertical velocities
    // and the diagonals.
    EXPECT_EQ(codes[7], "ERR07.");  // VelocityWFlux
    EXPECT_EQ(Texts(true), (std::vector<std::string>{Alloc + "ERR50", Alloc + "ERR51"}));
    AllOn(3);
    // RADIATION 3 asks for two arrays fewer than RADIATION 1: 49 against 51.
    EXPECT_EQ(Texts().size() + Texts(true).size(), 49u);
}

TEST_F(ModuleHydrodynamicStateArrays, StartValuesOverTheWholeSize) {
    AllOn(2);
    AllocateVariables(Hydro);
    EXPECT_EQ(Hydro.ResidualTime, -9.9e15f);
    EXPECT_EQ(Hydro.VelocityU.GetBounds(), BoundsOf(Hydro.Size));
    for (int k : {1, 5})
        for (int j : {0, 21})
            for (int i : {0, 11}) {
                EXPECT_EQ(Hydro.VelocityU(i, j, k), -9.9e15f);
                // This is -9.9e15 rounded to 4 bytes and then widened to 8. The 8-byte literal
                // -9.9e15 differs from it by 524730368 and would not compare equal.
                EXPECT_EQ(Hydro.WaterFluxX(i, j, k), -9899999475269632.0);
            }
    EXPECT_EQ(Hydro.VolumeCreated(0, 0), 0.0f);
    EXPECT_EQ(Hydro.VolumeCreated(11, 21), 0.0f);
    EXPECT_EQ(Hydro.BaroclinicLayerIndexA(6), -9999999);
    EXPECT_EQ(Hydro.BaroclinicColumn6(1), -9899999475269632.0);
    EXPECT_EQ(Hydro.CoriolisBoundaryTerm(3, 3), -9.9e15f);
    EXPECT_EQ(Hydro.SolverVectorG3D.GetBounds(), (Bounds<1>{{0}, {21}}));
    EXPECT_EQ(Hydro.SolverVectorW2D.GetBounds(), (Bounds<1>{{0}, {21}}));
    EXPECT_TRUE(Hydro.RadiationTermB.Allocated());
    EXPECT_TRUE(Hydro.BiharmonicLaplacian2.Allocated());
    DeallocateVariables(Hydro);
    EXPECT_FALSE(Hydro.VelocityU.Allocated());
    EXPECT_FALSE(Hydro.BiharmonicLaplacian2.Allocated());
    EXPECT_FALSE(Hydro.SolverVectorW2D.Allocated());

    // One layer: two-element work vectors; 30 layers widen only the 3-D line.
    Fresh();
    Hydro.BAROCLINIC = true;
    Hydro.Size.KLB = Hydro.Size.KUB = 1;
    AllocateVariables(Hydro);
    EXPECT_EQ(Hydro.BaroclinicColumn1.GetBounds(), (Bounds<1>{{1}, {2}}));
    // Released before Size changes, so that the next allocation starts without arrays and takes
    // its bounds from the new size.
    DeallocateVariables(Hydro);
    Hydro.Size.KUB = 30;
    AllocateVariables(Hydro);
    // The upper bound rises from 21 to 30 with the layer count, while the 2-D vector below keeps
    // 21, the last column index.
    EXPECT_EQ(Hydro.SolverVectorW3D.GetBounds(), (Bounds<1>{{0}, {30}}));
    EXPECT_EQ(Hydro.SolverVectorG2D.GetBounds(), (Bounds<1>{{0}, {21}}));
}

TEST_F(ModuleHydrodynamicStateArrays, TimeLagsComeBeforeTheBiharmonicFields) {
    AllOn(3);
    Hydro.WaterLevelTimeIncrement = 30.0f;
    // A line holds row, column and lag: 3 7 600 becomes TimeLag(3, 7) = 600.
    tidra::test::WriteFile("lags.dat", "<TlagBegin>\n3 7 600\n<TlagEnd>\n");
    Load("TLAG_FILE : lags.dat\n");
    AllocateVariables(Hydro);
    EXPECT_EQ(Hydro.TimeLag(3, 7), 600.0f);
    EXPECT_FALSE(Hydro.RadiationTermA.Allocated());
    DeallocateVariables(Hydro);
    EXPECT_FALSE(Hydro.TimeLag.Allocated());

    // A lag file that stops leaves the biharmonic fields uncreated.
    Fresh();
    AllOn(3);
    tidra::test::WriteFile("lags.dat", "<TlagBegin>\n0 7 600\n<TlagEnd>\n");
    Load("TLAG_FILE : lags.dat\n");
    EXPECT_FATAL_REPORT(AllocateVariables(Hydro), "ConstructBlumbergKantha - Hydrodynamic - ERR10");
    EXPECT_TRUE(Hydro.SolverVectorW2D.Allocated());
    EXPECT_FALSE(Hydro.BiharmonicLaplacian1.Allocated());
    Hydro.TimeLag.Allocate(Bounds<2>{{0, 0}, {1, 1}});
    Hydro.BiharmonicLaplacian1.Allocate(Bounds<3>{{0, 0, 0}, {0, 0, 0}});
    Hydro.BiharmonicLaplacian2.Allocate(Bounds<3>{{0, 0, 0}, {0, 0, 0}});
}

TEST_F(ModuleHydrodynamicStateArrays, ReleaseOfAMissingArrayStopsWithItsText) {
    struct Case {
        const char* Name;
        // Makes the record disagree with its options, either by freeing one array or by switching
        // on an option after allocation, whose arrays were then never created.
        std::function<void(HydrodynamicObject&)> Drop;
        std::string Text;
    };
    const std::vector<Case> cases{
        {"WaterFluxX", [](HydrodynamicObject& h) { h.WaterFluxX.Deallocate(); },
         "Subroutine DellocateVariables; Module ModuleHydrodynamic. ERR13."},
        {"ChezyZ", [](HydrodynamicObject& h) { h.ChezyZ.Deallocate(); }, Freed + "ERR28."},
        {"ChezyUV", [](HydrodynamicObject& h) { h.ChezyUV.Deallocate(); }, Freed + "ERR28."},
        {"VelocityW", [](HydrodynamicObject& h) { h.VelocityW.Deallocate(); }, Freed + "ERR11."},
        {"radiation", [](HydrodynamicObject& h) { h.BAROCLINIC_RADIATION = 1; }, Freed + "ERR11a."},
        {"relaxation", [](HydrodynamicObject& h) { h.BRFORCE = true; }, Freed + "ERR18c."},
        {"output", [](HydrodynamicObject& h) { h.OutputOn = true; },
         "Sub. DeallocateVariables - ModuleHydrodynamic - ERR31"},
        {"lags", [](HydrodynamicObject& h) { h.RADIATION = 3; }, Freed + "ERR47"},
        {"biharmonic", [](HydrodynamicObject& h) { h.BIHARMONIC = true; }, Freed + "ERR48"},
        {"column", [](HydrodynamicObject& h) { h.BaroclinicColumn3.Deallocate(); }, Freed + "ERR39"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Fresh();
        // Needed for the column case, which frees a baroclinic work array.
        Hydro.BAROCLINIC = true;
        AllocateVariables(Hydro);
        c.Drop(Hydro);
        EXPECT_STOP(DeallocateVariables(Hydro), c.Text);
        // Arrays freed before the stop are gone; reset the record for the next case.
        Hydro = HydrodynamicObject{};
    }
    Grid();
}

TEST_F(ModuleHydrodynamicStateArrays, SharedTimeSeriesStopsAfterTheEarlierGroups) {
    tidra::test::WriteFile("Series.dat",
                           "<BeginTimeSerie>\nLOCALIZATION_I : 1\nLOCALIZATION_J : 1\nLOCALIZATION_K : 1\n"
                           "<EndTimeSerie>\n");
    ModuleTimeSerie::TimeSerieHandle serie = nullptr, other = nullptr;
    int stat = -1;
    ModuleTimeSerie::ConstructTimeSerieList(serie, "Series.dat", stat);
    ASSERT_EQ(stat, SUCCESS_);
    // The second user keeps the series from being killed, which is what makes the release stop at
    // ERR34.
    ModuleTimeSerie::AssociateTimeSerie(serie, other, &stat);
    ASSERT_EQ(stat, SUCCESS_);
    Hydro.BAROCLINIC = true;
    AllocateVariables(Hydro);
    Hydro.TimeSerieID = serie;
    EXPECT_STOP(DeallocateVariables(Hydro), "DeallocateVariables - ModuleHydrodynamic - ERR34");
    // The stop falls between groups: the Chezy arrays are already gone, the baroclinic and solver
    // arrays are still held.
    EXPECT_FALSE(Hydro.ChezyUV.Allocated());
    EXPECT_TRUE(Hydro.BaroclinicLayerIndexA.Allocated());
    EXPECT_TRUE(Hydro.SolverVectorG3D.Allocated());
    // A blank record has no WaterLevel, so teardown skips the release, which would stop on the
    // arrays already freed.
    Hydro = HydrodynamicObject{};
    Grid();
    // The second user has to leave first, so that the kill below can end the series and answer
    // SUCCESS_.
    ModuleTimeSerie::DeassociateAppTimeSerie(other);
    ModuleTimeSerie::KillTimeSerie(serie, &stat);
    EXPECT_EQ(stat, SUCCESS_);
}

}  // namespace
