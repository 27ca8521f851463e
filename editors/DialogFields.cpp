#include "editors/DialogFields.h"

#include "editors/ModuleDialogTools.h"
#include "foundation/Text.h"
#include "platform/Services.h"

#include <array>

namespace ModuleDialogTools {

std::string ShowDlgReal(platform::HWND dialog, int control, float value) {
    SetDlgReal(dialog, control, value);
    return platform::WindowText(platform::GetDlgItem(dialog, control));
}

bool ReadChangedDlgReal(platform::HWND dialog, int control, const std::string& shown, float& value) {
    if (platform::WindowText(platform::GetDlgItem(dialog, control)) == shown) return false;
    return GetDlgReal(dialog, control, value) == 0;
}

void PickFile(platform::HWND owner, platform::HINSTANCE instance, PickerCall call, const char* title,
              const char* filter, std::string& path, int& confirmed) {
    using namespace platform;
    std::array<char, 256> saved{};
    const DWORD savedLength = GetCurrentDirectory(static_cast<DWORD>(saved.size()), saved.data());
    std::array<char, 257> file{};
    std::array<char, 257> fileTitle{};
    file[0] = ' ';
    OPENFILENAME ofn;
    ofn.lStructSize = sizeof(OPENFILENAME);
    ofn.hwndOwner = owner;
    ofn.hInstance = instance;
    ofn.lpstrFilter = filter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = 256;
    ofn.lpstrFileTitle = fileTitle.data();
    ofn.nMaxFileTitle = 256;
    ofn.lpstrTitle = title;
    ofn.lpstrDefExt = "txt";
    ofn.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_SHOWHELP;
    confirmed = call(&ofn) ? 1 : 0;
    path = tidra::CutPad(std::string_view(file.data()), 256);
    if (savedLength > 0 && savedLength < saved.size()) SetCurrentDirectory(saved.data());
}

}  // namespace ModuleDialogTools
