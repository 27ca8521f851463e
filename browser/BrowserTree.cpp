// The browser window: the tree of an HDF4 result file, the context menu and
// the plot requests sent to the graphics window.
#include "browser/Browser.h"

#include "foundation/Allocate.h"
#include "foundation/Text.h"
#include "hdf/HDF4TreeView.h"
#include "platform/Controls.h"
#include "platform/FileUnits.h"
#include "platform/Resources.h"
#include "platform/Services.h"
#include "platform/Window.h"

#include <mfhdf.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace scanlet {

using ModuleHDFOutput::ItemText;
using ModuleHDFOutput::SetItemText;

namespace {

// The windows whose initialisation failed (the entry destroys them).
std::set<platform::HWND>& FailedWindows() {
    static std::set<platform::HWND> failed;
    return failed;
}

// The open browser windows, in the order they opened: the full path of the
// file each shows, the path as the user gave it, what the file was when it
// was read, whether its run had not finished it then, and the window's note.
struct OpenWindow {
    platform::HWND Window;
    std::string File;
    std::string Given;
    FileStamp Stamp{};
    bool Unfinished = false;
    std::string Note;
};
std::vector<OpenWindow>& OpenWindows() {
    static std::vector<OpenWindow> windows;
    return windows;
}

OpenWindow* WindowEntry(platform::HWND dialog) {
    for (OpenWindow& w : OpenWindows())
        if (w.Window == dialog) return &w;
    return nullptr;
}

// The file that CurrentItem comes from (a full path) and what it was when its
// tree was read; empty when the item came from no tree of a window.
struct ItemSource {
    std::string File;
    FileStamp Stamp{};
};
ItemSource& CurrentSource() {
    static ItemSource source;
    return source;
}

void ForgetWindow(platform::HWND dialog) {
    std::erase_if(OpenWindows(), [dialog](const OpenWindow& w) { return w.Window == dialog; });
}

// The open browser windows over the file (a full path), in opening order.
std::vector<platform::HWND> WindowsOver(const std::string& full) {
    std::vector<platform::HWND> over;
    if (full.empty()) return over;
    for (const OpenWindow& w : OpenWindows())
        if (w.File == full && platform::IsWindow(w.Window)) over.push_back(w.Window);
    return over;
}

class AttachedGroup {
public:
    AttachedGroup(int32 file, int32 ref) : id_(Vattach(file, ref, "r")) {}
    ~AttachedGroup() {
        if (id_ != FAIL) Vdetach(id_);
    }
    AttachedGroup(const AttachedGroup&) = delete;
    AttachedGroup& operator=(const AttachedGroup&) = delete;
    int32 Id() const { return id_; }

private:
    int32 id_;
};

class SelectedDataSet {
public:
    SelectedDataSet(int32 sd, int32 ref) : id_(SDselect(sd, SDreftoindex(sd, ref))) {}
    ~SelectedDataSet() {
        if (id_ != FAIL) SDendaccess(id_);
    }
    SelectedDataSet(const SelectedDataSet&) = delete;
    SelectedDataSet& operator=(const SelectedDataSet&) = delete;
    int32 Id() const { return id_; }

private:
    int32 id_;
};

// The one record buffer of the library that the V group sender fills anew
// for each member.
HDFItemRecord& MemberRecord() {
    static HDFItemRecord record{};
    return record;
}

// Attribute values are read only up to this many bytes; a text is cut to
// the record's 128 characters anyway.
constexpr std::size_t AttributeByteCap = 1u << 24;

void FillMemberAttribute(HDFItemRecord& r, int32 set, int slot) {
    char name[H4_MAX_NC_NAME + 1] = {};
    int32 type = 0, count = 0;
    if (SDattrinfo(set, slot, name, &type, &count) == FAIL) return;
    r.AttrType[slot] = type;
    SetItemText(r.AttrName[slot], tidra::TrimRight(name));
    const int32 size = DFKNTsize(type);
    if (count <= 0 || size <= 0) return;
    const std::size_t bytes = static_cast<std::size_t>(count) * static_cast<std::size_t>(size);
    if (bytes > AttributeByteCap) return;
    if (type == DFNT_CHAR8) {
        std::vector<char> text(std::max<std::size_t>(bytes, ModuleHDFOutput::ItemTextLength), ' ');
        if (SDreadattr(set, slot, text.data()) == FAIL) return;
        std::memcpy(r.AttrText[slot], text.data(), ModuleHDFOutput::ItemTextLength);
    } else if (type == DFNT_FLOAT32) {
        std::vector<float32> values(static_cast<std::size_t>(count));
        if (SDreadattr(set, slot, values.data()) == FAIL) return;
        r.AttrReal[slot] = values[0];
    }
}

void FitTreeToWindow(platform::HWND dialog);

// The note below the tree: shown with its text, hidden when there is none.
void SetNote(platform::HWND dialog, const std::string& note) {
    if (OpenWindow* w = WindowEntry(dialog)) w->Note = note;
    platform::HWND control = platform::GetDlgItem(dialog, NoteControl);
    if (!control) return;
    platform::SetWindowText(control, note.c_str());
    platform::ShowWindow(control, note.empty() ? platform::SW_HIDE : platform::SW_SHOW);
    FitTreeToWindow(dialog);
}

void AddSentence(std::string& text, const std::string& sentence) {
    if (!text.empty()) text += ' ';
    text += sentence;
}

std::string TimeOfDay() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16] = {};
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

