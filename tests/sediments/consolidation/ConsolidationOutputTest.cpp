// The output of the consolidation steps: the output instants of the results
// file with their fields, read back through the HDF4 library and listed with
// hdp, and the time series.
#include "ConsolidationStepFixture.h"

#include "hdf/HDFOutputTestReader.h"

#include <gmock/gmock.h>

#include <filesystem>

// Runs the model for a few steps, ends it with Kill, and compares the files left in the working
// folder with what the instance held in memory. The fields needed for a comparison are copied
// between the step and Kill, since the steps work in place and the files are read only after Kill.
// Output instants are checked in results.hdf, by value through the reader and by name, class and
// unit through the text of hdp; time series are checked in the .src file. One test instead makes a
// call of the results writer fail and expects the step to stop.
inline namespace TIDRA_FILE_ID {

using namespace tidra::test::consolidation;
namespace hdf4 = tidra::test::hdf4;
using tidra::NullReal;
using tidra::test::CommandOutput;
using tidra::test::Date;
using tidra::test::ReadLines;
using ::testing::HasSubstr;
using ::testing::Not;

using ModuleConsolidationOutput = ConsolidationStepFixture;

// The element (i, j, k) of a data set written over the window from (ilb, jlb,
// klb): the file holds k fastest, then i, then j.
float Element(const hdf4::DataSet& d, int ilb, int jlb, int klb, int i, int j, int k) {
    // Dims is ordered j, i, k. For the "TopCellsZ" set of 3 x 2 x 6 values starting at (1, 1, 0),
    // element (2, 3, 5) is at 5 + 6 x (1 + 2 x 2) = 35, the last of 36. Nothing checks the bounds,
    // so the window's lower corner must be the one the set was written from: klb is 0 for
    // interfaces and 1 for cells.
    const int nI = d.Dims[1], nK = d.Dims[2];
    return d.Values[static_cast<std::size_t>((k - klb) + nK * ((i - ilb) + nI * (j - jlb)))];
}

std::vector<std::string> SetNames(const hdf4::File& f, const std::string& group) {
    std::vector<std::string> names;
    const auto g = f.FindGroup(group);
    // A missing group gives an empty list, so the caller's comparison fails with a readable
    // difference instead of dereferencing nothing.
    if (!g) return names;
    for (const hdf4::DataSet& d : f.DataSetsOf(*g)) names.push_back(d.Name);
    return names;
}

TEST_F(ModuleConsolidationOutput, WithoutOutputTimesNoStepWritesAnInstant) {
    BuildForSteps("");
    for (float t : {0.0f, 1800.0f, 3600.0f}) ASSERT_EQ(Step(At(t)), 0);
    Kill();
    const std::string groups = CommandOutput("hdp dumpvg results.hdf 2>&1");
    // The grid must be listed, or the two negative checks below would also pass on an empty
    // listing or an error text from hdp.
    EXPECT_THAT(groups, HasSubstr("name = Grid;"));
    EXPECT_THAT(groups, Not(HasSubstr("name = Instant;")));
    EXPECT_THAT(groups, Not(HasSubstr("name = Porosity;")));
}

TEST_F(ModuleConsolidationOutput, EachInstantIsWrittenByTheFirstStepAtOrAfterIt) {
    // Instants at 0:00, 1:00, 2:00 and 2:30; steps every half hour, and one
    // past the end of the run.
    StartClock(Date(2003, 6, 1, 2, 30));
    BuildForSteps("OUTPUT_TIME : 3600\n");
    // Seven calls, of which those at 0, 3600, 7200 and 9000 s write. The one at 10800 s lies
    // beyond the end of the run and must add nothing.
    for (float t = 0; t <= 10800; t += 1800) ASSERT_EQ(Step(At(t)), 0) << t;
    // NextOutput counts from 1, so after four written instants it points one past the last.
    EXPECT_EQ(Me().NextOutput, 5);
    Kill();

    hdf4::File f("results.hdf");
    const std::vector<hdf4::DataSet> instants = f.DataSetsOf(*f.FindGroup("Instant"));
    ASSERT_EQ(instants.size(), 4u);
    // Seconds since the start of the run. The last gap is 1800 s and not 3600 s, because the end
    // of the run is an instant of its own.
    const float tempo[] = {0, 3600, 7200, 9000};
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(instants[n].Name, "Instante_" + std::to_string(n + 1));
        EXPECT_EQ(instants[n].Real("Tempo"), tempo[n]);
        EXPECT_EQ(instants[n].Text("preia_mar"), "0h 0min");
        EXPECT_EQ(instants[n].Real("amplitude"), 0.0f);
    }
    // The data of an instant are its date as six reals, year to second: 9000 s after the start is
    // 2:30.
    EXPECT_EQ(instants[3].Values, (std::vector<float>{2003, 6, 1, 2, 30, 0}));
    // Comparing whole lists of names catches a set that is missing, extra or out of order, and
    // ties the number of each field to that of its instant.
    for (const char* group : {"TopCellsZ", "ConnectionZ", "WaterVelocity", "Porosity"})
        EXPECT_EQ(SetNames(f, group),
                  (std::vector<std::string>{std::string(group) + "_1", std::string(group) + "_2",
                                            std::string(group) + "_3", std::string(group) + "_4"}))
            << group;
}

