// The model options editor: the MODEL_DIALOG tab dialog over one run's model
// data file, the writer of that file, its copy for a new run and the listing
// of a file's module switches.
#pragma once

#include "model/ModelData.h"
#include "platform/WindowTypes.h"

#include <array>
#include <string>

namespace ModelEditor {

// The one model editor (or copy, or listing) in progress.
struct ModelDialogState {
    ModuleModel::ModelRecord Working;
    std::string FileName = std::string(256, ' ');
    platform::HINSTANCE Instance = nullptr;
    std::string ShownDT;  // the time step's text as the page showed it
    std::string HydrodynamicFile;  // the run's hydrodynamic data file
};

ModelDialogState* CurrentModelState();

// Control numbers of the two pages.
enum ModelControl {
    IDC_MODEL_TABS = 1011, IDC_RUN_NAME = 1000, IDC_DT = 1001, IDC_NO_SPLITTING = 1002,
    IDC_DOUBLE_SPLITTING = 1003, IDC_VARIABLE_DT = 1015
};
inline constexpr int StartDateControls[6] = {1105, 1107, 1108, 1109, 1110, 1111};
inline constexpr int EndDateControls[6] = {1114, 1115, 1116, 1117, 1118, 1119};
// The switch boxes with their switch's place in the file order.
struct SwitchBox {
    int Control;
    int Switch;
};
inline constexpr SwitchBox SwitchBoxes[15] = {
    {1113, 0}, {1123, 1}, {1126, 2}, {1120, 4}, {1121, 5}, {1124, 6}, {1125, 7}, {1122, 8},
    {1127, 9}, {1128, 10}, {1129, 11}, {1130, 12}, {1131, 13}, {1132, 14}, {1133, 15}};

inline constexpr const char* InvalidStartText = "Invalid start date";
inline constexpr const char* InvalidEndText = "Invalid end date";
inline constexpr const char* EndNotAfterStartText = "The end must be after the start";
inline constexpr const char* TimeStepText = "The time step must be greater than 0";
inline constexpr const char* SplittingText =
    "The run's hydrodynamics solves the equations (EVOLUTION Solve_Equations): the splitting method must be Double";

// Edits the model data file (its defaults when it does not exist). On OK the
// file is written, runName (256 characters) takes the edited name and okFlag
// is 1; otherwise (Cancel, or a file that cannot be written, which is
// reported) okFlag is 0 and the file and the name are untouched.
// hydrodynamicFile is the hydrodynamic data file the run uses: OK refuses no
// splitting when that file solves the equations.
void ModelDialog(platform::HINSTANCE instance, platform::HWND parent, const std::string& fileName,
                 std::string& runName, int& okFlag, const std::string& hydrodynamicFile);
platform::INT_PTR ModelDlgProc(platform::HWND dialog, platform::UINT message, platform::WPARAM wParam,
                               platform::LPARAM lParam);
platform::INT_PTR ModelTimeOptionsPageProc(platform::HWND page, platform::UINT message, platform::WPARAM wParam,
                                           platform::LPARAM lParam);
platform::INT_PTR ModelAssociatedModelsPageProc(platform::HWND page, platform::UINT message,
                                                platform::WPARAM wParam, platform::LPARAM lParam);
void InitModelTabs(platform::HWND dialog);
void ShowModelTabPage(platform::HWND dialog);
void SaveModelTimeOptionsPage(platform::HWND page);
void SaveModelAssociatedModelsPage(platform::HWND page);

// The first of the checks on OK that the working copy fails, or none. The
// run's hydrodynamic data file is read only for a model without splitting:
// its EVOLUTION, as the hydrodynamic editor reads it (the editor's defaults
// when the file does not exist), must not solve the equations, which run in
// half steps. A file that the reader refuses is left to the model run.
std::string CheckModelOptions(const ModuleModel::ModelRecord& model, const std::string& hydrodynamicFile);

// Writes the working copy of the current state to its FileName (22 lines);
// stops with "Cant write file <path>" when it cannot.
void WriteModelDataFile();
// Writes target from source; with childFlag 1 the new start is the old end and
// the new end one hour later. A missing source stops in ReadKeywords.
void CopyModelDataFile(const std::string& source, const std::string& target, int childFlag);
// The file's switches in the order HYDRODYNAMIC, GEOMETRY, WATERPROPERTIES,
// TURBULENCE, DISCHARGES, ASSIMILATION, LAGRANGEANE, BOTTOM, SURFACE, then
// HYDRODYNAMIC_FILE to SEDIMENT_QUALITY.
void GetModelFileModules(const std::string& fileName, std::array<bool, ModuleModel::ModuleSwitchCount>& modules);

}  // namespace ModelEditor
