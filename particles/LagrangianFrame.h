// ModuleLagrangian: the frame's own steps, the status and the locks, for the
// module's sources and its tests.
#pragma once

#include "particles/LagrangianRecord.h"

namespace ModuleLagrangian {

// The lock texts: every misuse is a fatal report naming "ModuleParticOrigin".
const tidra::LockTexts& LagrangianLocks();
// 1 null, 7 read-locked, 8 write-locked, 9 idle, -99 both flags.
void Ready(LagrangianHandle ObjLagrangian, int& ready);
void Write_Lock(LagrangianHandle ObjLagrangian);
void Write_Unlock(LagrangianHandle ObjLagrangian);
void Read_Lock(LagrangianHandle ObjLagrangian);
void Read_Unlock(LagrangianHandle ObjLagrangian);

// Bounds from the geometry and the four file names of the run's file list.
void ConstructGlobalVariables(LagrangianObject& Me);
// The particle grid in metres: grid lines (metric) or distances (geographic).
void ConstructParticleGrid(LagrangianObject& Me);
// Takes the neighbours' fields for a construction or a step; the release
// gives back what was taken.
void ReadLockExternalVar(LagrangianObject& Me);
void ReadUnLockExternalVar(LagrangianObject& Me);

}  // namespace ModuleLagrangian
