// The dialogs on the screen: every text of every template fits its control
// in the shown font and no control crosses a group box, radio groups show the
// core's state, tooltips, the up-down control, close boxes, a modal dialog
// that keeps the keyboard, the picture of the hydrodynamic options and a
// refusal whose long text keeps its box on the screen.
#include "DisplayFixture.h"
#include "WindowManagerRequests.h"

#include "browser/Browser.h"
#include "app/Notifications.h"
#include "app/ProjectDialogs.h"
#include "editors/GeometryEditor.h"
#include "editors/HydrodynamicEditor.h"
#include "platform/Resources.h"
#include "foundation/Text.h"

#include <wx/dcclient.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/tooltip.h>

#include <sstream>

namespace tidra::test::display {
inline namespace TIDRA_FILE_ID {

using namespace tidra::app;
namespace display = platform::display;

// Handles no message, WM_INITDIALOG included, so a dialog made with it shows its template as
// written, without the texts and states that a dialog procedure of the program would set.
INT_PTR NothingDlgProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// The label as it is drawn: the ampersand that marks a shortcut key takes no room on the screen,
// so "&Add" is measured as "Add".
std::string Label(const wxWindow* w) {
    wxString label = w->GetLabel();
    label.Replace("&", "");
    return label.ToStdString();
}

// What a control of a template needs to show its whole text, against what
// it has; empty when it fits.
std::string Misfit(HWND control) {
    wxWindow* shown = display::Shown(control);
    // A control without a text, or without a window of the toolkit, has nothing to cut and counts
    // as fitting.
    if (!shown || WindowText(control).empty()) return {};
    wxSize has = shown->GetSize();
    wxSize needs;
    // A group box is measured by its title alone. Its best size would not tell whether the title
    // fits the frame's upper edge.
    if (dynamic_cast<wxStaticBox*>(shown)) {
        needs = shown->GetTextExtent(Label(shown));
        needs.x += 2 * shown->GetCharWidth();  // the frame's corner and the gap before the text
        // The frame's height has nothing to do with its title, so the height always passes.
        needs.y = 0;
    } else if (dynamic_cast<wxStaticText*>(shown) || dynamic_cast<wxButton*>(shown) ||
               dynamic_cast<wxCheckBox*>(shown) || dynamic_cast<wxRadioButton*>(shown)) {
        // The toolkit's best size counts the margins and the check or radio mark as well as the
        // text.
        needs = shown->GetBestSize();
    } else {
        // Edits, lists and the like scroll or are filled later; their template gives no text that
        // has to fit.
        return {};
    }
    if (needs.x <= has.x && needs.y <= has.y) return {};
    std::ostringstream out;
    out << '"' << WindowText(control) << "\" needs " << needs.x << "x" << needs.y << ", has " << has.x << "x"
        << has.y;
    return out.str();
}

// Window class names do not depend on case, so both sides are compared in capitals.
bool IsButton(HWND control) { return tidra::ToUpper(ClassName(control)) == tidra::ToUpper(WC_BUTTON); }

// A group box is a button by class and is told by its type. The type bits hold one number, not
// flags, so they are masked and compared whole: BS_GROUPBOX is 7, and a plain bit test would also
// take a BS_AUTOCHECKBOX, which is 3.
bool IsGroupBox(HWND control) {
    return IsButton(control) && (GetWindowLong(control, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX;
}

// The controls that cross a group box's frame as the screen shows them: a
// control that meets the box lies inside the frame, below the line that
// runs through the box's title.
std::vector<std::string> Crossings(HWND dialog) {
    std::vector<std::string> crossings;
    const std::vector<HWND> controls = ChildWindows(dialog);
    for (HWND group : controls) {
        wxWindow* frame = display::Shown(group);
        if (!IsGroupBox(group) || !frame) continue;
        // These rectangles are relative to the parent. The controls of one dialog share it, so
        // they can be compared without going to screen coordinates.
        const wxRect box = frame->GetRect();
        // The upper line of the frame runs through the middle of the title, hence half a
        // character's height. A box at 10,20 of 100x60 with characters 16 high gives an inside at
        // 11,29 of 98x50: one pixel within the frame on each side, and below the title's line at
        // the top.
        const wxRect inside(box.x + 1, box.y + frame->GetCharHeight() / 2 + 1, box.width - 2,
                            box.height - frame->GetCharHeight() / 2 - 2);
        for (HWND control : controls) {
            wxWindow* shown = display::Shown(control);
            // Hidden controls are left out, as templates may lay several over the same place and
            // show one at a time.
            if (control == group || !shown || !IsWindowVisible(control)) continue;
            const wxRect r = shown->GetRect();
            // Either the control keeps clear of the box or it lies wholly inside the frame; what
            // is left touches the frame.
            if (!r.Intersects(box) || inside.Contains(r)) continue;
            // Nested boxes meet twice in these loops. With the inner one as the group, the outer
            // one is no crossing; with the outer one as the group, the inner one still has to lie
            // inside its frame.
            if (IsGroupBox(control) && r.Contains(box)) continue;  // the box is inside that one
            std::ostringstream out;
            // The id is given too, since a control such as an edit may have no text to know it by.
            out << "\"" << WindowText(control) << "\" (" << GetDlgCtrlID(control) << ") at " << r.x << "," << r.y << " "
                << r.width << "x" << r.height << " crosses \"" << WindowText(group) << "\" at " << box.x << ","
                << box.y << " " << box.width << "x" << box.height;
            crossings.push_back(out.str());
        }
    }
    return crossings;
}

// Shows every dialog template of a resource module (pages on the main
// window) and lists the controls whose text does not fit, and those that
// cross a group box.
std::vector<std::string> Misfits(HINSTANCE instance) {
    std::vector<std::string> misfits;
    for (const auto& [name, tpl] : ModuleOf(instance)->Dialogs) {
        // A page is a child of the main window and may not come onto the screen by itself, so for
        // a page the wait below asks only that its toolkit window exists.
        bool page = (tpl.Style & WS_CHILD) != 0;
        HWND dialog = CreateDialogParam(instance, name.c_str(), MainWindow, NothingDlgProc, 0);
        // Listed like a misfit, so that one bad template does not hide what the others have to
        // say.
        if (!dialog) {
            misfits.push_back(name + ": cannot be made");
            continue;
        }
        ShowWindow(dialog, SW_SHOW);
        // The sizes mean something only once the toolkit has made its window. An EXPECT, not an
        // ASSERT, as this function returns a value and the other templates are still to be looked
        // at.
        EXPECT_TRUE(WaitUntil([&] {
            wxWindow* shown = display::Shown(dialog);
            return shown && (page || shown->IsShownOnScreen());
        })) << name;
        for (HWND control : ChildWindows(dialog))
            if (std::string misfit = Misfit(control); !misfit.empty()) misfits.push_back(name + ": " + misfit);
        for (const std::string& crossing : Crossings(dialog)) misfits.push_back(name + ": " + crossing);
        // Each dialog goes before the next is made, so that pages do not pile up on the main
        // window.
        DestroyWindow(dialog);
    }
    return misfits;
}

using DisplayDialogs = DisplayFixture;

// Takes the program's resources and the browser's in turn and gathers all misfits of a module
// before it fails, so that one run names each control to be widened or moved.
TEST_F(DisplayDialogs, EveryTextOfEveryTemplateFitsItsControlAndNoControlCrossesAGroupBox) {
    for (HINSTANCE instance : {LoadProgramResources(), scanlet::LoadScanletResources()}) {
        SCOPED_TRACE(ModuleOf(instance)->FileName);
        std::vector<std::string> misfits = Misfits(instance);
        std::string all;
        for (const auto& m : misfits) all += m + "\n";
        EXPECT_TRUE(misfits.empty()) << all;
    }
}

}  // namespace
}  // namespace tidra::test::display

namespace tidra::test::display {
inline namespace TIDRA_FILE_ID {

// The shown dialog on top of the modal ones, once it is on the screen.
HWND ShownModal(const std::string& title) {
    // The last of the modal dialogs is the topmost. A dialog of this title with another one over
    // it gives null.
    auto modal = ModalDialogs();
    if (modal.empty() || WindowText(modal.back()) != title) return nullptr;
    auto* shown = dynamic_cast<wxTopLevelWindow*>(display::Shown(modal.back()));
    // Being active is asked for as well: the simulated mouse and keys go to whatever window has
    // the pointer or the keyboard, not to a window named in the call.
    return shown && shown->IsShownOnScreen() && shown->IsActive() ? modal.back() : nullptr;
}

// Passes a null dialog on as null, so that a step's condition can hand over ShownModal's answer
// while the dialog is still to come.
wxRadioButton* ShownRadio(HWND dialog, const std::string& text) {
    HWND radio = dialog ? FindControl(dialog, text) : nullptr;
    return radio ? dynamic_cast<wxRadioButton*>(display::Shown(radio)) : nullptr;
}

// The dialog is modal: its call returns when it is closed, so the script is started before it and
// stopped after it, and the steps run while the dialog waits. The click on OK ends both; no step
// posts a quit message.
TEST_F(DisplayDialogs, ClickingTheOtherRadioOfAGroupShowsOnlyItCheckedAndWritesIt) {
    const char* title = "Hydrodynamic Options";
    wxUIActionSimulator sim;
    Script script;
    script.Steps = {
        {"the dialog with Upwind alone checked",
         [&] {
             HWND d = ShownModal(title);
             wxRadioButton *upwind = ShownRadio(d, "Upwind"), *quick = ShownRadio(d, "Quick");
             return upwind && quick && upwind->GetValue() && !quick->GetValue();
         },
         [&] {
             // A real click on the screen, not a message to the core's button, so that the way
             // from the toolkit's radio to the core is tested too.
             sim.MouseMove(Centre(ShownRadio(ShownModal(title), "Quick")));
             sim.MouseClick();
         }},
        {"Quick checked on the screen and in the core, Upwind off",
         [&] {
             HWND d = ShownModal(title);
             HWND quick = d ? FindControl(d, "Quick") : nullptr;
             // Both sides are asked: BM_GETCHECK gives the core's state and GetValue what the
             // screen shows. A click that reached only one of them does not pass.
             return quick && SendMessage(quick, BM_GETCHECK, 0, 0) == BST_CHECKED &&
                    ShownRadio(d, "Quick")->GetValue() && !ShownRadio(d, "Upwind")->GetValue() &&
                    SendMessage(FindControl(d, "Upwind"), BM_GETCHECK, 0, 0) == BST_UNCHECKED;
         },
         [&] {
             EXPECT_TRUE(display::SaveScreenshot(ShownModal(title), ArtefactPath("hydrodynamic-options.png")));
             sim.MouseMove(Centre(display::Shown(FindControl(ShownModal(title), "OK"))));
             sim.MouseClick();
         }},
    };
    script.Diagnose = [&] {
        HWND d = ShownModal(title);
        if (!d) return std::string("no dialog");
        return "core quick " + std::to_string(SendMessage(FindControl(d, "Quick"), BM_GETCHECK, 0, 0)) + " upwind " +
               std::to_string(SendMessage(FindControl(d, "Upwind"), BM_GETCHECK, 0, 0)) + " shown quick " +
               std::to_string(ShownRadio(d, "Quick")->GetValue()) + " upwind " +
               std::to_string(ShownRadio(d, "Upwind")->GetValue());
    };
    script.Start();
    HydrodynamicEditor::HydrodynamicDialog(Instance, MainWindow, "Bay/data/Hydrodynamic_1.dat",
                                           "Bay/PointsAndBoxes.dat");
    script.Stop();
    ASSERT_EQ(script.Next, script.Steps.size());
    // The choice counts only once it is in the file: OK has to write the scheme chosen on the
    // screen.
    std::string written = ReadFile("Bay/data/Hydrodynamic_1.dat");
    EXPECT_NE(written.find("UPSTREAM                : Quick"), std::string::npos) << written;
}

// Radio buttons of both kinds: those that clear their neighbours themselves and those that leave
// it to the dialog.
bool IsRadio(HWND control) {
    const DWORD type = static_cast<DWORD>(GetWindowLong(control, GWL_STYLE)) & BS_TYPEMASK;
    return IsButton(control) && (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON);
}

// The radio groups among a window's controls: a control marked WS_GROUP
// starts a group, which runs to the next such mark.
std::vector<std::vector<HWND>> RadioGroups(HWND window) {
    // Begins with one empty group, so that radios standing before the first mark have a place to
    // go.
    std::vector<std::vector<HWND>> groups(1);
    for (HWND c : ChildWindows(window)) {
        // A mark opens a new group only when the current one holds a radio. A marked label, a
        // marked radio A, a radio B and a marked OK button give one group of A and B, then an
        // empty one opened by OK.
        if ((GetWindowLong(c, GWL_STYLE) & WS_GROUP) && !groups.back().empty()) groups.emplace_back();
        if (IsRadio(c)) groups.back().push_back(c);
    }
    // Only the last group can still be empty here; without this, callers that take a group's front
    // would fail on it.
    std::erase_if(groups, [](const auto& g) { return g.empty(); });
    return groups;
}

// Each group of each template with no button checked and with each button
// checked in turn: the screen shows exactly the buttons the core holds
// checked, none included (a toolkit group always has one button on).
TEST_F(DisplayDialogs, EveryRadioGroupOfEveryTemplateShowsTheCoreState) {
    std::vector<std::string> wrong;
    // Counted so that the test cannot pass by finding no groups at all; see the lower bound at the
    // end.
    int groups = 0;
    for (HINSTANCE instance : {LoadProgramResources(), scanlet::LoadScanletResources()}) {
        for (const auto& [name, tpl] : ModuleOf(instance)->Dialogs) {
            HWND dialog = CreateDialogParam(instance, name.c_str(), MainWindow, NothingDlgProc, 0);
            ASSERT_NE(dialog, nullptr) << name;
            ShowWindow(dialog, SW_SHOW);
            for (const auto& group : RadioGroups(dialog)) {
                ++groups;
                // One round more than there are buttons: -1 stands for none checked, so a group of
                // two is tried with none, the first and the second.
                for (int on = -1; on < static_cast<int>(group.size()); ++on) {
                    // Each button is set on or off in every round, so nothing is left over from
                    // the round before.
                    for (std::size_t b = 0; b < group.size(); ++b)
                        SendMessage(group[b], BM_SETCHECK, static_cast<int>(b) == on ? BST_CHECKED : BST_UNCHECKED, 0);
                    // The screen may follow the core a little later, so the match is waited for
                    // and not read once.
                    const bool same = WaitUntil(
                        [&] {
                            for (std::size_t b = 0; b < group.size(); ++b) {
                                // A button without a radio of the toolkit counts as a mismatch,
                                // not as something to skip.
                                auto* radio = dynamic_cast<wxRadioButton*>(display::Shown(group[b]));
                                if (!radio || radio->GetValue() != (static_cast<int>(b) == on)) return false;
                            }
                            return true;
                        },
                        2000);
                    // Written down and carried on with, naming the template, the group by its
                    // first button and the state that was not shown.
                    if (!same)
                        wrong.push_back(name + ": group of \"" + WindowText(group.front()) + "\" with " +
                                        (on < 0 ? std::string("none") : "\"" + WindowText(group[on]) + "\"") +
                                        " checked");
                }
            }
            DestroyWindow(dialog);
        }
    }
    EXPECT_GE(groups, 21);
    std::string all;
    for (const auto& w : wrong) all += w + "\n";
    EXPECT_TRUE(wrong.empty()) << all;
}

// First the texts the buttons carry, then a real tooltip brought up by resting the pointer on
// Add..., then Escape. The dialog's call returns on Escape, which lets the script be stopped and
// the file looked for.
TEST_F(DisplayDialogs, DialogControlsCarryTheirTooltipsAndEscapeCancels) {
    const char* title = "Geometry Options";
    wxUIActionSimulator sim;
    Script script;
    script.Steps = {
        {"the dialog, its buttons with their string-table texts as tooltips",
         [&] {
             HWND d = ShownModal(title);
             HWND add = d ? FindControl(d, "Add...") : nullptr, clear = d ? FindControl(d, "Clear All") : nullptr;
             wxWindow* shownAdd = add ? display::Shown(add) : nullptr;
             wxWindow* shownClear = clear ? display::Shown(clear) : nullptr;
             return shownAdd && shownClear && shownAdd->GetToolTipText() == "Adds a new Domain." &&
                    shownClear->GetToolTipText() == "Deletes all Domains.";
         },
         [&] { sim.MouseMove(Centre(display::Shown(FindControl(ShownModal(title), "Add...")))); }},
        {"a tooltip window shown beside the pointer over Add...",
         [&] {
             std::optional<wxRect> tip = ShownTooltip();
             // The tip comes only after the pointer has rested for a while; until then the step
             // goes on waiting, and the checks below run once there is a tip to measure.
             if (!tip) return false;
             wxRect add = display::Shown(FindControl(ShownModal(title), "Add..."))->GetScreenRect();
             wxPoint pointer = wxGetMousePosition();
             EXPECT_TRUE(add.Contains(pointer));
             // The tip sits near the pointer, not somewhere else on the screen.
             EXPECT_LT(std::abs(tip->y - pointer.y), 100) << tip->y << " " << pointer.y;
             return true;
         },
         [&] { sim.Char(WXK_ESCAPE); }},
    };
    script.Diagnose = [] { return std::string(ShownTooltip() ? "a tooltip shown" : "no tooltip shown"); };
    script.Start();
    GeometryEditor::GeometryDialog(Instance, MainWindow, "Bay/data/Geometry_1.dat");
    script.Stop();
    ASSERT_EQ(script.Next, script.Steps.size());
    EXPECT_FALSE(std::filesystem::exists("Bay/data/Geometry_1.dat"));  // cancelled: nothing written
}

// The refusal of a bathymetry keeps its box on the screen, however long the
// folder's name and the reader's reason: the text is broken into lines (the
// box breaks lines at blanks only, and a path has none).
TEST_F(DisplayDialogs, TheBathymetrysRefusalKeepsItsBoxOnTheScreen) {
    ASSERT_TRUE(WaitUntil([&] { return Frame() != nullptr; }));
    // 40 letters, 29 characters between and 40 letters again make a folder name of 109 characters
    // without a single blank, so breaking at blanks alone could not fold it.
    const std::filesystem::path maps =
        Dir() / (std::string(40, 'm') + "_of_the_bay_surveyed_in_2019_" + std::string(40, 'n'));
    std::filesystem::create_directories(maps);
    const std::string tides = (maps / "Tides.dat").string();
    // A file of tide gauges, readable but no grid, so that the grid reader has a reason of its own
    // to give besides the path.
    WriteFile(tides, "<begingauge>\nNAME : Mouth\nGRID_I : 4\nGRID_J : 10\nM2 : 0.5 0.0\n<endgauge>\n");
    HoldProject({});
    CreateProjectViews(MainWindow);
    wxUIActionSimulator sim;
    wxRect box;
    std::string said;
    Script script;
    script.Steps = {
        {"the main window", [this] { return FrameActive(); },
         [] { PostMessage(MainWindow, WM_COMMAND, CMD_INSERT_SIMULATION, 0); }},
        {"the simulation dialog", [] { return ActiveModal("Simulation") != nullptr; },
         [&] {
             HWND dialog = ModalDialogs().back();
             SetDlgItemText(dialog, IDC_BATHYMETRY, tides.c_str());
             // Posted, not sent: the refusal's box waits for its answer, and a sent message would
             // hold this step until then, with the step that answers the box never reached.
             PostMessage(dialog, WM_COMMAND, IDC_DIALOG_OK, 0);
         }},
        {"the refusal", [] { return ActiveMessageBox() != nullptr; },
         [&] {
             // Starts as the box's own frame; the walk below then widens it by the texts inside.
             box = ActiveMessageBox()->GetScreenRect();
             // Each text of the box shown whole, within the screen.
             std::function<void(wxWindow*)> walk = [&](wxWindow* w) {
                 for (wxWindow* child : w->GetChildren()) {
                     if (auto* text = dynamic_cast<wxStaticText*>(child)) {
                         // The larger of the size given and the size needed is taken. A text 300
                         // wide that needs 900 counts as 900, so a text that is cut off makes the
                         // rectangle leave the screen just as a box that is too wide does.
                         const wxRect shown = text->GetScreenRect();
                         box.Union(wxRect(shown.GetPosition(), wxSize(std::max(shown.width, text->GetBestSize().x),
                                                                      std::max(shown.height, text->GetBestSize().y))));
                     }
                     // Texts may sit in panels inside the box, so the walk goes down through all
                     // children.
                     walk(child);
                 }
             };
             walk(ActiveMessageBox());
             // The text as it was asked for, taken from the record of shown boxes rather than from
             // the controls, where it may be spread over several.
             said = MessageBoxesShown().empty() ? std::string() : MessageBoxesShown().back().Text;
             sim.Char(WXK_RETURN);
         }},
        {"the dialog again", [] { return !ActiveMessageBox() && ActiveModal("Simulation") != nullptr; },
         [] { PostMessage(ModalDialogs().back(), WM_COMMAND, IDCANCEL, 0); }},
        {"the dialog closed", [] { return ModalDialogs().empty(); }, [] { PostQuitMessage(0); }},
    };
    script.Diagnose = [] { return "focused window \"" + FocusedWindowTitle() + "\""; };
    script.Run();
    ASSERT_EQ(script.Next, script.Steps.size());
    // The part of the screen left free by panels and task bars, which is less than the whole
    // screen.
    const wxRect screen = wxGetClientDisplayRect();
    EXPECT_TRUE(screen.Contains(box)) << box.x << "," << box.y << " " << box.width << "x" << box.height << " on "
                                      << screen.width << "x" << screen.height << ":\n" << said;
    // A search backwards from position 0 can match only there, so this asks that the text begins
    // with these words.
    EXPECT_EQ(said.rfind("The bathymetry is refused: the grid reader does not read", 0), 0u) << said;
}

// "Open With...": Enter takes its first button; Escape, the close box (the
// window manager's close request) and Alt+F4 each close it as cancelled.
TEST_F(DisplayDialogs, OpenWithClosesAsCancelledByEscapeItsCloseBoxAndAltF4) {
    // Four ways to answer the same dialog, each with the result DialogBoxParam has to return for
    // it. Enter is the one that chooses; it shows that the cancelled results of the others are not
    // simply what the dialog returns in any case.
    wxUIActionSimulator sim;
    struct Way {
        const char* Name;
        std::function<void()> Act;
        INT_PTR Result;
    } ways[] = {
        {"Enter", [&] { sim.Char(WXK_RETURN); }, IDC_CHOOSE_GUI},
        {"Escape", [&] { sim.Char(WXK_ESCAPE); }, IDCANCEL},
        {"the close box", [] { EXPECT_TRUE(AskManagerToClose("Open With...")); }, IDCANCEL},
        {"Alt+F4", [&] { sim.Char(WXK_F4, wxMOD_ALT); }, IDCANCEL},
    };
    // Each way gets a new dialog and a new script, since each one closes the dialog.
    for (const Way& way : ways) {
        SCOPED_TRACE(way.Name);
        Script script;
        script.Steps = {
            {"the dialog, its first button focused, a close box asked",
             [&] {
                 HWND d = ShownModal("Open With...");
                 HWND gui = d ? GetDlgItem(d, IDC_CHOOSE_GUI) : nullptr;
                 wxWindow* shown = gui ? display::Shown(gui) : nullptr;
                 auto functions = ManagerFunctions("Open With...");
                 // The window manager's hints are read as well as the focus: they may come later
                 // than the window, and without the close function among them the manager would
                 // offer no close box.
                 return shown && wxWindow::FindFocus() == shown && functions &&
                        (*functions & ManagerFunctionClose) != 0;
             },
             [&] {
                 // Again only to the dialog that still has the keyboard.
                 HWND d = ShownModal("Open With...");
                 // The act may be repeated while the dialog is still seen as open. A second Enter
                 // or Alt+F4 sent after it has closed would go to the main window.
                 if (d == nullptr || FocusedWindowTitle() != "Open With...") return;
                 way.Act();
             },
             [] { return ShownModal("Open With...") == nullptr; }},
        };
        script.Diagnose = [] {
            HWND d = ModalDialogs().empty() ? nullptr : ModalDialogs().back();
            return std::string("dialog ") + (d ? WindowText(d) : "none") + ", focused window \"" +
                   FocusedWindowTitle() + "\"";
        };
        script.Start();
        const INT_PTR chosen = DialogBoxParam(Instance, "CHOOSE_INTERFACE", MainWindow, ChooseInterfaceDlgProc, 0);
        script.Stop();
        ASSERT_EQ(script.Next, script.Steps.size());
        EXPECT_EQ(chosen, way.Result);
    }
}

// A click on the main window while "Open With..." is up: the window manager
// activates the main window, the modal dialog takes the keyboard back, and
// Enter chooses its first button.
TEST_F(DisplayDialogs, AModalDialogKeepsTheKeyboardWhenItsOwnerIsClicked) {
    wxUIActionSimulator sim;
    // The second step needs this count: the dialog is already active before the click, so its
    // being active proves nothing until the main window has been activated in between.
    int ownerActivated = 0;
    ASSERT_TRUE(WaitUntil([&] { return Frame() != nullptr; }));
    Frame()->Bind(wxEVT_ACTIVATE, [&](wxActivateEvent& e) {
        // The event is passed on, so that the frame's own handling of activation, which is part of
        // what is tested, still takes place.
        e.Skip();
        if (e.GetActive() && !ModalDialogs().empty()) ++ownerActivated;
    });
    Script script;
    script.Steps = {
        {"the dialog, active", [] { return ShownModal("Open With...") != nullptr; },
         [&] {
             // The lower left of the main window, away from the centred dialog.
             const wxRect frame = Frame()->GetScreenRect();
             // 60 pixels in from the left and up from the bottom: a frame at 100,50 of 800x600 is
             // clicked at 160,590.
             sim.MouseMove(frame.x + 60, frame.y + frame.height - 60);
             sim.MouseClick();
         }},
        {"the main window activated by the click, then the dialog active again",
         [&] { return ownerActivated > 0 && ShownModal("Open With...") && FocusedWindowTitle() == "Open With..."; },
         [&] {
             EXPECT_TRUE(display::SaveScreenshot(ModalDialogs().back(), ArtefactPath("modal-keeps-focus.png")));
             sim.Char(WXK_RETURN);
         }},
    };
    script.Diagnose = [&] {
        return "owner activated " + std::to_string(ownerActivated) + ", focused window \"" + FocusedWindowTitle() +
               "\"";
    };
    script.Start();
    INT_PTR chosen = DialogBoxParam(Instance, "CHOOSE_INTERFACE", MainWindow, ChooseInterfaceDlgProc, 0);
    script.Stop();
    ASSERT_EQ(script.Next, script.Steps.size());
    // Enter chose the first button, so the keyboard came back to the dialog's control and not
    // merely to its window.
    EXPECT_EQ(chosen, IDC_CHOOSE_GUI);
}

// Asks the hints given to the window manager and not the template, since the manager draws the
// close box by those. They are there only once the window has been made, hence the wait.
TEST_F(DisplayDialogs, ADialogWithASystemMenuAsksForACloseBox) {
    HWND dialog = CreateDialogParam(Instance, "DELETE_RUNS", MainWindow, NothingDlgProc, 0);
    ShowWindow(dialog, SW_SHOW);
    ASSERT_TRUE(WaitUntil([] { return ManagerFunctions("Delete Files").has_value(); }));
    EXPECT_NE(*ManagerFunctions("Delete Files") & ManagerFunctionClose, 0u);
}

// Clicks the two halves of the control and follows the number from 3 up to 4 and down to 2, first
// in the core's buddy and at the end in the edit on the screen.
TEST_F(DisplayDialogs, TheUpDownArrowsStepTheBuddy) {
    HWND dialog = CreateDialogParam(Instance, "GEOMETRY_DOMAIN", MainWindow, NothingDlgProc, 0);
    ShowWindow(dialog, SW_SHOW);
    HWND upDown = GetDlgItem(dialog, 1016), buddy = GetDlgItem(dialog, 1015);
    // The low word is the upper limit and the high word the lower one, so the range is 1 to 10 and
    // the steps below stay clear of both ends.
    SendMessage(upDown, UDM_SETRANGE, 0, MAKELPARAM(10, 1));
    SendMessage(upDown, UDM_SETPOS, 0, MAKELPARAM(3, 0));
    wxWindow* arrows = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        arrows = display::Shown(upDown);
        return arrows && arrows->IsShownOnScreen();
    }));
    // Wide enough to aim at, and as high as its buddy.
    EXPECT_GE(arrows->GetSize().x, 12);
    EXPECT_EQ(arrows->GetSize().y, display::Shown(buddy)->GetSize().y);
    wxUIActionSimulator sim;
    wxRect r = arrows->GetScreenRect();
    // The upper quarter is the middle of the up arrow and the lower quarter that of the down
    // arrow: with a height of 20 the clicks fall 5 and 15 below the top.
    sim.MouseMove(r.x + r.width / 2, r.y + r.height / 4);
    sim.MouseClick();
    // Waited for before the down clicks, so that a lost up click shows here and is not mixed up
    // with theirs.
    ASSERT_TRUE(WaitUntil([&] { return WindowText(buddy) == "4"; })) << WindowText(buddy);
    sim.MouseMove(r.x + r.width / 2, r.y + 3 * r.height / 4);
    sim.MouseClick();
    sim.MouseClick();
    ASSERT_TRUE(WaitUntil([&] { return WindowText(buddy) == "2"; })) << WindowText(buddy);
    auto* edit = dynamic_cast<wxTextCtrl*>(display::Shown(buddy));
    // The core's text came first; the edit on the screen has to follow it.
    ASSERT_TRUE(WaitUntil([&] { return edit && edit->GetValue() == "2"; }));
}

}  // namespace
}  // namespace tidra::test::display

