// ModuleTurbulence: the time step. It borrows the flow of the step and the
// grid arrays, recomputes the vertical viscosity and diffusivity with the
// chosen vertical model (an algebraic model or the column closure), the
// mixed-layer depth, writes the output of the step and recomputes the
// horizontal viscosity.
#include "turbulence/TurbulenceRecord.h"

#include "foundation/EnterDataErrors.h"
#include "foundation/NonFinite.h"
#include "foundation/Parallel.h"
#include "foundation/Runtime.h"
#include "foundation/StopWatch.h"
#include "geometry/Geometry.h"
#include "geometry/Map.h"
#include "grid/Bathymetry.h"
#include "grid/HorizontalGrid.h"
#include "hdf/Statistic.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace ModuleTurbulence {

using namespace tidra;
namespace ED = ModuleEnterData;
namespace MA = ModuleMap;
namespace GE = ModuleGeometry;
namespace HG = ModuleHorizontalGrid;
namespace BAT = ModuleBathymetry;
namespace ST = ModuleStatistic;
namespace TG = ModuleTurbGOTM;

namespace {

// The step's stop texts are literals, so that a step builds no string.
#define STEP_TEXT(id) "Subroutine Turbulence; module ModuleTurbulence. ERR" id "."
// The second style of stop text, used for the clock and the three face masks; the number alone
// does not identify a call, since both styles have their own series.
#define DASH_STEP_TEXT(id) "Turbulence - ModuleTurbulence - ERR" id

void StopUnless(int stat, std::string_view text) {
    if (stat != SUCCESS_) Stop(text);
}

// The five closure fields, lent under one read lock.
struct ClosureFields {
    // One Get call fills all five views and one Unget call returns them, so grouping them lets a
    // single LentView hold and return them together.
    View3D TKE, eps, L, P, B;
    void Clear() {
        TKE.Clear();
        eps.Clear();
        L.Clear();
        P.Clear();
        B.Clear();
    }
};

// A masked cell-centred velocity: the two faces of the cell along one
// direction, a closed face counting as zero.
inline float Centre(int maskA, float a, int maskB, float b) {
    // With one face open at 0.4 and the other closed the result is 0.2. The mask multiplies the
    // value, so a finite fill value on a closed face drops out.
    return 0.5f * (static_cast<float>(maskA) * a + static_cast<float>(maskB) * b);
}

}  // namespace

// ---------------------------------------------------------------------------
// Preparation of the vertical models.

void ComputeRichardsonNumber(TurbulenceObject& Me) {
    // Fills SS, NN and Richardson on the interfaces, where index m = k + 1 lies between layers k
    // and k + 1. The vertical models and the mixed-layer search read these arrays, so this has to
    // run before them in the step.
    const Size3D& w = Me.WorkSize;
    const View3D &U = Me.VelocityU, &V = Me.VelocityV, &rho = Me.Density, &d3 = Me.CentreDistance,
                 &dz = Me.LayerThickness;
    const MaskView &fu = Me.ComputeFacesU3D, &fv = Me.ComputeFacesV3D, &water = Me.WaterPoints3D;
    const bool backhaus = Me.Options.MODTURB == Backhaus_;
    const float rho0 = Me.ReferenceDensity;
    // The small term prevents a division by zero in still water, and the cap limits the result
    // there: NN = 1e-4 with SS = 0 gives 1e6, cut to 10. Negative values are not limited here,
    // because the Richardson search for the mixed layer reads the signed number.
    const auto richardson = [](float nn, float ss) { return std::min(nn / (ss + 1.0e-10f), 10.0f); };
    const int top = w.KUB + 1;
    // Each block of rows j: the interfaces between two layers of a water
    // column layer by layer (the centred velocities of both layers taken
    // anew for each interface), then the bottom and surface interfaces of
    // the block's columns.
    ParallelBlocks(w.JLB, w.JUB, [&](int jFirst, int jLast) {
        // Stops one layer below the top, since each pass pairs layer k with the one above. A block
        // writes only its own rows j and reads row j + 1 only from the borrowed inputs, so blocks
        // can run side by side.
        for (int k = w.KLB; k < w.KUB; ++k) {
            const int m = k + 1;
            for (int j = jFirst; j <= jLast; ++j) {
                const auto open = water.Row(j, w.KUB);
                const auto kb = Me.KFloor.Row(j);
                // In these names L is the lower layer k and H the upper layer k + 1. U faces of a
                // cell lie at j and j + 1, V faces at i and i + 1, so the inputs must extend one
                // row past the window.
                const auto fuL = fu.Row(j, k), fuNextL = fu.Row(j + 1, k), fvL = fv.Row(j, k);
                const auto fuH = fu.Row(j, m), fuNextH = fu.Row(j + 1, m), fvH = fv.Row(j, m);
                const auto uL = U.Row(j, k), uNextL = U.Row(j + 1, k), vL = V.Row(j, k);
                const auto uH = U.Row(j, m), uNextH = U.Row(j + 1, m), vH = V.Row(j, m);
                const auto rhoL = rho.Row(j, k), rhoH = rho.Row(j, m), d = d3.Row(j, k);
                const auto SS = Me.SS.Row(j, m), NN = Me.NN.Row(j, m), Ri = Me.Richardson.Row(j, m);
                for (int i = w.ILB; i <= w.IUB; ++i) {
                    // Skips land columns and layers under the floor. The first interface computed
                    // in a column is therefore KFloor + 1; the one at KFloor is filled in the
                    // second loop.
                    if (open[i] != 1 || k < kb[i]) continue;
                    const float uLow = Centre(fuL[i], uL[i], fuNextL[i], uNextL[i]);
                    const float vLow = Centre(fvL[i], vL[i], fvL[i + 1], vL[i + 1]);
                    const float uHigh = Centre(fuH[i], uH[i], fuNextH[i], uNextH[i]);
                    const float vHigh = Centre(fvH[i], vH[i], fvH[i + 1], vH[i + 1]);
                    // The distance in row k spans the centres of layers k and k + 1. Speeds of 0.1
                    // below and 0.3 above, 2 m apart, give du = 0.1 and, with no V, SS = 0.01.
                    const float du = (uHigh - uLow) / d[i], dv = (vHigh - vLow) / d[i];
                    SS[i] = du * du + dv * dv;
                    // Positive when lighter water lies on top. Densities of 1025 below and 1024
                    // above, 2 m apart, with a reference of 1025 give about 4.8e-3; with SS = 0.01
                    // the Richardson number is about 0.48.
                    NN[i] = -9.81f * ((rhoH[i] - rhoL[i]) / d[i]) / rho0;
                    Ri[i] = richardson(NN[i], SS[i]);
                    // VelocityModulus exists for this model alone, so the test also protects
                    // against writing to an array that was not allocated.
                    if (backhaus) {
                        // The root of the sum of fourth powers has the unit of a velocity squared
                        // and is not u² + v²: components 0.3 and 0.4 give about 0.18, not 0.25.
                        const float aLow = std::sqrt(uLow * uLow * uLow * uLow + vLow * vLow * vLow * vLow);
                        const float aHigh = std::sqrt(uHigh * uHigh * uHigh * uHigh + vHigh * vHigh * vHigh * vHigh);
                        // Each layer's value is weighted by the other layer's thickness, which is
                        // linear interpolation to the shared interface. With 1 m below and 3 m
                        // above, the lower value counts three quarters, as its centre is nearer.
                        Me.VelocityModulus(i, j, m) =
                            (aLow * dz(i, j, m) + aHigh * dz(i, j, k)) / (dz(i, j, k) + dz(i, j, m));
                    }
                }
            }
        }
        // Needs the first loop finished for the block, because the column ends copy from the
        // interfaces it computed. VelocityModulus is not extended to the ends.
        for (int j = jFirst; j <= jLast; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i) {
                if (water(i, j, w.KUB) != 1) continue;
                const int kb = Me.KFloor(i, j);
                Me.SS(i, j, kb) = Me.SS(i, j, kb + 1);
                Me.NN(i, j, kb) = Me.NN(i, j, kb + 1);
                Me.SS(i, j, top) = Me.SS(i, j, w.KUB);
                Me.NN(i, j, top) = Me.NN(i, j, w.KUB);
                // Recomputed from the copied SS and NN, so the three arrays stay consistent at
                // both ends of the column.
                Me.Richardson(i, j, kb) = richardson(Me.NN(i, j, kb), Me.SS(i, j, kb));
                Me.Richardson(i, j, top) = richardson(Me.NN(i, j, top), Me.SS(i, j, top));
            }
    });
}

