// The result browser behind the entry Scanlet: its one library-level state,
// the tree window over an HDF4 result file (read again when the file was
// written since, with a note on what the tree cannot show: that it was read
// again, that its run still writes it or left it unfinished), the plot
// requests to the graphics window, the item properties dialog and the ASCII
// export of one data set.
//
// A stop raised inside the browser never leaves it: what was open is released
// and a message box captioned "Error" shows the stop text.
#pragma once

#include "foundation/Runtime.h"
#include "hdf/HDFOutput.h"
#include "platform/WindowTypes.h"
#include "platform/Zudarid.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace scanlet {

using ModuleHDFOutput::HDFItemRecord;

// The library's file name; its resources are registered under it.
inline constexpr const char* LibraryFileName = "Scanlet.dll";
inline constexpr int PathLength = 128;

// Registers the browser's resource module (dialogs, menu, pictures) under
// "Scanlet.dll" unless a module of that name is registered already, and
// returns its handle. The program calls it once at start-up, after its own
// resources, as the loader would map the library.
platform::HINSTANCE LoadScanletResources();
// The browser's resource text.
const char* ScanletResourceText();

// The one state that every browser window and dialog shares. All zero at
// load; never reset.
struct BrowserState {
    platform::HINSTANCE ModuleHandle = nullptr;
    platform::HWND PlotWindow = nullptr;
    char FileName[PathLength] = {};  // blank-padded, no NUL
    platform::HWND DialogWindow = nullptr;
    platform::HWND TreeWindow = nullptr;
    HDFItemRecord CurrentItem{};
};
BrowserState& State();

// ---------------------------------------------------------------------------
// The tree window (dialog HDFTREE): its creation parameter is the address of
// a 128-character path. Below the tree, a note says what the tree does not:
// that the file was read again, or that its run had not finished it.
inline constexpr int TreeControl = 1006;
inline constexpr int NoteControl = 1007;

// Plot commands of the context menu and the messages they send.
inline constexpr platform::UINT WM_HDF_ADD_COLOR = platform::WM_USER + 1;
inline constexpr platform::UINT WM_HDF_ADD_ISOLINE = platform::WM_USER + 2;
inline constexpr platform::UINT WM_HDF_ADD_VECTOR_X = platform::WM_USER + 3;
inline constexpr platform::UINT WM_HDF_ADD_VECTOR_Y = platform::WM_USER + 4;
inline constexpr platform::UINT WM_HDF_ADD_PARTIC_X = platform::WM_USER + 5;
inline constexpr platform::UINT WM_HDF_ADD_PARTIC_Y = platform::WM_USER + 6;
inline constexpr platform::UINT WM_HDF_ADD_PARTIC_COLOR = platform::WM_USER + 7;
inline constexpr platform::UINT WM_HDF_ADD_LEGEND = platform::WM_USER + 9;
inline constexpr platform::UINT WM_HDF_ADD_COLOR_DIFF = platform::WM_USER + 10;
inline constexpr platform::UINT WM_HDF_ADD_VERTICAL_COORD = platform::WM_USER + 11;
inline constexpr platform::UINT WM_HDF_ADD_PARTIC_Z = platform::WM_USER + 12;

inline constexpr int CommandProperties = 40009;
inline constexpr int CommandExport = 40010;
// Reads the window's file again (the context menu's last item).
inline constexpr int CommandReadAgain = 40012;
// The message of a plot command; 0 for any other command.
platform::UINT PlotMessageOf(int command);

platform::INT_PTR HDFTreeDlgProc(platform::HWND dialog, platform::UINT message, platform::WPARAM wParam,
                                 platform::LPARAM lParam);
// True once for a window whose initialisation failed (its stop was shown).
bool BrowserInitialisationFailed(platform::HWND dialog);
// The file a browser window shows, as a full path of this system (resolved
// when the window opened); empty for any other window.
std::string BrowserFileOf(platform::HWND dialog);
// The path as a browser window keeps it: resolved against the current
// directory, "\" read as "/", trailing blanks dropped.
std::string BrowserFullPath(std::string_view Path);
// Closes every open browser window over the file, as its close box does;
// returns how many closed.
int CloseBrowsersOf(std::string_view Path);
// Brings every open browser window over the file (a path as BrowserFullPath
// takes it) to the front, in the order they opened, each read again first
// when its file was written since it was read or its run had not finished it
// (ReadBrowserAgain); returns the one opened last, null when none is open.
platform::HWND ShowBrowsersOf(std::string_view Path);
// Brings every open browser window to the front, in the order they opened,
// each read again first as above; returns how many.
int ShowBrowsers();
// Reads the file of the browser window again and fills its tree anew when
// the file was written since it was read (its size, time or identity
// changed), or, with Unfinished, when its run had not finished it then; the
// window's note says so. True when it read it.
bool ReadBrowserAgain(platform::HWND dialog, bool Unfinished);
// The note of a browser window (empty: none shown).
std::string BrowserNoteOf(platform::HWND dialog);
// Puts a new browser window in its place: the windows cascade from the top
// left of the owner's client area, below the owner's toolbar, each place one
// title bar (with its frame) further down and right than the one before, as
// long as the whole window stays on the screen. A window takes the first
// place that no other open browser window holds; when all are held, the place
// after the one of the window opened last.
void PlaceBrowser(platform::HWND window);
// One plot request per data-set member of the V group in CurrentItem, in
// member order. A stop is released and passed on to the caller.
void SendVGroupDataSets(platform::UINT Message);

