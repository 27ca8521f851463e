// The particle editor as a user works it on the screen, with real mouse
// clicks and keystrokes under the window manager: the general settings, a
// submerged point origin placed in metres, one placed in cells, a box origin
// and an accident origin; OK writes the file, the editor opened again shows
// what was set, and the model program runs the written file to its end.
#include "DisplayFixture.h"

#include "editors/DialogFields.h"
#include "editors/ModuleDialogTools.h"
#include "editors/ParticleEditor.h"
#include "app/InsertCommands.h"
#include "app/NomfichFiles.h"
#include "foundation/Text.h"

#include <wx/dcclient.h>
#include <wx/generic/msgdlgg.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>

#include <sstream>

namespace tidra::test::display {
// Writes a small study to disk, drives the particle editor over its origin file with simulated
// mouse and keyboard, and compares what the screen shows, what the file holds and, in two of the
// tests, what the model says. The first test queues actions, which RunEditor turns into script
// steps that each wait for the effect of the one before; the other two write their steps directly
// and fold that wait into the lookup of the next control. Lookups go by dialog title and control
// number each time they are asked, and a null means "not there yet", which keeps a step waiting.
inline namespace TIDRA_FILE_ID {

using namespace ParticleEditor;
using namespace tidra::app;
namespace display = platform::display;
namespace fs = std::filesystem;

// No window handle is kept between steps: a dialog is found by its title on each call, and callers
// test for null, since it may not be open yet or may be covered by another one.
HWND ListDialog() { return ActiveModal("Lagrangian Options"); }
HWND OriginDialog() { return ActiveModal("Origin Properties"); }

// A control of the origin dialog's page on view; none while another page
// (which has no control of that number, or another kind of one) is shown.
HWND OnPage(int id, int pageMark) {
    // The mark decides which page is meant. While Identification is on view, Emission(IDC_Z) finds
    // no IDC_X on the current page and gives null, so a step that wants the depth field waits for
    // the tab to change instead of acting on the wrong page.
    HWND dialog = OriginDialog();
    HWND page = dialog ? ModuleDialogTools::TabHeaderOf(dialog)->CurrentPage : nullptr;
    return page && GetDlgItem(page, pageMark) ? GetDlgItem(page, id) : nullptr;
}
// A control only the page has: the name (Identification), X (Emission).
HWND Identification(int id) { return OnPage(id, IDC_ORIGIN_NAME); }
HWND Emission(int id) { return OnPage(id, IDC_X); }

// A missing button counts as unchecked. This reads the state by message, while ShownChecked below
// reads the widget that the user sees; the steps wait on the first and the expectations on what is
// displayed use the second.
bool Checked(HWND button) { return button && SendMessage(button, BM_GETCHECK, 0, 0) == BST_CHECKED; }
bool ShownChecked(HWND button) {
    auto* radio = button ? dynamic_cast<wxRadioButton*>(display::Shown(button)) : nullptr;
    return radio && radio->GetValue();
}
std::string ShownText(HWND edit) {
    auto* text = edit ? dynamic_cast<wxTextCtrl*>(display::Shown(edit)) : nullptr;
    return text ? text->GetValue().ToStdString() : std::string("<none>");
}
// Expected texts of real numbers go through this formatter instead of being spelled out, so they
// follow its format. Texts typed for X and Y are compared as typed.
std::string Dialog(float value) { return ModuleDialogTools::FullDialogReal(value); }

// A user's step: waits for its target on the screen, acts on it, and the
// next step waits for its effect.
struct Action {
    // The name labels the step in the script and, if its effect is never seen, in the diagnosis.
    std::string Name;
    // Polled until it gives a control that is shown and enabled, then called once more to get the
    // handle that is passed to Act.
    std::function<HWND()> Target;
    std::function<void(HWND)> Act;
    // Checked at the start of the following step, not right after Act. The effect of the last
    // action in a queue is therefore waited for by no step; there it is the return of the editor's
    // call that ends the round.
    std::function<bool()> Effect;
};

// Helpers that return an Action only build it; NewOrigin, EmissionField, AcceptOrigin and Reopen
// append to the queue; Click, TypeInto and ChooseTab act at once and belong inside a step. A test
// queues a whole session first and then calls RunEditor, so code in the test body between two
// queueing calls runs before anything happens on the screen.
class DisplayParticle : public DisplayFixture {
protected:
    // Needs a control that is already on the screen, as the click goes to the centre of its
    // widget. The steps make sure of that before they act.
    void Click(HWND control) {
        sim.MouseMove(Centre(display::Shown(control)));
        sim.MouseClick();
    }
    // A click into the field, everything in it selected, the text typed over it.
    void TypeInto(HWND edit, const std::string& text) {
        // The click gives the field the keyboard, and selecting all makes the typed text replace
        // the old. Without the selection, 0 typed in a field that shows 1 would be added to it and
        // not take its place.
        Click(edit);
        sim.Char('a', wxMOD_CONTROL);
        sim.Text(text.c_str());
    }
    // The tab of the origin dialog's strip, where the strip draws it.
    void ChooseTab(int index) {
        // The labels stand in the order of the tabs, and their measured widths stand in for tab
        // positions, as the tabs have no windows of their own to look up here. A changed label,
        // order or spacing of the strip has to be followed here.
        static const char* const labels[] = {"Identification", "Emission", "Movement", "Water Quality", "Oil"};
        wxWindow* strip = display::Shown(GetDlgItem(OriginDialog(), IDC_ORIGIN_TABS));
        wxClientDC dc(strip);
        dc.SetFont(strip->GetFont());
        // Each tab takes its label's width plus 16, and the next begins one pixel further on. If
        // "Identification" measured 80 and "Emission" 54, tab 1 would start at 2 + 80 + 17 = 99,
        // be 70 wide and be clicked at 99 + 35 = 134.
        int x = 2;
        for (int i = 0; i < index; ++i) x += dc.GetTextExtent(labels[i]).x + 16 + 1;
        const int width = dc.GetTextExtent(labels[index]).x + 16;
        sim.MouseMove(strip->ClientToScreen(wxPoint(x + width / 2, strip->GetClientSize().y / 2)));
        sim.MouseClick();
    }

    Action ClickOn(std::string name, std::function<HWND()> target, std::function<bool()> effect) {
        return {std::move(name), std::move(target), [this](HWND c) { Click(c); }, std::move(effect)};
    }
    // The effect looks the field up again and compares its whole text, so a value that is still
    // being typed does not let the next step begin. The target is copied into the action because
    // the effect needs it as well.
    Action Type(std::string name, std::function<HWND()> target, std::string text) {
        return {std::move(name), target, [this, text](HWND c) { TypeInto(c, text); },
                [target, text] {
                    HWND c = target();
                    return c && WindowText(c) == text;
                }};
    }
    // Waits for the checked state, not for a change, so a radio button that was already chosen
    // passes too.
    Action Check(std::string name, std::function<HWND()> target) {
        return ClickOn(std::move(name), target, [target] { return Checked(target()); });
    }
    // The strip is the target only so that the step waits until it is shown and enabled; its
    // handle is ignored, since the point to click is worked out from the labels. The effect reads
    // the strip's own record of the current tab.
    Action Tab(int index) {
        return {"tab " + std::to_string(index),
                [] {
                    HWND d = OriginDialog();
                    return d ? GetDlgItem(d, IDC_ORIGIN_TABS) : nullptr;
                },
                [this, index](HWND) { ChooseTab(index); },
                [index] {
                    HWND d = OriginDialog();
                    auto* s = d ? ControlStateOf<TabState>(GetDlgItem(d, IDC_ORIGIN_TABS)) : nullptr;
                    return s && s->Current == index;
                }};
    }
    // Add..., then the name, the spatial type and Instantaneous, then the Emission page.
    void NewOrigin(const std::string& name, int type) {
        // Counted while queueing, not while running: the first origin of a session gets one extra
        // action, which checks the state of an untouched dialog. It has to come before the name
        // and type are set.
        const std::size_t before = origins;
        actions.push_back(ClickOn("Add... for " + name, [] { return ListDialog() ? GetDlgItem(ListDialog(), IDC_ADD_ORIGIN) : nullptr; },
                                  [] { return Identification(IDC_ORIGIN_NAME) != nullptr; }));
        if (before == 0)
            actions.push_back({"a new origin shows no emission type", [] { return Identification(IDC_POINT); },
                               [](HWND) {
                                   // These expectations run inside the step, while the page is on
                                   // view. None of the three types may be preset, whereas
                                   // Continuous is, which is why the actions below choose a type
                                   // and Instantaneous explicitly.
                                   for (int id : {IDC_POINT, IDC_ACCIDENT, IDC_BOX})
                                       EXPECT_FALSE(ShownChecked(Identification(id))) << id;
                                   EXPECT_TRUE(ShownChecked(Identification(IDC_CONTINUOUS)));
                                   EXPECT_TRUE(display::SaveScreenshot(OriginDialog(),
                                                                       ArtefactPath("origin-new.png")));
                               },
                               [] { return true; }});
        actions.push_back(Type(name + ": name", [] { return Identification(IDC_ORIGIN_NAME); }, name));
        actions.push_back(Check(name + ": type", [type] { return Identification(type); }));
        actions.push_back(Check(name + ": Instantaneous", [] { return Identification(IDC_INSTANTANEOUS); }));
        actions.push_back(Tab(1));
        ++origins;
    }
    // Finds its control only on the Emission page, so it has to be queued after the change of tab
    // that ends NewOrigin.
    void EmissionField(const std::string& what, int id, const std::string& text) {
        actions.push_back(Type(what, [id] { return Emission(id); }, text));
    }
    void AcceptOrigin(const std::string& name) {
        // Copied now because the effect runs much later, when the member has moved on. With four
        // origins queued, OK on the first still waits for one row in the list and OK on the second
        // for two; reading the member then would make both wait for four.
        const std::size_t count = origins;
        actions.push_back(ClickOn(name + ": OK", [] { return OriginDialog() ? GetDlgItem(OriginDialog(), IDOK) : nullptr; },
                                  [count] {
                                      // Two things have to hold: the list dialog is found again,
                                      // and the new row is in it. Without the count, Add... for
                                      // the next origin could be clicked before the list was
                                      // updated.
                                      HWND list = ListDialog();
                                      return list && SendMessage(GetDlgItem(list, IDC_ORIGIN_LIST), LVM_GETITEMCOUNT,
                                                                 0, 0) == static_cast<LRESULT>(count);
                                  }));
    }
    // The origin of the row opened with Modify, its pages checked by check.
    void Reopen(int row, const std::function<void()>& identification, const std::function<void()>& emission) {
        // The rows stand in the order in which the origins were added, counted from 0.
        actions.push_back({"row " + std::to_string(row),
                           [] { return ListDialog() ? GetDlgItem(ListDialog(), IDC_ORIGIN_LIST) : nullptr; },
                           [this, row](HWND list) {
                               auto* shown = dynamic_cast<wxListCtrl*>(display::Shown(list));
                               // The row's rectangle is in the list's own coordinates and has to
                               // be converted before the pointer moves. The point lies 20 pixels
                               // in from the left edge, at half the row's height.
                               wxRect r;
                               shown->GetItemRect(row, r);
                               sim.MouseMove(shown->ClientToScreen(wxPoint(r.x + 20, r.y + r.height / 2)));
                               sim.MouseClick();
                           },
                           [row] {
                               HWND list = ListDialog() ? GetDlgItem(ListDialog(), IDC_ORIGIN_LIST) : nullptr;
                               // Asked from -1, the message gives the first selected row, or -1 if
                               // there is none. Comparing with the row wanted therefore also rules
                               // out a click that selected nothing or a different row, which
                               // Modify... would open.
                               return list && SendMessage(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1),
                                                          LVNI_SELECTED) == row;
                           }});
        actions.push_back(ClickOn("Modify...", [] { return ListDialog() ? GetDlgItem(ListDialog(), IDC_MODIFY_ORIGIN) : nullptr; },
                                  [] { return Identification(IDC_ORIGIN_NAME) != nullptr; }));
        // Checked once the page is on view (the tab strip is always enabled).
        const auto strip = [](HWND (*page)(int), int mark) -> std::function<HWND()> {
            // The strip is returned only once the page's mark is found. A control of the page
            // would not do as target, since RunEditor waits for an enabled one and some fields may
            // be greyed out for the origin shown.
            return [page, mark] { return page(mark) ? GetDlgItem(OriginDialog(), IDC_ORIGIN_TABS) : nullptr; };
        };
        // The two checking actions change nothing on the screen, so their effect is true at once
        // and the next action need not wait for anything.
        actions.push_back({"the identification shown", strip(Identification, IDC_ORIGIN_NAME),
                           [identification](HWND) { identification(); }, [] { return true; }});
        actions.push_back(Tab(1));
        actions.push_back({"the emission shown", strip(Emission, IDC_X), [emission](HWND) { emission(); },
                           [] { return true; }});
        // Leaves with Cancel, so that looking at an origin is not meant to alter it; the
        // comparison of the file at the end of the test relies on this.
        actions.push_back(ClickOn("Cancel", [] { return OriginDialog() ? GetDlgItem(OriginDialog(), IDCANCEL) : nullptr; },
                                  [] { return ListDialog() != nullptr; }));
    }
    // Runs the editor over the file with the actions queued, the last of which ends it.
    void RunEditor(const std::string& file) {
        Script script;
        script.LimitSeconds = 90;
        for (std::size_t n = 0; n < actions.size(); ++n) {
            // The steps hold pointers and references to elements of the queue. Nothing may be
            // appended or removed until the script has stopped, or they would dangle.
            const Action* previous = n ? &actions[n - 1] : nullptr;
            const Action& a = actions[n];
            script.Steps.push_back({a.Name,
                                    [previous, &a] {
                                        // The order matters: the previous effect is checked first,
                                        // so a target that was on the screen all along, such as
                                        // the list dialog's buttons, is not used before the last
                                        // action has taken hold.
                                        if (previous && !previous->Effect()) return false;
                                        HWND target = a.Target();
                                        wxWindow* shown = target ? display::Shown(target) : nullptr;
                                        return shown && shown->IsShownOnScreen() && IsWindowEnabled(target);
                                    },
                                    [&a] { a.Act(a.Target()); }});
        }
        script.Diagnose = [&script, this] {
            // Next is the step being waited for, so what has not shown up may be the effect of the
            // action before it: stuck at step 3, the message names action 2. At step 0 there is no
            // such action to name.
            const std::size_t n = script.Next;
            std::string said = "focused window \"" + FocusedWindowTitle() + "\"";
            if (n > 0 && n <= actions.size()) said += ", the effect of \"" + actions[n - 1].Name + "\" not seen";
            return said;
        };
        // The script has to be started first: the call below returns only when the editor closes,
        // and the steps act on its dialogs in the meantime.
        script.Start();
        LagrangianDialog(Instance, MainWindow, file, "Points.dat");
        script.Stop();
        // An expectation and not an assertion, which would return at once and leave the old queue
        // in place for the next round.
        EXPECT_EQ(script.Next, script.Steps.size());
        // The queue and the count start anew, so a second call in the same test does not repeat
        // the first session's actions.
        actions.clear();
        origins = 0;
    }

    wxUIActionSimulator sim;
    std::vector<Action> actions;
    // Origins queued so far in this session, which is also the number of rows the list must show
    // after the latest OK.
    std::size_t origins = 0;
};

// A basin of 8 x 10 cells of 1000 m open to the east, three layers, half an
// hour of tide, the particle model on; box 1 covers rows and columns 3 to 6.
void WriteStudy(const fs::path& root) {
    for (const char* sub : {"data", "exe", "res/Run1"}) fs::create_directories(root / sub);
    WriteEastOpenBasin(root / "Bathymetry.dat", root / "Tides.dat");
    // Four corners written as pairs of cell numbers; as the only polygon in the file it is the box
    // that the first test expects as BOX_NUMBER 1.
    WriteFile(root / "Boxes.dat", "TYPE : 1\nHMIN_BOX : 0.1\n<beginpolygon>\n<<beginvertix>>\n3 3\n6 3\n6 6\n3 6\n"
                                  "<<endvertix>>\n<endpolygon>\n");
    WriteHalfHourOfTide(root / "data", "LAGRANGEANE : 1\n");
    WriteFile(root / "data/Turbulence_1.dat", "VISCOSITY_V : 0.0010\nVISCOSITY_H : 100.0000\n");
    WriteFile(root / "data/Bottom_1.dat", "RUGOSITY : 0.0025\n");
    WriteFile(root / "data/Surface_1.dat", "ATM_PRESSURE : 1.0000\n");
    WriteFile(root / "data/WaterProperties_1.dat", "REFERENCE_DENSITY : 1027.00\n");
    // The key is brought to 24 columns before the colon, so "ROOT" is followed by 20 blanks. The
    // tests build their expected lines in the same way to match the editor's file exactly.
    const auto key = [](const std::string& k, const std::string& v) { return CutPad(k, 24) + ": " + v + "\n"; };
    // The two basin files are given by full path, while the entries below are relative to the exe
    // folder. The list is meant for a run that starts there, as the first test does by changing to
    // it.
    std::string list = key("IN_BATIM", (root / "Bathymetry.dat").string()) + key("IN_TIDES", (root / "Tides.dat").string());
    // Each stem gets "1.dat", so "Model_" becomes ..\data\Model_1.dat. A file written above has to
    // keep the matching name, or the run will not find it.
    for (const auto& [k, f] : std::vector<std::pair<std::string, std::string>>{
             {"IN_MODEL", "Model_"}, {"IN_DAD3D", "Hydrodynamic_"}, {"DOMAIN", "Geometry_"}, {"IN_TURB", "Turbulence_"},
             {"BOT_DAT", "Bottom_"}, {"SURF_DAT", "Surface_"}, {"DISPQUAL", "WaterProperties_"},
             {"PARTIC_DATA", "Lagrangian_"}})
        list += key(k, "..\\data\\" + f + "1.dat");
    list += key("ROOT", "..\\res\\") + key("ROOT_SRT", "..\\res\\Run1\\");
    // These are results, named here but not created: the folder for them has to exist before the
    // run.
    for (const auto& [k, f] : std::vector<std::pair<std::string, std::string>>{
             {"OUT_FIN", "FinalHydrodynamic_1.hyf"}, {"EUL_FIN", "FinalWaterProperty_1.hdf"},
             {"BOT_FIN", "FinalBottom_1.hdf"}, {"SURF_HDF", "TransientSurface_1.hdf"},
             {"OUT_DESF", "TransientHydrodynamics_1.hdf"}, {"BOT_HDF", "TransientBottom_1.hdf"},
             {"EUL_HDF", "TransientWaterProperties_1.hdf"}, {"TURB_HDF", "TransientTurbulence_1.hdf"},
             {"PARTIC_HDF", "TransientParticle_1.hdf"}, {"PARTIC_FIN", "FinalLagrangian_1.ptf"}})
        list += key(k, "..\\res\\" + f);
    WriteFile(root / "exe/nomfich.dat", list);
}

// Four origins cover the three spatial types and both units of place and depth. The file saved in
// the first session is the reference for everything after it: the second session must show its
// values and leave it unchanged, and the model must be able to run it.
TEST_F(DisplayParticle, EveryKindOfOriginIsSetUpOnTheScreenShownAgainAndRunByTheModel) {
    const fs::path study = Dir() / "Study";
    WriteStudy(study);
    const std::string file = (study / "data/Lagrangian_1.dat").string();
    const std::string boxes = (study / "Boxes.dat").string();
    ASSERT_TRUE(WaitUntil([&] { return Frame() && Frame()->IsShownOnScreen(); }));

    // The general settings: the particle box file.
    actions.push_back(ClickOn("Settings...", [] { return ListDialog() ? GetDlgItem(ListDialog(), IDC_SETTINGS) : nullptr; },
                              [] { return ActiveModal("General Settings") != nullptr; }));
    // Looks in the settings dialog on each call and gives null once it is closed. The lambda has
    // to be copied into the actions, since they run after this part of the test has queued them.
    const auto settings = [](int id) {
        HWND d = ActiveModal("General Settings");
        return d ? GetDlgItem(d, id) : nullptr;
    };
    // Chosen before the path is typed: the next action waits until this button reads as checked
    // and the path field is enabled.
    actions.push_back(ClickOn("Partic Box on", [settings] { return settings(IDC_PARTIC_BOX_ON); },
                              [settings] { return Checked(settings(IDC_PARTIC_BOX_ON)); }));
    actions.push_back(Type("the box file", [settings] { return settings(IDC_PARTIC_BOX); }, boxes));
    actions.push_back(ClickOn("Settings OK", [settings] { return settings(IDOK); },
                              [] { return ListDialog() != nullptr; }));
    // A submerged point placed in metres, its depth in metres.
    NewOrigin("Outfall", IDC_POINT);
    // With cells of 1000 m, X 4500 and Y 3500 lie at 4.5 and 3.5 cells, in the fifth column and
    // the fourth row, away from any cell edge.
    EmissionField("Outfall: X", IDC_X, "4500");
    EmissionField("Outfall: Y", IDC_Y, "3500");
    EmissionField("Outfall: Z", IDC_Z, "2.5");
    EmissionField("Outfall: volume", IDC_POINT_VOLUME, "30");
    EmissionField("Outfall: particles", IDC_POINT_NBR, "50");
    AcceptOrigin("Outfall");
    // A submerged point placed in cells, its depth in cells.
    NewOrigin("Pipe", IDC_POINT);
    // The unit is chosen before the numbers, so that 5.5 and 4.5 are entered as cells. The depth
    // has a unit of its own, chosen separately below.
    actions.push_back(Check("Pipe: cells", [] { return Emission(IDC_POSITION_CELLS); }));
    EmissionField("Pipe: X", IDC_X, "5.5");
    EmissionField("Pipe: Y", IDC_Y, "4.5");
    actions.push_back(Check("Pipe: depth in cells", [] { return Emission(IDC_DEPTH_CELLS); }));
    EmissionField("Pipe: Z", IDC_Z, "2.5");
    EmissionField("Pipe: volume", IDC_POINT_VOLUME, "30");
    EmissionField("Pipe: particles", IDC_POINT_NBR, "20");
    AcceptOrigin("Pipe");
    // Box 1 filled with particles of 5e6 m3.
    NewOrigin("Bay", IDC_BOX);
    EmissionField("Bay: initial volume", IDC_BOXVOLINIC, "5000000");
    AcceptOrigin("Bay");
    // A submerged accident of a given thickness.
    NewOrigin("Spill", IDC_ACCIDENT);
    actions.push_back(Check("Spill: Thickness", [] { return Emission(IDC_THICKNESS_METHOD); }));
    EmissionField("Spill: volume", IDC_ACCIDENT_VOLUME, "10");
    EmissionField("Spill: particles", IDC_ACCIDENT_NBR, "20");
    EmissionField("Spill: thickness", IDC_ACCIDENT_THICKNESS, "0.1");
    EmissionField("Spill: X", IDC_X, "6000");
    EmissionField("Spill: Y", IDC_Y, "4000");
    EmissionField("Spill: Z", IDC_Z, "1");
    AcceptOrigin("Spill");
    // The last action closes the editor, which lets the call in RunEditor return.
    actions.push_back(ClickOn("OK", [] { return ListDialog() ? GetDlgItem(ListDialog(), IDOK) : nullptr; },
                              [] { return ModalDialogs().empty(); }));
    RunEditor(file);
    // A fatal failure in a helper returns only from that helper, so the test has to look for it
    // and stop here itself.
    if (HasFatalFailure()) return;
    // Kept for the comparison after the second session, and as the text in which the expected
    // lines are looked for.
    const std::string written = ReadFile(file);
    const auto key = [](const std::string& k, const std::string& v) { return CutPad(k, 24) + ": " + v + "\n"; };
    // Each line is looked for anywhere in the file, not within the block of its origin. The typed
    // 2.5 is expected with two decimals, once for the depth in metres and once for the depth in
    // cells, and the Thickness method is expected as 2.
    for (const std::string& line : {key("PARTIC_BOX", boxes), key("EMISSION_SPATIAL", "Box"),
                                    key("DEPTH_METERS", "2.50"), key("DEPTH_CELLS", "2.50"), key("NBR_PARTIC", "50"),
                                    key("BOX_NUMBER", "1"), key("ACCIDENT_METHOD", "2")})
        EXPECT_NE(written.find(line), std::string::npos) << line << written;

    // Opened again, each origin shows what was set.
    const auto identification = [](int type) {
        return [type] {
            // One comparison covers all three buttons: the one whose number is the wanted type
            // must be lit and the other two must not.
            for (int id : {IDC_POINT, IDC_ACCIDENT, IDC_BOX}) EXPECT_EQ(ShownChecked(Identification(id)), id == type) << id;
            EXPECT_TRUE(ShownChecked(Identification(IDC_INSTANTANEOUS)));
            EXPECT_FALSE(ShownChecked(Identification(IDC_CONTINUOUS)));
        };
    };
    const auto place = [](bool cells, const std::string& x, const std::string& y, bool depthCells,
                          const std::string& z) {
        // Both buttons of each pair are checked, so a pair with neither or both lit fails as well.
        EXPECT_EQ(ShownChecked(Emission(IDC_POSITION_CELLS)), cells);
        EXPECT_EQ(ShownChecked(Emission(IDC_POSITION_METERS)), !cells);
        EXPECT_EQ(ShownText(Emission(IDC_X)), x);
        EXPECT_EQ(ShownText(Emission(IDC_Y)), y);
        EXPECT_EQ(ShownChecked(Emission(IDC_DEPTH_CELLS)), depthCells);
        EXPECT_EQ(ShownChecked(Emission(IDC_DEPTH_METERS)), !depthCells);
        EXPECT_EQ(ShownText(Emission(IDC_Z)), z);
    };
    Reopen(0, identification(IDC_POINT), [&] {
        place(false, "4500", "3500", false, Dialog(2.5f));
        EXPECT_EQ(ShownText(Emission(IDC_POINT_VOLUME)), Dialog(30.0f));
        EXPECT_EQ(ShownText(Emission(IDC_POINT_NBR)), "50");
    });
    Reopen(1, identification(IDC_POINT), [&] {
        place(true, "5.5", "4.5", true, Dialog(2.5f));
        EXPECT_EQ(ShownText(Emission(IDC_POINT_NBR)), "20");
        EXPECT_TRUE(display::SaveScreenshot(OriginDialog(), ArtefactPath("origin-point-in-cells.png")));
    });
    Reopen(2, identification(IDC_BOX), [&] {
        EXPECT_EQ(ShownText(Emission(IDC_BOXVOLINIC)), Dialog(5.0e6f));
        EXPECT_EQ(ShownText(Emission(IDC_BOX_NUMBER)), "1");
    });
    // The accident's thickness and its volume are both read back, with the other method's button
    // expected to be unlit.
    Reopen(3, identification(IDC_ACCIDENT), [&] {
        place(false, "6000", "4000", false, Dialog(1.0f));
        EXPECT_TRUE(ShownChecked(Emission(IDC_THICKNESS_METHOD)));
        EXPECT_FALSE(ShownChecked(Emission(IDC_FAY)));
        EXPECT_EQ(ShownText(Emission(IDC_ACCIDENT_THICKNESS)), Dialog(0.1f));
        EXPECT_EQ(ShownText(Emission(IDC_ACCIDENT_VOLUME)), Dialog(10.0f));
    });
    actions.push_back(ClickOn("Cancel", [] { return ListDialog() ? GetDlgItem(ListDialog(), IDCANCEL) : nullptr; },
                              [] { return ModalDialogs().empty(); }));
    RunEditor(file);
    // Opening four origins and leaving with Cancel must not alter a single byte.
    EXPECT_EQ(ReadFile(file), written);

    // The model program runs the written file to its end.
    const std::string code = CommandOutput("cd '" + (study / "exe").string() +
                                           "' && OMP_NUM_THREADS=2 OMP_WAIT_POLICY=passive '" TIDRA_MODEL_PROGRAM
                                           "' > console.txt 2>&1 </dev/null; echo $?");
    const std::string console = ReadFile(study / "exe/console.txt");
    // No output at all counts as -1, since converting an empty string to a number would throw.
    ASSERT_EQ(code.empty() ? -1 : std::stoi(code), 0) << console;
    EXPECT_NE(console.find("End of the run"), std::string::npos) << console;
    // The list of files names this output with .hdf; the test expects the file itself under .hdf5.
    // Only the names of its groups are printed, as one group per origin is what is checked.
    const std::string groups = CommandOutput("h5dump -n '" + (study / "res/TransientParticle_1.hdf5").string() + "'");
    for (const char* origin : {"Outfall", "Pipe", "Bay", "Spill"})
        EXPECT_NE(groups.find(std::string("/Results/") + origin + "/X Pos"), std::string::npos) << origin << groups;
}

}  // namespace
// Against the run's files the editor refuses on OK what the model would stop
// on, each in a message box, and the dialog stays for the mending; a value
// the user did not touch shows whole and is written whole.
TEST_F(DisplayParticle, OkRefusesWhatTheRunsModelWouldStopOnAndValuesShowWhole) {
    const fs::path study = Dir() / "Study";
    WriteStudy(study);  // no wind, no water properties computed but the density
    const std::string file = (study / "data/Lagrangian_1.dat").string();
    // The concentration has seven significant digits, one more than a format such as %g keeps:
    // that would show 1.23457e+06. The origin starts in water, does not float and has no ambient
    // concentration, so each refusal below comes from one thing left out or changed.
    WriteFile(file, "<BeginOrigin>\nORIGIN_NAME : Outfall\nEMISSION_SPATIAL : Point\nEMISSION_TEMPORAL : Continuous\n"
                    "DT_EMIT : 600\nFLOW : 1\nMOVEMENT : NotRandom\nPOSITION_CELLS : 5.5 4.5\nDEPTH_CELLS : 2.5\n<<BeginProperty>>\nNAME : fecal coliforms\n"
                    "UNITS : MPN/100ml\nCONCENTRATION : 1234567\n<<EndProperty>>\n<EndOrigin>\n");
    ASSERT_TRUE(WaitUntil([&] { return Frame() && Frame()->IsShownOnScreen(); }));
    // Tells the editor which run the origins belong to. RunEditor passes nothing of the kind, so
    // only this test gives the editor a water properties file and a bathymetry to check against.
    const RunFiles run{.Known = true, .HydrodynamicFile = (study / "data/Hydrodynamic_1.dat").string(),
                       .WaterPropertiesOn = true, .WaterPropertiesFile = (study / "data/WaterProperties_1.dat").string(),
                       .Bathymetry = (study / "Bathymetry.dat").string()};
    const auto in = [](HWND dialog, int id) { return dialog ? GetDlgItem(dialog, id) : nullptr; };
    const auto property = [] { return ActiveModal("Properties of fecal coliforms"); };
    // The same condition that RunEditor puts on a target, with null as "not yet".
    const auto shown = [](HWND c) {
        wxWindow* w = c ? display::Shown(c) : nullptr;
        return w && w->IsShownOnScreen() && IsWindowEnabled(c);
    };
    std::vector<std::string> refusals;
    // A refusal, read and answered with Enter; the next step waits for the dialog again.
    const auto refused = [&](const std::string& name) -> Script::Step {
        return {name, [] { return ActiveMessageBox() != nullptr; },
                [&] {
                    // The latest box is read before Enter closes it, and the texts are kept in the
                    // order in which the refusals came.
                    refusals.push_back(MessageBoxesShown().back().Text);
                    sim.Char(WXK_RETURN);
                }};
    };
    // The target may give null until some condition holds, which makes it the check on the step
    // before: the origin's OK is offered only once Float reads as checked. It is called again when
    // the step acts. An open message box holds the step back, so a click never lands while a
    // refusal is still up.
    const auto click = [&](const std::string& name, std::function<HWND()> target) -> Script::Step {
        return {name, [target, shown] { return !ActiveMessageBox() && shown(target()); }, [this, target] { Click(target()); }};
    };
    const auto type = [&](const std::string& name, std::function<HWND()> target, std::string text) -> Script::Step {
        return {name, [target, shown] { return !ActiveMessageBox() && shown(target()); },
                [this, target, text] { TypeInto(target(), text); }};
    };
    std::string concentration;
    Script script;
    script.LimitSeconds = 40;
    // The steps go from the inside out: the property is refused for its missing ambient
    // concentration, then the origin for floating, then for its place. After each refusal the same
    // dialog is mended and its OK clicked again. No step ends a message loop, as the list's OK
    // closes the editor and the call below returns.
    script.Steps = {
        {"the origin's row", [&] { return shown(in(ListDialog(), IDC_ORIGIN_LIST)); },
         [&] {
             auto* list = dynamic_cast<wxListCtrl*>(display::Shown(in(ListDialog(), IDC_ORIGIN_LIST)));
             wxRect r;
             list->GetItemRect(0, r);
             sim.MouseMove(list->ClientToScreen(wxPoint(r.x + 20, r.y + r.height / 2)));
             sim.MouseClick();
         }},
        {"Modify...",
         [&] {
             HWND list = in(ListDialog(), IDC_ORIGIN_LIST);
             return list && SendMessage(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED) == 0;
         },
         [&] { Click(in(ListDialog(), IDC_MODIFY_ORIGIN)); }},
        {"the property's row", [&] { return shown(Identification(IDC_ORIGIN_PROPERTY_LIST)); },
         [&] {
             auto* list = dynamic_cast<wxListCtrl*>(display::Shown(Identification(IDC_ORIGIN_PROPERTY_LIST)));
             wxRect r;
             list->GetItemRect(0, r);
             sim.MouseMove(list->ClientToScreen(wxPoint(r.x + 20, r.y + r.height / 2)));
             sim.MouseClick();
         }},
        {"Modify... of the property",
         [&] {
             HWND list = Identification(IDC_ORIGIN_PROPERTY_LIST);
             return list && SendMessage(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED) == 0;
         },
         [&] { Click(Identification(IDC_MODIFY_ORIGIN_PROPERTY)); }},
        {"the property, its OK", [&] { return shown(in(property(), IDOK)); },
         [&] {
             // Read before OK is clicked, as the field can be looked up only while its dialog is
             // open.
             concentration = ShownText(in(property(), IDC_PROPERTY_CONCENTRATION));
             Click(in(property(), IDOK));
         }},
        refused("no ambient concentration"),
        click("Ambient on", [&] { return in(property(), IDC_AMBIENT_ON); }),
        type("the ambient concentration", [&] { return Checked(in(property(), IDC_AMBIENT_ON)) ? in(property(), IDC_AMBIENT_CONCENTRATION) : nullptr; }, "0"),
        click("the property's OK", [&] {
            // OK is held back until the field really reads 0; a click before that could be refused
            // a second time and put every later step out of place.
            HWND ambient = in(property(), IDC_AMBIENT_CONCENTRATION);
            return ambient && WindowText(ambient) == "0" ? in(property(), IDOK) : nullptr;
        }),
        {"the emission page", [&] { return !property() && OriginDialog() && shown(Identification(IDC_ORIGIN_NAME)); },
         [&] { ChooseTab(1); }},
        click("Float", [] { return Emission(IDC_FLOAT); }),
        click("the origin's OK", [&] { return Checked(Emission(IDC_FLOAT)) ? in(OriginDialog(), IDOK) : nullptr; }),
        refused("floating without wind"),
        click("Float off", [] { return Emission(IDC_FLOAT); }),
        type("Y on land", [] { return !Checked(Emission(IDC_FLOAT)) ? Emission(IDC_Y) : nullptr; }, "0.5"),
        click("the origin's OK again", [&] { return WindowText(Emission(IDC_Y)) == "0.5" ? in(OriginDialog(), IDOK) : nullptr; }),
        refused("on land"),
        type("Y in water", [] { return Emission(IDC_Y); }, "4.5"),
        click("the origin's OK at last", [&] { return WindowText(Emission(IDC_Y)) == "4.5" ? in(OriginDialog(), IDOK) : nullptr; }),
        click("the list's OK", [&] { return OriginDialog() ? nullptr : in(ListDialog(), IDOK); }),
    };
    script.Diagnose = [&] {
        // The last message is asked for only if there was one, since taking the last element of an
        // empty list is undefined.
        return "focused window \"" + FocusedWindowTitle() + "\", the last message \"" +
               (MessageBoxesShown().empty() ? std::string() : MessageBoxesShown().back().Text) + "\"";
    };
    script.Start();
    LagrangianDialog(Instance, MainWindow, file, "Points.dat", run);
    script.Stop();
    ASSERT_EQ(script.Next, script.Steps.size());
    EXPECT_TRUE(ModalDialogs().empty());
    EXPECT_EQ(concentration, "1234567");
    // Has to stop the test on any other number, because the texts are picked out by position
    // below.
    ASSERT_EQ(refusals.size(), 3u);
    EXPECT_EQ(refusals[0], "The property fecal coliforms needs an Ambient Concentration: the run's water properties (" +
                               run.WaterPropertiesFile + ") do not hold it.");
    EXPECT_NE(refusals[1].find("A floating origin needs the wind"), std::string::npos) << refusals[1];
    // The typed Y of 0.5 cells falls in row 1, and the untouched X of 5.5 cells in column 6: the
    // cell number is the whole part plus one, and i goes with Y while j goes with X.
    EXPECT_EQ(refusals[2], "Invalid Location defined for Outfall\nPoint [i]: 1\nPoint [j]: 6\nIs not a WaterPoint: the "
                           "cell is land in the bathymetry " + run.Bathymetry + ".");
    const std::string written = ReadFile(file);
    const auto key = [](const std::string& k, const std::string& v) { return CutPad(k, 24) + ": " + v + "\n"; };
    EXPECT_NE(written.find(key("AMBIENT_CONC", "0.000")), std::string::npos) << written;
    // The line built here ends right after the point, so a rounded value or one with decimals
    // added would not match.
    EXPECT_NE(written.find(key("CONCENTRATION", "1234567.")), std::string::npos) << written;
}


