// Beaching of oil particles: the probability of every cell from the beaching
// boxes, and the step that beaches particles near closed faces by it.
#include "LagrangianOilFixture.h"

#include "foundation/Runtime.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using ::testing::HasSubstr;
namespace BF = ModuleBoxDif::fake;

class ModuleLagrangianBeaching : public LagrangianOilTest {
protected:
    void SetUp() override {
        LagrangianOilTest::SetUp();
        Me.BeachingLimit = 5.0f;
        Me.DefaultBeachingProb = 0.5f;
        Me.State.AssociateBeachProb = true;
        // Boxes 1 to 3 and a number past the last box; every other cell 0.
        BeachBox.Header.Users = 1;
        BeachBox.NumberOfBoxes2D = 3;
        BeachBox.Boxes3D.Allocate(Bounds<3>{{0, 0, 0}, {5, 6, 4}}, 0);
        BeachBox.Boxes3D(1, 1, 1) = 1;
        BeachBox.Boxes3D(2, 1, 1) = 2;
        BeachBox.Boxes3D(3, 1, 1) = 3;
        BeachBox.Boxes3D(4, 1, 1) = 4;
    }
    void TearDown() override {
        if (Me.ObjEnterData) ModuleEnterData::KillEnterData(Me.ObjEnterData);
        LagrangianOilTest::TearDown();
    }
    // The beaching boxes, with the data file holding the lines given.
    void UseBoxes(const std::string& lines) {
        if (Me.ObjEnterData) ModuleEnterData::KillEnterData(Me.ObjEnterData);
        WriteFile("beaching.dat", lines);
        int stat = -1;
        ModuleEnterData::ConstructEnterData("beaching.dat", Me.ObjEnterData, nullptr, 1, &stat);
        Me.State.BeachingBox = true;
        Me.ObjBeachingProbBox = &BeachBox;
    }
    // A particle of the origin in cell (4, 4, 3), at fractions fI and fJ:
    // the cell (4, 5) across J is land, the row 5 across I is outside.
    LG::Particle& Near(LG::Origin& o, float fI, float fJ) {
        LG::Position at = Centre(4, 4, 3);
        at.CellI = 3.0f + fI;
        at.CellJ = 3.0f + fJ;
        return AddParticle(o, at);
    }
    ModuleBoxDif::BoxDifObject BeachBox;
};

TEST_F(ModuleLagrangianBeaching, TheProbabilityOfEveryCell) {
    LG::VerifyBeachingProbabilities(Me);
    EXPECT_EQ(Me.BeachingProbability.LBound(1), 0);
    EXPECT_EQ(Me.BeachingProbability.UBound(3), 4);
    EXPECT_EQ(Me.BeachingProbability(0, 0, 0), 0.5f);
    EXPECT_EQ(Me.BeachingProbability(5, 6, 4), 0.5f);

    Me.BeachingProbability.Deallocate();
    Me.DefaultBeachingProb = 0.7f;
    UseBoxes("BOXES_BEACHING_PROB : 0.1 0.2 0.3\n");
    LG::VerifyBeachingProbabilities(Me);
    EXPECT_EQ(Me.BeachingProbability(1, 1, 1), 0.1f);
    EXPECT_EQ(Me.BeachingProbability(2, 1, 1), 0.2f);
    EXPECT_EQ(Me.BeachingProbability(3, 1, 1), 0.3f);
    EXPECT_EQ(Me.BeachingProbability(4, 1, 1), 0.7f);  // past the last box: outside every box
    EXPECT_EQ(Me.BeachingProbability(1, 2, 1), 0.7f);
    EXPECT_EQ(Me.BeachingProbability(0, 0, 0), 0.7f);
    EXPECT_FALSE(BeachBox.Header.ReadLock);  // the map was given back
}

