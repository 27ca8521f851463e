// The column closure's step and the turbulence step on 1, 2, 3 and 8 threads:
// the same bits on every count, and the bits the loops gave before they ran
// on several threads (recorded), on a basin with land, open boundaries and
// columns of one to four layers.
#include "turbulence/TurbulenceFixture.h"

#include "foundation/Parallel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tidra::test {
inline namespace TIDRA_FILE_ID {

namespace SU = ModuleSurface;

// 10 x 8 columns of 0.5 to 3.5 m under four layers of 1 m (0.5 m: one
// layer), land inside and on the edges; the edge water is open boundary.
BathymetryFile ThreadBasin() {
    std::vector<float> depths;
    for (int i = 1; i <= 10; ++i)
        for (int j = 1; j <= 8; ++j)
            depths.push_back((3 * i + 5 * j) % 7 == 0 ? -99.0f : 0.5f + static_cast<float>((i + 2 * j) % 4));
    return BathymetryFile::Regular(10, 8, depths);
}

// FNV-1a over the bits of the fields' values.
std::uint64_t Hash(std::initializer_list<const Array3D<float>*> fields3, std::initializer_list<const Array2D<float>*> fields2 = {}) {
    std::uint64_t h = 1469598103934665603ull;
    const auto add = [&h](const float* data, std::size_t count) {
        for (std::size_t n = 0; n < count; ++n) {
            std::uint32_t bits = 0;
            std::memcpy(&bits, &data[n], sizeof bits);
            for (int b = 0; b < 4; ++b) {
                h ^= (bits >> (8 * b)) & 0xffu;
                h *= 1099511628211ull;
            }
        }
    };
    for (const Array3D<float>* f : fields3) add(f->Data(), f->Size());
    for (const Array2D<float>* f : fields2) add(f->Data(), f->Size());
    return h;
}

void VariedWind(TurbGOTMBasin& b) {
    Array2D<float>& w = SU::fake::SetWindShearVelocity(b.Surface, 0.0f);
    for (int j = w.LBound(2); j <= w.UBound(2); ++j)
        for (int i = w.LBound(1); i <= w.UBound(1); ++i)
            w(i, j) = 0.01f + 0.002f * static_cast<float>(i) - 0.001f * static_cast<float>(j);
}

const std::vector<int> Threads{1, 2, 3, 8};

class ModuleTurbulenceThreads : public TurbulenceTest {
protected:
    void TearDown() override {
        SetThreadCount(0);
        TurbulenceTest::TearDown();
    }
};

// Three closure steps: NN and SS varied over the basin, a wind varied too;
// last, built on 2 threads and stepped on 8 (more threads than sets of
// column arrays).
TEST_F(ModuleTurbulenceThreads, ClosureStepGivesTheSameBitsOnEveryThreadCount) {
    TurbGOTMBasin::WriteFiles();
    struct Count {
        int Built, Stepped;
    };
    std::vector<std::uint64_t> hashes;
    for (const Count& n : {Count{1, 1}, Count{2, 2}, Count{3, 3}, Count{8, 8}, Count{2, 8}}) {
        SetThreadCount(n.Built);
        TurbGOTMBasin b(ThreadBasin(), FourLayers(), Date(2003, 6, 1, 12));
        VariedWind(b);
        ASSERT_EQ(b.Start(), 0);
        ASSERT_EQ(b.Turb->Columns.size(), static_cast<std::size_t>(n.Built));
        SetThreadCount(n.Stepped);
        const Size3D& s = b.Size();
        Array3D<float> NN(BoundsOf(s), 0.0f), SS(BoundsOf(s), 0.0f), unused;
        const Array2D<float> chezy;
        for (int k = s.KLB; k <= s.KUB; ++k)
            for (int j = s.JLB; j <= s.JUB; ++j)
                for (int i = s.ILB; i <= s.IUB; ++i) {
                    NN(i, j, k) = 1.0e-4f * static_cast<float>((i * 7 + j * 3 + k) % 5) - 1.0e-4f;
                    SS(i, j, k) = 2.0e-3f * (1.0f + 0.05f * static_cast<float>(i + j)) + 1.0e-4f * static_cast<float>(k);
                }
        for (int step = 0; step < 3; ++step) {
            int stat = -1;
            TG::TurbGOTM(b.Turb, unused, unused, unused, chezy, 1025.0f, NN, SS, &stat);
            ASSERT_EQ(stat, 0);
        }
        const TG::TurbGOTMRecord& t = *b.Turb;
        hashes.push_back(Hash({&t.TKE, &t.L, &t.eps, &t.num, &t.nuh, &t.P, &t.B}));
        EXPECT_EQ(hashes.back(), hashes[0]) << n.Built << " threads built, " << n.Stepped << " stepping";
    }
    EXPECT_EQ(hashes[0], 0x35f03c4433d5faa0ull);
}

// Two turbulence steps of a sheared, stratified flow for every vertical
// model, both horizontal models and the mixed-layer depths.
TEST_F(ModuleTurbulenceThreads, TurbulenceStepGivesTheSameBitsOnEveryThreadCount) {
    struct Case {
        const char* Data;
        std::uint64_t Recorded;
    };
    for (const Case& c : {
             Case{"MODTURB : pacanowski\nMODVISH : smagorinsky\nMLD : 1\nMLD_BOTTOM : 1\n", 0xeeac1165d0e62e22ull},
             Case{"MODTURB : leendertsee\nMODVISH : estuary\nMLD : 1\nMLD_METHOD : 3\n", 0x86ec5f6c63652ca0ull},
             Case{"MODTURB : nihoul\nMODVISH : smagorinsky\n", 0x4fbbe881bd299299ull},
             Case{"MODTURB : backhaus\nMODVISH : estuary\n", 0x21c2bfb8c1c87796ull},
             Case{"MODTURB : turbulence_equation\nMODVISH : smagorinsky\nMLD : 1\nMLD_METHOD : 1\n", 0x9a259e3f48069d00ull},
         }) {
        SCOPED_TRACE(c.Data);
        std::vector<std::uint64_t> hashes;
        for (int n : Threads) {
            SetThreadCount(n);
            basin.emplace(ThreadBasin(), FourLayers(), Date(2003, 6, 1, 12));
            VariedWind(*basin);
            TU::TurbulenceObject& t = Build(c.Data + std::string("VISH_REF : 0.001\nHORCON : 0.2\n"));
            ASSERT_NE(Turb, nullptr);
            const Size3D& s = S();
            const Array2D<float> level(Bounds<2>{{s.ILB, s.JLB}, {s.IUB, s.JUB}}, 0.0f);
            int stat = -1;
            ModuleMap::UpdateComputeFaces3D(basin->Map, level, basin->Clock->CurrentTime, &stat);
            ASSERT_EQ(stat, 0);
            Array3D<float> U(BoundsOf(s), 0.0f), V(BoundsOf(s), 0.0f), density(BoundsOf(s), 1025.0f);
            for (int k = s.KLB; k <= s.KUB; ++k)
                for (int j = s.JLB; j <= s.JUB; ++j)
                    for (int i = s.ILB; i <= s.IUB; ++i) {
                        U(i, j, k) = 0.02f * static_cast<float>(k) + 0.003f * static_cast<float>((i * j) % 5);
                        V(i, j, k) = -0.01f * static_cast<float>(k) + 0.002f * static_cast<float>((i + 3 * j) % 4);
                        density(i, j, k) = 1026.0f - 0.03f * static_cast<float>(k) + 0.01f * static_cast<float>(i % 3);
                    }
            const Array2D<float> chezy(Bounds<2>{{s.ILB, s.JLB}, {s.IUB, s.JUB}}, 0.003f);
            for (int step = 0; step < 2; ++step) {
                TU::Turbulence(Turb, U, V, chezy, density, 1025.0f, &stat);
                ASSERT_EQ(stat, 0);
            }
            hashes.push_back(Hash({&t.VerticalViscosity, &t.VerticalDiffusivity, &t.HorizontalViscosity,
                                   &t.HorizontalViscosityCorner, &t.Richardson, &t.SS, &t.NN, &t.VelocityModulus,
                                   &t.MixingLengthVertical1, &t.Prandtl},
                                  {&t.MixedLayerDepth, &t.BottomMixedLayerDepth, &t.MaxBruntVaisalla}));
            TearDown();
            SetUp();
        }
        for (std::size_t n = 0; n < Threads.size(); ++n) EXPECT_EQ(hashes[n], hashes[0]) << Threads[n] << " threads";
        EXPECT_EQ(hashes[0], c.Recorded);
    }
}

}  // namespace
}  // namespace tidra::test
