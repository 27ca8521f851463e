// The in-memory window system and its scripted user.
#include "platform/Resources.h"
#include "platform/ScriptedUser.h"
#include "platform/Services.h"
#include "platform/Window.h"
#include "platform/Zudarid.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <thread>
#include <sstream>
#include <fstream>
#include <chrono>

#include <cstring>
#include <filesystem>
#include <stdexcept>

using namespace platform;
using tidra::test::TempDirTest;
using tidra::test::WriteFile;

// Checks the window system through its Win32-style calls, with real files and processes where a
// test needs them. Resources parsed from a text supply the menus, dialogs and strings; a window
// procedure and a dialog procedure write down what reaches them, and the tests compare those
// records with the order and values expected. The records outlive a single test, so a test clears
// them before the step it looks at. Answers of the scripted user have to be queued before the call
// that shows a dialog, message box or pop-up menu, because that call asks for them before it
// returns.
inline namespace TIDRA_FILE_ID {

// The raw literal hands backslashes on untouched, so it is the resource parser that turns \xE9
// into one byte. The numbers here come back in the tests below, so changing one means changing the
// tests that use it.
constexpr const char* TestResources = R"(
// A small module for the tests.
menu Main {
  popup "&File" { item "&Open" 100  separator  item "E&xit" 101 }
  popup "&Edit" grayed { item "&Cut" 200 }
}
menu Popups { popup "Context" { item "One" 301  item "Two" 302 grayed } }
accelerators Keys { char "/" 500 alt  virtkey F1 501  char "x" 502 }
strings { 1001 "Adds a thing." 40021 "New Project" 7 "caf\xE9" }
dialog SAMPLE 10 10 200 100 caption "Sample" font 8 "MS Sans Serif" {
  ltext "Name" -1 5 5 40 8
  edittext "" 1000 50 5 100 12
  edittext "" 1003 50 20 40 12 ES_NUMBER
  checkbox "Check" 1001 5 40 50 10
  radiobutton "A" 1010 5 55 30 10 WS_GROUP
  radiobutton "B" 1011 40 55 30 10
  radiobutton "C" 1012 5 70 30 10 WS_GROUP
  defpushbutton "OK" 1 100 80 40 14
  pushbutton "Cancel" 2 150 80 40 14
}
dialog 110 0 0 120 60 style WS_CHILD|WS_VISIBLE|DS_CONTROL font 8 "MS Sans Serif" {
  control SysTreeView32 "" 1086 0 0 100 50 TVS_CHECKBOXES|TVS_HASLINES
}
bitmap 137 4 2 { "0123" "4567" }
icon App
version { "040904E4" "CompanyName" "Tidra Works" "040904E4" "ProductVersion" "1.2" }
)";

HINSTANCE Module() {
    // Registered on the first call and kept, so each test gets the same handle whichever runs
    // first.
    static HINSTANCE instance = [] {
        ResourceModule m = ParseResources(TestResources);
        // Set before the module is moved into the registration, since the module handle and
        // version lookups below find the module by this name.
        m.FileName = "/opt/tidra/tidra";
        return RegisterResourceModule(std::move(m));
    }();
    return instance;
}

// A window procedure that records what it receives.
std::vector<std::pair<UINT, WPARAM>>& Seen() {
    // Lives as long as the program, so entries of an earlier test stay until a test clears them.
    static std::vector<std::pair<UINT, WPARAM>> seen;
    return seen;
}
LRESULT RecordingProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    // Other messages are left out, so tests can rely on positions such as "create first, size
    // second". For a notification the code in the header is kept instead of wParam, which would
    // only name the sender; tests cast their expected codes to WPARAM in the same way.
    if (m == WM_COMMAND || m == WM_SIZE || m == WM_CREATE || m == WM_DESTROY || m == WM_NOTIFY)
        Seen().push_back({m, m == WM_NOTIFY ? static_cast<WPARAM>(reinterpret_cast<NMHDR*>(lp)->code) : wp});
    // Recorded first and then handed on, so the default handling still takes place and messages it
    // causes come later in the list.
    return DefWindowProc(w, m, wp, lp);
}

HWND MakeFrame(DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE) {
    // Remembers the registration across tests, because registering the same class name a second
    // time is refused.
    static bool registered = false;
    if (!registered) {
        WNDCLASS wc;
        wc.lpfnWndProc = RecordingProc;
        // Room for one 4-byte value at offset 0; the creation test uses offset 8 to reach past it.
        wc.cbWndExtra = 4;
        wc.lpszClassName = "TestFrame";
        registered = RegisterClass(&wc) != 0;
    }
    return CreateWindowEx(0, "TestFrame", "Frame", style, 0, 0, 400, 300, nullptr, nullptr, Module(), 0);
}

// Dialog procedure of SAMPLE: ends with the button number; 1000 typed "boom" stops.
struct SampleLog {
    LPARAM InitParam = 0;
    // Whole wParam values: the control's number in the low word, the notification code in the high
    // word.
    std::vector<WPARAM> Commands;
} sampleLog;
INT_PTR SampleProc(HWND dlg, UINT m, WPARAM wp, LPARAM lp) {
    switch (m) {
        // TRUE leaves the first focus to the dialog system, as usual for this message.
        case WM_INITDIALOG: sampleLog.InitParam = lp; return TRUE;
        case WM_COMMAND:
            sampleLog.Commands.push_back(wp);
            // Only the low word is compared, so the button's number is found whatever the
            // notification code above it.
            if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) {
                char text[32];
                GetDlgItemText(dlg, 1000, text, sizeof text);
                // Thrown before EndDialog, so the dialog is still open while the exception travels
                // out through the calls that delivered the click.
                if (std::strcmp(text, "boom") == 0) throw std::runtime_error("stopped in the dialog");
                EndDialog(dlg, LOWORD(wp));
            }
            return TRUE;
        default: return FALSE;
    }
}

// Two names for one fixture let the file dialog tests and the service tests be filtered apart.
// Both work on files named by relative paths.
class PlatformFileDialogs : public TempDirTest {};
class PlatformServices : public TempDirTest {};

}  // namespace

