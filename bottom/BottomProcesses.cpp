// ModuleBottom: the processes of the bottom step: shear stress and shear
// velocity with the wave tension and the shear statistic, the erosion law,
// the erosion and resuspension of bottom masses, and the mineral transfers
// between bottom masses.
#include "foundation/NonFinite.h"
#include "bottom/BottomLend.h"

#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "hdf/Statistic.h"
#include "transport/BoxDif.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace ModuleBottom {

using namespace tidra;

namespace {

constexpr float Gravity = 9.81f;
constexpr float TwoPi = 6.2831855f;

// The wave tension of one cell: height H, period T, water column h.
float WaveTensionOf(float H, float T, float h) {
    if (T == 0.0f) return 0.0f;  // no period: no wave, whatever the height
    const float B = Gravity * T / TwoPi;
    const float omega = TwoPi / T;
    // A cell that skips the solver keeps these small values. With H above 0.05 it then gets fw =
    // 0.3 and a tension of 0.3 * 250 * 0.001 * 0.001 = 0.000075.
    float Ub = 0.001f;
    float Ab = 0.001f;
    // A depth of 0 would make the solver divide 0 by 0. Example: H = 1, T = 5 and h = 10 give B
    // near 7.81, c near 7.32, L near 36.6, Ub near 0.23 and Ab near 0.19.
    if (!(h < 0.1f || H < 0.1f)) {
        float c = 0.0f;
        ComputeWaveCelerity(c, std::sqrt(Gravity * h), h, B, omega);
        const float L = c * T;
        const float k = TwoPi / L;
        Ub = (omega * 0.5f * H) / std::sinh(k * h);
        Ab = Ub / omega;
    }
    float ks = 0.009f;
    if (!(H < 0.1f)) {
        const float psi = Ub * Ub / 0.024405368f;
        if (psi <= 10.0f) {
            const float eta = 0.2f * Ab;
            const float sigma = 0.18f;
            ks = 0.009f + 16.0f * eta * sigma;
        } else if (psi <= 250.0f) {
            // psi is at most 250 here, which keeps the base of the fractional power from going
            // negative; at 250 both terms are 0 and ks is 0.009.
            const float eta = 2.8e-13f * Ab * std::pow(250.0f - psi, 5.0f);
            const float sigma = 2e-7f * std::pow(250.0f - psi, 2.5f);
            ks = 0.009f + 16.0f * eta * sigma;
        } else {
            // Joins the branch before it without a jump: at psi = 250 this gives (10 - 9) * 0.009
            // = 0.009.
            ks = (0.04f * psi - 9.0f) * 3.0f * 0.003f;
        }
        ks = std::min(ks, 0.01f);
    }
    float fw = 0.0f;
    if (H > 0.05f) {
        // The factor grows as Ab / ks falls, hence the cap. The example cell has psi near 2.2 and
        // ks capped at 0.01, so fw is about 0.049 and the tension about 0.66.
        fw = std::exp(5.213f * std::pow(Ab / ks, -0.194f) - 5.977f);
        fw = std::min(fw, 0.3f);
    }
    return fw * 250.0f * Ub * Ub;
}

}  // namespace

// ---------------------------------------------------------------------------
// Shear stress and waves.

