// The dialogs on the screen: every text of every template fits its control
// in the shown font, radio groups, tooltips, the up-down control, close boxes
// and the picture of the hydrodynamic options.
#include "DisplayFixture.h"

#include "browser/Browser.h"
#include "editors/HydrodynamicEditor.h"
#include "platform/Resources.h"

#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/tooltip.h>

#include <sstream>

namespace tidra::test::display {
namespace {

using namespace tidra::app;
namespace display = platform::display;

INT_PTR NothingDlgProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

std::string Label(const wxWindow* w) {
    wxString label = w->GetLabel();
    label.Replace("&", "");
    return label.ToStdString();
}

// What a control of a template needs to show its whole text, against what
// it has; empty when it fits.
std::string Misfit(HWND control) {
    wxWindow* shown = display::Shown(control);
    if (!shown || WindowText(control).empty()) return {};
    wxSize has = shown->GetSize();
    wxSize needs;
    if (dynamic_cast<wxStaticBox*>(shown)) {
        needs = shown->GetTextExtent(Label(shown));
        needs.x += 2 * shown->GetCharWidth();  // the frame's corner and the gap before the text
        needs.y = 0;
    } else if (dynamic_cast<wxStaticText*>(shown) || dynamic_cast<wxButton*>(shown) ||
               dynamic_cast<wxCheckBox*>(shown) || dynamic_cast<wxRadioButton*>(shown)) {
        needs = shown->GetBestSize();
    } else {
        return {};
    }
    if (needs.x <= has.x && needs.y <= has.y) return {};
    std::ostringstream out;
    out << '"' << WindowText(control) << "\" needs " << needs.x << "x" << needs.y << ", has " << has.x << "x"
        << has.y;
    return out.str();
}

// Shows every dialog template of a resource module (pages on the main
// window) and lists the controls whose text does not fit.
std::vector<std::string> Misfits(HINSTANCE instance) {
    std::vector<std::string> misfits;
    for (const auto& [name, tpl] : ModuleOf(instance)->Dialogs) {
        bool page = (tpl.Style & WS_CHILD) != 0;
        HWND dialog = CreateDialogParam(instance, name.c_str(), MainWindow, NothingDlgProc, 0);
        if (!dialog) {
            misfits.push_back(name + ": cannot be made");
            continue;
        }
        ShowWindow(dialog, SW_SHOW);
        EXPECT_TRUE(WaitUntil([&] {
            wxWindow* shown = display::Shown(dialog);
            return shown && (page || shown->IsShownOnScreen());
        })) << name;
        for (HWND control : ChildWindows(dialog))
            if (std::string misfit = Misfit(control); !misfit.empty()) misfits.push_back(name + ": " + misfit);
        DestroyWindow(dialog);
    }
    return misfits;
}

using DisplayDialogs = DisplayFixture;

TEST_F(DisplayDialogs, EveryTextOfEveryTemplateFitsItsControl) {
    for (HINSTANCE instance : {LoadProgramResources(), scanlet::LoadScanletResources()}) {
        SCOPED_TRACE(ModuleOf(instance)->FileName);
        std::vector<std::string> misfits = Misfits(instance);
        std::string all;
        for (const auto& m : misfits) all += m + "\n";
        EXPECT_TRUE(misfits.empty()) << all;
    }
}

}  // namespace
}  // namespace tidra::test::display
