// A user at the keyboard and the mouse (real X events through XTest) under
// the window manager: the menus by their Alt keys wherever the focus is, a
// project opened through the file dialog, a run inserted, and a dialog from
// the tree's context menu that takes the keyboard. Every step waits for what
// it needs on the screen, never for a fixed time.
#include "DisplayFixture.h"

#include <wx/treectrl.h>

namespace tidra::test::display {
namespace {

using namespace tidra::app;
namespace display = platform::display;

wxTreeCtrl* ShownTree() { return dynamic_cast<wxTreeCtrl*>(display::Shown(TreeView)); }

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

// The middle of a node of the shown tree, on the screen.
wxPoint NodePoint(const std::string& text) {
    wxTreeCtrl* tree = ShownTree();
    wxRect r;
    tree->GetBoundingRect(ShownTreeItem(tree, text), r, true);
    return tree->ClientToScreen(wxPoint(r.x + r.width / 2, r.y + r.height / 2));
}

bool NodeShown(const std::string& text) {
    wxTreeCtrl* tree = ShownTree();
    wxRect r;
    return tree && tree->IsShownOnScreen() && ShownTreeItem(tree, text).IsOk() &&
           tree->GetBoundingRect(ShownTreeItem(tree, text), r, true);
}

// The modal dialog of the core with that title, on the screen and active.
HWND ActiveModal(const std::string& title) {
    auto modal = ModalDialogs();
    if (modal.empty() || WindowText(modal.back()) != title) return nullptr;
    auto* shown = dynamic_cast<wxTopLevelWindow*>(display::Shown(modal.back()));
    return shown && shown->IsShownOnScreen() && shown->IsActive() ? modal.back() : nullptr;
}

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
    bool FrameActive() { return Frame() && Frame()->IsShownOnScreen() && Frame()->IsActive(); }
    // The step that double-clicks an option's row once the list shows it.
    Script::Step DoubleClickRow(const std::string& option);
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
        {"the file dialog with the keyboard",
         [] {
             std::string title = FocusedWindowTitle();
             return !title.empty() && title != WindowText(MainWindow);
         },
         [&] { sim.Text(projectFile.c_str()); }},
        // The chooser's completion of a typed path may take the first Enter:
        // Enter again (every half second) until the dialog accepts the path.
        {"the project's tree",
         [&, ticks = 0]() mutable {
             if (NodeShown("Bay") && ProjectOpen) return true;
             if (!ProjectOpen && ++ticks % 25 == 0 && FocusedWindowTitle() != WindowText(MainWindow))
                 sim.Char(WXK_RETURN);
             return false;
         },
         [&] {
             sim.MouseMove(NodePoint("Bay"));
             sim.MouseClick();
         }},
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
    };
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

#include "app/Notifications.h"
#include "platform/Services.h"

#include <wx/msgdlg.h>
#include <wx/generic/msgdlgg.h>
#include <wx/listctrl.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

namespace tidra::test::display {
namespace {

// The message box on the screen, active.
wxGenericMessageDialog* ActiveMessageBox() {
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* box = dynamic_cast<wxGenericMessageDialog*>(w); box && box->IsShownOnScreen() && box->IsActive())
            return box;
    return nullptr;
}

// What a message box shows: its icon and its lines, each whole.
struct BoxContent {
    bool Icon = false;
    std::string Text;
    bool Cut = false;
};
BoxContent Content(wxWindow* box) {
    BoxContent content;
    std::function<void(wxWindow*)> walk = [&](wxWindow* w) {
        for (wxWindow* c : w->GetChildren()) {
            if (auto* icon = dynamic_cast<wxStaticBitmap*>(c); icon && icon->GetBitmap().IsOk()) content.Icon = true;
            if (auto* text = dynamic_cast<wxStaticText*>(c)) {
                content.Text += (content.Text.empty() ? "" : "\n") + text->GetLabel().ToStdString();
                if (text->GetBestSize().x > text->GetSize().x) content.Cut = true;
            }
            walk(c);
        }
    };
    walk(box);
    return content;
}

// The middle of a row of the shown option list, on the screen.
wxPoint RowPoint(const std::string& option) {
    auto* list = dynamic_cast<wxListCtrl*>(display::Shown(ListView));
    long row = list->FindItem(-1, option);
    wxRect r;
    list->GetItemRect(row, r);
    return list->ClientToScreen(wxPoint(r.x + 40, r.y + r.height / 2));
}

bool RowShown(const std::string& option) {
    auto* list = dynamic_cast<wxListCtrl*>(display::Shown(ListView));
    return list && list->IsShownOnScreen() && list->FindItem(-1, option) >= 0;
}

Script::Step DisplayUser::DoubleClickRow(const std::string& option) {
    return {"the option list", [this, option] { return FrameActive() && RowShown(option); },
            [this, option] {
                sim.MouseMove(RowPoint(option));
                sim.MouseDblClick();
            }};
}

TEST_F(DisplayUser, WithoutAnEditorADoubleClickSaysSoInAMessageBoxWithItsIcon) {
    unsetenv("VISUAL");
    unsetenv("EDITOR");
    setenv("PATH", Dir().c_str(), 1);  // no xdg-open either
    ShowRunOptions();
    BoxContent shown;
    Script script;
    script.Steps = {
        DoubleClickRow("FileNames"),
        {"the message box", [] { return ActiveMessageBox() != nullptr; },
         [&] {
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

TEST_F(DisplayUser, SelectRunsWithoutATerminalWritesTheTranscriptBesideTheBatchFile) {
    unsetenv("TERMINAL");
    setenv("PATH", Dir().c_str(), 1);  // no x-terminal-emulator there
    ShowRunOptions();
    std::string said;
    Script script;
    script.Steps = {
        {"the main window", [&] { return FrameActive(); },
         [] { PostMessage(MainWindow, WM_COMMAND, CMD_SELECT_RUNS, 0); }},
        {"Select Runs", [] { return ActiveModal("Select Runs To Execute...") != nullptr; },
         [&] { sim.Char(WXK_RETURN); }},
        {"the question", [] { return ActiveMessageBox() && Content(ActiveMessageBox()).Text == "Do you want to execute Tidra"; },
         [&] { sim.Char(WXK_RETURN); }},
        {"where the transcript goes",
         [] { return ActiveMessageBox() && Content(ActiveMessageBox()).Text != "Do you want to execute Tidra"; },
         [&] {
             said = Content(ActiveMessageBox()).Text;
             sim.Char(WXK_RETURN);
         }},
        {"the batch run to its end", [] { return ReadFile("Tidra.log").find("Press any key") != std::string::npos && ChildProcesses() == 0; },
         [] { PostQuitMessage(0); }},
    };
    script.Run();
    ASSERT_EQ(script.Next, script.Steps.size());
    EXPECT_NE(said.find((Dir() / "Tidra.log").string()), std::string::npos) << said;
    EXPECT_EQ(ReadLines("Tidra.bat"), std::vector<std::string>{"pause"});
}

}  // namespace
}  // namespace tidra::test::display