// ---------------------------------------------------------------------------
TEST(PlatformResources, ReadsEveryKindOfResource) {
    HINSTANCE inst = Module();
    // Written "Main" in the resource text: names are found without regard to case, as with "KEYS"
    // and "app" below.
    HMENU menu = LoadMenu(inst, "main");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(GetMenuItemCount(menu), 2);
    // The separator takes a position of its own: Open is 0, the separator 1 and Exit 2.
    EXPECT_EQ(GetMenuItemID(GetSubMenu(menu, 0), 2), 101u);
    EXPECT_EQ(GetMenuState(GetSubMenu(menu, 0), 1, MF_BYPOSITION) & MF_SEPARATOR, MF_SEPARATOR);
    // The flag belongs to the pop-up entry on the bar; the item inside it is not marked itself.
    EXPECT_EQ(GetMenuState(menu, 1, MF_BYPOSITION) & MF_GRAYED, MF_GRAYED);
    EXPECT_EQ(LoadMenu(inst, "Missing"), nullptr);

    auto keys = AcceleratorEntries(LoadAccelerators(inst, "KEYS"));
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0].key, '/');
    // FALT without FVIRTKEY means the key is a character and not a virtual key code, while the F1
    // entry has FVIRTKEY alone.
    EXPECT_EQ(keys[0].fVirt, FALT);
    EXPECT_EQ(keys[1].key, VK_F1);
    EXPECT_EQ(keys[1].fVirt, FVIRTKEY);

    char text[8];
    // The count leaves out the closing zero: three letters and the one byte 0xE9 make 4.
    EXPECT_EQ(LoadString(inst, 7, text, sizeof text), 4);
    EXPECT_EQ(std::string(text), "caf\xE9");  // bytes as written
    // A missing number gives 0, even next to an existing one (40021).
    EXPECT_EQ(LoadString(inst, 40022, text, sizeof text), 0);
    // A size of 5 leaves room for four characters and the closing zero.
    EXPECT_EQ(LoadString(inst, 1001, text, 5), 4);  // cut to the buffer
    EXPECT_STREQ(text, "Adds");

    // A dialog template's first 18 bytes: style, extended style, count, x, y, cx, cy.
    HRSRC found = FindResource(inst, MAKEINTRESOURCE(110), RT_DIALOG);
    ASSERT_NE(found, nullptr);
    auto* bytes = static_cast<const unsigned char*>(LockResource(LoadResource(inst, found)));
    ASSERT_NE(bytes, nullptr);
    // Put together byte by byte, lowest first, so neither alignment nor the byte order of the
    // machine matters. The top byte is widened to DWORD before the shift, since shifting an int
    // that far could reach its sign bit.
    DWORD style = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<DWORD>(bytes[3]) << 24;
    // DS_SETFONT is not written in the resource text; it comes from the font clause.
    EXPECT_EQ(style, WS_CHILD | WS_VISIBLE | DS_CONTROL | DS_SETFONT);
    // Two 4-byte styles come first, so the count is at 8, x at 10, y at 12, the width at 14 and
    // the height at 16.
    EXPECT_EQ(bytes[8] | bytes[9] << 8, 1);     // one control
    EXPECT_EQ(bytes[14] | bytes[15] << 8, 120);  // width
    EXPECT_EQ(bytes[16] | bytes[17] << 8, 60);   // height

    const BitmapRecord* bmp = BitmapOf(LoadBitmap(inst, MAKEINTRESOURCE(137)));
    ASSERT_NE(bmp, nullptr);
    EXPECT_EQ(bmp->Width, 4);
    // Row 1, column 1 of a bitmap 4 wide is at 1 * 4 + 1 = 5, and the second digit of "4567" is 5.
    // The rows are therefore kept in the order written.
    EXPECT_EQ(bmp->Pixels[5], 5);
    EXPECT_NE(LoadIcon(inst, "app"), nullptr);
    EXPECT_EQ(LoadIcon(inst, "other"), nullptr);

    // Found by the last part of the file name, again without regard to case.
    EXPECT_EQ(GetModuleHandle("TIDRA"), inst);
    EXPECT_EQ(GetModuleHandle(nullptr), inst);
    EXPECT_EQ(GetModuleHandle("Scanlet.dll"), nullptr);
    char path[64];
    // The length of the path without its closing zero: 4 + 6 + 6 characters.
    EXPECT_EQ(GetModuleFileName(nullptr, path, sizeof path), 16u);
    EXPECT_STREQ(path, "/opt/tidra/tidra");
}

TEST(PlatformResources, VersionBlockLooksValuesUpByPath) {
    // Called for the registration alone, so that the test also works when it is the only one run.
    Module();
    DWORD size = GetFileVersionInfoSize("/opt/tidra/tidra", nullptr);
    ASSERT_GT(size, 0u);
    // The size is asked for first and the block made to fit. The value found later points into
    // this block, so the block has to outlive it.
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfo("/opt/tidra/tidra", 0, size, block.data()));
    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValue(block.data(), "\\StringFileInfo\\040904E4\\CompanyName", &value, &length));
    EXPECT_STREQ(static_cast<char*>(value), "Tidra Works");
    // A missing name and, in the next line, a missing language block both make the lookup fail;
    // neither falls back to another entry.
    EXPECT_FALSE(VerQueryValue(block.data(), "\\StringFileInfo\\040904E4\\FileDescription", &value, &length));
    EXPECT_FALSE(VerQueryValue(block.data(), "\\StringFileInfo\\040704E4\\CompanyName", &value, &length));
    EXPECT_EQ(GetFileVersionInfoSize("/elsewhere/other.exe", nullptr), 0u);
}

TEST(PlatformResources, BadTextNamesItsLine) {
    struct Case {
        const char* Text;
        const char* Message;
    };
    for (const Case& c : {Case{"strings {\n 1 \"open", "line 2: a text without its closing quote"},
                          Case{"menu M { item \"A\" x }", "line 1: expected the item's command, found \"x\""},
                          Case{"dialog D 0 0 1 1 {\n\n ltext \"a\" -1 0 0 1 1 WS_NOPE }", "line 3: unknown style"},
                          Case{"bitmap B 2 1 { \"0G\" }", "line 1: a bitmap row with a non-hex digit"},
                          Case{"widget W", "line 1: unknown resource kind"}}) {
        try {
            ParseResources(c.Text);
            // Reached only when the parser took the bad text without throwing.
            ADD_FAILURE() << "accepted: " << c.Text;
        } catch (const ResourceError& e) {
            // Looks for a part of the message, so the message may say more around it.
            EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << e.what();
        }
    }
}

// ---------------------------------------------------------------------------
TEST(PlatformWindows, CreationSizingAndDestruction) {
    // Cleared before the frame is made, because creation itself sends the messages checked below.
    Seen().clear();
    HWND frame = MakeFrame();
    ASSERT_NE(frame, nullptr);
    WNDCLASS again;
    again.lpfnWndProc = RecordingProc;
    again.lpszClassName = "testframe";
    EXPECT_FALSE(RegisterClass(&again));  // names match without regard to case
    ASSERT_GE(Seen().size(), 2u);
    EXPECT_EQ(Seen()[0].first, WM_CREATE);
    EXPECT_EQ(Seen()[1].first, WM_SIZE);

    // Frame 3, caption 19; a menu bar adds 19.
    RECT rc;
    GetClientRect(frame, &rc);
    // 400 less a frame of 3 on both sides is 394; 300 less 6 for the frame and 19 for the caption
    // is 275.
    EXPECT_EQ(rc.right, 394);
    EXPECT_EQ(rc.bottom, 275);
    SetMenu(frame, LoadMenu(Module(), "Main"));
    GetClientRect(frame, &rc);
    // 275 less the 19 of the menu bar is 256. The window keeps its outer size, so the bar takes
    // its room from the client area.
    EXPECT_EQ(rc.bottom, 256);

    // For a child window the menu argument carries the control's number, hence 77 dressed up as a
    // menu handle.
    HWND child = CreateWindowEx(0, WC_BUTTON, "B", WS_CHILD | WS_VISIBLE, 10, 20, 50, 10, frame,
                                HandleFromNumber<HMENU>(77), nullptr, 0);
    EXPECT_EQ(GetDlgItem(frame, 77), child);
    EXPECT_EQ(GetDlgCtrlID(child), 77);
    // 41 is the frame of 3, the caption of 19 and the menu bar of 19. The screen point is thus
    // (16, 63), and taking off both origins leaves (3, 2).
    POINT p{3 + 10 + 3, 41 + 20 + 2};  // the frame's client origin (3, 41), the child's origin, then (3, 2)
    EXPECT_TRUE(ScreenToClient(child, &p));
    EXPECT_EQ(p.x, 3);
    EXPECT_EQ(p.y, 2);

    SetWindowLong(frame, 0, 1234);
    EXPECT_EQ(GetWindowLong(frame, 0), 1234);
    // SetWindowLong returns the previous value; here 0 goes with a write that did not happen, as
    // the read after it shows.
    EXPECT_EQ(SetWindowLong(frame, 8, 1), 0);  // beyond the window's extra bytes
    EXPECT_EQ(GetWindowLong(frame, 8), 0);

    // Without WS_CHILD the window given as parent becomes the owner. The new window is no child of
    // it but still goes when it is destroyed.
    HWND owned = CreateWindowEx(0, "TestFrame", "Owned", WS_OVERLAPPED, 0, 0, 10, 10, frame, nullptr, nullptr, 0);
    EXPECT_EQ(GetWindowOwner(owned), frame);
    EXPECT_TRUE(DestroyWindow(frame));
    EXPECT_FALSE(IsWindow(frame));
    EXPECT_FALSE(IsWindow(child));
    EXPECT_FALSE(IsWindow(owned));
    // A handle that is no longer valid gives a plain failure instead of a crash or an exception.
    EXPECT_FALSE(SetWindowText(frame, "gone"));
    EXPECT_EQ(CreateWindowEx(0, "NoSuchClass", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, 0), nullptr);
    // Holds for one creation: the first attempt below fails and the second succeeds.
    FailNextWindowCreation("TestFrame");
    EXPECT_EQ(MakeFrame(), nullptr);
    EXPECT_NE(MakeFrame(), nullptr);
}

