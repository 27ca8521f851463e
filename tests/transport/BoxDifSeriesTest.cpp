// The environment box, the columns of the box series found at construction,
// the series lines of the integrations read back from their files, the names
// a series file may not take, and the kill of the series.
#include "BoxDifFixtures.h"

#include <filesystem>
#include <numeric>

namespace tidra::test {
// Checks the environment box 0 and the series files from construction to the kill. Construction
// finds the pairs of boxes that exchange water, marks them with 1 in BoxMatrix and makes one set
// of columns that all property series share. An integration copies the matrix into the shared
// values, writes them as a line of the series with the given name and empties them again. Rates go
// the same way, with one column for each 3-D box other than box 0. Values are read back from the
// files only after the kill has closed them.
inline namespace TIDRA_FILE_ID {

using BD::BoxDifHandle;
namespace fs = std::filesystem;

// The list counts from 1 and the vector from 0, hence the shift by one. Names are padded to 128
// characters, so names that differ only in trailing blanks become equal. An empty vector gives the
// bounds 1 to 0, a list without elements.
BD::NameList Names(const std::vector<std::string>& names) {
    BD::NameList list(Bounds<1>{{1}, {static_cast<int>(names.size())}}, std::string());
    for (std::size_t n = 0; n < names.size(); ++n) list(static_cast<int>(n) + 1) = CutPad(names[n], 128);
    return list;
}

// Only the trailing padding goes; a blank at the front of a name would still show in a comparison.
std::vector<std::string> Trimmed(const Array1D<std::string>& names) {
    std::vector<std::string> out;
    for (const std::string& n : names) out.push_back(TrimRight(n));
    return out;
}


// Box 1 over columns 1 and 2, box 2 over columns 3 and 4, every row.
std::vector<Polygon> SideBySide() { return {Rectangle(1, 1, 2, 8), Rectangle(3, 1, 4, 8)}; }

// Series written to res/ of the test's folder.
class BoxSeriesTest : public BoxDifTest {
protected:
    // The base comes first because the paths here are relative to the test's folder. The folder
    // res must exist before a construction opens series files in it, as ROOT_SRT points there.
    void SetUp() override {
        BoxDifTest::SetUp();
        WriteFile("nomfich.dat", "ROOT_SRT : res/\n");
        fs::create_directories("res");
    }
    // An empty vector leaves the pointer in the start options as the caller gave it, so by default
    // no series of that kind is made. The lists are stored in the fixture because the options hold
    // only pointers to them; a second call replaces both lists.
    BoxDifHandle StartWith(const std::string& file, const std::vector<std::string>& properties,
                           const std::vector<std::string>& rates = {}, BoxStart s = {}) {
        properties_ = Names(properties);
        rates_ = Names(rates);
        if (!properties.empty()) s.PropertyNames = &properties_;
        if (!rates.empty()) s.RateNames = &rates_;
        return StartOn(file, s);
    }
    // The column header of a series file, as written.
    static std::string HeaderOf(const std::string& path) {
        // The column names stand on the seventh line. A shorter file gives an empty string, so two
        // such files would compare equal; tests that compare headers also search one of them for a
        // known column.
        const std::vector<std::string> lines = ReadLines(path);
        return lines.size() > 6 ? lines[6] : std::string();
    }
    // Members rather than locals, so that the pointers handed over at the start stay valid after
    // StartWith returns.
    BD::NameList properties_, rates_;
};

// ---------------------------------------------------------------------------
// The environment box.

class ModuleBoxDifEnvironment : public BoxDifTest {};

// The environment takes water cells only, layer by layer, and leaves boxed cells alone. The second
// half starts from the same file text, with only the holder's switch changed.
TEST_F(ModuleBoxDifEnvironment, WaterOutsideEveryBoxJoinsBoxZero) {
    // The land cell (4, 4) lies outside the box.
    const std::string file = KeywordBoxFile({Rectangle(5, 5, 8, 8)}, "CALC_EXTERNAL_FLUXES : 1\n");
    BoxDifHandle h = StartOn(file);
    ASSERT_TRUE(h->ExternalFluxes);
    ModuleMap::MapView wp;
    ModuleMap::GetWaterPoints3D(grid_.Map, wp);
    int zeros = 0, dry = 0;
    for (int k = 1; k <= 5; ++k)
        for (int j = 1; j <= 8; ++j)
            for (int i = 1; i <= 8; ++i) {
                const bool boxed = i >= 5 && j >= 5;
                // The water points are consulted only outside the box: a cell of box 1 keeps its
                // number even in a layer without water.
                const int expected = boxed ? 1 : wp(i, j, k) == 1 ? 0 : BD::NullInt;
                EXPECT_EQ(h->Boxes3D(i, j, k), expected) << i << " " << j << " " << k;
                zeros += expected == 0;
                dry += expected == BD::NullInt;
            }
    // The borrowed map must go back first, or the reader count checked below would include this
    // test's own lock.
    ModuleMap::UngetMap3D(grid_.Map, wp);
    // These two counts keep the loop from passing on a grid without both kinds of cell. The land
    // column alone gives 5 dry cells, so more than 5 proves that dry layers occur elsewhere too.
    EXPECT_GT(zeros, 0);
    EXPECT_GT(dry, 5);  // the land column and the layers below shallow bottoms
    EXPECT_EQ(Picture(Array2DView<const int>(h->Boxes2D)),
              (std::vector<std::string>{"00000000", "00000000", "00000000", "000.0000", "00001111", "00001111",
                                        "00001111", "00001111"}));
    // Beyond the computed domain nothing changes.
    EXPECT_EQ(h->Boxes2D(0, 1), BD::NullInt);
    EXPECT_EQ(grid_.Map->Header.Readers, 0);
    EXPECT_EQ(grid_.HorizontalMap->Header.Readers, 0);
    BD::KillBoxDif(h);

    // The holder's switch given as false wins over the file.
    h = StartOn(file, {.ExternalFluxes = false});
    EXPECT_EQ(std::count(h->Boxes3D.begin(), h->Boxes3D.end(), 0), 0);
    EXPECT_EQ(std::count(h->Boxes2D.begin(), h->Boxes2D.end(), 0), 0);
    BD::KillBoxDif(h);
}

// ---------------------------------------------------------------------------
// The columns of the series.

class ModuleBoxDifColumns : public BoxSeriesTest {};

// A box pairs with itself where it has wet cells, and with another box where a cell of the first
// lies directly before one of the second. Direction matters: with box 1 west of box 2 there is
// Flux_1_2 but no Flux_2_1. Pairs are ordered by the first box, then by the second. In the layered
// case Flux_3_4 comes from the border between layers 4 and 5; the polygons themselves are kept
// apart by columns 3 and 6.
TEST_F(ModuleBoxDifColumns, PropertyColumnsAreThePairsMetFromTheWetCells) {
    struct Case {
        const char* Name;
        std::string File;
        std::vector<std::string> Columns;
        // The default keeps the grid's water columns wet; only the last case raises it, above the
        // depth of its first box, which then loses even Flux_1_1.
        float Hmin = 1.0f;
    };
    const std::vector<Case> cases{
        // Box 1 lies only west of box 2: no Flux_2_1, and no box 0.
        {"west of", KeywordBoxFile(SideBySide()), {"Flux_1_1", "Flux_1_2", "Flux_2_2"}},
        // Box 2 lies west of the environment, which lies nowhere west of a box.
        {"environment", KeywordBoxFile(SideBySide(), "CALC_EXTERNAL_FLUXES : 1\n"),
         {"Flux_0_0", "Flux_1_1", "Flux_1_2", "Flux_2_0", "Flux_2_2"}},
        {"environment west of a box", KeywordBoxFile({Rectangle(5, 1, 8, 8)}, "CALC_EXTERNAL_FLUXES : 1\n"),
         {"Flux_0_0", "Flux_0_1", "Flux_1_1"}},
        // Polygon 3 in two layers gives boxes 3 (layers 1 to 4) and 4 (layer 5).
        {"layers over the same cells",
         KeywordBoxFile({Rectangle(1, 1, 2, 8), Rectangle(7, 1, 8, 8), WithLayers(Rectangle(4, 6, 5, 8), {{1, 4}, {5, 5}})}),
         {"Flux_1_1", "Flux_2_2", "Flux_3_3", "Flux_3_4", "Flux_4_4"}},
        // Columns 3 and 4 (depth 10) are below an Hmin of 20 at construction.
        {"dry at construction", KeywordBoxFile({Rectangle(3, 1, 4, 8), Rectangle(5, 1, 6, 8)}), {"Flux_2_2"}, 20.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        BoxDifHandle h = StartWith(c.File, {"water"}, {}, {.Hmin = c.Hmin});
        ASSERT_NE(h, nullptr);
        const BD::SerieColumns& columns = *h->TimeSerieLists.First->Columns;
        EXPECT_EQ(Trimmed(columns.FluxNames), c.Columns);
        ASSERT_EQ(columns.Pairs.Size(), c.Columns.size());
        for (std::size_t n = 1; n <= c.Columns.size(); ++n) {
            const BD::BorderPair& p = columns.Pairs(static_cast<int>(n));
            // The pairs must match the names position by position, as values are later taken from
            // the matrix by pair and written under the name.
            EXPECT_EQ("Flux_" + std::to_string(p.FromBox) + "_" + std::to_string(p.ToBox), c.Columns[n - 1]);
        }
        // Nothing has been integrated yet, so each value still holds the null mark.
        EXPECT_EQ(std::vector<float>(columns.Values.begin(), columns.Values.end()),
                  std::vector<float>(c.Columns.size(), NullReal));
        // The marks stay in the matrix until the first integration.
        for (std::size_t n = 1; n <= columns.Pairs.Size(); ++n)
            EXPECT_EQ(h->BoxMatrix(columns.Pairs(n).FromBox, columns.Pairs(n).ToBox), 1.0f);
        // With a 1 at every listed pair, the sum equals the number of columns only if the other
        // entries add nothing: three columns, sum 3.
        EXPECT_EQ(std::accumulate(h->BoxMatrix.begin(), h->BoxMatrix.end(), 0.0f),
                  static_cast<float>(c.Columns.size()));
        EXPECT_EQ(grid_.Geometry->Header.Readers, 0);
        BD::KillBoxDif(h);
    }
}

// A box number has room for three digits and is written without leading blanks. Longer numbers
// turn into three asterisks, so 1000 and 12345 can no longer be told apart by their column names.
TEST_F(ModuleBoxDifColumns, BoxNumbersInColumnNames) {
    for (const auto& [box, text] : std::vector<std::pair<int, std::string>>{
             {7, "7"}, {0, "0"}, {999, "999"}, {1000, "***"}, {12345, "***"}}) {
        EXPECT_EQ(BD::BoxNumberText(box), text) << box;
    }
}

// The names are trimmed on both sides before they are used, so the third series is called heat and
// writes res/heat.BXD.
TEST_F(ModuleBoxDifColumns, EveryPropertySeriesHasTheSameColumns) {
    BoxDifHandle h = StartWith(KeywordBoxFile(SideBySide()), {"water", "salt", "  heat  "});
    int series = 0;
    for (const BD::TimeSerieList* s = h->TimeSerieLists.First.get(); s; s = s->Next.get()) {
        ++series;
        // This compares the pointers and not the contents: all series of the list use the same
        // column object, so its values must be written and emptied before the next property is
        // integrated.
        EXPECT_EQ(s->Columns, h->TimeSerieLists.First->Columns);
        EXPECT_NE(s->ObjTimeSerie, nullptr);
        if (s->Next) { EXPECT_EQ(s->Next->Prior, s); }
    }
    EXPECT_EQ(series, 3);
    EXPECT_EQ(h->TimeSerieLists.Last->Name, CutPad("heat", 128));
    const std::string header = HeaderOf("res/water.BXD");
    EXPECT_NE(header.find("Flux_1_1             Flux_1_2             Flux_2_2"), std::string::npos) << header;
    EXPECT_EQ(HeaderOf("res/salt.BXD"), header);
    EXPECT_EQ(HeaderOf("res/heat.BXD"), header);
    BD::KillBoxDif(h);
}

// The numbers run over the 3-D boxes. One plain rectangle and one polygon with two layer lines
// give 1 + 2 = 3 columns; two old-layout boxes with two layers each give 2 * 2 = 4. Box 0 exists
// in the first case but has no column.
TEST_F(ModuleBoxDifColumns, RateColumnsAreTheThreeDimensionalBoxes) {
    struct Case {
        const char* Name;
        std::string File;
        std::vector<std::string> Columns;
    };
    const std::vector<std::pair<double, double>> square{{1, 1}, {2, 1}, {2, 2}, {1, 2}};
    const std::vector<std::pair<double, double>> other{{5, 5}, {6, 5}, {6, 6}, {5, 6}};
    const std::vector<Case> cases{
        {"keyword layout, no box 0",
         KeywordBoxFile({Rectangle(1, 1, 2, 8), WithLayers(Rectangle(4, 6, 5, 8), {{1, 4}, {5, 5}})},
                        "CALC_EXTERNAL_FLUXES : 1\n"),
         {"Box_1", "Box_2", "Box_3"}},
        {"old layout", OldBoxFile({square, other}, "NLAYERB : 2\nLIBOX_1 : 1 2\nLIBOX_2 : 3 5\n"),
         {"Box_1", "Box_2", "Box_3", "Box_4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        BoxDifHandle h = StartWith(c.File, {}, {"N", " P "});
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->NumberOfBoxes3D, static_cast<int>(c.Columns.size()));
        const BD::SerieColumns& columns = *h->WQRateLists.First->Columns;
        EXPECT_EQ(Trimmed(columns.BoxNames), c.Columns);
        EXPECT_EQ(columns.Values.Size(), c.Columns.size());
        EXPECT_EQ(h->WQRateLists.Last->Columns, h->WQRateLists.First->Columns);
        EXPECT_EQ(HeaderOf("res/P.BWQ"), HeaderOf("res/N.BWQ"));
        // The blank after the number keeps a longer number that begins with the same digits from
        // matching.
        EXPECT_NE(HeaderOf("res/P.BWQ").find("Box_" + std::to_string(c.Columns.size()) + " "), std::string::npos);
        BD::KillBoxDif(h);
    }
}

TEST_F(ModuleBoxDifColumns, MoreThanAThousandColumnsStopInTheSeries) {
    BoxDifHandle h = StartWith(KeywordBoxFile(SideBySide()), {});
    // The box count is raised by hand, since the file itself gives only two boxes. The start of
    // the rate series is then called directly, outside the construction.
    h->LastBox3D = 1001;
    h->NumberOfRates = 1;
    EXPECT_STOP(BD::StartBoxWQRateTimeSerie(*h, Names({"N"})), "OpenTimeSerieFiles - ModuleTimeSerie - ERR01");
    // The column names are complete before the time series module refuses their number, so they
    // can still be read here; column 1000 already shows the asterisks.
    EXPECT_EQ(Trim(h->WQRateLists.First->Columns->BoxNames(1000)), "Box_***");
    EXPECT_EQ(grid_.Map->Header.Readers, 0);
    // The series never started: the list goes as a stopped construction's does.
    BD::KillTimeSerieListQuietly(h->WQRateLists);
    BD::KillBoxDif(h);
}

// ---------------------------------------------------------------------------
// Series lines, names and the kill.

class ModuleBoxDifSeries : public BoxSeriesTest {
protected:
    // KillBoxDif sets the handle to null, so a test that ended its own object is not killed twice,
    // while one that stopped halfway is still cleared up here.
    void TearDown() override {
        if (h) BD::KillBoxDif(h);
        BoxSeriesTest::TearDown();
    }
    // Needs a constructed object, because the bounds come from its 3-D map. All starts at zero, so
    // only the few cells a test sets contribute to the matrix.
    void Fields() {
        const Bounds<3> b = h->Boxes3D.GetBounds();
        for (Array3D<double>* a : {&fluxX, &fluxY, &fluxZ, &field}) a->Allocate(b, 0.0);
        rate.Allocate(b, 0.0f);
    }
    // A value read back from the series file for the line at seconds after the start.
    float ReadBack(const std::string& path, int column, double seconds) {
        // A clock over the two lines of the run.
        ModuleTime::ComputeTimeHandle none = nullptr, reading = nullptr;
        // The file is read as the input of a separate clock covering 0 to 60 seconds, independent
        // of the grid's clock, which the test moves on.
        int stat = -1;
        ModuleTime::StartComputeTime1(none, reading, GeometryTime(), ModuleTime::TimePlusSeconds(GeometryTime(), 60.0),
                                      60.0f, 1.0f, false, &stat);
        ModuleTimeSerie::TimeSerieHandle input = nullptr;
        ModuleTimeSerie::StartTimeSerieInput(input, reading, path, std::nullopt, std::nullopt, &stat);
        EXPECT_EQ(stat, 0);
        ModuleTime::DateTime t1, t2;
        float v1 = 0.0f, v2 = 0.0f;
        bool cycle = false;
        const ModuleTime::DateTime at = ModuleTime::TimePlusSeconds(GeometryTime(), seconds);
        ModuleTimeSerie::GetTimeSerieValue(input, at, column, t1, v1, t2, v2, cycle, &stat);
        EXPECT_EQ(stat, 0);
        ModuleTimeSerie::KillTimeSerie(input);
        ModuleTime::KillComputeTime(reading);
        // The lookup returns two instants with their values. The first is used when it is the
        // instant asked for, otherwise the second; nothing is interpolated, so the results can be
        // compared exactly.
        return ModuleTime::TimeEqual(t1, at) ? v1 : v2;
    }
    BoxDifHandle h = nullptr;
    Array3D<double> fluxX, fluxY, fluxZ, field;
    Array3D<float> rate;
};

// The first index is the row and the second the column: (3, 1, 5) lies in box 1, (3, 3, 5) in box
// 2 and (3, 6, 5) outside both. A flux in X belongs to the face on the west side of its cell, so
// fluxX(3, 3, 5) crosses from column 2 to column 3.
TEST_F(ModuleBoxDifSeries, EachCallGivesItsSeriesALineOfTheMatrixInColumnOrder) {
    h = StartWith(KeywordBoxFile(SideBySide(), "CALC_EXTERNAL_FLUXES : 1\nDT_OUTPUT_TIME : 60\n"), {"water", "salt"},
                  {"N"});
    Fields();
    // Columns: Flux_0_0, Flux_1_1, Flux_1_2, Flux_2_0, Flux_2_2.
    field(3, 1, 5) = 2.0;       // box 1
    field(3, 3, 5) = 5.0;       // box 2
    field(3, 6, 5) = 1.5;       // box 0
    fluxX(3, 3, 5) = 0.25;      // from box 1 to box 2
    fluxX(3, 5, 5) = -0.75;     // from box 2 to box 0
    rate(3, 1, 5) = 3.0f;
    rate(3, 6, 5) = 9.0f;       // box 0 has no rate column
    BD::BoxDif3D(h, fluxX, fluxY, fluxZ, "water", field, nullptr);
    BD::BoxDif3D(h, fluxX, fluxY, fluxZ, "salt", field, nullptr);
    // In column order: the amount in box 0, the amount in box 1, the flux from 1 to 2, the flux
    // from 2 to 0 and the amount in box 2. The negative flux keeps its sign and stays under
    // Flux_2_0; it does not move to a Flux_0_2.
    const std::vector<float> first{1.5f, 2.0f, 0.25f, -0.75f, 5.0f};
    const BD::SerieColumns& columns = *h->TimeSerieLists.First->Columns;
    // Both lines are already written, so the shared values are back to null and nothing of one
    // property can slip into the next.
    EXPECT_EQ(std::vector<float>(columns.Values.begin(), columns.Values.end()), std::vector<float>(5, NullReal));
    BD::BoxDifWqRate3D(h, "N", rate);
    EXPECT_EQ(h->WQRateLists.First->Columns->Values(1), NullReal);

    grid_.Clock->CurrentTime = ModuleTime::TimePlusSeconds(GeometryTime(), 60.0);
    field(3, 1, 5) = 4.0;
    // The properties come in the opposite order this time, which shows that a line finds its file
    // by name and not by the order of the calls.
    BD::BoxDif3D(h, fluxX, fluxY, fluxZ, "salt", field, nullptr);
    BD::BoxDif3D(h, fluxX, fluxY, fluxZ, "water", field, nullptr);
    BD::BoxDifWqRate3D(h, "N", rate);
    BD::KillBoxDif(h);
    EXPECT_EQ(h, nullptr);

    // The values begin at file column 8, so 8 + c is entry c of the list above. Between the two
    // instants only the amount in box 1 changes, from 2 to 4, which is c = 1 and column 9.
    for (int c = 0; c < 5; ++c) {
        EXPECT_EQ(ReadBack("res/salt.BXD", 8 + c, 0.0), first[c]) << c;
        EXPECT_EQ(ReadBack("res/salt.BXD", 8 + c, 60.0), c == 1 ? 4.0f : first[c]) << c;
    }
    EXPECT_EQ(ReadBack("res/water.BXD", 9, 60.0), 4.0f);
    EXPECT_EQ(ReadBack("res/N.BWQ", 8, 0.0), 3.0f);
    // Column 9 is Box_2, where no rate was set; the 9 placed in box 0 appears in neither column.
    EXPECT_EQ(ReadBack("res/N.BWQ", 9, 0.0), 0.0f);
    // The last kill closed every file with its end and its block of means.
    for (const char* path : {"res/salt.BXD", "res/water.BXD", "res/N.BWQ"}) {
        const std::vector<std::string> lines = ReadLines(path);
        ASSERT_FALSE(lines.empty()) << path;
        EXPECT_EQ(lines.back(), "<EndResidual>") << path;
    }
}

// Properties and rates are looked up in separate lists, so water is unknown as a rate although a
// property series has that name.
TEST_F(ModuleBoxDifSeries, NamesWithoutASeriesStop) {
    h = StartWith(KeywordBoxFile(SideBySide()), {"water"}, {"N"});
    Fields();
    EXPECT_STOP(BD::BoxDif3D(h, fluxX, fluxY, fluxZ, "salt", field, nullptr),
                "Subroutine TimeSerieOutput; Module ModuleBoxDif. ERR02");
    EXPECT_STOP(BD::BoxDifWqRate3D(h, "water", rate), "Subroutine WQRateTimeSerieOutput; Module ModuleBoxDif. ERR02");
    // The stops gave back the locks and the lent water column.
    int ready = 0;
    // A lock left behind by either stop would show here as a state other than idle, and would also
    // block the later calls of this test.
    BD::Ready(h, ready);
    EXPECT_EQ(ready, IDLE_);
    EXPECT_EQ(grid_.Geometry->Header.Readers, 0);
    // Letter case counts; trailing blanks do not.
    EXPECT_STOP(BD::BoxDif3D(h, fluxX, fluxY, fluxZ, "Water", field, nullptr),
                "Subroutine TimeSerieOutput; Module ModuleBoxDif. ERR02");
    int stat = -1;
    BD::BoxDif3D(h, fluxX, fluxY, fluxZ, "water   ", field, &stat);
    EXPECT_EQ(stat, 0);
    BD::KillBoxDif(h);

    // Without series any name is taken.
    h = StartWith(KeywordBoxFile(SideBySide()), {});
    BD::BoxDif3D(h, fluxX, fluxY, fluxZ, "salt", field, &stat);
    EXPECT_EQ(stat, 0);
    BD::BoxDifWqRate3D(h, "water", rate, &stat);
    EXPECT_EQ(stat, 0);
}

// Each case stops the construction halfway and then checks that the handle is null and the grid's
// users and readers are as they were before.
TEST_F(ModuleBoxDifSeries, ASeriesNameMayNotLeaveTheSeriesFolder) {
    const std::vector<int> before = grid_.Users();
    struct Case {
        const char* Name;
        std::vector<std::string> Properties, Rates;
        std::string Stop;
    };
    const std::vector<Case> cases{
        {"a rate with a slash", {"water"}, {"N", "N/P"}, "Subroutine StartBoxTimeSerie; Module ModuleBoxDif. ERR05."},
        {"a property with a backslash", {"..\\water"}, {}, "Subroutine StartBoxTimeSerie; Module ModuleBoxDif. ERR05."},
        // The second series finds its file open.
        {"two equal names", {"water", "water "}, {}, "OpenTimeSerieFiles - ModuleTimeSerie - ERR05"},
    };
    // With this folder in place, N/P would be a path that can be opened, so the stop must come
    // from the check of the name and not from a missing folder.
    fs::create_directories("res/N");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        properties_ = Names(c.Properties);
        rates_ = Names(c.Rates);
        WriteFile("boxes.dat", KeywordBoxFile(SideBySide()));
        BoxDifHandle stopped = nullptr;
        // Start is called directly so that the handle stays in reach after the stop. The two equal
        // names differ only by a blank and therefore lead to the same file.
        EXPECT_STOP(Start(stopped, {.RateNames = c.Rates.empty() ? nullptr : &rates_, .PropertyNames = &properties_}),
                    c.Stop);
        EXPECT_EQ(stopped, nullptr);
        EXPECT_EQ(grid_.Users(), before);
        EXPECT_EQ(grid_.Map->Header.Readers, 0);
    }
    // No file was opened for a refused name; the files opened before it are closed.
    EXPECT_FALSE(fs::exists("res/N/P.BWQ"));
    // This is where ..\water would lead from res if the backslash counted as a separator.
    EXPECT_FALSE(fs::exists("water.BXD"));
    // Series N was opened in the first case before N/P was refused; its end mark shows that the
    // stop closed it properly.
    EXPECT_EQ(ReadLines("res/N.BWQ").back(), "<EndResidual>");
}

}  // namespace
}  // namespace tidra::test
