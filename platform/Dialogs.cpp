// Dialogs from templates, their modal loops, message boxes and the common
// dialogs (file open and save, folder picker).
#include "platform/FileUnits.h"
#include "platform/Resources.h"
#include "platform/Services.h"
#include "platform/WindowInternal.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iostream>

namespace platform {
namespace detail {
namespace {

// The log behind the Shown functions. Message boxes, file dialogs and folder pickers append their
// request before they ask for an answer, so a cancelled one is on record too.
struct DialogRecords {
    std::vector<MessageBoxRecord> Boxes;
    std::vector<FileDialogRecord> Files;
    std::vector<FolderPickerRequest> Folders;
    // CoInitialize calls not yet matched by a CoUninitialize.
    int Ole = 0;
};
DialogRecords& Records() {
    static DialogRecords records;
    return records;
}

// The dialog's default push button (none when it has none).
HWND DefaultButton(HWND dialog) {
    for (HWND c : ChildWindows(dialog))
        if (IsPushButton(c) && (GetWindowLong(c, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON) return c;
    return nullptr;
}

// The control that takes the keyboard when a dialog starts: the first one
// that takes it, but where that is a push button (a question answered by
// its buttons), the default button, so that the focus shows what Return
// answers, as in a message box. Once the dialog is shown, only a control
// on the screen takes it.
HWND StartFocus(HWND dialog, bool shown) {
    for (HWND c : ChildWindows(dialog))
        if ((GetWindowLong(c, GWL_STYLE) & WS_TABSTOP) && IsWindowEnabled(c) && (!shown || IsWindowVisible(c))) {
            // For buttons in the order Yes, No with No as the default, the first stop is Yes but
            // the focus goes to No. A disabled default button cannot take it, so Yes would keep
            // it.
            HWND answer = IsPushButton(c) ? DefaultButton(dialog) : nullptr;
            return answer && IsWindowEnabled(answer) ? answer : c;
        }
    return nullptr;
}

// Builds the window, then its controls, then sends WM_INITDIALOG, and returns null when any of
// these leaves no dialog. A modal dialog is returned still hidden, because DialogBoxParam shows it
// once the owner is disabled.
HWND CreateDialogFromTemplate(HINSTANCE instance, const DialogTemplate& tpl, HWND owner, DLGPROC proc, LPARAM param,
                              bool modal) {
    DWORD style = tpl.Style;
    bool child = (style & WS_CHILD) != 0;
    if (child && !IsWindow(owner)) return nullptr;
    // Size the client area from dialog units, then add the frame.
    RECT client{0, 0, tpl.Cx, tpl.Cy};
    RECT pos{tpl.X, tpl.Y, 0, 0};
    int fx = 0, fy = 0, caption = 0;
    if (!child) {
        if (style & (WS_BORDER | WS_DLGFRAME | WS_THICKFRAME | DS_MODALFRAME)) {
            fx = GetSystemMetrics(SM_CXDLGFRAME);
            fy = GetSystemMetrics(SM_CYDLGFRAME);
        }
        // WS_CAPTION is made of two bits, one of them WS_BORDER, so the whole mask is compared; a
        // plain border would otherwise be given room for a title bar.
        if ((style & WS_CAPTION) == WS_CAPTION) caption = GetSystemMetrics(SM_CYCAPTION);
    }
    // Dialog units of the template's font (see MapDialogRect).
    auto mapX = [](int v) { return DialogUnitsToPixelsX(v); };
    auto mapY = [](int v) { return DialogUnitsToPixelsY(v); };
    // The template gives the client area, so the frame counts on both sides: 200 pixels of client
    // with a 3 pixel frame make a window 206 wide.
    int width = mapX(client.right) + 2 * fx;
    int height = mapY(client.bottom) + 2 * fy + caption;
    int x = mapX(pos.left), y = mapY(pos.top);
    if (!child) {
        if (style & DS_CENTER) {
            x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
            y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
        } else if (IsWindow(owner)) {
            // Template positions are relative to the owner's client area, while a top-level window
            // is placed in screen coordinates. A child keeps its position as it is, already
            // relative to its parent.
            POINT o = ClientOrigin(owner);
            x += o.x;
            y += o.y;
        }
    }
    // Created hidden, so that the dialog does not appear before its controls exist and
    // WM_INITDIALOG has filled them.
    DWORD createStyle = style & ~WS_VISIBLE;
    HWND dialog = CreateWindowEx(tpl.ExStyle, WC_DIALOG, tpl.Caption.c_str(), createStyle, x, y, width, height, owner,
                                 nullptr, instance, 0);
    if (!dialog) return nullptr;
    auto* d = Find(dialog);
    d->IsDialog = true;
    // The procedure is attached after the window is made, so it sees no message sent during the
    // dialog's own creation.
    d->DialogProc = proc;
    d->Longs[DWL_MSGRESULT] = 0;
    d->Longs[GWL_USERDATA] = 0;
    try {
        if (!tpl.FontName.empty() || tpl.FontSize)
            d->DialogFont = CreateFont(-tpl.FontSize, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, tpl.FontName.c_str());
        d->Font = d->DialogFont;
        for (const auto& item : tpl.Items) {
            HWND control = CreateWindowEx(item.ExStyle, item.ClassName.c_str(), item.Text.c_str(),
                                          item.Style | WS_CHILD, mapX(item.X), mapY(item.Y), mapX(item.Cx),
                                          mapY(item.Cy), dialog,
                                          HandleFromNumber<HMENU>(static_cast<std::uintptr_t>(item.Id)), instance, 0);
            if (!control) {
                // A dialog lacking one of its controls is not handed out; the controls made so far
                // go with the window.
                DestroyWindow(dialog);
                return nullptr;
            }
            if (auto* c = Find(control)) c->ControlId = item.Id;
            // The low style bits mean different things in different window classes, so the control
            // must also prove to be a static one before it is given an image.
            if ((item.Style & 0xF) == SS_BITMAP && ControlStateOf<StaticState>(control)) {
                HBITMAP image = nullptr;
                // The item's text names the bitmap: "104" loads the resource numbered 104, "LOGO"
                // the one of that name.
                bool number = !item.Text.empty() && std::all_of(item.Text.begin(), item.Text.end(), ::isdigit);
                image = LoadBitmap(instance, number ? MAKEINTRESOURCE(std::stoi(item.Text)) : item.Text.c_str());
                SendMessage(control, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(image));
            }
            SendMessage(control, WM_SETFONT, reinterpret_cast<WPARAM>(Find(dialog)->DialogFont), 0);
        }
        // The dialog is still hidden here, so visibility cannot be asked for; DialogBoxParam looks
        // again with it once the dialog is shown.
        HWND first = StartFocus(dialog, false);
        // A nonzero return leaves the focus to this function, zero means that the procedure has
        // placed it. A dialog with no procedure counts as nonzero.
        INT_PTR focus = proc ? proc(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param) : TRUE;
        if (focus && first && IsWindow(first)) SetFocus(first);
    } catch (...) {
        // An exception, from the dialog's procedure for example, must not leave a half-built
        // window behind.
        DestroyWindow(dialog);
        throw;
    }
    // The procedure may have destroyed the dialog during WM_INITDIALOG. One that called EndDialog
    // there is only marked as ended and still gets past this test.
    if (!IsWindow(dialog)) return nullptr;
    if ((style & WS_VISIBLE) && !modal) ShowWindow(dialog, SW_SHOW);
    return dialog;
}

// Buttons a message box of this type offers.
std::vector<int> BoxButtons(UINT type) {
    switch (type & MB_TYPEMASK) {
        case MB_OKCANCEL: return {IDOK, IDCANCEL};
        case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
        case MB_YESNO: return {IDYES, IDNO};
        // The list is never empty, which MessageBox relies on when it takes the first button.
        default: return {IDOK};
    }
}

// Splits a list of null-terminated strings, closed by an extra null, into pairs: "Text\0*.txt\0\0"
// gives one pair, "Text" and "*.txt".
std::vector<std::pair<std::string, std::string>> ParseFilter(LPCSTR filter) {
    std::vector<std::pair<std::string, std::string>> pairs;
    if (!filter) return pairs;
    const char* p = filter;
    while (*p) {
        std::string description = p;
        p += description.size() + 1;
        std::string pattern = p;
        p += pattern.size() + 1;
        pairs.emplace_back(description, pattern);
        // In "Text\0\0" the empty pattern is the closing null itself, and p now stands behind it.
        // Going on would read past the end of the list.
        if (pattern.empty()) break;
    }
    return pairs;
}

// Open and save run the same steps and differ in the Save mark of the record. FALSE stands for a
// cancel, for unusable arguments and for a path that does not fit.
BOOL RunFileDialog(OPENFILENAME* ofn, bool save) {
    if (!ofn || !ofn->lpstrFile || ofn->nMaxFile == 0) return FALSE;
    FileDialogRecord record;
    record.Save = save;
    record.Owner = ofn->hwndOwner;
    record.Title = ofn->lpstrTitle ? ofn->lpstrTitle : "";
    record.Filters = ParseFilter(ofn->lpstrFilter);
    record.FilterIndex = ofn->nFilterIndex;
    // The read is bounded by the buffer's size, so a buffer with no terminator is not overrun.
    record.InitialName = std::string(ofn->lpstrFile, strnlen(ofn->lpstrFile, ofn->nMaxFile));
    record.MaxFile = ofn->nMaxFile;
    record.Flags = ofn->Flags;
    record.DefaultExtension = ofn->lpstrDefExt ? ofn->lpstrDefExt : "";
    record.CurrentDirectory = CurrentDirectory();
    Records().Files.push_back(record);
    std::optional<std::string> answer;
    if (auto* answers = CurrentUiAnswers()) answer = answers->FileDialogAnswer(record);
    if (!answer) return FALSE;
    std::string full = FullPathName(*answer);
    std::filesystem::path path(NativePath(full));
    std::string folder = path.parent_path().string();
    if ((ofn->Flags & OFN_PATHMUSTEXIST) && !DirectoryExists(folder))
        FailUi("The file dialog \"" + record.Title + "\" cannot take \"" + *answer + "\": its folder does not exist");
    if ((ofn->Flags & OFN_FILEMUSTEXIST) && !FileExists(full))
        FailUi("The file dialog \"" + record.Title + "\" cannot take \"" + *answer + "\": the file does not exist");
    // Recorded before the length test, so an answer that the caller's buffer cannot hold still
    // shows in the records.
    Records().Files.back().Answer = full;
    // A path longer than the caller's buffer is refused; nothing changes.
    if (full.size() + 1 > ofn->nMaxFile) return FALSE;
    std::memcpy(ofn->lpstrFile, full.c_str(), full.size() + 1);
    std::string name = path.filename().string();
    if (ofn->lpstrFileTitle && ofn->nMaxFileTitle > name.size()) std::memcpy(ofn->lpstrFileTitle, name.c_str(), name.size() + 1);
    // Both offsets index the full path. For "/data/run.txt" the size is 13 and the name's size 7,
    // so the name starts at 6 and the extension at 13 - 7 + 3 + 1 = 10. Without a dot the
    // extension offset points at the terminator.
    ofn->nFileOffset = static_cast<WORD>(full.size() - name.size());
    auto dot = name.rfind('.');
    ofn->nFileExtension = static_cast<WORD>(dot == std::string::npos ? full.size() : full.size() - name.size() + dot + 1);
    // Choosing a file moves the current directory to its folder, which changes how later relative
    // names resolve, unless the caller's flags forbid it.
    if (!(ofn->Flags & OFN_NOCHANGEDIR)) SetCurrentDirectory(folder.c_str());
    return TRUE;
}

}  // namespace

// Also sets the count of CoInitialize calls back to zero. References given out by the Shown
// functions stay valid and see empty lists.
void ResetDialogRecords() { Records() = DialogRecords{}; }

// The dialog's procedure gets each message first, and a nonzero return ends the matter; otherwise
// DefDlgProc handles it.
LRESULT DialogWindowProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* d = Find(dialog);
    if (!d) return 0;
    DLGPROC proc = d->DialogProc;
    if (proc) {
        // Cleared first, so that a handler that sets no result answers 0 and not the result of an
        // earlier notification.
        if (message == WM_NOTIFY) d->Longs[DWL_MSGRESULT] = 0;
        INT_PTR handled = proc(dialog, message, wParam, lParam);
        // For WM_NOTIFY the return only says that the message was handled, and the result is in
        // DWL_MSGRESULT. It is looked up by handle, since the handler may have destroyed the
        // dialog and d with it.
        if (handled) return message == WM_NOTIFY ? GetWindowLong(dialog, DWL_MSGRESULT) : handled;
    }
    return DefDlgProc(dialog, message, wParam, lParam);
}

}  // namespace detail

using namespace detail;

LRESULT DefDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE: return 0;
        case WM_CLOSE:
            // Closing is turned into the Cancel command, so the dialog's procedure decides what
            // happens; nothing is destroyed here.
            SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                        reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
            return 0;
        case DM_GETDEFID:
            // The id goes in the low word. The mark in the high word lets IsDialogMessage tell a
            // real default button from the 0 returned when there is none.
            if (HWND c = DefaultButton(dialog)) return MAKELPARAM(static_cast<unsigned>(GetDlgCtrlID(c)), 0x534B);
            return 0;
        default: return DefWindowProc(dialog, message, wParam, lParam);
    }
}

