// The instance contract of the sinks-and-sources interface.
#include "InterfaceFixture.h"

#include "support/InstanceContract.h"

#include <gtest/gtest.h>

// Fits the interface module to a shared typed suite of instance tests by describing it as one
// struct: its handle, its readiness, kill and lock routines, and the ways to build and join an
// instance. Construct writes the data files and passes a null handle to Build, which makes a basin
// of its own; Associate passes a live handle to the same Build, which then only joins. Quoted
// pairs the lock failures with the exact texts expected for them.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using tidra::test::QuotedLockText;
namespace MI = ModuleInterface;

struct InterfaceContract
    : tidra::test::ModuleRoutines<MI::InterfaceHandle, MI::Ready, MI::KillInterface, MI::Write_Lock, MI::Write_Unlock,
                                  MI::Read_Lock, MI::Read_Unlock, MI::InterfaceLocks> {
    // A further holder is a second construction on the same handle.
    static bool Associate(Handle h, Handle& n, int* STAT) {
        // A null handle is reported through STAT and n is left as it was; without this return
        // Build would take it for a fresh handle and construct a new instance.
        if (!h) {
            SetStat(STAT, NOT_CONSTRUCTED_);
            return true;
        }
        n = h;
        Build(n);
        SetStat(STAT, SUCCESS_);
        return true;
    }
    // An interface that alone holds its map, geometry and clock.
    static Handle Construct() {
        using namespace tidra::test;
        // Both files must stand before Build, since the construction finds the model's data file
        // through the WQDATA line.
        WriteFile("nomfich.dat", "WQDATA : wq.dat\n");
        WriteFile("wq.dat", WaterQualityData());
        Handle h = nullptr;
        Build(h);
        return h;
    }
    static void Build(Handle& h) {
        using namespace tidra::test;
        ModuleMap::MapHandle map = h ? h->ObjMap : BuildMap(InterfaceBasin(), TwoLayers());
        ModuleBathymetry::BathymetryHandle bathymetry = map->ObjBathymetry;
        ModuleHorizontalMap::HorizontalMapHandle horizontalMap = map->ObjHorizontalMap;
        ModuleHorizontalGrid::HorizontalGridHandle grid = map->ObjHorizontalGrid;
        ModuleGeometry::GeometryHandle geometry = map->ObjGeometry;
        ModuleTime::ComputeTimeHandle clock = map->ObjTime;
        // Taken before ConstructInterface sets h, after which a fresh handle could no longer be
        // told from a joined one.
        const bool fresh = h == nullptr;
        float dt = 0.0f;
        MI::ConstructInterface(h, h, map, bathymetry, horizontalMap, grid, geometry, clock, "WaterQuality", dt,
                               NitrogenPhytoList());
        // Gives back the user that BuildMap left here, so that the interface alone keeps the map;
        // on a join, map is the interface's own and must not be killed.
        if (fresh) ModuleMap::KillMap(map);
    }
    static bool Deassociate(Handle&) { return false; }
    static std::vector<QuotedLockText> Quoted() {
        return {
            {LockCheck::WriteLockWriteLocked, "Subroutine Write_Lock; module ModuleInterface. ERR02.",
             "Fatal error. Trying to WRITE_LOCK when it is already WRITE_LOCK."},
            {LockCheck::WriteLockReadLocked, "Subroutine Write_Lock; module ModuleInterface. ERR01.",
             "Fatal error. Trying to WRITE_LOCK when it is READ_LOCK. "},
            {LockCheck::WriteUnlockNotWriteLocked, "Subroutine Write_Unlock; module ModuleInterface. ERR02.",
             "Fatal error. Number of writers. "},
            {LockCheck::WriteUnlockReadLocked, "Subroutine Write_Unlock; module ModuleInterface. ERR01.",
             "Fatal error. Object silmultaniously WRITE_LOCK and READ_LOCK."},
            {LockCheck::ReadLockWriteLocked, "Subroutine Read_Lock; module ModuleInterface. ERR01.",
             "Fatal error. Trying to read when object is WRITE_LOCK."},
            {LockCheck::ReadUnlockNotReadLocked, "Subroutine Read_Unlock; module ModuleInterface. ERR01.",
             "Fatal error. Number of readers.  "},
            {LockCheck::ReadUnlockWriteLocked, "Subroutine Read_Unlock; module ModuleInterface. ERR02.",
             "Fatal error. Trying to read when object is WRITE_LOCK."},
            {LockCheck::ReadUnlockNegativeReaders, "Subroutine Read_Unlock; module ModuleInterface. ERR03.",
             "Fatal error. Negative number of readers. "},
        };
    }
};

}  // namespace

namespace tidra::test {
INSTANTIATE_TYPED_TEST_SUITE_P(ModuleInterface, InstanceContract, InterfaceContract);
}  // namespace tidra::test