// ---------------------------------------------------------------------------
// The properties dialog (HDF_PROP); its parameter is the record's address.
platform::INT_PTR HDFPropDlgProc(platform::HWND dialog, platform::UINT message, platform::WPARAM wParam,
                                 platform::LPARAM lParam);

// ---------------------------------------------------------------------------
// The export (EXPORT_HDF); the dialog's parameter is the record's address,
// copied when the dialog opens: the export works from that copy.
platform::INT_PTR ExportHDFDlgProc(platform::HWND dialog, platform::UINT message, platform::WPARAM wParam,
                                   platform::LPARAM lParam);
// The Save-As dialog. FileType 1 ASCII, 2 Excel. ExportFileName receives the
// chosen path blank-padded to 128 (longer when a longer path was chosen, which
// the caller refuses); Result is non-zero when the user confirmed a file. The
// current directory is the same afterwards.
void GetExportFileName(platform::HWND Owner, std::string& ExportFileName, int FileType, int& Result);
// The characters of a 128-character buffer before its first NUL, blank-padded
// to 128; a buffer without a NUL gives 128 blanks.
std::string CStringToBlankPadded128(const char* Text);
// Writes the data set Item of the HDF file HDFFileName to the text file
// ExportFileName (both 128-character texts). Status 0 after a complete export;
// a file that cannot be created, written or closed gives 1 (nothing of it is
// left open), a failed opening of the HDF file its status; Reason (when given)
// then receives why, in the system's words where the system said. A stop of
// the HDF reader is passed on after the files are released.
void ExportHDFDataSet(std::string_view HDFFileName, std::string_view ExportFileName, bool Slice, int Layer,
                      int& Status, const HDFItemRecord& Item, std::string* Reason = nullptr);

// The values of a 2-D data set, or of the top layer of a 3-D one, read from
// the item's file: Rows (I) by Columns (J), I fastest. A data set of another
// rank or a file that cannot be read stops.
std::vector<float> ReadHorizontalField(const HDFItemRecord& Item, int& Rows, int& Columns, int& Layer, int& Layers);
// The graphics window's reader of the fields it draws (the bytes of a plot
// request's item record): the field as above, or why it cannot be read. Why
// is kept too, for the browser to say once its request returns.
std::optional<std::string> ReadGraphicsField(const std::string& item, platform::ZudaridField& field);
// Why the graphics window could not read the field of the last request since
// the previous call; none when it could (or read none). Clears it.
std::optional<std::string> TakeGraphicsFailure();

// The entry's work: the library's module, the plot window, the path (refused
// when longer than 128 characters without its trailing blanks), the browser
// window and its caption. Returns the window, null when none was made.
platform::HWND RunScanlet(platform::HWND* ParentWindow, platform::HWND* PlotWindow, const char* FileName,
                          int FileNameLength, const char* Caption1, int Caption1Length, const char* Caption2,
                          int Caption2Length);

// An HDF file opened for reading through an HDF output object of its own,
// closed again when the scope ends, also while a stop unwinds. A file that
// cannot be opened stops with "Error opening HDF File " and the path as the
// user gave it; the object's records keep that path too.
class ReadHDFFile {
public:
    explicit ReadHDFFile(std::string_view Path, int* STAT = nullptr);
    ~ReadHDFFile();
    ReadHDFFile(const ReadHDFFile&) = delete;
    ReadHDFFile& operator=(const ReadHDFFile&) = delete;
    ModuleHDFOutput::HDFOutputObject*& Object() { return object_; }

private:
    ModuleHDFOutput::HDFOutputObject* object_ = nullptr;
};

// What a file is on the disk, to tell whether it was written since: its size,
// time of change and identity. Exists false when it is not there.
struct FileStamp {
    bool Exists = false;
    std::int64_t Size = 0, Modified = 0;  // bytes; nanoseconds since 1970
    std::uint64_t Device = 0, Inode = 0;
    bool operator==(const FileStamp&) const = default;
};
FileStamp StampOf(std::string_view Path);
// The model that writes a result file (its full path) now: the file lies in
// the "res" folder of a simulation (or a folder in it), a model holds the run
// lock of the simulation's "exe" and its file list there names the file (or
// cannot be read). Folder is that "exe" in the form of Given, the path as the
// user gave it; Pid the model's process (0 when its lock does not say). A look
// that takes no lock. None when no run writes it.
struct RunWriting {
    long Pid = 0;
    std::string Folder;
};
std::optional<RunWriting> RunWritingFile(std::string_view FullPath, std::string_view Given);
// The instants of the HDF5 file beside a result file (its path and "5") when
// that can be read, -1 when it holds no "/Time" group; none when it cannot be
// read or is not there. Looks without taking the file's lock: the model may
// still write it.
std::optional<int> ReadableHDF5Instants(std::string_view FullPath);

// What a caught stop shows: the reported message of a fatal report, else the text.
std::string StopMessage(const tidra::StopError& stop);
// Shows a caught stop in a message box captioned "Error" owned by Owner.
void ShowBrowserStop(platform::HWND Owner, const std::string& Text);

}  // namespace scanlet
