// The shared fixture of the display tests: the program's main window on the
// virtual display under the window manager, a project held open, waits for a
// condition (never for a fixed time) and a script of user steps run by a timer
// while the program's loop waits for input.
#pragma once

#include "app/MainWindow.h"
#include "app/ProgramResources.h"
#include "app/ProjectFile.h"
#include "app/ProjectFixtures.h"
#include "app/ProjectViews.h"
#include "platform/WindowInternal.h"
#include "platform/display/Display.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <wx/treectrl.h>
#include <wx/uiaction.h>
#include <wx/wx.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class wxGenericMessageDialog;
class wxTopLevelWindow;

namespace tidra::test::display {

using namespace platform;

// True once a window manager has announced itself on the display (up to the
// timeout).
bool WaitForWindowManager(int timeoutMs);

// Lets the display and the program's queue run until the condition holds;
// false when it still does not hold after the timeout.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 5000);

// Where a picture written by a test is kept: the build tree's folder of
// display artefacts (TIDRA_DISPLAY_ARTEFACTS), else the current directory.
std::string ArtefactPath(const std::string& name);

// Distinct colours of a PNG picture (0 when it cannot be read).
std::size_t Colours(const std::string& path);

// A wx window's rectangle in its parent's client coordinates, as a core RECT.
RECT ShownRect(wxWindow* window);
// A core window's rectangle in its parent's client coordinates.
RECT CoreRect(HWND window);

wxPoint Centre(wxWindow* w);

// The functions the top-level window with this title asks of the window
// manager (the Motif hints: 0x20 close, 0x4 move, ...); none when there is
// no such window or it asks nothing.
std::optional<unsigned long> ManagerFunctions(const std::string& title);
inline constexpr unsigned long ManagerFunctionClose = 0x20;
// The screen rectangle of the tooltip window the display shows now (none
// when no tooltip is shown).
std::optional<wxRect> ShownTooltip();
// The processes this one started that still exist, running or ended but not
// collected (zombies).
int ChildProcesses();

// The title of the top-level window that has the keyboard (empty: none).
std::string FocusedWindowTitle();

// The visible control with this text anywhere under a window (pages included).
HWND FindControl(HWND root, const std::string& text);

// The modal dialog of the core with that title, on the screen and active;
// none while another (or none) is on top.
HWND ActiveModal(const std::string& title);
// The message box on the screen, active; none when no box is.
wxGenericMessageDialog* ActiveMessageBox();
// What a window (a message box) shows: its icon, the lines of its static
// texts, and whether one of them is cut (its text wider or taller than its
// room, or the text out of the window), or the window runs off the screen's
// work area.
struct BoxContent {
    bool Icon = false;
    std::string Text;
    bool Cut = false;
};
BoxContent Content(wxWindow* box);
// The text without its blanks and line ends: what a box shows, its lines
// broken where they do not fit, is the text it was given.
std::string WithoutBlanks(std::string text);
// A browser window of the program with this title, on the screen.
wxTopLevelWindow* ShownBrowser(const std::string& title);

// A result file in Bay's res directory (name: its file name there): one water
// level of four rows by five columns, the cell (i, j) 0.1 (10 i + j + shift),
// with landAt22 the cell (2, 2) land.
void WriteWaterLevelResult(const std::string& name, int shift = 0, bool landAt22 = false);

// The node of a tree with this text (depth first); not ok when it has none.
wxTreeItemId ShownTreeItem(wxTreeCtrl* tree, const std::string& text);
// The screen point of a part of a node of a shown tree left of its text (its
// check box, its button), where the tree's hit test finds that part.
std::optional<wxPoint> PartPoint(wxTreeCtrl* tree, const std::string& text, int part);
// The screen point of a node's check box in a shown check-box tree.
std::optional<wxPoint> CheckBoxPoint(wxTreeCtrl* tree, const std::string& text);

// The project's tree as the screen shows it; whether it shows a node of the
// text given (with `inView`, also in its view: every node above it unfolded
// and the node within the window); and the middle of that node.
wxTreeCtrl* ShownTree();
bool NodeShown(const std::string& text, bool inView = false);
wxPoint NodePoint(const std::string& text);

// Whether the option list on the screen shows the row of an option, and a
// point of the row's text there (40 pixels in, half its height down).
bool RowShown(const std::string& option);
wxPoint RowPoint(const std::string& option);

// A basin of 8 x 10 cells of 1000 m open to the east (bathymetry file) and
// its tide gauge at the mouth, an M2 of 0.5 m (tide file).
void WriteEastOpenBasin(const std::filesystem::path& bathymetry, const std::filesystem::path& tides);
// Run 1's model, hydrodynamic and geometry files in the data folder: half an
// hour of tide over three sigma layers, results every 600 s; the model file
// switches hydrodynamics, bottom, surface, geometry, water properties and
// turbulence on, then the lines given.
void WriteHalfHourOfTide(const std::filesystem::path& data, const std::string& moreModelLines = "");

// Run 1 of the simulation Bay in the test's folder as Insert Run leaves it,
// on the basin of WriteEastOpenBasin (the simulation naming its bathymetry
// and tides) with the half hour of tide of WriteHalfHourOfTide: its data
// files, but for the bottom's and the water properties', which are given.
void WriteBasinRun(app::SimulationRecord& bay, const std::string& bottom, const std::string& waterProperties);

// The whole screen as a PNG picture at path; false when it cannot be taken.
bool SaveScreen(const std::string& path);

// The screen point of a tab of a core tab strip, where the strip draws it:
// labels are the strip's tab texts in order.
wxPoint TabPoint(HWND strip, const std::vector<std::string>& labels, int index);
// A click on a core control, as a user makes it; a click into an edit field
// with everything in it selected and the text typed over it.
void ClickControl(wxUIActionSimulator& sim, HWND control);
void TypeIntoControl(wxUIActionSimulator& sim, HWND edit, const std::string& text);
// A click on a row of a core list view.
void ClickListRow(wxUIActionSimulator& sim, HWND list, int row);

// A script of steps run from a timer while the program's loop waits for
// input: each step waits for its condition (bounded by the time limit, from
// the end of the step before), then acts, mostly through real X events
// (XTest). A step with a Done condition acts again while that does not hold
// a second after it acted (an event that a busy display let pass unseen).
class Script : public wxTimer {
public:
    struct Step {
        std::string Name;
        std::function<bool()> Ready;
        std::function<void()> Do;
        std::function<bool()> Done = {};
    };
    std::vector<Step> Steps;
    std::size_t Next = 0;
    int LimitSeconds = 20;
    // Said when the script is stuck, with what the step waits for.
    std::function<std::string()> Diagnose;

