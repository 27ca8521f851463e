// A father and a son nested in it, both run by the model driver on the real
// hydrodynamics and low-level modules. The son's step is a third of the
// father's, so the son interpolates in time between the father's last two
// instants; its open-boundary levels show the weight of each son step. The
// father's tide comes from the open-boundary fake, a new level at each father
// step; water properties, turbulence, bottom and surface are fakes too.
#include "ModelRunFixture.h"

#include "foundation/EnterDataFileList.h"
#include "foundation/Runtime.h"
#include "grid/HorizontalGrid.h"
#include "hydrodynamics/Hydrodynamic.h"
#include "platform/FileUnits.h"

#include "fakes/ModuleBottom/BottomFake.h"
#include "fakes/ModuleHydrodynamic/DriverJournal.h"
#include "fakes/ModuleLagrangian/LagrangianFake.h"
#include "fakes/ModuleOpenBoundary/OpenBoundaryFake.h"
#include "fakes/ModuleSurface/SurfaceFake.h"
#include "fakes/ModuleTurbulence/TurbulenceFake.h"
#include "fakes/ModuleWaterProperties/WaterPropertiesFake.h"
#include "geometry/GeometryFixtures.h"
#include "grid/GridFixtures.h"
#include "hdf/HDFOutputTestReader.h"
#include "support/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

