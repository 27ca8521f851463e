// Integration periods of the hydrodynamics: the water fluxes, discharge flows
// and compute faces averaged over periods longer than the model step, and at
// the end of each period a vertical flux that closes every cell's volume
// balance over the period.
#pragma once

#include "foundation/Arrays.h"
#include "foundation/Instance.h"
#include "foundation/Time.h"
#include "grid/GridTypes.h"

#include <list>

namespace ModuleHydroIntegration {

using View3DReal8 = tidra::Array3DView<const double>;
using View3DInt = tidra::Array3DView<const int>;

struct IntegrationPeriod {
    float IntegrationDT = 0.0f;
    float DT = 0.0f;
    ModuleTime::DateTime StartTime;
    ModuleTime::DateTime EndTime;
    int StepCount = 0;
    tidra::Size3D WorkSize;
    tidra::Array2D<int> BoundaryPoints2D;
    tidra::Array3D<double> StartVolume;
    tidra::Array3D<double> WaterFluxX;
    tidra::Array3D<double> WaterFluxY;
    tidra::Array3D<double> WaterFluxZ;
    tidra::Array3D<double> Discharges;
    tidra::Array3D<int> ComputeFacesU3D;
    tidra::Array3D<int> ComputeFacesV3D;
    tidra::Array3D<int> ComputeFacesW3D;
    tidra::Array3D<int> OpenPoints3D;
};

struct HydroIntegrationInstance {
    tidra::InstanceHeader Header;
    // In registration order; a period keeps its place (and its arrays) for
    // the life of the instance.
    std::list<IntegrationPeriod> Periods;
};
using HydroIntegrationHandle = HydroIntegrationInstance*;

const tidra::LockTexts& HydroIntegrationLocks();
void Ready(HydroIntegrationHandle ObjHydroIntegration, int& ready);
// Lock misuse writes its lines and ends in a fatal report.
void Write_Lock(HydroIntegrationHandle ObjHydroIntegration);
void Write_Unlock(HydroIntegrationHandle ObjHydroIntegration);
void Read_Lock(HydroIntegrationHandle ObjHydroIntegration);
void Read_Unlock(HydroIntegrationHandle ObjHydroIntegration);

// A new instance when ObjHydroIntegration holds none, else the same one; one
// user more. The two arguments may be one variable.
void StartHydroIntegration(HydroIntegrationHandle& ObjHydroIntegration, HydroIntegrationHandle& HydroIntegrationID,
                           int* STAT = nullptr);
// Finds or creates the period of this length over these bounds. The
// boundary points are copied over the period's extent (WorkSize one wider).
void AddHydroIntegrationPeriod(HydroIntegrationHandle ObjHydroIntegration, int ILB, int IUB, int JLB, int JUB, int KLB,
                               int KUB, float IntegrationDT, const ModuleTime::DateTime& CurrentTime, float DT,
                               tidra::Array2DView<const int> BoundaryPoints2D, int* STAT = nullptr);
// One model step for every period: start, accumulate, close.
void ModifyHydroIntegration(HydroIntegrationHandle ObjHydroIntegration, View3DReal8 WaterFluxX, View3DReal8 WaterFluxY,
                            View3DReal8 DischargeFlow, View3DInt ComputeFacesU, View3DInt ComputeFacesV,
                            View3DReal8 VolumeNew, View3DReal8 VolumeOld, const ModuleTime::DateTime& CurrentTime,
                            int* STAT = nullptr);

// Lend a period's arrays, one read lock each.
void GetHydroIntegrationWaterFluxes(HydroIntegrationHandle ObjHydroIntegration, float IntegrationDT, int ILB, int IUB,
                                    int JLB, int JUB, int KLB, int KUB, View3DReal8* WaterFluxX = nullptr,
                                    View3DReal8* WaterFluxY = nullptr, View3DReal8* WaterFluxZ = nullptr,
                                    int* STAT = nullptr);
void GetHydroIntegrationComputeFaces(HydroIntegrationHandle ObjHydroIntegration, float IntegrationDT, int ILB, int IUB,
                                     int JLB, int JUB, int KLB, int KUB, View3DInt* ComputeFacesU = nullptr,
                                     View3DInt* ComputeFacesV = nullptr, View3DInt* ComputeFacesW = nullptr,
                                     View3DInt* OpenPoints = nullptr, int* STAT = nullptr);
void GetHydroIntegrationVolume(HydroIntegrationHandle ObjHydroIntegration, float IntegrationDT, int ILB, int IUB,
                               int JLB, int JUB, int KLB, int KUB, View3DReal8* Volume = nullptr, int* STAT = nullptr);
void GetHydroIntegrationDischarges(HydroIntegrationHandle ObjHydroIntegration, float IntegrationDT, int ILB, int IUB,
                                   int JLB, int JUB, int KLB, int KUB, View3DReal8* Discharges = nullptr,
                                   int* STAT = nullptr);
void UngetHydroIntegration3Dinteger(HydroIntegrationHandle ObjHydroIntegration, View3DInt& View, int* STAT = nullptr);
void UngetHydroIntegration3Dreal8(HydroIntegrationHandle ObjHydroIntegration, View3DReal8& View, int* STAT = nullptr);
void GetHydroIntegrationStatus(HydroIntegrationHandle ObjHydroIntegration, bool* Exists = nullptr,
                               bool* ReadLocked = nullptr, bool* WriteLocked = nullptr);
// -99, 0, 1, 2, 7, 8, 9 and 12 in this order.
void GetHydroIntegrationStatusCodes(int* UNDEFINED_ERR = nullptr, int* SUCCESS = nullptr,
                                    int* NOT_CONSTRUCTED = nullptr, int* CODE_2 = nullptr, int* READ_LOCKED = nullptr,
                                    int* WRITE_LOCKED = nullptr, int* IDLE = nullptr, int* NO_USERS = nullptr);
// One user less; the last one frees the instance with its periods. STAT 0,
// 1 (no instance) or 12 (no users).
void KillHydroIntegration(HydroIntegrationHandle& ObjHydroIntegration, int* STAT = nullptr);
void DeassociateObjHydroIntegration(HydroIntegrationHandle& ObjHydroIntegration);

}  // namespace ModuleHydroIntegration
