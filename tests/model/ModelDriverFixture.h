// The model driver's side for its tests: each model directory gets its
// "nomfich.dat", a model data file, a small bathymetry and a one-domain
// geometry; the run works in "run" under the test's directory, so that the
// tree's "..\Coarse" is a sibling of it. The modules above the geometry are
// the recording fakes, which write one journal of the driver's calls.
#pragma once

#include "ModelRunFixture.h"

#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "foundation/Time.h"
#include "model/ModelDriver.h"

#include "fakes/HydrodynamicOutput/HydrodynamicOutputFake.h"
#include "fakes/HydrodynamicStep/HydrodynamicStepFake.h"
#include "fakes/ModuleHydrodynamic/HydrodynamicFake.h"
#include "fakes/ModuleLagrangian/LagrangianFake.h"
#include "fakes/ModuleTurbulence/TurbulenceFake.h"
#include "fakes/ModuleWaterProperties/WaterPropertiesFake.h"
#include "grid/GridFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace tidra::test::model_driver {

using namespace ModuleModel;
namespace journal = tidra::test::driver;

// One hour from 2000-01-01 00:00:00.
inline const std::string Times = "START : 2000 1 1 0 0 0\nEND : 2000 1 1 1 0 0\n";
inline ModuleTime::DateTime Begin() { return Date(2000, 1, 1); }
inline ModuleTime::DateTime End() { return Date(2000, 1, 1, 1); }

// The grid of one model: rows x cols cells, spacing dx, dy, origin x0, y0.
struct GridShape {
    int Rows = 4, Cols = 4;
    float Dx = 100.0f, Dy = 50.0f, X0 = 0.0f, Y0 = 0.0f;
};

class ModelDriverFixture : public ModelRunFixture {
protected:
    void SetUp() override {
        ModelRunFixture::SetUp();
        ModuleHydrodynamic::state_fake::Reset();
        ModuleHydrodynamic::step_fake::Reset();
        ModuleHydrodynamic::output_fake::Reset();
        ModuleTurbulence::fake::Reset();
        ModuleWaterProperties::fake::Reset();
        ModuleLagrangian::fake::Reset();
    }
    void TearDown() override {
        KillTree();
        EXPECT_EQ(ModuleHydrodynamic::state_fake::Live(), 0);
        EXPECT_EQ(ModuleWaterProperties::fake::Live(), 0);
        EXPECT_EQ(ModuleLagrangian::fake::Live(), 0);
        ModelRunFixture::TearDown();
    }

public:
    // Writes a model directory (relative to "run", "." for the working
    // directory); Prefix is how its file-name list names it ("..\Fine1\").
    static void WriteModel(const std::string& Directory, const std::string& Prefix, const std::string& Data,
                           const GridShape& g = {}, const std::string& MoreList = "") {
        const std::filesystem::path dir = Directory;
        std::filesystem::create_directories(dir);
        WriteFile(dir / "nomfich.dat", "IN_MODEL : " + Prefix + "model.dat\nIN_BATIM : " + Prefix +
                                           "bathymetry.dat\nDOMAIN : " + Prefix + "domain.dat\n" + MoreList);
        WriteFile(dir / "model.dat", " Model data file. DO NOT EDIT\n" + Data);
        BathymetryFile b = BathymetryFile::Regular(g.Rows, g.Cols,
                                                   std::vector<float>(static_cast<std::size_t>(g.Rows * g.Cols), 10.0f),
                                                   g.Dx, g.Dy);
        b.OriginX = g.X0;
        b.OriginY = g.Y0;
        WriteFile(dir / "bathymetry.dat", b.Text());
        WriteFile(dir / "domain.dat",
                  "<begindomain>\nID : 1\nTYPE : CARTESIAN\nLAYERS : 2\nLAYERTHICKNESS : 5 5\nDOMAINDEPTH : -99\n"
                  "<enddomain>\n");
    }
    // A single model in the working directory, without a tree.
    static void WriteSingle(const std::string& Data, const std::string& MoreList = "") {
        WriteModel(".", "", Data, {}, MoreList);
    }

protected:
    // The journal entries that start with one of the names.
    static std::vector<std::string> Entries(std::initializer_list<std::string> names) {
        std::vector<std::string> out;
        for (const std::string& e : journal::Journal())
            for (const std::string& n : names)
                if (e.rfind(n, 0) == 0) out.push_back(e);
        return out;
    }
    void Step(const ModuleTime::DateTime& global, int times = 1) {
        for (int i = 0; i < times; ++i) {
            int stat = -1;
            Run_Model(Model, global, &stat);
            ASSERT_EQ(stat, 0);
        }
    }
};

}  // namespace tidra::test::model_driver
