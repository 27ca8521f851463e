// The item properties dialog: name, reference number, kind, rank and the
// attributes of one V group or data set.
#include "browser/Browser.h"

#include "editors/ModuleDialogTools.h"
#include "foundation/Format.h"
#include "foundation/Text.h"
#include "platform/Window.h"

#include <algorithm>
#include <string>

namespace scanlet {

namespace {

// Shows one item record read-only in a modal dialog. The dialog procedure receives the record's
// address with the initialisation message, and the controls are filled from it once; after that
// the record is not consulted again. OK and Cancel both just close the dialog, and nothing is
// written back to the record.
constexpr int NameBox = 1005, RefBox = 1006, TypeBox = 1008, RankBox = 1009, AttributeList = 1014;

// A record text without its trailing blanks (cut at a NUL: a record of no item is all zero).
std::string Field(const char (&text)[ModuleHDFOutput::ItemTextLength]) { return ModuleHDFOutput::ItemText(text); }

void Initialise(platform::HWND dialog, const HDFItemRecord& r) {
    platform::SetDlgItemText(dialog, NameBox, Field(r.ItemName).c_str());
    platform::SetDlgItemInt(dialog, RefBox, static_cast<platform::UINT>(r.Ref), platform::FALSE);
    // Only a data set has a rank to show; for a V group the rank box is left untouched.
    if (r.Tag == ModuleHDFOutput::DataSetTag) {
        platform::SetDlgItemInt(dialog, RankBox, static_cast<platform::UINT>(r.Rank), platform::FALSE);
        platform::SetDlgItemText(dialog, TypeBox, "HDF Data Set");
    } else {
        platform::SetDlgItemText(dialog, TypeBox, "HDF V Group");
    }
    const platform::HWND list = platform::GetDlgItem(dialog, AttributeList);
    ModuleDialogTools::InsertListViewColumn(list, "Attribute", 120, 0);
    ModuleDialogTools::InsertListViewColumn(list, "Value", 120, 1);
    // NAttributes can exceed the slots of the record: SendVGroupDataSets stores the file's full
    // count but fills no more than ItemAttributeSlots. Without this bound the loop would read past
    // the arrays.
    const int slots = std::min(r.NAttributes, ModuleHDFOutput::ItemAttributeSlots);
    for (int i = 0; i < slots; ++i) {
        const std::string name = Field(r.AttrName[i]);
        // The comparison matches whole names because Field has already cut the padding blanks.
        if (name == "long_name" || name == "units" || name == "valid_range") continue;
        // Each attribute goes in at row 0, so its value is set at row 0, column 1 below.
        ModuleDialogTools::InsertListViewItem(list, name.c_str(), 0);
        const std::string value =
            r.AttrType[i] == 4 ? Field(r.AttrText[i]) : tidra::TrimRight(tidra::ListReal4(r.AttrReal[i]));
        ModuleDialogTools::SetListViewItemText(list, value.c_str(), 0, 1);
    }
}

}  // namespace

platform::INT_PTR HDFPropDlgProc(platform::HWND dialog, platform::UINT message, platform::WPARAM wParam,
                                 platform::LPARAM lParam) {
    switch (message) {
    case platform::WM_INITDIALOG:
        // RunCommand passes the address of the shared CurrentItem here; with a null address the
        // controls stay unfilled.
        if (lParam) Initialise(dialog, *reinterpret_cast<const HDFItemRecord*>(lParam));
        return platform::TRUE;
    case platform::WM_COMMAND:
        switch (platform::LOWORD(wParam)) {
        case platform::IDOK: platform::EndDialog(dialog, 1); return platform::TRUE;
        case platform::IDCANCEL: platform::EndDialog(dialog, 0); return platform::TRUE;
        default: return platform::FALSE;
        }
    default: return platform::FALSE;
    }
}

}  // namespace scanlet
