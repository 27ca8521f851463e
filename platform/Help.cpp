#include "platform/FileUnits.h"
#include "platform/Services.h"
#include "platform/Window.h"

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
    if (!request.File.empty() && FileExists(request.File)) {
        ProcessOptions options;
        request.Opened = StartProcess({"xdg-open", NativePath(request.File)}, options) != nullptr;
    }
    Requests().push_back(request);
    return request.Opened ? TRUE : FALSE;
}

const std::vector<HelpRequest>& HelpRequests() { return Requests(); }

}  // namespace platform
