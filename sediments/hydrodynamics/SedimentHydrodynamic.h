// ModuleSedimentHydrodynamic: the front end through which the sediment
// properties reach the water of the sediment bed. It reads HYDRO_MODEL from
// the sediment data file, starts the chosen bed-water model (the soil or the
// consolidation, or none) on the grid objects and the clock it shares with its
// holder, and forwards every view request, step and destruction to it. Every
// view it lends is the model's own, handed on unchanged, and holds one read
// lock on the front end and one on the model.
#pragma once

#include "foundation/Arrays.h"
#include "foundation/EnterDataInstance.h"
#include "foundation/Instance.h"
#include "foundation/Time.h"
#include "geometry/Geometry.h"
#include "geometry/Map.h"
#include "grid/Bathymetry.h"
#include "grid/GridTypes.h"
#include "grid/HorizontalGrid.h"
#include "grid/HorizontalMap.h"
#include "sediments/consolidation/Consolidation.h"
#include "sediments/soil/Soil.h"

#include <string>

namespace ModuleSedimentHydrodynamic {

using ModuleTime::DateTime;
using tidra::Size3D;

// Model codes, chosen by HYDRO_MODEL.
inline constexpr int SOIL_MODEL_ = 1;
inline constexpr int TIDRA2D_MODEL_ = 2;
inline constexpr int TIDRA2000_MODEL_ = 3;
inline constexpr int CONSOLIDATION_MODEL_ = 4;

inline constexpr std::size_t NameLength = 128;

using View3DReal4 = tidra::Array3DView<const float>;
using View3DReal8 = tidra::Array3DView<const double>;
using View2DReal4 = tidra::Array2DView<const float>;
using View2DReal8 = tidra::Array2DView<const double>;
using View2DInt = tidra::Array2DView<const int>;

struct SedimentHydrodynamicObject {
    int ID = 0;
    std::string Name = std::string(NameLength, '\0');
    tidra::InstanceHeader Header;  // Users, Readers, WriteLock, ReadLock
    std::string DataFile;
    Size3D Size = tidra::UnsetSize3D(-9999999);
    Size3D WorkSize = tidra::UnsetSize3D(-9999999);
    DateTime ActualTime;  // every field -9.9e15 until assigned
    float DT = tidra::NullReal;
    int HydroModel = 0;
    ModuleEnterData::EnterDataHandle ObjEnterData = nullptr;
    ModuleBathymetry::BathymetryHandle ObjBathymetry = nullptr;
    ModuleHorizontalGrid::HorizontalGridHandle ObjHorizontalGrid = nullptr;
    ModuleTime::ComputeTimeHandle ObjTime = nullptr;
    ModuleGeometry::GeometryHandle ObjGeometry = nullptr;
    ModuleHorizontalMap::HorizontalMapHandle ObjHorizontalMap = nullptr;
    ModuleMap::MapHandle ObjMap = nullptr;
    ModuleSoil::SoilHandle ObjSoil = nullptr;
    ModuleConsolidation::ConsolidationHandle ObjConsolidation = nullptr;

