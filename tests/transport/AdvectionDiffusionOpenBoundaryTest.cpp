// Open-boundary values of the transported property: the water that leaves
// each boundary cell, the rows each boundary code writes before the solve,
// the radiation of code 6 and the refusals.
#include "transport/AdvectionDiffusion.h"

#include "foundation/NumericTools.h"
#include "transport/AdvectionDiffusionFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace tidra::test {
inline namespace TIDRA_FILE_ID {

// A basin of 4 x 5 water columns and two layers: every edge column is an
// open-boundary column. The boundary cells' rows start as a known assembly.
class ModuleAdvectionDiffusionOpenBoundary : public AdvectionDiffusionBasin {
protected:
    void SetUp() override {
        AdvectionDiffusionBasin::SetUp();
        Basin(4, 5, 2, 1.5f);
        ASSERT_EQ(work.ILB, 1);
        ASSERT_EQ(work.IUB, 4);
        ASSERT_EQ(work.JLB, 1);
        ASSERT_EQ(work.JUB, 5);
    }

    // A basin of its own in place of the last one.
    void Basin(int rows, int cols, int layers, float depth) {
        if (ad) {
            ad->Header = {.Users = 1};
            AD::KillTransporte(ad);
            ModuleMap::KillMap(map);
        }
        Build(rows, cols, layers, {depth});
        Reference.Allocate(BoundsOf(size), 0.0f);
        for (int k = size.KLB; k <= size.KUB; ++k)
            for (int j = size.JLB; j <= size.JUB; ++j)
                for (int i = size.ILB; i <= size.IUB; ++i) Reference(i, j, k) = -static_cast<float>(i + 10 * j);
        // Every water cell is computed, the corners too.
        Open3D = map->OpenPoints3D;
        for (int k = work.KLB; k <= work.KUB; ++k)
            for (int j = work.JLB; j <= work.JUB; ++j)
                for (int i = work.ILB; i <= work.IUB; ++i) Open3D(i, j, k) = 1;
        Values.Deallocate();
    }

    // The step's views with the given code, then the assembly every row
    // starts from here: (D, E, F) = (0.25, 3, 0.5), TI = 0.
    void Use(int code, std::optional<float> decay = {}) {
        StepArgs s;
        s.BoundaryReference = &Reference;
        s.BoundaryCondition = code;
        s.DecayTime = decay;
        s.BoundaryValues = Values.Allocated() ? &Values : nullptr;
        Prepare(s);
        ad->ExternalVar->OpenPoints3D = Open3D;
        for (int k = size.KLB; k <= size.KUB; ++k)
            for (int j = size.JLB; j <= size.JUB; ++j)
                for (int i = size.ILB; i <= size.IUB; ++i) {
                    ad->CoefTotal(i, j, k) = {3.0, 0.25f, 0.5f, 0.0f, 0.0f};
                    ad->TI(i, j, k) = 0.0f;
                }
    }

    // Water enters (Change > 0) or leaves (< 0) the cell through the open
    // boundary: its volume changes with no flux through its faces.
    void Fill(int i, int j, int k, double change) { Volume(i, j, k) = VolumeOld(i, j, k) + change; }

    double Dtv(int i, int j, int k) const { return 60.0 / Volume(i, j, k); }

    void ExpectRow(int i, int j, int k, double e, float d, float f, float ti) const {
        const AD::StencilCoefs& row = ad->CoefTotal(i, j, k);
        EXPECT_DOUBLE_EQ(row.E, e) << i << " " << j << " " << k;
        EXPECT_EQ(row.D, d) << i << " " << j << " " << k;
        EXPECT_EQ(row.F, f) << i << " " << j << " " << k;
        EXPECT_FLOAT_EQ(ad->TI(i, j, k), ti) << i << " " << j << " " << k;
    }
    void ExpectIdentity(int i, int j, int k, float ti) const { ExpectRow(i, j, k, 1.0, 0.0f, 0.0f, ti); }
    void ExpectUntouched(int i, int j, int k) const { ExpectRow(i, j, k, 3.0, 0.25f, 0.5f, 0.0f); }

    Array3D<float> Reference, Values;
    Array3D<int> Open3D;
};

TEST_F(ModuleAdvectionDiffusionOpenBoundary, TheBoundaryFluxIsTheContinuityBalance) {
    for (int k = size.KLB; k <= size.KUB; ++k)
        for (int j = size.JLB; j <= size.JUB; ++j)
            for (int i = size.ILB; i <= size.IUB; ++i) {
                FluxX(i, j, k) = std::sin(i + 2.0 * j + 3.0 * k);
                FluxY(i, j, k) = std::cos(2.0 * i + j + k);
                FluxZ(i, j, k) = 0.3 * std::sin(i + j + 5.0 * k);
                Volume(i, j, k) = VolumeOld(i, j, k) * (1.0 + 0.001 * (i - j));
            }
    Use(1);
    AD::ComputeOpenBoundaryFlux(*ad);
    const auto& u = map->ComputeFacesU3D;
    const auto& v = map->ComputeFacesV3D;
    const auto& w = map->ComputeFacesW3D;
    int cells = 0;
    for (int j = work.JLB; j <= work.JUB; ++j)
        for (int i = work.ILB; i <= work.IUB; ++i) {
            if (map->ObjHorizontalMap->BoundaryPoints2D(i, j) != 1) continue;
            for (int k = std::abs(map->ObjGeometry->KFloorZ(i, j)); k <= work.KUB; ++k) {
                // What flows in through the cell's faces, less what it keeps.
                const double in = u(i, j, k) * FluxX(i, j, k) - u(i, j + 1, k) * FluxX(i, j + 1, k) +
                                  v(i, j, k) * FluxY(i, j, k) - v(i + 1, j, k) * FluxY(i + 1, j, k) +
                                  w(i, j, k) * FluxZ(i, j, k) - w(i, j, k + 1) * FluxZ(i, j, k + 1);
                const double kept = (Volume(i, j, k) - VolumeOld(i, j, k)) / 60.0;
                EXPECT_TRUE(Close(ad->OpenBoundaryFlux(i, j, k), in - kept, 1.0)) << i << " " << j << " " << k;
                ++cells;
            }
        }
    EXPECT_EQ(cells, 2 * 14);
    // A cell that only gains volume takes water in from outside: negative.
    Fill(1, 3, 2, 6.0);
    for (auto* f : {&FluxX, &FluxY, &FluxZ}) f->Fill(0.0);
    AD::ComputeOpenBoundaryFlux(*ad);
    EXPECT_DOUBLE_EQ(ad->OpenBoundaryFlux(1, 3, 2), -0.1);
}

TEST_F(ModuleAdvectionDiffusionOpenBoundary, OutflowLeavesWithTheCellsValueAndInflowBringsTheBoundaryValue) {
    // (1, 3) takes water in, (4, 3) lets it out; code 7's inflow cells
    // (1, 3) with one open face towards (2, 3), (1, 1) with none.
    for (int k = 1; k <= 2; ++k) {
        Fill(1, 3, k, 6.0);
        Fill(1, 1, k, 3.0);
        Fill(4, 3, k, -6.0);
    }
    struct Case {
        int Code;
        std::optional<float> Decay;
    };
    for (const Case& c : {Case{1, 60.0f}, Case{1, {}}, Case{6, {}}, Case{7, {}}}) {
        SCOPED_TRACE(c.Code * 10 + c.Decay.has_value());
        if (c.Code == 6) Values.Allocate(BoundsOf(size), 0.0f);
        Use(c.Code, c.Decay);
        const Array3D<float> start = C;
        AD::OpenBoundaryCondition(*ad);
        for (int k = 1; k <= 2; ++k) {
            SCOPED_TRACE(k);
            // Outflow: only the diagonal grows.
            ExpectRow(4, 3, k, 3.0 + Dtv(4, 3, k) * 0.1, 0.25f, 0.5f, 0.0f);
            const double q = -0.1;
            if (c.Code == 7) {
                ExpectIdentity(1, 3, k, start(2, 3, k));
                ExpectIdentity(1, 1, k, start(1, 1, k));
                continue;
            }
            // Inflow: the boundary value enters on the right-hand side.
            const float bv = -ad->TI(1, 3, k) / static_cast<float>(q * Dtv(1, 3, k));
            if (c.Code == 1 && c.Decay)
                EXPECT_FLOAT_EQ(bv, 0.5f * (start(1, 3, k) + Reference(1, 3, k)));
            else if (c.Code == 1)
                EXPECT_FLOAT_EQ(bv, start(1, 3, k));  // no relaxation without a decay time
            else
                EXPECT_FLOAT_EQ(bv, C(0, 3, k));  // the value radiated to the outer point
            EXPECT_DOUBLE_EQ(ad->CoefTotal(1, 3, k).E, 3.0);
        }
    }
}

TEST_F(ModuleAdvectionDiffusionOpenBoundary, ImposedCodesReplaceTheRowWithTheInteriorMean) {
    const Array3D<float> start = C;
    // The vertical diffusion of (1, 3) and (1, 1), kept by code 3.
    const AD::StencilCoefs s{0.75, -0.5f, -0.25f, 0.0f, 0.0f};
    for (int code : {2, 3, 5}) {
        SCOPED_TRACE(code);
        for (float wv : {0.0f, 1.0f}) {
            Use(code, 60.0f);
            for (int k = 1; k <= 2; ++k) ad->CoefVerticalDiffusion(1, 3, k) = ad->CoefVerticalDiffusion(1, 1, k) = s;
            ad->ExternalVar->DiffusionVImpExp = wv;
            AD::OpenBoundaryCondition(*ad);
            for (int k = 1; k <= 2; ++k) {
                SCOPED_TRACE(k);
                // (1, 3): one open neighbour that is no boundary cell, (2, 3);
                // the corner (1, 1) has none and takes the reference.
                const float inner = 0.5f * start(2, 3, k) + 0.5f * Reference(1, 3, k);
                const float corner = Reference(1, 1, k);
                if (code != 3) {
                    ExpectIdentity(1, 3, k, inner);
                    ExpectIdentity(1, 1, k, corner);
                    continue;
                }
                auto diffusion = [&](int i, int j) {
                    return s.D * static_cast<double>(start(i, j, k - 1)) + s.E * start(i, j, k) +
                           s.F * static_cast<double>(start(i, j, k + 1));
                };
                if (wv == 0.0f) {
                    ExpectRow(1, 3, k, 1.75, -0.5f, -0.25f, inner);
                    ExpectRow(1, 1, k, 1.75, -0.5f, -0.25f, corner);
                } else {
                    ExpectIdentity(1, 3, k, static_cast<float>(inner - diffusion(1, 3)));
                    ExpectIdentity(1, 1, k, static_cast<float>(corner - diffusion(1, 1)));
                }
            }
        }
    }
}

TEST_F(ModuleAdvectionDiffusionOpenBoundary, CodesFourAndEightAndInteriorCellsAreLeftAlone) {
    Fill(1, 3, 1, 6.0);
    Fill(1, 3, 2, 6.0);
    for (int code : {4, 8, 1}) {
        SCOPED_TRACE(code);
        Use(code);
        // A column whose floor index is negative starts at its magnitude.
        Array2D<int> floor(BoundsOf(Size2D{size.ILB, size.IUB, size.JLB, size.JUB}), 1);
        floor(1, 3) = -2;
        ad->ExternalVar->KFloor = floor;
        AD::OpenBoundaryCondition(*ad);
        for (int k = 1; k <= 2; ++k)
            for (int j = work.JLB; j <= work.JUB; ++j)
                for (int i = work.ILB; i <= work.IUB; ++i)
                    if (code != 1 || i != 1 || j != 3 || k != 2) ExpectUntouched(i, j, k);
        if (code == 1) { EXPECT_NE(ad->TI(1, 3, 2), 0.0f); }
    }
}

TEST_F(ModuleAdvectionDiffusionOpenBoundary, AnUnknownCodeStopsAtTheFirstBoundaryCell) {
    Use(9);
    Output().Clear();
    EXPECT_STOP(AD::OpenBoundaryCondition(*ad), "sub. OpenBoundaryCondition - ModuleAdvectionDiffusion - ERR02");
    EXPECT_EQ(Output().Out(), " This is not a valid boundary Condition\n");
}

// ---------------------------------------------------------------------------
// Code 6: the radiation to the outer points.

TEST_F(ModuleAdvectionDiffusionOpenBoundary, RadiationGoesToTheOuterPointOfTheCellsEdge) {
    for (int k = 1; k <= 2; ++k) {
        Fill(1, 1, k, 6.0);
        Fill(2, 5, k, -3.0);
    }
    Values.Allocate(BoundsOf(size), 7.0f);
    Use(6);
    const Array3D<float> start = C;
    AD::OpenBoundaryCondition(*ad);

    // Each edge cell's outer point; the corners belong to their rows.
    std::vector<std::pair<int, int>> outer;
    for (int j = 1; j <= 5; ++j) outer.insert(outer.end(), {{0, j}, {5, j}});
    for (int i = 2; i <= 3; ++i) outer.insert(outer.end(), {{i, 0}, {i, 6}});
    for (int k = 1; k <= 2; ++k)
        for (int j = size.JLB; j <= size.JUB; ++j)
            for (int i = size.ILB; i <= size.IUB; ++i) {
                const bool isOuter = std::find(outer.begin(), outer.end(), std::pair{i, j}) != outer.end();
                // The field as the call found it, and the outer point's previous value.
                EXPECT_EQ(Values(i, j, k), start(i, j, k)) << i << " " << j << " " << k;
                if (!isOuter) { EXPECT_EQ(C(i, j, k), start(i, j, k)) << i << " " << j << " " << k; }
            }

    // The value at (0, 1) (corner (1, 1): along Y, lower side, inflow) and at
    // (2, 6) ((2, 5): along X, upper side, outflow), as the radiation gives it
    // with 10 m/s over the mean cell width and the flux as added speed.
    struct Cell {
        int I, J, Oi, Oj, Di, Dj;
        bool Upper;
    };
    const auto& grid = *map->ObjHorizontalGrid;
    for (const Cell& c : {Cell{1, 1, 0, 1, 1, 0, false}, Cell{2, 5, 2, 6, 0, 1, true}})
        for (int k = 1; k <= 2; ++k) {
            SCOPED_TRACE(c.I * 10 + c.J);
            Array3D<float> field = start, old = start;
            const float dt = 60.0f;
            const float cmax = (dt * 10.0f / (grid.CellWidthX(c.I, c.J) + grid.CellWidthY(c.I, c.J))) * 2.0f;
            const float added = static_cast<float>(Dtv(c.I, c.J, k) * ad->OpenBoundaryFlux(c.I, c.J, k));
            ModuleNumericTools::ComputeRadiationBoundaryValue(field, old, &Reference, Open3D, 1, 4, 1, 5, c.Di, c.Dj,
                                                              c.Oi, c.Oj, k, c.Upper, cmax, dt, nullptr, nullptr,
                                                              &added, 0.0f, 0.0f, 0.0f);
            EXPECT_EQ(C(c.Oi, c.Oj, k), field(c.Oi, c.Oj, k));
            EXPECT_NE(C(c.Oi, c.Oj, k), start(c.Oi, c.Oj, k));
        }
    // Inflow at (1, 1) brings the radiated value; outflow at (2, 5) grows the
    // diagonal.
    for (int k = 1; k <= 2; ++k) {
        EXPECT_FLOAT_EQ(ad->TI(1, 1, k), static_cast<float>(C(0, 1, k) * 0.1 * Dtv(1, 1, k)));
        ExpectRow(2, 5, k, 3.0 + Dtv(2, 5, k) * 0.05, 0.25f, 0.5f, 0.0f);
    }
}

TEST_F(ModuleAdvectionDiffusionOpenBoundary, RadiationRefusesACellOnNoEdge) {
    Values.Allocate(BoundsOf(size), 0.0f);
    Use(6);
    Array2D<int> points(BoundsOf(Size2D{size.ILB, size.IUB, size.JLB, size.JUB}), 0);
    points(2, 3) = 1;
    ad->ExternalVar->BoundaryPoints2D = points;
    EXPECT_STOP(AD::OpenBoundaryCondition(*ad), "Orlanski Advection 2");
}

TEST_F(ModuleAdvectionDiffusionOpenBoundary, TheOuterPointKeepsItsValueFromOneStepToTheNext) {
    // One layer with X implicit: the solved lines reach the upper outer
    // points along X, which keep the value radiated there.
    Basin(4, 5, 1, 0.8f);
    Values.Allocate(BoundsOf(size), 0.0f);
    for (int j = size.JLB; j <= size.JUB; ++j)
        for (int i = size.ILB; i <= size.IUB; ++i) Volume(i, j, 1) = VolumeOld(i, j, 1) * (i == 2 ? 0.9 : 1.1);
    StepArgs s;
    s.AdvectionXXImpExp = 0.0f;
    s.BoundaryReference = &Reference;
    s.BoundaryCondition = 6;
    s.BoundaryValues = &Values;
    const Array3D<float> start = C;
    Step(s);
    const Array3D<float> first = C;
    Advance(60.0f);
    Step(s);
    for (int i = 2; i <= 3; ++i) {
        EXPECT_NE(first(i, 6, 1), start(i, 6, 1));
        EXPECT_EQ(Values(i, 6, 1), first(i, 6, 1)) << i;
    }
}

// ---------------------------------------------------------------------------
// What the step refuses.

TEST_F(ModuleAdvectionDiffusionOpenBoundary, RadiationNeedsItsFieldAndThreeCellsAcross) {
    StepArgs s;
    s.BoundaryCondition = 6;
    int stat = -1;
    Step(s, &stat);  // without a reference field nothing is radiated
    EXPECT_EQ(stat, 0);
    s.BoundaryReference = &Reference;
    EXPECT_STOP(Step(s), "Set_Internal_State - ModuleAdvectionDiffusion - ERR02");

    // The radiation reads the boundary cell and the two cells inward of it;
    // along Y here, since every cell of one or two rows belongs to a row.
    for (int rows : {1, 2}) {
        SCOPED_TRACE(rows);
        Basin(rows, 5, 2, 1.5f);
        Values.Allocate(BoundsOf(size), 0.0f);
        Use(6);
        EXPECT_STOP(AD::OpenBoundaryCondition(*ad), "sub. OpenBoundaryCondition - ModuleAdvectionDiffusion - ERR03");
    }
}

}  // namespace
}  // namespace tidra::test
