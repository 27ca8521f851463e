#include "DisplayFixture.h"

#include "app/InsertCommands.h"
#include "app/MainWindow.h"
#include "app/NomfichFiles.h"
#include "app/ProjectManagerState.h"
#include "browser/Browser.h"
#include "foundation/Arrays.h"
#include "hdf/HDFOutput.h"
#include "model/ModelData.h"
#include "platform/display/ScreenCapture.h"

#include <wx/dcclient.h>
#include <wx/generic/msgdlgg.h>
#include <wx/listctrl.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <cstdlib>
#include <set>
#include <thread>

namespace tidra::test::display {

using namespace tidra::app;
namespace fs = std::filesystem;

bool WaitForWindowManager(int timeoutMs) {
    Display* x = XOpenDisplay(nullptr);
    if (!x) return false;
    Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool found = false;
    while (!found && std::chrono::steady_clock::now() < end) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(x, DefaultRootWindow(x), check, 0, 1, False, XA_WINDOW, &type, &format, &items,
                               &after, &data) == Success &&
            type == XA_WINDOW && items == 1)
            found = true;
        if (data) XFree(data);
        if (!found) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    XCloseDisplay(x);
    return found;
}

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        platform::display::HandlePendingInput();
        PumpMessages();
        platform::display::Sync();
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        platform::display::Settle(10);
    }
}

std::string ArtefactPath(const std::string& name) {
    const char* folder = std::getenv("TIDRA_DISPLAY_ARTEFACTS");
    if (!folder || !*folder) return (fs::current_path() / name).string();
    fs::create_directories(folder);
    return (fs::path(folder) / name).string();
}

std::size_t Colours(const std::string& path) {
    wxImage image;
    if (!image.LoadFile(path, wxBITMAP_TYPE_PNG)) return 0;
    std::set<unsigned long> colours;
    const unsigned char* rgb = image.GetData();
    for (long i = 0; i < static_cast<long>(image.GetWidth()) * image.GetHeight(); ++i)
        colours.insert((static_cast<unsigned long>(rgb[3 * i]) << 16) | (rgb[3 * i + 1] << 8) | rgb[3 * i + 2]);
    return colours.size();
}

RECT ShownRect(wxWindow* window) {
    wxRect r = window->GetRect();
    return RECT{r.x, r.y, r.x + r.width, r.y + r.height};
}

RECT CoreRect(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    POINT origin{0, 0};
    ClientToScreen(GetParent(window), &origin);
    return RECT{r.left - origin.x, r.top - origin.y, r.right - origin.x, r.bottom - origin.y};
}

wxPoint Centre(wxWindow* w) {
    wxRect r = w->GetScreenRect();
    return {r.x + r.width / 2, r.y + r.height / 2};
}

inline namespace TIDRA_FILE_ID {

// The display, opened for one question and closed after it.
struct XDisplay {
    Display* X = XOpenDisplay(nullptr);
    ~XDisplay() {
        if (X) XCloseDisplay(X);
    }
};

std::vector<unsigned long> Property(Display* x, Window w, const char* name, Atom type) {
    std::vector<unsigned long> values;
    Atom actual = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(x, w, XInternAtom(x, name, False), 0, 64, False, type, &actual, &format, &items, &after,
                           &data) == Success &&
        data && format == 32)
        values.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + items);
    if (data) XFree(data);
    return values;
}

// Every window under w, depth first.
void Walk(Display* x, Window w, const std::function<void(Window)>& visit) {
    visit(w);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(x, w, &root, &parent, &children, &count)) return;
    std::vector<Window> kids(children, children + count);
    if (children) XFree(children);
    for (Window c : kids) Walk(x, c, visit);
}

}  // namespace

