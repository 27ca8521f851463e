// Recording fake of the hydrodynamic file (hydrofile/HydrodynamicFile.h), for
// the modules that start and kill one. Linked in place of tidra_hydrofile.
// Every call is recorded in order with its mode, and an operation can be
// scripted to answer with a status of the test's choice. On the input side a
// new instance fills the caller's level, fluxes and discharge flow with the
// scripted values and points the two mask views at compute faces it owns
// (all 1 unless Prepare changes them); on the output side it keeps views of
// the caller's fields, as the module records them.
#pragma once

#include "hydrofile/HydrodynamicFile.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ModuleHydrodynamicFile::fake {

struct HydrodynamicFileCall {
    std::string Operation;
    int FileMode = 0;  // StartHydrodynamicFile only
    HydrodynamicFileHandle Instance = nullptr;
};

std::vector<HydrodynamicFileCall>& Calls();
std::vector<std::string> CallNames();
// An operation named here answers with the status given, changing nothing.
std::map<std::string, int>& FailWith();
// The values an input side gives for the start.
struct InputScript {
    float WaterLevel = 0.0f;
    double WaterFluxX = 0.0;
    double WaterFluxY = 0.0;
    double DischargeFlow = 0.0;
};
InputScript& Input();
// Called with a new input-side instance once its masks exist, before the
// caller's views are pointed at them.
std::function<void(HydrodynamicFileObject&)>& Prepare();
// Instances built and not freed yet.
int& Live();
void Reset();

}  // namespace ModuleHydrodynamicFile::fake