TEST(PlatformWindows, TitleWhenFirstShown) {
    HWND frame = MakeFrame(WS_OVERLAPPEDWINDOW);
    SetWindowText(frame, "Changed before showing");
    // Nothing has been shown yet, so no first title exists even though the window has a text.
    EXPECT_EQ(FirstShownTitle(frame), "");
    ShowWindow(frame, SW_SHOW);
    SetWindowText(frame, "Later");
    // The title is taken at the moment of showing; the text set afterwards changes the window but
    // not this record.
    EXPECT_EQ(FirstShownTitle(frame), "Changed before showing");
    EXPECT_EQ(WindowText(frame), "Later");
}

// ---------------------------------------------------------------------------
TEST(PlatformMessages, QueueOrderQuitAndAccelerators) {
    HWND frame = MakeFrame();
    Seen().clear();
    PostMessage(frame, WM_COMMAND, 1, 0);
    // Posted between the two commands on purpose, to show that it does not come out in that place.
    PostQuitMessage(3);
    PostMessage(frame, WM_COMMAND, 2, 0);
    MSG msg;
    ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.wParam, 1u);
    ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));  // the quit message comes when nothing else waits
    EXPECT_EQ(msg.wParam, 2u);
    // FALSE ends a message loop, yet the message is still filled in, with the exit code in wParam.
    EXPECT_FALSE(GetMessage(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 3u);

    // Accelerators: a virtual key, a character with Alt, a plain character.
    HACCEL table = LoadAccelerators(Module(), "Keys");
    ScriptedUser user;
    // The user's key presses run through this step, which stands for a program's own loop. A key
    // taken by the accelerator table must not be dispatched as well, or the window would get it
    // twice.
    SetMainLoopStep([&](MSG& m) {
        if (!TranslateAccelerator(frame, table, &m)) {
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
    });
    Seen().clear();
    user.PressKey(frame, VK_F1);
    user.PressKey(frame, '7', '/', true);  // Alt with "/"
    user.PressKey(frame, '7', '/');         // "/" without Alt: no accelerator
    user.PressKey(frame, 'X', 'x');
    // The arguments are no character, no Alt, but Ctrl. A modifier that the table entry does not
    // name keeps it from matching.
    user.PressKey(frame, VK_F1, 0, false, true);  // Ctrl+F1 is not F1
    std::vector<WPARAM> commands;
    for (auto& [m, w] : Seen())
        if (m == WM_COMMAND) commands.push_back(w);
    // The high word 1 tells an accelerator from a menu choice, which has 0 there. Five keys were
    // pressed and three commands came, in the order of the keys.
    EXPECT_EQ(commands, (std::vector<WPARAM>{MAKEWPARAM(501, 1), MAKEWPARAM(500, 1), MAKEWPARAM(502, 1)}));
    // The step holds references to locals of this test, so it has to be taken out before they go.
    SetMainLoopStep(nullptr);
}

TEST(PlatformMessages, WithNoInputTheMainLoopEnds) {
    MSG msg;
    // An empty queue ends the loop instead of waiting, so a test that forgot its input cannot hang
    // here.
    EXPECT_FALSE(GetMessage(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 0u);
}

// ---------------------------------------------------------------------------
TEST(PlatformMenus, ItemsByCommandAndPopupChoice) {
    HMENU menu = LoadMenu(Module(), "Main");
    // Returns the state before the call, so the first answer is "enabled" and the one after
    // graying is "grayed". Command 101 is found inside the File pop-up although the search starts
    // at the bar.
    EXPECT_EQ(EnableMenuItem(menu, 101, MF_BYCOMMAND | MF_GRAYED), static_cast<int>(MF_ENABLED));
    EXPECT_EQ(GetMenuState(menu, 101, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
    EXPECT_EQ(EnableMenuItem(menu, 101, MF_BYCOMMAND | MF_ENABLED), static_cast<int>(MF_GRAYED));
    // -1 tells an unknown command from a previous state of 0, which is MF_ENABLED.
    EXPECT_EQ(EnableMenuItem(menu, 999, MF_BYCOMMAND | MF_GRAYED), -1);

    HWND frame = MakeFrame();
    SetMenu(frame, menu);
    ScriptedUser user;
    Seen().clear();
    user.ChooseMenu(frame, 100);
    ASSERT_FALSE(Seen().empty());
    EXPECT_EQ(Seen().back(), (std::pair<UINT, WPARAM>{WM_COMMAND, 100}));
    // Item 200 is not grayed itself, but a user could not open the pop-up that holds it.
    EXPECT_THROW(user.ChooseMenu(frame, 200), UnexpectedUi);  // inside a grayed pop-up
    EXPECT_THROW(user.ChooseMenu(frame, 301), UnexpectedUi);  // not on this menu bar

    HMENU popups = LoadMenu(Module(), "Popups");
    // The loaded menu is only a holder; the pop-up to show is its first entry.
    HMENU context = GetSubMenu(popups, 0);
    // Queued first, since TrackPopupMenu needs the choice while it runs.
    user.ChoosePopupItem(301u);
    Seen().clear();
    EXPECT_TRUE(TrackPopupMenu(context, 0, 50, 60, 0, frame, nullptr));
    // The choice arrives as a posted message, so the queue has to be emptied before the record
    // shows it.
    PumpMessages();
    EXPECT_EQ(Seen().back(), (std::pair<UINT, WPARAM>{WM_COMMAND, 301}));
    ASSERT_EQ(PopupMenusShown().size(), 1u);
    EXPECT_EQ(PopupMenusShown()[0].X, 50);
    user.ChoosePopupItem(302u);
    // The failed choice uses up its answer, which is why the same call fails in the next line for
    // want of one.
    EXPECT_THROW(TrackPopupMenu(context, 0, 0, 0, 0, frame, nullptr), UnexpectedUi);  // grayed
    EXPECT_THROW(TrackPopupMenu(context, 0, 0, 0, 0, frame, nullptr), UnexpectedUi);  // nothing scripted
}

// ---------------------------------------------------------------------------
TEST(PlatformDialogs, ModalDialogFromTemplate) {
    HWND frame = MakeFrame();
    ScriptedUser user;
    sampleLog = {};
    // Runs while DialogBoxParam is still waiting, so the checks inside see the dialog open and its
    // owner disabled.
    user.OnDialog("Sample", [&](HWND dlg) {
        EXPECT_FALSE(IsWindowEnabled(frame));  // the owner takes no input meanwhile
        EXPECT_EQ(WindowText(GetDlgItem(dlg, -1)), "Name");
        // Dialog units of the 8-point font: 6 by 13 pixels per 4 by 8 units.
        RECT rc;
        GetClientRect(dlg, &rc);
        // 200 units across are 200 * 6 / 4 = 300 pixels; 100 units down are 100 * 13 / 8 = 162.5,
        // rounded up to 163.
        EXPECT_EQ(rc.right, 300);
        EXPECT_EQ(rc.bottom, 163);
        // The field has ES_NUMBER, so the letter is dropped and the digits around it stay.
        user.Type(dlg, 1003, "12a3");
        EXPECT_EQ(WindowText(GetDlgItem(dlg, 1003)), "123");
        user.Click(dlg, 1001);
        EXPECT_EQ(IsDlgButtonChecked(dlg, 1001), BST_CHECKED);
        user.Click(dlg, 1010);
        user.Click(dlg, 1011);
        // WS_GROUP on 1012 starts a new group. Choosing 1011 released 1010, but choosing 1012
        // leaves 1011 as it is.
        user.Click(dlg, 1012);  // another group
        EXPECT_EQ(IsDlgButtonChecked(dlg, 1010), BST_UNCHECKED);
        EXPECT_EQ(IsDlgButtonChecked(dlg, 1011), BST_CHECKED);
        EXPECT_EQ(IsDlgButtonChecked(dlg, 1012), BST_CHECKED);
        // Leads to SampleProc, which ends the dialog with the button's number; that number is what
        // DialogBoxParam returns below.
        user.Click(dlg, IDOK);
    });
    EXPECT_EQ(DialogBoxParam(Module(), "sample", frame, SampleProc, 42), IDOK);
    EXPECT_EQ(sampleLog.InitParam, 42);
    EXPECT_TRUE(IsWindowEnabled(frame));
    EXPECT_EQ(FindWindow(WC_DIALOG, "Sample"), nullptr);
    // Nothing left waiting means the handler was really used; otherwise the checks inside it could
    // be skipped unnoticed.
    EXPECT_TRUE(user.Pending().empty());
    // -1 stands for "no dialog was made" and cannot be mistaken for a button. No handler is
    // needed, as nothing is shown.
    EXPECT_EQ(DialogBoxParam(Module(), "NOSUCH", frame, SampleProc, 0), -1);
}

TEST(PlatformDialogs, KeysOfTheDialog) {
    HWND frame = MakeFrame();
    ScriptedUser user;
    // The key goes to the edit field, not to the dialog. The dialog's key handling turns it into
    // the Cancel command, the only way SampleProc ends with IDCANCEL.
    user.OnDialog("Sample", [&](HWND dlg) { user.PressKey(GetDlgItem(dlg, 1000), VK_ESCAPE); });
    EXPECT_EQ(DialogBoxParam(Module(), "SAMPLE", frame, SampleProc, 0), IDCANCEL);
    user.OnDialog("Sample", [&](HWND dlg) { user.PressKey(GetDlgItem(dlg, 1000), VK_RETURN); });
    EXPECT_EQ(DialogBoxParam(Module(), "SAMPLE", frame, SampleProc, 0), IDOK);  // the default button
    // SampleProc does not handle a close message, so closing has to reach it as the Cancel command
    // too.
    user.OnDialog("Sample", [&](HWND dlg) { user.CloseWindow(dlg); });
    EXPECT_EQ(DialogBoxParam(Module(), "SAMPLE", frame, SampleProc, 0), IDCANCEL);
}

TEST(PlatformDialogs, AnExceptionInTheHandlerLeavesNoDialogBehind) {
    HWND frame = MakeFrame();
    ScriptedUser user;
    user.OnDialog("Sample", [&](HWND dlg) {
        user.Type(dlg, 1000, "boom");
        // SampleProc reads "boom" and throws during this click, so the exception passes through
        // the handler and the modal loop before it reaches the test.
        user.Click(dlg, IDOK);
    });
    EXPECT_THROW(DialogBoxParam(Module(), "SAMPLE", frame, SampleProc, 0), std::runtime_error);
    // The owner must be enabled again and the modal list emptied on this way out as well, or the
    // main window would stay dead to input.
    EXPECT_TRUE(IsWindowEnabled(frame));
    EXPECT_TRUE(ModalDialogs().empty());
    EXPECT_EQ(FindWindow(WC_DIALOG, "Sample"), nullptr);
}

TEST(PlatformDialogs, UnscriptedOrWrongDialogFailsWithItsCaption) {
    HWND frame = MakeFrame();
    ScriptedUser user;
    try {
        DialogBoxParam(Module(), "SAMPLE", frame, SampleProc, 0);
        ADD_FAILURE() << "no failure";
    } catch (const UnexpectedUi& e) {
        // The caption in quotes tells the reader of a failed test which dialog was not expected.
        EXPECT_NE(std::string(e.what()).find("\"Sample\""), std::string::npos) << e.what();
    }
    EXPECT_TRUE(IsWindowEnabled(frame));
    // A queued handler is held to its caption: it does not serve the next dialog that happens to
    // open.
    user.OnDialog("Other", [](HWND) {});
    EXPECT_THROW(DialogBoxParam(Module(), "SAMPLE", frame, SampleProc, 0), UnexpectedUi);
}

TEST(PlatformDialogs, ModelessChildDialogAndItemHelpers) {
    HWND frame = MakeFrame();
    // This procedure handles nothing, so what follows rests on the template alone: its WS_CHILD
    // gives the parent, and its WS_VISIBLE shows the page without ShowWindow.
    HWND page = CreateDialogParam(Module(), MAKEINTRESOURCE(110), frame, [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(GetParent(page), frame);
    EXPECT_TRUE(IsWindowVisible(page));
    HWND sample = CreateDialogParam(Module(), "SAMPLE", frame, SampleProc, 0);
    // Above the largest signed 32-bit number (2147483647), so it survives only when both calls
    // treat the value as unsigned.
    SetDlgItemInt(sample, 1000, 4000000000u, FALSE);
    BOOL ok = FALSE;
    EXPECT_EQ(GetDlgItemInt(sample, 1000, &ok, FALSE), 4000000000u);
    EXPECT_TRUE(ok);
    // Nothing at all, a trailing letter, a sign where none is allowed and a number beyond 32 bits:
    // each gives 0, and only the flag tells it from a real 0.
    for (const char* bad : {"", "12x", "-3", "99999999999"}) {
        SetDlgItemText(sample, 1000, bad);
        EXPECT_EQ(GetDlgItemInt(sample, 1000, &ok, FALSE), 0u) << bad;
        EXPECT_FALSE(ok) << bad;
    }
    SetDlgItemText(sample, 1000, " -7 ");
    // The result type is unsigned, so a negative number has to be cast back. Blanks on either side
    // do not matter.
    EXPECT_EQ(static_cast<int>(GetDlgItemInt(sample, 1000, &ok, TRUE)), -7);
    // Works on the range of numbers given and not on groups: 1012 is cleared although it starts a
    // group of its own.
    CheckRadioButton(sample, 1010, 1012, 1011);
    EXPECT_EQ(IsDlgButtonChecked(sample, 1011), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(sample, 1012), BST_UNCHECKED);
    DestroyWindow(frame);
    EXPECT_FALSE(IsWindow(sample));
}

// ---------------------------------------------------------------------------
TEST(PlatformMessageBoxes, AnsweredFromTheScript) {
    HWND frame = MakeFrame();
    ScriptedUser user;
    // Text and caption are optional conditions; the answer to IDYES below has none and fits any
    // box that has such a button.
    user.AnswerMessageBox(IDNO, "Save?", "Question");
    EXPECT_EQ(MessageBox(frame, "Save?", "Question", MB_YESNOCANCEL | MB_ICONQUESTION), IDNO);
    ASSERT_EQ(MessageBoxesShown().size(), 1u);
    EXPECT_EQ(MessageBoxesShown()[0].Owner, frame);
    EXPECT_EQ(MessageBoxesShown()[0].Type, MB_YESNOCANCEL | MB_ICONQUESTION);
    EXPECT_TRUE(IsWindowEnabled(frame));

    // An answer must be a button the box has. MB_OK offers no Yes, so the call throws, and the
    // answer is used up by it.
    user.AnswerMessageBox(IDYES);
    EXPECT_THROW(MessageBox(frame, "Fine", "Information", MB_OK), UnexpectedUi);  // no Yes button
    try {
        MessageBox(nullptr, "Nobody expects this", "Alert", MB_OK);
        ADD_FAILURE();
    } catch (const UnexpectedUi& e) {
        // Caption and text are both in the message, so the box can be told from the failure alone.
        EXPECT_NE(std::string(e.what()).find("Alert: Nobody expects this"), std::string::npos);
    }
    user.AnswerMessageBox(IDOK, "Other text");
    EXPECT_THROW(MessageBox(nullptr, "Text", "Error", MB_OK), UnexpectedUi);
}

// ---------------------------------------------------------------------------
TEST(PlatformControls, TreeViewItemsChecksAndSelection) {
    HWND frame = MakeFrame();
    Seen().clear();
    HWND tree = CreateWindowEx(0, WC_TREEVIEW, "", WS_CHILD | WS_VISIBLE | TVS_CHECKBOXES, 0, 0, 100, 100, frame,
                               HandleFromNumber<HMENU>(5), nullptr, 0);
    // Returns the new item's handle, which later calls need as parent or as the item to act on.
    auto insert = [&](HTREEITEM parent, HTREEITEM after, const char* text, LPARAM param) {
        TVINSERTSTRUCT ins;
        ins.hParent = parent;
        ins.hInsertAfter = after;
        ins.item.mask = TVIF_TEXT | TVIF_PARAM;
        ins.item.pszText = const_cast<char*>(text);
        ins.item.lParam = param;
        return reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&ins)));
    };
    // No parent means the top level of the tree.
    HTREEITEM root = insert(nullptr, TVI_FIRST, "Project", 1);
    HTREEITEM sim = insert(root, TVI_LAST, "Sim", 2);
    insert(sim, TVI_FIRST, "Bathymetry", 4);
    // Also put first, so it ends up ahead of Bathymetry, which was put first before it.
    insert(sim, TVI_FIRST, "Executable", 5);
    HTREEITEM run1 = insert(sim, TVI_LAST, "Run_1", 3);
    HTREEITEM run2 = insert(sim, TVI_LAST, "Run_2", 3);
    HTREEITEM child = insert(run1, TVI_LAST, "Run_3", 3);
    // Reads the control's inner state directly, so the order can be checked without walking the
    // tree by messages.
    auto* s = ControlStateOf<TreeViewState>(tree);
    std::vector<std::string> order;
    for (HTREEITEM h : s->Find(sim)->Children) order.push_back(s->Find(h)->Text);
    EXPECT_EQ(order, (std::vector<std::string>{"Executable", "Bathymetry", "Run_1", "Run_2"}));
    // Check boxes: the empty box is state image 1 (4096), the ticked one 2 (8192).
    EXPECT_EQ(SendMessage(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(run1), TVIS_STATEIMAGEMASK), 4096);
    ScriptedUser user;
    user.TickTreeItem(tree, run1, true);
    EXPECT_EQ(SendMessage(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(run1), TVIS_STATEIMAGEMASK), 8192);

    // Run_3 lies below Run_1, so deleting Run_1 next takes the selected item away from under the
    // selection.
    user.SelectTreeItem(tree, child);
    EXPECT_EQ(s->Caret, child);
    Seen().clear();
    // Deleting the selected run's father moves the selection first (to the
    // next sibling), and says so, while the items still exist.
    SendMessage(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(run1));
    ASSERT_FALSE(Seen().empty());
    EXPECT_EQ(Seen().back(), (std::pair<UINT, WPARAM>{WM_NOTIFY, static_cast<WPARAM>(TVN_SELCHANGED)}));
    EXPECT_EQ(s->Caret, run2);
    EXPECT_EQ(s->Find(child), nullptr);
    // Seven items were inserted; Run_1 and its child Run_3 are gone, which leaves 5.
    EXPECT_EQ(SendMessage(tree, TVM_GETCOUNT, 0, 0), 5);
    SendMessage(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(run2));
    // With no sibling after Run_2 the selection goes back to Bathymetry, now the last of the two
    // left.
    EXPECT_EQ(s->Caret, s->Find(sim)->Children[1]);  // the previous sibling
    // TVI_ROOT is no item of its own but stands for the whole tree, so this empties it.
    SendMessage(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    EXPECT_EQ(SendMessage(tree, TVM_GETCOUNT, 0, 0), 0);
}

TEST(PlatformControls, ListViewRowsCellsAndSelection) {
    HWND frame = MakeFrame();
    HWND list = CreateWindowEx(0, WC_LISTVIEW, "", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL, 0, 0, 200,
                               200, frame, HandleFromNumber<HMENU>(6), nullptr, 0);
    LVCOLUMN col;
    col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    col.pszText = const_cast<char*>("Option");
    col.cx = 120;
    EXPECT_EQ(SendMessage(list, LVM_INSERTCOLUMN, 0, reinterpret_cast<LPARAM>(&col)), 0);
    for (int i = 0; i < 3; ++i) {
        LVITEM item;
        item.mask = LVIF_TEXT;
        // The returned index, not this number, says where the row went: 0, 1 and 2 in turn.
        item.iItem = 99;  // past the end: appended
        std::string t = "row" + std::to_string(i);
        item.pszText = t.data();
        EXPECT_EQ(SendMessage(list, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item)), i);
    }
    std::string longText(300, 'x');
    LVITEM cell;
    // Only one column exists, yet a text may be set in cell 2. Cell 1 in between then reads as
    // empty.
    cell.iSubItem = 2;
    cell.pszText = longText.data();
    SendMessage(list, LVM_SETITEMTEXT, 1, reinterpret_cast<LPARAM>(&cell));
    char buffer[256];
    cell.pszText = buffer;
    cell.cchTextMax = 256;
    // 300 characters were set; a buffer of 256 takes 255 and the closing zero.
    EXPECT_EQ(SendMessage(list, LVM_GETITEMTEXT, 1, reinterpret_cast<LPARAM>(&cell)), 255);
    cell.iSubItem = 1;
    EXPECT_EQ(SendMessage(list, LVM_GETITEMTEXT, 1, reinterpret_cast<LPARAM>(&cell)), 0);

    ScriptedUser user;
    user.ClickListRow(list, 0);
    user.ClickListRow(list, 2);  // single selection: row 0 is released
    // -1 starts the search before the first row, so that row 0 is looked at as well.
    EXPECT_EQ(SendMessage(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 2);
    EXPECT_EQ(SendMessage(list, LVM_GETSELECTEDCOUNT, 0, 0), 1);
    user.ClearListSelection(list);
    EXPECT_EQ(SendMessage(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), -1);
    Seen().clear();
    user.DoubleClickListRow(list, 1);
    ASSERT_FALSE(Seen().empty());
    EXPECT_EQ(Seen().back().second, static_cast<WPARAM>(NM_DBLCLK));
    // The cursor lies on the row: the list's hit test finds it.
    POINT cursor;
    GetCursorPos(&cursor);
    // The cursor is in screen coordinates, while the hit test expects the list's own.
    ScreenToClient(list, &cursor);
    LVHITTESTINFO hit;
    hit.pt = cursor;
    EXPECT_EQ(SendMessage(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), 1);
    SendMessage(list, LVM_DELETEALLITEMS, 0, 0);
    EXPECT_EQ(SendMessage(list, LVM_GETITEMCOUNT, 0, 0), 0);
}

TEST(PlatformControls, ToolbarTabUpDownAndTooltips) {
    HWND frame = MakeFrame();
    // Made without a size and without WS_VISIBLE; TB_AUTOSIZE gives it a size further down and
    // ShowWindow then shows it.
    HWND bar = CreateWindowEx(0, TOOLBARCLASSNAME, "", WS_CHILD | TBSTYLE_TOOLTIPS | CCS_TOP, 0, 0, 0, 0, frame,
                              nullptr, Module(), 0);
    TBADDBITMAP bitmap{Module(), 137};
    // The answer is the index of the first image added, and the buttons below count from there.
    EXPECT_EQ(SendMessage(bar, TB_ADDBITMAP, 2, reinterpret_cast<LPARAM>(&bitmap)), 0);
    // The fields in order are image, command, state, style, data and text. The separator keeps
    // button 10 apart from the check group of 11 and 12.
    TBBUTTON buttons[4] = {{0, 10, TBSTATE_ENABLED, TBSTYLE_BUTTON, 0, 0},
                           {0, 0, 0, TBSTYLE_SEP, 0, 0},
                           {1, 11, TBSTATE_ENABLED, TBSTYLE_CHECKGROUP, 0, 0},
                           {1, 12, TBSTATE_ENABLED, TBSTYLE_CHECKGROUP, 0, 0}};
    SendMessage(bar, TB_ADDBUTTONS, 4, reinterpret_cast<LPARAM>(buttons));
    SendMessage(bar, TB_AUTOSIZE, 0, 0);
    ShowWindow(bar, SW_SHOW);
    RECT rc;
    GetClientRect(bar, &rc);
    EXPECT_EQ(rc.bottom, 2 + ToolbarExtraHeight);  // images 2 pixels high in this module
    // As wide as the frame's client area, 400 - 2 * 3, although the bar was made with a width of
    // 0.
    EXPECT_EQ(rc.right, 394);
    ScriptedUser user;
    user.PressToolbarButton(bar, 11);
    user.PressToolbarButton(bar, 12);
    // Pressing 12 releases 11, because neighbours with the check group style behave like radio
    // buttons.
    EXPECT_FALSE(SendMessage(bar, TB_ISBUTTONCHECKED, 11, 0));
    EXPECT_TRUE(SendMessage(bar, TB_ISBUTTONCHECKED, 12, 0));
    SendMessage(bar, TB_ENABLEBUTTON, 10, FALSE);
    EXPECT_THROW(user.PressToolbarButton(bar, 10), UnexpectedUi);
    // An unknown command is refused with FALSE, not with an exception; only the scripted user
    // throws.
    EXPECT_EQ(SendMessage(bar, TB_ENABLEBUTTON, 99, FALSE), FALSE);

    // Tab control: the display rectangle and back.
    HWND tab = CreateWindowEx(0, WC_TABCONTROL, "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, frame, nullptr, nullptr, 0);
    RECT r{10, 40, 110, 140};
    // TRUE goes from the wanted page area to the control's rectangle, which is larger by the
    // border and, at the top, by the tab row. FALSE goes the other way, so both steps together
    // give the start values again.
    SendMessage(tab, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&r));
    EXPECT_EQ(r.left, 10 - TabBorder);
    EXPECT_EQ(r.top, 40 - TabBorder - TabRowHeight);
    SendMessage(tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&r));
    EXPECT_EQ(r.top, 40);
    EXPECT_EQ(r.right, 110);
    TCITEM item;
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<char*>("One");
    SendMessage(tab, TCM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item));
    // The first tab inserted becomes the current one without being selected.
    EXPECT_EQ(SendMessage(tab, TCM_GETCURSEL, 0, 0), 0);

    // Up-down: without a range the up arrow counts down (from 100 to 0).
    HWND edit = CreateWindowEx(0, WC_EDIT, "5", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, frame, nullptr, nullptr, 0);
    // UDS_AUTOBUDDY takes the window made just before as partner, so the edit field has to be
    // created directly ahead of it. UDS_SETBUDDYINT writes the new position there: 5 becomes 4.
    HWND spin = CreateWindowEx(0, UPDOWN_CLASS, "", WS_CHILD | WS_VISIBLE | UDS_AUTOBUDDY | UDS_SETBUDDYINT, 0, 0,
                               10, 10, frame, nullptr, nullptr, 0);
    user.ClickUpDown(spin, true);
    EXPECT_EQ(WindowText(edit), "4");

    HWND tips = CreateWindowEx(0, TOOLTIPS_CLASS, "", WS_POPUP, 0, 0, 0, 0, frame, nullptr, Module(), 0);
    TOOLINFO ti;
    ti.cbSize = TTTOOLINFO_V1_SIZE;
    // TTF_IDISHWND says that uId is a window handle and not a number, which is why the edit's
    // handle is stored there.
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = frame;
    ti.uId = reinterpret_cast<UINT_PTR>(edit);
    ti.hinst = Module();
    // A string's number in place of a text pointer; hinst says which module to load it from.
    ti.lpszText = const_cast<LPSTR>(MAKEINTRESOURCE(1001));
    SendMessage(tips, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&ti));
    ti.lpszText = const_cast<LPSTR>(MAKEINTRESOURCE(1002));
    SendMessage(tips, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&ti));
    auto* state = ControlStateOf<ToolTipState>(tips);
    // The second tool names the same window and is still kept as an entry of its own.
    ASSERT_EQ(state->Tools.size(), 2u);
    EXPECT_EQ(ToolText(state->Tools[0]), "Adds a thing.");
    EXPECT_EQ(ToolText(state->Tools[1]), "");  // no such string: a tool without text
}