std::optional<unsigned long> ManagerFunctions(const std::string& title) {
    XDisplay d;
    std::optional<unsigned long> functions;
    if (!d.X) return functions;
    Atom hints = XInternAtom(d.X, "_MOTIF_WM_HINTS", False);
    Walk(d.X, DefaultRootWindow(d.X), [&](Window w) {
        char* name = nullptr;
        if (!XFetchName(d.X, w, &name) || !name) return;
        bool match = title == name;
        XFree(name);
        if (!match) return;
        std::vector<unsigned long> values = Property(d.X, w, "_MOTIF_WM_HINTS", hints);
        const unsigned long functionsGiven = 0x1;
        if (values.size() >= 2 && (values[0] & functionsGiven)) functions = values[1];
    });
    return functions;
}

std::optional<wxRect> ShownTooltip() {
    XDisplay d;
    std::optional<wxRect> shown;
    if (!d.X) return shown;
    Atom tooltip = XInternAtom(d.X, "_NET_WM_WINDOW_TYPE_TOOLTIP", False);
    Walk(d.X, DefaultRootWindow(d.X), [&](Window w) {
        std::vector<unsigned long> types = Property(d.X, w, "_NET_WM_WINDOW_TYPE", XA_ATOM);
        if (std::find(types.begin(), types.end(), tooltip) == types.end()) return;
        XWindowAttributes a{};
        if (!XGetWindowAttributes(d.X, w, &a) || a.map_state != IsViewable) return;
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(d.X, w, DefaultRootWindow(d.X), 0, 0, &x, &y, &child);
        shown = wxRect(x, y, a.width, a.height);
    });
    return shown;
}

int ChildProcesses() {
    int children = 0;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        auto close = line.rfind(')');
        if (close == std::string::npos || close + 2 > line.size()) continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        int parent = 0;
        rest >> state >> parent;
        if (parent == getpid()) ++children;
    }
    return children;
}

std::string FocusedWindowTitle() {
    XDisplay d;
    if (!d.X) return {};
    Window w = 0;
    int revert = 0;
    XGetInputFocus(d.X, &w, &revert);
    while (w && w != PointerRoot && w != DefaultRootWindow(d.X)) {
        char* name = nullptr;
        if (XFetchName(d.X, w, &name) && name) {
            std::string title = name;
            XFree(name);
            return title;
        }
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(d.X, w, &root, &parent, &children, &count)) break;
        if (children) XFree(children);
        w = parent;
    }
    return {};
}

HWND FindControl(HWND root, const std::string& text) {
    for (HWND c : ChildWindows(root)) {
        if (!IsWindowVisible(c)) continue;
        if (WindowText(c) == text) return c;
        if (HWND found = FindControl(c, text)) return found;
    }
    return nullptr;
}

wxTopLevelWindow* ShownBrowser(const std::string& title) {
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* top = dynamic_cast<wxTopLevelWindow*>(w); top && top->IsShownOnScreen() &&
                                                             top->GetTitle().ToStdString() == title &&
                                                             IsWindow(platform::display::CoreWindowOf(top)) &&
                                                             !scanlet::BrowserFileOf(platform::display::CoreWindowOf(top)).empty())
            return top;
    return nullptr;
}

void WriteWaterLevelResult(const std::string& name, int shift, bool landAt22) {
    fs::create_directories("Bay/res");
    ModuleHDFOutput::HDFOutputObject* obj = nullptr;
    int create = 0;
    ModuleHDFOutput::GetHDFFileAccess(nullptr, nullptr, &create);
    ModuleHDFOutput::HDFOpenFile(obj, obj, "Bay/res/" + name, create);
    tidra::Array2D<float> level(1, 4, 1, 5);
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 5; ++j) level(i, j) = 0.1f * static_cast<float>(10 * i + j + shift);
    if (landAt22) level(2, 2) = -9.9e15f;
    ModuleHDFOutput::SetHDFOutputParameters(obj, {.VGroupName = "WaterLevel", .VGroupClass = "Scalar",
                                                  .OutputNumber = 1, .DataSetName = "NotDefined", .Units = "m",
                                                  .FillValue = -9.9e15f, .ILB = 1, .IUB = 4, .JLB = 1, .JUB = 5});
    ModuleHDFOutput::HDFWriteScalar2D(obj, level);
    ModuleHDFOutput::HDFCloseFile(obj);
}

