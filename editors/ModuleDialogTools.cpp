/*
 * Moves texts, reals, dates and check marks between Windows dialog controls and program variables,
 * and drives dialogs whose tabs each show a child page. TabDialogProc has InitTabs store the
 * address of the caller's TabDialogHeader in the dialog's user data; the later steps reach the tab
 * control and the live page through it. A tab change saves the old page while its tab is still
 * selected, then destroys it and creates the new one, so typed values survive only through the
 * page's saver. Tooltips take their texts from string resources numbered like the controls.
 */
#include "editors/ModuleDialogTools.h"

#include "editors/DialogFields.h"

#include "foundation/Format.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "platform/Resources.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace ModuleDialogTools {

using namespace platform;

namespace {

// Shared buffers: the list-view text and the edit scratch texts.
char ListText[256];

constexpr std::size_t DialogTextLength = 256;

// Reads a real in free form from the start of a left-adjusted text: an
// optional sign, digits with an optional point, an optional exponent (E or D);
// a blank or a comma ends it. Returns 0 and the value, or nonzero.
int ReadFreeReal(const std::string& text, float& value) {
    std::size_t i = 0, n = text.size();
    while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
    // A blank text gets its own code, but callers need only tell zero from nonzero; value stays
    // untouched on every refusal.
    if (i == n) return -1;  // end of data
    // The accepted characters are collected anew because strtod does not know the exponent letter
    // D: "1.5D3" becomes "1.5E3" and reads as 1500.
    std::string number;
    if (text[i] == '+' || text[i] == '-') number += text[i++];
    bool digits = false;
    while (i < n && std::isdigit(static_cast<unsigned char>(text[i]))) {
        number += text[i++];
        digits = true;
    }
    if (i < n && text[i] == '.') {
        number += text[i++];
        while (i < n && std::isdigit(static_cast<unsigned char>(text[i]))) {
            number += text[i++];
            digits = true;
        }
    }
    // A sign or a point alone, such as "-" or ".", is no number, while "5." and ".5" both are.
    if (!digits) return 1;
    if (i < n && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
        number += 'E';
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-')) number += text[i++];
        bool exponent = false;
        while (i < n && std::isdigit(static_cast<unsigned char>(text[i]))) {
            number += text[i++];
            exponent = true;
        }
        if (!exponent) return 1;
    }
    // Text glued to the number refuses it, text after a separator is ignored: "3.5m" fails, "3.5
    // m" gives 3.5.
    if (i < n && text[i] != ' ' && text[i] != ',' && text[i] != '\t') return 1;
    // strtod sets errno on a range error but does not clear it on success, so an older ERANGE
    // would otherwise be taken for this number's. The size test after it lets an underflow through
    // as a value near or equal to zero.
    errno = 0;
    double v = std::strtod(number.c_str(), nullptr);
    // A value a 4-byte real cannot hold is not read.
    if (errno == ERANGE && std::fabs(v) > 1.0) return 1;
    // The largest real's shortest text (3.4028235E+38) lies a little above it
    // and rounds to it: only what rounds beyond it is refused.
    constexpr double Beyond = 3.4028235677973366e38;  // FLT_MAX and half its last step
    // The test comes before the cast because converting a double outside the float range is
    // undefined. It uses >= since a value exactly half a step above FLT_MAX would round to
    // infinity.
    if (!std::isfinite(v) || std::fabs(v) >= Beyond) return 1;
    value = static_cast<float>(v);
    return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
int InsertListViewColumn(HWND list, const char* text, int width, int column) {
    LVCOLUMN col;
    col.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
    col.fmt = LVCFMT_LEFT;
    col.cx = width;
    col.pszText = const_cast<char*>(text);
    return static_cast<int>(
        SendMessage(list, LVM_INSERTCOLUMN, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&col)));
}

int InsertListViewItem(HWND list, const char* text, int row) {
    // Without a list window the answer is -1, the same as for a failed insertion. Use the returned
    // index for the other columns, as the control may place the row elsewhere than asked, for
    // example when row lies past the end.
    if (!IsWindow(list)) return -1;
    LVITEM item;
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = row;
    item.iSubItem = 0;
    item.pszText = const_cast<char*>(text);
    item.lParam = 0;
    return static_cast<int>(SendMessage(list, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item)));
}

