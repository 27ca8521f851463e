// The option editors' dialog toolkit.
#include "editors/DialogFields.h"
#include "editors/ModuleDialogTools.h"
#include "foundation/Text.h"
#include "platform/Resources.h"
#include "platform/ScriptedUser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace platform;
using namespace ModuleDialogTools;

// Exercises the dialog toolkit against a simulated windowing platform. The helpers here register a
// small resource script as a module, open the EDITS dialog from it, and run a two-page tabbed
// editor whose pages fill themselves from one shared working copy and are saved back into it. The
// format, edit, list and tooltip tests act directly on a modeless dialog. The tab tests queue a
// scripted handler first and then run the modal dialog, because DialogBoxParam returns once that
// handler has closed it.
inline namespace TIDRA_FILE_ID {

// Resource script that the tests are tuned to. Pages 110 (160 by 80) and 111 (120 by 100) each
// exceed the other in one dimension, so the display area has to combine the width of one with the
// height of the other. String 1000 exists and string 1105 does not, which gives the tooltip test a
// tool with text and one without. The label's number -1 is the case that gets no tool.
constexpr const char* Resources = R"(
strings { 1000 "Adds a new Discharge." 1015 "Variable time step." }
dialog EDITS 0 0 200 120 caption "Edits" font 8 "MS Sans Serif" {
  ltext "Label" -1 5 5 40 8
  edittext "" 1000 50 5 100 12
  edittext "" 1105 5 20 30 12 ES_NUMBER
  edittext "" 1107 40 20 20 12 ES_NUMBER
  edittext "" 1108 65 20 20 12 ES_NUMBER
  edittext "" 1109 90 20 20 12 ES_NUMBER
  edittext "" 1110 115 20 20 12 ES_NUMBER
  edittext "" 1111 140 20 20 12 ES_NUMBER
  control Button "Three" 1015 5 40 50 10 BS_AUTO3STATE|WS_TABSTOP
  control SysListView32 "" 1036 5 55 150 40 LVS_REPORT
  defpushbutton "OK" 1 100 100 40 14
  pushbutton "Cancel" 2 150 100 40 14
}
dialog TABBED 20 20 100 50 caption "Model Options" font 8 "MS Sans Serif" {
  defpushbutton "OK" 1 0 0 50 14
  pushbutton "Cancel" 2 0 0 50 14
  control SysTabControl32 "" 1011 0 0 10 10
}
dialog 110 0 0 160 80 style WS_CHILD|DS_CONTROL font 8 "MS Sans Serif" {
  edittext "" 1000 5 5 100 12
}
dialog 111 0 0 120 100 style WS_CHILD|DS_CONTROL font 8 "MS Sans Serif" {
  checkbox "Variable DT" 1015 5 5 60 10
}
)";

// Parses and registers the script on the first call; the static keeps the handle, so later calls
// return the same instance instead of registering the module again.
HINSTANCE Module() {
    static HINSTANCE instance = [] {
        ResourceModule m = ParseResources(Resources);
        m.FileName = "editors-test";
        return RegisterResourceModule(std::move(m));
    }();
    return instance;
}

// Answers TRUE to WM_INITDIALOG, which leaves the initial focus to the dialog manager, and FALSE
// to the rest, so that default dialog processing applies.
INT_PTR Quiet(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG ? TRUE : FALSE; }

// Opens EDITS modeless, so a test can set and read controls in straight-line code without queuing
// a scripted handler.
HWND OpenEdits() {
    HWND dialog = CreateDialogParam(Module(), "EDITS", nullptr, Quiet, 0);
    ShowWindow(dialog, SW_SHOW);
    return dialog;
}

// ---- A two-page tabbed editor over a working copy.
struct WorkingCopy {
    std::string Name = "Run_1";
    bool Variable = false;
} working;
// Handed to InitTabs and found again through TabHeaderOf(dialog). It must outlive the dialog,
// which is why it stands at namespace scope.
TabDialogHeader header;
// Counts WM_INITDIALOG over both page procedures. It shows that a page is built anew whenever its
// tab is selected rather than kept hidden.
int pageCreations = 0;

