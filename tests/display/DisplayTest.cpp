// The display backend under a virtual display: the program's main window with
// a project open as wx shows it, the program's screenshot, and real pointer
// and key events (XTest) that open a project and insert a run.
#include "app/MainWindow.h"
#include "app/ProgramResources.h"
#include "app/ProjectFile.h"
#include "app/ProjectFixtures.h"
#include "app/ProjectViews.h"
#include "platform/WindowInternal.h"
#include "platform/display/Display.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <wx/listctrl.h>
#include <wx/treectrl.h>
#include <wx/uiaction.h>
#include <wx/wx.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>

using namespace platform;
using namespace tidra::app;
using namespace tidra::test;
namespace fs = std::filesystem;

namespace {

// Distinct colours of a PNG picture (0 when it cannot be read).
std::size_t Colours(const std::string& path) {
    wxImage image;
    if (!image.LoadFile(path, wxBITMAP_TYPE_PNG)) return 0;
    std::set<unsigned long> colours;
    const unsigned char* rgb = image.GetData();
    for (long i = 0; i < static_cast<long>(image.GetWidth()) * image.GetHeight(); ++i)
        colours.insert((static_cast<unsigned long>(rgb[3 * i]) << 16) | (rgb[3 * i + 1] << 8) | rgb[3 * i + 2]);
    return colours.size();
}

std::vector<std::string> CoreTreeTexts(HWND tree) {
    std::vector<std::string> texts;
    auto* s = ControlStateOf<TreeViewState>(tree);
    std::function<void(const std::vector<HTREEITEM>&)> walk = [&](const std::vector<HTREEITEM>& items) {
        for (HTREEITEM h : items) {
            texts.push_back(s->Find(h)->Text);
            walk(s->Find(h)->Children);
        }
    };
    walk(s->Roots);
    return texts;
}

std::vector<std::string> ShownTreeTexts(wxTreeCtrl* tree) {
    std::vector<std::string> texts;
    std::function<void(const wxTreeItemId&)> walk = [&](const wxTreeItemId& parent) {
        wxTreeItemIdValue cookie;
        for (wxTreeItemId c = tree->GetFirstChild(parent, cookie); c.IsOk(); c = tree->GetNextChild(parent, cookie)) {
            texts.push_back(tree->GetItemText(c).ToStdString());
            walk(c);
        }
    };
    walk(tree->GetRootItem());
    return texts;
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
    walk(tree->GetRootItem());
    return found;
}

class DisplayFixture : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        ASSERT_TRUE(display::Start()) << "no display: run under xvfb-run";
        ASSERT_TRUE(StartUp(LoadProgramResources(), nullptr, SW_SHOWMAXIMIZED));
        fs::create_directories("Bay/data");
    }
    void TearDown() override {
        if (CurrentProject) FreeProject(CurrentProject);
        display::Stop();
        TempDirTest::TearDown();
    }
    // The project "Bay Study" with the simulation "Bay" and its runs, held open.
    void HoldProject(const std::vector<std::pair<int, int>>& runs) {
        CurrentProject = new ProjectRecord;
        CurrentProject->PROJECT_NAME = Padded("Bay Study");
        CurrentProject->ProjectFile = Padded((Dir() / "Bay.tdp").string());
        CurrentProject->ProjectDirectory = Padded(Dir().string());
        CurrentProject->BATCH_FILE = Padded("Tidra.bat");
        AddRuns(MakeSimulation(*CurrentProject, "Bay"), runs);
    }
};

