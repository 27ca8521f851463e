// The particle options editor: the list of a run's emission origins with the
// general settings, the tabbed dialog of one origin (identification,
// emission, movement, water-quality and oil keyword lines), the property
// dialog and the writer of the particle data file. It works on its own copy
// of a particle object, filled by the particle module's own reader.
#pragma once

#include "editors/ModuleDialogTools.h"
#include "particles/LagrangianRecord.h"
#include "particles/ParticleOrigins.h"
#include "platform/Window.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ParticleEditor {

// The run's files that decide what the model accepts of a particle file.
struct RunFiles {
    bool Known = false;  // false: opened without its run, nothing is checked against it
    std::string HydrodynamicFile;     // the run's hydrodynamic data file
    bool WaterPropertiesOn = false;   // the run's model computes water properties
    std::string WaterPropertiesFile;  // their data file
    std::string Bathymetry;           // the simulation's bathymetry
    std::string GeometryFile;         // the run's geometry data file: its layers
};
// What those files hold, read once when the editor opens; a file that is
// missing or cannot be read leaves its part unknown (not checked).
struct RunFacts {
    std::optional<int> Wind;  // the hydrodynamic WIND option
    std::optional<std::vector<std::string>> WaterProperties;  // the properties the run computes
    bool WaterPropertiesOn = false;
    std::string WaterPropertiesFile;
    struct Grid {
        std::string File;
        int IUB = 0, JUB = 0;
        std::vector<bool> Water;     // I fastest, from 1
        std::vector<float> Depth;    // the bottom's depth of each cell, as Water
        std::vector<float> XX, YY;  // grid lines in metres from the first; empty for a geographic grid
    };
    std::optional<Grid> Bathymetry;
    std::optional<int> Layers;  // the run's layers (KUB of its geometry)
    std::string GeometryFile;
};
RunFacts ReadRunFacts(const RunFiles& run);
// The grid of a bathymetry file; none when it is missing or cannot be read.
std::optional<RunFacts::Grid> ReadBathymetryGrid(const std::string& bathymetry);
// What the model would refuse of a property or an origin in that run (empty: nothing).
std::string PropertyRefusal(const ModuleLagrangian::OriginProperty& property, const RunFacts& facts);
std::string RunRefusal(const ModuleLagrangian::Origin& origin, const RunFacts& facts);
// What the model only warns of in that run: a depth in metres below the
// bottom of the origin's cell, in the model's words (empty: nothing).
std::string RunWarning(const ModuleLagrangian::Origin& origin, const RunFacts& facts);

// The one particle editor in progress.
struct LagrangianDialogState {
    ModuleLagrangian::LagrangianObject* WorkingObject = nullptr;  // owned, with its origins
    ModuleLagrangian::Origin* CurrentOrigin = nullptr;
    ModuleLagrangian::OriginProperty* CurrentProperty = nullptr;
    std::string FileName = std::string(256, ' ');
    std::string PointsFile = std::string(256, ' ');
    platform::HINSTANCE Instance = nullptr;
    ModuleDialogTools::ToolTipFields ToolTips;
    // The BOXES_BEACHING_PROB line of the loaded file, as text (empty: none).
    std::string BeachingProbLine;
    RunFacts Run;
    // The origins whose warning the user answered with OK, with its words.
    std::map<const ModuleLagrangian::Origin*, std::string> WarningsTaken;
};

// The state of the editor in progress; none outside it.
LagrangianDialogState* CurrentLagrangianState();