int DataSetCount(ModuleHDFOutput::HDFOutputObject*& object) {
    int fileID = 0, sdID = 0;
    ModuleHDFOutput::GetHDFFileID(object, &fileID, &sdID);
    int32 sets = 0, attributes = 0;
    return SDfileinfo(sdID, &sets, &attributes) == FAIL ? 0 : static_cast<int>(sets);
}

enum class Reading { First, Again };

// Fills the window's tree from its file as the file is now and says in the
// note what the tree cannot: that it was read again, that its run still
// writes it or left it unfinished, and where its results can be read then.
// The first reading of a file that is not there (and that no run writes)
// stops, as the opening of a file that is not there does.
void ReadTree(platform::HWND dialog, Reading reading) {
    OpenWindow* w = WindowEntry(dialog);
    if (!w) return;
    BrowserState& s = State();
    const platform::HWND tree = platform::GetDlgItem(dialog, TreeControl);
    const auto clear = [tree] {
        platform::SendMessage(tree, platform::TVM_DELETEITEM, 0, reinterpret_cast<platform::LPARAM>(platform::TVI_ROOT));
    };
    const FileStamp before = w->Stamp;
    // Taken before the reading: a write while it reads is seen the next time.
    w->Stamp = StampOf(w->File);
    clear();
    const std::optional<RunWriting> writing = RunWritingFile(w->File, w->Given);
    std::string unfinished;  // why the tree is not the run's whole result
    bool filled = false;
    try {
        ReadHDFFile file(w->Given);
        int stat = 0;
        ModuleHDFOutput::FillHDFTree(file.Object(), s.ModuleHandle, tree, &stat);
        filled = true;
        if (DataSetCount(file.Object()) <= 0)
            unfinished = "Its run did not finish this file: it holds no data set (the HDF4 file is whole only once "
                         "its model ends).";
        else if (std::error_code ec; !writing && std::filesystem::exists(platform::NativePath(w->File) + ".tidra-work", ec))
            // The file a run being written left beside it: the run ended
            // before it closed it, and its place holds the last readable copy.
            unfinished = "Its run did not finish this file: it holds the output instants of the last readable copy "
                         "its model made while it wrote it.";
    } catch (const tidra::StopError& stop) {
        if (reading == Reading::First && !writing && !w->Stamp.Exists) throw;
        clear();
        unfinished = w->Stamp.Exists ? "Its run did not finish this file, or it is damaged: it does not open (" +
                                           StopMessage(stop) + ")."
                                     : "The file is not there.";
    }
    if (writing)
        unfinished = "Its run still writes this file: a model runs in " + writing->Folder +
                     (writing->Pid > 0 ? " (process " + std::to_string(writing->Pid) + ")" : std::string()) +
                     "; the file is whole once it ends.";
    if (!filled) {
        ModuleHDFOutput::InitHDFTreeImageList(s.ModuleHandle, tree);
        ModuleHDFOutput::InsertHDFTreeItem(tree, w->Given, ModuleHDFOutput::HDFTreeFile, nullptr, nullptr);
    }
    w->Unfinished = !unfinished.empty();
    std::string note;
    if (reading == Reading::Again)
        note = "Read again at " + TimeOfDay() + (before == w->Stamp ? "." : ": the file was written since it was read.");
    if (w->Unfinished) {
        AddSentence(note, unfinished);
        if (const std::optional<int> instants = ReadableHDF5Instants(w->File))
            AddSentence(note, "The HDF5 file " + w->Given + "5 beside it can be read" +
                                  (*instants >= 0 ? " (" + std::to_string(*instants) + " instants)" : std::string()) +
                                  ".");
        AddSentence(note, "Read Again (right click) or a double click on its row reads it again once the run has ended.");
    }
    SetNote(dialog, note);
}

