// ModuleAdvectionDiffusion: the face diffusion coefficients, the volume term,
// the five direction terms with the early horizontal solve, the face-flux
// accounting, and the null-gradient and cyclic boundary values.
#include "transport/AdvectionDiffusion.h"

#include "foundation/NumericTools.h"
#include "foundation/Parallel.h"
#include "foundation/Runtime.h"

#include <cmath>
#include <cstdlib>

namespace ModuleAdvectionDiffusion {

using namespace tidra;

namespace {

// Visits the rows (j, k) of the computed domain on the threads, each thread
// walking its block of j layer by layer; f(j, k) walks the row's i in order.
// Every visit may write only the cells of its own row.
template <class F>
void ForRows(const AdvectionDiffusionObject& a, F&& f) {
    const Size3D& w = a.WorkSize;
    ParallelRows(w.JLB, w.JUB, w.KLB, w.KUB, f);
}

// The same over every row of the whole arrays (Size): f(j, k).
template <class F>
void ForAllRows(const AdvectionDiffusionObject& a, F&& f) {
    const Size3D& s = a.Size;
    ParallelRows(s.JLB, s.JUB, s.KLB, s.KUB, f);
}

// The cells of one direction: the lower and the upper neighbour of (i, j, k).
struct Direction {
    int di, dj, dk;
};
constexpr Direction AlongX{0, 1, 0};
constexpr Direction AlongY{1, 0, 0};
constexpr Direction AlongZ{0, 0, 1};

// The explicit share w of a stencil applied to TI at each open cell, with the
// concentration as it stands.
void ApplyExplicit(AdvectionDiffusionObject& a, const Array3D<StencilCoefs>& s, Direction d, double w) {
    const Array3DView<float>& c = a.ExternalVar->Concentration;
    const View3DInt& open = a.ExternalVar->OpenPoints3D;
    const int ilb = a.WorkSize.ILB, iub = a.WorkSize.IUB, di = d.di;
    ForRows(a, [&](int j, int k) {
        const auto o = open.Row(j, k);
        const auto st = s.Row(j, k);
        const auto below = c.Row(j - d.dj, k - d.dk), cell = c.Row(j, k), above = c.Row(j + d.dj, k + d.dk);
        const auto ti = a.TI.Row(j, k);
        for (int i = ilb; i <= iub; ++i) {
            if (o[i] != 1) continue;
            const StencilCoefs& e = st[i];
            const double change = static_cast<double>(e.D) * below[i - di] + e.E * cell[i] +
                                  static_cast<double>(e.F) * above[i + di];
            ti[i] = static_cast<float>(ti[i] - w * change);
        }
    });
}

// The implicit share (1 - w) of a stencil added to the system.
void AddImplicit(AdvectionDiffusionObject& a, const Array3D<StencilCoefs>& s, double share) {
    const View3DInt& open = a.ExternalVar->OpenPoints3D;
    const int ilb = a.WorkSize.ILB, iub = a.WorkSize.IUB;
    ForRows(a, [&](int j, int k) {
        const auto o = open.Row(j, k);
        const auto st = s.Row(j, k);
        const auto total = a.CoefTotal.Row(j, k);
        for (int i = ilb; i <= iub; ++i) {
            if (o[i] != 1) continue;
            const StencilCoefs& e = st[i];
            StencilCoefs& t = total[i];
            t.E += share * e.E;
            t.D = static_cast<float>(t.D + share * e.D);
            t.F = static_cast<float>(t.F + share * e.F);
        }
    });
}

// Flux(i, j, k) -= w (FluxD C(lower) + FluxE C(cell)) at each open cell.
void AccountFlux(AdvectionDiffusionObject& a, const Array3D<StencilCoefs>& s, Array3D<double>& flux, Direction d,
                 double w) {
    const Array3DView<float>& c = a.ExternalVar->Concentration;
    const View3DInt& open = a.ExternalVar->OpenPoints3D;
    const int ilb = a.WorkSize.ILB, iub = a.WorkSize.IUB, di = d.di;
    ForRows(a, [&](int j, int k) {
        const auto o = open.Row(j, k);
        const auto st = s.Row(j, k);
        const auto below = c.Row(j - d.dj, k - d.dk), cell = c.Row(j, k);
        const auto out = flux.Row(j, k);
        for (int i = ilb; i <= iub; ++i) {
            if (o[i] != 1) continue;
            const StencilCoefs& e = st[i];
            out[i] -= w * (static_cast<double>(e.FluxD) * below[i - di] + static_cast<double>(e.FluxE) * cell[i]);
        }
    });
}

// The lower-face and upper-face parts of an advective stencil: the face value
// is alpha times the upwind value plus (1 - alpha) times the interpolation
// weighted by the opposite widths. Returns {a, b} for the lower face of a cell
// (flux q, widths wl below and wc of the cell) and {e, f} for its upper face.
struct FaceParts {
    double Lower;  // coefficient of the concentration below the face
    double Upper;  // coefficient of the concentration above the face
};
FaceParts FaceFlux(double q, double alpha, double widthBelow, double widthAbove) {
    const double sum = widthBelow + widthAbove;
    return {alpha * (q + std::abs(q)) / 2.0 + (1.0 - alpha) * q * widthAbove / sum,
            alpha * (q - std::abs(q)) / 2.0 + (1.0 - alpha) * q * widthBelow / sum};
}

// Stores a stencil from its diffusion conductances (already masked).
void DiffusionStencil(StencilCoefs& s, double lower, double upper, double dtv) {
    s.D = static_cast<float>(-lower * dtv);
    s.E = (lower + upper) * dtv;
    s.F = static_cast<float>(-upper * dtv);
    s.FluxD = static_cast<float>(-lower);
    s.FluxE = static_cast<float>(lower);
}

// Stores an advection stencil from its lower face parts {a, b} (negated) and
// upper face parts {e, f}.
void AdvectionStencil(StencilCoefs& s, FaceParts lower, FaceParts upper, double dtv) {
    const double aa = -lower.Lower;
    const double bb = -lower.Upper;
    s.D = static_cast<float>(aa * dtv);
    s.E = (upper.Lower + bb) * dtv;
    s.F = static_cast<float>(upper.Upper * dtv);
    s.FluxD = static_cast<float>(aa);
    s.FluxE = static_cast<float>(bb);
}

// Horizontal diffusion along one direction (always explicit).
template <bool AlongI>
void HorizontalDiffusionDirection(AdvectionDiffusionObject& a) {
    AdvectionDiffusionExternalVar& x = *a.ExternalVar;
    Array3D<StencilCoefs>& s = AlongI ? a.CoefHorizontalDiffusionYY : a.CoefHorizontalDiffusionXX;
    const Direction d = AlongI ? AlongY : AlongX;
    if (a.RecalcHorizontalDiffusion) {
        const View3DInt& faces = AlongI ? x.ComputeFacesV3D : x.ComputeFacesU3D;
        const View3D& area = AlongI ? x.AreaV : x.AreaU;
        const View2D& distance = AlongI ? x.CenterDistanceY : x.CenterDistanceX;
        const int ilb = a.WorkSize.ILB, iub = a.WorkSize.IUB, di = d.di, dj = d.dj;
        const double dt = x.DT;
        ForRows(a, [&](int j, int k) {
            // The cell's lower face (i, j, k) and its upper face (i + di, j + dj, k),
            // each over the distance between the centres on either side.
            const auto open = x.OpenPoints3D.Row(j, k);
            const auto volume = x.Volume.Row(j, k);
            const auto stencil = s.Row(j, k);
            const auto lowerFaces = faces.Row(j, k), upperFaces = faces.Row(j + dj, k);
            const auto lowerCoef = a.DiffusionCoef.Row(j, k), upperCoef = a.DiffusionCoef.Row(j + dj, k);
            const auto lowerArea = area.Row(j, k), upperArea = area.Row(j + dj, k);
            const auto lowerDistance = distance.Row(j - dj), upperDistance = distance.Row(j);
            auto coef = [](const DirectionTriple& t) { return AlongI ? t.Y : t.X; };
            for (int i = ilb; i <= iub; ++i) {
                if (open[i] != 1) continue;
                const double lower = lowerFaces[i] != 1 ? 0.0
                                                        : static_cast<double>(coef(lowerCoef[i])) * lowerArea[i] /
                                                              lowerDistance[i - di];
                const double upper = upperFaces[i + di] != 1 ? 0.0
                                                             : static_cast<double>(coef(upperCoef[i + di])) *
                                                                   upperArea[i + di] / upperDistance[i];
                DiffusionStencil(stencil[i], lower, upper, dt / volume[i]);
            }
        });
    }
    ApplyExplicit(a, s, d, 1.0);
    if (a.CalculateFluxes) AccountFlux(a, s, AlongI ? a.DifFluxY : a.DifFluxX, d, 1.0);
}

// Horizontal advection along one direction, w 0 or 1.
template <bool AlongI>
void HorizontalAdvectionDirection(AdvectionDiffusionObject& a, float w) {
    AdvectionDiffusionExternalVar& x = *a.ExternalVar;
    Array3D<StencilCoefs>& s = AlongI ? a.CoefHorizontalAdvectionYY : a.CoefHorizontalAdvectionXX;
    const Direction d = AlongI ? AlongY : AlongX;
    if (a.RecalcHorizontalAdvection) {
        const View3DInt& faces = AlongI ? x.ComputeFacesV3D : x.ComputeFacesU3D;
        const View3D8& flux = AlongI ? x.WaterFluxY : x.WaterFluxX;
        const View2D& width = AlongI ? x.CellWidthY : x.CellWidthX;
        const double alpha = x.AdvectionUpDC;
        const int ilb = a.WorkSize.ILB, iub = a.WorkSize.IUB, di = d.di, dj = d.dj;
        const double dt = x.DT;
        ForRows(a, [&](int j, int k) {
            // The lower face (i, j, k) lies between the cells (i - di, j - dj) and
            // (i, j), the upper face (i + di, j + dj, k) between (i, j) and
            // (i + di, j + dj).
            const auto open = x.OpenPoints3D.Row(j, k);
            const auto volume = x.Volume.Row(j, k);
            const auto stencil = s.Row(j, k);
            const auto lowerFaces = faces.Row(j, k), upperFaces = faces.Row(j + dj, k);
            const auto lowerFlux = flux.Row(j, k), upperFlux = flux.Row(j + dj, k);
            const auto widthBelow = width.Row(j - dj), widthCell = width.Row(j), widthAbove = width.Row(j + dj);
            for (int i = ilb; i <= iub; ++i) {
                if (open[i] != 1) continue;
                const FaceParts lower = lowerFaces[i] != 1 ? FaceParts{0.0, 0.0}
                                                           : FaceFlux(lowerFlux[i], alpha, widthBelow[i - di],
                                                                      widthCell[i]);
                const FaceParts upper = upperFaces[i + di] != 1 ? FaceParts{0.0, 0.0}
                                                                : FaceFlux(upperFlux[i + di], alpha, widthCell[i],
                                                                           widthAbove[i + di]);
                AdvectionStencil(stencil[i], lower, upper, dt / volume[i]);
            }
        });
    }
    if (w == 1.0f) {
        ApplyExplicit(a, s, d, 1.0);
    } else if (w == 0.0f) {
        AddImplicit(a, s, 1.0);
    } else {
        Stop(AlongI ? "sub. HorizontalAdvectionYY - ModuleAdvectionDiffusion - ERR01"
                    : "sub. HorizontalAdvectionXX - ModuleAdvectionDiffusion - ERR01");
    }
    if (a.CalculateFluxes) {
        if (AlongI)
            HorizontalAdvectionFluxYY(a, w);
        else
            HorizontalAdvectionFluxXX(a, w);
    }
}

// The vertical terms apply their stencil split by w.
void ApplySplit(AdvectionDiffusionObject& a, const Array3D<StencilCoefs>& s, float w) {
    if (w != 1.0f) AddImplicit(a, s, 1.0 - static_cast<double>(w));
    if (w != 0.0f) ApplyExplicit(a, s, AlongZ, w);
}

}  // namespace

// ---------------------------------------------------------------------------
// Face diffusion coefficients.

void ComputeVerticalDiffusivity(AdvectionDiffusionObject& a) {
    AdvectionDiffusionExternalVar& x = *a.ExternalVar;
    const Size3D& w = a.WorkSize;
    auto surfaceOpen = [&](int i, int j) { return x.OpenPoints3D(i, j, w.KUB) == 1; };
    // The bottom and surface faces of each column, then the faces between.
    ParallelFor(w.JLB, w.JUB, [&](int j) {
        for (int i = w.ILB; i <= w.IUB; ++i)
            if (surfaceOpen(i, j)) {
                a.DiffusionCoef(i, j, std::abs(x.KFloor(i, j))).Z = 0.0f;
                a.DiffusionCoef(i, j, w.KUB + 1).Z = 0.0f;
            }
    });
    ParallelRows(w.JLB, w.JUB, w.KLB + 1, w.KUB, [&](int j, int k) {
        for (int i = w.ILB; i <= w.IUB; ++i) {
            if (!surfaceOpen(i, j) || k <= std::abs(x.KFloor(i, j))) continue;
            float z = (x.SchmidtCoefV * x.VerticalDiffusivity(i, j, k) + x.SchmidtBackgroundV) *
                      static_cast<float>(x.ComputeFacesW3D(i, j, k));
            if (x.NullDif && x.WaterFluxZ(i, j, k) == 0.0) z = 0.0f;
            a.DiffusionCoef(i, j, k).Z = z;
        }
    });
}

void ComputeHorizontalDiffusivity(AdvectionDiffusionObject& a) {
    AdvectionDiffusionExternalVar& x = *a.ExternalVar;
    const Size3D& w = a.WorkSize;
    const View3D& nu = x.HorizontalViscosity;
    const float schmidt = x.SchmidtNumberH;
    const bool nullDif = x.NullDif;
    ForRows(a, [&](int j, int k) {
        // The X face (i, j, k) lies between the columns j - 1 and j, the Y face
        // between the rows i - 1 and i.
        const auto coef = a.DiffusionCoef.Row(j, k);
        const auto facesU = x.ComputeFacesU3D.Row(j, k), facesV = x.ComputeFacesV3D.Row(j, k);
        const auto nuCell = nu.Row(j, k), nuWest = nu.Row(j - 1, k);
        const auto widthXCell = x.CellWidthX.Row(j), widthXWest = x.CellWidthX.Row(j - 1);
        const auto widthY = x.CellWidthY.Row(j);
        const auto fluxX = x.WaterFluxX.Row(j, k), fluxY = x.WaterFluxY.Row(j, k);
        for (int i = w.ILB; i <= w.IUB; ++i) {
            DirectionTriple& t = coef[i];
            if (facesU[i] == 1) {
                const float wl = widthXWest[i], wc = widthXCell[i];
                t.X = schmidt * (nuCell[i] * wl + nuWest[i] * wc) / (wc + wl);
                if (nullDif && fluxX[i] == 0.0) t.X = 0.0f;
            }
            if (facesV[i] == 1) {
                const float wl = widthY[i - 1], wc = widthY[i];
                t.Y = schmidt * (nuCell[i] * wl + nuCell[i - 1] * wc) / (wc + wl);
                if (nullDif && fluxY[i] == 0.0) t.Y = 0.0f;
            }
        }
    });
}

// ---------------------------------------------------------------------------
// Terms.

void VolumeVariation(AdvectionDiffusionObject& a) {
    AdvectionDiffusionExternalVar& x = *a.ExternalVar;
    const int ilb = a.WorkSize.ILB, iub = a.WorkSize.IUB;
    ForRows(a, [&](int j, int k) {
        const auto conc = x.Concentration.Row(j, k);
        const auto open = x.OpenPoints3D.Row(j, k);
        const auto volumeOld = x.VolumeOld.Row(j, k), volume = x.Volume.Row(j, k);
        const auto ti = a.TI.Row(j, k);
        for (int i = ilb; i <= iub; ++i) {
            const float c = conc[i];
            if (open[i] == 1) {
                // The ratio stays in 8 bytes: rounded to 4 it would be off by
                // nearly the same part at every step of a basin that rises or
                // falls evenly, and that part of the mass would drift away.
                const double r = volumeOld[i] / volume[i];
                ti[i] = static_cast<float>(ti[i] + r * c);
            } else {
                ti[i] = c;
            }
        }
    });
}

void HorizontalDiffusion(AdvectionDiffusionObject& a) {
    HorizontalDiffusionXX(a);
    HorizontalDiffusionYY(a);
}

void HorizontalDiffusionXX(AdvectionDiffusionObject& a) { HorizontalDiffusionDirection<false>(a); }
void HorizontalDiffusionYY(AdvectionDiffusionObject& a) { HorizontalDiffusionDirection<true>(a); }

void HorizontalAdvectionXX(AdvectionDiffusionObject& a, float ImpExp) { HorizontalAdvectionDirection<false>(a, ImpExp); }
void HorizontalAdvectionYY(AdvectionDiffusionObject& a, float ImpExp) { HorizontalAdvectionDirection<true>(a, ImpExp); }

namespace {

// The solver also solves the row one past the solved range, an identity row
// in the frame: its right-hand side is the value the cell holds, so the cell
// keeps it.
void KeepFrameRow(AdvectionDiffusionObject& a, bool alongX) {
    const Size3D& w = a.WorkSize;
    const Array3DView<float>& c = a.ExternalVar->Concentration;
    for (int k = w.KLB; k <= w.KUB; ++k) {
        if (alongX) {
            for (int i = w.ILB; i <= w.IUB; ++i) a.TI(i, w.JUB + 1, k) = c(i, w.JUB + 1, k);
        } else {
            for (int j = w.JLB; j <= w.JUB; ++j) a.TI(w.IUB + 1, j, k) = c(w.IUB + 1, j, k);
        }
    }
}

}  // namespace

void SolveHorizontalLine(AdvectionDiffusionObject& a, bool alongX) {
    const Size3D& w = a.WorkSize;
    KeepFrameRow(a, alongX);
    if (alongX)
        ModuleNumericTools::SolveTridiagonal3DHorizontal(w.ILB, w.IUB, w.JLB, w.JUB, w.KLB, w.KUB, 0, 1, a.D, a.E, a.F,
                                                         a.TI, a.ExternalVar->Concentration, a.VECG, a.VECW);
    else
        ModuleNumericTools::SolveTridiagonal3DHorizontal(w.JLB, w.JUB, w.ILB, w.IUB, w.KLB, w.KUB, 1, 0, a.D, a.E, a.F,
                                                         a.TI, a.ExternalVar->Concentration, a.VECG, a.VECW);
}

void UnpackSystem(AdvectionDiffusionObject& a) {
    const StencilCoefs* t = a.CoefTotal.Data();
    float* d = a.D.Data();
    double* e = a.E.Data();
    float* f = a.F.Data();
    ParallelPieces(a.CoefTotal.Size(), [&](std::size_t begin, std::size_t end) {
        for (std::size_t n = begin; n < end; ++n) {
            e[n] = t[n].E;
            d[n] = t[n].D;
            f[n] = t[n].F;
        }
    });
}

void ResetSystem(AdvectionDiffusionObject& a) {
    StencilCoefs* t = a.CoefTotal.Data();
    ParallelPieces(a.CoefTotal.Size(), [&](std::size_t begin, std::size_t end) {
        for (std::size_t n = begin; n < end; ++n) t[n] = StencilCoefs{1.0, 0.0f, 0.0f, t[n].FluxD, t[n].FluxE};
    });
}

namespace {

// The share of the cell's end volume that it holds between the horizontal and
// the vertical sweep of a split step: VolumeOld less what the horizontal
// advection carries out over the step, over Volume. It is what the volume term
// leaves in the cell's row less the row sums of both horizontal advection
// stencils (the row sum of a stencil is DT/Volume times the net water flux out
// through its faces), so that a uniform field solves each sweep exactly; the
// vertical fluxes take the cell from there to Volume.
double HorizontalSweepVolume(const AdvectionDiffusionObject& a, int i, int j, int k) {
    const AdvectionDiffusionExternalVar& x = *a.ExternalVar;
    const float r = static_cast<float>(x.VolumeOld(i, j, k) / x.Volume(i, j, k));
    const StencilCoefs& sx = a.CoefHorizontalAdvectionXX(i, j, k);
    const StencilCoefs& sy = a.CoefHorizontalAdvectionYY(i, j, k);
    return static_cast<double>(r) - (static_cast<double>(sx.D) + sx.E + static_cast<double>(sx.F)) -
           (static_cast<double>(sy.D) + sy.E + static_cast<double>(sy.F));
}

}  // namespace

// In a domain of layers the implicit horizontal direction is solved first and
// the vertical system is then built on its result. Each sweep keeps to its
// own continuity: the horizontal one takes the cell from VolumeOld to the
// volume left by the horizontal fluxes alone (its diagonal carries that volume
// instead of Volume), and the vertical one starts from that volume (the
// intermediate field enters its right-hand side weighted by it). Solving both
// sweeps with the step's whole volume change would let each sweep alone move a
// uniform field wherever the water also crosses the faces of the other
// direction.
void HorizontalAdvection(AdvectionDiffusionObject& a, float AdvectionXXImpExp, float AdvectionYYImpExp) {
    HorizontalAdvectionXX(a, AdvectionXXImpExp);
    HorizontalAdvectionYY(a, AdvectionYYImpExp);
    if (a.WorkSize.KUB < 2 || (AdvectionXXImpExp != 0.0f && AdvectionYYImpExp != 0.0f)) return;
    const View3DInt& open = a.ExternalVar->OpenPoints3D;
    const int wlb = a.WorkSize.ILB, wub = a.WorkSize.IUB;
    ForRows(a, [&](int j, int k) {
        const auto o = open.Row(j, k);
        const auto total = a.CoefTotal.Row(j, k);
        for (int i = wlb; i <= wub; ++i)
            if (o[i] == 1) total[i].E += HorizontalSweepVolume(a, i, j, k) - 1.0;
    });
    UnpackSystem(a);
    SolveHorizontalLine(a, AdvectionXXImpExp == 0.0f);
    // The implicit direction's face fluxes are those of the field it solved
    // for, the field the vertical sweep then starts from.
    if (a.CalculateFluxes) {
        if (AdvectionXXImpExp == 0.0f)
            HorizontalAdvectionFluxXX(a, 1.0f);
        else
            HorizontalAdvectionFluxYY(a, 1.0f);
    }
    ResetSystem(a);
    const Array3DView<float>& c = a.ExternalVar->Concentration;
    const Size3D& w = a.WorkSize;
    const int ilb = a.Size.ILB, iub = a.Size.IUB;
    ForAllRows(a, [&](int j, int k) {
        const auto from = c.Row(j, k);
        const auto ti = a.TI.Row(j, k);
        for (int i = ilb; i <= iub; ++i) ti[i] = from[i];
        if (j < w.JLB || j > w.JUB || k < w.KLB || k > w.KUB) return;
        const auto o = open.Row(j, k);
        for (int i = wlb; i <= wub; ++i)
            if (o[i] == 1) ti[i] = static_cast<float>(HorizontalSweepVolume(a, i, j, k) * from[i]);
    });
}

void VerticalDiffusion(AdvectionDiffusionObject& a) {
    AdvectionDiffusionExternalVar& x = *a.ExternalVar;
    if (a.RecalcVerticalDiffusion) {
        const int ilb = a.WorkSize.ILB, iub = a.WorkSize.IUB;
        const double dt = x.DT;
        ForRows(a, [&](int j, int k) {
            // The cell's lower face k and upper face k + 1, each over the distance
            // between the centres of the layers on either side.
            const auto open = x.OpenPoints3D.Row(j, k);
            const auto volume = x.Volume.Row(j, k);
            const auto stencil = a.CoefVerticalDiffusion.Row(j, k);
            const auto widthX = x.CellWidthX.Row(j), widthY = x.CellWidthY.Row(j);
            const auto lowerFaces = x.ComputeFacesW3D.Row(j, k), upperFaces = x.ComputeFacesW3D.Row(j, k + 1);
            const auto lowerCoef = a.DiffusionCoef.Row(j, k), upperCoef = a.DiffusionCoef.Row(j, k + 1);
            const auto lowerDistance = x.VerticalDistanceA.Row(j, k - 1), upperDistance = x.VerticalDistanceA.Row(j, k);
            auto conductance = [&](int face, float z, int i, float centres) {
                if (face != 1 || z == 0.0f) return 0.0;
                return static_cast<double>(z) * widthX[i] * widthY[i] / centres;
            };
            for (int i = ilb; i <= iub; ++i) {
                if (open[i] != 1) continue;
                DiffusionStencil(stencil[i], conductance(lowerFaces[i], lowerCoef[i].Z, i, lowerDistance[i]),
                                 conductance(upperFaces[i], upperCoef[i].Z, i, upperDistance[i]), dt / volume[i]);
            }
        });
    }
    ApplySplit(a, a.CoefVerticalDiffusion, x.DiffusionVImpExp);
    if (a.CalculateFluxes) VerticalDiffusionFlux(a, x.DiffusionVImpExp);
}

void VerticalAdvection(AdvectionDiffusionObject& a) {
    AdvectionDiffusionExternalVar& x = *a.ExternalVar;
    const int kub = a.WorkSize.KUB;
    if (a.RecalcVerticalAdvection) {
        const double alpha = x.AdvectionUpDC;
        const View3D& h = x.VerticalDistanceB;
        const int ilb = a.WorkSize.ILB, iub = a.WorkSize.IUB;
        const double dt = x.DT;
        ForRows(a, [&](int j, int k) {
            // The lower face k lies between the layers k - 1 and k, the upper
            // face k + 1 (none above the top layer) between k and k + 1.
            const auto open = x.OpenPoints3D.Row(j, k);
            const auto volume = x.Volume.Row(j, k);
            const auto stencil = a.CoefVerticalAdvection.Row(j, k);
            const auto lowerFaces = x.ComputeFacesW3D.Row(j, k), upperFaces = x.ComputeFacesW3D.Row(j, k + 1);
            const auto lowerFlux = x.WaterFluxZ.Row(j, k), upperFlux = x.WaterFluxZ.Row(j, k + 1);
            const auto below = h.Row(j, k - 1), cell = h.Row(j, k), above = h.Row(j, k + 1);
            const bool top = k == kub;
            for (int i = ilb; i <= iub; ++i) {
                if (open[i] != 1) continue;
                const double dtv = dt / volume[i];
                const FaceParts lower =
                    lowerFaces[i] != 1 ? FaceParts{0.0, 0.0} : FaceFlux(lowerFlux[i], alpha, below[i], cell[i]);
                const FaceParts upper = top || upperFaces[i] != 1 ? FaceParts{0.0, 0.0}
                                                                  : FaceFlux(upperFlux[i], alpha, cell[i], above[i]);
                StencilCoefs& st = stencil[i];
                AdvectionStencil(st, lower, upper, dtv);
                if (top) st.E += dtv * upperFlux[i];
            }
        });
    }
    ApplySplit(a, a.CoefVerticalAdvection, x.AdvectionVImpExp);
    if (a.CalculateFluxes) VerticalAdvectionFlux(a, x.AdvectionVImpExp);
}

// ---------------------------------------------------------------------------
// Flux accounting.

void HorizontalDiffusionFluxXX(AdvectionDiffusionObject& a) {
    AccountFlux(a, a.CoefHorizontalDiffusionXX, a.DifFluxX, AlongX, 1.0);
}
void HorizontalDiffusionFluxYY(AdvectionDiffusionObject& a) {
    AccountFlux(a, a.CoefHorizontalDiffusionYY, a.DifFluxY, AlongY, 1.0);
}
void HorizontalAdvectionFluxXX(AdvectionDiffusionObject& a, float Weight) {
    AccountFlux(a, a.CoefHorizontalAdvectionXX, a.AdvFluxX, AlongX, Weight);
}
void HorizontalAdvectionFluxYY(AdvectionDiffusionObject& a, float Weight) {
    AccountFlux(a, a.CoefHorizontalAdvectionYY, a.AdvFluxY, AlongY, Weight);
}
void VerticalAdvectionFlux(AdvectionDiffusionObject& a, float Weight) {
    if (a.WorkSize.KUB <= a.WorkSize.KLB) return;
    AccountFlux(a, a.CoefVerticalAdvection, a.AdvFluxZ, AlongZ, Weight);
}
void VerticalDiffusionFlux(AdvectionDiffusionObject& a, float Weight) {
    if (a.WorkSize.KUB <= a.WorkSize.KLB) return;
    AccountFlux(a, a.CoefVerticalDiffusion, a.DifFluxZ, AlongZ, Weight);
}

void ZeroStencils(Array3D<StencilCoefs>& s) {
    StencilCoefs* p = s.Data();
    ParallelPieces(s.Size(), [p](std::size_t begin, std::size_t end) {
        for (std::size_t n = begin; n < end; ++n) p[n] = StencilCoefs{0.0, 0.0f, 0.0f, 0.0f, 0.0f};
    });
}

// ---------------------------------------------------------------------------
// Boundary values after the solve.

void NeighbourAverage(const AdvectionDiffusionObject& a, float& Value, int i, int j, int k, bool& Found) {
    const AdvectionDiffusionExternalVar& x = *a.ExternalVar;
    const int south = x.ComputeFacesV3D(i, j, k), north = x.ComputeFacesV3D(i + 1, j, k);
    const int east = x.ComputeFacesU3D(i, j + 1, k), west = x.ComputeFacesU3D(i, j, k);
    const int n = south + north + east + west;
    if (n <= 0) {
        Found = false;
        return;
    }
    Found = true;
    const Array3DView<float>& c = x.Concentration;
    Value = (south * c(i - 1, j, k) + north * c(i + 1, j, k) + east * c(i, j + 1, k) + west * c(i, j - 1, k)) /
            static_cast<float>(n);
}

void NullGradientBoundary(AdvectionDiffusionObject& a) {
    const AdvectionDiffusionExternalVar& x = *a.ExternalVar;
    const Size3D& w = a.WorkSize;
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i) {
            if (x.BoundaryPoints2D(i, j) != 1) continue;
            for (int k = std::abs(x.KFloor(i, j)); k <= w.KUB; ++k) {
                float value = 0.0f;
                bool found = false;
                NeighbourAverage(a, value, i, j, k, found);
                if (found) x.Concentration(i, j, k) = value;
            }
        }
}

