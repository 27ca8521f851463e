// ModuleHydrodynamic: the output of a step (the HDF instants, the box output,
// the time series) and the box water fluxes of every step.
#include "hydrodynamics/Hydrodynamic.h"
#include "hydrodynamics/HydrodynamicOutput.h"
#include "hydrodynamics/HydrodynamicStep.h"

#include "foundation/EnterDataErrors.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "time/TimeSerie.h"

#include <array>
#include <string>

namespace ModuleHydrodynamic {

using namespace tidra;

namespace {

void StopUnless(int stat, const std::string& text) {
    if (stat != SUCCESS_) Stop(text);
}

}  // namespace

void ComputeBoxesWaterFluxes(HydrodynamicObject& HydrodynamicID) {
    HydrodynamicObject& h = HydrodynamicID;
    if (!h.BoxFluxes) return;
    int stat = -1;
    ModuleBoxDif::BoxDif3D(h.BoxDifID, h.WaterFluxX, h.WaterFluxY, h.WaterFluxZ, "water",
                           h.ExternalGeometry.CellVolume, &stat);
    StopUnless(stat, "Subroutine ComputeBoxesWaterFluxes; Module ModuleHydrodynamic. ERR01");
}

void HydrodynamicOutPut(HydrodynamicObject& HydrodynamicID) {
    HydrodynamicObject& h = HydrodynamicID;
    h.FinalOutputDone = false;
    if (h.OutputOn) {
        const int n = h.NextOutput;
        const bool instant = n <= h.NumberOfOutputs && h.CurrentTime >= h.OutputTimes(n);
        if (instant || h.TIME_SERIE) ComputeVerticalVelocity(h);
        if (instant) {
            if (h.OutputTimes(n) == h.EndTime) h.FinalOutputDone = true;
            Write_HDF4_Format(h);
            Write_HDF5_Format(h);
            if (h.BoxFluxes) {
                int stat = -1;
                ModuleBoxDif::BoxDifOutPut(h.BoxDifID, n, &stat);
                StopUnless(stat, "Subroutine ComputeBoxesWaterFluxes; Module ModuleHydrodynamic. ERR02");
            }
            h.NextOutput = n + 1;
        }
    }
    if (h.TIME_SERIE) OutPut_TimeSeries(h);
}

// The eight columns of a hydrodynamic series, in the order of the calls of
// OutPut_TimeSeries.
void Construct_Time_Serie(HydrodynamicObject& HydrodynamicID) {
    using ModuleEnterData::FATAL;
    using ModuleEnterData::OUT_OF_MEM;
    HydrodynamicObject& h = HydrodynamicID;
    auto fail = [](const char* code) {
        ModuleEnterData::ReportError(FATAL, OUT_OF_MEM, std::string("Construct_Time_Serie - Hydrodynamic - ") + code);
    };
    ModuleMap::MapView waterPoints;
    int stat = -1;
    ModuleMap::GetWaterPoints3D(h.MapID, waterPoints, &stat);
    if (stat != SUCCESS_) fail("ERR01");
    std::array<std::string, 8> names{"West_Velocity",   "East_Velocity", "South_Velocity", "North_Velocity",
                                     "Bottom_Velocity", "Top_Velocity",  "Elevation",      "Open_Point"};
    for (std::string& name : names) name = CutPad(name, 128);
    ModuleTimeSerie::StartTimeSerie(h.TimeSerieID, h.TimeID, Trim(h.DataFile), names, "srh", waterPoints,
                                    std::nullopt, &stat);
    if (stat != SUCCESS_) fail("ERR03");
    ModuleMap::UngetMap3D(h.MapID, waterPoints, &stat);
    if (stat != SUCCESS_) fail("ERR05");
}

void OutPut_TimeSeries(HydrodynamicObject& HydrodynamicID) {
    HydrodynamicObject& h = HydrodynamicID;
    int call = 0;
    auto check = [&call](int stat) {
        ++call;
        StopUnless(stat, "OutPut_TimeSeries - ModuleHydrodynamic - ERR0" + std::to_string(call));
    };
    using View3 = Array3DView<const float>;
    int stat = -1;
    ModuleTimeSerie::WriteTimeSerie(h.TimeSerieID, View3(h.VelocityU), 0, 0, 0, &stat);
    check(stat);
    ModuleTimeSerie::WriteTimeSerie(h.TimeSerieID, View3(h.VelocityU), 0, 1, 0, &stat);
    check(stat);
    ModuleTimeSerie::WriteTimeSerie(h.TimeSerieID, View3(h.VelocityV), 0, 0, 0, &stat);
    check(stat);
    ModuleTimeSerie::WriteTimeSerie(h.TimeSerieID, View3(h.VelocityV), 1, 0, 0, &stat);
    check(stat);
    ModuleTimeSerie::WriteTimeSerie(h.TimeSerieID, View3(h.VelocityW), 0, 0, 0, &stat);
    check(stat);
    ModuleTimeSerie::WriteTimeSerie(h.TimeSerieID, View3(h.VelocityW), 0, 0, 1, &stat);
    check(stat);
    ModuleTimeSerie::WriteTimeSerie(h.TimeSerieID, Array2DView<const float>(h.WaterLevel), 0, 0, 0, &stat);
    check(stat);
    ModuleTimeSerie::WriteTimeSerie(h.TimeSerieID, h.ExternalMap.OpenPoints, 0, 0, 0, &stat);
    check(stat);
}

}  // namespace ModuleHydrodynamic
