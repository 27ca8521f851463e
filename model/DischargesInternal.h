// ModuleDischarges: steps shared by the files of the module.
#pragma once

#include "model/Discharges.h"

namespace ModuleDischarges::detail {

// Closes a discharge's time series; never stops.
void CloseSerieQuietly(ModuleTimeSerie::TimeSerieHandle& serie) noexcept;
// Releases what the record holds (reader, bathymetry, clock) and frees its
// discharges; NumberOfDischarges becomes -9999999 before the list goes.
// Checked: a failed release stops with its text.
void DestroyRecord(DischargesRecord& Discharges, bool checked);

}  // namespace ModuleDischarges::detail
