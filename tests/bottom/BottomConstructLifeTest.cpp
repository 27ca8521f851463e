// A bottom instance from its construction to its kill: a few steps of shear,
// bottom fluxes, output, deposition and the bottom water column, then every
// file it wrote read back, and a second run that takes up its final masses.
#include "BottomConstructFixture.h"

#include "bottom/Bottom.h"
#include "foundation/Text.h"
#include "grid/HorizontalMap.h"
#include "hdf/HDFOutputTestReader.h"
#include "transport/BoxDifFixtures.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>

inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
namespace fs = std::filesystem;

std::string Block(const std::string& body) { return "<beginproperty>\n" + body + "<endproperty>\n"; }

// The data file; old: the masses from the final state of an earlier run.
std::string LifeData(bool old) {
    const std::string mass = old ? "MA_OLD : 1\n" : "";
    return std::string(kRugosity) + "FLUFLAYER : 1\nBOTTOMWATERFLUXES : 1\n" +
           "BOXFLUXESFILE : boxes.dat\nBOXFLUXESHDFFILE : res/boxes.hdf\n"
           "<BeginTimeSerie>\nLOCALIZATION_I : 3\nLOCALIZATION_J : 3\nLOCALIZATION_K : 2\n<EndTimeSerie>\n" +
           Block("NAME : cohesive sediment\nTIME_SERIE : 1\nBOX_TIME_SERIE : 1\nOUTPUT_TIME : 0 120\n"
                 "MA_DEFAULTVALUE : 2\n" + mass) +
           Block("NAME : particulate organic nitrogen\nSINKS_SOURCES : MINERALIZATION\nTIME_SERIE : 1\n"
                 "BOX_TIME_SERIE : 1\nOUTPUT_TIME : 0 120\nMA_DEFAULTVALUE : 1\n" + mass) +
           "<beginmineralrate>\nNAME : PON_mineralization\nFIRSTPROP : particulate organic nitrogen\n"
           "SECONDPROP : ammonia\nRATE : 0.1\n<endmineralrate>\n" +
           Block("NAME : ammonia\nTIME_SERIE : 1\nBOX_TIME_SERIE : 1\nOUTPUT_TIME : 0 120\nMA_DEFAULTVALUE : 0.5\n" +
                 mass);
}

// The values of the first line of a series file after its header and the
// position of a column named in that header (0 for the seconds).
struct SerieFile {
    std::vector<std::string> Header;
    std::vector<double> First;
    std::vector<std::string> Lines;
    explicit SerieFile(const fs::path& path) : Lines(ReadLines(path)) {
        for (std::size_t n = 0; n + 1 < Lines.size(); ++n) {
            if (Lines[n] != "<BeginTimeSerie>" && Lines[n] != "<BeginResidual>") continue;
            std::istringstream header(Lines[n - 1]);
            for (std::string t; header >> t;) Header.push_back(t);
            std::istringstream line(Lines[n + 1]);
            for (double v = 0; line >> v;) First.push_back(v);
            return;
        }
    }
    // The values of the data line at seconds from the start.
    std::vector<double> Line(double seconds) const {
        for (const std::string& text : Lines) {
            std::istringstream line(text);
            std::vector<double> values;
            for (double v = 0; line >> v;) values.push_back(v);
            if (values.size() > 7 && values[0] == seconds) return values;
        }
        ADD_FAILURE() << "no line at " << seconds;
        return {};
    }
    double At(const std::string& column) const {
        for (std::size_t n = 0; n < Header.size(); ++n)
            if (Header[n] == column && n < First.size()) return First[n];
        ADD_FAILURE() << column << " not in the header";
        return 0.0;
    }
};