// ---------------------------------------------------------------------------
TEST_F(PlatformFileDialogs, ChoosePathAndFolder) {
    std::filesystem::create_directory("data");
    WriteFile("data/Bay.tdp", "x");
    std::string start = CurrentDirectory();
    ScriptedUser user;
    // The text already in the buffer is the name the dialog starts with, and it is checked as
    // InitialName below.
    char buffer[256] = " ";
    OPENFILENAME ofn;
    ofn.lpstrFile = buffer;
    ofn.nMaxFile = sizeof buffer;
    ofn.lpstrTitle = "Open Project File...";
    // Pairs of label and pattern, each closed by a zero. The zero that C++ adds to the literal
    // forms the second one at the end, which closes the list.
    ofn.lpstrFilter = "TIDRA GUI Files\0*.tdp\0All Files\0*.*\0";
    ofn.Flags = OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    // A relative path with a backslash is accepted and comes back complete, with forward slashes.
    user.AnswerFileDialog("data\\Bay.tdp");
    ASSERT_TRUE(GetOpenFileName(&ofn));
    EXPECT_EQ(std::string(buffer), start + "/data/Bay.tdp");
    EXPECT_EQ(CurrentDirectory(), start + "/data");  // the chosen file's folder becomes current
    ASSERT_EQ(FileDialogsShown().size(), 1u);
    EXPECT_EQ(FileDialogsShown()[0].Filters.size(), 2u);
    EXPECT_EQ(FileDialogsShown()[0].Filters[1].second, "*.*");
    EXPECT_EQ(FileDialogsShown()[0].InitialName, " ");

    // No value means that the user cancelled.
    user.AnswerFileDialog(std::nullopt);
    EXPECT_FALSE(GetOpenFileName(&ofn));
    // A path longer than the buffer is refused and leaves it alone.
    char small[8] = "keep";
    ofn.lpstrFile = small;
    ofn.nMaxFile = sizeof small;
    ofn.Flags |= OFN_NOCHANGEDIR;
    // Found without its folder, because the first choice made "data" the current one.
    user.AnswerFileDialog("Bay.tdp");
    EXPECT_FALSE(GetOpenFileName(&ofn));
    EXPECT_STREQ(small, "keep");
    user.AnswerFileDialog("nowhere/x.dat");
    // OFN_PATHMUSTEXIST is still set, so a file in a folder that does not exist counts as a
    // mistake in the script and not as a cancelled dialog.
    EXPECT_THROW(GetOpenFileName(&ofn), UnexpectedUi);

    user.AnswerFolderPicker(start);
    EXPECT_EQ(PickFolder({nullptr, "Select a folder:", BIF_RETURNONLYFSDIRS}), start);
    user.AnswerFolderPicker(std::nullopt);
    EXPECT_EQ(PickFolder({}), std::nullopt);
}

