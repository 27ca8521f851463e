// ModuleHydrodynamic: the output of a step (the HDF instants, the box output,
// the time series) and the box water fluxes of every step.
#include "hydrodynamics/Hydrodynamic.h"
#include "hydrodynamics/HydrodynamicOutput.h"
#include "hydrodynamics/HydrodynamicStep.h"

#include "foundation/Allocate.h"
#include "foundation/EnterDataErrors.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "time/TimeSerie.h"

#include <array>
#include <string>

namespace ModuleHydrodynamic {

using namespace tidra;

namespace {

// The text is only made into a string when the stop is raised: these run in
// every step.
void StopUnless(int stat, const char* text) {
    if (stat != SUCCESS_) Stop(text);
}

}  // namespace

// Hands the three water fluxes and the cell volumes to the box module. It takes no lock itself, so
// the caller must hold the external views that CellVolume belongs to.
void ComputeBoxesWaterFluxes(HydrodynamicObject& HydrodynamicID) {
    HydrodynamicObject& h = HydrodynamicID;
    if (!h.BoxFluxes) return;
    int stat = -1;
    ModuleBoxDif::BoxDif3D(h.BoxDifID, h.WaterFluxX, h.WaterFluxY, h.WaterFluxZ, "water",
                           h.ExternalGeometry.CellVolume, &stat);
    StopUnless(stat, "Subroutine ComputeBoxesWaterFluxes; Module ModuleHydrodynamic. ERR01");
}

// Writes at most one output instant per call. A step that passes two due instants writes the first
// now and the second at the next call.
void HydrodynamicOutPut(HydrodynamicObject& HydrodynamicID) {
    HydrodynamicObject& h = HydrodynamicID;
    // Cleared at every call, so afterwards it is true only if this very step wrote the instant at
    // EndTime. Destroy relies on that to decide on a last output.
    h.FinalOutputDone = false;
    if (h.OutputOn) {
        const int n = h.NextOutput;
        // The count is tested first, so OutputTimes is not read beyond its last instant. With
        // outputs due at 10:00 and 11:00, a step arriving at 10:02 writes the first, and the
        // second waits for 11:00.
        const bool instant = n <= h.NumberOfOutputs && h.CurrentTime >= h.OutputTimes(n);
        // The vertical velocity is computed only when something is about to use it, and before the
        // writers and the series read it.
        if (instant || h.TIME_SERIE) ComputeVerticalVelocity(h);
        if (instant) {
            // Compares the scheduled time rather than CurrentTime, so a step that lands late still
            // counts as the final one. The flag must be set before the writers, which close their
            // files on it.
            if (h.OutputTimes(n) == h.EndTime) h.FinalOutputDone = true;
            Write_HDF4_Format(h);
            Write_HDF5_Format(h);
            if (h.BoxFluxes) {
                int stat = -1;
                ModuleBoxDif::BoxDifOutPut(h.BoxDifID, n, &stat);
                StopUnless(stat, "Subroutine ComputeBoxesWaterFluxes; Module ModuleHydrodynamic. ERR02");
            }
            // Advanced last, because both writers take the instant number from NextOutput.
            h.NextOutput = n + 1;
        }
    }
    // Stands outside the output block: the series are served at every call, even without output
    // instants.
    if (h.TIME_SERIE) OutPut_TimeSeries(h);
}

// The eight columns of a hydrodynamic series, in the order of the calls of
// OutPut_TimeSeries.
void Construct_Time_Serie(HydrodynamicObject& HydrodynamicID) {
    using ModuleEnterData::FATAL;
    using ModuleEnterData::OUT_OF_MEM;
    // The water points are borrowed from the map until the series has been started, then returned.
    HydrodynamicObject& h = HydrodynamicID;
    auto fail = [](const char* code) {
        ModuleEnterData::ReportError(FATAL, OUT_OF_MEM, std::string("Construct_Time_Serie - Hydrodynamic - ") + code);
    };
    ModuleMap::MapView waterPoints;
    int stat = -1;
    ModuleMap::GetWaterPoints3D(h.MapID, waterPoints, &stat);
    if (stat != SUCCESS_) fail("ERR01");
    static constexpr std::array<std::string_view, 8> columns{"West_Velocity",   "East_Velocity", "South_Velocity",
                                                             "North_Velocity",  "Bottom_Velocity", "Top_Velocity",
                                                             "Elevation",       "Open_Point"};
    constexpr std::size_t width = 128;
    std::array<std::string, 8> names;
    // The names are cut or padded to 128 characters; running out of memory while making them is
    // reported as ERR02.
    if (!TryAllocation(names.size(), width + 1, [&] {
            for (std::size_t c = 0; c < names.size(); ++c) names[c] = CutPad(columns[c], width);
        }))
        fail("ERR02");
    ModuleTimeSerie::StartTimeSerie(h.TimeSerieID, h.TimeID, Trim(h.DataFile), names, "srh", waterPoints,
                                    std::nullopt, &stat);
    if (stat != SUCCESS_) fail("ERR03");
    // Releasing the list cannot fail here: ERR04 stays unused.
    ModuleMap::UngetMap3D(h.MapID, waterPoints, &stat);
    if (ResultCallStatus("UngetMap3D", stat) != SUCCESS_) fail("ERR05");
}

void OutPut_TimeSeries(HydrodynamicObject& HydrodynamicID) {
    // The calls below must keep the order of the names in Construct_Time_Serie, since a column is
    // known only by its position.
    HydrodynamicObject& h = HydrodynamicID;
    // The test hook names each call by its column number.
    static constexpr std::array<std::string_view, 8> calls{"WriteTimeSerie1", "WriteTimeSerie2", "WriteTimeSerie3",
                                                           "WriteTimeSerie4", "WriteTimeSerie5", "WriteTimeSerie6",
                                                           "WriteTimeSerie7", "WriteTimeSerie8"};
    int call = 0;
    auto check = [&call](int stat) {
        // The counter is used before it is raised for the hook name and after it for the message:
        // the third call looks up calls[2] and fails with ERR03.
        stat = ResultCallStatus(calls[static_cast<std::size_t>(call)], stat);
        ++call;
        if (stat != SUCCESS_) Stop("OutPut_TimeSeries - ModuleHydrodynamic - ERR0" + std::to_string(call));
    };
    using View3 = Array3DView<const float>;
    int stat = -1;
    // The three numbers shift the cell by row, column and layer. A cell's west face has its own
    // indices, and its east face is one column further, hence 0, 1, 0 in the next call.
    ModuleTimeSerie::WriteTimeSerie(h.TimeSerieID, View3(h.VelocityU), 0, 0, 0, &stat);
    check(stat);
    ModuleTimeSerie::WriteTimeSerie(h.TimeSerieID, View3(h.VelocityU), 0, 1, 0, &stat);
    check(stat);
    ModuleTimeSerie::WriteTimeSerie(h.TimeSerieID, View3(h.VelocityV), 0, 0, 0, &stat);
    check(stat);
    // The north face is the south face of the next row, so the shift is on the first index.
    ModuleTimeSerie::WriteTimeSerie(h.TimeSerieID, View3(h.VelocityV), 1, 0, 0, &stat);
    check(stat);
    ModuleTimeSerie::WriteTimeSerie(h.TimeSerieID, View3(h.VelocityW), 0, 0, 0, &stat);
    check(stat);
    // The top of a cell is the bottom interface of the layer above, so the shift is on the layer.
    ModuleTimeSerie::WriteTimeSerie(h.TimeSerieID, View3(h.VelocityW), 0, 0, 1, &stat);
    check(stat);
    ModuleTimeSerie::WriteTimeSerie(h.TimeSerieID, Array2DView<const float>(h.WaterLevel), 0, 0, 0, &stat);
    check(stat);
    // Read through the external map view, which the caller must hold while the series are written.
    ModuleTimeSerie::WriteTimeSerie(h.TimeSerieID, h.ExternalMap.OpenPoints, 0, 0, 0, &stat);
    check(stat);
}

}  // namespace ModuleHydrodynamic