void ComputeShearStress(BottomObject& b) {
    // A second call at the same time returns before anything is lent, so the statistic gets one
    // sample per time and the stress that Modify_BottomFluxes reads stays as it is.
    if (!(b.LastShearStressTime < b.ActualTime)) return;
    LentMask3D open(b, Mask3D::Open, Plain<"ComputeShearStress - ModuleBottom - ERR01">, Plain<"ComputeShearStress - ModuleBottom - ERR05">);
    LentMask3D land(b, Mask3D::Land, Plain<"ComputeShearStress - ModuleBottom - ERR02">, Plain<"ComputeShearStress - ModuleBottom - ERR06">);
    LentKFloor floor(b, Plain<"ComputeShearStress - ModuleBottom - ERR03">, Plain<"ComputeShearStress - ModuleBottom - ERR04">);
    const auto& L = *land;
    const auto& KFloor = *floor;
    const View3D& U = b.VelocityUView;
    const View3D& V = b.VelocityVView;
    ForSurfaceColumnsOnThreads(b, *open, [&](int i, int j) {
        const int k = KFloor(i, j);
        const float s = BottomSpeedSquared(U, V, L, i, j, k);
        // Stress is density times the square of the shear velocity set next. With s = 0.04, a
        // coefficient of 0.0025 and a density of 1025, the stress is 0.1025 and the velocity 0.01.
        b.ShearStress(i, j) = s * b.ChezyView(i, j) * b.DensityView(i, j, k);
        b.ShearVelocity(i, j) = std::sqrt(s * b.ChezyView(i, j));
    });
    // A shear stress that is no longer a number ends the run at the step that
    // made it, with the column and the time.
    {
        // Placed before the statistic and the wave sum, so that a bad value goes into neither.
        const tidra::Size3D& w = b.WorkSize;
        const tidra::Bounds<2> columns{{w.ILB, w.JLB}, {w.IUB, w.JUB}};
        if (const auto cell = tidra::FirstNonFinite(b.ShearStress, columns, *open, w.KUB))
            tidra::Stop(tidra::NonFiniteText("shear stress", "ModuleBottom", *cell, false, b.ActualTime));
    }
    if (b.ShearStatistics) OutPut_Statistics(b.ShearVelocity, b.ObjShearStatistic);
    if (b.WaveTension) {
        ComputeWaveTension(b);
        // Relies on the loop above having just overwritten the stress of these same open columns;
        // otherwise the wave part would pile up from step to step. ShearVelocity stays that of the
        // current alone.
        SumWaveTension(b, *open);
    }
    floor.GiveBack();
    open.GiveBack();
    land.GiveBack();
    b.LastShearStressTime = b.ActualTime;
}

void SumWaveTension(BottomObject& b, const Array3DView<const int>& OpenPoints) {
    if (!b.WaveShearStress.Allocated()) Stop("SumWaveTension - ModuleBottom - ERR01");
    ForSurfaceColumnsOnThreads(b, OpenPoints, [&](int i, int j) { b.ShearStress(i, j) += b.WaveShearStress(i, j); });
}

// Asks the statistic which method it was set up with and passes the field on when that is the 2-D
// method; with another method the run fails.
void OutPut_Statistics(const View2D& Field, int ObjStatistic) {
    int method = 0;
    int stat = UNDEFINED_ERR_;
    ModuleStatistic::GetStatisticMethod(ObjStatistic, method, &stat);
    FailUnless(stat, Report<"OutPut_Statistics - Bottom - ERR01">);
    int twoD = 0;
    stat = UNDEFINED_ERR_;
    ModuleStatistic::GetStatisticMethods(ObjStatistic, nullptr, nullptr, &twoD, nullptr, nullptr, &stat);
    FailUnless(stat, Report<"OutPut_Statistics - Bottom - ERR02">);
    if (method != twoD) Fail(Report<"OutPut_Statistics - Bottom - ERR03">);
    stat = UNDEFINED_ERR_;
    ModuleStatistic::ModifyStatistic(ObjStatistic, Field, {}, &stat);
    FailUnless(stat, Report<"OutPut_Statistics - Bottom - ERR04">);
}

void ComputeWaveTension(BottomObject& b) {
    if (!(b.LastWaveTensionTime < b.ActualTime)) return;
    const Size3D& w = b.WorkSize;
    if (!b.WaveShearStress.Allocated())
        AllocateOrStop({AllocationRow(b.WaveShearStress, Bounds<2>{{w.ILB, w.JLB}, {w.IUB, w.JUB}}, NullReal,
                                      FailureStop::Report(ModuleEnterData::INTERNAL, "ComputeWaveTension - Bottom - ERR01"))});
    LentWaterColumn column(b, Report<"ComputeWaveTension - Bottom - ERR07">, Report<"ComputeWaveTension - Bottom - ERR09">);
    LentMask3D open(b, Mask3D::Open, Report<"ComputeWaveTension - Bottom - ERR08">, Report<"ComputeWaveTension - Bottom - ERR10">);
    LentMask3D land(b, Mask3D::Land, Report<"ComputeWaveTension - Bottom - ERR09">, Report<"ComputeWaveTension - Bottom - ERR11">);
    const auto& h = *column;
    ParallelFor(w.JLB, w.JUB, [&](int j) {
        const auto height = b.WaveHeight.Field.Row(j), period = b.WavePeriod.Field.Row(j);
        const auto column = h.Row(j);
        const auto tension = b.WaveShearStress.Row(j);
        // Each j is one row written by one thread, so no locking is needed. Land cells get a value
        // too; the open mask is applied later, in SumWaveTension.
        for (int i = w.ILB; i <= w.IUB; ++i) tension[i] = WaveTensionOf(height[i], period[i], column[i]);
    });
    column.GiveBack();
    open.GiveBack();
    land.GiveBack();
    b.LastWaveTensionTime = b.ActualTime;
}

