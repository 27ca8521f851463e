// What the hydrodynamic and the discharges editors save is what the model
// runs: opened from the option list as a user opens them, they refuse on OK a
// time-series point the model stops on (one the file held, one added on
// land), offer a discharge only the water properties the run takes and ask
// about one it does not take; the run of what they saved, through Select
// Runs, ends with 0.
#include "DisplayFixture.h"

#include "app/Notifications.h"
#include "editors/DischargesEditor.h"
#include "editors/HydrodynamicEditor.h"
#include "editors/ModuleDialogTools.h"
#include "editors/PropertyPicker.h"
#include "foundation/Text.h"

#include <wx/generic/msgdlgg.h>
#include <wx/uiaction.h>

namespace tidra::test::display {
inline namespace TIDRA_FILE_ID {

using namespace tidra::app;
namespace fs = std::filesystem;

// The helpers build steps for Script, whose timer ticks every 20 ms: Ready is polled until it is
// true, Do then acts once, and Done, where given, is polled before the next step starts. Controls
// are passed as functions, not handles, because the steps are listed before the dialogs exist;
// each poll looks the control up anew.
class DisplayEditorChecks : public DisplayFixture {
protected:
    void SetUp() override {
        DisplayFixture::SetUp();
        ASSERT_TRUE(WaitUntil([this] { return Frame() != nullptr; }));
        // No terminal: the batch runs in the background and its end is said in a box.
        unsetenv("TERMINAL");
        // The final 1 replaces the inherited PATH instead of keeping it, so a bare program name is
        // looked for in the test's directory alone. SelectRun1InTheBackground depends on this: it
        // waits for the box that says the batch has ended.
        setenv("PATH", Dir().c_str(), 1);
    }
    // Empty before the first box. The text alone does not show that a box is up, so the conditions
    // that wait for one also ask ActiveMessageBox.
    static std::string Last() { return MessageBoxesShown().empty() ? std::string() : MessageBoxesShown().back().Text; }
    // A null control gives false, so a step whose dialog is not open yet waits instead of failing.
    // An active message box also gives false, which keeps a click from being aimed at a dialog
    // underneath it.
    static bool Usable(HWND control) {
        wxWindow* shown = control ? platform::display::Shown(control) : nullptr;
        return shown && shown->IsShownOnScreen() && IsWindowEnabled(control) && !ActiveMessageBox();
    }
    // ActiveModal looks at the topmost modal only. While Defined Points is open over Hydrodynamic
    // Options, a lookup in Hydrodynamic Options gives null and its steps wait.
    static HWND In(const std::string& title, int id) {
        HWND dialog = ActiveModal(title);
        return dialog ? GetDlgItem(dialog, id) : nullptr;
    }
    // A control of the shown page of a tabbed dialog.
    static HWND OnPage(const std::string& title, int id) {
        // Page controls are children of the current page, not of the dialog, so GetDlgItem has to
        // be asked of the page. An id of another page gives null, which is how the tab steps see
        // that their page has come up.
        HWND dialog = ActiveModal(title);
        HWND page = dialog ? ModuleDialogTools::TabHeaderOf(dialog)->CurrentPage : nullptr;
        return page ? GetDlgItem(page, id) : nullptr;
    }
    // There is no Done here, so Script clicks once and never repeats it. The effect has to be
    // awaited in the Ready of the step that follows.
    Script::Step Click(const std::string& name, std::function<HWND()> target) {
        return {name, [target] { return Usable(target()); }, [this, target] { ClickControl(sim, target()); }};
    }
    // If the text is not there after a second, Script types it again. That does not double it,
    // because TypeIntoControl selects the whole content with Ctrl+A first.
    Script::Step Type(const std::string& name, std::function<HWND()> target, const std::string& text) {
        return {name, [target] { return Usable(target()); },
                [this, target, text] { TypeIntoControl(sim, target(), text); },
                [target, text] { return target() && WindowText(target()) == text; }};
    }
    // Row counts from 0, so row 1 needs at least two items in the list. Done searches from -1, the
    // start of the list, and so compares the first selected row; with none selected the answer is
    // -1 and the click is repeated after a second.
    Script::Step Row(const std::string& name, std::function<HWND()> list, int row) {
        return {name, [list, row] {
                    return Usable(list()) && SendMessage(list(), LVM_GETITEMCOUNT, 0, 0) > row;
                },
                [this, list, row] { ClickListRow(sim, list(), row); },
                [list, row] {
                    return list() && SendMessage(list(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED) == row;
                }};
    }
    // A message box whose text holds `part`, kept, answered by a click on the button.
    Script::Step Answer(const std::string& name, const std::string& part, int button, std::vector<std::string>& said) {
        // The vector is held by reference and must outlive the run of the script. A text is added
        // for each click, so the tests can check the number of boxes as well as their words.
        return {name,
                [part] { return ActiveMessageBox() && Last().find(part) != std::string::npos; },
                [this, button, &said] {
                    // Read before the click, while this box is still the last one shown.
                    said.push_back(Last());
                    wxWindow* b = ActiveMessageBox()->FindWindow(button);
                    sim.MouseMove(Centre(b));
                    sim.MouseClick();
                },
                [] { return !ActiveMessageBox(); }};
    }
    // The option's row opened in its editor, GUI chosen in Open With....
    void OpenEditor(std::vector<Script::Step>& steps, const std::string& option) {
        // The row is double-clicked only once the main frame is active and lists the option. The
        // editor's own opening is awaited by the first step the caller adds after these two.
        steps.push_back(DoubleClickRow(sim, option));
        steps.push_back(Click("GUI for " + option, [] { return In("Open With...", IDC_CHOOSE_GUI); }));
    }
    // The vector is taken by value because the closing step is appended to it. That step posts the
    // quit message that ends Script's message loop, and only when no modal dialog or message box
    // is left.
    void Run(std::vector<Script::Step> steps) {
        steps.push_back({"the editor closed", [] { return ModalDialogs().empty() && !ActiveMessageBox(); },
                         [] { PostQuitMessage(0); }});
        Script script;
        // The limit is for each step, not for the whole script: Script restarts its clock when a
        // step acts and again when its Done holds. Past the limit it prints the Diagnose text,
        // saves stuck.png and ends the process with 1.
        script.LimitSeconds = 40;
        script.Steps = std::move(steps);
        script.Diagnose = [] {
            return "focused window \"" + FocusedWindowTitle() + "\", the last message \"" + Last() + "\"";
        };
        script.Run();
        // Next reaches the size only if the closing step was taken, so a loop that ended early
        // fails here.
        ASSERT_EQ(script.Next, script.Steps.size());
    }
    wxUIActionSimulator sim;
};

const char* const HydrodynamicTitle = "Hydrodynamic Options";

TEST_F(DisplayEditorChecks, TimeSeriesPointsTheModelStopsOnAreRefusedAndWhatIsSavedRuns) {
    // The basin's rows 1 and 8 and its column 1 are land; a point there, and
    // one in the water. The file holds a point in layer 9, of a geometry of
    // more layers than the run's three.
    ReadyBasinRun1(TIDRA_MODEL_PROGRAM, "RUGOSITY : 0.0025\n", "REFERENCE_DENSITY : 1027.00\n", [] {
        // This runs after the basin's default files are written and before the run is shown. Shore
        // lies in row 1, which is land; Middle, at I 4, J 5, is water 5.0 + 0.25 * 5 = 6.25 deep.
        WriteFile("Bay/PointsAndBoxes.dat", "<BeginPoint>\nNAME : Shore\nID : 1\nI : 1\nJ : 5\n<EndPoint>\n"
                                            "<BeginPoint>\nNAME : Middle\nID : 2\nI : 4\nJ : 5\n<EndPoint>\n");
        // Replaces the default file. The cell I 4, J 5 is water, so the layer alone can be the
        // reason for the refusal.
        WriteFile("Bay/data/Hydrodynamic_1.dat", "TIDE : 1\nOUTPUT_TIME : 0 600\nTIME_SERIE : 1\nDT_OUTPUT_TIME : 600\n"
                                                 "<BeginTimeSerie>\nLOCALIZATION_I : 4\nLOCALIZATION_J : 5\n"
                                                 "LOCALIZATION_K : 9\n<EndTimeSerie>\n");
    });
    const std::string geometry = "Bay\\data\\Geometry_1.dat";
    // The record holds the path padded with blanks, while the expected message has it without
    // them.
    const std::string bathymetry = TrimRight(CurrentProject->FirstSimulation->BATHYMETRY);
    // On the Output page 1033 is Add..., 1034 Delete and 1036 the list of points. Defined Points
    // has a list numbered 1036 too, so each lookup names its dialog.
    const auto output = [](int id) { return OnPage(HydrodynamicTitle, id); };
    const auto points = [] { return In("Defined Points", 1036); };
    std::vector<std::string> said;
    std::vector<Script::Step> steps;
    OpenEditor(steps, "Hydrodynamic");
    // TabPoint measures these labels to find the tab, so they must match the strip in wording and
    // order. With labels 100, 120 and 40 pixels wide, index 2 starts at 2 + 117 + 137 = 256 and is
    // clicked at 256 + 28 = 284.
    const std::vector<std::string> tabs = {"Numerical Options", "Boundary Conditions", "Output"};
    steps.insert(steps.end(), {
        Click("OK with the file's point", [] { return In(HydrodynamicTitle, IDOK); }),
        Answer("the point of layer 9 refused", "I 4, J 5, K 9", wxID_OK, said),
        {"the Output page", [] { return Usable(In(HydrodynamicTitle, HydrodynamicEditor::IDC_HYDRODYNAMIC_TABS)); },
         [this, tabs] { sim.MouseMove(TabPoint(In(HydrodynamicTitle, HydrodynamicEditor::IDC_HYDRODYNAMIC_TABS), tabs, 2));
                        sim.MouseClick(); },
         [output] { return output(1034) != nullptr; }},
        Row("its row", [output] { return output(1036); }, 0),
        Click("Delete", [output] { return output(1034); }),
        Click("OK with no point", [output] {
            // Delete has no Done of its own, so its effect is awaited here: OK stays null, and is
            // not clicked, until the list is empty.
            return output(1036) && SendMessage(output(1036), LVM_GETITEMCOUNT, 0, 0) == 0 ? In(HydrodynamicTitle, IDOK)
                                                                                              : nullptr;
        }),
        {"the box of no point, on the screen whole",
         [] { return ActiveMessageBox() && Last().find("no point is listed") != std::string::npos; },
         [] {
             // The box is measured and pictured but left open; the Answer step after this one
             // needs it.
             int width = 0, height = 0;
             wxDisplaySize(&width, &height);
             const wxRect box = ActiveMessageBox()->GetScreenRect();
             EXPECT_TRUE(wxRect(0, 0, width, height).Contains(box)) << box.x << " " << box.width << " of " << width;
             EXPECT_TRUE(SaveScreen(ArtefactPath("time-series-no-point.png")));
         },
         [] { return true; }},
        Answer("no point listed, back to the options", "no point is listed", wxID_CANCEL, said),
        Click("Add... Shore", [output] {
            // Still no point after Cancel, and the dialog is back on top: the options were not
            // closed.
            return output(1036) && SendMessage(output(1036), LVM_GETITEMCOUNT, 0, 0) == 0 ? output(1033) : nullptr;
        }),
        Row("Shore", points, 0),
        Click("Select", [] { return In("Defined Points", 3); }),
        Type("its layer", [] { return In("Layer", 1035); }, "1"),
        Click("the layer's OK", [] { return In("Layer", IDOK); }),
        Answer("the land point refused", "I 1, J 5, K 1", wxID_OK, said),
        Click("Add... Middle", [output] { return output(1033); }),
        Row("Middle", points, 1),
        Click("Select Middle", [] { return In("Defined Points", 3); }),
        Type("its layer 2", [] { return In("Layer", 1035); }, "2"),
        Click("the layer's OK again", [] { return In("Layer", IDOK); }),
        Click("OK", [output] {
            // One row means that Middle was added and Shore was not kept. With both there would be
            // two, and the script would stop at this step.
            return output(1036) && SendMessage(output(1036), LVM_GETITEMCOUNT, 0, 0) == 1 ? In(HydrodynamicTitle, IDOK)
                                                                                              : nullptr;
        }),
    });
    Run(steps);
    // A failed ASSERT inside Run returns from Run only, so the test has to leave by itself.
    if (HasFatalFailure()) return;
    ASSERT_EQ(said.size(), 3u);
    EXPECT_EQ(said[1], HydrodynamicEditor::NoSeriesPointText("Bay\\PointsAndBoxes.dat"));
    // With the middle text gone, the land refusal moves from index 2 to 1.
    said.erase(said.begin() + 1);
    EXPECT_EQ(said[0], "The time-series point I 4, J 5, K 9 is refused: the run's geometry (" + geometry +
                           ") has the layers 1 to 3.\nThe model stops on it: \"The following point contains a time "
                           "serie, meanwhile it is outside the domain\".\nDelete it on the Output page, then Add a "
                           "point of the run's water.");
    // Layer 1 is within the run's three, so here it is the cell that decides.
    EXPECT_EQ(said[1], "The time-series point I 1, J 5, K 1 is refused: the cell I 1, J 5 is land in " + bathymetry +
                           ".\nThe model stops on it: \"The following point contains a time serie, meanwhile it isnt "
                           "a WaterPoint\".\nDelete it on the Output page, then Add a point of the run's water.");
    const std::string written = ReadFile("Bay/data/Hydrodynamic_1.dat");
    EXPECT_NE(written.find(CutPad("LOCALIZATION_K", 24) + ": 2\n"), std::string::npos) << written;

    // The string is empty when the script did not get through all its steps; otherwise it is the
    // text of the box that ended the batch.
    const std::string ended = SelectRun1InTheBackground(sim);
    ASSERT_FALSE(ended.empty());
    EXPECT_NE(ended.find("\nRun_1: exit code 0"), std::string::npos) << ended << "\n" << ReadFile("Tidra.log");
    // The name is made of the point's I, J and K: Middle in the layer typed, 2.
    EXPECT_TRUE(fs::exists("Bay/res/Run1/4_5_2.srh")) << ReadFile("Tidra.log");
}

const char* const DischargeTitle = "Discharge Properties";

TEST_F(DisplayEditorChecks, DischargesAreGivenOnlyTheRunsWaterPropertiesAndWhatIsSavedRuns) {
    // The run transports salinity (its density by the linear law, which needs
    // no temperature) and takes it from the discharges; an older
    // discharges file gives the river a temperature, which the run has not.
    const std::string properties = "REFERENCE_DENSITY : 1027.00\nDENSITY_METHOD : 3\n<beginproperty>\nNAME : salinity\n"
                                   "UNITS : psu\n"
                                   "DEFAULTVALUE : 35\nADVECTION_DIFFUSION : 1\nDISCHARGES : 1\n<endproperty>\n";
    ReadyBasinRun1(TIDRA_MODEL_PROGRAM, "RUGOSITY : 0.0025\n", properties, [] {
        // The model file is extended, not replaced, because the dates, time step and file numbers
        // already written are still needed.
        std::string model = ReadFile("Bay/data/Model_1.dat");
        WriteFile("Bay/data/Model_1.dat", model + "DISCHARGES : 1\n");
        WriteFile("Bay/data/Hydrodynamic_1.dat", "TIDE : 1\nOUTPUT_TIME : 0 600\nWATER_DISCHARGES : 1\n");
        // The river's cell I 4, J 3 is water and K 3 is the last of the three layers, so
        // temperature is the one thing amiss. The literal is split after \xBA because C is a
        // hexadecimal digit and would be read as part of the escape.
        WriteFile("Bay/data/Discharges_1.dat",
                  "<begindischarge>\nNAME : River\nI_CELL : 4\nJ_CELL : 3\nDEPTHBYGRID : 1\nK_CELL : 3\n"
                  "DEFAULT_FLOW_VALUE : 1.0\n<<beginproperty>>\nNAME : temperature\nUNITS : \xBA" "C\n"
                  "DEFAULTVALUE : 18\n<<endproperty>>\n<enddischarge>\n");
    });
    const std::string wp = "Bay\\data\\WaterProperties_1.dat";
    const auto page = [](int id) { return OnPage(DischargeTitle, id); };
    const auto list = [] { return In("Discharge List", DischargesEditor::IDC_DISCHARGE_LIST); };
    std::vector<std::string> offered, said;
    std::vector<Script::Step> steps;
    OpenEditor(steps, "Discharges");
    const std::vector<std::string> tabs = {"Identification", "Flow", "Water Properties"};
    steps.insert(steps.end(), {
        Row("the river", list, 0),
        Click("Modify...", [] { return In("Discharge List", DischargesEditor::IDC_MODIFY_DISCHARGE); }),
        {"the Water Properties page", [] { return Usable(In(DischargeTitle, DischargesEditor::IDC_DISCHARGE_TABS)); },
         [this, tabs] { sim.MouseMove(TabPoint(In(DischargeTitle, DischargesEditor::IDC_DISCHARGE_TABS), tabs, 2));
                        sim.MouseClick(); },
         [page] { return page(DischargesEditor::IDC_ADD_PROPERTY) != nullptr; }},
        Click("Add...", [page] { return page(DischargesEditor::IDC_ADD_PROPERTY); }),
        {"the properties offered", [] { return Usable(In("Available Properties", ModuleDialogTools::IDC_EULERIAN_LIST)); },
         [&offered] {
             // Every row is copied before anything is selected, so the comparison after the run
             // also catches a property offered in excess. The picker stays open for the next step.
             HWND picker = In("Available Properties", ModuleDialogTools::IDC_EULERIAN_LIST);
             const auto rows = static_cast<int>(SendMessage(picker, LVM_GETITEMCOUNT, 0, 0));
             for (int r = 0; r < rows; ++r) {
                 char* text = nullptr;
                 ModuleDialogTools::GetListViewItemText(picker, text, r, 0);
                 offered.emplace_back(text ? text : "");
             }
         },
         [] { return true; }},
        Row("salinity", [] { return In("Available Properties", ModuleDialogTools::IDC_EULERIAN_LIST); }, 0),
        Click("Select", [] { return In("Available Properties", ModuleDialogTools::IDC_EULERIAN_SELECT); }),
        Type("its concentration", [] { return In("Properties of salinity", DischargesEditor::IDC_CONCENTRATION); }, "30"),
        Click("the property's OK", [] { return In("Properties of salinity", IDOK); }),
        Click("the discharge's OK", [page] {
            // Two rows are the temperature from the file and the salinity just added; OK waits for
            // both.
            HWND properties = page(DischargesEditor::IDC_PROPERTY_LIST);
            return properties && SendMessage(properties, LVM_GETITEMCOUNT, 0, 0) == 2 ? In(DischargeTitle, IDOK)
                                                                                        : nullptr;
        }),
        Answer("the temperature asked about", "property temperature", wxID_CANCEL, said),
        Row("the temperature", [page] { return page(DischargesEditor::IDC_PROPERTY_LIST); }, 0),
        Click("Delete", [page] { return page(DischargesEditor::IDC_DELETE_PROPERTY); }),
        Click("the discharge's OK again", [page] {
            // OK is pressed again only once the deletion shows in the list.
            HWND properties = page(DischargesEditor::IDC_PROPERTY_LIST);
            return properties && SendMessage(properties, LVM_GETITEMCOUNT, 0, 0) == 1 ? In(DischargeTitle, IDOK)
                                                                                        : nullptr;
        }),
        Click("the list's OK", [] { return ActiveModal(DischargeTitle) ? nullptr : In("Discharge List", IDOK); }),
    });
    Run(steps);
    if (HasFatalFailure()) return;
    EXPECT_EQ(offered, std::vector<std::string>{"salinity"});
    // One text for two presses of OK: the second, with temperature deleted, raised no question.
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0], "This discharge's property temperature, which is not a property of this run (not in " + wp +
                           "): the run does not take it." + DischargesEditor::PropertyNotTakenEnd);
    const std::string written = ReadFile("Bay/data/Discharges_1.dat");
    // Temperature was deleted by its position, row 0, so the file is checked for both names: the
    // one that must be gone and the one that must remain.
    EXPECT_EQ(written.find("temperature"), std::string::npos) << written;
    EXPECT_NE(written.find("salinity"), std::string::npos) << written;

    const std::string ended = SelectRun1InTheBackground(sim);
    ASSERT_FALSE(ended.empty());
    EXPECT_NE(ended.find("\nRun_1: exit code 0"), std::string::npos) << ended << "\n" << ReadFile("Tidra.log");
    // The phrase is part of the question the editor asked; it must not turn up in the run's own
    // messages.
    const std::string log = ReadFile("Bay/exe/Error_and_Messages_1.log");
    EXPECT_EQ(log.find("the run does not take it"), std::string::npos) << log;
}

}  // namespace
}  // namespace tidra::test::display