void InitialiseTree(platform::HWND dialog, const char* path) {
    BrowserState& s = State();
    const std::string own = path ? std::string(path, PathLength) : std::string(PathLength, ' ');
    platform::InitCommonControls();
    s.TreeWindow = platform::GetDlgItem(dialog, TreeControl);
    ForgetWindow(dialog);
    OpenWindows().push_back({dialog, BrowserFullPath(own), tidra::Trim(own), FileStamp{}, false, std::string()});
    ReadTree(dialog, Reading::First);
}

// CurrentItem came from the tree of a file written since that tree was read:
// every window over that file reads it again, CurrentItem is no item any
// more, and the user is told to choose again. True when so.
bool CurrentItemOutdated(platform::HWND dialog) {
    BrowserState& s = State();
    ItemSource& source = CurrentSource();
    if (s.CurrentItem.Tag == 0 || source.File.empty()) return false;
    const FileStamp now = StampOf(source.File);
    if (now == source.Stamp) return false;
    const std::string file = ItemText(s.CurrentItem.FileName);
    for (platform::HWND window : WindowsOver(source.File)) ReadBrowserAgain(window, false);
    s.CurrentItem = HDFItemRecord{};
    source = ItemSource{};
    const std::string text = file + (now.Exists ? " was written again" : " is gone") +
                             " since its tree was read: the browser shows it as it is now. Choose the item again.";
    platform::MessageBox(dialog, text.c_str(), "Information", platform::MB_OK | platform::MB_ICONINFORMATION);
    return true;
}

void ShowContextMenu(platform::HWND dialog) {
    platform::POINT at{};
    platform::GetCursorPos(&at);
    platform::HMENU menu = platform::LoadMenu(State().ModuleHandle, "POPUPMENU");
    if (!menu) return;
    platform::TrackPopupMenu(platform::GetSubMenu(menu, 0), platform::TPM_LEFTALIGN, at.x, at.y, 0, dialog, nullptr);
    platform::DestroyMenu(menu);
}

