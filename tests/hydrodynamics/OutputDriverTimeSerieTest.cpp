// The hydrodynamic time series: the eight columns a series file gets, the
// values each step hands over, and the stops of the construction and of the
// writing.
#include "HydrodynamicBasin.h"

#include "fakes/HydrodynamicStep/HydrodynamicStepFake.h"
#include "foundation/Allocate.h"
#include "foundation/EnterDataErrors.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "geometry/Map.h"
#include "hydrodynamics/HydrodynamicOutput.h"
#include "time/TimeSerie.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using namespace ModuleHydrodynamic;
namespace fs = std::filesystem;

// Two series of a two-layer basin: (2, 3) in the top layer and (3, 3) in the
// bottom layer, every step.
const std::string TwoSeries =
    "DT_OUTPUT_TIME : 60\n"
    "<BeginTimeSerie>\nLOCALIZATION_I : 2\nLOCALIZATION_J : 3\nLOCALIZATION_K : 2\n<EndTimeSerie>\n"
    "<BeginTimeSerie>\nLOCALIZATION_I : 3\nLOCALIZATION_J : 3\nLOCALIZATION_K : 1\n<EndTimeSerie>\n";

class ModuleHydrodynamicTimeSerie : public HydrodynamicBasinTest {
protected:
    void SetUp() override {
        HydrodynamicBasinTest::SetUp();
        fs::create_directories("res");
    }
    // A ten-minute run of 60 s steps, output instants every 300 s.
    void BuildSeries(const std::string& options) {
        Build({.Layers = 2,
               .Options = "OUTPUT_TIME : 0 300\n" + options,
               .ExtraNames = "ROOT_SRT : res/\n",
               .Begin = Date(2003, 6, 2),
               .End = Date(2003, 6, 2, 0, 10, 0)});
        LockViews();
        step_fake::Reset();
    }
    void StepAt(double seconds) {
        H().CurrentTime = basin.Begin + seconds;
        model.Time->CurrentTime = H().CurrentTime;
        HydrodynamicOutPut(H());
    }
    // Ends the run so that the series files are complete.
    void Finish() {
        UnlockViews();
        KillHydrodynamic(model.Hydro);
    }
    // Whether the message log holds a fatal out-of-memory report of text.
    static bool LoggedOutOfMemory(const std::string& text) {
        std::string logs;
        for (const fs::directory_entry& e : fs::directory_iterator("."))
            if (e.path().filename().string().starts_with("Error_and_Messages")) {
                std::ifstream in(e.path());
                logs.append(std::istreambuf_iterator<char>(in), {});
            }
        return logs.find("FATAL      OUT_OF_MEM " + text + ".") != std::string::npos;
    }
    // The water points a stopped construction kept lent.
    void GiveBackStoppedView() {
        ModuleMap::MapView view(model.Map->WaterPoints3D);
        int stat = -1;
        ModuleMap::UngetMap3D(model.Map, view, &stat);
        EXPECT_EQ(stat, SUCCESS_);
    }
    static std::vector<fs::path> SeriesFiles() {
        std::vector<fs::path> files;
        for (const fs::directory_entry& e : fs::directory_iterator("res")) files.push_back(e.path());
        std::sort(files.begin(), files.end());
        return files;
    }
    // The numbers of the data line whose first value (seconds) is seconds.
    static std::vector<double> DataLine(const std::vector<std::string>& lines, double seconds) {
        for (const std::string& line : lines) {
            std::istringstream in(line);
            std::vector<double> values;
            for (double v; in >> v;) values.push_back(v);
            if (in.fail() && !in.eof()) continue;
            if (values.size() > 8 && values[0] == seconds) return values;
        }
        return {};
    }
};

