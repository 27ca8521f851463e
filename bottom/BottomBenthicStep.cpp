// ModuleBottom: the benthic step. The macroalgae kinetics fill, cell by cell,
// the producers' rows of the rate matrix; the step turns them into changes of
// the water properties in the bottom cell, changes of the benthic masses and
// the values of the benthic rates.
#include "bottom/BottomRecord.h"

#include "foundation/EnterDataErrors.h"
#include "foundation/EnterDataReader.h"
#include "foundation/Format.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "geometry/Geometry.h"
#include "geometry/Map.h"
#include "grid/HorizontalGrid.h"
#include "transport/BoxDif.h"

#include <algorithm>
#include <array>
#include <span>
#include <cmath>
#include <string>

namespace ModuleBottom {

using namespace tidra;
namespace ED = ModuleEnterData;
namespace GEO = ModuleGeometry;
namespace HG = ModuleHorizontalGrid;
using ED::FATAL;
using ED::INTERNAL;
using ED::ReportError;

namespace {

// The value that stands for a rate too small to divide by.
constexpr float Tiny = 1.0101011e-16f;

// Turns a status other than SUCCESS_ into a fatal internal error with the caller's text. Code
// after a call relies on this not coming back on failure.
void ReportUnless(int stat, std::string_view text) {
    if (stat != SUCCESS_) ReportError(FATAL, INTERNAL, text);
}

std::string StepText(int number) { return "ModifyBenthicModel - ModuleBottom " + ErrText(number); }

template <class View>
using Lent = LentView<View>;

// Lends a geometry view for one routine; the give-back reports with text.
template <class View>
auto GeometryGiveBack(BottomObject& b, std::string text) {
    // The text is captured by value because the lambda outlives this call, while b is captured by
    // reference and must outlive the lent view. The branch is picked at compile time from the view
    // type; a type not named in it falls to the 3D real8 call, so a new kind of view needs its own
    // branch.
    return [&b, text](View& v) {
        int stat = UNDEFINED_ERR_;
        if constexpr (std::is_same_v<View, GEO::View2DInt>)
            GEO::UngetGeometry2Dinteger(b.ObjGeometry, v, &stat);
        else if constexpr (std::is_same_v<View, GEO::View2DReal4>)
            GEO::UngetGeometry2Dreal4(b.ObjGeometry, v, &stat);
        else if constexpr (std::is_same_v<View, GEO::View3DReal4>)
            GEO::UngetGeometry3Dreal4(b.ObjGeometry, v, &stat);
        else
            GEO::UngetGeometry3Dreal8(b.ObjGeometry, v, &stat);
        ReportUnless(stat, text);
    };
}

// Gives a null header when there is no geometry, rather than taking the address of a member
// through a null handle.
InstanceHeader* GeometryHeader(BottomObject& b) { return b.ObjGeometry ? &b.ObjGeometry->Header : nullptr; }

// Finds the macroalgae property or reports with the caller's text. The dereference at the end
// depends on the fatal report not returning.
BottomProperty& FindMacroAlgae(BottomObject& b, std::string_view text) {
    BottomProperty* p = nullptr;
    int stat = UNDEFINED_ERR_;
    SearchBottomProperty(&b, "macroalgae", p, &stat);
    ReportUnless(stat, text);
    return *p;
}

// Name tests that allocate nothing: trailing blanks do not count.
bool Named(std::string_view name, std::string_view what) {
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    // Only trailing blanks were removed, so "macroalgae  " matches "macroalgae", while a leading
    // blank or another case of letters does not.
    return name == what;
}
bool IsBenthic(const BottomProperty& p) { return Named(p.SinksSources, "BENTHIC"); }

// The row of a benthic property in the rate matrix; 0 for a name without one.
int ProducerRow(const BenthicModelRecord& m, const BottomProperty& p) {
    // Callers skip rows below 1, so a benthic property with another name takes no part in the
    // step.
    if (Named(p.ID.Name, "macroalgae")) return m.MacroAlgaeIndex;
    if (Named(p.ID.Name, "microphytobenthos")) return m.MicrophytobenthosIndex;
    return 0;
}

// The affected water properties in their order, each with its group.
struct Affected {
    // Borrowed from the bottom object, which keeps the ownership.
    BenthicAffectedProperty* Record;
    bool On;
    // Null when the caller does not pass this property; the step then neither binds nor changes
    // it.
    const BenthicWaterProperty* Given;
    int Column;  // in the rate matrix
};

}  // namespace

// ---------------------------------------------------------------------------
// Macroalgae kinetics.

void CalcMacroAlgaeLight(BottomObject& b, const tidra::Array3DView<const int>& OpenPoints,
                         const GEO::View2DInt& KFloor) {
    // For each column this finds the layer that holds the top of the canopy, the light that
    // reaches that height, and the extinction inside the canopy. CalcMacroAlgae reads the last
    // two, so this must run first in every computed step.
    BenthicModelRecord& m = b.BenthicModel;
    Lent<GEO::View3DReal4> thickness(GeometryHeader(b),
                                     GeometryGiveBack<GEO::View3DReal4>(b, "CalcMacroAlgaeLight - ModuleBottom ERR09"));
    Lent<GEO::View2DReal4> column(GeometryHeader(b),
                                  GeometryGiveBack<GEO::View2DReal4>(b, "CalcMacroAlgaeLight - ModuleBottom ERR08"));
    thickness.Take([&](GEO::View3DReal4& v) {
        int stat = UNDEFINED_ERR_;
        GEO::GetGeometryDistances(b.ObjGeometry, nullptr, nullptr, &v, nullptr, nullptr, nullptr, nullptr, &stat);
        ReportUnless(stat, "CalcMacroAlgaeLight - ModuleBottom ERR02");
    });
    column.Take([&](GEO::View2DReal4& v) {
        int stat = UNDEFINED_ERR_;
        GEO::GetGeometryWaterColumn(b.ObjGeometry, &v, nullptr, nullptr, &b.ActualTime, &stat);
        ReportUnless(stat, "CalcMacroAlgaeLight - ModuleBottom ERR03");
    });
    const Array2D<float>& mass = FindMacroAlgae(b, "CalcMacroAlgaeLight - ModuleBottom ERR04").Mass.Field;
    const GEO::View3DReal4& D = *thickness;
    const GEO::View2DReal4& H = *column;
    const Size3D& w = b.WorkSize;
    for (int j = w.JLB; j <= w.JUB; ++j) {
        for (int i = w.ILB; i <= w.IUB; ++i) {
            // z is the height of the canopy top above the bottom of the current layer. With a
            // canopy of 0.2 over layers of 0.15 and 0.3, z is 0.2 in the floor layer, which is
            // above its top, then 0.05 in the next. The search ends there, and light is attenuated
            // over the remaining 0.3 - 0.05 = 0.25.
            float z = 0.0f;
            for (int k = w.KLB; k <= w.KUB; ++k) {
                if (OpenPoints(i, j, k) != 1) continue;
                // The canopy cannot stand higher than the water, so in shallow water it fills the
                // whole column.
                const float Hc = std::min(H(i, j), m.MAHEIGHT);
                z = k == KFloor(i, j) ? Hc : z - D(i, j, k - 1);
                // Stops when the floor cell is open but has no depth, or when the first open layer
                // lies above the floor, because z then starts from 0 and becomes negative.
                if (z <= 0.0f) Stop("CalcMacroAlgaeLight - ModuleBottom - ERR05.");
                // At the surface a canopy as high as the water column is found
                // despite the rounding of the layer thicknesses.
                const float top = k == w.KUB ? D(i, j, k) + 1.0e-5f * H(i, j) : D(i, j, k);
                if (z <= top) {
                    m.MacroAlgaeLayer(i, j) = k;
                    // The radiation is given at the top of the layer, so it is reduced only over
                    // the distance from there down to the canopy top.
                    m.MacroAlgaeLight(i, j) =
                        b.BenthicModel.LayerTopRadiation(i, j, k) *
                        std::exp(-m.ExtinctionCoefficient(i, j, k) * (D(i, j, k) - z));
                    break;
                }
                if (k == w.KUB && m.MacroAlgaeLayer(i, j) != k) Stop("CalcMacroAlgaeLight - ModuleBottom - ERR06.");
            }
            const float h = H(i, j);
            // An open floor cell without depth has already stopped above, so this covers columns
            // with no open cell and avoids the divisions by h below.
            if (h == 0.0f) {
                m.MacroAlgaeExtinction(i, j) = 0.0f;
                continue;
            }
            // In water shallower than the canopy the same mass is pressed into less height. With
            // MAHEIGHT 0.2 and MAABSAREA 54.1, a depth of 2 gives 54.1 * mass / 0.2 = 270.5 *
            // mass, while a depth of 0.1 gives r = 2 and 54.1 * mass * 2 / 0.1 = 1082 * mass.
            const float r = std::max(m.MAHEIGHT / h, 1.0f);
            m.MacroAlgaeExtinction(i, j) = m.MAABSAREA * mass(i, j) * r / std::min(m.MAHEIGHT, h);
        }
    }
    column.GiveBack();
    thickness.GiveBack();
}

// Product of a rising and a falling logistic curve. The slopes are solved so that the rising curve
// equals MACONST1 at MATMIN and MACONST2 at MATOPTMIN, and the falling one MACONST3 at MATOPTMAX
// and MACONST4 at MATMAX. With the defaults the factor at 5 degrees is about 0.3. The four
// constants must lie strictly between 0 and 1, and the minimum and maximum temperatures must
// differ from their optimum limits.
float MacroAlgaeTemperatureFactor(const BenthicModelRecord& m, float T) {
    const float g1 = std::log(m.MACONST2 * (1.0f - m.MACONST1) / (m.MACONST1 * (1.0f - m.MACONST2))) /
                     (m.MATOPTMIN - m.MATMIN);
    const float g2 = std::log(m.MACONST3 * (1.0f - m.MACONST4) / (m.MACONST4 * (1.0f - m.MACONST3))) /
                     (m.MATMAX - m.MATOPTMAX);
    const float e1 = std::exp(g1 * (T - m.MATMIN));
    const float e2 = std::exp(g2 * (m.MATMAX - T));
    return (m.MACONST1 * e1 / (1.0f + m.MACONST1 * (e1 - 1.0f))) *
           (m.MACONST4 * e2 / (1.0f + m.MACONST4 * (e2 - 1.0f)));
}

// Fills the macroalgae row of the rate matrix for one bottom cell. The diagonal is the factor by
// which the mass is multiplied over the step; the other columns are changes of concentration per
// unit of mass. The caller multiplies the row by the mass.
void CalcMacroAlgae(BottomObject& b, const BenthicCellViews& views, int i, int j, int k) {
    BenthicModelRecord& m = b.BenthicModel;
    // The matrix is shared by all cells, so nothing of the previous cell may remain; columns that
    // are not written below then count as no change.
    m.RateMatrix.Fill(0.0f);
    // The early return for eroded cells leaves these as NullReal, so no factor of the previous
    // cell is reported for this one.
    m.TemperatureLimitation = m.NutrientLimitation = m.LightLimitation = m.GrossProduction = NullReal;
    // The rates are per day while DT is in seconds: a DT of 3600 gives t = 0.0417.
    const float t = m.DT / 24.0f / 60.0f / 60.0f;
    const float A = views.CellWidthX(i, j) * views.CellWidthY(i, j);
    const float V = static_cast<float>(views.Volume(i, j, k));
    const float mass = views.MacroAlgae->Mass.Field(i, j);
    const int MA = m.MacroAlgaeIndex;
    // Turns a daily rate per unit of benthic mass into a change of concentration over the step:
    // the mass on the area A is spread through the volume V of the bottom cell.
    const float F = t * m.MassToConcentration * A / V;
    // Above the critical shear stress the whole stand is torn off: the tiny diagonal makes the
    // mass change practically -mass, and its nitrogen and phosphorus go to the particulate organic
    // pools. F is not used because the loss is complete within the step and not a daily rate.
    if (b.ShearStress(i, j) > m.MAEROCRITSS) {
        m.RateMatrix(MA, MA) = Tiny;
        if (m.Nitrogen) m.RateMatrix(MA, m.PONIndex) = m.MassToConcentration * m.MARATIONC * A / V;
        if (m.Phosphor) m.RateMatrix(MA, m.POPIndex) = m.MassToConcentration * m.MARATIOPC * A / V;
        return;
    }
    const float T = m.Temperature(i, j, k);
    // Read even when the oxygen switch is off, since growth and respiration depend on it; the step
    // binds this concentration in every call.
    const float O2 = b.OxygenProp->Concentration(i, j, k);
    // The concentrations of a group that is off are not touched. The zeros only stand in for them,
    // because each later use is guarded by the same switch.
    const float NH4 = m.Nitrogen ? b.AmmoniaProp->Concentration(i, j, k) : 0.0f;
    const float NO3 = m.Nitrogen ? b.NitrateProp->Concentration(i, j, k) : 0.0f;
    const float IP = m.Phosphor ? b.IPProp->Concentration(i, j, k) : 0.0f;

    m.TemperatureLimitation = MacroAlgaeTemperatureFactor(m, T);
    // Saturation curve: with MANSATCONS 0.065, nitrogen of 0.065 gives 0.5 and no nitrogen gives
    // 0. A nutrient that is off gives 1 and so never limits.
    const float fN = m.Nitrogen ? (NH4 + NO3) / (m.MANSATCONS + NH4 + NO3) : 1.0f;
    const float fP = m.Phosphor && !m.Bacteria ? IP / (m.MAPSATCONS + IP) : 1.0f;
    // The scarcer nutrient alone sets the limit; the two factors are not multiplied.
    m.NutrientLimitation = std::min(fN, fP);

    // Total absorption through the canopy, with the same height that CalcMacroAlgaeLight used for
    // the extinction. The height cancels out, so in deep water a is simply MAABSAREA * mass.
    const float a = std::min(views.WaterColumn(i, j), m.MAHEIGHT) * m.MacroAlgaeExtinction(i, j);
    // Light at the canopy top relative to MAPHOTOIN. The factor below is e * x * exp(-x) averaged
    // over the canopy while x falls from r to r * exp(-a). Without absorption it peaks at 1 for r
    // = 1; with a = 1 and r = 1 it is about 0.88.
    const float r = m.MacroAlgaeLight(i, j) / m.MAPHOTOIN;
    // Without mass the factor is its limit as the absorption goes to 0.
    float light = a == 0.0f ? 2.7182817f * r * std::exp(-r)
                            : (2.7182817f / a) * (std::exp(-r * std::exp(-a)) - std::exp(-r));
    // For a very small absorption the two exponentials nearly cancel, and rounding can leave a
    // small negative difference. It is reported and taken as 0 so that growth does not turn
    // negative and stop the run below.
    if (light < 0.0f) {
        WriteLine("MacroAlgae Light Limitation Factor negative", light);
        WriteLine("Set to zero");
        WriteLine("CalcMacroAlgae - ModuleBottom - ERR24.");
        ModuleEnterData::ReportError(ModuleEnterData::WARNING, ModuleEnterData::INTERNAL,
                                     "The light limitation factor of the macroalgae came out negative, " +
                                         ShortestReal4(light) + ", at cell " + std::to_string(i) + " " +
                                         std::to_string(j) + " " + std::to_string(k) + ": it is taken as 0");
        light = 0.0f;
    }
    m.LightLimitation = light;

    // The factors multiply the maximum rate: 0.4 with factors 0.5, 0.5 and 1 gives 0.1 per day.
    float G = m.MAGROWTHMAX * m.TemperatureLimitation * m.NutrientLimitation * m.LightLimitation;
    if (G < 0.0f) {
        WriteLine("MacroAlgae Gross Growth Rate Negative");
        Stop("CalcMacroAlgae - ModuleBottom - ERR05.");
    }
    // Growth also ceases at or below the minimum oxygen. Tiny replaces 0 because the mortality
    // divides by G.
    if (G == 0.0f || O2 <= m.OxygenMinimum) G = Tiny;
    m.GrossProduction = G;

    // Mortality rises with the mass per unit of growth and levels off at MAMORTMAX. With the
    // defaults, mass / G = 0.3 gives half of it, 0.25. When growth has ceased the quotient is huge
    // and mortality is practically at its maximum; without mass it is 0.
    const float Mo = m.MAMORTMAX * (mass / G) / (m.MAMORTCONS + mass / G);
    // Excretion grows as light gets more limiting and vanishes when the light factor is 1.
    const float Ex = m.MAEXCRCONS * G * (1.0f - m.LightLimitation);
    // Endogenous respiration rises exponentially with temperature, about doubling every 10
    // degrees: 0.41 becomes about 0.82 at 10. Without enough oxygen it is practically switched
    // off.
    const float Re = O2 > m.OxygenMinimum ? m.MAENDRESP * std::exp(0.069f * T) : Tiny;
    const float Rs = m.MAPHOTORESP * G + Re;
    // A net loss of 0.24 per day with a DT of 3600 gives 1 - 0.01 = 0.99, and the caller turns
    // this into a change of -0.01 * mass.
    m.RateMatrix(MA, MA) = 1.0f + t * (G - Rs - Ex - Mo - m.MAGRAZCONS);

    // Share of the nitrogen uptake that is taken as ammonia; nitrate supplies the rest.
    float PN = 0.0f;
    if (m.Nitrogen) {
        const float KN = m.MANSATCONS;
        // Nitrogen set free by excretion, respiration and grazing. With the defaults 0.25 of it
        // goes to ammonia, 0.75 * 0.25 = 0.1875 to the dissolved organic pool and 0.5625 to the
        // particulate one; dead mass goes wholly to the particulate pool. The four columns add up
        // to the negative of the net growth times MARATIONC, so a change to one term needs its
        // counterpart to keep the balance.
        const float Nr = m.MARATIONC * (Ex + Rs + m.MAGRAZCONS);
        // Without ammonia the second quotient could be 0 / 0, so the share stays 0 and all uptake
        // is nitrate. With ammonia but no nitrate the share is 1, and with both equal to KN it is
        // 0.25 + 0.25 = 0.5.
        if (NH4 * NO3 != 0.0f || KN * NH4 != 0.0f)
            PN = NH4 * NO3 / ((KN + NH4) * (KN + NO3)) + KN * NH4 / ((NH4 + NO3) * (KN + NO3));
        m.RateMatrix(MA, m.AmmoniaIndex) = F * (m.MAINEXCR * Nr - PN * m.MARATIONC * G);
        m.RateMatrix(MA, m.NitrateIndex) = -F * (1.0f - PN) * m.MARATIONC * G;
        m.RateMatrix(MA, m.DONnrIndex) = F * (1.0f - m.MAINEXCR) * m.MADORGEXCR * Nr;
        m.RateMatrix(MA, m.PONIndex) =
            F * (Mo * m.MARATIONC + (1.0f - m.MADORGEXCR) * (1.0f - m.MAINEXCR) * Nr);
    }
    if (m.Phosphor) {
        // Same split as for nitrogen, but with a single dissolved inorganic source, so no
        // preference is needed.
        const float Pr = m.MARATIOPC * (Ex + Rs + m.MAGRAZCONS);
        m.RateMatrix(MA, m.IPIndex) = F * (m.MAINEXCR * Pr - m.MARATIOPC * G);
        m.RateMatrix(MA, m.DOPnrIndex) = F * (1.0f - m.MAINEXCR) * m.MADORGEXCR * Pr;
        m.RateMatrix(MA, m.POPIndex) =
            F * (Mo * m.MARATIOPC + (1.0f - m.MADORGEXCR) * (1.0f - m.MAINEXCR) * Pr);
    }
    if (m.Oxygen) {
        // Only the part of growth fed by nitrate adds this oxygen term; uptake of ammonia adds
        // none.
        const float oN = m.Nitrogen ? (1.0f - PN) * G * m.NITONRAT * m.MARATIONC : 0.0f;
        const float oP = m.Phosphor ? G * m.PHOSOPRAT * m.MARATIOPC : 0.0f;
        // Growth adds oxygen and respiration takes it up at the same ratio, so at night, with G at
        // Tiny, the column is negative as long as respiration runs.
        m.RateMatrix(MA, m.OxygenIndex) = F * (G * m.PHOTOSOC - Rs * m.PHOTOSOC + oN + oP);
    }
}

// ---------------------------------------------------------------------------
// The step's helpers.

void ActualizeProp3D(BottomObject& b, const tidra::Array3DView<const int>& WaterPoints,
                     tidra::Array3DView<float> Concentration, const Array3D<float>& Change, float Interval,
                     float DT) {
    // Adds the stored change of the bottom cell to a water property, scaled to that property's own
    // time step. Concentration is a view, so the addition lands in the field it refers to.
    Lent<GEO::View2DInt> floor(GeometryHeader(b),
                               GeometryGiveBack<GEO::View2DInt>(b, "ActualizeProp3D - ModuleBottom ERR02"));
    floor.Take([&](GEO::View2DInt& v) {
        int stat = UNDEFINED_ERR_;
        GEO::GetGeometryKFloor(b.ObjGeometry, &v, nullptr, nullptr, nullptr, &stat);
        ReportUnless(stat, "ActualizeProp3D - ModuleBottom ERR01");
    });
    const Size3D& w = b.WorkSize;
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i) {
            // A column without any water point is left before its floor index is used.
            bool water = false;
            for (int k = w.KLB; k <= w.KUB && !water; ++k) water = WaterPoints(i, j, k) == 1;
            if (!water) continue;
            const int kb = (*floor)(i, j);
            // A cell never computed holds no change.
            if (Change(i, j, kb) == NullReal) continue;
            // The change was computed for a whole DT. With DT 3600 and an interval of 600, a
            // change of 0.06 adds 0.01 on each call.
            Concentration(i, j, kb) += Change(i, j, kb) * Interval / DT;
        }
    floor.GiveBack();
}

