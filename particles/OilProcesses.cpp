// ModuleOil: the internal step (the weathering processes, the emulsion's
// density and viscosity), evaporation by pseudo-components and the oil
// balance series.
#include "particles/Oil.h"
#include "particles/OilInternal.h"

#include "foundation/Allocate.h"
#include "foundation/EnterDataErrors.h"
#include "foundation/EnterDataReader.h"
#include "foundation/Format.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "time/TimeSerie.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace ModuleOil {

using namespace tidra;
namespace ED = ModuleEnterData;
namespace MT = ModuleTime;
using detail::Gravity;
using detail::MassFraction;
using detail::OilFatal;

namespace {

// Largest water volume fraction an emulsion is kept below.
constexpr float MaxWaterFraction = 0.99f;

// ---------------------------------------------------------------------------
// Pseudo-components.

void EvapPropINI(OilObject& o) {
    // The conversion to kelvin is made in place, so a second call would shift the curve again. The
    // caller therefore runs this on the first internal step alone.
    for (float& t : o.TDistExp) t += 273.15f;
    // Percentages become fractions, also in place: 25 turns into 0.25. The volumes computed below
    // rely on a scale that ends at 1.
    for (float& c : o.CPDistExp) c /= 100.0f;

    std::vector<float> boiling;
    std::vector<float> initial;
    // Two cuts are the least that define a slope. With fewer, five equal volumes get boiling
    // points from the API value: for API 30, t0 is about 356.8 K and tg about 515.4 K, so the
    // components boil from about 459.9 K to 872.2 K.
    if (o.NbrDistCuts < 2) {
        const float t0 = 457.16f - 3.3447f * o.API;
        const float tg = 1356.7f - 247.36f * std::log(o.API);
        o.NbrPC = 5;
        for (int i = 1; i <= 5; ++i) {
            boiling.push_back(t0 + tg * static_cast<float>(i) / 5.0f);
            initial.push_back(o.VolInic / 5.0f);
        }
    } else {
        const int n = o.NbrDistCuts;
        const std::vector<float>& T = o.TDistExp;
        const std::vector<float>& C = o.CPDistExp;
        // The curve extended to the fractions 0 and 1.
        std::vector<float> temperature, fraction;
        // The lower end follows the slope of the first two cuts, which must have different
        // fractions. With 0.1 at 400 K and 0.3 at 450 K, fraction 0 lies at 400 - 50 / 0.2 * 0.1 =
        // 375 K.
        temperature.push_back(T[0] - (T[1] - T[0]) / (C[1] - C[0]) * C[0]);
        fraction.push_back(0.0f);
        for (int i = 0; i < n; ++i) {
            temperature.push_back(T[i]);
            fraction.push_back(C[i]);
        }
        // The upper end follows the mean slope from the first cut to the last. In the same
        // example, fraction 1 lies at 0.7 * 50 / 0.2 + 450 = 625 K.
        temperature.push_back((1.0f - C[n - 1]) * (T[n - 1] - T[0]) / (C[n - 1] - C[0]) + T[n - 1]);
        fraction.push_back(1.0f);
        // The two added ends turn n points into n + 1 intervals, one per component. As the
        // fractions run from 0 to 1, the component volumes add up to VolInic.
        o.NbrPC = n + 1;
        for (int i = 0; i < o.NbrPC; ++i) {
            // A component takes the temperature at the upper end of its interval.
            boiling.push_back(temperature[i + 1]);
            initial.push_back((fraction[i + 1] - fraction[i]) * o.VolInic);
        }
    }

    // The component arrays count from 1, while the local vectors count from 0; hence the i - 1 in
    // the loop below.
    const Bounds<1> b{{1}, {o.NbrPC}};
    auto stop = [](const char* code) {
        return AllocationStop::Report(ED::INTERNAL, detail::OilText("EvapPropINI", code));
    };
    AllocateOrStop({AllocationRow(o.PCVolInic, b, 0.0f, stop("ERR01")),
                    AllocationRow(o.PCVolume, b, 0.0f, stop("ERR02")),
                    AllocationRow(o.PCVEvaporatedRate, b, 0.0f, stop("ERR03")),
                    AllocationRow(o.PCVaporPressure, b, 0.0f, stop("ERR04")),
                    AllocationRow(o.PCMolarVolume, b, 0.0f, stop("ERR05")),
                    AllocationRow(o.PCMolecularWeight, b, 0.0f, stop("ERR06"))});
    // The vapour pressures use the water temperature and air pressure of this first step and are
    // not recomputed when those change. Later temperatures enter through the rate formula in
    // PseudoComponentRates.
    const float water = o.WaterTemperature + 273.15f;
    for (int i = 1; i <= o.NbrPC; ++i) {
        const float tb = boiling[static_cast<std::size_t>(i - 1)];
        const float c2 = 0.19f * tb - 18.0f;
        const float ds = 8.75f + 1.987f * std::log10(tb);
        o.PCVolInic(i) = initial[static_cast<std::size_t>(i - 1)];
        o.PCMolarVolume(i) = 7e-5f - 2.102e-7f * tb + 1e-9f * tb * tb;
        o.PCMolecularWeight(i) = 0.04132f - 1.985e-4f * tb + 9.494e-7f * tb * tb;
        // The factor 101325 turns atmospheres into pascals. The exponent is 0 when the water is as
        // warm as the boiling point, which gives exactly the air pressure; in colder water the
        // pressure is lower.
        o.PCVaporPressure(i) = o.AtmosphericPressure * 101325.0f *
                               std::exp(ds * (tb - c2) * (tb - c2) / (8.064968f * tb) *
                                        (1.0f / (tb - c2) - 1.0f / (water - c2)));
        o.PCVolume(i) = o.PCVolInic(i);
    }
}

// ---------------------------------------------------------------------------
// Removal of a mass rate MR and a volume rate VR over one step.

void Removal(OilObject& o, float& MR, float& VR, float& MTotal, float& VTotal, float& FMTotal, bool fromComponents) {
    // MR and VR are references to the caller's rate fields, so a rate that is cut back below is
    // also what the object reports for the step.
    const float dt = o.DTOilInternalProcesses;
    // The volume is taken from the components in equal shares: with 5 components, VR = 0.001 and
    // dt = 100, each loses 0.02, but none drops below 0. Evaporation passes false because
    // PseudoComponentRates has already reduced them by their own rates.
    if (fromComponents && o.OilEvaporation && o.EvaporationMethod == PseudoComponents && o.NbrPC > 0 &&
        o.PCVolume.Allocated())
        for (int i = 1; i <= o.NbrPC; ++i)
            o.PCVolume(i) = std::max(0.0f, o.PCVolume(i) - VR / static_cast<float>(o.NbrPC) * dt);
    if (o.MassOil - MR * dt > 0.0f) {
        o.MassOil -= MR * dt;
        o.VolumeOil -= VR * dt;
    } else {
        // When the step asks for all the oil or more, the rate is lowered to what empties the
        // slick exactly. With 40 kg left, MR = 1 and dt = 60, MR becomes 0.667 and the total grows
        // by 40, not 60, which keeps the mass balance closed.
        MR = o.MassOil / dt;
        VR = MR / o.Density;
        o.MassOil = 0.0f;
        o.VolumeOil = 0.0f;
    }
    // The oil fills the share 1 - y of the emulsion, so 2 m3 of oil at y = 0.5 make 4 m3. The tiny
    // addition keeps the volume, and with it the thickness that evaporation divides by, above 0
    // once the oil is gone.
    o.Volume = o.VolumeOil / (1.0f - o.VWaterContent) + 1e-10f;
    o.EmulsionThickness = o.Volume / o.Area;
    o.OilThickness = o.VolumeOil / o.Area;
    MTotal += MR * dt;
    VTotal += VR * dt;
    FMTotal = MassFraction(o, MTotal);
}

// ---------------------------------------------------------------------------
// The processes.

void EmulsificationProcess(OilObject& o) {
    const float ymax = o.MaxVWaterContent / 100.0f;
    const float u1 = (o.WindVelocity + 1.0f) * (o.WindVelocity + 1.0f);
    // y is a reference, so the update further down changes the object's water content directly.
    float& y = o.VWaterContent;
    float rate = 0.0f;
    // Water uptake waits until the evaporated mass fraction reaches CEmuls percent. Emulsification
    // runs before evaporation, so this tests the fraction left by the previous step.
    if (o.FMEvaporated >= o.CEmuls / 100.0f) {
        if (o.EmulsificationMethod == Rasmussen) {
            const float mu = o.ViscInic / 1000.0f;
            const float content = o.AsphalteneContent * o.WaxContent;
            // The rate is uptake, which fades as y nears ymax, less a release proportional to y;
            // it can be negative. A zero asphaltene or wax content would put 0 in the divisor, so
            // the rate then stays 0.
            if (content != 0.0f) rate = 5e-7f / mu * u1 * (ymax - y) - 1.2e-5f * y / (content * mu);
        } else if (ymax > 0.0f) {
            // Uptake falls linearly to 0 at the maximum content: with ymax = 0.8 and y = 0.4 it
            // runs at half its full speed. The test on ymax prevents a division by 0.
            rate = o.EmulsParameterValue * u1 * (1.0f - y / ymax);
        }
    }
    const float dt = o.DTOilInternalProcesses;
    o.VWaterContentRate = rate;
    o.MWaterContentRate = rate / (o.Density / o.WaterDensity);
    o.MWaterContent += o.MWaterContentRate * dt;
    // The lower limit catches a negative rate that would overshoot 0, and the upper one keeps 1 -
    // y away from 0 in the divisions here and in Removal.
    y = std::clamp(y + rate * dt, 0.0f, MaxWaterFraction);
    // Taking up water swells the emulsion but leaves VolumeOil and MassOil as they were, so
    // Removal is not involved.
    o.Volume = o.VolumeOil / (1.0f - y) + 1e-10f;
    o.EmulsionThickness = o.Volume / o.Area;
    o.OilThickness = o.VolumeOil / o.Area;
}

// Finds each component's evaporation rate from its vapour pressure and its share of the remaining
// volume, sums them into the total rate, and reduces the component volumes itself. The slick's own
// mass and volume are left to the Removal call in EvaporationProcess.
void PseudoComponentRates(OilObject& o) {
    float moles = 0.0f;
    float volume = 0.0f;
    for (int i = 1; i <= o.NbrPC; ++i) {
        if (o.PCVolume(i) == 0.0f) continue;
        moles += o.PCVolume(i) / o.PCMolarVolume(i);
        volume += o.PCVolume(i);
    }
    o.MeanMolecularWeight = 0.0f;
    // The mean is weighted by moles, volume over molar volume. Empty components are skipped, and
    // if all are empty the division by moles = 0 is not reached.
    for (int i = 1; i <= o.NbrPC; ++i)
        if (o.PCVolume(i) != 0.0f)
            o.MeanMolecularWeight += o.PCVolume(i) / o.PCMolarVolume(i) / moles * o.PCMolecularWeight(i);
    o.VEvaporatedRate = 0.0f;
    // Written as a negated comparison so that a NaN mean also takes the branch without
    // evaporation.
    if (!(o.MeanMolecularWeight > 0.0f)) {
        // Every component is empty: nothing evaporates.
        o.PCVEvaporatedRate.Fill(0.0f);
    } else {
        // The transfer coefficient grows with wind and falls slightly with the diameter of a
        // circle of the slick's area. In still air it is 0 and nothing evaporates. The area must
        // be positive, as it is raised to a negative power; the caller runs the processes only
        // then.
        const float k = 0.0048f * std::pow(o.WindVelocity, 0.7777778f) *
                        std::pow(std::sqrt(4.0f * o.Area / 3.1415927f), -0.1111111f) * 1.3676f *
                        std::pow(std::sqrt(0.018f / o.MeanMolecularWeight), 0.6666667f);
        const float t = o.WaterTemperature + 273.15f;
        for (int i = 1; i <= o.NbrPC; ++i) {
            const float v = o.PCVolume(i) != 0.0f ? o.PCVolume(i) / volume : 0.0f;
            o.PCVEvaporatedRate(i) = (1.0f - o.VWaterContent) * k * o.VolumeOil * o.PCVaporPressure(i) *
                                     o.PCMolarVolume(i) * v / (8.3144f * t * o.EmulsionThickness);
            o.VEvaporatedRate += o.PCVEvaporatedRate(i);
        }
    }
    o.MEvaporatedRate = o.VEvaporatedRate * o.Density;
    for (int i = 1; i <= o.NbrPC; ++i)
        o.PCVolume(i) = std::max(0.0f, o.PCVolume(i) - o.PCVEvaporatedRate(i) * o.DTOilInternalProcesses);
}

// Sets the mass and volume rates by the chosen method, then lets Removal apply them to the slick.
// The rate formulas read the amounts evaporated up to the previous step, since Removal updates
// those last.
void EvaporationProcess(OilObject& o, bool firstStep) {
    const float u = o.WindVelocity;
    const float t = o.WaterTemperature;
    const float y = o.VWaterContent;
    if (o.EvaporationMethod == PseudoComponents) {
        PseudoComponentRates(o);
    } else if (o.EvaporationMethod == EvaporativeExposure) {
        const float k = 0.0015f * std::pow(u, 0.78f);
        // The term with BPGradient raises the boiling point as the evaporated share of VolInic
        // grows, so the rate slows while the slick loses its lighter part.
        o.VEvaporatedRate = (1.0f - y) * k * o.Area *
                            std::exp(6.3f - 10.3f / (t + 273.15f) *
                                                (o.IBP + o.BPGradient * o.VEvaporated / o.VolInic));
        o.MEvaporatedRate = o.VEvaporatedRate * o.Density;
    } else if (o.EvaporationMethod == Fingas) {
        const float dt = o.DTOilInternalProcesses;
        float c = 0.0f;
        if (o.FingasEvapEqType == Logarithmic) {
            // The clock advances before it is read, so the first call already sees one step of
            // elapsed time.
            o.TimeEvaporation += dt;
            c = o.FingasEvapEmpData ? o.FingasEvapConst1 + o.FingasEvapConst2 * t
                                    : 0.165f * o.PercMassDist180 + 0.045f * (t - 15.0f);
            // c is a percentage of the initial mass per unit of the time law, and b is the same
            // amount as a mass.
            const float b = o.MassINI / 100.0f * c;
            // The law is M = b * ln(t / 60), whose slope b / t equals b * exp(-M / b) / 60. It is
            // unusable near t = 0, so a constant rate holds up to 163.0969 s, which is 60 times e.
            // By then M has reached b, and both branches give b / 163.0969, so the rate does not
            // jump.
            o.MEvaporatedRate =
                o.TimeEvaporation <= 163.0969f ? b / 163.0969f : b * std::exp(-o.MEvaporated / b) / 60.0f;
        } else {
            c = o.FingasEvapEmpData ? o.FingasEvapConst1 + o.FingasEvapConst2 * t
                                    : 0.0254f * o.PercMassDist180 + 0.01f * (t - 15.0f);
            const float b = o.MassINI / 100.0f * c;
            if (firstStep) {
                // Here M = b * sqrt(t / 60), with slope b * b / (120 * M), which has no value at M
                // = 0. The first step therefore uses its mean rate: for dt = 60 that is b / 60,
                // which leaves M = b, and the next step gets b / 120.
                o.MEvaporatedRate = b * std::sqrt(dt / 60.0f) / dt;
            } else {
                o.MEvaporatedRate = o.MEvaporated != 0.0f ? b * b / (2.0f * 60.0f * o.MEvaporated) : 0.0f;
            }
        }
        o.VEvaporatedRate = o.MEvaporatedRate / o.Density;
    }
    Removal(o, o.MEvaporatedRate, o.VEvaporatedRate, o.MEvaporated, o.VEvaporated, o.FMEvaporated, false);
}

// Breaking waves: the energy De and the fraction of the surface hit Fwc; a
// wave height or period of 0 is derived from the wind.
struct Waves {
    float De, Fwc;
};
Waves BreakingWaves(OilObject& o) {
    const float u = o.WindVelocity;
    // The derived height and period are stored in the object, so a second call in the same step
    // reuses them. The next internal step overwrites both with its arguments, and zeros are then
    // derived again from the new wind.
    if (o.WaveHeight == 0.0f) o.WaveHeight = 0.243f * u * u / Gravity;
    if (o.WavePeriod == 0.0f) o.WavePeriod = 8.13f * u / Gravity;
    const float h = o.WaveHeight / 1.4142135f;
    // Below a wind of 4 no waves break. That test also keeps a period of 0, which still air
    // produces, out of the divisor. Dividing the height by the square root of 2 makes h * h half
    // the squared wave height.
    return {0.0034f * o.WaterDensity * Gravity * h * h, u >= 4.0f ? 0.032f * (u - 4.0f) / o.WavePeriod : 0.0f};
}

// Delvigne's method depends on breaking waves and yields nothing below a wind of 4. The other one
// depends on the remaining mass and on wind, and slows for a viscous or thick slick; its thickness
// is converted from metres to centimetres.
void DispersionProcess(OilObject& o) {
    const float u1 = (o.WindVelocity + 1.0f) * (o.WindVelocity + 1.0f);
    float mr = 0.0f;
    if (o.DispersionMethod == Delvigne) {
        const Waves w = BreakingWaves(o);
        mr = (1.0f - o.MWaterContent) * o.DelvigneCoef * std::pow(w.De, 0.57f) * w.Fwc * 0.0007976676f * 6.5e-5f *
             o.Area;
    } else {
        mr = o.MassOil * 3.0555555e-5f * u1 /
             (1.0f + 50.0f * std::sqrt(o.Viscosity) * (o.EmulsionThickness * 100.0f) * o.OWInterfacialTension);
    }
    o.MDispersedRate = mr;
    o.VDispersedRate = mr / o.Density;
    Removal(o, o.MDispersedRate, o.VDispersedRate, o.MDispersed, o.VDispersed, o.FMDispersed, true);
}

// Needs DelvigneCoef even when dispersion uses another method or is off, which is why
// OilInternalProcesses computes it for sedimentation too.
void SedimentationProcess(OilObject& o) {
    const Waves w = BreakingWaves(o);
    float mr = 0.0f;
    // Without breaking waves no oil is mixed down (and the mixing depth may be 0).
    if (w.Fwc != 0.0f) {
        const float zm = 1.5f * o.WaveHeight;
        // c is the oil mixed into the depth zm during one step, and e spreads the wave energy over
        // that depth and one wave period. Both divide by zm, so the wave height must not be 0
        // here.
        const float c = (1.0f - o.MWaterContent) * o.DelvigneCoef * std::pow(w.De, 0.57f) * w.Fwc * 0.001955391f *
                        0.00013f / zm * o.DTOilInternalProcesses;
        const float e = w.De / (zm * o.WavePeriod);
        mr = 1.3f * std::sqrt(e / 0.001f) * 1e-4f * c * o.SPM * zm * o.Area;
    }
    o.MSedimentedRate = mr;
    o.VSedimentedRate = mr / o.Density;
    Removal(o, o.MSedimentedRate, o.VSedimentedRate, o.MSedimented, o.VSedimented, o.FMSedimented, true);
}

void DissolutionProcess(OilObject& o) {
    // The solubility decays in place by a factor exp(-0.1) per hour, so an hour's step leaves
    // about 90.5 percent. Multiplying step by step gives the same result as one exponential over
    // the whole time.
    o.Solubility = o.Solubility * std::exp(-0.1f * o.DTOilInternalProcesses / 3600.0f);
    o.MDissolvedRate = (1.0f - o.MWaterContent) * 2.7777778e-6f * o.Area * o.Solubility;
    o.VDissolvedRate = o.MDissolvedRate / o.Density;
    Removal(o, o.MDissolvedRate, o.VDissolvedRate, o.MDissolved, o.VDissolved, o.FMDissolved, true);
}

// The start is excluded and the end included because a step covers the time up to now. A window
// from 10:00 to 11:00 with hourly steps thus counts the step at 11:00 but not the one at 10:00.
bool Within(const DateTime& start, const DateTime& now, const DateTime& end) { return start < now && now <= end; }

void ChemDispersionProcess(OilObject& o) {
    if (!Within(o.StartChemDispersion, o.CurrentTime, o.EndChemDispersion)) {
        o.MChemDispersedRate = 0.0f;
        o.VChemDispersedRate = 0.0f;
        return;
    }
    // The rate is fixed from the mass at the first step that passes this test. The processes only
    // lower MassOil, so later steps keep that rate. With 50 percent sprayed, 80 percent
    // efficiency, 1000 kg and a window of 3600 s it is 400 / 3600 = 0.111 kg/s.
    if (o.MassChemDispStart < o.MassOil) {
        o.MassChemDispStart = o.MassOil;
        const double window = MT::TimeMinusTime(o.EndChemDispersion, o.StartChemDispersion);
        o.MChemDispersedRate = static_cast<float>(o.PAreaSprayed / 100.0f * o.MassChemDispStart * o.Efficiency /
                                                  100.0f / window);
    }
    o.VChemDispersedRate = o.MChemDispersedRate / o.Density;
    Removal(o, o.MChemDispersedRate, o.VChemDispersedRate, o.MChemDisp, o.VChemDisp, o.FMChemDisp, true);
}

void MecCleanupProcess(OilObject& o) {
    if (!Within(o.StartMecCleanup, o.CurrentTime, o.EndMecCleanup)) {
        o.MOilRecoveredRate = 0.0f;
        o.VOilRecoveredRate = 0.0f;
        return;
    }
    // The equipment's rate counts emulsion, so just the oil share is removed: at 40 percent water,
    // 10 units of emulsion hold 6 of oil.
    o.VOilRecoveredRate = (1.0f - o.VWaterContent) * o.VEmulsionRecoveryRate;
    o.MOilRecoveredRate = o.VOilRecoveredRate * o.Density;
    Removal(o, o.MOilRecoveredRate, o.VOilRecoveredRate, o.MOilRecovered, o.VOilRecovered, o.FMOilRecovered, true);
}

// A step without slick area: no process runs and every rate is 0.
void NoProcesses(OilObject& o) {
    // Clearing the rates keeps those of an earlier step from being taken for current ones; masses,
    // volumes and totals stay as they are. The thicknesses are set to 0 because they cannot be
    // found by dividing by the area.
    for (float* rate : {&o.MWaterContentRate, &o.VWaterContentRate, &o.MEvaporatedRate, &o.VEvaporatedRate,
                        &o.MDispersedRate, &o.VDispersedRate, &o.MSedimentedRate, &o.VSedimentedRate,
                        &o.MDissolvedRate, &o.VDissolvedRate, &o.MChemDispersedRate, &o.VChemDispersedRate,
                        &o.MOilRecoveredRate, &o.VOilRecoveredRate})
        *rate = 0.0f;
    if (o.PCVEvaporatedRate.Allocated()) o.PCVEvaporatedRate.Fill(0.0f);
    o.EmulsionThickness = 0.0f;
    o.OilThickness = 0.0f;
}

// The coefficient falls with the logarithm of viscosity and would turn negative above roughly
// 3096, so it is held at 0 there. Delvigne dispersion and sedimentation then remove nothing.
float F_CDelvigne(float kinematicViscosity) {
    return std::max(0.0f, 2509.8f - 312.25f * std::log(kinematicViscosity));
}

void OilDensity(OilObject& o) {
    const float t = o.WaterTemperature;
    const float y = o.VWaterContent;
    // Oil and water densities are weighted by volume. At 15 degrees, with Density15 = 900, 10
    // percent evaporated, y = 0.5 and water at 1025, this gives 458.1 + 512.5 = 970.6.
    o.Density = (1.0f - 0.0008f * (t - 15.0f)) * (1.0f - y) * o.Density15 * (1.0f + 0.18f * o.FMEvaporated) +
                y * o.WaterDensity;
}

void OilViscosity(OilObject& o) {
    const float t = o.WaterTemperature;
    const float y = o.VWaterContent;
    // The three exponents stand for cooling relative to the reference temperature, water held in
    // the emulsion, and the loss of evaporated oil. Each raises the viscosity as it grows.
    o.Viscosity = o.ViscRef * std::exp(5000.0f * (1.0f / (t + 273.15f) - 1.0f / (o.TempViscRef + 273.15f)) +
                                       2.5f * y / (1.0f - 0.65f * y) + o.ViscosityC4 * o.FMEvaporated);
    // Divides by the density, so OilDensity must run first. A viscosity of 1000 at a density of
    // 900 gives about 1111.
    o.KinematicViscosity = o.Viscosity / 1000.0f * 1e6f / o.Density;
}

}  // namespace

