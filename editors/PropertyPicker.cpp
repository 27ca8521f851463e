/*
 * Runs the property picker as a dialog procedure and turns its result back into a name.
 * Initialisation fills the list from the caller's vector or the fixed names, Select copies the
 * chosen row's text into one static buffer, and the dialog ends with that buffer's address. The
 * caller passes this result to PickedPropertyName, which copies the text out. This must happen
 * before another pick, since all pickers share the buffer.
 */
#include "editors/PropertyPicker.h"

#include "editors/ModuleDialogTools.h"
#include "foundation/Text.h"
#include "platform/Controls.h"

#include <cstring>
#include <vector>

namespace ModuleDialogTools {

using namespace platform;

namespace {

// Static, because the address returned through EndDialog must still be valid after the dialog is
// gone.
std::array<char, 256> PickedName{};

}  // namespace

const std::array<const char*, EulerianPropertyCount>& EulerianPropertyNames() {
    static const std::array<const char*, EulerianPropertyCount> names = {
        "temperature",
        "salinity",
        "phytoplankton",
        "zooplankton",
        "particulate organic phosphorus",
        "dissolved refractory organic phosphorus",
        "dissolved non-refractory organic phosphorus",
        "inorganic phosphorus",
        "particulate organic nitrogen",
        "dissolved refractory organic nitrogen",
        "dissolved non-refractory organic nitrogen",
        "ammonia",
        "nitrate",
        "nitrite",
        "biochemical oxygen demand",
        "oxygen",
        "cohesive sediment",
        "fecal coliforms",
        "oil",
        "ciliate",
        "bacteria",
        "particulate arsenic",
        "dissolved arsenic",
        "larvae",
        "age"};
    return names;
}

INT_PTR EulerianPropsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND list = GetDlgItem(dialog, IDC_EULERIAN_LIST);
    switch (message) {
        case WM_INITDIALOG: {
            InsertListViewColumn(list, "Name", 250, 0);
            std::vector<std::string> names;
            if (lParam)
                names = *reinterpret_cast<const std::vector<std::string>*>(lParam);
            else
                names.assign(EulerianPropertyNames().begin(), EulerianPropertyNames().end());
            int row = 0;
            for (const std::string& name : names) {
                const std::string text = tidra::TrimRight(tidra::CutPad(name, 128));
                InsertListViewItem(list, text.c_str(), row++);
            }
            // Disabled once the rows are in; an item change in the list enables it.
            EnableWindow(GetDlgItem(dialog, IDC_EULERIAN_SELECT), FALSE);
            return FALSE;
        }
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            if (header && header->hwndFrom == list && header->code == LVN_ITEMCHANGED)
                EnableWindow(GetDlgItem(dialog, IDC_EULERIAN_SELECT), TRUE);
            return FALSE;
        }
        case WM_COMMAND:
            if (LOWORD(wParam) == IDCANCEL) {
                EndDialog(dialog, 0);
                return TRUE;
            }
            if (LOWORD(wParam) == IDC_EULERIAN_SELECT) {
                const auto row =
                    static_cast<int>(SendMessage(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
                // A deselection also counts as an item change, so Select can arrive with no row
                // selected; the search then gives -1 and the dialog ends as if cancelled.
                if (row < 0) {
                    EndDialog(dialog, 0);
                    return TRUE;
                }
                char* text = nullptr;
                GetListViewItemText(list, text, row, 0);
                // Zeroing first and copying at most 255 of the 256 bytes keeps the last one NUL,
                // even for a longer text.
                PickedName.fill('\0');
                if (text) std::strncpy(PickedName.data(), text, PickedName.size() - 1);
                EndDialog(dialog, reinterpret_cast<INT_PTR>(PickedName.data()));
                return TRUE;
            }
            return FALSE;
        default: return FALSE;
    }
}

// Compares addresses before reading, so another nonzero result, such as the -1 of a dialog that
// failed to open, gives an empty name instead of being dereferenced.
std::string PickedPropertyName(INT_PTR result) {
    // Only the picker's own storage is trusted.
    if (result == 0 || result != reinterpret_cast<INT_PTR>(PickedName.data())) return {};
    return std::string(PickedName.data());
}

}  // namespace ModuleDialogTools
