// A run recorded into a hydrodynamic file and a second run that plays the
// recording back in place of the hydrodynamics, both run by the model program.
#include "ModelProgramFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tidra::test {
inline namespace TIDRA_FILE_ID {

// The blocks of a hydrodynamic file, each element a record of its own: the
// levels (4-byte reals), then the X and Y fluxes and the discharges (8-byte
// reals), then the two compute-face masks (4-byte integers).
struct Block {
    std::vector<float> Levels;
    std::vector<double> Flows;
    std::vector<std::int32_t> Faces;
};

std::vector<Block> BlocksOf(const fs::path& path) {
    const std::string bytes = ReadFile(path);
    std::vector<std::string> records;
    std::size_t at = 0;
    while (at + 8 <= bytes.size()) {
        std::int32_t length = 0;
        std::memcpy(&length, bytes.data() + at, 4);
        if (length < 0 || at + 8 + static_cast<std::size_t>(length) > bytes.size()) break;
        records.push_back(bytes.substr(at + 4, static_cast<std::size_t>(length)));
        at += 8 + static_cast<std::size_t>(length);
    }
    EXPECT_EQ(at, bytes.size()) << path;
    auto integer = [](const std::string& r) {
        std::int32_t v = 0;
        if (r.size() == 4) std::memcpy(&v, r.data(), 4);
        return v;
    };
    std::vector<Block> blocks;
    // A block begins with the mark 456 and its time (six 4-byte reals).
    std::size_t r = 0;
    while (r + 1 < records.size() && !(integer(records[r]) == 456 && records[r + 1].size() == 24)) ++r;
    while (r + 1 < records.size() && integer(records[r]) == 456) {
        Block& b = blocks.emplace_back();
        for (r += 2; r < records.size() && records[r].size() == 4 && b.Flows.empty() && b.Faces.empty(); ++r) {
            float v = 0.0f;
            std::memcpy(&v, records[r].data(), 4);
            b.Levels.push_back(v);
        }
        for (; r < records.size() && records[r].size() == 8; ++r) {
            double v = 0.0;
            std::memcpy(&v, records[r].data(), 8);
            b.Flows.push_back(v);
        }
        for (; r < records.size() && integer(records[r]) != 654; ++r) b.Faces.push_back(integer(records[r]));
        ++r;
    }
    return blocks;
}

// Parameter: the hydrodynamic option of the scheme. The test's name, and with
// it the folder of its study, is kept short: the paths in the file-name list
// must fit their 128 characters.
class ModelProgramHydrodynamicFile : public TempDirTest, public ::testing::WithParamInterface<const char*> {
protected:
    // Run n's file-name list names its hydrodynamic-file data file, with the text given.
    static void HydrodynamicFile(const Simulation& s, int n, const std::string& options) {
        const std::string file = "HydrodynamicFile_" + std::to_string(n) + ".dat";
        WriteFile(s.Data(file), options);
        const fs::path list = s.Data("Nomfich_" + std::to_string(n) + ".dat");
        WriteFile(list, ReadFile(list) + CutPad("IN_HYDRO_FILE", 24) + ": ..\\data\\" + file + "\n");
    }
};

// The recording integrates the fluxes in time over DT_HYDROFILE (600 s) of a
// 60 s clock step, which the solved equations take in two half steps of 30 s.
// Each block holds the means of the run's own fluxes over the 20 half steps
// since the block before (the same run recorded at every half step without
// the integration), the faces open in any of them and the level of the last.
// Played back in steps of 600 s, the file's fluxes carry exactly the change
// of volume between its levels: the velocity across the free surface that
// continuity leaves ("Error") moves less than 1e-6 of the water column in a
// step, at every instant and in every water cell. A period cut one half step
// off would leave the volume that half step moved. With the Abbott scheme each
// half step sweeps one direction and its level takes the other direction's
// flux from the sweep before, on the faces of that sweep: taken on the faces
// of the level since then, 20 half steps would leave some 3e-6 of the column.
TEST_P(ModelProgramHydrodynamicFile, IntegratedPlaybackKeepsVolume) {
    Simulation bay(Dir() / "Bay", OpenBasin(6, 8), TideGauge(3, 8, 0.5f));
    constexpr float FileDT = 600.0f;
    constexpr int HalfSteps = 20;
    const std::string scheme = GetParam();
    for (const auto& [n, options] :
         {std::pair{1, "DT_HYDROFILE : 600\nTIME_INTEGRATION : 1\n"}, std::pair{3, "DT_HYDROFILE : 30\n"}}) {
        bay.WriteRun({.Number = n, .End = "2000 1 1 2 0 0", .Hydrodynamic = "TIDE : 1\nRECORDING : 1\n" + scheme});
        HydrodynamicFile(bay, n, "OUTPUT : 1\nOUT_FIELD : ../res/Recorded_" + std::to_string(n) + ".hyd\n" + options);
        const ProgramRun recorded = RunModel(bay, n);
        ASSERT_EQ(recorded.ExitCode, 0) << recorded.Console;
    }
    const std::vector<Block> integrated = BlocksOf(bay.Res("Recorded_1.hyd"));
    const std::vector<Block> steps = BlocksOf(bay.Res("Recorded_3.hyd"));
    ASSERT_EQ(integrated.size(), 12u);
    ASSERT_EQ(steps.size(), 12u * HalfSteps);
    for (std::size_t b = 0; b < integrated.size(); ++b) {
        const Block& block = integrated[b];
        const Block& last = steps[(b + 1) * HalfSteps - 1];
        ASSERT_EQ(block.Flows.size(), last.Flows.size());
        ASSERT_EQ(block.Faces.size(), last.Faces.size());
        EXPECT_EQ(block.Levels, last.Levels) << "block " << b + 1;
        for (std::size_t e = 0; e < block.Flows.size(); ++e) {
            double mean = 0.0;
            for (int s = 0; s < HalfSteps; ++s) mean += steps[b * HalfSteps + s].Flows[e];
            mean /= HalfSteps;
            ASSERT_NEAR(block.Flows[e], mean, 1e-12 * std::max(1.0, std::fabs(mean))) << "block " << b + 1;
        }
        for (std::size_t e = 0; e < block.Faces.size(); ++e) {
            int open = 0;
            for (int s = 0; s < HalfSteps; ++s) open = std::max(open, steps[b * HalfSteps + s].Faces[e]);
            ASSERT_EQ(block.Faces[e], open) << "block " << b + 1;
        }
    }

    const RunOptions playback{.Number = 2,
                              .End = "2000 1 1 2 0 0",
                              .DT = 600,
                              .Hydrodynamic = "TIDE : 1\nEVOLUTION : Read_File\n"};
    bay.WriteRun(playback);
    WriteFile(bay.Data("Model_2.dat"), ReadFile(bay.Data("Model_2.dat")) + "SPLITTING : No_Splitting\n");
    HydrodynamicFile(bay, 2, "INPUT : 1\nIN_FIELD : ../res/Recorded_1.hyd\nIN_FILE_TYPE : BeginEnd_type\n");
    const ProgramRun played = RunModel(bay, 2);
    ASSERT_EQ(played.ExitCode, 0) << played.Console;

    Results5 results(bay.Results5(2));
    ASSERT_TRUE(results.Open());
    const Field bathymetry = results.Read("/Grid/Bathymetry");
    const int instants = results.Count("/Results/Error");
    ASSERT_EQ(instants, 13);
    float moved = 0.0f;
    for (int n = 1; n <= instants; ++n) {
        const Field error = results.Instant("/Results/Error", "Error", n);
        const Field level = results.Instant("/Results/Waterlevel", "Waterlevel", n);
        ASSERT_EQ(error.Values.size(), bathymetry.Values.size());
        ASSERT_EQ(level.Values.size(), bathymetry.Values.size());
        for (std::size_t c = 0; c < bathymetry.Values.size(); ++c) {
            if (!(bathymetry.Values[c] > 0.0f)) continue;  // land
            const float column = bathymetry.Values[c] + level.Values[c];
            ASSERT_LT(std::fabs(error.Values[c]) * FileDT / column, 1e-6f) << "instant " << n << ", cell " << c;
        }
        if (n > 1) {
            const Field before = results.Instant("/Results/Waterlevel", "Waterlevel", n - 1);
            for (std::size_t c = 0; c < level.Values.size(); ++c)
                if (bathymetry.Values[c] > 0.0f) moved = std::max(moved, std::fabs(level.Values[c] - before.Values[c]));
        }
    }
    // The tide moved the water the file carries.
    EXPECT_GT(moved, 0.01f);
}

INSTANTIATE_TEST_SUITE_P(Scheme, ModelProgramHydrodynamicFile,
                         ::testing::Values("DISCRETIZATION : 2\n", "DISCRETIZATION : 1\n"),
                         [](const auto& info) {
                             return std::string(info.param == std::string("DISCRETIZATION : 1\n") ? "Abbott"
                                                                                                   : "Leendertse");
                         });

}  // namespace
}  // namespace tidra::test
