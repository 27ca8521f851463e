// Recording fake of the reaction-model library (surface/WaterQuality.h and
// the sinks-and-sources interface): linked in place of tidra_quality. A new
// water-quality instance takes the variable indices, size and time step the
// test scripted; every call is recorded in order with the search type or
// instance it named, and an operation can be scripted to answer with a
// status of the test's choice. An interface made by the test answers
// Modify_Interface with a scripted change per second of each property and
// GetRateFlux with a scripted rate of each pair, in every cell.
#pragma once

#include "surface/Interface.h"
#include "surface/WaterQuality.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ModuleWaterQuality::fake {

struct QualityCall {
    std::string Operation;
    WaterQualityHandle Instance = nullptr;  // the instance the call named (or built)
    std::optional<int> ExtractType{};        // StartWaterQuality only
};

// What the next new instance answers.
struct Script {
    WQPropertyIndex Index;
    int SizeUB = 0;
    float DTSecond = 3600.0f;
};

// The arrays one WaterQuality call was handed, copied as they came in.
struct QualityStep {
    WaterQualityHandle Instance = nullptr;
    std::vector<float> Salinity, Temperature, ShortWaveRadiation, ShortWaveExtinction, Thickness;
    std::optional<std::vector<float>> FishFood{};
    std::vector<std::vector<float>> Mass{};  // Mass[row - lower row][cell - lower cell]
    int MassRowLB = 0, MassCellLB = 0;
    int ArrayLB = 0, ArrayUB = 0;
    bool OpenPoints = false;
};

std::vector<QualityCall>& Calls();
std::vector<QualityStep>& Steps();
// When set, every mass value of a WaterQuality call becomes step(row, cell, value).
std::function<float(int, int, float)>& OnMass();
std::vector<std::string> CallNames();
// An operation named here answers with the status given, changing nothing.
std::map<std::string, int>& FailWith();
Script& Scripted();
// Instances built and not yet freed.
int& Live();
// Forgets the calls, the scripted answers and the script.
void Reset();

}  // namespace ModuleWaterQuality::fake

namespace ModuleInterface::fake {

struct InterfaceCall {
    std::string Operation;
    InterfaceHandle Instance = nullptr;
    std::string Property{};                 // Modify_Interface: the name; GetRateFlux: "first/second"
    const float* Concentration = nullptr;   // Modify_Interface: the field given
    bool ShortWave = false, Extinction = false, WaterPercentage = false;  // which fields were given
    ModuleTime::DateTime Time{};
    std::optional<float> Interval{};
    // GetRateFlux: which cell volumes were given.
    bool WaterVolume = false, DryVolume = false, Factor = false;
    // ConstructInterface only: what the holder gave.
    std::string SinksSourcesModel{};
    std::vector<std::string> PropertiesList{};
    ModuleMap::MapInstance* ObjMap = nullptr;
    ModuleBathymetry::BathymetryInstance* ObjBathymetry = nullptr;
    ModuleHorizontalMap::HorizontalMapInstance* ObjHorizontalMap = nullptr;
    ModuleHorizontalGrid::HorizontalGridInstance* ObjHorizontalGrid = nullptr;
    ModuleGeometry::GeometryInstance* ObjGeometry = nullptr;
    ModuleTime::ComputeTimeHandle ObjTime = nullptr;
};

std::vector<InterfaceCall>& Calls();
std::vector<std::string> CallNames();
// An operation named here answers with the status given, changing nothing.
std::map<std::string, int>& FailWith();
// The model's change per second of a property, by its name without blanks:
// Modify_Interface with an interval adds it times the interval to each cell.
std::map<std::string, float>& Change();
// The rate of a pair ("first/second", names without blanks), in every cell.
std::map<std::string, float>& Rate();
// The model's time step in seconds that ConstructInterface gives.
float& ScriptedDT();
// A new interface over the cells given, with one user.
InterfaceHandle Make(const tidra::Size3D& work);
void Destroy(InterfaceHandle& ObjInterface);
// Interfaces built (by Make or ConstructInterface) and not yet freed.
int& Live();
// Forgets the calls, the scripted answers, changes, rates and the time step.
void Reset();

}  // namespace ModuleInterface::fake