HWND ActiveModal(const std::string& title) {
    auto modal = ModalDialogs();
    if (modal.empty() || WindowText(modal.back()) != title) return nullptr;
    auto* shown = dynamic_cast<wxTopLevelWindow*>(platform::display::Shown(modal.back()));
    return shown && shown->IsShownOnScreen() && shown->IsActive() ? modal.back() : nullptr;
}

wxGenericMessageDialog* ActiveMessageBox() {
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* box = dynamic_cast<wxGenericMessageDialog*>(w); box && box->IsShownOnScreen() && box->IsActive())
            return box;
    return nullptr;
}

BoxContent Content(wxWindow* box) {
    BoxContent content;
    if (!box) return content;
    content.Cut = !wxGetClientDisplayRect().Contains(box->GetScreenRect());
    std::function<void(wxWindow*)> walk = [&](wxWindow* w) {
        for (wxWindow* c : w->GetChildren()) {
            if (auto* icon = dynamic_cast<wxStaticBitmap*>(c); icon && icon->GetBitmap().IsOk()) content.Icon = true;
            if (auto* text = dynamic_cast<wxStaticText*>(c); text && text->IsShown()) {
                content.Text += (content.Text.empty() ? "" : "\n") + text->GetLabel().utf8_string();
                const wxSize needs = text->GetBestSize(), room = text->GetSize();
                if (needs.x > room.x || needs.y > room.y || !box->GetScreenRect().Contains(text->GetScreenRect()))
                    content.Cut = true;
            }
            walk(c);
        }
    };
    walk(box);
    return content;
}

std::string WithoutBlanks(std::string text) {
    std::erase_if(text, [](char c) { return c == ' ' || c == '\n'; });
    return text;
}

wxTreeItemId ShownTreeItem(wxTreeCtrl* tree, const std::string& text) {
    wxTreeItemId found;
    std::function<void(const wxTreeItemId&)> walk = [&](const wxTreeItemId& parent) {
        wxTreeItemIdValue cookie;
        for (wxTreeItemId c = tree->GetFirstChild(parent, cookie); c.IsOk() && !found.IsOk();
             c = tree->GetNextChild(parent, cookie)) {
            if (tree->GetItemText(c).ToStdString() == text) found = c;
            walk(c);
        }
    };
    if (tree) walk(tree->GetRootItem());
    return found;
}

std::optional<wxPoint> PartPoint(wxTreeCtrl* tree, const std::string& text, int part) {
    const wxTreeItemId item = ShownTreeItem(tree, text);
    wxRect r;
    if (!item.IsOk() || !tree->GetBoundingRect(item, r, true)) return std::nullopt;
    for (int x = r.x - 1; x >= 0; --x) {
        int flags = 0;
        if (tree->HitTest(wxPoint(x, r.y + r.height / 2), flags) == item && (flags & part))
            return tree->ClientToScreen(wxPoint(x - 3, r.y + r.height / 2));
    }
    return std::nullopt;
}

std::optional<wxPoint> CheckBoxPoint(wxTreeCtrl* tree, const std::string& text) {
    return PartPoint(tree, text, wxTREE_HITTEST_ONITEMSTATEICON);
}

void WriteEastOpenBasin(const fs::path& bathymetry, const fs::path& tides) {
    std::ostringstream b;
    b << "Basin\n\nILB_IUB    : 1 8\nJLB_JUB    : 1 10\nCOORD_TIP  : 5\nORIGIN     : 0 0\nGRID_ANGLE : 0\n"
         "LATITUDE   : 38.5\nLONGITUDE  : -9.25\n\n<BeginBathymetry>\n";
    for (int i = 1; i <= 8; ++i)
        for (int j = 1; j <= 10; ++j) b << (i == 1 || i == 8 || j == 1 ? -99.0 : 5.0 + 0.25 * j) << "\n";
    b << "<EndBathymetry>\n<BeginXX>\n";
    for (int j = 0; j <= 10; ++j) b << 1000 * j << "\n";
    b << "<EndXX>\n<BeginYY>\n";
    for (int i = 0; i <= 8; ++i) b << 1000 * i << "\n";
    b << "<EndYY>\n";
    WriteFile(bathymetry, b.str());
    WriteFile(tides, "<begingauge>\nNAME : Mouth\nLATITUDE : 38 30 0\nLONGITUDE : -9 -15 0\nGRID_I : 4\n"
                     "GRID_J : 10\nREF_LEVEL : 0\nTIME_REF : 0\nM2 : 0.5 0.0\n<endgauge>\n");
}