// Column 0 is the row's own label. The row must already exist, since LVM_SETITEM changes items and
// does not add them.
void SetListViewItemText(HWND list, const char* text, int row, int column) {
    LVITEM item;
    item.mask = LVIF_TEXT;
    item.iItem = row;
    item.iSubItem = column;
    item.pszText = const_cast<char*>(text);
    SendMessage(list, LVM_SETITEM, 0, reinterpret_cast<LPARAM>(&item));
}

void GetListViewItemText(HWND list, char*& text, int row, int column) {
    // Emptied first, so a row or column that the control cannot deliver gives an empty text and
    // not the one from the previous call.
    ListText[0] = '\0';
    LVITEM item;
    item.iSubItem = column;
    item.pszText = ListText;
    item.cchTextMax = sizeof ListText;
    SendMessage(list, LVM_GETITEMTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    text = ListText;
}

char* ListViewTextBuffer() { return ListText; }

// ---------------------------------------------------------------------------
int GetDlgReal(HWND dialog, int control, float& value) {
    // Zero-filled, so a control that is missing or empty reads as a blank text, which ReadFreeReal
    // answers with nonzero.
    char buffer[DialogTextLength] = {};
    GetDlgItemText(dialog, control, buffer, sizeof buffer);
    std::string text = tidra::CutPad(tidra::AdjustLeft(buffer), DialogTextLength);
    return ReadFreeReal(text, value);
}

// Picks width and decimals by magnitude, then strips the field's blanks and pads the result to
// DialogTextLength. The limits are strict: 10 itself belongs to the band above 1 and shows as
// "10.00", 1500 shows as "1500.0".
void FormatDialogReal(std::string& result, float value) {
    const float a = std::fabs(value);
    int width = 0, decimals = 0;
    bool exponent = false, format = true;
    // NaN is tested by name because each comparison with it is false and it would drop into the
    // last band. Infinity and values beyond 1e8 also go to the list format.
    if (std::isnan(value) || a > 1e8f) {
        format = false;
    } else if (a > 1e4f) {
        exponent = true, width = 8, decimals = 2;
    } else if (a > 1000.0f) {
        width = 8, decimals = 1;
    } else if (a > 10.0f) {
        width = 7, decimals = 2;
    } else if (a > 1.0f) {
        width = 6, decimals = 2;
    } else if (a > 0.1f) {
        width = 5, decimals = 3;
    } else if (a > 0.01f) {
        width = 7, decimals = 3;
    } else {
        exponent = true, width = 8, decimals = 2;
    }
    // Zero falls into the last band, which is exponential, and is brought back to the fixed form
    // "0.000".
    if (value == 0.0f) exponent = false, format = true, width = 5, decimals = 3;
    // The band of -1 has five characters and three decimals, but "-1.000" needs six; two decimals
    // make it "-1.00", which fits.
    if (value == -1.0f) exponent = false, width = 5, decimals = 2;
    if (value == -10.0f) exponent = false, width = 7, decimals = 2;
    if (value == -100.0f) exponent = false, width = 6, decimals = 1;
    std::string text;
    if (format)
        text = exponent ? tidra::FormatE(value, width, decimals) : tidra::FormatF(value, width, decimals);
    else
        text = tidra::ListReal4(value);
    result = tidra::CutPad(tidra::TrimRight(tidra::AdjustLeft(text)), DialogTextLength);
}

std::string FittingFixedFormat(float value, int width, int decimals) {
    const auto format = [&](int w) { return "(f" + std::to_string(w) + "." + std::to_string(decimals) + ")"; };
    // A wider field does not turn NaN or infinity into digits, so the search is skipped.
    if (!std::isfinite(value)) return format(width);
    // Widens one character at a time until no asterisk appears: 12345.678 with width 7 and 2
    // decimals needs eight characters and gives "(f8.2)". The largest float has 39 digits before
    // the point, so 64 leaves 25 for sign, point and decimals.
    for (int w = width; w <= 64; ++w)
        if (tidra::FormatF(value, w, decimals).find('*') == std::string::npos) return format(w);
    return format(width);
}

std::string FormatDialogReal(float value) {
    std::string result;
    FormatDialogReal(result, value);
    return result;
}

int SetDlgReal(HWND dialog, int control, float value) {
    // Trimmed because FormatDialogReal pads to 256 characters, and the blanks would otherwise end
    // up in the edit control.
    std::string text = tidra::Trim(FormatDialogReal(value));
    SetDlgItemText(dialog, control, text.c_str());
    return 0;
}

void SetDlgCheck(HWND dialog, int button, bool logical) {
    CheckDlgButton(dialog, button, logical ? BST_CHECKED : BST_UNCHECKED);
}

void GetDlgCheck(HWND dialog, int button, bool& logical) {
    // A three-state button in its indeterminate state counts as false.
    logical = IsDlgButtonChecked(dialog, button) == BST_CHECKED;
}

// The six parts are shown as whole numbers, so a fraction of a second does not come back through
// GetDlgDate.
void SetDlgDate(HWND dialog, const DateControls& c, const ModuleTime::DateTime& time) {
    float parts[6];
    ModuleTime::ExtractDate(time, &parts[0], &parts[1], &parts[2], &parts[3], &parts[4], &parts[5]);
    const int ids[6] = {c.Year, c.Month, c.Day, c.Hour, c.Minute, c.Second};
    for (int i = 0; i < 6; ++i)
        SetDlgItemInt(dialog, ids[i], static_cast<UINT>(tidra::SaturatingInt(parts[i])), FALSE);
}

void GetDlgDate(HWND dialog, const DateControls& c, ModuleTime::DateTime& time) {
    const int ids[6] = {c.Year, c.Month, c.Day, c.Hour, c.Minute, c.Second};
    float parts[6];
    // With no success flag asked for, an empty or unreadable field counts as 0. Nothing here tests
    // the six numbers as a date; that is left to the caller.
    for (int i = 0; i < 6; ++i) parts[i] = static_cast<float>(GetDlgItemInt(dialog, ids[i], nullptr, FALSE));
    ModuleTime::SetDate(time, parts[0], parts[1], parts[2], parts[3], parts[4], parts[5]);
}

// ---------------------------------------------------------------------------
TabDialogHeader* TabHeaderOf(HWND dialog) {
    // Null until InitTabs has stored the header. Only the address is kept, so the header must
    // outlive the dialog.
    return reinterpret_cast<TabDialogHeader*>(GetWindowLong(dialog, GWL_USERDATA));
}

void InitTabs(HWND dialog, TabDialogHeader& header, int tabControl, const std::vector<TabPage>& pages,
              HINSTANCE instance) {
    // The base units give an average character's width and height in the system font; a quarter
    // and an eighth of them serve as margins. A character of 8 by 16 pixels gives dx = 2 and dy =
    // 2.
    LONG base = GetDialogBaseUnits();
    int dx = LOWORD(static_cast<std::uint32_t>(base)) / 4;
    int dy = HIWORD(static_cast<std::uint32_t>(base)) / 8;
    SetWindowLong(dialog, GWL_USERDATA, reinterpret_cast<LONG_PTR>(&header));
    header.TabControl = GetDlgItem(dialog, tabControl);
    // A header may be used again for a later dialog; an old page handle left in it would be
    // destroyed by ShowTabPage.
    header.CurrentPage = nullptr;
    header.Templates = {};
    // Pages beyond MaxTabPages get no tab, as Templates has no slot for them.
    std::size_t count = std::min<std::size_t>(pages.size(), MaxTabPages);
    for (std::size_t i = 0; i < count; ++i) {
        TCITEM item;
        item.mask = TCIF_TEXT | TCIF_IMAGE;
        item.iImage = -1;
        item.pszText = const_cast<char*>(pages[i].Text);
        SendMessage(header.TabControl, TCM_INSERTITEM, i, reinterpret_cast<LPARAM>(&item));
    }
    for (std::size_t i = 0; i < count; ++i) {
        HRSRC found = FindResource(instance, MAKEINTRESOURCE(pages[i].Template), RT_DIALOG);
        auto* bytes = static_cast<const unsigned char*>(LockResource(LoadResource(instance, found)));
        if (!bytes) continue;  // a page without its template shows nothing
        auto& t = header.Templates[i];
        // The fields are put together byte by byte at the offsets of a plain DLGTEMPLATE, lowest
        // byte first, so alignment and structure padding play no part. An extended template
        // (DLGTEMPLATEEX) is laid out differently and does not fit these offsets.
        auto u16 = [&](int at) { return static_cast<WORD>(bytes[at] | bytes[at + 1] << 8); };
        auto u32 = [&](int at) { return static_cast<DWORD>(u16(at) | static_cast<DWORD>(u16(at + 2)) << 16); };
        t.Style = u32(0);
        t.ExStyle = u32(4);
        t.ItemCount = u16(8);
        t.X = static_cast<short>(u16(10));
        t.Y = static_cast<short>(u16(12));
        t.Cx = static_cast<short>(u16(14));
        t.Cy = static_cast<short>(u16(16));
    }
    // The area must hold the largest page in each direction; a page without a template counts as 0
    // by 0.
    RECT rect{0, 0, 0, 0};
    for (std::size_t i = 0; i < count; ++i) {
        rect.right = std::max<LONG>(rect.right, header.Templates[i].Cx);
        rect.bottom = std::max<LONG>(rect.bottom, header.Templates[i].Cy);
    }
    // Dialog units must become pixels of this dialog's font before TCM_ADJUSTRECT, which works in
    // pixels.
    MapDialogRect(dialog, &rect);
    // TRUE turns the wanted display area into the whole control's rectangle, which reaches further
    // out to the left and top. The shift then puts its corner at (dx, dy): with dx = 2 and left =
    // -4, everything moves right by 6.
    SendMessage(header.TabControl, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&rect));
    LONG shiftX = dx - rect.left, shiftY = dy - rect.top;
    rect.left += shiftX;
    rect.right += shiftX;
    rect.top += shiftY;
    rect.bottom += shiftY;
    header.Display = rect;
    // FALSE goes the other way, from the control's rectangle to the area inside it where
    // PlaceTabPage puts the pages.
    SendMessage(header.TabControl, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&header.Display));
    SetWindowPos(header.TabControl, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOZORDER);
    HWND ok = GetDlgItem(dialog, IDOK), cancel = GetDlgItem(dialog, IDCANCEL);
    RECT okRect{};
    GetWindowRect(ok, &okRect);
    int okWidth = okRect.right - okRect.left, okHeight = okRect.bottom - okRect.top;
    SetWindowPos(ok, nullptr, rect.left, rect.bottom + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    SetWindowPos(cancel, nullptr, dx + rect.left + okWidth, rect.bottom + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    // SetWindowPos takes the outer size, so both frame sides and the caption are added to the
    // client area.
    int width = rect.right + dy + 2 * GetSystemMetrics(SM_CXDLGFRAME);
    int height = rect.bottom + 2 * dy + okHeight + 2 * GetSystemMetrics(SM_CYDLGFRAME) + GetSystemMetrics(SM_CYCAPTION);
    SetWindowPos(dialog, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
    // Comes last because the new page's initialisation may call PlaceTabPage, which needs the
    // stored header and its Display.
    ShowTabPage(dialog, pages, instance);
}

void ShowTabPage(HWND dialog, const std::vector<TabPage>& pages, HINSTANCE instance) {
    TabDialogHeader* header = TabHeaderOf(dialog);
    if (!header) return;
    int selected = static_cast<int>(SendMessage(header->TabControl, TCM_GETCURSEL, 0, 0));
    // The old page goes without being saved here; SaveTabPage must have run before.
    if (header->CurrentPage) {
        DestroyWindow(header->CurrentPage);
        header->CurrentPage = nullptr;
    }
    if (selected >= 0 && selected < static_cast<int>(std::min<std::size_t>(pages.size(), MaxTabPages))) {
        const TabPage& page = pages[static_cast<std::size_t>(selected)];
        // The page handles WM_INITDIALOG inside this call, while CurrentPage is still null. If
        // creation fails it stays null and SaveTabPage does nothing.
        header->CurrentPage = CreateDialogParam(instance, MAKEINTRESOURCE(page.Template), dialog, page.Procedure, 0);
        if (header->CurrentPage) ShowWindow(header->CurrentPage, SW_SHOW);
    }
    SetWindowLong(dialog, GWL_USERDATA, reinterpret_cast<LONG_PTR>(header));
}

void PlaceTabPage(HWND page) {
    TabDialogHeader* header = TabHeaderOf(GetParent(page));
    if (!header) return;
    SetWindowPos(page, HWND_TOP, header->Display.left, header->Display.top, 0, 0, SWP_NOSIZE);
}

void SaveTabPage(HWND dialog, const std::vector<std::function<void(HWND page)>>& savers) {
    TabDialogHeader* header = TabHeaderOf(dialog);
    if (!header || !header->CurrentPage) return;
    // The selected tab picks the saver, so this must run while the selection still belongs to
    // CurrentPage. Savers stand in tab order; an empty entry saves nothing.
    int selected = static_cast<int>(SendMessage(header->TabControl, TCM_GETCURSEL, 0, 0));
    if (selected >= 0 && selected < static_cast<int>(savers.size()) && savers[static_cast<std::size_t>(selected)])
        savers[static_cast<std::size_t>(selected)](header->CurrentPage);
}

bool TabDialogCommand(HWND dialog, WPARAM wParam, const std::vector<std::function<void(HWND page)>>& savers,
                      const std::function<bool(HWND dialog)>& accept) {
    switch (LOWORD(wParam)) {
        case IDOK:
            TakeFieldRefusal();
            SaveTabPage(dialog, savers);
            // A field that does not read is named first, before any check
            // of the values, and the dialog stays open on it.
            if (ReportFieldRefusal(dialog)) return true;
            // The page is already saved when accept runs, so accept can judge the stored values;
            // if it returns false the dialog stays open.
            if (!accept || accept(dialog)) EndDialog(dialog, 1);
            return true;
        // The shown page is not saved, but earlier tab changes have run their savers. Savers must
        // therefore write to a working copy if Cancel is to discard the edits.
        case IDCANCEL: EndDialog(dialog, 0); return true;
        default: return false;
    }
}

INT_PTR TabDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, const TabbedDialog& d) {
    switch (message) {
        case WM_INITDIALOG:
            InitTabs(dialog, d.Header, d.TabControl, d.Pages, d.Instance);
            return d.InitResult;
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            if (header->code == TCN_SELCHANGING) {
                TakeFieldRefusal();
                SaveTabPage(dialog, d.Savers);
                // A page with a field that does not read stays, with what
                // the user typed, rather than lose it with the page.
                SetWindowLong(dialog, DWL_MSGRESULT, ReportFieldRefusal(dialog) ? TRUE : 0);
                // TRUE tells the dialog manager to pass on DWL_MSGRESULT, where a nonzero value
                // forbids the tab change.
                return TRUE;
            }
            if (header->code == TCN_SELCHANGE) {
                ShowTabPage(dialog, d.Pages, d.Instance);
                return TRUE;
            }
            return FALSE;
        }
        case WM_COMMAND: return TabDialogCommand(dialog, wParam, d.Savers, d.Accept) ? TRUE : FALSE;
        default: return FALSE;
    }
}

