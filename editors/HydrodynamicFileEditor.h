// The hydrodynamic-file options editor: the HYDRODYNAMIC_FILE dialog over a
// run's hydrodynamic-file data file, loaded with the module's own reader into
// a working record, and the writer of that file.
#pragma once

#include "hydrofile/HydrodynamicFile.h"
#include "platform/WindowTypes.h"

#include <memory>
#include <string>

namespace HydrodynamicFileEditor {

// The one editor in progress.
struct HydrodynamicFileDialogState {
    ModuleHydrodynamicFile::HydrodynamicFileObject WorkingObject;
    std::string FileName = std::string(256, ' ');
    platform::HINSTANCE Instance = nullptr;
    std::string ShownDT;     // DT_HYDROFILE's text as the dialog showed it
    std::string ShownCells;  // N_ITEGRATION_CELLS's text as the dialog showed it
};

HydrodynamicFileDialogState* CurrentHydrodynamicFileState();

// The editor's state for one file, current while the owner lives: the
// default record, filled by Load from the file with the module's reader when
// the file exists (a keyword file still open is freed also when a stop
// unwinds through the load).
class HydrodynamicFileStateScope {
public:
    HydrodynamicFileStateScope(const std::string& fileName, platform::HINSTANCE instance = nullptr);
    ~HydrodynamicFileStateScope();
    HydrodynamicFileStateScope(const HydrodynamicFileStateScope&) = delete;
    HydrodynamicFileStateScope& operator=(const HydrodynamicFileStateScope&) = delete;
    HydrodynamicFileDialogState& State() { return *state_; }
    void Load();

private:
    std::unique_ptr<HydrodynamicFileDialogState> state_;
};

enum HydrodynamicFileControl {
    IDC_INPUT = 1154, IDC_BEGIN_END = 1138, IDC_M2_TIDE = 1151, IDC_IN_VERSION = 1149, IDC_IN_FIELD = 1132,
    IDC_IN_BROWSE = 1133, IDC_OUTPUT = 1139, IDC_OUT_FIELD = 1135, IDC_OUT_BROWSE = 1140, IDC_DT = 1147,
    IDC_WINDOW = 1148, IDC_ILB = 1144, IDC_IUB = 1143, IDC_JLB = 1145, IDC_JUB = 1146, IDC_TIME_INTEGRATION = 1150,
    IDC_SPACE_INTEGRATION = 1174, IDC_CELLS = 1173, IDC_MEAN_VAL = 1175, IDC_MAX_VAL = 1176, IDC_NEW_BATIM = 1141,
    IDC_BATIM_BROWSE = 1142, IDC_OUT_VERSION = 1152
};

// Messages of OK refused; the dialog stays open.
inline constexpr const char* InFieldText = "IN_FIELD: give the input file";
inline constexpr const char* OutFieldText = "OUT_FIELD: give the output file";
inline constexpr const char* DTText = "DT_HYDROFILE must be above 0 and fit (f8.2)";
inline constexpr const char* CellsText = "N_ITEGRATION_CELLS must be a whole number from 1 to 99999";
inline constexpr const char* NewBatimText = "NEW_BATIM: give the new bathymetry file";
inline constexpr const char* WindowBoundsText = "WINDOW: the bounds must be above 0 with ILB <= IUB and JLB <= JUB";
// "<KEYWORD>: the path is longer than 128 characters".
std::string PathTooLongText(const char* keyword);

// Edits the data file (the default record when it does not exist or cannot be
// opened). A file the module's reader rejects stops before the dialog opens.
// OK writes the whole file; Cancel writes nothing.
void HydrodynamicFileDialog(platform::HINSTANCE instance, platform::HWND parent, const std::string& fileName);
platform::INT_PTR HydrodynamicFileDlgProc(platform::HWND dialog, platform::UINT message, platform::WPARAM wParam,
                                          platform::LPARAM lParam);
void InitHydrodynamicFileControls(platform::HWND dialog);
void SetHydrodynamicFileInputControls(platform::HWND dialog);
void SetHydrodynamicFileOutputControls(platform::HWND dialog);
void SetHydrodynamicFileSpaceControls(platform::HWND dialog);
void SetHydrodynamicFileWindowControls(platform::HWND dialog);
// The message of the first entry that OK refuses, or empty.
std::string CheckHydrodynamicFileControls(platform::HWND dialog);
void ReadHydrodynamicFileControls(platform::HWND dialog);
// Writes the current state's working record to its FileName; stops with
// "Cant write file <path>" when it cannot.
void WriteHydrodynamicFileDataFile();

// The pickers: path (256 characters) and confirmed (nonzero when chosen).
void GetHydrodynamicInputFileName(platform::HWND dialog, std::string& path, int& confirmed);
void GetHydrodynamicOutputFileName(platform::HWND dialog, std::string& path, int& confirmed);
void GetNewBathymetryFileName(platform::HWND dialog, std::string& path, int& confirmed);

}  // namespace HydrodynamicFileEditor
