// What a property brought up to date writes: the instants of the result
// file, the time-series lines and its statistics.
#include "SurfaceFixture.h"

#include "hdf/HDFOutputTestReader.h"
#include "hdf/Statistic.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <sstream>

namespace tidra::test {
inline namespace TIDRA_FILE_ID {

class ModuleSurfaceOutput : public SurfaceTest {};

// The data sets of the instants, in file order.
std::vector<std::string> InstantDataSets(const std::string& path) {
    hdf4::File file(path);
    std::vector<std::string> names;
    for (int n = 0; n < file.DataSetCount(); ++n) {
        const std::string name = file.DataSetAt(n).Name;
        if (name.find('_') != std::string::npos && name.rfind("POS", 0) != 0) names.push_back(name);
    }
    return names;
}

TEST_F(ModuleSurfaceOutput, InstantsAreOpenedOnceAndVectorsWrittenAsHorizontalVelocity) {
    StartOn(ConstantBlock("O2", "DEFAULTVALUE : 5\nOUTPUT_TIME : 0 3600\n") +
            ConstantBlock("wind stress", "UNITS : Pa\nDIMENSION : 2\nDEFAULTVALUE : 3 4\nOUTPUT_TIME : 0 3600\n") +
            ConstantBlock("N2", "DEFAULTVALUE : 1\n"));
    for (int step = 0; step < 3; ++step) {
        Scalar(SU::O2_);
        Vector(SU::WindStress_, 1, 1);
        // At 3 h two output times are due: a second request writes the one
        // still due, under its own number, into the instant already open.
        if (step == 2) Scalar(SU::O2_);
        Advance(step == 0 ? 3600.0f : 7200.0f);
    }
    // Without output times nothing is written, and the depths are given back.
    Scalar(SU::N2_);
    EXPECT_EQ(grid_.Bathymetry->Header.Readers, 0);
    EXPECT_EQ(Property(SU::O2_).NextOutput, 5);
    EXPECT_EQ(Property(SU::WindStress_).NextOutput, 4);
    SU::KillSurface(surface_);

    const std::vector<std::string> names = InstantDataSets("surface.hdf");
    for (int n = 1; n <= 3; ++n)
        for (const std::string group : {"CotaCentro_", "Instante_", "O2_"})
            EXPECT_EQ(std::count(names.begin(), names.end(), group + std::to_string(n)), 1) << group << n;
    EXPECT_THAT(names, ::testing::Contains("O2_4"));
    EXPECT_THAT(names, ::testing::Not(::testing::Contains("Instante_4")));
    EXPECT_THAT(names, ::testing::Not(::testing::Contains(::testing::HasSubstr("N2"))));
    hdf4::File file("surface.hdf");
    for (int n = 0; n < file.DataSetCount(); ++n) {
        const hdf4::DataSet d = file.DataSetAt(n);
        if (d.Name == "Instante_2") { EXPECT_EQ(d.Values, (std::vector<float>{2003, 6, 1, 1, 0, 0})); }
        // The third output time (2 h) is written at the call of 3 h.
        if (d.Name == "Instante_3") { EXPECT_EQ(d.Values, (std::vector<float>{2003, 6, 1, 3, 0, 0})); }
    }
    const std::string listing = CommandOutput("hdp dumpvg surface.hdf 2>&1");
    EXPECT_THAT(listing, ::testing::HasSubstr("class = HorizontalVelocity"));
    EXPECT_THAT(listing, ::testing::HasSubstr("name = wind stress"));
}

// A series with the columns of the list: the stress X and Y, then O2.
TEST_F(ModuleSurfaceOutput, SeriesColumnsStayUnderTheirHeaders) {
    StartOn("<BeginTimeSerie>\nLOCALIZATION_I : 1\nLOCALIZATION_J : 1\nLOCALIZATION_K : 1\n<EndTimeSerie>\n"
            "DT_OUTPUT_TIME : 60\n" +
            ConstantBlock("wind stress", "DIMENSION : 2\nDEFAULTVALUE : 3 4\nTIME_SERIE : 1\n") +
            ConstantBlock("N2") + ConstantBlock("O2", "DEFAULTVALUE : 5\nTIME_SERIE : 1\n"));
    for (int step = 1; step <= 4; ++step) {
        Advance(60.0f);
        Scalar(SU::O2_);  // reverse order, and the stress asked every other time only
        if (step % 2 == 0) Vector(SU::WindStress_, 1, 1);
        Scalar(SU::O2_);
    }
    std::string path;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        if (entry.path().extension() == ".srs") path = entry.path().string();
    SU::KillSurface(surface_);
    std::istringstream lines(ReadFile(path));
    std::string line;
    int rows = 0;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::vector<double> values;
        double v = 0.0;
        while (fields >> v) values.push_back(v);
        if (values.size() < 4 || !fields.eof()) continue;
        ++rows;
        const std::vector<double> last(values.end() - 3, values.end());
        EXPECT_EQ(last, (std::vector<double>{3, 4, 5})) << line;
    }
    EXPECT_GE(rows, 4);
}

// The numbers of the lines of a series file with the number of values given
// (the seconds, the six date fields and the columns), and of its residual line.
struct SeriesLines {
    std::vector<std::vector<double>> Rows;
    std::vector<double> Residual;
};

SeriesLines ReadSeries(const std::string& path, std::size_t values) {
    SeriesLines lines;
    std::istringstream text(ReadFile(path));
    std::string line;
    bool residual = false;
    while (std::getline(text, line)) {
        if (line.find("<BeginResidual>") != std::string::npos) residual = true;
        std::istringstream fields(line);
        std::vector<double> numbers;
        double v = 0.0;
        while (fields >> v) numbers.push_back(v);
        if (numbers.size() != values || !fields.eof()) continue;
        if (residual)
            lines.Residual = numbers;
        else
            lines.Rows.push_back(numbers);
    }
    return lines;
}

// Two properties read from a column file, t and 2t at the clock, refreshed
// each 60 s step one after the other: each line holds both at its own time,
// each under its own header, whichever is refreshed first, and the time means
// of the residual line are those of the values written.
TEST_F(ModuleSurfaceOutput, SeriesLineWaitsForEveryPropertyOfItsTime) {
    struct Case {
        std::vector<int> Order;  // of the refresh at each step
    };
    const std::vector<Case> cases = {{{SU::AirTemperature_, SU::RelativeHumidity_}},
                                     {{SU::RelativeHumidity_, SU::AirTemperature_}}};
    double clock = 0.0;  // seconds from the start, where the case begins
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Order.front() == SU::AirTemperature_ ? "list order" : "reverse order");
        WriteFile("meteo.dat", "TIME_UNITS : SECONDS\nSERIE_INITIAL_DATA : 2003 6 1 0 0 0\n<BeginTimeSerie>\n"
                               "0 0 0\n86400 86400 172800\n<EndTimeSerie>\n");
        const std::string column = "UNITS : -\nIN_TIME : VARIABLE\nFILE_FORMAT : ASCII_COL\nFILENAME : meteo.dat\n"
                                   "TIME_SERIE : 1\nDATA_COLUMN : ";
        StartOn("<BeginTimeSerie>\nLOCALIZATION_I : 1\nLOCALIZATION_J : 1\nLOCALIZATION_K : 1\n<EndTimeSerie>\n"
                "DT_OUTPUT_TIME : 60\n" +
                Block("NAME : air temperature\n" + column + "2\n") +
                Block("NAME : relative humidity\n" + column + "3\n"));
        for (int step = 1; step <= 3; ++step) {
            Advance(60.0f);
            for (int id : c.Order) Scalar(id);
            Scalar(c.Order.front());  // asked again: no second line
        }
        std::string path;
        for (const auto& entry : std::filesystem::directory_iterator("."))
            if (entry.path().extension() == ".srs") path = entry.path().string();
        SU::KillSurface(surface_);
        const SeriesLines lines = ReadSeries(path, 9);
        ASSERT_EQ(lines.Rows.size(), 3u) << ReadFile(path);
        for (int n = 1; n <= 3; ++n) {
            const std::vector<double>& row = lines.Rows[n - 1];
            const double t = clock + 60.0 * n;
            EXPECT_EQ(row[7], t) << "air temperature at " << t << " s";
            EXPECT_EQ(row[8], 2.0 * t) << "relative humidity at " << t << " s";
        }
        ASSERT_EQ(lines.Residual.size(), 9u) << ReadFile(path);
        EXPECT_EQ(lines.Residual[7], clock + 120.0);
        EXPECT_EQ(lines.Residual[8], 2.0 * (clock + 120.0));
        std::filesystem::remove(path);
        clock += 180.0;
    }
}

