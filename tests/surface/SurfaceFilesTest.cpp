// The files a surface instance shares among its properties: the
// European-centre file and its reader, the time-series output, the result
// file with its statistics.
#include "SurfaceFixture.h"
#include "platform/ReadContext.h"

#include "hdf/Statistic.h"
#include "platform/FileUnits.h"

#include <gmock/gmock.h>

#include <array>
#include <filesystem>
#include <sstream>

namespace tidra::test {
inline namespace TIDRA_FILE_ID {

class ModuleSurfaceFiles : public SurfaceTest {
protected:
    // Runs one failing start. The grid's user counts are taken before the start and compared after
    // the stop, so a construction that fails halfway must release each grid object it had taken,
    // and the handle must stay null.
    void StopsWith(const std::string& data, const std::string& message) {
        const std::vector<int> before = grid_.Users();
        WriteFile("surface.dat", data);
        SU::SurfaceHandle h = nullptr;
        EXPECT_FATAL_REPORT(Start(h), message);
        EXPECT_EQ(h, nullptr);
        EXPECT_EQ(grid_.Users(), before);
    }
};

// The expected values are EUValue(n, f, i, j), with n the instant and f the position of the field
// in the header. Wind stress holds header positions 2 and 3, so NextFieldY(1, 1) must be 2311:
// instant 2, field 3, row 1, column 1. A reader that lost its place among the fields or instants
// would give another number.
TEST_F(ModuleSurfaceFiles, EuropeanCentreReaderBracketsTheStart) {
    WriteFile("eu.dat", EUFile({"   SolarRadia", "WindStresX", "WindStresY", "cloud cover", "Precipitat"},
                               {"95 5 31 0 0 0", "2003 6 1 12 0 0", "2003 6 2 0 0 0"}));
    SU::SurfaceObject& s = StartOn(EUBlock("solar radiation") + EUBlock("wind stress", 2) +
                                   ConstantBlock("precipitation", "DEFAULTVALUE : 3\n"));
    EXPECT_TRUE(s.EUCenterOn);
    // One ID for each header name, in file order. Wind stress fills two neighbouring slots with
    // the same ID, one for X and one for Y, and cloud cover gets its ID although the data file has
    // no such property.
    EXPECT_EQ(s.EUPropertiesIDs, (std::vector<int>{6, 2, 2, 17, 8}));
    // The first instant is written with the year 95. It has to become 1995, which lies before the
    // start, for the second instant at 12:00 to be the one that closes the bracket.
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
    // The file holds 4 by 5 values, rows 1 to 4 and columns 1 to 5. Row 0 and the corner (5, 6)
    // belong to the border of the field, which the reader must leave at the null value.
    EXPECT_EQ(solar.NextField(0, 3), SU::NullReal);
    EXPECT_EQ(solar.PreviousField(5, 6), SU::NullReal);
    // The field of a property of another source is read and discarded.
    EXPECT_FALSE(Property(SU::Precipitation_).NextField.Allocated());
    // The fields of a time-variable property wait for the update.
    EXPECT_EQ(solar.Field(1, 1), SU::NullReal);

    // The last kill gives the unit back.
    const int unit = s.EUUnit;
    // The unit stays connected after the construction. Its number was copied because s refers to
    // the instance, which is gone after the kill.
    EXPECT_TRUE(platform::IsUnitConnected(unit));
    SU::KillSurface(surface_);
    EXPECT_FALSE(platform::IsUnitConnected(unit));
}

// Each row changes one thing in a start that would otherwise work and names the stop it must
// reach. All of them go through StopsWith, so the release of the grid objects is checked for every
// failure as well.
TEST_F(ModuleSurfaceFiles, EuropeanCentreFailures) {
    struct Case {
        std::string Name, File, Data, Message;
        std::string Context = {};  // the line after the stop, up to ", in ", when given
    };
    const std::string solar = EUBlock("solar radiation");
    // The shared beginning of the message for a wrong grid. The rows add the size found in the
    // file and the run's 4 by 5, so rows and columns are tested apart: "5 5" differs only in rows,
    // "4 4" only in columns.
    const std::string otherGrid =
        "Value of FILENAME of property solar radiation refused: eu.dat (its European-centre file holds fields of ";
    // One instant on each side of the start, so that a row using them cannot stop on its dates
    // before it reaches the fault it is meant to show.
    const std::vector<std::string> bracket = {"2003 5 31 0 0 0", "2003 6 2 0 0 0"};
    const std::vector<Case> cases = {
        {"no file", "", solar, "ConstructEuropeanCenter - ModuleSurface - ERR01"},
        {"other rows", EUFile({"SolarRadia"}, bracket, "5 5"), solar, "EuropeanCenterHeader - ModuleSurface - ERR04",
         otherGrid + "5 rows and 5 columns, the run's grid 4 rows and 5 columns)"},
        {"other columns", EUFile({"SolarRadia"}, bracket, "4 4"), solar,
         "EuropeanCenterHeader - ModuleSurface - ERR05",
         otherGrid + "4 rows and 4 columns, the run's grid 4 rows and 5 columns)"},
        {"lower-case name", EUFile({"solarradia"}, bracket), solar, "EuropeanCenterHeader - ModuleSurface - ERR12"},
        {"short header", "a\nb\n4 5\n", solar, "EuropeanCenterHeader - ModuleSurface - ERR03",
         "Keyword FILE_FORMAT missing from property solar radiation (without FILE_FORMAT, EU_CENTER reads the file of "
         "FILENAME (eu.dat) as a European-centre file, whose header it does not hold; accepted: EU_CENTER, ASCII_COL "
         "(a time series, its column given by DATA_COLUMN))"},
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
        // The file of the row before must not remain, or a row with an empty File would read it
        // instead of finding none.
        std::filesystem::remove("eu.dat");
        if (!c.File.empty()) WriteFile("eu.dat", c.File);
        StopsWith(c.Data, c.Message);
        if (!c.Context.empty()) {
            // With 0 as its position, rfind can match only at the start of the line, so this is a
            // test for a prefix. What follows ", in " is left open.
            EXPECT_EQ(platform::ReadContextLine().rfind(c.Context + ", in ", 0), 0u) << platform::ReadContextLine();
        }
    }
}

// Wind stress and O2 ask for a time series and N2, which stands between them in the list, does
// not. The header must therefore go straight from wind_stress_Y to O2, with the vector giving two
// columns and the blanks of its name turned into underscores.
TEST_F(ModuleSurfaceFiles, TimeSeriesColumnsFollowTheList) {
    SU::SurfaceObject& s =
        StartOn("<BeginTimeSerie>\nLOCALIZATION_I : 1\nLOCALIZATION_J : 1\nLOCALIZATION_K : 1\n<EndTimeSerie>\n" +
                ConstantBlock("wind stress", "DIMENSION : 2\nTIME_SERIE : 1\n") + ConstantBlock("N2") +
                ConstantBlock("O2", "TIME_SERIE : 1\n"));
    ASSERT_NE(s.ObjTimeSerie, nullptr);
    EXPECT_EQ(s.LastTimeSerieOutput.Day, 1.0f);
    // The construction must not leave a read lock on the map behind.
    EXPECT_EQ(grid_.Map->Header.Readers, 0);
    // The series file is found by its extension, so the test does not depend on its name but needs
    // a directory without other .srs files.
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
    // Copied by value, like the list of IDs below, because the properties no longer exist when the
    // IDs are looked up after the kill.
    const int scalar = Property(SU::O2_).StatisticID;
    EXPECT_EQ(TrimRight(ModuleStatistic::LocateObjStatistic(scalar).Name), "O2");
    ASSERT_NE(s.ObjHDF, nullptr);
    const std::vector<int> ids = {stress.StatisticXID, stress.StatisticYID, scalar};
    SU::KillSurface(surface_);
    // Looking up a statistic that has ended stops, which shows that the kill of the surface ended
    // all three.
    for (int id : ids) EXPECT_STOP(ModuleStatistic::LocateObjStatistic(id), "ModuleStatistic - LocateObjStatistic - ERR01");
    EXPECT_EQ(grid_.Users(), before);
    const std::string listing = CommandOutput("hdp dumpvg -h surface.hdf 2>&1");
    // The statistics wrote their values into the file the instance had closed.
    for (const char* group : {"Grid", "wind stress_X", "wind stress_Y", "O2"})
        EXPECT_THAT(listing, ::testing::HasSubstr(std::string("name = ") + group + ";")) << group;
}

}  // namespace
}  // namespace tidra::test

