// ModuleHydrodynamic: the equilibrium tide of the sun and the moon (ASTROTIDE):
// its fixed table of eight constituents and the level it gives every water
// column at the time of the step.
#include "hydrodynamics/HydrodynamicStepRelaxation.h"

#include "hydrodynamics/Hydrodynamic.h"
#include "hydrodynamics/HydrodynamicStep.h"

#include "foundation/EnterDataErrors.h"
#include "foundation/Runtime.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace ModuleHydrodynamic {

using namespace tidra;
using ModuleEnterData::FATAL;
using ModuleEnterData::INTERNAL;
using ModuleEnterData::OUT_OF_MEM;
using ModuleEnterData::ReportError;
using H = HydrodynamicObject;

namespace {

// One constituent: amplitude (m), angular frequency (rad/s), phase, factor.
struct Constituent {
    // Phase is added to an angle in radians, and Factor multiplies Amplitude.
    float Amplitude, Frequency, Phase, Factor;
};
// Four semidiurnal constituents (periods 12.42, 12.00, 11.97 and 12.66 h),
// then four diurnal ones (23.93, 25.82, 24.07 and 26.87 h).
constexpr Constituent Constituents[8] = {
    {0.24408f, 1.405257e-4f, 0.0f, 1.911f},  {0.11355f, 1.4544411e-4f, 0.0f, 1.911f},
    {0.04674f, 1.4580862e-4f, 0.0f, 1.911f}, {0.0309f, 1.3786172e-4f, 0.0f, 1.911f},
    {0.14246f, 7.293478e-5f, 0.0f, 1.776f},  {0.10128f, 6.759602e-5f, 0.0f, 1.901f},
    {0.04713f, 7.2510564e-5f, 0.0f, 1.868f}, {0.0194f, 6.495457e-5f, 0.0f, 1.901f},
};
// The position in the table decides the formula: constituents 1 to 4 go with twice the longitude
// and the squared cosine of latitude, 5 to 8 with the longitude and the sine of twice the
// latitude. A new row must respect this split.
constexpr int Semidiurnal = 4;

// A fatal report of the given type, which stops.
[[noreturn]] void Fatal(int type, const std::string& text) {
    ReportError(FATAL, type, text);
    Stop(text);  // not reached
}

// Releases an allocated table; an unallocated one cannot be released.
void Release(Array1D<float>& table, const char* code) {
    if (!table.Allocated()) Fatal(OUT_OF_MEM, std::string("KillAstroTide - Hydrodynamic - ") + code);
    table.Deallocate();
}

}  // namespace

// The tables run from 1 to TideConstituentCount, and ModifyAstroTide reads them by the same index.
void ConstructAstroTide(HydrodynamicObject& HydrodynamicID) {
    H& h = HydrodynamicID;
    const int n = h.TideConstituentCount;
    const Bounds<1> b{{1}, {n}};
    const std::string m = "ConstructAstroTide - Hydrodynamic - ";
    AllocateOrStop(h.TideFrequency, b, 0.0f, AllocationStop::Report(OUT_OF_MEM, m + "ERR01"));
    AllocateOrStop(h.TideAmplitude, b, 0.0f, AllocationStop::Report(OUT_OF_MEM, m + "ERR02"));
    AllocateOrStop(h.TidePhase, b, 0.0f, AllocationStop::Report(OUT_OF_MEM, m + "ERR03"));
    AllocateOrStop(h.TideFactor, b, 0.0f, AllocationStop::Report(OUT_OF_MEM, m + "ERR04"));
    // Stored for other users of the instance: ModifyAstroTide does not apply it to the level.
    h.TideGravityFactor = 0.946f;
    // Bounded by both the count and the eight fixed rows. With a count of 10, entries 9 and 10
    // keep their zeros; with 5, the last three rows are left out.
    for (int c = 1; c <= n && c <= 8; ++c) {
        const Constituent& row = Constituents[c - 1];
        h.TideAmplitude(c) = row.Amplitude;
        h.TidePhase(c) = row.Phase;
        h.TideFrequency(c) = row.Frequency;
        h.TideFactor(c) = row.Factor;
    }
    // The origin of the time in the constituents' arguments. The phases belong to this date, so
    // moving it shifts the whole tide.
    ModuleTime::SetDateInteger(h.TideReferenceDate, 1976, 1, 1, 0, 0, 0);
}

