// A desktop with nothing else installed: no editor, terminal or opener on the
// search path. The water properties and the turbulence model are set up in
// the Notepad stand-in's own text window and the model runs them; the
// graphics window of post-processing closes by its close box and Alt+F4 and
// comes back with the next "Add to Color", where the user can read its map.
#include "DisplayFixture.h"
#include "WindowManagerRequests.h"

#include "app/InsertCommands.h"
#include "app/NomfichFiles.h"
#include "browser/Browser.h"
#include "browser/Scanlet.h"
#include "foundation/Arrays.h"
#include "foundation/Text.h"
#include "hdf/HDFOutput.h"
#include "platform/FileUnits.h"
#include "platform/Services.h"
#include "platform/Zudarid.h"

#include <wx/generic/msgdlgg.h>
#include <wx/listctrl.h>
#include <wx/statbmp.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <sstream>

namespace tidra::test::display {
inline namespace TIDRA_FILE_ID {

using namespace tidra::app;
namespace display = platform::display;
namespace fs = std::filesystem;

// Whether the last child program started from the option list has ended.
bool ChildEnded() {
    if (ProcessLaunches().empty()) return false;
    DWORD code = STILL_ACTIVE;
    return GetExitCodeProcess(ProcessLaunches().back().Process, &code) && code != STILL_ACTIVE;
}

class DisplayBareDesktop : public DisplayFixture {
protected:
    void SetUp() override {
        DisplayFixture::SetUp();
        ASSERT_TRUE(WaitUntil([this] { return Frame() != nullptr; }));
        // Nothing on the search path: no editor, no terminal, no xdg-open, no Solutex.
        for (const char* name : {"VISUAL", "EDITOR", "TERMINAL", "TIDRA_SOLUTEX"}) unsetenv(name);
        const char* path = std::getenv("PATH");
        searchPath_ = path ? path : "";
        setenv("PATH", Dir().c_str(), 1);
    }
    // The search path of the machine again, for the tools that judge the results.
    void RestoreSearchPath() { setenv("PATH", searchPath_.c_str(), 1); }
    Script::Step DoubleClickRow(const std::string& option) { return DisplayFixture::DoubleClickRow(sim, option); }
    // Waits until the Notepad window with this title has the keyboard, goes
    // to the end of its text and types the lines there.
    Script::Step TypeAtTheEnd(const std::string& title, const std::vector<std::string>& lines) {
        return {"the Notepad window " + title, [title] { return FocusedWindowTitle() == title; },
                [this, lines] {
                    sim.Char(WXK_END, wxMOD_CONTROL);
                    for (const std::string& line : lines) {
                        sim.Text(line.c_str());
                        sim.Char(WXK_RETURN);
                    }
                }};
    }
    wxUIActionSimulator sim;

private:
    std::string searchPath_;
};

// A basin of 8 x 10 cells open to the east, three sigma layers, half an hour
// of tide, with water properties and turbulence; the run's data files as
// Insert Run leaves them, but for the water properties' temperature, given
// in a file written on Windows (CR LF, the degree sign in Windows-1252).
void WriteBasin(SimulationRecord& bay) {
    WriteBasinRun(bay, "RUGOSITY : 0.0025\n",
                  "REFERENCE_DENSITY : 1027.00\r\n<beginproperty>\r\nNAME : temperature\r\nUNITS : \xBA" "C\r\n"
                  "DEFAULTVALUE : 15\r\nADVECTION_DIFFUSION : 1\r\nOUTPUT_TIME : 0 600\r\n<endproperty>\r\n");
}

// The salinity typed into the water properties, and the turbulence closure
// chosen; both files saved in the window, the second through the question on
// closing it. The model then runs both.
TEST_F(DisplayBareDesktop, WaterPropertiesAndTheTurbulenceModelAreSetUpInTheOwnTextWindowAndRun) {
    HoldProject({{1, 0}});
    SimulationRecord& bay = *CurrentProject->FirstSimulation;
    RunRecord& run = *bay.FirstRun;
    SetRunFileNames(run, 1);
    WriteBasin(bay);
    const std::string properties = ReadFile("Bay/data/WaterProperties_1.dat");
    CreateProjectViews(MainWindow);
    detail::SelectTreeItemByUser(TreeView, run.TreeItem);
    PumpMessages();
    const std::vector<std::string> salinity = {"<beginproperty>", "NAME : salinity", "UNITS : psu", "DEFAULTVALUE : 35",
                                               "ADVECTION_DIFFUSION : 1", "OUTPUT_TIME : 0 600", "<endproperty>"};
    std::string said;
    Script script;
    script.LimitSeconds = 40;
    script.Steps = {
        DoubleClickRow("WaterProperties"),
        {"what opens the file", [] { return ActiveMessageBox() != nullptr; },
         [&] {
             said = MessageBoxesShown().back().Text;
             sim.Char(WXK_RETURN);
         }},
        TypeAtTheEnd("WaterProperties_1.dat", salinity),
        {"the text typed", [] { return true; }, [&] { sim.Char('s', wxMOD_CONTROL); }},
        {"the salinity saved", [] { return ReadFile("Bay/data/WaterProperties_1.dat").find("salinity") != std::string::npos; },
         [] { EXPECT_TRUE(AskManagerToClose("WaterProperties_1.dat")); }},
        {"the window closed", [] { return ChildEnded() && StackingPlace("WaterProperties_1.dat") < 0; }, [] {}},
        DoubleClickRow("Turbulence"),
        TypeAtTheEnd("Turbulence_1.dat", {"MODTURB : turbulence_equation"}),
        {"the closure typed", [] { return true; }, [&] { sim.Char(WXK_F4, wxMOD_ALT); }},
        {"the question on closing", [] { return FocusedWindowTitle() == "Notepad"; },
         [&] { sim.Char(WXK_RETURN); }},  // Yes: save
        {"the turbulence saved and the window closed", [] { return ChildEnded() && ProcessLaunches().size() == 2; },
         [] { PostQuitMessage(0); }},
    };
    script.Diagnose = [] {
        return "focused window \"" + FocusedWindowTitle() + "\", launches " + std::to_string(ProcessLaunches().size()) +
               ", boxes " + std::to_string(MessageBoxesShown().size());
    };
    script.Run();
    ASSERT_EQ(script.Next, script.Steps.size());
    EXPECT_NE(said.find("opens in the text editor"), std::string::npos) << said;
    for (const auto& launch : ProcessLaunches()) EXPECT_EQ(launch.Arguments.front(), "notepad");
    // Saved as read: CR LF and the Windows-1252 byte kept, the new lines ended as the first.
    std::string expected = properties;
    for (const std::string& line : salinity) expected += line + "\r\n";
    EXPECT_EQ(ReadFile("Bay/data/WaterProperties_1.dat"), expected);
    EXPECT_EQ(ReadFile("Bay/data/Turbulence_1.dat"),
              "VISCOSITY_V             : 0.0010\nVISCOSITY_H             : 100.0000\nMODTURB : turbulence_equation\n");

    // The model runs what was set up, through Select Runs: with no terminal on
    // this desktop the batch runs in the background and says how it ended.
    run.Checked = 1;
    bay.EXEC_FILE = Padded(TIDRA_MODEL_PROGRAM);
    WriteNomfich(&bay, &run, MainWindow);
    const std::string ended = SelectRun1InTheBackground(sim);
    RestoreSearchPath();
    const std::string transcript = ReadFile("Tidra.log");
    ASSERT_NE(ended.find("Run_1: exit code 0"), std::string::npos) << ended << "\n" << transcript;
    EXPECT_EQ(transcript.find("is read by no module"), std::string::npos) << transcript;
    EXPECT_TRUE(fs::exists("Bay/res/TransientTurbulence_1.hdf5") || fs::exists("Bay/res/TransientTurbulence_1.hdf"))
        << transcript;
    std::string files, dump;
    for (const auto& entry : fs::recursive_directory_iterator("Bay/res")) files += entry.path().string() + "\n";
    for (const auto& entry : fs::directory_iterator("Bay/res")) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with("TransientWaterProperties_1")) continue;
        dump += CommandOutput("h5dump -n '" + entry.path().string() + "' 2>/dev/null");
        dump += CommandOutput("hdp dumpvg -h '" + entry.path().string() + "' 2>/dev/null");
    }
    for (const char* property : {"temperature", "salinity"})
        EXPECT_NE(dump.find(property), std::string::npos) << property << " in\n" << files << dump.substr(0, 2000);
}