    SedimentHydrodynamicObject() = default;
    SedimentHydrodynamicObject(const SedimentHydrodynamicObject&) = delete;
    SedimentHydrodynamicObject& operator=(const SedimentHydrodynamicObject&) = delete;
};
using SedimentHydrodynamicHandle = SedimentHydrodynamicObject*;

// Joins the instance behind ObjSedimentHydrodynamic (NewObj receives it, one
// holder more, nothing read), or builds a new one into both: joins the clock
// (which must exist) and the holder's grid objects (each built and handed back
// to the holder when the holder has none), reads HYDRO_MODEL from the file of
// SED_DAT and starts the chosen model on its own handles. FlufMassInitial is
// read under the consolidation only. STAT 0; every failure stops.
void StartSedimentHydrodynamic1(SedimentHydrodynamicHandle& ObjSedimentHydrodynamic,
                                SedimentHydrodynamicHandle& NewObjSedimentHydrodynamic,
                                ModuleBathymetry::BathymetryHandle& ObjBathymetry,
                                ModuleHorizontalGrid::HorizontalGridHandle& ObjHorizontalGrid,
                                ModuleGeometry::GeometryHandle& ObjGeometry,
                                ModuleHorizontalMap::HorizontalMapHandle& ObjHorizontalMap, ModuleMap::MapHandle& ObjMap,
                                ModuleTime::ComputeTimeHandle ObjTime, View2DReal4 FlufMassInitial,
                                int* STAT = nullptr);

// One step of the chosen model on an idle instance; DT receives the time step
// the model reports (the clock's without a model). STAT 0; otherwise the
// Ready answer and nothing is done.
void Modify_SedimentHydrodynamic(SedimentHydrodynamicHandle ObjSedimentHydrodynamic, float& DT,
                                 View2DReal4 FlufMass, View2DReal4& ConsolidatedMass, tidra::Array3DView<const float> DryDensity,
                                 View2DReal4 InfiltrationIn, View2DReal8& TopWaterFlux, View2DReal4 AtmosphereFluxIn,
                                 bool WaterColumnOn, View2DInt WaterColumnPointsIn, View2DInt AuxiliaryIn,
                                 int* STAT = nullptr);

// A holder gives up its handle; the last one prints the progress report,
// gives back the grid objects and the clock, kills the model and frees the
// instance. STAT: 0; 1 no instance; 12 no users.
void KillSedimentHydrodynamic(SedimentHydrodynamicHandle& ObjSedimentHydrodynamic, int* STAT = nullptr);
void AssociateSedHydrodynamic(SedimentHydrodynamicHandle ObjSedimentHydrodynamic,
                              SedimentHydrodynamicHandle& NewObjSedimentHydrodynamic, int* STAT = nullptr);
void AssociateObjSedHydrodynamic(SedimentHydrodynamicHandle ObjSedimentHydrodynamic,
                                 SedimentHydrodynamicHandle& NewObjSedimentHydrodynamic);
void DeassociateObjSedHydrodynamic(SedimentHydrodynamicHandle& ObjSedimentHydrodynamic);
void GetSedHydrodynamicStatus(SedimentHydrodynamicHandle ObjSedimentHydrodynamic, bool* Exists = nullptr,
                              bool* ReadLocked = nullptr, bool* WriteLocked = nullptr);

// Accessors: on an idle or read-locked instance each view passed on to the
// model holds one front-end read lock; otherwise the status is the Ready
// answer and nothing is lent.
void GetWaterFluxes(SedimentHydrodynamicHandle ObjSedimentHydrodynamic, View3DReal8* FluxX = nullptr,
                    View3DReal8* FluxY = nullptr, View3DReal8* FluxZ = nullptr, View2DReal8* Flux2D = nullptr,
                    int* STAT = nullptr);
void GetDischargesFluxes(SedimentHydrodynamicHandle ObjSedimentHydrodynamic, View3DReal8* DischargesFlux = nullptr,
                         int* STAT = nullptr);
// Always two front-end locks, one per release.
void GetHorizontalVelocity(SedimentHydrodynamicHandle ObjSedimentHydrodynamic, View3DReal4* VelocityU,
                           View3DReal4* VelocityV, int* STAT = nullptr);
// No model supplies the first view: asking for it stops.
void GetVerticalVelocitySediment(SedimentHydrodynamicHandle ObjSedimentHydrodynamic, View3DReal4* First = nullptr,
                                 View3DReal4* VerticalVelocity = nullptr, int* STAT = nullptr);
void GetSedimentDiffusionField(SedimentHydrodynamicHandle ObjSedimentHydrodynamic, View3DReal4& DiffusionField,
                               int* STAT = nullptr);
void GetWaterLevel(SedimentHydrodynamicHandle ObjSedimentHydrodynamic, View2DReal4& WaterLevel, int* STAT = nullptr);
void GetSedimentWaterVolume(SedimentHydrodynamicHandle ObjSedimentHydrodynamic, View3DReal8* WaterVolume = nullptr,
                            View3DReal8* WaterVolumeOld = nullptr, int* STAT = nullptr);
void GetDrySedimentVolume(SedimentHydrodynamicHandle ObjSedimentHydrodynamic, View3DReal8* DryVolume = nullptr,
                          View3DReal8* DryVolumeOld = nullptr, int* STAT = nullptr);
void GetWaterPercentage(SedimentHydrodynamicHandle ObjSedimentHydrodynamic, View3DReal4& WaterPercentage,
                        int* STAT = nullptr);
// The consolidation's time step, else the clock's.
void GetSedimentTimeStep(SedimentHydrodynamicHandle ObjSedimentHydrodynamic, float& DT, int* STAT = nullptr);
void GetSedHydrodynamicIDName(SedimentHydrodynamicHandle ObjSedimentHydrodynamic, int* ID = nullptr,
                              std::string* Name = nullptr, int* STAT = nullptr);
// 0 under the soil, the value unchanged otherwise.
void GetSedHydrodynamicScalar1(SedimentHydrodynamicHandle ObjSedimentHydrodynamic, float& Value, int* STAT = nullptr);
void GetSedHydrodynamicScalar2(SedimentHydrodynamicHandle ObjSedimentHydrodynamic, float& Value, int* STAT = nullptr);

// Releases: on a read-locked instance one front-end lock is given back, the
// model's release called when the view refers to an array, and the view
// cleared; otherwise the status is the Ready answer and the view is left.
void UngetSedHydrodynamic3Dreal4(SedimentHydrodynamicHandle ObjSedimentHydrodynamic, View3DReal4& View,
                                 int* STAT = nullptr);
void UngetSedHydrodynamic2Dreal4(SedimentHydrodynamicHandle ObjSedimentHydrodynamic, View2DReal4& View,
                                 int* STAT = nullptr);
void UngetSedHydrodynamic2Dreal8(SedimentHydrodynamicHandle ObjSedimentHydrodynamic, View2DReal8& View,
                                 int* STAT = nullptr);
void UngetSedHydrodynamic3Dreal8(SedimentHydrodynamicHandle ObjSedimentHydrodynamic, View3DReal8& View,
                                 int* STAT = nullptr);

// Locks: a refusal writes its lines and stops.
const tidra::LockTexts& SedimentHydrodynamicLocks();
// 1 for no instance, 7 read-locked, 8 write-locked, 9 idle, -99 both flags set.
void Ready(SedimentHydrodynamicHandle ObjSedimentHydrodynamic, int& ready);
void Write_Lock(SedimentHydrodynamicHandle ObjSedimentHydrodynamic);
void Write_Unlock(SedimentHydrodynamicHandle ObjSedimentHydrodynamic);
void Read_Lock(SedimentHydrodynamicHandle ObjSedimentHydrodynamic);
void Read_Unlock(SedimentHydrodynamicHandle ObjSedimentHydrodynamic);

}  // namespace ModuleSedimentHydrodynamic
