// Recording fake of the box-flux module (transport/BoxDif.h). Linked in place
// of tidra_boxdif: a new instance takes the box maps and counts the test
// scripted, every call is recorded in order with the names and handles it was
// given, and an operation can be scripted to answer with a status of the
// test's choice.
#pragma once

#include "transport/BoxDif.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ModuleBoxDif {

struct BoxDifObject {
    tidra::InstanceHeader Header;
    std::string FileName;
    std::string OutputFileName;
    std::string PropertyName;
    int NumberOfBoxes2D = 0;
    int NumberOfBoxes3D = 0;
    tidra::Array2D<int> Boxes2D;
    tidra::Array3D<int> Boxes3D;
    tidra::Array2D<float> BoxMatrix;
    ModuleTime::ComputeTimeHandle ObjTime = nullptr;
    ModuleBathymetry::BathymetryHandle ObjBathymetry = nullptr;
    ModuleGeometry::GeometryHandle ObjGeometry = nullptr;
    ModuleMap::MapHandle ObjMap = nullptr;
    ModuleHorizontalMap::HorizontalMapHandle ObjHorizontalMap = nullptr;
    ModuleHorizontalGrid::HorizontalGridHandle ObjHorizontalGrid = nullptr;
};

}  // namespace ModuleBoxDif

namespace ModuleBoxDif::fake {

struct BoxDifCall {
    std::string Operation;
    BoxDifHandle Instance = nullptr;  // the instance the call named (or built)
    // StartBoxDif only: what the holder gave.
    std::optional<float> Hmin;
    std::optional<std::string> BoxFileName;
    std::optional<std::string> OutputFileName;
    std::optional<std::vector<std::string>> PropertyNames;  // allocated lists only
    std::optional<std::vector<std::string>> RateNames;
    std::optional<bool> ExternalFluxes;
    ModuleTime::ComputeTimeHandle ObjTime = nullptr;
    ModuleBathymetry::BathymetryHandle ObjBathymetry = nullptr;
    ModuleGeometry::GeometryHandle ObjGeometry = nullptr;
    ModuleMap::MapHandle ObjMap = nullptr;
    ModuleHorizontalMap::HorizontalMapHandle ObjHorizontalMap = nullptr;
    ModuleHorizontalGrid::HorizontalGridHandle ObjHorizontalGrid = nullptr;
    // BoxDif3D and BoxDif2D: the arrays and the name received; the rate
    // integrations: the rate and its name; BoxDifOutPut: the output number.
    const double* FluxX = nullptr;
    const double* FluxY = nullptr;
    const double* FluxZ = nullptr;
    const double* Field3D = nullptr;
    const double* Field2D = nullptr;
    const float* Rate = nullptr;
    std::optional<std::string> Name;
    std::optional<int> OutputNumber;
};

// What the next new instance gets: its box maps (copied as they are) and counts.
struct Script {
    tidra::Array2D<int> Boxes2D;
    tidra::Array3D<int> Boxes3D;
    int NumberOfBoxes2D = 0;
    int NumberOfBoxes3D = 0;
};

std::vector<BoxDifCall>& Calls();
std::vector<std::string> CallNames();
// An operation named here answers with the status given, changing nothing.
std::map<std::string, int>& FailWith();
Script& Scripted();
// Told "ModuleBoxDif::<operation>" at every call, when set (one journal of
// several fakes).
std::function<void(std::string_view)>& OnCall();
// Instances built and not yet freed, in the order they were built.
std::vector<BoxDifHandle> Live();
// Frees an instance whatever its locks and users (a test cleaning up after a
// scripted failure).
void Destroy(BoxDifHandle& ObjBoxDif);
// Forgets the calls, the scripted answers and the script.
void Reset();

}  // namespace ModuleBoxDif::fake
