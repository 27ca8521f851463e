// The soil record: its defaults and arrays, the views it borrows from the grid
// modules, its status, locks and holders.
#include "SoilColumnFixture.h"
#include "SoilFixture.h"

#include "foundation/Allocate.h"
#include "support/InstanceContract.h"

#include <functional>

// Checks the soil record from its bare defaults up to a constructed instance. Defaults, arrays and
// the lock sequence need only a SoilObject on the stack. ConstructSoil builds a complete instance
// on a one-column grid, and SoilContract hands it with the module's routines to the shared
// contract suite at the end. The view tests use the fixture's record: each borrowed view is one
// read lock on the grid module that lends it, so they compare the lenders' reader counts before
// and after borrowing, also when a borrow or a release is refused halfway.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using namespace tidra::test::soil;
using namespace ModuleSoil;

// In a folder of its own: a stop writes the message log where it runs.
class ModuleSoilRecord : public TempDirTest {};

TEST_F(ModuleSoilRecord, FreshInstanceHoldsTheDefaults) {
    SoilObject me;
    EXPECT_EQ(me.Size, UnsetSize3D(-999999));
    EXPECT_EQ(me.WorkSize, UnsetSize3D(-999999));
    EXPECT_EQ(me.NextOutPut, -999999);
    EXPECT_EQ(me.ClientNumber, -999999);
    EXPECT_EQ(me.FieldFileClientNumber, -999999);
    for (int v : {me.ConvergeType, me.MinIter, me.MaxIter, me.LimitIter}) EXPECT_EQ(v, -999999);
    // The comparison is exact, so each default has to be -9.9e15 rounded to float.
    for (float v : {me.ClockDT, me.ThetaTolerance, me.ThetaToleranceSST, me.HeadTolerance, me.IncreaseDT,
                    me.DecreaseDT, me.DT, me.MaximumDT, me.MinimumDT, me.DepthOfMacropores, me.AmpliaMacropores,
                    me.SpecificStorage, me.SaturatedStorage})
        EXPECT_EQ(v, -9.9e15f);
    for (const ModuleTime::DateTime& t : {me.CurrentTime, me.BeginTime, me.EndTime, me.NextCompute})
        for (int n = 0; n < 6; ++n) EXPECT_EQ(t[n], -9.9e15f);
    EXPECT_FALSE(me.Thomas);
    EXPECT_EQ(me.Header.Users, 0);
    EXPECT_EQ(me.ObjEnterData, nullptr);
    EXPECT_FALSE(me.External.has_value());
}