// Fills the name edit from the working copy at creation. Since a page is rebuilt on return to its
// tab, text that was not saved to the working copy before the switch would be gone.
INT_PTR NamePageProc(HWND page, UINT message, WPARAM, LPARAM) {
    if (message != WM_INITDIALOG) return FALSE;
    PlaceTabPage(page);
    pageCreations++;
    SetDlgItemText(page, 1000, working.Name.c_str());
    return TRUE;
}
INT_PTR SwitchPageProc(HWND page, UINT message, WPARAM, LPARAM) {
    if (message != WM_INITDIALOG) return FALSE;
    PlaceTabPage(page);
    pageCreations++;
    SetDlgCheck(page, 1015, working.Variable);
    return TRUE;
}
// Indexed by tab, in the same order as the savers below: entry 0 is the name page and entry 1 the
// switch page. Reordering one vector without the other would run a saver on a page that lacks its
// control.
const std::vector<TabPage> pages = {{"Time Options", 110, NamePageProc}, {"Associated Models", 111, SwitchPageProc}};
const std::vector<std::function<void(HWND)>> savers = {
    [](HWND page) { working.Name = WindowText(GetDlgItem(page, 1000)); },
    [](HWND page) { GetDlgCheck(page, 1015, working.Variable); },
};

// Connects the tab notifications to the toolkit: the page being left is saved before the selection
// moves, and the new page is shown after it has moved. OK and Cancel go through TabDialogCommand,
// which ends the dialog with 1 or 0.
INT_PTR TabbedProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: InitTabs(dialog, header, 1011, pages, Module()); return TRUE;
        case WM_NOTIFY: {
            auto* h = reinterpret_cast<NMHDR*>(lParam);
            if (h->code == TCN_SELCHANGING) {
                // Must happen at TCN_SELCHANGING, while the page being left is still the current
                // one; by TCN_SELCHANGE the selection has already moved on.
                SaveTabPage(dialog, savers);
                // A dialog procedure returns a notification's result through DWL_MSGRESULT. Zero
                // lets the tab change go ahead; a nonzero value would hold it back.
                SetWindowLong(dialog, DWL_MSGRESULT, 0);
                return TRUE;
            }
            if (h->code == TCN_SELCHANGE) {
                ShowTabPage(dialog, pages, Module());
                return TRUE;
            }
            return FALSE;
        }
        case WM_COMMAND:
            return TabDialogCommand(dialog, wParam, savers) ? TRUE : FALSE;
        default: return FALSE;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
TEST(ModuleDialogToolsFormat, FormatDialogRealBands) {
    struct Case {
        float Value;
        const char* Text;
    };
    // The upper end of a fixed-point band belongs to that band: 1000.0 has two decimals and 1000.1
    // has one, 1.0 has three and 1.5 has two. Below, 0.011 is still fixed while 0.01 goes to an
    // exponent. Negative values lose room to the sign, so -0.999 drops its leading zero and
    // -1000.0 becomes seven asterisks.
    const Case cases[] = {
        {1e8f, "0.10E+09"},        {1.00000008e8f, "1.0000001E+08"},  // just above 1e8: free form
        {12345.0f, "0.12E+05"},    {-12345.0f, "-.12E+05"},
        {1e4f, "10000.0"},         {1000.1f, "1000.1"},
        {1000.0f, "1000.00"},      {10.5f, "10.50"},
        {10.0f, "10.00"},          {1.0f, "1.000"},
        {1.5f, "1.50"},            {0.25f, "0.250"},
        {0.1f, "0.100"},           {0.011f, "0.011"},
        {0.01f, "0.10E-01"},       {0.0001234f, "0.12E-03"},
        {0.0f, "0.000"},           {-1.0f, "-1.00"},
        {-10.0f, "-10.00"},        {-100.0f, "-100.0"},
        {-0.999f, "-.999"},        {-1000.0f, "*******"},
        {-5.0f, "-5.00"},          {123456789.0f, "1.2345679E+08"},
    };
    for (const Case& c : cases) {
        std::string text;
        FormatDialogReal(text, c.Value);
        // The result is a blank-padded field of 256 characters with the number at its left end.
        // Hence the trim before comparing and the check that the first character is not a blank.
        ASSERT_EQ(text.size(), 256u);
        EXPECT_EQ(tidra::TrimRight(text), c.Text) << c.Value;
        EXPECT_NE(text[0], ' ') << c.Value;
    }
    // For a NaN just the field length is pinned, not the characters shown.
    std::string nan = FormatDialogReal(std::nanf(""));
    EXPECT_EQ(nan.size(), 256u);
}