wxTreeCtrl* ShownTree() { return dynamic_cast<wxTreeCtrl*>(platform::display::Shown(TreeView)); }

bool NodeShown(const std::string& text, bool inView) {
    wxTreeCtrl* tree = ShownTree();
    wxRect r;
    const wxTreeItemId item = tree ? ShownTreeItem(tree, text) : wxTreeItemId();
    return tree && tree->IsShownOnScreen() && item.IsOk() && (!inView || tree->IsVisible(item)) &&
           tree->GetBoundingRect(item, r, true);
}

wxPoint NodePoint(const std::string& text) {
    wxTreeCtrl* tree = ShownTree();
    wxRect r;
    tree->GetBoundingRect(ShownTreeItem(tree, text), r, true);
    return tree->ClientToScreen(wxPoint(r.x + r.width / 2, r.y + r.height / 2));
}

bool RowShown(const std::string& option) {
    auto* list = dynamic_cast<wxListCtrl*>(platform::display::Shown(ListView));
    return list && list->IsShownOnScreen() && list->FindItem(-1, option) >= 0;
}

wxPoint RowPoint(const std::string& option) {
    auto* list = dynamic_cast<wxListCtrl*>(platform::display::Shown(ListView));
    wxRect r;
    list->GetItemRect(list->FindItem(-1, option), r);
    return list->ClientToScreen(wxPoint(r.x + 40, r.y + r.height / 2));
}

void WriteHalfHourOfTide(const fs::path& data, const std::string& moreModelLines) {
    WriteFile(data / "Model_1.dat", " Model data file. DO NOT EDIT\nSTART : 2000 1 1 0 0 0\nEND : 2000 1 1 0 30 0\n"
                                    "DT : 60\nHYDRODYNAMIC : 1\nBOTTOM : 1\nSURFACE : 1\nGEOMETRY : 1\n"
                                    "WATERPROPERTIES : 1\nTURBULENCE : 1\n" +
                                        moreModelLines);
    WriteFile(data / "Hydrodynamic_1.dat", "TIDE : 1\nOUTPUT_TIME : 0 600\n");
    WriteFile(data / "Geometry_1.dat", "MINIMUMDEPTH : 0.1\n<begindomain>\nID : 1\nTYPE : SIGMA\nLAYERS : 3\n"
                                       "LAYERTHICKNESS : 0.3333333 0.3333333 0.3333334\nDOMAINDEPTH : -99\n"
                                       "<enddomain>\n");
}

void WriteBasinRun(SimulationRecord& bay, const std::string& bottom, const std::string& waterProperties) {
    for (const char* sub : {"Bay/data", "Bay/exe", "Bay/res"}) fs::create_directories(sub);
    WriteEastOpenBasin("Bay/Bathymetry.dat", "Bay/Tides.dat");
    bay.BATHYMETRY = Padded((fs::current_path() / "Bay/Bathymetry.dat").string());
    bay.TIDAL_FILE = Padded((fs::current_path() / "Bay/Tides.dat").string());
    WriteHalfHourOfTide("Bay/data");
    WriteFile("Bay/data/Turbulence_1.dat", "VISCOSITY_V             : 0.0010\nVISCOSITY_H             : 100.0000\n");
    WriteFile("Bay/data/Bottom_1.dat", bottom);
    WriteFile("Bay/data/Surface_1.dat", "ATM_PRESSURE : 1.0000\n");
    WriteFile("Bay/data/WaterProperties_1.dat", waterProperties);
    WriteUnitFile("Bay/data/gotmturb_1.inp", WriteClosureParameters);
}

