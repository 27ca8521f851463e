// The browser's entry, its shared state, its resource module and its reading
// of HDF files.
#include "browser/Scanlet.h"

#include <filesystem>

#include "browser/Browser.h"

#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "platform/FileUnits.h"
#include "platform/Resources.h"
#include "platform/Window.h"

#include <cstring>
#include <filesystem>
#include <string>

namespace scanlet {
namespace {

// A text crossing the entry: its characters, none for a missing address or a
// length below one.
std::string EntryText(const char* text, int length) {
    return (text && length > 0) ? std::string(text, static_cast<std::size_t>(length)) : std::string();
}

}  // namespace

// Built at the first call and alive until the program ends. OpenBrowser and the entries below
// write to this same object, so a later call replaces the file name and window handles that an
// earlier one left.
BrowserState& State() {
    static BrowserState state;
    return state;
}

// Looks for a registered module first, so a second call returns the same handle and parses nothing
// again. RunScanlet looks up the same name and gives up without it, so this must run before the
// first browser opens.
platform::HINSTANCE LoadScanletResources() {
    if (platform::HINSTANCE loaded = platform::GetModuleHandle(LibraryFileName)) return loaded;
    platform::ResourceModule module = platform::ParseResources(ScanletResourceText());
    module.FileName = LibraryFileName;
    return platform::RegisterResourceModule(std::move(module));
}

// A stop that leaves this constructor keeps the destructor from running, so only a fully built
// reader closes its file.
ReadHDFFile::ReadHDFFile(std::string_view Path, int* STAT) {
    int read = 0;
    ModuleHDFOutput::GetHDFFileAccess(&read);
    const std::string name = tidra::Trim(Path);
    // A result its run has not written (or no longer there) is said as such.
    std::error_code absent;
    // A blank path skips this test. A path whose existence cannot be determined, say for want of
    // access to its directory, sets absent and goes on to the opening, which then gives its own
    // report.
    if (!name.empty() && !std::filesystem::exists(platform::NativePath(name), absent) && !absent)
        tidra::Stop("Error opening HDF File " + name + ": the file does not exist");
    try {
        ModuleHDFOutput::HDFOpenFile(object_, object_, platform::NativePath(name), read, STAT);
    } catch (const tidra::StopError& stop) {
        // The opening names the file as this system sees it; the user gave
        // it as written.
        if (stop.Text().empty() || stop.Text().starts_with("Error opening HDF File "))
            tidra::Stop("Error opening HDF File " + name);
        throw;
    }
    if (object_) object_->FileName = tidra::CutPad(name, ModuleHDFOutput::FileNameLength);
}

// A stop must not leave a destructor, as that would end the program; it is swallowed here, and
// stat is not looked at.
ReadHDFFile::~ReadHDFFile() {
    if (!object_) return;
    try {
        int stat = 0;
        ModuleHDFOutput::HDFCloseFile(object_, &stat);
    } catch (const tidra::StopError&) {
        // The object is freed by the closing in every case.
    }
}

void ShowBrowserStop(platform::HWND Owner, const std::string& Text) {
    // The owner may have been closed by the time the stop is shown; the box then appears without
    // one.
    platform::MessageBox(platform::IsWindow(Owner) ? Owner : nullptr, Text.c_str(), "Error",
                         platform::MB_OK | platform::MB_ICONERROR);
}

namespace {

// Gives null when the path is refused, the dialog cannot be created or its initialisation failed.
// Stops pass through to RunScanlet.
platform::HWND OpenBrowser(platform::HWND parent, const std::string& path, const std::string& caption1,
                           const std::string& caption2) {
    BrowserState& s = State();
    // A path that a 128-character field would cut names another file: refused.
    const std::string trimmed = tidra::TrimRight(path);
    // Padding does not count: with a PathLength of 128, 128 characters followed by blanks pass and
    // 129 are refused.
    if (trimmed.size() > static_cast<std::size_t>(PathLength)) {
        const std::string text = "File path too long: " + trimmed;
        platform::MessageBox(parent, text.c_str(), "Error", platform::MB_OK | platform::MB_ICONERROR);
        return nullptr;
    }
    ModuleHDFOutput::SetItemText(s.FileName, path);

    // The dialog receives the address of the shared field, not a copy, so the name must be stored
    // before this call; the next opening writes over it.
    s.DialogWindow = platform::CreateDialogParam(s.ModuleHandle, "HDFTREE", parent, HDFTreeDlgProc,
                                                 reinterpret_cast<platform::LPARAM>(s.FileName));
    platform::HWND window = s.DialogWindow;
    if (!window) return nullptr;
    // A window can exist although its initialisation failed. It is destroyed here, and the shared
    // handle is cleared so that it does not name a dead window.
    if (BrowserInitialisationFailed(window)) {
        platform::DestroyWindow(window);
        s.DialogWindow = nullptr;
        return nullptr;
    }
    PlaceBrowser(window);
    platform::ShowWindow(window, platform::SW_SHOWNORMAL);
    // Both parts lose their padding: "Run 1   " and "Water   " give "Run 1 - Water".
    const std::string caption = tidra::TrimRight(caption1) + " - " + tidra::TrimRight(caption2);
    platform::SetWindowText(window, caption.c_str());
    return window;
}

}  // namespace

// Turns a StopError into an error box and a null result, so that it does not cross the C entry.
// The plot window is recorded before anything can fail, so it changes even when no browser opens.
platform::HWND RunScanlet(platform::HWND* ParentWindow, platform::HWND* PlotWindow, const char* FileName,
                          int FileNameLength, const char* Caption1, int Caption1Length, const char* Caption2,
                          int Caption2Length) {
    BrowserState& s = State();
    const platform::HWND parent = ParentWindow ? *ParentWindow : nullptr;
    s.ModuleHandle = platform::GetModuleHandle(LibraryFileName);
    s.PlotWindow = PlotWindow ? *PlotWindow : nullptr;
    if (!s.ModuleHandle) {
        // The number of the box's answer goes back in the handle's place; it names no window.
        const int answer = platform::MessageBox(parent, "Can't locate Scanlet.dll", "Error", platform::MB_OK);
        return platform::HandleFromNumber<platform::HWND>(static_cast<std::uintptr_t>(answer));
    }
    try {
        return OpenBrowser(parent, EntryText(FileName, FileNameLength), EntryText(Caption1, Caption1Length),
                           EntryText(Caption2, Caption2Length));
    } catch (const tidra::StopError& stop) {
        ShowBrowserStop(parent, StopMessage(stop));
        return nullptr;
    }
}

// A fatal stop that carries a report shows that report; every other stop, and a fatal one with an
// empty report, shows its text.
std::string StopMessage(const tidra::StopError& stop) {
    return stop.Kind() == tidra::StopKind::Fatal && !stop.Reported().empty() ? stop.Reported() : stop.Text();
}

}  // namespace scanlet