// An editor shows every digit a value holds, and the text it shows reads back
// as the same value.
TEST(ModuleDialogToolsFormat, FullDialogRealShowsEveryDigitAndReadsBack) {
    struct Case {
        float Value;
        const char* Text;
    };
    // Unlike the dialog format, where 12345.0 becomes 0.12E+05, these texts keep what is needed to
    // get the same float back: 43210 stays 43210. The largest float, 3.4028235e+38, checks that
    // reading back does not overflow.
    const Case cases[] = {
        {1234567.0f, "1234567"}, {43210.0f, "43210"}, {0.1f, "0.1"},      {-2.5f, "-2.5"},
        {0.0f, "0"},             {1e20f, "1e+20"},    {3.4028235e38f, "3.4028235e+38"},
        {1.5e-7f, "1.5e-07"},    {16777217.0f, "16777216"},  // a float keeps no more
    };
    HWND dialog = OpenEdits();
    ASSERT_NE(dialog, nullptr);
    for (const Case& c : cases) {
        EXPECT_EQ(FullDialogReal(c.Value), c.Text) << c.Value;
        // The returned text is what the control now shows. The caller keeps it and passes it to
        // ReadChangedDlgReal, which compares it with the field to tell an edit from an untouched
        // value.
        std::string shown = ShowDlgReal(dialog, 1000, c.Value);
        EXPECT_EQ(shown, c.Text);
        // Starts at -1, which no case holds, so a read that left the variable alone would fail the
        // comparison.
        float read = -1.0f;
        ASSERT_EQ(GetDlgReal(dialog, 1000, read), 0) << shown;
        EXPECT_EQ(read, c.Value) << shown;
        // Untouched, the field is not read back at all.
        float kept = 7.0f;
        EXPECT_FALSE(ReadChangedDlgReal(dialog, 1000, "Field", shown, kept));
        EXPECT_EQ(kept, 7.0f);
    }
    // A NaN has no digits to show, so the full form falls back on the dialog format without its
    // padding.
    EXPECT_EQ(FullDialogReal(std::nanf("")), tidra::Trim(FormatDialogReal(std::nanf(""))));

    // Changed and then typed back as first shown, the field is read both times.
    std::string shown = ShowDlgReal(dialog, 1000, 4.5f);
    float value = 4.5f;
    SetDlgItemText(dialog, 1000, "0.5");
    // A successful read also replaces shown with the new text "0.5". Without that, typing "4.5"
    // again would match the text first shown, count as untouched, and leave value at 0.5.
    EXPECT_TRUE(ReadChangedDlgReal(dialog, 1000, "Field", shown, value));
    EXPECT_EQ(value, 0.5f);
    SetDlgItemText(dialog, 1000, "4.5");
    EXPECT_TRUE(ReadChangedDlgReal(dialog, 1000, "Field", shown, value));
    EXPECT_EQ(value, 4.5f);
    SetDlgItemText(dialog, 1000, "x");  // unreadable: the value and the text it came from stay
    EXPECT_FALSE(ReadChangedDlgReal(dialog, 1000, "Field", shown, value));
    EXPECT_EQ(shown, "4.5");
}

