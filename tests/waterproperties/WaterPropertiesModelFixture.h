// A model as the driver holds it when it builds its water properties: the
// file-name list, bathymetry and domain files, the clock, bathymetry, grid,
// maps and geometry (real), and the surface, bottom, turbulence and
// hydrodynamics (recording fakes) that the hydrodynamics made before. The
// water properties are built with the real construction from a data file
// each test writes; the modules they start are the recording fakes.
#pragma once

#include "WaterPropertiesFixtures.h"

#include "fakes/FakeLog.h"
#include "fakes/ModuleAdvectionDiffusion/AdvectionDiffusionFake.h"
#include "fakes/ModuleAssimilation/AssimilationFake.h"
#include "fakes/ModuleBoxDif/BoxDifFake.h"
#include "fakes/ModuleDischarges/DischargesFake.h"
#include "fakes/ModuleHydrodynamic/HydrodynamicFake.h"
#include "fakes/ModuleInterface/InterfaceFake.h"
#include "hydrodynamics/HydrodynamicModelFixture.h"

#include <string>
#include <string_view>
#include <vector>

namespace tidra::test {

inline std::string Block(const std::string& body) { return "<beginproperty>\n" + body + "<endproperty>\n"; }

class WaterPropertiesModel : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        ModuleWaterProperties::fake::Reset();
        ModuleAdvectionDiffusion::fake::Reset();
        ModuleAssimilation::fake::Reset();
        ModuleBoxDif::fake::Reset();
        ModuleDischarges::fake::Reset();
        ModuleInterface::fake::Reset();
        ModuleSurface::fake::Reset();
        ModuleBottom::fake::Reset();
        ModuleTurbulence::fake::Reset();
        ModuleHydrodynamic::state_fake::Reset();
        driver::ResetJournal();
        HydrodynamicModel::Files("", "DISPQUAL : wp.dat\nEUL_HDF : res.hdf\nEUL_FIN : fin.hdf\n");
        M.Build(GeometryTime(), Date(2003, 6, 2), 60.0f, 1.0f);
        int stat = -1;
        ModuleSurface::StartSurface(M.Surface, M.Surface, M.Time, M.Bathymetry, M.Grid, M.HorizontalMap, M.Map,
                                    M.Geometry, &stat);
        ModuleBottom::Construct_Bottom(M.Bottom, M.Bottom, M.Map, M.Bathymetry, M.Grid, M.Geometry, M.Time,
                                       M.HorizontalMap, &stat);
        ModuleTurbulence::ConstructTurbulence(M.Turbulence, M.Turbulence, M.Grid, M.Geometry, M.Map, M.Bathymetry,
                                              M.HorizontalMap, M.Surface, M.Bottom, M.Time, &stat);
        ModuleHydrodynamic::state_fake::OnStart() = [](ModuleHydrodynamic::HydrodynamicObject& h) {
            h.WATER_DISCHARGES = true;
        };
        M.Start(&stat);
        // The model's discharges (one, in cell 2, 1, 3) and assimilation.
        ModuleDischarges::fake::Scripted() = {{.Name = "outfall", .I = 2, .J = 1, .K = 3, .Flow = 1.0f, .U = 0.0f, .V = 0.0f, .Concentrations = {}}};
        ModuleDischarges::Construct_Discharges(M.Discharges, M.Discharges, M.Time, M.Bathymetry, &stat);
        ModuleAssimilation::StartAssimilation(M.Assimilation, M.Assimilation, M.Time, M.Bathymetry, M.Grid,
                                              M.HorizontalMap, M.Map, M.Geometry, &stat);
        Clock = M.Time;
        Before = Users();
        // The hydrodynamic fake writes the driver's journal; the sequence takes it too.
        driver::Journal().clear();
        driver::OnCall() = [](const std::string& entry) {
            NoteInSequence("ModuleHydrodynamic", entry.substr(0, entry.find('#')));
        };
        ClearCallSequence();
    }
    void TearDown() override {
        driver::OnCall() = nullptr;
        ClearFailures();
        if (W) {
            int ready = 0;
            ModuleWaterProperties::Ready(W, ready);
            if (ready == IDLE_ && W->Header.Users == 1) ModuleWaterProperties::KillWaterProperties(W);
            else ModuleWaterProperties::DiscardWaterProperties(W);
        }
        ModuleDischarges::Kill_Discharges(M.Discharges);
        ModuleAssimilation::KillAssimilation(M.Assimilation);
        ModuleHydrodynamic::KillHydrodynamic(M.Hydro);
        ModuleTurbulence::Kill_Turbulence(M.Turbulence);
        ModuleBottom::KillBottom(M.Bottom);
        ModuleSurface::KillSurface(M.Surface);
        M.Release();
        EXPECT_EQ(ModuleHydrodynamic::state_fake::Live(), 0);
        EXPECT_EQ(ModuleTurbulence::fake::Live(), 0);
        EXPECT_EQ(ModuleSurface::fake::Live(), 0);
        EXPECT_EQ(ModuleBottom::fake::Live(), 0);
        EXPECT_TRUE(ModuleBoxDif::fake::Live().empty());
        EXPECT_TRUE(ModuleDischarges::fake::Live().empty());
        EXPECT_TRUE(ModuleAssimilation::fake::Live().empty());
        EXPECT_EQ(ModuleAdvectionDiffusion::fake::Live(), 0);
        EXPECT_EQ(ModuleInterface::fake::Live(), 0);
        TempDirTest::TearDown();
    }

    static void ClearFailures() {
        driver::FailWith().clear();
        ModuleSurface::fake::FailWith().clear();
        ModuleBottom::fake::FailWith().clear();
        ModuleTurbulence::fake::FailWith().clear();
        ModuleBoxDif::fake::FailWith().clear();
        ModuleDischarges::fake::FailWith().clear();
        ModuleAdvectionDiffusion::fake::FailWith().clear();
        ModuleInterface::fake::FailWith().clear();
        ModuleAssimilation::fake::FailWith().clear();
    }

    // The driver's call, its one handle variable given twice.
    int Construct(bool withDischarges = true) {
        int stat = -1;
        ModuleWaterProperties::Construct_WaterProperties(W, W, M.Bathymetry, M.Grid, M.Geometry, M.HorizontalMap,
                                                         M.Map, M.Assimilation, M.Hydro, M.Turbulence, Clock,
                                                         M.Surface, M.Bottom,
                                                         withDischarges ? &M.Discharges : nullptr, &stat);
        return stat;
    }
    int Kill(ModuleWaterProperties::WaterPropertiesHandle& handle) {
        int stat = -1;
        ModuleWaterProperties::KillWaterProperties(handle, &stat);
        return stat;
    }
    // The holders of the model's objects: clock, bathymetry, grid, horizontal
    // map, geometry, map, surface, bottom, turbulence, hydrodynamics,
    // discharges, assimilation.
    std::vector<int> Users() const {
        std::vector<int> users = M.Users();
        for (int u : {M.Surface->Header.Users, M.Bottom->Header.Users, M.Turbulence->Header.Users,
                      M.Hydro->Header.Users, M.Discharges->Header.Users, M.Assimilation->Header.Users})
            users.push_back(u);
        return users;
    }
    // The calls of the recording fakes since the last clearing, but for the
    // process drivers'.
    static std::vector<std::string> ModuleCalls() {
        std::vector<std::string> calls;
        for (const std::string& c : CallSequence())
            if (c.rfind("ModuleWaterProperties.", 0) != 0) calls.push_back(c);
        return calls;
    }
    std::vector<ModuleWaterProperties::WaterProperty*> Properties() const {
        std::vector<ModuleWaterProperties::WaterProperty*> list;
        for (auto* p = W->FirstProperty; p; p = p->Next) list.push_back(p);
        return list;
    }

    HydrodynamicModel M;
    ModuleTime::ComputeTimeHandle Clock = nullptr;  // the clock the construction is given
    std::vector<int> Before;
    ModuleWaterProperties::WaterPropertiesHandle W = nullptr;
};

}  // namespace tidra::test