TEST_F(PlatformServices, FilesAndProcesses) {
    WriteFile("a.dat", "one");
    WriteFile("b.dat", "two");
    // The last argument TRUE means "fail if the target exists"; the contents are read back to show
    // that nothing was written.
    EXPECT_FALSE(CopyFile("a.dat", "b.dat", TRUE));  // refuses to overwrite
    EXPECT_EQ(tidra::test::ReadFile("b.dat"), "two");
    EXPECT_TRUE(CopyFile("a.dat", "b.dat", FALSE));
    EXPECT_EQ(tidra::test::ReadFile("b.dat"), "one");
    EXPECT_FALSE(CopyFile("missing.dat", "c.dat", FALSE));
    EXPECT_TRUE(CreateDirectory("Sim", nullptr));
    EXPECT_FALSE(CreateDirectory("Sim", nullptr));
    EXPECT_TRUE(CopyFile("a.dat", "Sim\\data.dat", TRUE));  // either separator
    EXPECT_TRUE(DeleteFile("Sim/data.dat"));
    EXPECT_FALSE(DeleteFile("Sim/data.dat"));
    std::string here = CurrentDirectory();
    // The steps up are resolved and the separators turned, although the file itself does not
    // exist.
    EXPECT_EQ(FullPathName("Sim\\..\\Sim\\x.dat"), here + "/Sim/x.dat");
    char buf[4];
    EXPECT_GT(GetFullPathName("x", sizeof buf, buf, nullptr), sizeof buf);  // too small: the size needed
    EXPECT_TRUE(SetCurrentDirectory("Sim"));
    EXPECT_FALSE(SetCurrentDirectory("NoSuchDir"));
    // The failed change to NoSuchDir leaves the earlier one standing.
    EXPECT_EQ(CurrentDirectory(), here + "/Sim");

    ScriptedUser user;  // processes are recorded, not started
    std::vector<DWORD> told;  // the end is told once, with the exit code
    ProcessOptions options;
    options.NewConsole = true;
    options.OnEnd = [&](DWORD exit) { told.push_back(exit); };
    HANDLE p = StartProcess({"notepad", "data\\Model_1.dat"}, options);
    ASSERT_NE(p, nullptr);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(p, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_TRUE(told.empty());
    EndFakeProcess(p, 0);
    GetExitCodeProcess(p, &code);
    // The exit code was read before this call, so it does not depend on it. The list checked below
    // holds one entry, so the end is not told a second time here.
    ReapEndedProcesses();
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(told, std::vector<DWORD>{0});
    ASSERT_EQ(ProcessLaunches().size(), 1u);
    EXPECT_EQ(ProcessLaunches()[0].Arguments[1], "data\\Model_1.dat");  // passed as one argument, unchanged
    // The folder current at the start is recorded, here Sim, and not the one the test began in.
    EXPECT_EQ(ProcessLaunches()[0].WorkingDirectory, here + "/Sim");
    FailNextProcessStart();
    EXPECT_EQ(StartProcess({"notepad"}, {}), nullptr);
}

TEST_F(PlatformServices, HelpOpensOnlyAnExistingFileAndSaysWhatIsMissing) {
    ScriptedUser user;
    // The whole text has to match, so the path is worked out by the same function the message is
    // expected to use.
    user.AnswerMessageBox(IDOK,
                          "Cannot find the help file " + FullPathName("missing\\TIDRA 2000.HLP") +
                              ".\nThe help file belongs in the folder of the program.",
                          "Help");
    EXPECT_FALSE(WinHelp(nullptr, "missing\\TIDRA 2000.HLP", HELP_FINDER, 0));
    EXPECT_TRUE(user.Pending().empty());
    WriteFile("TIDRA 2000.HLP", "help");
    // With the test folder as the only place to search, a viewer installed on the machine cannot
    // change the result; it is found only once the test writes one.
    setenv("PATH", Dir().c_str(), 1);  // no viewer on the search path
    user.AnswerMessageBox(IDOK,
                          "There is no viewer to show the help file " + FullPathName("TIDRA 2000.HLP") +
                              ".\nInstall xdg-open (Debian's package xdg-utils).",
                          "Help");
    EXPECT_FALSE(WinHelp(nullptr, "TIDRA 2000.HLP", HELP_FINDER, 0));
    EXPECT_TRUE(user.Pending().empty());
    WriteFile("xdg-open", "#!/bin/sh\n");
    // The search needs a file that may be executed, not just one of the right name.
    std::filesystem::permissions("xdg-open", std::filesystem::perms::owner_all);
    SetFakeProcesses(true);
    EXPECT_TRUE(WinHelp(nullptr, "TIDRA 2000.HLP", HELP_FINDER, 0));
    // Refused requests are recorded as well, so all three calls are listed, with Opened telling
    // them apart.
    ASSERT_EQ(HelpRequests().size(), 3u);
    EXPECT_FALSE(HelpRequests()[0].Opened);
    EXPECT_FALSE(HelpRequests()[1].Opened);
    EXPECT_TRUE(HelpRequests()[2].Opened);
    ASSERT_EQ(ProcessLaunches().size(), 1u);
    EXPECT_EQ(ProcessLaunches()[0].Arguments, (std::vector<std::string>{"xdg-open", "TIDRA 2000.HLP"}));
}

// The processes of this program that have ended but were not collected.
int Zombies() {
    int zombies = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        // Entries of /proc that are no processes have no such line to read and are passed over, as
        // is a process that goes away meanwhile.
        if (!std::getline(stat, line)) continue;
        // The name stands in brackets and may itself hold blanks and brackets, so the last bracket
        // is sought. In "42 (a b) Z 17" it is at 7, and the state starts two further on, at 9.
        auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        int parent = 0;
        rest >> state >> parent;
        // Processes of other parents are left out, since this program could not collect them.
        if (state == 'Z' && parent == getpid()) ++zombies;
    }
    return zombies;
}

