// A sediment-quality instance built from a small data file written by the
// test, and the cells to step it over.
#pragma once

#include "surface/SedimentQuality.h"

#include "foundation/EnterDataReader.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace tidra::test {

namespace SQ = ModuleSedimentQuality;
namespace ED = ModuleEnterData;

// A block of the data file: "<begin_Name>", its lines, "<end_Name>".
inline std::string SQBlock(std::string_view name, std::string_view lines) {
    return "<begin_" + std::string(name) + ">\n" + std::string(lines) + "<end_" + std::string(name) + ">\n";
}

// The nine rate blocks in the order they are looked for, then the three
// microorganism blocks; the rates at the optimum temperature 25.
inline std::string SQRateBlocks() {
    const std::pair<const char*, const char*> rates[] = {
        {"Labil_OM_C_Rate", "2e-11"},      {"RefractOM_C_Rate", "4e-12"},
        {"Heterotrophs_Rate", "2e-13"},    {"Autotrophs_Rate", "1e-13"},
        {"Anaerobic_Rate", "1e-13"},       {"AmmoniaToNitrate_Rate", "6e-12"},
        {"AmmoniaImobilization_Rate", "2e-11"}, {"NitrateToNgas_Rate", "1e-12"},
        {"NitrateImobilization_Rate", "1e-11"}};
    std::string text;
    for (const auto& [name, acoef] : rates)
        text += SQBlock(name, "AE : 0.5\nAcoef : " + std::string(acoef) + "\nTemperature : 25\n");
    return text;
}

inline std::string SQMicroorgBlocks() {
    return SQBlock("Heterotrophs",
                   "CN_RATIO : 8\nPOPULATION_CARBON_RATIO : 2\nCARBON_EFICIENCY : 0.4\nNITROGEN_EFICIENCY : 0.3\n"
                   "MINIMUM_POPULATION : 0.01\n") +
           SQBlock("Autotrophs",
                   "CN_RATIO : 6\nPOPULATION_CARBON_RATIO : 3\nCARBON_EFICIENCY : 0.2\nNITROGEN_EFICIENCY : 0.1\n"
                   "MINIMUM_POPULATION : 0.01\n") +
           SQBlock("Anaerobic",
                   "CN_RATIO : 7\nPOPULATION_CARBON_RATIO : 1.5\nCARBON_EFICIENCY : 0.3\nNITROGEN_EFICIENCY : 0.2\n"
                   "MINIMUM_POPULATION : 0.01\n");
}

// A whole data file: both groups, the method, the time step, every block.
inline std::string SQFile(std::string_view method = "EXPLICIT", std::string_view seconds = "3600") {
    return "CARBON : 1\nNITROGEN : 1\n" + std::string(method) + " : 1\nDTSECONDS : " + std::string(seconds) + "\n" +
           SQRateBlocks() + SQMicroorgBlocks();
}

// Per-cell inputs and the mass array (variables 1..14, cells 1..cells).
struct SQCells {
    explicit SQCells(int cells = 1, int n = 14) : Temperature(1, cells), Water(1, cells), Mass(1, n, 1, cells) {
        Temperature.Fill(20.0f);
        Water.Fill(0.5f);
        Mass.Fill(0.0f);
    }
    void Run(SQ::SedimentQualityHandle h, int* STAT = nullptr, int lb = 1, int ub = -1,
             const Array1DView<const int>* open = nullptr) {
        if (ub < 0) ub = Mass.UBound(2);
        SQ::SedimentQuality(h, Temperature, Mass, Water, lb, ub, open, STAT);
    }
    Array1D<float> Temperature, Water;
    Array2D<float> Mass;
};

class SedimentQualityTest : public TempDirTest {
protected:
    void TearDown() override {
        int stat = -1;
        while (Sq) SQ::Kill_SedimentQuality(Sq, &stat);
        TempDirTest::TearDown();
    }

    // Builds the model from the text as a whole data file.
    SQ::SedimentQualityHandle Start(const std::string& text) {
        WriteFile("sq.dat", text);
        ED::EnterDataHandle file = nullptr;
        int stat = -1;
        ED::ConstructEnterData("sq.dat", file, nullptr, 1, &stat);
        EXPECT_EQ(stat, SUCCESS_);
        ScopeExit close([&] {
            EXPECT_EQ(file->Header.Users, 1);  // the model let go of the file
            EXPECT_FALSE(file->BlockLock);
            ED::KillEnterData(file, &stat);
        });
        SQ::StartSedimentQuality(Sq, Sq, file, &stat);
        EXPECT_EQ(stat, SUCCESS_);
        return Sq;
    }

    // The store of the sinks-and-sources interface over cells 1..cells.
    void Store(int cells = 1) {
        int stat = -1;
        SQ::Construct_SQRateFlux(Sq, 1, cells, stat);
        EXPECT_EQ(stat, SUCCESS_);
    }

    const SQ::SQPropertyIndex& X() const { return Sq->PropertyIndex; }

    SQ::SedimentQualityHandle Sq = nullptr;
};

}  // namespace tidra::test
