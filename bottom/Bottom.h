// ModuleBottom: the bottom instance as the modules that share it reach it:
// its construction or joining, its holders, its status and its four locks.
#pragma once

#include "foundation/Instance.h"

namespace ModuleBathymetry { struct BathymetryInstance; }
namespace ModuleGeometry { struct GeometryInstance; }
namespace ModuleHorizontalGrid { struct HorizontalGridInstance; }
namespace ModuleHorizontalMap { struct HorizontalMapInstance; }
namespace ModuleMap { struct MapInstance; }
namespace ModuleTime { struct ComputeTime; }

namespace ModuleBottom {

// The bottom instance; its record belongs to the bottom module.
struct BottomObject;
using BottomHandle = BottomObject*;

const tidra::LockTexts& BottomLocks();

// Builds the instance into BottomID when it names none, else joins it;
// ObjBottom receives the handle in both cases. The two handles may be the
// same variable. STAT 0.
void Construct_Bottom(BottomHandle& BottomID, BottomHandle& ObjBottom, ModuleMap::MapInstance* ObjMap,
                      ModuleBathymetry::BathymetryInstance* ObjBathymetry,
                      ModuleHorizontalGrid::HorizontalGridInstance* ObjHorizontalGrid,
                      ModuleGeometry::GeometryInstance* ObjGeometry, ModuleTime::ComputeTime* ObjTime,
                      ModuleHorizontalMap::HorizontalMapInstance* ObjHorizontalMap, int* STAT = nullptr);

// A holder gives up its handle (cleared); the last one writes the final-state
// file and destroys the instance. STAT 0; 1 without an instance; 12 when no
// user is left.
void KillBottom(BottomHandle& ObjBottom, int* STAT = nullptr);
// A further holder: the handle copied, one user more.
void AssociateAppBottom(BottomHandle ObjBottom, BottomHandle& NewObjBottom);
// One holder fewer, its handle cleared; a negative count stops.
void DeassociateAppBottom(BottomHandle& ObjBottom);

// 1 for no instance, 7 read-locked, 8 write-locked, 9 idle, -99 both flags set.
void Ready(BottomHandle ObjBottom, int& ready);
void Write_Lock(BottomHandle ObjBottom);
void Write_Unlock(BottomHandle ObjBottom);
void Read_Lock(BottomHandle ObjBottom);
void Read_Unlock(BottomHandle ObjBottom);

}  // namespace ModuleBottom