TEST_F(PlatformServices, EndedProcessesAreReapedAndKeepTheirExitCode) {
    // Real programs are used from here on: "false" ends with code 1 and "true" with 0, so the two
    // codes cannot be confused.
    HANDLE process = StartProcess({"false"}, {});
    ASSERT_NE(process, nullptr);
    DWORD code = STILL_ACTIVE;
    // Looks up to 500 times, 10 ms apart, so a hung process fails the test after about five
    // seconds.
    for (int i = 0; i < 500 && code == STILL_ACTIVE; ++i) {
        ReapEndedProcesses();
        code = STILL_ACTIVE;
        GetExitCodeProcess(process, &code);
        if (code == STILL_ACTIVE) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(code, 1u);
    EXPECT_EQ(Zombies(), 0);
    // The message loop collects them while it waits for input.
    HANDLE second = StartProcess({"true"}, {});
    ASSERT_NE(second, nullptr);
    // Waits without collecting, so that it is clearly the message loop that does so further down.
    for (int i = 0; i < 500 && Zombies() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(Zombies(), 1);  // ended, not yet collected
    // Gives GetMessage something to return with; the collecting happens on the way there.
    PostQuitMessage(0);
    MSG msg;
    EXPECT_FALSE(GetMessage(&msg, nullptr, 0, 0));
    EXPECT_EQ(Zombies(), 0);
    GetExitCodeProcess(second, &code);
    EXPECT_EQ(code, 0u);
}

// Whether a process of that id still runs (one that has ended and waits to
// be collected by its parent does not).
bool Alive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    // No entry in /proc means the process has ended and has been collected.
    if (!std::getline(stat, line)) return false;
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// A started process ends with what it started (a Notepad stand-in and the
// editor it waits for), also when it does not end when asked; the end is
// told with the code given, and an ended process keeps its own.
TEST_F(PlatformServices, TerminateEndsAProcessWithWhatItStarted) {
    struct Case {
        const char* Script;
        int ExitCode;
    } cases[] = {
        {"sleep 300 & echo $! > below.pid; wait", 7},
        {"trap '' TERM; sleep 300 & echo $! > below.pid; wait", 8},  // deaf to the request: killed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Script);
        // Otherwise the second round could read the number left by the first and watch the wrong
        // process.
        std::filesystem::remove("below.pid");
        std::vector<DWORD> told;
        ProcessOptions options;
        options.OnEnd = [&](DWORD exit) { told.push_back(exit); };
        HANDLE process = StartProcess({"sh", "-c", c.Script}, options);
        ASSERT_NE(process, nullptr);
        pid_t below = 0;
        for (int i = 0; i < 500 && below == 0; ++i) {
            // The file may be missing or still empty; the number then stays 0 and the loop tries
            // again.
            std::ifstream("below.pid") >> below;
            if (below == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_GT(below, 0);
        ASSERT_TRUE(Alive(below));
        EXPECT_TRUE(TerminateProcess(process, static_cast<UINT>(c.ExitCode)));
        DWORD code = STILL_ACTIVE;
        EXPECT_TRUE(GetExitCodeProcess(process, &code));
        EXPECT_EQ(code, static_cast<DWORD>(c.ExitCode));
        // Read straight after the call, without a collecting step: by then the end has been told,
        // once.
        EXPECT_EQ(told, std::vector<DWORD>{static_cast<DWORD>(c.ExitCode)});
        // The process below is no child of this program, so its end cannot be waited for directly,
        // only watched.
        for (int i = 0; i < 500 && Alive(below); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_FALSE(Alive(below));
        EXPECT_EQ(Zombies(), 0);
        EXPECT_TRUE(TerminateProcess(process, 99));  // ended: its code stays
        GetExitCodeProcess(process, &code);
        EXPECT_EQ(code, static_cast<DWORD>(c.ExitCode));
    }
    // A handle that was not given out by StartProcess is refused.
    EXPECT_FALSE(TerminateProcess(reinterpret_cast<HANDLE>(std::uintptr_t{12345}), 1));
}

TEST(PlatformZudarid, SettingsWindowRecordsPlotRequests) {
    HWND frame = MakeFrame();
    HWND plot = ZudaridSettings(frame);
    ASSERT_NE(plot, nullptr);
    // Each call opens a window of its own, which is why the count below is 2.
    EXPECT_NE(ZudaridSettings(frame), plot);
    EXPECT_EQ(ZudaridWindowsOpened(), 2);
    // The message carries a pointer and no length, so the record is made in its full size, with
    // blanks behind the name.
    std::string record(PlotItemRecordSize, ' ');
    record.replace(0, 5, "a.hdf");
    SendMessage(plot, WM_USER + 1, 0, reinterpret_cast<LPARAM>(record.data()));
    auto requests = ZudaridPlotRequests(plot);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Message, WM_USER + 1);
    EXPECT_EQ(requests[0].Item.substr(0, 5), "a.hdf");
    DestroyWindow(frame);  // owned by the main window, it goes with it
    EXPECT_FALSE(IsWindow(plot));
}

TEST(PlatformControls, ComboAndListBoxes) {
    HWND frame = MakeFrame();
    Seen().clear();
    HWND combo = CreateWindowEx(0, WC_COMBOBOX, "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 0, 0, 50, 50, frame,
                                HandleFromNumber<HMENU>(8), nullptr, 0);
    for (const char* t : {"Sigma", "Cartesian", "Lagrangian"})
        SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
    SendMessage(combo, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("Fixed"));
    EXPECT_EQ(SendMessage(combo, CB_GETCOUNT, 0, 0), 4);
    // "Fixed" was inserted ahead of the others, so Cartesian has moved from 1 to 2. Case does not
    // count, and -1 starts the search at the first entry.
    EXPECT_EQ(SendMessage(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("cartesian")), 2);
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), -1);
    ScriptedUser user;
    user.SelectComboItem(combo, 3);
    EXPECT_EQ(WindowText(combo), "Lagrangian");
    // The box's number 8 is in the low word and the reason in the high word.
    EXPECT_EQ(Seen().back(), (std::pair<UINT, WPARAM>{WM_COMMAND, MAKEWPARAM(8, CBN_SELCHANGE)}));
    char text[16];
    EXPECT_EQ(SendMessage(combo, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(text)), 5);
    EXPECT_STREQ(text, "Fixed");
    EXPECT_EQ(SendMessage(combo, CB_GETLBTEXT, 9, reinterpret_cast<LPARAM>(text)), CB_ERR);
    SendMessage(combo, CB_DELETESTRING, 3, 0);
    // Entry 3 was the selected one; deleting it leaves no selection instead of moving it to a
    // neighbour.
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), -1);

    // A sorted box, and the select-string search by the beginning of a text.
    HWND units = CreateWindowEx(0, WC_COMBOBOX, "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | CBS_SORT, 0, 0, 50, 50,
                                frame, HandleFromNumber<HMENU>(10), nullptr, 0);
    // The last literal is split because C is a hex digit and would otherwise be read as part of
    // the escape.
    for (const char* t : {"ppm", "mg/l", "\xBA" "C"}) SendMessage(units, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
    auto* us = ControlStateOf<ComboBoxState>(units);
    EXPECT_EQ(us->Items[0].Text, "mg/l");
    EXPECT_EQ(us->Items[1].Text, "ppm");
    // The beginning "PP" is enough to find "ppm", again without regard to case.
    EXPECT_EQ(SendMessage(units, CB_SELECTSTRING, 0, reinterpret_cast<LPARAM>("PP")), 1);
    EXPECT_EQ(us->Current, 1);
    EXPECT_EQ(SendMessage(units, CB_SELECTSTRING, 0, reinterpret_cast<LPARAM>("Units")), CB_ERR);
    // A search that finds nothing leaves the earlier selection alone.
    EXPECT_EQ(us->Current, 1);

    HWND list = CreateWindowEx(0, WC_LISTBOX, "", WS_CHILD | WS_VISIBLE | LBS_NOTIFY | LBS_MULTIPLESEL, 0, 0, 50, 50,
                               frame, HandleFromNumber<HMENU>(9), nullptr, 0);
    for (const char* t : {"a", "b", "c"}) SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
    // The first argument is the new state and the second the row, the reverse of most list box
    // messages.
    SendMessage(list, LB_SETSEL, TRUE, 0);
    SendMessage(list, LB_SETSEL, TRUE, 2);
    EXPECT_EQ(SendMessage(list, LB_GETSELCOUNT, 0, 0), 2);
    SendMessage(list, LB_SETITEMDATA, 1, 77);
    EXPECT_EQ(SendMessage(list, LB_GETITEMDATA, 1, 0), 77);
    user.SelectListBoxItem(list, 1);
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(Seen().back(), (std::pair<UINT, WPARAM>{WM_COMMAND, MAKEWPARAM(9, LBN_SELCHANGE)}));
}

TEST(PlatformDialogs, EditNotificationsOnTextAndFocus) {
    HWND frame = MakeFrame();
    sampleLog = {};
    HWND dialog = CreateDialogParam(Module(), "SAMPLE", frame, SampleProc, 0);
    ShowWindow(dialog, SW_SHOW);
    // Creating and showing the dialog may already have sent commands, so the record starts again
    // here.
    sampleLog.Commands.clear();
    SetDlgItemInt(dialog, 1003, 5, FALSE);  // setting a text notifies like typing
    EXPECT_EQ(sampleLog.Commands, (std::vector<WPARAM>{MAKEWPARAM(1003, EN_CHANGE)}));
    ScriptedUser user;
    // Typing also gives field 1000 the focus, from which the Tab key below moves on.
    user.Type(dialog, 1000, "a");
    sampleLog.Commands.clear();
    // A modeless dialog takes the Tab key through IsDialogMessage in the loop that serves it.
    MSG tab{GetDlgItem(dialog, 1000), WM_KEYDOWN, VK_TAB, 0};
    EXPECT_TRUE(IsDialogMessage(dialog, &tab));
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 1003));  // the next tab stop
    // The field that is left reports first, then the one that is entered.
    EXPECT_EQ(sampleLog.Commands,
              (std::vector<WPARAM>{MAKEWPARAM(1000, EN_KILLFOCUS), MAKEWPARAM(1003, EN_SETFOCUS)}));
}

