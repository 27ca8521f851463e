// A water-quality instance built from a small data file written by the test,
// and one or more cells to step it over.
#pragma once

#include "surface/WaterQuality.h"

#include "foundation/EnterDataReader.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace tidra::test {

namespace WQ = ModuleWaterQuality;
namespace ED = ModuleEnterData;

// "KEY : 1" lines for the words of a list ("NITROGEN PHYTO EXPLICIT").
inline std::string SwitchLines(std::string_view words) {
    std::istringstream in{std::string(words)};
    std::string word, text;
    while (in >> word) text += word + " : 1\n";
    return text;
}

// The cells of a step: inputs of every cell and the mass array (variables
// 1..n, cells 1..cells).
struct Cells {
    Cells(int n, int cells = 1)
        : Salinity(1, cells), Temperature(1, cells), Radiation(1, cells), Extinction(1, cells), Thickness(1, cells),
          Mass(1, n, 1, cells) {
        Salinity.Fill(35.0f);
        Temperature.Fill(22.0f);
        Radiation.Fill(150.0f);
        Extinction.Fill(0.4f);
        Thickness.Fill(2.0f);
        Mass.Fill(0.0f);
    }
    void Run(WQ::WaterQualityHandle h, int* STAT = nullptr, int lb = 1, int ub = -1,
             const Array1DView<const int>* open = nullptr) {
        if (ub < 0) ub = Mass.UBound(2);
        WQ::WaterQuality(h, Salinity, Temperature, Radiation, Extinction, Thickness, Mass, lb, ub, open, nullptr,
                         STAT);
    }
    Array1D<float> Salinity, Temperature, Radiation, Extinction, Thickness;
    Array2D<float> Mass;
};

class WaterQualityTest : public TempDirTest {
protected:
    void TearDown() override {
        int stat = -1;
        while (Wq) WQ::Kill_WaterQuality(Wq, &stat);
        TempDirTest::TearDown();
    }

    // Builds the model from the text as a whole data file.
    WQ::WaterQualityHandle Start(const std::string& text) {
        WriteFile("wq.dat", text);
        ED::EnterDataHandle file = nullptr;
        int stat = -1;
        ED::ConstructEnterData("wq.dat", file, nullptr, 1, &stat);
        EXPECT_EQ(stat, SUCCESS_);
        ScopeExit close([&] { ED::KillEnterData(file, &stat); });
        WQ::StartWaterQuality(Wq, Wq, file, std::nullopt, &stat);
        EXPECT_EQ(stat, SUCCESS_);
        EXPECT_EQ(file->Header.Users, 1);  // the model let go of the file
        return Wq;
    }

    // The store of the sinks-and-sources interface over cells 1..cells.
    void Store(int cells = 1) {
        int stat = -1;
        WQ::Construct_WQRateFlux(Wq, 1, cells, stat);
        EXPECT_EQ(stat, SUCCESS_);
    }

    int N() const { return Wq->PropUB; }
    const WQ::WQPropertyIndex& X() const { return Wq->PropertyIndex; }
    const WQ::WQData& K() const { return Wq->Data; }

    WQ::WaterQualityHandle Wq = nullptr;
};

}  // namespace tidra::test
