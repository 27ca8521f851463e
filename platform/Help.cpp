/*
 * Shows a help file with xdg-open in place of the Windows viewer, and keeps a record of each
 * request, shown or not. WinHelp checks the file first, then the viewer, and starts the viewer
 * only when both are there. The records stay in one list for the whole process, read through
 * HelpRequests and emptied by ResetHelpRequests.
 */
#include "platform/FileUnits.h"
#include "platform/Services.h"
#include "platform/Window.h"
#include "platform/WindowInternal.h"

namespace platform {
namespace {

std::vector<HelpRequest>& Requests() {
    static std::vector<HelpRequest> requests;
    return requests;
}

}  // namespace

BOOL WinHelp(HWND owner, LPCSTR helpFile, UINT command, std::uintptr_t) {
    HelpRequest request;
    request.Owner = owner;
    request.File = helpFile ? helpFile : "";
    request.Command = command;
    // As Windows Help does, a help file that cannot be shown is said so.
    std::string problem;
    if (request.File.empty() || !FileExists(request.File)) {
        problem = "Cannot find the help file " + FullPathName(request.File) +
                  ".\nThe help file belongs in the folder of the program.";
    } else if (!ProgramAvailable("xdg-open")) {
        problem = "There is no viewer to show the help file " + FullPathName(request.File) +
                  ".\nInstall xdg-open (Debian's package xdg-utils).";
    } else {
        ProcessOptions options;
        request.Opened = StartProcess({"xdg-open", NativePath(request.File)}, options) != nullptr;
    }
    // Recorded before the box comes up, so a request refused for a missing file or viewer is on
    // the list too.
    Requests().push_back(request);
    if (!problem.empty()) MessageBox(owner, problem.c_str(), "Help", MB_OK | MB_ICONEXCLAMATION);
    return request.Opened ? TRUE : FALSE;
}

const std::vector<HelpRequest>& HelpRequests() { return Requests(); }

namespace detail {
void ResetHelpRequests() { Requests().clear(); }
}  // namespace detail

}  // namespace platform