void CyclicBoundary(AdvectionDiffusionObject& a) {
    const AdvectionDiffusionExternalVar& x = *a.ExternalVar;
    const Size3D& w = a.WorkSize;
    const Array3DView<float>& c = x.Concentration;
    if (x.BoundaryReference.Data()) {
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i)
                if (x.BoundaryPoints2D(i, j) == 1)
                    for (int k = w.KLB; k <= w.KUB; ++k) c(i, j, k) = x.BoundaryReference(i, j, k);
    }
    // A bottom index outside the computed layers (a land column) copies from
    // the first computed layer.
    auto from = [&](int i, int j) { return std::max(x.KFloor(i, j), w.KLB); };
    for (int i = w.ILB + 1; i <= w.IUB - 1; ++i) {
        if (x.BoundaryPoints2D(i, w.JLB) != 1 || x.BoundaryPoints2D(i, w.JUB) != 1) continue;
        for (int k = from(i, w.JUB - 1); k <= w.KUB; ++k) c(i, w.JLB, k) = c(i, w.JUB - 1, k);
        for (int k = from(i, w.JLB + 1); k <= w.KUB; ++k) c(i, w.JUB, k) = c(i, w.JLB + 1, k);
    }
    for (int j = w.JLB + 1; j <= w.JUB - 1; ++j) {
        if (x.BoundaryPoints2D(w.ILB, j) != 1 || x.BoundaryPoints2D(w.IUB, j) != 1) continue;
        for (int k = from(w.IUB - 1, j); k <= w.KUB; ++k) c(w.ILB, j, k) = c(w.IUB - 1, j, k);
        for (int k = from(w.ILB + 1, j); k <= w.KUB; ++k) c(w.IUB, j, k) = c(w.ILB + 1, j, k);
    }
}

}  // namespace ModuleAdvectionDiffusion
