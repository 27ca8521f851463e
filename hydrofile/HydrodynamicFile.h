// The hydrodynamic file: the instance record and the reader of its keyword
// data file. The record is also the working copy of the option editor, which
// fills it through HydrodynamicFileOptions and nothing else.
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

// The record's fields after its instance header.
struct HydrodynamicFileFields {
    tidra::Size3D Size = tidra::UnsetSize3D(UnsetInt);
    tidra::Size3D WorkSize = tidra::UnsetSize3D(UnsetInt);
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
    tidra::Array2DView<const float> OutWaterLevel;
    tidra::Array3DView<const double> OutWaterFluxX;
    tidra::Array3DView<const double> OutWaterFluxY;
    tidra::Array3DView<const double> OutDischargeFlow;
    tidra::Array3DView<const int> OutComputeFacesU;
    tidra::Array3DView<const int> OutComputeFacesV;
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

    // The M2 cycle (whole periods since the file's begin, counted from half a
    // block before each block instant) of the last advance or of the start.
    double M2Cycle = 0.0;

    // Scratch of the reader: the code words and the window as read.
    std::string InFileTypeText;
    std::string BatIntegrationTypeText;
    std::vector<int> WindowValues = std::vector<int>(4, 0);
};

// The instance record: the fields and the instance header (users, readers,
// write-lock and read-lock flags).
struct HydrodynamicFileObject : HydrodynamicFileFields {
    tidra::InstanceHeader Header;
};

using HydrodynamicFileHandle = HydrodynamicFileObject*;

// The record every new instance and the option editor start from.
const HydrodynamicFileObject& DefaultHydrodynamicFile();

// Reads the options of the data file open in ObjEnterData into the record.
// With ReadInputOutput given (the option editor) INPUT and OUTPUT come from
// the file; without it they keep the caller's values. Every failure stops.
void HydrodynamicFileOptions(HydrodynamicFileObject& ObjHydrodynamicFile,
                             std::optional<int> ReadInputOutput = std::nullopt);

// ---------------------------------------------------------------------------
// Status and locks.

// Mode codes of the construction: play a block file back, or record one.
inline constexpr int InputMode = 1;
inline constexpr int OutputMode = 2;
// The M2 tide period the replay cycles over, in seconds.
inline constexpr float M2Period = 44730.0f;
// The marks around every block of the file.
inline constexpr int BlockBeginMark = 456;
inline constexpr int BlockEndMark = 654;

const tidra::LockTexts& HydrodynamicFileLocks();
// 1 no instance, 7 read-locked, 8 write-locked, 9 idle, -99 both flags.
void Ready(HydrodynamicFileHandle ObjHydrodynamicFile, int& ready);
void Write_Lock(HydrodynamicFileHandle ObjHydrodynamicFile);
void Write_Unlock(HydrodynamicFileHandle ObjHydrodynamicFile);
void Read_Lock(HydrodynamicFileHandle ObjHydrodynamicFile);
void Read_Unlock(HydrodynamicFileHandle ObjHydrodynamicFile);

// ---------------------------------------------------------------------------
// The block file.

// Six fields of a header or block, as the writer reads them.
struct BlockFields {
    tidra::Array2DView<const float> WaterLevel;
    tidra::Array3DView<const double> WaterFluxX;
    tidra::Array3DView<const double> WaterFluxY;
    tidra::Array3DView<const double> DischargeFlow;
    tidra::Array3DView<const int> ComputeFacesU;
    tidra::Array3DView<const int> ComputeFacesV;
};

// Opens OUT_FIELD on a new unit and writes the header: from InitialFields
// over WindowWorkSize with the horizontal map's water points, or, with
// InitialFields null, from the integrated block over IntegratedWorkSize.
void WriteHeader(HydrodynamicFileObject& ObjHydrodynamicFile, const BlockFields* InitialFields);
// Appends one block stamped with CurrentTime: the integrated block with
// SPACE_INTEGRATION, else the six Out views.
void WriteBlock(HydrodynamicFileObject& ObjHydrodynamicFile);
// Rewinds InputUnit and reads the header; the file then stands before block 1.
void ReadHeader(HydrodynamicFileObject& ObjHydrodynamicFile);
// Reads the next block into the current-block arrays.
void ReadsBlock(HydrodynamicFileObject& ObjHydrodynamicFile);

