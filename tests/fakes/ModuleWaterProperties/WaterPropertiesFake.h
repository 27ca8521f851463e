// Recording fake of the water properties (waterproperties/WaterProperties.h).
// Linked in place of tidra_waterproperties. Construct_WaterProperties makes
// an instance over the geometry's Size with a density field; the test sets
// each new instance's sub-model properties (names and flag) and reference
// density, its properties and their fields through OnConstruct. Every call goes into the driver journal
// (fakes/ModuleHydrodynamic/DriverJournal.h) with the instance's number and,
// for the father-son update, the property and the first-time flag.
#pragma once

#include "waterproperties/WaterProperties.h"

#include "fakes/ModuleHydrodynamic/DriverJournal.h"
#include "grid/GridTypes.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ModuleWaterProperties {

struct WaterPropertiesInstance {
    tidra::InstanceHeader Header;
    int ID = 0;
    tidra::Size3D Size;
    tidra::Array3D<float> Density;
    float ReferenceDensity = 1025.0f;
    bool SubModel = false;
    int NumberOfSubModelProperties = 0;
    std::vector<std::string> SubModelNames;
    ModuleDischarges::DischargesRecord* DischargesID = nullptr;
    // The properties the test sets: names (WaterPropertyExists) and fields
    // by identifier (GetConcentration); SPM lent by GetSPM when allocated.
    std::vector<std::string> PropertyNames;
    std::map<int, tidra::Array3D<float>> Concentrations;
    tidra::Array3D<float> SPM;
};

}  // namespace ModuleWaterProperties

namespace ModuleWaterProperties::fake {

// Called with every new instance (ID numbers them from 1).
std::function<void(WaterPropertiesInstance&)>& OnConstruct();
// Instances made and not yet freed.
int& Live();
void Reset();

}  // namespace ModuleWaterProperties::fake
