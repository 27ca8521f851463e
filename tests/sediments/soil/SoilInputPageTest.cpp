// The soil's examples of the input page (docs/input-files.md), read by the
// module's constructor as a host starts it: the list in a folder beside the
// page's data folder, the soil of 2 x 2 columns of four layers of 0.25 m on a
// clock of a day in steps of 100 s. Each must be read without a stop, and the
// fields it gives must reach the instance.
#include "SoilColumnFixture.h"

#include "support/InputPage.h"

#include <filesystem>
#include <map>
#include <tuple>
#include <string>
#include <vector>

namespace tidra::test::soil {
inline namespace TIDRA_FILE_ID {

namespace fs = std::filesystem;

const fs::path Page = fs::path(TIDRA_SOURCE_DIR) / "docs" / "input-files.md";

class ModuleSoilInputPage : public TempDirTest {
protected:
    std::vector<PageBlock> Blocks;
    ModuleMap::MapHandle Map = nullptr;
    ModuleTime::ComputeTimeHandle Clock = nullptr;
    SoilHandle Soil = nullptr;

    void SetUp() override {
        TempDirTest::SetUp();
        ModuleBoxDif::fake::Reset();
        Map = BuildMap(BathymetryFile::Regular(2, 2, {1.0f, 1.0f, 1.0f, 1.0f}, 10.0f, 10.0f), CartesianLayers(4, 0.25f));
        ASSERT_NE(Map, nullptr);
        int stat = -1;
        ModuleTime::StartComputeTime1(Clock, Clock, GeometryTime(), Date(2003, 6, 2), 100.0f, 1.0f, false, &stat);
        ASSERT_EQ(stat, 0);
        Blocks = TaggedBlocks(ReadFile(Page));
        WriteFileBlocks(Blocks, Dir() / "data");
        fs::create_directories(Dir() / "res");
        fs::create_directories(Dir() / "exe");
        fs::current_path(Dir() / "exe");
        WriteFile("nomfich.dat", "SOIL_DATA : ..\\data\\Soil.dat\nOUT_SOIL  : ..\\res\\Soil.hdf\n"
                                 "OUT_CONT_SOIL : ..\\res\\FinalSoil.fin\nASCII_SOIL    : ..\\res\\SoilIterations.soi\n"
                                 "ROOT      : ..\\res\\\n");
    }
    void TearDown() override {
        int stat = 0;
        // A construction that stopped leaves its instance in the cell, not to be killed.
        try {
            while (Soil) KillSoil(Soil, &stat);
        } catch (const StopError&) {
            Soil = nullptr;
        }
        if (Clock) ModuleTime::KillComputeTime(Clock, &stat);
        if (Map) ModuleMap::KillMap(Map, &stat);
        for (ModuleBoxDif::BoxDifHandle b : ModuleBoxDif::fake::Live()) ModuleBoxDif::fake::Destroy(b);
        ModuleBoxDif::fake::Reset();
        TempDirTest::TearDown();
    }
    void Start() {
        ModuleGeometry::GeometryHandle g = Map->ObjGeometry;
        int stat = -1;
        StartSoil(Soil, Soil, Clock, g->ObjBathymetry, g->ObjHorizontalMap, g->ObjHorizontalGrid, g, Map, &stat);
        EXPECT_EQ(stat, 0);
    }
};

TEST_F(ModuleSoilInputPage, EveryExampleIsReadAndItsFieldsReachTheSoil) {
    int read = 0;
    for (const PageBlock& example : BlocksOfKind(Blocks, "soil"))
    for (const Form form : kForms) {
        SCOPED_TRACE(ExampleAt(example, Page) + FormName(form));
        // In the form given.
        WriteFile("../data/Soil.dat", InForm(example.Text, form));
        ASSERT_NO_THROW(Start());
        ASSERT_NE(Soil, nullptr);
        ++read;
        const SoilObject& me = *Soil;
        const std::map<std::string, const Array3D<float>*> fields = {
            {"Theta", &me.Theta}, {"ThetaR", &me.ThetaR}, {"ThetaS", &me.ThetaS},
            {"nfit", &me.nfit},   {"lfit", &me.lfit},     {"CondutivityS", &me.CondutivityS},
            {"alfa", &me.alfa}};
        const Size3D& w = me.WorkSize;
        for (const std::string& block : MarkedBlocks(example.Text, "<beginproperty>", "<endproperty>")) {
            const std::string name = KeywordValue(block, "NAME");
            SCOPED_TRACE(name);
            ASSERT_TRUE(fields.count(name));
            // A field of layers, bottom layer first, or of its default.
            std::vector<float> layers(static_cast<std::size_t>(w.KUB), NullReal);
            if (KeywordValue(block, "INITIALIZATION_METHOD") == "LAYERS")
                layers = Numbers(KeywordValue(block, "LAYERSCONCENTRATION"));
            else
                layers.assign(layers.size(), std::stof(KeywordValue(block, "DEFAULTVALUE")));
            ASSERT_EQ(layers.size(), static_cast<std::size_t>(w.KUB));
            for (int k = w.KLB; k <= w.KUB; ++k)
                for (int j = w.JLB; j <= w.JUB; ++j)
                    for (int i = w.ILB; i <= w.IUB; ++i)
                        EXPECT_EQ((*fields.at(name))(i, j, k), layers[static_cast<std::size_t>(k - 1)])
                            << i << " " << j << " " << k;
            if (name != "Theta") continue;
            // The water content held at its top and bottom cells.
            for (const auto& [begin, end, k] : {std::tuple{"<TopBegin>", "<TopEnd>", w.KUB},
                                                std::tuple{"<BottomBegin>", "<BottomEnd>", w.KLB}}) {
                SCOPED_TRACE(begin);
                const std::vector<std::string> side = MarkedBlocks(block, begin, end);
                ASSERT_EQ(side.size(), 1u);
                ASSERT_EQ(KeywordValue(side.front(), "BOUNDARY"), "IMPOSED");
                for (int j = w.JLB; j <= w.JUB; ++j)
                    for (int i = w.ILB; i <= w.IUB; ++i) {
                        EXPECT_EQ(me.BoundaryCode(i, j, k), Imposed);
                        EXPECT_EQ(me.ThetaImposed(i, j, k), std::stof(KeywordValue(side.front(), "DEFAULT")));
                    }
            }
        }
        int stat = -1;
        KillSoil(Soil, &stat);
        EXPECT_EQ(stat, 0);
        EXPECT_TRUE(fs::exists("../res/FinalSoil.fin"));
    }
    EXPECT_GT(read, 0) << "no soil example in " << Page;
}

}  // namespace TIDRA_FILE_ID
}  // namespace tidra::test::soil