enum LagrangianListControl {
    IDC_ORIGIN_LIST = 1177, IDC_ADD_ORIGIN = 1178, IDC_MODIFY_ORIGIN = 1179, IDC_CLEAR_ORIGIN = 1180,
    IDC_CLEAR_ALL_ORIGINS = 1181, IDC_SETTINGS = 1216, IDC_ORIGIN_TABS = 1182
};
enum LagrangianSettingsControl {
    IDC_DT_PARTIC_ON = 1217, IDC_DT_PARTIC = 1218, IDC_PARTIC_BOX_ON = 1016, IDC_PARTIC_BOX = 1188,
    IDC_OUTPUT_TIME_ON = 1017, IDC_OUTPUT_TIME_START = 1191, IDC_OUTPUT_TIME_STEP = 1189, IDC_OUTPUT_MAXIMUM = 1010,
    IDC_OUTPUT_MEAN = 1011
};
enum OriginIdentificationControl {
    IDC_ORIGIN_NAME = 1183, IDC_OLD = 1015, IDC_GROUP_ID = 1186, IDC_POINT = 1011, IDC_ACCIDENT = 1012, IDC_BOX = 1013,
    IDC_CONTINUOUS = 1018, IDC_INSTANTANEOUS = 1017, IDC_ORIGIN_PROPERTY_LIST = 1208, IDC_ADD_ORIGIN_PROPERTY = 1207,
    IDC_MODIFY_ORIGIN_PROPERTY = 1019, IDC_DELETE_ORIGIN_PROPERTY = 1020
};
enum OriginEmissionControl {
    IDC_POSITION_METERS = 1184, IDC_POSITION_CELLS = 1185, IDC_X = 1002, IDC_Y = 1003, IDC_FLOAT = 1015,
    IDC_DEPTH_METERS = 1186, IDC_DEPTH_CELLS = 1187, IDC_Z = 1004, IDC_SET_DT = 1016, IDC_DT_EMIT = 1042,
    IDC_SET_START_STOP = 1017, IDC_START_YEAR = 1188, IDC_STOP_YEAR = 1194, IDC_FLOW = 1013, IDC_POINT_VOLUME = 1012,
    IDC_POINT_NBR = 1009, IDC_FAY = 1010, IDC_THICKNESS_METHOD = 1011, IDC_ACCIDENT_VOLUME = 1006,
    IDC_ACCIDENT_NBR = 1008, IDC_ACCIDENT_THICKNESS = 1007, IDC_BOX_NUMBER = 1019, IDC_INCRP = 1014,
    IDC_BOXVOLINIC = 1018, IDC_BOX_THICKNESS = 1020
};
enum OriginMovementControl {
    IDC_SULLIVAN_ALLEN = 1201, IDC_NOT_RANDOM = 1202, IDC_VARVELHX = 1203, IDC_VARVELH = 1204, IDC_TURB_CONSTANT = 1010,
    IDC_TURB_PROFILE = 1011, IDC_VARVELVX = 1207, IDC_VARVELV = 1206, IDC_TRAJECTORY_STEPS = 1205, IDC_WINDCOEF = 1005,
    IDC_ADVECTION = 1015, IDC_VARIABLE_VOLUME = 1017, IDC_TVOL200 = 1208, IDC_VOLFAC = 1209, IDC_VOLUME_VELOCITY = 1012,
    IDC_VOLUME_DOUBLE = 1013
};
enum OriginPropertyControl {
    IDC_PROPERTY_NAME = 1211, IDC_PROPERTY_UNITS = 1184, IDC_PROPERTY_CONCENTRATION = 1185,
    IDC_PROPERTY_MIN_CONCENTRATION = 1186, IDC_AMBIENT_ON = 1015, IDC_AMBIENT_CONCENTRATION = 1187, IDC_T90 = 1188
};
enum OriginLinesControl { IDC_KEYWORD_LIST = 1016, IDC_ADD_KEYWORD = 1215, IDC_DELETE_KEYWORD = 1018 };

// What ORIGIN_PROP's OK refuses, in the order it is checked.
inline constexpr const char* NoSpatialTypeText = "Choose the spatial emission type: Point, Accident or Box.";
inline constexpr const char* NoHorizontalPositionText = "Give the horizontal position of the origin.";
inline constexpr const char* NoDepthText = "Give the depth of the origin, or check Float.";
inline constexpr const char* AccidentNotInstantaneousText = "An Accident origin must be Instantaneous.";
inline constexpr const char* EmptyOriginNameText = "Give the origin a name: its Name is empty.";
// Then what the model stops on, in its words: the values of the origin and of
// its properties ("Value of FLOW of origin Outfall refused: 0 (a flow of more
// than 0 m3/s is needed)."), a Fay accident without oil, a box's INCRP below
// 1, and against the run (RunRefusal). The list's OK refuses besides a Box
// origin without the box file.
// What the model warns of (RunWarning) is asked at the OK of the origin and of
// the list, once while it stands: OK saves it so, Cancel goes back to it.
inline constexpr const char* RunWarningCaption = "Origin Depth";
inline constexpr const char* RunWarningQuestion =
    "\nThe model warns of it so. OK saves it so; Cancel goes back to the origin to mend its depth.";
