// ModuleAdvectionDiffusion: the numerical stability report. It scans the
// computed domain and writes, to the standard output, every cell whose cell
// Reynolds, Courant or diffusion number exceeds its stability limit. It only
// reads the instance.
#include "transport/AdvectionDiffusion.h"

#include "foundation/Format.h"
#include "foundation/Runtime.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

namespace ModuleAdvectionDiffusion {

using namespace tidra;

namespace {

// Writes the three records of one offending cell.
void Report(std::string_view routine, std::string_view label, float number, int i, int j, int k) {
    WriteLine("Module ModuleAdvectionDiffusion, subroutine " + std::string(routine) + ".");
    WriteLine(std::string(label) + " " + ListReal4(number) + "  point i=  " + ListInteger(i) +
              "  j=  " + ListInteger(j) + "  k=  " + ListInteger(k));
    WriteEmptyLine();
}

// One sweep over the computed domain (k outermost, i innermost): a message for
// every cell whose number is above the limit.
template <class F>
void Sweep(const AdvectionDiffusionObject& a, std::string_view routine, std::string_view label, float limit,
           F&& number) {
    // Both ends of each WorkSize range are inclusive. No land or open mask is applied here, so a
    // callback must return 0 for a cell it wants left out. The loops run serially, which keeps the
    // messages in cell order.
    const Size3D& w = a.WorkSize;
    for (int k = w.KLB; k <= w.KUB; ++k)
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i) {
                const float n = number(i, j, k);
                // The comparison is strict, so a Courant number of exactly 1.0 gives no message. A
                // NaN compares false and gives none either.
                if (n > limit) Report(routine, label, n, i, j, k);
            }
}

// The velocities through the cell's faces, each rounded to a 4-byte real.
float VerticalVelocity(const AdvectionDiffusionExternalVar& x, int i, int j, int k) {
    // Index k is the cell's lower face, so the callers pair this velocity with the centre distance
    // stored at k - 1. The face area is the product of the two cell widths.
    return static_cast<float>(x.WaterFluxZ(i, j, k) / (x.CellWidthX(i, j) * x.CellWidthY(i, j)));
}
float VelocityX(const AdvectionDiffusionExternalVar& x, int i, int j, int k) {
    // Index j is the face shared with cell j - 1, which is why the XX checks take the centre
    // distance at j - 1.
    return static_cast<float>(x.WaterFluxX(i, j, k) / x.AreaU(i, j, k));
}
float VelocityY(const AdvectionDiffusionExternalVar& x, int i, int j, int k) {
    // Index i is the face shared with cell i - 1, matched by the centre distance at i - 1 in the
    // YY checks.
    return static_cast<float>(x.WaterFluxY(i, j, k) / x.AreaV(i, j, k));
}

constexpr std::string_view Reynolds = "Reynolds = ";
constexpr std::string_view Courant = "Courant = ";
constexpr std::string_view Diffusion = "DiffusionNumber = ";

}  // namespace

// The flow direction is dropped by taking the absolute velocity. A length or diffusivity that is
// zero or negative gives 0, which avoids the division and stays below the limit. For example,
// velocity -0.5, length 10 and diffusivity 2 give 0.5 * 10 / 2 = 2.5, which is above the limit of
// 2.
float ReynoldsNumber(float Velocity, float Length, float Diffusivity) {
    return Length > 0.0f && Diffusivity > 0.0f ? std::fabs(Velocity) * Length / Diffusivity : 0.0f;
}

// This is the share of the length covered in one step: velocity 0.5, DT 60 and length 20 give 1.5,
// above the limit of 1. A length that is not positive gives 0.
float CourantNumber(float Velocity, float DT, float Length) {
    return Length > 0.0f ? std::fabs(Velocity) * DT / Length : 0.0f;
}