TEST_F(ModuleSoilRecord, AllocateVariablesFillsEachArrayWithItsInitialValue) {
    SoilObject me;
    // AllocateVariables takes its bounds from Size, so this has to be set first. The three
    // directions have different lengths, so that exchanged bounds show up in the checks below.
    me.Size = Size3D{0, 11, 0, 21, 0, 6};
    AllocateVariables(me);
    // Tests the whole storage, outer cells included. The Allocated check comes first, so an array
    // that was never created gives false and its data is not read.
    const auto all = [](const auto& a, auto value) {
        return a.Allocated() && std::all_of(a.Data(), a.Data() + a.Size(), [&](auto v) { return v == value; });
    };
    // This is -9.9e15 rounded to float and then widened to double. The double literal -9.9e15 lies
    // 524730368 away from it and would fail the exact comparison.
    const double null8 = -9899999475269632.0;
    for (const Array3D<float>* a : {&me.VelocityW}) EXPECT_TRUE(all(*a, 0.0f));
    for (const Array3D<double>* a : {&me.WaterFluxX, &me.WaterFluxY, &me.WaterFluxZ, &me.DischargesFlux})
        EXPECT_TRUE(all(*a, 0.0));
    for (const Array2D<float>* a : {&me.TopLayerFlux, &me.SurfaceFlux, &me.BottomFlux}) EXPECT_TRUE(all(*a, 0.0f));
    for (const Array2D<double>* a : {&me.WaterFluxSurface, &me.WaterColumnFlux, &me.WaterColumnFluxOld})
        EXPECT_TRUE(all(*a, 0.0));
    for (const Array2D<int>* a : {&me.AuxiliaryInput2D, &me.WaterColumnPoints2D}) EXPECT_TRUE(all(*a, 0));
    for (const Array3D<float>* a :
         {&me.VelocityV, &me.VelocityU, &me.Head, &me.HeadReference, &me.ThetaReference, &me.ThetaOld, &me.HeadOld,
          &me.ThetaSCompute, &me.ThetaRCompute, &me.Condutivity, &me.WaterPercentage, &me.mfit, &me.CondutivityFaceU,
          &me.CondutivityFaceV, &me.CondutivityFaceW, &me.DCoef, &me.FCoef, &me.TICoef, &me.TopVelocity,
          &me.DiffusionFactor})
        EXPECT_TRUE(all(*a, -9.9e15f));
    for (const Array3D<double>* a : {&me.ECoef, &me.CellVolume, &me.CellVolumeOld, &me.WaterVolume,
                                     &me.WaterVolumeOld, &me.DryVolume, &me.DryVolumeOld})
        EXPECT_TRUE(all(*a, null8));
    for (const Array2D<float>* a : {&me.TopLayerFluxOld, &me.SurfaceFluxOld, &me.BottomFluxOld, &me.BottomVelocity,
                                    &me.AtmosphereFlux, &me.WaterLayer, &me.RainOld})
        EXPECT_TRUE(all(*a, -9.9e15f));
    for (const Array1D<double>* v : {&me.VecG, &me.VecW}) {
        EXPECT_TRUE(all(*v, null8));
        // The range 0 to 21 is that of j, the longest of the three directions here.
        EXPECT_EQ(v->GetBounds(), (Bounds<1>{{0}, {21}}));
    }
    EXPECT_EQ(me.VelocityV.GetBounds(), BoundsOf(me.Size));
    EXPECT_EQ(me.WaterLayer.GetBounds(), BoundsOf(Size2D{0, 11, 0, 21}));
}

TEST_F(ModuleSoilRecord, AllocationTableHoldsTheTextsInCreationOrder) {
    SoilObject me;
    me.Size = Size3D{0, 3, 0, 3, 0, 3};
    std::vector<std::string> texts;
    // Only the failure entries are read in this loop; nothing is allocated yet.
    for (const AllocationRow& row : AllocationRows(me)) {
        EXPECT_EQ(row.OnAllocate().Kind, FailureStop::Form::Report);
        EXPECT_EQ(row.OnAllocate().ErrorType, ModuleEnterData::INTERNAL);
        texts.push_back(row.OnAllocate().Text);
    }
    std::vector<std::string> expected;
    // The numbers are not one to a row: 23 is skipped, ERR22 stands three times in all and ERR42b
    // follows ERR42. That makes 45 + 2 + 1 texts, and ERR47 brings them to 49, the number of
    // arrays checked in the test above.
    for (int n = 1; n <= 46; ++n) {
        if (n == 23) continue;
        expected.push_back("AllocateVariables; ModuleSoil. " + ErrText(n));
        if (n == 22) expected.insert(expected.end(), 2, expected.back());
        if (n == 42) expected.push_back("AllocateVariables; ModuleSoil. ERR42b");
    }
    expected.push_back("AllocateVariables; ModuleSoil. ERR47");
    EXPECT_EQ(texts, expected);

    // An array too large stops with its own text, the ones before it created.
    me.Size = Size3D{0, 99, 0, 99, 0, 0};
    ScopedAllocationCap cap(10000 * sizeof(float));
    EXPECT_FATAL_REPORT(AllocateVariables(me), "AllocateVariables; ModuleSoil. ERR04");
    EXPECT_TRUE(me.VelocityW.Allocated());
    EXPECT_FALSE(me.WaterFluxX.Allocated());
}

