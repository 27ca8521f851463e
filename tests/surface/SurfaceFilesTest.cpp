// The files a surface instance shares among its properties: the
// European-centre file and its reader, the time-series output, the result
// file with its statistics.
#include "SurfaceFixture.h"

#include "hdf/Statistic.h"
#include "platform/FileUnits.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <sstream>

namespace tidra::test {
namespace {

class ModuleSurfaceFiles : public SurfaceTest {
protected:
    void StopsWith(const std::string& data, const std::string& message) {
        const std::vector<int> before = grid_.Users();
        WriteFile("surface.dat", data);
        SU::SurfaceHandle h = nullptr;
        EXPECT_FATAL_REPORT(Start(h), message);
        EXPECT_EQ(h, nullptr);
        EXPECT_EQ(grid_.Users(), before);
    }
};

// A European-centre file on the 4 x 5 grid: the header with the names, then
// each instant's date and its fields, value n * 1000 + f * 100 + 10 * i + j
// for field f of instant n, one value per line.
std::string EUFile(const std::vector<std::string>& names, const std::vector<std::string>& dates,
                   const std::string& sizes = "4 5") {
    std::ostringstream s;
    s << "European centre\nsecond line\n" << sizes << " " << names.size() << "\n0.5, 0.5\n";
    for (int n = 0; n < 6; ++n) s << n << "\n";
    for (int n = 0; n < 5; ++n) s << n << "\n";
    for (const std::string& name : names) s << name << "\n";
    for (std::size_t n = 1; n <= dates.size(); ++n) {
        s << dates[n - 1] << "\n";
        for (std::size_t f = 1; f <= names.size(); ++f)
            for (int i = 1; i <= 4; ++i)
                for (int j = 1; j <= 5; ++j) s << n * 1000 + f * 100 + 10 * i + j << "\n";
    }
    return s.str();
}

std::string EUBlock(const std::string& name, int dimension = 1, const std::string& file = "eu.dat") {
    return Block("NAME : " + name + "\nUNITS : -\nDIMENSION : " + std::to_string(dimension) +
                 "\nIN_TIME : VARIABLE\nFILENAME : " + file + "\n");
}

float EUValue(int n, int f, int i, int j) { return static_cast<float>(n * 1000 + f * 100 + 10 * i + j); }

TEST_F(ModuleSurfaceFiles, EuropeanCentreReaderBracketsTheStart) {
    WriteFile("eu.dat", EUFile({"   SolarRadia", "WindStresX", "WindStresY", "cloud cover", "Precipitat"},
                               {"95 5 31 0 0 0", "2003 6 1 12 0 0", "2003 6 2 0 0 0"}));
    SU::SurfaceObject& s = StartOn(EUBlock("solar radiation") + EUBlock("wind stress", 2) +
                                   ConstantBlock("precipitation", "DEFAULTVALUE : 3\n"));
    EXPECT_TRUE(s.EUCenterOn);
    EXPECT_EQ(s.EUPropertiesIDs, (std::vector<int>{6, 2, 2, 17, 8}));
    EXPECT_EQ(s.EUPreviousTime.Year, 1995.0f);
    EXPECT_EQ(s.EUNextTime.Hour, 12.0f);
    const SU::SurfaceProperty& solar = Property(SU::SolarRadiation_);
    const SU::SurfaceProperty& stress = Property(SU::WindStress_);
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 5; ++j) {
            EXPECT_EQ(solar.PreviousField(i, j), EUValue(1, 1, i, j));
            EXPECT_EQ(solar.NextField(i, j), EUValue(2, 1, i, j));
            EXPECT_EQ(stress.NextFieldX(i, j), EUValue(2, 2, i, j));
            EXPECT_EQ(stress.NextFieldY(i, j), EUValue(2, 3, i, j));
            EXPECT_EQ(stress.PreviousFieldY(i, j), EUValue(1, 3, i, j));
        }
    EXPECT_EQ(solar.NextField(0, 3), SU::NullReal);
    EXPECT_EQ(solar.PreviousField(5, 6), SU::NullReal);
    // The field of a property of another source is read and discarded.
    EXPECT_FALSE(Property(SU::Precipitation_).NextField.Allocated());
    // The fields of a time-variable property wait for the update.
    EXPECT_EQ(solar.Field(1, 1), SU::NullReal);