void RunCommand(platform::HWND dialog, int command) {
    BrowserState& s = State();
    if (command == CommandReadAgain) {
        ReadTree(dialog, Reading::Again);
        return;
    }
    // Nothing is sent, shown or exported of a file as it was.
    ReadBrowserAgain(dialog, false);
    if (CurrentItemOutdated(dialog)) return;
    if (const platform::UINT message = PlotMessageOf(command)) {
        // The graphics window reads what it draws while the request is sent; a
        // field it could not read is said here, as the export says it.
        TakeGraphicsFailure();
        if (s.CurrentItem.Tag == ModuleHDFOutput::DataSetTag)
            platform::SendMessage(s.PlotWindow, message, 0, reinterpret_cast<platform::LPARAM>(&s.CurrentItem));
        else if (s.CurrentItem.Tag == ModuleHDFOutput::VGroupTag)
            SendVGroupDataSets(message);
        if (const std::optional<std::string> failed = TakeGraphicsFailure()) ShowBrowserStop(dialog, *failed);
    } else if (command == CommandProperties) {
        platform::DialogBoxParam(s.ModuleHandle, "HDF_PROP", dialog, HDFPropDlgProc,
                                 reinterpret_cast<platform::LPARAM>(&s.CurrentItem));
    } else if (command == CommandExport) {
        if (s.CurrentItem.Tag == ModuleHDFOutput::DataSetTag)
            platform::DialogBoxParam(s.ModuleHandle, "EXPORT_HDF", dialog, ExportHDFDlgProc,
                                     reinterpret_cast<platform::LPARAM>(&s.CurrentItem));
        else
            platform::MessageBox(dialog, "Can only export single HDF SDS", "Information",
                                 platform::MB_OK | platform::MB_ICONINFORMATION);
    }
}

}  // namespace

platform::UINT PlotMessageOf(int command) {
    switch (command) {
    case 30016: return WM_HDF_ADD_COLOR;
    case 30017: return WM_HDF_ADD_ISOLINE;
    case 30018: return WM_HDF_ADD_VECTOR_X;
    case 30019: return WM_HDF_ADD_VECTOR_Y;
    case 40001: return WM_HDF_ADD_PARTIC_X;
    case 40002: return WM_HDF_ADD_PARTIC_Y;
    case 40003: return WM_HDF_ADD_PARTIC_COLOR;
    case 40006: return WM_HDF_ADD_LEGEND;
    case 40007: return WM_HDF_ADD_COLOR_DIFF;
    case 40008: return WM_HDF_ADD_VERTICAL_COORD;
    case 40011: return WM_HDF_ADD_PARTIC_Z;
    default: return 0;
    }
}

void SendVGroupDataSets(platform::UINT Message) {
    BrowserState& s = State();
    const HDFItemRecord item = s.CurrentItem;
    ReadHDFFile file(ItemText(item.FileName));
    int fileID = 0, sdID = 0;
    ModuleHDFOutput::GetHDFFileID(file.Object(), &fileID, &sdID);

    AttachedGroup group(fileID, item.Ref);
    const int32 n = group.Id() == FAIL ? 0 : Vntagrefs(group.Id());
    if (n <= 0) return;
    std::vector<int32> tags, refs;
    tidra::AllocateOrStop(tags, static_cast<std::size_t>(n), 0,
                          tidra::AllocationStop::Plain("SendVGroupDataSets - Scanlet - ERR01"));
    tidra::AllocateOrStop(refs, static_cast<std::size_t>(n), 0,
                          tidra::AllocationStop::Plain("SendVGroupDataSets - Scanlet - ERR02"));
    if (Vgettagrefs(group.Id(), tags.data(), refs.data(), n) == FAIL) return;

    HDFItemRecord& r = MemberRecord();
    for (int32 m = 0; m < n; ++m) {
        if (tags[static_cast<std::size_t>(m)] != DFTAG_NDG) continue;
        const int32 ref = refs[static_cast<std::size_t>(m)];
        SelectedDataSet set(sdID, ref);
        if (set.Id() == FAIL) continue;
        char name[H4_MAX_NC_NAME + 1] = {};
        int32 rank = 0, dims[H4_MAX_VAR_DIMS] = {}, type = 0, attributes = 0;
        if (SDgetinfo(set.Id(), name, &rank, dims, &type, &attributes) == FAIL) continue;

        r = ModuleHDFOutput::BlankHDFItemRecord();
        std::memcpy(r.FileName, item.FileName, sizeof r.FileName);
        SetItemText(r.ItemName, name);
        r.Ref = ref;
        r.Tag = ModuleHDFOutput::DataSetTag;
        r.Rank = rank;
        for (int32 d = 0; d < rank && d < 3; ++d) r.Dims[d] = dims[rank - 1 - d];
        r.NAttributes = attributes;
        for (int32 a = 0; a < attributes && a < ModuleHDFOutput::ItemAttributeSlots; ++a)
            FillMemberAttribute(r, set.Id(), static_cast<int>(a));
        platform::SendMessage(s.PlotWindow, Message, 0, reinterpret_cast<platform::LPARAM>(&r));
    }
}