// ---------------------------------------------------------------------------
// Status, locks and holders.

// The contract's instances are built from a data file on services of their
// own, which the soil alone then holds: its last kill releases them all.
SoilHandle ConstructSoil() {
    ModuleMap::MapHandle map = BuildMap(BathymetryFile::Regular(1, 1, {1.0f}, 1.0f, 1.0f), CartesianLayers(2, 0.5f));
    ModuleTime::ComputeTimeHandle clock = nullptr;
    int stat = -1;
    ModuleTime::StartComputeTime1(clock, clock, GeometryTime(), Date(2003, 6, 2), 60.0f, 1.0f, false, &stat);
    // Both files have to be in place before StartSoil: this one names the data file, and soil.dat
    // holds the seven property blocks.
    WriteFile("nomfich.dat", "ROOT : run\nSOIL_DATA : soil.dat\nOUT_SOIL : res.hdf\nOUT_CONT_SOIL : out.fin\n"
                             "ASCII_SOIL : log.soi\n");
    WriteFile("soil.dat", SoilProperty("Theta", Constant(0.2f)) + SoilProperty("ThetaR", Constant(0.05f)) +
                              SoilProperty("ThetaS", Constant(0.4f)) + SoilProperty("alfa", Constant(1.0f)) +
                              SoilProperty("nfit", Constant(2.0f)) + SoilProperty("lfit", Constant(0.5f)) +
                              SoilProperty("CondutivityS", Constant(1e-5f)));
    // The grid modules are reached through the map, so the handle is taken while this function
    // still holds the map.
    ModuleGeometry::GeometryHandle g = map->ObjGeometry;
    SoilHandle soil = nullptr;
    StartSoil(soil, soil, clock, g->ObjBathymetry, g->ObjHorizontalMap, g->ObjHorizontalGrid, g, map, &stat);
    // These kills must come after StartSoil. The soil has its own hold on the map and the clock by
    // then, so only the holds of this function end here.
    ModuleMap::KillMap(map, &stat);
    ModuleTime::KillComputeTime(clock, &stat);
    return soil;
}

// Adapts the soil module to the generic contract: the template arguments are its own routines and
// its lock codes, and the members below supply what has another name or signature there.
struct SoilContract
    : ModuleRoutines<SoilHandle, Ready, KillSoil, Write_Lock, Write_Unlock, Read_Lock, Read_Unlock, SoilLocks> {
    static constexpr bool LocksReportFatally = true;
    static void AssociateApp(Handle h, Handle& n) { AssociateObjSoil(h, n); }
    static Handle Construct() { return ConstructSoil(); }
    // DeassociateObjSoil returns nothing and stops on failure, so reaching the return already
    // means success.
    static bool Deassociate(Handle& h) {
        DeassociateObjSoil(h);
        return true;
    }
    // The texts are compared as they stand, spelling and trailing blanks included. The error
    // numbers do not follow the order of the checks: Write_Lock gives ERR02 when it is write
    // locked and ERR01 when it is read locked. Two read routines share one sentence, so only the
    // routine and number tell them apart.
    static std::vector<QuotedLockText> Quoted() {
        const std::string m = "; Module ModuleSoil. ";
        return {
            {LockCheck::WriteLockWriteLocked, "Subroutine Write_Lock" + m + "ERR02",
             "Fatal error. Trying to WRITE_LOCK when it is already WRITE_LOCK."},
            {LockCheck::WriteLockReadLocked, "Subroutine Write_Lock" + m + "ERR01",
             "Fatal error. Trying to WRITE_LOCK when it is READ_LOCK. "},
            {LockCheck::WriteUnlockNotWriteLocked, "Subroutine Write_Unlock" + m + "ERR02",
             "Fatal error. Number of writers. "},
            {LockCheck::WriteUnlockReadLocked, "Subroutine Write_Unlock" + m + "ERR01",
             "Fatal error. Object silmultaniously WRITE_LOCK and READ_LOCK."},
            {LockCheck::ReadLockWriteLocked, "Subroutine Read_Lock" + m + "ERR01",
             "Fatal error. Trying to read when object is WRITE_LOCK."},
            {LockCheck::ReadUnlockNotReadLocked, "Subroutine Read_Unlock" + m + "ERR01",
             "Fatal error. Number of readers.  "},
            {LockCheck::ReadUnlockWriteLocked, "Subroutine Read_Unlock" + m + "ERR02",
             "Fatal error. Trying to read when object is WRITE_LOCK."},
            {LockCheck::ReadUnlockNegativeReaders, "Subroutine Read_Unlock" + m + "ERR03",
             "Fatal error. Negative number of readers. "},
            {LockCheck::DeassociateNegativeUsers, "Subroutine DeassociateObjSoil" + m + "ERR01",
             "Fatal error. Negative number of users."},
        };
    }
};