// ---------------------------------------------------------------------------
// Algebraic vertical models: every interface with an open W face, the
// Richardson number counting from 0 upwards.

namespace {

// Calls model(i, j, k, R) for each interface in the window whose W face is open. Rows run in
// parallel, so a model may write only to its own (i, j, k). Interfaces with a closed face are left
// untouched and keep their earlier values.
template <class F>
void ForOpenInterfaces(TurbulenceObject& Me, F&& model) {
    const Size3D& w = Me.WorkSize;
    const MaskView& faceW = Me.ComputeFacesW3D;
    ParallelRows(w.JLB, w.JUB, w.KLB, w.KUB, [&](int j, int k) {
        const auto open = faceW.Row(j, k);
        const auto R = std::as_const(Me.Richardson).Row(j, k);
        // An unstable interface has a negative Richardson number and is treated as neutral. The
        // models rely on this: Backhaus raises 1 + 7R to a fractional power and Pacanowski divides
        // by powers of 1 + 5R, which would be zero at R = -0.2.
        for (int i = w.ILB; i <= w.IUB; ++i)
            if (open[i] == 1) model(i, j, k, std::max(R[i], 0.0f));
    });
}

// The mixing-length models: factor(z / water column) shapes the length.
template <class Shape>
void MixingLengthModel(TurbulenceObject& Me, Shape&& shape) {
    // The length grows with the distance z from the bottom, is shaped by the relative height,
    // damped by stratification and then capped. Viscosity follows from length and shear, and
    // diffusivity from viscosity, so the assignments depend on each other in this order.
    ForOpenInterfaces(Me, [&](int i, int j, int k, float R) {
        // Used as a multiplier from viscosity to diffusivity. It is 1.4 at R = 0, about 0.42 at R
        // = 1 and nearly zero at the cap of 10, so stratification suppresses diffusivity more
        // strongly than viscosity.
        Me.Prandtl(i, j, k) = 1.4f * std::exp(-1.2f * R);
        const float z = Me.Bathymetry(i, j) - Me.SZZ(i, j, k);
        float L = ((z + Me.BottomRugosity) * 0.41f) * shape(z / Me.WaterColumn(i, j));
        L = L * std::exp(-0.8f * R);
        // The cap comes after the damping, so a long length in stratified water can fall below the
        // limit without being cut.
        if (L > Me.MIXLENGTH_MAX) L = Me.MIXLENGTH_MAX;
        Me.MixingLengthVertical1(i, j, k) = L;
        // SS is a squared shear, hence the root: L = 0.5 with SS = 1e-4 gives 0.25 * 0.01 =
        // 2.5e-3.
        Me.VerticalViscosity(i, j, k) = L * L * std::sqrt(Me.SS(i, j, k));
        Me.VerticalDiffusivity(i, j, k) = Me.VerticalViscosity(i, j, k) * Me.Prandtl(i, j, k);
    });
}

}  // namespace

