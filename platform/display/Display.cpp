// The display backend on wxWidgets. Every core window that has been shown gets
// a wx window of its kind; Sync() brings them in line with the core's records
// (created, destroyed, placed, shown, enabled, texts, items and states), and
// the input source turns what the user does into the hands' calls, run
// between wx events so that a modal loop of the core may start inside them.
#include "platform/display/Display.h"

#include "platform/display/ScreenCapture.h"

#include "platform/Resources.h"
#include "platform/Services.h"
#include "platform/TextEncoding.h"
#include "platform/WindowInternal.h"

#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/dirdlg.h>
#include <wx/evtloop.h>
#include <wx/filedlg.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/log.h>
#include <wx/msgdlg.h>  // before the generic box, which builds on it
#include <wx/generic/msgdlgg.h>
#include <wx/tooltip.h>
#include <wx/renderer.h>
#include <wx/statbmp.h>
#include <wx/toolbar.h>
#include <wx/treectrl.h>
#include <wx/wx.h>

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <sstream>

namespace platform::display {
namespace {

using detail::WindowRecord;

// ---------------------------------------------------------------------------
// Texts in the core are bytes: what the user types or picks goes in as UTF-8,
// the file system's bytes; a text that is not UTF-8 (a Windows-1252 degree
// sign read from a data file) is shown as Windows-1252.
wxString W(const std::string& s) { return wxString::FromUTF8(AsUtf8(s)); }

// The text with each line broken so that none is wider than width (as
// extent measures it): at the last blank that fits, else after the last
// path separator that fits (a long path), else at the last letter that fits.
wxString WrappedTo(const wxString& text, int width, const std::function<int(const wxString&)>& extent) {
    wxString wrapped;
    const auto wrapLine = [&](wxString line) {
        while (line.length() > 1 && extent(line) > width) {
            // The longest start of the line that fits, one letter at least.
            std::size_t low = 1, high = line.length();
            while (low + 1 < high) {
                const std::size_t mid = (low + high) / 2;
                (extent(line.Left(mid)) <= width ? low : high) = mid;
            }
            std::size_t cut = low, next = low;
            if (const std::size_t blank = line.Left(low + 1).find_last_of(' '); blank != wxString::npos && blank > 0) {
                cut = blank;
                next = blank + 1;
            } else if (const std::size_t slash = line.Left(low).find_last_of("/\\"); slash != wxString::npos && slash > 0) {
                cut = next = slash + 1;
            }
            wrapped += line.Left(cut) + "\n";
            line = line.Mid(next);
        }
        wrapped += line;
    };
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        wrapLine(text.Mid(start, end == wxString::npos ? wxString::npos : end - start));
        if (end == wxString::npos) break;
        wrapped += "\n";
        start = end + 1;
    }
    return wrapped;
}
std::string N(const wxString& s) {
    wxScopedCharBuffer b = s.utf8_str();
    return b.data() ? std::string(b.data(), b.length()) : std::string();
}

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The 16 colours of the bitmaps' palette indices.
wxColour PaletteColour(unsigned char index) {
    static const unsigned long rgb[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                          0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                          0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    unsigned long c = rgb[index & 0xF];
    return wxColour(static_cast<unsigned char>(c >> 16), static_cast<unsigned char>(c >> 8),
                    static_cast<unsigned char>(c));
}

// A part of a core bitmap (x from left, width wide) as a wx bitmap.
wxBitmap BitmapPart(HBITMAP handle, int left, int width) {
    const BitmapRecord* b = BitmapOf(handle);
    if (!b || b->Width <= 0 || b->Height <= 0) return wxBitmap();
    if (width <= 0 || left + width > b->Width) width = std::max(b->Width - left, 0);
    if (width <= 0) return wxBitmap();
    wxImage image(width, b->Height);
    for (int y = 0; y < b->Height; ++y)
        for (int x = 0; x < width; ++x) {
            std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(b->Width) +
                             static_cast<std::size_t>(left + x);
            wxColour c = PaletteColour(at < b->Pixels.size() ? b->Pixels[at] : 0);
            image.SetRGB(x, y, c.Red(), c.Green(), c.Blue());
        }
    return wxBitmap(image);
}

// The images of a core image list, each cut from the bitmap it came from.
wxImageList* ImagesOf(HIMAGELIST list) {
    const ImageListRecord* r = ImageListOf(list);
    if (!r || r->Destroyed || r->Count <= 0) return nullptr;
    auto* images = new wxImageList(r->Width, r->Height, false, r->Count);
    std::map<HBITMAP, int> used;  // images taken from each bitmap so far
    for (HBITMAP source : r->Sources) {
        int index = used[source]++;
        wxBitmap part = BitmapPart(source, index * r->Width, r->Width);
        if (!part.IsOk()) part = wxBitmap(r->Width, r->Height);
        images->Add(part);
    }
    return images;
}

// Check boxes of a tree: state images 1 (clear) and 2 (ticked); 0 is never shown.
wxImageList* CheckImages(wxWindow* owner) {
    const int size = 16;
    auto* images = new wxImageList(size, size, false, 3);
    for (int i = 0; i < 3; ++i) {
        wxBitmap bmp(size, size);
        {
            wxMemoryDC dc(bmp);
            dc.SetBackground(*wxWHITE_BRUSH);
            dc.Clear();
            if (i > 0)
                wxRendererNative::Get().DrawCheckBox(owner, dc, wxRect(1, 1, size - 2, size - 2),
                                                     i == 2 ? int(wxCONTROL_CHECKED) : 0);
        }
        images->Add(bmp);
    }
    return images;
}

// The theme's controls are made as compact as the templates' controls: the
// padding and least heights of GTK's default theme do not fit a control laid
// out in dialog units (an edit field 12 units high, a toolbar of 16-pixel
// images). The style sheet goes to GTK, which wx has loaded, by its C entry
// points looked up at run time.
void ApplyCompactStyle() {
    static const char sheet[] =
        "entry { min-height: 0; padding: 0 3px; }"
        "button { min-height: 0; min-width: 0; padding: 0 4px; }"
        "toolbar { padding: 0; }"
        "toolbar button { padding: 2px; }"
        "checkbutton, radiobutton { min-height: 0; padding: 0; }"
        "check, radio { margin: 0 4px 0 0; }"
        "combobox button { padding: 0 4px; }";
    using NewProvider = void* (*)();
    using LoadData = int (*)(void*, const char*, long, void**);
    using DefaultScreen = void* (*)();
    using AddProvider = void (*)(void*, void*, unsigned);
    auto make = reinterpret_cast<NewProvider>(dlsym(RTLD_DEFAULT, "gtk_css_provider_new"));
    auto load = reinterpret_cast<LoadData>(dlsym(RTLD_DEFAULT, "gtk_css_provider_load_from_data"));
    auto screen = reinterpret_cast<DefaultScreen>(dlsym(RTLD_DEFAULT, "gdk_screen_get_default"));
    auto add = reinterpret_cast<AddProvider>(dlsym(RTLD_DEFAULT, "gtk_style_context_add_provider_for_screen"));
    if (!make || !load || !screen || !add) return;
    void* provider = make();
    void* display = screen();
    if (!provider || !display || !load(provider, sheet, -1, nullptr)) return;
    const unsigned applicationPriority = 600;
    add(display, provider, applicationPriority);
}

// Room around a list cell's text and image.
constexpr int ListCellMargin = 16;

// The font every dialog and control is shown in; the core's dialog units
// follow its metrics.
wxFont DialogFont() { return wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT); }

// The base units of that font as the dialog manager takes them: the average
// width of the 52 letters and the height of a line. The width is rounded up,
// not to the nearest pixel: the templates were drawn for a narrow font, and a
// text that just fitted there needs the spare pixels in a wider one.
std::pair<int, int> DialogFontBaseUnits() {
    wxScreenDC dc;
    dc.SetFont(DialogFont());
    wxCoord width = 0, height = 0;
    dc.GetTextExtent("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", &width, &height);
    return {static_cast<int>((width + 51) / 52), static_cast<int>(dc.GetCharHeight())};
}

// The arrows of an up-down control: the upper half steps up, the lower down.
class UpDownArrows : public wxPanel {
public:
    UpDownArrows(wxWindow* parent, const wxPoint& at, const wxSize& size)
        : wxPanel(parent, wxID_ANY, at, size, wxBORDER_NONE) {
        Bind(wxEVT_PAINT, &UpDownArrows::OnPaint, this);
        Bind(wxEVT_LEFT_DOWN, &UpDownArrows::OnClick, this);
        Bind(wxEVT_LEFT_DCLICK, &UpDownArrows::OnClick, this);
    }
    std::function<void(bool up)> Step;

private:
    void OnClick(wxMouseEvent& e) {
        if (Step && IsEnabled()) Step(e.GetY() < GetClientSize().y / 2);
    }
    void OnPaint(wxPaintEvent&) {
        wxPaintDC dc(this);
        wxSize size = GetClientSize();
        int half = size.y / 2;
        wxColour ink = IsEnabled() ? wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT)
                                   : wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT);
        for (int part = 0; part < 2; ++part) {
            wxRect r(0, part * half, size.x, part ? size.y - half : half);
            wxRendererNative::Get().DrawPushButton(this, dc, r, IsEnabled() ? 0 : int(wxCONTROL_DISABLED));
            int cx = r.x + r.width / 2, cy = r.y + r.height / 2, a = std::max(2, std::min(r.width, r.height) / 4);
            wxPoint up[3] = {{cx - a, cy + a / 2}, {cx + a, cy + a / 2}, {cx, cy - a / 2 - 1}};
            wxPoint down[3] = {{cx - a, cy - a / 2}, {cx + a, cy - a / 2}, {cx, cy + a / 2 + 1}};
            dc.SetPen(wxPen(ink));
            dc.SetBrush(wxBrush(ink));
            dc.DrawPolygon(3, part ? down : up);
        }
    }
};