void OilInternalProcesses(OilHandle ObjOil, float WindVelocity, float AtmosphericPressure, float WaterTemperature,
                          float WaterDensity, float SPM, float& VWaterContent, float VolOilBeached,
                          float VolumeBeached, float VolumeIN, float& VolumeOUT, float AreaIN,
                          std::optional<std::span<const float>> DataLineIN, float WaveHeight, float WavePeriod,
                          int* STAT) {
    if (!Enter(Gate::Modify, HeaderOf(ObjOil), STAT)) return;
    OilObject& o = *ObjOil;
    ScopedWriteLock lock(o.Header, OilLocks());
    int stat = -1;
    MT::GetComputeCurrentTime(o.ObjTime, o.CurrentTime, &stat);
    if (stat != SUCCESS_) OilFatal("OilInternalProcesses", "ERR01");

    // Until the step is due nothing is computed, and VolumeOUT and VWaterContent keep the values
    // the caller put in them.
    if (o.CurrentTime >= o.NextInternalComputeTime) {
        o.Volume = VolumeIN;
        // A negative area asks for the theoretical one kept by the active step; 0 is taken
        // literally and leads to NoProcesses.
        o.Area = AreaIN >= 0.0f ? AreaIN : o.TeoricalArea;
        o.VolOilBeached = VolOilBeached;
        o.VolumeBeached = VolumeBeached;
        o.WindVelocity = WindVelocity;
        o.AtmosphericPressure = AtmosphericPressure;
        o.WaterTemperature = WaterTemperature;
        o.WaterDensity = WaterDensity;
        o.SPM = SPM;
        o.WaveHeight = WaveHeight;
        o.WavePeriod = WavePeriod;
        if (!o.PourPointWarned && o.WaterTemperature < o.PourPoint) {
            WriteLine("Water Temperature is colder than Pour Point:");
            WriteLine("Calculations may be unreliable");
            o.PourPointWarned = true;
            ED::ReportError(ED::WARNING, ED::KEYWORD,
                            "The water temperature, " + ShortestReal4(o.WaterTemperature) +
                                ", is colder than the oil's pour point, " + ShortestReal4(o.PourPoint) +
                                ": the oil calculations may be unreliable");
        }
        // Must follow the copies above, since the vapour pressures are computed from the stored
        // water temperature and air pressure.
        if (o.FirstInternalStep && o.OilEvaporation && o.EvaporationMethod == PseudoComponents) EvapPropINI(o);

        if (o.Area > 0.0f) {
            o.EmulsionThickness = o.Volume / o.Area;
            o.OilThickness = o.VolumeOil / o.Area;
            // The viscosity used here is the one left by the previous step, or by
            // InitOilProperties at the start.
            if (o.OilSedimentation || (o.OilDispersion && o.DispersionMethod == Delvigne))
                o.DelvigneCoef = F_CDelvigne(o.KinematicViscosity);
            // The order matters: evaporation sees the new water content, and each process works on
            // the mass, volume and thickness its predecessors left.
            if (o.OilEmulsification) EmulsificationProcess(o);
            if (o.OilEvaporation) EvaporationProcess(o, o.FirstInternalStep);
            if (o.OilDispersion) DispersionProcess(o);
            if (o.OilSedimentation) SedimentationProcess(o);
            if (o.OilDissolution) DissolutionProcess(o);
            if (o.OilChemDispersion) ChemDispersionProcess(o);
            if (o.OilMecCleanup) MecCleanupProcess(o);
        } else {
            NoProcesses(o);
        }

        OilDensity(o);
        // Oil denser than water would sink, and the spreading formulas take roots and powers of
        // the density difference, so the run stops here.
        if (o.Density > o.WaterDensity) OilFatal("OilInternalProcesses", "ERR02");
        OilViscosity(o);
        if (o.TimeSerieOn) TimeSerieOutput(o, DataLineIN);
        // The next step is counted from the current time, not from the time at which this one was
        // due.
        o.NextInternalComputeTime = MT::TimePlusSeconds(o.CurrentTime, o.DTOilInternalProcesses);
        VolumeOUT = o.Volume;
        VWaterContent = o.VWaterContent;
    }
    o.FirstInternalStep = false;
    MT::NullTime(o.CurrentTime);
    lock.Release();
    SetStat(STAT, SUCCESS_);
}