// A new origin as a hurried user makes it, opened from the run's option list:
// its defaults show values the model runs, a flow of 0 typed over them is
// refused at OK in the model's words, a depth below the bottom is asked about
// in the model's words (once: the list's OK takes it as answered), and the
// run of what the editor saved, through Select Runs, ends with 0 and warns of
// that depth as the question said.
TEST_F(DisplayParticle, ANewOriginRefusedAskedAndRunThroughSelectRuns) {
    unsetenv("TERMINAL");  // the batch runs in the background and its end is said in a box
    // With the search path cut down to the test's folder, programs are not found by bare name
    // elsewhere on the machine.
    setenv("PATH", Dir().c_str(), 1);
    setenv("VISUAL", "true", 1);
    ASSERT_TRUE(WaitUntil([&] { return Frame() && Frame()->IsShownOnScreen(); }));
    HoldProject({{1, 0}});
    // References into the project that is held for the test; the file names set through them are
    // needed by the list of files written further down.
    SimulationRecord& bay = *CurrentProject->FirstSimulation;
    RunRecord& run1 = *bay.FirstRun;
    SetRunFileNames(run1, 1);
    WriteBasinRun(bay, "RUGOSITY : 0.0025\n", "REFERENCE_DENSITY : 1027.00\n");
    WriteHalfHourOfTide("Bay/data", "LAGRANGEANE : 1\n");
    // There is no origin in this file, so the list opens empty and must hold exactly one row after
    // the first is accepted.
    WriteFile("Bay/data/Lagrangian_1.dat", "OUTPUT_CONC             : 1\n");
    run1.Checked = 1;
    bay.EXEC_FILE = Padded(TIDRA_MODEL_PROGRAM);
    // The views have to exist before the run's tree item can be selected, and the selection's
    // messages are handled before the script starts to click.
    CreateProjectViews(MainWindow);
    WriteNomfich(&bay, &run1, MainWindow);
    platform::detail::SelectTreeItemByUser(TreeView, run1.TreeItem);
    PumpMessages();

    const auto in = [](HWND dialog, int id) { return dialog ? GetDlgItem(dialog, id) : nullptr; };
    const auto shown = [](HWND c) {
        wxWindow* w = c ? display::Shown(c) : nullptr;
        return w && w->IsShownOnScreen() && IsWindowEnabled(c);
    };
    const auto click = [&](const std::string& name, std::function<HWND()> target) -> Script::Step {
        return {name, [target, shown] { return !ActiveMessageBox() && shown(target()); }, [this, target] { Click(target()); }};
    };
    const auto type = [&](const std::string& name, std::function<HWND()> target, std::string text) -> Script::Step {
        return {name, [target, shown] { return !ActiveMessageBox() && shown(target()); },
                [this, target, text] { TypeInto(target(), text); }};
    };
    // Compares the whole text, so 50 on its way to 500 does not count as typed.
    static const auto typed = [](HWND c, const std::string& text) { return c && WindowText(c) == text; };
    std::vector<std::string> said;  // the boxes' texts, in order
    // A box read and answered with a click on its OK button.
    const auto answered = [&](const std::string& name) -> Script::Step {
        // Finds the button by its identifier and clicks it, so the same step answers a refusal and
        // a question, whichever button has the keyboard.
        return {name, [] { return ActiveMessageBox() != nullptr; },
                [&] {
                    said.push_back(MessageBoxesShown().back().Text);
                    sim.MouseMove(Centre(ActiveMessageBox()->FindWindow(wxID_OK)));
                    sim.MouseClick();
                }};
    };
    std::string flowShown, depthShown;
    Script script;
    script.LimitSeconds = 60;
    // The editor is opened from the program's own window here and not called by the test, so the
    // last step has to end the message loop itself. It does so only with no dialog and no box
    // left, which is what shows that the list's OK did not ask about the depth again.
    script.Steps = {
        DoubleClickRow(sim, "Lagrangian"),
        {"Open With..., GUI focused", [] { return ActiveModal("Open With...") != nullptr; },
         [&] { sim.Char(WXK_RETURN); }},
        click("Add...", [&] { return in(ListDialog(), IDC_ADD_ORIGIN); }),
        type("the name", [] { return Identification(IDC_ORIGIN_NAME); }, "Outfall"),
        click("Point", [&] { return typed(Identification(IDC_ORIGIN_NAME), "Outfall") ? Identification(IDC_POINT) : nullptr; }),
        {"the emission page", [&] { return Checked(Identification(IDC_POINT)); }, [&] { ChooseTab(1); }},
        type("X", [] { return Emission(IDC_X); }, "4500"),
        type("Y", [&] { return typed(Emission(IDC_X), "4500") ? Emission(IDC_Y) : nullptr; }, "3500"),
        {"the flow and the depth a new origin shows", [&] { return typed(Emission(IDC_Y), "3500"); },
         [&] {
             // Both defaults are read before the first of them is typed over.
             flowShown = ShownText(Emission(IDC_FLOW));
             depthShown = ShownText(Emission(IDC_Z));
             TypeInto(Emission(IDC_FLOW), "0");
         }},
        click("the origin's OK", [&] { return typed(Emission(IDC_FLOW), "0") ? in(OriginDialog(), IDOK) : nullptr; }),
        answered("a flow of 0 refused"),
        type("a flow", [] { return Emission(IDC_FLOW); }, "2"),
        type("a depth below the bottom", [&] { return typed(Emission(IDC_FLOW), "2") ? Emission(IDC_Z) : nullptr; }, "500"),
        click("the origin's OK again", [&] { return typed(Emission(IDC_Z), "500") ? in(OriginDialog(), IDOK) : nullptr; }),
        answered("the depth asked about"),
        click("the list's OK", [&] {
            // Waits until the origin's dialog is gone and its row is in the list; otherwise OK
            // could be aimed at a list that does not hold the new origin yet.
            HWND list = in(ListDialog(), IDC_ORIGIN_LIST);
            return !OriginDialog() && list && SendMessage(list, LVM_GETITEMCOUNT, 0, 0) == 1 ? in(ListDialog(), IDOK)
                                                                                              : nullptr;
        }),
        {"the editor closed without a second question", [] { return ModalDialogs().empty() && !ActiveMessageBox(); },
         [] { PostQuitMessage(0); }},
    };
    script.Diagnose = [&] {
        return "focused window \"" + FocusedWindowTitle() + "\", the last message \"" +
               (MessageBoxesShown().empty() ? std::string() : MessageBoxesShown().back().Text) + "\"";
    };
    script.Run();
    ASSERT_EQ(script.Next, script.Steps.size());
    EXPECT_EQ(flowShown, "1");
    EXPECT_EQ(depthShown, "0");
    // Exactly one refusal and one question: a repeated question would make three.
    ASSERT_EQ(said.size(), 2u);
    EXPECT_EQ(said[0], "Value of FLOW of origin Outfall refused: 0 (a flow of more than 0 m3/s is needed).");
    const std::string warned = "Origin Outfall: DEPTH_METERS 500.00 m is below the bottom at ";
    // Asserted because the cut below counts on this beginning.
    ASSERT_TRUE(said[1].starts_with(warned)) << said[1];
    // Takes the warning without the origin's name and without the question after it. The second
    // argument is a length, so the 16 characters skipped at the front are subtracted: a sentence
    // ending at position 100 gives 84 characters. The point in 500.00 does not end the cut, as no
    // line break follows it.
    const std::string depthWords = said[1].substr(std::string("Origin Outfall: ").size(),
                                                  said[1].find(".\n") - std::string("Origin Outfall: ").size());
    EXPECT_TRUE(depthWords.ends_with("(cell I = 4, J = 5); its particles start near the bottom")) << said[1];
    EXPECT_TRUE(said[1].ends_with(RunWarningQuestion)) << said[1];
    const std::string written = ReadFile("Bay/data/Lagrangian_1.dat");
    const auto key = [](const std::string& k, const std::string& v) { return CutPad(k, 24) + ": " + v + "\n"; };
    // The depth is written as typed although it was warned about, and one particle is the default
    // that nobody touched.
    for (const std::string& line : {key("FLOW", "2.00"), key("DEPTH_METERS", "500.00"), key("NBR_PARTIC", "1")})
        EXPECT_NE(written.find(line), std::string::npos) << line << written;

    // The run of what was saved ends with 0, and the model warns of the depth
    // in the words the question gave.
    const std::string ended = SelectRun1InTheBackground(sim);
    // Stops here on an empty text, as there is then no end of the run to judge.
    ASSERT_FALSE(ended.empty());
    const std::string log = (fs::current_path() / "Bay" / "exe" / "Error_and_Messages_1.log").string();
    EXPECT_NE(ended.find("\nRun_1: exit code 0"), std::string::npos) << ended << "\n" << ReadFile("Tidra.log");
    // Looks for the very words cut from the question, so a change of wording or number on either
    // side, editor or model, fails here.
    EXPECT_NE(ReadFile(log).find(depthWords), std::string::npos) << depthWords << "\n" << ReadFile(log);
}

}  // namespace tidra::test::display