class ModuleBottomLife : public BottomConstructTest {
protected:
    void SetUp() override {
        BottomConstructTest::SetUp();
        WriteFile("nomfich.dat", "ROOT : res/\nROOT_SRT : res/\nBOT_DAT : bottom.dat\nBOT_HDF : bottom.hdf\n"
                                 "BOT_FIN : initial.bof\n");
        WriteFile("boxes.dat", KeywordBoxFile({Rectangle(2, 2, 3, 3), Rectangle(4, 2, 5, 4)},
                                              "TYPE : 1\nDT_OUTPUT_TIME : 60\n"));
        int stat = -1;
        ModuleGeometry::ComputeInitialGeometry(Map->ObjGeometry, Map->WaterPoints3D, Surface(*Map->ObjGeometry, 0.0f),
                                               false, Map->ObjTime->CurrentTime, &stat);
        ASSERT_EQ(stat, 0);
        Map->ObjHorizontalMap->OpenPoints2D = Map->ObjHorizontalMap->WaterPoints2D;
        Map->OpenPoints3D = Map->WaterPoints3D;
        const Size3D& s = Map->ObjGeometry->Size;
        const Bounds<3> b3 = BoundsOf(s);
        const Bounds<2> b2{{s.ILB, s.JLB}, {s.IUB, s.JUB}};
        for (Array3D<float>* f : {&U, &V}) f->Allocate(b3, 0.3f);
        Rho.Allocate(b3, 1025.0f);
        for (Array3D<float>* c : {&Cohesive, &PON, &Ammonia}) c->Allocate(b3, 2.0f);
        Chezy.Allocate(b2, 0.0025f);
        Settled.Allocate(b2, 1.0e-4f);
        WaterFluxes.Allocate(b2, 0.0);
        MassFlux.Allocate(b2, 1.0e-7);
    }
    // One model step: the shear, the bottom fluxes of each property and the
    // output, the settling and the dissolved deposition, the water column;
    // then the clock and the geometry move on.
    void Step() {
        int stat = -1;
        MB::ModifyShearStress(Bottom, U, V, Chezy, Rho, &stat);
        ASSERT_EQ(stat, 0);
        const std::pair<const char*, Array3D<float>*> properties[] = {
            {"cohesive sediment", &Cohesive}, {"particulate organic nitrogen", &PON}, {"ammonia", &Ammonia}};
        for (const auto& [name, c] : properties) {
            MB::BottomFluxes_Effect(Bottom, *c, 60.0f, name, 1.0e-3f, U, V, Chezy, Rho, &stat);
            ASSERT_EQ(stat, 0) << name;
        }
        MB::BottomOutPut(Bottom, &stat);
        ASSERT_EQ(stat, 0);
        if (AfterOutput) AfterOutput();
        for (const char* name : {"cohesive sediment", "particulate organic nitrogen"}) {
            MB::Deposition(Bottom, Settled, name, &stat);
            ASSERT_EQ(stat, 0) << name;
        }
        MB::DissolvedDeposition(Bottom, Ammonia, 60.0f, "ammonia", 1.0e-3f, &stat);
        ASSERT_EQ(stat, 0);
        MB::ActualizeBottomWaterFluxes(Bottom, WaterFluxes, &stat);
        ASSERT_EQ(stat, 0);
        Array2DView<const int> open;
        MB::Modify_BottomWaterColumn(Bottom, std::nullopt, open, &stat);
        ASSERT_EQ(stat, 0);
        MB::View2D inLayer;
        MB::BWC_Properties_Evolution(Bottom, Ammonia, 60.0f, "ammonia", 1.0e-3f, std::nullopt, std::nullopt,
                                     MassFlux, inLayer, &stat);
        ASSERT_EQ(stat, 0);
        ModuleTime::ActualizeCurrentTime(Map->ObjTime, 60.0f, &stat);
        ASSERT_EQ(stat, 0);
        ModuleTime::DateTime now;
        ModuleTime::GetComputeCurrentTime(Map->ObjTime, now);
        ModuleGeometry::ComputeVerticalGeometry(Map->ObjGeometry, Map->WaterPoints3D, Surface(*Map->ObjGeometry, 0.0f),
                                                now, nullptr, nullptr, nullptr, &stat);
        ASSERT_EQ(stat, 0);
    }
    MB::BottomProperty& Property(int n) {
        MB::BottomProperty* p = Bottom->FirstProperty;
        while (--n > 0) p = p->Next;
        return *p;
    }
    double CellArea(int i, int j) const {
        const auto& g = *Map->ObjHorizontalGrid;
        return static_cast<double>(g.CellWidthX(i, j)) * static_cast<double>(g.CellWidthY(i, j));
    }
    static fs::path Found(const std::string& name) {
        for (const auto& entry : fs::recursive_directory_iterator("."))
            if (entry.path().filename() == name) return entry.path();
        ADD_FAILURE() << name << " not written";
        return {};
    }

    std::function<void()> AfterOutput;
    Array3D<float> U, V, Rho, Cohesive, PON, Ammonia;
    Array2D<float> Chezy, Settled;
    Array2D<double> WaterFluxes, MassFlux;
};