// ---------------------------------------------------------------------------
// The oil balance series.

void ReadTimeSerieFile(OilObject& o, int ExtractType, std::optional<std::span<const std::string>> PropertyListIN) {
    auto fail = [](const char* code) { OilFatal("ReadTimeSerieFile", code, ED::KEYWORD); };
    std::string file;
    int found = 0;
    int stat = 0;
    ED::GetData(file, NameLength, o.ObjEnterData, found,
                {.SearchType = ExtractType, .Keyword = "OIL_TIMESERIE", .Client = "ModuleOil"}, &stat);
    if (stat != SUCCESS_) fail("ERR01");
    // The keyword is optional: without it the series stays off and OilInternalProcesses skips the
    // output.
    o.TimeSerieOn = found != 0;
    if (!o.TimeSerieOn) return;
    o.TimeSerieFile = file;

    // The order must match the values array in TimeSerieOutput, since a column is tied to its name
    // by position alone.
    static const std::array<const char*, BalanceColumns> names = {
        "MassOil",     "VolOilBeached", "VolumeBeached", "VolumeOil",      "Volume",        "Area",
        "TeoricalArea", "Thickness",    "MEvaporated",   "VEvaporated",    "FMEvaporated",  "MDispersed",
        "VDispersed",  "FMDispersed",   "MSedimented",   "VSedimented",    "FMSedimented",  "MDissolved",
        "VDissolved",  "FMDissolved",   "MChemDisp",     "VChemDisp",      "FMChemDisp",    "MOilRecovered",
        "VOilRecovered", "FMOilRecovered", "MWaterContent", "VWaterContent", "Density",     "Viscosity"};
    const std::size_t extra = PropertyListIN ? PropertyListIN->size() : 0;
    const std::size_t columns = BalanceColumns + extra;
    AllocateOrStop(o.TimeSerieNames, columns, std::string(),
                   AllocationStop::Report(ED::KEYWORD, detail::OilText("ReadTimeSerieFile", "ERR02")));
    for (std::size_t n = 0; n < BalanceColumns; ++n) o.TimeSerieNames[n] = CutPad(names[n], NameLength);
    for (std::size_t n = 0; n < extra; ++n)
        o.TimeSerieNames[BalanceColumns + n] = CutPad(TrimLeft((*PropertyListIN)[n]), NameLength);
    // Starting from NullReal marks the caller's extra columns as having no value until a data line
    // fills them.
    AllocateOrStop(o.TimeSerieData, columns, NullReal,
                   AllocationStop::Report(ED::KEYWORD, detail::OilText("ReadTimeSerieFile", "ERR03")));

    std::string dataFile;
    stat = -1;
    ED::GetFileName(o.ObjEnterData, dataFile, ED::LineLength, &stat);
    if (stat != SUCCESS_) fail("ERR04");
    // (The series writes "_" for the blanks inside the names.)
    stat = -1;
    ModuleTimeSerie::StartTimeSerie(o.ObjTimeSerie, o.ObjTime, Trim(dataFile), o.TimeSerieNames, "sro", std::nullopt,
                                    o.TimeSerieFile, &stat);
    if (stat != SUCCESS_) fail("ERR05");
}

