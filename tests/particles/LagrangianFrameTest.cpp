// The particle module's frame against a model of 3 x 4 cells and 2 layers on
// the real clock, bathymetry, grid, maps and geometry, and the recording fakes
// of the surface, bottom, turbulence, hydrodynamics, water properties,
// assimilation and boxes: construction and kill orders, the step's cadence,
// the lent fields, the particle grid and the locks.
#include "particles/Lagrangian.h"
#include "particles/LagrangianFrame.h"
#include "particles/ParticleOrigins.h"
#include "particles/ParticleSteps.h"

#include "ParticleStepBench.h"
#include "ParticleWorld.h"

#include "fakes/FakeLog.h"
#include "fakes/ModuleAssimilation/AssimilationFake.h"
#include "fakes/ModuleBottom/BottomFake.h"
#include "fakes/ModuleBoxDif/BoxDifFake.h"
#include "fakes/ModuleHydrodynamic/HydrodynamicFake.h"
#include "fakes/ModuleSurface/SurfaceFake.h"
#include "fakes/ModuleTurbulence/TurbulenceFake.h"
#include "fakes/ModuleWaterProperties/WaterPropertiesFake.h"
#include "foundation/EnterDataErrors.h"
#include "geometry/Geometry.h"
#include "geometry/Map.h"
#include "grid/GridFixtures.h"
#include "grid/HorizontalGrid.h"
#include "grid/HorizontalMap.h"
#include "support/AllocationCount.h"
#include "support/InstanceContract.h"
#include "support/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace tidra::test {

namespace LG = ModuleLagrangian;

