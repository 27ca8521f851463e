// ModuleModel, the driver: constructs a model with all its modules and its
// nested son models, advances the tree one step at a time and destroys it.
// The model executable's time loop calls these entries.
#pragma once

#include "foundation/Instance.h"
#include "foundation/Time.h"
#include "model/ModelData.h"

namespace ModuleModel {

using ModelHandle = ModelRecord*;

const tidra::LockTexts& ModelLocks();
// 1 for no model, 7 read-locked, 8 write-locked, 9 idle, -99 both flags set.
void Ready(ModelHandle ObjModel, int& ready);
void Write_Lock(ModelHandle ObjModel);
void Write_Unlock(ModelHandle ObjModel);
void Read_Lock(ModelHandle ObjModel);
void Read_Unlock(ModelHandle ObjModel);

// Constructs the model into ObjModel with its sons and brothers, or, when
// ObjModel already holds a model, only adds a user. NewObjModel receives the
// model; FatherModel is the father's handle (none for the top model). STAT 0.
void Construct_Model(ModelHandle& ObjModel, ModelHandle& NewObjModel, ModelHandle& FatherModel,
                     int* STAT = nullptr);
// One step of the model when it is due, then the son and the brother.
// STAT 0, or the model's Ready code when it is not idle.
void Run_Model(ModelHandle ObjModel, const ModuleTime::DateTime& GlobalTime, int* STAT = nullptr);
// One user less; the last destroys the model, its sons and its brothers.
// STAT 0, 1 no model, 12 no user.
void KillModel(ModelHandle& ObjModel, int* STAT = nullptr);

// The clock's end and begin times, and DTmin lowered to the least DT/divisor
// of the model and of every model below and beside it.
void GetConstruct_GlobalTime(ModelHandle ObjModel, ModuleTime::DateTime& EndTime, ModuleTime::DateTime& BeginTime,
                             float& DTmin, int* STAT = nullptr);
// The nine switches that callers read, in this order.
void GetModelOptions(ModelHandle ObjModel, bool* HYDRODYNAMIC = nullptr, bool* GEOMETRY = nullptr,
                     bool* WATERPROPERTIES = nullptr, bool* TURBULENCE = nullptr, bool* DISCHARGES = nullptr,
                     bool* ASSIMILATION = nullptr, bool* LAGRANGEANE = nullptr, bool* HYDRODYNAMIC_FILE = nullptr,
                     bool* WATER_QUALITY = nullptr, int* STAT = nullptr);

// Whether the model, its sons and its brothers have each ended a whole time
// step of their own DT (every part of a split step computed) at Time, or
// their run: the state a run that is asked to end stops at.
bool AtWholeSteps(const ModelRecord& Model, const ModuleTime::DateTime& Time);
// The longest DT of the model, its sons and its brothers (s).
double LongestTimeStep(const ModelRecord& Model);

void AssociateModel(ModelHandle ObjModel, ModelHandle& NewObjModel);
void DeassociateObjModel(ModelHandle& ObjModel);

// Internal steps.
void Associate_LowLevel_Modules(ModelRecord& Model);
void AskIfSonNeedsFather(ModelRecord& Model);
void FatherSonComunication(ModelRecord& Model);
void Search_Minimum_Time_Step(ModelRecord& Model, float& DTmin);
void Deassociate_LowLevel_Modules(ModelRecord& Model);
void KillFatherSonLink(ModelRecord& Model);
// While a stop that ends the model unwinds a run or a kill: closes the result
// files of the model, its sons and its brothers, so that what they hold stays
// readable.
void CloseResultFilesQuietly(ModelRecord& Model) noexcept;

// The driver's process-wide state (tests reset it).
double& LastProgressTime();
bool& WatchSetUpPending();
void ResetModelDriver();

}  // namespace ModuleModel