TEST_F(ModuleHydrodynamicTimeSerie, ColumnsInOrderWithTheFieldsOfTheirCell) {
    BuildSeries("TIME_SERIE : 1\n" + TwoSeries);
    HydrodynamicObject& h = H();
    ASSERT_NE(h.TimeSerieID, nullptr);
    ASSERT_EQ(h.TimeSerieID->NumberOfProperties, 8);
    // Each face and interface of both cells its own value; VelocityW at the
    // surface interface 3 and the bottom interface 1.
    auto fill = [&h] {
        for (int k = 1; k <= 3; ++k)
            for (int j = 1; j <= 5; ++j)
                for (int i = 1; i <= 4; ++i) {
                    const float v = static_cast<float>(100 * i + 10 * j + k);
                    h.VelocityU(i, j, k) = v / 1000.0f;
                    h.VelocityV(i, j, k) = -v / 1000.0f;
                    h.VelocityW(i, j, k) = v / 10000.0f;
                }
        h.WaterLevel(2, 3) = 0.25f;
        h.WaterLevel(3, 3) = -0.5f;
    };
    fill();
    model.Map->OpenPoints3D(3, 3, 1) = 0;  // a closed cell records 0.0 and its fields as held
    StepAt(60);  // an output instant: the HDF writers mask VelocityW
    const Array3D<float> masked = h.VelocityW;
    fill();
    StepAt(120);  // no instant: VelocityW as the step left it
    Finish();

    const std::vector<fs::path> files = SeriesFiles();
    ASSERT_EQ(files.size(), 2u);
    for (const fs::path& file : files) EXPECT_EQ(file.extension(), ".srh") << file;
    const std::vector<std::string> top = ReadLines(files[0]), bottom = ReadLines(files[1]);
    ASSERT_NE(top.size(), 0u);
    // The column headers in the order of the calls.
    std::string headers;
    for (const std::string& line : top)
        if (line.find("West_Velocity") != std::string::npos) headers = line;
    std::vector<std::string> names;
    std::istringstream words(headers);
    for (std::string w; words >> w;) names.push_back(w);
    ASSERT_GE(names.size(), 8u) << headers;
    EXPECT_EQ(std::vector<std::string>(names.end() - 8, names.end()),
              (std::vector<std::string>{"West_Velocity", "East_Velocity", "South_Velocity", "North_Velocity",
                                        "Bottom_Velocity", "Top_Velocity", "Elevation", "Open_Point"}));

    // Top layer at (2, 3, 2): the west and east faces, the south and north
    // faces, the interface below and the surface interface above.
    const std::vector<double> t = DataLine(top, 120);
    ASSERT_GE(t.size(), 8u) << files[0];
    const std::vector<double> cols(t.end() - 8, t.end());
    EXPECT_NEAR(cols[0], 0.232, 1e-6);
    EXPECT_NEAR(cols[1], 0.242, 1e-6);
    EXPECT_NEAR(cols[2], -0.232, 1e-6);
    EXPECT_NEAR(cols[3], -0.332, 1e-6);
    EXPECT_NEAR(cols[4], 0.0232, 1e-7);
    EXPECT_NEAR(cols[5], 0.0233, 1e-7);
    EXPECT_NEAR(cols[6], 0.25, 1e-7);
    EXPECT_EQ(cols[7], 1.0);
    // Bottom layer at (3, 3, 1): the bottom interface below, closed.
    const std::vector<double> b = DataLine(bottom, 120);
    ASSERT_GE(b.size(), 8u) << files[1];
    const std::vector<double> bc(b.end() - 8, b.end());
    EXPECT_NEAR(bc[0], 0.331, 1e-6);
    EXPECT_NEAR(bc[4], 0.0331, 1e-7);
    EXPECT_NEAR(bc[5], 0.0332, 1e-7);
    EXPECT_NEAR(bc[6], -0.5, 1e-7);
    EXPECT_EQ(bc[7], 0.0);
    // At the instant the series saw the vertical velocities as masked.
    const std::vector<double> atInstant = DataLine(top, 60);
    ASSERT_GE(atInstant.size(), 8u);
    EXPECT_NEAR(atInstant[atInstant.size() - 4], masked(2, 3, 2), 1e-7);
    EXPECT_NEAR(atInstant[atInstant.size() - 3], masked(2, 3, 3), 1e-7);
}