bool SaveScreen(const std::string& path) {
    std::vector<unsigned char> rgb;
    int width = 0, height = 0;
    wxDisplaySize(&width, &height);
    if (!platform::display::CaptureScreen(0, 0, width, height, rgb)) return false;
    wxImage picture(width, height);
    std::copy(rgb.begin(), rgb.end(), picture.GetData());
    return picture.SaveFile(path, wxBITMAP_TYPE_PNG);
}

wxPoint TabPoint(HWND strip, const std::vector<std::string>& labels, int index) {
    wxWindow* shown = platform::display::Shown(strip);
    wxClientDC dc(shown);
    dc.SetFont(shown->GetFont());
    int x = 2;
    for (int i = 0; i < index; ++i) x += dc.GetTextExtent(labels[static_cast<std::size_t>(i)]).x + 16 + 1;
    const int width = dc.GetTextExtent(labels[static_cast<std::size_t>(index)]).x + 16;
    return shown->ClientToScreen(wxPoint(x + width / 2, shown->GetClientSize().y / 2));
}

void ClickControl(wxUIActionSimulator& sim, HWND control) {
    sim.MouseMove(Centre(platform::display::Shown(control)));
    sim.MouseClick();
}

void TypeIntoControl(wxUIActionSimulator& sim, HWND edit, const std::string& text) {
    ClickControl(sim, edit);
    sim.Char('a', wxMOD_CONTROL);
    sim.Text(text.c_str());
}

void ClickListRow(wxUIActionSimulator& sim, HWND list, int row) {
    auto* shown = dynamic_cast<wxListCtrl*>(platform::display::Shown(list));
    wxRect r;
    shown->GetItemRect(row, r);
    sim.MouseMove(shown->ClientToScreen(wxPoint(r.x + 20, r.y + r.height / 2)));
    sim.MouseClick();
}

void Script::Start() {
    start_ = std::chrono::steady_clock::now();
    wxTimer::Start(20);
}

void Script::Notify() {
    if (busy_) return;
    busy_ = true;
    struct Leave {
        bool& B;
        ~Leave() { B = false; }
    } leave{busy_};
    if (std::chrono::steady_clock::now() - start_ > std::chrono::seconds(LimitSeconds)) {
        std::fprintf(stderr, "The script is stuck at the step \"%s\"%s\n",
                     undone_ != nullptr ? undone_->Name.c_str() : Next < Steps.size() ? Steps[Next].Name.c_str() : "end",
                     Diagnose ? (": " + Diagnose()).c_str() : "");
        SaveScreen(ArtefactPath("stuck.png"));
        std::fflush(stderr);
        std::_Exit(1);
    }
    const auto now = std::chrono::steady_clock::now();
    if (undone_ != nullptr) {
        if (undone_->Done()) {
            undone_ = nullptr;
            start_ = now;
        } else {
            if (now - acted_ > std::chrono::seconds(1)) {
                std::fprintf(stderr, "step again: %s\n", undone_->Name.c_str());
                acted_ = now;
                undone_->Do();
            }
            return;
        }
    }
    if (Next >= Steps.size()) return;
    Step& step = Steps[Next];
    if (!step.Ready()) return;
    ++Next;
    std::fprintf(stderr, "step: %s\n", step.Name.c_str());
    start_ = acted_ = now;
    if (step.Done) undone_ = &step;
    step.Do();
}

void Script::Run() {
    Start();
    RunMessageLoop();
    wxTimer::Stop();
}

void DisplayFixture::SetUp() {
    TempDirTest::SetUp();
    ASSERT_TRUE(WaitForWindowManager(10000)) << "no window manager: run under with-window-manager.sh";
    ASSERT_TRUE(platform::display::Start()) << "no display: run under with-own-display.sh";
    ASSERT_TRUE(StartUp(LoadProgramResources(), nullptr, SW_SHOWMAXIMIZED));
    fs::create_directories("Bay/data");
}

void DisplayFixture::TearDown() {
    if (CurrentProject) FreeProject(CurrentProject);
    // The toolkit stays up for the next test of this process, as it does
    // through a session of the program.
    platform::display::Stop(false);
    TempDirTest::TearDown();
}