class ModuleSoilLocks : public TempDirTest {};

TEST_F(ModuleSoilLocks, TheLastReadUnlockClearsTheFlagAndAFurtherOneStopsWithErr01) {
    // The lock routines work on the header alone, so a record that was never constructed is
    // enough.
    SoilObject me;
    SoilHandle h = &me;
    Read_Lock(h);
    EXPECT_EQ(me.Header.Readers, 1);
    int ready = 0;
    Ready(h, ready);
    EXPECT_EQ(ready, 7);
    // A write lock while a view is out.
    Output().Clear();
    EXPECT_FATAL_REPORT(Write_Lock(h), "Subroutine Write_Lock; Module ModuleSoil. ERR01");
    // The sentence is the second line of the report; at() throws if the report is shorter, where
    // [] would read past the end.
    EXPECT_EQ(Output().OutLines().at(1), " Fatal error. Trying to WRITE_LOCK when it is READ_LOCK. ");
    Read_Unlock(h);
    EXPECT_FALSE(me.Header.ReadLock);
    EXPECT_EQ(me.Header.Readers, 0);
    // The flag is already clear, so the extra unlock stops as not read locked. The count is not
    // taken to -1, which would be the ERR03 case.
    EXPECT_FATAL_REPORT(Read_Unlock(h), "Subroutine Read_Unlock; Module ModuleSoil. ERR01");
    Ready(nullptr, ready);
    EXPECT_EQ(ready, 1);
}

// ---------------------------------------------------------------------------
// The borrowed views.

using ModuleSoilViews = SoilFixture;

// The order is horizontal grid, horizontal map, geometry, map. The tests index the result by
// position, so it must not change.
std::vector<int> Readers(const SoilObject& me) {
    return {me.ObjHorizontalGrid->Header.Readers, me.ObjHorizontalMap->Header.Readers,
            me.ObjGeometry->Header.Readers, me.ObjMap->Header.Readers};
}

TEST_F(ModuleSoilViews, EachViewTakesOneReadLockOnItsLenderAndTheReleaseRestoresThem) {
    const std::vector<int> before = Readers(Me());
    ReadLockExternalModules(Me());
    // That is 16 views in all: the three whose data pointers are compared below and the 13 checked
    // with Held.
    EXPECT_EQ(Readers(Me()), (std::vector<int>{before[0] + 2, before[1] + 1, before[2] + 8, before[3] + 5}));
    const ExternalViews& v = *Me().External;
    // Equal pointers show that the view refers to the lender's own array and is not a copy.
    EXPECT_EQ(v.KFloorZ->Data(), Map->ObjGeometry->KFloorZ.Data());
    EXPECT_EQ(v.WaterPoints3D->Data(), Map->WaterPoints3D.Data());
    EXPECT_EQ(v.BoundaryPoints2D->Data(), Map->ObjHorizontalMap->BoundaryPoints2D.Data());
    for (bool held : {v.CellWidthX.Held(), v.CellWidthY.Held(), v.AreaU.Held(), v.AreaV.Held(),
                      v.VerticalDistance1.Held(), v.VerticalDistance3.Held(), v.ZCellCenter.Held(), v.VolumeZ.Held(),
                      v.VolumeZOld.Held(), v.OpenPoints3D.Held(), v.ComputeFacesU3D.Held(),
                      v.ComputeFacesV3D.Held(), v.ComputeFacesW3D.Held()})
        EXPECT_TRUE(held);
    ReadUnLockExternalModules(Me());
    EXPECT_EQ(Readers(Me()), before);
    EXPECT_FALSE(Me().External.has_value());
}