// The shape is 1 at the bottom, about 0.71 at mid-depth and 0 at the surface, so viscosity
// vanishes at both ends of the column except for what the bottom rugosity adds.
void LeendertseeModel(TurbulenceObject& Me) {
    // At the surface the ratio reaches 1 only to rounding; beyond it the
    // length is 0, not the root of a negative number.
    MixingLengthModel(Me, [](float ratio) { return std::sqrt(std::max(1.0f - ratio, 0.0f)); });
}

// The shape falls linearly from 1 at the bottom through 0.75 at mid-depth to 0.5 at the surface.
// It has no root, so a ratio slightly above 1 needs no guard.
void NihoulModel(TurbulenceObject& Me) {
    MixingLengthModel(Me, [](float ratio) { return 1.0f - 0.5f * ratio; });
}

// Depends on VelocityModulus, which ComputeRichardsonNumber fills under this model's code, rather
// than on the shear.
void BackhausModel(TurbulenceObject& Me) {
    ForOpenInterfaces(Me, [&](int i, int j, int k, float R) {
        // A water column of 10 with a modulus of 0.25 gives about 6.7e-4 at R = 0; at R = 1 the
        // last factor is 8 to the power -0.25, about 0.59, leaving about 4.0e-4.
        const float visc =
            0.0002669f * Me.WaterColumn(i, j) * std::fabs(Me.VelocityModulus(i, j, k)) * std::pow(1.0f + 7.0f * R, -0.25f);
        Me.VerticalViscosity(i, j, k) = visc;
        Me.VerticalDiffusivity(i, j, k) = visc * std::pow(1.0f + R, 1.75f);
    });
}

// Uses the Richardson number alone; depth and velocity enter only through it. At R = 0.2 the
// divisor a is 2, so viscosity is 2.5e-6 and diffusivity, divided once more, 1.25e-6.
void PacanowskiModel(TurbulenceObject& Me) {
    ForOpenInterfaces(Me, [&](int i, int j, int k, float R) {
        const float a = 1.0f + 5.0f * R;
        const float visc = 1.0e-5f / (a * a);
        Me.VerticalViscosity(i, j, k) = visc;
        Me.VerticalDiffusivity(i, j, k) = visc / a;
    });
}

// ---------------------------------------------------------------------------
// The column closure.

namespace {

// Copies one of the closure's lent fields into field.
template <class GetF>
void CopyFromClosure(TurbulenceObject& Me, Array3D<float>& field, GetF&& get, const char* takeText,
                     const char* giveText) {
    // The release action is given at construction and the take follows, so each use of this helper
    // holds its closure field only for the copy. The record needs its own copy because the
    // background viscosity is added to it later, which must not change the closure's field.
    LentView<View3D> held(HeaderOf(Me.ObjTurbGOTM), [&Me, giveText](View3D& v) {
        int stat = -1;
        TG::UngetTurbGOTM(Me.ObjTurbGOTM, v, &stat);
        StopUnless(stat, giveText);
    });
    held.Take([&](View3D& v) {
        int stat = -1;
        get(v, stat);
        StopUnless(stat, takeText);
    });
    // Elements are paired by their position in storage, not by index, so both fields need the same
    // bounds and layout. The smaller count only keeps the copy inside both arrays.
    const float* from = held->Data();
    float* to = field.Data();
    ParallelPieces(std::min(held->GetBounds().Count(), field.GetBounds().Count()),
                   [from, to](std::size_t begin, std::size_t end) { std::copy(from + begin, from + end, to + begin); });
    held.GiveBack();
}

}  // namespace

// Advances the closure first and copies its results afterwards, so the record holds this step's
// values. NN and SS must already come from ComputeRichardsonNumber. The two fields are replaced as
// a whole, which is why the background can later be added everywhere without building up.
void TurbulenceEquationModel(TurbulenceObject& Me) {
#define EQUATION_TEXT(id) "TurbulenceEquationModel - ModuleTurbulence - ERR" id
    int stat = -1;
    TG::TurbGOTM(Me.ObjTurbGOTM, Me.VelocityU, Me.VelocityV, Me.Density, Me.Chezy, Me.ReferenceDensity, Me.NN, Me.SS,
                 &stat);
    StopUnless(stat, EQUATION_TEXT("01"));
    CopyFromClosure(
        Me, Me.VerticalViscosity, [&](View3D& v, int& s) { TG::GetTurbGOTM_Viscosity(Me.ObjTurbGOTM, v, &s); },
        EQUATION_TEXT("02"), EQUATION_TEXT("03"));
    CopyFromClosure(
        Me, Me.VerticalDiffusivity, [&](View3D& v, int& s) { TG::GetTurbGOTM_Diffusivity(Me.ObjTurbGOTM, v, &s); },
        EQUATION_TEXT("04"), EQUATION_TEXT("05"));
}

// ---------------------------------------------------------------------------
// Mixed-layer depth.