TEST_F(DisplayFixture, DisplayMainWindowShowsTheCoreTextsOfAnOpenProject) {
    HoldProject({{1, 0}, {2, 1}});
    CreateProjectViews(MainWindow);
    detail::SelectTreeItemByUser(TreeView, CurrentProject->FirstSimulation->TreeItem);
    PumpMessages();
    display::Settle(500);

    auto* tree = dynamic_cast<wxTreeCtrl*>(display::Shown(TreeView));
    ASSERT_NE(tree, nullptr);
    std::vector<std::string> core = CoreTreeTexts(TreeView);
    EXPECT_GE(core.size(), 4u);
    EXPECT_EQ(ShownTreeTexts(tree), core);

    auto* list = dynamic_cast<wxListCtrl*>(display::Shown(ListView));
    ASSERT_NE(list, nullptr);
    auto* rows = ControlStateOf<ListViewState>(ListView);
    ASSERT_EQ(list->GetItemCount(), static_cast<int>(rows->Rows.size()));
    ASSERT_EQ(list->GetColumnCount(), static_cast<int>(rows->Columns.size()));
    for (std::size_t r = 0; r < rows->Rows.size(); ++r)
        for (std::size_t c = 0; c < rows->Rows[r].Texts.size() && c < rows->Columns.size(); ++c)
            EXPECT_EQ(list->GetItemText(static_cast<long>(r), static_cast<int>(c)).ToStdString(),
                      rows->Rows[r].Texts[c]);

    // The menu bar is the one of an open project.
    auto* frame = dynamic_cast<wxFrame*>(display::Shown(MainWindow));
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(frame->GetMenuBar(), nullptr);
    EXPECT_EQ(static_cast<int>(frame->GetMenuBar()->GetMenuCount()), GetMenuItemCount(ChildMenu));

    ASSERT_TRUE(display::SaveScreenshot(MainWindow, "main.png"));
    EXPECT_GT(Colours("main.png"), 8u);
}

TEST_F(DisplayFixture, DisplayProgramSavesAScreenshotAndEnds) {
    std::string path = (Dir() / "tidra.png").string();
    FILE* program = popen(("TIDRA_SCREENSHOT='" + path + "' '" TIDRA_PROGRAM "' 2>/dev/null").c_str(), "r");
    ASSERT_NE(program, nullptr);
    std::string printed;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, program)) printed += buffer;
    int status = pclose(program);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(printed, path + "\n");
    EXPECT_GT(Colours(path), 8u);
}

// A script of steps run from a timer while the program's loop waits for
// input: each step waits for its condition, then acts through XTest.
class Script : public wxTimer {
public:
    struct Step {
        std::string Name;
        std::function<bool()> Ready;
        std::function<void()> Do;
        int Delay = 300;  // milliseconds the condition must have held
    };
    std::vector<Step> Steps;
    std::size_t Next = 0;
    std::string Failure;

    void Start() {
        start_ = std::chrono::steady_clock::now();
        wxTimer::Start(100);
    }
    void Notify() override {
        if (busy_) return;
        busy_ = true;
        struct Leave {
            bool& B;
            ~Leave() { B = false; }
        } leave{busy_};
        auto now = std::chrono::steady_clock::now();
        if (now - start_ > std::chrono::seconds(90)) {
            std::fprintf(stderr, "The script is stuck at the step \"%s\"\n",
                         Next < Steps.size() ? Steps[Next].Name.c_str() : "end");
            std::fflush(stderr);
            std::_Exit(1);
        }
        if (Next >= Steps.size()) return;
        Step& step = Steps[Next];
        if (!step.Ready()) {
            readySince_.reset();
            return;
        }
        if (!readySince_) readySince_ = now;
        if (now - *readySince_ < std::chrono::milliseconds(step.Delay)) return;
        readySince_.reset();
        ++Next;
        std::fprintf(stderr, "step: %s\n", step.Name.c_str());
        step.Do();
    }

private:
    std::chrono::steady_clock::time_point start_;
    std::optional<std::chrono::steady_clock::time_point> readySince_;
    bool busy_ = false;
};

wxPoint Centre(wxWindow* w) {
    wxRect r = w->GetScreenRect();
    return {r.x + r.width / 2, r.y + r.height / 2};
}