TEST(ModuleDialogToolsEdits, GetAndSetDlgReal) {
    HWND dialog = OpenEdits();
    ASSERT_NE(dialog, nullptr);
    struct Case {
        const char* Text;
        int Status;  // 0 read, 1 not a number, -1 empty
        float Value;
    };
    // Reading follows Fortran list input: a comma or a blank ends the number, so "1,5" gives 1 and
    // "12 34" gives 12, and d is accepted as an exponent letter, so "1.5d2" gives 150. Stray
    // letters, an unfinished exponent, a lone point and the float overflow 1e50 are errors. Blank
    // text counts as empty, not as an error.
    const Case cases[] = {
        {"2.5E3", 0, 2500.0f}, {" 7 ", 0, 7.0f},  {"1,5", 0, 1.0f},    {"", -1, 42.0f},
        {"   ", -1, 42.0f},    {"-.5", 0, -0.5f}, {"1.5d2", 0, 150.0f}, {"+3.", 0, 3.0f},
        {"abc", 1, 42.0f},     {"2.5x", 1, 42.0f}, {"1e", 1, 42.0f},   {"1e50", 1, 42.0f},
        {".", 1, 42.0f},       {"12 34", 0, 12.0f},
    };
    for (const Case& c : cases) {
        SetDlgItemText(dialog, 1000, c.Text);
        // The 42 reappears in the table for the failing and empty inputs: a read that does not
        // succeed must leave the caller's value as it was.
        float value = 42.0f;
        int status = GetDlgReal(dialog, 1000, value);
        // Reduces the status to its sign, since the test pins zero, negative and positive rather
        // than the particular error number.
        EXPECT_EQ(status == 0 ? 0 : (status < 0 ? -1 : 1), c.Status) << c.Text;
        EXPECT_EQ(value, c.Value) << c.Text;
    }
    EXPECT_EQ(SetDlgReal(dialog, 1000, -0.999f), 0);
    EXPECT_EQ(WindowText(GetDlgItem(dialog, 1000)), "-.999");
    SetDlgReal(dialog, 1000, -1000.0f);
    EXPECT_EQ(WindowText(GetDlgItem(dialog, 1000)), "*******");
    SetDlgReal(dialog, 1000, 0.0f);
    EXPECT_EQ(WindowText(GetDlgItem(dialog, 1000)), "0.000");
}

TEST(ModuleDialogToolsEdits, ChecksAndDates) {
    HWND dialog = OpenEdits();
    bool value = true;
    // The box has three states. The value starts out true, so the read has to write false for the
    // indeterminate state rather than skip it.
    CheckDlgButton(dialog, 1015, BST_INDETERMINATE);
    GetDlgCheck(dialog, 1015, value);
    EXPECT_FALSE(value);
    SetDlgCheck(dialog, 1015, true);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 1015), BST_CHECKED);
    GetDlgCheck(dialog, 1015, value);
    EXPECT_TRUE(value);
    SetDlgCheck(dialog, 1015, false);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 1015), BST_UNCHECKED);

    // Control numbers in the order year, month, day, hour, minute, second. Number 1106 is not in
    // the dialog, so they cannot be derived by counting up from the first.
    const DateControls start{1105, 1107, 1108, 1109, 1110, 1111};
    ModuleTime::DateTime time;
    ModuleTime::SetDate(time, 2000, 1, 2, 3, 4, 59.9f);
    SetDlgDate(dialog, start, time);
    EXPECT_EQ(WindowText(GetDlgItem(dialog, 1105)), "2000");
    EXPECT_EQ(WindowText(GetDlgItem(dialog, 1111)), "59");  // truncated
    ScriptedUser user;
    user.Type(dialog, 1108, "x1");  // digits only: "1"
    // Setting the text directly bypasses the digit filter that ES_NUMBER applies to typing, which
    // is how a minus sign can get into the field.
    SetDlgItemText(dialog, 1109, "-3");  // not an unsigned number: 0
    ModuleTime::DateTime read;
    GetDlgDate(dialog, start, read);
    EXPECT_EQ(read.Year, 2000.0f);
    EXPECT_EQ(read.Day, 1.0f);
    EXPECT_EQ(read.Hour, 0.0f);
    EXPECT_EQ(read.Second, 59.0f);
    ModuleTime::DateTime unset;  // the unset marker does not overflow the conversion
    SetDlgDate(dialog, start, unset);
    EXPECT_FALSE(WindowText(GetDlgItem(dialog, 1105)).empty());
}

