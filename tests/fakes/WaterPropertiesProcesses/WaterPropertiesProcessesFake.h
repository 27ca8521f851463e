// Recording fake of the water-property process drivers
// (waterproperties/WaterPropertiesProcesses.h). Linked in place of
// tidra_waterproperties_processes: every driver only records its call (the
// instance, and the time or the force flag where it takes one) and runs the
// test's hook, which may look at the instance as the driver finds it; the
// interpolation in time computes its value.
#pragma once

#include "waterproperties/WaterPropertiesProcesses.h"

#include <functional>
#include <string>
#include <vector>

namespace ModuleWaterProperties::fake {

struct ProcessCall {
    std::string Operation;
    WaterPropertiesHandle Instance = nullptr;
    ModuleTime::DateTime Time{};      // ModifyDensity only
    bool Force = false;               // ModifySPM only
    WaterProperty* Property = nullptr;  // ComputeSurfaceHeatFluxes only
};

std::vector<ProcessCall>& Calls();
std::vector<std::string> CallNames();
// Runs with every call, after it is recorded.
std::function<void(const ProcessCall&)>& OnCall();
// Forgets the calls and the hook.
void Reset();

}  // namespace ModuleWaterProperties::fake