TEST_F(ModuleLagrangianBeaching, TheBoxValuesMustBeThere) {
    struct Case {
        std::string File, Fail, Stop, Line;
    };
    const std::string sub = "Subroutine VerifyBeachingProbabilities; Module ModuleLagrangian. ";
    const std::string lag = "VerifyBeachingProbabilities - ModuleLagrangian - ";
    const Case cases[] = {
        {"BOXES_BEACHING_PROB : 0.1 0.2\n", "", sub + "ERR02.",
         "\n Error calling GetData.\n Number of box values is incorrect:\n     NumberOfBoxes = 3\n     BoxesData   = 2\n"},
        {"BOXES_BEACHING_PROB : 0.1 x 0.3\n", "", sub + "ERR03.", ""},
        {"OTHER : 1\n", "", sub + "ERR04.", "\n Error do not have the box beaching probability.\n"},
        {"BOXES_BEACHING_PROB : 0.1 0.2 0.3\n", "UngetBoxDif3D", lag + "ERR05", ""},
        {"BOXES_BEACHING_PROB : 0.1 0.2 0.3\n", "GetBoxes3D", lag + "ERR06", ""},
        {"BOXES_BEACHING_PROB : 0.1 0.2 0.3\n", "GetNumberOfBoxes", lag + "ERR07", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Stop);
        Me.BeachingProbability.Deallocate();
        UseBoxes(c.File);
        if (!c.Fail.empty()) BF::FailWith()[c.Fail] = 8;
        CaptureOutput out;
        EXPECT_STOP(LG::VerifyBeachingProbabilities(Me), c.Stop);
        EXPECT_EQ(out.Out(), c.Line);
        BF::FailWith().clear();
        BeachBox.Header = {1, 0, false, false};
    }
}

TEST_F(ModuleLagrangianBeaching, TheFirstClosedFaceWithinTheLimitDecides) {
    LG::Origin& o = AddOilOrigin("OIL_BEACHING : 1\n");
    LG::VerifyBeachingProbabilities(Me);
    struct Case {
        float fI, fJ, pJ, pI;  // fractions, probabilities across J+1 and I+1
        double r;
        bool Beached;
    };
    const Case cases[] = {
        {0.5f, 0.97f, 1.0f, 0.0f, 0.99, true},   // 3 m from land: p 1 always beaches
        {0.95f, 0.97f, 0.0f, 1.0f, 0.0, false},  // p 0 across J decides, I is not tried
        {0.5f, 0.94f, 1.0f, 1.0f, 0.0, false},   // 6 m from the land, 25 m from row 5
        {0.5f, 0.97f, 0.5f, 0.0f, 0.4, true},    // r below p
        {0.5f, 0.97f, 0.5f, 0.0f, 0.6, false},
        {0.97f, 0.5f, 0.0f, 0.5f, 0.4, true},    // 1.5 m from row 5
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.r);
        Me.BeachingProbability(4, 5, 3) = c.pJ;
        Me.BeachingProbability(5, 4, 3) = c.pI;
        LG::Particle& p = Near(o, c.fI, c.fJ);
        ScriptedDraws draws({c.r});
        LG::VerifyParticleBeaching(Me);
        EXPECT_EQ(p.Beached, c.Beached);
        p.Beached = true;  // out of the next cases' way
    }
}

TEST_F(ModuleLagrangianBeaching, BetweenTwoClosedFacesTheFaceAcrossJPlusOneDecides) {
    LG::Origin& o = AddOilOrigin("OIL_BEACHING : 1\n");
    LG::VerifyBeachingProbabilities(Me);
    // Cell (2, 1, 3), 8 m wide: column 0 and, here, column 2 closed.
    Me.ParticleGrid.XX(2) = 8.0f;
    WaterPoints(2, 2, 3) = 0;
    Me.BeachingProbability(2, 2, 3) = 0.0f;
    Me.BeachingProbability(2, 0, 3) = 1.0f;
    LG::Position at = Centre(2, 1, 3);
    at.CellJ = 0.5f;
    LG::Particle& p = AddParticle(o, at);
    ScriptedDraws draws({0.0});
    LG::VerifyParticleBeaching(Me);
    EXPECT_FALSE(p.Beached);  // 4 m from the face across J+1, whose probability is 0
}