// Needs the tables of ConstructAstroTide; a second call would stop at the first table.
void KillAstroTide(HydrodynamicObject& HydrodynamicID) {
    H& h = HydrodynamicID;
    Release(h.TideFrequency, "ERR01");
    Release(h.TideAmplitude, "ERR02");
    Release(h.TidePhase, "ERR03");
    Release(h.TideFactor, "ERR04");
}

void ModifyAstroTide(HydrodynamicObject& HydrodynamicID) {
    using View2D = ModuleHorizontalGrid::View2D;
    H& h = HydrodynamicID;
    // Makes the return function of one view, with its own error code. It holds the instance by
    // reference, so it must not outlive this call.
    auto giveBack = [&h](const char* code) {
        return [&h, code](View2D& view) {
            int stat = -1;
            ModuleHorizontalGrid::UngetHorizontalGrid(h.HorizontalGridID, view, &stat);
            if (stat != SUCCESS_) Fatal(INTERNAL, std::string("ModifyAstroTide - Hydrodynamic - ") + code);
        };
    };
    LentView<View2D> latitude(HeaderOf(h.HorizontalGridID), giveBack("ERR02"));
    LentView<View2D> longitude(HeaderOf(h.HorizontalGridID), giveBack("ERR03"));
    latitude.Take([&](View2D& view) {
        int stat = -1;
        // One call lends both views, which is why longitude is passed in while latitude is being
        // taken.
        ModuleHorizontalGrid::GetGridLatitudeLongitude(h.HorizontalGridID, &view, &longitude.Get(), &stat);
        if (stat != SUCCESS_) Fatal(INTERNAL, "ModifyAstroTide - Hydrodynamic - ERR01");
    });
    longitude.Take([](View2D&) {});  // lent by the same call

    // Astronomical time and time since the begin of the run, 4-byte seconds.
    const float t = static_cast<float>(h.CurrentTime - h.TideReferenceDate);
    const float elapsed = static_cast<float>(h.CurrentTime - h.BeginTime);
    // SLOWSTART is tested first, so a zero never becomes a divisor. With SLOWSTART 86400 s and
    // 21600 s elapsed the ramp is 0.25; from 86400 s on the full level applies.
    const bool ramped = h.SLOWSTART > 0.0f && elapsed / h.SLOWSTART < 1.0f;
    const float ramp = ramped ? elapsed / h.SLOWSTART : 1.0f;
    // ModifyAstroTide never reads past the eight entries that the construction fills.
    const int n = std::min(h.TideConstituentCount, 8);

    const Size3D& w = h.WorkSize;
    const View2D& lat = *latitude;
    const View2D& lon = *longitude;
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i) {
            // The top layer decides for the whole column; where it is not water, the null value
            // marks that there is no tide.
            if (h.ExternalMap.WaterPoints(i, j, w.KUB) != 1) {
                h.AstroTideAcceleration(i, j) = NullReal;
                continue;
            }
            const float phi = static_cast<float>(lat(i, j) * 3.141592653589793 / 180.0);
            const float lambda = static_cast<float>(lon(i, j) * 3.141592653589793 / 180.0);
            const float twoLambda = 2.0f * lambda;
            const float cosPhi = static_cast<float>(std::cos(static_cast<double>(phi)));
            // Zero at the equator and the poles, so the diurnal constituents vanish there and peak
            // at 45 degrees.
            const float sin2Phi = static_cast<float>(std::sin(2.0 * phi));
            float level = 0.0f;
            for (int c = 1; c <= n; ++c) {
                const bool semidiurnal = c <= Semidiurnal;
                const double argument = static_cast<double>(h.TideFrequency(c)) * t +
                                        (semidiurnal ? twoLambda : lambda) + h.TidePhase(c);
                const float cosine = static_cast<float>(std::cos(argument));
                const double weight = static_cast<double>(h.TideFactor(c)) * h.TideAmplitude(c);
                // With the cosine at 1, the first constituent gives 1.911 * 0.24408 = 0.466 m at
                // the equator and half of it, 0.233 m, at 45 degrees. The fifth gives 0 at the
                // equator and 1.776 * 0.14246 = 0.253 m at 45 degrees.
                const double term = semidiurnal ? weight * cosPhi * cosPhi * cosine : weight * sin2Phi * cosine;
                level = static_cast<float>(level + term);
            }
            // Despite the array's name, the value stored is a level in metres.
            h.AstroTideAcceleration(i, j) = ramped ? static_cast<float>(static_cast<double>(ramp) * level) : level;
        }
    // Both views go back to the grid before returning, each through its own return function; a
    // refusal ends in a fatal report.
    latitude.GiveBack();
    longitude.GiveBack();
}

}  // namespace ModuleHydrodynamic
