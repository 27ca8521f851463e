// The transport step gives the same bits on any number of threads: a basin
// with land and columns of different depth, stepped with every term, the
// face fluxes, the implicit directions in turn and the boundary values.
#include "transport/AdvectionDiffusion.h"

#include "foundation/Parallel.h"
#include "transport/AdvectionDiffusionFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace tidra::test {
// Steps the same basin with 1, 2, 3 and 8 threads and compares the raw bytes of the results. Each
// run builds its own instance and fields, takes four steps that switch the implicit direction, and
// collects the concentration and the six face fluxes. The run on one thread comes first and is the
// reference for the rest.
inline namespace TIDRA_FILE_ID {

class ModuleAdvectionDiffusionThreads : public AdvectionDiffusionBasin {
protected:
    // The thread count outlives the test body, so it is set to 0 here. TearDown also runs when an
    // ASSERT has left the test early.
    void TearDown() override {
        SetThreadCount(0);
        AdvectionDiffusionBasin::TearDown();
    }
};

struct ThreadCase {
    const char* Name;
    int Layers;
    bool OpenSides;  // no rim of land: the outer columns are boundary columns
};

// Depths from 0.5 m to the depth of the layers, with land inside the basin.
std::vector<float> Depths(int rows, int cols, int layers) {
    std::vector<float> d;
    // Values go row by row. With four layers the remainder runs over 0..7, giving 0.5 to 4.0: cell
    // (1, 0) has 3 % 8 = 3 and so 2.0. Cell (1, 1) has (1 + 2) % 7 = 3 and is land. The first and
    // last rows are kept free of land.
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j)
            d.push_back((i + 2 * j) % 7 == 3 && i > 0 && i < rows - 1 ? -99.0f : 0.5f + 0.5f * ((3 * i + 5 * j) % (2 * layers)));
    return d;
}

template <class T>
void Append(std::vector<unsigned char>& bytes, const Array3D<T>& a) {
    // Comparing bytes and not numbers makes a difference in the last bit, or in the sign of a
    // zero, count as a failure.
    const auto* p = reinterpret_cast<const unsigned char*>(a.Data());
    bytes.insert(bytes.end(), p, p + a.Size() * sizeof(T));
}

TEST_F(ModuleAdvectionDiffusionThreads, EveryThreadCountGivesTheSameBits) {
    constexpr int rows = 7, cols = 9;
    for (const ThreadCase& c : {ThreadCase{"closed, four layers", 4, false}, ThreadCase{"open sides", 3, true},
                                ThreadCase{"one layer", 1, false}}) {
        SCOPED_TRACE(c.Name);
        std::vector<unsigned char> single;
        // The 1 must stay first: that pass fills the reference bytes that the later ones are
        // compared with.
        for (int threads : {1, 2, 3, 8}) {
            SCOPED_TRACE(threads);
            SetThreadCount(threads);
            if (c.OpenSides)
                Build(rows, cols, c.Layers, Depths(rows, cols, c.Layers));
            else
                Build(ClosedBasin(rows, cols, Depths(rows, cols, c.Layers)), c.Layers);
            Stir(FluxX, FluxY, FluxZ, 0.5);
            Viscosity = Array3D<float>(BoundsOf(size), 5.0f);
            const Array3D<float> reference(BoundsOf(size), 3.0f);
            StepArgs s;
            s.AdvectionUpDC = 0.5f;
            s.AdvectionVImpExp = 0.5f;
            s.DiffusionVImpExp = 0.5f;
            s.CalculateFluxes = true;
            if (c.OpenSides) {
                s.BoundaryReference = &reference;
                s.DecayTime = 600.0f;
            }
            for (int n = 0; n < 4; ++n) {
                // A weight of 0 is implicit and 1 explicit, so even steps are implicit in X and
                // odd steps in Y.
                const bool xImplicit = n % 2 == 0;
                s.AdvectionXXImpExp = xImplicit ? 0.0f : 1.0f;
                s.AdvectionYYImpExp = xImplicit ? 1.0f : 0.0f;
                // Codes 1 and 4 are kept for two steps each, so both meet an X-implicit and a
                // Y-implicit step.
                if (c.OpenSides) s.BoundaryCondition = n < 2 ? 1 : 4;
                Advance(s.DT);
                int stat = -1;
                Step(s, &stat);
                ASSERT_EQ(stat, 0);
            }
            std::vector<unsigned char> bytes;
            Append(bytes, C);
            for (const Array3D<double>* f :
                 {&ad->AdvFluxX, &ad->AdvFluxY, &ad->AdvFluxZ, &ad->DifFluxX, &ad->DifFluxY, &ad->DifFluxZ})
                Append(bytes, *f);
            if (threads == 1)
                single = bytes;
            else
                EXPECT_TRUE(bytes.size() == single.size() &&
                            std::memcmp(bytes.data(), single.data(), bytes.size()) == 0);
            // Releasing the instance and the map lets the next thread count build from the start,
            // with no state carried over.
            AD::KillTransporte(ad);
            ModuleMap::KillMap(map);
        }
    }
}

}  // namespace
}  // namespace tidra::test