enum class Kind { Frame, Dialog, Panel, Button, Check, Radio, Group, Text, Picture, Edit, Combo, ListBox, Tree, List,
                  Tab, UpDown, Toolbar };

int VirtualKey(const wxKeyEvent& e, bool& known) {
    known = true;
    int code = e.GetKeyCode();
    switch (code) {
        case WXK_RETURN:
        case WXK_NUMPAD_ENTER: return VK_RETURN;
        case WXK_ESCAPE: return VK_ESCAPE;
        case WXK_TAB: return VK_TAB;
        case WXK_BACK: return 0x08;
        case WXK_SPACE: return 0x20;
        case WXK_PAGEUP: return 0x21;
        case WXK_PAGEDOWN: return 0x22;
        case WXK_END: return 0x23;
        case WXK_HOME: return 0x24;
        case WXK_LEFT: return 0x25;
        case WXK_UP: return 0x26;
        case WXK_RIGHT: return 0x27;
        case WXK_DOWN: return 0x28;
        case WXK_INSERT: return 0x2D;
        case WXK_DELETE: return 0x2E;
        case WXK_SHIFT: return VK_SHIFT;
        case WXK_CONTROL: return VK_CONTROL;
        case WXK_ALT: return VK_MENU;
        default: break;
    }
    if (code >= WXK_F1 && code <= WXK_F12) return VK_F1 + (code - WXK_F1);
    if (code >= 'a' && code <= 'z') return code - 'a' + 'A';
    if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9')) return code;
    if (code > 32 && code < 127) return code;  // punctuation: the typed character carries the meaning
    known = false;
    return 0;
}

// The character a keystroke types (0: none).
unsigned char TypedCharacter(const wxKeyEvent& e) {
    switch (e.GetKeyCode()) {
        case WXK_RETURN:
        case WXK_NUMPAD_ENTER: return '\r';
        case WXK_ESCAPE: return 0x1B;
        case WXK_TAB: return '\t';
        case WXK_BACK: return 0x08;
        default: break;
    }
    if (e.ControlDown()) return 0;
    wxChar c = e.GetUnicodeKey();
    if (c == WXK_NONE || c < 32 || c > 255) return 0;
    if (c >= 'A' && c <= 'Z' && !e.ShiftDown()) c = c - 'A' + 'a';
    return static_cast<unsigned char>(c);
}

struct TreeData : wxTreeItemData {
    explicit TreeData(std::uintptr_t n) : Number(n) {}
    std::uintptr_t Number;
};

// The strip of tabs of a tab control (the pages are the dialog's own controls).
class TabStrip : public wxPanel {
public:
    TabStrip(wxWindow* parent, const wxPoint& at, const wxSize& size) : wxPanel(parent, wxID_ANY, at, size) {
        Bind(wxEVT_PAINT, &TabStrip::OnPaint, this);
    }
    std::vector<std::string> Tabs;
    int Current = -1;
    std::function<void(int)> Chosen;

    int TabAt(int x) const {
        for (std::size_t i = 0; i < Edges.size(); ++i)
            if (x >= Edges[i].first && x < Edges[i].second) return static_cast<int>(i);
        return -1;
    }

private:
    std::vector<std::pair<int, int>> Edges;
    void OnPaint(wxPaintEvent&) {
        wxPaintDC dc(this);
        dc.SetFont(GetFont());
        Edges.clear();
        int x = 2;
        int h = std::min(GetClientSize().y, TabRowHeight);
        for (std::size_t i = 0; i < Tabs.size(); ++i) {
            wxString label = W(Tabs[i]);
            label.Replace("&", "");
            int w = dc.GetTextExtent(label).x + 16;
            bool current = static_cast<int>(i) == Current;
            dc.SetBrush(current ? *wxWHITE_BRUSH : wxBrush(wxColour(0xE0, 0xE0, 0xE0)));
            dc.SetPen(*wxGREY_PEN);
            dc.DrawRectangle(x, current ? 0 : 2, w, h - (current ? 0 : 2));
            dc.DrawText(label, x + 8, (h - dc.GetCharHeight()) / 2);
            Edges.emplace_back(x, x + w);
            x += w + 1;
        }
        dc.SetPen(*wxGREY_PEN);
        dc.DrawLine(0, h - 1, GetClientSize().x, h - 1);
    }
};

struct Mirror {
    HWND Handle = nullptr;
    HWND Parent = nullptr;  // the core parent (children) or owner (top-level windows)
    Kind K = Kind::Panel;
    wxWindow* Window = nullptr;
    // Where the children go: for a top-level window its client panel, whose
    // children wx never sizes (the core places every control itself).
    wxWindow* Inner = nullptr;
    bool TopLevel = false;
    RECT Rect{-1, -1, -1, -1};
    wxSize Client;  // the client size last given to a top-level window
    int Visible = -1, Enabled = -1;
    bool Presented = false;  // a top-level window raised and focused once on the screen
    bool MaximisedOnce = false;
    unsigned Raised = 0;  // the core's raise requests carried out
    std::string Text;
    bool TextKnown = false;
    std::string Structure;  // what a rebuild of items depends on
    std::string States;     // what a state update depends on
    std::string Menu;
    std::string Tip;  // the tooltip text shown over the control
    bool TipKnown = false;
    std::map<std::uintptr_t, wxTreeItemId> Items;
    // Top-level windows: the change generation of the window system they
    // were last brought in line at.
    std::uint64_t Synced = 0;
    // A radio button's group leader: a hidden button of the group that is on
    // while no button of the group is checked in the core (a toolkit group
    // always has one button on). The group's first button owns it.
    wxRadioButton* Leader = nullptr;
    bool OwnsLeader = false;
};

// wx takes item numbers below 0x7FFF: commands get numbers of their own.
std::map<UINT, int>& WxIds() {
    static std::map<UINT, int> ids;
    return ids;
}
std::map<int, UINT>& Commands() {
    static std::map<int, UINT> commands;
    return commands;
}
int WxId(UINT command) {
    auto [it, added] = WxIds().emplace(command, static_cast<int>(WxIds().size()) + 100);
    if (added) Commands()[it->second] = command;
    return it->second;
}
std::optional<UINT> CommandOf(int id) {
    auto it = Commands().find(id);
    if (it == Commands().end()) return std::nullopt;
    return it->second;
}

class Backend : public detail::UiAnswers {
public:
    std::map<HWND, Mirror> Mirrors;
    std::map<const wxWindow*, HWND> Back;
    // What the user did, each with the window it concerns.
    std::deque<std::pair<HWND, std::function<void()>>> Actions;
    int Syncing = 0;
    // The change generation of the window system that the shown windows were
    // last brought in line with, and whether a window shown then was not on
    // the screen yet (the toolkit maps a window a little after it is shown).
    std::uint64_t SyncedGeneration = 0;
    // How many times a top-level window was brought in line with all it holds.
    std::uint64_t BroughtInLine = 0;
    bool AwaitingScreen = false;
    bool Running = false;
    wxGUIEventLoop* Loop = nullptr;
    HWND LastFocus = nullptr;
    // The group leader of the radio button being made.
    wxRadioButton* PendingLeader = nullptr;
    bool PendingLeaderOwned = false;

    // ---- Input.
    // What the user did is done to the core between wx events. It counts as
    // a change of the window it concerns, whatever the core made of it: the
    // toolkit may show the user's doing (a box ticked, a tool pressed) that
    // the core did not take, and the window is brought in line again.
    void Act(HWND concerned, std::function<void()> action) {
        if (!Syncing) Actions.emplace_back(concerned, std::move(action));
    }

    bool RunNextAction() {
        if (Actions.empty()) return false;
        auto [concerned, action] = std::move(Actions.front());
        Actions.pop_front();
        detail::ChangeScope change(concerned);
        action();
        return true;
    }

    bool NextInput() {
        for (;;) {
            if (!Running) return false;
            if (RunNextAction()) return true;
            MSG peek;
            if (PeekMessage(&peek, nullptr, 0, 0, PM_NOREMOVE)) return true;
            Sync();
            bool anyShown = false;
            for (HWND t : TopLevelWindows())
                if (IsWindowVisible(t)) anyShown = true;
            if (!anyShown) return false;
            Pump(50);
        }
    }

    void Pump(int milliseconds) {
        if (!Loop) return;
        ReapEndedProcesses();  // the programs started meanwhile leave no zombie
        // Inside a loop of wx's own (a file dialog's), that loop dispatches.
        wxEventLoopBase* loop = wxEventLoopBase::GetActive();
        if (!loop || !loop->IsRunning()) loop = Loop;
        loop->DispatchTimeout(static_cast<unsigned long>(milliseconds));
        while (loop->Pending()) loop->Dispatch();
        if (wxTheApp) {
            wxTheApp->ProcessPendingEvents();
            wxTheApp->ProcessIdle();
        }
    }

    // Where the pointer is, in the core's screen coordinates, as seen over a control.
    void PointCursor(wxWindow* window, HWND handle) {
        if (!window || !IsWindow(handle)) return;
        wxPoint p = window->ScreenToClient(wxGetMousePosition());
        POINT c{p.x, p.y};
        ClientToScreen(handle, &c);
        SetCursorPos(c.x, c.y);
    }

    HWND HandleOf(const wxWindow* w) const {
        auto it = Back.find(w);
        return it == Back.end() ? nullptr : it->second;
    }

