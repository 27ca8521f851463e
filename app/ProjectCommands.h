// The project commands New, Open, Save, Close and Exit.
#pragma once

#include "platform/WindowTypes.h"

namespace tidra::app {

void NewProject(platform::HWND mainWindow);
// Open: a project file that another program has open (its lock file beside
// it is held) is refused, with that program's process id, once it is read
// and before anything is shown or made beside it; what the opened project
// lacks (a folder it cannot be saved in, its hold, its simulations' folders)
// is said once it shows.
void OpenProject(platform::HWND mainWindow);
void SaveProject(platform::HWND mainWindow);
void CloseProject(platform::HWND mainWindow);
void ExitProgram(platform::HWND mainWindow);

inline constexpr const char* SavePromptText = "Do you want to save the project file?";

// The save prompt of Close and Exit: true when the command may go on (No, or
// Yes with the project file written, or nothing asked: the project is as it
// was read or last saved); false on Cancel or a failed or cancelled save.
bool SavePrompt(platform::HWND mainWindow);
// Close: the save prompt, then the release of the project and its views;
// true when the project was closed (or none was open).
bool CloseOpenProject(platform::HWND mainWindow);
// The release of the open project and its views, without a prompt.
void ReleaseOpenProject(platform::HWND mainWindow);
// Whether the main window's close request may end the program: after Exit
// has asked already, yes; otherwise, while batches the program started run,
// the question whether to leave them running (ConfirmExitWhileBatchesRun),
// then, with a project open, the save prompt. Exit asks the same.
bool ConfirmCloseRequest(platform::HWND mainWindow);

}  // namespace tidra::app
