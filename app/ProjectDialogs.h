// The PROJECT and SIMULATION dialogs and the helpers that the project
// manager's dialogs share.
#pragma once

#include "app/ProjectRecords.h"
#include "platform/WindowTypes.h"

#include <cstddef>
#include <optional>
#include <string>

namespace tidra::app {

// True only while the Properties command has one of the two dialogs open on
// the selected project or simulation.
extern bool EditMode;

// Controls of the PROJECT dialog.
enum ProjectDialogControl { IDC_PROJECT_NAME = 1100, IDC_PROJECT_FILE = 1101, IDC_PROJECT_DIRECTORY = 1115,
                            IDC_PROJECT_BROWSE = 1150 };
// Controls of the SIMULATION dialog.
enum SimulationDialogControl { IDC_SIMULATION_NAME = 1091, IDC_BATHYMETRY = 1089, IDC_BATHYMETRY_BROWSE = 1094,
                               IDC_TIDAL_FILE = 1095, IDC_TIDAL_BROWSE = 1096, IDC_EXECUTABLE = 1092,
                               IDC_EXECUTABLE_BROWSE = 1093 };
// The OK and Cancel buttons of both.
inline constexpr int IDC_DIALOG_OK = 1103;
inline constexpr int IDC_DIALOG_CANCEL = 1104;

// File dialog requests.
enum FileDialogRequest { OPEN_PROJECT_FILE = 1002, CHOOSE_BATHYMETRY = 1003, CHOOSE_EXECUTABLE = 1004,
                         CHOOSE_TIDAL_DATA = 1005 };

inline constexpr const char* InvalidSimulationNameText =
    "The Simulation Name already exists or contains blanks. \nPlease change it";

platform::INT_PTR ProjectDlgProc(platform::HWND dialog, platform::UINT message, platform::WPARAM wParam,
                                 platform::LPARAM lParam);
platform::INT_PTR SimulationDlgProc(platform::HWND dialog, platform::UINT message, platform::WPARAM wParam,
                                    platform::LPARAM lParam);

// The shell's folder picker with OLE initialised around it. On success folder
// holds the chosen path blank-padded to length characters.
bool BrowseForFolder(std::string& folder, std::size_t length, platform::HWND owner = nullptr,
                     const char* title = nullptr, std::optional<platform::UINT> flags = std::nullopt);

// Shows the open dialog of the request. fileName is a text of 256
// characters: on success it holds the chosen path, a NUL and blanks, and
// success is nonzero; the chosen file's folder becomes current.
void FileDialog(platform::HWND owner, int request, std::string& fileName, int& success);

// True when the name may be used for a new simulation: not empty, no blank,
// no part that leads elsewhere ("\", "/", ":", "..", or a lone "."), none of
// * ? " < > | or a control character, and no existing simulation of that
// name in any case.
bool CheckSimulationName(const std::string& name);

// Centres the dialog over its owner, kept on the screen; the size and the
// Z order stay. Without an owner the screen stands in for it.
void CenterWindow(platform::HWND dialog, platform::HWND owner);

// The characters before the first NUL of a buffer, blank-padded to 256; all
// blanks when the buffer holds no NUL.
std::string CStringToBlankPadded(const char* buffer, std::size_t length);

// The text of a dialog control as the records hold it: cut at its NUL, moved
// left past its leading blanks and blank-padded to 256 characters.
std::string DialogItemText(platform::HWND dialog, int id);

// A long text made fit for a message box: each line longer than width
// characters broken before it, at its last blank (the blank dropped), else
// after its last "/" or "\\" (a path), else at width (never inside a UTF-8
// letter); more than lines lines end with a last line "..." (what the box
// holds then is the text's beginning).
std::string BoxText(const std::string& text, std::size_t width = 100, std::size_t lines = 24);

}  // namespace tidra::app
