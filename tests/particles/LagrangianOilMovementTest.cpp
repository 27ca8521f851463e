// Movement of oil origins: the slick's active step with the origin cell's
// water, Fay spreading drawn before the random walk, the thickness-gradient
// velocities interpolated and given back, and the stops of every oil call.
#include "LagrangianOilFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
namespace WF = tidra::test::driver;

std::string gFailing;  // the oil call the seam fails

class ModuleLagrangianOilMovement : public LagrangianOilTest {
protected:
    void SetUp() override {
        LagrangianOilTest::SetUp();
        // The origin's cell (2, 3, 2) holds its own water.
        Water.Concentrations[1](2, 3, 2) = 12.0f;
        Water.Density(2, 3, 2) = 1020.0f;
    }
    // A floating oil origin with one particle at the centre of (2, 3, 3).
    LG::Origin& Floating(const std::string& body) {
        LG::Origin& o = AddOilOrigin(body);
        o.Movement.Float = true;
        AddParticle(o, Centre(2, 3, 3), 100.0f);
        return o;
    }
    // The active step of a fresh slick of the same block, as the movement
    // should have run it.
    ModuleOil::OilHandle Reference(const std::string& body, float volume) {
        LG::Origin& r = AddOilOrigin(body);
        LG::FillGridThickness(Me);
        int stat = -1;
        ModuleOil::OilActiveProcesses(r.ObjOil, Me.FirstOrigin->Oil.GridThickness, 12.0f, 1020.0f, volume,
                                      Me.DT_Partic, 5000.0f, &stat);
        EXPECT_EQ(stat, 0);
        return r.ObjOil;
    }
};

TEST_F(ModuleLagrangianOilMovement, FaySpreadingIsDrawnBeforeTheRandomWalk) {
    LG::Origin& o = Floating("SPREADINGMETHOD : Fay\n");
    o.Movement.MovType = 1;  // no current: every fluctuation is 0, drawn all the same
    LG::FillGridThickness(Me);
    const LG::Position before = o.FirstPartic->Position;
    ScriptedDraws draws({0.5, 0.25, 0.9, 0.9});
    LG::MovePartic(Me);
    EXPECT_EQ(draws.Taken(), 4);
    const float F = Me.FaySpreadingVelocity;
    const ModuleOil::OilHandle reference = Reference("SPREADINGMETHOD : Fay\n", 100.0f);
    EXPECT_GT(F, 0.0f);
    EXPECT_FLOAT_EQ(F, reference->SpreadingVelocity);
    EXPECT_EQ(o.ObjOil->WaterTemperature, 12.0f);
    EXPECT_EQ(o.ObjOil->VolInic, 100.0f);
    // R1 = 0.5 and R2 = 0.25: half the speed, along Y.
    const LG::Position& after = o.FirstPartic->Position;
    EXPECT_NEAR(after.X, before.X, 1e-3f);
    EXPECT_FLOAT_EQ(after.Y, before.Y + 0.5f * F * Me.DT_Partic);
}

TEST_F(ModuleLagrangianOilMovement, ThicknessGradientVelocitiesAreInterpolatedAndGivenBack) {
    LG::Origin& o = Floating("");
    o.FirstPartic->Position.CellJ = 2.25f;  // fJ 0.25, fI 0.5
    o.FirstPartic->Position.X = 225.0f;
    // A continuous spill: Flow times the emission time.
    o.EmissionTemporal = 1;
    o.Flow = 0.01f;
    Map->ComputeFacesU3D.Fill(1);  // every face open
    Map->ComputeFacesV3D.Fill(1);
    LG::FillGridThickness(Me);
    const LG::Position before = o.FirstPartic->Position;
    LG::MovePartic(Me);
    EXPECT_FLOAT_EQ(o.ObjOil->VolInic, 864.0f);
    const ModuleOil::OilObject& oil = *o.ObjOil;
    const float su = 0.75f * oil.SpreadingVelocityX(2, 3) + 0.25f * oil.SpreadingVelocityX(2, 4);
    const float sv = 0.5f * oil.SpreadingVelocityY(2, 3) + 0.5f * oil.SpreadingVelocityY(3, 3);
    EXPECT_GT(std::abs(su) + std::abs(sv), 0.0f);
    EXPECT_FLOAT_EQ(o.FirstPartic->Position.X, before.X + su * Me.DT_Partic);
    EXPECT_FLOAT_EQ(o.FirstPartic->Position.Y, before.Y + sv * Me.DT_Partic);
    int ready = 0;
    ModuleOil::Ready(o.ObjOil, ready);
    EXPECT_EQ(ready, IDLE_);
    EXPECT_TRUE(Me.SpreadingVelocityX.IsNull());
    EXPECT_TRUE(Me.SpreadingVelocityY.IsNull());
    EXPECT_FALSE(Water.Header.ReadLock);
}

TEST_F(ModuleLagrangianOilMovement, EveryFailingCallStopsWithItsText) {
    LG::Origin& gradient = Floating("");
    LG::FillGridThickness(Me);
    LG::detail::MovementOilSeam() = [](std::string_view operation, int stat) {
        return operation == gFailing ? 8 : stat;
    };
    struct Case {
        std::string Failing;  // a seam, or the water call that fails at its Pass-th call
        int Pass;
        const char* Code;
        const char* Line;
    };
    const Case cases[] = {
        {"GetConcentration", 0, "ERR01", " The Lagrangian Module needs the Water Temperature from the eulerian module\n"},
        {"GetDensity", 0, "ERR02", " The Lagrangian Module needs the Density from the eulerian module\n"},
        {"OilActiveProcesses", 0, "ERR03", ""},
        {"GetOilSpreadingMethod", 0, "ERR03a", ""},
        {"GetOilSpreadingVelocity", 0, "ERR03b", ""},
        {"UngetOil2D(X)", 0, "ERR03d", ""},
        {"UngetOil2D(Y)", 0, "ERR03e", ""},
        {"UngetWaterProperties", 0, "ERR04", ""},
        {"UngetWaterProperties", 1, "ERR05", ""},
        {"Fay", 0, "ERR03c", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Code);
        int seen = 0;
        if (c.Failing == "Fay") {
            gradient.ObjOil->SpreadingMethod = ModuleOil::Fay;
            gFailing = "GetOilSpreadingVelocity";
        } else if ((c.Failing.rfind("Get", 0) == 0 && c.Failing != "GetOilSpreadingMethod" &&
                    c.Failing != "GetOilSpreadingVelocity") || c.Failing == "UngetWaterProperties") {
            const std::string name = c.Failing;
            WF::OnCall() = [&seen, c, name](const std::string& entry) {
                if (entry.rfind(name, 0) == 0 && seen++ == c.Pass) WF::FailWith()[name] = 8;
            };
        } else {
            gFailing = c.Failing;
        }
        CaptureOutput out;
        EXPECT_STOP(LG::MovePartic(Me), std::string("MovePartic - ModuleLagrangian - ") + c.Code);
        EXPECT_EQ(out.Out(), c.Line);
        gFailing.clear();
        WF::ResetJournal();
        Water.Header = {1, 0, false, false};
        gradient.ObjOil->Header = {1, 0, false, false};
        gradient.ObjOil->NextActiveComputeTime = Begin;
    }
}

}  // namespace
