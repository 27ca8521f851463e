#include "editors/DialogFields.h"

#include "editors/Depthkit.h"
#include "editors/ModuleDialogTools.h"
#include "foundation/Text.h"
#include "platform/Services.h"

#include <array>
#include <charconv>
#include <cmath>
#include <vector>

namespace ModuleDialogTools {

std::string FullDialogReal(float value) {
    if (!std::isfinite(value)) return tidra::Trim(FormatDialogReal(value));
    std::array<char, 32> text{};
    const auto end = std::to_chars(text.data(), text.data() + text.size(), value).ptr;
    return std::string(text.data(), end);
}

std::string ShowDlgReal(platform::HWND dialog, int control, float value) {
    platform::SetDlgItemText(dialog, control, FullDialogReal(value).c_str());
    return platform::WindowText(platform::GetDlgItem(dialog, control));
}

bool ReadChangedDlgReal(platform::HWND dialog, int control, std::string& shown, float& value) {
    const std::string text = platform::WindowText(platform::GetDlgItem(dialog, control));
    if (text == shown || GetDlgReal(dialog, control, value) != 0) return false;
    shown = text;  // what the value now holds: typed back, the first text is read again
    return true;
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

void FillDefinedPointList(platform::HWND list, const std::string& pointsFile, std::size_t nameWidth) {
    InsertListViewColumn(list, "Name", 80, 0);
    InsertListViewColumn(list, "ID", 30, 1);
    InsertListViewColumn(list, "I", 30, 2);
    InsertListViewColumn(list, "J", 30, 3);
    const std::string file = tidra::TrimRight(pointsFile);
    const int n = Depthkit::GetNumberOfDefinedPoints(file);
    if (n < 1) return;
    const auto size = static_cast<std::size_t>(n);
    std::vector<int> id(size), i(size), j(size);
    std::vector<float> x(size), y(size);
    std::vector<std::string> name(size);
    Depthkit::GetDefinedPoints(file, id, i, j, x, y, name, nameWidth);
    for (std::size_t k = 0; k < size; ++k) {
        const int row = InsertListViewItem(list, tidra::Trim(name[k]).c_str(), static_cast<int>(k));
        if (row < 0) continue;
        SetListViewItemText(list, std::to_string(id[k]).c_str(), row, 1);
        SetListViewItemText(list, std::to_string(i[k]).c_str(), row, 2);
        SetListViewItemText(list, std::to_string(j[k]).c_str(), row, 3);
    }
}

}  // namespace ModuleDialogTools
