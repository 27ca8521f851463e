// A user at the keyboard and the mouse (real X events through XTest) under
// the window manager: the menus by their Alt keys wherever the focus is, a
// project opened through the file dialog, a run inserted, and a dialog from
// the tree's context menu that takes the keyboard. Every step waits for what
// it needs on the screen, never for a fixed time.
#include "DisplayFixture.h"

#include <wx/treectrl.h>

#include <set>

namespace tidra::test::display {
inline namespace TIDRA_FILE_ID {

using namespace tidra::app;
namespace display = platform::display;

class DisplayUser : public DisplayFixture {
protected:
    void SetUp() override {
        DisplayFixture::SetUp();
        ASSERT_TRUE(WaitUntil([this] { return Frame() != nullptr; }));
        Frame()->Bind(wxEVT_MENU_OPEN, [this](wxMenuEvent& e) {
            e.Skip();
            menusOpened_++;
        });
    }
    // True once a menu has opened since the last call.
    bool MenuOpened() {
        bool opened = menusOpened_ > 0;
        menusOpened_ = 0;
        return opened;
    }
    // A click on the main window's title bar: the window manager activates it.
    void ClickTitleBar() { DisplayFixture::ClickTitleBar(sim); }
    Script::Step DoubleClickRow(const std::string& option) { return DisplayFixture::DoubleClickRow(sim, option); }
    wxUIActionSimulator sim;

private:
    int menusOpened_ = 0;
};

TEST_F(DisplayUser, OpensAProjectAndInsertsARunWithTheMenusAltKeys) {
    const std::string projectFile = WriteProject({});
    Script script;
    script.Steps = {
        {"the main window active", [&] { return FrameActive() && (MenuOpened(), true); },
         [&] { sim.Char('p', wxMOD_ALT); }},
        {"the Project menu", [&] { return MenuOpened(); }, [&] { sim.Char('o'); }},
    };
    for (const Script::Step& step : TypeProjectPath(sim, projectFile, [&] {
             sim.MouseMove(NodePoint("Bay"));
             sim.MouseClick();
         }))
        script.Steps.push_back(step);
    script.Steps.insert(script.Steps.end(), {
        // Alt keys open the menus also with the keyboard in the tree.
        {"the simulation selected, the keyboard in the tree",
         [&] {
             return SelectedItemType == NODE_SIMULATION && wxWindow::FindFocus() == ShownTree() &&
                    (MenuOpened(), true);
         },
         [&] { sim.Char('t', wxMOD_ALT); }},
        {"the Tree menu", [&] { return MenuOpened(); }, [&] { sim.Char('i'); }},
        {"the Insert menu", [&] { return MenuOpened(); }, [&] { sim.Char('r'); }},
        {"the model dialog", [] { return ActiveModal("Model Options") != nullptr; },
         [&] { sim.Char(WXK_RETURN); }},
        {"the dialog confirmed", [] { return ModalDialogs().empty() && NodeShown("Run_1"); },
         [] { PostQuitMessage(0); }},
    });
    script.Diagnose = [] { return "focused window \"" + FocusedWindowTitle() + "\""; };
    script.Run();
    ASSERT_EQ(script.Next, script.Steps.size());

    ASSERT_NE(CurrentProject, nullptr);
    SimulationRecord* bay = CurrentProject->FirstSimulation;
    ASSERT_NE(bay, nullptr);
    EXPECT_EQ(bay->NUMBER_OF_RUNS, 1);
    EXPECT_EQ(ReadLines("Bay/data/Model_1.dat").size(), 22u);
    EXPECT_NE(ReadFile("Bay.tdp").find("Model_1.dat"), std::string::npos);
}

TEST_F(DisplayUser, ADialogFromTheTreesContextMenuTakesTheKeyboard) {
    HoldProject({{1, 0}});
    CreateProjectViews(MainWindow);
    Script script;
    script.Steps = {
        {"the tree", [&] { return FrameActive() && NodeShown("Run_1") && (MenuOpened(), true); },
         [&] {
             sim.MouseMove(NodePoint("Run_1"));
             sim.MouseClick(wxMOUSE_BTN_RIGHT);
         }},
        {"the context menu", [&] { return MenuOpened() || !PopupMenusShown().empty(); }, [&] { sim.Char('p'); }},
        {"the run's properties, active with the keyboard in its first field",
         [] {
             auto modal = ModalDialogs();
             if (modal.empty()) return false;
             auto* shown = dynamic_cast<wxTopLevelWindow*>(display::Shown(modal.back()));
             wxWindow* focused = display::Shown(GetFocus());
             return shown && shown->IsActive() && focused && wxWindow::FindFocus() == focused &&
                    detail::IsDescendant(modal.back(), GetFocus());
         },
         [&] { sim.Char(WXK_ESCAPE); }},
        {"the dialog gone", [] { return ModalDialogs().empty(); }, [] { PostQuitMessage(0); }},
    };
    script.Diagnose = [] {
        auto modal = ModalDialogs();
        return "dialogs " + std::to_string(modal.size()) + ", popups " + std::to_string(PopupMenusShown().size()) +
               ", core focus " + ClassName(GetFocus());
    };
    script.Run();
    ASSERT_EQ(script.Next, script.Steps.size());
}

}  // namespace
}  // namespace tidra::test::display