TEST_F(ModuleHydrodynamicTimeSerie, WithoutTimeSeriesNoFileAndNoSeries) {
    BuildSeries("TIME_SERIE : 0\n" + TwoSeries);
    EXPECT_EQ(H().TimeSerieID, nullptr);
    StepAt(60);
    Finish();
    EXPECT_TRUE(SeriesFiles().empty());
}

TEST_F(ModuleHydrodynamicTimeSerie, TheSeriesCheckTheirCellsAgainstTheWaterPoints) {
    BuildSeries("TIME_SERIE : 0\n");
    UnlockViews();
    WriteFile("hydrodynamic.dat", "DT_OUTPUT_TIME : 60\n<BeginTimeSerie>\nLOCALIZATION_I : 1\nLOCALIZATION_J : 3\n"
                                  "LOCALIZATION_K : 1\n<EndTimeSerie>\n");  // land
    EXPECT_STOP(Construct_Time_Serie(H()), "VerifyTimeSerieLocation - ModuleTimeSerie - ERR01");
    GiveBackStoppedView();
}

// A failing WriteTimeSerie call stops with its number.
class ModuleHydrodynamicTimeSerieWrite : public ModuleHydrodynamicTimeSerie,
                                         public ::testing::WithParamInterface<int> {};

TEST_P(ModuleHydrodynamicTimeSerieWrite, StopsWithTheNumberOfTheCall) {
    BuildSeries("TIME_SERIE : 1\n" + TwoSeries);
    const int call = GetParam();
    FailNextResultCall("WriteTimeSerie" + std::to_string(call));
    H().OutputOn = false;  // the series alone
    EXPECT_STOP(StepAt(60), "OutPut_TimeSeries - ModuleHydrodynamic - ERR0" + std::to_string(call));
    // The calls before the failing one were made, the ones after it not.
    EXPECT_EQ(H().TimeSerieID->LastColumn, call);
}
INSTANTIATE_TEST_SUITE_P(Calls, ModuleHydrodynamicTimeSerieWrite, ::testing::Range(1, 9));

// The construction's stops, each a fatal out-of-memory report.
TEST_F(ModuleHydrodynamicTimeSerie, ConstructionStops) {
    BuildSeries("TIME_SERIE : 0\n" + TwoSeries);
    HydrodynamicObject& h = H();
    UnlockViews();
    const std::string m = "Construct_Time_Serie - Hydrodynamic - ";
    ModuleEnterData::CloseErrorFile();  // the reports below start their logs here

    // The map cannot lend its water points while it is being changed.
    ModuleMap::Write_Lock(model.Map);
    EXPECT_FATAL_REPORT(Construct_Time_Serie(h), m + "ERR01");
    EXPECT_TRUE(LoggedOutOfMemory(m + "ERR01"));
    ModuleMap::Write_Unlock(model.Map);

    // No room for the list of names.
    {
        ScopedAllocationCap cap(512);
        EXPECT_FATAL_REPORT(Construct_Time_Serie(h), m + "ERR02");
        EXPECT_TRUE(LoggedOutOfMemory(m + "ERR02"));
    }
    GiveBackStoppedView();

    // The map does not take the mask back.
    FailNextResultCall("UngetMap3D");
    EXPECT_FATAL_REPORT(Construct_Time_Serie(h), m + "ERR05");
    EXPECT_TRUE(LoggedOutOfMemory(m + "ERR05"));
    ASSERT_NE(h.TimeSerieID, nullptr);
    // A second start on the same handle is refused by the series.
    EXPECT_FATAL_REPORT(Construct_Time_Serie(h), m + "ERR03");
    EXPECT_TRUE(LoggedOutOfMemory(m + "ERR03"));
    GiveBackStoppedView();
}

}  // namespace