inline constexpr const char* RunWarningListQuestion =
    "\nThe model warns of it so. OK saves it so; Cancel goes back to the list to mend the origin's depth.";
// What LAGRANGIAN_SETTINGS' OK refuses.
inline constexpr const char* BadParticleStepText = "DT Partic must be greater than 0.";
inline constexpr const char* BadOutputStepText = "The output time step must be greater than 0.";
// The line a new water-quality or oil keyword starts as.
inline constexpr const char* NewKeywordLine = "NewKeyWord  :  NewValue";

// Edits the particle data file dataFile; pointsFile is the simulation's
// points-and-boxes file. A file the particle reader rejects stops before the
// list shows, with what the load held released. OK of the list writes the
// file; a file that cannot be written is reported and the list stays open.
// The run's files, when given, let the origin and property dialogs and the
// list refuse on OK what the model would stop on, as their other checks do.
void LagrangianDialog(platform::HINSTANCE instance, platform::HWND parent, const std::string& dataFile,
                      const std::string& pointsFile, const RunFiles& run = {});

platform::INT_PTR LagrangianDlgProc(platform::HWND dialog, platform::UINT message, platform::WPARAM wParam,
                                    platform::LPARAM lParam);
platform::INT_PTR LagrangianSettingsDlgProc(platform::HWND dialog, platform::UINT message, platform::WPARAM wParam,
                                            platform::LPARAM lParam);
platform::INT_PTR OriginPropDlgProc(platform::HWND dialog, platform::UINT message, platform::WPARAM wParam,
                                    platform::LPARAM lParam);
platform::INT_PTR OriginIdentificationPageProc(platform::HWND page, platform::UINT message, platform::WPARAM wParam,
                                               platform::LPARAM lParam);
platform::INT_PTR OriginEmissionPageProc(platform::HWND page, platform::UINT message, platform::WPARAM wParam,
                                         platform::LPARAM lParam);
platform::INT_PTR OriginMovementPageProc(platform::HWND page, platform::UINT message, platform::WPARAM wParam,
                                         platform::LPARAM lParam);
platform::INT_PTR OriginWaterQualityPageProc(platform::HWND page, platform::UINT message, platform::WPARAM wParam,
                                             platform::LPARAM lParam);
platform::INT_PTR OriginOilPageProc(platform::HWND page, platform::UINT message, platform::WPARAM wParam,
                                    platform::LPARAM lParam);
platform::INT_PTR LagrangianPropsDlgProc(platform::HWND dialog, platform::UINT message, platform::WPARAM wParam,
                                         platform::LPARAM lParam);

// Refills the origin list of the dialog from the working object.
void FillOriginList(platform::HWND dialog);
// Saves the shown page of ORIGIN_PROP into the current origin.
void SaveOriginTabPage(platform::HWND dialog);
// The refusal text for an origin the reader or the model would reject; empty
// when the origin can be written.
std::string OriginRefusal(const ModuleLagrangian::Origin& origin);
// The model's words for a value it refuses of the origin (or of its
// property, when given).
std::string RefusedValueText(const ModuleLagrangian::RefusedValue& refused, const ModuleLagrangian::Origin& origin,
                             const ModuleLagrangian::OriginProperty* property = nullptr);
// The values a new origin starts with: each one the model runs, whatever
// emission type the user chooses (the position excepted, which only the user
// can give).
void SetNewOriginDefaults(ModuleLagrangian::Origin& origin, const ModuleLagrangian::LagrangianObject& object);
// The values a new property starts with (its concentrations 0).
void SetNewPropertyDefaults(ModuleLagrangian::OriginProperty& property);

// Writes the current state's file from its working copy; stops with "Cant
// write file <path>" when it cannot.
void WriteLagrangianDataFile();
// Writes the particle object to path; beachingProbLine is the
// BOXES_BEACHING_PROB line kept from the loaded file (empty: none).
void WriteLagrangianDataFile(const ModuleLagrangian::LagrangianObject& object, const std::string& path,
                             const std::string& beachingProbLine);

}  // namespace ParticleEditor
