// The oil balance series: its 30 named columns, extra columns, and one line
// per internal step, read back from the series file.
#include "OilFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

// Follows the balance series from the oil block's keyword to the numbers on disk. One test starts
// a slick without the keyword and looks for stray output. The other starts one with it, runs a
// single internal step, kills the slick so that the file is closed, and reads the columns back
// through DataLines.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;

using ModuleOilBalance = OilTest;

// The data lines of a series file, each split into numbers.
std::vector<std::vector<double>> DataLines(const std::string& text) {
    // Reading stops at the first end marker. A line gives its numbers up to the first word that is
    // not one, so a blank line inside the block would add an empty row and change the row count.
    std::vector<std::vector<double>> lines;
    bool inside = false;
    for (const std::string& line : SplitLines(text)) {
        if (line.find("<BeginTimeSerie>") != std::string::npos) {
            inside = true;
            continue;
        }
        if (line.find("<EndTimeSerie>") != std::string::npos) break;
        if (!inside) continue;
        std::istringstream in(line);
        std::vector<double> values;
        double v = 0;
        while (in >> v) values.push_back(v);
        lines.push_back(values);
    }
    return lines;
}

TEST_F(ModuleOilBalance, WithoutTheKeywordThereIsNoSeries) {
    OL::OilHandle h = Start(kOilBase);
    Activate(h, 10.0f, 1000.0f);
    Internal(h, 10.0f, 1000.0f);
    EXPECT_FALSE(h->TimeSerieOn);
    EXPECT_TRUE(h->TimeSerieNames.empty());
    EXPECT_EQ(h->ObjTimeSerie, nullptr);
    Kill(h);
    // The search comes after the kill, so a file written only on closing would be found too.
    for (const auto& entry : std::filesystem::directory_iterator("."))
        EXPECT_NE(entry.path().extension(), ".sro") << entry.path();
}

TEST_F(ModuleOilBalance, ThirtyColumnsAndTwoExtraOnesOneLinePerStep) {
    WriteFile("nomfich.dat", "ROOT_SRT : res_\n");
    const std::vector<std::string> extra = {"  Extra one", "Second"};
    OL::OilHandle h =
        Start(kOilBase + "OIL_TIMESERIE : balance\n", false, std::span<const std::string>(extra), "DT_OUTPUT_TIME : 60\n");
    ASSERT_TRUE(h->TimeSerieOn);
    EXPECT_EQ(h->TimeSerieFile, CutPad("balance", 128));
    const std::vector<std::string> names = {
        "MassOil",     "VolOilBeached",  "VolumeBeached",  "VolumeOil",     "Volume",        "Area",
        "TeoricalArea", "Thickness",     "MEvaporated",    "VEvaporated",   "FMEvaporated",  "MDispersed",
        "VDispersed",  "FMDispersed",    "MSedimented",    "VSedimented",   "FMSedimented",  "MDissolved",
        "VDissolved",  "FMDissolved",    "MChemDisp",      "VChemDisp",     "FMChemDisp",    "MOilRecovered",
        "VOilRecovered", "FMOilRecovered", "MWaterContent", "VWaterContent", "Density",      "Viscosity",
        "Extra_one",   "Second"};
    ASSERT_EQ(h->TimeSerieNames.size(), 32u);
    // The caller's first extra name loses its leading blanks and gets an underscore, which keeps
    // it one word in the header.
    for (std::size_t n = 0; n < names.size(); ++n) EXPECT_EQ(TrimRight(h->TimeSerieNames[n]), names[n]) << n;
    ASSERT_EQ(h->TimeSerieData.size(), 32u);
    EXPECT_EQ(h->TimeSerieData[0], NullReal);

    // A slick of 1e-4 m: the thickness column reads 0.1 mm.
    Activate(h, 0.1f, 1000.0f);
    const float values[] = {7.0f, 8.0f};
    float volumeOut = 0, water = 0;
    int stat = -1;
    // Called directly because the fixture's Internal passes zero for both beached volumes and no
    // extra values. The thickness is 0.1 m3 over 1000 m2, and 0.25 and 0.5 come back in columns 1
    // and 2.
    OL::OilInternalProcesses(h, 5, 1, 15, 1025, 0, water, 0.25f, 0.5f, 0.1f, volumeOut, 1000.0f,
                             std::span<const float>(values), 1, 5, &stat);
    ASSERT_EQ(stat, SUCCESS_);
    // Taken before Kill, which frees the instance.
    const float mass = h->MassOil, density = h->Density;
    Kill(h);

    const std::string text = ReadFile("res_balance.sro");
    std::string header;
    for (const std::string& line : SplitLines(text))
        if (line.find("Seconds") != std::string::npos) header = line;
    for (const char* name : {"MassOil", "FMOilRecovered", "Viscosity", "Extra_one", "Second"})
        EXPECT_NE(header.find(name), std::string::npos) << name;
    const auto lines = DataLines(text);
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].size(), 7u + 32u);
    // Seven numbers come before the 32 columns; dropping them makes line[n] the value of names[n],
    // so line[28] is Density and line[30] the first extra value.
    const std::vector<double> line(lines[0].begin() + 7, lines[0].end());
    EXPECT_NEAR(line[0], mass, 1e-3 * mass);
    EXPECT_NEAR(line[1], 0.25, 1e-6);
    EXPECT_NEAR(line[2], 0.5, 1e-6);
    EXPECT_NEAR(line[5], 1000.0, 1e-3);
    EXPECT_NEAR(line[7], 0.1, 1e-5);
    EXPECT_NEAR(line[28], density, 1e-3);
    EXPECT_NEAR(line[30], 7.0, 1e-6);
    EXPECT_NEAR(line[31], 8.0, 1e-6);
}

}  // namespace