TEST_F(ModuleBottomLife, ConstructStepKillAndTakeUpTheFinalMasses) {
    MB::BottomObject& b = Build(LifeData(false));
    ASSERT_TRUE(b.BoxFluxesOutput);
    ASSERT_NE(b.ObjTimeSerie, nullptr);
    // The first output: the box sums of box 1; the second (after a first
    // deposition): the values of its series line.
    double boxArea = 0.0, boxMass = 0.0;
    const Size3D w = b.WorkSize;
    AfterOutput = [&] {
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i)
                if (b.ObjBoxDif->Boxes2D(i, j) == 1) {
                    boxArea += CellArea(i, j);
                    boxMass += b.BoxMass(i, j);  // the last property's (ammonia) mass of the box
                }
    };
    Step();
    const double area = CellArea(3, 3);
    std::vector<double> line;
    AfterOutput = [&] {
        line = {b.ShearStress(3, 3)};
        for (int n = 1; n <= 3; ++n) {
            const MB::BottomProperty& p = Property(n);
            line.push_back(p.Mass.Field(3, 3));
            line.push_back(p.ErosionFlux(3, 3));
            line.push_back(p.DepositionFlux(3, 3) / static_cast<float>(area));
            if (n == 2) line.push_back(p.Mineralization(3, 3));
        }
    };
    Step();
    AfterOutput = nullptr;
    Step();
    std::vector<Array2D<float>> masses;
    for (int n = 1; n <= 3; ++n) masses.push_back(Property(n).Mass.Field);
    const std::string resultFile = Trim(b.HDFFile);
    Kill(Bottom);

    // The result file: two instants (0 and 120 s), each property's data sets.
    const std::string listing = CommandOutput("hdp dumpvg -h " + resultFile + " 2>&1");
    EXPECT_EQ(listing.find("rror"), std::string::npos) << listing;
    {
        hdf4::File hdf(resultFile);
        for (const char* name : {"Instant", "CotaCentro", "ShearStress", "Fluxes_cohesive sediment",
                                 "Mass_cohesive sediment", "Mass_particulate organic nitrogen",
                                 "Mnrl_particulate organic nitrogen", "Fluxes_ammonia", "Mass_ammonia"}) {
            const auto group = hdf.FindGroup(name);
            ASSERT_TRUE(group.has_value()) << name;
            EXPECT_EQ(group->Members.size(), 2u) << name;
        }
    }

    // The box HDF file: the box maps, and each property's box values at its two instants.
    {
        const std::string boxes = Found("boxes.hdf").string();
        const std::string sets = CommandOutput("hdp dumpsds -h " + boxes + " 2>&1");
        EXPECT_EQ(sets.find("rror"), std::string::npos) << sets;
        hdf4::File hdf(boxes);
        EXPECT_TRUE(hdf.FindGroup("Boxes_2D").has_value());
        for (const char* name : {"Bottom_cohesive sediment", "Bottom_particulate organic nitrogen", "Bottom_ammonia"}) {
            const auto group = hdf.FindGroup(name);
            ASSERT_TRUE(group.has_value()) << name;
            EXPECT_EQ(group->Members.size(), 2u) << name;
        }
    }

    // The ".srb" line of the second step, in the columns' order; the
    // deposition is the deposited mass over the cell area.
    fs::path srb;
    for (const auto& entry : fs::recursive_directory_iterator("."))
        if (entry.path().extension() == ".srb") srb = entry.path();
    const SerieFile series(srb);
    const std::vector<double> second = series.Line(60.0);
    ASSERT_EQ(second.size(), 7 + line.size());
    for (std::size_t n = 0; n < line.size(); ++n)
        EXPECT_NEAR(second[7 + n], line[n], 1e-6 * std::abs(line[n])) << series.Header[7 + n];
    EXPECT_GT(line[3], 0.0);

    // The box series: the areas and the masses of box 1, every file closed.
    EXPECT_NEAR(SerieFile(Found("BoxArea.BXD")).At("Flux_1_1"), boxArea, 1e-6 * boxArea);
    EXPECT_NEAR(SerieFile(Found("Bottom_ammonia.BXD")).At("Flux_1_1"), boxMass, 1e-6 * boxMass);
    for (const char* name : {"BoxArea.BXD", "Bottom_cohesive sediment.BXD", "BWC_cohesive sediment.BXD",
                             "Bottom_particulate organic nitrogen.BXD", "Bottom_ammonia.BXD", "BWC_ammonia.BXD",
                             "BottomWaterColumn.BXD", "Bottom_PON_mineralization.BWQ"}) {
        const std::vector<std::string> lines = ReadLines(Found(name));
        ASSERT_FALSE(lines.empty()) << name;
        EXPECT_EQ(lines.back(), "<EndResidual>") << name;
    }

    // A second run, from the begin again, takes up the final masses.
    WriteFile("nomfich.dat", BottomNomfich());
    int stat = -1;
    ModuleGeometry::ComputeInitialGeometry(Map->ObjGeometry, Map->WaterPoints3D, Surface(*Map->ObjGeometry, 0.0f),
                                           false, GeometryTime(), &stat);
    ASSERT_EQ(stat, 0);
    MB::BottomObject& again = Build(LifeData(true), Clock(86400.0));
    for (int n = 1; n <= 3; ++n)
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i)
                ASSERT_EQ(Property(n).Mass.Field(i, j), masses[n - 1](i, j)) << n << " " << i << " " << j;
    EXPECT_NE(masses[0](3, 3), 2.0f);  // the steps moved the masses
    EXPECT_EQ(again.FirstProperty, &Property(1));
}

}  // namespace
