/*
 * Runs the modal About dialog and fills three labels from the version block of the file behind
 * ModuleHandle. Each label's initial text is the lookup key, which the value found replaces. The
 * labels share one font, created when the dialog opens and released when it closes.
 */
#include "app/AboutBox.h"

#include "app/MainWindow.h"
#include "app/ProjectDialogs.h"
#include "platform/Resources.h"

#include <string>
#include <vector>

namespace tidra::app {

namespace {

// WM_SETFONT does not pass ownership to a control, so the handle is kept here for deletion.
HFONT AboutFont = nullptr;

void DeleteAboutFont() {
    if (AboutFont) DeleteObject(AboutFont);
    // Cleared so that WM_DESTROY after OK or Cancel does not delete the font twice.
    AboutFont = nullptr;
}

}  // namespace

void AboutCommand(HWND mainWindow) { DialogBoxParam(Instance, "ABOUTDLG", mainWindow, AboutDlgProc, 0); }

INT_PTR AboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG: {
            DeleteAboutFont();
            AboutFont = CreateFont(14, 0, 0, 0, FW_DONTCARE, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                                   CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS, nullptr);
            CenterWindow(dialog, GetParent(dialog));
            char path[256] = {};
            GetModuleFileName(ModuleHandle, path, sizeof path);
            DWORD handle = 0;
            DWORD size = GetFileVersionInfoSize(path, &handle);
            // Without version data the dialog still opens, its labels showing their keys.
            if (size == 0) return TRUE;
            std::vector<char> block(size);
            if (!GetFileVersionInfo(path, handle, size, block.data())) return TRUE;
            for (int id : {1001, 1002, 1003}) {
                char key[256] = {};
                GetDlgItemText(dialog, id, key, sizeof key);
                // A label reading "FileVersion" would query
                // "\StringFileInfo\040904E4\FileVersion".
                std::string query = std::string("\\StringFileInfo\\040904E4\\") + key;
                void* value = nullptr;
                UINT length = 0;
                // The value points into block, which must outlive its use; a key not found leaves
                // its label unchanged.
                if (VerQueryValue(block.data(), query.c_str(), &value, &length) && value) {
                    SetDlgItemText(dialog, id, static_cast<const char*>(value));
                    SendDlgItemMessage(dialog, id, WM_SETFONT, reinterpret_cast<WPARAM>(AboutFont), TRUE);
                }
            }
            return TRUE;
        }
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
                EndDialog(dialog, 1);
                DeleteAboutFont();
                return TRUE;
            }
            return FALSE;
        case WM_DESTROY:
            // A dialog that ends without OK or Cancel (its owner destroyed) lets go of the font too.
            DeleteAboutFont();
            return FALSE;
        default: return FALSE;
    }
}

}  // namespace tidra::app
