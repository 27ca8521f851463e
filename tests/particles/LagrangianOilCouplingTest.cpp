// The particle side of oil slicks: slick area and volume sums, the grid
// thickness, the weathering step with the ambient fields and the rescaling
// of the floating particles.
#include "LagrangianOilFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
namespace WF = tidra::test::driver;
namespace SF = ModuleSurface::fake;

class ModuleLagrangianOil : public LagrangianOilTest {
protected:
    // The slick's first active step, as the movement runs it.
    void Activate(LG::Origin& o) {
        int stat = -1;
        ModuleOil::OilActiveProcesses(o.ObjOil, o.Oil.GridThickness, Temperature, WaterDensity, o.PointVolume,
                                      Me.DT_Partic, 1000.0f, &stat);
        ASSERT_EQ(stat, 0);
    }
    LG::Particle& Oil(LG::Origin& o, const LG::Position& at, float volume, bool beached = false) {
        LG::Particle& p = AddParticle(o, at, volume);
        p.VolumeOil = 0.5f * volume;
        p.Beached = beached;
        return p;
    }
};

TEST_F(ModuleLagrangianOil, AreaAndVolumeSums) {
    LG::Origin& o = AddOilOrigin();
    Oil(o, Centre(2, 3, 3), 1.0f);
    Oil(o, Centre(2, 3, 2), 2.0f);  // the same cell: its area once
    Oil(o, Centre(2, 4, 3), 4.0f);
    Oil(o, Centre(3, 3, 3), 8.0f, true);  // beached: no area
    LG::ComputeOilAreaVolume(Me);
    EXPECT_FLOAT_EQ(o.Oil.Area, 10000.0f);
    EXPECT_FLOAT_EQ(o.Oil.VolumeTotal, 7.0f);
    EXPECT_FLOAT_EQ(o.Oil.VolumeOilTotal, 3.5f);
    EXPECT_FLOAT_EQ(o.Oil.VolumeBeached, 8.0f);
    EXPECT_FLOAT_EQ(o.Oil.VolOilBeached, 4.0f);

    // The theoretical area: of the floating volume for a continuous spill,
    // of the point volume for an instantaneous one.
    o.TheoricArea = true;
    LG::ComputeOilAreaVolume(Me);
    EXPECT_FLOAT_EQ(o.Oil.Area, ModuleOil::F_FayArea(100.0f, 30.0f));
    o.EmissionTemporal = 1;
    LG::ComputeOilAreaVolume(Me);
    EXPECT_FLOAT_EQ(o.Oil.Area, ModuleOil::F_FayArea(7.0f, 30.0f));
}

TEST_F(ModuleLagrangianOil, GridThicknessIsVolumeOverCellArea) {
    LG::Origin& o = AddOilOrigin();
    LG::Origin& empty = AddOilOrigin();
    empty.Oil.GridThickness.Fill(3.0f);
    Oil(o, Centre(2, 3, 3), 10.0f);
    Oil(o, Centre(2, 3, 1), 5.0f, true);  // beached ones count
    Oil(o, Centre(4, 1, 3), 20.0f);
    LG::FillGridThickness(Me);
    EXPECT_FLOAT_EQ(o.Oil.GridThickness(2, 3), 15.0f / 5000.0f);
    EXPECT_FLOAT_EQ(o.Oil.GridThickness(4, 1), 20.0f / 5000.0f);
    EXPECT_EQ(o.Oil.GridThickness(1, 1), 0.0f);
    for (int j = 1; j <= 5; ++j)
        for (int i = 1; i <= 4; ++i) EXPECT_EQ(empty.Oil.GridThickness(i, j), 0.0f);
}

