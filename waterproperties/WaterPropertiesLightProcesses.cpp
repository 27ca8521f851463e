// ModuleWaterProperties: the light in the water columns (the short-wave
// extinction coefficient and the short- and long-wave profiles from the
// surface radiation) and the heat budget of the temperature property from
// the absorbed radiation and the surface fluxes.
#include "waterproperties/WaterPropertiesProcesses.h"
#include "waterproperties/WaterPropertiesProcessesSupport.h"

#include "geometry/Geometry.h"
#include "surface/Surface.h"
#include "time/TimeSerie.h"
#include "platform/FileUnits.h"
#include "platform/ReadContext.h"
#include "foundation/Text.h"

#include <cmath>
#include <filesystem>
#include <optional>

namespace ModuleWaterProperties {

using namespace tidra;
using namespace processes;

namespace {

namespace GE = ModuleGeometry;
namespace SU = ModuleSurface;

constexpr int TemperatureID = 1;
constexpr int PhytoplanktonID = 3;
// Lower bound for both bands in the layers under the top one. ModifyTopRadiation applies it
// neither to the value at the surface nor to the zero that it stores below the bottom layer.
constexpr float RadiationFloor = 0.001f;
// The surface module's answer for a property it does not provide.
constexpr int NoSuchSurfaceProperty = 18;

// The value of a column of the extinction series at the instant of the step.
float SerieValue(const WaterPropertiesInstance& me, int column, const std::string& failure) {
    // The series gives the two rows around the instant of the step. When it reports a cycle, the
    // first value is taken as it stands; otherwise the two are weighted by time in
    // InterpolateValueInTime.
    DateTime time1, time2;
    float value1 = 0.0f;
    float value2 = 0.0f;
    bool cycle = false;
    int stat = -1;
    ModuleTimeSerie::GetTimeSerieValue(me.ExtinctionTimeSerie, me.ActualTime, column, time1, value1, time2, value2,
                                       cycle, &stat);
    if (stat != SUCCESS_) Stop(failure);
    return cycle ? value1 : InterpolateValueInTime(me.ActualTime, time1, value1, time2, value2);
}

// It does not return, so the default branches of the switches that call it need neither a break
// nor a fallback coefficient.
[[noreturn]] void UnknownExtinction(std::string_view stop) {
    WriteEmptyLine();
    WriteLine("This type of extinction coefficient is not known.");
    Stop(stop);
}

// The coefficient of the phytoplankton: chlorophyll as one sixtieth of the
// carbon, in mg/m3.
float PhytoplanktonExtinction(float phytoplankton) {
    // A phytoplankton value of 0.6 gives chl = 0.6 / 60 * 1000 = 10, and the coefficient becomes
    // 0.04 + 0.088 + 0.54 * 4.64, about 2.63. With no phytoplankton the constant 0.04 remains.
    const float chl = phytoplankton * 0.016666668f * 1000.0f;
    return 0.04f + 0.0088f * chl + 0.54f * std::pow(chl, 0.6666667f);
}

// A 3-D real view of the geometry, given back with the stop text on refusal.
LentView<GE::View3DReal4> GeometryReal4(WaterPropertiesInstance& me, std::string giveText) {
    // The stop text is captured by value because the release runs after this function has
    // returned. The instance is captured by reference and so must outlive the lent view.
    return LentView<GE::View3DReal4>(HeaderOf(me.ObjGeometry), [&me, giveText](GE::View3DReal4& view) {
        int stat = -1;
        GE::UngetGeometry3Dreal4(me.ObjGeometry, view, &stat);
        if (stat != SUCCESS_) Stop(giveText);
    });
}

// The layer thicknesses, lent; a failure to lend stops with takeText.
void TakeThickness(WaterPropertiesInstance& me, LentView<GE::View3DReal4>& dz, const std::string& takeText) {
    dz.Take([&](GE::View3DReal4& view) {
        int stat = -1;
        GE::GetGeometryDistances(me.ObjGeometry, nullptr, nullptr, &view, nullptr, nullptr, nullptr, nullptr, &stat);
        if (stat != SUCCESS_) Stop(takeText);
    });
}

// The surface data file as a stop names it: its full path.
std::string SurfaceFileOf(WaterPropertiesInstance& me, int id) {
    std::string file;
    int dimension = 0, stat = -1;
    SU::GetSurfacePropertyDefined(me.ObjSurface, id, dimension, &file, &stat);
    file = Trim(file);
    std::error_code ec;
    // The path is made absolute and normalised without throwing. If that fails, or the name is
    // empty, the trimmed name itself is returned, so the stop still has a text to show.
    const std::filesystem::path full = std::filesystem::absolute(platform::NativePath(file), ec).lexically_normal();
    return ec || file.empty() ? file : full.string();
}

std::string SurfaceBlock(std::string_view name) {
    return "<beginproperty> NAME : " + std::string(name) + ", UNITS, DEFAULTVALUE (or a file of values) <endproperty>";
}

// The heat fluxes that the heat budget takes from the surface.
const std::string HeatFluxes = "NAME : non-solar flux, or the three latent heat, sensible heat and infrared radiation";

// The temperature whose SURFACE_FLUXES takes the heat through the surface; null when none.
const WaterProperty* HeatBudget(const WaterPropertiesInstance& me) {
    // The list is walked to its end or to the first match: a temperature property with
    // SurfaceFluxes off does not count and the search goes on.
    for (const WaterProperty* p = me.FirstProperty; p; p = p->Next)
        if (p->ID.IDNumber == TemperatureID && p->SurfaceFluxes) return p;
    return nullptr;
}

// A field of the surface that a property's option needs is not there: the
// stop names the option (SURFACE_FLUXES of the temperature, else SINKS_SOURCES
// : WQM of the phytoplankton, whose growth takes the light), the surface data
// file and the property blocks it needs.
void NoteSurfaceNeeds(WaterPropertiesInstance& me, int id, bool heat, const std::string& needs) {
    // The temperature has precedence over the phytoplankton. The flag is fixed before the loop
    // because the loop reuses the same pointer, and later texts must still tell which option asked
    // for the field. When neither property needs the surface, nothing is noted and the caller's
    // own stop follows alone.
    const WaterProperty* property = HeatBudget(me);
    const bool fluxes = property != nullptr;
    for (const WaterProperty* p = me.FirstProperty; p && !property; p = p->Next)
        if (p->ID.IDNumber == PhytoplanktonID && Trim(p->SinksSources) == "WQM") property = p;
    if (!property) return;
    const std::string where = "property " + Trim(property->ID.Name);
    const std::string why =
        std::string(fluxes ? (heat ? "the heat budget of the temperature takes the heat through the surface"
                                   : "the heat budget of the temperature takes the light through the surface")
                           : "the phytoplankton grows with the light through the surface") +
        " from the surface data file " + SurfaceFileOf(me, id) + ": " + needs;
    const std::string dataFile = Trim(me.DataFile);
    platform::NoteSubject({.Keyword = fluxes ? "SURFACE_FLUXES" : "SINKS_SOURCES",
                           .File = dataFile,
                           .Value = fluxes ? "1" : "WQM",
                           .Where = where,
                           .Why = why});
}

}  // namespace

// ---------------------------------------------------------------------------
// Light.

float InterpolateValueInTime(const DateTime& Time, const DateTime& Time1, float Value1, const DateTime& Time2,
                             float Value2) {
    // The two distances in time are used crosswise: the farther the instant is from the first row,
    // the more the second value weighs.
    const float after = static_cast<float>(ModuleTime::TimeMinusTime(Time, Time1));
    const float before = static_cast<float>(ModuleTime::TimeMinusTime(Time2, Time));
    // Two rows of one instant: the later holds.
    if (after + before == 0.0f) return Value2;
    // With 10 at 0 s and 20 at 3600 s, the instant 900 s gives (900 * 20 + 2700 * 10) / 3600 =
    // 12.5.
    return (after * Value2 + before * Value1) / (after + before);
}

// Fills ShortWaveExtinction in the water cells of the work domain; other cells keep what they
// held. What is common to the whole field, the phytoplankton property or the series value, is
// looked up once before the loop, and only for the types that use it. An unknown type is noticed
// at the first water cell, so a domain without water passes through without a stop.
void Compute_SWExtCoefField(WaterPropertiesHandle WaterPropertiesID) {
    WaterPropertiesInstance& me = *WaterPropertiesID;
    WaterPointsView water(me, StopText("Compute_SWExtCoefField", "ERR02."), StopText("Compute_SWExtCoefField", "ERR10"));
    const int type = me.SWExtinctionType;
    WaterProperty* phytoplankton = nullptr;
    float serie = 0.0f;
    if (type == 2 || type == 5) {
        int stat = -1;
        Search_Property(WaterPropertiesID, phytoplankton, std::nullopt, PhytoplanktonID, &stat);
        if (stat != SUCCESS_) Stop(StopText("Compute_SWExtCoefField", "ERR03a."));
    } else if (type == 6) {
        serie = SerieValue(me, me.SWExtinctionColumn, StopText("Compute_SWExtCoefField", "ERR03b."));
    }
    Array3D<float>& extinction = me.ShortWaveExtinction;
    ForCells(me.WorkSize, [&](int i, int j, int k) {
        if (water(i, j, k) != 1) return;
        float& coef = extinction(i, j, k);
        switch (type) {
            case 1: coef = me.SWExtinctionCoef; break;
            case 2: coef = PhytoplanktonExtinction(phytoplankton->Concentration(i, j, k)); break;
            // Suspended matter of 100 gives 1.24 + 3.6 = 4.84; with none the coefficient is 1.24.
            case 3: coef = 1.24f + 0.036f * me.SPMField(i, j, k); break;
            case 5:
                // The phytoplankton part is reduced to 70 % before the suspended matter is added.
                // With phytoplankton 0.6 and suspended matter 100 this is 0.7 * 2.63 + 1.8, about
                // 3.64.
                coef = 0.7f * PhytoplanktonExtinction(phytoplankton->Concentration(i, j, k)) +
                       0.018f * me.SPMField(i, j, k);
                break;
            case 6: coef = serie; break;
            default: UnknownExtinction("ModifyTopRadiation; ModuleWaterProperties. ERR05.");
        }
    });
    water.GiveBack();
}

// Splits the solar radiation of the surface into a short-wave and a long-wave share and carries
// both down each water column. ComputeSurfaceHeatFluxes later reads entry k as the radiation
// entering layer k and entry k - 1 as that leaving it, so both methods must keep the same
// indexing.
void ModifyTopRadiation(WaterPropertiesHandle WaterPropertiesID) {
    WaterPropertiesInstance& me = *WaterPropertiesID;
    Watch watch("ModifyTopRadiation");
    int solar = 0;
    SU::GetSurfacePropertiesIDs(nullptr, nullptr, nullptr, nullptr, nullptr, &solar);
    SurfaceField radiation(me, StopText("ModifyTopRadiation", "ERR09"));
    // Only the answer that the property does not exist gets the explanatory note about the data
    // file; other failures go straight to the stop. No surface temperature is passed with this
    // request, unlike those for the heat fluxes.
    if (const int stat = radiation.Ask(solar, nullptr); stat != SUCCESS_) {
        if (stat == NoSuchSurfaceProperty)
            NoteSurfaceNeeds(me, solar, false,
                             "a property block " + SurfaceBlock("solar radiation") + " is needed" +
                                 (HeatBudget(me) ? "; and, for the heat fluxes, " + HeatFluxes : std::string()));
        Stop("ModifyTopRadiation; ModuleWaterProperties. ERR01");
    }
    LentView<GE::View3DReal4> dz = GeometryReal4(me, StopText("ModifyTopRadiation", "ERR07"));
    TakeThickness(me, dz, StopText("ModifyTopRadiation", "ERR02"));
    WaterPointsView water(me, StopText("ModifyTopRadiation", "ERR02."), StopText("ModifyTopRadiation", "ERR10"));
    BottomLayers floor(me, StopText("ModifyTopRadiation", "ERR11"));
    floor.Take(StopText("ModifyTopRadiation", "ERR03."));

    // Must come before the column loop, which reads the extinction field for this step. The call
    // borrows the water points for itself while the view above is still held, and returns its own
    // loan.
    Compute_SWExtCoefField(WaterPropertiesID);

    // The long-wave coefficient, found when a column first needs it.
    std::optional<float> longWave;
    // The result is kept, so a series is read at most once per call. Columns with a single layer
    // never ask for it, which means that an unknown long-wave type stops the run only once some
    // water column has two layers or more.
    const auto longWaveCoef = [&] {
        if (!longWave) {
            switch (me.LWExtinctionType) {
                case 1: longWave = me.LWExtinctionCoef; break;
                case 6:
                    longWave = SerieValue(me, me.LWExtinctionColumn, StopText("ModifyTopRadiation", "ERR04."));
                    break;
                default: UnknownExtinction("ModifyTopRadiation; ModuleWaterProperties. ERR06.");
            }
        }
        return *longWave;
    };
    const Size3D& w = me.WorkSize;
    const int kub = w.KUB;
    Array3D<float>& sw = me.ShortWaveRadiation;
    Array3D<float>& lw = me.LongWaveRadiation;
    const SU::View2D& r = *radiation;
    const GE::View3DReal4& thickness = *dz;
    for (int j = w.JLB; j <= w.JUB; ++j) {
        for (int i = w.ILB; i <= w.IUB; ++i) {
            // The top layer decides for the whole column; a column that is dry there keeps the
            // profiles of an earlier call.
            if (water(i, j, kub) != 1) continue;
            const int kb = floor(i, j);
            sw(i, j, kub) = me.SWPercentage * r(i, j);
            lw(i, j, kub) = me.LWPercentage * r(i, j);
            // Zero under the bottom layer makes that layer absorb all the radiation that enters
            // it, since the heat budget subtracts entry k - 1. The arrays therefore need an index
            // one below the lowest bottom layer. The loop that follows stops at kb and leaves
            // these zeros alone.
            sw(i, j, kb - 1) = 0.0f;
            lw(i, j, kb - 1) = 0.0f;
            // Goes downwards because each layer starts from the value just found above it. When
            // the bottom layer is also the top one the loop does not run.
            for (int k = kub - 1; k >= kb; --k) {
                const float coef = longWaveCoef();
                sw(i, j, k) = sw(i, j, k + 1) * std::exp(-me.ShortWaveExtinction(i, j, k + 1) * thickness(i, j, k));
                lw(i, j, k) = lw(i, j, k + 1) * std::exp(-coef * thickness(i, j, k));
                // The raised value is also the start for the next layer down, so deep layers all
                // sit at the floor. Two neighbours at the floor cancel in the heat budget, and the
                // band no longer warms the layers between them.
                if (sw(i, j, k) < RadiationFloor) sw(i, j, k) = RadiationFloor;
                if (lw(i, j, k) < RadiationFloor) lw(i, j, k) = RadiationFloor;
            }
        }
    }

    dz.GiveBack();
    radiation.GiveBack();
    water.GiveBack();
    floor.GiveBack();
}

// ---------------------------------------------------------------------------
// Heat.

void ComputeSurfaceHeatFluxes(WaterPropertiesHandle WaterPropertiesID, WaterProperty& Temperature) {
    // Expects ShortWaveRadiation and LongWaveRadiation as ModifyTopRadiation leaves them. The
    // surface fluxes are asked for with the temperature before this update, and the layers are
    // changed only after that.
    WaterPropertiesInstance& me = *WaterPropertiesID;
    const Size3D& w = me.WorkSize;
    const Size3D& s = me.Size;
    const int kub = w.KUB;
    Array3D<float>& t = Temperature.Concentration;

    // The surface temperature handed to the surface module: layer KUB of the
    // computed domain, the unset marker elsewhere.
    Array2D<float>& surfaceT = me.SurfaceTemperature;
    const Bounds<2> horizontal = BoundsOf(Size2D{s.ILB, s.IUB, s.JLB, s.JUB});
    // The array lives in the instance and is reallocated only when its bounds differ from the
    // horizontal size of the domain, borders included.
    if (!surfaceT.Allocated() || surfaceT.GetBounds() != horizontal) surfaceT.Allocate(horizontal);
    surfaceT.Fill(NullReal);
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i) surfaceT(i, j) = t(i, j, kub);
    // A view on the instance's array, handed to each flux request below; the array must not be
    // reallocated while it is in use.
    const SU::View2D temperature(surfaceT);