TEST_F(DisplayFixture, DisplayUserOpensAProjectAndInsertsARunWithRealEvents) {
    HoldProject({});
    ASSERT_TRUE(WriteProjectFile(MainWindow, *CurrentProject));
    FreeProject(CurrentProject);
    CurrentProject = nullptr;
    const std::string projectFile = (Dir() / "Bay.tdp").string();

    wxUIActionSimulator sim;
    auto frame = [] { return dynamic_cast<wxFrame*>(display::Shown(MainWindow)); };
    // Points of the menu bar and its menus (the default theme under Xvfb),
    // from the menu bar's top left corner.
    auto bar = [frame](int x, int y) { return frame()->GetMenuBar()->GetScreenPosition() + wxPoint(x, y); };
    auto openProjectMenu = [&sim, bar] {
        sim.MouseMove(bar(25, 12));
        sim.MouseClick();
    };
    auto fileDialogShown = [] { return !FileDialogsShown().empty(); };
    auto modelDialog = []() -> HWND {
        auto modal = ModalDialogs();
        return !modal.empty() && WindowText(modal.back()) == "Model Options" ? modal.back() : nullptr;
    };
    Script script;
    script.Steps = {
        {"the main window", [frame] { return frame() && frame()->IsShownOnScreen(); }, openProjectMenu, 800},
        {"the Project menu", [] { return true; }, [&sim, bar] { sim.MouseMove(bar(40, 70)); }, 600},
        {"the Open item", [] { return true; }, [&sim] { sim.MouseClick(); }, 600},
        {"the file dialog", fileDialogShown, [&sim, projectFile] { sim.Text(projectFile.c_str()); }, 1000},
        {"the typed path", [] { return true; }, [&sim] { sim.Char(WXK_RETURN); }, 800},
        {"the project's tree",
         [] {
             auto* tree = dynamic_cast<wxTreeCtrl*>(display::Shown(TreeView));
             return tree && ShownTreeItem(tree, "Bay").IsOk();
         },
         [&sim] {
             auto* tree = dynamic_cast<wxTreeCtrl*>(display::Shown(TreeView));
             wxRect r;
             tree->GetBoundingRect(ShownTreeItem(tree, "Bay"), r, true);
             wxPoint at = tree->ClientToScreen(wxPoint(r.x + r.width / 2, r.y + r.height / 2));
             sim.MouseMove(at);
             sim.MouseClick();
         },
         500},
        {"the simulation selected", [] { return SelectedItemType == NODE_SIMULATION; },
         [&sim, bar] { sim.MouseMove(bar(82, 12)); sim.MouseClick(); }, 500},
        {"the Tree menu", [] { return true; }, [&sim, bar] { sim.MouseMove(bar(110, 37)); }, 600},
        {"the Insert menu", [] { return true; },
         [&sim, bar] {
             sim.MouseMove(bar(200, 37));
             sim.MouseMove(bar(233, 62));
         },
         600},
        {"the Run item", [] { return true; }, [&sim] { sim.MouseClick(); }, 400},
        {"the model dialog",
         [modelDialog] {
             HWND dialog = modelDialog();
             return dialog && display::Shown(dialog) && display::Shown(dialog)->IsShownOnScreen();
         },
         [&sim, modelDialog] {
             sim.MouseMove(Centre(display::Shown(modelDialog())));
             sim.Char(WXK_RETURN);
         },
         800},
        {"the dialog confirmed", [] { return ModalDialogs().empty(); }, [] { PostQuitMessage(0); }, 300},
    };
    script.Start();
    RunMessageLoop();
    script.Stop();
    ASSERT_EQ(script.Next, script.Steps.size());

    ASSERT_NE(CurrentProject, nullptr);
    SimulationRecord* bay = CurrentProject->FirstSimulation;
    ASSERT_NE(bay, nullptr);
    EXPECT_EQ(bay->NUMBER_OF_RUNS, 1);
    auto* s = ControlStateOf<TreeViewState>(TreeView);
    std::vector<std::string> children;
    for (HTREEITEM c : s->Find(bay->TreeItem)->Children) children.push_back(s->Find(c)->Text);
    ASSERT_FALSE(children.empty());
    EXPECT_EQ(children.back(), "Run_1");
    EXPECT_EQ(ReadLines("Bay/data/Model_1.dat").size(), 22u);
    EXPECT_NE(ReadFile("Bay.tdp").find("Model_1.dat"), std::string::npos);
}

}  // namespace
