// The transport step: its gate and checks, the coefficient cache, the solve
// it chooses, the frame cells, the face fluxes and their budget, the boundary
// values after the solve, conservation and allocation.
#include "transport/AdvectionDiffusion.h"

#include "support/AllocationCount.h"
#include "transport/AdvectionDiffusionFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

namespace tidra::test {
inline namespace TIDRA_FILE_ID {

using ModuleAdvectionDiffusionStep = AdvectionDiffusionBasin;

TEST_F(ModuleAdvectionDiffusionStep, AnInstanceThatIsNotIdleIsLeftAlone) {
    Build(2, 3, 2, {1.5f});
    // A full copy, compared below over the whole allocated range, so a write into the frame cells
    // would be noticed as well.
    const Array3D<float> before = C;
    auto unchanged = [&] {
        for (int k = size.KLB; k <= size.KUB; ++k)
            for (int j = size.JLB; j <= size.JUB; ++j)
                for (int i = size.ILB; i <= size.IUB; ++i)
                    if (C(i, j, k) != before(i, j, k)) return false;
        return true;
    };
    AD::AdvectionDiffusionHandle none = nullptr;
    // Starts at a value other than the codes expected below, so a call that left it alone would
    // not pass as a result.
    int stat = -1;
    AD::AdvectionDiffusion(none, C, 1, 1, 0, 1, 60, 0, 0, 1, 1, 1, false, FluxX, FluxY, FluxZ, VolumeOld, Volume,
                           map->OpenPoints3D, map->LandPoints3D, map->ComputeFacesU3D, map->ComputeFacesV3D,
                           map->ComputeFacesW3D, Viscosity, Diffusivity, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, &stat);
    EXPECT_EQ(stat, NOT_CONSTRUCTED_);
    // Each lock is undone before the next one is taken, so the two refusals are seen one at a
    // time.
    AD::Read_Lock(ad);
    Step({}, &stat);
    EXPECT_EQ(stat, READ_LOCKED_);
    AD::Read_Unlock(ad);
    AD::Write_Lock(ad);
    Step({}, &stat);
    EXPECT_EQ(stat, WRITE_LOCKED_);
    AD::Write_Unlock(ad);
    EXPECT_TRUE(unchanged());
    // The time of the last step is still unset: none of the three refused calls counted as a step.
    EXPECT_EQ(ad->LastStepTime.Year, NullReal);
}

TEST_F(ModuleAdvectionDiffusionStep, RefusedWeightsStopBeforeAnythingIsBorrowed) {
    Build(2, 3, 2, {1.5f});
    StepArgs s;
    s.DiffusionHImpExp = 0.5f;
    Output().Clear();
    EXPECT_STOP(Step(s), "AdvectionDiffusion - ModuleAdvectionDiffusion - ERR02");
    EXPECT_EQ(Output().Out(), " Horizontal Diffusion must be explicit.\n");
    // The stop comes before the grid and the geometry are borrowed. Were it later, their reader
    // counts would stay raised, because nothing after the stop would give them back.
    EXPECT_EQ(map->ObjHorizontalGrid->Header.Readers, 0);
    EXPECT_EQ(map->ObjGeometry->Header.Readers, 0);

    // Back to the defaults, so that the horizontal diffusion weight refused above can't be the
    // cause of the next stop.
    s = {};
    s.AdvectionXXImpExp = 0.0f;
    s.AdvectionYYImpExp = 0.0f;
    Output().Clear();
    EXPECT_STOP(Step(s), "AdvectionDiffusion - ModuleAdvectionDiffusion - ERR03");
    EXPECT_EQ(Output().Out(), " Horizontal Advection can not be implicit in both directions.\n");

    // With just one direction implicit the same instance steps normally, so the two stops did not
    // leave it unusable.
    s.AdvectionYYImpExp = 1.0f;
    int stat = -1;
    Step(s, &stat);
    EXPECT_EQ(stat, 0);
}

TEST_F(ModuleAdvectionDiffusionStep, AReferenceFieldNeedsABoundaryCode) {
    Build(2, 3, 2, {1.5f});
    // A copy, because the step overwrites the field it would otherwise serve as reference for.
    const Array3D<float> reference = C;
    StepArgs s;
    s.BoundaryReference = &reference;
    EXPECT_STOP(Step(s), "Set_Internal_State - ModuleAdvectionDiffusion - ERR01");
    // An unknown code is refused with the same error as a missing one, while code 4 below is
    // accepted.
    s.BoundaryCondition = 9;
    EXPECT_STOP(Step(s), "Set_Internal_State - ModuleAdvectionDiffusion - ERR01");
    s.BoundaryCondition = 4;
    int stat = -1;
    Step(s, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_TRUE(ad->OpenBoundary);
}

TEST_F(ModuleAdvectionDiffusionStep, AfterAStepNothingIsHeldAndTheTimesAreKept) {
    Build(2, 3, 2, {1.5f});
    // Moves the clock off its starting time, and the kept times are then compared with the time
    // after the move.
    Advance(120.0f);
    StepArgs s;
    s.CalculateFluxes = true;
    int stat = -1;
    Step(s, &stat);
    ASSERT_EQ(stat, 0);
    ModuleTime::DateTime now;
    ModuleTime::GetComputeCurrentTime(map->ObjTime, now);
    EXPECT_TRUE(ModuleTime::TimeEqual(ad->LastStepTime, now));
    EXPECT_TRUE(ModuleTime::TimeEqual(ad->FluxTime, now));
    // The step's own current time is cleared again at its end; the two times above are the ones
    // that last.
    EXPECT_EQ(ad->Now.Year, ModuleTime::NullTimeValue);
    int ready = 0;
    AD::Ready(ad, ready);
    EXPECT_EQ(ready, IDLE_);
    // The views borrowed for the step must be dropped. One left behind would point at arrays that
    // the caller may change or free before the next step.
    const AD::AdvectionDiffusionExternalVar& x = *ad->ExternalVar;
    EXPECT_EQ(x.Concentration.Data(), nullptr);
    EXPECT_EQ(x.KFloor.Data(), nullptr);
    EXPECT_EQ(x.CellWidthX.Data(), nullptr);
    EXPECT_EQ(x.WaterFluxZ.Data(), nullptr);
    EXPECT_EQ(x.DecayTime, NullReal);
    // Each module lent from has to end with no reader and no read lock, or a later writer would
    // find it still held.
    for (tidra::InstanceHeader* h : {&map->ObjHorizontalGrid->Header, &map->ObjHorizontalMap->Header,
                                     &map->ObjGeometry->Header}) {
        EXPECT_EQ(h->Readers, 0);
        EXPECT_FALSE(h->ReadLock);
    }
}

TEST_F(ModuleAdvectionDiffusionStep, FluxesAndTheirTimeMoveOnlyWithTheirSwitch) {
    Build(ClosedBasin(2, 3, {2.5f}), 3);
    Stir(FluxX, FluxY, FluxZ, 1.0);
    StepArgs s;
    s.CalculateFluxes = true;
    Step(s);
    // Copies of the time and of two flux arrays, since the instance would overwrite its own.
    const ModuleTime::DateTime stamped = ad->FluxTime;
    const Array3D<double> adv = ad->AdvFluxX, dif = ad->DifFluxZ;
    EXPECT_EQ(ad->AdvFluxX(0, 0, 0), 0.0);  // the whole array was cleared
    // Without this move a wrongly renewed stamp would equal the old one and the comparison below
    // would pass for nothing.
    Advance(60.0f);
    // A missing switch and an explicit false must behave alike: the step runs, but the fluxes and
    // their time stay those of the first step.
    for (std::optional<bool> off : {std::optional<bool>{}, std::optional<bool>{false}}) {
        s.CalculateFluxes = off;
        Step(s);
        EXPECT_TRUE(ModuleTime::TimeEqual(ad->FluxTime, stamped));
        for (int k = size.KLB; k <= size.KUB; ++k)
            for (int j = size.JLB; j <= size.JUB; ++j)
                for (int i = size.ILB; i <= size.IUB; ++i) {
                    ASSERT_EQ(ad->AdvFluxX(i, j, k), adv(i, j, k));
                    ASSERT_EQ(ad->DifFluxZ(i, j, k), dif(i, j, k));
                }
    }
}

// ---------------------------------------------------------------------------
// The coefficient cache.

struct CacheRow {
    // The four flags are in the order in which flags() returns them: vertical diffusion, vertical
    // advection, horizontal diffusion, horizontal advection.
    const char* Name;
    std::function<void(StepArgs&, AdvectionDiffusionBasin&)> Change;
    bool VerticalDiffusion, VerticalAdvection, HorizontalDiffusion, HorizontalAdvection;
};

class ModuleAdvectionDiffusionCache : public AdvectionDiffusionBasin {
public:
    // Public, as the Change functions in the rows get the base class and cast it down to reach
    // these. The cast holds because the test passes itself, which derives from this class.
    Array3D<float> OtherViscosity, OtherDiffusivity;
    void AdvanceClock(float s) { Advance(s); }
};

TEST_F(ModuleAdvectionDiffusionCache, EachFamilyIsRecomputedWhenWhatItDependsOnChanges) {
    Build(ClosedBasin(2, 3, {2.5f}), 3);
    Stir(FluxX, FluxY, FluxZ, 1.0);
    // Equal in content to the arrays of the base step. The rows that pass them still expect a
    // recomputation, so the cache goes by which array it is given and not by its values.
    OtherViscosity = Viscosity;
    OtherDiffusivity = Diffusivity;
    auto flags = [&] {
        return std::vector<bool>{ad->RecalcVerticalDiffusion, ad->RecalcVerticalAdvection,
                                 ad->RecalcHorizontalDiffusion, ad->RecalcHorizontalAdvection};
    };
    // Given explicit values so that the rows really change something: the background goes from
    // 1e-4 to 2e-4 and the upwind weight from 0.5 to 1.
    StepArgs base;
    base.SchmidtBackgroundV = 1e-4f;
    base.AdvectionUpDC = 0.5f;
    Step(base);
    EXPECT_EQ(flags(), (std::vector<bool>{true, true, true, true})) << "the first step";

    // A Schmidt parameter or another array renews one diffusion family and NullDif both; the
    // upwind weight renews both advection families; the time step or a new clock time renews all
    // four. A new parameter that enters a coefficient needs a row here, or a stale cache would go
    // unnoticed.
    const std::vector<CacheRow> rows{
        {"equal parameters", [](StepArgs&, AdvectionDiffusionBasin&) {}, false, false, false, false},
        {"SchmidtCoefV", [](StepArgs& s, AdvectionDiffusionBasin&) { s.SchmidtCoefV = 2.0f; }, true, false, false,
         false},
        {"SchmidtNumberH", [](StepArgs& s, AdvectionDiffusionBasin&) { s.SchmidtNumberH = 2.0f; }, false, false, true,
         false},
        {"AdvectionUpDC", [](StepArgs& s, AdvectionDiffusionBasin&) { s.AdvectionUpDC = 1.0f; }, false, true, false,
         true},
        {"DT", [](StepArgs& s, AdvectionDiffusionBasin&) { s.DT = 30.0f; }, true, true, true, true},
        {"a new clock time",
         [](StepArgs&, AdvectionDiffusionBasin& b) { static_cast<ModuleAdvectionDiffusionCache&>(b).AdvanceClock(1); },
         true, true, true, true},
        {"SchmidtBackgroundV", [](StepArgs& s, AdvectionDiffusionBasin&) { s.SchmidtBackgroundV = 2e-4f; }, true,
         false, false, false},
        {"another vertical diffusivity",
         [](StepArgs& s, AdvectionDiffusionBasin& b) {
             s.Diffusivity = &static_cast<ModuleAdvectionDiffusionCache&>(b).OtherDiffusivity;
         },
         true, false, false, false},
        {"another viscosity",
         [](StepArgs& s, AdvectionDiffusionBasin& b) {
             s.Viscosity = &static_cast<ModuleAdvectionDiffusionCache&>(b).OtherViscosity;
         },
         false, false, true, false},
        {"NullDif", [](StepArgs& s, AdvectionDiffusionBasin&) { s.NullDif = true; }, true, false, true, false},
    };
    for (const CacheRow& row : rows) {
        SCOPED_TRACE(row.Name);
        // Each row starts with a base step at a new time, which renews all four families. The
        // changed step follows at the same time, so its flags show nothing but the row's own
        // change.
        Advance(60.0f);
        Step(base);  // a first property at a new time
        EXPECT_EQ(flags(), (std::vector<bool>{true, true, true, true}));
        StepArgs changed = base;
        row.Change(changed, *this);
        Step(changed);
        EXPECT_EQ(flags(), (std::vector<bool>{row.VerticalDiffusion, row.VerticalAdvection, row.HorizontalDiffusion,
                                              row.HorizontalAdvection}));
    }
}

TEST_F(ModuleAdvectionDiffusionCache, ALaterPropertyTakesItsOwnDiffusion) {
    // The sediment caller passes each property its own diffusivities: the
    // second property of a clock time must get what a fresh instance gives.
    Build(ClosedBasin(2, 3, {2.5f}), 3);
    Stir(FluxX, FluxY, FluxZ, 1.0);
    OtherViscosity = Viscosity;
    OtherDiffusivity = Diffusivity;
    // The frame cells are filled as well, since stencils at the edge of the work range may look
    // beyond it.
    for (int k = size.KLB; k <= size.KUB; ++k)
        for (int j = size.JLB; j <= size.JUB; ++j)
            for (int i = size.ILB; i <= size.IUB; ++i) {
                OtherViscosity(i, j, k) = 40.0f;
                OtherDiffusivity(i, j, k) = 0.05f;
            }
    const Array3D<float> start = C;
    // The first property uses the defaults and fills the cache; the second differs in background,
    // NullDif and both arrays, so coefficients kept by mistake would alter its result.
    StepArgs first;
    StepArgs second;
    second.SchmidtBackgroundV = 0.02f;
    second.NullDif = true;
    second.Viscosity = &OtherViscosity;
    second.Diffusivity = &OtherDiffusivity;
    Step(first);
    // The first step has overwritten the field. Both runs of the second property must begin from
    // the same values to be comparable.
    C = start;
    Step(second);
    const Array3D<float> cached = C;

    AD::AdvectionDiffusionHandle fresh = nullptr;
    // A new instance has nothing cached, so its result is the reference. The comparison below is
    // exact, without a tolerance, since both runs should do the same arithmetic.
    Start(fresh);
    C = start;
    Step(second, nullptr, fresh);
    for (int k = work.KLB; k <= work.KUB; ++k)
        for (int j = work.JLB; j <= work.JUB; ++j)
            for (int i = work.ILB; i <= work.IUB; ++i) ASSERT_EQ(cached(i, j, k), C(i, j, k));
    // The handle is local to this test, so the test ends the instance itself.
    AD::KillTransporte(fresh);
}

// ---------------------------------------------------------------------------
// The solve.

// Solves a dense system by Gaussian elimination with partial pivoting.
std::vector<double> DenseSolve(std::vector<std::vector<double>> a, std::vector<double> b) {
    const std::size_t n = b.size();
    for (std::size_t c = 0; c < n; ++c) {
        // Taking the largest entry left in the column as pivot avoids dividing by a zero or tiny
        // diagonal. The right side must be swapped along with the rows.
        std::size_t p = c;
        for (std::size_t r = c + 1; r < n; ++r)
            if (std::abs(a[r][c]) > std::abs(a[p][c])) p = r;
        std::swap(a[c], a[p]);
        std::swap(b[c], b[p]);
        for (std::size_t r = c + 1; r < n; ++r) {
            const double f = a[r][c] / a[c][c];
            for (std::size_t q = c; q < n; ++q) a[r][q] -= f * a[c][q];
            b[r] -= f * b[c];
        }
    }
    std::vector<double> x(n);
    // Runs from n - 1 down to 0. Testing before the decrement keeps the unsigned index from
    // wrapping below 0 inside the body.
    for (std::size_t r = n; r-- > 0;) {
        double s = b[r];
        for (std::size_t q = r + 1; q < n; ++q) s -= a[r][q] * x[q];
        x[r] = s / a[r][r];
    }
    return x;
}

TEST_F(ModuleAdvectionDiffusionStep, OneLayerSolvesTheImplicitDirectionAlongItsLines) {
    Build(ClosedBasin(3, 4, {0.5f}), 1);
    Stir(FluxX, FluxY, FluxZ, 20.0);
    // The old volume differs from row to row, by a factor of 1.02 in row 2 for example, so a solve
    // that mishandled the ratio of old to new volume would miss the expected values.
    for (int j = size.JLB; j <= size.JUB; ++j)
        for (int i = size.ILB; i <= size.IUB; ++i) VolumeOld(i, j, 1) *= 1.0 + 0.01 * i;
    const Array3D<float> start = C;
    for (bool alongX : {true, false}) {
        SCOPED_TRACE(alongX ? "X implicit" : "Y implicit");
        // Both directions start from the same field, which is also the field the explicit terms
        // below are worked out from.
        C = start;
        StepArgs s;
        s.AdvectionUpDC = 0.5f;
        s.AdvectionXXImpExp = alongX ? 0.0f : 1.0f;
        s.AdvectionYYImpExp = alongX ? 1.0f : 0.0f;
        Advance(60.0f);
        Step(s);
        // The line system from the stencils the step kept: the implicit
        // direction on the left, the rest applied to the field before.
        const auto& implicit = alongX ? ad->CoefHorizontalAdvectionXX : ad->CoefHorizontalAdvectionYY;
        const auto& explicitAdvection = alongX ? ad->CoefHorizontalAdvectionYY : ad->CoefHorizontalAdvectionXX;
        // Along X the second index moves, so the step is (0, 1); along Y it is (1, 0). The other
        // direction is (1 - di, 1 - dj).
        const int di = alongX ? 0 : 1, dj = alongX ? 1 : 0;
        const int outerLB = alongX ? work.ILB : work.JLB, outerUB = alongX ? work.IUB : work.JUB;
        const int lb = alongX ? work.JLB : work.ILB, ub = alongX ? work.JUB : work.IUB;
        // One independent system for each line: o is the fixed index across the lines and m runs
        // along the line, becoming row m - lb of the matrix.
        for (int o = outerLB; o <= outerUB; ++o) {
            const std::size_t n = static_cast<std::size_t>(ub - lb + 1);
            std::vector<std::vector<double>> a(n, std::vector<double>(n, 0.0));
            std::vector<double> rhs(n, 0.0);
            for (int m = lb; m <= ub; ++m) {
                const int i = alongX ? o : m, j = alongX ? m : o;
                const std::size_t r = static_cast<std::size_t>(m - lb);
                a[r][r] = 1.0;
                if (!Open(i, j, 1)) {
                    rhs[r] = ad->TI(i, j, 1);  // an identity row
                    continue;
                }
                const AD::StencilCoefs& st = implicit(i, j, 1);
                // The vertical terms, implicit, act on the diagonal only.
                a[r][r] += st.E + ad->CoefVerticalAdvection(i, j, 1).E + ad->CoefVerticalDiffusion(i, j, 1).E;
                // D couples a cell to the one before it on the line and F to the one after. At the
                // two ends these columns would lie outside the matrix.
                if (m > lb) a[r][r - 1] = st.D;
                if (m < ub) a[r][r + 1] = st.F;
                // Applies a stencil to the field before the step, in the direction given by ddi
                // and ddj. Its result is subtracted, since these terms have moved from the left
                // side to the right.
                auto apply = [&](const AD::StencilCoefs& e, int ddi, int ddj) {
                    return e.D * static_cast<double>(start(i - ddi, j - ddj, 1)) + e.E * start(i, j, 1) +
                           e.F * static_cast<double>(start(i + ddi, j + ddj, 1));
                };
                // Carries the old content over to the new volume: a cell whose old volume was 1.02
                // times the new one starts from 1.02 times its old value.
                const float ratio = static_cast<float>(VolumeOld(i, j, 1) / Volume(i, j, 1));
                rhs[r] = ratio * start(i, j, 1) - apply(ad->CoefHorizontalDiffusionXX(i, j, 1), 0, 1) -
                         apply(ad->CoefHorizontalDiffusionYY(i, j, 1), 1, 0) -
                         apply(explicitAdvection(i, j, 1), 1 - di, 1 - dj);
            }
            const std::vector<double> expected = DenseSolve(a, rhs);
            for (int m = lb; m <= ub; ++m) {
                const int i = alongX ? o : m, j = alongX ? m : o;
                // The rows of cells that are not open served only to keep the system complete, so
                // their values are not compared.
                if (!Open(i, j, 1)) continue;
                EXPECT_TRUE(Close(C(i, j, 1), expected[static_cast<std::size_t>(m - lb)], 10.0 * start(i, j, 1)))
                    << i << " " << j;
            }
        }
    }

    // Both explicit: each column is the one equation C = TI / E.
    C = start;
    Advance(60.0f);
    Step({});
    for (int j = work.JLB; j <= work.JUB; ++j)
        for (int i = work.ILB; i <= work.IUB; ++i)
            if (Open(i, j, 1)) { EXPECT_FLOAT_EQ(C(i, j, 1), static_cast<float>(ad->TI(i, j, 1) / ad->E(i, j, 1))); }
}

TEST_F(ModuleAdvectionDiffusionStep, FrameCellsBeyondTheSolvedLinesKeepTheirValues) {
    // The one-layer and the three-layer case take different directions, so both kinds of frame
    // line are covered.
    for (int layers : {1, 3}) {
        SCOPED_TRACE(layers);
        // One layer: X implicit, so the lines reach column JUB + 1; three
        // layers: Y implicit, solved early along Y up to row IUB + 1.
        Build(3, 4, layers, {layers == 1 ? 0.8f : 2.5f});
        Stir(FluxX, FluxY, FluxZ, 5.0);
        const bool alongX = layers == 1;
        for (int k = size.KLB; k <= size.KUB; ++k)
            for (int n = size.ILB; n <= std::max(size.IUB, size.JUB); ++n) {
                // 42 is a marker that the step has to leave exactly as it is, even though the
                // solved lines reach these cells.
                if (alongX && n <= size.IUB) C(n, work.JUB + 1, k) = 42.0f;
                if (!alongX && n <= size.JUB) C(work.IUB + 1, n, k) = 42.0f;
            }
        StepArgs s;
        s.AdvectionXXImpExp = alongX ? 0.0f : 1.0f;
        s.AdvectionYYImpExp = alongX ? 1.0f : 0.0f;
        Step(s);
        for (int k = work.KLB; k <= work.KUB; ++k) {
            if (alongX)
                for (int i = work.ILB; i <= work.IUB; ++i) EXPECT_EQ(C(i, work.JUB + 1, k), 42.0f) << i << " " << k;
            else
                for (int j = work.JLB; j <= work.JUB; ++j) EXPECT_EQ(C(work.IUB + 1, j, k), 42.0f) << j << " " << k;
        }
        // Each pass builds a new map and instance, so it removes its own at the end, the instance
        // before the map it borrows from.
        AD::KillTransporte(ad);
        ModuleMap::KillMap(map);
    }
}

// The depth list runs row by row with the column fastest: the third entry, 1.5, belongs to (1, 3),
// the eighth, -99, to (2, 4) and the tenth, 0.5, to (3, 2).
TEST_F(ModuleAdvectionDiffusionStep, AfterAVerticalSolveLandAndTheLayerAboveHoldTheFill) {
    // Columns (1, 3) and (3, 2) are shallow, (2, 4) land; the edge cells are
    // water but not computed.
    Build(3, 4, 3, {2.5f, 2.5f, 1.5f, 2.5f, 2.5f, 2.5f, 2.5f, -99.0f, 2.5f, 0.5f, 2.5f, 2.5f});
    Stir(FluxX, FluxY, FluxZ, 1.0);
    const Array3D<float> start = C;
    StepArgs s;
    // A vertical weight below 1 makes part of the vertical advection implicit, which calls for a
    // solve along the columns.
    s.AdvectionVImpExp = 0.5f;
    Step(s);
    for (int j = work.JLB; j <= work.JUB; ++j)
        for (int i = work.ILB; i <= work.IUB; ++i) {
            // The layer above the top one is overwritten with the fill value as well, so its
            // earlier content can't be relied on after such a step.
            EXPECT_EQ(C(i, j, work.KUB + 1), NullReal);
            for (int k = work.KLB; k <= work.KUB; ++k) {
                if (map->LandPoints3D(i, j, k) == 1) {
                    EXPECT_EQ(C(i, j, k), NullReal) << i << j << k;
                } else if (!Open(i, j, k)) {
                    // Water that is not computed comes through the solve with its old value,
                    // unlike land.
                    EXPECT_EQ(C(i, j, k), start(i, j, k)) << i << j << k;
                }
            }
        }
    // Make sure that both kinds of cell occur. Without them the loops above could pass without
    // having compared anything of that kind.
    ASSERT_EQ(map->LandPoints3D(1, 3, 1), 1);
    ASSERT_FALSE(Open(1, 1, 2));
}

// ---------------------------------------------------------------------------
// The face fluxes close each open cell's budget.

struct BudgetCase {
    const char* Name;
    int Layers;
    // For X, Y and Vertical, 0 is implicit and 1 explicit; Vertical is used for advection and
    // diffusion alike. Alpha is the upwind weight, 1 being pure upwind.
    float X, Y, Vertical, Alpha;
};

TEST_F(ModuleAdvectionDiffusionStep, LentFluxesCloseEveryCellsBudget) {
    for (const BudgetCase& c : {BudgetCase{"one layer, X implicit", 1, 0.0f, 1.0f, 0.0f, 0.5f},
                                BudgetCase{"one layer, Y implicit", 1, 1.0f, 0.0f, 1.0f, 1.0f},
                                BudgetCase{"three layers, vertical implicit", 3, 1.0f, 1.0f, 0.0f, 0.5f},
                                BudgetCase{"three layers, vertical half", 3, 1.0f, 1.0f, 0.5f, 1.0f},
                                BudgetCase{"three layers, vertical explicit", 3, 1.0f, 1.0f, 1.0f, 0.0f},
                                BudgetCase{"three layers, X implicit", 3, 0.0f, 1.0f, 0.0f, 1.0f},
                                BudgetCase{"three layers, Y implicit, vertical half", 3, 1.0f, 0.0f, 0.5f, 0.5f}}) {
        SCOPED_TRACE(c.Name);
        const std::vector<float> depths =
            c.Layers == 1 ? std::vector<float>{0.8f}
                          : std::vector<float>{2.5f, 2.5f, 1.5f, 2.5f, 2.5f, 0.5f, 2.5f, 2.5f, 2.5f, 2.5f, 2.5f, 1.5f};
        Build(ClosedBasin(3, 4, depths), c.Layers);
        Stir(FluxX, FluxY, FluxZ, 3.0);
        // The top face of the uppermost layer carries no water here, so nothing is advected
        // through the surface.
        for (int j = size.JLB; j <= size.JUB; ++j)
            for (int i = size.ILB; i <= size.IUB; ++i) FluxZ(i, j, work.KUB + 1) = 0.0;  // no surface flux
        // Old and new volumes differ by column, by 6 % in column 3 for example. The budget must
        // therefore be struck on concentration times volume and not on concentration alone.
        for (int k = size.KLB; k <= size.KUB; ++k)
            for (int j = size.JLB; j <= size.JUB; ++j)
                for (int i = size.ILB; i <= size.IUB; ++i) VolumeOld(i, j, k) = Volume(i, j, k) * (1.0 + 0.02 * j);
        const Array3D<float> start = C;
        StepArgs s;
        s.AdvectionXXImpExp = c.X;
        s.AdvectionYYImpExp = c.Y;
        s.AdvectionVImpExp = c.Vertical;
        s.DiffusionVImpExp = c.Vertical;
        s.AdvectionUpDC = c.Alpha;
        s.CalculateFluxes = true;
        // Values chosen for the whole range, frame included, so that the diffusive fluxes take
        // part in the budget beside the advective ones.
        Viscosity = Array3D<float>(BoundsOf(size), 500.0f);
        Diffusivity = Array3D<float>(BoundsOf(size), 0.05f);
        Step(s);
        // Views lent by the instance. They are returned below before it is killed.
        AD::View3D8 ax, ay, az, dx, dy, dz;
        int stat = -1;
        AD::GetAdvFlux(ad, &ax, &ay, &az, &stat);
        ASSERT_EQ(stat, 0);
        AD::GetDifFlux(ad, &dx, &dy, &dz, &stat);
        ASSERT_EQ(stat, 0);
        int cells = 0;
        for (int k = work.KLB; k <= work.KUB; ++k)
            for (int j = work.JLB; j <= work.JUB; ++j)
                for (int i = work.ILB; i <= work.IUB; ++i) {
                    if (!Open(i, j, k)) continue;
                    ++cells;
                    // Fluxes are positive towards higher indices: what crosses the face at a
                    // cell's own index enters it, and what crosses the face one further leaves it.
                    // Hence the minus sign on the second of each pair.
                    const double faces[] = {ax(i, j, k) + dx(i, j, k), -(ax(i, j + 1, k) + dx(i, j + 1, k)),
                                            ay(i, j, k) + dy(i, j, k), -(ay(i + 1, j, k) + dy(i + 1, j, k)),
                                            az(i, j, k) + dz(i, j, k), -(az(i, j, k + 1) + dz(i, j, k + 1))};
                    // Besides the net inflow the largest single amount is kept. The net can be a
                    // small remainder of large terms, and judging the error against that remainder
                    // would be too strict.
                    double inflow = 0.0, largest = 0.0;
                    for (double f : faces) {
                        inflow += f;
                        largest = std::max(largest, std::abs(s.DT * f));
                    }
                    // The change in content over the step must equal the time step times the net
                    // inflow, with the old volume for the old field and the new volume for the new
                    // one.
                    const double now = C(i, j, k) * Volume(i, j, k), before = start(i, j, k) * VolumeOld(i, j, k);
                    largest = std::max({largest, std::abs(now), std::abs(before)});
                    EXPECT_NEAR(now - before, s.DT * inflow, 1e-6 * largest) << i << " " << j << " " << k;
                }
        // Guards against a mask so closed that the loop above compared next to nothing.
        EXPECT_GT(cells, 8);
        // The six views go back first, then the instance and the map are removed, as the next case
        // builds its own.
        for (AD::View3D8* v : {&ax, &ay, &az, &dx, &dy, &dz}) AD::UngetAdvectionDiffusion3Dreal8(ad, *v);
        AD::KillTransporte(ad);
        ModuleMap::KillMap(map);
    }
}

// ---------------------------------------------------------------------------
// Boundary values after the solve, on masks of the test's own.

class ModuleAdvectionDiffusionBoundary : public AdvectionDiffusionBasin {
protected:
    void SetUp() override {
        AdvectionDiffusionBasin::SetUp();
        Build(4, 5, 3, {2.5f});
        // Faces and boundary points start at 0 and the bottom index at 1, so a test sets just the
        // entries it is about.
        U.Allocate(BoundsOf(size), 0);
        V.Allocate(BoundsOf(size), 0);
        Points.Allocate(BoundsOf(Size2D{size.ILB, size.IUB, size.JLB, size.JUB}), 0);
        KFloor.Allocate(BoundsOf(Size2D{size.ILB, size.IUB, size.JLB, size.JUB}), 1);
        Reference.Allocate(BoundsOf(size), 0.0f);
        // Every cell gets its own negative number, so a wrong value shows where it came from: (2,
        // 3, 1) holds -(2 + 30 + 100) = -132.
        for (int k = size.KLB; k <= size.KUB; ++k)
            for (int j = size.JLB; j <= size.JUB; ++j)
                for (int i = size.ILB; i <= size.IUB; ++i) Reference(i, j, k) = -static_cast<float>(i + 10 * j + 100 * k);
    }
    // The masks of the step replaced by the test's.
    void Use(bool reference) {
        StepArgs s;
        if (reference) s.BoundaryReference = &Reference;
        Prepare(s);
        AD::AdvectionDiffusionExternalVar& x = *ad->ExternalVar;
        x.ComputeFacesU3D = U;
        x.ComputeFacesV3D = V;
        x.BoundaryPoints2D = Points;
        x.KFloor = KFloor;
    }
    Array3D<int> U, V;
    Array2D<int> Points, KFloor;
    Array3D<float> Reference;
};

TEST_F(ModuleAdvectionDiffusionBoundary, NullGradientTakesTheMeanOfOpenLateralNeighbours) {
    const Array3D<float> start = C;
    Points(1, 1) = Points(2, 1) = Points(1, 3) = Points(4, 3) = 1;
    // (1, 3): two open faces, towards (2, 3) and (1, 4).
    for (int k = 1; k <= 3; ++k) {
        // V at (i, j) is the face towards row i - 1 and U at (i, j) the one towards column j - 1.
        // So V(2, 3) joins (2, 3) to (1, 3), and U(1, 4) joins (1, 4) to (1, 3).
        V(2, 3, k) = 1;
        U(1, 4, k) = 1;
    }
    // (1, 1) opens towards (1, 2) and (2, 1); (2, 1) only towards (1, 1).
    for (int k = 1; k <= 3; ++k) {
        U(1, 2, k) = 1;
        V(2, 1, k) = 1;
    }
    // (4, 3): no open face; a negative bottom index counts by its magnitude.
    KFloor(1, 3) = -2;
    Use(false);
    AD::NullGradientBoundary(*ad);
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        // (1, 1) opens towards (1, 2) and (2, 1): their mean; (2, 1), visited
        // after it, takes its new value.
        EXPECT_FLOAT_EQ(C(1, 1, k), (start(1, 2, k) + start(2, 1, k)) / 2.0f);
        // Equality with the new value of (1, 1) fixes the order of the sweep, in which row 1 comes
        // before row 2. Working from a copy of the old field would break it.
        EXPECT_EQ(C(2, 1, k), C(1, 1, k));
        EXPECT_EQ(C(4, 3, k), start(4, 3, k));
    }
    EXPECT_EQ(C(1, 3, 1), start(1, 3, 1));  // below |KFloor|
    // Neither neighbour is a boundary point, so start still holds the values the mean was taken
    // from.
    for (int k = 2; k <= 3; ++k) EXPECT_FLOAT_EQ(C(1, 3, k), (start(2, 3, k) + start(1, 4, k)) / 2.0f);
}

TEST_F(ModuleAdvectionDiffusionBoundary, CyclicCopiesTheInteriorColumnNextToTheOppositeSide) {
    for (bool reference : {true, false}) {
        SCOPED_TRACE(reference ? "with a reference field" : "without a reference field");
        // Every edge column is a boundary column but (3, 5), so row 3 has no
        // periodic copy along X.
        for (int j = 1; j <= 5; ++j) Points(1, j) = Points(4, j) = 1;
        for (int i = 1; i <= 4; ++i) Points(i, 1) = Points(i, 5) = 1;
        // A periodic pair needs a boundary column at both ends. Clearing (3, 5) therefore also
        // stops the copy into (3, 1), which remains a boundary column and is still reset to the
        // reference.
        Points(3, 5) = 0;
        KFloor(2, 4) = 2;  // the interior column copied into (2, 1) starts at layer 2
        const Array3D<float> start = C;
        Use(reference);
        AD::CyclicBoundary(*ad);
        // What a boundary column holds before the copies: the reference value if there is a field,
        // otherwise its old value. Columns or layers that receive no copy must end with this.
        auto boundaryStart = [&](int i, int j, int k) { return reference ? Reference(i, j, k) : start(i, j, k); };
        for (int k = 1; k <= 3; ++k) {
            SCOPED_TRACE(k);
            // Along X at row 2: (2, 1) from (2, 4), (2, 5) from (2, 2).
            EXPECT_EQ(C(2, 1, k), k >= 2 ? start(2, 4, k) : boundaryStart(2, 1, k));
            // The source (2, 2) has its bottom at layer 1, so all three layers are copied, unlike
            // in the pair before.
            EXPECT_EQ(C(2, 5, k), start(2, 2, k));
            // Row 3 is not periodic.
            EXPECT_EQ(C(3, 1, k), boundaryStart(3, 1, k));
            // Along Y at column 3: (1, 3) from (3, 3), (4, 3) from (2, 3).
            EXPECT_EQ(C(1, 3, k), start(3, 3, k));
            // Rows work as columns do: the first edge takes the interior row next to the last
            // edge, and the last edge the one next to the first.
            EXPECT_EQ(C(4, 3, k), start(2, 3, k));
            // The corners take part in the reset only.
            for (auto [i, j] : {std::pair{1, 1}, std::pair{1, 5}, std::pair{4, 1}, std::pair{4, 5}})
                EXPECT_EQ(C(i, j, k), boundaryStart(i, j, k));
            // Interior cells are not touched.
            EXPECT_EQ(C(2, 3, k), start(2, 3, k));
        }
        // The second pass needs the original field, since the copies of the first have changed the
        // boundary columns.
        C = start;
        KFloor(2, 4) = 1;
    }
}

TEST_F(ModuleAdvectionDiffusionBoundary, BoundaryCodesRunAfterEverySolve) {
    // With or without a reference field, code 4 and 8 change the boundary
    // columns of the real map after the step's solve.
    for (int code : {4, 8}) {
        for (bool reference : {false, true}) {
            // Prints 40 or 41 for code 4 and 80 or 81 for code 8, the last digit telling whether a
            // reference was given.
            SCOPED_TRACE(code * 10 + reference);
            const Array3D<float> start = C;
            StepArgs s;
            s.BoundaryCondition = code;
            if (reference) s.BoundaryReference = &Reference;
            Advance(60.0f);
            Step(s);
            if (code == 8) {
                // (2, 1) copies the interior column (2, 4).
                EXPECT_EQ(C(2, 1, 2), C(2, 4, 2));
            } else {
                // (2, 1) has its one open face towards (2, 2).
                ASSERT_EQ(map->ComputeFacesU3D(2, 2, 2), 1);
                // Both sides are read after the step. They agree because the boundary value was
                // taken from the field the solve had already produced; taken before it, it would
                // be out of date.
                EXPECT_EQ(C(2, 1, 2), C(2, 2, 2));
            }
            C = start;
        }
    }
}

// ---------------------------------------------------------------------------
// Conservation in a closed basin over 100 steps.

struct ConservationCase {
    const char* Name;
    // Alpha is the upwind weight. VolumesFollow adds a flux that does not balance within a cell
    // and moves the volumes along with it.
    float Alpha;
    bool VolumesFollow;
};

TEST_F(ModuleAdvectionDiffusionStep, AClosedBasinKeepsItsMass) {
    for (const ConservationCase& c : {ConservationCase{"upwind, static volumes", 1.0f, false},
                                      ConservationCase{"half upwind, static volumes", 0.5f, false},
                                      ConservationCase{"upwind, volumes follow", 1.0f, true},
                                      ConservationCase{"half upwind, volumes follow", 0.5f, true}}) {
        SCOPED_TRACE(c.Name);
        Build(ClosedBasin(20, 20, {4.0f}), 4);
        const double pi = std::numbers::pi;
        // Corners of the water: 2..22 horizontally, 1..5 vertically.
        auto psi = [&](int i, int j) {
            if (i < 2 || i > 22 || j < 2 || j > 22) return 0.0;
            return 10.0 * std::sin(pi * (i - 2) / 20.0) * std::sin(pi * (j - 2) / 20.0);
        };
        // The same in the vertical plane along X: 0 at the walls, bottom and surface, 5 at corner
        // (12, 3). It adds to FluxX and supplies FluxZ.
        auto phi = [&](int j, int k) {
            if (j < 2 || j > 22 || k < 1 || k > 5) return 0.0;
            return 5.0 * std::sin(pi * (j - 2) / 20.0) * std::sin(pi * (k - 1) / 4.0);
        };
        for (int k = size.KLB; k <= size.KUB; ++k)
            for (int j = size.JLB; j <= size.JUB; ++j)
                for (int i = size.ILB; i <= size.IUB; ++i) {
                    const bool layer = k >= 1 && k <= 4;
                    FluxX(i, j, k) = layer ? (psi(i + 1, j) - psi(i, j)) + (phi(j, k + 1) - phi(j, k)) : 0.0;
                    FluxY(i, j, k) = layer ? -(psi(i, j + 1) - psi(i, j)) : 0.0;
                    FluxZ(i, j, k) = i >= 2 && i <= 21 ? -(phi(j + 1, k) - phi(j, k)) : 0.0;
                    // An extra flux along X that does vary from face to face: 0 at the walls j = 2
                    // and j = 22 and 0.2 at j = 12. Column 2, for example, loses 0.2 * 1 * 19 /
                    // 100 = 0.038 per unit of time through its far face.
                    if (c.VolumesFollow && layer && j >= 2 && j <= 22 && i >= 2 && i <= 21)
                        FluxX(i, j, k) += 0.2 * (j - 2) * (22 - j) / 100.0;
                    C(i, j, k) = static_cast<float>(10.0 + 5.0 * std::sin(0.3 * i) * std::cos(0.2 * j) + k);
                }
        Viscosity = Array3D<float>(BoundsOf(size), 5.0f);
        Diffusivity = Array3D<float>(BoundsOf(size), 0.01f);
        // Summed in double precision with the current volumes, so that the rounding of the sum
        // itself stays far below the limit set on the drift.
        auto mass = [&] {
            double m = 0.0;
            for (int k = work.KLB; k <= work.KUB; ++k)
                for (int j = work.JLB; j <= work.JUB; ++j)
                    for (int i = work.ILB; i <= work.IUB; ++i)
                        if (Open(i, j, k)) m += static_cast<double>(C(i, j, k)) * Volume(i, j, k);
            return m;
        };
        const double m0 = mass();
        StepArgs s;
        s.AdvectionUpDC = c.Alpha;
        s.AdvectionVImpExp = 0.5f;
        s.DiffusionVImpExp = 0.5f;
        float toggle = 1.0f;
        double worst = 0.0;
        for (int n = 1; n <= 100; ++n) {
            // Odd steps are implicit along X and even ones along Y, so the two are never implicit
            // together, which the step would refuse.
            const bool xImplicit = toggle == 1.0f;
            toggle = xImplicit ? 2.0f : 1.0f;
            s.AdvectionXXImpExp = xImplicit ? 0.0f : 1.0f;
            s.AdvectionYYImpExp = xImplicit ? 1.0f : 0.0f;
            if (c.VolumesFollow) {
                // The old volumes have to be saved before the loop changes the new ones. The
                // change is the time step times the net water inflow, which keeps volumes and
                // fluxes in agreement; otherwise water would seem to appear or vanish, and mass
                // with it.
                VolumeOld = Volume;
                for (int k = work.KLB; k <= work.KUB; ++k)
                    for (int j = work.JLB; j <= work.JUB; ++j)
                        for (int i = work.ILB; i <= work.IUB; ++i)
                            if (Open(i, j, k))
                                Volume(i, j, k) = VolumeOld(i, j, k) + s.DT * (FluxX(i, j, k) - FluxX(i, j + 1, k) +
                                                                               FluxY(i, j, k) - FluxY(i + 1, j, k) +
                                                                               FluxZ(i, j, k) - FluxZ(i, j, k + 1));
            }
            Advance(s.DT);
            int stat = -1;
            Step(s, &stat);
            ASSERT_EQ(stat, 0);
            const double drift = std::abs(mass() - m0);
            worst = std::max(worst, drift / m0);
            // Allows one rounding of single precision, 2^-24 or about 6e-8 of the mass, for each
            // step taken: about 6e-6 after 100 steps. A steady leak larger than that fails early.
            ASSERT_LE(drift, n * std::ldexp(1.0, -24) * m0) << "step " << n;
        }
        // Keeps the largest relative drift in the test's results, where a slow loss of accuracy
        // can be seen before the limit is reached.
        RecordProperty(c.Name, std::to_string(worst));
        AD::KillTransporte(ad);
        ModuleMap::KillMap(map);
    }
}

// ---------------------------------------------------------------------------

TEST_F(ModuleAdvectionDiffusionStep, AStepAllocatesNothing) {
    // Three layers, so that the vertical half-implicit solve is part of the counted step.
    Build(ClosedBasin(4, 5, {2.5f}), 3);
    Stir(FluxX, FluxY, FluxZ, 1.0);
    StepArgs s;
    s.CalculateFluxes = true;
    // The first step is implicit along X and the counted one along Y, so work space gained in one
    // direction has to serve the other as well.
    s.AdvectionXXImpExp = 0.0f;
    s.AdvectionVImpExp = 0.5f;
    Step(s);  // the solvers keep their work space from the first solve
    // A new clock time forces all four coefficient families to be computed again, which brings
    // that work into the count.
    Advance(60.0f);
    s.AdvectionXXImpExp = 1.0f;
    s.AdvectionYYImpExp = 0.0f;
    // Declared right before the step and stopped right after it, so the setup and the later checks
    // stay out of the count.
    AllocationCount count;
    int stat = -1;
    Step(s, &stat);
    EXPECT_EQ(count.Stop(), 0);
    EXPECT_EQ(stat, 0);
}

}  // namespace
}  // namespace tidra::test