    void Start();
    void Notify() override;
    // Runs the program's message loop until the last step has acted and the
    // loop was ended (a step posts the quit message).
    void Run();

private:
    std::chrono::steady_clock::time_point start_, acted_;
    const Step* undone_ = nullptr;  // the step that acted and is not done yet
    bool busy_ = false;
};

class DisplayFixture : public TempDirTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // The project "Bay Study" with the simulation "Bay" and its runs, held open.
    void HoldProject(const std::vector<std::pair<int, int>>& runs);
    // The same project written as "Bay.tdp" and released; returns its path.
    std::string WriteProject(const std::vector<std::pair<int, int>>& runs);
    wxFrame* Frame() const;
    // Run id's model data file in Bay's data directory with every module on.
    static void WriteModelFileAllOn(int id);
    // Holds the project with run 1 (every module on), shows its views and
    // selects the run, so that the option list shows every data-file row;
    // prepare may give the run more before the views show it.
    void ShowRunOptions(const std::function<void(RunRecord&)>& prepare = {});
    // The main window on the screen and active.
    bool FrameActive() const;
    // A click on the main window's title bar, which takes the main window back.
    void ClickTitleBar(wxUIActionSimulator& sim) const;
    // The step that double-clicks the row of an option once the main window
    // is active and the option list shows the row.
    Script::Step DoubleClickRow(wxUIActionSimulator& sim, const std::string& option) const;
    // The step that enters post-processing once the main window is active.
    Script::Step EnterPostProcessing() const;
    // The step that selects a run in the project's tree as a user does, once
    // post-processing shows its graphics window, then does `then`.
    static Script::Step SelectInPostProcessing(const app::RunRecord* run, const std::function<void()>& then);
    // The steps of the file dialog that Open shows: the path of the project
    // file typed once the dialog has the keyboard, then Enter again every half
    // second while the dialog is there (the chooser's completion of a typed
    // path may take the first Enter) until the project is open and its tree
    // shows the simulation Bay; then `then`.
    static std::vector<Script::Step> TypeProjectPath(wxUIActionSimulator& sim, const std::string& projectFile,
                                                     const std::function<void()>& then);
    // The steps of Select Runs that tick Run_1 (the project's first run) with a
    // click on its check box, then press Enter once the dialog shows it ticked.
    static Script::Step ClickRun1InSelectRuns(wxUIActionSimulator& sim, const std::string& name = "Run_1 in the tree");
    static Script::Step EnterWhenRun1Ticked(wxUIActionSimulator& sim);
    // Select Runs of Run_1 as a user goes through it on a desktop without a
    // terminal, the main window active: the batch runs in the background and
    // the program says when it has ended. Gives that text (empty when the
    // walk did not end), the script having failed the test where it stuck.
    // atTheEnd runs while the box that says how the batch ended is on the screen.
    std::string SelectRun1InTheBackground(wxUIActionSimulator& sim, int limitSeconds = 120,
                                          const std::function<void()>& atTheEnd = {});
    // Run_1 of the basin's project (WriteBasinRun with the bottom's and the
    // water properties' lines, edited further by edit), ticked, its file-name
    // list written and the run selected, so that the option list shows its
    // rows; the simulation's executable is the model program given.
    void ReadyBasinRun1(const std::string& modelProgram, const std::string& bottom, const std::string& waterProperties,
                        const std::function<void()>& edit = {});
};

}  // namespace tidra::test::display