TEST(ModuleDialogToolsLists, ListViewHelpers) {
    HWND dialog = OpenEdits();
    HWND list = GetDlgItem(dialog, 1036);
    EXPECT_EQ(InsertListViewColumn(list, "Name", 80, 0), 0);
    EXPECT_EQ(InsertListViewColumn(list, "ID", 30, 1), 1);
    EXPECT_EQ(InsertListViewItem(list, "first", 0), 0);
    // Inserted at row 0 again, so "first" moves down to row 1; the text checks below address it
    // there.
    EXPECT_EQ(InsertListViewItem(list, "before", 0), 0);
    EXPECT_EQ(InsertListViewItem(nullptr, "none", 0), -1);
    std::string longText(300, 'a');
    SetListViewItemText(list, longText.c_str(), 1, 1);
    char* text = nullptr;
    GetListViewItemText(list, text, 1, 1);
    // The 300 characters come back as 255 plus the terminator, the capacity of the shared text
    // buffer.
    EXPECT_EQ(std::strlen(text), 255u);
    // The returned pointer refers to that one shared buffer, so the next GetListViewItemText
    // overwrites the text. A caller that needs it for longer has to copy it.
    EXPECT_EQ(text, ListViewTextBuffer());
    GetListViewItemText(list, text, 1, 0);
    EXPECT_STREQ(text, "first");
    auto* state = ControlStateOf<ListViewState>(list);
    EXPECT_EQ(state->Columns[0].Width, 80);
    EXPECT_EQ(state->Columns[1].Format, LVCFMT_LEFT);
    EXPECT_EQ(state->Rows[0].Param, 0);
}

TEST(ModuleDialogToolsTabs, PagesSavedOnTabChangeAndOkButNotCancel) {
    ScriptedUser user;
    // The working copy and the counter are globals, so the test resets them rather than depend on
    // what ran before it.
    working = {};
    pageCreations = 0;
    user.OnDialog("Model Options", [&](HWND dialog) {
        TabDialogHeader* h = TabHeaderOf(dialog);
        ASSERT_EQ(h, &header);
        ASSERT_NE(h->CurrentPage, nullptr);
        // The display area holds the largest page (160 by 100 dialog units).
        EXPECT_EQ(h->Templates[0].Cx, 160);
        EXPECT_EQ(h->Templates[1].Cy, 100);
        // Width comes from page 110 and height from page 111: 160 * 6 / 4 = 240, and 100 * 13 / 8
        // = 162.5, which rounds up to 163.
        EXPECT_EQ(h->Display.right - h->Display.left, 240);  // 160 units of 6/4 pixels
        EXPECT_EQ(h->Display.bottom - h->Display.top, 163);  // 100 units of 13/8 pixels, rounded
        RECT page;
        GetWindowRect(h->CurrentPage, &page);
        POINT topLeft{page.left, page.top};
        // GetWindowRect gives screen coordinates while Display is relative to the dialog, so the
        // corner is converted before the two are compared.
        ScreenToClient(dialog, &topLeft);
        EXPECT_EQ(topLeft.x, h->Display.left);
        EXPECT_EQ(topLeft.y, h->Display.top);
        user.Type(h->CurrentPage, 1000, "Renamed");
        user.SelectTab(h->TabControl, 1);  // saves page 0, shows page 1
        EXPECT_EQ(working.Name, "Renamed");
        user.Click(h->CurrentPage, 1015);
        user.SelectTab(h->TabControl, 0);  // page 0 again, from the working copy
        EXPECT_TRUE(working.Variable);
        EXPECT_EQ(WindowText(GetDlgItem(h->CurrentPage, 1000)), "Renamed");
        user.Type(h->CurrentPage, 1000, "Final");
        user.Click(dialog, IDOK);
    });
    EXPECT_EQ(DialogBoxParam(Module(), "TABBED", nullptr, TabbedProc, 0), 1);
    EXPECT_EQ(working.Name, "Final");
    // Page 0 at opening, page 1 on the first switch, page 0 again on the way back: three
    // creations.
    EXPECT_EQ(pageCreations, 3);

    // Cancel: the shown page is not saved.
    user.OnDialog("Model Options", [&](HWND dialog) {
        TabDialogHeader* h = TabHeaderOf(dialog);
        user.Type(h->CurrentPage, 1000, "Dropped");
        user.Click(dialog, IDCANCEL);
    });
    EXPECT_EQ(DialogBoxParam(Module(), "TABBED", nullptr, TabbedProc, 0), 0);
    EXPECT_EQ(working.Name, "Final");
}