namespace {

// The tree's margin inside the window, in dialog units (as the template has it).
constexpr int TreeMargin = 5;
// Room beside an item's text for the lines, the button and the picture.
constexpr int TreeItemIndent = 30;

// The lines a note takes in a width of so many characters, broken between words.
int NoteLines(const std::string& note, int perLine) {
    int lines = 1, used = 0;
    std::size_t at = 0;
    while (at < note.size()) {
        const std::size_t end = std::min(note.find(' ', at), note.size());
        const int word = static_cast<int>(end - at);
        if (used > 0 && used + 1 + word > perLine) {
            ++lines;
            used = 0;
        }
        used += (used > 0 ? 1 : 0) + word;
        at = end + 1;
    }
    return lines;
}

// The tree fills the window but for its margin and, when there is one, the
// note below it, as tall as its text needs (at most half the window).
void FitTreeToWindow(platform::HWND dialog) {
    platform::HWND tree = platform::GetDlgItem(dialog, TreeControl);
    if (!tree) return;
    platform::RECT margin{TreeMargin, TreeMargin, 4, 8};  // and a character's width and height
    platform::MapDialogRect(dialog, &margin);
    platform::RECT client{};
    platform::GetClientRect(dialog, &client);
    const int width = std::max<int>(client.right - 2 * margin.left, 0);
    int noteHeight = 0;
    platform::HWND note = platform::GetDlgItem(dialog, NoteControl);
    const OpenWindow* w = WindowEntry(dialog);
    if (note && w && !w->Note.empty()) {
        const int lines = NoteLines(w->Note, std::max<int>(width / std::max<int>(margin.right, 1) - 1, 10));
        noteHeight = std::min<int>(lines * margin.bottom + 2, std::max<int>(client.bottom / 2, 0));
        platform::SetWindowPos(note, nullptr, margin.left, client.bottom - margin.top - noteHeight, width, noteHeight,
                               platform::SWP_NOZORDER);
        noteHeight += margin.top;
    }
    platform::SetWindowPos(tree, nullptr, margin.left, margin.top, width,
                           std::max<int>(client.bottom - 2 * margin.top - noteHeight, 0), platform::SWP_NOZORDER);
}

// The window is made wide enough for the file's item, the tree's first, to
// show its whole name (at four and a half dialog units a character: an
// average character is four).
void WidenForFileName(platform::HWND dialog) {
    platform::HWND tree = platform::GetDlgItem(dialog, TreeControl);
    auto root = reinterpret_cast<platform::HTREEITEM>(
        platform::SendMessage(tree, platform::TVM_GETNEXTITEM, platform::TVGN_ROOT, 0));
    if (!root) return;
    char text[PathLength + 1] = {};
    platform::TVITEM item;
    item.mask = platform::TVIF_TEXT;
    item.hItem = root;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    platform::SendMessage(tree, platform::TVM_GETITEM, 0, reinterpret_cast<platform::LPARAM>(&item));
    const int units = static_cast<int>(std::strlen(text)) * 9 / 2 + TreeItemIndent + 2 * TreeMargin;
    platform::RECT wanted{0, 0, units, 0};
    platform::MapDialogRect(dialog, &wanted);
    platform::RECT client{}, outer{};
    platform::GetClientRect(dialog, &client);
    platform::GetWindowRect(dialog, &outer);
    if (wanted.right <= client.right) return;
    platform::SetWindowPos(dialog, nullptr, 0, 0, outer.right - outer.left + wanted.right - client.right,
                           outer.bottom - outer.top, platform::SWP_NOMOVE | platform::SWP_NOZORDER);
}

}  // namespace

