// The turbulence instance's output set-up: output instants with the tide at
// each, the time series, the HDF result file and the mixed-layer statistics.
#include "turbulence/TurbulenceFixture.h"

#include "hdf/HDFOutputTestReader.h"
#include "hdf/Statistic.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace tidra::test {
inline namespace TIDRA_FILE_ID {

using ::testing::HasSubstr;
using ModuleTurbulenceOutput = TurbulenceTest;
namespace TP = ModuleTidePreview;

// An empty list leaves TURB_HDF out of "nomfich.dat", so the result file's name has to be built
// from ROOT: "run_" becomes "run_03060212.tut".
TEST_F(ModuleTurbulenceOutput, ResultFileNamedFromTheRootHoldsTheGrid) {
    // No output instants: no tide arrays and no preview even with OUTPUT_TIDE.
    Build(ConstantModels + "OUTPUT_TIDE : 1\n", "");
    EXPECT_FALSE(Turb->OutputON);
    EXPECT_FALSE(Turb->OutputTideRange.Allocated());
    EXPECT_TRUE(TP::fake::Calls().empty());
    EXPECT_EQ(TrimRight(Turb->HDFFile), "run_03060212.tut");
    // Construction borrows the bathymetry; a count of 0 shows that it gave every view back.
    EXPECT_EQ(Basin().Bathymetry->Header.Readers, 0);
    EXPECT_EQ(Kill(), 0);
    // The file is read only after Kill has ended the instance that writes it. 2>&1 puts the tool's
    // own messages into the listing, and "rror" matches both "Error" and "error".
    const std::string listing = CommandOutput("hdp dumpsds -h run_03060212.tut 2>&1");
    EXPECT_EQ(listing.find("rror"), std::string::npos) << listing;
    // The depths of the basin's 14 water columns, read straight from the file.
    hdf4::File file("run_03060212.tut");
    // Without this flag a file with no "Bathymetry" data set would pass, as the loop would skip
    // every entry and check nothing.
    bool found = false;
    for (int n = 0; n < file.DataSetCount(); ++n) {
        const hdf4::DataSet d = file.DataSetAt(n);
        if (d.Name != "Bathymetry") continue;
        found = true;
        EXPECT_EQ(d.Dims, (std::vector<int>{5, 5}));
        // Of the 5 x 5 = 25 values, 14 are positive depths; the other 11 must be zero or negative.
        EXPECT_EQ(std::count_if(d.Values.begin(), d.Values.end(), [](float v) { return v > 0.0f; }), 14);
        EXPECT_EQ(std::count(d.Values.begin(), d.Values.end(), 0.5f), 1);
    }
    EXPECT_TRUE(found);
}

TEST_F(ModuleTurbulenceOutput, TideAtEachOutputInstant) {
    // Range and time differ at each instant, so a shifted or swapped index shows: instant 1 gets
    // 2.0 and 600 s, instant 5 gets 6.0 and 3000 s.
    TP::fake::Fill() = [](int k, const ModuleTime::DateTime&, float& level, float& range, float& since) {
        level = 0.0f;
        range = 1.0f + static_cast<float>(k);
        since = 600.0f * static_cast<float>(k);
    };
    Build(ConstantModels + "OUTPUT_TIME : 0 21600\nOUTPUT_TIDE : 1\n");
    ASSERT_TRUE(Turb->OutputON);
    EXPECT_EQ(Turb->NumberOfOutputs, 5);  // every 6 h of the day, both ends
    EXPECT_EQ(Turb->NextOutput, 1);
    for (int n = 1; n <= 5; ++n) {
        EXPECT_EQ(Turb->OutputTideRange(n), 1.0f + static_cast<float>(n));
        EXPECT_EQ(Turb->OutputTideTime(n), 600.0f * static_cast<float>(n));
    }
    // The order matters: both releases follow the single Get and come before the kill.
    EXPECT_EQ(TP::fake::CallNames(), (std::vector<std::string>{"ConstructTidePreview", "GetTidePreview",
                                                                "UngetTidePreview", "UngetTidePreview",
                                                                "KillTidePreview"}));
    EXPECT_EQ(TP::fake::Calls()[0].Instants.size(), 5u);
    // The preview lives only during construction. The tide values checked above were read after
    // its kill, so they are held in the instance's own arrays.
    EXPECT_EQ(Turb->ObjTidePreview, nullptr);
    EXPECT_EQ(Kill(), 0);

    // Without OUTPUT_TIDE both arrays hold zeros.
    TP::fake::Reset();
    // The second instance is built on the same basin, and the reset above makes the call list
    // cover this build alone.
    Build(ConstantModels + "OUTPUT_TIME : 0 21600\n");
    for (int n = 1; n <= 5; ++n) EXPECT_EQ(Turb->OutputTideRange(n) + Turb->OutputTideTime(n), 0.0f);
    EXPECT_TRUE(TP::fake::Calls().empty());
}

TEST_F(ModuleTurbulenceOutput, EachFailingPreviewCallIsReported) {
    struct Case {
        std::string Operation;
        int Nth;  // which call of it fails
        std::string Message;
        // (A failing release or kill would leave the fake's preview behind.)
    };
    for (const Case& c : {Case{"ConstructTidePreview", 1, "Construct_OutPutTime - Turbulence - ERR04"},
                          Case{"GetTidePreview", 1, "Construct_OutPutTime - Turbulence - ERR05"}}) {
        SCOPED_TRACE(c.Operation);
        // Each case starts from a reset fake, so that only its own operation is set to fail.
        TP::fake::Reset();
        TP::fake::FailWith()[c.Operation] = 1;
        // Files and Construct are called separately because Build expects status 0 and
        // dereferences Turb, which is null after a failure.
        Files(ConstantModels + "OUTPUT_TIME : 0 21600\nOUTPUT_TIDE : 1\n");
        EXPECT_FATAL_REPORT(Construct(), c.Message);
        // A failed construction must leave the handle null; otherwise TearDown would try to kill a
        // half-built instance.
        EXPECT_EQ(Turb, nullptr);
    }
}

TEST_F(ModuleTurbulenceOutput, TimeSeriesColumns) {
    struct Case {
        std::string Data;
        std::vector<std::string> Columns;
    };
    const std::string location = "<BeginTimeSerie>\nLOCALIZATION_I : 3\nLOCALIZATION_J : 2\nLOCALIZATION_K : 4\n"
                                 "<EndTimeSerie>\n";
    // The order of the names is part of the check: mixed-layer columns follow the four common
    // ones, and the closure's five come last, which makes 4, 6 and 10 columns.
    const std::vector<Case> cases{
        {ConstantModels, {"Visc", "Diff", "NN", "SS"}},
        {ConstantModels + "MLD : 1\nMLD_BOTTOM : 1\n", {"Visc", "Diff", "NN", "SS", "surf mld", "bottom mld"}},
        {"MODTURB : turbulence_equation\nMODVISH : constant\nVISCOSITY_H : 5\nMLD : 1\n",
         {"Visc", "Diff", "NN", "SS", "surf mld", "TKE", "eps", "L", "P", "B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Data);
        Build(c.Data + "TIME_SERIE : 1\n" + location);
        ASSERT_NE(Turb->ObjTimeSerie, nullptr);
        EXPECT_EQ(Turb->ObjTimeSerie->NumberOfProperties, static_cast<int>(c.Columns.size()));
        // The name is copied before Kill, because the time series belongs to the instance.
        const std::string file = TrimRight(Turb->ObjTimeSerie->OutputSeries(1).FileName);
        EXPECT_EQ(Basin().Map->Header.Readers, 0);
        EXPECT_EQ(Kill(), 0);
        std::string header;
        for (const std::string& line : ReadLines(file))
            if (line.find("Visc") != std::string::npos) header = line;
        std::istringstream words(header);
        std::vector<std::string> columns;
        for (std::string word; words >> word;) columns.push_back(word);
        // This guards the erase below, which needs at least seven words; the first case has 7 + 4
        // = 11.
        ASSERT_GT(columns.size(), 7u) << header;
        columns.erase(columns.begin(), columns.begin() + 7);  // Seconds and the date
        std::vector<std::string> expected;
        for (std::string column : c.Columns) {
            // The header is split at blanks, so a name must be one word in the file: "surf mld" is
            // expected as "surf_mld".
            std::replace(column.begin(), column.end(), ' ', '_');
            expected.push_back(column);
        }
        EXPECT_EQ(columns, expected);
    }
}

TEST_F(ModuleTurbulenceOutput, MixedLayerStatistics) {
    WriteFile("mld.dat", "");
    struct Case {
        std::string Data;
        std::vector<std::string> Names;
    };
    // (MLD off first: the used-keyword log only grows.)
    for (const Case& c : {Case{"STATISTICS_MLD : 1\n", {}}, Case{"MLD : 1\n", {}},
                          Case{"MLD : 1\nMLD_METHOD : 2\nSTATISTICS_MLD : 1\n", {"MLD_Surf"}},
                          Case{"MLD : 1\nMLD_METHOD : 3\nSTATISTICS_MLD : 1\n", {"MLD_Surf", "MaxBruntVaisalla"}}}) {
        SCOPED_TRACE(c.Data);
        Build(ConstantModels + c.Data + "STATISTICS_MLD_FILE : mld.dat\n");
        std::vector<std::string> names;
        // An id that is not positive means that no statistic was built. Method 2 gives one name,
        // method 3 adds the maximum-buoyancy one.
        for (int id : {Turb->ObjStatisticMLD, Turb->ObjStatisticMaxBV})
            if (id > 0) names.push_back(TrimRight(ModuleStatistic::LocateObjStatistic(id).Name));
        EXPECT_EQ(names, c.Names);
        bool looked = false;
        const std::vector<std::string> used = UsedKeywords();
        for (const std::string& line : used) looked = looked || line.find("STATISTICS_MLD") != std::string::npos;
        // The keyword is looked up only with MLD on. The first case sets STATISTICS_MLD but not
        // MLD, so its log must not name it.
        EXPECT_EQ(looked, c.Data.starts_with("MLD"));
        EXPECT_EQ(Kill(), 0);
    }
    // Here the statistics are asked for without STATISTICS_MLD_FILE, which has to end construction
    // with ERR03.
    Files(ConstantModels + "MLD : 1\nSTATISTICS_MLD : 1\n");
    EXPECT_FATAL_REPORT(Construct(), "ConstructMLDStatistics - Turbulence - ERR03");
    EXPECT_EQ(Turb, nullptr);
}

}  // namespace
}  // namespace tidra::test