// ---------------------------------------------------------------------------
// Block arrays.

void AllocateVariablesInput(HydrodynamicFileObject& ObjHydrodynamicFile);
void AllocateVariablesOutput(HydrodynamicFileObject& ObjHydrodynamicFile);
// Keeps the header's fields and the blocks a run reads in StoredBlocks (the
// file stands before block 1); CurrentStoredBlock names file block 1 after.
void StartEncoding(HydrodynamicFileObject& ObjHydrodynamicFile);

// ---------------------------------------------------------------------------
// Playback.

void StartHydrodynamicFileInput(HydrodynamicFileObject& ObjHydrodynamicFile);
// Brings the current block to Time (or to the clock's time).
void ModifyHydrodynamicFileInput(HydrodynamicFileHandle ObjHydrodynamicFile,
                                 const ModuleTime::DateTime* Time = nullptr, int* STAT = nullptr);
void ReadNextM2Block(HydrodynamicFileObject& ObjHydrodynamicFile);
void ReadMemoryBlock(HydrodynamicFileObject& ObjHydrodynamicFile);
// Position of Time1 in the M2 cycle that starts at Time2, in steps of DT.
int M2_Iteration(const ModuleTime::DateTime& Time1, const ModuleTime::DateTime& Time2, float DT);

// ---------------------------------------------------------------------------
// Accessors: one read lock per lent view, status 0; otherwise the Ready code.

void GetHydroFileWaterLevel(HydrodynamicFileHandle ObjHydrodynamicFile, tidra::Array2DView<const float>& WaterLevel,
                            int* STAT = nullptr);
void GetHydroFileWaterFluxes(HydrodynamicFileHandle ObjHydrodynamicFile, tidra::Array3DView<const double>& WaterFluxX,
                             tidra::Array3DView<const double>& WaterFluxY,
                             tidra::Array3DView<const double>& DischargeFlow, int* STAT = nullptr);
void GetHydroFileComputeFaces(HydrodynamicFileHandle ObjHydrodynamicFile, tidra::Array3DView<const int>& ComputeFacesU,
                              tidra::Array3DView<const int>& ComputeFacesV, int* STAT = nullptr);
// Releases: only on a read-locked instance (view cleared, one reader less);
// otherwise the Ready code.
void UngetHydroFile2Dreal4(HydrodynamicFileHandle ObjHydrodynamicFile, tidra::Array2DView<const float>& View,
                           int* STAT = nullptr);
void UngetHydroFile3Dreal8(HydrodynamicFileHandle ObjHydrodynamicFile, tidra::Array3DView<const double>& View,
                           int* STAT = nullptr);
void UngetHydroFile3Dinteger(HydrodynamicFileHandle ObjHydrodynamicFile, tidra::Array3DView<const int>& View,
                             int* STAT = nullptr);
void UngetHydroFile2Dinteger(HydrodynamicFileHandle ObjHydrodynamicFile, tidra::Array2DView<const int>& View,
                             int* STAT = nullptr);
void UngetHydroFile3Dreal4(HydrodynamicFileHandle ObjHydrodynamicFile, tidra::Array3DView<const float>& View,
                           int* STAT = nullptr);
void GetHydroFileStatus(HydrodynamicFileHandle ObjHydrodynamicFile, bool* Exists = nullptr,
                        bool* ReadLocked = nullptr, bool* WriteLocked = nullptr);
// 1 and 2: the input and the output mode.
void GetHydroFileTypeCodes(int* InputModeCode = nullptr, int* OutputModeCode = nullptr);
// -99, 0, 1, 2, 7, 8, 9 and 12 in this order.
void GetHydroFileStatusCodes(int* UNDEFINED_ERR = nullptr, int* SUCCESS = nullptr, int* NOT_CONSTRUCTED = nullptr,
                             int* CODE_2 = nullptr, int* READ_LOCKED = nullptr, int* WRITE_LOCKED = nullptr,
                             int* IDLE = nullptr, int* NO_USERS = nullptr);

// ---------------------------------------------------------------------------
// Construction and kill.

