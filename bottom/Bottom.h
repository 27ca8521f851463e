// ModuleBottom: the bottom instance as the modules that share it reach it:
// its construction or joining, its holders, its status and its four locks,
// the shear-stress update of the hydrodynamic step and the fields it lends.
#pragma once

#include "foundation/Arrays.h"
#include "foundation/Instance.h"
#include "foundation/Time.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>

namespace ModuleBathymetry { struct BathymetryInstance; }
namespace ModuleGeometry { struct GeometryInstance; }
namespace ModuleHorizontalGrid { struct HorizontalGridInstance; }
namespace ModuleHorizontalMap { struct HorizontalMapInstance; }
namespace ModuleMap { struct MapInstance; }
namespace ModuleTime { struct ComputeTime; }

namespace ModuleBottom {

// The bottom instance and its properties; their records belong to the
// bottom module.
struct BottomObject;
struct BottomProperty;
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
// The module's program-wide state as at the program's start: the box areas
// not yet integrated, no property numbered (for the tests, which run many
// cases in one process; the model never calls it).
void ResetProgramState();

// 1 for no instance, 7 read-locked, 8 write-locked, 9 idle, -99 both flags set.
void Ready(BottomHandle ObjBottom, int& ready);
void Write_Lock(BottomHandle ObjBottom);
void Write_Unlock(BottomHandle ObjBottom);
void Read_Lock(BottomHandle ObjBottom);
void Read_Unlock(BottomHandle ObjBottom);

using View2D = tidra::Array2DView<const float>;
using View2D8 = tidra::Array2DView<const double>;
using View3D = tidra::Array3DView<const float>;

// Recomputes the bottom shear stress from the velocities, the drag (Chezy)
// coefficient at cell centres and the density. STAT 0, or the Ready code of
// an instance that is not idle (nothing done).
void ModifyShearStress(BottomHandle ObjBottom, const View3D& VelocityU, const View3D& VelocityV,
                       const View2D& Chezy, const View3D& Density, int* STAT = nullptr);

// The bottom speed squared of the open column (i, j) whose bottom layer is k,
// as the shear stress takes it: the velocities of the layer's two faces in
// each direction averaged, or, where land lies beside the column along both
// directions, the larger of each pair taken. Its shear velocity is the root
// of this times the column's drag coefficient. (In the header: modules that
// stand in for the bottom in tests share the formula.)
inline float BottomSpeedSquared(const View3D& VelocityU, const View3D& VelocityV,
                                const tidra::Array3DView<const int>& LandPoints3D, int i, int j, int k) {
    const auto& L = LandPoints3D;
    const bool landAlongJ = L(i, j + 1, k) == 1 || L(i, j - 1, k) == 1;
    const bool landAlongI = L(i + 1, j, k) == 1 || L(i - 1, j, k) == 1;
    float u, v;
    if (landAlongJ && landAlongI) {
        v = std::max(std::abs(VelocityV(i, j, k)), std::abs(VelocityV(i + 1, j, k)));
        u = std::max(std::abs(VelocityU(i, j, k)), std::abs(VelocityU(i, j + 1, k)));
    } else {
        v = (VelocityV(i + 1, j, k) + VelocityV(i, j, k)) * 0.5f;
        u = (VelocityU(i, j, k) + VelocityU(i, j + 1, k)) * 0.5f;
    }
    return u * u + v * v;
}

// The bottom step of one water property (its concentration, time step in
// seconds, name and conversion coefficient to the bottom's mass units) with
// the hydrodynamic fields of the moment: mineralization, waves, shear
// stress, erosion or the dissolved exchange, and resuspension into the
// bottom cell of the concentration. STAT 0, or the Ready code of an instance
// that is not idle (nothing done). A name no bottom property has stops.
void BottomFluxes_Effect(BottomHandle ObjBottom, tidra::Array3DView<float> Concentration, float DT,
                         std::string_view PropertyName, float ISCoef, const View3D& VelocityU, const View3D& VelocityV,
                         const View2D& Chezy, const View3D& Density, int* STAT = nullptr);
// The bottom processes of one property on the time and views an earlier
// entry set: no status check, no lock, no mineralization.
void Modify_BottomProperty(BottomHandle ObjBottom, BottomProperty* PropertyX);

// With the fluff layer, the pore water of the cohesive sediment deposited in
// each column brings a dissolved water property (concentration, time step,
// name, conversion coefficient) to the bottom. STAT 0, or the Ready code of an
// instance that is not idle.
void DissolvedDeposition(BottomHandle ObjBottom, tidra::Array3DView<float> Concentration, float DT,
                         std::string_view PropertyName, float ISCoef, int* STAT = nullptr);
// With the fluff layer, the erosion flux of a dissolved bottom property in
// proportion to the erosion of the cohesive sediment. The reference is
// cleared on return.
void DissolvedErosion(BottomHandle ObjBottom, BottomProperty*& PropertyX);
// Takes a mass per area of cohesive sediment out of the bottom, and the same
// share of the mass of every other particulate property. STAT 0, or the
// Ready code of an instance that is not idle.
void ActualizeBottomMass(BottomHandle ObjBottom, const View2D& CohesiveMassLoss, int* STAT = nullptr);

// The output step: per property its box integration (with box series and
// the box-flux output) and its HDF output instant when due, then one line of
// the bottom time series. STAT 0, or the Ready code of an instance that is
// not idle.
void BottomOutPut(BottomHandle ObjBottom, int* STAT = nullptr);

// The water fluxes between the bottom and its water column (m3/s, a gain of
// the layer when positive), taken where the layer or the water column is
// open. STAT 0, or the Ready code of an instance that is not idle.
void ActualizeBottomWaterFluxes(BottomHandle ObjBottom, const View2D8& WaterFluxes, int* STAT = nullptr);

// One step of the bottom water column: where it is active, its thickness and
// its volumes, with an extra water flux into it (m3/s) when given. OpenPointsOut
// views the instance's active flags. STAT 0, or the Ready code.
void Modify_BottomWaterColumn(BottomHandle ObjBottom, const std::optional<View2D>& WaterFlux,
                              tidra::Array2DView<const int>& OpenPointsOut, int* STAT = nullptr);

// The concentration of one bottom property in the bottom water column after
// the last step of the layer; BWCConcentrationOut views the property's field.
// STAT 0, or the Ready code.
void BWC_Properties_Evolution(BottomHandle ObjBottom, const View3D& WaterConcentration, float DT,
                              std::string_view PropertyName, float ISCoef, const std::optional<View2D>& WaterFlux,
                              const std::optional<View2D>& FluxConcentration, const View2D8& BottomMassFlux,
                              View2D& BWCConcentrationOut, int* STAT = nullptr);

// One water property that the benthic step changes: its concentration, its
// compute interval (seconds) and the time it is next computed.
struct BenthicWaterProperty {
    tidra::Array3DView<float> Concentration;
    float DTInterval = 0.0f;
    ModuleTime::DateTime NextCompute;
};

// The benthic step: at NextCompute the producers' kinetics in the bottom cell
// of every open column, then the stored changes added to the water properties
// due and the masses of the benthic properties due. Oxygen is always given;
// the nitrogen four are given when the instance's nitrogen option is on, the
// phosphorus three when its phosphorus option is. STAT 0, or the Ready code
// of an instance that is not idle (nothing done).
void ModifyBenthicModel(BottomHandle ObjBottom, float DT, const ModuleTime::DateTime& NextCompute,
                        const View3D& Radiation, const View3D& Extinction, const View3D& Temperature,
                        tidra::Array3DView<float> Oxygen, float OxygenMinimum, float OxygenDTInterval,
                        const ModuleTime::DateTime& OxygenNextCompute, const BenthicWaterProperty* Nitrate = nullptr,
                        const BenthicWaterProperty* Ammonia = nullptr, const BenthicWaterProperty* DONnr = nullptr,
                        const BenthicWaterProperty* PON = nullptr, const BenthicWaterProperty* IP = nullptr,
                        const BenthicWaterProperty* DOPnr = nullptr, const BenthicWaterProperty* POP = nullptr,
                        int* STAT = nullptr);

// Lending accessors: on an idle or read-locked instance the view is set under
// a read lock of its own, STAT 0; otherwise the Ready code and no view.
// The rugosity (a length, or Manning's coefficient under the Manning option).
void GetBottomRugosityField(BottomHandle ObjBottom, View2D& RugosityField, int* STAT = nullptr);
// The water flux through the bottom per cell (positive into the water).
void GetBottomWaterFluxes(BottomHandle ObjBottom, View2D8& BottomWaterFluxes, int* STAT = nullptr);
// The Manning option, read under a read lock given back before returning.
void GetBottomManningOption(BottomHandle ObjBottom, bool& Manning, int* STAT = nullptr);
// Releases of a lent view (only while read-locked; otherwise the Ready code
// and the view untouched).
void UngetBottom2D(BottomHandle ObjBottom, View2D& View, int* STAT = nullptr);
void UngetBottom2Dreal8(BottomHandle ObjBottom, View2D8& View, int* STAT = nullptr);
// Whether the bottom water fluxes are on; false without an instance.
void GetBottomWaterFluxesOption(BottomHandle ObjBottom, bool& BottomWaterFluxesOn);

// More lending accessors, as above. A field the instance does not have (the
// water column without the bottom water fluxes, the porosity without the
// fluff layer, the mass of a property without a mass limit) is not lent:
// STAT -99, no lock, the view untouched.
void GetBottomShearStress(BottomHandle ObjBottom, View2D& ShearStress, int* STAT = nullptr);
void GetBottomShearVelocity(BottomHandle ObjBottom, View2D& ShearVelocity, int* STAT = nullptr);
void GetFlufPorosity(BottomHandle ObjBottom, View2D& FlufPorosity, int* STAT = nullptr);
void GetBottomWaterColumn(BottomHandle ObjBottom, View2D& BottomWaterColumn, int* STAT = nullptr);
// Accessors of a named bottom property: a name no property has gives STAT 5
// and a cleared view, an instance without properties -99 and the view
// untouched; neither takes a lock. The critical shear stress of deposition
// is one field for every property.
void GetCriticalShearDeposition(BottomHandle ObjBottom, std::string_view PropertyName,
                                View2D& CriticalShearDeposition, int* STAT = nullptr);
void GetBottomMass(BottomHandle ObjBottom, std::string_view PropertyName, View2D& Mass, int* STAT = nullptr);
void GetBottomFluxes(BottomHandle ObjBottom, std::string_view PropertyName, View2D& Fluxes, int* STAT = nullptr);
void GetBottomDepositedMass(BottomHandle ObjBottom, std::string_view PropertyName, View2D& DepositedMass,
                            int* STAT = nullptr);
void GetBottomDissolvedFlux(BottomHandle ObjBottom, std::string_view PropertyName, View2D& DissolvedFlux,
                            int* STAT = nullptr);
// Takes the amount a property deposited through the bottom face of each
// column over the step (over the 2-D size). No lock is taken; it runs also
// while the instance is read-locked. A name no property has: STAT 5.
void Deposition(BottomHandle ObjBottom, const View2D& DepositionFlux, std::string_view PropertyName,
                int* STAT = nullptr);
// The rugosity value, read under a read lock given back before returning.
void GetBottomRugosity(BottomHandle ObjBottom, float& Rugosity, int* STAT = nullptr);

// Queries without status and without lock (false everywhere without an
// instance): the benthic model and its nitrogen, phosphorus, oxygen and
// bacteria switches; whether the instance exists and its lock flags (each
// answer only where asked for).
void GetBottomOptions(BottomHandle ObjBottom, bool& BenthicModelOn, bool& Nitrogen, bool& Phosphorus, bool& Oxygen,
                      bool& Bacteria);
void GetBottomStatus(BottomHandle ObjBottom, bool* Exists = nullptr, bool* ReadLocked = nullptr,
                     bool* WriteLocked = nullptr);

// Whether a property (its name as a 128-character text, compared exactly)
// is one of the particulate properties the bottom knows.
bool CheckParticulateBottomProperty(std::string_view Name);
// Whether a mineral rate may move the first property into the second.
bool IsMineralizationPair(std::string_view FirstName, std::string_view SecondName);

}  // namespace ModuleBottom
