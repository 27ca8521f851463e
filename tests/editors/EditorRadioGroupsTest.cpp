// Every radio group of every dialog template shows what OK stores: a dialog
// opened on defaults and on a file shows at most one button checked per
// group, and after OK the same dialog opened again shows the same buttons (a
// group that showed none while OK stored a choice, or one choice while OK
// stored another, would show something else the second time).
#include "editors/DischargesEditor.h"
#include "editors/GeometryEditor.h"
#include "editors/HydrodynamicEditor.h"
#include "editors/HydrodynamicFileEditor.h"
#include "editors/ModelOptions.h"
#include "editors/ModuleDialogTools.h"
#include "editors/ParticleEditor.h"
#include "foundation/Text.h"
#include "platform/Controls.h"
#include "platform/Resources.h"
#include "platform/ScriptedUser.h"
#include "platform/Window.h"
#include "EditorResources.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

using namespace platform;
using namespace tidra::test;

// Walks the model, hydrodynamic, geometry, discharge and particle editors through their dialogs
// with a scripted user and compares the radio buttons seen in two openings in a row. A typical
// test hands RoundTrip a function that queues the dialog scripts and then calls the editor, which
// runs the scripts while its dialogs are open. The scripts record the buttons through Take or
// TakePages into the fixture's shot map and then click OK, so the second opening starts from what
// the first one stored. A script has to be queued before the click or call that opens its dialog.
inline namespace TIDRA_FILE_ID {

// The button type is a number in the low bits of the style, not a set of flags, so it is masked
// out and compared whole. A bit test would go wrong: BS_GROUPBOX is 7, which contains the bit of
// BS_RADIOBUTTON, 4.
bool IsRadio(DWORD classStyle) {
    const DWORD type = classStyle & BS_TYPEMASK;
    return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

// Compares without regard to case or surrounding blanks, because the name comes from two sources:
// the class of a live window and the class text of a dialog template.
bool IsButtonClass(const std::string& name) { return tidra::ToUpper(tidra::Trim(name)) == tidra::ToUpper(WC_BUTTON); }

// The class has to be checked before the style, since the same low bits mean other things in other
// classes: a multi-line edit control carries ES_MULTILINE, which has the value of BS_RADIOBUTTON.
bool IsRadio(HWND window) {
    return IsButtonClass(ClassName(window)) && IsRadio(static_cast<DWORD>(GetWindowLong(window, GWL_STYLE)));
}

// The radio groups among a window's own controls: a control marked WS_GROUP
// starts a group, which runs to the next such mark.
std::vector<std::vector<HWND>> RadioGroups(HWND window) {
    // Starts with one empty group so that back() is valid from the first control on, even if that
    // control has no WS_GROUP mark.
    std::vector<std::vector<HWND>> groups(1);
    for (HWND c : ChildWindows(window)) {
        // A mark opens a new group only once the current one holds a radio button, so marked
        // labels and edit fields add no groups of their own. For a marked label, marked radio A,
        // radio B and a marked OK button the result is {A, B} and an empty group.
        if ((GetWindowLong(c, GWL_STYLE) & WS_GROUP) && !groups.back().empty()) groups.emplace_back();
        if (IsRadio(c)) groups.back().push_back(c);
    }
    // Only the last group can still be empty here. A window without radio buttons ends with no
    // groups at all, which Take reports as a failure.
    std::erase_if(groups, [](const auto& g) { return g.empty(); });
    return groups;
}

// The checked button of every group, by template and first button of the group.
using Snapshot = std::map<std::string, int>;

// Keeps the scripted user and the latest snapshot for one test. RoundTrip clears shot before an
// opening and Take fills it during that opening, so the scripts must record into this same object
// and not into a copy.
class EditorRadioGroups : public TempDirTest {
protected:
    // Records the groups of a dialog or page shown from the template.
    void Take(const std::string& templateName, HWND window) {
        // The groups are looked up among the live controls, so the window has to be the one that
        // holds the buttons itself: the page for a tab dialog, the dialog for a plain one. Finding
        // none is a failure, as a wrong window would otherwise pass unnoticed.
        const auto groups = RadioGroups(window);
        EXPECT_FALSE(groups.empty()) << templateName;
        for (const auto& group : groups) {
            // A checked value of 0 stands for a group that shows no choice. It is stored like any
            // other value, so going from no choice to some choice between two openings counts as a
            // difference.
            int checked = 0, count = 0;
            for (HWND b : group)
                if (SendMessage(b, BM_GETCHECK, 0, 0) == BST_CHECKED) ++count, checked = GetDlgCtrlID(b);
            // The id of the group's first button tells the groups of one template apart.
            // Reordering the buttons in a template therefore changes the key, which matters to the
            // test that looks up keys by control id.
            const std::string key = templateName + "/" + std::to_string(GetDlgCtrlID(group.front()));
            EXPECT_LE(count, 1) << key << ": a group shows one choice at most";
            shot[key] = checked;
        }
    }
    // Every page of a tab dialog, in tab order, each under its template.
    void TakePages(HWND dialog, int tabControl, const std::vector<std::string>& templates) {
        // The position in templates is the tab index, so the list needs an entry for each tab up
        // to the last one wanted. An empty entry still selects its tab but records nothing.
        for (std::size_t i = 0; i < templates.size(); ++i) {
            user.SelectTab(GetDlgItem(dialog, tabControl), static_cast<int>(i));
            // Read after the tab is selected, because CurrentPage follows the selection; a handle
            // fetched earlier would belong to the page shown before.
            HWND page = ModuleDialogTools::TabHeaderOf(dialog)->CurrentPage;
            if (!templates[i].empty()) Take(templates[i], page);
        }
    }
    // Opens the dialogs twice with open (which OKs them) and compares.
    void RoundTrip(const std::function<void()>& open, const std::vector<std::string>& templates) {
        shot.clear();
        open();
        // A script still pending means that a dialog or message box the test counted on never
        // appeared, so the snapshot would be incomplete.
        EXPECT_TRUE(user.Pending().empty());
        const Snapshot first = shot;
        // Guards against two equal but incomplete snapshots. The key has to begin with the name
        // and a slash, so that a name such as #10 would not be satisfied by an entry of #105.
        for (const std::string& name : templates)
            EXPECT_TRUE(std::any_of(first.begin(), first.end(),
                                    [&](const auto& entry) { return entry.first.rfind(name + "/", 0) == 0; }))
                << name << " was not shown";
        // Without clearing, entries of the first opening would stay in the map and hide a group
        // that is missing in the second.
        shot.clear();
        open();
        EXPECT_TRUE(user.Pending().empty());
        // The maps are compared whole, keys included, so a group that appears or disappears fails
        // just like one with another button checked.
        EXPECT_EQ(shot, first);
    }
    static HWND Page(HWND dialog) { return ModuleDialogTools::TabHeaderOf(dialog)->CurrentPage; }

    ScriptedUser user;
    Snapshot shot;
};

// The templates of the program that hold radio buttons, each covered below.
TEST_F(EditorRadioGroups, EveryTemplateWithRadioButtonsIsCovered) {
    std::set<std::string> withRadios;
    // Reads the templates straight from the registered resources without opening a dialog, so a
    // template that no test opens is found as well.
    for (const auto& [name, tpl] : ModuleOf(EditorResources())->Dialogs)
        for (const auto& item : tpl.Items)
            if (IsButtonClass(item.ClassName) && IsRadio(item.Style)) withRadios.insert(name);
    // The sets must be equal in both directions: a template that gains its first radio button
    // fails here until it is listed, and so does a listed one that loses its last. A name added
    // here needs a round trip below too.
    EXPECT_EQ(withRadios, (std::set<std::string>{"#105", "#104", "#107", "#110", "#155", "#156", "#157",
                                                 "DISCHARGES_PROP_PROP", "GEOMETRY_ADVANCED", "GEOMETRY_DOMAIN",
                                                 "HYDRODYNAMIC_FILE", "LAGRANGIAN_SETTINGS"}));
}

TEST_F(EditorRadioGroups, ModelOptions) {
    // The name is passed as a padded field of 256 characters, and the same string goes into both
    // openings.
    std::string name = tidra::CutPad("Run_1", 256);
    RoundTrip(
        [&] {
            user.OnDialog("Model Options", [&](HWND dialog) {
                TakePages(dialog, ModelEditor::IDC_MODEL_TABS, {"#110", ""});
                user.Click(dialog, IDOK);
            });
            // Starts at 0 so that the 1 expected afterwards can only have been set by the dialog.
            int ok = 0;
            ModelEditor::ModelDialog(EditorResources(), nullptr, "Model_1.dat", name, ok, "Hydrodynamic_1.dat");
            EXPECT_EQ(ok, 1);
        },
        {"#110"});
}

TEST_F(EditorRadioGroups, HydrodynamicOptions) {
    // The empty entry opens the dialog with no data file, on its defaults; the other two start
    // from stored choices.
    for (const std::string& file : {std::string(), std::string("UPSTREAM : Quick\nDISCRETIZATION : 2\n"
                                                               "EVOLUTION : Read_File\n"),
                                    std::string("EVOLUTION : Run_Off\n")}) {
        SCOPED_TRACE(file);
        // Takes away what the previous case left under this name; removing a file that does not
        // exist is no error. Within one round trip the file is left alone, since the second
        // opening has to read what the first OK wrote.
        std::filesystem::remove("H.dat");
        if (!file.empty()) WriteFile("H.dat", file);
        RoundTrip(
            [&] {
                user.OnDialog("Hydrodynamic Options", [&](HWND dialog) {
                    TakePages(dialog, HydrodynamicEditor::IDC_HYDRODYNAMIC_TABS, {"#107", "", ""});
                    user.Click(dialog, IDOK);
                });
                HydrodynamicEditor::HydrodynamicDialog(EditorResources(), nullptr, "H.dat", "Points.dat");
            },
            {"#107"});
    }
}

TEST_F(EditorRadioGroups, HydrodynamicFileOptions) {
    for (const std::string& file :
         {std::string(), std::string("INPUT : 1\nOUTPUT : 1\nIN_FIELD : in.bin\nIN_FILE_TYPE : M2_Tide_type\n"
                                     "OUT_FIELD : out.bin\nSPACE_INTEGRATION : 1\nDT_HYDROFILE : 600\n"
                                     "N_ITEGRATION_CELLS : 2\nBAT_INTEGRATION_TYPE : MeanVal_Type\n"
                                     "NEW_BATIM : bat.dat\n")}) {
        SCOPED_TRACE(file);
        std::filesystem::remove("HF.dat");
        if (!file.empty()) WriteFile("HF.dat", file);
        RoundTrip(
            [&] {
                user.OnDialog("Hydrodynamic File", [&](HWND dialog) {
                    // This dialog has no tabs, so its own window is recorded instead of a page.
                    Take("HYDRODYNAMIC_FILE", dialog);
                    user.Click(dialog, IDOK);
                });
                HydrodynamicFileEditor::HydrodynamicFileDialog(EditorResources(), nullptr, "HF.dat");
            },
            {"HYDRODYNAMIC_FILE"});
    }
}

TEST_F(EditorRadioGroups, GeometryOptions) {
    using namespace GeometryEditor;
    // A new sigma domain, then a Lagrangian domain initialised as Cartesian
    // below a Cartesian one.
    const auto domain = [&](bool add, int row) {
        // The three scripts of this function stand in the order in which the dialogs open: the
        // list, the domain and its advanced options. They run inside the GeometryDialog call at
        // the end.
        user.OnDialog("Geometry Options", [&, add, row](HWND dialog) {
            if (add) {
                user.Click(dialog, IDC_ADD_DOMAIN);
            } else {
                user.ClickListRow(GetDlgItem(dialog, IDC_DOMAIN_LIST), row);
                user.Click(dialog, IDC_MODIFY_DOMAIN);
            }
            user.Click(dialog, IDOK);
        });
        user.OnDialog("Domain Definition", [&, add](HWND d) {
            Take("GEOMETRY_DOMAIN", d);
            // A new domain has no layers yet, and OK refuses fewer than one.
            if (add) user.Type(d, IDC_LAYERS, "1");
            user.Click(d, IDC_ADVANCED);
            user.Click(d, IDOK);
        });
        user.OnDialog("Advanced Options", [&](HWND a) {
            Take("GEOMETRY_ADVANCED", a);
            user.Click(a, IDOK);
        });
        GeometryDialog(EditorResources(), nullptr, "G.dat");
    };
    // The domain is added once, outside the round trip, because adding it in both openings would
    // compare two different domains. Finding SIGMA in the file shows which type a new domain gets
    // when no type is clicked.
    domain(true, 0);
    EXPECT_NE(ReadFile("G.dat").find("SIGMA"), std::string::npos);
    RoundTrip([&] { domain(false, 0); }, {"GEOMETRY_DOMAIN", "GEOMETRY_ADVANCED"});
    WriteFile("G.dat",
              "<begindomain>\nID : 1\nTYPE : LAGRANGIAN\nLAYERS : 1\nLAYERTHICKNESS : 1\nDOMAINDEPTH : 10\n"
              "INITIALIZATION_METHOD : CARTESIAN\n<enddomain>\n"
              "<begindomain>\nID : 2\nTYPE : CARTESIAN\nLAYERS : 1\nLAYERTHICKNESS : 1\nDOMAINDEPTH : -99\n"
              "<enddomain>\n");
    // The list runs from the surface down while the file runs from the bottom up, so row 0 is the
    // Cartesian domain with ID 2 and row 1 the Lagrangian one with ID 1.
    for (int row : {0, 1}) {
        SCOPED_TRACE(row);
        RoundTrip([&] { domain(false, row); }, {"GEOMETRY_DOMAIN", "GEOMETRY_ADVANCED"});
    }
}

TEST_F(EditorRadioGroups, DischargesOptions) {
    using namespace DischargesEditor;
    const auto open = [&](bool add, bool property) {
        user.OnDialog("Discharge List", [&, add](HWND dialog) {
            if (add) {
                user.Click(dialog, IDC_ADD_DISCHARGE);
            } else {
                user.ClickListRow(GetDlgItem(dialog, IDC_DISCHARGE_LIST), 0);
                user.Click(dialog, IDC_MODIFY_DISCHARGE);
            }
            user.Click(dialog, IDOK);
        });
        user.OnDialog("Discharge Properties", [&, property](HWND tabs) {
            // The third entry records nothing but leaves the third tab selected. The steps below
            // rely on that, because Page(tabs) then returns the page with the property list.
            TakePages(tabs, IDC_DISCHARGE_TABS, {"#104", "#105", ""});
            if (property) {
                user.ClickListRow(GetDlgItem(Page(tabs), IDC_PROPERTY_LIST), 0);
                // The caption contains the property's name, so it has to agree with the NAME in
                // the file written further down.
                user.OnDialog("Properties of salinity", [&](HWND prop) {
                    Take("DISCHARGES_PROP_PROP", prop);
                    user.Click(prop, IDOK);
                });
                user.Click(Page(tabs), IDC_MODIFY_PROPERTY);
            } else {
                // A discharge without properties makes OK raise this box, so the answer is queued
                // before the click.
                user.AnswerMessageBox(IDOK, NoPropertiesText, NoPropertiesCaption);
            }
            user.Click(tabs, IDOK);
        });
        DischargesDialog(EditorResources(), nullptr, "D.dat", "Points.dat");
    };
    // Creates the one discharge that the round trip then modifies as row 0. It has no properties,
    // which is why the property dialog is covered only after a file that has one is written.
    open(true, false);
    RoundTrip([&] { open(false, false); }, {"#104", "#105"});
    WriteFile("D.dat", "<begindischarge>\nNAME : River\nI_CELL : 2\nJ_CELL : 3\nK_CELL : 1\nDEPTHBYGRID : 1\n"
                       "DATA_BASE_FILE : flow.dat\nFLOW_COLUMN : 2\n"
                       "<<beginproperty>>\nNAME : salinity\nUNITS : psu\nCONSTANT_CONC : 0\nTIME_SERIE_COLUMN : 3\n"
                       "<<endproperty>>\n<enddischarge>\n");
    RoundTrip([&] { open(false, true); }, {"#104", "#105", "DISCHARGES_PROP_PROP"});
}

TEST_F(EditorRadioGroups, ParticleOptions) {
    using namespace ParticleEditor;
    // Settings and every origin's pages; a new origin first.
    const auto open = [&](int origins) {
        user.OnDialog("Lagrangian Options", [&, origins](HWND dialog) {
            user.OnDialog("General Settings", [&](HWND settings) {
                Take("LAGRANGIAN_SETTINGS", settings);
                user.Click(settings, IDOK);
            });
            user.Click(dialog, IDC_SETTINGS);
            // The origins are opened one after another from the same list. A script is queued for
            // each just before its row is selected and Modify is clicked.
            for (int row = 0; row < origins; ++row) {
                user.OnDialog("Origin Properties", [&, row](HWND tabs) {
                    TakePages(tabs, IDC_ORIGIN_TABS, {"#157", "#155", "#156", "", ""});
                    user.Click(tabs, IDOK);
                });
                user.ClickListRow(GetDlgItem(dialog, IDC_ORIGIN_LIST), row);
                user.Click(dialog, IDC_MODIFY_ORIGIN);
            }
            user.Click(dialog, IDOK);
        });
        LagrangianDialog(EditorResources(), nullptr, "L.dat", "Points.dat");
    };
    // A new origin shows no emission type, and OK stores none: it is refused.
    user.OnDialog("Lagrangian Options", [&](HWND dialog) {
        user.OnDialog("Origin Properties", [&](HWND tabs) {
            // No tab has been selected yet, so this is the page the dialog opens with.
            Take("#157", Page(tabs));
            EXPECT_EQ(shot["#157/" + std::to_string(IDC_POINT)], 0);
            EXPECT_EQ(shot["#157/" + std::to_string(IDC_CONTINUOUS)], IDC_CONTINUOUS);
            // The refused OK leaves the dialog open, so the same script can go on to complete the
            // origin.
            user.AnswerMessageBox(IDOK, NoSpatialTypeText, "Error");
            user.Click(tabs, IDOK);
            // Point chosen: the other groups of the new origin go round.
            user.Click(Page(tabs), IDC_POINT);
            user.Type(Page(tabs), IDC_ORIGIN_NAME, "Outfall");  // an origin without a name is refused
            // Page(tabs) is asked again after the switch, because the coordinate fields are on the
            // second page and not on the one that holds the name.
            user.SelectTab(GetDlgItem(tabs, IDC_ORIGIN_TABS), 1);
            user.Type(Page(tabs), IDC_X, "1");
            user.Type(Page(tabs), IDC_Y, "2");
            user.Type(Page(tabs), IDC_Z, "3");
            user.Click(tabs, IDOK);
        });
        user.Click(dialog, IDC_ADD_ORIGIN);
        user.Click(dialog, IDOK);
    });
    // This run leaves one origin in L.dat, which gives open(1) its row 0.
    LagrangianDialog(EditorResources(), nullptr, "L.dat", "Points.dat");
    RoundTrip([&] { open(1); }, {"LAGRANGIAN_SETTINGS", "#157", "#155", "#156"});
    // The three origins use the spatial types Point, Accident and Box and both temporal types, so
    // the pages are opened on different stored choices.
    WriteFile("L.dat",
              "OUTPUT_CONC : 2\nPARTIC_BOX : boxes.dat\n"
              "<BeginOrigin>\nORIGIN_NAME : Outfall\nEMISSION_SPATIAL : Point\nEMISSION_TEMPORAL : Instantaneous\n"
              "POINT_VOLUME : 3\nFLOAT : 0\nMOVEMENT : SullivanAllen\nTURB_V : Profile\nTVOL200 : 2\n"
              "SPLIT_PART : 0\nVOLFAC : 2\nVOLUME_INCREASE : Velocity\nNBR_PARTIC : 2\nPOSITION_CELLS : 2.5 3.5\n"
              "DEPTH_CELLS : 1.5\n<EndOrigin>\n"
              "<BeginOrigin>\nORIGIN_NAME : Spill\nEMISSION_SPATIAL : Accident\nEMISSION_TEMPORAL : Instantaneous\n"
              "POINT_VOLUME : 5\nACCIDENT_METHOD : 1\nFLOAT : 1\nMOVEMENT : NotRandom\nNBR_PARTIC : 9\nPOSITION_METERS : 10 20\n"
              "<<BeginProperty>>\nNAME : oil\nUNITS : m3\nCONCENTRATION : 1\n<<EndProperty>>\n<EndOrigin>\n"
              "<BeginOrigin>\nORIGIN_NAME : Bay\nEMISSION_SPATIAL : Box\nEMISSION_TEMPORAL : Continuous\nFLOAT : 0\n"
              "MOVEMENT : NotRandom\nBOX_NUMBER : 2\nINCRP : 1\nBOXVOLINIC : 10\n<EndOrigin>\n");
    RoundTrip([&] { open(3); }, {"LAGRANGIAN_SETTINGS", "#157", "#155", "#156"});
}

// Groups that come alive with a button (random movement, variable volume, a
// vertical position once Float is off) show a choice from the start, and OK
// stores the choice they show.
TEST_F(EditorRadioGroups, ParticleGroupsEnabledLaterShowWhatOkStores) {
    using namespace ParticleEditor;
    // Starts with Float on and movement NotRandom, the state in which the depth and turbulence
    // buttons are disabled.
    WriteFile("L.dat", "<BeginOrigin>\nORIGIN_NAME : Spill\nEMISSION_SPATIAL : Accident\n"
                       "EMISSION_TEMPORAL : Instantaneous\nPOINT_VOLUME : 5\nACCIDENT_METHOD : 2\nFLOAT : 1\n"
                       "THICKNESS_METERS : 0.1\nMOVEMENT : NotRandom\nNBR_PARTIC : 9\nPOSITION_METERS : 10 20\n"
                       "<EndOrigin>\n");
    // Filled in by the script with the ids of the buttons seen checked, and compared with the
    // written file after the dialog has closed.
    int turb = 0, volume = 0, depth = 0;
    user.OnDialog("Lagrangian Options", [&](HWND dialog) {
        user.OnDialog("Origin Properties", [&](HWND tabs) {
            // Returns the checked button of a pair. The inequality fails both when neither button
            // is checked and when both are, so a returned id stands for a real choice only if it
            // holds.
            const auto one = [](HWND page, int a, int b) {
                const bool first = IsDlgButtonChecked(page, a) == BST_CHECKED;
                const bool second = IsDlgButtonChecked(page, b) == BST_CHECKED;
                EXPECT_NE(first, second) << a << " " << b;
                return first ? a : b;
            };
            user.SelectTab(GetDlgItem(tabs, IDC_ORIGIN_TABS), 1);
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(Page(tabs), IDC_DEPTH_METERS)));
            // The pair must show a choice even while it is disabled; the result is not kept, since
            // the depth is read again once Float is off.
            one(Page(tabs), IDC_DEPTH_METERS, IDC_DEPTH_CELLS);
            user.Click(Page(tabs), IDC_FLOAT);
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(Page(tabs), IDC_DEPTH_METERS)));
            depth = one(Page(tabs), IDC_DEPTH_METERS, IDC_DEPTH_CELLS);
            // With Float off the origin takes a vertical position, so one is typed before OK.
            user.Type(Page(tabs), IDC_Z, "2");
            user.SelectTab(GetDlgItem(tabs, IDC_ORIGIN_TABS), 2);
            HWND page = Page(tabs);
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, IDC_TURB_CONSTANT)));
            user.Click(page, IDC_SULLIVAN_ALLEN);
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, IDC_TURB_CONSTANT)));
            turb = one(page, IDC_TURB_CONSTANT, IDC_TURB_PROFILE);
            user.Click(page, IDC_VARIABLE_VOLUME);
            volume = one(page, IDC_VOLUME_VELOCITY, IDC_VOLUME_DOUBLE);
            user.Click(tabs, IDOK);
        });
        user.ClickListRow(GetDlgItem(dialog, IDC_ORIGIN_LIST), 0);
        user.Click(dialog, IDC_MODIFY_ORIGIN);
        user.Click(dialog, IDOK);
    });
    LagrangianDialog(EditorResources(), nullptr, "L.dat", "Points.dat");
    EXPECT_TRUE(user.Pending().empty());
    const std::string written = ReadFile("L.dat");
    // The expected word follows from the button seen, not from a fixed default, so a changed
    // default still passes as long as the screen and the file agree.
    EXPECT_NE(written.find(turb == IDC_TURB_CONSTANT ? "Constant" : "Profile"), std::string::npos) << written;
    EXPECT_NE(written.find(volume == IDC_VOLUME_VELOCITY ? "Velocity" : "Double"), std::string::npos) << written;
    EXPECT_NE(written.find(depth == IDC_DEPTH_METERS ? "DEPTH_METERS" : "DEPTH_CELLS"), std::string::npos) << written;
}

}  // namespace