// Seeks the root of F below. It ends once the residual is under 5e-5, and after 100 steps it hands
// back its last estimate without an error. Start must not be 0, because F divides by x.
void ComputeWaveCelerity(float& Celerity, float Start, float Depth, float B, float Omega) {
    const float p = Omega * Depth;
    auto F = [&](float x) { return x - B * std::tanh(p / x); };
    float xc = Start;
    float xp = Start + 0.01f;
    float fp = F(xp);
    for (int n = 0; n < 100; ++n) {
        const float fc = F(xc);
        if (std::abs(fc) < 5e-5f) break;
        float xn;
        // Both branches are the same secant step, written so that the smaller residual is divided
        // by the larger. Example: xc = 2, fc = 1, xp = 3, fp = 3 give r = 1/3 and xn = 2 + (1/3) /
        // (-2/3) = 1.5.
        if (std::abs(fc) < std::abs(fp)) {
            const float r = fc / fp;
            xn = xc + (xp - xc) * r / (r - 1.0f);
        } else {
            xn = xc + (xp - xc) / (1.0f - fp / fc);
        }
        xp = xc;
        fp = fc;
        xc = xn;
    }
    Celerity = xc;
}

// ---------------------------------------------------------------------------
// Erosion and resuspension.

void ComputeErosionParameter(BottomObject& b, BottomProperty& p) {
    if (!p.Particulate) return;
    LentMask3D water(b, Mask3D::Water, Plain<"ComputeErosionParameter - ModuleBottom - ERR01">,
                     Plain<"ComputeErosionParameter - ModuleBottom - ERR03">);
    BottomProperty* cohesive = nullptr;
    int stat = UNDEFINED_ERR_;
    SearchBottomProperty(&b, CohesiveSediment, cohesive, &stat);
    if (stat != SUCCESS_) Stop("CohesiveSediment must be defined - ComputeErosionParameter - ModuleBottom ERR02");
    // The ratio reads masses that only a mass limit gives.
    for (const BottomProperty* q : {static_cast<const BottomProperty*>(&p), static_cast<const BottomProperty*>(cohesive)}) {
        // The property itself needs a mass; the cohesive sediment also needs the copy of its mass
        // from before erosion, the divisor below.
        if (HasMass(*q) && (q != cohesive || cohesive->MassBeforeErosion.Allocated())) continue;
        WriteEmptyLine();
        WriteLine(Trim(q->ID.Name));
        Stop("MASS_LIMITATION needed - ComputeErosionParameter - ModuleBottom ERR04");
    }
    ForSurfaceColumns(b, *water, [&](int i, int j) {
        // BottomMassRessuspension stores this value just before it erodes the cohesive mass, so
        // the divisor is not lowered by the erosion that followed. With Mass 0.2, before 4 and a
        // rate of 0.0005 the parameter is 0.000025; an empty bed gives 0 instead of a division by
        // 0.
        const float before = cohesive->MassBeforeErosion(i, j);
        p.ErosionParameter(i, j) =
            before <= 0.0f ? 0.0f : p.Mass.Field(i, j) / before * b.ErosionRate.Field(i, j);
    });
    water.GiveBack();
}

