// Resource modules: the menus, accelerator tables, string table, dialog
// templates, bitmaps, icons and version block of a program or library, read
// from our own text format when the module is registered.
//
// The text format, one item after another (// starts a comment to the line end):
//   menu NAME { item "&New..." 40021 [grayed] | separator | popup "&File" { ... } }
//   accelerators NAME { char "/" 30015 [alt] [control] [shift] | virtkey F1 30012 [alt] ... }
//   strings { 40021 "New Project" ... }
//   dialog NAME x y cx cy [style FLAGS] [exstyle FLAGS] [caption "text"] [font size "face"] {
//       KIND "text" id x y cx cy [FLAGS]         (KIND: defpushbutton, pushbutton, checkbox,
//       control CLASS "text" id x y cx cy [FLAGS]  radiobutton, groupbox, ltext, ctext, rtext,
//   }                                              edittext, picture (text = bitmap name))
//   bitmap NAME width height { "hex row" ... }    one hex digit (a 16-colour index) per pixel
//   icon NAME
//   version { "040904E4" "CompanyName" "value" ... }
// NAME is a number, a word or a quoted text. FLAGS are style names joined by
// "|"; a name written with a leading "~" is removed from the kind's default
// style. Quoted texts take the escapes \n \t \\ \" and \xNN (a byte).
#pragma once

#include "platform/WindowTypes.h"

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct DialogItemTemplate {
    std::string ClassName;
    std::string Text;
    int Id = 0;
    int X = 0, Y = 0, Cx = 0, Cy = 0;
    DWORD Style = 0;
    DWORD ExStyle = 0;
};

struct DialogTemplate {
    std::string Name;
    DWORD Style = 0;
    DWORD ExStyle = 0;
    int X = 0, Y = 0, Cx = 0, Cy = 0;
    std::string Caption;
    std::string FontName;
    int FontSize = 0;
    std::vector<DialogItemTemplate> Items;
    // The binary header as the template's first 18 bytes: style and extended
    // style (32 bits each), item count, x, y, cx, cy (16 bits each), little-endian.
    std::vector<unsigned char> Bytes;
};

struct MenuTemplateItem {
    std::string Text;
    UINT Id = 0;
    UINT Flags = 0;  // MF_GRAYED, MF_SEPARATOR, MF_POPUP, ...
    std::vector<MenuTemplateItem> Items;  // of a pop-up
};

struct BitmapTemplate {
    int Width = 0;
    int Height = 0;
    std::vector<unsigned char> Pixels;
};

struct VersionString {
    std::string Translation;  // "040904E4"
    std::string Key;
    std::string Value;
};

struct ResourceModule {
    std::string FileName;  // the module's file path as GetModuleFileName reports it
    std::map<std::string, std::vector<MenuTemplateItem>> Menus;  // by upper-case name
    std::map<std::string, std::vector<ACCEL>> Accelerators;
    std::map<int, std::string> Strings;
    std::map<std::string, DialogTemplate> Dialogs;
    std::map<std::string, BitmapTemplate> Bitmaps;
    std::map<std::string, bool> Icons;
    std::optional<std::vector<VersionString>> Version;  // none: no version block
};

// Thrown when a resource text cannot be read; names the line.
class ResourceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads a resource text.
ResourceModule ParseResources(std::string_view text);
// Registers a module under its file name and returns its handle. The first
// module registered is the program's own (GetModuleHandle(nullptr)).
HINSTANCE RegisterResourceModule(ResourceModule module);
// The registered module of a handle, for tests that change it.
ResourceModule* ModuleOf(HINSTANCE instance);
// The key a name is stored under: "#137" for a number, the upper-case text otherwise.
std::string ResourceKey(LPCSTR name);

HMODULE GetModuleHandle(LPCSTR fileName);  // nullptr: the program's module; else by file name (base name, any case)
DWORD GetModuleFileName(HMODULE module, LPSTR buffer, DWORD size);
std::string ModuleFileName(HMODULE module);

HMENU LoadMenu(HINSTANCE instance, LPCSTR name);
HACCEL LoadAccelerators(HINSTANCE instance, LPCSTR name);
int LoadString(HINSTANCE instance, UINT id, LPSTR buffer, int size);
std::optional<std::string> StringResource(HINSTANCE instance, UINT id);
HBITMAP LoadBitmap(HINSTANCE instance, LPCSTR name);
HICON LoadIcon(HINSTANCE instance, LPCSTR name);
HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name);
inline LPCSTR IDC_ARROW = MAKEINTRESOURCE(32512);
inline LPCSTR IDI_APPLICATION = MAKEINTRESOURCE(32512);

// Raw resources: only dialog templates are kept in binary form.
inline LPCSTR RT_DIALOG = MAKEINTRESOURCE(5);
HRSRC FindResource(HINSTANCE instance, LPCSTR name, LPCSTR type);
HGLOBAL LoadResource(HINSTANCE instance, HRSRC resource);
void* LockResource(HGLOBAL data);
DWORD SizeofResource(HINSTANCE instance, HRSRC resource);
const DialogTemplate* FindDialogTemplate(HINSTANCE instance, LPCSTR name);

// The version block of a module file, in our own layout.
DWORD GetFileVersionInfoSize(LPCSTR fileName, DWORD* handle);
BOOL GetFileVersionInfo(LPCSTR fileName, DWORD handle, DWORD size, void* data);
// Looks a value up by "\StringFileInfo\<translation>\<key>"; the value is a
// NUL-ended text inside the block.
BOOL VerQueryValue(const void* block, LPCSTR subBlock, void** buffer, UINT* length);

// The style flag of a name used in resource texts (0 and false when unknown).
bool StyleFlag(std::string_view name, DWORD& value);

// Forgets every registered module (tests).
void ResetResourceModules();

}  // namespace platform