// Writes one requested rate for one cell: either a limitation factor or production value named by
// the second property, or the matrix element of the two properties. It must run straight after the
// kinetics of the same cell, because the matrix and the factors hold one cell at a time.
void BenthicRateFlux(BottomObject& b, BenthicRate& rate, int i, int j) {
    const BenthicModelRecord& m = b.BenthicModel;
    const bool algae = Named(rate.FirstProp.Name, "macroalgae");
    const bool micro = Named(rate.FirstProp.Name, "microphytobenthos");
    const std::pair<std::string_view, float> values[] = {{"grossprod", m.GrossProduction},
                                                          {"nutrientlim", m.NutrientLimitation},
                                                          {"lightlim", m.LightLimitation},
                                                          {"temperaturelim", m.TemperatureLimitation}};
    int number = 0;
    for (const auto& [name, value] : values) {
        // Counts the names tried, so the error text tells which of the four quantities was asked
        // for with a first property that has none.
        ++number;
        if (!Named(rate.SecondProp.Name, name)) continue;
        if (algae)
            rate.Field(i, j) = value;
        else if (micro)
            rate.Field(i, j) = NullReal;
        else
            Stop("Error - BenthicRateFlux - Bottom - " + ErrText(number));
        return;
    }
    // Not one of the four names, so both properties are taken as variables of the model: the first
    // picks the row and the second the column.
    const int a = BenthicIndexNumber(m, rate.FirstProp.Name);
    const int c = BenthicIndexNumber(m, rate.SecondProp.Name);
    rate.Field(i, j) = m.RateMatrix(a, c);
}

