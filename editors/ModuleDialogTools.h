// Helpers every option editor uses to talk to dialog controls: report-list
// helpers, reals and dates in edit controls, check buttons, the tabbed-dialog
// framework (one page dialog alive at a time) and tooltips numbered like the
// controls.
#pragma once

#include "foundation/Time.h"
#include "platform/Window.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace ModuleDialogTools {

using platform::HINSTANCE;
using platform::HWND;
using platform::INT_PTR;
using platform::LPARAM;
using platform::UINT;
using platform::WPARAM;

// ---------------------------------------------------------------------------
// Report-list helpers (rows and columns from 0). Texts are NUL-ended.
int InsertListViewColumn(HWND list, const char* text, int width, int column);
// Returns the new row's index, -1 on failure.
int InsertListViewItem(HWND list, const char* text, int row);
void SetListViewItemText(HWND list, const char* text, int row, int column);
// Copies the cell's text (at most 255 characters) into the shared 256-character
// buffer and hands out its address, valid until the next call that fills it.
void GetListViewItemText(HWND list, char*& text, int row, int column);
// The shared buffer itself (the property picker fills it too).
char* ListViewTextBuffer();

// ---------------------------------------------------------------------------
// Reals in edit controls.
// Reads the control's first value as a real; 0 when read, otherwise nonzero
// with the value unchanged (an empty text or one that is not a number).
int GetDlgReal(HWND dialog, int control, float& value);
// Writes the real in the format FormatDialogReal chooses; returns 0.
int SetDlgReal(HWND dialog, int control, float value);
// The text of a real, left-adjusted and blank-padded to 256 characters, in a
// format chosen by its magnitude.
void FormatDialogReal(std::string& result, float value);
std::string FormatDialogReal(float value);

// The fixed-point format "(fW.D)" of a data-file writer for the value, or the
// smallest wider field that holds it: a field of asterisks would not read
// back. A value that is not finite keeps "(fW.D)".
std::string FittingFixedFormat(float value, int width, int decimals);

// Check buttons.
void SetDlgCheck(HWND dialog, int button, bool logical);
void GetDlgCheck(HWND dialog, int button, bool& logical);

// A date and time in six edit controls (year, month, day, hour, minute, second).
struct DateControls {
    int Year, Month, Day, Hour, Minute, Second;
};
void SetDlgDate(HWND dialog, const DateControls& controls, const ModuleTime::DateTime& time);
void GetDlgDate(HWND dialog, const DateControls& controls, ModuleTime::DateTime& time);

// ---------------------------------------------------------------------------
// The tabbed-dialog framework.
inline constexpr int MaxTabPages = 10;

// The first 18 bytes of a page's dialog template.
struct TabPageTemplateHeader {
    platform::DWORD Style = 0;
    platform::DWORD ExStyle = 0;
    platform::WORD ItemCount = 0;
    short X = 0, Y = 0, Cx = 0, Cy = 0;  // dialog units
};

// The state of one tabbed dialog, reached through the dialog's user data.
struct TabDialogHeader {
    HWND TabControl = nullptr;
    HWND CurrentPage = nullptr;
    platform::RECT Display;  // the tab control's display area, in the dialog's client coordinates
    std::array<TabPageTemplateHeader, MaxTabPages> Templates;
};

// One page of a tabbed dialog, in tab order.
struct TabPage {
    const char* Text;
    int Template;
    platform::DLGPROC Procedure;
};

// Sets the tabs up on the tab dialog's initialisation and shows the first page.
void InitTabs(HWND dialog, TabDialogHeader& header, int tabControl, const std::vector<TabPage>& pages,
              HINSTANCE instance);
// Shows the page of the selected tab (on a selection change and after set-up).
void ShowTabPage(HWND dialog, const std::vector<TabPage>& pages, HINSTANCE instance);
// The header kept in a tab dialog's user data.
TabDialogHeader* TabHeaderOf(HWND dialog);
// A page's first step on its initialisation: to the top-left corner of the
// display area, its size kept, above its siblings.
void PlaceTabPage(HWND page);
// Saves the shown page with the saver of the selected tab (on the selection
// changing and on OK).
void SaveTabPage(HWND dialog, const std::vector<std::function<void(HWND page)>>& savers);
// OK and Cancel of a tabbed dialog: OK saves the shown page; a field of it
// that does not read is shown and the dialog stays; otherwise accept (when
// given) decides whether the dialog ends with 1. Cancel ends it with 0.
// True when the command was one of the two.
bool TabDialogCommand(HWND dialog, WPARAM wParam, const std::vector<std::function<void(HWND page)>>& savers,
                      const std::function<bool(HWND dialog)>& accept = {});

// What a tabbed dialog's procedure needs to know of its dialog.
struct TabbedDialog {
    TabDialogHeader& Header;
    int TabControl;
    const std::vector<TabPage>& Pages;
    HINSTANCE Instance;
    const std::vector<std::function<void(HWND page)>>& Savers;
    std::function<bool(HWND dialog)> Accept = {};
    // What WM_INITDIALOG answers: 1 (TRUE) lets the system give the focus.
    INT_PTR InitResult = 1;
};
// The procedure of a tabbed dialog: sets the tabs up, saves the shown page
// before the selection changes (a field of it that does not read is shown
// and the page stays) and shows the new one after, and takes OK and Cancel
// as TabDialogCommand does.
INT_PTR TabDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, const TabbedDialog& d);

// ---------------------------------------------------------------------------
// Tooltips: the fields an editor's dialog state keeps for them.
struct ToolTipFields {
    HINSTANCE Instance = nullptr;
    HWND ToolTipWindow = nullptr;
    HWND DialogWindow = nullptr;
};
// Creates the dialog's tooltip window and registers every child control with
// an identifier above 0, its text the string-table entry of that number.
// Returns 1, or 0 when the tooltip window cannot be created.
int CreateToolTips(HINSTANCE instance, HWND dialog, ToolTipFields& state);
// The per-control step; the parameter is the ToolTipFields. Always continues.
platform::BOOL AddControlToolTip(HWND child, platform::LPARAM state);

}  // namespace ModuleDialogTools