wxTopLevelWindow* Graphics() {
    return ZudaridWindow && IsWindow(ZudaridWindow) ? dynamic_cast<wxTopLevelWindow*>(display::Shown(ZudaridWindow))
                                                    : nullptr;
}
bool GraphicsShown() { return Graphics() && IsWindowVisible(ZudaridWindow) && Graphics()->IsShownOnScreen(); }
bool GraphicsClosed() {
    return ZudaridWindow && IsWindow(ZudaridWindow) && !IsWindowVisible(ZudaridWindow) &&
           (!Graphics() || !Graphics()->IsShownOnScreen());
}

// The colour map as the screen shows it (the window's first picture).
wxStaticBitmap* ShownMap() {
    if (!ZudaridWindow || !IsWindow(ZudaridWindow)) return nullptr;
    for (HWND c : ChildWindows(ZudaridWindow))
        if ((GetWindowLong(c, GWL_STYLE) & 0xF) == SS_BITMAP) return dynamic_cast<wxStaticBitmap*>(display::Shown(c));
    return nullptr;
}

// The data set's node in the last browser's tree (none before it is filled).
HTREEITEM DataSetNode(const std::string& name) {
    HWND browser = scanlet::State().DialogWindow;
    auto* tree = browser && IsWindow(browser) ? ControlStateOf<TreeViewState>(GetDlgItem(browser, scanlet::TreeControl))
                                              : nullptr;
    if (!tree) return nullptr;
    for (const auto& [number, node] : tree->Nodes)
        if (node.Text == name) return node.Handle;
    return nullptr;
}
// The browser's "Add to Color" of the data set it has selected, as its menu sends it.
void AddToColor() { PostMessage(scanlet::State().DialogWindow, WM_COMMAND, 30016, 0); }

