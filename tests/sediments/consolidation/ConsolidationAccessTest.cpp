// The accessors of the consolidation model: the views they lend under one read
// lock each, the time step, the releases, and what each does on an instance
// that is not ready for it.
#include "ConsolidationStepFixture.h"

#include <gmock/gmock.h>

#include <functional>

// Two of the three tests are tables of lambdas: each row puts the instance in a known state, makes
// one call and compares the outcome with the row. What ties the tests together is the reader count
// in the instance's header. A view lent adds one reader, its release takes one off, and the last
// kill needs the count at zero. Every table row must therefore leave the instance idle, or the
// next row would start from a wrong count.
inline namespace TIDRA_FILE_ID {

using namespace tidra::test::consolidation;

using ModuleConsolidationAccess = ConsolidationStepFixture;

// The views a call can lend.
struct Views {
    // Room for the widest call of each kind: three 8-byte views for the water fluxes, two 4-byte
    // views for the horizontal velocity.
    View3DReal8 Real8[3];
    View3DReal4 Real4[2];
};

// Asking for the state takes no lock, so it can stand between two releases without disturbing the
// count checked after them.
int ReadyOf(ConsolidationHandle h) {
    int ready = 0;
    Ready(h, ready);
    return ready;
}

TEST_F(ModuleConsolidationAccess, EveryAccessorLendsItsOwnFieldsUnderOneLockEach) {
    Build("TORTUOSITY : 3\n");
    const ConsolidationObject& me = Me();
    using Lend = std::function<void(ConsolidationHandle, Views&, int*)>;
    // Real8 and Real4 list the addresses of the instance's own arrays in the order in which the
    // call fills the views. Their sizes together give the expected number of locks: the water
    // fluxes list 3 and 0, so 3 readers.
    const struct {
        const char* Name;
        Lend Call;
        std::vector<const double*> Real8;
        std::vector<const float*> Real4;
    } cases[] = {
        {"water volume", [](ConsolidationHandle h, Views& v, int* s) { GetConsolidationWaterVolume(h, &v.Real8[0], &v.Real8[1], s); },
         {me.WaterVolume.Data(), me.WaterVolumeOld.Data()}, {}},
        {"dry volume", [](ConsolidationHandle h, Views& v, int* s) { GetConsolidationDryVolume(h, &v.Real8[0], &v.Real8[1], s); },
         {me.DryVolume.Data(), me.DryVolumeOld.Data()}, {}},
        {"water fluxes",
         [](ConsolidationHandle h, Views& v, int* s) {
             GetConsolidationWaterFluxes(h, &v.Real8[0], &v.Real8[1], &v.Real8[2], s);
         },
         {me.WaterFluxX.Data(), me.WaterFluxY.Data(), me.WaterFluxZ.Data()}, {}},
        {"vertical velocity", [](ConsolidationHandle h, Views& v, int* s) { GetConsolidationVerticalVelocity(h, &v.Real4[0], s); },
         {}, {me.VerticalVelocity.Data()}},
        {"horizontal velocity",
         [](ConsolidationHandle h, Views& v, int* s) { GetConsolidationHorizontalVelocity(h, &v.Real4[0], &v.Real4[1], s); },
         {}, {me.VelocityU.Data(), me.VelocityV.Data()}},
        {"water percentage", [](ConsolidationHandle h, Views& v, int* s) { GetConsolidationWaterPercentage(h, v.Real4[0], s); },
         {}, {me.WaterPercentage.Data()}},
        {"diffusion field", [](ConsolidationHandle h, Views& v, int* s) { GetConsolidationDiffusionField(h, &v.Real4[0], s); },
         {}, {me.Tortuosity.Data()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Views v;
        int stat = -1;
        c.Call(Consolidation, v, &stat);
        EXPECT_EQ(stat, 0);
        const int lent = static_cast<int>(c.Real8.size() + c.Real4.size());
        // An exact count, not a difference: the row before gave back all its views, so this call
        // starts from 0 readers.
        EXPECT_EQ(me.Header.Readers, lent);
        for (std::size_t n = 0; n < c.Real8.size(); ++n) {
            // Equal addresses show that the view looks into the instance's array and is no copy,
            // and that two fields of a call are not swapped.
            EXPECT_EQ(v.Real8[n].Data(), c.Real8[n]);
            EXPECT_EQ(v.Real8[n].GetBounds(), tidra::BoundsOf(me.Size));
        }
        for (std::size_t n = 0; n < c.Real4.size(); ++n) EXPECT_EQ(v.Real4[n].Data(), c.Real4[n]);
        // The instance stays read-locked until the last view is back.
        int left = lent;
        // Generic in the view and in the release, since the two kinds differ in type. It counts
        // down the captured number left: for the water fluxes 3 readers become 2, 1 and 0, and the
        // instance must still be read-locked just before each release.
        const auto back = [&](auto& view, auto unget) {
            EXPECT_EQ(ReadyOf(Consolidation), tidra::READ_LOCKED_);
            unget(Consolidation, view, &stat);
            EXPECT_EQ(stat, 0);
            EXPECT_TRUE(view.IsNull());
            EXPECT_EQ(me.Header.Readers, --left);
        };
        for (std::size_t n = 0; n < c.Real8.size(); ++n) back(v.Real8[n], UngetConsolidation3Dreal8);
        for (std::size_t n = 0; n < c.Real4.size(); ++n) back(v.Real4[n], UngetConsolidation3Dreal4);
        EXPECT_EQ(ReadyOf(Consolidation), tidra::IDLE_);
    }
}

// The step before the table fills the fixture's two 2-D views, which the release rows hand back.
// The instance is idle again by the first row, so those rows take the reader they release with
// Read_Lock.
TEST_F(ModuleConsolidationAccess, CallsOnAnInstanceThatIsNotReadyForThem) {
    OneColumn();
    BuildForSteps("SEDIMENT_DT : 100\nTIME_SERIE : 0\n");
    ASSERT_EQ(Step(Begin()), 0);  // hands out two 2-D views
    enum class State { None, Idle, ReadLocked, WriteLocked };
    const tidra::Array3D<float> other(0, 1, 0, 1, 0, 1);
    // The starting values are ones that no accepted call gives, so a call that leaves an output
    // alone is seen: a refused time step keeps DT at -1.
    struct Result {
        int Status = -1;
        bool Lent = false;
        float DT = -1.0f;
    };
    const struct {
        const char* Name;
        State In;
        std::function<Result(ConsolidationHandle)> Call;
        int Status;
        // Counted from after the row's own lock is taken: a release on a read-locked instance goes
        // from 1 reader to 0, which is -1.
        int ReadersChange;
        // True when the view is not null after the call. In the row of the idle release it means
        // that the view still points at the foreign array.
        bool Lent;
        float DT;
    } cases[] = {
        {"no view asked", State::Idle,
         [](ConsolidationHandle h) {
             Result r;
             GetConsolidationWaterFluxes(h, nullptr, nullptr, nullptr, &r.Status);
             return r;
         },
         0, 0, false, -1.0f},
        {"a view of a write-locked instance", State::WriteLocked,
         [](ConsolidationHandle h) {
             Result r;
             View3DReal4 v;
             GetConsolidationVerticalVelocity(h, &v, &r.Status);
             r.Lent = !v.IsNull();
             return r;
         },
         tidra::WRITE_LOCKED_, 0, false, -1.0f},
        {"a view of no instance", State::None,
         [](ConsolidationHandle h) {
             Result r;
             View3DReal8 v;
             GetConsolidationWaterVolume(h, &v, nullptr, &r.Status);
             r.Lent = !v.IsNull();
             return r;
         },
         tidra::NOT_CONSTRUCTED_, 0, false, -1.0f},
        {"a release on an idle instance", State::Idle,
         [&other](ConsolidationHandle h) {
             Result r;
             View3DReal4 v(other);
             UngetConsolidation3Dreal4(h, v, &r.Status);
             r.Lent = v.Data() == other.Data();  // left untouched
             return r;
         },
         tidra::IDLE_, 0, true, -1.0f},
        {"the time step of a read-locked instance", State::ReadLocked,
         [](ConsolidationHandle h) {
             Result r;
             GetConsolidationTimeStep(h, &r.DT, &r.Status);
             return r;
         },
         0, 0, false, 100.0f},
        {"the time step of a write-locked instance", State::WriteLocked,
         [](ConsolidationHandle h) {
             Result r;
             GetConsolidationTimeStep(h, &r.DT, &r.Status);
             return r;
         },
         tidra::WRITE_LOCKED_, 0, false, -1.0f},
        {"a 2-D release of a read-locked instance", State::ReadLocked,
         [this](ConsolidationHandle h) {
             Result r;
             UngetConsolidation2Dreal4(h, Consolidated, &r.Status);
             r.Lent = !Consolidated.IsNull();
             return r;
         },
         0, -1, false, -1.0f},
        {"an 8-byte 2-D release of a read-locked instance", State::ReadLocked,
         [this](ConsolidationHandle h) {
             Result r;
             UngetConsolidation2Dreal8(h, TopFlux, &r.Status);
             r.Lent = !TopFlux.IsNull();
             return r;
         },
         0, -1, false, -1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // With State::None the call gets a null handle, while the fixture's instance stays idle
        // and its reader count can still be compared.
        ConsolidationHandle h = c.In == State::None ? nullptr : Consolidation;
        if (c.In == State::ReadLocked) Read_Lock(h);
        if (c.In == State::WriteLocked) Write_Lock(h);
        const int readers = Me().Header.Readers;
        const Result r = c.Call(h);
        EXPECT_EQ(r.Status, c.Status);
        EXPECT_EQ(r.Lent, c.Lent);
        EXPECT_EQ(r.DT, c.DT);
        EXPECT_EQ(Me().Header.Readers, readers + c.ReadersChange);
        // The rows with a change of -1 have already given back the reader taken above. A second
        // unlock there would find no reader to take off.
        if (c.In == State::ReadLocked && c.ReadersChange == 0) Read_Unlock(h);
        if (c.In == State::WriteLocked) Write_Unlock(h);
        EXPECT_EQ(ReadyOf(Consolidation), tidra::IDLE_);
    }
}

// The kill of the last holder asks for the write lock, which one lent view is enough to refuse.
// The stop comes before the holder is counted out, so Users stays 1 and the same handle can be
// killed once the view is back.
TEST_F(ModuleConsolidationAccess, TheLastHolderCannotKillWhileAViewIsLent) {
    Build("");
    View3DReal4 view;
    GetConsolidationDiffusionField(Consolidation, &view);
    EXPECT_FATAL_REPORT(KillConsolidation(Consolidation), "Subroutine Write_Lock; ModuleConsolidation. ERR01");
    EXPECT_THAT(Output().OutLines(), ::testing::Contains(" Fatal error. Trying to WRITE_LOCK when it is READ_LOCK. "));
    EXPECT_EQ(Me().Header.Users, 1);
    UngetConsolidation3Dreal4(Consolidation, view);
    int stat = -1;
    Kill(&stat);
    EXPECT_EQ(stat, 0);
}

}  // namespace