TEST_F(ModuleConsolidationOutput, AStepPastTwoInstantsWritesTheEarlierAndTheNextStepTheLater) {
    // Instants every half hour; the model jumps from 0:00 to 1:15.
    BuildForSteps("OUTPUT_TIME : 0 1800\n");
    // Instants fall at 0, 1800, 3600 and 5400 s. The call at 0 writes the first; the first call at
    // 4500 s finds two overdue but writes one, and the repeated call writes the other.
    ASSERT_EQ(Step(At(0)), 0);
    ASSERT_EQ(Step(At(4500)), 0);
    // A copy, because the next call changes the porosity in place. The clock stands still, but
    // each call that is due still computes one step.
    const tidra::Array3D<float> second = Me().Porosity.Field3D;
    ASSERT_EQ(Step(At(4500)), 0);
    const tidra::Array3D<float> third = Me().Porosity.Field3D;
    ASSERT_EQ(Step(At(4500)), 0);  // not due
    EXPECT_EQ(Me().NextOutput, 4);
    Kill();

    hdf4::File f("results.hdf");
    const std::vector<hdf4::DataSet> instants = f.DataSetsOf(*f.FindGroup("Instant"));
    ASSERT_EQ(instants.size(), 3u);
    // An instant carries the time of the step that wrote it, not the time it was planned for, so
    // both late ones say 4500 s instead of 1800 and 3600 s.
    EXPECT_EQ(instants[1].Real("Tempo"), 4500.0f);
    EXPECT_EQ(instants[2].Real("Tempo"), 4500.0f);
    EXPECT_EQ(instants[2].Values, (std::vector<float>{2003, 6, 1, 1, 15, 0}));
    // Each instant holds the fields of the step that wrote it.
    const std::vector<hdf4::DataSet> porosity = f.DataSetsOf(*f.FindGroup("Porosity"));
    ASSERT_EQ(porosity.size(), 3u);
    EXPECT_EQ(Element(porosity[1], 1, 1, 1, 1, 1, 1), second(1, 1, 1));
    EXPECT_EQ(Element(porosity[2], 1, 1, 1, 1, 1, 1), third(1, 1, 1));
    // If both steps had left the same porosity, the two checks above could not tell which step
    // wrote which set.
    EXPECT_NE(second(1, 1, 1), third(1, 1, 1));
}