namespace tidra::test {
inline namespace TIDRA_FILE_ID {

// An MM5 file on the model's own grid: instants 2003-05-31, 2003-06-01 12:00
// and 2003-06-02, each with "GROUND T", "U_10" and "V_10" holding
// n * 1000 + f * 100 + 10 * i + j for field f of instant n.
void WriteMM5File() {
    ModuleHDFOutput::HDFOutputHandle hdf = nullptr;
    int create = 0, stat = -1;
    ModuleHDFOutput::GetHDFFileAccess(nullptr, nullptr, &create);
    ModuleHDFOutput::HDFOpenFile(hdf, hdf, "mm5.hdf", create, &stat);
    ASSERT_EQ(stat, 0);
    const std::vector<std::array<int, 6>> dates = {{2003, 5, 31, 0, 0, 0}, {2003, 6, 1, 12, 0, 0}, {2003, 6, 2, 0, 0, 0}};
    const std::vector<std::string> names = {"GROUND T", "U_10", "V_10"};
    for (int n = 1; n <= 3; ++n) {
        // The parameters apply to the writes that follow, so they are set again for the date and
        // for each field. OutputNumber ties the three fields to the date of the same instant.
        ModuleHDFOutput::SetHDFOutputParameters(hdf, {.VGroupName = "Instant", .VGroupClass = "Scalar",
                                                      .OutputNumber = n, .DataSetName = "NotDefined"});
        ModuleHDFOutput::HDFWriteInstant(hdf, 0.0f, dates[n - 1], std::nullopt, std::nullopt, std::nullopt, &stat);
        ASSERT_EQ(stat, 0);
        for (int f = 1; f <= 3; ++f) {
            // The array has a border of one cell around the 4 by 5 grid, left at 0. The bounds
            // passed with the parameters, 1 to 4 and 1 to 5, keep that border out of the file.
            Array2D<float> field(Bounds<2>{{0, 0}, {5, 6}}, 0.0f);
            for (int i = 1; i <= 4; ++i)
                for (int j = 1; j <= 5; ++j) field(i, j) = EUValue(n, f, i, j);
            ModuleHDFOutput::SetHDFOutputParameters(
                hdf, {.VGroupName = names[f - 1], .VGroupClass = "Scalar", .OutputNumber = n,
                      .DataSetName = "NotDefined", .FillValue = SU::NullReal, .ILB = 1, .IUB = 4, .JLB = 1, .JUB = 5});
            ModuleHDFOutput::HDFWriteScalar2D(hdf, field, &stat);
            ASSERT_EQ(stat, 0);
        }
    }
    ModuleHDFOutput::HDFCloseFile(hdf);
}

class ModuleSurfaceMM5 : public SurfaceTest {
protected:
    // An instance whose air temperature and wind velocity are read from the
    // MM5 file (no keyword selects that format: the test sets it).
    SU::SurfaceObject& StartMM5(int pointType) {
        // The properties start as constants, so this construction does not need the MM5 file. The
        // loop then turns them into file properties, and the caller has to run ConstructMM5
        // itself.
        SU::SurfaceObject& s = StartOn(ConstantBlock("air temperature") + ConstantBlock("wind velocity", "DIMENSION : 2\n"));
        for (SU::SurfaceProperty* p = s.FirstProperty.get(); p; p = p->Next.get()) {
            p->MainSource = SU::SourceFile;
            p->FileFormat = SU::FormatMM5;
        }
        s.MM5On = true;
        s.MM5FileName = CutPad("mm5.hdf", SU::NameLength);
        s.MM5GridFileName = CutPad("bathymetry.dat", SU::NameLength);
        s.MM5PointType = pointType;
        s.CurrentTime = s.BeginTime;
        return s;
    }
};

TEST_F(ModuleSurfaceMM5, ReaderBracketsTheStartAndKeepsBothInstants) {
    WriteMM5File();
    const std::vector<int> before = grid_.Users();
    SU::SurfaceObject& s = StartMM5(1);
    SU::ConstructMM5(s);
    EXPECT_EQ(s.MM5PreviousInstant, 1);
    EXPECT_EQ(s.MM5Instant, 2);
    EXPECT_EQ(s.MM5PreviousTime.Day, 31.0f);
    EXPECT_EQ(s.MM5NextTime.Hour, 12.0f);
    const SU::SurfaceProperty& air = Property(SU::AirTemperature_);
    const SU::SurfaceProperty& wind = Property(SU::WindVelocity_);
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 5; ++j) {
            SCOPED_TRACE(std::to_string(i) + "," + std::to_string(j));
            // Values of different cells, fields or instants differ by at least 1, so a tolerance
            // of 0.01 allows for rounding but cannot hide a value taken from the wrong place.
            EXPECT_NEAR(air.NextField(i, j), EUValue(2, 1, i, j), 1e-2);
            EXPECT_NEAR(air.PreviousField(i, j), EUValue(1, 1, i, j), 1e-2);
            EXPECT_NEAR(wind.NextFieldX(i, j), EUValue(2, 2, i, j), 1e-2);
            EXPECT_NEAR(wind.NextFieldY(i, j), EUValue(2, 3, i, j), 1e-2);
        }
    // The last kill gives the MM5 grid and file back with the rest.
    SU::KillSurface(surface_);
    EXPECT_EQ(grid_.Users(), before);
}

TEST_F(ModuleSurfaceMM5, NamesAndPointTypes) {
    std::string single = "x", x, y;
    float factor = 0.0f;
    // A vector name fills x and y and leaves single as it was, which its starting value "x" shows.
    // A scalar name fills single, and the outputs not wanted are passed as null.
    SU::MM5_PropName(CutPad("wind velocity", SU::NameLength), &single, &x, &y);
    EXPECT_EQ(single, "x");
    EXPECT_EQ(TrimRight(x), "U_10");
    EXPECT_EQ(TrimRight(y), "V_10");
    SU::MM5_PropName("precipitation", &single, nullptr, nullptr, nullptr, &factor);
    EXPECT_EQ(TrimRight(single), "RAIN CON");
    EXPECT_EQ(factor, 0.01f);
    EXPECT_FATAL_REPORT(SU::MM5_PropName("O2", &single), "MM5_PropName - ModuleSurface - ERR01");

    // No keyword sets the point type: left at 0 the first field read stops.
    WriteMM5File();
    // Taken before the instance exists, so that the kill after the stop must release what both the
    // start and the interrupted ConstructMM5 had taken.
    const std::vector<int> before = grid_.Users();
    EXPECT_FATAL_REPORT(SU::ConstructMM5(StartMM5(0)), "ReadMM5Field - ModuleSurface - ERR08");
    SU::KillSurface(surface_);
    EXPECT_EQ(grid_.Users(), before);
    // A new instance with a valid point type, so that the missing file is the only reason left to
    // stop.
    SU::SurfaceObject& s = StartMM5(1);
    s.MM5FileName = CutPad("none.hdf", SU::NameLength);
    EXPECT_FATAL_REPORT(SU::ConstructMM5(s), "ConstructMM5 - ModuleSurface - ERR01");
}

}  // namespace
}  // namespace tidra::test
