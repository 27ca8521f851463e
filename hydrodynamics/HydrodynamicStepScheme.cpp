// ModuleHydrodynamic: the model's time step. Modify_Hydrodynamic fixes the
// time of the step, keeps the previous values, borrows the views of the grid,
// maps, geometry, turbulence and surface, runs one Half_Iteration (the
// alternating-direction schemes, the playback of the hydrodynamic file, or
// the geometry alone, as EVOLUTION says) and hands the result to the
// services that follow the step.
#include "hydrodynamics/Hydrodynamic.h"
#include "hydrodynamics/HydrodynamicOutput.h"
#include "hydrodynamics/HydrodynamicStep.h"
#include "hydrodynamics/HydrodynamicStepLevel.h"
#include "hydrodynamics/HydrodynamicStepMomentum.h"
#include "hydrodynamics/HydrodynamicStepVelocity.h"

#include "foundation/NonFinite.h"
#include "foundation/Parallel.h"
#include "foundation/Runtime.h"
#include "foundation/StopWatch.h"

#include <algorithm>

namespace ModuleHydrodynamic {

using namespace tidra;

namespace {

constexpr const char* ModuleName = "ModuleHydrodynamic";

// A whole-array copy into an array of the same shape, shared among the threads.
template <class T, int Rank>
void CopyInto(const BoundedArray<T, Rank>& from, BoundedArray<T, Rank>& to) {
    tidra::ParallelPieces(std::min(from.Size(), to.Size()), [&](std::size_t begin, std::size_t end) {
        std::copy(from.begin() + begin, from.begin() + end, to.begin() + begin);
    });
}

// The Chezy coefficients of the modes that solve nothing, on the views of the
// last sweep direction (cleared again afterwards).
void RefreshChezy(HydrodynamicObject& h) {
    Modify_ChezyZ(h);
    ReapplyDirection(h);
    Modify_ChezyUV(h);
    NullifyDirectionViews(h);
}

// A level or velocity that is no longer a number ends the run at the step
// that made it, before anything of the step is written: the cell and the
// time are in the stop text.
void StopOnNonFiniteState(HydrodynamicObject& h) {
    const Size3D& w = h.WorkSize;
    ModuleHorizontalMap::MapView water;
    int stat = -1;
    ModuleHorizontalMap::GetWaterPoints2D(h.HorizontalMapID, water, &stat);
    if (stat != SUCCESS_) Stop("Modify_Hydrodynamic; ModuleHydrodynamic. ERR03.");
    const auto level = FirstNonFinite(h.WaterLevel, Bounds<2>{{w.ILB, w.JLB}, {w.IUB, w.JUB}}, water);
    stat = -1;
    ModuleHorizontalMap::UngetHorizontalMap(h.HorizontalMapID, water, &stat);
    if (stat != SUCCESS_) Stop("Modify_Hydrodynamic; ModuleHydrodynamic. ERR04.");
    if (level) Stop(NonFiniteText("water level", ModuleName, *level, false, h.CurrentTime));
    StopOnNonFinite(h.VelocityU, BoundsOf(w), h.ExternalMap.ComputeFacesU, "velocity U", ModuleName, h.CurrentTime);
    StopOnNonFinite(h.VelocityV, BoundsOf(w), h.ExternalMap.ComputeFacesV, "velocity V", ModuleName, h.CurrentTime);
}

}  // namespace

namespace Schemes {

void LeendertseScheme(HydrodynamicObject& HydrodynamicID) {
    HydrodynamicObject& h = HydrodynamicID;
    ReapplyDirection(h);
    // First half step: velocity only, fluxes from the old velocities.
    MomentumTerms(h);
    VelocityEquation(h);
    Modify_HorizontalWaterFlow(h, 0.0f);
    // Second half step along the other direction: level, then velocity.
    SwapDirection(h);
    Modify_ChezyZ(h);
    Modify_ChezyUV(h);
    MomentumTerms(h);
    WaterLevelEquation(h);
    VelocityEquation(h);
    Modify_HorizontalWaterFlow(h, 1.0f);
    FluxesToLevel(h);
    NullifyDirectionViews(h);
}

void AbbottScheme(HydrodynamicObject& HydrodynamicID) {
    HydrodynamicObject& h = HydrodynamicID;
    SwapDirection(h);
    Modify_ChezyZ(h);
    Modify_ChezyUV(h);
    MomentumTerms(h);
    WaterLevelEquation(h);
    VelocityEquation(h);
    Modify_HorizontalWaterFlow(h, 0.5f);
    FluxesToLevel(h);
    NullifyDirectionViews(h);
}

}  // namespace Schemes

void Actualises_Hydrodynamic(HydrodynamicObject& HydrodynamicID) {
    HydrodynamicObject& h = HydrodynamicID;
    if (ModuleStopWatch::MonitorPerformance) ModuleStopWatch::StartWatch(ModuleName, "Actualises_Hydrodynamic");
    CopyInto(h.WaterLevel, h.WaterLevelOld);
    switch (static_cast<int>(h.DISCRETIZATION)) {
        case 1:
            // One component a step: the one of the coming sweep.
            if (h.Direction == 2) {
                CopyInto(h.VelocityU, h.VelocityUOld);
                if (h.SUBMODEL) CopyInto(h.SubVelocityU, h.SubVelocityUOld);
            } else if (h.Direction == 1) {
                CopyInto(h.VelocityV, h.VelocityVOld);
                if (h.SUBMODEL) CopyInto(h.SubVelocityV, h.SubVelocityVOld);
            } else {
                Stop("Sub. Actualises_Hydrodynamic - ModuleHydrodynamic - Err02.");
            }
            break;
        case 2:
            CopyInto(h.VelocityU, h.VelocityUOld);
            CopyInto(h.VelocityV, h.VelocityVOld);
            if (h.SUBMODEL) {
                CopyInto(h.SubVelocityU, h.SubVelocityUOld);
                CopyInto(h.SubVelocityV, h.SubVelocityVOld);
            }
            break;
        default:
            Stop("Sub. Actualises_Hydrodynamic - ModuleHydrodynamic - Err03.");
    }
    if (ModuleStopWatch::MonitorPerformance) ModuleStopWatch::StopWatch(ModuleName, "Actualises_Hydrodynamic");
}

void Half_Iteration(HydrodynamicObject& HydrodynamicID) {
    HydrodynamicObject& h = HydrodynamicID;
    Actualize_HydrodynamicTime(h);
    switch (h.EVOLUTION) {
        case Solve_Equations:
            ModifyWaterDischarges(h);
            switch (static_cast<int>(h.DISCRETIZATION)) {
                case 1:
                    Schemes::AbbottScheme(h);
                    break;
                case 2:
                    Schemes::LeendertseScheme(h);
                    break;
                default:
                    Stop("Sub. Half_Iteration - ModuleHydrodynamic - Err01.");
            }
            // The vertical flow on the old geometry, then on the new one.
            UpdateVerticalFlow(h, 1);
            New_Geometry(h);
            UpdateVerticalFlow(h, 2);
            break;
        case Read_File:
            ReadHydrodynamicFile(h);
            RefreshChezy(h);
            break;
        case No_hydrodynamic:
        case Residual_hydrodynamic:
            New_Geometry(h);
            RefreshChezy(h);
            break;
        case Run_Off:
            ModifyWaterDischarges(h);
            RunOffWaterLevel(h);
            New_Geometry(h);
            RefreshChezy(h);
            break;
        default:
            Stop("Sub. Half_Iteration - ModuleHydrodynamic - Err03");
    }
}

void New_Geometry(HydrodynamicObject& HydrodynamicID) {
    HydrodynamicObject& h = HydrodynamicID;
    // The geometry reads these while the views of the instance are given back.
    Array3DView<const int> waterPoints = h.ExternalMap.WaterPoints;
    Array2DView<const float> level(h.WaterLevel);
    Array3DView<const float> fluxVelocity(h.VelocityWFlux);
    const float dt = h.WaterLevelTimeIncrement;

    ReadUnLock_ModuleHorizontalGrid(h);
    ReadUnLock_ModuleHorizontalMap(h);
    ReadUnLock_ModuleGeometry(h);
    ReadUnLock_ModuleMap(h);

    int stat = -1;
    ModuleGeometry::ComputeVerticalGeometry(h.GeometryID, waterPoints, level, h.CurrentTime, &fluxVelocity, &dt,
                                            nullptr, &stat);
    if (stat != SUCCESS_) Stop("Subroutine New_Geometry; Module ModuleHydrodynamic. ERR01");
    waterPoints.Clear();
    level.Clear();
    fluxVelocity.Clear();

    ReadLock_ModuleHorizontalGrid(h);
    ReadLock_ModuleHorizontalMap(h);
    ReadLock_ModuleGeometry(h);
    ReadLock_ModuleMap(h);
}

void Modify_Hydrodynamic(HydrodynamicObject* HydrodynamicID, const tidra::Array3DView<const float>& Density,
                         float ReferenceDensity, float& DTPrediction, int* STAT) {
    int ready = UNDEFINED_ERR_;
    Ready(HydrodynamicID, ready);
    if (ready != IDLE_) {
        SetStat(STAT, ready);
        return;
    }
    HydrodynamicObject& h = *HydrodynamicID;
    ScopedWriteLock lock(h.Header, HydrodynamicLocks());
    if (ModuleStopWatch::MonitorPerformance) ModuleStopWatch::StartWatch(ModuleName, "Modify_Hydrodynamic");
    DTPrediction = NullReal;

    int stat = -1;
    ModuleTime::GetComputeCurrentTime(h.TimeID, h.CurrentTime, &stat);
    if (stat != SUCCESS_) Stop("Subroutine Modify_Hydrodynamic; module ModuleHydrodynamic. ERR01.");
    h.Density = Density;
    h.ReferenceDensity = ReferenceDensity;

    Actualises_Hydrodynamic(h);

    ReadLock_ModuleHorizontalGrid(h);
    ReadLock_ModuleHorizontalMap(h);
    ReadLock_ModuleGeometry(h);
    ReadLock_ModuleMap(h);
    ReadLock_ModuleTurbulence(h);
    if (h.SurfaceForcing) ReadLock_ModuleSurface(h);

    Half_Iteration(h);
    StopOnNonFiniteState(h);

    ComputeBoxesWaterFluxes(h);
    ComputeResidual(h);
    if (h.ENERGY) ComputeSystemEnergy(h);

    stat = -1;
    ModuleBottom::ModifyShearStress(h.BottomID, h.VelocityU, h.VelocityV, h.ChezyZ, h.Density, &stat);
    if (stat != SUCCESS_) Stop("Modify_Hydrodynamic; ModuleHydrodynamic. ERR02.");

    HydrodynamicOutPut(h);

    if (h.RECORDING) {
        stat = -1;
        ModuleHydrodynamicFile::ModifyHydrodynamicFileOutput(h.HydroFileOutID, h.WaterLevel, h.WaterFluxX,
                                                             h.WaterFluxY, h.DischargeFlow, h.ExternalMap.ComputeFacesU,
                                                             h.ExternalMap.ComputeFacesV, &h.CurrentTime, &stat);
        if (stat != SUCCESS_) Stop("Subroutine Modify_Hydrodynamic; module ModuleHydrodynamic. ERR02.");
    }

    ReadUnLock_ModuleTurbulence(h);
    if (h.SurfaceForcing) ReadUnLock_ModuleSurface(h);
    ReadUnLock_ModuleHorizontalGrid(h);
    ReadUnLock_ModuleHorizontalMap(h);
    ReadUnLock_ModuleGeometry(h);
    ReadUnLock_ModuleMap(h);

    ModuleTime::AssignTime(h.LastStepTime, h.CurrentTime);
    ModuleTime::NullTime(h.CurrentTime);

    lock.Release();
    if (ModuleStopWatch::MonitorPerformance) ModuleStopWatch::StopWatch(ModuleName, "Modify_Hydrodynamic");
    SetStat(STAT, SUCCESS_);
}

}  // namespace ModuleHydrodynamic
