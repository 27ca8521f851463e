// The statistic object: its data file, construction, instance list and life
// cycle, the accessors and the locks.
#include "StatisticFixture.h"
#include "HDFOutputTestReader.h"

#include "support/InstanceContract.h"

#include <gtest/gtest.h>

// Tests the statistic object from its data file to its last kill. The data-file tests construct
// from short texts and look at the arrays and defaults that follow, or at the report that refuses
// the text. The life-cycle tests follow identifiers, holder counts and the shared output file,
// with the results read back from disk after the last kill. StatisticContract at the end adapts
// the module to the common instance tests, which check the locks and their exact texts.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
namespace MS = ModuleStatistic;

using ModuleStatisticDataFile = StatisticTest;
using ModuleStatisticLifeCycle = StatisticTest;

// ---------------------------------------------------------------------------
// The data file.

TEST_F(ModuleStatisticDataFile, EmptyFileAllocatesNothing) {
    // Without keywords the method is 1 and no kind of statistic is on, so the arrays stay
    // unallocated.
    MS::StatisticObject& s = S(Construct(""));
    EXPECT_EQ(s.Method, 1);
    EXPECT_FALSE(s.Global.ON || s.Daily.ON || s.Monthly.ON || s.Classification.ON);
    EXPECT_EQ(s.Classification.Percentile, 0.0f);  // not read without classes
    EXPECT_EQ(s.Global.Minimum.Size(), 0u);
    EXPECT_EQ(s.Classification.Frequency.Size(), 0u);
    EXPECT_EQ(s.WorkSize.KUB, 3);
}

TEST_F(ModuleStatisticDataFile, KindsAndClassesWithTheirInitialValues) {
    MS::StatisticObject& s = S(Construct("METHOD_STATISTIC : 1\nGLOBAL_STATISTIC : 1\nDAILY_STATISTIC : 1\n"
                                         "<BeginClass>\n0 5\n5 8\n<EndClass>\n"
                                         "<BeginClass>\n0 10\n10 20\n20 1000\n<EndClass>\n"));
    EXPECT_TRUE(s.Global.ON && s.Daily.ON);
    EXPECT_FALSE(s.Monthly.ON);
    ASSERT_TRUE(s.Classification.ON);
    // The second block replaces the first instead of adding its classes to it.
    ASSERT_EQ(s.Classification.NumberOfClasses, 3);  // the last block's
    // Row 2 is the class from 10 to 20: column 1 holds the lower limit, column 2 the upper.
    EXPECT_EQ(s.Classification.Classes(2, 1), 10.0f);
    EXPECT_EQ(s.Classification.Classes(2, 2), 20.0f);
    // Not given in the text; 90 is the default once classes exist.
    EXPECT_EQ(s.Classification.Percentile, 90.0f);
    // Whole allocated range, outside WorkSize included.
    EXPECT_EQ(s.Global.Minimum.GetBounds(), BoundsOf(s.Size));
    // The minimum starts far above real data, so the first value replaces it.
    EXPECT_EQ(s.Global.Minimum(s.Size.ILB, s.Size.JLB, s.Size.KLB), 9.9e15f);
    EXPECT_EQ(s.Daily.StandardDeviation(1, 1, 1), -9.9e15f);
    EXPECT_EQ(s.Daily.OutputNumber, 1);
    EXPECT_EQ(s.Monthly.Minimum.Size(), 0u);
    // The fourth index runs over the classes.
    EXPECT_EQ(s.Classification.Frequency.UBound(4), 3);
    EXPECT_EQ(s.Classification.Frequency(1, 1, 1, 3), 0.0f);
}

TEST_F(ModuleStatisticDataFile, PercentileGivenAndTwoDimensionalMethod) {
    MS::StatisticObject& s =
        S(Construct("METHOD_STATISTIC : 3\nMONTHLY_STATISTIC : 1\nPERCENTILE : 50\n<BeginClass>\n0 1\n<EndClass>\n"));
    EXPECT_EQ(s.Classification.Percentile, 50.0f);
    // Method 3 works on horizontal fields: the 3-D arrays stay unallocated and the 2-D ones are
    // used instead.
    EXPECT_EQ(s.Monthly.Minimum.Size(), 0u);
    EXPECT_EQ(s.Monthly.Maximum2D(2, 2), -9.9e15f);
    // One class, so the third index of the 2-D frequency ends at 1.
    EXPECT_EQ(s.Classification.Frequency2D.UBound(3), 1);
}