void ComputeMixedLayerDepth(TurbulenceObject& Me) {
    // The TKE and Richardson methods look for the first interface that fails a threshold; the
    // buoyancy method looks for the largest NN. All read the interface arrays of this step, and
    // TKE must have been borrowed from the closure when its method is chosen.
    const Size3D& w = Me.WorkSize;
    const int method = Me.Options.MLD_METHOD;
    const bool bottom = Me.Options.MLD_BOTTOM;
    const MaskView& open = Me.OpenPoints3D;
    const View3D& szz = Me.SZZ;
    // Columns that are not open are skipped below, so without the fill they would pass last step's
    // maximum on to the statistics. MixedLayerDepth is not refilled and keeps its earlier value
    // there.
    if (method == BruntVaisallaMethod_) Me.MaxBruntVaisalla.Fill(NullReal);
    // True while an interface still belongs to the mixed layer. Both comparisons are strict, so a
    // value equal to the threshold ends the layer.
    const auto passes = [&](int i, int j, int k) {
        if (method == TKEMethod_) return Me.TKE(i, j, k) > Me.Options.TKE_MLD;
        return Me.Richardson(i, j, k) < Me.Options.RICH_MLD;
    };
    // Columns are searched independently; the depth by buoyancy with a bottom
    // layer asked for stops at the first open column, in one plain loop.
    const bool stops = method == BruntVaisallaMethod_ && bottom;
    const auto rows = [&](int jFirst, int jLast) {
        for (int j = jFirst; j <= jLast; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i) {
                if (open(i, j, w.KUB) != 1) continue;
                const int kb = Me.KFloor(i, j);
                float D = 0.0f;
                if (method == TKEMethod_ || method == RichardsonMethod_) {
                    // The starting value is the level at the column's floor, kept when no
                    // interface fails: the whole column is mixed.
                    D = szz(i, j, kb - 1);
                    for (int k = w.KUB; k >= kb + 1; --k) {
                        if (!passes(i, j, k)) {
                            // The depth is the level of the last interface that passed. With KUB =
                            // 10 and the first failure at k = 7, that is interface 8, whose level
                            // is szz(7). A failure at KUB means no mixed layer.
                            D = k == w.KUB ? 0.0f : szz(i, j, k);
                            break;
                        }
                    }
                    if (bottom) {
                        // The same search upwards from the bottom, starting from the full water
                        // column in case all interfaces pass.
                        float B = Me.WaterColumn(i, j);
                        for (int k = kb + 1; k <= w.KUB; ++k) {
                            if (!passes(i, j, k)) {
                                // Measured as a height above the bottom. With the floor at 3 and
                                // the first failure at k = 6, interface 5 was the last to pass and
                                // its level is szz(4), hence k - 2. A failure at the first
                                // interface gives 0.
                                B = k == kb + 1 ? 0.0f : Me.WaterColumn(i, j) - szz(i, j, k - 2);
                                break;
                            }
                        }
                        Me.BottomMixedLayerDepth(i, j) = B;
                    }
                } else if (method == BruntVaisallaMethod_) {
                    float M = NullReal;
                    for (int k = w.KUB; k >= kb; --k) {
                        // Going down with >= lets the deeper interface win a tie, so a column with
                        // uniform NN reports its full depth. Starting from the null value lets the
                        // first interface be accepted.
                        if (Me.NN(i, j, k) >= M) {
                            M = Me.NN(i, j, k);
                            D = szz(i, j, k - 1) - szz(i, j, w.KUB);
                        }
                    }
                    Me.MaxBruntVaisalla(i, j) = M;
                }
                Me.MixedLayerDepth(i, j) = D;
                if (stops) ED::ReportError(ED::FATAL, ED::INTERNAL, "ComputeMixedLayerDepth - Turbulence - ERR01");
            }
    };
    if (stops)
        rows(w.JLB, w.JUB);
    else
        ParallelBlocks(w.JLB, w.JUB, rows);
    // Runs after the search over all rows has ended, so the statistics see complete fields. The
    // maxima are passed on only for the method that allocates and fills them.
    if (Me.STATISTICS_MLD) {
        OutPut_Statistics(Me.MixedLayerDepth, Me.ObjStatisticMLD);
        if (method == BruntVaisallaMethod_) OutPut_Statistics(Me.MaxBruntVaisalla, Me.ObjStatisticMaxBV);
    }
}

// Confirms that the statistic was set up for 2-D fields before handing one over; a statistic of
// another method ends in error 3. The error text is composed only on failure, so a normal step
// builds no string.
void OutPut_Statistics(Array2DView<const float> Field, int StatisticID) {
    const auto fail = [](int n) {
        ED::ReportError(ED::FATAL, ED::INTERNAL, "OutPut_Statistics - Turbulence - " + ErrText(n));
    };
    int method = 0, stat = -1;
    ST::GetStatisticMethod(StatisticID, method, &stat);
    if (stat != SUCCESS_) fail(1);
    int value2D = 0;
    // The null arguments leave out the other method codes; only the code of the 2-D method is
    // wanted for the comparison.
    ST::GetStatisticMethods(StatisticID, nullptr, nullptr, &value2D, nullptr, nullptr, &stat);
    if (stat != SUCCESS_) fail(2);
    if (method != value2D) fail(3);
    ST::ModifyStatistic(StatisticID, Field, {}, &stat);
    if (stat != SUCCESS_) fail(4);
}

// ---------------------------------------------------------------------------
// Horizontal viscosity.

