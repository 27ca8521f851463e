// ModuleTurbGOTM: the one-dimensional turbulence closure (ModuleGOTM) applied
// to every open water column of the 3-D grid. The instance keeps the 3-D
// fields of turbulent kinetic energy, length scale, dissipation and vertical
// eddy viscosity and diffusivity; once per time step it copies each column
// into the closure's column arrays, lets the closure advance it and copies
// the result back. The state is carried from one run to the next in a
// continuation file of framed records.
//
// The handle is the instance record itself (null: none); every holder keeps a
// copy of it.
#pragma once

#include "foundation/Arrays.h"
#include "foundation/Instance.h"
#include "foundation/Time.h"
#include "grid/GridTypes.h"
#include "turbulence/GOTM.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace ModuleBathymetry { struct BathymetryInstance; }
namespace ModuleBottom { struct BottomObject; }
namespace ModuleGeometry { struct GeometryInstance; }
namespace ModuleHorizontalGrid { struct HorizontalGridInstance; }
namespace ModuleHorizontalMap { struct HorizontalMapInstance; }
namespace ModuleMap { struct MapInstance; }
namespace ModuleSurface { struct SurfaceObject; }

namespace ModuleTurbGOTM {

using View2D = tidra::Array2DView<const float>;
using View3D = tidra::Array3DView<const float>;

// The column arrays of one column step: the closure with its own column
// arrays and work arrays, and the column inputs. Columns are independent:
// a column step touches only these arrays and its own column of the fields,
// and nothing an earlier column left in them reaches its result, so a
// column's result does not depend on which set of arrays stepped it.
struct ColumnArrays {
    tidra::Array1D<double> P_1D, B_1D, NN_1D, SS_1D, h;
    std::unique_ptr<ModuleGOTM::GOTMClosure> OBJGOTM;
};

struct TurbGOTMRecord {
    // 3-D fields over Size (k: layer interfaces, bottom to surface).
    tidra::Array3D<float> TKE, L, eps, num, nuh;
    tidra::Array3D<float> MixingLength1, MixingLength2;
    tidra::Array3D<float> P, B;
    // The column arrays over Size's K bounds with their closure instance, one
    // set for each thread the step's column loop may run on (the threads of
    // the construction; with more threads later the columns run on one).
    std::vector<ColumnArrays> Columns;
    std::vector<std::atomic<bool>> ColumnsTaken;  // by a block of the step, one flag a set
    float DT = tidra::NullReal;
    tidra::Size3D Size = tidra::UnsetSize3D(tidra::NullInt);
    tidra::Size3D WorkSize = tidra::UnsetSize3D(tidra::NullInt);
    tidra::InstanceHeader Header;  // users, readers, write-lock flag, read-lock flag
    // The caller's fields, held during a step only.
    View3D VelocityU, VelocityV, Density, NN, SS;
    View2D Chezy;
    float ReferenceDensity = tidra::NullReal;
    float SurfaceRugosity = tidra::NullReal;
    float BottomRugosity = tidra::NullReal;
    ModuleTime::DateTime CurrentTime;  // every field -9.9e15 until set
    std::string ParameterFile;  // TURB_GOTM
    std::string FinalFile;      // TURB_FIN
    std::string InitialFile;    // TURB_INI (only when continuing)
    std::unique_ptr<ModuleGOTM::GOTMParameters> OBJGOTMParameters;
    ModuleTime::ComputeTimeHandle ObjTime = nullptr;
    ModuleBathymetry::BathymetryInstance* ObjBathymetry = nullptr;
    ModuleHorizontalMap::HorizontalMapInstance* ObjHorizontalMap = nullptr;
    ModuleHorizontalGrid::HorizontalGridInstance* ObjHorizontalGrid = nullptr;
    ModuleMap::MapInstance* ObjMap = nullptr;
    ModuleGeometry::GeometryInstance* ObjGeometry = nullptr;
    ModuleBottom::BottomObject* ObjBottom = nullptr;
    ModuleSurface::SurfaceObject* ObjSurface = nullptr;
};
using TurbGOTMHandle = TurbGOTMRecord*;

const tidra::LockTexts& TurbGOTMLocks();

// ---------------------------------------------------------------------------
// Construction and time step.

// Builds the instance into ObjTurbGOTM when it names none, else joins it;
// TurbGOTMID receives it and it gains a user. The two handles may be the same
// variable. The modules given are joined; with Continuous the previous run's
// state is read from the continuation file. STAT 0; failures stop.
void StartTurbGOTM(TurbGOTMHandle& ObjTurbGOTM, TurbGOTMHandle& TurbGOTMID, ModuleTime::ComputeTimeHandle ObjTime,
                   ModuleBathymetry::BathymetryInstance* ObjBathymetry, ModuleMap::MapInstance* ObjMap,
                   ModuleHorizontalMap::HorizontalMapInstance* ObjHorizontalMap,
                   ModuleHorizontalGrid::HorizontalGridInstance* ObjHorizontalGrid,
                   ModuleGeometry::GeometryInstance* ObjGeometry, ModuleSurface::SurfaceObject* ObjSurface,
                   ModuleBottom::BottomObject* ObjBottom, bool Continuous, int* STAT = nullptr);
// The fields, the column arrays and the closure instance.
void AllocateVariables(TurbGOTMRecord& TurbGOTM, int* STAT = nullptr);

// One time step. Only NN, SS (over Size; k = KUB+1 the surface) and
// ReferenceDensity are used; the other fields are held for the call. STAT 0,
// or the Ready code of an instance that is not idle (nothing done).
void TurbGOTM(TurbGOTMHandle ObjTurbGOTM, const View3D& VelocityU, const View3D& VelocityV, const View3D& Density,
              const View2D& Chezy, float ReferenceDensity, const View3D& NN, const View3D& SS, int* STAT = nullptr);
// P = (ALPHA NN + SS) num and B = -(NN nuh) over Size, from the step's NN and SS.
void ComputeProductionTerms(TurbGOTMRecord& TurbGOTM);

// ---------------------------------------------------------------------------
// Continuation file: six framed records (the time of writing as six 4-byte
// reals, then num, nuh, TKE, L and eps over Size, i fastest).

void Read_Final_Turbulence_File(TurbGOTMRecord& TurbGOTM);
void Write_Final_Turbulence_File(TurbGOTMRecord& TurbGOTM);

// ---------------------------------------------------------------------------
// Accessors: on an idle or read-locked instance each view given is lent
// (STAT 0); otherwise the Ready code and nothing lent.

// One read lock for each view given.
void GetTurbGOTM_MixingLength(TurbGOTMHandle ObjTurbGOTM, View3D* MixingLength1 = nullptr,
                              View3D* MixingLength2 = nullptr, int* STAT = nullptr);
void GetTurbGOTM_Viscosity(TurbGOTMHandle ObjTurbGOTM, View3D& Viscosity, int* STAT = nullptr);
void GetTurbGOTM_Diffusivity(TurbGOTMHandle ObjTurbGOTM, View3D& Diffusivity, int* STAT = nullptr);
// The five views under one read lock.
void GetTurbGOTM_Variables(TurbGOTMHandle ObjTurbGOTM, View3D& TKE, View3D& eps, View3D& L, View3D& P, View3D& B,
                           int* STAT = nullptr);
// Releases (only while read-locked; otherwise the Ready code, nothing changed).
void UngetTurbGOTM(TurbGOTMHandle ObjTurbGOTM, View3D& View, int* STAT = nullptr);
void UngetTurbGOTM_Variables(TurbGOTMHandle ObjTurbGOTM, View3D& TKE, View3D& eps, View3D& L, View3D& P, View3D& B,
                             int* STAT = nullptr);

// ---------------------------------------------------------------------------
// Holders, status and locks.

// A holder gives up its handle (cleared); the last one writes the
// continuation file and destroys the instance. STAT 0; 1 without an
// instance; 12 when no user is left.
void KillTurbGOTM(TurbGOTMHandle& ObjTurbGOTM, int* STAT = nullptr);
// Releases the modules held and frees the instance; the handle is cleared.
void KillGotmMemory(TurbGOTMHandle& ObjTurbGOTM);
void AssociateTurbGOTM(TurbGOTMHandle ObjTurbGOTM, TurbGOTMHandle& NewObjTurbGOTM);
void DeassociateObjTurbGOTM(TurbGOTMHandle& ObjTurbGOTM);

// 1 for no instance, 7 read-locked, 8 write-locked, 9 idle, -99 both flags set.
void Ready(TurbGOTMHandle ObjTurbGOTM, int& ready);
void Write_Lock(TurbGOTMHandle ObjTurbGOTM);
void Write_Unlock(TurbGOTMHandle ObjTurbGOTM);
void Read_Lock(TurbGOTMHandle ObjTurbGOTM);
void Read_Unlock(TurbGOTMHandle ObjTurbGOTM);

// -99, 0, 1, 2, 7, 8, 9, 12 in this order.
void GetTurbGOTMStatusCodes(int* UNDEFINED_ERR = nullptr, int* SUCCESS = nullptr, int* NOT_CONSTRUCTED = nullptr,
                            int* CODE_2 = nullptr, int* READ_LOCKED = nullptr, int* WRITE_LOCKED = nullptr,
                            int* IDLE = nullptr, int* NO_USERS = nullptr);

}  // namespace ModuleTurbGOTM