#include "browser/Scanlet.h"
#include "foundation/Arrays.h"
#include "hdf/HDFOutput.h"

#include <wx/treectrl.h>

namespace tidra::test::display {
inline namespace TIDRA_FILE_ID {

// A result file with one water-level field, as the model writes it.
void WriteResultFile(const std::string& name) {
    using namespace ModuleHDFOutput;
    HDFOutputObject* obj = nullptr;
    int create = 0;
    // Only the create mode is wanted here, so the other two places are left null.
    GetHDFFileAccess(nullptr, nullptr, &create);
    HDFOpenFile(obj, obj, name, create);
    // The bounds, 1 to 3 and 1 to 2, have to be the same as ILB to JUB in the parameters below,
    // which describe this array to the writer.
    tidra::Array2D<float> field(1, 3, 1, 2);
    SetHDFOutputParameters(obj, {.VGroupName = "WaterLevel", .VGroupClass = "Scalar", .OutputNumber = 1,
                                 .DataSetName = "NotDefined", .Units = "m", .FillValue = -99.0f, .ILB = 1, .IUB = 3,
                                 .JLB = 1, .JUB = 2});
    HDFWriteScalar2D(obj, field);
    // The file has to be closed before the browser opens it, or its content may not be complete on
    // the disk.
    HDFCloseFile(obj);
}

// Opens the browser on a real result file, then checks that the tree is wide enough for the file's
// entry and that the tree grows with the window.
TEST_F(DisplayDialogs, TheBrowserShowsTheWholeFileNameAndCanBeResized) {
    std::filesystem::create_directories("Bay/res");
    const std::string path = "Bay/res/TransientHydrodynamic_12.hdf";
    WriteResultFile(path);
    HWND none = nullptr;
    const std::string caption1 = "Bay", caption2 = "Run_12";
    // Each text goes with its length, the closing zero not counted, so the lengths have to be
    // taken from the same strings as the pointers.
    HWND browser = Scanlet(&MainWindow, &none, path.c_str(), static_cast<int>(path.size()), caption1.c_str(),
                           static_cast<int>(caption1.size()), caption2.c_str(), static_cast<int>(caption2.size()));
    ASSERT_NE(browser, nullptr);
    HWND treeWindow = GetDlgItem(browser, 1006);
    wxTreeCtrl* tree = nullptr;
    wxTreeItemId file;
    ASSERT_TRUE(WaitUntil([&] {
        tree = dynamic_cast<wxTreeCtrl*>(display::Shown(treeWindow));
        if (!tree || !tree->IsShownOnScreen()) return false;
        wxTreeItemIdValue cookie;
        // The file is the first entry under the root and carries the whole path; waiting for its
        // text makes sure the tree has been filled before it is measured.
        file = tree->GetFirstChild(tree->GetRootItem(), cookie);
        return file.IsOk() && tree->GetItemText(file) == path;
    }));
    wxRect text;
    // The last argument asks for the text alone, without the rest of the row, and the rectangle is
    // relative to the tree's client area. Its right edge can therefore be held against the client
    // width.
    ASSERT_TRUE(tree->GetBoundingRect(file, text, true));
    EXPECT_LE(text.GetRight(), tree->GetClientSize().x) << "the file's name is cut";

    auto* window = dynamic_cast<wxTopLevelWindow*>(display::Shown(browser));
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->HasFlag(wxRESIZE_BORDER));
    // The user makes it larger: the tree fills it.
    const int before = tree->GetSize().x;
    window->SetSize(window->GetSize() + wxSize(200, 100));
    // Exactly 200 more, as much as the window was widened: a tree that kept its width or took only
    // a share of the gain fails.
    ASSERT_TRUE(WaitUntil([&] { return tree->GetSize().x == before + 200; })) << tree->GetSize().x;
    DestroyWindow(browser);
}

}  // namespace
}  // namespace tidra::test::display