void EstuaryModel(TurbulenceObject& Me) {
    // Gives each column one horizontal viscosity, derived from the thickness-weighted mean of the
    // velocity term over its wet layers, and never less than VISH_REF.
    const Size3D& w = Me.WorkSize;
    const View3D &U = Me.VelocityU, &V = Me.VelocityV;
    const MaskView &fu = Me.ComputeFacesU3D, &fv = Me.ComputeFacesV3D, &water = Me.WaterPoints3D;
    // Each column sums its own layers, bottom to top.
    ParallelFor(w.JLB, w.JUB, [&](int j) {
        for (int i = w.ILB; i <= w.IUB; ++i) {
            float sum = 0.0f;
            // Separates a column without water from one whose water is at rest. The first keeps
            // its old viscosity and skips the division by the water column; the second has a sum
            // of zero and gets VISH_REF.
            bool found = false;
            for (int k = w.KLB; k <= w.KUB; ++k) {
                if (water(i, j, k) != 1) continue;
                found = true;
                const float u = Centre(fu(i, j, k), U(i, j, k), fu(i, j + 1, k), U(i, j + 1, k));
                const float v = Centre(fv(i, j, k), V(i, j, k), fv(i + 1, j, k), V(i + 1, j, k));
                sum += std::sqrt(u * u * u * u + v * v * v * v) * Me.LayerThickness(i, j, k);
            }
            if (!found) continue;
            const float H = Me.WaterColumn(i, j);
            const float mean = sum / H;
            float visc = Me.VISH_REF * mean * mean * H / Me.HREF_VIS / (Me.VREF_VIS * Me.VREF_VIS);
            // Written as a negated comparison so that a result that is not a number also falls
            // back to VISH_REF; a plain less-than would let it through.
            if (!(visc >= Me.VISH_REF)) visc = Me.VISH_REF;
            for (int k = w.KLB; k <= w.KUB; ++k)
                if (water(i, j, k) == 1) Me.HorizontalViscosity(i, j, k) = visc;
        }
    });
}

// Computes viscosity cell by cell from the local velocity gradients, so unlike the estuary model
// it can differ between the layers of one column. It writes only the cell at hand, which allows
// the rows to run in parallel.
void SmagorinskyModel(TurbulenceObject& Me) {
    const Size3D& w = Me.WorkSize;
    const View3D &U = Me.VelocityU, &V = Me.VelocityV;
    const MaskView &fu = Me.ComputeFacesU3D, &fv = Me.ComputeFacesV3D, &water = Me.WaterPoints3D;
    const View2D &WJ = Me.CellWidthJ, &WI = Me.CellWidthI;
    ParallelRows(w.JLB, w.JUB, w.KLB, w.KUB, [&](int j, int k) {
        // Centres a neighbour's velocity from its own masked faces, so a land neighbour whose
        // faces are closed enters the gradients as water at rest.
        const auto Uc = [&](int ic, int jc) {
            return Centre(fu(ic, jc, k), U(ic, jc, k), fu(ic, jc + 1, k), U(ic, jc + 1, k));
        };
        const auto Vc = [&](int ic, int jc) {
            return Centre(fv(ic, jc, k), V(ic, jc, k), fv(ic + 1, jc, k), V(ic + 1, jc, k));
        };
        for (int i = w.ILB; i <= w.IUB; ++i) {
            if (water(i, j, k) != 1) continue;
            // The difference between the two faces of the cell along j, with a closed face
            // counting as zero, over the cell's width in that direction.
            const float dUdj =
                (static_cast<float>(fu(i, j + 1, k)) * U(i, j + 1, k) - static_cast<float>(fu(i, j, k)) * U(i, j, k)) /
                WJ(i, j);
            const float dVdi =
                (static_cast<float>(fv(i + 1, j, k)) * V(i + 1, j, k) - static_cast<float>(fv(i, j, k)) * V(i, j, k)) /
                WI(i, j);
            const float u = Uc(i, j), v = Vc(i, j);
            // Interpolates to the face shared with the neighbour, weighting each velocity by the
            // other cell's width. With widths 100 here and 300 next door, u = 0.4 and a neighbour
            // at rest give 0.3. At the window's edge the cell's own value is used, so no cell
            // outside the window is read.
            const float uLow =
                i == w.ILB ? u : (u * WI(i - 1, j) + Uc(i - 1, j) * WI(i, j)) / (WI(i - 1, j) + WI(i, j));
            const float uHigh =
                i == w.IUB ? u : (u * WI(i + 1, j) + Uc(i + 1, j) * WI(i, j)) / (WI(i + 1, j) + WI(i, j));
            const float vLow =
                j == w.JLB ? v : (v * WJ(i, j - 1) + Vc(i, j - 1) * WJ(i, j)) / (WJ(i, j) + WJ(i, j - 1));
            const float vHigh =
                j == w.JUB ? v : (v * WJ(i, j + 1) + Vc(i, j + 1) * WJ(i, j)) / (WJ(i, j) + WJ(i, j + 1));
            // The cross gradients are added before squaring, so opposite ones cancel: pure
            // rotation gives zero.
            const float S = (uHigh - uLow) / WI(i, j) + (vHigh - vLow) / WJ(i, j);
            // Scales with the cell area. For 100 by 100 cells, HORCON = 0.1 and a single gradient
            // dUdj = 1e-3, the result is 10000 * 0.1 * 1e-3 = 1.
            const float visc =
                WJ(i, j) * WI(i, j) * Me.HORCON * std::sqrt(0.5f * S * S + dUdj * dUdj + dVdi * dVdi);
            Me.HorizontalViscosity(i, j, k) = visc < Me.VISH_REF ? Me.VISH_REF : visc;
        }
    });
}

// ---------------------------------------------------------------------------
// The step.

