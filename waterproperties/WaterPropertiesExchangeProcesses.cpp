// ModuleWaterProperties: the drivers that exchange mass with what lies outside
// the water column's own dynamics: the point discharges (with their tracking
// lines) and the relaxation towards the assimilation fields.
#include "waterproperties/WaterPropertiesProcesses.h"
#include "waterproperties/WaterPropertiesProcessesSupport.h"

#include "foundation/EnterDataErrors.h"
#include "foundation/GlobalData.h"
#include "foundation/Parallel.h"
#include "foundation/Text.h"
#include "geometry/Geometry.h"
#include "hydrodynamics/Hydrodynamic.h"
#include "model/Assimilation.h"
#include "model/AssimilationOvershoot.h"
#include "model/Discharges.h"
#include "time/TimeSerie.h"

#include <algorithm>
#include <array>
#include <functional>
#include <sstream>
#include <vector>

namespace ModuleWaterProperties {

using namespace tidra;
using namespace processes;

// ---------------------------------------------------------------------------
// Point discharges.

namespace {

// The concentration of a cell after a discharge that would change Start into
// Value on its own: Value for the first discharge of the cell, else what the
// discharges before it left plus that change.
float Added(float Cell, double Value, double Start, bool First) {
    return static_cast<float>(First ? Value : static_cast<double>(Cell) + (Value - Start));
}

}  // namespace

void WaterPropDischarges(WaterPropertiesHandle WaterPropertiesID) {
    namespace DI = ModuleDischarges;
    using Real8 = Array3DView<const double>;
    using Level = ModuleHydrodynamic::View2D4;
    WaterPropertiesInstance& me = *WaterPropertiesID;
    Watch watch("WaterPropDischarges");
    static constexpr std::string_view releaseText =
        "Subroutine WaterPropDischarges; Module ModuleWaterProperties. ERR06.";
    const auto text = [](std::string_view error) { return StopText("WaterPropDischarges", error); };

    int stat = -1;
    int count = 0;
    DI::GetDischargesNumber(me.ObjDischarges, count, &stat);
    if (stat != SUCCESS_) Stop(text("ERR01"));
    int noValue = 0;
    DI::GetDischargeStatusCodes(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                &noValue);

    LentView<Level> level(HeaderOf(me.ObjHydrodynamic), [&me](Level& v) {
        int s = -1;
        ModuleHydrodynamic::UngetHydrodynamic2Dreal4(me.ObjHydrodynamic, v, &s);
        if (s != SUCCESS_) Stop(releaseText);
    });
    level.Take([&](Level& v) {
        ModuleHydrodynamic::GetWaterLevel(me.ObjHydrodynamic, v, &stat);
        if (stat != SUCCESS_) Stop(text("ERR02"));
    });
    LentView<Real8> volume(HeaderOf(me.ObjGeometry), [&me](Real8& v) {
        int s = -1;
        ModuleGeometry::UngetGeometry3Dreal8(me.ObjGeometry, v, &s);
        if (s != SUCCESS_) Stop(releaseText);
    });
    volume.Take([&](Real8& v) {
        ModuleGeometry::GetGeometryVolumes(me.ObjGeometry, &v, nullptr, nullptr, nullptr, nullptr, &stat);
        if (stat != SUCCESS_) Stop(text("ERR03b"));
    });
    OpenPointsView open(me, [&] { Stop(text("ERR04")); }, [&] { Stop(releaseText); });
    me.OpenPoints3D = *open;
    ScopeExit clear([&me] { me.OpenPoints3D.Clear(); });

    // The tracking line: the flow, then one fixed column per tracked property
    // in list order. A property not processed at a discharge keeps the fill.
    constexpr float NotProcessed = -9.9e15f;
    const bool tracking = me.Coupling.DischargesTracking.Yes;
    std::vector<float>& line = me.DischargeTrackingLine;
    std::vector<int>& column = me.DischargeTrackingColumn;
    if (tracking) {
        int place = 0;
        column.clear();
        for (WaterProperty* p = me.FirstProperty; p; p = p->Next) column.push_back(p->DischargesTracking ? ++place : 0);
        line.assign(static_cast<std::size_t>(place) + 1, 0.0f);
    }
    DischargeTrackingSerie* serie = me.DischargeTrackingSeries;

    // The discharges of one cell all meet the water the transport left
    // there: each adds its own mass against the concentration the cell had
    // before the first of them, so that their order does not matter and
    // none takes the water another brought for the cell's own.
    int properties = 0;
    for (const WaterProperty* p = me.FirstProperty; p; p = p->Next) ++properties;
    std::vector<std::array<int, 3>>& cells = me.DischargeCells;
    std::vector<double>& start = me.DischargeStartConcentration;
    cells.clear();
    start.clear();

    for (int d = 1; d <= count; ++d) {
        int I = 0, J = 0, K = 0;
        DI::GetDischargesGridLocalization(me.ObjDischarges, d, I, J, K, &me.OpenPoints3D, &stat);
        if (stat != SUCCESS_) Stop(text("ERR05"));
        const std::array<int, 3> at{I, J, K};
        auto met = std::find(cells.begin(), cells.end(), at);
        const bool first = met == cells.end();
        const std::size_t base = static_cast<std::size_t>(met - cells.begin()) * static_cast<std::size_t>(properties);
        if (first) {
            cells.push_back(at);
            for (const WaterProperty* p = me.FirstProperty; p; p = p->Next) start.push_back(p->Concentration(I, J, K));
        }
        float Q = 0.0f;
        DI::GetDischargeWaterFlow(me.ObjDischarges, me.ActualTime, d, (*level)(I, J), Q, &stat);
        if (stat != SUCCESS_) Stop(text("ERR06"));
        if (tracking) {
            std::fill(line.begin(), line.end(), NotProcessed);
            line[0] = Q;
        }
        int place = 0;
        for (WaterProperty* p = me.FirstProperty; p; p = p->Next, ++place) {
            if (!p->Discharges || !DueNow(me, *p)) continue;
            float& cell = p->Concentration(I, J, K);
            // C: the concentration before the first discharge of the cell.
            const double C = start[base + static_cast<std::size_t>(place)];
            const double V = (*volume)(I, J, K);
            const double M = static_cast<double>(Q) * p->DTInterval;
            double mass = 0.0;
            float tracked = 0.0f;
            // The cell's volume V holds the discharges' water. An open cell was
            // transported on the volume without it (DischargedVolumes), as a
            // cell that is not open was not transported at all: the water
            // comes in with its concentration, and what goes out leaves the
            // concentration of an open cell as it is. Each discharge adds what
            // it changes to what the discharges before it left.
            if (Q > 0.0f) {
                float Cd = 0.0f;
                DI::GetDischargeConcentration(me.ObjDischarges, me.ActualTime, d, Cd, std::nullopt, p->ID.Name,
                                              &stat);
                if (stat == noValue) {
                    Cd = 0.0f;
                } else if (stat != SUCCESS_) {
                    Stop("Sub. WaterPropDischarges - ModuleWaterProperties - ERR04");
                }
                mass = C * V + M * Cd;
                tracked = Cd;
                cell = Added(cell, (mass - M * C) / V, C, first);
            } else {
                mass = C * V / (1.0 - M / V);
                tracked = static_cast<float>(C);
                if (me.OpenPoints3D(I, J, K) != 1) cell = Added(cell, (mass - M * C) / V, C, first);
            }
            if (tracking && column[static_cast<std::size_t>(place)] > 0)
                line[static_cast<std::size_t>(column[static_cast<std::size_t>(place)])] = tracked;
        }
        if (tracking) {
            if (!serie) Stop(text("ERR05y"));
            ModuleTimeSerie::WriteTimeSerieLine(serie->TimeSerieID, line, &stat);
            if (stat != SUCCESS_) Stop(text("ERR05y"));
            serie = serie->Next;
        }
    }
    level.GiveBack();
    volume.GiveBack();
    open.GiveBack();
}

void DischargedVolumes(WaterPropertiesHandle WaterPropertiesID, const Array3DView<const double>& Volume, float DT) {
    namespace DI = ModuleDischarges;
    using Level = ModuleHydrodynamic::View2D4;
    WaterPropertiesInstance& me = *WaterPropertiesID;
    const auto text = [](std::string_view error) { return StopText("DischargedVolumes", error); };

    Array3D<double>& v = me.DischargeVolume;
    const Size3D& s = me.Size;
    ParallelRows(s.JLB, s.JUB, s.KLB, s.KUB, [&](int j, int k) {
        const auto from = Volume.Row(j, k);
        const auto to = v.Row(j, k);
        for (int i = s.ILB; i <= s.IUB; ++i) to[i] = from[i];
    });

    int stat = -1;
    int count = 0;
    DI::GetDischargesNumber(me.ObjDischarges, count, &stat);
    if (stat != SUCCESS_) Stop(text("ERR01"));
    LentView<Level> level(HeaderOf(me.ObjHydrodynamic), [&me, &text](Level& l) {
        int s2 = -1;
        ModuleHydrodynamic::UngetHydrodynamic2Dreal4(me.ObjHydrodynamic, l, &s2);
        if (s2 != SUCCESS_) Stop(text("ERR05"));
    });
    level.Take([&](Level& l) {
        ModuleHydrodynamic::GetWaterLevel(me.ObjHydrodynamic, l, &stat);
        if (stat != SUCCESS_) Stop(text("ERR02"));
    });
    OpenPointsView open(me, [&] { Stop(text("ERR03")); }, [&] { Stop(text("ERR05")); });
    me.OpenPoints3D = *open;
    ScopeExit clear([&me] { me.OpenPoints3D.Clear(); });
    const int top = me.WorkSize.KUB;
    for (int d = 1; d <= count; ++d) {
        int I = 0, J = 0, K = 0;
        DI::GetDischargesGridLocalization(me.ObjDischarges, d, I, J, K, &me.OpenPoints3D, &stat);
        if (stat != SUCCESS_) Stop(text("ERR04"));
        float Q = 0.0f;
        DI::GetDischargeWaterFlow(me.ObjDischarges, me.ActualTime, d, (*level)(I, J), Q, &stat);
        if (stat != SUCCESS_) Stop(text("ERR04"));
        // As the hydrodynamics takes them: a withdrawal only from a column
        // whose surface is open.
        if (open(I, J, K) == 1 && (Q >= 0.0f || open(I, J, top) == 1))
            v(I, J, K) -= static_cast<double>(Q) * static_cast<double>(DT);
    }
    level.GiveBack();
    open.GiveBack();
}

// ---------------------------------------------------------------------------
// Relaxation towards the assimilation fields.

void DataAssimilationProcesses(WaterPropertiesHandle WaterPropertiesID) {
    using Coef = Array3DView<const float>;
    WaterPropertiesInstance& me = *WaterPropertiesID;
    Watch watch("DataAssimilationProcesses");
    const auto report = [](std::string_view error) {
        ModuleEnterData::ReportError(ModuleEnterData::FATAL, ModuleEnterData::INTERNAL,
                                     "DataAssimilationProcesses; WaterProperties. " + std::string(error));
    };
    OpenPointsView open(me, [&] { report("ERR01"); }, [&] { report("ERR05"); });
    for (WaterProperty* p = me.FirstProperty; p; p = p->Next) {
        if (!p->DataAssimilation || !DueNow(me, *p)) continue;
        int id = 0;
        if (!ModuleGlobalData::CheckPropertyName(p->ID.Name, &id)) report("ERR02");
        LentView<Coef> tau(HeaderOf(me.ObjAssimilation), [&me, &report](Coef& v) {
            int s = -1;
            ModuleAssimilation::UngetAssimilation3D(me.ObjAssimilation, v, &s);
            if (s != SUCCESS_) report("ERR04");
        });
        tau.Take([&](Coef& v) {
            int stat = -1;
            ModuleAssimilation::GetAssimilationCoef(me.ObjAssimilation, id, nullptr, &v, &stat);
            if (stat != SUCCESS_) report("ERR03");
        });
        p->AssimilationCoef = *tau;
        ScopeExit clear([p] { p->AssimilationCoef.Clear(); });
        const float DT = p->DTInterval;
        const Size3D& w = me.WorkSize;
        // A time scale shorter than the step carries a cell past its
        // reference each step (it swings about it, and away from it for a
        // time below half the step): the run stops naming the first such
        // cell, in memory order whatever the threads.
        for (int k = w.KLB; k <= w.KUB; ++k)
            for (int j = w.JLB; j <= w.JUB; ++j)
                for (int i = w.ILB; i <= w.IUB; ++i) {
                    const float T = (*tau)(i, j, k);
                    if (open(i, j, k) != 1 || !(T > 0.0f) || T >= DT) continue;
                    std::ostringstream text;
                    text << "The assimilation's relaxation time of " << Trim(p->ID.Name) << " at cell " << i << " "
                         << j << " " << k << " is " << T << " s, shorter than the property's time step of " << DT
                         << " s: " << ModuleAssimilation::OvershootText("a cell", T, DT)
                         << ". Give DEFAULT_COEF (or the field of FILENAME_COEF) of the assimilation's property "
                            "block a time of at least "
                         << DT << " s";
                    ModuleEnterData::ReportError(ModuleEnterData::FATAL, ModuleEnterData::KEYWORD, text.str());
                }
        // Each cell relaxes on its own: the rows go to the threads.
        ParallelPairs(w.ILB, w.IUB, w.JLB, w.JUB, w.KLB, w.KUB, 0, 0, [&](int i, int j, int k) {
            if (open(i, j, k) != 1) return;
            const float T = (*tau)(i, j, k);
            // A time scale that is not positive leaves the cell as it is.
            if (!(T > 0.0f)) return;
            float& C = p->Concentration(i, j, k);
            C = (1.0f - DT / T) * C + p->BoundaryConcentration(i, j, k) * DT / T;
        });
        tau.GiveBack();
    }
    open.GiveBack();
}

}  // namespace ModuleWaterProperties