void TimeSerieOutput(OilObject& o, std::optional<std::span<const float>> DataLineIN) {
    // Kept in the order of the names in ReadTimeSerieFile. The thickness is written in
    // millimetres, hence the factor 1000.
    const float values[BalanceColumns] = {
        o.MassOil,        o.VolOilBeached,  o.VolumeBeached,  o.VolumeOil,      o.Volume,
        o.Area,           o.TeoricalArea,   o.OilThickness * 1000.0f, o.MEvaporated, o.VEvaporated,
        o.FMEvaporated,   o.MDispersed,     o.VDispersed,     o.FMDispersed,    o.MSedimented,
        o.VSedimented,    o.FMSedimented,   o.MDissolved,     o.VDissolved,     o.FMDissolved,
        o.MChemDisp,      o.VChemDisp,      o.FMChemDisp,     o.MOilRecovered,  o.VOilRecovered,
        o.FMOilRecovered, o.MWaterContent,  o.VWaterContent,  o.Density,        o.Viscosity};
    std::copy(std::begin(values), std::end(values), o.TimeSerieData.begin());
    if (DataLineIN) {
        // No more values are copied than there are extra columns. If the line is shorter, the
        // remaining columns keep what they held before.
        const std::size_t n = std::min(DataLineIN->size(), o.TimeSerieData.size() - BalanceColumns);
        std::copy_n(DataLineIN->begin(), n, o.TimeSerieData.begin() + BalanceColumns);
    }
    int stat = -1;
    ModuleTimeSerie::WriteTimeSerieLine(o.ObjTimeSerie, o.TimeSerieData, &stat);
    if (stat != SUCCESS_) OilFatal("TimeSerieOutput", "ERR01");
}

}  // namespace ModuleOil
