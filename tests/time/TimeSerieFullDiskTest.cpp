// Series files the system refuses (a full disk, a file-size limit): the stop
// names the file and the system's reason, and each file keeps the whole rows
// it was given before.
#include "TimeSerieTestSupport.h"

#include "foundation/Arrays.h"
#include "platform/FileUnits.h"
#include "support/FullDisk.h"

#include <filesystem>
#include <functional>
#include <ostream>
#include <vector>

namespace tidra::test {
inline namespace TIDRA_FILE_ID {

using namespace ModuleTimeSerie;
namespace fs = std::filesystem;

// Two series of one column, a row a minute over a day, in res/12_5_10.srh and
// res/1_1_1.srh (the first two bytes longer: its location has two more digits).
class ModuleTimeSerieFullDisk : public TimeSerieTest {
protected:
    void SetUp() override {
        TimeSerieTest::SetUp();
        WriteFile("nomfich.dat", "ROOT_SRT                : res\\\n");
    }

    void Start() {
        fs::create_directories("res");
        MakeClock(0, 86400, 60);
        WriteFile("Hydro.dat", Block(12, 5, 10) + Block(1, 1, 1) + "DT_OUTPUT_TIME : 60\n");
        StartTimeSerie(Serie, Clock, "Hydro.dat", names, "srh");
        ASSERT_NE(Serie, nullptr);
    }

    // The instants of minutes from..to (each its minute as the value).
    void Rows(int from, int to) {
        for (int minute = from; minute <= to; ++minute) {
            SetNow(60.0f * minute);
            field.Fill(static_cast<float>(minute));
            WriteTimeSerie(Serie, field);
        }
    }

    static std::string Failure(const std::string& file, const std::string& reason) {
        return "Cannot write " + (fs::current_path() / "res" / file).string() + ": " + reason +
               ". The file holds the lines written before.";
    }

    std::vector<std::string> names{"Level"};
    Array3D<float> field{1, 20, 1, 10, 1, 12};
};

// A disk that fills up while the run computes: the flush, or the end of the
// run, names the first file and the system's reason, every file is finished,
// and each one ends with the rows it held before, whole (the bytes of a row
// that the disk took in part are taken back).
struct FullDiskCase {
    const char* Name;
    std::function<void(TimeSerieHandle&)> End;
    friend void PrintTo(const FullDiskCase& c, std::ostream* os) { *os << c.Name; }
};

class ModuleTimeSerieFullDiskEnd : public ModuleTimeSerieFullDisk,
                                   public ::testing::WithParamInterface<FullDiskCase> {};

TEST_P(ModuleTimeSerieFullDiskEnd, NamesTheReasonAndKeepsTheRowsBefore) {
    SmallDisk disk(fs::current_path() / "res", 1 << 20);
    if (!disk.Mounted()) GTEST_SKIP() << "a full disk needs root to mount a small file system";
    Start();
    Rows(0, 9);
    FlushTimeSerieFiles();
    const std::string first = ReadFile("res/12_5_10.srh"), second = ReadFile("res/1_1_1.srh");
    ASSERT_EQ(SplitLines(first).size(), 18u);
    EXPECT_EQ(SplitLines(first).back(), "       540.00 2002   1   1   0   9   0.0000   0.900000000000E+001");

    disk.Fill();
    Rows(10, 109);  // more than the page each file may still have room in
    EXPECT_STOP(GetParam().End(Serie), Failure("12_5_10.srh", "No space left on device"));
    FinishTimeSerieFilesQuietly();
    EXPECT_FALSE(platform::IsFileOpen("res/12_5_10.srh"));
    EXPECT_FALSE(platform::IsFileOpen("res/1_1_1.srh"));
    EXPECT_EQ(ReadFile("res/12_5_10.srh"), first);
    EXPECT_EQ(ReadFile("res/1_1_1.srh"), second);
}

INSTANTIATE_TEST_SUITE_P(Ends, ModuleTimeSerieFullDiskEnd,
                         ::testing::Values(FullDiskCase{"Flush", [](TimeSerieHandle&) { FlushTimeSerieFiles(); }},
                                           FullDiskCase{"Kill", [](TimeSerieHandle& s) { KillTimeSerie(s); }}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A file-size limit: a flush with nothing new asks nothing of the system, one
// with new rows names "File too large" and the file keeps its rows.
TEST_F(ModuleTimeSerieFullDisk, AFileSizeLimitNamesTheReason) {
    Start();
    Rows(0, 9);
    FlushTimeSerieFiles();
    const std::string first = ReadFile("res/12_5_10.srh");
    {
        FileSizeLimit limit(fs::file_size("res/12_5_10.srh"));
        FlushTimeSerieFiles();
        Rows(10, 12);
        EXPECT_STOP(FlushTimeSerieFiles(), Failure("12_5_10.srh", "File too large"));
        FinishTimeSerieFilesQuietly();
    }
    EXPECT_EQ(ReadFile("res/12_5_10.srh"), first);
}

// Finishing the files after a stop: a file that refuses its last rows keeps
// those it had, and the next file is finished all the same, every row and its
// means in it.
TEST_F(ModuleTimeSerieFullDisk, FinishingGoesOnPastAFileThatRefusesItsRows) {
    Start();
    Rows(0, 9);
    FlushTimeSerieFiles();
    const std::string first = ReadFile("res/12_5_10.srh");
    const auto second = fs::file_size("res/1_1_1.srh");
    ASSERT_EQ(fs::file_size("res/12_5_10.srh"), second + 2);
    Rows(10, 14);
    // Room for the second file's five rows and its end (the block's lines and
    // the means), two bytes short of the first one's.
    const auto line = 45u + 21u * names.size();
    const auto whole = second + 5 * line + 33 + line + 14;
    {
        FileSizeLimit limit(whole);
        FinishTimeSerieFilesQuietly();
    }
    EXPECT_EQ(ReadFile("res/12_5_10.srh"), first);
    EXPECT_EQ(fs::file_size("res/1_1_1.srh"), whole);
    const std::vector<std::string> lines = ReadLines("res/1_1_1.srh");
    ASSERT_EQ(lines.size(), 8u + 15u + 6u);
    EXPECT_EQ(lines[22], "       840.00 2002   1   1   0  14   0.0000   0.140000000000E+002");
    EXPECT_EQ(lines.back(), "<EndResidual>");
    EXPECT_FALSE(platform::IsFileOpen("res/12_5_10.srh"));
}

}  // namespace TIDRA_FILE_ID
}  // namespace tidra::test
