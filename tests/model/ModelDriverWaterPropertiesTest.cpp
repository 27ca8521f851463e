// Models built and run by the driver with their real water properties
// (construction, step with the real process drivers and transport, nesting)
// and the real modules those start (turbulence, surface, bottom), on the real
// hydrodynamics; the modules the properties here leave unused are fakes.
#include "ModelRunFixture.h"

#include "foundation/EnterDataFileList.h"
#include "grid/HorizontalGrid.h"
#include "waterproperties/WaterPropertiesRecords.h"

#include "fakes/ModuleOpenBoundary/OpenBoundaryFake.h"
#include "geometry/GeometryFixtures.h"
#include "grid/GridFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <filesystem>
#include <string>
#include <vector>

inline namespace TIDRA_FILE_ID {

using namespace ModuleModel;
using ModuleWaterProperties::WaterProperty;
using tidra::test::BathymetryFile;
using tidra::test::Date;
using tidra::test::DomainBlock;
using tidra::test::WriteFile;

ModuleTime::DateTime Begin() { return Date(2000, 1, 1); }
ModuleTime::DateTime At(float seconds) { return ModuleTime::TimePlusSeconds(Begin(), seconds); }

std::string Property(const std::string& body) { return "<beginproperty>\n" + body + "<endproperty>\n"; }

struct ModelFiles {
    std::string Name;  // as the tree names it, "..\Father"
    std::string Dir;   // relative to the run directory
    int Rows, Columns;
    float DX, DY, OriginX, OriginY;
    int DT;                   // the model's DT (the clock moves by half of it)
    std::string Hydrodynamic;  // the hydrodynamic data file
    std::string Properties;    // the water-properties data file
};

class ModuleWaterPropertiesModelRun : public tidra::test::ModelRunFixture {
protected:
    void SetUp() override {
        ModelRunFixture::SetUp();
        ModuleOpenBoundary::fake::Reset();
    }
    void TearDown() override {
        KillTree();
        ModuleEnterData::SetNomfichPath("*");
        ModelRunFixture::TearDown();
    }

    // A model directory: file-name list, model data for two hours, 10 m of
    // water everywhere in two sigma layers, constant turbulence (weak enough
    // for the explicit diffusion of the son's small cells), the hydrodynamic
    // and water-property data files, and the least surface and bottom ones.
    static void Write(const ModelFiles& m) {
        std::filesystem::create_directories(m.Dir);
        const std::string p = m.Name + "\\";
        WriteFile(m.Dir + "/nomfich.dat",
                  "IN_MODEL : " + p + "model.dat\nIN_BATIM : " + p + "bathymetry.dat\nDOMAIN : " + p +
                      "domain.dat\nIN_DAD3D : " + p + "hydrodynamic.dat\nIN_TURB : " + p +
                      "turbulence.dat\nDISPQUAL : " + p + "waterproperties.dat\nEUL_HDF : " + p +
                      "results\nEUL_FIN : " + p + "final\nSURF_DAT : " + p + "surface.dat\nSURF_HDF : " + p +
                      "surface\nBOT_DAT : " + p + "bottom.dat\nBOT_HDF : " + p + "bottom\nBOT_FIN : " + p +
                      "bottom_final\nROOT : " + p + "run_\n");
        WriteFile(m.Dir + "/model.dat", " Model data file. DO NOT EDIT\nSTART : 2000 1 1 0 0 0\nEND : 2000 1 1 2 0 0\n"
                                        "DT : " + std::to_string(m.DT) + "\n");
        BathymetryFile b = BathymetryFile::Regular(
            m.Rows, m.Columns, std::vector<float>(static_cast<std::size_t>(m.Rows * m.Columns), 10.0f), m.DX, m.DY);
        b.OriginX = m.OriginX;
        b.OriginY = m.OriginY;
        WriteFile(m.Dir + "/bathymetry.dat", b.Text());
        WriteFile(m.Dir + "/domain.dat",
                  "MINIMUMDEPTH : 0.1\n" + DomainBlock("ID : 1\nTYPE : SIGMA\nLAYERS : 2\nLAYERTHICKNESS : 0.5 0.5\n"
                                                       "DOMAINDEPTH : -99\n"));
        WriteFile(m.Dir + "/hydrodynamic.dat", m.Hydrodynamic);
        WriteFile(m.Dir + "/turbulence.dat", "MODTURB : constant\nMODVISH : constant\nVISCOSITY_V : 0.001\n"
                                             "VISCOSITY_H : 0.01\n");
        WriteFile(m.Dir + "/waterproperties.dat", m.Properties);
        WriteFile(m.Dir + "/surface.dat", "");
        WriteFile(m.Dir + "/bottom.dat", "RUGOSITY : 0.0025\n");
    }

    static WaterProperty& Find(ModelHandle m, const char* name) {
        WaterProperty* p = nullptr;
        int stat = -1;
        ModuleWaterProperties::Search_Property(m->ObjWaterProperties, p, std::string_view(name), std::nullopt, &stat);
        EXPECT_EQ(stat, 0) << name;
        return *p;
    }

    // The father's present concentration on the son's cell centres,
    // interpolated by the son grid's link to the father grid.
    static tidra::Array3D<float> FatherOnSon(ModelHandle father, ModelHandle son, const char* name) {
        const ModuleWaterProperties::WaterPropertiesInstance& f = *father->ObjWaterProperties;
        const ModuleWaterProperties::WaterPropertiesInstance& s = *son->ObjWaterProperties;
        tidra::Array3D<float> onSon(tidra::BoundsOf(s.Size), tidra::NullReal);
        int centre = 0, stat = -1;
        ModuleHorizontalGrid::GetGridPointTypes(son->ObjHorizontalGrid, &centre, nullptr, nullptr, nullptr, nullptr,
                                                nullptr, &stat);
        EXPECT_EQ(stat, 0);
        stat = -1;
        ModuleHorizontalGrid::InterpolRegularGrid3D(son->ObjHorizontalGrid, father->ObjHorizontalGrid,
                                                    Find(father, name).Concentration, onSon,
                                                    father->ObjMap->OpenPoints3D, centre, f.WorkSize.KLB,
                                                    f.WorkSize.KUB, s.WorkSize.KUB, false, 1, &stat);
        EXPECT_EQ(stat, 0);
        return onSon;
    }
};

// The driver asks for the density before the hydrodynamic step, so the
// step's own density update finds it up to date: a temperature changed
// between the request and the step shows only in the next request. The
// driver's order, taken by hand on the instance the driver built and stepped
// once.
TEST_F(ModuleWaterPropertiesModelRun, TheStepsDensityIsTheOneTheDriverAskedFor) {
    WriteFile("tree.dat", "Model tree\nheader\n+..\\Basin\n");
    const std::string transported = "ADVECTION_DIFFUSION : 1\n";
    Write({"..\\Basin", "../Basin", 4, 4, 100.0f, 100.0f, 0.0f, 0.0f, 120, "",
           Property("NAME : temperature\nUNITS : C\nDEFAULTVALUE : 15\n" + transported) +
               Property("NAME : salinity\nUNITS : psu\nDEFAULTVALUE : 35\n" + transported)});
    Construct();
    if (HasFatalFailure()) return;
    ModuleWaterProperties::WaterPropertiesHandle w = Model->ObjWaterProperties;
    ASSERT_TRUE(w->DensityVariable);
    WaterProperty& temperature = Find(Model, "temperature");

    // The density lent for the step's time, given back, and the step.
    const auto step = [&](float seconds, bool warm) {
        Model->ObjTime->CurrentTime = At(seconds);
        ModuleWaterProperties::View3D density;
        int stat = -1;
        ModuleWaterProperties::GetDensity(w, density, At(seconds), &stat);
        EXPECT_EQ(stat, 0);
        const float lent = density(2, 2, 2);
        ModuleWaterProperties::UngetWaterProperties(w, density, &stat);
        EXPECT_EQ(stat, 0);
        if (warm) temperature.Concentration.Fill(25.0f);
        float predicted = 12.5f;
        ModuleWaterProperties::WaterProperties_Evolution(w, predicted, &stat);
        EXPECT_EQ(stat, 0);
        EXPECT_EQ(predicted, 12.5f);
        EXPECT_EQ(w->Density(2, 2, 2), lent);  // the step computed no other
        return lent;
    };
    // A driver's step first, so that the hydrodynamics has a state to transport in.
    int stat = -1;
    Run_Model(Model, At(0), &stat);
    ASSERT_EQ(stat, 0);
    const float first = step(120.0f, true);
    const float second = step(180.0f, false);
    EXPECT_LT(second, first - 1.0f);  // the warmer water at the next request
    EXPECT_EQ(temperature.LastCompute, At(180));
    for (int f = 0; f < 6; ++f) EXPECT_EQ(w->ActualTime[f], -9999999.0f);
}

// A father stepping an hour and a son stepping ten minutes (the models' DT
// halved by the double splitting), the son's salinity taking its open cells
// from the father's. The test's time loop runs the top model at BeginTime + n
// x the son's step from n = 0, the father's salinity set anew before each
// father step; at every son step the son's open cells hold the father's two
// newest fields weighted by the son's time, 1/6, 2/6, ..., 1 in every hour.
TEST_F(ModuleWaterPropertiesModelRun, TheSonFollowsTheFathersFieldsInTime) {
    WriteFile("tree.dat", "Model tree\nheader\n+..\\Father\n++..\\Son\n");
    Write({"..\\Father", "../Father", 6, 6, 100.0f, 100.0f, 0.0f, 0.0f, 7200, "",
           Property("NAME : temperature\nUNITS : C\nDEFAULTVALUE : 15\n") +
               Property("NAME : salinity\nUNITS : psu\nDEFAULTVALUE : 30\nADVECTION_DIFFUSION : 1\n")});
    Write({"..\\Son", "../Son", 4, 4, 50.0f, 25.0f, 150.0f, 150.0f, 1200, "SUBMODEL : 1\nRADIATION : 0\n",
           Property("NAME : temperature\nUNITS : C\nDEFAULTVALUE : 15\n") +
               Property("NAME : salinity\nUNITS : psu\nDEFAULTVALUE : 33\nADVECTION_DIFFUSION : 1\n"
                        "BOUNDARY_CONDITION : 5\n")});
    Construct();
    if (HasFatalFailure()) return;
    ModelHandle son = Model->Son;
    ASSERT_NE(son, nullptr);
    ASSERT_TRUE(son->SubModelProperties);
    const WaterProperty& s = Find(son, "salinity");
    WaterProperty& f = Find(Model, "salinity");
    ASSERT_TRUE(s.TimeInterpolation);
    ASSERT_EQ(s.SubModelKind, 1);
    ASSERT_TRUE(s.SubModelUpdated);

    std::vector<tidra::Array3D<float>> father;
    father.push_back(FatherOnSon(Model, son, "salinity"));
    const tidra::Size3D& ws = son->ObjWaterProperties->WorkSize;
    const auto& open = son->ObjMap->OpenPoints3D;
    constexpr int PerHour = 6;
    for (int n = 0; n < 2 * PerHour; ++n) {
        SCOPED_TRACE("n = " + std::to_string(n));
        const int hour = n / PerHour;
        if (n % PerHour == 0) f.Concentration.Fill(31.0f + 2.0f * static_cast<float>(hour));
        int stat = -1;
        Run_Model(Model, At(600.0f * static_cast<float>(n)), &stat);
        ASSERT_EQ(stat, 0);
        if (n % PerHour == 0) father.push_back(FatherOnSon(Model, son, "salinity"));
        ASSERT_EQ(ClockNow(son), At(600.0f * static_cast<float>(n + 1)));
        EXPECT_EQ(s.PreviousFatherTime, At(3600.0f * static_cast<float>(hour)));
        EXPECT_EQ(s.NextFatherTime, At(3600.0f * static_cast<float>(hour + 1)));
        EXPECT_TRUE(s.SubModelUpdated);

        const float w = static_cast<float>(n % PerHour + 1) / static_cast<float>(PerHour);
        const tidra::Array3D<float>& previous = father[static_cast<std::size_t>(hour)];
        const tidra::Array3D<float>& next = father[static_cast<std::size_t>(hour) + 1];
        int cells = 0;
        for (int k = ws.KLB; k <= ws.KUB; ++k)
            for (int j = ws.JLB; j <= ws.JUB; ++j)
                for (int i = ws.ILB; i <= ws.IUB; ++i) {
                    if (open(i, j, k) != 1) continue;
                    ++cells;
                    EXPECT_NEAR(s.BoundaryConcentration(i, j, k), (1.0f - w) * previous(i, j, k) + w * next(i, j, k),
                                1e-4f)
                        << i << " " << j << " " << k;
                }
        EXPECT_GT(cells, 0);
        EXPECT_GT(std::abs(next(2, 2, 1) - previous(2, 2, 1)), 0.5f);  // so that w shows
    }
}

// A property that stops being finite ends the run at the step that made it:
// the stop names the property, the first such cell in the order of the cells
// (i fastest, then j, then k) and the time; the tracer here stays where it
// is. A temperature that is not a
// number is stopped first by the density computed from it.
class ModuleWaterPropertiesNonFinite : public ModuleWaterPropertiesModelRun {
protected:
    void SetUp() override {
        ModuleWaterPropertiesModelRun::SetUp();
        WriteFile("tree.dat", "Model tree\nheader\n+..\\Basin\n");
        Write({"..\\Basin", "../Basin", 4, 4, 100.0f, 100.0f, 0.0f, 0.0f, 120, "",
               Property("NAME : temperature\nUNITS : C\nDEFAULTVALUE : 15\nADVECTION_DIFFUSION : 1\n") +
                   Property("NAME : salinity\nUNITS : psu\nDEFAULTVALUE : 35\nADVECTION_DIFFUSION : 1\n") +
                   Property("NAME : fecal coliforms\nUNITS : -\nDEFAULTVALUE : 0\nADVECTION_DIFFUSION : 0\n")});
        Construct();
        if (HasFatalFailure()) return;
        // A first step, at 00:01:00 (the clock moves by half of DT a step).
        int stat = -1;
        Run_Model(Model, At(0), &stat);
        ASSERT_EQ(stat, 0);
    }
};

TEST_F(ModuleWaterPropertiesNonFinite, PropertyStopsWithItsCellAndTime) {
    WaterProperty& tracer = Find(Model, "fecal coliforms");
    // Land and outer cells are not looked at; a later cell is not named.
    tracer.Concentration(0, 2, 1) = std::numeric_limits<float>::quiet_NaN();
    tracer.Concentration(1, 3, 2) = std::numeric_limits<float>::infinity();
    tracer.Concentration(3, 2, 2) = -std::numeric_limits<float>::infinity();
    EXPECT_STOP(Run_Model(Model, At(60)), "Non-finite value of fecal coliforms in module ModuleWaterProperties at "
                                          "cell (I, J, K) = (3, 2, 2) at 2000-01-01 00:02:00");
}

TEST_F(ModuleWaterPropertiesNonFinite, DensityStopsFirstForTemperature) {
    Find(Model, "temperature").Concentration(2, 3, 1) = std::numeric_limits<float>::quiet_NaN();
    EXPECT_STOP(Run_Model(Model, At(60)), "ModifyDensity - ModuleWaterProperties - ERR04");
}

}  // namespace