bool BrowserInitialisationFailed(platform::HWND dialog) { return FailedWindows().erase(dialog) > 0; }

std::string BrowserFileOf(platform::HWND dialog) {
    for (const OpenWindow& w : OpenWindows())
        if (w.Window == dialog) return w.File;
    return std::string();
}

std::string BrowserFullPath(std::string_view Path) {
    const std::string path = tidra::Trim(Path.substr(0, Path.find('\0')));
    return path.empty() ? std::string() : platform::FullPathName(path);
}

int CloseBrowsersOf(std::string_view Path) {
    const std::vector<platform::HWND> over = WindowsOver(BrowserFullPath(Path));
    int closed = 0;
    for (platform::HWND window : over) {
        if (!platform::IsWindow(window)) continue;
        platform::SendMessage(window, platform::WM_COMMAND, platform::MAKEWPARAM(platform::IDCANCEL, 0), 0);
        ++closed;
    }
    return closed;
}

bool ReadBrowserAgain(platform::HWND dialog, bool Unfinished) {
    const OpenWindow* w = WindowEntry(dialog);
    if (!w || !platform::IsWindow(dialog)) return false;
    if (StampOf(w->File) == w->Stamp && !(Unfinished && w->Unfinished)) return false;
    try {
        ReadTree(dialog, Reading::Again);
    } catch (const tidra::StopError& stop) {
        ShowBrowserStop(dialog, StopMessage(stop));
    }
    return true;
}

std::string BrowserNoteOf(platform::HWND dialog) {
    const OpenWindow* w = WindowEntry(dialog);
    return w ? w->Note : std::string();
}

platform::HWND ShowBrowsersOf(std::string_view Path) {
    const std::vector<platform::HWND> over = WindowsOver(BrowserFullPath(Path));
    for (platform::HWND window : over) {
        ReadBrowserAgain(window, true);
        platform::BringWindowToTop(window);
    }
    return over.empty() ? nullptr : over.back();
}

int ShowBrowsers() {
    int shown = 0;
    for (const OpenWindow& w : std::vector<OpenWindow>(OpenWindows())) {
        if (!platform::IsWindow(w.Window) || !platform::IsWindowVisible(w.Window)) continue;
        ReadBrowserAgain(w.Window, true);
        platform::BringWindowToTop(w.Window);
        ++shown;
    }
    return shown;
}

namespace {

// The top left of the cascade in screen coordinates: the owner's client
// area, below its toolbar (which stays free); the screen's corner without an
// owner.
platform::POINT CascadeStart(platform::HWND owner) {
    platform::POINT start{0, 0};
    if (!platform::IsWindow(owner)) return start;
    platform::ClientToScreen(owner, &start);
    const std::string toolbar = tidra::ToUpper(platform::TOOLBARCLASSNAME);
    for (platform::HWND child : platform::ChildWindows(owner)) {
        if (!platform::IsWindowVisible(child) || tidra::ToUpper(platform::ClassName(child)) != toolbar) continue;
        platform::RECT bar{};
        if (platform::GetWindowRect(child, &bar)) start.y = std::max<int>(start.y, bar.bottom);
    }
    return start;
}

}  // namespace