TEST_F(ModuleConsolidationOutput, TheFieldsOfAnInstant) {
    BuildForSteps("OUTPUT_TIME : 3600\n");
    // Fluff of its own on each column makes the columns differ.
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 2; ++i) FlufExternal(i, j) = 1000.0f * static_cast<float>(i + 3 * j);
    // The fluff has to be in place before this step, as part of what arrives joins the top layers
    // and moves their interfaces. The factor i + 3j runs through 4, 5, 7, 8, 10 and 11, so no two
    // columns get the same amount.
    ASSERT_EQ(Step(Begin()), 0);
    const ConsolidationObject& me = Me();
    const tidra::Array3D<float> szz = Geometry->SZZ;
    const tidra::Array3D<float> velocity = me.WaterVelocityZ;
    const tidra::Array3D<float> porosity = me.Porosity.Field3D;
    Kill();

    // Names, classes and units, as hdp lists them.
    const std::string groups = CommandOutput("hdp dumpvg results.hdf 2>&1");
    for (const char* line : {"name = TopCellsZ; class = Auxilary;", "name = ConnectionZ; class = Auxilary;",
                             "name = WaterVelocity; class = Scalar;", "name = Porosity; class = Scalar;",
                             "name = Instant; class = Instant;"})
        EXPECT_THAT(groups, HasSubstr(line));
    const std::string sets = CommandOutput("hdp dumpsds -h results.hdf 2>&1");
    const struct {
        const char* Set;
        const char* Units;
    } units[] = {{"TopCellsZ_1", "m"}, {"ConnectionZ_1", "m"}, {"WaterVelocity_1", "m/s"},
                 {"Porosity_1", "m3water/m3bulk"}};
    for (const auto& u : units) {
        // The newline after the name makes the match a whole name. The search is then cut at the
        // next set, so that a unit listed for another set is not accepted; for the last set next
        // is npos and the rest of the text is taken.
        const std::size_t at = sets.find(std::string("Variable Name = ") + u.Set + "\n");
        ASSERT_NE(at, std::string::npos) << u.Set;
        const std::size_t next = sets.find("Variable Name = ", at + 1);
        EXPECT_THAT(sets.substr(at, next - at), HasSubstr(std::string("\t\t Value = ") + u.Units + "\n")) << u.Set;
    }

    hdf4::File f("results.hdf");
    for (const char* group : {"Instant", "TopCellsZ", "ConnectionZ", "WaterVelocity", "Porosity"})
        EXPECT_EQ(f.DataSetsOf(*f.FindGroup(group))[0].Real("_FillValue"), NullReal) << group;
    // "TopCellsZ": the interfaces over i 1..2, j 1..3, k 0..5, land included.
    const hdf4::DataSet top = f.DataSetsOf(*f.FindGroup("TopCellsZ"))[0];
    ASSERT_EQ(top.Dims, (std::vector<int>{3, 2, 6}));
    for (int k = 0; k <= 5; ++k)
        for (int j = 1; j <= 3; ++j)
            for (int i = 1; i <= 2; ++i) EXPECT_EQ(Element(top, 1, 1, 0, i, j, k), szz(i, j, k)) << i << j << k;

    // "ConnectionZ": the interfaces at the corners i 1..3, j 1..4, k 0..4,
    // above the deepest point (10 m), averaged over the water cells around.
    const hdf4::DataSet corners = f.DataSetsOf(*f.FindGroup("ConnectionZ"))[0];
    ASSERT_EQ(corners.Dims, (std::vector<int>{4, 3, 5}));
    const auto corner = [&](int i, int j, int k) { return Element(corners, 1, 1, 0, i, j, k); };
    // SZZ is a depth that decreases upward, so depths of 9.5 and 8.5 m average to 9 m and give a
    // height of 1 m. The sum is kept in double and rounded to float once, at the end, because the
    // results are compared for equality.
    const auto height = [&](std::initializer_list<std::array<int, 2>> cells, int k) {
        double sum = 0;
        for (const auto& [i, j] : cells) sum += szz(i, j, k);
        return static_cast<float>(10.0 - sum / static_cast<double>(cells.size()));
    };
    // Corner (i, j) touches the cells i-1 and i by j-1 and j, of which only those inside the grid
    // and holding water count. Corner (3, 3) touches (2, 2) and the land cell (2, 3), so it takes
    // (2, 2) alone.
    for (int k = 0; k <= 4; ++k) {
        SCOPED_TRACE(k);
        // The lowest interface takes the water cells of the lowest layer.
        EXPECT_EQ(corner(1, 1, k), height({{1, 1}}, k));
        EXPECT_EQ(corner(2, 1, k), height({{1, 1}, {2, 1}}, k));
        EXPECT_EQ(corner(2, 2, k), height({{1, 1}, {1, 2}, {2, 1}, {2, 2}}, k));
        EXPECT_EQ(corner(2, 4, k), height({{1, 3}}, k));          // (2, 3) is land
        EXPECT_EQ(corner(3, 4, k), NullReal);                     // land only
        EXPECT_EQ(corner(3, 3, k), height({{2, 2}}, k));
    }
    // The columns must differ here, or a corner copied from a single cell would pass for an
    // average.
    EXPECT_NE(corner(2, 2, 4), corner(1, 1, 4));

    // "WaterVelocity" and "Porosity" over the computed domain.
    const hdf4::DataSet water = f.DataSetsOf(*f.FindGroup("WaterVelocity"))[0];
    const hdf4::DataSet pores = f.DataSetsOf(*f.FindGroup("Porosity"))[0];
    // Four layers, so k starts at 1. The velocity is that of the face below each cell; the top
    // face, k = 5, is not part of the set.
    ASSERT_EQ(water.Dims, (std::vector<int>{3, 2, 4}));
    ASSERT_EQ(pores.Dims, (std::vector<int>{3, 2, 4}));
    for (int k = 1; k <= 4; ++k)
        for (int j = 1; j <= 3; ++j)
            for (int i = 1; i <= 2; ++i) {
                EXPECT_EQ(Element(water, 1, 1, 1, i, j, k), velocity(i, j, k));
                EXPECT_EQ(Element(pores, 1, 1, 1, i, j, k), porosity(i, j, k));
            }
}

