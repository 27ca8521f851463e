// ModuleFreeVerticalMovement: settling of particulate water properties. The
// instance (shared by every settling property of its holder), its
// construction and destruction, its accessors and locks, and the step that
// moves one property down its columns and deposits what leaves the bottom
// cell into the bottom.
#pragma once

#include "foundation/Arrays.h"
#include "foundation/Instance.h"
#include "foundation/Time.h"
#include "grid/GridTypes.h"

#include <string_view>

namespace ModuleBathymetry { struct BathymetryInstance; }
namespace ModuleBottom { struct BottomObject; }
namespace ModuleGeometry { struct GeometryInstance; }
namespace ModuleHorizontalGrid { struct HorizontalGridInstance; }
namespace ModuleHorizontalMap { struct HorizontalMapInstance; }
namespace ModuleHydrodynamic { struct HydrodynamicObject; }
namespace ModuleMap { struct MapInstance; }

namespace ModuleFreeVerticalMovement {

using ModuleTime::DateTime;
using tidra::Array1D;
using tidra::Array2D;
using tidra::Array3D;
using tidra::Size3D;

using View2D = tidra::Array2DView<const float>;
using View3D = tidra::Array3DView<const float>;
using View3DInt = tidra::Array3DView<const int>;

struct FreeVerticalMovementObject {
    tidra::InstanceHeader Header;  // users, readers, lock flags
    Size3D Size{-9999999, -9999999, -9999999, -9999999, -9999999, -9999999};
    Size3D WorkSize{-9999999, -9999999, -9999999, -9999999, -9999999, -9999999};
    View2D ShearStress;
    bool DepositionOn = false;
    View2D CriticalShearDeposition;
    View3DInt LandPoints3D;
    View3DInt OpenPoints3D;
    tidra::Array3DView<float> Concentration;
    View3D CohesiveSediment;
    View3D Salinity;
    DateTime ActualTime;
    float DT = tidra::NullReal;
    bool WSConstant = false;
    bool SaltInt = false;
    float SaltIntValue = tidra::NullReal;
    float WSValue = tidra::NullReal;
    float CHS = tidra::NullReal;
    float KL = tidra::NullReal;
    float KL1 = tidra::NullReal;
    float M = tidra::NullReal;
    float ML = tidra::NullReal;
    float ImpExp = tidra::NullReal;
    Array3D<float> D;
    Array3D<double> E;
    Array3D<float> F;
    Array3D<float> FluxCoefLower;
    Array3D<float> FluxCoefCell;
    Array3D<float> LowerFaceFlux;
    Array3D<float> SettlingVelocity;
    Array2D<float> DepositionFlux;
    Array3D<float> TI;
    Array1D<double> VECG;
    Array1D<double> VECW;
    ModuleTime::ComputeTime* ObjTime = nullptr;
    ModuleBathymetry::BathymetryInstance* ObjBathymetry = nullptr;
    ModuleMap::MapInstance* ObjMap = nullptr;
    ModuleBottom::BottomObject* ObjBottom = nullptr;
    ModuleHorizontalGrid::HorizontalGridInstance* ObjHorizontalGrid = nullptr;
    ModuleHorizontalMap::HorizontalMapInstance* ObjHorizontalMap = nullptr;
    ModuleGeometry::GeometryInstance* ObjGeometry = nullptr;
    ModuleHydrodynamic::HydrodynamicObject* ObjHydrodynamic = nullptr;
};
using FreeVerticalMovementHandle = FreeVerticalMovementObject*;

const tidra::LockTexts& FreeVerticalMovementLocks();

// Builds the instance on the caller's modules (each shared through its own
// constructor) into FreeVerticalMovement and NewHandle; given a handle that
// already names an instance, NewHandle receives it and one user more.
// STAT 0; failures stop.
void Construct_FreeVerticalMovement(FreeVerticalMovementHandle& FreeVerticalMovement,
                                    FreeVerticalMovementHandle& NewHandle,
                                    ModuleBathymetry::BathymetryInstance*& Bathymetry, ModuleMap::MapInstance*& Map,
                                    ModuleBottom::BottomObject*& Bottom,
                                    ModuleHorizontalMap::HorizontalMapInstance*& HorizontalMap,
                                    ModuleHorizontalGrid::HorizontalGridInstance*& HorizontalGrid,
                                    ModuleGeometry::GeometryInstance*& Geometry,
                                    ModuleHydrodynamic::HydrodynamicObject*& Hydrodynamic,
                                    ModuleTime::ComputeTime*& Time, int* STAT = nullptr);
// The eleven work arrays over Size, each filled with the null value.
void AllocateVariables(FreeVerticalMovementObject& FreeVerticalMovement);

// A holder gives up its handle; the last one releases the modules, the
// arrays and the record. STAT 0; 1 without an instance; 12 without users.
void Kill_FreeVerticalMovement(FreeVerticalMovementHandle& FreeVerticalMovement, int* STAT = nullptr);
void DeassociateAppFreeVerticalMovement(FreeVerticalMovementHandle& FreeVerticalMovement, int* STAT = nullptr);

// Lending accessors (idle or read-locked: a read lock and the view, STAT 0;
// otherwise the Ready code and the view untouched) and their releases.
void GetSettlingVelocity(FreeVerticalMovementHandle FreeVerticalMovement, View3D& SettlingVelocity,
                         int* STAT = nullptr);
void GetDepositionFlux(FreeVerticalMovementHandle FreeVerticalMovement, View2D& DepositionFlux, int* STAT = nullptr);
void UngetFreeVerticalMovementArray(FreeVerticalMovementHandle FreeVerticalMovement, View3D& View,
                                    int* STAT = nullptr);
void UngetFreeVerticalMovementArray(FreeVerticalMovementHandle FreeVerticalMovement, View2D& View,
                                    int* STAT = nullptr);
void UngetFreeVerticalMovement(FreeVerticalMovementHandle FreeVerticalMovement, int* STAT = nullptr);

// The module's status codes, each written only where asked for.
void GetFreeVerticalMovementStatusCodes(int* UNDEFINED_ERR = nullptr, int* SUCCESS = nullptr,
                                        int* NOT_CONSTRUCTED = nullptr, int* CODE_2 = nullptr,
                                        int* READ_LOCKED = nullptr, int* WRITE_LOCKED = nullptr,
                                        int* IDLE = nullptr, int* NO_USERS = nullptr, int* CODE_17 = nullptr,
                                        int* CODE_16 = nullptr, int* CODE_15 = nullptr, int* CODE_18 = nullptr);

void Ready(FreeVerticalMovementHandle FreeVerticalMovement, int& ready);
void Write_Lock(FreeVerticalMovementHandle FreeVerticalMovement);
void Write_Unlock(FreeVerticalMovementHandle FreeVerticalMovement);
void Read_Lock(FreeVerticalMovementHandle FreeVerticalMovement);
void Read_Unlock(FreeVerticalMovementHandle FreeVerticalMovement);

// One settling step of one property: its concentration (changed in place over
// WorkSize), the cohesive sediment (read unless WSConstant) and the salinity
// (read when SaltInt); what leaves the bottom cells goes to the bottom when
// BottomFluxes. Only on an idle instance (otherwise STAT is the Ready code).
void FreeVerticalMovement_Effect(FreeVerticalMovementHandle FreeVerticalMovement,
                                 tidra::Array3DView<float> Concentration, View3D CohesiveSediment, View3D Salinity,
                                 std::string_view PropertyName, float DT, bool WSConstant, float WSValue,
                                 bool SaltInt, float SaltIntValue, float CHS, float KL, float KL1, float M, float ML,
                                 float ImpExp, const DateTime& ActualTime, bool BottomFluxes, int* STAT = nullptr);

// The settling speed (positive) of a cohesive-sediment concentration S.
float Calc_WS(const FreeVerticalMovementObject& FreeVerticalMovement, float S);
// The settling velocity w at the bottom face reduced by the deposition
// probability of shear stress Tau against the critical TauD.
float Calc_WS_fundo(float W, float Tau, float TauD);

}  // namespace ModuleFreeVerticalMovement