float ErosionRate(float CriticalShear, float Shear, float ErosionConstant, const float* Mass, const float* MassMin) {
    // Without both pointers the bed counts as unlimited. The flux grows with the relative excess
    // of the shear: critical 0.2, shear 0.5 and constant 0.0005 give 0.0005 * 1.5 = 0.00075, and
    // shear equal to the critical value gives 0.
    const bool massLeft = !(Mass && MassMin) || *Mass > *MassMin;
    if (Shear >= CriticalShear && massLeft) return ErosionConstant * (Shear / CriticalShear - 1.0f);
    return 0.0f;
}

void Modify_BottomFluxes(BottomObject& b, BottomProperty& p) {
    LentKFloor floor(b, Plain<"Modify_BottomFluxes - ModuleBottom - ERR01">, Plain<"Modify_BottomFluxes - ModuleBottom - ERR04">);
    LentWaterColumn column(b, Plain<"Modify_BottomFluxes - ModuleBottom - ERR02">, Plain<"Modify_BottomFluxes - ModuleBottom - ERR06">, &b.ActualTime);
    LentMask3D open(b, Mask3D::Open, Plain<"Modify_BottomFluxes - ModuleBottom - ERR03">, Plain<"Modify_BottomFluxes - ModuleBottom - ERR05">);
    if (p.Particulate) {
        const auto& h = *column;
        const bool mass = HasMass(p);
        ForSurfaceColumns(b, *open, [&](int i, int j) {
            // A local copy, so that the limit does not alter ShearStress for other properties.
            // With ReferenceDepth 2 and ReferenceShearStress 0.5, a stress of 0.8 counts as 0.5 in
            // a column 1 deep and stays 0.8 in one 3 deep.
            float tau = b.ShearStress(i, j);
            if (b.ShearStressLimitation && h(i, j) < b.ReferenceDepth && tau >= b.ReferenceShearStress)
                tau = b.ReferenceShearStress;
            p.ErosionFlux(i, j) =
                mass ? ErosionRate(b.CriticalShearErosion.Field(i, j), tau, p.ErosionParameter(i, j),
                                   &p.Mass.Field(i, j), &p.MassMin)
                     : ErosionRate(b.CriticalShearErosion.Field(i, j), tau, p.ErosionParameter(i, j));
        });
    }
    floor.GiveBack();
    open.GiveBack();
    column.GiveBack();
}

// Reads the flux that Modify_BottomFluxes left, so it must run after it. Without a mass limit the
// bed is an endless source and the flux is applied in full.
void BottomMassRessuspension(BottomObject& b, BottomProperty& p) {
    LentKFloor floor(b, Plain<"BottomMassRessuspension - ModuleBottom - ERR00">, Plain<"BottomMassRessuspension - ModuleBottom - ERR04">);
    LentVolumes volumes(b, Plain<"BottomMassRessuspension - ModuleBottom - ERR01">, Plain<"BottomMassRessuspension - ModuleBottom - ERR05">, &b.ActualTime);
    LentMask3D open(b, Mask3D::Open, Plain<"BottomMassRessuspension - ModuleBottom - ERR02">, Plain<"BottomMassRessuspension - ModuleBottom - ERR07">);
    LentWidths widths(b, Plain<"BottomMassRessuspension - ModuleBottom - ERR03">, Plain<"BottomMassRessuspension - ModuleBottom - ERR06">, Plain<"BottomMassRessuspension - ModuleBottom - ERR08">);
    const auto& KFloor = *floor;
    const auto& Volume = *volumes;
    const auto& X = *widths.X;
    const auto& Y = *widths.Y;
    const float DT = b.PropertyDT;
    const float coef = b.PropertyISCoef;
    const bool limited = p.MassLimitation && p.Mass.Field.Allocated();
    const bool cohesive = Named(p.ID.Name, CohesiveSediment) && p.MassBeforeErosion.Allocated();
    ForSurfaceColumns(b, *open, [&](int i, int j) {
        // A flux nothing computed moves nothing.
        if (p.ErosionFlux(i, j) == NullReal) return;
        const int k = KFloor(i, j);
        const double V = Volume(i, j, k);
        const float A = X(i, j) * Y(i, j);
        float& C = b.ConcentrationView(i, j, k);
        if (!limited) {
            C = static_cast<float>(C + static_cast<double>(DT * p.ErosionFlux(i, j) * A) / coef / V);
            return;
        }
        float& M = p.Mass.Field(i, j);
        // Must come before M changes below, or the earlier mass is lost.
        if (cohesive) p.MassBeforeErosion(i, j) = M;
        float eroded = DT * p.ErosionFlux(i, j) * A;
        // A bed already under MassMin offers 0, not a negative amount that would draw mass out of
        // the water. Example: M = 0.005, MassMin = 0.001 and A = 100 leave 0.4; a demand of 0.6
        // over DT = 60 is cut to 0.4, the flux becomes 0.4 / 60 / 100 and M ends at 0.001.
        const float available = std::max((M - p.MassMin) * A, 0.0f);
        if (eroded > available) {
            p.ErosionFlux(i, j) = available / DT / A;
            eroded = available;
        }
        M = M - eroded / A;
        C = static_cast<float>(C + static_cast<double>(eroded) / coef / V);
    });
    floor.GiveBack();
    volumes.GiveBack();
    widths.X.GiveBack();
    open.GiveBack();
    widths.Y.GiveBack();
}