TEST(ModuleDialogToolsTabs, DialogArithmetic) {
    ScriptedUser user;
    user.OnDialog("Model Options", [&](HWND dialog) {
        TabDialogHeader* h = TabHeaderOf(dialog);
        RECT tab, ok, cancel, client;
        // Brings a window's rectangle into the dialog's client coordinates, so that positions of
        // different controls can be compared and measured from the same origin.
        auto clientRect = [&](HWND w, RECT& r) {
            GetWindowRect(w, &r);
            POINT a{r.left, r.top}, b{r.right, r.bottom};
            ScreenToClient(dialog, &a);
            ScreenToClient(dialog, &b);
            r = {a.x, a.y, b.x, b.y};
        };
        clientRect(h->TabControl, tab);
        clientRect(GetDlgItem(dialog, IDOK), ok);
        clientRect(GetDlgItem(dialog, IDCANCEL), cancel);
        // Dialog units: dx = dy = 2 pixels.
        EXPECT_EQ(tab.left, 2);
        EXPECT_EQ(tab.top, 2);
        EXPECT_EQ(h->Display.left, tab.left + TabBorder);
        // The page area starts below the row of tabs, so its top is offset by the border and the
        // row height, whereas its left edge is offset by the border alone.
        EXPECT_EQ(h->Display.top, tab.top + TabBorder + TabRowHeight);
        EXPECT_EQ(ok.left, tab.left);
        EXPECT_EQ(ok.top, tab.bottom + 2);
        // Cancel stands one 2-pixel gap to the right of OK. Both buttons are placed relative to
        // the tab control, so they move with it when a larger page widens or heightens the tab.
        EXPECT_EQ(cancel.left, 2 + tab.left + (ok.right - ok.left));
        EXPECT_EQ(cancel.top, ok.top);
        RECT window;
        GetWindowRect(dialog, &window);
        EXPECT_EQ(window.right - window.left, tab.right + 2 + 2 * 3);
        EXPECT_EQ(window.bottom - window.top, tab.bottom + 2 * 2 + (ok.bottom - ok.top) + 2 * 3 + 19);
        GetClientRect(dialog, &client);
        EXPECT_LE(cancel.bottom, client.bottom);
        user.Click(dialog, IDCANCEL);
    });
    DialogBoxParam(Module(), "TABBED", nullptr, TabbedProc, 0);
}

TEST(ModuleDialogToolsToolTips, OnlyControlsWithANumberAboveZero) {
    HWND dialog = OpenEdits();
    ToolTipFields state;
    state.Instance = Module();
    EXPECT_EQ(CreateToolTips(Module(), dialog, state), 1);
    EXPECT_EQ(state.DialogWindow, dialog);
    auto* tips = ControlStateOf<ToolTipState>(state.ToolTipWindow);
    ASSERT_NE(tips, nullptr);
    EXPECT_TRUE(tips->Active);
    std::vector<int> ids;
    for (const Tool& t : tips->Tools) {
        EXPECT_EQ(t.Size, 44u);
        // TTF_IDISHWND makes a tool's Id the control's window handle, which is why it is cast back
        // to HWND below. TTF_SUBCLASS lets the tooltip window watch the control's mouse messages
        // itself.
        EXPECT_EQ(t.Flags, TTF_IDISHWND | TTF_SUBCLASS);
        EXPECT_EQ(t.Owner, dialog);
        EXPECT_EQ(t.Instance, Module());
        ids.push_back(GetDlgCtrlID(reinterpret_cast<HWND>(t.Id)));
    }
    // The static text (-1) has no tool; every other control has one.
    EXPECT_EQ(ids, (std::vector<int>{1000, 1105, 1107, 1108, 1109, 1110, 1111, 1015, 1036, 1, 2}));
    EXPECT_EQ(ToolText(tips->Tools[0]), "Adds a new Discharge.");
    EXPECT_EQ(ToolText(tips->Tools[1]), "");  // no string 1105: a tool without text
    // Called directly as the callback of a child-window enumeration. The label gets no tool, yet
    // the answer must be TRUE, because FALSE would end the enumeration and leave the controls
    // after it without tooltips.
    EXPECT_EQ(AddControlToolTip(GetDlgItem(dialog, -1), reinterpret_cast<LPARAM>(&state)), TRUE);
    EXPECT_EQ(tips->Tools.size(), ids.size());

    // Makes the next creation of a tooltip window fail. CreateToolTips then reports 0 and leaves
    // the window handle null.
    FailNextWindowCreation(TOOLTIPS_CLASS);
    ToolTipFields failed;
    EXPECT_EQ(CreateToolTips(Module(), dialog, failed), 0);
    EXPECT_EQ(failed.ToolTipWindow, nullptr);
}
