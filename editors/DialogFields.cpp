#include "editors/DialogFields.h"

#include "editors/ModuleDialogTools.h"

namespace ModuleDialogTools {

std::string ShowDlgReal(platform::HWND dialog, int control, float value) {
    SetDlgReal(dialog, control, value);
    return platform::WindowText(platform::GetDlgItem(dialog, control));
}

bool ReadChangedDlgReal(platform::HWND dialog, int control, const std::string& shown, float& value) {
    if (platform::WindowText(platform::GetDlgItem(dialog, control)) == shown) return false;
    return GetDlgReal(dialog, control, value) == 0;
}

}  // namespace ModuleDialogTools