TEST_F(DisplayBareDesktop, TheGraphicsWindowClosesByItsCloseBoxAndAltF4AndComesBackWithAddToColor) {
    ShowRunOptions([](RunRecord& run) { SetRunFileNames(run, 1); });
    WriteWaterLevelResult("TransientHydrodynamics_1.hdf");
    wxRect opened, frame;
    int mapWidth = 0;
    Script script;
    script.Steps = {
        {"the main window", [&] { return FrameActive() && RowShown("Hydrodynamic"); },
         [] { PostMessage(MainWindow, WM_COMMAND, CMD_POST_PROCESSOR, 0); }},
        {"the graphics window, active", [] { return GraphicsShown() && Graphics()->IsActive(); },
         [&] {
             display::Settle(200);  // placed by the window manager
             opened = Graphics()->GetScreenRect();
             frame = Frame()->GetScreenRect();
             sim.Char(WXK_F4, wxMOD_ALT);
         }},
        {"closed by Alt+F4", [] { return GraphicsClosed(); },
         [&] {
             sim.MouseMove(frame.x + frame.width / 2, frame.y - 10);  // the main window's title bar
             sim.MouseClick();
         }},
        DoubleClickRow("Hydrodynamic"),
        {"the browser's data set", [] { return DataSetNode("WaterLevel_1") != nullptr; },
         [] {
             HWND browser = scanlet::State().DialogWindow;
             detail::SelectTreeItemByUser(GetDlgItem(browser, scanlet::TreeControl), DataSetNode("WaterLevel_1"));
             AddToColor();
         }},
        {"the graphics window again, its map drawn",
         [] {
             return GraphicsShown() && ZudaridShown(ZudaridWindow).Map && ShownMap() && ShownMap()->IsShownOnScreen() &&
                    ShownMap()->GetBitmap().GetWidth() > 1;
         },
         [&] {
             mapWidth = ShownMap()->GetBitmap().GetWidth();
             EXPECT_TRUE(display::SaveScreenshot(ZudaridWindow, ArtefactPath("graphics-window-again.png")));
             EXPECT_TRUE(AskManagerToClose("Graphics Settings"));
         }},
        {"closed by its close box", [] { return GraphicsClosed(); }, [] { AddToColor(); }},
        {"the graphics window once more", [] { return GraphicsShown(); }, [] { PostQuitMessage(0); }},
    };
    script.Diagnose = [] {
        return "focused window \"" + FocusedWindowTitle() + "\", graphics " +
               (ZudaridWindow ? std::to_string(IsWindowVisible(ZudaridWindow)) : std::string("none")) + ", requests " +
               std::to_string(ZudaridWindow ? ZudaridPlotRequests(ZudaridWindow).size() : 0);
    };
    script.Run();
    ASSERT_EQ(script.Next, script.Steps.size());
    EXPECT_EQ(ZudaridWindowsOpened(), 1);  // one window, closed and shown again
    EXPECT_EQ(ZudaridPlotRequests(ZudaridWindow).size(), 2u);
    EXPECT_EQ(scanlet::State().PlotWindow, ZudaridWindow);
    EXPECT_GE(mapWidth, 400);
    EXPECT_TRUE(frame.Contains(opened)) << opened.x << "," << opened.y << " " << opened.width << "x" << opened.height;
    EXPECT_GT(opened.x, frame.x + frame.width / 2);  // right of the project tree
    EXPECT_GT(opened.width, 450);
}

