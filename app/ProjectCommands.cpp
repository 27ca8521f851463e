// Not built yet: the commands do nothing until their own work lands.
#include "app/ProjectCommands.h"

namespace tidra::app {

void NewProject(platform::HWND) {}
void OpenProject(platform::HWND) {}
void SaveProject(platform::HWND) {}
void CloseProject(platform::HWND) {}
void ExitProgram(platform::HWND) {}

}  // namespace tidra::app