TEST_F(ModuleSoilViews, AWriteLockedLenderRefusesItsFirstBorrow) {
    const std::string form = "Subroutine ReadLockExternalModules; Module ModuleSoil. ";
    // Listed in borrowing order, with the text of the first borrow from each lender. The further
    // down the list, the more views are already out when the refusal comes: two before ERR03,
    // three before ERR04 and eleven before ERR08.
    const std::vector<std::pair<InstanceHeader*, std::string>> lenders{
        {&Me().ObjHorizontalGrid->Header, "ERR02"},
        {&Me().ObjHorizontalMap->Header, "ERR03"},
        {&Me().ObjGeometry->Header, "ERR04"},
        {&Me().ObjMap->Header, "ERR08"}};
    const std::vector<int> before = Readers(Me());
    for (const auto& [header, label] : lenders) {
        SCOPED_TRACE(label);
        header->WriteLock = true;
        EXPECT_FATAL_REPORT(ReadLockExternalModules(Me()), form + label);
        // Cleared before the release, so that the lender is back in its normal state when the
        // views taken before the refusal are returned.
        header->WriteLock = false;
        // What was borrowed before the refusal is given back.
        ReadUnLockExternalModules(Me());
        EXPECT_EQ(Readers(Me()), before);
    }
}

TEST_F(ModuleSoilViews, TheNthReleaseOfALenderLeftWithFewerReadersStopsWithItsText) {
    const std::string form = "Subroutine ReadUnLockExternalModules; Module ModuleSoil. ";
    // Listed in release order, the map first and the horizontal map last, with one text for each
    // view of the lender.
    const std::vector<std::pair<InstanceHeader*, std::vector<std::string>>> lenders{
        {&Me().ObjMap->Header, {"ERR01", "ERR02", "ERR03", "ERR04", "ERR05"}},
        {&Me().ObjGeometry->Header, {"ERR06", "ERR07", "ERR08", "ERR09", "ERR10", "ERR11", "ERR12", "ERR12a"}},
        {&Me().ObjHorizontalGrid->Header, {"ERR13", "ERR14"}},
        {&Me().ObjHorizontalMap->Header, {"ERR15"}}};
    const std::vector<int> before = Readers(Me());
    for (const auto& [header, labels] : lenders) {
        const int m = static_cast<int>(labels.size());
        for (int n = 1; n <= m; ++n) {
            SCOPED_TRACE(labels[n - 1]);
            ReadLockExternalModules(Me());
            const int held = header->Readers;
            // With n - 1 readers left, the first n - 1 releases pass and the nth finds none. For
            // the map and n = 3 the count goes 2, 1, 0, and the third release stops with ERR03.
            // The flag is set to match, since no readers means no read lock.
            header->Readers = n - 1;
            header->ReadLock = n > 1;
            EXPECT_FATAL_REPORT(ReadUnLockExternalModules(Me()), form + labels[n - 1]);
            // The views after the refused one are still out.
            header->Readers = held - n;
            header->ReadLock = header->Readers > 0;
            ReadUnLockExternalModules(Me());
            EXPECT_EQ(Readers(Me()), before);
        }
    }
}

}  // namespace

namespace tidra::test {
// The macro uses names generated beside the suite, so it is expanded in the suite's namespace.
// SoilContract is still found unqualified, because the namespace around it is inline.
INSTANTIATE_TYPED_TEST_SUITE_P(ModuleSoil, InstanceContract, SoilContract);
}  // namespace tidra::test
