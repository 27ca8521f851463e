// ModuleHydrodynamic: the water that enters or leaves the cells other than
// through their horizontal faces (point discharges, the water flux through
// the surface and through the bottom), gathered in DischargeFlow, and the
// run-off mode that moves the level by these volumes alone.
#include "hydrodynamics/Hydrodynamic.h"
#include "hydrodynamics/HydrodynamicStep.h"
#include "hydrodynamics/HydrodynamicStepLevel.h"

#include "foundation/Parallel.h"
#include "foundation/Runtime.h"

#include <string>

namespace ModuleHydrodynamic {

using namespace tidra;
using H = HydrodynamicObject;

namespace {

double D(float x) { return static_cast<double>(x); }

// The text is made only when a stop comes: the step allocates nothing.
[[noreturn]] void StopDischarges(const char* code) {
    Stop(std::string("Sub. ModifyWaterDischarges - ModuleHydrodynamic - ") + code);
}

void AddPointDischarges(H& h) {
    const Size3D& w = h.WorkSize;
    const ModuleMap::MapView& open = h.ExternalMap.OpenPoints;
    int n = 0;
    int stat = -1;
    ModuleDischarges::GetDischargesNumber(h.DischargesID, n, &stat);
    if (stat != SUCCESS_) StopDischarges("ERR01");
    for (int d = 1; d <= n; ++d) {
        int i = 0, j = 0, k = 0;
        ModuleDischarges::GetDischargesGridLocalization(h.DischargesID, d, i, j, k, &open, &stat);
        if (stat != SUCCESS_) StopDischarges("ERR02");
        // The discharges module knows the grid but not its layers.
        if (i < w.ILB || i > w.IUB || j < w.JLB || j > w.JUB || k < w.KLB || k > w.KUB)
            StopDischarges("ERR04");
        float flow = 0.0f;
        ModuleDischarges::GetDischargeWaterFlow(h.DischargesID, h.CurrentTime, d, h.WaterLevelOld(i, j), flow, &stat);
        if (stat != SUCCESS_) StopDischarges("ERR03");
        // A withdrawal from a cell whose surface is not open is dropped.
        if (flow >= 0.0f || open(i, j, w.KUB) == 1) h.DischargeFlow(i, j, k) += D(flow);
    }
}

void AddSurfaceWaterFlux(H& h) {
    const Size3D& w = h.WorkSize;
    const ModuleTime::DateTime now = h.CurrentTime;
    int property = 0;
    ModuleSurface::GetSurfacePropertiesIDs(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                           nullptr, nullptr, &property);
    ModuleSurface::View2D F;
    int stat = -1;
    ModuleSurface::GetSurfaceProperty(h.SurfaceID, nullptr, nullptr, &F, property, now, nullptr, &stat);
    if (stat != SUCCESS_) StopDischarges("ERR05");
    const ModuleMap::MapView& open = h.ExternalMap.OpenPoints;
    const ModuleMap::MapView& water = h.ExternalMap.WaterPoints;
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i) {
            const float f = F(i, j);
            // Evaporation only where the surface is open, rain wherever there is water.
            if ((f < 0.0f && open(i, j, w.KUB) == 1) || (f > 0.0f && water(i, j, w.KUB) == 1))
                h.DischargeFlow(i, j, w.KUB) += D(f);
        }
    ModuleSurface::UngetSurface2D(h.SurfaceID, F, &stat);
    if (stat != SUCCESS_) StopDischarges("ERR06");
}

// The bottom's water flux goes to the lowest layer KLB: an inflow where that
// cell is water, an outflow where it is open.
void AddBottomWaterFlux(H& h) {
    ModuleBottom::View2D8 B;
    int stat = -1;
    ModuleBottom::GetBottomWaterFluxes(h.BottomID, B, &stat);
    if (stat != SUCCESS_) StopDischarges("ERR07");
    const Size3D& w = h.WorkSize;
    const ModuleMap::MapView& open = h.ExternalMap.OpenPoints;
    const ModuleMap::MapView& water = h.ExternalMap.WaterPoints;
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i) {
            const double b = B(i, j);
            if ((b < 0.0 && open(i, j, w.KLB) == 1) || (b > 0.0 && water(i, j, w.KLB) == 1))
                h.DischargeFlow(i, j, w.KLB) += b;
        }
    ModuleBottom::UngetBottom2Dreal8(h.BottomID, B, &stat);
    if (stat != SUCCESS_) StopDischarges("ERR08");
}

}  // namespace

void ModifyWaterDischarges(HydrodynamicObject& HydrodynamicID) {
    H& h = HydrodynamicID;
    const Size3D& w = h.WorkSize;
    tidra::ParallelRows(w.JLB, w.JUB, w.KLB, w.KUB, [&](int j, int k) {
        const auto flow = h.DischargeFlow.Row(j, k);
        for (int i = w.ILB; i <= w.IUB; ++i) flow[i] = 0.0;
    });
    if (h.WATER_DISCHARGES) AddPointDischarges(h);
    if (h.SURFACEWATERFLUX) AddSurfaceWaterFlux(h);
    if (h.BOTTOMWATERFLUX) AddBottomWaterFlux(h);
}

float ColumnDischarge(const HydrodynamicObject& HydrodynamicID, int i, int j) {
    const H& h = HydrodynamicID;
    float S = 0.0f;
    for (int k = h.ExternalGeometry.KFloorZ(i, j); k <= h.WorkSize.KUB; ++k)
        S = static_cast<float>(D(S) + h.DischargeFlow(i, j, k));
    return S;
}

void RunOffWaterLevel(HydrodynamicObject& HydrodynamicID) {
    H& h = HydrodynamicID;
    if (!(h.BOTTOMWATERFLUX || h.SURFACEWATERFLUX || h.WATER_DISCHARGES)) return;
    const Size3D& w = h.WorkSize;
    const double dt = D(h.WaterLevelTimeIncrement);
    const ModuleMap::MapView& water = h.ExternalMap.WaterPoints;
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i) {
            if (water(i, j, w.KUB) != 1) continue;
            const float S = ColumnDischarge(h, i, j);
            h.WaterLevelOld(i, j) = h.WaterLevel(i, j);
            h.WaterLevel(i, j) = static_cast<float>(
                D(S) * dt / (D(h.ExternalGrid.CellWidthX(i, j)) * D(h.ExternalGrid.CellWidthY(i, j))) +
                D(h.WaterLevelOld(i, j)));
        }
}

}  // namespace ModuleHydrodynamic