    LentView<GE::View3DReal4> dz = GeometryReal4(me, StopText("ComputeSurfaceHeatFluxes", "ERR10"));
    TakeThickness(me, dz, StopText("ComputeSurfaceHeatFluxes", "ERR01"));

    int nonSolarID = 0, sensibleID = 0, latentID = 0, infraredID = 0;
    SU::GetSurfacePropertiesIDs(nullptr, nullptr, nullptr, &sensibleID, &latentID, nullptr, &infraredID, nullptr,
                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr, &nonSolarID);
    SurfaceField nonSolar(me, StopText("ComputeSurfaceHeatFluxes", "ERR09"));
    SurfaceField latent(me, StopText("ComputeSurfaceHeatFluxes", "ERR06"));
    SurfaceField sensible(me, StopText("ComputeSurfaceHeatFluxes", "ERR07"));
    SurfaceField infrared(me, StopText("ComputeSurfaceHeatFluxes", "ERR08"));
    // The combined flux is tried first. Only the answer that it does not exist leads to the three
    // components; another failure is a stop, so a faulty flux is not silently replaced by the sum.
    const int nonSolarStat = nonSolar.Ask(nonSolarID, &temperature);
    SU::View2D q;
    if (nonSolarStat == SUCCESS_) {
        q = *nonSolar;
    } else if (nonSolarStat == NoSuchSurfaceProperty) {
        // No flux of its own: the sum of the three components.
        // Without a flux of its own, each of the three parts is needed.
        const auto part = [&](SurfaceField& field, int id, std::string_view name, const char* code) {
            const int stat = field.Ask(id, &temperature);
            if (stat == SUCCESS_) return;
            if (stat == NoSuchSurfaceProperty)
                NoteSurfaceNeeds(me, id, true,
                                 "property blocks of " + HeatFluxes + " are needed; " + std::string(name) +
                                     " is not there");
            Stop(StopText("ComputeSurfaceHeatFluxes", code));
        };
        part(latent, latentID, "latent heat", "ERR02");
        part(sensible, sensibleID, "sensible heat", "ERR03");
        part(infrared, infraredID, "infrared radiation", "ERR04");
        // The sum is stored in the instance because q is only a view and needs storage that
        // outlasts this branch. It covers the full size with its borders, not just the work
        // domain.
        Array2D<float>& sum = me.NonSolarFlux;
        if (!sum.Allocated() || sum.GetBounds() != horizontal) sum.Allocate(horizontal);
        for (int j = s.JLB; j <= s.JUB; ++j)
            for (int i = s.ILB; i <= s.IUB; ++i) sum(i, j) = (*latent)(i, j) + (*sensible)(i, j) + (*infrared)(i, j);
        q = SU::View2D(sum);
    } else {
        Stop(StopText("ComputeSurfaceHeatFluxes", "ERR01a"));
    }
    BottomLayers floor(me, StopText("ComputeSurfaceHeatFluxes", "ERR11"));
    floor.Take(StopText("ComputeSurfaceHeatFluxes", "ERR05"));