TEST_F(ModuleStatisticDataFile, LayerBlocksInFileOrderWithDefaults) {
    MS::StatisticObject& s = S(Construct("METHOD_STATISTIC : 2\nGLOBAL_STATISTIC : 1\n"
                                         "<beginlayer>\nMAX_LAYER : 2\nMIN_DEPTH : 1.5\n<endlayer>\n"
                                         "<beginlayer>\nLAYER_DEFINITION : 2\nMIN_LAYER : 2\n<endlayer>\n"));
    const MS::StatisticLayers& L = s.Layers;
    ASSERT_EQ(L.Number, 2);
    // The first block gives no LAYER_DEFINITION and gets 1, a layer bounded by depths; 2 bounds it
    // by layer numbers.
    EXPECT_EQ(L.Definition(1), 1);
    EXPECT_EQ(L.Definition(2), 2);
    EXPECT_EQ(L.MinLayer(1), 1);  // WorkSize.KLB
    EXPECT_EQ(L.MaxLayer(2), 3);  // WorkSize.KUB
    EXPECT_EQ(L.MaxDepth(1), 10000.0f);
    // The single MIN_DEPTH is spread over the whole field, the border cell (0, 0) included.
    EXPECT_EQ(L.MinDepthField(0, 0, 1), 1.5f);
    EXPECT_EQ(L.MaxLayerField(2, 2, 1), 2.0f);
    EXPECT_EQ(L.Value(1, 1, 2), -9.9e15f);
    EXPECT_EQ(L.WaterPoints(1, 1, 2), -9999999);
    // The third index counts the two layers defined here, not the three of the grid.
    EXPECT_EQ(s.Global.Average.UBound(3), 2);
}

TEST_F(ModuleStatisticDataFile, LayerBlocksIgnoredOutsideMethodTwo) {
    // No method is given, so it is 1 and the block is not examined; under method 2 a definition
    // such as 3 is refused.
    MS::StatisticObject& s = S(Construct("<beginlayer>\nLAYER_DEFINITION : 7\n<endlayer>\n"));
    EXPECT_EQ(s.Layers.Number, 0);
}

TEST_F(ModuleStatisticDataFile, KeywordErrorsRefuseTheFile) {
    // The grid's layers run from 1 to 3, which makes 0 too low for MIN_LAYER and 4 too high for
    // MAX_LAYER. The first case has no layer block at all, and the last lacks the line that ends
    // its class block.
    const struct {
        const char* Data;
        const char* Report;
    } cases[] = {
        {"METHOD_STATISTIC : 2\n", "ModuleStatistic - Read_Layer - ERR09"},
        {"METHOD_STATISTIC : 2\n<beginlayer>\nLAYER_DEFINITION : 3\n<endlayer>\n",
         "ModuleStatistic - Read_Layer - ERR06"},
        {"METHOD_STATISTIC : 2\n<beginlayer>\nLAYER_DEFINITION : 2\nMIN_LAYER : 0\n<endlayer>\n",
         "ModuleStatistic - Read_Layer - ERR07"},
        {"METHOD_STATISTIC : 2\n<beginlayer>\nLAYER_DEFINITION : 2\nMAX_LAYER : 4\n<endlayer>\n",
         "ModuleStatistic - Read_Layer - ERR08"},
        {"METHOD_STATISTIC : x\n", "ModuleStatistic - ReadDataFile - ERR08"},
        {"<BeginClass>\n0 1\n", "ModuleStatistic - ReadDataFile - ERR05"},
    };
    for (const auto& c : cases) {
        // Adds the data text to a failure message, so the failing case can be told.
        SCOPED_TRACE(c.Data);
        EXPECT_FATAL_REPORT(Construct(c.Data), c.Report);
    }
}

TEST_F(ModuleStatisticDataFile, DepthAndLayerNumbersOfDepthBlocksStayAccepted) {
    // The limits 9 and -4 pass because the first block is bounded by depths and its layer numbers
    // are not checked. In the second block 3 and 1 both lie within the grid; their order is not
    // tested.
    MS::StatisticObject& s = S(Construct("METHOD_STATISTIC : 2\n"
                                         "<beginlayer>\nMIN_LAYER : 9\nMAX_LAYER : -4\n<endlayer>\n"
                                         "<beginlayer>\nLAYER_DEFINITION : 2\nMIN_LAYER : 3\nMAX_LAYER : 1\n<endlayer>\n"));
    EXPECT_EQ(s.Layers.Number, 2);
}

TEST_F(ModuleStatisticDataFile, ClassLineWithoutTwoValuesStops) {
    // The second class line holds a single value, which ends in a stop and not in a fatal report
    // as the keyword errors do.
    EXPECT_STOP(Construct("<BeginClass>\n0 10\n20\n<EndClass>\n"), "ModuleStatistic - ReadDataFile - ERR06");
}

