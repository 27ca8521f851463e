// Fifty steps of the benchmark's basin, every momentum term on and the east
// side open with Flather's radiation, end in exactly the bits recorded here:
// a hash of the level, the velocities and the fluxes. A faster loop or a
// change in the number of threads must not move a single bit.
#include "StepBenchBasin.h"

#include "foundation/Parallel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <tuple>

inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;

struct BitsCase {
    const char* Name;
    int Discretization;
    const char* Options;
    std::uint64_t Hash;
    int Radiation = 1;  // 0: the level imposed on the open sides
    // The south side open too, meeting the east one at a corner.
    bool OpenSouth = false;
};

// FNV-1a over the bytes of the arrays, in storage order.
class Fnv {
public:
    template <class T, int Rank>
    void Add(const BoundedArray<T, Rank>& a) {
        const auto* p = reinterpret_cast<const unsigned char*>(a.Data());
        for (std::size_t n = 0; n < a.Size() * sizeof(T); ++n) value_ = (value_ ^ p[n]) * 0x100000001b3ULL;
    }
    std::uint64_t Value() const { return value_; }

private:
    std::uint64_t value_ = 0xcbf29ce484222325ULL;
};

std::string Hex(std::uint64_t v) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(v));
    return text;
}

class ModuleHydrodynamicStepBits : public HydrodynamicBasinTest,
                                   public ::testing::WithParamInterface<std::tuple<BitsCase, int>> {
protected:
    void TearDown() override {
        HydrodynamicBasinTest::TearDown();
        SetThreadCount(0);
    }

    // The benchmark's set-up on 34 rows by 27 columns of 6 layers (land
    // ringed but for the east side, which is open, and the south side when
    // the case says so), with a density that varies in all three directions
    // and a Coriolis frequency.
    std::uint64_t FiftySteps(const BitsCase& c) {
        BasinLayout layout = StepBenchLayout(0, 6, c.Discretization);
        layout.Rows = 34;
        layout.Columns = 27;
        for (int i = 1; i <= layout.Rows; ++i)
            for (int j = 1; j <= layout.Columns; ++j) {
                const bool land = (i == 1 && !c.OpenSouth) || i == layout.Rows || j == 1;
                layout.Depths.push_back(land ? -99.0f : 20.0f - 0.25f * static_cast<float>(i % 7));
            }
        layout.Options += "RADIATION : " + std::to_string(c.Radiation) +
                          "\nCORIOLIS : 1\nVOLUMEVARIATION : 1\nHORIZONTALADVECTION : 1\n"
                          "HORIZONTALDIFFUSION : 1\nBAROCLINIC : 1\n";
        layout.Options += c.Options;
        try {
            Build(layout);
            model.Grid->CoriolisFrequency.Fill(1.0e-4f);
            PrepareStepBench(*this);
        } catch (const StopError& e) {
            ADD_FAILURE() << e.Text() << " / " << e.Reported();
            return 0;
        }
        ModuleHydrodynamic::HydrodynamicObject& h = H();
        const Size3D& s = h.Size;
        Array3D<float> density(Bounds<3>{{s.ILB, s.JLB, s.KLB}, {s.IUB, s.JUB, s.KUB}}, 1025.0f);
        for (int k = s.KLB; k <= s.KUB; ++k)
            for (int j = s.JLB; j <= s.JUB; ++j)
                for (int i = s.ILB; i <= s.IUB; ++i)
                    density(i, j, k) = 1024.0f + 0.02f * static_cast<float>(j) + 0.01f * static_cast<float>(i % 5) +
                                       0.05f * static_cast<float>(s.KUB - k);
        for (int step = 0; step < 50; ++step) {
            int stat = -1;
            try {
                stat = StepBenchStep(*this, density);
            } catch (const StopError& e) {
                ADD_FAILURE() << e.Text() << " / " << e.Reported();
                return 0;
            }
            if (stat != SUCCESS_) {
                ADD_FAILURE() << "step " << step << " failed";
                return 0;
            }
        }
        float fastest = 0.0f;
        for (float u : h.VelocityU) fastest = std::max(fastest, std::abs(u));
        EXPECT_TRUE(std::isfinite(fastest));
        EXPECT_GT(fastest, 0.0f);
        Fnv hash;
        hash.Add(h.WaterLevel);
        hash.Add(h.VelocityU);
        hash.Add(h.VelocityV);
        hash.Add(h.VelocityW);
        hash.Add(h.WaterFluxX);
        hash.Add(h.WaterFluxY);
        hash.Add(h.WaterFluxZ);
        return hash.Value();
    }
};

TEST_P(ModuleHydrodynamicStepBits, FiftyStepsKeepTheirBits) {
    const auto& [c, threads] = GetParam();
    SetThreadCount(threads);
    EXPECT_EQ(Hex(FiftySteps(c)), Hex(c.Hash));
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, ModuleHydrodynamicStepBits,
    ::testing::Combine(
        ::testing::Values(BitsCase{"LeendertseUpwindImplicit", 2, "IMPLICIT_HORADVECTION : 1\n", 0x3db61545d3b5c187},
                          BitsCase{"AbbottUpwind", 1, "", 0x86f14bb80ca30e1b},
                          BitsCase{"LeendertseQuickBiharmonic", 2,
                                   "UPSTREAM : Quick\nBIHARMONIC : 1\nCORIOLISBOUNDARY : 1\n", 0x6cb6f8f0faa9ec60},
                          BitsCase{"AbbottQuickConservative", 1,
                                   "UPSTREAM : Quick\nCONSERVATIVE_HOR_DIF : 1\nCORIOLISBOUNDARY : 1\n",
                                   0x7bc826c1ffb9cabd},
                          BitsCase{"LeendertseImposedLevelTwoSides", 2, "", 0x6cc8357327b28ac7, 0, true}),
        ::testing::Values(1, 2, 3, 8)),
    [](const ::testing::TestParamInfo<std::tuple<BitsCase, int>>& p) {
        return std::string(std::get<0>(p.param).Name) + "On" + std::to_string(std::get<1>(p.param));
    });

}  // namespace
