// The settling step gives the same bits on any number of threads: the basin
// of columns of different depth and a land column, in both modes, with and
// without deposition.
#include "FreeVerticalMovementFixture.h"

#include "foundation/Parallel.h"

#include <cstring>
#include <vector>

// Repeats the same settling run on 1, 2, 3 and 8 threads and compares the results byte by byte.
// The fixture varies speeds and stresses over the basin, so that columns handled by different
// threads do not all hold the same numbers. The single-thread run comes first in the list and
// supplies the bytes that the later runs must match.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;

class ModuleFreeVerticalMovementThreads : public SettlingBasin {
protected:
    void SetUp() override {
        SettlingBasin::SetUp();
        // Speeds that differ from cell to cell, and stresses from column to column.
        for (int k = size.KLB; k <= size.KUB; ++k)
            for (int j = size.JLB; j <= size.JUB; ++j)
                for (int i = size.ILB; i <= size.IUB; ++i)
                    Cohesive(i, j, k) = 1000.0f + 400.0f * static_cast<float>((i + 2 * j + 3 * k) % 7);
        for (int j = size.JLB; j <= size.JUB; ++j)
            for (int i = size.ILB; i <= size.IUB; ++i) {
                // Stress runs from 0 to 0.4 and stays below the critical 0.6, so the ratio varies
                // without reaching 1.
                bottom->ShearStress(i, j) = 0.1f * static_cast<float>((i + j) % 5);
                bottom->CriticalShearDeposition(i, j) = 0.6f;
            }
    }
    void TearDown() override {
        // Done in TearDown because an ASSERT can leave the test body early with a thread count
        // still set.
        SetThreadCount(0);
        SettlingBasin::TearDown();
    }
};

struct ThreadCase {
    const char* Name;
    // 0 runs the implicit mode, 1 the explicit one.
    float ImpExp;
    bool BottomFluxes;
};

template <class A>
void Append(std::vector<unsigned char>& bytes, const A& a) {
    // Bytes are stricter than ==, which takes 0.0 and -0.0 as equal.
    const auto* p = reinterpret_cast<const unsigned char*>(a.Data());
    bytes.insert(bytes.end(), p, p + a.Size() * sizeof(*a.Data()));
}

TEST_F(ModuleFreeVerticalMovementThreads, EveryThreadCountGivesTheSameBits) {
    const Array3D<float> start = C;
    for (const ThreadCase& c : {ThreadCase{"implicit, deposition", 0.0f, true},
                                ThreadCase{"explicit, deposition", 1.0f, true},
                                ThreadCase{"implicit, closed bottom", 0.0f, false}}) {
        SCOPED_TRACE(c.Name);
        std::vector<unsigned char> single;
        for (int threads : {1, 2, 3, 8}) {
            SCOPED_TRACE(threads);
            SetThreadCount(threads);
            // Each run starts again from the saved field, since Step changes C.
            C = start;
            SettlingArgs args;
            args.DT = 30.0f;
            args.ImpExp = c.ImpExp;
            args.BottomFluxes = c.BottomFluxes;
            // Three steps let a difference in one step feed the next.
            for (int n = 0; n < 3; ++n) {
                int stat = -1;
                Step(args, &stat);
                ASSERT_EQ(stat, 0);
            }
            std::vector<unsigned char> bytes;
            Append(bytes, C);
            Append(bytes, fv->SettlingVelocity);
            Append(bytes, fv->LowerFaceFlux);
            Append(bytes, fv->DepositionFlux);
            if (threads == 1)
                single = bytes;
            else
                EXPECT_TRUE(bytes.size() == single.size() &&
                            std::memcmp(bytes.data(), single.data(), bytes.size()) == 0);
        }
    }
}

}  // namespace
