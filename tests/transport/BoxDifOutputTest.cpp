// The box HDF file: the two box maps written at construction and the box
// matrix of each output instant, read back through the HDF4 library and
// listed by hdp; the statuses of an output that writes nothing.
#include "BoxDifFixtures.h"

#include "hdf/HDFOutputTestReader.h"

#include <gmock/gmock.h>

namespace tidra::test {
inline namespace TIDRA_FILE_ID {

using BD::BoxDifHandle;

// The groups of a box HDF file that the box module made, in order.
std::vector<std::string> OwnGroups(const hdf4::File& file) {
    std::vector<std::string> own;
    for (const hdf4::Group& g : file.LoneGroups())
        if (g.Class != "Dim0.0" && g.Class != "Var0.0" && g.Class != "CDF0.0" && g.Class != "UDim0.0")
            own.push_back(g.Name);
    return own;
}

// The names of a group's data sets.
std::vector<std::string> DataSetNames(const hdf4::File& file, const std::string& group) {
    std::vector<std::string> names;
    const std::optional<hdf4::Group> g = file.FindGroup(group);
    if (!g) return names;
    for (const hdf4::DataSet& d : file.DataSetsOf(*g)) names.push_back(d.Name);
    return names;
}

// A data set of a group by name.
hdf4::DataSet DataSetOf(const hdf4::File& file, const std::string& group, const std::string& name) {
    const std::optional<hdf4::Group> g = file.FindGroup(group);
    EXPECT_TRUE(g) << group;
    if (g)
        for (const hdf4::DataSet& d : file.DataSetsOf(*g))
            if (d.Name == name) return d;
    ADD_FAILURE() << "no data set " << name << " in " << group;
    return {};
}

// A matrix over first to last in both indices, as the file stores it (the
// first index fastest).
std::vector<float> Stored(const Array2DView<const float>& m, int first, int last) {
    std::vector<float> values;
    for (int b = first; b <= last; ++b)
        for (int a = first; a <= last; ++a) values.push_back(m(a, b));
    return values;
}

class ModuleBoxDifOutput : public BoxDifTest {
protected:
    void TearDown() override {
        if (h) BD::KillBoxDif(h);
        BoxDifTest::TearDown();
    }
    void Fields() {
        const Bounds<3> b = h->Boxes3D.GetBounds();
        for (Array3D<double>* a : {&fluxX, &fluxY, &fluxZ, &field}) a->Allocate(b, 0.0);
    }
    void Integrate(std::string_view name) { BD::BoxDif3D(h, fluxX, fluxY, fluxZ, name, field); }
    int Output(int number) {
        int stat = -1;
        BD::BoxDifOutPut(h, number, &stat);
        return stat;
    }
    void Kill() { BD::KillBoxDif(h); }

    BoxDifHandle h = nullptr;
    Array3D<double> fluxX, fluxY, fluxZ, field;
};

TEST_F(ModuleBoxDifOutput, TheMapsAreWrittenOnceWithTheEnvironmentBox) {
    // The land cell (4, 4) lies outside the box.
    h = StartOn(KeywordBoxFile({Rectangle(5, 5, 8, 8)}, "CALC_EXTERNAL_FLUXES : 1\n"), {.OutputFileName = "box.hdf"});
    std::vector<float> map2D, map3D;
    for (int j = 1; j <= 8; ++j)
        for (int i = 1; i <= 8; ++i) {
            map2D.push_back(static_cast<float>(h->Boxes2D(i, j)));
            for (int k = 1; k <= 5; ++k) map3D.push_back(static_cast<float>(h->Boxes3D(i, j, k)));
        }
    Kill();

    hdf4::File file("box.hdf");
    EXPECT_EQ(OwnGroups(file), (std::vector<std::string>{"Boxes_2D", "Boxes_3D"}));
    EXPECT_EQ(file.FindGroup("Boxes_2D")->Class, "Scalar");
    EXPECT_EQ(file.FindGroup("Boxes_3D")->Class, "Scalar");
    EXPECT_EQ(DataSetNames(file, "Boxes_2D"), std::vector<std::string>{"Boxes_2D_1"});
    const hdf4::DataSet d2 = DataSetOf(file, "Boxes_2D", "Boxes_2D_1");
    EXPECT_EQ(d2.Dims, (std::vector<int>{8, 8}));
    EXPECT_EQ(d2.Values, map2D);
    EXPECT_EQ(d2.Values[3 * 8 + 3], -999999.0f);  // the land cell
    EXPECT_EQ(d2.Values[0], 0.0f);
    EXPECT_EQ(d2.Values[7 * 8 + 7], 1.0f);
    const hdf4::DataSet d3 = DataSetOf(file, "Boxes_3D", "Boxes_3D_1");
    EXPECT_EQ(d3.Dims, (std::vector<int>{8, 8, 5}));
    EXPECT_EQ(d3.Values, map3D);
    EXPECT_EQ(d3.Values[(3 * 8 + 3) * 5 + 4], -999999.0f);
    EXPECT_EQ(d3.Text("Name"), "Boxes_3D_1");
    // No units were ever set on the file's object.
    EXPECT_EQ(d3.Text("Units"), d2.Text("Units"));
    EXPECT_EQ(Trim(d3.Text("Units")), "");
}

TEST_F(ModuleBoxDifOutput, EachOutputWritesTheMatrixOfTheLastIntegrationInTheGroupOfItsName) {
    h = StartOn(KeywordBoxFile({Rectangle(1, 1, 2, 8), Rectangle(3, 1, 4, 8)}, "CALC_EXTERNAL_FLUXES : 1\n"),
                {.OutputFileName = "box.hdf"});
    Fields();
    fluxX(3, 3, 5) = 0.5;
    fluxX(3, 5, 5) = -2.0;
    std::map<std::string, std::vector<float>> written;
    for (const int number : {4, 5, 1000}) {
        for (const std::string name : {"water", "salt", "heat"}) {
            field(2, 2, 5) = static_cast<float>(number) + static_cast<float>(name.size());
            Integrate(name);
            EXPECT_EQ(Output(number), 0);
            written[name + "_" + std::to_string(number)] = Stored(h->BoxMatrix, 0, 2);
        }
    }
    Kill();

    hdf4::File file("box.hdf");
    EXPECT_EQ(OwnGroups(file), (std::vector<std::string>{"Boxes_2D", "Boxes_3D", "water", "salt", "heat"}));
    for (const std::string name : {"water", "salt", "heat"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(file.FindGroup(name)->Class, "Scalar");
        // Numbers above 999 written in full.
        EXPECT_EQ(DataSetNames(file, name),
                  (std::vector<std::string>{name + "_4", name + "_5", name + "_1000"}));
        for (const int number : {4, 5, 1000}) {
            const std::string set = name + "_" + std::to_string(number);
            const hdf4::DataSet d = DataSetOf(file, name, set);
            // From the environment box 0 to box M.
            EXPECT_EQ(d.Dims, (std::vector<int>{3, 3}));
            EXPECT_EQ(d.Values, written[set]);
        }
    }
    EXPECT_EQ(DataSetOf(file, "salt", "salt_5").Values[4], 9.0f);  // box 1's amount
    EXPECT_EQ(DataSetOf(file, "salt", "salt_5").Values[2 * 3 + 1], 0.5f);  // from box 1 to box 2

    // hdp reads the file.
    const std::string listing = CommandOutput("hdp dumpsds -h box.hdf 2>&1");
    for (const char* set : {"Boxes_2D_1", "Boxes_3D_1", "water_4", "salt_5", "heat_1000"})
        EXPECT_THAT(listing, ::testing::HasSubstr(std::string("Variable Name = ") + set + "\n")) << set;
}

TEST_F(ModuleBoxDifOutput, TheMatrixRunsOverTheBoxesAndTheirThreeDimensionalNumbers) {
    Polygon layered = Rectangle(1, 1, 4, 8);
    layered.Layers = std::vector<std::pair<int, int>>{{1, 4}, {5, 5}};
    // One polygon in two layers: M is 2, from box 1 without the environment box.
    h = StartOn(KeywordBoxFile({layered}), {.OutputFileName = "box.hdf"});
    ASSERT_EQ(h->NumberOfBoxes2D, 1);
    Fields();
    fluxZ(3, 3, 5) = 1.25;
    Integrate("water");
    EXPECT_EQ(Output(1), 0);
    const std::vector<float> matrix = Stored(h->BoxMatrix, 1, 2);
    Kill();
    hdf4::File file("box.hdf");
    const hdf4::DataSet d = DataSetOf(file, "water", "water_1");
    EXPECT_EQ(d.Dims, (std::vector<int>{2, 2}));
    EXPECT_EQ(d.Values, matrix);
    EXPECT_EQ(d.Values[2], 1.25f);  // from box 1 (layers 1 to 4) to box 2
    // The 2-D map still shows the polygon.
    EXPECT_EQ(DataSetOf(file, "Boxes_2D", "Boxes_2D_1").Values[0], 1.0f);
}

TEST_F(ModuleBoxDifOutput, AnOutputAtConstructionWritesWhatTheConstructionLeft) {
    BD::NameList names(Bounds<1>{{1}, {1}}, std::string("water"));
    WriteFile("nomfich.dat", "ROOT_SRT : ./\n");
    h = StartOn(KeywordBoxFile({Rectangle(1, 1, 2, 8), Rectangle(3, 1, 4, 8)}),
                {.OutputFileName = "box.hdf", .PropertyNames = &names});
    // The marks of the series columns: Flux_1_1, Flux_1_2 and Flux_2_2.
    EXPECT_EQ(Output(1), 0);
    Kill();
    hdf4::File file("box.hdf");
    // No property was integrated yet: the group takes the blank name.
    EXPECT_EQ(OwnGroups(file), (std::vector<std::string>{"Boxes_2D", "Boxes_3D", ""}));
    const hdf4::Group blank = file.LoneGroups()[2];
    const std::vector<hdf4::DataSet> sets = file.DataSetsOf(blank);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].Name, "_1");
    EXPECT_EQ(sets[0].Values, (std::vector<float>{1.0f, 0.0f, 1.0f, 1.0f}));
}

TEST_F(ModuleBoxDifOutput, OutputsThatWriteNothing) {
    struct Case {
        const char* Name;
        std::optional<std::string> File;
    };
    for (const Case& c : {Case{"with a file", "box.hdf"}, Case{"without a file", std::nullopt}}) {
        SCOPED_TRACE(c.Name);
        h = StartOn(KeywordBoxFile({Rectangle(1, 1, 2, 8)}), {.OutputFileName = c.File});
        Fields();
        Integrate("water");
        // At the integration's instant: 20 without a file.
        if (!c.File) { EXPECT_EQ(Output(1), 20); }
        // One step later: 19, file or not.
        grid_.Clock->CurrentTime = ModuleTime::TimePlusSeconds(GeometryTime(), 60.0);
        EXPECT_EQ(Output(2), 19);
        int ready = 0;
        BD::Ready(h, ready);
        EXPECT_EQ(ready, IDLE_);
        EXPECT_EQ(h->CurrentTime.Year, ModuleTime::NullTimeValue);
        // Not idle: the entry check's value.
        BD::Boxes2DView map;
        BD::GetBoxes2D(h, map);
        EXPECT_EQ(Output(3), READ_LOCKED_);
        BD::UngetBoxDif2D(h, map);
        BD::Write_Lock(h);
        EXPECT_EQ(Output(3), WRITE_LOCKED_);
        BD::Write_Unlock(h);
        Kill();
        grid_.Clock->CurrentTime = GeometryTime();
        if (c.File) { EXPECT_EQ(OwnGroups(hdf4::File(*c.File)), (std::vector<std::string>{"Boxes_2D", "Boxes_3D"})); }
    }
    int stat = -1;
    BD::BoxDifOutPut(nullptr, 1, &stat);
    EXPECT_EQ(stat, NOT_CONSTRUCTED_);
}

}  // namespace
}  // namespace tidra::test
