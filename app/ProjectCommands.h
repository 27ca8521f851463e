// The project commands New, Open, Save, Close and Exit.
#pragma once

#include "platform/WindowTypes.h"

namespace tidra::app {

void NewProject(platform::HWND mainWindow);
void OpenProject(platform::HWND mainWindow);
void SaveProject(platform::HWND mainWindow);
void CloseProject(platform::HWND mainWindow);
void ExitProgram(platform::HWND mainWindow);

inline constexpr const char* SavePromptText = "Do you want to save the project file?";

// The save prompt of Close and Exit: true when the command may go on (No, or
// Yes with the project file written); false on Cancel or a failed save.
bool SavePrompt(platform::HWND mainWindow);
// Close: the save prompt, then the release of the project and its views;
// true when the project was closed (or none was open).
bool CloseOpenProject(platform::HWND mainWindow);
// The release of the open project and its views, without a prompt.
void ReleaseOpenProject(platform::HWND mainWindow);
// Whether the main window's close request may end the program: after Exit
// has asked already, yes; otherwise, with a project open, the save prompt.
bool ConfirmCloseRequest(platform::HWND mainWindow);

}  // namespace tidra::app
