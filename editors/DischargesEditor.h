// The discharges options editor: the list of a run's discharges, the tabbed
// dialog of one discharge (identification, flow, water properties), the
// property dialog, the point list fed by Depthkit, and the writer of the
// discharges data file. It works on its own copy of a discharges record,
// filled by the discharges module's own list reader.
#pragma once

#include "editors/ModuleDialogTools.h"
#include "model/Discharges.h"
#include "platform/Window.h"

#include <optional>
#include <string>
#include <vector>

namespace DischargesEditor {

// The files of the run that a discharge is checked against; a file not
// given, missing or unreadable leaves its check undone.
struct DischargeRunFiles {
    std::string Bathymetry{};    // the simulation's bathymetry: the grid's cells I and J
    std::string GeometryFile{};  // the run's geometry data file: its layers K
    bool WaterPropertiesOn = false;     // the run's model computes water properties
    std::string WaterPropertiesFile{};  // their data file
};
// What those files hold: the largest I, J and K of a cell. With the run's
// files given (either named), a bound they do not give says why.
struct DischargeCellBounds {
    std::optional<int> IUB, JUB, KUB;
    std::vector<bool> Water;  // the grid's water cells, I fastest, from 1; empty when the grid is not known
    std::string Bathymetry, GeometryFile;
    bool RunKnown = false;
    std::string GridUnknown, LayersUnknown;  // why IUB and JUB, or KUB, are not known
    // The run's water points as the model's map makes them from the two files
    // (a water column is water from its bottom layer up), over I 0..IUB+1,
    // J 0..JUB+1 and K 0..KUB+1; empty when the map cannot be made.
    std::vector<int> WaterPoints3D;
    bool MapKnown() const { return !WaterPoints3D.empty(); }
    // Whether a cell lies within the map's bounds, and its value there (0
    // outside them).
    bool InMap(int i, int j, int k) const;
    int MapValue(int i, int j, int k) const;
};
DischargeCellBounds ReadDischargeCellBounds(const DischargeRunFiles& run);

// A water property of the run: its name, and whether its DISCHARGES is on.
struct RunWaterProperty {
    std::string Name;
    bool Discharged = false;
};
// The water properties of the run as the model reads them from its water
// properties data file; none when the run computes no water properties, or
// when the file is missing or cannot be read (the model then takes no
// discharge property, or stops on the file itself).
std::optional<std::vector<RunWaterProperty>> ReadRunWaterProperties(const DischargeRunFiles& run);
// What the model warns of a discharge property of that name in that run (its
// own words), empty when the run takes it.
std::string PropertyNotTakenText(const std::string& name, const std::vector<RunWaterProperty>& run,
                                 const std::string& waterPropertiesFile);
// What the model warns of a discharge that brings water without a property
// the run takes from the discharges ("has no property block for ..."); empty
// when it gives them all, or brings no water (a weir, or a constant flow of 0
// or less).
std::string PropertiesMissingText(const ModuleDischarges::Discharge& discharge,
                                  const std::vector<RunWaterProperty>& run);
// Why the grid reader does not read a file as a bathymetry (its own words for
// a file it refuses); empty when it reads.
std::string BathymetryReadFailure(const std::string& bathymetry);

// The one discharges editor in progress.
struct DischargesDialogState {
    ModuleDischarges::DischargesHandle WorkingObject = nullptr;  // owned, with its discharges and reader
    ModuleDischarges::Discharge* CurrentDischarge = nullptr;
    ModuleDischarges::DischargeProperty* CurrentProperty = nullptr;
    std::string FileName = std::string(256, ' ');
    std::string PointsFile = std::string(256, ' ');
    platform::HINSTANCE Instance = nullptr;
    ModuleDialogTools::ToolTipFields ToolTips;
    int PickedI = 0, PickedJ = 0;
    DischargeCellBounds Cells;
    std::optional<std::vector<RunWaterProperty>> RunProperties;  // none: not known, every property offered
    std::string WaterPropertiesFile;
    // The discharges whose properties were taken as they are on their own OK:
    // the list's OK does not ask of them again.
    std::vector<const ModuleDischarges::Discharge*> PropertiesAccepted;
};

// The state of the editor in progress; none outside it.
DischargesDialogState* CurrentDischargesState();

enum DischargesListControl {
    IDC_DISCHARGE_LIST = 1000, IDC_ADD_DISCHARGE = 1001, IDC_MODIFY_DISCHARGE = 1002, IDC_CLEAR_DISCHARGE = 1003,
    IDC_CLEAR_ALL_DISCHARGES = 1004, IDC_DISCHARGE_TABS = 1011
};
enum DischargeIdentificationControl {
    IDC_NAME = 1014, IDC_DESCRIPTION = 1012, IDC_GRID_I = 1016, IDC_GRID_J = 1017, IDC_SELECT_POINT = 1005,
    IDC_ALTERNATIVE = 1152, IDC_BY_LAYER = 1020, IDC_BY_DEPTH = 1021, IDC_LAYER = 1018, IDC_DEPTH = 1022
};
enum DischargeFlowControl {
    IDC_CONSTANT_FLOW = 1019, IDC_VARIABLE_FLOW = 1020, IDC_FLOW_OVER = 1024, IDC_FLOW_RATE = 1021,
    IDC_DATA_FILE = 1022, IDC_BROWSE = 1027, IDC_EDIT_DATA_FILE = 1028, IDC_FLOW_COLUMN = 1023, IDC_VEL_X = 1172,
    IDC_U_COLUMN = 1025, IDC_VEL_Y = 1173, IDC_V_COLUMN = 1026, IDC_WEIR_LENGTH = 1029, IDC_WEIR_COEF = 1030,
    IDC_CREST_HEIGHT = 1031
};
enum DischargePropertiesControl {
    IDC_PROPERTY_LIST = 1024, IDC_ADD_PROPERTY = 1025, IDC_MODIFY_PROPERTY = 1026, IDC_DELETE_PROPERTY = 1027
};
enum DischargePropertyControl {
    IDC_CONSTANT_CONC = 1008, IDC_VARIABLE_CONC = 1009, IDC_CONCENTRATION = 1028, IDC_CONC_COLUMN = 1011,
    IDC_UNITS = 1010, IDC_PROPERTY_DESCRIPTION = 1012
};
enum DischargesPointListControl { IDC_POINT_LIST = 1020, IDC_POINT_SELECT = 1005 };

inline constexpr const char* VariableConcentrationText = "Can't set variable concentration. \n Flow is constant.";
// Said when a discharge without properties is saved (OK keeps it so, Cancel
// goes back to it): the model brings its water in with none of any property.
inline constexpr const char* NoPropertiesText =
    "This discharge carries no property: the model brings its water in with a concentration of 0 of every "
    "property it transports (temperature and salinity too), and its summary shows \"Properties Num.  : "
    "-9999999\".\nOK saves it so; Cancel goes back to the discharge to add its properties on the Water "
    "Properties page.";
inline constexpr const char* NoPropertiesCaption = "Discharge Properties";
// Said when a discharge is saved whose cell the editor cannot check against
// the run's grid or layers (OK saves it).
inline constexpr const char* UncheckedCellCaption = "Discharge Cell";
// Asked when a discharge is saved on a cell the run's grid has as land (OK
// saves it; the model warns of it and takes nothing from it).
inline constexpr const char* LandCellText =
    " is land in the run's grid: the model warns of it and its water and what it carries do not enter the "
    "model.\nOK saves it so; Cancel goes back to the discharge to choose a water cell.";
// Asked when a discharge is saved with a property the run does not take (OK
// saves it; the model warns of it and leaves it aside), after the model's words.
// Said by Add... of the Water Properties page when the run's water properties
// take none from a discharge (nothing is added).
std::string NoPropertyTakenText(const std::string& waterPropertiesFile);
inline constexpr const char* PropertyNotTakenCaption = "Discharge Properties";
inline constexpr const char* PropertyNotTakenEnd =
    "\nOK saves it so; Cancel goes back to the discharge to delete it on the Water Properties page.";
inline constexpr const char* PropertiesMissingEnd =
    "\nOK saves it so; Cancel goes back to the discharge to add them on the Water Properties page.";
// Asked by the list's OK, one line a property that the run does not take.
inline constexpr const char* PropertiesNotTakenText =
    "The model warns of these discharge properties (a property it leaves aside, or one a discharge does not "
    "give):";
inline constexpr const char* PropertiesNotTakenEnd =
    "\nOK saves them so; Cancel goes back to the list, where Modify... opens a discharge to delete them.";

// Edits the discharges data file dataFile; pointsFile is the simulation's
// points-and-boxes file. A file the list reader rejects stops before the list
// shows, with what the load held released. OK of the list writes the file;
// a file that cannot be written is reported and the list stays open. The
// run's files, when given, bound the cell a discharge's page takes.
void DischargesDialog(platform::HINSTANCE instance, platform::HWND parent, const std::string& dataFile,
                      const std::string& pointsFile, const DischargeRunFiles& run = {});

platform::INT_PTR DischargesDlgProc(platform::HWND dialog, platform::UINT message, platform::WPARAM wParam,
                                    platform::LPARAM lParam);
platform::INT_PTR DischargesPropDlgProc(platform::HWND dialog, platform::UINT message, platform::WPARAM wParam,
                                        platform::LPARAM lParam);
platform::INT_PTR DischargeIdentificationPageProc(platform::HWND page, platform::UINT message,
                                                  platform::WPARAM wParam, platform::LPARAM lParam);
platform::INT_PTR DischargeFlowPageProc(platform::HWND page, platform::UINT message, platform::WPARAM wParam,
                                        platform::LPARAM lParam);
platform::INT_PTR DischargeWaterPropertiesPageProc(platform::HWND page, platform::UINT message,
                                                   platform::WPARAM wParam, platform::LPARAM lParam);
platform::INT_PTR DischargesPropPropDlgProc(platform::HWND dialog, platform::UINT message, platform::WPARAM wParam,
                                            platform::LPARAM lParam);
platform::INT_PTR DischargesPointListDlgProc(platform::HWND dialog, platform::UINT message,
                                             platform::WPARAM wParam, platform::LPARAM lParam);

// Saves the shown page of DISCHARGES_PROP into the current discharge.
void SaveDischargeTabPage(platform::HWND dialog);
// Refills the discharge list and numbers the discharges by their position.
void FillDischargeList(platform::HWND dialog);
// The list's "Depth" text of a discharge.
std::string DischargeDepthText(const ModuleDischarges::Discharge& d);
// Asks for a data-base file; success is 1 when one was chosen, and file then
// holds its path blank-padded to length characters. A path longer than that
// counts as no choice. The current directory is restored in every case.
void GetDataBaseFileName(platform::HWND owner, std::string& file, int length, int& success);

// Builds a new discharge or property as Add does (not linked).
ModuleDischarges::Discharge* NewDischarge();
ModuleDischarges::DischargeProperty* NewDischargeProperty(const std::string& name);

// Writes the current state's file from its working copy; stops with "Cant
// write file <path>" when it cannot.
void WriteDischargesDataFile();
// Writes the discharges of record to path (the same layout).
void WriteDischargesDataFile(const ModuleDischarges::DischargesRecord& record, const std::string& path);
// The fixed-point format a written real takes: "(f10.4)", or the smallest
// wider field with four decimals that holds it.
std::string DischargeRealFormat(float value);

}  // namespace DischargesEditor
