// Emission: the first emission times and the emissions due at a step; point,
// box and accident emission.
#include "LagrangianStepFixture.h"

#include "particles/Oil.h"

#include <cmath>

namespace tidra::test {
inline namespace TIDRA_FILE_ID {

using ModuleLagrangianEmission = LagrangianStepTest;
namespace MT = ModuleTime;

// Runs a continuous and an instantaneous point origin through one emission and checks how the
// emitted volume is shared among the particles, and that each starts exactly at its origin.
TEST_F(ModuleLagrangianEmission, PointVolumesAndPlace) {
    struct Case {
        int Temporal;
        float Flow, DTEmit, PointVolume;
        int Number;
        float Volume;
    };
    // Temporal 1 shares what flows in one emission interval: 2.0 x 600 = 1200, over 4 particles
    // gives 300 each. Temporal 2 shares the point volume: 1000 over 10 gives 100 each.
    const Case cases[] = {{1, 2.0f, 600.0f, 0.0f, 4, 300.0f}, {2, 0.0f, 0.0f, 1000.0f, 10, 100.0f}};
    for (const Case& c : cases) {
        LG::Origin& o = AddOrigin(1, c.Temporal);
        o.Flow = c.Flow;
        o.DT_Emit = c.DTEmit;
        o.PointVolume = c.PointVolume;
        o.NbrPartic = c.Number;
        o.State.Oil = true;
        LG::EmissionPoint(Me, o);
        ASSERT_EQ(o.nParticle, c.Number);
        // Numbering starts at 1 for each origin, so the second case expects 1 to 10 and does not
        // go on from the first case's 4.
        int id = 1;
        for (LG::Particle* p : Particles(o)) {
            EXPECT_EQ(p->ID, id++);
            EXPECT_FLOAT_EQ(p->Volume, c.Volume);
            EXPECT_EQ(p->VolumeEmitted, p->Volume);
            EXPECT_EQ(p->VolumeOil, p->Volume);
            EXPECT_EQ(p->Position.X, o.Position.X);
            EXPECT_EQ(p->Position.Z, o.Position.Z);
            EXPECT_EQ(p->Position.CellK, o.Position.CellK);
            EXPECT_EQ(p->Position.K, o.Position.K);
        }
    }
}

// Which steps of 600 s emit, counted from construction (step 0).
TEST_F(ModuleLagrangianEmission, EmissionTimes) {
    struct Case {
        const char* What;
        int Temporal;
        bool Old;
        float StartOffset, StopOffset;  // seconds from construction
        std::vector<int> Steps;         // the steps that emit, 0 the construction
    };
    // With an interval of 900 s, emissions fall on the first step at or after the due time, and
    // the next due time counts from that step. Emitting at 0 makes 900 s due, met at step 2 (1200
    // s); then 2100 s is due, met at step 4 (2400 s), and 3300 s lies beyond the last step. A
    // start at 1000 s also waits for step 2. A stop already past holds back the later steps but
    // not the emission at construction; an old origin skips that one.
    const Case cases[] = {
        {"started before", 1, false, -3600.0f, 86400.0f, {0, 2, 4}},
        {"started later", 1, false, 1000.0f, 86400.0f, {2, 4}},
        {"stopped before", 1, false, -3600.0f, -60.0f, {0}},
        {"old continuous", 1, true, -3600.0f, 86400.0f, {2, 4}},
        {"instantaneous", 2, false, 0.0f, 0.0f, {0}},
        {"old instantaneous", 2, true, 0.0f, 0.0f, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // The previous case left the instant at step 5, 3000 s after the start; construction must
        // see the start again.
        Me.Now = Begin;
        LG::Origin& o = AddOrigin(1, c.Temporal);
        o.Old = c.Old;
        o.DT_Emit = 900.0f;
        o.Flow = 1.0f;
        o.PointVolume = 1.0f;
        o.StartEmission = MT::TimePlusSeconds(Begin, c.StartOffset);
        o.StopEmission = MT::TimePlusSeconds(Begin, c.StopOffset);
        std::vector<int> emitted;
        // An emission is recognised by the growth of the particle count, so the count is taken
        // before each call that may emit.
        int before = 0;
        LG::ConstructEmission(Me);
        if (o.nParticle > before) emitted.push_back(0);
        for (int step = 1; step <= 5; ++step) {
            before = o.nParticle;
            Me.Now = MT::TimePlusSeconds(Begin, 600.0f * static_cast<float>(step));
            LG::ParticleEmission(Me);
            if (o.nParticle > before) emitted.push_back(step);
        }
        EXPECT_EQ(emitted, c.Steps);
        // A particle carries the flow over the nominal interval, 1 x 900, even though 1200 s pass
        // between two emissions.
        if (o.nParticle > 0 && c.Temporal == 1) { EXPECT_FLOAT_EQ(o.FirstPartic->Volume, 900.0f); }
        Clear();
    }
}

// A point origin located at the start lets its later particles go in its
// column as it is then (here the level rose 6 m and the sigma layers grew to
// 12 m): at its depth, at its layer coordinate, or at the surface.
TEST_F(ModuleLagrangianEmission, PointParticlesAreLocatedInTheColumnOfTheirEmission) {
    struct Case {
        const char* What;
        bool DepthCells, Float;
        float Z, CellK;
        int K;
    };
    // In the raised column the layer faces lie at 30, 18, 6 and -6 m. A depth of 15 m is 3 m above
    // the face at 18, a quarter of layer 2, hence 1.25. Layer coordinate 1.5 is the middle of that
    // layer, 12 m deep. A floating particle goes to the surface at -6 m, with 2.99 keeping it just
    // inside layer 3.
    const Case cases[] = {
        {"depth in metres", false, false, 15.0f, 1.25f, 2},
        {"layer coordinate", true, false, 12.0f, 1.5f, 2},
        {"floating", false, true, -6.0f, 2.99f, 3},
    };
    // Faces and thicknesses have to change together: 12 m between successive faces is what the
    // next line stores for the layers.
    for (int k = 0; k <= 3; ++k) SZZ(2, 3, k) = 30.0f - 12.0f * static_cast<float>(k);
    for (int k = 1; k <= 3; ++k) DWZ(2, 3, k) = 12.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        LG::Origin& o = AddOrigin(1, 1);  // located at the start: 15 m deep, layer coordinate 1.5
        o.Position.DepthCellsGiven = c.DepthCells;
        o.Movement.Float = c.Float;
        o.Flow = 1.0f;
        o.DT_Emit = 600.0f;
        o.NbrPartic = 2;
        LG::EmissionPoint(Me, o);
        ASSERT_EQ(o.nParticle, 2);
        for (LG::Particle* p : Particles(o)) {
            // The horizontal place is still the origin's own; just the vertical one is worked out
            // anew.
            EXPECT_EQ(p->Position.X, o.Position.X);
            EXPECT_EQ(p->Position.CellJ, o.Position.CellJ);
            EXPECT_EQ(p->Position.I, o.Position.I);
            EXPECT_FLOAT_EQ(p->Position.Z, c.Z);
            EXPECT_FLOAT_EQ(p->Position.CellK, c.CellK);
            EXPECT_EQ(p->Position.K, c.K);
        }
        Clear();
    }
}

TEST_F(ModuleLagrangianEmission, BoxCarriesTheRemainder) {
    UseBox();
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 5; ++j)
            for (int k = 1; k <= 3; ++k) VolumeZ(i, j, k) = 250.0;
    // Puts every cell but (1, 1, 1) and (2, 1, 1) in box 2, so that the origin's box holds two
    // cells of 250 each.
    for (int k = 1; k <= 3; ++k)
        for (int j = 1; j <= 5; ++j)
            for (int i = 1; i <= 4; ++i)
                if (!(k == 1 && j == 1 && i <= 2)) Box.Boxes3D(i, j, k) = 2;
    LG::Origin& o = AddOrigin(3, 2);
    // Particles of 100 do not divide a cell of 250: the first cell gives 2 and leaves 50, and the
    // second has 50 + 250 = 300 and gives 3. Without the carried remainder there would be 4
    // particles, not 5.
    o.BoxVolInic = 100.0f;
    LG::EmissionBox(Me, o);
    ASSERT_EQ(o.nParticle, 5);
    const auto all = Particles(o);
    for (std::size_t n = 0; n < 5; ++n) {
        const LG::Position& at = all[n]->Position;
        EXPECT_EQ(at.I, n < 2 ? 1 : 2);
        EXPECT_EQ(at.J, 1);
        EXPECT_EQ(at.K, 1);
        EXPECT_FLOAT_EQ(all[n]->Volume, 100.0f);
    }
    // The box map is borrowed once for the whole emission and given back once.
    EXPECT_EQ(ModuleBoxDif::fake::CallNames(), (std::vector<std::string>{"GetBoxes3D", "UngetBoxDif3D"}));
}

TEST_F(ModuleLagrangianEmission, BoxCellsAndPlaces) {
    UseBox();
    // The counts follow from the cells visited. All water cells are 60 - 3 = 57. A step of 2
    // visits rows 1 and 3 and columns 1, 3 and 5 but still every layer, 2 x 3 x 3 = 18. Floating
    // origins use the top layer alone: 20 - 1 = 19, or 2 x 3 = 6.
    struct Case {
        const char* What;
        int Incrp;
        bool Float;
        int Count;
    };
    // 4 x 5 x 3 cells, the cell (4, 5) land at every layer.
    const Case cases[] = {{"every cell", 1, false, 57}, {"every second", 2, false, 18}, {"floating", 1, true, 19},
                          {"floating, every second", 2, true, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        LG::Origin& o = AddOrigin(3, 2);
        o.Incrp = c.Incrp;
        o.Movement.Float = c.Float;
        o.Movement.ThicknessMeters = 0.5f;
        LG::EmissionBox(Me, o);
        EXPECT_EQ(o.nParticle, c.Count);
        for (LG::Particle* p : Particles(o)) {
            const LG::Position& at = p->Position;
            EXPECT_EQ((at.I - 1) % c.Incrp, 0);
            EXPECT_EQ((at.J - 1) % c.Incrp, 0);
            if (c.Float) {
                EXPECT_EQ(at.K, 3);
                EXPECT_EQ(at.Z, 0.0f);
                // A floating particle stands for a film of the given thickness over its cell,
                // 2500, not for the whole top layer.
                EXPECT_FLOAT_EQ(p->Volume, 100.0f * 50.0f * 0.5f);
            } else {
                // The full cell volume, 100 x 50 x 10, with either step: the volume of skipped
                // cells is not added to the visited ones.
                EXPECT_FLOAT_EQ(p->Volume, 50000.0f);
            }
        }
        Clear();
    }
}

TEST_F(ModuleLagrangianEmission, BoxFirstParticleAtTheDraws) {
    UseBox();
    // CellJ, CellI, CellK.
    ScriptedDraws draws({0.25, 0.75, 0.5});
    LG::Origin& o = AddOrigin(3, 2);
    LG::EmissionBox(Me, o);
    // The first cell visited is (1, 1, 1), so the draws convert directly: X is 0.25 x 100, Y is
    // 0.75 x 50, and half of the bottom layer, between 30 and 20 m deep, is 25 m.
    const LG::Position& at = o.FirstPartic->Position;
    EXPECT_FLOAT_EQ(at.CellJ, 0.25f);
    EXPECT_FLOAT_EQ(at.CellI, 0.75f);
    EXPECT_FLOAT_EQ(at.X, 25.0f);
    EXPECT_FLOAT_EQ(at.Y, 37.5f);
    EXPECT_FLOAT_EQ(at.CellK, 0.5f);
    EXPECT_FLOAT_EQ(at.Z, 25.0f);
    EXPECT_EQ(at.K, 1);
}

TEST_F(ModuleLagrangianEmission, BoxStops) {
    UseBox();
    LG::Origin& o = AddOrigin(3, 2);
    ModuleBoxDif::fake::FailWith()["GetBoxes3D"] = 99;
    EXPECT_STOP(LG::EmissionBox(Me, o), "EmissionBox - ModuleLagrangian - ERR01");
    // The failure of the borrowing must be lifted first, or the next call would stop there and
    // never reach the giving back, which stops with the same text.
    ModuleBoxDif::fake::FailWith().clear();
    ModuleBoxDif::fake::FailWith()["UngetBoxDif3D"] = 99;
    EXPECT_STOP(LG::EmissionBox(Me, o), "EmissionBox - ModuleLagrangian - ERR01");
    ModuleBoxDif::fake::FailWith().clear();
    // A step of 0 or less would visit the first cell for ever.
    o.Incrp = 0;
    CaptureOutput out;
    EXPECT_STOP(LG::EmissionBox(Me, o), "EmissionBox - ModuleLagrangian - ERR02");
    EXPECT_NE(out.Out().find("INCRP must be positive for Origin : " + o.Name), std::string::npos);
}

TEST_F(ModuleLagrangianEmission, AccidentByThickness) {
    for (int n : {1, 12}) {
        LG::Origin& o = AddOrigin(2, 2);
        o.AccidentMethod = 2;
        o.PointVolume = 1200.0f;
        o.Movement.ThicknessMeters = 0.1f;  // 12000 m2: a radius of 61.8 m
        o.NbrPartic = n;
        o.Position = Centre(2, 3, 3);
        LG::EmissionAccident(Me, o);
        ASSERT_EQ(o.nParticle, n);
        const auto all = Particles(o);
        // The first particle sits at the centre of the slick; the others are spread by draws.
        EXPECT_EQ(all[0]->Position.X, o.Position.X);
        EXPECT_EQ(all[0]->Position.Y, o.Position.Y);
        const float radius = std::sqrt(12000.0f / 3.14159265f);
        for (LG::Particle* p : all) {
            EXPECT_FLOAT_EQ(p->Volume, 1200.0f / static_cast<float>(n));
            // The centre of cell (2, 3) is X 250, Y 75. The factor leaves room for rounding in
            // single precision.
            EXPECT_LE(std::hypot(p->Position.X - 250.0f, p->Position.Y - 75.0f), radius * 1.0001f);
            EXPECT_EQ(WaterPoints(p->Position.I, p->Position.J, 3), 1);
        }
        Clear();
    }
}

TEST_F(ModuleLagrangianEmission, AccidentDrawsAgainOutsideAndOnLand) {
    LG::Origin& o = AddOrigin(2, 2);
    o.AccidentMethod = 2;
    o.PointVolume = 3.14159265f * 300.0f * 300.0f;
    o.Movement.ThicknessMeters = 1.0f;  // a radius of 300 m
    o.NbrPartic = 2;
    o.Position = Centre(3, 4, 3);  // X 350, Y 125
    // The second try lands at X 470, Y 125, which is column 5, row 3; this makes that cell land at
    // the surface layer.
    WaterPoints(3, 5, 3) = 0;
    // Angle and distance, three times: 270 m towards -Y, beyond the grid;
    // 120 m towards +X, onto land; 120 m towards -X, into open water.
    ScriptedDraws draws({0.75, 0.9, 0.0, 0.4, 0.5, 0.4});
    LG::EmissionAccident(Me, o);
    ASSERT_EQ(o.nParticle, 2);
    const LG::Position& at = o.FirstPartic->Next->Position;
    // All six draws belong to the second particle, since the first is placed at the origin without
    // drawing. A refused try draws both a new angle and a new distance.
    EXPECT_EQ(draws.Taken(), 6);
    EXPECT_NEAR(at.X, 230.0f, 1e-3f);
    EXPECT_NEAR(at.Y, 125.0f, 1e-3f);
    EXPECT_EQ(at.I, 3);
    EXPECT_EQ(at.J, 3);
    EXPECT_EQ(at.K, 3);
}

TEST_F(ModuleLagrangianEmission, AccidentStops) {
    LG::Origin& o = AddOrigin(2, 2);
    // Method 1 needs an oil property, which this origin has not been given.
    o.AccidentMethod = 1;
    o.PointVolume = 10.0f;
    {
        CaptureOutput out;
        EXPECT_STOP(LG::EmissionAccident(Me, o), "EmissionAccident - ModuleLagrangian - ERR01");
        EXPECT_EQ(SplitLines(out.Out()),
                  (std::vector<std::string>{" Origin : " + o.Name, " The Fay Method can only be used with Oil Accident",
                                            " Use ACCIDENT_METHOD : Thickness", " or intialize the oil property"}));
    }
    // A slick whose every draw lands on land or outside the grid.
    for (int k = 1; k <= 3; ++k)
        for (int j = 1; j <= 5; ++j)
            for (int i = 1; i <= 4; ++i)
                if (!(i == 2 && j == 3)) WaterPoints(i, j, k) = 0;
    o.AccidentMethod = 2;
    // A slick of 2.0e6 m2 has a radius of about 798 m, so a distance draw of 0.9 reaches some 718
    // m, more than the 500 m the grid measures along X.
    o.PointVolume = 2.0e6f;
    o.Movement.ThicknessMeters = 1.0f;
    o.NbrPartic = 4;
    ScriptedDraws draws;
    // One pair of draws for each of the 1000 tries made before the emission gives up.
    for (int n = 0; n < 1000; ++n) draws.Add({0.0, 0.9});
    CaptureOutput out;
    EXPECT_STOP(LG::EmissionAccident(Me, o), "EmissionAccident - ModuleLagrangian - ERR02");
    EXPECT_EQ(draws.Taken(), 2000);
    EXPECT_NE(out.Out().find("Accident particle can not be placed in open water for Origin : " + o.Name),
              std::string::npos);
    // The particle at the centre was already emitted and stays in the list; the stop came while
    // placing the second of four.
    EXPECT_EQ(o.nParticle, 1);
}

}  // namespace
}  // namespace tidra::test