// The length enters squared, so halving the spacing makes the number four times larger.
// Diffusivity 2, DT 10 and length 5 give 20 / 25 = 0.8, above the limit of 0.5.
float DiffusionNumber(float Diffusivity, float DT, float Length) {
    return Length > 0.0f ? Diffusivity * DT / (Length * Length) : 0.0f;
}

void VerifyVerticalReynolds(const AdvectionDiffusionObject& a) {
    const AdvectionDiffusionExternalVar& x = *a.ExternalVar;
    // At k = KLB the distance is read at KLB - 1, so that array must hold one layer below the
    // computed domain.
    Sweep(a, "VerifyVerticalReynolds", Reynolds, 2.0f, [&](int i, int j, int k) {
        return ReynoldsNumber(VerticalVelocity(x, i, j, k), x.VerticalDistanceA(i, j, k - 1),
                              a.DiffusionCoef(i, j, k).Z);
    });
}

void VerifyHorizontalReynoldsXX(const AdvectionDiffusionObject& a) {
    const AdvectionDiffusionExternalVar& x = *a.ExternalVar;
    // At j = JLB the distance is read at JLB - 1, one column outside the computed domain.
    Sweep(a, "VerifyHorizontalReynoldsXX", Reynolds, 2.0f, [&](int i, int j, int k) {
        return ReynoldsNumber(VelocityX(x, i, j, k), x.CenterDistanceX(i, j - 1), a.DiffusionCoef(i, j, k).X);
    });
}

void VerifyHorizontalReynoldsYY(const AdvectionDiffusionObject& a) {
    const AdvectionDiffusionExternalVar& x = *a.ExternalVar;
    Sweep(a, "VerifyHorizontalReynoldsYY", Reynolds, 2.0f, [&](int i, int j, int k) {
        return ReynoldsNumber(VelocityY(x, i, j, k), x.CenterDistanceY(i - 1, j), a.DiffusionCoef(i, j, k).Y);
    });
}

void VerifyVerticalCourant(const AdvectionDiffusionObject& a) {
    const AdvectionDiffusionExternalVar& x = *a.ExternalVar;
    Sweep(a, "VerifyVerticalCourant", Courant, 1.0f, [&](int i, int j, int k) {
        return CourantNumber(VerticalVelocity(x, i, j, k), x.DT, x.VerticalDistanceA(i, j, k - 1));
    });
}

// The speed at the cell centre over the shorter centre distance divided by
// the square root of two, where the cell and its upper neighbours are open.
void VerifyHorizontalCourant(const AdvectionDiffusionObject& a) {
    const AdvectionDiffusionExternalVar& x = *a.ExternalVar;
    const View3DInt& open = x.OpenPoints3D;
    Sweep(a, "VerifyHorizontalCourant", Courant, 1.0f, [&](int i, int j, int k) {
        // The upper faces at j + 1 and i + 1 are used below, so a closed neighbour rules the cell
        // out. Returning 0 here also skips the divisions by face areas.
        if (open(i, j, k) != 1 || open(i, j + 1, k) != 1 || open(i + 1, j, k) != 1) return 0.0f;
        // Each face flux is divided by its own area before averaging, because opposite faces of a
        // cell can differ in area.
        const float u = static_cast<float>(
            0.5 * (x.WaterFluxX(i, j, k) / x.AreaU(i, j, k) + x.WaterFluxX(i, j + 1, k) / x.AreaU(i, j + 1, k)));
        const float v = static_cast<float>(
            0.5 * (x.WaterFluxY(i, j, k) / x.AreaV(i, j, k) + x.WaterFluxY(i + 1, j, k) / x.AreaV(i + 1, j, k)));
        // With u = 3 and v = 4 the speed is 5. Centre distances of 100 and 120 give a length of
        // 100 / 1.4142 = 70.71, so DT = 15 yields 75 / 70.71 = 1.06 and a message.
        const float s = std::sqrt(u * u + v * v);
        const float length = std::min(x.CenterDistanceX(i, j - 1), x.CenterDistanceY(i - 1, j)) / 1.4142135f;
        return length > 0.0f ? s * x.DT / length : 0.0f;
    });
}

