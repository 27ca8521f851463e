// ModuleInterface: runs a zero-dimensional sinks-and-sources model (the
// water-quality model or the sediment-quality model) over every water cell of
// a transport module. It numbers the water cells, packs the caller's 3-D
// fields into the model's mass array and cell inputs, runs the model once per
// model time step and hands the changes and the rate fluxes back as 3-D
// fields.
//
// The handle is the address of the instance record; there is no list of
// instances. Cell n of every model array is the n-th water point met when the
// computed domain is walked with i fastest, then j, then k.
#pragma once

#include "foundation/Arrays.h"
#include "foundation/Instance.h"
#include "foundation/Time.h"
#include "grid/GridTypes.h"
#include "surface/SedimentQuality.h"
#include "surface/WaterQuality.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ModuleBathymetry { struct BathymetryInstance; }
namespace ModuleGeometry { struct GeometryInstance; }
namespace ModuleHorizontalGrid { struct HorizontalGridInstance; }
namespace ModuleHorizontalMap { struct HorizontalMapInstance; }
namespace ModuleMap { struct MapInstance; }

namespace ModuleInterface {

// Width of the model name, the file name and the property names.
inline constexpr std::size_t NameLength = 128;

// The two models an interface can run.
inline constexpr std::string_view WaterQualityModel = "WaterQuality";
inline constexpr std::string_view SedimentQualityModel = "SedimentQualityModel";

struct InterfaceInstance {
    tidra::InstanceHeader Header;  // users, readers, lock flags
    std::string SinksSourcesModel;  // "WaterQuality" or "SedimentQualityModel"
    std::string FileName;           // the model's keyword data file
    int ArrayLB = -9999999, ArrayUB = -9999999;  // cells: 1 and the number of water points
    int PropLB = -9999999, PropUB = -9999999;    // the model's variables
    tidra::Size3D WorkSize = tidra::UnsetSize3D(-9999999);
    ModuleTime::DateTime CurrentTime;  // during construction only

    // Masks lent by the map while an operation runs.
    tidra::Array3DView<const int> WaterPoints3D, OpenPoints3D;

    tidra::Array2D<float> Mass;                    // variables x cells
    tidra::Array2D<float> ConcentrationIncrement;  // the change of Mass over the last model step
    tidra::Array1D<float> Temperature, Salinity, ShortWaveRadiation, ShortWaveExtinction, Thickness, FishFood,
        WaterPercentage;
    tidra::Array3D<float> RateFlux3D;       // over WorkSize, lent by GetRateFlux
    tidra::Array1D<int> AddedProperties;    // 1 for each variable copied into Mass since the last model step

    // Whether salinity and temperature were ever given to this instance.
    bool SalinityAdded = false, TemperatureAdded = false;
    // Whether the light fields (with the thickness) or the water percentage
    // were ever copied into the cell arrays.
    bool LightCopied = false, WaterPercentageCopied = false;

    ModuleTime::ComputeTimeHandle ObjTime = nullptr;
    ModuleBathymetry::BathymetryInstance* ObjBathymetry = nullptr;
    ModuleHorizontalMap::HorizontalMapInstance* ObjHorizontalMap = nullptr;
    ModuleHorizontalGrid::HorizontalGridInstance* ObjHorizontalGrid = nullptr;
    ModuleGeometry::GeometryInstance* ObjGeometry = nullptr;
    ModuleMap::MapInstance* ObjMap = nullptr;
    ModuleEnterData::EnterDataHandle ObjEnterData = nullptr;  // during construction only
    ModuleWaterQuality::WaterQualityHandle ObjWaterQuality = nullptr;
    ModuleSedimentQuality::SedimentQualityHandle ObjSedimentQuality = nullptr;
};
using InterfaceHandle = InterfaceInstance*;

using View3D = tidra::Array3DView<float>;
using ConstView3D = tidra::Array3DView<const float>;
using View3DReal8 = tidra::Array3DView<const double>;

// ---------------------------------------------------------------------------
// Construction.

// With InterfaceID naming an instance, ObjInterface receives it and one user
// more. Otherwise builds a new instance into both handles (callers pass one
// variable as both): it joins the caller's clock, bathymetry, maps, grid and
// geometry, starts the model named by SinksSourcesModel from its data file,
// hands out the model time step DT (seconds) and checks that PropertiesList
// holds every model variable. STAT 0; every failure stops.
void ConstructInterface(InterfaceHandle& InterfaceID, InterfaceHandle& ObjInterface, ModuleMap::MapInstance*& ObjMap,
                        ModuleBathymetry::BathymetryInstance*& ObjBathymetry,
                        ModuleHorizontalMap::HorizontalMapInstance*& ObjHorizontalMap,
                        ModuleHorizontalGrid::HorizontalGridInstance*& ObjHorizontalGrid,
                        ModuleGeometry::GeometryInstance*& ObjGeometry, ModuleTime::ComputeTimeHandle& ObjTime,
                        std::string_view SinksSourcesModel, float& DT, std::span<const std::string> PropertiesList,
                        int* STAT = nullptr);

// True when some element of the list, trimmed on both sides, equals the
// trimmed name.
bool CheckPropertyInList(std::span<const std::string> PropertiesList, std::string_view PropertyName);

// ---------------------------------------------------------------------------
// The time step.

// Without PropertyInterval: copies the property into the model inputs and,
// when that completes them, runs one model step. With PropertyInterval
// (seconds): adds the model's last change of the property, scaled to the
// interval, to Concentration. STAT 0, or the Ready answer when not idle.
void Modify_Interface(InterfaceHandle ObjInterface, std::string_view PropertyName, View3D Concentration,
                      const ConstView3D* ShortWaveRadiation, const ConstView3D* ShortWaveExtinction,
                      const ConstView3D* WaterPercentage, const ModuleTime::DateTime& ActualTime,
                      std::optional<float> PropertyInterval = std::nullopt, int* STAT = nullptr);

// The index of the property in the model's mass array, or, for a
// water-quality diagnostic, its identifier in the property list.
int PropertyIndexNumber(InterfaceHandle ObjInterface, std::string_view PropertyName);

// ---------------------------------------------------------------------------
// Rate fluxes and destruction.

// The model's rate of the pair over its last step as an amount per second in
// every water point. The view is the instance's own field, valid until the
// next GetRateFlux or KillInterface; no lock is held while it is lent. The
// sediment model takes the cell volumes from the caller: DryVolume times
// Factor when both are given, else WaterVolume.
void GetRateFlux(InterfaceHandle ObjInterface, std::string_view FirstProp, std::string_view SecondProp,
                 ConstView3D& RateFlux, int* STAT = nullptr, const View3DReal8* WaterVolume = nullptr,
                 const View3DReal8* DryVolume = nullptr, const ConstView3D* Factor = nullptr);

// One holder less; the last one releases what the instance joined, kills the
// model it started and frees the record. STAT 0, 1 for no instance, 12 when
// the instance has no user.
void KillInterface(InterfaceHandle& ObjInterface, int* STAT = nullptr);

// ---------------------------------------------------------------------------
// Status and locks.
const tidra::LockTexts& InterfaceLocks();
// 1 for no instance, 7 read-locked, 8 write-locked, 9 idle, -99 both flags set.
void Ready(InterfaceHandle ObjInterface, int& ready);
void Write_Lock(InterfaceHandle ObjInterface);
void Write_Unlock(InterfaceHandle ObjInterface);
void Read_Lock(InterfaceHandle ObjInterface);
void Read_Unlock(InterfaceHandle ObjInterface);

}  // namespace ModuleInterface