// "Add to Color" of a 1-D data set after a map was drawn: the older map, its
// scale and its title go, and the title on the screen says why nothing is
// coloured.
TEST_F(DisplayBareDesktop, AddToColorOfA1DDataSetTakesTheOlderMapAwayAndSaysWhy) {
    ShowRunOptions([](RunRecord& run) { SetRunFileNames(run, 1); });
    {
        // A water level and, beside it, the level at a gauge: six values.
        fs::create_directories("Bay/res");
        ModuleHDFOutput::HDFOutputObject* obj = nullptr;
        int create = 0;
        ModuleHDFOutput::GetHDFFileAccess(nullptr, nullptr, &create);
        ModuleHDFOutput::HDFOpenFile(obj, obj, "Bay/res/TransientHydrodynamics_1.hdf", create);
        tidra::Array2D<float> level(1, 4, 1, 5);
        for (int i = 1; i <= 4; ++i)
            for (int j = 1; j <= 5; ++j) level(i, j) = 0.1f * static_cast<float>(10 * i + j);
        ModuleHDFOutput::SetHDFOutputParameters(obj, {.VGroupName = "WaterLevel", .VGroupClass = "Scalar",
                                                      .OutputNumber = 1, .DataSetName = "NotDefined", .Units = "m",
                                                      .ILB = 1, .IUB = 4, .JLB = 1, .JUB = 5});
        ModuleHDFOutput::HDFWriteScalar2D(obj, level);
        tidra::Array1D<float> gauge(1, 6);
        for (int i = 1; i <= 6; ++i) gauge(i) = 0.1f * static_cast<float>(i);
        ModuleHDFOutput::SetHDFOutputParameters(obj, {.VGroupName = "Gauge", .VGroupClass = "Scalar",
                                                      .OutputNumber = 1, .DataSetName = "NotDefined", .Units = "m",
                                                      .ILB = 1, .IUB = 6});
        ModuleHDFOutput::HDFWriteScalar1D(obj, gauge);
        ModuleHDFOutput::HDFCloseFile(obj);
    }
    const std::string why = "Add to Color: Gauge_1 (1-D 6) in Bay\\res\\TransientHydrodynamics_1.hdf, not drawn: a "
                            "colour map is drawn of a 2-D or 3-D data set (a field) only, and this one has 1 dimension";
    const auto select = [](const char* name) {
        HWND browser = scanlet::State().DialogWindow;
        detail::SelectTreeItemByUser(GetDlgItem(browser, scanlet::TreeControl), DataSetNode(name));
        AddToColor();
    };
    std::string shown;
    bool whole = false;
    Script script;
    script.Steps = {
        {"the main window", [&] { return FrameActive() && RowShown("Hydrodynamic"); },
         [] { PostMessage(MainWindow, WM_COMMAND, CMD_POST_PROCESSOR, 0); }},
        {"the graphics window", [] { return GraphicsShown(); },
         [&] {
             sim.MouseMove(NodePoint("Run_1"));  // the main window again, the run selected
             sim.MouseClick();
         }},
        DoubleClickRow("Hydrodynamic"),
        {"the browser's data sets", [] { return DataSetNode("WaterLevel_1") && DataSetNode("Gauge_1"); },
         [&] { select("WaterLevel_1"); }},
        {"the map drawn", [] { return ZudaridShown(ZudaridWindow).Map && ShownMap() && ShownMap()->IsShownOnScreen(); },
         [&] { select("Gauge_1"); }},
        {"the 1-D data set answered", [] { return ZudaridPlotRequests(ZudaridWindow).size() == 2; },
         [&] {
             display::Settle(100);
             shown = Content(Graphics()).Text;
             std::replace(shown.begin(), shown.end(), '\n', ' ');  // the title's lines
             whole = !Content(Graphics()).Cut;
             EXPECT_TRUE(display::SaveScreenshot(ZudaridWindow, ArtefactPath("graphics-1d.png")));
             PostQuitMessage(0);
         }},
    };
    script.Diagnose = [] {
        return "focused window \"" + FocusedWindowTitle() + "\", requests " +
               std::to_string(ZudaridWindow ? ZudaridPlotRequests(ZudaridWindow).size() : 0);
    };
    script.Run();
    ASSERT_EQ(script.Next, script.Steps.size());
    const ZudaridView view = ZudaridShown(ZudaridWindow);
    EXPECT_EQ(view.Title, why);
    EXPECT_EQ(view.Map, nullptr);
    EXPECT_TRUE(view.ScaleTop.empty() && view.ScaleBottom.empty());
    EXPECT_EQ(view.Listed, std::vector<std::string>{why});
    // The screen: the title says why; no scale label of the older map stays.
    EXPECT_NE(shown.find("not drawn: a colour map is drawn of a 2-D or 3-D data set (a field) only, and this one "
                         "has 1 dimension"),
              std::string::npos)
        << shown;
    EXPECT_TRUE(whole) << shown;
    EXPECT_EQ(shown.find("WaterLevel_1"), std::string::npos) << shown;
    EXPECT_EQ(shown.find(" m "), std::string::npos) << shown;
}

}  // namespace
}  // namespace tidra::test::display