void VerifyVerticalDiffusion(const AdvectionDiffusionObject& a) {
    const AdvectionDiffusionExternalVar& x = *a.ExternalVar;
    Sweep(a, "VerifyVerticalDiffusion", Diffusion, 0.5f, [&](int i, int j, int k) {
        return DiffusionNumber(a.DiffusionCoef(i, j, k).Z, x.DT, x.VerticalDistanceA(i, j, k - 1));
    });
}

void VerifyHorizontalDiffusionXX(const AdvectionDiffusionObject& a) {
    const AdvectionDiffusionExternalVar& x = *a.ExternalVar;
    Sweep(a, "VerifyHorizontalDiffusionXX", Diffusion, 0.5f, [&](int i, int j, int k) {
        return DiffusionNumber(a.DiffusionCoef(i, j, k).X, x.DT, x.CenterDistanceX(i, j - 1));
    });
}

void VerifyHorizontalDiffusionYY(const AdvectionDiffusionObject& a) {
    const AdvectionDiffusionExternalVar& x = *a.ExternalVar;
    Sweep(a, "VerifyHorizontalDiffusionYY", Diffusion, 0.5f, [&](int i, int j, int k) {
        return DiffusionNumber(a.DiffusionCoef(i, j, k).Y, x.DT, x.CenterDistanceY(i - 1, j));
    });
}

void VerifyHorizontalReynolds(const AdvectionDiffusionObject& a) {
    VerifyHorizontalReynoldsXX(a);
    VerifyHorizontalReynoldsYY(a);
}

void VerifyReynolds(const AdvectionDiffusionObject& a) {
    VerifyVerticalReynolds(a);
    VerifyHorizontalReynolds(a);
}

void VerifyCourant(const AdvectionDiffusionObject& a) {
    const AdvectionDiffusionExternalVar& x = *a.ExternalVar;
    // A weight of 1 means fully explicit. Any implicit share, even a small one, skips the check,
    // because the comparison is exact.
    if (x.AdvectionVImpExp == 1.0f) VerifyVerticalCourant(a);
    // The horizontal number combines both directions into one speed, so it is checked only when
    // both are fully explicit.
    if (x.AdvectionXXImpExp == 1.0f && x.AdvectionYYImpExp == 1.0f) VerifyHorizontalCourant(a);
}

void VerifyHorizontalDiffusion(const AdvectionDiffusionObject& a) {
    VerifyHorizontalDiffusionXX(a);
    VerifyHorizontalDiffusionYY(a);
}

void VerifyDiffusion(const AdvectionDiffusionObject& a) {
    // The vertical check depends on its weight, while the horizontal one always runs, since the
    // transport step refuses horizontal diffusion that is not explicit.
    if (a.ExternalVar->DiffusionVImpExp == 1.0f) VerifyVerticalDiffusion(a);
    VerifyHorizontalDiffusion(a);
}

void VerifyNumericalStability(const AdvectionDiffusionObject& a) {
    constexpr std::string_view rule = "--------------------------------------------------------";
    // Pins the width of the banner at compile time, so an accidental edit of the dashes does not
    // build.
    static_assert(rule.size() == 56);
    WriteEmptyLine();
    WriteLine(rule);
    WriteLine("Verifying numerical stability -> ModuleAdvectionDiffusion");
    WriteLine(rule);
    WriteEmptyLine();
    // The cell Reynolds limit is tested only while AdvectionUpDC is below 1; at 1 the whole
    // Reynolds group is skipped.
    if (a.ExternalVar->AdvectionUpDC < 1.0f) VerifyReynolds(a);
    VerifyCourant(a);
    VerifyDiffusion(a);
}

}  // namespace ModuleAdvectionDiffusion