#include "editors/ModelOptions.h"

namespace tidra::test::display {
inline namespace TIDRA_FILE_ID {

// Opens the model options on a file of the test's own, measures the fields of the first view, goes
// to the associated models by a click on their tab and cancels. The dialog's call returns on the
// cancel, so the script needs no quit message.
TEST_F(DisplayDialogs, TheModelOptionsShowTheirDatesWhole) {
    WriteModelFileAllOn(1);
    wxUIActionSimulator sim;
    Script script;
    script.Steps = {
        {"the dialog with its start year",
         [] {
             auto modal = ModalDialogs();
             // The year's field is found by its text, which also shows that the model file has
             // been read into the dialog.
             HWND year = modal.empty() ? nullptr : FindControl(modal.back(), "2000");
             auto* shown = year ? dynamic_cast<wxTextCtrl*>(display::Shown(year)) : nullptr;
             return shown && shown->IsShownOnScreen() && shown->GetValue() == "2000";
         },
         [&] {
             HWND dialog = ModalDialogs().back();
             EXPECT_TRUE(display::SaveScreenshot(dialog, ArtefactPath("model-options.png")));
             // Every field's text with the edit's frame and inner margins.
             std::function<void(HWND)> walk = [&](HWND w) {
                 for (HWND c : ChildWindows(w)) {
                     // Fields on pages not shown are left out; the walk looks at what the user has
                     // before him.
                     if (auto* edit = dynamic_cast<wxTextCtrl*>(display::Shown(c)); edit && IsWindowVisible(c)) {
                         // A text 30 wide needs a field of at least 38, so a date whose last digit
                         // would run under the frame fails.
                         EXPECT_LE(edit->GetTextExtent(edit->GetValue()).x + 8, edit->GetSize().x)
                             << WindowText(c);
                     }
                     walk(c);
                 }
             };
             walk(dialog);
             // The second tab, where the strip draws it.
             wxWindow* strip = display::Shown(GetDlgItem(dialog, ModelEditor::IDC_MODEL_TABS));
             // Measured in the strip's own font, as the place of the second tab depends on how
             // wide the first one's title is drawn.
             wxClientDC dc(strip);
             dc.SetFont(strip->GetFont());
             // With a title 80 wide this gives 2 + 80 + 16 + 1 + 20 = 119, beyond the first tab
             // and a little way into the second.
             const int x = 2 + dc.GetTextExtent("Time Options").x + 16 + 1 + 20;
             // The simulated mouse takes screen coordinates, while the place was worked out within
             // the strip.
             sim.MouseMove(strip->ClientToScreen(wxPoint(x, strip->GetClientSize().y / 2)));
             sim.MouseClick();
         }},
        {"the associated models",
         [] {
             // This box is on the page behind the second tab, so its being on the screen shows
             // that the click changed the page.
             HWND box = FindControl(ModalDialogs().back(), "Sediment Quality");
             return box && display::Shown(box) && display::Shown(box)->IsShownOnScreen();
         },
         [] {
             HWND dialog = ModalDialogs().back();
             EXPECT_TRUE(display::SaveScreenshot(dialog, ArtefactPath("model-options-associated-models.png")));
             PostMessage(dialog, WM_COMMAND, IDCANCEL, 0);
         }},
    };
    script.Start();
    std::string runName = "Run_1";
    int ok = 0;
    ModelEditor::ModelDialog(Instance, MainWindow, "Bay/data/Model_1.dat", runName, ok, "Bay/data/Hydrodynamic_1.dat");
    script.Stop();
    ASSERT_EQ(script.Next, script.Steps.size());
}

}  // namespace
}  // namespace tidra::test::display
