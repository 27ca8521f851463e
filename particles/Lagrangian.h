// ModuleLagrangian: what the model driver reaches of the particle model of a
// model: construction, the particle step and the kill.
#pragma once

#include "foundation/Instance.h"

namespace ModuleTime { struct ComputeTime; }
namespace ModuleBathymetry { struct BathymetryInstance; }
namespace ModuleHorizontalGrid { struct HorizontalGridInstance; }
namespace ModuleHorizontalMap { struct HorizontalMapInstance; }
namespace ModuleGeometry { struct GeometryInstance; }
namespace ModuleMap { struct MapInstance; }
namespace ModuleAssimilation { struct AssimilationRecord; }
namespace ModuleHydrodynamic { struct HydrodynamicObject; }
namespace ModuleTurbulence { struct TurbulenceObject; }
namespace ModuleSurface { struct SurfaceObject; }
namespace ModuleBottom { struct BottomObject; }
namespace ModuleWaterProperties { struct WaterPropertiesInstance; }

namespace ModuleLagrangian {

// The particle instance; its record belongs to the module.
struct LagrangianObject;
using LagrangianHandle = LagrangianObject*;

// Builds the particle model from its data file ("PARTIC_DATA"), or, when
// LagrangianID already names one, only joins it (one user more);
// NewLagrangianID receives the instance. The other handles are the model's.
// STAT 0.
void ConstructLagrangian(LagrangianHandle& LagrangianID, LagrangianHandle& NewLagrangianID,
                         ModuleTime::ComputeTime* TimeID, ModuleBathymetry::BathymetryInstance* BathymetryID,
                         ModuleHorizontalGrid::HorizontalGridInstance* HorizontalGridID,
                         ModuleHorizontalMap::HorizontalMapInstance* HorizontalMapID,
                         ModuleGeometry::GeometryInstance* GeometryID, ModuleMap::MapInstance* MapID,
                         ModuleAssimilation::AssimilationRecord* AssimilationID,
                         ModuleHydrodynamic::HydrodynamicObject* HydrodynamicID,
                         ModuleTurbulence::TurbulenceObject* TurbulenceID, ModuleSurface::SurfaceObject* SurfaceID,
                         ModuleBottom::BottomObject* BottomID,
                         ModuleWaterProperties::WaterPropertiesInstance* WaterPropertiesID, int* STAT = nullptr);
// One particle step. STAT 0, or the Ready code when the instance is not idle.
void ModifyLagrangian(LagrangianHandle LagrangianID, int* STAT = nullptr);
// A holder gives up its handle; the last one destroys the particle model.
// STAT 0, 1 no instance, 12 no user left.
void KillLagrangian(LagrangianHandle& LagrangianID, int* STAT = nullptr);

}  // namespace ModuleLagrangian