extern "C" platform::HWND Scanlet(platform::HWND* ParentWindow, platform::HWND* PlotWindow,
                        const char* FileName, int FileNameLength,
                        const char* Caption1, int Caption1Length,
                        const char* Caption2, int Caption2Length) {
    return scanlet::RunScanlet(ParentWindow, PlotWindow, FileName, FileNameLength, Caption1, Caption1Length, Caption2,
                               Caption2Length);
}

extern "C" int ScanletCloseFile(const char* FileName, int FileNameLength) {
    if (!FileName || FileNameLength < 1) return 0;
    // The view refers to the caller's characters without copying them, and trailing blanks are
    // still in it.
    return scanlet::CloseBrowsersOf(std::string_view(FileName, static_cast<std::size_t>(FileNameLength)));
}

extern "C" platform::HWND ScanletShowFile(platform::HWND* PlotWindow, const char* FileName, int FileNameLength) {
    // Set before the name is checked, so a call without a file name still redirects the plots; a
    // null address clears the window.
    scanlet::State().PlotWindow = PlotWindow ? *PlotWindow : nullptr;
    if (!FileName || FileNameLength < 1) return nullptr;
    return scanlet::ShowBrowsersOf(std::string_view(FileName, static_cast<std::size_t>(FileNameLength)));
}

extern "C" int ScanletShowBrowsers(platform::HWND* PlotWindow) {
    scanlet::State().PlotWindow = PlotWindow ? *PlotWindow : nullptr;
    return scanlet::ShowBrowsers();
}