TEST_F(ModuleStatisticDataFile, MissingFileIsReported) {
    int id = 0;
    EXPECT_FATAL_REPORT(MS::ConstructStatistic(id, map, map->ObjGeometry, map->ObjHorizontalMap,
                                               map->ObjHorizontalGrid, map->ObjBathymetry, map->ObjTime, output,
                                               "absent.dat", "statistic.hdf", "temperature"),
                        "ModuleStatistic - ReadDataFile - ERR01");
    // The refused construction hands out no identifier.
    EXPECT_EQ(id, 0);
}

// ---------------------------------------------------------------------------
// Construction, the instance list and destruction.

TEST_F(ModuleStatisticLifeCycle, IdentifiersCountUpAndAreNeverReused) {
    int& a = Construct("");
    int& b = Construct("");
    // Copies, because Kill sets the caller's variable to zero.
    const int first = a, second = b;
    EXPECT_EQ(second, first + 1);
    Kill(a);
    EXPECT_EQ(a, 0);  // the caller's identifier is cleared
    int& c = Construct("");
    // Counts on from the highest number given out, although the first instance is gone.
    EXPECT_EQ(c, second + 1);
    // An identifier kept from before the kill names no instance any more.
    int stale = first;
    EXPECT_STOP(MS::KillStatistic(stale), "ModuleStatistic - LocateObjStatistic - ERR01");
    int none = 0, stat = -1;
    // Zero means no instance and gives status 1, where the stale number above stops.
    MS::KillStatistic(none, &stat);
    EXPECT_EQ(stat, 1);
}

