// The property picker: the modal dialog EULERIAN_PROPS, from which an editor
// takes the name of a water property out of a fixed list.
#pragma once

#include "platform/Window.h"

#include <array>
#include <string>

namespace ModuleDialogTools {

inline constexpr int EulerianPropertyCount = 25;
// The names offered, in list order.
const std::array<const char*, EulerianPropertyCount>& EulerianPropertyNames();

enum EulerianPropsControl { IDC_EULERIAN_LIST = 1210, IDC_EULERIAN_SELECT = 1209 };

// Offers the names of the std::vector<std::string> that the dialog's
// parameter points to, in its order, or every name above when it is 0.
// Ends the dialog with 0 when nothing was chosen, else with the address of the
// chosen name (NUL-ended, at most 255 characters) in the picker's own storage,
// valid until the picker ends again.
platform::INT_PTR EulerianPropsDlgProc(platform::HWND dialog, platform::UINT message, platform::WPARAM wParam,
                                       platform::LPARAM lParam);

// The name a dialog result of the picker stands for; empty for 0.
std::string PickedPropertyName(platform::INT_PTR result);

}  // namespace ModuleDialogTools