// Builds an instance over the model's objects, or, when ObjHydrodynamicFile
// already holds one, adds a holder. The two handle arguments may be one
// variable. InputMode: the model's four fields receive the file's initial
// fields and the two compute-face references are re-pointed at the record's
// own arrays (alive until the last kill). OutputMode: the fields are read and
// the file header written. Every failure stops; STAT is 0 on return.
void StartHydrodynamicFile(HydrodynamicFileHandle& ObjHydrodynamicFile, HydrodynamicFileHandle& HydrodynamicFileID,
                           ModuleBathymetry::BathymetryHandle ObjBathymetry,
                           ModuleHorizontalGrid::HorizontalGridHandle ObjHorizontalGrid,
                           ModuleGeometry::GeometryHandle ObjGeometry, ModuleMap::MapHandle ObjMap,
                           ModuleHorizontalMap::HorizontalMapHandle ObjHorizontalMap,
                           ModuleTime::ComputeTimeHandle ObjTime, int FileMode, tidra::Array2DView<float> WaterLevel,
                           tidra::Array3DView<double> WaterFluxX, tidra::Array3DView<double> WaterFluxY,
                           tidra::Array3DView<double> DischargeFlow, tidra::Array3DView<const int>& ComputeFacesU,
                           tidra::Array3DView<const int>& ComputeFacesV, int* STAT = nullptr);
// Attaches the record to the model's clock, bathymetry, grid, maps and geometry.
void Associate_External_Objects(HydrodynamicFileObject& ObjHydrodynamicFile,
                                ModuleBathymetry::BathymetryHandle ObjBathymetry,
                                ModuleHorizontalGrid::HorizontalGridHandle ObjHorizontalGrid,
                                ModuleGeometry::GeometryHandle ObjGeometry, ModuleMap::MapHandle ObjMap,
                                ModuleHorizontalMap::HorizontalMapHandle ObjHorizontalMap,
                                ModuleTime::ComputeTimeHandle ObjTime);
// Removes one holder; the last one releases the attached objects, closes the
// files, frees everything the record owns and the record. STAT: 0, 1 (no
// instance) or 12 (no users).
void Kill_HydrodynamicFile(HydrodynamicFileHandle& ObjHydrodynamicFile, int* STAT = nullptr);
// One holder less; the handle is cleared.
void DeassociateObjHydrodynamicFile(HydrodynamicFileHandle& ObjHydrodynamicFile);
void Deassociate_External_Objects(HydrodynamicFileObject& ObjHydrodynamicFile);
void DeallocateVariablesInput(HydrodynamicFileObject& ObjHydrodynamicFile);

// ---------------------------------------------------------------------------
// Recording.

// Sets up the output side (bounds, integrated grid, integration period,
// NEW_BATIM file) and writes the header from InitialFields, the model's
// fields at construction. Every failure stops.
void HydrodynamicFileOptionsOutput(HydrodynamicFileObject& ObjHydrodynamicFile, const BlockFields& InitialFields);
// One model step: feeds the integration period and writes a block at every
// output instant. The fields are kept as views until the next call. STAT 0
// when recorded, else the Ready code (nothing recorded).
void ModifyHydrodynamicFileOutput(HydrodynamicFileHandle ObjHydrodynamicFile, tidra::Array2DView<const float> WaterLevel,
                                  tidra::Array3DView<const double> WaterFluxX,
                                  tidra::Array3DView<const double> WaterFluxY,
                                  tidra::Array3DView<const double> DischargeFlow,
                                  tidra::Array3DView<const int> ComputeFacesU,
                                  tidra::Array3DView<const int> ComputeFacesV,
                                  const ModuleTime::DateTime* Time = nullptr, int* STAT = nullptr);
// Combines the fields over groups of cells into the integrated block: from
// Source when given, else from the output block.
void IntegrateInSpace(HydrodynamicFileObject& ObjHydrodynamicFile, const BlockFields* Source = nullptr);
// Writes the NEW_BATIM bathymetry of the written grid (window or integrated
// cells) and, with SPACE_INTEGRATION, fills the index tables and
// IntegratedBathymetry.
void IntegrateBathymetry(HydrodynamicFileObject& ObjHydrodynamicFile);

// ---------------------------------------------------------------------------
// The last step of the construction: the options against the run.
void VerifyHydrodynamicFileOptions(HydrodynamicFileObject& ObjHydrodynamicFile);

}  // namespace ModuleHydrodynamicFile