inline namespace TIDRA_FILE_ID {
std::vector<std::string> endedEdits;
LRESULT LabelParentProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_NOTIFY && reinterpret_cast<NMHDR*>(lp)->code == LVN_ENDLABELEDIT) {
        auto* info = reinterpret_cast<NMLVDISPINFO*>(lp);
        // A null text is how a cancelled edit is told from one that ended with an empty text.
        endedEdits.push_back(info->item.pszText ? info->item.pszText : "(cancelled)");
        // The answer decides: nonzero makes the list take over the new text, zero keeps the old
        // one.
        return info->item.pszText != nullptr;  // accept what was typed
    }
    return DefWindowProc(w, m, wp, lp);
}
}  // namespace

TEST(PlatformControls, ListRowTextEditedInPlace) {
    endedEdits.clear();
    WNDCLASS wc;
    wc.lpfnWndProc = LabelParentProc;
    wc.lpszClassName = "LabelParent";
    RegisterClass(&wc);
    HWND parent = CreateWindowEx(0, "LabelParent", "", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 300, 300, nullptr, nullptr,
                                 nullptr, 0);
    HWND list = CreateWindowEx(0, WC_LISTVIEW, "", WS_CHILD | WS_VISIBLE | LVS_REPORT, 0, 0, 200, 200, parent,
                               nullptr, nullptr, 0);
    LVITEM item;
    item.mask = LVIF_TEXT;
    item.pszText = const_cast<char*>("NewKeyWord  :  NewValue");
    SendMessage(list, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item));
    ScriptedUser user;
    EXPECT_THROW(user.FinishListLabelEdit(list, "x"), UnexpectedUi);  // nothing is being edited
    // The list makes an edit field for the row and returns it, already filled with the row's text.
    HWND edit = reinterpret_cast<HWND>(SendMessage(list, LVM_EDITLABEL, 0, 0));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(WindowText(edit), "NewKeyWord  :  NewValue");
    user.FinishListLabelEdit(list, "DT  :  10");
    EXPECT_FALSE(IsWindow(edit));
    EXPECT_EQ(ControlStateOf<ListViewState>(list)->Rows[0].Texts[0], "DT  :  10");
    SendMessage(list, LVM_EDITLABEL, 0, 0);
    user.FinishListLabelEdit(list, std::nullopt);
    EXPECT_EQ(ControlStateOf<ListViewState>(list)->Rows[0].Texts[0], "DT  :  10");
    // Cancelling is reported to the parent too, although the row keeps its text.
    EXPECT_EQ(endedEdits, (std::vector<std::string>{"DT  :  10", "(cancelled)"}));
    EXPECT_EQ(SendMessage(list, LVM_EDITLABEL, 5, 0), 0);  // no such row
}