TEST_F(ModuleConsolidationOutput, AFailedInstantRecordStops) {
    BuildForSteps("OUTPUT_TIME : 3600\n");
    // Armed after the build, just before the step at the start of the run, when the first instant
    // is due.
    FailNextResultCall("HDFWriteInstant");
    EXPECT_FATAL_REPORT(Step(Begin()), "Write_HDF_Format - ModuleConsolidation - ERR14");
}

// ---------------------------------------------------------------------------
// Time series.

const char* const kSerie = "DT_OUTPUT_TIME : 3600\n<BeginTimeSerie>\nLOCALIZATION_I : 1\nLOCALIZATION_J : 2\n"
                           "LOCALIZATION_K : 3\n<EndTimeSerie>\n";

// The lines of the one series file between its header and its end.
std::vector<std::string> SerieLines() {
    std::vector<std::string> lines;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        if (entry.path().extension() == ".src") lines = ReadLines(entry.path());
    return lines;
}

TEST_F(ModuleConsolidationOutput, TimeSeriesGetTheFourColumnsAtTheirOutputTimes) {
    BuildForSteps(kSerie);
    std::vector<std::array<double, 4>> expected;
    for (float t = 0; t <= 7200; t += 1800) {
        ASSERT_EQ(Step(At(t)), 0);
        const ConsolidationObject& me = Me();
        // The series has an interval of 3600 s, so the steps at 1800 and 5400 s compute without
        // adding a line and three rows are expected.
        if (static_cast<int>(t) % 3600 == 0)
            expected.push_back({me.Porosity.Field3D(1, 2, 3), me.Thickness(1, 2, 3), me.WaterVelocityZ(1, 2, 3),
                                me.WaterVolume(1, 2, 3)});
    }
    Kill();
    const std::vector<std::string> lines = SerieLines();
    std::vector<std::array<double, 4>> written;
    bool header = false;
    for (const std::string& line : lines) {
        if (line.find("Porosity") != std::string::npos) {
            EXPECT_THAT(line, ::testing::ContainsRegex("Porosity +Thickness +WaterVelocityZ +WaterVolume"));
            header = true;
            continue;
        }
        if (line.find("<EndTimeSerie>") != std::string::npos) break;
        if (!header || line.find('<') != std::string::npos) continue;
        std::istringstream in(line);
        double seconds = 0, field = 0;
        in >> seconds;
        // Skips the six date fields between the seconds and the four values.
        for (int f = 0; f < 6; ++f) in >> field;
        std::array<double, 4> values{};
        for (double& v : values) in >> v;
        // A row with too few numbers is dropped here and then shows up as a wrong count below.
        if (in) written.push_back(values);
    }
    EXPECT_TRUE(header);
    ASSERT_EQ(written.size(), expected.size());
    // The margin is relative, for the rounding of the printed text: 2e-7 for a value of 0.2. The
    // small constant keeps it above zero where the expected value is 0.
    for (std::size_t l = 0; l < written.size(); ++l)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(written[l][c], expected[l][c], 1e-6 * std::abs(expected[l][c]) + 1e-12);
}

TEST_F(ModuleConsolidationOutput, TimeSeriesSwitchedOffGetNoLines) {
    // The series block is the same as in the test above, so the switch alone accounts for the
    // missing rows.
    BuildForSteps(std::string("TIME_SERIE : 0\n") + kSerie);
    for (float t : {0.0f, 1800.0f, 3600.0f}) ASSERT_EQ(Step(At(t)), 0);
    Kill();
    const std::vector<std::string> lines = SerieLines();
    ASSERT_FALSE(lines.empty());  // the file is there
    const auto end = std::find_if(lines.begin(), lines.end(),
                                  [](const std::string& l) { return l.find("<EndTimeSerie>") != std::string::npos; });
    ASSERT_NE(end, lines.end());
    // The begin marker directly before the end marker means that there are no rows between them.
    EXPECT_NE(std::prev(end)->find("<BeginTimeSerie>"), std::string::npos) << *std::prev(end);
}

}  // namespace