TEST_F(ModuleStatisticLifeCycle, SecondConstructionOnlyAddsAHolder) {
    int& id = Construct("GLOBAL_STATISTIC : 1\n");
    const int users = map->Header.Users;
    // A nonzero identifier makes the construction take the existing instance. The other arguments
    // go unused: "absent.dat" does not exist and raises no report, and other stays null.
    int same = id, stat = -1;
    ModuleHDFOutput::HDFOutputHandle other = nullptr;
    MS::ConstructStatistic(same, map, map->ObjGeometry, map->ObjHorizontalMap, map->ObjHorizontalGrid,
                           map->ObjBathymetry, map->ObjTime, other, "absent.dat", "other.hdf", "x", &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(same, id);
    EXPECT_EQ(S(id).Header.Users, 2);
    // The map is held once per instance, not once per holder.
    EXPECT_EQ(map->Header.Users, users);
    EXPECT_EQ(other, nullptr);
    Kill(same);  // one holder less, nothing written
    EXPECT_EQ(S(id).Header.Users, 1);
    EXPECT_EQ(ModuleHDFOutput::HDFOutputHandle(S(id).ObjHDF)->Header.Users, 1);
    Kill(id);
    // The last kill releases the map as well.
    EXPECT_EQ(map->Header.Users, users - 1);
    hdf4::File file("statistic.hdf");
    // The results reach the file with the last kill.
    EXPECT_TRUE(file.FindGroup("Minimum").has_value());
}

TEST_F(ModuleStatisticLifeCycle, ConstructionSharesTheObjectsAndKillReleasesThem) {
    // Taken before the construction, so the checks are on differences and do not depend on how
    // many holders the map's own parts have.
    const int mapUsers = map->Header.Users, geometryUsers = map->ObjGeometry->Header.Users;
    const int clockUsers = map->ObjTime->Header.Users;
    int& id = Construct("");
    MS::StatisticObject& s = S(id);
    EXPECT_EQ(s.ObjMap, map);
    EXPECT_EQ(map->Header.Users, mapUsers + 1);
    EXPECT_EQ(map->ObjGeometry->Header.Users, geometryUsers + 1);
    EXPECT_EQ(map->ObjTime->Header.Users, clockUsers + 1);
    EXPECT_EQ(s.WorkSize.IUB, 2);
    EXPECT_EQ(s.CurrentTime.Day, 1.0f);
    // The name is kept at a fixed length, whatever was given.
    EXPECT_EQ(S(id).Name.size(), MS::NameLength);
    Kill(id);
    EXPECT_EQ(map->Header.Users, mapUsers);
    EXPECT_EQ(map->ObjGeometry->Header.Users, geometryUsers);
    EXPECT_EQ(map->ObjTime->Header.Users, clockUsers);
}

TEST_F(ModuleStatisticLifeCycle, TwoStatisticsShareOneFileClosedWithTheLast) {
    int& t = Construct("GLOBAL_STATISTIC : 1\n", "temperature");
    ASSERT_NE(output, nullptr);  // handed to the caller for the next statistic
    ModuleHDFOutput::HDFOutputHandle shared = output;
    int& s = Construct("GLOBAL_STATISTIC : 1\n", "salinity");
    // The handle set by the first construction is passed on to the second, which joins the open
    // file instead of creating it anew.
    EXPECT_EQ(S(s).ObjHDF, shared);
    EXPECT_EQ(shared->Header.Users, 2);
    Kill(t);
    // The file stays open for the statistic that remains.
    EXPECT_EQ(shared->Header.Users, 1);
    Kill(s);
    hdf4::File file("statistic.hdf");
    const auto group = file.FindGroup("Minimum");
    ASSERT_TRUE(group.has_value());
    std::vector<std::string> names;
    for (const auto& d : file.DataSetsOf(*group)) names.push_back(d.Name);
    // Both statistics write into the same group, told apart by the name each was constructed with.
    EXPECT_EQ(names, (std::vector<std::string>{"temperature", "salinity"}));
}

TEST_F(ModuleStatisticLifeCycle, KillingUnlinksHeadAndMiddle) {
    int& a = Construct("");
    int& b = Construct("");
    int& c = Construct("");
    // Kept because the lookups below come after Kill has cleared the variables. They show that the
    // list still leads to the remaining instances.
    const int ib = b, ic = c;
    Kill(a);
    EXPECT_EQ(S(ib).InstanceID, ib);
    Kill(b);
    EXPECT_EQ(S(ic).InstanceID, ic);
    EXPECT_FALSE(Alive(ib));
}

TEST_F(ModuleStatisticLifeCycle, AccessorsCopyOnlyWhenIdleOrReadLocked) {
    int& id = Construct("METHOD_STATISTIC : 2\n<beginlayer>\n<endlayer>\n"
                        "<beginlayer>\nLAYER_DEFINITION : 2\n<endlayer>\n");
    int method = 0, number = 0, def = 0, stat = -1;
    MS::GetStatisticMethod(id, method, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(method, 2);
    MS::GetStatisticLayersNumber(id, number);
    EXPECT_EQ(number, 2);
    MS::GetStatisticLayerDef(id, 2, def);
    EXPECT_EQ(def, 2);
    // Two layers are defined, so number 3 gives status -99.
    MS::GetStatisticLayerDef(id, 3, def, &stat);
    EXPECT_EQ(stat, -99);
    int o1 = -5, o2 = -5, o3 = -5, o4 = -5, o5 = -5;
    // A null pointer leaves that output out; the three not asked for keep their -5 and add up to
    // -15.
    MS::GetStatisticMethods(id, nullptr, nullptr, &o3, nullptr, &o5);
    EXPECT_EQ(o3, 3);
    EXPECT_EQ(o5, 2);
    EXPECT_EQ(o1 + o2 + o4, -15);
    MS::GetStatisticMethods(id, &o1, &o2, nullptr, &o4);
    // Checks three results in one number: o1 is 1, o2 is 2 and o4 is 1.
    EXPECT_EQ(o1 * 100 + o2 * 10 + o4, 121);
    // The accessors copy their values and leave no read lock behind.
    EXPECT_EQ(S(id).Header.Readers, 0);

    // Set directly on the header, to have the accessor meet a locked object: it returns 8 and
    // leaves method as it was.
    S(id).Header.WriteLock = true;
    method = 0;
    MS::GetStatisticMethod(id, method, &stat);
    EXPECT_EQ(stat, 8);
    EXPECT_EQ(method, 0);
    S(id).Header.WriteLock = false;
    int zero = 0;
    MS::GetStatisticMethod(zero, method, &stat);
    EXPECT_EQ(stat, 1);
    Array3DView<const float> view;
    // Nothing is read-locked, so there is nothing to give back and the status is 9, that of an
    // idle object.
    MS::UngetStatistic(id, view, &stat);
    EXPECT_EQ(stat, 9);
}

TEST_F(ModuleStatisticLifeCycle, UnknownIdentifierStops) {
    int method = 0;
    // A number that names no instance stops; zero, as in the test above, gives a status.
    EXPECT_STOP(MS::GetStatisticMethod(999, method), "ModuleStatistic - LocateObjStatistic - ERR01");
}

// ---------------------------------------------------------------------------
// The instance contract, with the lock texts as the module's documentation quotes them.

struct StatisticContract {
    using Handle = int;
    static constexpr bool KillFreesWithoutUsers = true;  // the last kill frees whatever the count
    static Handle Construct() {
        WriteFile("contract.dat", "");
        ModuleMap::MapHandle map = BuildMap(BathymetryFile::Regular(1, 1, {1.5f}));
        // A null handle, so this instance opens a file of its own.
        ModuleHDFOutput::HDFOutputHandle hdf = nullptr;
        int id = 0;
        MS::ConstructStatistic(id, map, map->ObjGeometry, map->ObjHorizontalMap, map->ObjHorizontalGrid,
                               map->ObjBathymetry, map->ObjTime, hdf, "contract.dat", "contract.hdf", "c");
        ModuleMap::KillMap(map);  // the statistic holds it alone
        return id;
    }
    static void Kill(Handle& h, int* STAT) { MS::KillStatistic(h, STAT); }
    // The statistic has no associate call; a second construction with the same identifier adds a
    // holder instead. False tells this to the common tests.
    static bool Associate(Handle, Handle&, int*) { return false; }
    static bool Deassociate(Handle&) { return false; }
    // Zero has no header, and looking it up would stop, so null is returned. The lock methods
    // below leave out zero for the same reason.
    static InstanceHeader* Header(Handle h) { return h > 0 ? &MS::LocateObjStatistic(h).Header : nullptr; }
    static int Ready(Handle h) { return MS::Ready(h); }
    static void WriteLock(Handle h) {
        if (h > 0) MS::Write_Lock(MS::LocateObjStatistic(h));
    }
    static void WriteUnlock(Handle h) {
        if (h > 0) MS::Write_UnLock(MS::LocateObjStatistic(h));
    }
    static void ReadLock(Handle h) {
        if (h > 0) MS::Read_Lock(MS::LocateObjStatistic(h));
    }
    static void ReadUnlock(Handle h) {
        if (h > 0) MS::Read_UnLock(MS::LocateObjStatistic(h));
    }
    static Handle None() { return 0; }
    static const LockTexts& Texts() { return MS::StatisticLocks(); }
    static StateCodes Codes() { return {}; }
    // Pairs each lock check with its place and message. The spelling and the trailing blanks
    // belong to the expected text.
    static std::vector<QuotedLockText> Quoted() {
        return {
            {LockCheck::WriteLockReadLocked, "Write_Lock - ModuleStatistic - ERR01",
             "FATAL_ error. Trying to WRITE_LOCK when it is READ_LOCK. "},
            {LockCheck::WriteLockWriteLocked, "Write_Lock - ModuleStatistic - ERR02",
             "FATAL_ error. Trying to WRITE_LOCK when it is already WRITE_LOCK."},
            {LockCheck::WriteUnlockNotWriteLocked, "Write_UnLock - ModuleStatistic - ERR02",
             "FATAL_ error. Number of writers. "},
            {LockCheck::WriteUnlockReadLocked, "Write_UnLock - ModuleStatistic - ERR01",
             "FATAL_ error. Object silmultaniously WRITE_LOCK and READ_LOCK.  "},
            {LockCheck::ReadLockWriteLocked, "Read_Lock - ModuleStatistic - ERR01",
             "FATAL_ error. Trying to read when object is WRITE_LOCK."},
            {LockCheck::ReadUnlockNotReadLocked, "Read_UnLock - ModuleStatistic - ERR01",
             "FATAL_ error. Number of readers.  "},
            {LockCheck::ReadUnlockWriteLocked, "Read_UnLock - ModuleStatistic - ERR02",
             "FATAL_ error. Trying to read when object is WRITE_LOCK."},
            {LockCheck::ReadUnlockNegativeReaders, "Read_UnLock - ModuleStatistic - ERR03",
             "FATAL_ error. Negative number of readers. "},
        };
    }
};

TEST_F(ModuleStatisticLifeCycle, WriteLockTestsTheReadFlagFirst) {
    MS::StatisticObject& s = S(Construct(""));
    // Both flags are set, a state in which either check could fire; ERR01, the text for a read
    // lock, shows which comes first.
    s.Header.ReadLock = s.Header.WriteLock = true;
    EXPECT_STOP(MS::Write_Lock(s), "Write_Lock - ModuleStatistic - ERR01");
    EXPECT_EQ(Output().Out(), " FATAL_ error. Trying to WRITE_LOCK when it is READ_LOCK. \n");
    s.Header.ReadLock = s.Header.WriteLock = false;
}

}  // namespace

namespace tidra::test {
using ContractStatistic = StatisticContract;
// Has to stand in the namespace in which the InstanceContract suite is defined, hence the reopened
// namespace and the alias.
INSTANTIATE_TYPED_TEST_SUITE_P(ModuleStatistic, InstanceContract, ContractStatistic);
}  // namespace tidra::test
