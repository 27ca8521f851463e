// Recording fake of the surface module (surface/Surface.h). Linked in place of
// tidra_surface: instances, their properties and their wind shear velocity
// are made by the test, every call is recorded in order with the property and time it asked for, and an
// operation can be scripted to answer with a status of the test's choice.
#pragma once

#include "surface/Surface.h"

#include "grid/GridTypes.h"

#include <map>
#include <string>
#include <vector>

namespace ModuleSurface {

struct SurfaceProperty {
    int Dimension = 1;  // 1 scalar (Field), 2 vector (FieldX, FieldY)
    tidra::Array2D<float> Field, FieldX, FieldY;
};

struct SurfaceObject {
    tidra::InstanceHeader Header;
    tidra::Size3D Size;
    float Rugosity = 0.0f;
    std::map<int, SurfaceProperty> Properties;  // by identifier
    // The wind shear velocity, when the test sets one (over the 2-D Size).
    tidra::Array2D<float> WindShearVelocity;
};

}  // namespace ModuleSurface

namespace ModuleSurface::fake {

struct SurfaceCall {
    std::string Operation;
    int PropertyID = 0;         // GetSurfaceProperty only
    ModuleTime::DateTime Time;  // the time passed, where one is
    // GetSurfaceProperty only: a copy of the water temperature given, when one is.
    tidra::Array2D<float> WaterTemperature{};
};

std::vector<SurfaceCall>& Calls();
std::vector<std::string> CallNames();
// An operation named here answers with the status given, changing nothing.
std::map<std::string, int>& FailWith();
// The number of calls of a FailWith operation that still answer as usual
// before it fails (none when the operation is not named here).
std::map<std::string, int>& PassFirst();
// A new instance with one user and no property.
SurfaceHandle Make(const tidra::Size3D& size);
// Adds a property of the dimension given, its fields filled with fill.
SurfaceProperty& AddProperty(SurfaceHandle surface, int id, int dimension, float fill = 0.0f);
// Sets the wind shear velocity, every cell fill.
tidra::Array2D<float>& SetWindShearVelocity(SurfaceHandle surface, float fill);
void Destroy(SurfaceHandle& surface);
void Reset();
// Instances that StartSurface built and KillSurface has not freed yet.
int& Live();

}  // namespace ModuleSurface::fake