// ---------------------------------------------------------------------------
// The step.

void ModifyBenthicModel(BottomHandle ObjBottom, float DT, const ModuleTime::DateTime& NextCompute,
                        const View3D& Radiation, const View3D& Extinction, const View3D& Temperature,
                        tidra::Array3DView<float> Oxygen, float OxygenMinimum, float OxygenDTInterval,
                        const ModuleTime::DateTime& OxygenNextCompute, const BenthicWaterProperty* Nitrate,
                        const BenthicWaterProperty* Ammonia, const BenthicWaterProperty* DONnr,
                        const BenthicWaterProperty* PON, const BenthicWaterProperty* IP,
                        const BenthicWaterProperty* DOPnr, const BenthicWaterProperty* POP, int* STAT) {
    // The step computes changes when the model is due, applies them to the water properties and
    // the masses that are due on their own clocks, and finally scales the rates. A refused entry
    // returns before anything is locked or changed.
    if (!Enter(Gate::Modify, ObjBottom ? &ObjBottom->Header : nullptr, STAT)) return;
    BottomObject& b = *ObjBottom;
    BenthicModelRecord& m = b.BenthicModel;
    // Held for the whole update and released explicitly before success is set.
    ScopedWriteLock lock(&b.Header, BottomLocks());
    int stat = UNDEFINED_ERR_;
    // The due checks below compare against this time, so it has to be refreshed first.
    ModuleTime::GetComputeCurrentTime(b.ObjTime, b.ActualTime, &stat);
    ReportUnless(stat, StepText(1));
    m.DT = DT;

    InstanceHeader* mapHeader = b.ObjMap ? &b.ObjMap->Header : nullptr;
    // Both map views go back through the same call, so only the error text differs; it is captured
    // by value because the lender uses it after this call.
    auto mapGiveBack = [&b](std::string text) {
        return [&b, text](ModuleMap::MapView& v) {
            int s = UNDEFINED_ERR_;
            ModuleMap::UngetMap3D(b.ObjMap, v, &s);
            ReportUnless(s, text);
        };
    };
    // The four views are needed both in the computed part and when the changes are applied, so
    // they are held until the end of the step.
    Lent<ModuleMap::MapView> open(mapHeader, mapGiveBack(StepText(9)));
    Lent<ModuleMap::MapView> water(mapHeader, mapGiveBack(StepText(10)));
    Lent<GEO::View2DInt> floor(GeometryHeader(b), GeometryGiveBack<GEO::View2DInt>(b, StepText(11)));
    Lent<GEO::View3DReal8> volume(GeometryHeader(b), GeometryGiveBack<GEO::View3DReal8>(b, StepText(12)));
    open.Take([&](ModuleMap::MapView& v) {
        int s = UNDEFINED_ERR_;
        ModuleMap::GetOpenPoints3D(b.ObjMap, v, &s);
        ReportUnless(s, StepText(2));
    });
    water.Take([&](ModuleMap::MapView& v) {
        int s = UNDEFINED_ERR_;
        ModuleMap::GetWaterPoints3D(b.ObjMap, v, &s);
        ReportUnless(s, StepText(3));
    });
    floor.Take([&](GEO::View2DInt& v) {
        int s = UNDEFINED_ERR_;
        GEO::GetGeometryKFloor(b.ObjGeometry, &v, nullptr, nullptr, nullptr, &s);
        ReportUnless(s, StepText(4));
    });
    volume.Take([&](GEO::View3DReal8& v) {
        int s = UNDEFINED_ERR_;
        GEO::GetGeometryVolumes(b.ObjGeometry, &v, nullptr, nullptr, nullptr, nullptr, &s);
        ReportUnless(s, StepText(5));
    });
    const auto& OpenPoints = *open;
    const auto& WaterPoints = *water;
    const GEO::View2DInt& KFloor = *floor;

    // The caller's fields, bound for this call only.
    m.LayerTopRadiation = Radiation;
    // The views refer to fields of the caller, so they must not survive this call; the scope exit
    // below clears them.
    m.ExtinctionCoefficient = Extinction;
    m.Temperature = Temperature;
    m.OxygenMinimum = OxygenMinimum;
    // Oxygen arrives as separate arguments and is packed like the other properties so that the
    // loops can treat it the same way.
    const BenthicWaterProperty oxygen{Oxygen, OxygenDTInterval, OxygenNextCompute};
    const Affected affected[] = {
        {b.AmmoniaProp.get(), m.Nitrogen, Ammonia, m.AmmoniaIndex},
        {b.NitrateProp.get(), m.Nitrogen, Nitrate, m.NitrateIndex},
        {b.DONnrProp.get(), m.Nitrogen, DONnr, m.DONnrIndex},
        {b.PONProp.get(), m.Nitrogen, PON, m.PONIndex},
        {b.IPProp.get(), m.Phosphor, IP, m.IPIndex},
        {b.DOPnrProp.get(), m.Phosphor, DOPnr, m.DOPnrIndex},
        {b.POPProp.get(), m.Phosphor, POP, m.POPIndex},
        {b.OxygenProp.get(), m.Oxygen, &oxygen, m.OxygenIndex},
    };
    // Binds every property given, even if its group is off, because the kinetics read oxygen
    // regardless of its switch. With nitrogen on, ammonia and nitrate must be given, and with
    // phosphorus on, inorganic phosphorus, as CalcMacroAlgae reads them directly.
    for (const Affected& q : affected)
        if (q.Given) q.Record->Concentration = q.Given->Concentration;
    // Runs however the scope is left, so no record keeps a view of the caller's memory after the
    // call.
    ScopeExit unbind([&] {
        m.LayerTopRadiation = {};
        m.ExtinctionCoefficient = {};
        m.Temperature = {};
        for (const Affected& q : affected) q.Record->Concentration = {};
    });
    // Only the switched-on groups are changed by the step.
    std::array<const Affected*, 8> changedStore{};
    // Collects the changed properties in a fixed array, which avoids an allocation on each step.
    // Its size is the number of entries in the list above, so the two must grow together.
    std::size_t changedCount = 0;
    for (const Affected& q : affected)
        if (q.On && q.Given) changedStore[changedCount++] = &q;
    const std::span<const Affected* const> changed(changedStore.data(), changedCount);

    const Size3D& w = b.WorkSize;
    // Between two computations the stored changes are kept and applied again, each time for the
    // fraction of DT that a property's interval covers.
    const bool compute = b.ActualTime >= NextCompute;
    if (compute) {
        // Cells that are skipped below then report 0 and not a value from the previous
        // computation.
        for (BenthicRate* r = b.FirstBenthicRate; r; r = r->Next)
            for (int j = w.JLB; j <= w.JUB; ++j)
                for (int i = w.ILB; i <= w.IUB; ++i) r->Field(i, j) = 0.0f;
        // Done for the whole grid before the cell loop, which reads the light and extinction it
        // stores.
        CalcMacroAlgaeLight(b, OpenPoints, KFloor);
        BenthicCellViews cell;
        cell.Volume = *volume;
        // Looked up once here and passed along, so the search by name is not repeated for every
        // cell.
        cell.MacroAlgae = &FindMacroAlgae(b, "CalcMacroAlgae - ModuleBottom ERR04");
        Lent<HG::View2D> widthX(&b.ObjHorizontalGrid->Header, [&b](HG::View2D& v) {
            int s = UNDEFINED_ERR_;
            HG::UngetHorizontalGrid(b.ObjHorizontalGrid, v, &s);
            ReportUnless(s, "CalcMacroAlgae - ModuleBottom ERR06");
        });
        Lent<HG::View2D> widthY(&b.ObjHorizontalGrid->Header, [&b](HG::View2D& v) {
            int s = UNDEFINED_ERR_;
            HG::UngetHorizontalGrid(b.ObjHorizontalGrid, v, &s);
            ReportUnless(s, "CalcMacroAlgae - ModuleBottom ERR07");
        });
        Lent<GEO::View2DReal4> column(GeometryHeader(b),
                                      GeometryGiveBack<GEO::View2DReal4>(b, "CalcMacroAlgae - ModuleBottom ERR09"));
        // The wanted width is chosen only by the position of &v in the argument list. The next
        // call puts it in another slot to get the width in the other direction.
        widthX.Take([&](HG::View2D& v) {
            int s = UNDEFINED_ERR_;
            HG::GetHorizontalGrid(b.ObjHorizontalGrid, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &v, nullptr, nullptr,
                                  nullptr, &s);
            ReportUnless(s, "CalcMacroAlgae - ModuleBottom ERR01");
        });
        widthY.Take([&](HG::View2D& v) {
            int s = UNDEFINED_ERR_;
            HG::GetHorizontalGrid(b.ObjHorizontalGrid, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, &v, &s);
            ReportUnless(s, "CalcMacroAlgae - ModuleBottom ERR01");
        });
        column.Take([&](GEO::View2DReal4& v) {
            int s = UNDEFINED_ERR_;
            GEO::GetGeometryWaterColumn(b.ObjGeometry, &v, nullptr, nullptr, &b.ActualTime, &s);
            ReportUnless(s, "CalcMacroAlgae - ModuleBottom ERR03");
        });
        cell.CellWidthX = *widthX;
        cell.CellWidthY = *widthY;
        cell.WaterColumn = *column;

        for (int j = w.JLB; j <= w.JUB; ++j) {
            for (int i = w.ILB; i <= w.IUB; ++i) {
                // The floor index is used only for columns with an open cell, and the bottom cell
                // itself must be open too, since the kinetics act only there.
                bool anyOpen = false;
                for (int k = w.KLB; k <= w.KUB && !anyOpen; ++k) anyOpen = OpenPoints(i, j, k) == 1;
                if (!anyOpen) continue;
                const int kb = KFloor(i, j);
                if (OpenPoints(i, j, kb) != 1) continue;
                if (m.MacroAlgaeProperty)
                    CalcMacroAlgae(b, cell, i, j, kb);
                else
                    m.RateMatrix.Fill(0.0f);
                // Microphytobenthos has no kinetics: its mass and the water stay.
                if (m.MicrophytobenthosProperty) m.RateMatrix(m.MicrophytobenthosIndex, m.MicrophytobenthosIndex) = 1.0f;
                // Each sum starts at the present concentration and collects the contribution of
                // one producer after another, so the changes of several producers add up.
                std::array<float, 8> sum{};
                for (std::size_t n = 0; n < changed.size(); ++n) sum[n] = changed[n]->Record->Concentration(i, j, kb);
                for (BottomProperty* p = b.FirstProperty; p; p = p->Next) {
                    if (!IsBenthic(*p)) continue;
                    const int row = ProducerRow(m, *p);
                    // Properties without a row have no place in the matrix; using 0 as an index
                    // would fall outside its numbering, which starts at 1.
                    if (row < 1) continue;
                    const float mass = p->Mass.Field(i, j);
                    for (std::size_t n = 0; n < changed.size(); ++n) {
                        BenthicAffectedProperty& q = *changed[n]->Record;
                        sum[n] += mass * m.RateMatrix(row, changed[n]->Column);
                        // Overwritten for each producer, so after the last one it holds the total
                        // change. A concentration of 0.1, a mass of 0.5 and a rate of 0.02 give a
                        // sum of 0.11 and a change of 0.01. The concentration itself stays
                        // untouched here.
                        q.Field(i, j, kb) = sum[n] - q.Concentration(i, j, kb);
                    }
                    // The diagonal is a factor on the mass, so the change is what exceeds the old
                    // mass: 0.5 with a factor of 0.99 gives -0.005.
                    p->BenthicFlux(i, j) = mass * m.RateMatrix(row, row) - mass;
                }
                // Taken inside the cell loop because the next cell clears the matrix.
                for (BenthicRate* r = b.FirstBenthicRate; r; r = r->Next)
                    if (WaterPoints(i, j, kb) == 1) BenthicRateFlux(b, *r, i, j);
            }
        }
        column.GiveBack();
        widthY.GiveBack();
        widthX.GiveBack();
    }

    // Each water property follows its own clock, so a change computed once can be applied in
    // several parts, or some properties can be updated while others wait.
    for (const Affected* q : changed)
        if (b.ActualTime >= q->Given->NextCompute)
            ActualizeProp3D(b, WaterPoints, q->Record->Concentration, q->Record->Field, q->Given->DTInterval, DT);

    // The water columns and their bottom layer.
    auto forBottomCells = [&](auto&& f) {
        // Calls f for the bottom cell of each column, if that cell is a water point. The masses
        // and the rates share this walk so that both cover the same cells.
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i) {
                bool any = false;
                for (int k = w.KLB; k <= w.KUB && !any; ++k) any = WaterPoints(i, j, k) == 1;
                if (!any) continue;
                const int kb = KFloor(i, j);
                if (WaterPoints(i, j, kb) == 1) f(i, j, kb);
            }
    };
    for (BottomProperty* p = b.FirstProperty; p; p = p->Next) {
        // LastCompute holds the time at which the mass is next due; a property whose time lies
        // ahead is left alone.
        if (!IsBenthic(*p) || ProducerRow(m, *p) < 1 || p->LastCompute > b.ActualTime) continue;
        forBottomCells([&](int i, int j, int) {
            // A cell never computed holds no change.
            if (p->BenthicFlux(i, j) == NullReal) return;
            float& mass = p->Mass.Field(i, j);
            // Scaled like the water properties, from the change over DT to the property's own
            // interval. The lower limit is applied afterwards, so a stand that was torn off keeps
            // MassMin and can grow again.
            mass += p->BenthicFlux(i, j) * p->DTInterval / DT;
            if (mass < p->MassMin) mass = p->MassMin;
        });
        // Moves on by one interval and not to the present time, which keeps the steps of the
        // property evenly spaced.
        p->LastCompute = ModuleTime::TimePlusSeconds(p->LastCompute, p->DTInterval);
    }

    // Only after a computation, when the rate fields hold fresh values; scaling them in other
    // calls would multiply them again. The masses used here are those after the update above.
    if (compute) {
        for (BenthicRate* r = b.FirstBenthicRate; r; r = r->Next) {
            BottomProperty* p = nullptr;
            int s = UNDEFINED_ERR_;
            SearchBottomProperty(&b, r->FirstProp.Name, p, &s);
            ReportUnless(s, StepText(7));
            // A first property without a mass field, such as a water property, leaves its rate
            // unscaled.
            if (p->Mass.Field.Allocated()) {
                const GEO::View3DReal8& V = *volume;
                forBottomCells([&](int i, int j, int kb) {
                    // Turns the rate per unit of mass into an amount per second for the cell:
                    // times mass and volume, divided by DT.
                    r->Field(i, j) = r->Field(i, j) * p->Mass.Field(i, j) * static_cast<float>(V(i, j, kb)) / DT;
                });
            }
            // The box totals are optional; the scaled rate field is complete without them.
            if (!b.ObjBoxDifBenthic) continue;
            s = UNDEFINED_ERR_;
            ModuleBoxDif::BoxDifWqRate2D(b.ObjBoxDifBenthic, "Bottom_" + Trim(r->ID.Name), r->Field, &s);
            ReportUnless(s, StepText(8));
        }
    }

    // The views go back in the reverse order of their taking and before the lock is released.
    // Success is set last, once each give-back has passed its check.
    volume.GiveBack();
    floor.GiveBack();
    water.GiveBack();
    open.GiveBack();
    lock.Release();
    SetStat(STAT, SUCCESS_);
}

}  // namespace ModuleBottom
