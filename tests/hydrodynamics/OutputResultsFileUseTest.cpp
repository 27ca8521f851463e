// What the hydrodynamic HDF4 result file holds: the object's count of the
// file's reference numbers against the library's for several runs, and a run
// of more output instants than one HDF4 file holds.
#include "OutputResultsFixture.h"

#include "foundation/EnterDataErrors.h"
#include "hdf/HDFOutput.h"
#include "hdf/HDFOutputTestReader.h"
#include "hdf/Statistic.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <set>

inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using namespace ModuleHydrodynamic;
namespace HO = ModuleHDFOutput;
using ::testing::HasSubstr;

class ModuleHydrodynamicHDF4FileUse : public OutputResultsTest {
protected:
    // Times the text occurs in the whole.
    static int Occurrences(const std::string& whole, const std::string& text) {
        int n = 0;
        for (std::size_t at = whole.find(text); at != std::string::npos; at = whole.find(text, at + 1)) ++n;
        return n;
    }
};

// Listed instants (0 h, 12 h, 24 h, the last at the end of the run) written
// up to a number, the rest and the final-only fields by the kill: the count
// is the library's, and the plan of each instant and of the end is what the
// writer took.
struct CountCase {
    const char* Name;
    const char* Options;
    int Written;  // instants before the kill
};

void PrintTo(const CountCase& c, std::ostream* os) { *os << c.Name; }

class ModuleHydrodynamicHDF4Count : public ModuleHydrodynamicHDF4FileUse,
                                    public ::testing::WithParamInterface<CountCase> {};

TEST_P(ModuleHydrodynamicHDF4Count, CountEqualsTheLibrarysReferences) {
    const CountCase& c = GetParam();
    Start(c.Options);
    if (HasFatalFailure()) return;
    const HO::HDFInstantRecord plan = H().HDF4ID->Instants;
    const HO::HDFFileUse grid = H().HDF4ID->Use;
    // A second holder keeps the object past the hydrodynamic's close.
    HO::HDFOutputObject* holder = nullptr;
    HO::AssociateHDFObj(H().HDF4ID, holder);
    for (int n = 1; n <= c.Written; ++n) WriteInstant(12.0f * static_cast<float>(n - 1), n == 3);
    Finish();
    // The kill wrote the final output when the instants did not.
    const int instants = c.Written == 3 ? 3 : c.Written + 1;
    HO::HDFFileUse expected = grid + plan.First + plan.End;
    for (int n = 2; n <= instants; ++n) expected += plan.Next;
    EXPECT_EQ(holder->Use, expected);
    const HO::HDFFileUse counted = holder->Use;
    HO::HDFCloseFile(holder);
    hdf4::File file(HDF4Name());
    EXPECT_EQ(counted.References, file.ReferenceCount());
    EXPECT_EQ(counted.DataSets, file.DataSetCount());
    EXPECT_EQ(file.DataSetsOf(*file.FindGroup("Instant")).size(), static_cast<std::size_t>(instants));
}

INSTANTIATE_TEST_SUITE_P(Runs, ModuleHydrodynamicHDF4Count,
                         ::testing::Values(CountCase{"OneInstant", "", 1}, CountCase{"ThreeInstants", "", 3},
                                           CountCase{"Baroclinic", "BAROCLINIC_RADIATION : 1\n", 2},
                                           CountCase{"ResidualAndBaroclinic",
                                                     "RESIDUAL : 1\nBAROCLINIC_RADIATION : 1\n", 3},
                                           CountCase{"ResidualFinalOnly", "RESIDUAL : 1\n", 0}),
                         [](const ::testing::TestParamInfo<CountCase>& info) { return info.param.Name; });

// 800 instants, one every 100 s, the last at the end of the run. The HDF4
// file holds what fits: the construction says so, once, naming the HDF5 file;
// the file is closed before the first instant it cannot hold; it stays readable with
// its instants, and the HDF5 file holds all 800.
TEST_F(ModuleHydrodynamicHDF4FileUse, MoreInstantsThanOneFileHolds) {
    constexpr int Instants = 800;
    BasinLayout layout = Basin("OUTPUT_TIME : 0 100\n");
    layout.End = ModuleTime::TimePlusSeconds(layout.Begin, 100.0f * (Instants - 1));
    Build(layout);
    if (HasFatalFailure()) return;
    hdf4Name = Trim(H().ResultFile);
    ASSERT_EQ(H().NumberOfOutputs, Instants);

    // The warning of the construction names the last instant the file holds.
    const std::regex warned("HDF4 file " + HDF4Name() + " holds the output instants up to ([0-9]+); the HDF5 file " +
                            HDF4Name() + "5 holds them all - ModuleHDFOutput");
    std::smatch match;
    const std::string construction = Output().Out();
    ASSERT_TRUE(std::regex_search(construction, match, warned)) << construction;
    const int held = std::stoi(match[1]);
    EXPECT_GT(held, 400);
    EXPECT_LT(held, Instants);
    const std::string warning = HO::HDFFullFileWarning(HDF4Name(), held, HDF4Name() + "5");
    EXPECT_THAT(ReadFile(ModuleEnterData::MessageLogName()), HasSubstr(warning));

    HO::HDFOutputObject* holder = nullptr;
    HO::AssociateHDFObj(H().HDF4ID, holder);
    for (int n = 1; n <= Instants; ++n) {
        WriteInstant(static_cast<float>(n - 1) * 100.0f / 3600.0f, n == Instants);
        // Closed before the first instant it cannot hold, not earlier.
        ASSERT_EQ(holder->Instants.Over, n > held) << n;
    }
    Finish();
    // Given once: the file that takes its last instant says no more.
    EXPECT_EQ(Occurrences(Output().Out(), warning), 1);
    EXPECT_EQ(Occurrences(ReadFile(ModuleEnterData::MessageLogName()), warning), 1);
    EXPECT_EQ(holder->Instants.Last, held);
    const HO::HDFFileUse counted = holder->Use;
    HO::HDFCloseFile(holder);

    // The file was closed within the library's limits (no search for free
    // reference numbers), and holds exactly the instants up to the one named.
    hdf4::File file(HDF4Name());
    EXPECT_EQ(file.ReferenceCount(), counted.References);
    EXPECT_LE(counted.References, HO::MaxFileReferences);
    EXPECT_LE(counted.DataSets, HO::MaxFileDataSets);
    for (const char* group : {"Instant", "WaterLevel", "Error"})
        EXPECT_EQ(file.DataSetsOf(*file.FindGroup(group)).size(), static_cast<std::size_t>(held)) << group;
    // The end's fields had their room kept.
    EXPECT_EQ(file.DataSetsOf(*file.FindGroup("Volume Created")).size(), 1u);
    // hdp reads it, to its last instant.
    const std::string last = "Instante_" + std::to_string(held);
    EXPECT_THAT(CommandOutput("hdp dumpsds -h -n " + last + " " + HDF4Name() + " 2>&1"),
                HasSubstr("Variable Name = " + last));

    // The HDF5 file holds every instant, the final-only fields after them.
    const std::string names = CommandOutput("h5dump -n " + HDF5Name() + " 2>&1");
    EXPECT_EQ(Occurrences(names, "/Time/Time_"), Instants);
    EXPECT_THAT(names, HasSubstr("/Time/Time_00800"));
    EXPECT_THAT(names, HasSubstr("/Results/VolumeCreated/Volume Created"));
}

