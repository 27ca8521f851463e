// The hydrodynamic file: the instance record and the reader of its keyword
// data file. The record is also the working copy of the option editor, which
// fills it through HydrodynamicFileOptions and nothing else.
#pragma once

#include "foundation/Arrays.h"
#include "foundation/EnterDataInstance.h"
#include "foundation/Time.h"
#include "geometry/Geometry.h"
#include "geometry/Map.h"
#include "grid/Bathymetry.h"
#include "grid/GridTypes.h"
#include "grid/HorizontalGrid.h"
#include "grid/HorizontalMap.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace ModuleHydroIntegration {
struct HydroIntegrationInstance;
using HydroIntegrationHandle = HydroIntegrationInstance*;
}  // namespace ModuleHydroIntegration

namespace ModuleHydrodynamicFile {

// Width of every path field.
inline constexpr std::size_t PathWidth = 128;
// Markers of a field not yet set.
inline constexpr int UnsetInt = -999999;
inline constexpr float UnsetReal = -9.9e15f;

// Input file types.
inline constexpr int M2_Tide_type = 1;
inline constexpr int BeginEnd_type = 2;
// Integration of the bathymetry.
inline constexpr int MaxVal_Type = 1;
inline constexpr int MeanVal_Type = 2;

// The path fields' initial text: twenty asterisks, blank-padded.
const std::string& UnsetPath();
// A date with every field at UnsetReal.
ModuleTime::DateTime UnsetDate();

// One block of the input file kept in memory, its values packed one after another.
struct StoredBlock {
    std::vector<float> WaterLevel;
    std::vector<double> WaterFluxX;
    std::vector<double> WaterFluxY;
    std::vector<double> DischargeFlow;
    std::vector<int> ComputeFacesU;
    std::vector<int> ComputeFacesV;
};

struct HydrodynamicFileObject {
    int Users = 0;
    int Readers = 0;
    tidra::Size3D Size = tidra::UnsetSize3D(UnsetInt);
    tidra::Size3D WorkSize = tidra::UnsetSize3D(UnsetInt);
    bool WriteLocked = false;
    bool ReadLocked = false;
    bool INPUT = false;
    bool OUTPUT = false;
    bool TIME_INTEGRATION = false;
    bool SPACE_INTEGRATION = false;
    std::string FileName = UnsetPath();
    std::string IN_FIELD = UnsetPath();
    int InputUnit = UnsetInt;
    int IN_FILE_VERSION = 2;
    std::string OUT_FIELD = UnsetPath();
    int OutputUnit = UnsetInt;
    int OUT_FILE_VERSION = 2;
    std::string NEW_BATIM = UnsetPath();
    ModuleTime::DateTime CurrentTime = UnsetDate();
    float DT = UnsetReal;
    tidra::Array2DView<float> BathymetryView;
    tidra::Array1DView<float> XXView;
    tidra::Array1DView<float> YYView;
    ModuleTime::DateTime FileBeginTime = UnsetDate();
    ModuleTime::DateTime FileEndTime = UnsetDate();
    ModuleTime::DateTime NextBlockTime = UnsetDate();
    int IN_FILE_TYPE = 0;
    bool LOAD_TO_MEMORY = false;
    int CurrentStoredBlock = 0;
    float FileDT = 0.0f;
    tidra::Array2D<float> InitialWaterLevel;
    tidra::Array3D<double> InitialWaterFluxX;
    tidra::Array3D<double> InitialWaterFluxY;
    tidra::Array3D<double> InitialDischargeFlow;
    tidra::Array3D<int> InitialComputeFacesU;
    tidra::Array3D<int> InitialComputeFacesV;
    tidra::Array2D<int> FileWaterPoints2D;
    tidra::Array2D<float> WaterLevel;
    tidra::Array3D<double> WaterFluxX;
    tidra::Array3D<double> WaterFluxY;
    tidra::Array3D<double> DischargeFlow;
    tidra::Array3D<int> ComputeFacesU;
    tidra::Array3D<int> ComputeFacesV;
    std::vector<StoredBlock> StoredBlocks;
    tidra::Array2DView<float> OutWaterLevel;
    tidra::Array3DView<double> OutWaterFluxX;
    tidra::Array3DView<double> OutWaterFluxY;
    tidra::Array3DView<double> OutDischargeFlow;
    tidra::Array3DView<int> OutComputeFacesU;
    tidra::Array3DView<int> OutComputeFacesV;
    bool WINDOW = false;
    tidra::Size3D WindowSize = tidra::UnsetSize3D(UnsetInt);
    tidra::Size3D WindowWorkSize = tidra::UnsetSize3D(UnsetInt);
    float DT_HYDROFILE = UnsetReal;
    ModuleTime::DateTime NextOutputTime = UnsetDate();
    tidra::Array2D<float> IntegratedWaterLevel;
    tidra::Array3D<double> IntegratedWaterFluxX;
    tidra::Array3D<double> IntegratedWaterFluxY;
    tidra::Array3D<double> IntegratedDischargeFlow;
    tidra::Array3D<int> IntegratedComputeFacesU;
    tidra::Array3D<int> IntegratedComputeFacesV;
    tidra::Array2D<int> IntegratedWaterPoints2D;
    tidra::Size3D IntegratedSize = tidra::UnsetSize3D(UnsetInt);
    tidra::Size3D IntegratedWorkSize = tidra::UnsetSize3D(UnsetInt);
    float N_ITEGRATION_CELLS = UnsetReal;
    int BAT_INTEGRATION_TYPE = 0;
    tidra::Array1D<int> IntegrationColumnStart;
    tidra::Array1D<int> IntegrationRowStart;
    tidra::Array2D<float> IntegratedBathymetry;
    ModuleBathymetry::BathymetryHandle ObjBathymetry = nullptr;
    ModuleHorizontalGrid::HorizontalGridHandle ObjHorizontalGrid = nullptr;
    ModuleTime::ComputeTimeHandle ObjTime = nullptr;
    ModuleGeometry::GeometryHandle ObjGeometry = nullptr;
    ModuleMap::MapHandle ObjMap = nullptr;
    ModuleHorizontalMap::HorizontalMapHandle ObjHorizontalMap = nullptr;
    ModuleEnterData::EnterDataHandle ObjEnterData = nullptr;
    ModuleHydroIntegration::HydroIntegrationHandle ObjHydroIntegration = nullptr;

    // Scratch of the reader: the code words and the window as read.
    std::string InFileTypeText;
    std::string BatIntegrationTypeText;
    std::vector<int> WindowValues = std::vector<int>(4, 0);
};

using HydrodynamicFileHandle = HydrodynamicFileObject*;

// The record every new instance and the option editor start from.
const HydrodynamicFileObject& DefaultHydrodynamicFile();

// Reads the options of the data file open in ObjEnterData into the record.
// With ReadInputOutput given (the option editor) INPUT and OUTPUT come from
// the file; without it they keep the caller's values. Every failure stops.
void HydrodynamicFileOptions(HydrodynamicFileObject& ObjHydrodynamicFile,
                             std::optional<int> ReadInputOutput = std::nullopt);

}  // namespace ModuleHydrodynamicFile
