// Recording fake of the hydrodynamic output (hydrodynamics/HydrodynamicOutput.h).
// Linked in place of tidra_hydro_output. Every call is recorded in order and
// an operation can be scripted to stop with a text of the test's choice. The
// result files are real: the HDF4 file (the result file name) and the HDF5
// file (the same name with ".h5" added) are opened with their modules and
// closed by the write of the final instant. The energy file is opened on a
// unit of UnitsManager and gets one line per buffered record (the fifteen
// columns in free form). ConstructSubModel allocates the son's arrays in
// their order, the dead-zone cells last with DEADZONE.
#pragma once

#include "hydrodynamics/HydrodynamicOutput.h"

#include <map>
#include <string>
#include <vector>

namespace ModuleHydrodynamic::output_fake {

std::vector<std::string>& Calls();
// An operation named here stops with the text given.
std::map<std::string, std::string>& StopWith();
void Reset();
// Records a call in the fake's calls and in the call sequence; stops when
// StopWith names it.
void Record(const char* name);

}  // namespace ModuleHydrodynamic::output_fake