// Each test builds a small model world, constructs the particle instance over it, drives it with
// clock steps and compares the locks, user counts and call logs left behind with exact
// expectations. The fakes and the driver keep their scripted failures and logs outside the
// fixture, so a test that scripts a failure must clear it before the instance can be killed. Stops
// are thrown as StopError and leave locks set, and the tests therefore repair the state first and
// kill afterwards. The lock rules are checked apart, by a typed suite shared through
// LagrangianContract.
inline namespace TIDRA_FILE_ID {

using ::testing::HasSubstr;

// Holds the world W and the particle instance L built over it. L counts as a user of the world's
// modules, so every path here kills L before it releases W.
class ModuleLagrangianFrame : public TempDirTest {
protected:
    // The kill runs only on an instance with a holder and no lock, since a test that failed half
    // way may leave either wrong. Setting Users to 1 makes the single kill end the instance even
    // when a second holder was never given back.
    void TearDown() override {
        if (L && L->Header.Users >= 1 && !L->Header.WriteLock && !L->Header.ReadLock) {
            L->Header.Users = 1;
            LG::KillLagrangian(L);
        }
        W.Release();
        TempDirTest::TearDown();
    }
    // The particle instance over the world.
    void Start(const std::string& particles = "", int coordType = 5) {
        // The world must exist before the instance is constructed over it. The empty handle passed
        // as the first argument asks for a new instance; passing an existing one would share it
        // instead.
        W.Build(coordType, particles);
        LG::LagrangianHandle none = nullptr;
        int stat = -1;
        W.Construct(none, L, &stat);
        ASSERT_EQ(stat, 0);
    }
    // One model step: the clock moves on, then the particle step.
    int Step() {
        // The clock has to move first, because the particle step compares the current time with
        // NextCompute. A failure inside the step does not come back through stat: it is thrown as
        // a stop, so the returned value matters only for a call that ends normally.
        ModuleTime::ActualizeCurrentTime(W.Clock, W.DT);
        int stat = -1;
        LG::ModifyLagrangian(L, &stat);
        return stat;
    }
    // After a stop inside a step or a kill: the scripted failures and the
    // locks it left are cleared and the views still held given back, so that
    // the kill can run.
    void Recover() {
        // The order matters. Scripted failures go first, or the release below would stop again
        // with the same status; write locks go next, because a locked module refuses to have its
        // views given back. Only after the release are leftover reader counts zeroed, since
        // zeroing them earlier would take away the counts that the release gives back.
        driver::FailWith().clear();
        ModuleTurbulence::fake::FailWith().clear();
        ModuleBottom::fake::FailWith().clear();
        ModuleSurface::fake::FailWith().clear();
        ModuleBoxDif::fake::FailWith().clear();
        for (InstanceHeader* h : Headers()) h->WriteLock = false;
        L->Header.WriteLock = false;
        LG::ReadUnLockExternalVar(*L);
        for (InstanceHeader* h : Headers()) {
            h->ReadLock = false;
            h->Readers = 0;
        }
    }
    // Points into the instances of the current world, so the list has to be fetched anew after
    // every Build. Box and assimilation instances are not in it, and a test that locks one of
    // those must unlock it itself.
    std::vector<InstanceHeader*> Headers() {
        return {&W.Clock->Header,   &W.Bathymetry->Header, &W.Grid->Header,   &W.HMap->Header,
                &W.Geometry->Header, &W.Map->Header,       &W.Surface->Header, &W.Bottom->Header,
                &W.Turbulence->Header, &W.Hydro->Header,   &W.Water->Header};
    }
    // Ends the instance and the model, for a loop's next case.
    void Finish() {
        // The kill empties L when it held the last user, so Finish can also be called after a test
        // has already killed the instance. The world is replaced by a fresh one because the next
        // Build must not find handles of the old.
        if (L) LG::KillLagrangian(L);
        W.Release();
        W = ParticleWorld{};
    }
    // Counts by prefix, because journal entries carry an instance number: "GetHorizontalVelocity"
    // matches "GetHorizontalVelocity#1". A name that begins another operation's name would count
    // both.
    static int Count(const std::string& entry) {
        int n = 0;
        for (const std::string& e : driver::Journal()) n += e.rfind(entry, 0) == 0 ? 1 : 0;
        return n;
    }
    // Compares whole entries, as the call sequence has module and operation without a number, for
    // instance "ModuleSurface.GetSurfaceProperty".
    static int CountInSequence(const std::string& entry) {
        int n = 0;
        for (const std::string& e : CallSequence()) n += e == entry ? 1 : 0;
        return n;
    }
    ParticleWorld W;
    LG::LagrangianHandle L = nullptr;
};

TEST_F(ModuleLagrangianFrame, ConstructionJoinsTheModelAndTheKillLeavesIt) {
    W.Build();
    // The user counts are taken after Build, so the later difference of one per module is due to
    // the particle instance alone. Both logs are cleared for the same reason: they then hold the
    // calls of the construction only.
    const std::vector<int> before = W.Users();
    ClearCallSequence();
    driver::Journal().clear();
    LG::LagrangianHandle none = nullptr;
    int stat = -1;
    W.Construct(none, L, &stat);
    ASSERT_EQ(stat, 0);
    ASSERT_NE(L, nullptr);
    EXPECT_EQ(L->Header.Users, 1);
    int ready = 0;
    LG::Ready(L, ready);
    EXPECT_EQ(ready, IDLE_);
    for (std::size_t n = 0; n < before.size(); ++n) EXPECT_EQ(W.Users()[n], before[n] + 1) << n;
    // Construction borrows the views and gives them back before it returns, which is why releases
    // already appear here. Two hydrodynamic takings are followed by three releases, so one call
    // can lend more than one field. The two logs are separate, and the order between an entry of
    // one and an entry of the other is not checked.
    EXPECT_EQ(CallSequence(), (std::vector<std::string>{
                                  "ModuleSurface.StartSurface", "ModuleBottom.Construct_Bottom",
                                  "ModuleTurbulence.ConstructTurbulence",
                                  "ModuleTurbulence.GetMixingLengthVertical",
                                  "ModuleTurbulence.GetMixingLengthHorizontal", "ModuleTurbulence.UngetTurbulence3D",
                                  "ModuleTurbulence.UngetTurbulence3D", "ModuleTurbulence.UngetTurbulence3D",
                                  "ModuleTurbulence.UngetTurbulence3D"}));
    EXPECT_EQ(driver::Journal(),
              (std::vector<std::string>{"AssociateHydrodynamic#1", "Construct_WaterProperties#1",
                                        "GetHorizontalVelocity#1", "GetVerticalVelocity#1",
                                        "UngetHydrodynamic3Dreal4#1", "UngetHydrodynamic3Dreal4#1",
                                        "UngetHydrodynamic3Dreal4#1"}));
    EXPECT_EQ(Trim(L->Files.ConstructData), "particles.dat");
    EXPECT_EQ(L->GridType, 1);
    // Without DT_PARTIC the particle step equals the model step, and the first one is due one step
    // after the start, not at the start itself.
    EXPECT_TRUE(ModuleTime::TimeEqual(L->NextCompute, ModuleTime::TimePlusSeconds(W.Begin, W.DT)));
    // No origin floats: the wind is never taken.
    for (const auto& call : ModuleSurface::fake::Calls()) EXPECT_NE(call.Operation, "GetSurfaceProperty");

    // A second holder shares the instance and reads no file.
    std::remove("particles.dat");
    LG::LagrangianHandle second = nullptr;
    // With the data file removed, a construction that tried to read it again could not succeed, so
    // getting the same instance with two users shows that sharing only raises the count.
    W.Construct(L, second, &stat);
    EXPECT_EQ(second, L);
    EXPECT_EQ(L->Header.Users, 2);

    ClearCallSequence();
    driver::Journal().clear();
    // With two users the kill drops one, empties the caller's handle and touches no other module,
    // hence the empty call sequence. L stays valid as the other holder.
    LG::KillLagrangian(second, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(L->Header.Users, 1);
    EXPECT_TRUE(CallSequence().empty());
    LG::KillLagrangian(L, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(L, nullptr);
    EXPECT_EQ(W.Users(), before);
    // The last kill leaves the modules in the reverse order of joining: water properties before
    // hydrodynamics here, and turbulence, bottom, surface below. The user counts are then exactly
    // those from before the construction.
    EXPECT_EQ(driver::Journal(), (std::vector<std::string>{"KillWaterProperties#1", "KillHydrodynamic#1"}));
    EXPECT_EQ(CallSequence(), (std::vector<std::string>{"ModuleTurbulence.Kill_Turbulence", "ModuleBottom.KillBottom",
                                                        "ModuleSurface.KillSurface"}));
}

TEST_F(ModuleLagrangianFrame, KillCodes) {
    LG::LagrangianHandle none = nullptr;
    int stat = -1;
    LG::KillLagrangian(none, &stat);
    EXPECT_EQ(stat, NOT_CONSTRUCTED_);
    Start();
    // A count of zero makes the kill refuse with NO_USERS_ERR_ and keep the instance. It is set
    // back to 1 afterwards, otherwise TearDown would skip the kill.
    L->Header.Users = 0;
    LG::KillLagrangian(L, &stat);
    EXPECT_EQ(stat, NO_USERS_ERR_);
    L->Header.Users = 1;
}

TEST_F(ModuleLagrangianFrame, TheParticleStepRunsEveryThirdModelStep) {
    // With a model step of 60 s, NextCompute starts at 180 s. The third step reaches it, runs the
    // particles and moves it to 360 s; steps six and nine do the same, which leaves it at 720 s,
    // twelve model steps after the start.
    Start("DT_PARTIC : 180\n");
    std::vector<int> moved;
    for (int n = 1; n <= 9; ++n) {
        const ModuleTime::DateTime before = L->NextCompute;
        const int velocityCalls = Count("GetHorizontalVelocity");
        ASSERT_EQ(Step(), 0);
        // NextCompute changes only when a particle step has run, so a change marks the model steps
        // that moved particles.
        if (!ModuleTime::TimeEqual(before, L->NextCompute)) moved.push_back(n);
        // The views are borrowed and released on every call, also when no particle step is due, so
        // a module that cannot lend its fields stops the model at once and not only on every third
        // step.
        EXPECT_EQ(Count("GetHorizontalVelocity"), velocityCalls + 1) << n;  // the views, every call
        EXPECT_EQ(W.Hydro->Header.Readers, 0) << n;
        EXPECT_FALSE(W.Geometry->Header.ReadLock) << n;
    }
    EXPECT_EQ(moved, (std::vector<int>{3, 6, 9}));
    EXPECT_TRUE(ModuleTime::TimeEqual(L->NextCompute, ModuleTime::TimePlusSeconds(W.Begin, 12 * W.DT)));

    LG::LagrangianHandle none = nullptr;
    int stat = -1;
    LG::ModifyLagrangian(none, &stat);
    EXPECT_EQ(stat, NOT_CONSTRUCTED_);
    // A write-locked instance is reported through the status, without a stop, and NextCompute must
    // stay as it was; otherwise the skipped particle step would be lost.
    L->Header.WriteLock = true;
    const ModuleTime::DateTime next = L->NextCompute;
    LG::ModifyLagrangian(L, &stat);
    EXPECT_EQ(stat, WRITE_LOCKED_);
    EXPECT_TRUE(ModuleTime::TimeEqual(next, L->NextCompute));
    L->Header.WriteLock = false;
}

TEST_F(ModuleLagrangianFrame, TheParticleGridOfBothCoordinateTypes) {
    struct Case {
        int CoordType;
        int GridType;
    };
    // Coordinate types 5 and 2 give grid type 1, with distances in one array per axis; types 1 and
    // 4 give grid type 2, with distances by row and column. Just one pair of arrays may be
    // allocated, so code that reads them has to look at GridType first.
    for (const Case& c : {Case{5, 1}, Case{2, 1}, Case{1, 2}, Case{4, 2}}) {
        SCOPED_TRACE(c.CoordType);
        Start("", c.CoordType);
        EXPECT_EQ(L->GridType, c.GridType);
        const LG::ParticleGridArrays& g = L->ParticleGrid;
        EXPECT_EQ(g.XX.Allocated(), c.GridType == 1);
        EXPECT_EQ(g.YY.Allocated(), c.GridType == 1);
        EXPECT_EQ(g.XX_IE.Allocated(), c.GridType == 2);
        EXPECT_EQ(g.YY_IE.Allocated(), c.GridType == 2);
        const Size3D& s = L->Size;
        const Size3D& w = L->WorkSize;
        // The areas span the full size including the border cells, but only cells of the work size
        // get a value. The border keeps NullReal, so a sum over the whole array would be wrong.
        EXPECT_EQ(g.AreaCell.GetBounds(), (Bounds<2>{{s.ILB, s.JLB}, {s.IUB, s.JUB}}));
        for (int j = s.JLB; j <= s.JUB; ++j)
            for (int i = s.ILB; i <= s.IUB; ++i) {
                const bool inside = i >= w.ILB && i <= w.IUB && j >= w.JLB && j <= w.JUB;
                if (!inside) { EXPECT_EQ(g.AreaCell(i, j), NullReal) << i << " " << j; }
                if (inside) { EXPECT_GT(g.AreaCell(i, j), 0.0f) << i << " " << j; }
            }
        // Distances are measured from the first face, and the face after the last cell gives the
        // total: 400 m over 4 columns is 100 m, 150 m over 3 rows is 50 m, and one cell is
        // therefore 100 x 50 = 5000 m2.
        if (c.GridType == 1) {
            EXPECT_EQ(g.XX(w.JLB), 0.0f);
            EXPECT_FLOAT_EQ(g.XX(w.JUB + 1), 400.0f);
            EXPECT_FLOAT_EQ(g.YY(w.IUB + 1), 150.0f);
            EXPECT_FLOAT_EQ(g.AreaCell(2, 2), 5000.0f);
        } else {
            // Distances of the horizontal grid in metres: about 870 m by 1110 m a cell.
            EXPECT_EQ(g.XX_IE(2, w.JLB), 0.0f);
            // The last face lies 4 columns from the first, so a quarter of its distance is the
            // mean cell width; the rows below are divided by 3 in the same way. The tolerance of
            // 15 m allows for the conversion from degrees.
            EXPECT_NEAR(g.XX_IE(2, w.JUB + 1) / 4.0f, 870.0f, 15.0f);
            EXPECT_NEAR(g.YY_IE(w.IUB + 1, 2) / 3.0f, 1110.0f, 15.0f);
        }
        // The geographic grid takes the grid lines with the views of every step.
        const int before = L->Header.Users;
        ASSERT_EQ(Step(), 0);
        EXPECT_EQ(L->Header.Users, before);
        EXPECT_FALSE(W.Bathymetry->Header.ReadLock);
        Finish();
    }
}

TEST_F(ModuleLagrangianFrame, TheRunsFileList) {
    W.Build(5, "", "ROOT : res\\run\n");
    LG::LagrangianHandle none = nullptr;
    // The file list has no PARTIC_DATA, the entry that names the particle data file, so
    // construction stops before the origins are read.
    EXPECT_STOP(W.Construct(none, L), "ConstructGlobalVariables - ModuleLagrangian - ERR05");
    // The stop leaves the instance half built: its views are given back and
    // it is killed (writing its final file where the test says).
    L->Header.WriteLock = false;
    LG::ReadUnLockExternalVar(*L);
    // The kill writes the final particle file, and this stop came before a usable name was set, so
    // the test gives one.
    L->Files.Final = "half.ptf";
    Finish();

    W.Build(5, "", "PARTIC_DATA : particles.dat\nROOT : res\\run\nPARTIC_FIN : final.ptf\n");
    // Names that the list does not give are derived: the initial file comes from ROOT with the
    // ending .ptf, and the transient file ends in .hdf. PARTIC_FIN is given and so replaces the
    // derived final name. The backslashes of ROOT are kept as they are.
    W.Construct(none, L);
    EXPECT_THAT(L->Files.Initial, HasSubstr("res\\run"));
    EXPECT_THAT(L->Files.Initial, HasSubstr(".ptf"));
    EXPECT_THAT(L->Files.TransientHDF, HasSubstr(".hdf"));
    EXPECT_EQ(Trim(L->Files.Final), "final.ptf");
}

// A particle that is no longer a number ends the run at the step that made
// it, naming the field, the particle and its origin, and the time.
TEST_F(ModuleLagrangianFrame, ANonFiniteParticleStops) {
    Start("<BeginOrigin>\nORIGIN_NAME : outfall\nEMISSION_SPATIAL : Point\nEMISSION_TEMPORAL : Instantaneous\n"
          "POINT_VOLUME : 1\nMOVEMENT : NotRandom\nPOSITION_CELLS : 1.5 1.5\nDEPTH_METERS : 1\nNBR_PARTIC : 2\n<EndOrigin>\n");
    ASSERT_EQ(Step(), 0);
    LG::Particle& second = *L->FirstOrigin->FirstPartic->Next;
    // The first step ran with finite values, so the check must find a value that turned bad later.
    // The second particle is chosen so that the message has to name its ID and not simply the
    // first of the list.
    second.Volume = std::numeric_limits<float>::quiet_NaN();
    const std::string stop = "Non-finite value of volume in module ModuleLagrangian at particle " +
                             std::to_string(second.ID) + " of origin outfall at ";
    try {
        Step();
        ADD_FAILURE() << "no stop";
    } catch (const StopError& e) {
        // The text is compared in two parts, because its end is the time of the stop, and that is
        // known only after Step has moved the clock. Up to "at " it is fixed; the rest must equal
        // L->Now.
        EXPECT_EQ(e.Text().substr(0, stop.size()), stop);
        EXPECT_EQ(e.Text().substr(stop.size()), ModuleTime::DateTimeText(L->Now));
    }
    Recover();
}

TEST_F(ModuleLagrangianFrame, AFloatingOriginNeedsTheWind) {
    const std::string floating =
        "<BeginOrigin>\nEMISSION_SPATIAL : Point\nEMISSION_TEMPORAL : Instantaneous\nPOINT_VOLUME : 1\n"
        "MOVEMENT : NotRandom\nPOSITION_CELLS : 1.5 1.5\nFLOAT : 1\n<EndOrigin>\n";
    Start(floating);
    // FLOAT sets the wind flag at construction, but the missing wind shows only when the step
    // tries to borrow it, as the surface fake was given no such property. The message printed
    // before the stop is checked too.
    EXPECT_TRUE(L->State.Wind);
    CaptureOutput out;
    EXPECT_STOP(Step(), "ReadLockExternalVar - ModuleLagrangian - ERR14");
    EXPECT_EQ(out.Out(), " The Lagrangian Model needs Wind Velocity (Floating Particle)\n");
    Recover();
}

TEST_F(ModuleLagrangianFrame, TheWindAndTheShearVelocityWhenAnOriginNeedsThem) {
    Start("<BeginOrigin>\nEMISSION_SPATIAL : Point\nEMISSION_TEMPORAL : Instantaneous\nPOINT_VOLUME : 1\n"
          "MOVEMENT : SullivanAllen\nTURB_V : Profile\nPOSITION_CELLS : 1.5 1.5\nFLOAT : 1\n<EndOrigin>\n");
    int wind = 0;
    ModuleSurface::GetSurfacePropertiesIDs(nullptr, nullptr, &wind);
    // The property number is asked from the surface module, so that the test does not depend on
    // its value. With this property present the step that otherwise stops with ERR14 can go on.
    ModuleSurface::fake::AddProperty(W.Surface, wind, 2, 3.0f);
    ModuleBottom::fake::Calls().clear();
    ASSERT_EQ(Step(), 0);
    // The test does not clear the sequence after Start, so a wind or shear velocity taken during
    // construction would raise these counts above one. A single wind call needs two releases, one
    // for each lent field; the readers at zero below show that nothing stays borrowed.
    EXPECT_EQ(CountInSequence("ModuleSurface.GetSurfaceProperty"), 1);
    EXPECT_EQ(CountInSequence("ModuleSurface.UngetSurface2D"), 2);
    EXPECT_EQ(CountInSequence("ModuleBottom.GetBottomShearVelocity"), 1);
    EXPECT_EQ(CountInSequence("ModuleBottom.UngetBottom2D"), 1);
    EXPECT_EQ(W.Surface->Header.Readers, 0);
    EXPECT_EQ(W.Bottom->Header.Readers, 0);

    // The shear velocity's release keeps the taking's text.
    ModuleBottom::fake::FailWith()["UngetBottom2D"] = 7;
    EXPECT_STOP(Step(), "ReadLockExternalVar - ModuleLagrangian - ERR19");
    Recover();
}

// Every taking of ReadLockExternalVar fails with its own code: a fake's
// status, or a real module that is write-locked.
TEST_F(ModuleLagrangianFrame, EveryTakingStopsWithItsCode) {
    struct Case {
        std::string What;
        std::string Code;
    };
    const Case cases[] = {
        {"clock", "ERR01"},          {"bathymetry", "ERR02"},          {"horizontal map", "ERR03"},
        {"geometry", "ERR04"},       {"map", "ERR07"},                 {"vertical mixing", "ERR10"},
        {"horizontal mixing", "ERR11"}, {"horizontal velocity", "ERR12"}, {"vertical velocity", "ERR13"},
        {"shear velocity", "ERR15"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // This origin needs the shear velocity, through SullivanAllen with a vertical profile, so
        // that its taking is reached at all. It does not float, so no wind is asked for and the
        // missing wind cannot stop the step before the shear velocity.
        Start("<BeginOrigin>\nEMISSION_SPATIAL : Point\nEMISSION_TEMPORAL : Instantaneous\nPOINT_VOLUME : 1\n"
              "MOVEMENT : SullivanAllen\nTURB_V : Profile\nPOSITION_CELLS : 1.5 1.5\nDEPTH_CELLS : 1.5\n"
              "<EndOrigin>\n");
        if (c.What == "clock") W.Clock->Header.WriteLock = true;
        if (c.What == "bathymetry") W.Bathymetry->Header.WriteLock = true;
        if (c.What == "horizontal map") W.HMap->Header.WriteLock = true;
        if (c.What == "geometry") W.Geometry->Header.WriteLock = true;
        if (c.What == "map") W.Map->Header.WriteLock = true;
        if (c.What == "vertical mixing") ModuleTurbulence::fake::FailWith()["GetMixingLengthVertical"] = 8;
        if (c.What == "horizontal mixing") ModuleTurbulence::fake::FailWith()["GetMixingLengthHorizontal"] = 8;
        if (c.What == "horizontal velocity") driver::FailWith()["GetHorizontalVelocity"] = 8;
        if (c.What == "vertical velocity") driver::FailWith()["GetVerticalVelocity"] = 8;
        if (c.What == "shear velocity") ModuleBottom::fake::FailWith()["GetBottomShearVelocity"] = 8;
        int stat = -1;
        // Called without Step, so the test does not have to advance a clock that it has just
        // write-locked. No particle step is due at this time, and each case still stops, which
        // shows that the views are taken before the due time is looked at.
        EXPECT_STOP(LG::ModifyLagrangian(L, &stat), "ReadLockExternalVar - ModuleLagrangian - " + c.Code);
        Recover();
        Finish();
    }
}

TEST_F(ModuleLagrangianFrame, ReleasesStopWithTheirCodes) {
    struct Case {
        const char* Operation;
        std::string Code;
    };
    for (const Case& c : {Case{"UngetTurbulence3D", "ERR10"}, Case{"UngetHydrodynamic3Dreal4", "ERR14"}}) {
        SCOPED_TRACE(c.Operation);
        // The failure is scripted after Start, because construction releases the same views and
        // would stop there instead of in the step.
        Start();
        // The turbulence fake has its own table of failures, while the hydrodynamic operations
        // look theirs up in the one shared by the driver.
        if (std::string(c.Operation) == "UngetTurbulence3D") ModuleTurbulence::fake::FailWith()[c.Operation] = 7;
        else driver::FailWith()[c.Operation] = 7;
        EXPECT_STOP(Step(), "ReadUnLockExternalVar - ModuleLagrangian - " + c.Code);
        Recover();
        Finish();
    }
}

TEST_F(ModuleLagrangianFrame, AssimilationOnlyWithTheOverlayVelocity) {
    Start();
    EXPECT_TRUE(ModuleAssimilation::fake::Calls().empty());
    EXPECT_FALSE(L->OverlayU.Allocated());
    Finish();
    ModuleAssimilation::fake::Reset();

    Start("OVERLAY_VELOCITY : 1\n");
    // The overlay option brings both the assimilation instance and the two velocity arrays, which
    // span the full size with its border. The particle instance is the only user, so its kill also
    // ends the assimilation.
    ASSERT_NE(L->ObjAssimilation, nullptr);
    EXPECT_EQ(L->OverlayU.GetBounds(), BoundsOf(L->Size));
    EXPECT_EQ(L->OverlayV.GetBounds(), BoundsOf(L->Size));
    EXPECT_EQ(L->ObjAssimilation->Header.Users, 1);
    LG::KillLagrangian(L);
    EXPECT_EQ(ModuleAssimilation::fake::Calls().back().Operation, "KillAssimilation");
}

TEST_F(ModuleLagrangianFrame, TheKillEndsTheBoxInstances) {
    Start("PARTIC_BOX : boxes.dat\nMONITOR_BOX : monitor.dat\n");
    ASSERT_NE(L->ObjParticBox, nullptr);
    ASSERT_NE(L->ObjMonitorBox, nullptr);
    EXPECT_EQ(ModuleBoxDif::fake::Live().size(), 2u);
    LG::KillLagrangian(L);
    EXPECT_TRUE(ModuleBoxDif::fake::Live().empty());

    for (auto [file, code] : {std::pair{"PARTIC_BOX", "ERR364."}, std::pair{"MONITOR_BOX", "ERR365."}}) {
        // On the first pass only the world is left to release, as the kill above already emptied
        // L. On the second pass this ends the instance whose kill was stopped, which works because
        // the failure and the write lock were cleared at the end of the pass before. The instance
        // of the last pass is left to TearDown.
        Finish();
        ModuleBoxDif::fake::Reset();
        Start(std::string(file) + " : boxes.dat\n");
        ModuleBoxDif::fake::FailWith()["KillBoxDif"] = 1;
        EXPECT_STOP(LG::KillLagrangian(L), std::string("KillLagrangian - ModuleLagrangian - ") + code);
        ModuleBoxDif::fake::FailWith().clear();
        L->Header.WriteLock = false;  // the stop left the kill's lock
    }
}

}  // namespace

// The lock table: every misuse a fatal report naming "ModuleParticOrigin".
struct LagrangianContract
    : ModuleRoutines<LG::LagrangianHandle, LG::Ready, LG::KillLagrangian, LG::Write_Lock, LG::Write_Unlock,
                     LG::Read_Lock, LG::Read_Unlock, LG::LagrangianLocks> {
    // Tells the shared suite to expect a fatal report for each lock misuse instead of a returned
    // status.
    static constexpr bool LocksReportFatally = true;
    static bool Deassociate(Handle&) { return false; }
    // The world is local and is released before the return, yet the instance stays usable: it is
    // counted as a user in each module it joined, so those live until its own kill.
    static Handle Construct() {
        ParticleWorld w;
        w.Build();
        LG::LagrangianHandle none = nullptr;
        LG::LagrangianHandle l = nullptr;
        w.Construct(none, l);
        w.Release();
        return l;
    }
    // The texts are compared as they stand, with their spelling, double blanks and trailing
    // blanks, so they must change together with the module's. The code numbers do not follow one
    // order: in Write_Lock the read-locked case is ERR01, while in Read_Unlock it is the
    // write-locked case that has ERR02.
    static std::vector<QuotedLockText> Quoted() {
        const std::string m = "; Module ModuleParticOrigin. ";
        return {
            {LockCheck::WriteLockWriteLocked, "Subroutine Write_Lock" + m + "ERR02",
             "Fatal error. Trying to WRITE_LOCK when it is already WRITE_LOCK."},
            {LockCheck::WriteLockReadLocked, "Subroutine Write_Lock" + m + "ERR01",
             "Fatal error. Trying to WRITE_LOCK when it is READ_LOCK."},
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
             "Fatal error. Negative number of readers."},
        };
    }
};

// Runs the instance tests that are written once for all modules, with the routines and texts of
// LagrangianContract.
INSTANTIATE_TYPED_TEST_SUITE_P(ModuleLagrangian, InstanceContract, LagrangianContract);


// An instantaneous point origin of n particles that move at random.
std::string PointParticles(int n) {
    // DT_PARTIC is two model steps of 60 s, so the first step of a test moves nothing and the
    // second moves the particles.
    return "DT_PARTIC : 120\n<BeginOrigin>\nEMISSION_SPATIAL : Point\nEMISSION_TEMPORAL : Instantaneous\n"
           "POINT_VOLUME : 100\nNBR_PARTIC : " +
           std::to_string(n) +
           "\nMOVEMENT : SullivanAllen\nVARVELH : 0.01\nTURB_V : Constant\nPOSITION_CELLS : 2.5 1.5\nDEPTH_METERS : 5\n<EndOrigin>\n";
}

TEST_F(ModuleLagrangianFrame, ConstructionEmitsAndStepsAllocateNothing) {
    // Two sizes, so that an allocation made per particle would show as well as one made per step.
    for (int n : {2, 40}) {
        Start(PointParticles(n));
        W.Map->OpenPoints3D = W.Map->WaterPoints3D;
        ASSERT_NE(L->FirstOrigin, nullptr);
        EXPECT_EQ(L->FirstOrigin->nParticle, n);
        const float x = L->FirstOrigin->FirstPartic->Position.X;
        for (int step = 1; step <= 2; ++step) {  // the first is no particle step, the second is
            SCOPED_TRACE(step);
            // The counter starts after SCOPED_TRACE, since building the trace message can allocate
            // and would be counted as the step's own.
            AllocationCount count;
            ASSERT_EQ(Step(), 0);
            EXPECT_EQ(count.Stop(), 0);
        }
        // Shows that the second step really moved the particles; without it, a step that did
        // nothing would also pass with zero allocations.
        EXPECT_NE(L->FirstOrigin->FirstPartic->Position.X, x);
        EXPECT_EQ(L->FirstOrigin->nParticle, n);
        Finish();
    }
}

// An oil spill of two particles; the next run continues it with OLD on.
std::string Spill(bool old) {
    // Both runs use the same text except for the OLD line. The origin's name is the same in both,
    // so the second run can find the stored origin that it continues.
    return std::string("DT_PARTIC : 120\nASSOCIATE_BEACH_PROB : 1\n<BeginOrigin>\nORIGIN_NAME : spill\n") +
           (old ? "OLD : 1\n" : "") +
           "EMISSION_SPATIAL : Point\nEMISSION_TEMPORAL : Instantaneous\nPOINT_VOLUME : 100\nNBR_PARTIC : 2\n"
           "MOVEMENT : NotRandom\nPOSITION_CELLS : 2.5 1.5\nDEPTH_METERS : 5\n"
           "<<BeginProperty>>\nNAME : oil\nUNITS : m3\nCONCENTRATION : 1\nAMBIENT_CONC : 0\n<<EndProperty>>\n"
           "<<BeginOil>>\nAPI : 30\nPOURPOINT : -10\nTEMPVISCREF : 15\nVISCREF : -1\nVISCCINREF : 100\n"
           "OIL_EVAPORATION : 1\n<<EndOil>>\n<EndOrigin>\n";
}

TEST_F(ModuleLagrangianFrame, ANextRunContinuesTheSlick) {
    // The final file of one run is the initial file of the next. The first run names it too,
    // before it exists, and still constructs.
    const std::string files = "PARTIC_DATA : particles.dat\nROOT : res\\run\nPARTIC_FIN : spill.ptf\n"
                              "PARTIC_INI : spill.ptf\n";
    // The water and the air the slick weathers in.
    ModuleWaterProperties::fake::OnConstruct() = [](ModuleWaterProperties::WaterPropertiesInstance& w) {
        w.Concentrations[1].Allocate(BoundsOf(w.Size), 15.0f);
        w.SPM.Allocate(BoundsOf(w.Size), 0.01f);
    };
    // Called after each Build, because the properties belong to the surface instance and a new
    // world starts without them.
    const auto air = [this] {
        for (int id : {12, 21, 22}) ModuleSurface::fake::AddProperty(W.Surface, id, 1, 1.0f);
    };
    W.Build(5, Spill(false), files);
    air();
    LG::LagrangianHandle none = nullptr;
    W.Construct(none, L);
    EXPECT_TRUE(L->BeachingProbability.Allocated());
    ASSERT_EQ(L->FirstOrigin->nParticle, 2);
    ASSERT_EQ(Step(), 0);
    ASSERT_EQ(Step(), 0);  // the particle step: the slick is weathered
    EXPECT_EQ(Count("GetSPM"), 1);
    // An even share of the 100 m3 would be 50 for each of the two particles, so a 40 in the next
    // run can only have come through the file. The kill inside Finish writes it, so the change
    // must be made before that.
    L->FirstOrigin->FirstPartic->Volume = 40.0f;  // what the next run must find
    Finish();

    W.Build(5, Spill(true), files);
    air();
    W.Construct(none, L);
    const LG::Origin& spill = *L->FirstOrigin;
    // The stored origin has been handed to the one with OLD on, so the list of old origins is
    // empty again. Two particles and not four show that the instantaneous emission was not
    // repeated, and with IDs 1 and 2 in use the next one is 3.
    EXPECT_EQ(L->FirstOldOrigin, nullptr);
    EXPECT_EQ(L->nOldOrigins, 0);
    ASSERT_EQ(spill.nParticle, 2);
    EXPECT_EQ(spill.FirstPartic->Volume, 40.0f);
    EXPECT_NE(spill.ObjOil, nullptr);
    EXPECT_EQ(spill.NextParticID, 3);
    // The hook lives outside the fixture and would also fill the water of later tests, so it is
    // taken off again.
    ModuleWaterProperties::fake::OnConstruct() = nullptr;
}

// The particle model's draws start from the module's own seed and the
// instant, whatever the local time at which the run starts.
TEST_F(ModuleLagrangianFrame, TheDrawsDoNotHangOnTheLocalTime) {
    std::vector<float> first;
    for (int second : {10, 11}) {
        // The two runs differ by one second of local time only. The draw is taken directly after
        // construction, before anything else can use up numbers, so equal values mean equal
        // starting states. The empty source set after the loop ends the replacement of the clock.
        SetLocalTimeSource([second] { return LocalDateTime{2026, 6, 1, 12, 0, second, 0}; });
        Start();
        first.push_back(LG::ParticleDraw());
        Finish();
    }
    SetLocalTimeSource({});
    EXPECT_EQ(first[0], first[1]);
}


// The set-up of the speed benchmark, small: two steps move every particle
// and keep it in the basin, on both grids.
TEST_F(ModuleLagrangianFrame, TheBenchmarkBasinSteps) {
    for (int coordType : {5, 4}) {
        SCOPED_TRACE(coordType);
        ParticleStepBasin basin;
        basin.Start(12, 3, 1000, coordType);
        LG::Origin& o = *basin.L->FirstOrigin;
        ASSERT_EQ(o.nParticle, 1000);
        EXPECT_EQ(basin.L->GridType, coordType == 5 ? 1 : 2);
        std::vector<float> x;
        for (LG::Particle* p = o.FirstPartic; p; p = p->Next) {
            // Every particle must start in a water cell, or its later movement would say nothing
            // about staying in the basin.
            EXPECT_EQ(basin.W.Map->WaterPoints3D(p->Position.I, p->Position.J, p->Position.K), 1);
            x.push_back(p->Position.X);
        }
        for (int step = 0; step < 2; ++step) ASSERT_EQ(basin.Step(), 0);
        EXPECT_EQ(o.nParticle, 1000);
        int moved = 0, n = 0;
        // The positions are compared by their place in the list, which works because the steps
        // neither add nor remove particles, as the count above checks. The bound of 900 leaves
        // room for up to 99 particles that end with the X they began with.
        for (LG::Particle* p = o.FirstPartic; p; p = p->Next, ++n) {
            moved += p->Position.X != x[static_cast<std::size_t>(n)] ? 1 : 0;
            EXPECT_FALSE(p->KillPartic);
        }
        EXPECT_GT(moved, 900);
        basin.Finish();
    }
}

}  // namespace tidra::test
