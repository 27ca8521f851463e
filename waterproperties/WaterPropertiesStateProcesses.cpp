// ModuleWaterProperties: the drivers that keep the instance's state fields up
// to date (density, suspended matter, minimum concentrations), move the
// compute instants of the properties, and hand the step's hydrodynamics to
// the hydro-integration object.
#include "waterproperties/WaterPropertiesProcesses.h"
#include "waterproperties/WaterPropertiesProcessesSupport.h"

#include "foundation/EnterDataErrors.h"
#include "foundation/Format.h"
#include "foundation/Parallel.h"
#include "geometry/Geometry.h"
#include "hydrodynamics/Hydrodynamic.h"
#include "hydrofile/HydroIntegration.h"

#include <cmath>

namespace ModuleWaterProperties {

using namespace tidra;
using namespace processes;

namespace {

// These identifiers are the keys ModifyDensity searches the property list with, and
// DefaultPropertyValue in the header uses the same two numbers.
constexpr int TemperatureID = 1;
constexpr int SalinityID = 2;

// The one-atmosphere equations of state, in 4-byte reals.
float EckartDensity(float T, float S) {
    // Both parts are polynomials in temperature and salinity, and the factor 1000 scales their
    // quotient. At T = 0 and S = 0, p0 is 5890 and l is 1779.5, so the result is 5890000 /
    // 5890.72, about 999.88.
    const float p0 = 5890.0f + 38.0f * T - 0.375f * T * T + 3.0f * S;
    const float l = 1779.5f + 11.25f * T - 0.0745f * T * T - (3.8f + 0.01f * T) * S;
    return 1000.0f * p0 / (l + 0.698f * p0);
}

// The first polynomial is the density of pure water at T, and the terms in S add the effect of
// salt, so S = 0 returns the first polynomial alone.
float UnescoDensity(float T, float S) {
    const float pure = 999.842594f + 6.793952e-2f * T - 9.095290e-3f * T * T + 1.001685e-4f * T * T * T -
                       1.120083e-6f * T * T * T * T + 6.536332e-9f * T * T * T * T * T;
    const float a = 8.24493e-1f - 4.0899e-3f * T + 7.6438e-5f * T * T - 8.2467e-7f * T * T * T +
                    5.3875e-9f * T * T * T * T;
    const float b = -5.72466e-3f + 1.0227e-4f * T - 1.6546e-6f * T * T;
    const float c = 4.8314e-4f;
    // The square root of S cubed stands for S to the power 1.5. A negative salinity makes it not a
    // number, which then fails the range check in ModifyDensity.
    return pure + a * S + b * std::sqrt(S * S * S) + c * S * S;
}

// The line passes through 1025 at salinity 33.75 and rises 0.78 per unit of salinity, so 35 gives
// 1025.975.
float LinearDensity(float S) { return 1025.0f + 0.78f * (S - 33.75f); }

std::string Values(std::initializer_list<float> values) {
    std::string line;
    for (float v : values) line.append(line.empty() ? "" : " ").append(ListReal4(v));
    return line;
}

std::string Indices(int i, int j, int k) { return ListInteger(i) + " " + ListInteger(j) + " " + ListInteger(k); }

}  // namespace

// ---------------------------------------------------------------------------
// Density.

void ModifyDensity(WaterPropertiesHandle WaterPropertiesID, const DateTime& Time) {
    WaterPropertiesInstance& me = *WaterPropertiesID;
    Watch watch("ModifyDensity");
    // The test is strict: a second call for the same instant, or for an earlier one, leaves the
    // field as it stands even if a concentration has changed since.
    if (!ModuleTime::TimeGreaterThan(Time, me.LastDensityCompute)) {
            return;
    }
    WaterProperty* salinity = nullptr;
    WaterProperty* temperature = nullptr;
    int stat = -1;
    // Salinity enters all three laws, so its absence stops whatever the method. Passing stat
    // brings the result of the search back here, where the error can name this routine.
    Search_Property(WaterPropertiesID, salinity, std::nullopt, SalinityID, &stat);
    if (stat != SUCCESS_) Stop(StopText("ModifyDensity", "ERR01."));
    // The linear law needs no temperature; the report shows it when there is one.
    Search_Property(WaterPropertiesID, temperature, std::nullopt, TemperatureID, &stat);
    // Past this line a null temperature is possible with method 3 only.
    if (stat != SUCCESS_ && me.DensityMethod != 3) Stop(StopText("ModifyDensity", "ERR02."));

    WaterPointsView water(me, "ModifyDensity - ModuleWaterProperties -  - ERR03.", StopText("ModifyDensity", "ERR05"));
    Array3D<float>& rho = me.Density;
    ForCells(me.WorkSize, [&](int i, int j, int k) {
        if (water(i, j, k) != 1) {
            // Land cells leave here, before the range check, which is meant for computed
            // densities.
            rho(i, j, k) = NullReal;
            return;
        }
        const float S = salinity->Concentration(i, j, k);
        // The null value reaches only the report below, because the two laws that use T cannot be
        // running without a temperature property.
        const float T = temperature ? temperature->Concentration(i, j, k) : NullReal;
        switch (me.DensityMethod) {
            case 1: rho(i, j, k) = EckartDensity(T, S); break;
            case 2: rho(i, j, k) = UnescoDensity(T, S); break;
            case 3: rho(i, j, k) = LinearDensity(S); break;
            default: break;
        }
        // Written so that a density that is not a number fails too.
        const float r = rho(i, j, k);
        if (!(r >= 0.0f && r <= 100000.0f)) {
            WriteLine("i,j,k");
            WriteLine(Indices(i, j, k));
            WriteLine("density,temperature,salinity");
            WriteLine(Values({r, T, S}));
            Stop(StopText("ModifyDensity", "ERR04"));
        }
    });
    // The instant is stamped only after every cell has passed the check, so a stop leaves the
    // earlier one in place.
    me.LastDensityCompute = Time;
    water.GiveBack();
}

// ---------------------------------------------------------------------------
// Suspended matter.

void ModifySPM(WaterPropertiesHandle WaterPropertiesID, bool Force) {
    WaterPropertiesInstance& me = *WaterPropertiesID;
    Watch watch("ModifySPM");
    WaterPointsView water(me, StopText("ModifySPM", "ERR02."), StopText("ModifySPM", "ERR05"));
    if (!me.SPMOn) Stop("Error dont exist particulate properties - ModifySPM - Module WaterProperties");
    // Force rebuilds the sum within an instant already computed, for a caller that has changed
    // concentrations since then.
    if (ModuleTime::TimeGreaterThan(me.ActualTime, me.LastSPMCompute) || Force) {
        Array3D<float>& spm = me.SPMField;
        // The loop below accumulates, so the field must start from zero. Land cells keep this 0,
        // unlike the density field, where they are nulled.
        spm.Fill(0.0f);
        for (WaterProperty* p = me.FirstProperty; p; p = p->Next) {
            if (!p->SPM) continue;
            ForCells(me.WorkSize, [&](int i, int j, int k) {
                if (water(i, j, k) != 1) return;
                spm(i, j, k) += p->Concentration(i, j, k);
                // The running sum is tested after each property, not just the final total, so list
                // order matters: 5 followed by -3 passes with 2, while -3 followed by 5 stops at
                // the first.
                if (spm(i, j, k) < 0.0f) {
                    WriteEmptyLine();
                    WriteLine("In the cell - " + Indices(i, j, k) + " the SPM concentration is negative.");
                    Stop(StopText("ModifySPM", "ERR04."));
                }
            });
        }
        me.LastSPMCompute = me.ActualTime;
    }
    water.GiveBack();
}

// ---------------------------------------------------------------------------
// Minimum concentrations and compute instants.

void SetMinimumConcentration(WaterPropertiesHandle WaterPropertiesID) {
    WaterPropertiesInstance& me = *WaterPropertiesID;
    Watch watch("SetMinimumConcentration");
    WaterPointsView water(me, StopText("SetMinimumConcentration", "ERR02"),
                          StopText("SetMinimumConcentration", "ERR10"));
    for (WaterProperty* p = me.FirstProperty; p; p = p->Next) {
        if (!p->MinValueOn) continue;
        const float minimum = p->MinValue;
        const Size3D& w = me.WorkSize;
        // Each cell reads and writes only its own value, so the cells can be shared among threads.
        // With a minimum of 0.01, a water cell at 0.004 becomes 0.01 and one at 0.02 is untouched;
        // land cells keep what they hold.
        ParallelPairs(w.ILB, w.IUB, w.JLB, w.JUB, w.KLB, w.KUB, 0, 0, [&](int i, int j, int k) {
            if (water(i, j, k) == 1 && p->Concentration(i, j, k) < minimum) p->Concentration(i, j, k) = minimum;
        });
    }
    water.GiveBack();
}

void ActualizeTimeEvolution(WaterPropertiesHandle WaterPropertiesID) {
    for (WaterProperty* p = WaterPropertiesID->FirstProperty; p; p = p->Next) {
        // A property is due once ActualTime reaches NextCompute, equality included. One that is
        // not Variable keeps its instants.
        if (!p->Variable || ModuleTime::TimeLessThan(WaterPropertiesID->ActualTime, p->NextCompute)) continue;
        // The old NextCompute must be saved before the next line overwrites it. Stepping from the
        // scheduled instant instead of ActualTime keeps delays from accumulating: due at 10:00:00
        // with an interval of 600 s and met at 10:00:05, the property gets 10:00:00 as last and
        // 10:10:00 as next. One call advances a property by a single interval.
        p->LastCompute = p->NextCompute;
        p->NextCompute = ModuleTime::TimePlusSeconds(p->NextCompute, p->DTInterval);
    }
}

// ---------------------------------------------------------------------------
// The hydro-integration feed.

void HydroIntegration_Processes(WaterPropertiesHandle WaterPropertiesID) {
    namespace HY = ModuleHydrodynamic;
    namespace GE = ModuleGeometry;
    namespace MA = ModuleMap;
    using Real8 = Array3DView<const double>;
    WaterPropertiesInstance& me = *WaterPropertiesID;
    Watch watch("HydroIntegration_Processes");
    const auto report = [](std::string_view error) {
        ModuleEnterData::ReportError(ModuleEnterData::FATAL, ModuleEnterData::INTERNAL,
                                     StopText("HydroIntegration_Processes", error));
    };
    // A release that the lender refuses is reported with the error given.
    const auto giving = [&report](auto unget, std::string_view error) {
        // The returned closure keeps a reference to report, so report has to outlive the views
        // that hold the closure; being declared before them, it does.
        return [unget, error, &report](auto& view) {
            // Starting from -1 makes a release that sets no status count as refused.
            int stat = -1;
            unget(view, &stat);
            if (stat != SUCCESS_) report(error);
        };
    };
    const auto hydroBack = [&me](Real8& v, int* s) { HY::UngetHydrodynamic3Dreal8(me.ObjHydrodynamic, v, s); };
    const auto mapBack = [&me](MA::MapView& v, int* s) { MA::UngetMap3D(me.ObjMap, v, s); };
    const auto volumeBack = [&me](Real8& v, int* s) { GE::UngetGeometry3Dreal8(me.ObjGeometry, v, s); };
    InstanceHeader* hydro = HeaderOf(me.ObjHydrodynamic);
    InstanceHeader* map = HeaderOf(me.ObjMap);
    InstanceHeader* geometry = HeaderOf(me.ObjGeometry);
    LentView<Real8> fluxX(hydro, giving(hydroBack, "ERR07"));
    LentView<Real8> fluxY(hydro, giving(hydroBack, "ERR08"));
    LentView<Real8> discharges(hydro, giving(hydroBack, "ERR09"));
    LentView<MA::MapView> facesU(map, giving(mapBack, "ERR10"));
    LentView<MA::MapView> facesV(map, giving(mapBack, "ERR11"));
    LentView<Real8> volume(geometry, giving(volumeBack, "ERR12"));
    LentView<Real8> volumeOld(geometry, giving(volumeBack, "ERR13"));
    // The instance holds the views while they are lent.
    ScopeExit clear([&me] {
        // This guard is declared after the seven lent views, so on leaving the scope it runs
        // before their destructors, and the instance does not keep views of arrays that have gone
        // back to their lenders.
        for (Real8* v : {&me.WaterFluxX, &me.WaterFluxY, &me.DischargeFlow, &me.VolumeView1, &me.VolumeView4})
            v->Clear();
        me.ComputeFacesU.Clear();
        me.ComputeFacesV.Clear();
    });

    int stat = -1;
    // The takes are nested because a single call fills both flux views; the faces and the volumes
    // below follow the same pattern.
    fluxX.Take([&](Real8& x) {
        fluxY.Take([&](Real8& y) {
            HY::GetWaterFluxes(me.ObjHydrodynamic, &x, &y, nullptr, &stat);
            if (stat != SUCCESS_) report("ERR01");
        });
    });
    discharges.Take([&](Real8& q) {
        HY::GetHydrodynamicDischargeFlow(me.ObjHydrodynamic, q, &stat);
        if (stat != SUCCESS_) report("ERR02");
    });
    facesU.Take([&](MA::MapView& u) {
        facesV.Take([&](MA::MapView& v) {
            MA::GetComputeFaces3D(me.ObjMap, &u, &v, nullptr, nullptr, &stat);
            if (stat != SUCCESS_) report("ERR03");
        });
    });
    volume.Take([&](Real8& now) {
        volumeOld.Take([&](Real8& old) {
            GE::GetGeometryVolumes(me.ObjGeometry, &now, nullptr, nullptr, &old, nullptr, &stat);
            if (stat != SUCCESS_) report("ERR04");
        });
    });
    // From here the instance's members refer to the lent arrays, so they are usable only until the
    // releases at the end.
    me.WaterFluxX = *fluxX;
    me.WaterFluxY = *fluxY;
    me.DischargeFlow = *discharges;
    me.ComputeFacesU = *facesU;
    me.ComputeFacesV = *facesV;
    // The digits match the argument slots of GetGeometryVolumes: the first volume slot fills
    // VolumeView1 and the fourth fills VolumeView4.
    me.VolumeView1 = *volume;
    me.VolumeView4 = *volumeOld;

    ModuleHydroIntegration::ModifyHydroIntegration(me.ObjHydroIntegration, me.WaterFluxX, me.WaterFluxY,
                                                   me.DischargeFlow, me.ComputeFacesU, me.ComputeFacesV,
                                                   me.VolumeView1, me.VolumeView4, me.ActualTime, &stat);
    if (stat != SUCCESS_) report("ERR06");

    // The releases wait until ModifyHydroIntegration has returned, since it works through these
    // views. Each one reports a refusal under its own error number, ERR07 to ERR13 in this order.
    fluxX.GiveBack();
    fluxY.GiveBack();
    discharges.GiveBack();
    facesU.GiveBack();
    facesV.GiveBack();
    volume.GiveBack();
    volumeOld.GiveBack();
}

}  // namespace ModuleWaterProperties