HWND CreateDialogParam(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM param) {
    const DialogTemplate* tpl = FindDialogTemplate(instance, templateName);
    if (!tpl) return nullptr;
    return CreateDialogFromTemplate(instance, *tpl, owner, proc, param, false);
}

// Runs its own message loop until EndDialog marks the dialog, the dialog is destroyed or WM_QUIT
// arrives. Returns -1 when no dialog could be made, and 0 when the loop ends without EndDialog.
INT_PTR DialogBoxParam(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM param) {
    const DialogTemplate* tpl = FindDialogTemplate(instance, templateName);
    if (!tpl) return -1;
    // The owner may be a control; its top-level window is the one to disable.
    HWND top = owner ? TopLevelOf(owner) : nullptr;
    // The template is copied: a dialog's handler may look templates up again.
    DialogTemplate copy = *tpl;
    copy.Style &= ~WS_CHILD;
    HWND dialog = CreateDialogFromTemplate(instance, copy, top, proc, param, true);
    if (!dialog) return -1;
    // An owner that was disabled already, say by an outer modal dialog, must stay so when this one
    // ends.
    bool reenable = top && IsWindowEnabled(top);
    if (reenable) EnableWindow(top, FALSE);
    ModalStack().push_back(dialog);
    INT_PTR result = 0;
    struct Cleanup {
        HWND Dialog, Owner;
        bool Reenable;
        // Runs on every way out, exceptions included. The owner is enabled before the dialog is
        // destroyed, because a disabled window cannot take over the activation.
        ~Cleanup() {
            std::erase(ModalStack(), Dialog);
            if (Reenable && IsWindow(Owner)) EnableWindow(Owner, TRUE);
            if (IsWindow(Dialog)) DestroyWindow(Dialog);
        }
    } cleanup{dialog, top, reenable};
    // A dialog that called EndDialog during WM_INITDIALOG is never shown; the loop below returns
    // its result at once.
    if (auto* d = Find(dialog); d && !d->Ended) {
        ShowWindow(dialog, SW_SHOW);
        // The dialog becomes active: when its procedure kept the focus
        // nowhere inside it, the first control that takes the keyboard gets it.
        HWND focus = GetFocus();
        if (IsWindow(dialog) && focus != dialog && !IsDescendant(dialog, focus))
            if (HWND start = StartFocus(dialog, true)) SetFocus(start);
    }
    for (;;) {
        // Looked up again on each round, since the message just dispatched may have destroyed the
        // dialog.
        auto* d = Find(dialog);
        if (!d) break;
        if (d->Ended) {
            result = d->Result;
            break;
        }
        MSG msg;
        if (!GetMessage(&msg, nullptr, 0, 0)) {
            // The quit message is posted again, so that the loop outside this one ends as well.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        // Messages for other windows are dispatched here, so the rest of the program goes on
        // painting while the dialog is open.
        if (!IsDialogMessage(dialog, &msg)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
    return result;
}

// Only marks the dialog. DialogBoxParam sees the mark after the current message has been handled,
// so the calling handler can still use the window and its controls.
BOOL EndDialog(HWND dialog, INT_PTR result) {
    auto* d = Find(dialog);
    if (!d || !d->IsDialog) return FALSE;
    d->Ended = true;
    d->Result = result;
    bool modal = std::find(ModalStack().begin(), ModalStack().end(), dialog) != ModalStack().end();
    // A modeless dialog is neither hidden nor destroyed here; that stays with the code that
    // created it.
    if (modal) ShowWindow(dialog, SW_HIDE);
    return TRUE;
}

// TRUE means that the message has been dealt with, dispatched or turned into a command, and the
// caller must not dispatch it again.
BOOL IsDialogMessage(HWND dialog, MSG* msg) {
    if (!msg || !IsWindow(dialog)) return FALSE;
    if (msg->hwnd != dialog && !IsDescendant(dialog, msg->hwnd)) return FALSE;
    if (msg->message == WM_KEYDOWN) {
        switch (static_cast<int>(msg->wParam)) {
            case VK_ESCAPE:
                SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                            reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
                return TRUE;
            case VK_RETURN: {
                // A push button with the focus is the one Return presses;
                // elsewhere in the dialog, its default button.
                HWND focus = GetFocus();
                int id = IDOK;
                HWND button = nullptr;
                if (focus && IsDescendant(dialog, focus) && IsPushButton(focus)) {
                    id = GetDlgCtrlID(focus);
                    button = focus;
                } else {
                    LRESULT def = SendMessage(dialog, DM_GETDEFID, 0, 0);
                    // Without the mark the id stays IDOK, so Return sends IDOK in a dialog that
                    // has no default button.
                    if (HIWORD(static_cast<std::uintptr_t>(def)) == 0x534B) id = LOWORD(static_cast<std::uintptr_t>(def));
                    button = GetDlgItem(dialog, id);
                }
                // Return on a disabled button is swallowed. Where the dialog has no such control
                // at all, the command is still sent, with a null handle.
                if (button && !IsWindowEnabled(button)) return TRUE;
                SendMessage(dialog, WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(id), BN_CLICKED),
                            reinterpret_cast<LPARAM>(button));
                return TRUE;
            }
            case VK_TAB: {
                std::vector<HWND> stops;
                for (HWND c : ChildWindows(dialog))
                    if ((GetWindowLong(c, GWL_STYLE) & WS_TABSTOP) && IsWindowEnabled(c) && IsWindowVisible(c))
                        stops.push_back(c);
                if (!stops.empty()) {
                    auto at = std::find(stops.begin(), stops.end(), GetFocus());
                    bool back = GetKeyState(VK_SHIFT) < 0;
                    std::size_t i = at == stops.end() ? 0 : static_cast<std::size_t>(at - stops.begin());
                    // Wraps at both ends. With three stops, Shift+Tab from 0 gives (0 + 2) % 3 =
                    // 2, and Tab from 2 gives 3 % 3 = 0. When the focus is on none of them, it
                    // goes to the first.
                    i = at == stops.end() ? 0 : (back ? (i + stops.size() - 1) : (i + 1)) % stops.size();
                    SetFocus(stops[i]);
                }
                return TRUE;
            }
            default: break;
        }
    }
    TranslateMessage(msg);
    DispatchMessage(msg);
    return TRUE;
}

BOOL SetDlgItemText(HWND dialog, int id, LPCSTR text) { return SetWindowText(GetDlgItem(dialog, id), text); }

UINT GetDlgItemText(HWND dialog, int id, LPSTR buffer, int size) {
    HWND c = GetDlgItem(dialog, id);
    if (!c) {
        // A missing control gives an empty string, so the caller does not read an unset buffer.
        if (buffer && size > 0) buffer[0] = '\0';
        return 0;
    }
    return static_cast<UINT>(GetWindowText(c, buffer, size));
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
    // The same bits read in two ways: 4294967295 is written as "-1" when signed.
    std::string text = isSigned ? std::to_string(static_cast<int>(value)) : std::to_string(value);
    return SetDlgItemText(dialog, id, text.c_str());
}

// Takes spaces, a minus sign if signed, digits and spaces again; other text gives 0. Only
// translated tells such a failure from a real 0.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
    if (translated) *translated = FALSE;
    HWND c = GetDlgItem(dialog, id);
    if (!c) return 0;
    std::string text = WindowText(c);
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (isSigned && i < text.size() && text[i] == '-') {
        negative = true;
        ++i;
    }
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return 0;
    unsigned long long v = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        v = v * 10 + static_cast<unsigned>(text[i] - '0');
        // Tested after every digit, so v cannot overflow however long the text is. The signed
        // limit is one above the largest int to let -2147483648 through; the same number without
        // the minus is refused below.
        if (v > (isSigned ? 2147483648ULL : 4294967295ULL)) return 0;
        ++i;
    }
    while (i < text.size() && text[i] == ' ') ++i;
    if (i != text.size()) return 0;
    if (isSigned && !negative && v > 2147483647ULL) return 0;
    if (translated) *translated = TRUE;
    // Negated in 64 bits, where 2147483648 fits. "-5" comes back as 4294967291, which the caller
    // casts to int.
    return negative ? static_cast<UINT>(-static_cast<long long>(v)) : static_cast<UINT>(v);
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
    HWND c = GetDlgItem(dialog, id);
    if (!c) return FALSE;
    SendMessage(c, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
    HWND c = GetDlgItem(dialog, id);
    return c ? static_cast<UINT>(SendMessage(c, BM_GETCHECK, 0, 0)) : 0;
}

// Both ends of the range are included and missing ids are skipped. A check outside the range
// clears the whole group.
BOOL CheckRadioButton(HWND dialog, int first, int last, int check) {
    for (int id = first; id <= last; ++id)
        if (HWND c = GetDlgItem(dialog, id)) SendMessage(c, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
    return TRUE;
}

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
    return SendMessage(GetDlgItem(dialog, id), message, wParam, lParam);
}

// A copy, oldest dialog first, so a caller can walk it while dialogs close.
std::vector<HWND> ModalDialogs() { return ModalStack(); }

bool IsDialog(HWND window) {
    auto* w = Find(window);
    return w && w->IsDialog;
}

// ---------------------------------------------------------------------------
int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    MessageBoxRecord record;
    record.Owner = owner;
    record.Text = text ? text : "";
    record.Caption = caption ? caption : "Error";
    record.Type = type;
    Records().Boxes.push_back(record);
    // An index and not a reference: finding the answer may show another box, and the growing list
    // would move its elements.
    std::size_t slot = Records().Boxes.size() - 1;
    HWND top = owner ? TopLevelOf(owner) : nullptr;
    bool reenable = top && IsWindowEnabled(top);
    if (reenable) EnableWindow(top, FALSE);
    struct Cleanup {
        HWND Owner;
        bool Reenable;
        ~Cleanup() {
            if (Reenable && IsWindow(Owner)) EnableWindow(Owner, TRUE);
        }
    } cleanup{top, reenable};
    auto buttons = BoxButtons(type);
    // With nobody to answer, the first button counts, such as Yes for MB_YESNO, and the text goes
    // to the error stream.
    int answer = buttons.front();
    if (auto* answers = CurrentUiAnswers()) {
        answer = answers->MessageBoxAnswer(record);
        // An answer must be one of the buttons this type offers, as a user could press no other.
        if (std::find(buttons.begin(), buttons.end(), answer) == buttons.end())
            FailUi("The message box \"" + record.Caption + ": " + record.Text + "\" has no button " +
                   std::to_string(answer));
    } else {
        std::cerr << record.Caption << ": " << record.Text << '\n';
    }
    Records().Boxes[slot].Answer = answer;
    return answer;
}

// The live list: a later box may move its elements, so do not keep references to them.
const std::vector<MessageBoxRecord>& MessageBoxesShown() { return Records().Boxes; }

BOOL GetOpenFileName(OPENFILENAME* ofn) { return RunFileDialog(ofn, false); }
BOOL GetSaveFileName(OPENFILENAME* ofn) { return RunFileDialog(ofn, true); }
const std::vector<FileDialogRecord>& FileDialogsShown() { return Records().Files; }

// An empty result means cancelled, which is also what comes back when there is no source of
// answers.
std::optional<std::string> PickFolder(const FolderPickerRequest& request) {
    Records().Folders.push_back(request);
    if (auto* answers = CurrentUiAnswers()) {
        auto answer = answers->FolderAnswer(request);
        if (answer) return FullPathName(*answer);
    }
    return std::nullopt;
}

const std::vector<FolderPickerRequest>& FolderPickersShown() { return Records().Folders; }

long CoInitialize(void*) {
    Records().Ole++;
    return 0;
}
void CoUninitialize() {
    // A surplus call is ignored, so the count never goes below zero.
    if (Records().Ole > 0) Records().Ole--;
}
int OleInitialisations() { return Records().Ole; }

}  // namespace platform
