// ModuleAdvectionDiffusion: moves one three-dimensional scalar field by
// advection and diffusion over one transport step. The instance (shared by
// every property of its holder), its construction and destruction, the face
// fluxes it lends, the step with its direction terms, the open-boundary,
// null-gradient and cyclic boundary values, and the stability report.
#pragma once

#include "foundation/Arrays.h"
#include "foundation/Instance.h"
#include "foundation/Time.h"
#include "grid/GridTypes.h"

#include <memory>

namespace ModuleBathymetry { struct BathymetryInstance; }
namespace ModuleGeometry { struct GeometryInstance; }
namespace ModuleHorizontalGrid { struct HorizontalGridInstance; }
namespace ModuleHorizontalMap { struct HorizontalMapInstance; }

namespace ModuleAdvectionDiffusion {

using ModuleTime::DateTime;
using tidra::Array1D;
using tidra::Array2DView;
using tidra::Array3D;
using tidra::Array3DView;
using tidra::Size3D;

// Status: the flux arrays are not of the clock's current time.
inline constexpr int FLUX_TIME_ERR_ = 19;

// One cell's coefficients of one transport term.
struct StencilCoefs {
    double E;     // diagonal
    float D;      // lower neighbour
    float F;      // upper neighbour
    float FluxD;  // lower neighbour's concentration in the flux through the lower face
    float FluxE;  // the cell's own concentration in that flux
};

// A value at the cell's lower X, lower Y and lower vertical face.
struct DirectionTriple {
    float X;
    float Y;
    float Z;
};

using View3D = Array3DView<const float>;
using View3D8 = Array3DView<const double>;
using View3DInt = Array3DView<const int>;
using View2D = Array2DView<const float>;
using View2DInt = Array2DView<const int>;

// The views and scalars of the current step.
struct AdvectionDiffusionExternalVar {
    Array3DView<float> Concentration;
    View3D BoundaryReference;
    Array3DView<float> BoundaryValues;  // code 6: the field of the previous time level
    View3DInt ComputeFacesU3D;
    View3DInt ComputeFacesV3D;
    View3DInt ComputeFacesW3D;
    View3DInt LandPoints3D;
    View3DInt OpenPoints3D;
    View2DInt BoundaryPoints2D;
    View2DInt KFloor;
    View3D8 Volume;
    View3D8 VolumeOld;
    View2D CellWidthX;
    View2D CellWidthY;
    View2D CenterDistanceX;
    View2D CenterDistanceY;
    View3D VerticalDistanceB;
    View3D VerticalDistanceA;
    View3D AreaU;
    View3D AreaV;
    float SchmidtNumberH = tidra::NullReal;
    float SchmidtCoefV = tidra::NullReal;
    float SchmidtBackgroundV = tidra::NullReal;
    float AdvectionUpDC = tidra::NullReal;
    float DecayTime = tidra::NullReal;
    float DT = tidra::NullReal;
    int BoundaryCondition = tidra::NullInt;
    float AdvectionXXImpExp = tidra::NullReal;
    float AdvectionYYImpExp = tidra::NullReal;
    float DiffusionHImpExp = tidra::NullReal;
    float AdvectionVImpExp = tidra::NullReal;
    float DiffusionVImpExp = tidra::NullReal;
    bool NullDif = false;
    View3D8 WaterFluxX;
    View3D8 WaterFluxY;
    View3D8 WaterFluxZ;
    View3D HorizontalViscosity;
    View3D VerticalDiffusivity;
};

// What a diffusion family was last computed from besides the scalar keys: the
// diffusivity array (by identity) and the null-diffusion switch.
struct DiffusionKey {
    const float* Diffusivity = nullptr;
    bool NullDif = false;
    bool Set = false;
};

struct AdvectionDiffusionObject {
    tidra::InstanceHeader Header;  // users, readers, lock flags
    Size3D Size{tidra::NullInt, tidra::NullInt, tidra::NullInt, tidra::NullInt, tidra::NullInt, tidra::NullInt};
    Size3D WorkSize{tidra::NullInt, tidra::NullInt, tidra::NullInt, tidra::NullInt, tidra::NullInt, tidra::NullInt};
    bool RecalcVerticalDiffusion = true;
    bool RecalcVerticalAdvection = true;
    bool RecalcHorizontalDiffusion = true;
    bool RecalcHorizontalAdvection = true;
    bool CalculateFluxes = false;
    bool OpenBoundary = false;
    DateTime FluxTime;
    Array3D<double> AdvFluxX;
    Array3D<double> AdvFluxY;
    Array3D<double> AdvFluxZ;
    Array3D<double> DifFluxX;
    Array3D<double> DifFluxY;
    Array3D<double> DifFluxZ;
    std::unique_ptr<AdvectionDiffusionExternalVar> ExternalVar;
    Array3D<float> D;
    Array3D<double> E;
    Array3D<float> F;
    DateTime Now;
    DateTime LastStepTime;
    Array3D<StencilCoefs> CoefTotal;
    Array3D<StencilCoefs> CoefVerticalDiffusion;
    Array3D<StencilCoefs> CoefVerticalAdvection;
    Array3D<StencilCoefs> CoefHorizontalDiffusionXX;
    Array3D<StencilCoefs> CoefHorizontalDiffusionYY;
    Array3D<StencilCoefs> CoefHorizontalAdvectionXX;
    Array3D<StencilCoefs> CoefHorizontalAdvectionYY;
    Array3D<DirectionTriple> DiffusionCoef;
    Array3D<float> TI;
    Array3D<double> OpenBoundaryFlux;
    Array1D<double> VECG;
    Array1D<double> VECW;
    ModuleBathymetry::BathymetryInstance* ObjBathymetry = nullptr;
    ModuleHorizontalMap::HorizontalMapInstance* ObjHorizontalMap = nullptr;
    ModuleHorizontalGrid::HorizontalGridInstance* ObjHorizontalGrid = nullptr;
    ModuleGeometry::GeometryInstance* ObjGeometry = nullptr;
    ModuleTime::ComputeTime* ObjTime = nullptr;
    // What the vertical and the horizontal diffusion were last computed from.
    DiffusionKey VerticalDiffusionKey;
    DiffusionKey HorizontalDiffusionKey;
};
using AdvectionDiffusionHandle = AdvectionDiffusionObject*;

const tidra::LockTexts& AdvectionDiffusionLocks();

// ---------------------------------------------------------------------------
// The instance.

// Joins the instance that Slot names (whatever its locks), or builds one in
// Slot on the holder's bathymetry, geometry, maps, grid and clock (each of
// which it joins, or builds where the holder's handle names none). Handle
// receives the instance; both may be the same variable. STAT 0.
void StartAdvectionDiffusion(AdvectionDiffusionHandle& Slot, AdvectionDiffusionHandle& Handle,
                             ModuleBathymetry::BathymetryInstance*& ObjBathymetry,
                             ModuleGeometry::GeometryInstance*& ObjGeometry,
                             ModuleHorizontalMap::HorizontalMapInstance*& ObjHorizontalMap,
                             ModuleHorizontalGrid::HorizontalGridInstance*& ObjHorizontalGrid,
                             ModuleTime::ComputeTime*& ObjTime, int* STAT = nullptr);
void AllocateVariables(AdvectionDiffusionHandle ObjAdvectionDiffusion);

// The face fluxes of the last step that computed them, lent while the clock
// shows that step's time (one read lock per view). STAT 0; 19 when the fluxes
// are of another time (nothing lent); otherwise the Ready code.
void GetAdvFlux(AdvectionDiffusionHandle ObjAdvectionDiffusion, View3D8* AdvFluxX = nullptr,
                View3D8* AdvFluxY = nullptr, View3D8* AdvFluxZ = nullptr, int* STAT = nullptr);
void GetDifFlux(AdvectionDiffusionHandle ObjAdvectionDiffusion, View3D8* DifFluxX = nullptr,
                View3D8* DifFluxY = nullptr, View3D8* DifFluxZ = nullptr, int* STAT = nullptr);
void UngetAdvectionDiffusion3Dreal8(AdvectionDiffusionHandle ObjAdvectionDiffusion, View3D8& View,
                                    int* STAT = nullptr);

// The eight boundary-condition codes, 1 to 8 in argument order.
void GetBoundaryConditionList(int* Code1 = nullptr, int* Code2 = nullptr, int* Code3 = nullptr,
                              int* Code4 = nullptr, int* Code5 = nullptr, int* Code6 = nullptr,
                              int* Code7 = nullptr, int* Code8 = nullptr);

// One holder fewer; the last destroys the instance. The handle is cleared.
// STAT 0; 1 without an instance; 12 when no user is left.
void KillTransporte(AdvectionDiffusionHandle& ObjAdvectionDiffusion, int* STAT = nullptr);
void DeassociateAdvectionDiffusion(AdvectionDiffusionHandle& ObjAdvectionDiffusion);
void AssociateAdvectionDiffusion(AdvectionDiffusionHandle ObjAdvectionDiffusion,
                                 AdvectionDiffusionHandle& NewObjAdvectionDiffusion);

// 1 for no instance, 7 read-locked, 8 write-locked, 9 idle, -99 both.
void Ready(AdvectionDiffusionHandle ObjAdvectionDiffusion, int& ready);
void Write_Lock(AdvectionDiffusionHandle ObjAdvectionDiffusion);
void Write_Unlock(AdvectionDiffusionHandle ObjAdvectionDiffusion);
void Read_Lock(AdvectionDiffusionHandle ObjAdvectionDiffusion);
void Read_Unlock(AdvectionDiffusionHandle ObjAdvectionDiffusion);

// ---------------------------------------------------------------------------
// The transport step. Concentration is solved in place; the other arrays are
// the caller's, held as views for the step. Optional arguments are pointers
// (null: absent). STAT 0, or the Ready code of an instance that is not idle
// (nothing done).
void AdvectionDiffusion(AdvectionDiffusionHandle ObjAdvectionDiffusion, Array3DView<float> Concentration,
                        float SchmidtNumberH, float SchmidtCoefV, float SchmidtBackgroundV, float AdvectionUpDC,
                        float DT, float AdvectionVImpExp, float DiffusionVImpExp, float AdvectionXXImpExp,
                        float AdvectionYYImpExp, float DiffusionHImpExp, bool NullDif, View3D8 WaterFluxX,
                        View3D8 WaterFluxY, View3D8 WaterFluxZ, View3D8 VolumeOld, View3D8 Volume,
                        View3DInt OpenPoints3D, View3DInt LandPoints3D, View3DInt ComputeFacesU3D,
                        View3DInt ComputeFacesV3D, View3DInt ComputeFacesW3D, View3D HorizontalViscosity,
                        View3D VerticalDiffusivity, const bool* CalculateFluxes = nullptr,
                        const View3D* BoundaryReference = nullptr, const int* BoundaryCondition = nullptr,
                        const float* DecayTime = nullptr, const bool* NumericStability = nullptr,
                        const Array3DView<float>* BoundaryValues = nullptr, int* STAT = nullptr);

// Steps of the transport step, on an instance whose ExternalVar holds the
// step's views (the step calls them in this order). Set_Internal_State also
// recomputes the vertical diffusion for another background value, another
// vertical diffusivity array or another null-diffusion switch, and the
// horizontal diffusion for another viscosity array or switch.
void Set_Internal_State(AdvectionDiffusionObject& Obj, float SchmidtNumberH, float SchmidtCoefV,
                        float SchmidtBackgroundV, float DT, bool CalculateFluxes, float AdvectionUpDC);
void AdvectionDiffusionIteration(AdvectionDiffusionObject& Obj, float SchmidtNumberH, float DT, float AdvectionUpDC,
                                 float AdvectionXXImpExp, float AdvectionYYImpExp, bool NumericStability);

// The direction terms.
void ComputeVerticalDiffusivity(AdvectionDiffusionObject& Obj);
void ComputeHorizontalDiffusivity(AdvectionDiffusionObject& Obj);
void VolumeVariation(AdvectionDiffusionObject& Obj);
void HorizontalDiffusion(AdvectionDiffusionObject& Obj);
void HorizontalDiffusionXX(AdvectionDiffusionObject& Obj);
void HorizontalDiffusionYY(AdvectionDiffusionObject& Obj);
void HorizontalAdvection(AdvectionDiffusionObject& Obj, float AdvectionXXImpExp, float AdvectionYYImpExp);
void HorizontalAdvectionXX(AdvectionDiffusionObject& Obj, float ImpExp);
void HorizontalAdvectionYY(AdvectionDiffusionObject& Obj, float ImpExp);
void VerticalDiffusion(AdvectionDiffusionObject& Obj);
void VerticalAdvection(AdvectionDiffusionObject& Obj);
void HorizontalDiffusionFluxXX(AdvectionDiffusionObject& Obj);
void HorizontalDiffusionFluxYY(AdvectionDiffusionObject& Obj);
void HorizontalAdvectionFluxXX(AdvectionDiffusionObject& Obj, float Weight);
void HorizontalAdvectionFluxYY(AdvectionDiffusionObject& Obj, float Weight);
void VerticalAdvectionFlux(AdvectionDiffusionObject& Obj, float Weight);
void VerticalDiffusionFlux(AdvectionDiffusionObject& Obj, float Weight);

// Pieces of the step: every component of a stencil array set to 0; CoefTotal
// unpacked into D, E, F; CoefTotal back to the identity; the solve of the
// lines along X (else Y) of the computed domain into Concentration.
void ZeroStencils(Array3D<StencilCoefs>& Stencils);
void UnpackSystem(AdvectionDiffusionObject& Obj);
void ResetSystem(AdvectionDiffusionObject& Obj);
void SolveHorizontalLine(AdvectionDiffusionObject& Obj, bool AlongX);

// Open-boundary values, applied to the rows of the boundary cells after every
// term and before the solve; OpenBoundaryFlux holds the water that leaves each
// boundary cell through the open boundary (negative when it enters).
void ComputeOpenBoundaryFlux(AdvectionDiffusionObject& Obj);
void OpenBoundaryCondition(AdvectionDiffusionObject& Obj);

// The numerical stability report on the standard output: every cell whose
// cell Reynolds, Courant or diffusion number exceeds its limit. Reads only.
void VerifyNumericalStability(const AdvectionDiffusionObject& Obj);
void VerifyReynolds(const AdvectionDiffusionObject& Obj);
void VerifyHorizontalReynolds(const AdvectionDiffusionObject& Obj);
void VerifyCourant(const AdvectionDiffusionObject& Obj);
void VerifyDiffusion(const AdvectionDiffusionObject& Obj);
void VerifyHorizontalDiffusion(const AdvectionDiffusionObject& Obj);
void VerifyVerticalReynolds(const AdvectionDiffusionObject& Obj);
void VerifyHorizontalReynoldsXX(const AdvectionDiffusionObject& Obj);
void VerifyHorizontalReynoldsYY(const AdvectionDiffusionObject& Obj);
void VerifyVerticalCourant(const AdvectionDiffusionObject& Obj);
void VerifyHorizontalCourant(const AdvectionDiffusionObject& Obj);
void VerifyVerticalDiffusion(const AdvectionDiffusionObject& Obj);
void VerifyHorizontalDiffusionXX(const AdvectionDiffusionObject& Obj);
void VerifyHorizontalDiffusionYY(const AdvectionDiffusionObject& Obj);
// |v| L / K (0 unless L > 0 and K > 0); |v| dt / L and K dt / L^2 (0 unless L > 0).
float ReynoldsNumber(float Velocity, float Length, float Diffusivity);
float CourantNumber(float Velocity, float DT, float Length);
float DiffusionNumber(float Diffusivity, float DT, float Length);

// Boundary values after the solve.
void NeighbourAverage(const AdvectionDiffusionObject& Obj, float& Value, int I, int J, int K, bool& Found);
void NullGradientBoundary(AdvectionDiffusionObject& Obj);
void CyclicBoundary(AdvectionDiffusionObject& Obj);

}  // namespace ModuleAdvectionDiffusion
