// ModuleModel: the model record, the reader of the model data file, the
// defaults of a new model data file and the model tree ("tree.dat") that
// lists the nested models of a run.
#pragma once

#include "foundation/Arrays.h"
#include "foundation/EnterDataReader.h"
#include "foundation/Instance.h"
#include "foundation/Time.h"
#include "grid/GridTypes.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The instances a model holds; their records belong to their modules.
namespace ModuleBathymetry { struct BathymetryInstance; }
namespace ModuleHorizontalGrid { struct HorizontalGridInstance; }
namespace ModuleHorizontalMap { struct HorizontalMapInstance; }
namespace ModuleGeometry { struct GeometryInstance; }
namespace ModuleMap { struct MapInstance; }
namespace ModuleAssimilation { struct AssimilationRecord; }
namespace ModuleSurface { struct SurfaceObject; }
namespace ModuleBottom { struct BottomObject; }
namespace ModuleTurbulence { struct TurbulenceObject; }
namespace ModuleDischarges { struct DischargesRecord; }
namespace ModuleHydrodynamic { struct HydrodynamicObject; }
namespace ModuleWaterProperties { struct WaterPropertiesInstance; }
namespace ModuleLagrangian { struct LagrangianObject; }

namespace ModuleModel {

inline constexpr std::size_t ModelNameLength = 128;
inline constexpr int ModuleSwitchCount = 16;
// The tree buffer's first allocation; a longer tree is kept whole.
inline constexpr int MaxTreeModels = 100;
inline constexpr const char* TreeFileName = "tree.dat";

// The module switches' keywords, in the order of the model data file.
inline constexpr std::array<const char*, ModuleSwitchCount> SwitchKeywords = {
    "HYDRODYNAMIC", "BOTTOM", "SURFACE", "GEOMETRY", "WATERPROPERTIES", "TURBULENCE",
    "DISCHARGES", "ASSIMILATION", "LAGRANGEANE", "HYDRODYNAMIC_FILE", "WATER_QUALITY", "SOIL",
    "SEDIMENT_PROPERTIES", "CONSOLIDATION", "TURBINE", "SEDIMENT_QUALITY"};

// One model of a run. A new record is the template: bounds -9999999, every
// time field -9.9e15, everything else zero.
struct ModelRecord {
    std::string Name = std::string(ModelNameLength, ' ');
    tidra::InstanceHeader Header;
    bool HYDRODYNAMIC = false, BOTTOM = false, SURFACE = false, GEOMETRY = false, WATERPROPERTIES = false,
         TURBULENCE = false, DISCHARGES = false, ASSIMILATION = false, LAGRANGEANE = false,
         HYDRODYNAMIC_FILE = false, WATER_QUALITY = false, SOIL = false, SEDIMENT_PROPERTIES = false,
         CONSOLIDATION = false, TURBINE = false, SEDIMENT_QUALITY = false;
    tidra::Size3D Size{-9999999, -9999999, -9999999, -9999999, -9999999, -9999999};
    tidra::Size3D WorkSize{-9999999, -9999999, -9999999, -9999999, -9999999, -9999999};
    // Lent by water properties and hydrodynamics for the span of one step.
    tidra::Array3DView<const float> Density, VelocityU, VelocityV;
    float ReferenceDensity = 0.0f;
    tidra::Array2DView<const float> Chezy, WaterLevel;
    bool SubModelHydrodynamic = false;
    bool SubModelProperties = false;
    std::vector<std::string> SubModelPropertyNames;
    int NumberOfSubModelProperties = 0;
    ModuleTime::DateTime CurrentTime, BeginTime, EndTime;
    float DT = 0.0f;
    bool VariableDT = false;
    float PredictedDT = 0.0f;
    float SplittingDivisor = 0.0f;
    // The steps of DT/divisor taken since the start: a whole time step ends
    // with every divisor-th of them.
    long PartSteps = 0;
    // The lines of the model data file that hold VARIABLEDT and each switch,
    // from 1 (0: not in the file), for the warnings that name them.
    int VariableDTLine = 0;
    std::array<int, ModuleSwitchCount> SwitchLines{};
    ModuleTime::ComputeTime* ObjTime = nullptr;
    ModuleEnterData::EnterDataHandle ObjEnterData = nullptr;
    ModuleBathymetry::BathymetryInstance* ObjBathymetry = nullptr;
    ModuleHorizontalGrid::HorizontalGridInstance* ObjHorizontalGrid = nullptr;
    ModuleHorizontalMap::HorizontalMapInstance* ObjHorizontalMap = nullptr;
    ModuleGeometry::GeometryInstance* ObjGeometry = nullptr;
    ModuleMap::MapInstance* ObjMap = nullptr;
    ModuleAssimilation::AssimilationRecord* ObjAssimilation = nullptr;
    ModuleSurface::SurfaceObject* ObjSurface = nullptr;
    ModuleBottom::BottomObject* ObjBottom = nullptr;
    ModuleTurbulence::TurbulenceObject* ObjTurbulence = nullptr;
    ModuleDischarges::DischargesRecord* ObjDischarges = nullptr;
    ModuleHydrodynamic::HydrodynamicObject* ObjHydrodynamic = nullptr;
    ModuleWaterProperties::WaterPropertiesInstance* ObjWaterProperties = nullptr;
    ModuleLagrangian::LagrangianObject* ObjLagrangian = nullptr;
    ModelRecord* Brother = nullptr;
    ModelRecord* Son = nullptr;
    ModelRecord* Father = nullptr;
};

// The 16 switches of a record, in file order.
std::array<bool*, ModuleSwitchCount> ModuleSwitches(ModelRecord& Model);
std::array<bool, ModuleSwitchCount> ModuleSwitchValues(const ModelRecord& Model);

// Reads the model data file into the record (only ObjEnterData of the record
// is needed beforehand; it is set here). Stops on the failures of the file.
void ReadKeywords(ModelRecord& Model, std::string_view FileName);

// The defaults of a new model data file; VariableDT is not changed.
void SetModelDefaults(ModelRecord& Model);

// What is left of the run's period after its whole time steps of DT, as the
// model judges it: 0 when the period is a whole number of steps (to 1e-5 s
// either way); else the seconds over and, in *Missing, those that would
// complete one more step.
float StepsRemainder(const ModelRecord& Model, float* Missing = nullptr);

// ---------------------------------------------------------------------------
// The model tree: read once per process, one line taken per model.

// On the first call reads "tree.dat"; then takes the model's line, or names
// the model "*" when there is no tree (or it lists no model).
void Allocate_And_Read_Tree(ModelRecord& Model, bool& IsSon, bool& IsBrother);
void ReadTree();
void ParseTreeLine(ModelRecord& Model, bool& IsSon, bool& IsBrother);
// Number of '+' at the start of a line.
int TreeLineLevel(std::string_view Line);
// The line without its first Level characters, blank-padded to 128.
std::string TreeLinePath(std::string_view Line, int Level);

// The folders of the models of the tree in the current folder, as its lines
// name them (each model reads the file-name list of its folder); none when
// there is no tree or it cannot be read. Reads the tree as the first model
// does, but on its own: it opens no unit, notes no read and never stops, so
// that what the models read later is as without it.
std::vector<std::string> TreeFolders();

// The state of the tree (tests look at it).
int NumberOfModels();
bool TreeFileExists();
// Forgets the tree, so that the next model reads it again.
void ResetModelTree();

}  // namespace ModuleModel
