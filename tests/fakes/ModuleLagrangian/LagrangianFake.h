// Recording fake of the particle model (particles/Lagrangian.h). Linked in
// place of tidra_particles. Every call goes into the driver journal
// (fakes/ModuleHydrodynamic/DriverJournal.h) with the instance's number; a
// call can be scripted there to answer with a status.
#pragma once

#include "particles/Lagrangian.h"

#include "fakes/ModuleHydrodynamic/DriverJournal.h"

namespace ModuleLagrangian {

struct LagrangianObject {
    tidra::InstanceHeader Header;
    int ID = 0;
    ModuleWaterProperties::WaterPropertiesInstance* WaterPropertiesID = nullptr;
};

}  // namespace ModuleLagrangian

namespace ModuleLagrangian::fake {

// Instances made and not yet freed.
int& Live();
void Reset();

}  // namespace ModuleLagrangian::fake