// Three series properties from a column file (t, 2t and 3t at the clock):
// the first asked at every 60 s step, the second every fifth step, the third
// by no module. Every step writes its line, each column of the line's time.
TEST_F(ModuleSurfaceOutput, SeriesLineBringsEveryPropertyToItsTime) {
    WriteFile("meteo.dat", "TIME_UNITS : SECONDS\nSERIE_INITIAL_DATA : 2003 6 1 0 0 0\n<BeginTimeSerie>\n"
                           "0 0 0 0\n86400 86400 172800 259200\n<EndTimeSerie>\n");
    const std::string column = "UNITS : -\nIN_TIME : VARIABLE\nFILE_FORMAT : ASCII_COL\nFILENAME : meteo.dat\n"
                               "TIME_SERIE : 1\nDATA_COLUMN : ";
    StartOn("<BeginTimeSerie>\nLOCALIZATION_I : 1\nLOCALIZATION_J : 1\nLOCALIZATION_K : 1\n<EndTimeSerie>\n"
            "DT_OUTPUT_TIME : 60\n" +
            Block("NAME : air temperature\n" + column + "2\n") + Block("NAME : relative humidity\n" + column + "3\n") +
            Block("NAME : wind modulos\n" + column + "4\n"));
    for (int step = 1; step <= 10; ++step) {
        Advance(60.0f);
        Scalar(SU::AirTemperature_);
        if (step % 5 == 0) Scalar(SU::RelativeHumidity_);
    }
    std::string path;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        if (entry.path().extension() == ".srs") path = entry.path().string();
    SU::KillSurface(surface_);
    const SeriesLines lines = ReadSeries(path, 10);
    ASSERT_EQ(lines.Rows.size(), 10u) << ReadFile(path);
    for (int n = 1; n <= 10; ++n) {
        const std::vector<double>& row = lines.Rows[n - 1];
        const double t = 60.0 * n;
        EXPECT_EQ(row[7], t) << "air temperature at " << t << " s";
        EXPECT_EQ(row[8], 2.0 * t) << "relative humidity at " << t << " s";
        EXPECT_EQ(row[9], 3.0 * t) << "wind modulus at " << t << " s";
    }
}

TEST_F(ModuleSurfaceOutput, StatisticOfAnotherMethodStops) {
    WriteFile("statistic.dat", "METHOD_STATISTIC : 3\nGLOBAL_STATISTIC : 1\n");
    StartOn(ConstantBlock("O2", "DEFAULTVALUE : 5\nSTATISTICS : 1\nSTATISTICS_FILE : statistic.dat\n"));
    Scalar(SU::O2_);  // a 2-D statistic takes the field
    ModuleStatistic::LocateObjStatistic(Property(SU::O2_).StatisticID).Method = 99;
    Advance(60.0f);
    EXPECT_FATAL_REPORT(Scalar(SU::O2_), "OutPut_Statistics - Surface - ERR03");
}

}  // namespace
}  // namespace tidra::test
