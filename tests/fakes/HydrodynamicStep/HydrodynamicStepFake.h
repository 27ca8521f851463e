// Recording fake of the hydrodynamic time step (hydrodynamics/HydrodynamicStep.h).
// Linked in place of tidra_hydro_step: every call is recorded in order (with
// its iteration where it takes one, as "Modify_VerticalWaterFlow(1)"), the
// direction switches set Direction, di and dj as the step does, and an
// operation can be scripted to stop with a text of the test's choice.
#pragma once

#include "hydrodynamics/HydrodynamicStep.h"

#include <map>
#include <string>
#include <vector>

namespace ModuleHydrodynamic::step_fake {

std::vector<std::string>& Calls();
// An operation named here (by its recorded name) stops with the text given.
std::map<std::string, std::string>& StopWith();
void Reset();
// Records a call in the fake's calls and in the call sequence; stops when
// StopWith names it.
void Record(const std::string& name);

}  // namespace ModuleHydrodynamic::step_fake