void DisplayFixture::HoldProject(const std::vector<std::pair<int, int>>& runs) {
    CurrentProject = new ProjectRecord;
    CurrentProject->PROJECT_NAME = Padded("Bay Study");
    CurrentProject->ProjectFile = Padded((Dir() / "Bay.tdp").string());
    CurrentProject->ProjectDirectory = Padded(Dir().string());
    CurrentProject->BATCH_FILE = Padded("Tidra.bat");
    AddRuns(MakeSimulation(*CurrentProject, "Bay"), runs);
}

std::string DisplayFixture::WriteProject(const std::vector<std::pair<int, int>>& runs) {
    HoldProject(runs);
    EXPECT_TRUE(WriteProjectFile(MainWindow, *CurrentProject));
    FreeProject(CurrentProject);
    CurrentProject = nullptr;
    return (Dir() / "Bay.tdp").string();
}

void DisplayFixture::WriteModelFileAllOn(int id) {
    std::string text = "START : 2000 1 1 0 0 0\nEND : 2000 1 1 1 0 0\nDT : 10\n";
    for (const char* keyword : ModuleModel::SwitchKeywords) text += std::string(keyword) + " : 1\n";
    WriteFile("Bay/data/Model_" + std::to_string(id) + ".dat", text);
}

void DisplayFixture::ShowRunOptions(const std::function<void(RunRecord&)>& prepare) {
    HoldProject({{1, 0}});
    if (prepare) prepare(*CurrentProject->FirstSimulation->FirstRun);
    WriteModelFileAllOn(1);
    CreateProjectViews(MainWindow);
    detail::SelectTreeItemByUser(TreeView, CurrentProject->FirstSimulation->FirstRun->TreeItem);
    PumpMessages();
}

wxFrame* DisplayFixture::Frame() const { return dynamic_cast<wxFrame*>(platform::display::Shown(MainWindow)); }

bool DisplayFixture::FrameActive() const { return Frame() && Frame()->IsShownOnScreen() && Frame()->IsActive(); }

void DisplayFixture::ClickTitleBar(wxUIActionSimulator& sim) const {
    const wxRect frame = Frame()->GetScreenRect();
    sim.MouseMove(frame.x + frame.width / 2, frame.y - 10);
    sim.MouseClick();
}

Script::Step DisplayFixture::DoubleClickRow(wxUIActionSimulator& sim, const std::string& option) const {
    return {"the row " + option, [this, option] { return FrameActive() && RowShown(option); },
            [&sim, option] {
                sim.MouseMove(RowPoint(option));
                sim.MouseDblClick();
            }};
}

Script::Step DisplayFixture::EnterPostProcessing() const {
    return {"the main window, for post-processing", [this] { return FrameActive(); },
            [] { PostMessage(MainWindow, WM_COMMAND, CMD_POST_PROCESSOR, 0); }};
}

Script::Step DisplayFixture::SelectInPostProcessing(const RunRecord* run, const std::function<void()>& then) {
    return {"post-processing, its graphics window shown",
            [] {
                auto* graphics =
                    ZudaridWindow ? dynamic_cast<wxTopLevelWindow*>(platform::display::Shown(ZudaridWindow)) : nullptr;
                return PostProcessingMode && graphics && graphics->IsShownOnScreen();
            },
            [run, then] {
                detail::SelectTreeItemByUser(TreeView, run->TreeItem);
                then();
            }};
}

std::vector<Script::Step> DisplayFixture::TypeProjectPath(wxUIActionSimulator& sim, const std::string& projectFile,
                                                         const std::function<void()>& then) {
    return {{"the file dialog with the keyboard",
             [] {
                 const std::string title = FocusedWindowTitle();
                 return !title.empty() && title != WindowText(MainWindow);
             },
             [&sim, projectFile] { sim.Text(projectFile.c_str()); }},
            {"the project's tree",
             [&sim, ticks = 0]() mutable {
                 if (NodeShown("Bay") && ProjectOpen) return true;
                 if (!ProjectOpen && ++ticks % 25 == 0 && FocusedWindowTitle() != WindowText(MainWindow))
                     sim.Char(WXK_RETURN);
                 return false;
             },
             then}};
}