// The statistics write into the HDF4 file when each day is over and at the
// kill, and exist nowhere else: a run of more instants than the file holds
// keeps their room, so the file that took its last instant early still
// receives every day of the run. 500 hourly instants from midnight: the
// days end at instants 25, 49, ..., 481, the last ones after the file's last
// instant, and the kill writes the 21st day. The room is kept from the start:
// the construction names the last instant the file then holds.
TEST_F(ModuleHydrodynamicHDF4FileUse, StatisticsReachAFileFullOfInstants) {
    constexpr int Instants = 500;
    constexpr int Days = 21;
    WriteFile("statistics.dat", "METHOD_STATISTIC : 1\nGLOBAL_STATISTIC : 1\nDAILY_STATISTIC : 1\n");
    BasinLayout layout = Basin("OUTPUT_TIME : 0 3600\nSTATISTICS : 1\nSTATISTICS_FILE : statistics.dat\n");
    layout.End = ModuleTime::TimePlusSeconds(layout.Begin, 3600.0f * (Instants - 1));
    Build(layout);
    if (HasFatalFailure()) return;
    hdf4Name = Trim(H().ResultFile);
    std::vector<std::string> names;
    for (int n = 0; n < H().NumberOfStatistics; ++n)
        names.push_back(Trim(ModuleStatistic::LocateObjStatistic(H().StatisticIDs[n]).Name));
    ASSERT_EQ(names.size(), 3u);

    HO::HDFOutputObject* holder = nullptr;
    HO::AssociateHDFObj(H().HDF4ID, holder);
    for (int n = 1; n <= Instants; ++n) WriteInstant(static_cast<float>(n - 1), n == Instants);
    ASSERT_TRUE(holder->Instants.Over);
    const int held = holder->Instants.Last;
    EXPECT_LT(held, 24 * (Days - 2) + 1);  // two days end after it
    Finish();
    const std::string warning = HO::HDFFullFileWarning(HDF4Name(), held, HDF4Name() + "5");
    EXPECT_EQ(Occurrences(Output().Out(), warning), 1);
    const HO::HDFFileUse counted = holder->Use;
    HO::HDFCloseFile(holder);

    hdf4::File file(HDF4Name());
    EXPECT_EQ(file.ReferenceCount(), counted.References);
    EXPECT_LE(counted.References, HO::MaxFileReferences);
    EXPECT_EQ(file.DataSetsOf(*file.FindGroup("Instant")).size(), static_cast<std::size_t>(held));
    // Each of the three statistics over the run, and each over every day.
    for (const char* group : {"Minimum", "Maximum", "Average", "StandardDeviation"})
        EXPECT_EQ(file.DataSetsOf(*file.FindGroup(group)).size(), 3u) << group;
    for (const char* group : {"DailyMinimum", "DailyMaximum", "DailyAverage", "DailyStandardDeviation"}) {
        std::set<std::string> written;
        for (const auto& d : file.DataSetsOf(*file.FindGroup(group))) written.insert(d.Name);
        std::set<std::string> expected;
        for (const std::string& name : names)
            for (int day = 1; day <= Days; ++day) expected.insert(name + "_" + std::to_string(day));
        EXPECT_EQ(written, expected) << group;
    }
    // The day that ended after the last instant holds the run's values.
    const std::string day = names[0] + "_" + std::to_string(Days - 1);
    for (const auto& d : file.DataSetsOf(*file.FindGroup("DailyAverage"))) {
        if (d.Name == day) {
            EXPECT_TRUE(std::any_of(d.Values.begin(), d.Values.end(), [](float v) { return std::fabs(v) < 1e15f; }));
        }
    }
    EXPECT_THAT(CommandOutput("hdp dumpsds -h -n \"" + day + "\" " + HDF4Name() + " 2>&1"),
                HasSubstr("Variable Name = " + day));
}

}  // namespace