// ---------------------------------------------------------------------------
int CreateToolTips(HINSTANCE instance, HWND dialog, ToolTipFields& state) {
    // AddControlToolTip reads this window and state.Instance; the latter is not set here, so the
    // caller must fill it first.
    state.DialogWindow = dialog;
    InitCommonControls();
    state.ToolTipWindow = CreateWindowEx(0, TOOLTIPS_CLASS, nullptr, TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                                         CW_USEDEFAULT, CW_USEDEFAULT, dialog, nullptr, instance, 0);
    if (!state.ToolTipWindow) return 0;
    // Reaches the controls that exist now; those of a page created later are not registered.
    EnumChildWindows(dialog, AddControlToolTip, reinterpret_cast<LPARAM>(&state));
    return 1;
}

BOOL AddControlToolTip(HWND child, LPARAM param) {
    auto* state = reinterpret_cast<ToolTipFields*>(param);
    int id = GetDlgCtrlID(child);
    // Controls without a positive identifier, such as plain labels, have no string to show. TRUE
    // keeps the enumeration going.
    if (!state || id <= 0) return TRUE;
    TOOLINFO tool;
    // Older common controls refuse a structure size that counts fields they do not know.
    tool.cbSize = TTTOOLINFO_V1_SIZE;
    // uId holds the control's window handle, and the tooltip watches that control's mouse messages
    // itself, so no message loop has to relay them.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = state->DialogWindow;
    tool.uId = reinterpret_cast<UINT_PTR>(child);
    tool.hinst = state->Instance;
    // A resource number in place of a text makes the tooltip load the string from hinst: control
    // 1001 shows string 1001.
    tool.lpszText = const_cast<LPSTR>(MAKEINTRESOURCE(id));
    SendMessage(state->ToolTipWindow, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&tool));
    SendMessage(state->ToolTipWindow, TTM_ACTIVATE, TRUE, 0);
    return TRUE;
}

}  // namespace ModuleDialogTools