    // ---- Creation.
    static Kind KindOf(const WindowRecord& w) {
        std::string c = Upper(w.ClassName);
        bool child = (w.Style & WS_CHILD) != 0;
        if (c == Upper(WC_BUTTON)) {
            switch (w.Style & BS_TYPEMASK) {
                case BS_CHECKBOX:
                case BS_AUTOCHECKBOX:
                case BS_3STATE:
                case BS_AUTO3STATE: return Kind::Check;
                case BS_RADIOBUTTON:
                case BS_AUTORADIOBUTTON: return Kind::Radio;
                case BS_GROUPBOX: return Kind::Group;
                default: return Kind::Button;
            }
        }
        if (c == Upper(WC_STATIC)) return (w.Style & 0xF) == SS_BITMAP ? Kind::Picture : Kind::Text;
        if (c == Upper(WC_EDIT)) return Kind::Edit;
        if (c == Upper(WC_COMBOBOX)) return Kind::Combo;
        if (c == Upper(WC_LISTBOX)) return Kind::ListBox;
        if (c == Upper(WC_TREEVIEW)) return Kind::Tree;
        if (c == Upper(WC_LISTVIEW)) return Kind::List;
        if (c == Upper(WC_TABCONTROL)) return Kind::Tab;
        if (c == Upper(UPDOWN_CLASS)) return Kind::UpDown;
        if (c == Upper(TOOLBARCLASSNAME)) return Kind::Toolbar;
        if (!child) return w.IsDialog ? Kind::Dialog : Kind::Frame;
        return Kind::Panel;
    }