// ---------------------------------------------------------------------------
// Mineralization.

void ComputeMineralization(BottomObject& b) {
    if (b.NextMineralizationTime > b.ActualTime) return;
    float DT = 0.0f;
    int stat = UNDEFINED_ERR_;
    ModuleTime::GetComputeTimeStep(b.ObjTime, DT, &stat);
    if (stat != SUCCESS_) Stop("Subroutine ComputeMineralization; Module ModuleBottom. ERR00.");
    LentMask3D water(b, Mask3D::Water, Plain<"ComputeMineralization - ModuleBottom - ERR01">, Plain<"ComputeMineralization - ModuleBottom - ERR08">);
    LentWidths widths(b, Plain<"ComputeMineralization - ModuleBottom - ERR02">, Plain<"ComputeMineralization - ModuleBottom - ERR06">, Plain<"ComputeMineralization - ModuleBottom - ERR07">);
    const auto& X = *widths.X;
    const auto& Y = *widths.Y;
    for (MineralRate* r = b.FirstMineralRate; r; r = r->Next) {
        BottomProperty* first = nullptr;
        BottomProperty* second = nullptr;
        SearchBottomProperty(&b, r->FirstProp.Name, first, &stat);
        if (stat != SUCCESS_) Stop("Property not found - ComputeMineralization - ModuleBottom ERR03");
        SearchBottomProperty(&b, r->SecondProp.Name, second, &stat);
        if (stat != SUCCESS_) Stop(" error property not found - ComputeMineralization - ModuleBottom ERR04");
        ForSurfaceColumns(b, *water, [&](int i, int j) {
            float& from = first->Mass.Field(i, j);
            // With from = 2, Rate = 0.0001 and DTRates = 3600, 0.72 moves and 1.28 stays. The
            // amount taken from one property is the amount added to the other, so their sum is
            // kept.
            const float mineralized = from > first->MassMin ? from * r->Rate * b.DTRates : 0.0f;
            first->Mineralization(i, j) = mineralized;
            // Turns mass per area into mass per second of the whole cell for the box sums: 0.72 *
            // 100 / 3600 = 0.02 for a cell of 10 by 10.
            r->Field(i, j) = mineralized * X(i, j) * Y(i, j) / b.DTRates;
            from -= mineralized;
            second->Mass.Field(i, j) += mineralized;
        });
        // Mineral rates need a box file: without one the box instance refuses.
        stat = UNDEFINED_ERR_;
        ModuleBoxDif::BoxDifWqRate2D(b.ObjBoxDif, "Bottom_" + Trim(r->ID.Name), r->Field, &stat);
        if (stat != SUCCESS_) Stop("ComputeMineralization - ModuleBottom - ERR05");
    }
    widths.X.GiveBack();
    widths.Y.GiveBack();
    water.GiveBack();
    // Counted from the current time, not from the time that was due, so a late call shifts the
    // next one.
    b.NextMineralizationTime = ModuleTime::TimePlusSeconds(b.ActualTime, b.DTRates);
}

}  // namespace ModuleBottom