namespace {

// Background viscosity on what the vertical model wrote in this step: the
// open interfaces for the algebraic models, the whole window for the closure.
// An interface the algebraic models leave alone keeps its value from step to
// step; adding the background there too would make it grow without bound
// where a cell stays dry for a long run.
void AddBackgroundViscosity(TurbulenceObject& Me) {
    const Size3D& w = Me.WorkSize;
    const float background = Me.Background_Viscosity;
    const bool everywhere = Me.Options.MODTURB == TurbulenceEquation_;
    const MaskView& faceW = Me.ComputeFacesW3D;
    // The range ends at KUB. For the algebraic models the interface above it receives the
    // background through the copy in ExtendToColumnEnds, which therefore has to run afterwards.
    ParallelRows(w.JLB, w.JUB, w.KLB, w.KUB, [&](int j, int k) {
        const auto open = faceW.Row(j, k);
        const auto viscosity = Me.VerticalViscosity.Row(j, k);
        for (int i = w.ILB; i <= w.IUB; ++i)
            if (everywhere || open[i] == 1) viscosity[i] += background;
    });
}

// The bottom and surface interfaces of a column, which an algebraic model
// does not compute, take the interface next to them when the model computed
// it in this step: a reader of the bottom or surface cell (the cell-centre
// results, a series at that cell) then sees the column's own nearest values
// and not the null value the arrays were allocated with.
void ExtendToColumnEnds(TurbulenceObject& Me) {
    const Size3D& w = Me.WorkSize;
    const MaskView& faceW = Me.ComputeFacesW3D;
    const MaskView& water = Me.WaterPoints3D;
    const int top = w.KUB + 1;
    ParallelFor(w.JLB, w.JUB, [&](int j) {
        for (int i = w.ILB; i <= w.IUB; ++i) {
            if (water(i, j, w.KUB) != 1) continue;
            const int kb = Me.KFloor(i, j);
            for (Array3D<float>* field : {&Me.VerticalViscosity, &Me.VerticalDiffusivity}) {
                Array3D<float>& f = *field;
                // A column of one layer has no inner interface to copy from, hence kb < KUB. With
                // two layers both ends take the same interface. If the source face is closed the
                // end keeps its earlier value.
                if (kb < w.KUB && faceW(i, j, kb + 1) == 1) f(i, j, kb) = f(i, j, kb + 1);
                if (kb < w.KUB && faceW(i, j, w.KUB) == 1) f(i, j, top) = f(i, j, w.KUB);
            }
        }
    });
}

// A viscosity or diffusivity that is no longer a number ends the run at the
// step that made it, before anything of the step is written: the field, the
// interface (k, between cells k - 1 and k) and the time are in the stop text.
void StopOnNonFiniteState(TurbulenceObject& Me) {
    const Size3D& w = Me.WorkSize;
    // Ends at KUB, so the topmost interface is not examined.
    const Bounds<3> over{{w.ILB, w.JLB, w.KLB}, {w.IUB, w.JUB, w.KUB}};
    StopOnNonFinite(Me.VerticalViscosity, over, Me.WaterPoints3D, "vertical viscosity", "ModuleTurbulence",
                    Me.CurrentTime);
    StopOnNonFinite(Me.VerticalDiffusivity, over, Me.WaterPoints3D, "vertical diffusivity", "ModuleTurbulence",
                    Me.CurrentTime);
}

void RunStep(TurbulenceObject& Me, const View3D& VelocityU, const View3D& VelocityV, const View2D& Chezy,
             const View3D& Density, float ReferenceDensity) {
    // Held from here to the release at the end, because the record contains borrowed views and
    // half-updated fields during the step.
    ScopedWriteLock lock(Me.Header, TurbulenceLocks());
    int stat = -1;
    // Read before anything else since the output test, the instant's date and the stop text for
    // non-finite values all use CurrentTime.
    ModuleTime::GetComputeCurrentTime(Me.ObjTime, Me.CurrentTime, &stat);
    StopUnless(stat, DASH_STEP_TEXT("99"));
    // The caller's fields are stored in the record so that the model functions can reach them
    // through Me. They are valid for this step only and are cleared at its end.
    Me.VelocityU = VelocityU;
    Me.VelocityV = VelocityV;
    Me.Density = Density;
    Me.Chezy = Chezy;
    Me.ReferenceDensity = ReferenceDensity;

    // These three helpers make the release action for a view. They keep the pointer to the stop
    // text, which is why that text must be a literal that outlives the view.
    const auto geometry3D = [&](const char* give) {
        return [&Me, give](View3D& v) {
            int s = -1;
            GE::UngetGeometry3Dreal4(Me.ObjGeometry, v, &s);
            StopUnless(s, give);
        };
    };
    const auto grid2D = [&](const char* give) {
        return [&Me, give](View2D& v) {
            int s = -1;
            HG::UngetHorizontalGrid(Me.ObjHorizontalGrid, v, &s);
            StopUnless(s, give);
        };
    };
    const auto map3D = [&](const char* give) {
        return [&Me, give](MaskView& v) {
            int s = -1;
            MA::UngetMap3D(Me.ObjMap, v, &s);
            StopUnless(s, give);
        };
    };
    InstanceHeader* geometry = HeaderOf(Me.ObjGeometry);
    InstanceHeader* grid = HeaderOf(Me.ObjHorizontalGrid);
    InstanceHeader* map = HeaderOf(Me.ObjMap);
    // From here the views are only declared, each with its release action; nothing is borrowed
    // until the take calls below.
    LentView<View2D> bathymetry(HeaderOf(Me.ObjBathymetry), [&Me](View2D& v) {
        int s = -1;
        BAT::UngetBathymetry2D(Me.ObjBathymetry, v, &s);
        StopUnless(s, STEP_TEXT("07"));
    });
    LentView<View3D> szz(geometry, geometry3D(STEP_TEXT("09"))), centre(geometry, geometry3D(STEP_TEXT("13"))),
        thickness(geometry, geometry3D(STEP_TEXT("17")));
    LentView<View2D> column(geometry, [&Me](View2D& v) {
        int s = -1;
        GE::UngetGeometry2Dreal4(Me.ObjGeometry, v, &s);
        StopUnless(s, STEP_TEXT("18"));
    });
    LentView<Array2DView<const int>> kfloor(geometry, [&Me](Array2DView<const int>& v) {
        int s = -1;
        GE::UngetGeometry2Dinteger(Me.ObjGeometry, v, &s);
        StopUnless(s, STEP_TEXT("18a"));
    });
    LentView<MaskView> water(map, map3D(STEP_TEXT("15"))), open(map, map3D(STEP_TEXT("15")));
    LentView<View2D> widthI(grid, grid2D(STEP_TEXT("15"))), widthJ(grid, grid2D(STEP_TEXT("15"))), edgeI(grid, grid2D(STEP_TEXT("24")));
    LentView<MaskView> facesU(map, map3D(DASH_STEP_TEXT("27"))), facesV(map, map3D(DASH_STEP_TEXT("28"))),
        facesW(map, map3D(DASH_STEP_TEXT("28a")));

    // Pairs a borrow with its own stop text, so a failed take and a failed release of the same
    // array can be told apart.
    const auto take = [](auto& held, const char* text, auto&& get) {
        held.Take([&](auto& v) {
            int s = -1;
            get(v, s);
            StopUnless(s, text);
        });
    };
    using V3 = View3D;
    using V2 = View2D;
    take(bathymetry, STEP_TEXT("01"), [&](V2& v, int& s) { BAT::GetBathymetry(Me.ObjBathymetry, v, &s); });
    take(szz, STEP_TEXT("08"), [&](V3& v, int& s) { GE::GetGeometryDistances(Me.ObjGeometry, &v, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &s); });
    take(centre, STEP_TEXT("12"), [&](V3& v, int& s) { GE::GetGeometryDistances(Me.ObjGeometry, nullptr, &v, nullptr, nullptr, nullptr, nullptr, nullptr, &s); });
    take(thickness, STEP_TEXT("16"), [&](V3& v, int& s) { GE::GetGeometryDistances(Me.ObjGeometry, nullptr, nullptr, &v, nullptr, nullptr, nullptr, nullptr, &s); });
    take(column, STEP_TEXT("10"), [&](V2& v, int& s) { GE::GetGeometryWaterColumn(Me.ObjGeometry, &v, nullptr, nullptr, nullptr, &s); });
    take(kfloor, STEP_TEXT("10a"), [&](Array2DView<const int>& v, int& s) { GE::GetGeometryKFloor(Me.ObjGeometry, &v, nullptr, nullptr, nullptr, &s); });
    take(water, STEP_TEXT("14"), [&](MaskView& v, int& s) { MA::GetWaterPoints3D(Me.ObjMap, v, &s); });
    take(open, STEP_TEXT("14"), [&](MaskView& v, int& s) { MA::GetOpenPoints3D(Me.ObjMap, v, &s); });
    // The number counts the grid's arrays from 1, so 18 sets a[17]. The call passes on entries 1,
    // 2 and 11 to 18; a number from 3 to 10 would request nothing.
    const auto gridArray = [&](int number) {
        return [&Me, number](V2& v, int& s) {
            V2* a[18] = {};
            a[number - 1] = &v;
            HG::GetHorizontalGrid(Me.ObjHorizontalGrid, a[0], a[1], nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, a[10], a[11], a[12], a[13], a[14], a[15], a[16], a[17],
                                  &s);
        };
    };
    take(widthI, STEP_TEXT("22"), gridArray(18));
    take(widthJ, STEP_TEXT("23"), gridArray(15));
    take(edgeI, STEP_TEXT("28"), gridArray(12));
    take(facesU, DASH_STEP_TEXT("25"), [&](MaskView& v, int& s) { MA::GetComputeFaces3D(Me.ObjMap, &v, nullptr, nullptr, nullptr, &s); });
    take(facesV, DASH_STEP_TEXT("26"), [&](MaskView& v, int& s) { MA::GetComputeFaces3D(Me.ObjMap, nullptr, &v, nullptr, nullptr, &s); });
    take(facesW, DASH_STEP_TEXT("26a"), [&](MaskView& v, int& s) { MA::GetComputeFaces3D(Me.ObjMap, nullptr, nullptr, &v, nullptr, &s); });
    // Copied only after all the takes have succeeded, so the models never start with part of the
    // grid missing.
    Me.Bathymetry = *bathymetry;
    Me.SZZ = *szz;
    Me.CentreDistance = *centre;
    Me.LayerThickness = *thickness;
    Me.WaterColumn = *column;
    Me.KFloor = *kfloor;
    Me.WaterPoints3D = *water;
    Me.OpenPoints3D = *open;
    Me.CellWidthI = *widthI;
    Me.CellWidthJ = *widthJ;
    Me.EdgeLengthI = *edgeI;
    Me.ComputeFacesU3D = *facesU;
    Me.ComputeFacesV3D = *facesV;
    Me.ComputeFacesW3D = *facesW;

    const TurbulenceOptionValues& o = Me.Options;
    // The constant model uses neither shear nor stratification, so SS, NN and Richardson are not
    // updated under it.
    if (o.MODTURB != Constant_) ComputeRichardsonNumber(Me);
    switch (o.MODTURB) {
        case Constant_: break;
        case Leendertsee_: LeendertseeModel(Me); break;
        case Backhaus_: BackhausModel(Me); break;
        case Pacanowski_: PacanowskiModel(Me); break;
        case Nihoul_: NihoulModel(Me); break;
        case TurbulenceEquation_: TurbulenceEquationModel(Me); break;
        default: Stop(STEP_TEXT("01"));
    }

    LentView<ClosureFields> closure(HeaderOf(Me.ObjTurbGOTM), [&Me](ClosureFields& f) {
        int s = -1;
        TG::UngetTurbGOTM_Variables(Me.ObjTurbGOTM, f.TKE, f.eps, f.L, f.P, f.B, &s);
        StopUnless(s, STEP_TEXT("30"));
    });
    // Taken after the closure has advanced, so the fields belong to this step, and only when the
    // HDF output, the series or the TKE depth search will read them. A new reader of these views
    // must be added to this condition.
    if (o.MODTURB == TurbulenceEquation_ && (Me.OutputON || o.TIME_SERIE || (o.MLD && o.MLD_METHOD == TKEMethod_))) {
        take(closure, STEP_TEXT("29"), [&](ClosureFields& f, int& s) {
            TG::GetTurbGOTM_Variables(Me.ObjTurbGOTM, f.TKE, f.eps, f.L, f.P, f.B, &s);
        });
        Me.TKE = closure->TKE;
        Me.Dissipation = closure->eps;
        Me.LengthScale = closure->L;
        Me.ShearProduction = closure->P;
        Me.BuoyancyProduction = closure->B;
    }

    if (o.MLD) ComputeMixedLayerDepth(Me);
    // The order matters down to the output: the background first, then the copy to the column
    // ends, which carries it along, then the check, then the writing.
    if (o.MODTURB != Constant_) AddBackgroundViscosity(Me);
    if (o.MODTURB != Constant_ && o.MODTURB != TurbulenceEquation_) ExtendToColumnEnds(Me);
    StopOnNonFiniteState(Me);
    if (o.TIME_SERIE) OutPut_TimeSeries(Me);
    // The count is tested before OutTime is indexed, which keeps the index in range after the last
    // instant. At most one instant is written per step: if a step passes two output times, the
    // second is written in the next step.
    if (Me.OutputON && Me.NextOutput <= Me.NumberOfOutputs && Me.CurrentTime >= Me.OutTime(Me.NextOutput)) {
        Write_HDF_Format(Me);
        ++Me.NextOutput;
    }
    // The constant and file models keep the field set at construction.
    switch (o.MODVISH) {
        case Constant_:
        case File2D_: break;
        case Estuary_: EstuaryModel(Me); break;
        case Smagorinsky_: SmagorinskyModel(Me); break;
        default: Stop(STEP_TEXT("21"));
    }
    // Runs for all horizontal models and must follow them, since it derives the corner values from
    // the centres and uses the borrowed CellWidthJ and EdgeLengthI.
    TurbulentViscosity_CellCorner(Me);

    // The arrays are returned only now, after the corner viscosity as their last user.
    bathymetry.GiveBack();
    szz.GiveBack();
    centre.GiveBack();
    thickness.GiveBack();
    column.GiveBack();
    kfloor.GiveBack();
    widthJ.GiveBack();
    widthI.GiveBack();
    edgeI.GiveBack();
    facesU.GiveBack();
    facesV.GiveBack();
    facesW.GiveBack();
    water.GiveBack();
    open.GiveBack();
    closure.GiveBack();
    // The record's copies would otherwise still refer to arrays that are no longer on loan, and a
    // later use outside a step would go unnoticed.
    for (View3D* v : {&Me.SZZ, &Me.CentreDistance, &Me.LayerThickness, &Me.TKE, &Me.Dissipation, &Me.LengthScale,
                      &Me.ShearProduction, &Me.BuoyancyProduction, &Me.VelocityU, &Me.VelocityV, &Me.Density})
        v->Clear();
    for (View2D* v : {&Me.Bathymetry, &Me.WaterColumn, &Me.CellWidthI, &Me.CellWidthJ, &Me.EdgeLengthI, &Me.Chezy})
        v->Clear();
    for (MaskView* v : {&Me.WaterPoints3D, &Me.OpenPoints3D, &Me.ComputeFacesU3D, &Me.ComputeFacesV3D,
                        &Me.ComputeFacesW3D})
        v->Clear();
    Me.KFloor.Clear();
    // Released last, so that no one else enters the record before its borrowed views are gone.
    lock.Release();
}

}  // namespace

void Turbulence(TurbulenceHandle ObjTurbulence, const View3D& VelocityU, const View3D& VelocityV, const View2D& Chezy,
                const View3D& Density, float ReferenceDensity, int* STAT) {
    Gated(Gate::Modify, HeaderOf(ObjTurbulence), STAT, [&] {
        // The switch is read once, so the watch is stopped exactly when it was started, even if
        // the switch changes during the step.
        const bool watch = ModuleStopWatch::MonitorPerformance;
        if (watch) ModuleStopWatch::StartWatch("ModuleTurbulence", "Turbulence");
        RunStep(*ObjTurbulence, VelocityU, VelocityV, Chezy, Density, ReferenceDensity);
        if (watch) ModuleStopWatch::StopWatch("ModuleTurbulence", "Turbulence");
    });
}

}  // namespace ModuleTurbulence