    const Array3D<float>& sw = me.ShortWaveRadiation;
    const Array3D<float>& lw = me.LongWaveRadiation;
    const Array3D<float>& rho = me.Density;
    const GE::View3DReal4& thickness = *dz;
    const float dt = Temperature.DTInterval;
    const float cp = me.SpecificHeat;
    // Layers outermost; each cell of an open column from its bottom layer up.
    for (int k = w.KLB; k <= kub; ++k) {
        for (int j = w.JLB; j <= w.JUB; ++j) {
            for (int i = w.ILB; i <= w.IUB; ++i) {
                // Openness is tested in the top layer for the whole column, and layers below the
                // bottom layer are passed over. No cell uses the temperature of another, so the
                // order of the loops does not affect the result.
                if (me.OpenPoints3D(i, j, kub) != 1 || k < floor(i, j)) continue;
                float in = sw(i, j, k) + lw(i, j, k);
                // The non-solar flux acts on the top layer alone, and a positive value warms the
                // water.
                if (k == kub) in += q(i, j);
                const float out = sw(i, j, k - 1) + lw(i, j, k - 1);
                // A net gain of 100 over 60 s, with density 1000, specific heat 4000 and a layer
                // of 1 m, raises the temperature by 100 * 60 / 1000 / 4000 / 1 = 0.0015.
                t(i, j, k) = t(i, j, k) + ((in - out) * dt / rho(i, j, k)) / cp / thickness(i, j, k);
            }
        }
    }

    // Either the combined field is held or the three components are, never both, so this test
    // tells which loans to return. It comes after the loop because q may point into the lent
    // field.
    if (nonSolar.Held()) {
        nonSolar.GiveBack();
    } else {
        latent.GiveBack();
        sensible.GiveBack();
        infrared.GiveBack();
    }
    dz.GiveBack();
    floor.GiveBack();
}

}  // namespace ModuleWaterProperties