void PlaceBrowser(platform::HWND window) {
    platform::RECT outer{};
    if (!platform::GetWindowRect(window, &outer)) return;
    const int width = outer.right - outer.left, height = outer.bottom - outer.top;
    const int screenWidth = platform::GetSystemMetrics(platform::SM_CXSCREEN);
    const int screenHeight = platform::GetSystemMetrics(platform::SM_CYSCREEN);
    // One title bar and its frame further down and right each time.
    const int step = std::max(
        platform::GetSystemMetrics(platform::SM_CYCAPTION) + 2 * platform::GetSystemMetrics(platform::SM_CYDLGFRAME), 1);
    const platform::POINT start = CascadeStart(platform::GetWindowOwner(window));
    // The places, the first kept inside the screen, the others as far as the
    // whole window fits on it.
    std::vector<platform::POINT> places;
    places.push_back({std::clamp<int>(start.x, 0, std::max(screenWidth - width, 0)),
                      std::clamp<int>(start.y, 0, std::max(screenHeight - height, 0))});
    for (;;) {
        const platform::POINT next{places.back().x + step, places.back().y + step};
        if (next.x + width > screenWidth || next.y + height > screenHeight) break;
        places.push_back(next);
    }
    // The places that the other open windows hold, and the place of the one
    // opened last.
    std::vector<bool> held(places.size(), false);
    std::size_t last = places.size();
    for (const OpenWindow& w : OpenWindows()) {
        platform::RECT r{};
        if (w.Window == window || !platform::IsWindow(w.Window) || !platform::GetWindowRect(w.Window, &r)) continue;
        last = places.size();
        for (std::size_t i = 0; i < places.size(); ++i)
            if (places[i].x == r.left && places[i].y == r.top) {
                held[i] = true;
                last = i;
            }
    }
    std::size_t chosen = std::find(held.begin(), held.end(), false) - held.begin();
    if (chosen == places.size()) chosen = last == places.size() ? 0 : (last + 1) % places.size();
    platform::SetWindowPos(window, nullptr, places[chosen].x, places[chosen].y, 0, 0,
                           platform::SWP_NOSIZE | platform::SWP_NOZORDER);
}

platform::INT_PTR HDFTreeDlgProc(platform::HWND dialog, platform::UINT message, platform::WPARAM wParam,
                                 platform::LPARAM lParam) {
    switch (message) {
    case platform::WM_INITDIALOG:
        try {
            InitialiseTree(dialog, reinterpret_cast<const char*>(lParam));
            WidenForFileName(dialog);
        } catch (const tidra::StopError& stop) {
            FailedWindows().insert(dialog);
            ShowBrowserStop(platform::GetWindowOwner(dialog), StopMessage(stop));
        }
        return 1;
    case platform::WM_NOTIFY: {
        const auto* header = reinterpret_cast<const platform::NMHDR*>(lParam);
        if (!header || header->hwndFrom != platform::GetDlgItem(dialog, TreeControl)) return 0;
        if (header->code == platform::TVN_SELCHANGED) {
            const auto* nm = reinterpret_cast<const platform::NMTREEVIEW*>(lParam);
            if (nm->itemNew.lParam) {
                std::memcpy(&State().CurrentItem, reinterpret_cast<const void*>(nm->itemNew.lParam),
                            sizeof(HDFItemRecord));
                const OpenWindow* w = WindowEntry(dialog);
                CurrentSource() = w ? ItemSource{w->File, w->Stamp} : ItemSource{};
            }
            return 1;
        }
        if (header->code == platform::NM_RCLICK) {
            // A tree of a file written since is read again first; the menu
            // then waits for the next click, over the tree as it is now.
            if (!ReadBrowserAgain(dialog, false)) ShowContextMenu(dialog);
            return 1;
        }
        return 0;
    }
    case platform::WM_COMMAND: {
        const int command = platform::LOWORD(wParam);
        if (command == platform::IDCANCEL) {
            platform::SendMessage(platform::GetDlgItem(dialog, TreeControl), platform::TVM_DELETEITEM, 0,
                                  reinterpret_cast<platform::LPARAM>(platform::TVI_ROOT));
            platform::DestroyWindow(dialog);
            return 1;
        }
        if (!PlotMessageOf(command) && command != CommandProperties && command != CommandExport &&
            command != CommandReadAgain)
            return 0;
        try {
            RunCommand(dialog, command);
        } catch (const tidra::StopError& stop) {
            ShowBrowserStop(dialog, StopMessage(stop));
        }
        return 1;
    }
    case platform::WM_SIZE:
        FitTreeToWindow(dialog);  // the user sizes the window
        return 0;
    case platform::WM_DESTROY:
        if (State().TreeWindow && platform::GetParent(State().TreeWindow) == dialog) State().TreeWindow = nullptr;
        ForgetWindow(dialog);
        return 0;
    default: return 0;
    }
}

}  // namespace scanlet