Script::Step DisplayFixture::ClickRun1InSelectRuns(wxUIActionSimulator& sim, const std::string& name) {
    const auto tree = [] {
        HWND dialog = ActiveModal("Select Runs To Execute...");
        return dialog ? dynamic_cast<wxTreeCtrl*>(platform::display::Shown(GetDlgItem(dialog, IDC_CHECK_RUN_TREE)))
                      : nullptr;
    };
    return {name, [tree] { return tree() && tree()->IsShownOnScreen() && CheckBoxPoint(tree(), "Run_1"); },
            [&sim] {
                HWND dialog = ModalDialogs().back();
                sim.MouseMove(*CheckBoxPoint(
                    dynamic_cast<wxTreeCtrl*>(platform::display::Shown(GetDlgItem(dialog, IDC_CHECK_RUN_TREE))), "Run_1"));
                sim.MouseClick();
            }};
}

Script::Step DisplayFixture::EnterWhenRun1Ticked(wxUIActionSimulator& sim) {
    return {"Run_1 ticked",
            [] {
                HWND dialog = ActiveModal("Select Runs To Execute...");
                HWND tree = dialog ? GetDlgItem(dialog, IDC_CHECK_RUN_TREE) : nullptr;
                return tree && IsTreeItemChecked(tree, CurrentProject->FirstSimulation->FirstRun->CheckItem);
            },
            [&sim] { sim.Char(WXK_RETURN); }};
}

void DisplayFixture::ReadyBasinRun1(const std::string& modelProgram, const std::string& bottom,
                                    const std::string& waterProperties, const std::function<void()>& edit) {
    HoldProject({{1, 0}});
    SimulationRecord& bay = *CurrentProject->FirstSimulation;
    RunRecord& run = *bay.FirstRun;
    SetRunFileNames(run, 1);
    WriteBasinRun(bay, bottom, waterProperties);
    if (edit) edit();
    run.Checked = 1;
    bay.EXEC_FILE = Padded(modelProgram);
    CreateProjectViews(MainWindow);
    detail::SelectTreeItemByUser(TreeView, run.TreeItem);
    PumpMessages();
    WriteNomfich(&bay, &run, MainWindow);
}

std::string DisplayFixture::SelectRun1InTheBackground(wxUIActionSimulator& sim, int limitSeconds,
                                                      const std::function<void()>& atTheEnd) {
    const auto last = [] { return MessageBoxesShown().empty() ? std::string() : MessageBoxesShown().back().Text; };
    std::string ended;
    Script select;
    select.LimitSeconds = limitSeconds;
    select.Steps = {
        {"Select Runs", [this] { return FrameActive(); },
         [] { PostMessage(MainWindow, WM_COMMAND, app::CMD_SELECT_RUNS, 0); }},
        ClickRun1InSelectRuns(sim),
        EnterWhenRun1Ticked(sim),
        {"the question", [last] { return ActiveMessageBox() && last() == "Do you want to execute Tidra"; },
         [&sim] { sim.Char(WXK_RETURN); }},
        {"where the transcript goes",
         [last] { return ActiveMessageBox() && last().find("transcript is written") != std::string::npos; },
         [&sim] { sim.Char(WXK_RETURN); }},
        {"the batch ended",
         [last] {
             return ActiveMessageBox() && last().starts_with("The batch file ") &&
                    last().find("Tidra.bat has ended") != std::string::npos;
         },
         [&] {
             ended = last();
             if (atTheEnd) atTheEnd();
             sim.Char(WXK_RETURN);
         }},
        {"the box answered", [] { return !ActiveMessageBox() && ChildProcesses() == 0; }, [] { PostQuitMessage(0); }},
    };
    select.Diagnose = [last] { return "focused window \"" + FocusedWindowTitle() + "\", last message \"" + last() + "\""; };
    select.Run();
    EXPECT_EQ(select.Next, select.Steps.size());
    return select.Next == select.Steps.size() ? ended : std::string();
}

}  // namespace tidra::test::display