TEST_F(ModuleLagrangianBeaching, OnlyOilThatBeachesAndOnce) {
    LG::Origin& water = AddOrigin(1, 2);  // no oil
    LG::Particle& dry = Near(water, 0.5f, 0.97f);
    LG::Origin& inert = AddOilOrigin();    // oil that does not beach
    LG::Particle& afloat = Near(inert, 0.5f, 0.97f);
    LG::Origin& o = AddOilOrigin("OIL_BEACHING : 1\n");
    LG::Particle& p = Near(o, 0.5f, 0.97f);
    LG::VerifyBeachingProbabilities(Me);
    Me.BeachingProbability.Fill(1.0f);
    {
        ScriptedDraws draws;
        LG::VerifyParticleBeaching(Me);
        EXPECT_EQ(draws.Taken(), 1);
    }
    EXPECT_FALSE(dry.Beached);
    EXPECT_FALSE(afloat.Beached);
    EXPECT_TRUE(p.Beached);
    // A beached particle stays so and is not examined again.
    Me.BeachingProbability.Fill(0.0f);
    ScriptedDraws draws;
    LG::VerifyParticleBeaching(Me);
    EXPECT_EQ(draws.Taken(), 0);
    EXPECT_TRUE(p.Beached);
}

// Each particle's draw follows a reseeding from the clock: within one tick of
// the clock (time of day and processor time) every particle gets the same
// number, and the draws after the step go on from that seeding.
TEST_F(ModuleLagrangianBeaching, EachDrawFollowsAReseedingFromTheClock) {
    LG::Origin& o = AddOilOrigin("OIL_BEACHING : 1\n");
    LG::VerifyBeachingProbabilities(Me);
    LG::Particle& a = Near(o, 0.5f, 0.97f);
    LG::Particle& b = Near(o, 0.5f, 0.97f);
    SetProcessorTimeSource([] { return 12.5; });
    bool seen[2] = {false, false};  // a tick whose draw beaches, one whose draw does not
    for (int ms = 0; ms < 1000 && !(seen[0] && seen[1]); ++ms) {
        SCOPED_TRACE(ms);
        SetLocalTimeSource([ms] { return LocalDateTime{2026, 6, 1, 12, 0, 0, ms}; });
        LG::SeedParticleDrawsFromClock();
        const float r = LG::ParticleDraw();
        const float next = LG::ParticleDraw();
        a.Beached = b.Beached = false;
        LG::StartParticleDraws(ModuleTime::TimePlusSeconds(Begin, 60.0f));  // a step's own draws before
        LG::VerifyParticleBeaching(Me);
        EXPECT_EQ(a.Beached, r < 0.5f);
        EXPECT_EQ(b.Beached, r < 0.5f);
        EXPECT_EQ(LG::ParticleDraw(), next);
        seen[r < 0.5f ? 0 : 1] = true;
    }
    SetLocalTimeSource({});
    SetProcessorTimeSource({});
    EXPECT_TRUE(seen[0] && seen[1]);
}

TEST_F(ModuleLagrangianBeaching, OilThatBeachesNeedsTheProbabilities) {
    LG::Origin& o = AddOilOrigin("OIL_BEACHING : 1\n");
    Me.State.AssociateBeachProb = false;
    CaptureOutput out;
    EXPECT_STOP(LG::VerifyParticleBeaching(Me), "VerifyParticleBeaching - ModuleLagrangian - ERR02");
    EXPECT_EQ(out.Out(), "\n Error calculating beached oil.\n There is no beaching probabilities associated:\n"
                         "     ASSOCIATE_BEACH_PROB must be ON \n\n");
    o.ObjOil->Header.WriteLock = true;  // the slick does not answer
    EXPECT_STOP(LG::VerifyParticleBeaching(Me), "VerifyParticleBeaching - ModuleLagrangian - ERR01");
    o.ObjOil->Header.WriteLock = false;
}

}  // namespace