// A slick that only evaporates holds no water; one that also takes water
// in (Mackay's emulsification under a wind of 5 m/s) holds some, and the oil
// part of each floating particle is the rest of its volume.
TEST_F(ModuleLagrangianOil, WeatheringRescalesTheFloatingParticles) {
    struct Case {
        const char* Name;
        std::string Body;
        bool Water;
    };
    const Case cases[] = {
        {"evaporation", "OIL_EVAPORATION : 1\n", false},
        {"evaporation and emulsification",
         "OIL_EVAPORATION : 1\nOIL_EMULSIFICATION : 1\nEMULSIFICATIONMETHOD : Mackay\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        LG::Origin& o = AddOilOrigin(c.Body);
        LG::Particle& a = Oil(o, Centre(2, 3, 3), 25.0f);
        LG::Particle& b = Oil(o, Centre(2, 4, 3), 75.0f);
        LG::Particle& beached = Oil(o, Centre(3, 3, 3), 8.0f, true);
        beached.VolumeIncrement = 7.0f;
        Me.State.Wind = true;
        WindX(2, 3) = 3.0f;  // the origin's cell
        WindY(2, 3) = 4.0f;
        Me.VWaterContent = -1.0f;
        Activate(o);
        LG::ComputeOilAreaVolume(Me);
        LG::InternalParticOil(Me);
        const ModuleOil::OilObject& oil = *o.ObjOil;
        // What the slick was given: the origin cell's wind speed and fields, the sums.
        EXPECT_FLOAT_EQ(oil.WindVelocity, 5.0f);
        EXPECT_EQ(oil.AtmosphericPressure, Pressure);
        EXPECT_EQ(oil.WaveHeight, WaveHeight);
        EXPECT_EQ(oil.WavePeriod, WavePeriod);
        EXPECT_EQ(oil.WaterTemperature, Temperature);
        EXPECT_EQ(oil.WaterDensity, WaterDensity);
        EXPECT_EQ(oil.SPM, SPM);
        EXPECT_EQ(oil.VolumeBeached, 8.0f);
        EXPECT_EQ(oil.Area, 10000.0f);
        // The slick's water content, kept by the instance.
        EXPECT_EQ(Me.VWaterContent, oil.VWaterContent);
        if (c.Water) {
            EXPECT_GT(Me.VWaterContent, 0.0f);
            EXPECT_LT(Me.VWaterContent, 0.5f);
        } else {
            EXPECT_EQ(Me.VWaterContent, 0.0f);
        }
        // One ratio for the slick; the oil part follows the water content.
        const float ratio = a.Volume / 25.0f;
        if (!c.Water) { EXPECT_LT(ratio, 1.0f); }
        EXPECT_FLOAT_EQ(b.Volume, 75.0f * ratio);
        EXPECT_FLOAT_EQ(a.VolumeIncrement, a.Volume - 25.0f);
        EXPECT_FLOAT_EQ(b.VolumeIncrement, b.Volume - 75.0f);
        for (const LG::Particle* p : {&a, &b})
            EXPECT_FLOAT_EQ(p->VolumeOil, (1.0f - Me.VWaterContent) * p->Volume);
        EXPECT_EQ(beached.Volume, 8.0f);
        EXPECT_EQ(beached.VolumeOil, 4.0f);
        EXPECT_EQ(beached.VolumeIncrement, 0.0f);
        // The ambient fields were all given back.
        EXPECT_FALSE(Water.Header.ReadLock);
        EXPECT_EQ(Surface->Header.Readers, 0);
        Clear();
    }
}

TEST_F(ModuleLagrangianOil, OriginsTheStepDoesNotRescale) {
    // Without a floating origin the wind is not lent: the slick feels none;
    // with every particle beached, nothing floats to rescale.
    LG::Origin& beached = AddOilOrigin("OIL_EVAPORATION : 1\n");
    Oil(beached, Centre(2, 3, 3), 2.0f, true).VolumeIncrement = 1.0f;
    // Not due: its own step comes later.
    LG::Origin& later = AddOilOrigin("OIL_EVAPORATION : 1\n");
    LG::Particle& waiting = Oil(later, Centre(2, 3, 3), 2.0f);
    waiting.VolumeIncrement = 1.0f;
    // Without particles: skipped.
    LG::Origin& empty = AddOilOrigin();
    for (LG::Origin* o : {&beached, &later, &empty}) Activate(*o);
    later.ObjOil->NextInternalComputeTime = ModuleTime::TimePlusSeconds(Begin, 600.0f);
    Me.VWaterContent = 0.25f;
    LG::ComputeOilAreaVolume(Me);
    LG::InternalParticOil(Me);
    EXPECT_EQ(beached.ObjOil->WindVelocity, 0.0f);
    EXPECT_EQ(beached.ObjOil->Volume, 0.0f);
    EXPECT_EQ(beached.FirstPartic->Volume, 2.0f);
    EXPECT_EQ(beached.FirstPartic->VolumeIncrement, 0.0f);
    EXPECT_EQ(waiting.Volume, 2.0f);
    EXPECT_EQ(waiting.VolumeIncrement, 0.0f);
    EXPECT_EQ(empty.ObjOil->WindVelocity, NullReal);

    // A theoretical area goes to the slick as -1: the slick's own area.
    beached.TheoricArea = true;
    beached.ObjOil->NextInternalComputeTime = Begin;
    LG::ComputeOilAreaVolume(Me);
    LG::InternalParticOil(Me);
    EXPECT_EQ(beached.Oil.Area, -1.0f);
    EXPECT_EQ(beached.ObjOil->Area, beached.ObjOil->TeoricalArea);
}

TEST_F(ModuleLagrangianOil, EveryBorrowAndReleaseStopsWithItsText) {
    LG::Origin& o = AddOilOrigin();
    AddParticle(o, Centre(2, 3, 3));
    Activate(o);
    struct Case {
        const char* Operation;
        int Pass;  // calls of the operation that answer before it fails
        bool Surface;
        const char* Code;
        const char* Told = "";  // the line before the stop: what the slick takes
    };
    const Case cases[] = {
        {"GetConcentration", 0, false, "ERR01"},
        {"GetDensity", 0, false, "ERR02"},
        {"GetSPM", 0, false, "ERR03",
         " The oil takes the suspended matter around it: a water property whose block says SPM : 1"},
        {"GetSurfaceProperty", 0, true, "ERR04",
         " The oil takes the surface's atmospheric pressure: a property block NAME : atmospheric pressure of the "
         "surface data file"},
        {"GetSurfaceProperty", 1, true, "ERR05",
         " The oil takes the surface's wave height: a property block NAME : wave height of the surface data file"},
        {"GetSurfaceProperty", 2, true, "ERR06",
         " The oil takes the surface's wave period: a property block NAME : wave period of the surface data file"},
        {"OilInternalProcesses", 0, false, "ERR07"}, {"UngetWaterProperties", 0, false, "ERR08"},
        {"UngetWaterProperties", 1, false, "ERR09"}, {"UngetWaterProperties", 2, false, "ERR10"},
        {"UngetSurface2D", 0, true, "ERR11"},       {"UngetSurface2D", 1, true, "ERR12"},
        {"UngetSurface2D", 2, true, "ERR13"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Code);
        const std::string name = c.Operation;
        int seen = 0;
        if (name == "OilInternalProcesses") {
            ModuleOil::Read_Lock(o.ObjOil);  // the slick is busy
        } else if (c.Surface) {
            SF::FailWith()[name] = 8;
            SF::PassFirst()[name] = c.Pass;
        } else {
            WF::OnCall() = [&seen, c, name](const std::string& entry) {
                if (entry.rfind(name, 0) == 0 && seen++ == c.Pass) WF::FailWith()[name] = 8;
            };
        }
        Output().Clear();
        EXPECT_STOP(LG::InternalParticOil(Me), std::string("InternalParticOil - ModuleLagrangian - ") + c.Code);
        const std::vector<std::string> said = Output().OutLines();
        if (*c.Told) EXPECT_NE(std::find(said.begin(), said.end(), c.Told), said.end()) << ::testing::PrintToString(said);
        if (name == "OilInternalProcesses") ModuleOil::Read_Unlock(o.ObjOil);
        SF::FailWith().clear();
        SF::PassFirst().clear();
        WF::ResetJournal();
        // What a failed release left lent.
        Water.Header.ReadLock = false;
        Water.Header.Readers = 0;
        Surface->Header.ReadLock = false;
        Surface->Header.Readers = 0;
    }
}

}  // namespace