    // The last kill gives the unit back.
    const int unit = s.EUUnit;
    EXPECT_TRUE(platform::IsUnitConnected(unit));
    SU::KillSurface(surface_);
    EXPECT_FALSE(platform::IsUnitConnected(unit));
}

TEST_F(ModuleSurfaceFiles, EuropeanCentreFailures) {
    struct Case {
        std::string Name, File, Data, Message;
    };
    const std::string solar = EUBlock("solar radiation");
    const std::vector<std::string> bracket = {"2003 5 31 0 0 0", "2003 6 2 0 0 0"};
    const std::vector<Case> cases = {
        {"no file", "", solar, "ConstructEuropeanCenter - ModuleSurface - ERR01"},
        {"other rows", EUFile({"SolarRadia"}, bracket, "5 5"), solar, "EuropeanCenterHeader - ModuleSurface - ERR04"},
        {"other columns", EUFile({"SolarRadia"}, bracket, "4 4"), solar,
         "EuropeanCenterHeader - ModuleSurface - ERR05"},
        {"lower-case name", EUFile({"solarradia"}, bracket), solar, "EuropeanCenterHeader - ModuleSurface - ERR12"},
        {"short header", "a\nb\n4 5\n", solar, "EuropeanCenterHeader - ModuleSurface - ERR03"},
        {"start before the file", EUFile({"SolarRadia"}, {"2003 6 1 0 0 1", "2003 6 2 0 0 0"}), solar,
         "ConstructEuropeanCenter - ModuleSurface - ERR04"},
        {"start after the file", EUFile({"SolarRadia"}, {"2003 5 30 0 0 0", "2003 5 31 0 0 0"}), solar,
         "EuropeanCenterFields - ModuleSurface - ERR01"},
        {"instant before the previous", EUFile({"SolarRadia"}, {"2003 5 31 0 0 0", "2003 5 30 0 0 0"}), solar,
         "EuropeanCenterFields - ModuleSurface - ERR04"},
        {"short field", EUFile({"SolarRadia"}, bracket).substr(0, 120), solar,
         "ReadEUField - ModuleSurface - ERR03"},
        {"vector without its second slot", EUFile({"WindStresX", "SolarRadia"}, bracket), EUBlock("wind stress", 2),
         "ConstructEuropeanCenter - ModuleSurface - ERR05"},
        {"vector in the last slot", EUFile({"SolarRadia", "WindStresX"}, bracket), EUBlock("wind stress", 2),
         "ConstructEuropeanCenter - ModuleSurface - ERR05"},
        {"same file with other blanks, then another", EUFile({"SolarRadia"}, bracket),
         solar + EUBlock("latent heat", 1, "eu.dat   ") + EUBlock("sensible heat", 1, "other.dat"),
         "ConstructFilesFormat - ModuleSurface - ERR01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::filesystem::remove("eu.dat");
        if (!c.File.empty()) WriteFile("eu.dat", c.File);
        StopsWith(c.Data, c.Message);
    }
}

TEST_F(ModuleSurfaceFiles, TimeSeriesColumnsFollowTheList) {
    SU::SurfaceObject& s =
        StartOn("<BeginTimeSerie>\nLOCALIZATION_I : 1\nLOCALIZATION_J : 1\nLOCALIZATION_K : 1\n<EndTimeSerie>\n" +
                ConstantBlock("wind stress", "DIMENSION : 2\nTIME_SERIE : 1\n") + ConstantBlock("N2") +
                ConstantBlock("O2", "TIME_SERIE : 1\n"));
    ASSERT_NE(s.ObjTimeSerie, nullptr);
    EXPECT_EQ(Property(SU::O2_).LastTimeSerieOutput.Day, 1.0f);
    EXPECT_EQ(grid_.Map->Header.Readers, 0);
    std::vector<std::string> series;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        if (entry.path().extension() == ".srs") series.push_back(entry.path().string());
    ASSERT_EQ(series.size(), 1u);
    SU::KillSurface(surface_);
    EXPECT_THAT(ReadFile(series[0]), ::testing::ContainsRegex("SS +wind_stress_X +wind_stress_Y +O2 *\n"));
}

TEST_F(ModuleSurfaceFiles, StatisticsShareTheResultFileAndEndWithTheLastKill) {
    WriteFile("statistic.dat", "METHOD_STATISTIC : 1\nGLOBAL_STATISTIC : 1\n");
    const std::vector<int> before = grid_.Users();
    SU::SurfaceObject& s =
        StartOn(ConstantBlock("wind stress", "DIMENSION : 2\nSTATISTICS : 1\nSTATISTICS_FILE : statistic.dat\n") +
                ConstantBlock("O2", "STATISTICS : 1\nSTATISTICS_FILE : statistic.dat\n"));
    const SU::SurfaceProperty& stress = Property(SU::WindStress_);
    ASSERT_GT(stress.StatisticXID, 0);
    ASSERT_GT(stress.StatisticYID, 0);
    EXPECT_EQ(TrimRight(ModuleStatistic::LocateObjStatistic(stress.StatisticXID).Name), "wind stress_X");
    EXPECT_EQ(TrimRight(ModuleStatistic::LocateObjStatistic(stress.StatisticYID).Name), "wind stress_Y");
    const int scalar = Property(SU::O2_).StatisticID;
    EXPECT_EQ(TrimRight(ModuleStatistic::LocateObjStatistic(scalar).Name), "O2");
    ASSERT_NE(s.ObjHDF, nullptr);
    const std::vector<int> ids = {stress.StatisticXID, stress.StatisticYID, scalar};
    SU::KillSurface(surface_);
    for (int id : ids) EXPECT_STOP(ModuleStatistic::LocateObjStatistic(id), "ModuleStatistic - LocateObjStatistic - ERR01");
    EXPECT_EQ(grid_.Users(), before);
    const std::string listing = CommandOutput("hdp dumpvg -h surface.hdf 2>&1");
    // The statistics wrote their values into the file the instance had closed.
    for (const char* group : {"Grid", "wind stress_X", "wind stress_Y", "O2"})
        EXPECT_THAT(listing, ::testing::HasSubstr(std::string("name = ") + group + ";")) << group;
}

}  // namespace
}  // namespace tidra::test