    wxWindow* Create(HWND handle, const WindowRecord& w, wxWindow* parent) {
        Kind k = KindOf(w);
        wxPoint at(w.Rect.left, w.Rect.top);
        wxSize size(std::max(w.Rect.right - w.Rect.left, 1), std::max(w.Rect.bottom - w.Rect.top, 1));
        wxWindow* made = nullptr;
        switch (k) {
            case Kind::Frame: {
                auto* f = new wxFrame(parent, wxID_ANY, W(w.Title), at, wxDefaultSize,
                                      wxDEFAULT_FRAME_STYLE | (parent ? wxFRAME_FLOAT_ON_PARENT : 0));
                f->Bind(wxEVT_MENU, [this, handle](wxCommandEvent& e) {
                    std::optional<UINT> command = CommandOf(e.GetId());
                    if (!command) return;
                    Act(handle, [handle, command] {
                        if (IsWindow(handle)) PostMessage(handle, WM_COMMAND, MAKEWPARAM(*command, 0), 0);
                    });
                });
                made = f;
                break;
            }
            case Kind::Dialog: {
                // A close box only where the template has a system menu; a
                // sizing border only where it has a thick frame.
                long style = 0;
                if ((w.Style & WS_CAPTION) == WS_CAPTION) style |= wxCAPTION;
                if (w.Style & WS_SYSMENU) style |= wxSYSTEM_MENU | wxCLOSE_BOX;
                if (w.Style & WS_THICKFRAME) style |= wxRESIZE_BORDER;
                // A modeless dialog (the result browser) is a window of its
                // own on the screen, stacked as the owner is: it goes behind
                // the owner when the owner comes to the front (a window
                // manager keeps a dialog of the program above all its windows).
                const auto modal = ModalDialogs();
                if (std::find(modal.begin(), modal.end(), handle) == modal.end()) {
                    long frame = style & (wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER);
                    if (w.Style & WS_THICKFRAME) frame |= wxMAXIMIZE_BOX | wxMINIMIZE_BOX;
                    made = new wxFrame(nullptr, wxID_ANY, W(w.Title), at, wxDefaultSize, frame);
                    break;
                }
                made = new wxDialog(parent, wxID_ANY, W(w.Title), at, wxDefaultSize, style);
                break;
            }
            case Kind::Panel: made = new wxPanel(parent, wxID_ANY, at, size); break;
            case Kind::Button: {
                auto* b = new wxButton(parent, wxID_ANY, W(w.Title), at, size);
                b->Bind(wxEVT_BUTTON, [this, handle, b](wxCommandEvent&) {
                    PointCursor(b, handle);
                    Act(handle, [handle] {
                        if (!IsWindow(handle)) return;
                        SetFocus(handle);
                        SendMessage(handle, BM_CLICK, 0, 0);
                    });
                });
                made = b;
                break;
            }
            case Kind::Check: {
                auto* c = new wxCheckBox(parent, wxID_ANY, W(w.Title), at, size);
                c->Bind(wxEVT_CHECKBOX, [this, handle, c](wxCommandEvent&) {
                    PointCursor(c, handle);
                    Act(handle, [handle] {
                        if (IsWindow(handle)) SendMessage(handle, BM_CLICK, 0, 0);
                    });
                });
                made = c;
                break;
            }
            case Kind::Radio: {
                // A group starts with its hidden leader; the buttons join the
                // group of the radio button made before them.
                if (StartsRadioGroup(handle)) {
                    PendingLeader = new wxRadioButton(parent, wxID_ANY, wxEmptyString, at, wxSize(1, 1), wxRB_GROUP);
                    PendingLeader->Hide();
                    PendingLeader->SetValue(true);
                    PendingLeaderOwned = true;
                } else {
                    PendingLeader = LeaderBefore(handle);
                    PendingLeaderOwned = false;
                }
                auto* r = new wxRadioButton(parent, wxID_ANY, W(w.Title), at, size, 0);
                r->Bind(wxEVT_RADIOBUTTON, [this, handle, r](wxCommandEvent&) {
                    PointCursor(r, handle);
                    Act(handle, [handle] {
                        if (IsWindow(handle)) SendMessage(handle, BM_CLICK, 0, 0);
                    });
                });
                made = r;
                break;
            }
            case Kind::Group: made = new wxStaticBox(parent, wxID_ANY, W(w.Title), at, size); break;
            case Kind::Text: {
                long align = (w.Style & 0xF) == SS_CENTER ? wxALIGN_CENTRE_HORIZONTAL
                             : (w.Style & 0xF) == SS_RIGHT ? wxALIGN_RIGHT
                                                           : wxALIGN_LEFT;
                made = new wxStaticText(parent, wxID_ANY, W(w.Title), at, size, align | wxST_NO_AUTORESIZE);
                break;
            }
            case Kind::Picture: made = new wxStaticBitmap(parent, wxID_ANY, wxBitmap(), at, size); break;
            case Kind::Edit: {
                long style = 0;
                if (w.Style & ES_MULTILINE) style |= wxTE_MULTILINE;
                if (w.Style & ES_READONLY) style |= wxTE_READONLY;
                if ((w.Style & 0x3) == ES_RIGHT) style |= wxTE_RIGHT;
                auto* t = new wxTextCtrl(parent, wxID_ANY, W(w.Title), at, size, style);
                t->Bind(wxEVT_TEXT, [this, handle, t](wxCommandEvent&) {
                    wxString value = t->GetValue();
                    Act(handle, [handle, value] {
                        // A text the core holds in Windows-1252 is the same
                        // text while it shows unchanged.
                        if (!IsWindow(handle) || W(WindowText(handle)) == value) return;
                        const std::string text = N(value);
                        SetFocus(handle);
                        SetWindowText(handle, text.c_str());
                    });
                });
                made = t;
                break;
            }
            case Kind::Combo: {
                auto* c = new wxChoice(parent, wxID_ANY, at, wxSize(size.x, -1));
                c->Bind(wxEVT_CHOICE, [this, handle, c](wxCommandEvent&) {
                    int index = c->GetSelection();
                    Act(handle, [handle, index] {
                        if (!IsWindow(handle)) return;
                        SendMessage(handle, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
                        detail::NotifyParentCommand(handle, CBN_SELCHANGE);
                    });
                });
                made = c;
                break;
            }
            case Kind::ListBox: {
                auto* l = new wxListBox(parent, wxID_ANY, at, size);
                l->Bind(wxEVT_LISTBOX, [this, handle, l](wxCommandEvent&) {
                    int index = l->GetSelection();
                    Act(handle, [handle, index] {
                        if (!IsWindow(handle)) return;
                        SendMessage(handle, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
                        if (GetWindowLong(handle, GWL_STYLE) & LBS_NOTIFY)
                            detail::NotifyParentCommand(handle, LBN_SELCHANGE);
                    });
                });
                made = l;
                break;
            }
            case Kind::Tree: made = CreateTree(handle, w, parent, at, size); break;
            case Kind::List: made = CreateList(handle, w, parent, at, size); break;
            case Kind::Tab: {
                auto* t = new TabStrip(parent, at, wxSize(size.x, std::min(size.y, TabRowHeight)));
                t->Bind(wxEVT_LEFT_DOWN, [this, handle, t](wxMouseEvent& e) {
                    int index = t->TabAt(e.GetX());
                    PointCursor(t, handle);
                    if (index >= 0) Act(handle, [handle, index] { ChooseTab(handle, index); });
                });
                made = t;
                break;
            }
            case Kind::UpDown: {
                auto* arrows = new UpDownArrows(parent, at, size);
                arrows->Step = [this, handle](bool up) {
                    Act(handle, [handle, up] { detail::StepUpDownByUser(handle, up); });
                };
                made = arrows;
                break;
            }
            case Kind::Toolbar: {
                auto* bar = new wxToolBar(parent, wxID_ANY, at, size, wxTB_HORIZONTAL | wxTB_FLAT | wxTB_NODIVIDER);
                bar->Bind(wxEVT_TOOL, [this, handle](wxCommandEvent& e) {
                    std::optional<UINT> command = CommandOf(e.GetId());
                    if (!command) return;
                    int id = static_cast<int>(*command);
                    // The click has toggled a check tool: the core's states are shown again.
                    if (auto it = Mirrors.find(handle); it != Mirrors.end()) it->second.States.clear();
                    Act(handle, [handle, id] {
                        auto* s = ControlStateOf<ToolbarState>(handle);
                        auto* b = s ? s->Find(id) : nullptr;
                        if (b && (b->State & TBSTATE_ENABLED)) detail::PressToolbarButtonByUser(handle, id);
                    });
                });
                made = bar;
                break;
            }
        }
        if (k == Kind::Frame || k == Kind::Dialog) {
            made->Bind(wxEVT_CLOSE_WINDOW, [this, handle](wxCloseEvent& e) {
                if (!e.CanVeto()) {
                    e.Skip();
                    return;
                }
                e.Veto();
                // A window without a system menu has no close box: a window
                // manager that still offers one is not heard.
                Act(handle, [handle] {
                    if (IsWindow(handle) && IsWindowEnabled(handle) && (GetWindowLong(handle, GWL_STYLE) & WS_SYSMENU))
                        SendMessage(handle, WM_SYSCOMMAND, SC_CLOSE, 0);
                });
            });
            made->Bind(wxEVT_CHAR_HOOK, [this, handle](wxKeyEvent& e) { OnKey(handle, e); });
            // A window that a modal dialog has disabled gives the keyboard
            // back to that dialog when the user (or the window manager)
            // activates it: the modal dialog keeps the focus over its owner.
            made->Bind(wxEVT_ACTIVATE, [this, handle, made](wxActivateEvent& e) {
                e.Skip();
                if (!e.GetActive() || !IsWindow(handle)) return;
                if (IsWindowEnabled(handle)) {
                    made->CallAfter([this, handle] { KeepKeyboard(handle); });
                    return;
                }
                std::vector<HWND> modal = ModalDialogs();
                if (modal.empty() || modal.back() == handle) return;
                HWND dialog = modal.back();
                if (wxWindow* shown = Shown(dialog))
                    shown->CallAfter([this, dialog] {
                        wxWindow* again = Shown(dialog);
                        if (!again || !IsWindow(dialog) || !again->IsShown()) return;
                        again->Raise();
                        LastFocus = nullptr;  // the dialog's focused control gets the keyboard again
                    });
            });
            made->Bind(wxEVT_SIZE, [this, handle, made](wxSizeEvent& e) {
                e.Skip();
                auto it = Mirrors.find(handle);
                if (Syncing || it == Mirrors.end() || made->GetClientSize() == it->second.Client) return;
                // The user (or the window manager) sized the window.
                Act(handle, [this, handle] {
                    wxWindow* shown = Shown(handle);
                    if (!shown) return;
                    wxSize client = shown->GetClientSize();
                    RECT inner, outer;
                    if (!GetClientRect(handle, &inner) || !GetWindowRect(handle, &outer)) return;
                    if (inner.right == client.x && inner.bottom == client.y) return;
                    int extraW = (outer.right - outer.left) - inner.right;
                    int extraH = (outer.bottom - outer.top) - inner.bottom;
                    SetWindowPos(handle, nullptr, 0, 0, client.x + extraW, client.y + extraH,
                                 SWP_NOMOVE | SWP_NOZORDER);
                });
            });
        } else {
            made->Bind(wxEVT_SET_FOCUS, [this, handle](wxFocusEvent& e) {
                e.Skip();
                Act(handle, [handle] {
                    if (IsWindow(handle) && GetFocus() != handle) SetFocus(handle);
                });
            });
        }
        return made;
    }

    // Whether a radio button starts a group of its own on the screen: the
    // group marks of the core (a control with WS_GROUP starts a group that
    // runs to the next one) put no radio button before it in its group.
    static bool StartsRadioGroup(HWND radio) {
        HWND parent = GetParent(radio);
        std::vector<HWND> siblings = parent ? ChildWindows(parent) : std::vector<HWND>{};
        auto at = std::find(siblings.begin(), siblings.end(), radio);
        if (at == siblings.end()) return true;
        for (auto it = at;; --it) {
            WindowRecord* s = detail::Find(*it);
            if (s && it != at && KindOf(*s) == Kind::Radio) return false;
            if (s && (s->Style & WS_GROUP)) return true;
            if (it == siblings.begin()) return true;
        }
    }

    // An active window whose controls have lost the keyboard (a message box
    // over it took it) gives it back to the control the core has focused,
    // else to its first control, so that its keys reach the program again.
    void KeepKeyboard(HWND top) {
        auto it = Mirrors.find(top);
        if (it == Mirrors.end() || !IsWindow(top) || !IsWindowEnabled(top)) return;
        wxWindow* shown = it->second.Window;
        wxWindow* focus = wxWindow::FindFocus();
        auto* window = dynamic_cast<wxTopLevelWindow*>(shown);
        if (!window || !window->IsActive() || (focus && wxGetTopLevelParent(focus) == shown)) return;
        HWND coreFocus = GetFocus();
        if (wxWindow* control = coreFocus && detail::TopLevelOf(coreFocus) == top ? Shown(coreFocus) : nullptr;
            control && control->IsShownOnScreen() && control->IsEnabled()) {
            control->SetFocus();
            return;
        }
        if (it->second.Inner) it->second.Inner->SetFocus();
    }

    // The leader of the group of the radio button made before this one among
    // its siblings (the core's group of a button that starts none).
    wxRadioButton* LeaderBefore(HWND radio) {
        HWND parent = GetParent(radio);
        std::vector<HWND> siblings = parent ? ChildWindows(parent) : std::vector<HWND>{};
        auto at = std::find(siblings.begin(), siblings.end(), radio);
        while (at != siblings.begin()) {
            --at;
            auto it = Mirrors.find(*at);
            if (it != Mirrors.end() && it->second.K == Kind::Radio) return it->second.Leader;
        }
        return nullptr;
    }

    static void ChooseTab(HWND tab, int index) {
        auto* s = ControlStateOf<TabState>(tab);
        if (!s || index >= static_cast<int>(s->Tabs.size()) || s->Current == index) return;
        NMHDR h;
        h.code = TCN_SELCHANGING;
        if (detail::NotifyParent(tab, h)) return;
        SendMessage(tab, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
        NMHDR changed;
        changed.code = TCN_SELCHANGE;
        detail::NotifyParent(tab, changed);
    }

    void OnKey(HWND top, wxKeyEvent& e) {
        bool known = false;
        int vk = VirtualKey(e, known);
        if (!known || vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU) {
            e.Skip();
            return;
        }
        HWND target = HandleOf(wxWindow::FindFocus());
        if (!target || detail::TopLevelOf(target) != top) target = top;
        bool alt = e.AltDown(), control = e.ControlDown(), shift = e.ShiftDown();
        unsigned char typed = TypedCharacter(e);
        Act(target, [=] {
            if (!IsWindow(target)) return;
            if (target != top && GetFocus() != target) SetFocus(target);
            SetKeyDown(VK_MENU, alt);
            SetKeyDown(VK_CONTROL, control);
            SetKeyDown(VK_SHIFT, shift);
            LPARAM data = static_cast<LPARAM>(typed) << 16;
            PostMessage(target, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, static_cast<WPARAM>(vk), data);
        });
        // Enter, Escape, Tab and Alt keys belong to the core (the dialog
        // manager, the accelerators); the rest also work natively (typing,
        // moving in lists and trees). In a window with a menu bar, Alt keys
        // also reach the menu bar, whose mnemonics open its menus wherever
        // the focus is.
        bool menuBar = false;
        if (auto it = Mirrors.find(top); it != Mirrors.end() && it->second.K == Kind::Frame)
            menuBar = static_cast<wxFrame*>(it->second.Window)->GetMenuBar() != nullptr;
        bool core = vk == VK_RETURN || vk == VK_ESCAPE || vk == VK_TAB || (alt && !menuBar);
        if (!core) e.Skip();
    }

    wxWindow* CreateTree(HWND handle, const WindowRecord& w, wxWindow* parent, wxPoint at, wxSize size) {
        long style = wxTR_HIDE_ROOT | wxTR_SINGLE | wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxBORDER_SUNKEN;
        if (!(w.Style & TVS_HASLINES)) style |= wxTR_NO_LINES;
        auto* t = new wxTreeCtrl(parent, wxID_ANY, at, size, style);
        if (w.Style & TVS_CHECKBOXES) t->AssignStateImageList(CheckImages(t));
        auto number = [t](const wxTreeItemId& id) -> std::uintptr_t {
            auto* d = id.IsOk() ? dynamic_cast<TreeData*>(t->GetItemData(id)) : nullptr;
            return d ? d->Number : 0;
        };
        t->Bind(wxEVT_TREE_SEL_CHANGED, [this, handle, t, number](wxTreeEvent& e) {
            std::uintptr_t n = number(e.GetItem());
            if (!n || Syncing) return;
            PointCursor(t, handle);
            Act(handle, [handle, n] {
                auto* s = ControlStateOf<TreeViewState>(handle);
                HTREEITEM item = HandleFromNumber<HTREEITEM>(n);
                if (s && s->Find(item)) detail::SelectTreeItemByUser(handle, item);
            });
        });
        t->Bind(wxEVT_TREE_STATE_IMAGE_CLICK, [this, handle, number](wxTreeEvent& e) {
            std::uintptr_t n = number(e.GetItem());
            if (!n) return;
            Act(handle, [handle, n] {
                auto* s = ControlStateOf<TreeViewState>(handle);
                HTREEITEM item = HandleFromNumber<HTREEITEM>(n);
                const TreeNode* node = s ? s->Find(item) : nullptr;
                if (!node) return;
                bool ticked = ((node->State & TVIS_STATEIMAGEMASK) >> 12) == 2;
                TVITEM it;
                it.mask = TVIF_HANDLE | TVIF_STATE;
                it.hItem = item;
                it.stateMask = TVIS_STATEIMAGEMASK;
                it.state = INDEXTOSTATEIMAGEMASK(ticked ? 1 : 2);
                SendMessage(handle, TVM_SETITEM, 0, reinterpret_cast<LPARAM>(&it));
            });
        });
        auto expand = [this, handle, number](wxTreeEvent& e, WPARAM how) {
            std::uintptr_t n = number(e.GetItem());
            if (!n || Syncing) return;
            Act(handle, [handle, n, how] { SendMessage(handle, TVM_EXPAND, how, static_cast<LPARAM>(n)); });
        };
        t->Bind(wxEVT_TREE_ITEM_EXPANDED, [expand](wxTreeEvent& e) { expand(e, TVE_EXPAND); });
        t->Bind(wxEVT_TREE_ITEM_COLLAPSED, [expand](wxTreeEvent& e) { expand(e, TVE_COLLAPSE); });
        auto notify = [this, handle, t](int code) {
            PointCursor(t, handle);
            Act(handle, [handle, code] {
                NMHDR h;
                h.code = static_cast<UINT>(code);
                detail::NotifyParent(handle, h);
            });
        };
        t->Bind(wxEVT_TREE_ITEM_ACTIVATED, [notify](wxTreeEvent&) { notify(NM_DBLCLK); });
        t->Bind(wxEVT_TREE_ITEM_RIGHT_CLICK, [notify](wxTreeEvent&) { notify(NM_RCLICK); });
        return t;
    }

    wxWindow* CreateList(HWND handle, const WindowRecord& w, wxWindow* parent, wxPoint at, wxSize size) {
        long style = wxLC_REPORT | wxBORDER_SUNKEN;
        if (w.Style & LVS_SINGLESEL) style |= wxLC_SINGLE_SEL;
        if (w.Style & LVS_EDITLABELS) style |= wxLC_EDIT_LABELS;
        auto* l = new wxListCtrl(parent, wxID_ANY, at, size, style);
        auto notify = [handle](int code, int row) {
            NMITEMACTIVATE nm;
            nm.hdr.code = static_cast<UINT>(code);
            nm.iItem = row;
            detail::NotifyParent(handle, nm.hdr);
        };
        l->Bind(wxEVT_LIST_ITEM_SELECTED, [this, handle, l, notify](wxListEvent& e) {
            if (Syncing) return;
            int row = static_cast<int>(e.GetIndex());
            bool add = wxGetKeyState(WXK_CONTROL);
            PointCursor(l, handle);
            Act(handle, [handle, row, add, notify] {
                auto* s = ControlStateOf<ListViewState>(handle);
                if (!s || row >= static_cast<int>(s->Rows.size())) return;
                if (!add)
                    for (int i = 0; i < static_cast<int>(s->Rows.size()); ++i)
                        if (i != row) detail::SetListRowState(handle, i, 0, LVIS_SELECTED);
                detail::SetListRowState(handle, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
                notify(NM_CLICK, row);
            });
        });
        l->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this, handle, l, notify](wxListEvent& e) {
            int row = static_cast<int>(e.GetIndex());
            PointCursor(l, handle);
            Act(handle, [handle, row, notify] {
                auto* s = ControlStateOf<ListViewState>(handle);
                if (!s || row >= static_cast<int>(s->Rows.size())) return;
                detail::SetListRowState(handle, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
                notify(NM_DBLCLK, row);
            });
        });
        l->Bind(wxEVT_LIST_ITEM_RIGHT_CLICK, [this, handle, l, notify](wxListEvent& e) {
            int row = static_cast<int>(e.GetIndex());
            PointCursor(l, handle);
            Act(handle, [row, notify] { notify(NM_RCLICK, row); });
        });
        l->Bind(wxEVT_LEFT_DOWN, [this, handle, l](wxMouseEvent& e) {
            e.Skip();
            int flags = 0;
            if (l->HitTest(e.GetPosition(), flags) == wxNOT_FOUND)
                Act(handle, [handle] { detail::SetListRowState(handle, -1, 0, LVIS_SELECTED); });
        });
        l->Bind(wxEVT_LEFT_DCLICK, [this, handle, l, notify](wxMouseEvent& e) {
            e.Skip();
            int flags = 0;
            if (l->HitTest(e.GetPosition(), flags) != wxNOT_FOUND) return;
            PointCursor(l, handle);
            Act(handle, [notify] { notify(NM_DBLCLK, -1); });
        });
        l->Bind(wxEVT_LIST_END_LABEL_EDIT, [this, handle](wxListEvent& e) {
            e.Veto();  // the core sets the row's text when its owner accepts it
            std::optional<std::string> text;
            if (!e.IsEditCancelled()) text = N(e.GetLabel());
            Act(handle, [handle, text] {
                auto* s = ControlStateOf<ListViewState>(handle);
                if (s && s->EditingRow >= 0) detail::EndListLabelEdit(handle, text);
            });
        });
        return l;
    }

    // ---- Bringing the shown windows in line.
    // Only what changed: nothing when the window system has not changed since
    // the last time (an idle program costs no core), else the top-level
    // windows in which something changed, each with all it holds. A window
    // that is shown but not on the screen yet is looked at until it is there.
    void Sync() {
        if (!Running) return;
        const std::uint64_t generation = detail::ChangeGeneration();
        if (generation == SyncedGeneration && !AwaitingScreen && GetFocus() == LastFocus) return;
        ++Syncing;
        struct Leave {
            int& N;
            ~Leave() { --N; }
        } leave{Syncing};
        DropDead();
        bool awaiting = false;
        for (HWND top : TopLevelWindows()) {
            WindowRecord* w = detail::Find(top);
            if (!w || Upper(w->ClassName) == Upper(TOOLTIPS_CLASS)) continue;
            auto found = Mirrors.find(top);
            if (found == Mirrors.end() && !w->Visible) continue;  // shown once before it gets a window
            if (found != Mirrors.end() && found->second.Synced >= detail::WindowChangeGeneration(top)) {
                Present(found->second, *w);
            } else {
                wxWindow* owner = w->Owner && Mirrors.count(w->Owner) ? Mirrors[w->Owner].Window : nullptr;
                SyncWindow(top, w->Owner, owner, true);
                ++BroughtInLine;
                found = Mirrors.find(top);
                if (found == Mirrors.end()) continue;
                // A change made while the window was brought in line (a
                // message it sent) comes after this generation: it is seen next time.
                found->second.Synced = generation;
            }
            if (found->second.Visible == 1 && !found->second.Presented) awaiting = true;
        }
        AwaitingScreen = awaiting;
        for (HWND top : TopLevelWindows())
            if (WindowRecord* w = detail::Find(top); w && Upper(w->ClassName) == Upper(TOOLTIPS_CLASS))
                SyncToolTips(top);
        HWND focus = GetFocus();
        if (focus != LastFocus) {
            LastFocus = focus;
            if (wxWindow* f = Shown(focus)) f->SetFocus();
        }
        SyncedGeneration = generation;
    }

    // The tools of a tooltip window that name a control show their text over
    // the control while the tooltip window is active.
    void SyncToolTips(HWND tips) {
        auto* s = ControlStateOf<ToolTipState>(tips);
        if (!s) return;
        for (const Tool& tool : s->Tools) {
            if (!(tool.Flags & TTF_IDISHWND)) continue;
            auto it = Mirrors.find(reinterpret_cast<HWND>(tool.Id));
            if (it == Mirrors.end() || !it->second.Window) continue;
            Mirror& m = it->second;
            std::string text = s->Active ? ToolText(tool) : std::string();
            if (m.TipKnown && m.Tip == text) continue;
            m.Tip = text;
            m.TipKnown = true;
            if (text.empty())
                m.Window->UnsetToolTip();
            else
                m.Window->SetToolTip(W(text));
        }
    }

    void DropDead() {
        std::vector<HWND> dead;
        for (auto& [h, m] : Mirrors)
            if (!IsWindow(h)) dead.push_back(h);
        std::set<HWND> deadSet(dead.begin(), dead.end());
        for (HWND h : dead) {
            Mirror& m = Mirrors[h];
            // A child goes with its parent's wx window; a top-level window goes itself.
            bool parentGoes = !m.TopLevel && deadSet.count(m.Parent);
            if (!parentGoes && m.Window) m.Window->Destroy();
            if (!parentGoes && m.OwnsLeader && m.Leader) m.Leader->Destroy();
        }
        for (HWND h : dead) {
            Back.erase(Mirrors[h].Window);
            Mirrors.erase(h);
        }
    }

    void SyncWindow(HWND handle, HWND coreParent, wxWindow* parent, bool topLevel) {
        WindowRecord* w = detail::Find(handle);
        if (!w) return;
        auto found = Mirrors.find(handle);
        if (found == Mirrors.end()) {
            Mirror m;
            m.Handle = handle;
            m.Parent = coreParent;
            m.K = KindOf(*w);
            m.TopLevel = topLevel;
            PendingLeader = nullptr;
            PendingLeaderOwned = false;
            m.Window = Create(handle, *w, parent);
            if (!m.Window) return;
            m.Leader = PendingLeader;
            m.OwnsLeader = PendingLeaderOwned;
            if (m.K == Kind::Frame || m.K == Kind::Dialog) {
                // The sole child of a top-level window fills its client area;
                // the controls live on it at the places the core gives them.
                m.Inner = new wxPanel(m.Window, wxID_ANY);
                m.Inner->SetFont(DialogFont());
            }
            Back[m.Window] = handle;
            found = Mirrors.emplace(handle, std::move(m)).first;
        }
        Mirror& m = found->second;
        SyncCommon(m, *w);
        SyncKind(m, *w);
        w = detail::Find(handle);
        if (!w) return;
        // Children of trees and lists (the in-place edit of a row) are the control's own business.
        if (m.K == Kind::Tree || m.K == Kind::List) return;
        // Group boxes go last: the toolkit gives the pointer to the first child
        // whose rectangle holds it, so a frame drawn around controls must come
        // after them, or the pointer over a control finds the frame (and not the
        // control's tooltip). The order of the other controls stays the core's.
        std::vector<HWND> children = w->Children;
        std::stable_partition(children.begin(), children.end(), [](HWND c) {
            const WindowRecord* r = detail::Find(c);
            return !r || KindOf(*r) != Kind::Group;
        });
        for (HWND c : children) SyncWindow(c, handle, m.Inner ? m.Inner : m.Window, false);
    }

    void SyncCommon(Mirror& m, const WindowRecord& w) {
        wxWindow* win = m.Window;
        if (std::memcmp(&m.Rect, &w.Rect, sizeof(RECT)) != 0) {
            m.Rect = w.Rect;
            if (m.TopLevel) {
                RECT client;
                GetClientRect(m.Handle, &client);
                win->SetPosition(ScreenPlace(m, w));
                m.Client = wxSize(std::max<int>(client.right, 1), std::max<int>(client.bottom, 1));
                win->SetClientSize(m.Client);
            } else {
                int height = w.Rect.bottom - w.Rect.top;
                if (m.K == Kind::Tab) height = std::min(height, TabRowHeight);
                if (m.K == Kind::Combo) height = -1;
                win->SetSize(w.Rect.left, w.Rect.top, std::max<int>(w.Rect.right - w.Rect.left, 1),
                             height < 0 ? -1 : std::max(height, 1));
            }
        }
        if (m.TopLevel && m.K == Kind::Frame) SyncMenu(m);
        int enabled = (w.Style & WS_DISABLED) ? 0 : 1;
        if (m.Enabled != enabled) {
            m.Enabled = enabled;
            win->Enable(enabled != 0);
        }
        std::string text = w.Title;
        if (!m.TextKnown || m.Text != text) {
            m.Text = text;
            m.TextKnown = true;
            switch (m.K) {
                case Kind::Frame:
                case Kind::Dialog: static_cast<wxTopLevelWindow*>(win)->SetTitle(W(text)); break;
                case Kind::Button:
                case Kind::Check:
                case Kind::Radio:
                case Kind::Group: win->SetLabel(W(text)); break;
                case Kind::Text: {
                    // A static with room for more than one line breaks its
                    // text between words, as the dialog manager does.
                    auto* label = static_cast<wxStaticText*>(win);
                    label->SetLabel(W(text));
                    if (label->GetSize().y >= 2 * label->GetCharHeight()) label->Wrap(label->GetSize().x);
                    break;
                }
                case Kind::Edit: {
                    auto* t = static_cast<wxTextCtrl*>(win);
                    // Compared as shown: a Windows-1252 text stays as it is
                    // until the user changes it.
                    if (t->GetValue() != W(text)) t->ChangeValue(W(text));
                    break;
                }
                default: break;
            }
        }
        int visible = w.Visible ? 1 : 0;
        if (m.Visible != visible) {
            m.Visible = visible;
            win->Show(visible != 0);
            m.Presented = false;
        }
        Present(m, w);
        if (m.TopLevel && m.Raised != w.RaiseRequests) {
            m.Raised = w.RaiseRequests;
            if (visible && win->IsShownOnScreen()) win->Raise();
        }
    }

    // A window that has just come on the screen is raised and takes the
    // keyboard, as a window manager would do (also when there is none).
    void Present(Mirror& m, const WindowRecord& w) {
        if (!m.TopLevel || m.Visible != 1 || m.Presented || !m.Window->IsShownOnScreen()) return;
        m.Presented = true;
        // A window the core made maximised is maximised by the window
        // manager once; the user may restore it.
        if (m.K == Kind::Frame && (w.Style & WS_MAXIMIZE) && !m.MaximisedOnce) {
            m.MaximisedOnce = true;
            static_cast<wxFrame*>(m.Window)->Maximize(true);
        }
        m.Window->Raise();
        LastFocus = nullptr;  // the focused control is given the keyboard again
    }

    // Where a top-level window goes on the screen: where the core puts it,
    // but for a browser window (a modeless dialog, a frame of its own). The
    // core places that one relative to its owner's client area, which on the
    // screen lies below a title bar and a menu bar of the toolkit's heights:
    // it keeps its place relative to the client area shown (so the owner's
    // toolbar stays free), inside the screen.
    wxPoint ScreenPlace(const Mirror& m, const WindowRecord& w) {
        const wxPoint at(w.Rect.left, w.Rect.top);
        if (m.K != Kind::Dialog || !dynamic_cast<wxFrame*>(m.Window)) return at;
        const HWND owner = GetWindowOwner(m.Handle);
        const auto found = Mirrors.find(owner);
        if (!owner || found == Mirrors.end() || !found->second.Window->IsShownOnScreen()) return at;
        POINT core{0, 0};
        if (!ClientToScreen(owner, &core)) return at;
        const Mirror& o = found->second;
        const wxPoint shown = (o.Inner ? o.Inner : o.Window)->ClientToScreen(wxPoint(0, 0));
        const int width = w.Rect.right - w.Rect.left, height = w.Rect.bottom - w.Rect.top;
        return wxPoint(std::clamp<int>(at.x + shown.x - core.x, 0, std::max(GetSystemMetrics(SM_CXSCREEN) - width, 0)),
                       std::clamp<int>(at.y + shown.y - core.y, 0, std::max(GetSystemMetrics(SM_CYSCREEN) - height, 0)));
    }

    static std::string MenuSignature(HMENU menu) {
        std::ostringstream out;
        std::function<void(HMENU)> walk = [&](HMENU m) {
            out << '[';
            for (const auto& item : MenuItems(m)) {
                out << item.Id << ':' << item.Flags << ':' << item.Text << ';';
                if (item.Popup) walk(item.Popup);
            }
            out << ']';
        };
        if (menu) walk(menu);
        return out.str();
    }

    static void FillMenu(wxMenu* target, HMENU menu) {
        for (const auto& item : MenuItems(menu)) {
            bool grayed = (item.Flags & (MF_GRAYED | MF_DISABLED)) != 0;
            if (item.Flags & MF_SEPARATOR) {
                target->AppendSeparator();
            } else if (item.Popup) {
                auto* sub = new wxMenu;
                FillMenu(sub, item.Popup);
                wxMenuItem* entry = target->AppendSubMenu(sub, W(item.Text));
                entry->Enable(!grayed);
            } else {
                bool checked = (item.Flags & MF_CHECKED) != 0;
                wxMenuItem* entry = target->Append(WxId(item.Id), W(item.Text), wxEmptyString,
                                                   checked ? wxITEM_CHECK : wxITEM_NORMAL);
                if (checked) entry->Check(true);
                entry->Enable(!grayed);
            }
        }
    }

    void SyncMenu(Mirror& m) {
        auto* frame = static_cast<wxFrame*>(m.Window);
        HMENU menu = GetMenu(m.Handle);
        std::string signature = MenuSignature(menu);
        if (signature == m.Menu) return;
        m.Menu = signature;
        wxMenuBar* old = frame->GetMenuBar();
        wxMenuBar* bar = nullptr;
        if (menu) {
            bar = new wxMenuBar;
            for (const auto& item : MenuItems(menu)) {
                if (!item.Popup) continue;
                auto* sub = new wxMenu;
                FillMenu(sub, item.Popup);
                bar->Append(sub, W(item.Text));
                if (item.Flags & (MF_GRAYED | MF_DISABLED)) bar->EnableTop(bar->GetMenuCount() - 1, false);
            }
        }
        frame->SetMenuBar(bar);
        delete old;
        RECT client;
        GetClientRect(m.Handle, &client);
        m.Client = wxSize(std::max<int>(client.right, 1), std::max<int>(client.bottom, 1));
        frame->SetClientSize(m.Client);
    }

    void SyncKind(Mirror& m, const WindowRecord& w) {
        switch (m.K) {
            case Kind::Check:
            case Kind::Radio: {
                auto* s = ControlStateOf<ButtonState>(m.Handle);
                if (!s) break;
                if (m.K == Kind::Check)
                    static_cast<wxCheckBox*>(m.Window)->SetValue(s->Check == BST_CHECKED);
                else {
                    // Checking one button turns its group's others off; with
                    // no button checked in the core the hidden leader is on.
                    auto* radio = static_cast<wxRadioButton*>(m.Window);
                    const bool checked = s->Check == BST_CHECKED;
                    if (checked && !radio->GetValue())
                        radio->SetValue(true);
                    else if (!checked && radio->GetValue() && m.Leader)
                        m.Leader->SetValue(true);
                }
                break;
            }
            case Kind::Picture: {
                auto* s = ControlStateOf<StaticState>(m.Handle);
                std::string key = std::to_string(s ? NumberFromHandle(s->Image) : 0);
                if (key == m.States) break;
                m.States = key;
                wxBitmap bmp = s ? BitmapPart(s->Image, 0, 0) : wxBitmap();
                static_cast<wxStaticBitmap*>(m.Window)->SetBitmap(bmp.IsOk() ? bmp : wxBitmap(1, 1));
                break;
            }
            case Kind::Edit: {
                auto* s = ControlStateOf<EditState>(m.Handle);
                auto* t = static_cast<wxTextCtrl*>(m.Window);
                if (s && !(w.Style & ES_MULTILINE)) t->SetMaxLength(static_cast<unsigned long>(s->Limit));
                t->SetEditable(!(w.Style & ES_READONLY));
                break;
            }
            case Kind::Combo: {
                auto* s = ControlStateOf<ComboBoxState>(m.Handle);
                if (!s) break;
                auto* c = static_cast<wxChoice*>(m.Window);
                std::string items;
                for (const auto& e : s->Items) items += e.Text + '\n';
                if (items != m.Structure) {
                    m.Structure = items;
                    c->Clear();
                    for (const auto& e : s->Items) c->Append(W(e.Text));
                }
                if (c->GetSelection() != s->Current) c->SetSelection(s->Current);
                break;
            }
            case Kind::ListBox: {
                auto* s = ControlStateOf<ListBoxState>(m.Handle);
                if (!s) break;
                auto* l = static_cast<wxListBox*>(m.Window);
                std::string items;
                for (const auto& e : s->Items) items += e.Text + '\n';
                if (items != m.Structure) {
                    m.Structure = items;
                    l->Clear();
                    for (const auto& e : s->Items) l->Append(W(e.Text));
                }
                if (s->Current >= 0 && l->GetSelection() != s->Current) l->SetSelection(s->Current);
                if (s->Current < 0 && l->GetSelection() != wxNOT_FOUND) l->SetSelection(wxNOT_FOUND);
                break;
            }
            case Kind::Tree: SyncTree(m); break;
            case Kind::List: SyncList(m); break;
            case Kind::Tab: {
                auto* s = ControlStateOf<TabState>(m.Handle);
                if (!s) break;
                auto* t = static_cast<TabStrip*>(m.Window);
                std::vector<std::string> tabs;
                for (const auto& e : s->Tabs) tabs.push_back(e.Text);
                if (tabs != t->Tabs || s->Current != t->Current) {
                    t->Tabs = tabs;
                    t->Current = s->Current;
                    t->Refresh();
                }
                break;
            }
            case Kind::Toolbar: SyncToolbar(m); break;
            default: break;
        }
    }

    static std::string ToolbarTip(HWND toolbar, int command) {
        auto* state = ControlStateOf<ToolbarState>(toolbar);
        if (!state) return {};
        NMTTDISPINFO info;
        info.hdr.hwndFrom = state->ToolTips;
        info.hdr.idFrom = static_cast<UINT_PTR>(command);
        info.hdr.code = TTN_NEEDTEXT;
        try {
            SendMessage(GetParent(toolbar), WM_NOTIFY, static_cast<WPARAM>(command), reinterpret_cast<LPARAM>(&info));
        } catch (...) {
            return {};
        }
        if (info.lpszText && IS_INTRESOURCE(info.lpszText))
            return StringResource(info.hinst, static_cast<UINT>(RESOURCE_NUMBER(info.lpszText))).value_or("");
        if (info.lpszText && info.lpszText != LPSTR_TEXTCALLBACK) return info.lpszText;
        return info.szText;
    }

    void SyncToolbar(Mirror& m) {
        auto* s = ControlStateOf<ToolbarState>(m.Handle);
        if (!s) return;
        auto* bar = static_cast<wxToolBar*>(m.Window);
        std::ostringstream structure, states;
        structure << s->ImageCount << ':';
        for (HBITMAP b : s->Bitmaps) structure << NumberFromHandle(b) << ',';
        for (const auto& b : s->Buttons) {
            structure << b.Command << ':' << int(b.Style) << ':' << b.Bitmap << ';';
            states << int(b.State) << ';';
        }
        if (structure.str() != m.Structure) {
            m.Structure = structure.str();
            m.States.clear();
            bar->ClearTools();
            int size = s->ImageHeight;
            int width = size;
            if (s->Bitmaps.size() == 1 && s->ImageCount > 0)
                if (const BitmapRecord* r = BitmapOf(s->Bitmaps.front())) width = r->Width / s->ImageCount;
            bar->SetToolBitmapSize(wxSize(width, size));
            for (const auto& b : s->Buttons) {
                if (b.Style & TBSTYLE_SEP) {
                    bar->AddSeparator();
                    continue;
                }
                // Images run on through the bitmaps in the order they were added.
                wxBitmap image;
                int index = b.Bitmap, left = 0;
                for (HBITMAP source : s->Bitmaps) {
                    const BitmapRecord* r = BitmapOf(source);
                    int count = r && width > 0 ? r->Width / width : 0;
                    if (index < count) {
                        left = index * width;
                        image = BitmapPart(source, left, width);
                        break;
                    }
                    index -= count;
                }
                if (!image.IsOk()) image = wxBitmap(width, size);
                // A button of a check group is a check tool: a radio tool of wx
                // would check itself when made, and the core holds the state.
                wxItemKind kind = (b.Style & TBSTYLE_CHECK) ? wxITEM_CHECK : wxITEM_NORMAL;
                std::string tip = ToolbarTip(m.Handle, b.Command);
                bar->AddTool(WxId(static_cast<UINT>(b.Command)), wxEmptyString, image, W(tip), kind);
            }
            bar->Realize();
        }
        if (states.str() != m.States) {
            m.States = states.str();
            for (const auto& b : s->Buttons) {
                if (b.Style & TBSTYLE_SEP) continue;
                int id = WxId(static_cast<UINT>(b.Command));
                bar->EnableTool(id, (b.State & TBSTATE_ENABLED) != 0);
                if (b.Style & TBSTYLE_CHECK) bar->ToggleTool(id, (b.State & TBSTATE_CHECKED) != 0);
            }
        }
    }

    void SyncTree(Mirror& m) {
        auto* s = ControlStateOf<TreeViewState>(m.Handle);
        if (!s) return;
        auto* t = static_cast<wxTreeCtrl*>(m.Window);
        std::ostringstream structure;
        structure << NumberFromHandle(s->NormalImages) << ':' << ImageList_GetImageCount(s->NormalImages) << '|';
        std::function<void(const std::vector<HTREEITEM>&)> describe = [&](const std::vector<HTREEITEM>& items) {
            structure << '[';
            for (HTREEITEM h : items)
                if (const TreeNode* n = s->Find(h)) {
                    structure << NumberFromHandle(h) << ':' << n->Image << ':' << n->SelectedImage << ':' << n->Text
                              << '\x01';
                    describe(n->Children);
                }
            structure << ']';
        };
        describe(s->Roots);
        if (structure.str() != m.Structure) {
            m.Structure = structure.str();
            t->DeleteAllItems();
            m.Items.clear();
            if (wxImageList* images = ImagesOf(s->NormalImages))
                t->AssignImageList(images);
            else
                t->SetImageList(nullptr);
            wxTreeItemId root = t->AddRoot("");
            std::function<void(const wxTreeItemId&, const std::vector<HTREEITEM>&)> add =
                [&](const wxTreeItemId& parent, const std::vector<HTREEITEM>& items) {
                    for (HTREEITEM h : items) {
                        const TreeNode* n = s->Find(h);
                        if (!n) continue;
                        bool images = t->GetImageList() != nullptr;
                        wxTreeItemId id = t->AppendItem(parent, W(n->Text), images ? n->Image : -1,
                                                        images ? n->SelectedImage : -1,
                                                        new TreeData(NumberFromHandle(h)));
                        m.Items[NumberFromHandle(h)] = id;
                        add(id, n->Children);
                    }
                };
            add(root, s->Roots);
        }
        bool checks = (GetWindowLong(m.Handle, GWL_STYLE) & TVS_CHECKBOXES) != 0;
        for (auto& [number, id] : m.Items) {
            const TreeNode* n = s->Find(HandleFromNumber<HTREEITEM>(number));
            if (!n) continue;
            if (checks) {
                int state = static_cast<int>((n->State & TVIS_STATEIMAGEMASK) >> 12);
                int shown = state > 0 && state < 3 ? state : wxTREE_ITEMSTATE_NONE;
                if (t->GetItemState(id) != shown) t->SetItemState(id, shown);
            }
            bool expanded = (n->State & TVIS_EXPANDED) != 0;
            if (t->ItemHasChildren(id) && t->IsExpanded(id) != expanded) {
                if (expanded)
                    t->Expand(id);
                else
                    t->Collapse(id);
            }
        }
        wxTreeItemId want;
        if (auto it = m.Items.find(NumberFromHandle(s->Caret)); s->Caret && it != m.Items.end()) want = it->second;
        wxTreeItemId have = t->GetSelection();
        if (want.IsOk() && (!have.IsOk() || have != want)) {
            t->SelectItem(want);
            t->EnsureVisible(want);
        } else if (!want.IsOk() && have.IsOk()) {
            t->Unselect();
        }
    }

    void SyncList(Mirror& m) {
        auto* s = ControlStateOf<ListViewState>(m.Handle);
        if (!s) return;
        auto* l = static_cast<wxListCtrl*>(m.Window);
        std::ostringstream structure;
        structure << NumberFromHandle(s->SmallImages) << '|';
        for (const auto& c : s->Columns) structure << c.Text << ':' << c.Width << ':' << c.Format << ';';
        structure << '|';
        for (const auto& r : s->Rows) {
            structure << r.Image << ':';
            for (const auto& text : r.Texts) structure << text << '\x01';
            structure << ';';
        }
        if (structure.str() != m.Structure) {
            m.Structure = structure.str();
            l->ClearAll();
            wxImageList* images = ImagesOf(s->SmallImages);
            if (images)
                l->AssignImageList(images, wxIMAGE_LIST_SMALL);
            else
                l->SetImageList(nullptr, wxIMAGE_LIST_SMALL);
            for (std::size_t c = 0; c < s->Columns.size(); ++c) {
                const auto& col = s->Columns[c];
                wxListColumnFormat format = col.Format == LVCFMT_RIGHT    ? wxLIST_FORMAT_RIGHT
                                            : col.Format == LVCFMT_CENTER ? wxLIST_FORMAT_CENTRE
                                                                          : wxLIST_FORMAT_LEFT;
                l->InsertColumn(static_cast<long>(c), W(col.Text), format, col.Width > 0 ? col.Width : -1);
            }
            if (s->Columns.empty()) l->InsertColumn(0, "");
            for (std::size_t r = 0; r < s->Rows.size(); ++r) {
                const auto& row = s->Rows[r];
                std::string first = row.Texts.empty() ? std::string() : row.Texts.front();
                long at = l->InsertItem(static_cast<long>(r), W(first), images ? row.Image : -1);
                for (std::size_t c = 1; c < row.Texts.size() && c < s->Columns.size(); ++c)
                    l->SetItem(at, static_cast<long>(c), W(row.Texts[c]));
            }
            // A column is at least as wide as its widest text in the shown font
            // (the core's widths were chosen for a narrower one).
            for (std::size_t c = 0; c < s->Columns.size(); ++c) {
                int needs = l->GetTextExtent(W(s->Columns[c].Text)).x;
                for (const auto& row : s->Rows)
                    if (c < row.Texts.size()) needs = std::max(needs, l->GetTextExtent(W(row.Texts[c])).x);
                int imageWidth = 0, imageHeight = 0;
                if (c == 0 && images && images->GetImageCount() > 0) images->GetSize(0, imageWidth, imageHeight);
                needs += imageWidth + ListCellMargin;
                if (l->GetColumnWidth(static_cast<int>(c)) < needs) l->SetColumnWidth(static_cast<int>(c), needs);
            }
        }
        for (std::size_t r = 0; r < s->Rows.size() && r < static_cast<std::size_t>(l->GetItemCount()); ++r) {
            bool selected = (s->Rows[r].State & LVIS_SELECTED) != 0;
            bool shown = (l->GetItemState(static_cast<long>(r), wxLIST_STATE_SELECTED) & wxLIST_STATE_SELECTED) != 0;
            if (selected != shown)
                l->SetItemState(static_cast<long>(r), selected ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
        }
        if (s->EditingRow >= 0 && s->EditingRow < l->GetItemCount() && !l->GetEditControl())
            l->EditLabel(s->EditingRow);
    }

    // ---- Questions.
    wxWindow* ParentFor(HWND owner) {
        Sync();
        HWND top = owner ? detail::TopLevelOf(owner) : nullptr;
        return Shown(top);
    }

    wxWindow* Shown(HWND handle) {
        auto it = Mirrors.find(handle);
        return (handle && it != Mirrors.end()) ? it->second.Window : nullptr;
    }

    int MessageBoxAnswer(const MessageBoxRecord& box) override {
        long style = 0;
        switch (box.Type & MB_TYPEMASK) {
            case MB_OKCANCEL: style = wxOK | wxCANCEL; break;
            case MB_YESNO: style = wxYES_NO; break;
            case MB_YESNOCANCEL: style = wxYES_NO | wxCANCEL; break;
            default: style = wxOK; break;
        }
        switch (box.Type & MB_ICONMASK) {
            case MB_ICONERROR: style |= wxICON_ERROR; break;
            case MB_ICONQUESTION: style |= wxICON_QUESTION; break;
            case MB_ICONEXCLAMATION: style |= wxICON_WARNING; break;
            case MB_ICONINFORMATION: style |= wxICON_INFORMATION; break;
            default: break;
        }
        // The generic box shows the icon (GTK's own shows none). It does not
        // break its lines: a long one (a path, a model's stop) is broken here,
        // so that the box stays on the screen.
        // The box makes its window when it is shown: the lines are measured
        // in the font its texts take.
        const int width = std::max(320, wxGetClientDisplayRect().width * 2 / 3);
        wxScreenDC screen;
        screen.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
        const wxString text =
            WrappedTo(W(box.Text), width, [&screen](const wxString& line) { return screen.GetTextExtent(line).x; });
        wxGenericMessageDialog dialog(ParentFor(box.Owner), text, W(box.Caption), style);
        switch (dialog.ShowModal()) {
            case wxID_YES: return IDYES;
            case wxID_NO: return IDNO;
            case wxID_CANCEL: return (box.Type & MB_TYPEMASK) == MB_OK ? IDOK : IDCANCEL;
            default: return IDOK;
        }
    }

    std::optional<std::string> FileDialogAnswer(const FileDialogRecord& record) override {
        wxString wildcard;
        for (const auto& [description, pattern] : record.Filters) {
            if (pattern.empty()) continue;
            if (!wildcard.empty()) wildcard += "|";
            wildcard += W(description) + "|" + W(pattern);
        }
        if (wildcard.empty()) wildcard = "*";
        std::string initial = record.InitialName;
        std::replace(initial.begin(), initial.end(), '\\', '/');
        std::string folder = record.CurrentDirectory, name = initial;
        if (auto slash = initial.rfind('/'); slash != std::string::npos) {
            folder = initial.substr(0, slash);
            name = initial.substr(slash + 1);
        }
        long style = record.Save ? (wxFD_SAVE | ((record.Flags & OFN_OVERWRITEPROMPT) ? wxFD_OVERWRITE_PROMPT : 0))
                                 : (wxFD_OPEN | ((record.Flags & OFN_FILEMUSTEXIST) ? wxFD_FILE_MUST_EXIST : 0));
        wxFileDialog dialog(ParentFor(record.Owner), W(record.Title.empty() ? (record.Save ? "Save As" : "Open")
                                                                            : record.Title),
                            W(folder), W(name), wildcard, style);
        if (record.FilterIndex > 0) dialog.SetFilterIndex(static_cast<int>(record.FilterIndex) - 1);
        if (dialog.ShowModal() != wxID_OK) return std::nullopt;
        return N(dialog.GetPath());
    }

    std::optional<std::string> FolderAnswer(const FolderPickerRequest& request) override {
        wxDirDialog dialog(ParentFor(request.Owner), W(request.Title), wxGetCwd(),
                           wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
        if (dialog.ShowModal() != wxID_OK) return std::nullopt;
        return N(dialog.GetPath());
    }

    std::optional<UINT> PopupAnswer(const PopupRecord& popup) override {
        wxWindow* parent = ParentFor(popup.Owner);
        if (!parent) return std::nullopt;
        wxMenu menu;
        FillMenu(&menu, popup.Menu);
        HWND top = detail::TopLevelOf(popup.Owner);
        POINT at{popup.X, popup.Y};
        ScreenToClient(top, &at);
        int chosen = parent->GetPopupMenuSelectionFromUser(menu, wxPoint(at.x, at.y));
        if (chosen == wxID_NONE) return std::nullopt;
        return CommandOf(chosen);
    }
};

// The application object wx needs; the program's own loop runs the show.
class DisplayApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

Backend* TheBackend = nullptr;

// Whether wx runs, and whether it has ended in this process. wx cannot start
// again once cleaned up: its GTK renderer keeps the widgets it drew headers
// and buttons with at the first start, and draws with them freed.
enum class Toolkit { Down, Up, Ended };
Toolkit TheToolkit = Toolkit::Down;

bool StartToolkit() {
    if (TheToolkit != Toolkit::Down) return TheToolkit == Toolkit::Up;
    static int argc = 1;
    static char name[] = "tidra";
    static char* argv[] = {name, nullptr};
    wxApp::SetInstance(new DisplayApp);
    if (!wxEntryStart(argc, argv)) return false;  // no display reachable: wx has cleaned up
    if (!wxTheApp || !wxTheApp->CallOnInit()) {
        wxEntryCleanup();
        return false;
    }
    delete wxLog::SetActiveTarget(new wxLogStderr);
    // A failed check of wx is printed, never shown in a dialog of its own.
    wxSetAssertHandler([](const wxString& file, int line, const wxString&, const wxString& cond,
                          const wxString& message) {
        std::fprintf(stderr, "wx: %s(%d): %s %s\n", static_cast<const char*>(file.utf8_str()), line,
                     static_cast<const char*>(cond.utf8_str()), static_cast<const char*>(message.utf8_str()));
    });
    wxImage::AddHandler(new wxPNGHandler);
    ApplyCompactStyle();
    TheToolkit = Toolkit::Up;
    return true;
}

}  // namespace

bool Start() {
    if (TheBackend) return true;
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return false;
    if (!StartToolkit()) return false;
    TheBackend = new Backend;
    TheBackend->Running = true;
    TheBackend->Loop = new wxGUIEventLoop;
    wxEventLoopBase::SetActive(TheBackend->Loop);
    wxRect screen = wxGetClientDisplayRect();
    int width = 0, height = 0;
    wxDisplaySize(&width, &height);
    SetScreenSize(width > 0 ? width : screen.width, height > 0 ? height : screen.height);
    auto [baseX, baseY] = DialogFontBaseUnits();
    SetDialogBaseUnits(baseX, baseY);
    detail::SetUiAnswers(TheBackend);
    Backend* backend = TheBackend;
    SetInputSource([backend] { return backend->NextInput(); });
    return true;
}

void Stop(bool EndToolkit) {
    if (!TheBackend) return;
    if (detail::CurrentUiAnswers() == TheBackend) detail::SetUiAnswers(nullptr);
    SetInputSource(nullptr);
    TheBackend->Running = false;
    SetDialogBaseUnits(0, 0);
    for (auto& [h, m] : TheBackend->Mirrors)
        if (m.TopLevel && m.Window) m.Window->Destroy();
    TheBackend->Mirrors.clear();
    TheBackend->Back.clear();
    if (wxTheApp) wxTheApp->ProcessIdle();
    wxEventLoopBase::SetActive(nullptr);
    delete TheBackend->Loop;
    delete TheBackend;
    TheBackend = nullptr;
    if (EndToolkit && TheToolkit == Toolkit::Up) {
        wxEntryCleanup();
        TheToolkit = Toolkit::Ended;
    }
}

bool Active() { return TheBackend != nullptr; }

void Sync() {
    if (TheBackend) TheBackend->Sync();
}

std::uint64_t WindowsBroughtInLine() { return TheBackend ? TheBackend->BroughtInLine : 0; }

void Settle(int milliseconds) {
    if (!TheBackend) return;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    TheBackend->Sync();
    do {
        TheBackend->Pump(10);
    } while (std::chrono::steady_clock::now() < end);
}

void HandlePendingInput() {
    if (!TheBackend) return;
    while (TheBackend->RunNextAction()) {
    }
}

bool SaveScreenshot(HWND window, const std::string& path) {
    if (!TheBackend) return false;
    TheBackend->Sync();
    wxWindow* shown = TheBackend->Shown(window);
    if (!shown) return false;
    shown->Raise();
    shown->Refresh();
    shown->Update();
    Settle(300);
    wxRect r = shown->GetScreenRect();
    if (r.width <= 0 || r.height <= 0) return false;
    std::vector<unsigned char> rgb;
    if (!CaptureScreen(r.x, r.y, r.width, r.height, rgb)) return false;
    wxImage picture(r.width, r.height);
    std::copy(rgb.begin(), rgb.end(), picture.GetData());
    return picture.SaveFile(W(path), wxBITMAP_TYPE_PNG);
}

wxWindow* Shown(HWND window) { return TheBackend ? TheBackend->Shown(window) : nullptr; }

HWND CoreWindowOf(const wxWindow* window) { return TheBackend ? TheBackend->HandleOf(window) : nullptr; }

}  // namespace platform::display