inline namespace TIDRA_FILE_ID {

using namespace ModuleModel;
using tidra::test::BathymetryFile;
using tidra::test::Date;
using tidra::test::DomainBlock;
using tidra::test::WriteFile;

// The models' DT; with the default double splitting the clock moves by half
// of it at each step: 30 s for the father, 10 s for the son.
constexpr float DTFather = 60.0f;
constexpr float DTSon = 20.0f;
constexpr float FatherStep = DTFather / 2.0f;
constexpr float SonStep = DTSon / 2.0f;
// Father steps in the run of 180 s.
constexpr int FatherSteps = 6;

ModuleTime::DateTime Begin() { return Date(2000, 1, 1); }
ModuleTime::DateTime At(float seconds) { return ModuleTime::TimePlusSeconds(Begin(), seconds); }

struct ModelFiles {
    std::string Name;  // as the tree names it, "..\Father"
    std::string Dir;   // relative to the run directory
    int Rows, Columns;
    float DX, DY, OriginX, OriginY, DT;
    std::string Options;  // the hydrodynamic data file
};

class ModuleHydrodynamicNestedRun : public tidra::test::ModelRunFixture {
protected:
    void SetUp() override {
        ModelRunFixture::SetUp();
        ModuleBottom::fake::Reset();
        ModuleLagrangian::fake::Reset();
        ModuleOpenBoundary::fake::Reset();
        ModuleSurface::fake::Reset();
        ModuleTurbulence::fake::Reset();
        ModuleWaterProperties::fake::Reset();
    }
    void TearDown() override {
        KillTree();
        EXPECT_EQ(ModuleWaterProperties::fake::Live(), 0);
        ModuleEnterData::SetNomfichPath("*");
        ModelRunFixture::TearDown();
    }

    // A model directory: file-name list, model data, bathymetry of 10 m
    // everywhere (its edge is open boundary), two sigma layers and the
    // hydrodynamic options.
    static void Write(const ModelFiles& m) {
        std::filesystem::create_directories(m.Dir);
        const std::string p = m.Name + "\\";
        WriteFile(m.Dir + "/nomfich.dat", "IN_MODEL : " + p + "model.dat\nIN_BATIM : " + p +
                                              "bathymetry.dat\nDOMAIN : " + p + "domain.dat\nIN_DAD3D : " + p +
                                              "hydrodynamic.dat\nROOT : " + p + "run_\n");
        WriteFile(m.Dir + "/model.dat", " Model data file. DO NOT EDIT\nSTART : 2000 1 1 0 0 0\nEND : 2000 1 1 0 3 0\n"
                                        "DT : " + std::to_string(static_cast<int>(m.DT)) + "\n");
        BathymetryFile b = BathymetryFile::Regular(
            m.Rows, m.Columns, std::vector<float>(static_cast<std::size_t>(m.Rows * m.Columns), 10.0f), m.DX, m.DY);
        b.OriginX = m.OriginX;
        b.OriginY = m.OriginY;
        WriteFile(m.Dir + "/bathymetry.dat", b.Text());
        WriteFile(m.Dir + "/domain.dat",
                  "MINIMUMDEPTH : 0.1\n" + DomainBlock("ID : 1\nTYPE : SIGMA\nLAYERS : 2\nLAYERTHICKNESS : 0.5 0.5\n"
                                                       "DOMAINDEPTH : -99\n"));
        WriteFile(m.Dir + "/hydrodynamic.dat", m.Options);
    }

    // The father, 6 x 6 cells of 100 m with the tide on its open boundary, and
    // the son, 4 x 4 cells of 50 m x 25 m inside the father's interior; both
    // with the output options given.
    void WriteFatherAndSon(const std::string& output = {}) {
        WriteFile("tree.dat", "Model tree\nheader\n+..\\Father\n++..\\Son\n");
        Write({"..\\Father", "../Father", 6, 6, 100.0f, 100.0f, 0.0f, 0.0f, DTFather, "TIDE : 1\n" + output});
        Write({"..\\Son", "../Son", 4, 4, 50.0f, 25.0f, 150.0f, 150.0f, DTSon,
               "SUBMODEL : 1\nRADIATION : 0\n" + output});
    }

    void ConstructFatherAndSon(const std::string& output = {}) {
        WriteFatherAndSon(output);
        Construct();
        if (HasFatalFailure()) return;
        ASSERT_NE(Model->Son, nullptr);
    }

    // The father's present water level on the son's cell centres, interpolated
    // by the son grid's link to the father grid.
    static tidra::Array2D<float> FatherLevelOnSon(ModelHandle father, ModelHandle son) {
        const ModuleHydrodynamic::HydrodynamicObject& f = *father->ObjHydrodynamic;
        const ModuleHydrodynamic::HydrodynamicObject& s = *son->ObjHydrodynamic;
        tidra::Array2D<float> level;
        level.Allocate(tidra::BoundsOf(tidra::Size2D{f.Size.ILB, f.Size.IUB, f.Size.JLB, f.Size.JUB}), 0.0f);
        std::copy(f.WaterLevel.begin(), f.WaterLevel.end(), level.begin());
        tidra::Array2D<float> onSon;
        onSon.Allocate(tidra::BoundsOf(tidra::Size2D{s.Size.ILB, s.Size.IUB, s.Size.JLB, s.Size.JUB}),
                       tidra::NullReal);
        int centre = 0, stat = -1;
        ModuleHorizontalGrid::GetGridPointTypes(son->ObjHorizontalGrid, &centre, nullptr, nullptr, nullptr, nullptr,
                                                nullptr, &stat);
        EXPECT_EQ(stat, 0);
        stat = -1;
        ModuleHorizontalGrid::InterpolRegularGrid2D(son->ObjHorizontalGrid, father->ObjHorizontalGrid, level, onSon,
                                                    &father->ObjMap->OpenPoints3D, centre, f.WorkSize.KUB, 1, &stat);
        EXPECT_EQ(stat, 0);
        return onSon;
    }
};

// The test's time loop runs the top model at BeginTime + n x the son's step
// from n = 0: the father steps at n = 0, 3, 6, ..., each son step interpolates
// with the weight 1/3, 2/3 or 1 between the father's previous and next level,
// and the son's level step imposes that level at its open boundary. The son's
// first step, right after its construction, runs without a stop.
TEST_F(ModuleHydrodynamicNestedRun, SonBoundaryLevelsFollowTheFatherInTime) {
    ConstructFatherAndSon();
    if (HasFatalFailure()) return;
    int stat = -1;
    ModelHandle son = Model->Son;
    ASSERT_NE(son, nullptr);
    ASSERT_EQ(son->Father, Model);
    ASSERT_TRUE(son->SubModelHydrodynamic);
    ASSERT_NE(son->ObjHorizontalGrid->FirstFatherGrid, nullptr);
    const ModuleHydrodynamic::HydrodynamicObject& s = *son->ObjHydrodynamic;
    const ModuleHydrodynamic::HydrodynamicObject& f = *Model->ObjHydrodynamic;
    ASSERT_TRUE(s.TimeInterpolation);
    ASSERT_EQ(s.SubModelType, 1);

    // The father's level at each of its instants, on the son's centres.
    std::vector<tidra::Array2D<float>> father;
    father.push_back(FatherLevelOnSon(Model, son));

    const tidra::Size3D& ws = s.WorkSize;
    const auto& boundary = son->ObjHorizontalMap->BoundaryPoints2D;
    const auto& open = son->ObjMap->OpenPoints3D;
    const float weights[] = {1.0f / 3.0f, 2.0f / 3.0f, 1.0f};
    for (int n = 0; n < FatherSteps * 3; ++n) {
        SCOPED_TRACE("n = " + std::to_string(n));
        const int interval = n / 3;
        // The father's tide of the step it takes in this interval.
        ModuleOpenBoundary::fake::ScriptedLevel() = 0.2f * static_cast<float>(interval + 1);
        stat = -1;
        Run_Model(Model, At(static_cast<float>(n) * SonStep), &stat);
        ASSERT_EQ(stat, 0);
        if (n % 3 == 0) father.push_back(FatherLevelOnSon(Model, son));
        ASSERT_EQ(ClockNow(Model), At(static_cast<float>(interval + 1) * FatherStep));
        ASSERT_EQ(ClockNow(son), At(static_cast<float>(n + 1) * SonStep));
        EXPECT_EQ(f.Header.Readers, 0);
        EXPECT_TRUE(s.FatherValuesSet);
        EXPECT_EQ(s.PreviousFatherTime, At(static_cast<float>(interval) * FatherStep));
        EXPECT_EQ(s.NextFatherTime, At(static_cast<float>(interval + 1) * FatherStep));

        const float w = weights[n % 3];
        const tidra::Array2D<float>& previous = father[static_cast<std::size_t>(interval)];
        const tidra::Array2D<float>& next = father[static_cast<std::size_t>(interval) + 1];
        int points = 0;
        float change = 0.0f;  // between the two father instants, so that w shows
        for (int j = ws.JLB; j <= ws.JUB; ++j)
            for (int i = ws.ILB; i <= ws.IUB; ++i) {
                if (boundary(i, j) != 1 || open(i, j, ws.KUB) != 1) continue;
                ++points;
                ASSERT_NE(previous(i, j), tidra::NullReal);
                ASSERT_NE(next(i, j), tidra::NullReal);
                change = std::max(change, std::abs(next(i, j) - previous(i, j)));
                const float expected = (1.0f - w) * previous(i, j) + w * next(i, j);
                const float tolerance = 1.0e-6f + 1.0e-5f * std::abs(expected);
                EXPECT_NEAR(s.SubWaterLevel(i, j), expected, tolerance) << "(" << i << "," << j << ")";
                EXPECT_NEAR(s.WaterLevel(i, j), expected, tolerance) << "(" << i << "," << j << ")";
            }
        EXPECT_EQ(points, 8);  // the edge cells but the corners, which are not open
        EXPECT_GT(change, 1.0e-3f);
    }

    // The driver built and stepped the water properties of both models.
    const auto& journal = tidra::test::driver::Journal();
    auto count = [&](const std::string& entry) { return std::count(journal.begin(), journal.end(), entry); };
    EXPECT_EQ(count("Construct_WaterProperties#1"), 1);
    EXPECT_EQ(count("Construct_WaterProperties#2"), 1);
    EXPECT_EQ(count("WaterProperties_Evolution#1"), FatherSteps);
    EXPECT_EQ(count("WaterProperties_Evolution#2"), FatherSteps * 3);

    // Both models ended at their end time.
    Output().Clear();
    stat = -1;
    KillModel(Model, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(Model, nullptr);
    EXPECT_EQ(Output().Out().find("Didnt finish"), std::string::npos);
}

// The son's corner cells are open-boundary points but not open points: the
// exchange gives them no father level, so the son's level step keeps their
// own level there instead of imposing the null value (which left a column of
// 5 cm and booked about 1.2e19 m3 of created water per corner and step).
TEST_F(ModuleHydrodynamicNestedRun, SonBoundaryCellsWithoutFatherLevelCreateNoWater) {
    ConstructFatherAndSon();
    if (HasFatalFailure()) return;
    ModuleOpenBoundary::fake::ScriptedLevel() = 0.2f;
    int stat = -1;
    Run_Model(Model, Begin(), &stat);
    ASSERT_EQ(stat, 0);
    const ModuleHydrodynamic::HydrodynamicObject& s = *Model->Son->ObjHydrodynamic;
    const tidra::Size3D& ws = s.WorkSize;
    for (int j = ws.JLB; j <= ws.JUB; ++j)
        for (int i = ws.ILB; i <= ws.IUB; ++i) {
            EXPECT_EQ(s.VolumeCreated(i, j), 0.0f) << "(" << i << "," << j << ")";
            EXPECT_GT(s.WaterLevel(i, j), -1.0f) << "(" << i << "," << j << ")";
        }
}

// A stop part-way through a run (the father's water properties fail in its
// fourth step, after its output of that step) closes the result files of both
// models as it unwinds: every HDF4 and HDF5 file holds each instant its model
// wrote before the stop, and outside readers read them.
TEST_F(ModuleHydrodynamicNestedRun, StopClosesTheResultFilesOfEveryModel) {
    ConstructFatherAndSon("OUTPUT_TIME : 0 30\n");
    if (HasFatalFailure()) return;
    ModuleOpenBoundary::fake::ScriptedLevel() = 0.2f;
    int stat = -1;
    for (int n = 0; n < 9; ++n) {
        Run_Model(Model, At(static_cast<float>(n) * SonStep), &stat);
        ASSERT_EQ(stat, 0);
    }
    tidra::test::driver::FailWith()["WaterProperties_Evolution"] = 1;
    EXPECT_FATAL_REPORT(Run_Model(Model, At(9.0f * SonStep), &stat), "Run_Model; Hydrodynamic. ERR19");

    for (ModelHandle m : {Model, Model->Son}) {
        const ModuleHydrodynamic::HydrodynamicObject& h = *m->ObjHydrodynamic;
        // The name as written ("..\Father\..."): the file is in the folder it names.
        const std::string name = platform::NativePath(tidra::Trim(h.ResultFile));
        SCOPED_TRACE(name);
        const int written = h.NextOutput - 1;
        EXPECT_GE(written, m == Model ? 4 : 3);
        {
            namespace hdf4 = tidra::test::hdf4;
            hdf4::File file(name);
            const auto instants = file.FindGroup("Instant");
            ASSERT_TRUE(instants);
            EXPECT_EQ(file.DataSetsOf(*instants).size(), static_cast<std::size_t>(written));
            EXPECT_EQ(file.DataSetsOf(*file.FindGroup("WaterLevel")).size(), static_cast<std::size_t>(written));
        }
        const std::string last = "Instante_" + std::to_string(written);
        EXPECT_THAT(tidra::test::CommandOutput("hdp dumpsds -h -n " + last + " \"" + name + "\" 2>&1"),
                    ::testing::HasSubstr("Variable Name = " + last));
        const std::string h5 = tidra::test::CommandOutput("h5dump -n \"" + name + "5\" 2>&1");
        char dataSet[32];
        std::snprintf(dataSet, sizeof dataSet, "/Time/Time_%05d", written);
        EXPECT_THAT(h5, ::testing::HasSubstr(dataSet));
        std::snprintf(dataSet, sizeof dataSet, "/Time/Time_%05d", written + 1);
        EXPECT_THAT(h5, ::testing::Not(::testing::HasSubstr(dataSet)));
    }
}

}  // namespace