#include "WindowManagerRequests.h"
#include "app/InsertCommands.h"
#include "app/NomfichFiles.h"
#include "app/Notifications.h"
#include "browser/Browser.h"
#include "hdf/HDFOutput.h"
#include "platform/Services.h"
#include "platform/Zudarid.h"
#include "foundation/Text.h"

#include <wx/msgdlg.h>
#include <wx/generic/msgdlgg.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

namespace tidra::test::display {
inline namespace TIDRA_FILE_ID {

TEST_F(DisplayUser, WithoutAnEditorADoubleClickSaysSoInAMessageBoxWithItsIcon) {
    unsetenv("VISUAL");
    unsetenv("EDITOR");
    setenv("PATH", Dir().c_str(), 1);  // no xdg-open either
    const std::string display = std::getenv("DISPLAY");
    unsetenv("DISPLAY");  // nor a display for the Notepad stand-in's own window
    ShowRunOptions();
    BoxContent shown;
    Script script;
    script.Steps = {
        DoubleClickRow("FileNames"),
        {"the message box", [] { return ActiveMessageBox() != nullptr; },
         [&] {
             setenv("DISPLAY", display.c_str(), 1);  // for the screenshot
             shown = Content(ActiveMessageBox());
             EXPECT_TRUE(display::SaveScreenshot(MainWindow, ArtefactPath("missing-editor.png")));
             sim.Char(WXK_RETURN);
         }},
        {"the box answered", [] { return !ActiveMessageBox() && !MessageBoxesShown().empty(); },
         [] { PostQuitMessage(0); }},
    };
    script.Run();
    ASSERT_EQ(script.Next, script.Steps.size());
    EXPECT_TRUE(shown.Icon);
    EXPECT_FALSE(shown.Cut);
    EXPECT_NE(shown.Text.find("Set VISUAL"), std::string::npos) << shown.Text;
    EXPECT_TRUE(ProcessLaunches().empty());
}

TEST_F(DisplayUser, ANotepadThatEndedLeavesNoZombie) {
    setenv("VISUAL", "true", 1);  // an editor that ends at once
    ShowRunOptions();
    Script script;
    script.Steps = {
        DoubleClickRow("FileNames"),
        {"Notepad started, ended and collected while the program waits",
         [] { return !ProcessLaunches().empty() && ChildProcesses() == 0; }, [] { PostQuitMessage(0); }},
    };
    script.Run();
    ASSERT_EQ(script.Next, script.Steps.size());
    EXPECT_TRUE(ProcessLaunches().back().Started);
    DWORD code = STILL_ACTIVE;
    EXPECT_TRUE(GetExitCodeProcess(ProcessLaunches().back().Process, &code));
    EXPECT_EQ(code, 0u);  // the editor's own exit, kept when it was collected
    EXPECT_TRUE(MessageBoxesShown().empty());
}

TEST_F(DisplayUser, GuiForTheParticleOptionsOpensTheParticleEditor) {
    setenv("VISUAL", "true", 1);
    const std::string file = "OUTPUT_CONC             : 2\n";
    WriteFile("Bay/data/Lagrangian_1.dat", file);
    ShowRunOptions([](RunRecord& run) { run.Slots[tidra::app::LAGRANGIAN].DataFile = Padded("Lagrangian_1.dat"); });
    Script script;
    script.Steps = {
        DoubleClickRow("Lagrangian"),
        {"Open With..., GUI focused", [] { return ActiveModal("Open With...") != nullptr; },
         [&] { sim.Char(WXK_RETURN); }},
        {"the particle editor", [] { return ActiveModal("Lagrangian Options") != nullptr; },
         [&] { sim.Char(WXK_RETURN); }},
        {"the editor accepted", [] { return ModalDialogs().empty(); }, [] { PostQuitMessage(0); }},
    };
    script.Diagnose = [] { return "focused window \"" + FocusedWindowTitle() + "\""; };
    script.Run();
    ASSERT_EQ(script.Next, script.Steps.size());
    EXPECT_EQ(ReadFile("Bay/data/Lagrangian_1.dat"), file);  // read and written again
    EXPECT_TRUE(ProcessLaunches().empty());
}

// F1 and Alt+"/" open Help as Help > Contents does: without a help file
// beside the program, a message box says where it is looked for.
TEST_F(DisplayUser, F1AndAltSlashOpenHelp) {
    HoldProject({{1, 0}});
    CreateProjectViews(MainWindow);
    Script script;
    script.Steps = {
        {"the main window", [&] { return FrameActive() && NodeShown("Run_1"); }, [&] { sim.Char(WXK_F1); }},
        {"help asked with F1", [] { return ActiveMessageBox() && HelpRequests().size() == 1; },
         [&] {
             EXPECT_NE(Content(ActiveMessageBox()).Text.find("Cannot find the help file"), std::string::npos);
             sim.Char(WXK_RETURN);
         }},
        {"the main window again, with the keyboard",
         [&] {
             wxWindow* focus = wxWindow::FindFocus();
             return !ActiveMessageBox() && FrameActive() && FocusedWindowTitle() == WindowText(MainWindow) && focus &&
                    wxGetTopLevelParent(focus) == Frame();
         },
         [&] { sim.Char('/', wxMOD_ALT); }},
        {"help asked with Alt+/", [] { return ActiveMessageBox() && HelpRequests().size() == 2; },
         [&] { sim.Char(WXK_RETURN); }},
        {"the box answered", [&] { return !ActiveMessageBox() && FrameActive(); }, [] { PostQuitMessage(0); }},
    };
    script.Diagnose = [this] {
        wxWindow* f = wxWindow::FindFocus();
        return "help requests " + std::to_string(HelpRequests().size()) + " wx focus " +
               (f ? wxString(f->GetClassInfo()->GetClassName()) : wxString("none")).ToStdString() + " core focus " +
               ClassName(GetFocus()) + " enabled " + std::to_string(Frame()->IsEnabled());
    };
    script.Run();
    ASSERT_EQ(script.Next, script.Steps.size());
    for (const auto& request : HelpRequests()) EXPECT_EQ(request.Command, HELP_FINDER);
}

// The first control of the class under a window (of a picture: the first picture).
HWND FindControlOfClass(HWND window, const char* className, bool picture = false) {
    if (!window || !IsWindow(window)) return nullptr;
    for (HWND c : ChildWindows(window))
        if (tidra::ToUpper(ClassName(c)) == tidra::ToUpper(className) &&
            (!picture || (GetWindowLong(c, GWL_STYLE) & 0xF) == SS_BITMAP))
            return c;
    return nullptr;
}

// Without a terminal the batch runs in the background, with its transcript
// beside the batch file; when it ends the program says so, with each run's exit.
TEST_F(DisplayUser, ABatchInTheBackgroundSaysWhenItEndedAndHowEachRunEnded) {
    unsetenv("TERMINAL");
    setenv("PATH", Dir().c_str(), 1);  // no x-terminal-emulator there
    ShowRunOptions();
    CurrentProject->FirstSimulation->EXEC_FILE = Padded("/bin/false");  // a model that fails
    std::filesystem::create_directories("Bay/exe");
    WriteFile("Bay/data/Nomfich_1.dat", "IN_MODEL : ..\\data\\Model_1.dat\n");
    std::string said, ended, shownEnded;
    Script script;
    script.Steps = {
        {"the main window", [&] { return FrameActive(); },
         [] { PostMessage(MainWindow, WM_COMMAND, CMD_SELECT_RUNS, 0); }},
        ClickRun1InSelectRuns(sim, "Select Runs, Run_1 ticked"),
        EnterWhenRun1Ticked(sim),
        {"the question", [] { return ActiveMessageBox() && Content(ActiveMessageBox()).Text == "Do you want to execute Tidra"; },
         [&] { sim.Char(WXK_RETURN); }},
        {"where the transcript goes",
         [] { return ActiveMessageBox() && Content(ActiveMessageBox()).Text.find("transcript is written") != std::string::npos; },
         [&] {
             said = MessageBoxesShown().back().Text;
             sim.Char(WXK_RETURN);
         }},
        {"the batch ended",
         [] { return ActiveMessageBox() && Content(ActiveMessageBox()).Text.starts_with("The batch file Tidra.bat has ended"); },
         [&] {
             ended = MessageBoxesShown().back().Text;
             shownEnded = Content(ActiveMessageBox()).Text;
             EXPECT_FALSE(Content(ActiveMessageBox()).Cut);
             EXPECT_TRUE(display::SaveScreenshot(MainWindow, ArtefactPath("batch-ended.png")));
             sim.Char(WXK_RETURN);
         }},
        {"the box answered", [&] { return !ActiveMessageBox() && ChildProcesses() == 0; }, [] { PostQuitMessage(0); }},
    };
    script.Diagnose = [] { return "focused window \"" + FocusedWindowTitle() + "\""; };
    script.Run();
    ASSERT_EQ(script.Next, script.Steps.size());
    EXPECT_NE(said.find((Dir() / "Tidra.log").string()), std::string::npos) << said;
    EXPECT_EQ(ended, "The batch file Tidra.bat has ended.\nRun_1: exit code 1\nIts transcript is " +
                         (Dir() / "Tidra.log").string() + ".");
    // The box shows all of it (a long line broken where it does not fit).
    EXPECT_EQ(WithoutBlanks(shownEnded), WithoutBlanks(ended)) << shownEnded;
}

// Without Solutex the water-properties row opens the file in the text editor
// and says so; with no editor and no display for Notepad's own window either,
// it says what to set.
TEST_F(DisplayUser, WaterPropertiesWithoutSolutexOpenInTheTextEditorAndSaySo) {
    unsetenv("TIDRA_SOLUTEX");
    setenv("PATH", Dir().c_str(), 1);  // no Solutex there
    setenv("VISUAL", "/bin/true", 1);
    ShowRunOptions([](RunRecord& run) { SetRunFileNames(run, 1); });
    std::vector<std::string> said;
    auto answered = std::chrono::steady_clock::now();
    const auto answer = [&] {
        answered = std::chrono::steady_clock::now();
        said.push_back(Content(ActiveMessageBox()).Text);
        EXPECT_TRUE(Content(ActiveMessageBox()).Icon);
        EXPECT_FALSE(Content(ActiveMessageBox()).Cut);
        sim.Char(WXK_RETURN);
    };
    Script script;
    script.Steps = {
        DoubleClickRow("WaterProperties"),
        {"what opens", [] { return ActiveMessageBox() != nullptr; }, answer},
        // Later than a double click's time: the next two clicks are a double click of their own.
        {"the editor started and ended",
         [&] {
             return !ProcessLaunches().empty() && ChildProcesses() == 0 &&
                    std::chrono::steady_clock::now() - answered > std::chrono::milliseconds(800);
         },
         [] {
             unsetenv("VISUAL");
             unsetenv("EDITOR");
             unsetenv("DISPLAY");  // nor a display for the Notepad stand-in's own window
         }},
        DoubleClickRow("WaterProperties"),
        {"what to set", [] { return ActiveMessageBox() != nullptr; }, answer},
        {"the box answered", [&] { return !ActiveMessageBox() && FrameActive(); }, [] { PostQuitMessage(0); }},
    };
    script.Diagnose = [] {
        return "focused window \"" + FocusedWindowTitle() + "\", launches " + std::to_string(ProcessLaunches().size()) +
               ", boxes " + std::to_string(MessageBoxesShown().size()) + ", modal " + std::to_string(ModalDialogs().size());
    };
    script.Run();
    ASSERT_EQ(script.Next, script.Steps.size());
    ASSERT_EQ(said.size(), 2u);
    EXPECT_NE(said[0].find("TIDRA_SOLUTEX"), std::string::npos) << said[0];
    EXPECT_NE(said[0].find("Bay/data/WaterProperties_1.dat opens in the text editor"), std::string::npos) << said[0];
    EXPECT_NE(said[1].find("Set VISUAL"), std::string::npos) << said[1];
    ASSERT_EQ(ProcessLaunches().size(), 1u);
    EXPECT_EQ(ProcessLaunches()[0].Arguments, (std::vector<std::string>{"notepad", "Bay\\data\\WaterProperties_1.dat"}));
}

// A run's hydrodynamic results: a water level of four rows by five columns,
// the cell (2, 2) land.
void WriteLevels(int run) {
    WriteWaterLevelResult("TransientHydrodynamics_" + std::to_string(run) + ".hdf", run, true);
}


// The browsers of a run and of its child, each titled with its run; back in pre-processing
// they lie behind the main window.
TEST_F(DisplayUser, BrowsersSayTheirRunAndGoBehindTheMainWindowInPreProcessing) {
    HoldProject({{1, 0}, {2, 1}});  // the second continues the first, as in the example study
    RunRecord* first = CurrentProject->FirstSimulation->FirstRun;
    RunRecord* second = first->FirstChild;
    for (RunRecord* run : {first, second}) {
        SetRunFileNames(*run, run->RUN_ID);
        WriteModelFileAllOn(run->RUN_ID);
        WriteLevels(run->RUN_ID);
    }
    CreateProjectViews(MainWindow);
    // Each browser says its run and its file.
    const std::string run1 = "Bay - Run_1 - TransientHydrodynamics_1.hdf";
    const std::string run2 = "Bay - Run_2 - TransientHydrodynamics_2.hdf";
    auto clicked = std::chrono::steady_clock::now();
    Script script;
    script.Steps = {
        {"the main window", [&] { return FrameActive() && NodeShown("Run_1"); },
         [] { PostMessage(MainWindow, WM_COMMAND, CMD_POST_PROCESSOR, 0); }},
        {"post-processing, the graphics window come up, Run_1",
         [&] {
             auto* graphics = ZudaridWindow ? dynamic_cast<wxTopLevelWindow*>(display::Shown(ZudaridWindow)) : nullptr;
             return PostProcessingMode && graphics && graphics->IsActive() && NodeShown("Run_1");
         },
         [&] {
             // The run selected, and the main window taken back by its title bar.
             detail::SelectTreeItemByUser(TreeView, CurrentProject->FirstSimulation->FirstRun->TreeItem);
             ClickTitleBar();
         }},
        DoubleClickRow("Hydrodynamic"),
        {"the browser of Run_1", [&] { return ShownBrowser(run1) != nullptr; },
         [&] {
             detail::SelectTreeItemByUser(TreeView, second->TreeItem);
             ClickTitleBar();
             clicked = std::chrono::steady_clock::now();
         }},
        // Later than a double click's time: the next two clicks are a double click of their own.
        {"a moment", [&] { return std::chrono::steady_clock::now() - clicked > std::chrono::milliseconds(800); }, [] {}},
        DoubleClickRow("Hydrodynamic"),
        // The mode changed from the main loop, as a click on its button does.
        {"the browser of Run_2, active",
         [&] { return ShownBrowser(run2) && ShownBrowser(run2)->IsActive(); },
         [] { PostMessage(MainWindow, WM_COMMAND, CMD_PRE_PROCESSOR, 0); }},
        {"the main window over both",
         [&] {
             const int top = StackingPlace(WindowText(MainWindow));
             return !PostProcessingMode && top > StackingPlace(run1) && top > StackingPlace(run2);
         },
         [] {
             EXPECT_TRUE(display::SaveScreenshot(MainWindow, ArtefactPath("browsers-behind.png")));
             PostQuitMessage(0);
         }},
    };
    script.Diagnose = [&] {
        return "title \"" + WindowText(MainWindow) + "\", pending " + std::to_string(PendingMessageCount()) +
               ", frame active " + std::to_string(FrameActive()) + ", row " + std::to_string(RowShown("Hydrodynamic")) +
               ", stacking: main " + std::to_string(StackingPlace(WindowText(MainWindow))) + ", Run_1 " +
               std::to_string(StackingPlace(run1)) + ", Run_2 " + std::to_string(StackingPlace(run2));
    };
    script.Run();
    ASSERT_EQ(script.Next, script.Steps.size());
    EXPECT_NE(ShownBrowser(run1), nullptr);  // still open
    EXPECT_NE(ShownBrowser(run2), nullptr);
}

// "Add to Color" of a data set in the browser draws it in the graphics
// window: a colour map with its scale, land blank; what it does not draw is listed.
TEST_F(DisplayUser, TheGraphicsWindowDrawsWhatTheBrowserAddsToColor) {
    ShowRunOptions([](RunRecord& run) { SetRunFileNames(run, 1); });
    WriteLevels(1);
    const auto browserTree = [] {
        HWND browser = scanlet::State().DialogWindow;
        return browser && IsWindow(browser) ? dynamic_cast<wxTreeCtrl*>(display::Shown(GetDlgItem(browser, scanlet::TreeControl)))
                                            : nullptr;
    };
    const auto itemPoint = [browserTree](const char* text) {
        wxTreeCtrl* tree = browserTree();
        wxRect r;
        tree->GetBoundingRect(ShownTreeItem(tree, text), r, true);
        return tree->ClientToScreen(wxPoint(r.x + r.width / 2, r.y + r.height / 2));
    };
    const auto itemShown = [browserTree](const char* text) {
        wxTreeCtrl* tree = browserTree();
        const wxTreeItemId item = tree ? ShownTreeItem(tree, text) : wxTreeItemId();
        wxRect r;
        if (!tree || !tree->IsShownOnScreen() || !item.IsOk() || !tree->GetBoundingRect(item, r, true)) return false;
        int flags = 0;  // on the screen where the tree says it is: not inside a closed group
        return tree->HitTest(wxPoint(r.x + r.width / 2, r.y + r.height / 2), flags) == item;
    };
    const auto listed = [] {
        auto* list = dynamic_cast<wxListBox*>(display::Shown(FindControlOfClass(ZudaridWindow, WC_LISTBOX)));
        return list ? list->GetCount() : 0u;
    };
    // A click on its button opens a closed node of the browser's tree.
    const auto open = [&](const char* name, const char* text) -> Script::Step {
        return {name, [=] { return itemShown(text) && PartPoint(browserTree(), text, wxTREE_HITTEST_ONITEMBUTTON); },
                [=, this] {
                    wxTreeCtrl* tree = browserTree();
                    if (tree->IsExpanded(ShownTreeItem(tree, text))) return;
                    const auto button = PartPoint(tree, text, wxTREE_HITTEST_ONITEMBUTTON);
                    if (!button) return;
                    sim.MouseMove(*button);
                    sim.MouseClick();
                },
                [=] {
                    wxTreeCtrl* tree = browserTree();
                    return tree && tree->IsExpanded(ShownTreeItem(tree, text));
                }};
    };
    std::string picture = ArtefactPath("graphics-colour-map.png");
    int menus = 0;
    Script script;
    script.Steps = {
        {"the main window", [&] { return FrameActive() && RowShown("Hydrodynamic"); },
         [] { PostMessage(MainWindow, WM_COMMAND, CMD_POST_PROCESSOR, 0); }},
        {"post-processing, the graphics window come up",
         [&] {
             auto* graphics = ZudaridWindow ? dynamic_cast<wxTopLevelWindow*>(display::Shown(ZudaridWindow)) : nullptr;
             return PostProcessingMode && graphics && graphics->IsActive() && NodeShown("Run_1");
         },
         [&] {
             sim.MouseMove(NodePoint("Run_1"));  // the main window again, the run selected
             sim.MouseClick();
         }},
        DoubleClickRow("Hydrodynamic"),
        open("the browser's file", "Bay\\res\\TransientHydrodynamics_1.hdf"),
        open("the file's group", "WaterLevel"),
        {"the group's data set", [&] { return itemShown("WaterLevel_1"); },
         [&] {
             sim.MouseMove(itemPoint("WaterLevel_1"));
             sim.MouseClick();
         }},
        {"the data set selected", [] { return tidra::TrimRight(std::string(scanlet::State().CurrentItem.ItemName, 128)) == "WaterLevel_1"; },
         [&] {
             menus = static_cast<int>(PopupMenusShown().size());
             sim.MouseClick(wxMOUSE_BTN_RIGHT);
         }},
        {"the context menu", [&] { return static_cast<int>(PopupMenusShown().size()) > menus; },
         [&] {
             display::Settle(200);
             sim.Char(WXK_DOWN);
             sim.Char(WXK_RETURN);  // Add to Color
         }},
        {"the colour map on the screen",
         [] {
             auto* map = dynamic_cast<wxStaticBitmap*>(display::Shown(FindControlOfClass(ZudaridWindow, WC_STATIC, true)));
             return ZudaridShown(ZudaridWindow).Map && map && map->IsShownOnScreen() && map->GetBitmap().GetWidth() > 1;
         },
         [&] {
             EXPECT_TRUE(display::SaveScreenshot(ZudaridWindow, picture));
             menus = static_cast<int>(PopupMenusShown().size());
             sim.MouseMove(itemPoint("WaterLevel_1"));
             sim.MouseClick(wxMOUSE_BTN_RIGHT);
         }},
        {"the context menu again", [&] { return static_cast<int>(PopupMenusShown().size()) > menus; },
         [&] {
             display::Settle(200);
             for (int n = 0; n < 3; ++n) sim.Char(WXK_DOWN);
             sim.Char(WXK_RETURN);  // Add to Isoline
         }},
        {"the isoline listed", [&] { return listed() == 1; }, [] { PostQuitMessage(0); }},
    };
    script.Diagnose = [&] {
        wxTreeCtrl* tree = browserTree();
        const wxTreeItemId item = tree ? ShownTreeItem(tree, "WaterLevel") : wxTreeItemId();
        wxRect r;
        std::string hit;
        if (item.IsOk() && tree->GetBoundingRect(item, r, true)) {
            int flags = 0;
            const wxTreeItemId at = tree->HitTest(wxPoint(r.x + r.width / 2, r.y + r.height / 2), flags);
            hit = " at " + std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
                  std::to_string(r.height) + " hits \"" + (at.IsOk() ? tree->GetItemText(at).ToStdString() : "") +
                  "\" flags " + std::to_string(flags);
        }
        return std::string("tree ") + (tree ? "shown " + std::to_string(tree->IsShownOnScreen()) : "none") + ", item " +
               std::to_string(item.IsOk()) + hit +
               ", focused window \"" + FocusedWindowTitle() + "\", popups " + std::to_string(PopupMenusShown().size()) +
               ", requests " + std::to_string(ZudaridPlotRequests(ZudaridWindow).size());
    };
    script.Run();
    ASSERT_EQ(script.Next, script.Steps.size());
    const ZudaridView view = ZudaridShown(ZudaridWindow);
    EXPECT_EQ(view.Title, "WaterLevel_1, in Bay\\res\\TransientHydrodynamics_1.hdf");
    EXPECT_EQ(view.Listed, std::vector<std::string>{"Add to Isoline: WaterLevel_1 (2-D 4 x 5) in Bay\\res\\TransientHydrodynamics_1.hdf"});
    // The picture holds land (white), the lowest class (navy) and the highest (red).
    wxImage image;
    ASSERT_TRUE(image.LoadFile(picture, wxBITMAP_TYPE_PNG));
    std::set<unsigned long> colours;
    const unsigned char* rgb = image.GetData();
    for (long n = 0; n < static_cast<long>(image.GetWidth()) * image.GetHeight(); ++n)
        colours.insert((static_cast<unsigned long>(rgb[3 * n]) << 16) | (rgb[3 * n + 1] << 8) | rgb[3 * n + 2]);
    for (unsigned long colour : {0xFFFFFFul, 0x000080ul, 0xFF0000ul})
        EXPECT_TRUE(colours.count(colour)) << std::hex << colour;
}

}  // namespace
}  // namespace tidra::test::display
