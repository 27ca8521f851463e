// What an editor's test reads off a dialog: a list view's cells and rows, a
// control's text and whether it is enabled.
#pragma once

#include "editors/ModuleDialogTools.h"
#include "platform/Controls.h"
#include "platform/Window.h"

#include <string>
#include <vector>

namespace tidra::test {

inline std::string Cell(platform::HWND list, int row, int column) {
    char* text = nullptr;
    ModuleDialogTools::GetListViewItemText(list, text, row, column);
    return text;
}

// Each row's first columns cells, joined by "|".
inline std::vector<std::string> Rows(platform::HWND list, int columns) {
    std::vector<std::string> rows;
    const auto count = static_cast<int>(platform::SendMessage(list, platform::LVM_GETITEMCOUNT, 0, 0));
    for (int r = 0; r < count; ++r) {
        std::string row;
        for (int c = 0; c < columns; ++c) row += (c ? "|" : "") + Cell(list, r, c);
        rows.push_back(row);
    }
    return rows;
}

inline std::string Text(platform::HWND dialog, int id) {
    return platform::WindowText(platform::GetDlgItem(dialog, id));
}

inline bool Enabled(platform::HWND dialog, int id) {
    return platform::IsWindowEnabled(platform::GetDlgItem(dialog, id)) != 0;
}

}  // namespace tidra::test
