// The particle options editor under the scripted user: the origin list, the
// general settings, the tabbed dialog of an origin, the property dialog, the
// keyword-line pages and the file the editor writes.
#include "editors/ParticleEditor.h"

#include "editors/ModuleDialogTools.h"
#include "editors/PropertyPicker.h"
#include "foundation/EnterDataInstance.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "particles/ParticleOrigins.h"
#include "platform/Controls.h"
#include "platform/Services.h"
#include "platform/ScriptedUser.h"
#include "DialogReading.h"
#include "EditorResources.h"
#include "grid/GridFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace platform;
using namespace ParticleEditor;
using namespace tidra::test;
namespace fs = std::filesystem;

// Runs the particle options editor from start to finish: a test writes L.dat into its temporary
// directory, queues what the user does in each dialog, calls LagrangianDialog, and then compares
// the file or reads it back with the particle module's own reader. Dialogs are modal and nested,
// from the origin list to the tabbed origin dialog to the property dialog, so a handler or
// message-box answer has to be queued before the click that opens its window. The fixture's
// scripted user holds that queue, and CurrentLagrangianState gives access to the live editor state
// while the list is open.
inline namespace TIDRA_FILE_ID {

// A Point, an Accident and a Box origin in the writer's own layout. The Point
// carries fecal coliforms and oxygen with water-quality lines, the Accident
// oil with oil lines. Keywords without a page: the monitoring and beaching
// boxes, the overlay, the sedimentation, the theoric area, the statistics.
const std::string Three =
    "DT_PARTIC               : 60.00\n"
    "PARTIC_BOX              : boxes.dat\n"
    "OUTPUT_TIME             :  0.000 3600.0\n"
    "OUTPUT_CONC             : 2\n"
    "MONITOR_BOX             : monitor.dat\n"
    "ASSOCIATE_BEACH_PROB    : 1\n"
    "BEACHING_LIMIT          : 4.00\n"
    "DEFAULT_BEACHING_PROB   : 0.250\n"
    "BEACHING_BOX_FILENAME   : beach.dat\n"
    "BOXES_BEACHING_PROB : 0.1 0.2 0.3\n"
    "OVERLAY_VELOCITY        : 1\n"
    "\n"
    "<BeginOrigin>\n"
    "ORIGIN_NAME             : Outfall\n"
    "OLD                     : 0\n"
    "GROUP_ID                : 2\n"
    "EMISSION_SPATIAL        : Point\n"
    "EMISSION_TEMPORAL       : Continuous\n"
    "DT_EMIT                 : 600.00\n"
    "START_PARTIC_EMIT       : 2002.  1.  1.  0.  0.  0.\n"
    "STOP_PARTIC_EMIT        : 2002.  1.  2. 12. 30.  0.\n"
    "FLOW                    : 0.500\n"
    "FLOAT                   : 0\n"
    "MOVEMENT                : SullivanAllen\n"
    "VARVELHX                : 0.200\n"
    "VARVELH                 : 0.010\n"
    "TURB_V                  : Constant\n"
    "VARVELVX                : 0.000\n"
    "VARVELV                 : 0.001\n"
    "ADVECTION               : 1\n"
    "TRAJECTORY_STEPS        : 3\n"
    "SEDIMENTATION           : Stokes\n"
    "D50                     : 0.003\n"
    "MIN_SED_VELOCITY        : 0.000\n"
    "NBR_PARTIC              : 10\n"
    "POSITION_CELLS          :  12.50 7.50\n"
    "DEPTH_METERS            : 2.00\n"
    "<<BeginProperty>>\n"
    "NAME                    : fecal coliforms\n"
    "UNITS                   : MPN/100ml\n"
    "CONCENTRATION           : 1.0000000E+07\n"
    "MIN_CONCENTRATION       : 0.000\n"
    "T90                     : 10800.0\n"
    "STATISTICS              : 1\n"
    "STATISTICS_FILE         : stats.dat\n"
    "<<EndProperty>>\n"
    "<<BeginProperty>>\n"
    "NAME                    : oxygen\n"
    "UNITS                   : mg/l\n"
    "CONCENTRATION           : 8.00\n"
    "MIN_CONCENTRATION       : 0.000\n"
    "AMBIENT_CONC            : 7.00\n"
    "<<EndProperty>>\n"
    "SW_EXTINCTION_COEF      : 0.100\n"  // an origin line, kept there
    "<<BeginWaterQuality>>\n"
    "AGE : 1\n"
    "DTSECONDS : 60\n"
    "<<EndWaterQuality>>\n"
    "<EndOrigin>\n"
    "\n"
    "<BeginOrigin>\n"
    "ORIGIN_NAME             : Spill\n"
    "OLD                     : 0\n"
    "GROUP_ID                : 1\n"
    "EMISSION_SPATIAL        : Accident\n"
    "EMISSION_TEMPORAL       : Instantaneous\n"
    "POINT_VOLUME            : 12345.7\n"
    "ACCIDENT_METHOD         : 2\n"
    "FLOAT                   : 1\n"
    "THICKNESS_METERS        : 0.010\n"
    "MOVEMENT                : NotRandom\n"
    "ADVECTION               : 1\n"
    "TRAJECTORY_STEPS        : 1\n"
    "WINDCOEF                : 0.035\n"
    "NBR_PARTIC              : 1000\n"
    "POSITION_METERS         :  1500.0 2500.0\n"
    "<<BeginProperty>>\n"
    "NAME                    : oil\n"
    "UNITS                   : m3\n"
    "CONCENTRATION           : 1.000\n"
    "MIN_CONCENTRATION       : 0.000\n"
    "<<EndProperty>>\n"
    "THEORIC_AREA            : 1\n"
    "<<BeginOil>>\n"
    "API : 30\n"
    "POURPOINT : -10\n"
    "<<EndOil>>\n"
    "<EndOrigin>\n"
    "\n"
    "<BeginOrigin>\n"
    "ORIGIN_NAME             : Box\n"
    "OLD                     : 0\n"
    "GROUP_ID                : 3\n"
    "EMISSION_SPATIAL        : Box\n"
    "EMISSION_TEMPORAL       : Instantaneous\n"
    "TVOL200                 : 3600.0\n"
    "SPLIT_PART              : 1\n"
    "VOLFAC                  : 5.00\n"
    "VOLUME_INCREASE         : Velocity\n"
    "FLOAT                   : 1\n"
    "THICKNESS_METERS        : 0.500\n"
    "MOVEMENT                : NotRandom\n"
    "ADVECTION               : 0\n"
    "TRAJECTORY_STEPS        : 1\n"
    "WINDCOEF                : 0.030\n"
    "INCRP                   : 2\n"
    "BOXVOLINIC              : 100.00\n"
    "BOX_NUMBER              : 4\n"
    "<EndOrigin>\n";

// Builds a line in the writer's layout: the keyword padded to 24 columns, then a colon, a blank
// and the value. Key("OLD", "0") is OLD, 21 blanks and ": 0". Expected values have to carry the
// writer's number format as well, such as 60.00 rather than 60.
std::string Key(const std::string& key, const std::string& value) { return tidra::CutPad(key, 24) + ": " + value; }

// Fixture for one editor session per Edit call. The helpers queue the handler and make the click
// that needs it in one step, which keeps the order right in nested dialogs.
class ParticleEditorTest : public TempDirTest {
public:
    // Runs the editor until its list dialog closes. The two checks after the call apply to all
    // tests that come through here: the editor state is gone, and no scripted handler or answer is
    // left over, which would mean that an expected dialog or message never appeared.
    void Edit(const std::string& file = "L.dat") {
        LagrangianDialog(EditorResources(), nullptr, file, "Points.dat");
        EXPECT_EQ(CurrentLagrangianState(), nullptr);
        EXPECT_TRUE(user.Pending().empty());
    }
    // Runs the list dialog with action, then OK.
    void EditAndOk(std::function<void(HWND)> action, const std::string& file = "L.dat") {
        // The handler owns the action, which has been moved into it, and runs later, inside the
        // Edit call below. OK is clicked after the action has returned, so an action must not
        // close the list itself.
        user.OnDialog("Lagrangian Options", [this, action = std::move(action)](HWND dialog) {
            action(dialog);
            user.Click(dialog, IDOK);
        });
        Edit(file);
    }
    // A load and a save with no edit in between, for checking what the round trip alone does to a
    // file.
    void LoadAndOk(const std::string& file = "L.dat") {
        EditAndOk([](HWND) {}, file);
    }
    static HWND List(HWND dialog) { return GetDlgItem(dialog, IDC_ORIGIN_LIST); }
    // The page currently on view. Changing the tab replaces the page window, so a handle taken
    // before a Tab call must be fetched again after it.
    static HWND Page(HWND tabs) { return ModuleDialogTools::TabHeaderOf(tabs)->CurrentPage; }
    // Changing the tab also stores the page being left in the origin that is edited, so several
    // tests switch away and back purely to have a value saved.
    void Tab(HWND tabs, int index) { user.SelectTab(GetDlgItem(tabs, IDC_ORIGIN_TABS), index); }
    static bool IsChecked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
    // ORIGIN_PROP over the row (Modify) or over a new origin (Add).
    void Modify(HWND dialog, int row, std::function<void(HWND)> action) {
        // Queued first, because the click on Modify does not return until the origin dialog has
        // been closed by the action.
        user.OnDialog("Origin Properties", std::move(action));
        user.ClickListRow(List(dialog), row);
        user.Click(dialog, IDC_MODIFY_ORIGIN);
    }
    void Add(HWND dialog, std::function<void(HWND)> action) {
        user.OnDialog("Origin Properties", std::move(action));
        user.Click(dialog, IDC_ADD_ORIGIN);
    }
    void Settings(HWND dialog, std::function<void(HWND)> action) {
        user.OnDialog("General Settings", std::move(action));
        user.Click(dialog, IDC_SETTINGS);
    }
    // The Identification page's Add: picks the picker's row, then runs action
    // in the property dialog.
    void AddProperty(HWND page, int pickerRow, const std::string& caption, std::function<void(HWND)> action) {
        // Two dialogs follow one click: the picker, then the property dialog of the picked name.
        // Both handlers are queued up front, since the second dialog opens before the click has
        // returned.
        user.OnDialog("Available Properties", [this, pickerRow](HWND picker) {
            user.ClickListRow(GetDlgItem(picker, ModuleDialogTools::IDC_EULERIAN_LIST), pickerRow);
            user.Click(picker, ModuleDialogTools::IDC_EULERIAN_SELECT);
        });
        user.OnDialog(caption, std::move(action));
        user.Click(page, IDC_ADD_ORIGIN_PROPERTY);
    }
    // A picked Point origin at (x, y) metres, depth z, Instantaneous, accepted.
    void AddPoint(HWND dialog, const std::string& name, const std::string& x = "10", const std::string& y = "20",
                  const std::string& z = "1") {
        // Capturing the arguments by reference is sound here because Add runs the handler before
        // it returns. The type is chosen on the first page, before the tab change that brings up
        // the coordinate fields.
        Add(dialog, [&](HWND tabs) {
            user.Type(Page(tabs), IDC_ORIGIN_NAME, name);
            user.Click(Page(tabs), IDC_POINT);
            user.Click(Page(tabs), IDC_INSTANTANEOUS);
            Tab(tabs, 1);
            user.Type(Page(tabs), IDC_X, x);
            user.Type(Page(tabs), IDC_Y, y);
            user.Type(Page(tabs), IDC_Z, z);
            user.Click(tabs, IDOK);
        });
    }
    // Finds the picker row by name, so the tests do not depend on where a property stands in the
    // list. A name that is not found gives the size of the list, one past the last row.
    static int PickerRow(const std::string& name) {
        const auto& names = ModuleDialogTools::EulerianPropertyNames();
        return static_cast<int>(std::find(names.begin(), names.end(), name) - names.begin());
    }
    // Reads the file with the particle module's reader, as the editor does.
    struct ReadBack {
        ModuleLagrangian::LagrangianObject Me;
        // Loads the file in the reader's order: open the keyword data, build the origin list from
        // it, then release the keyword data. The origins stay valid after that release and belong
        // to this object.
        explicit ReadBack(const std::string& file) {
            int stat = 0;
            ModuleEnterData::ConstructEnterData(file, Me.ObjEnterData, nullptr, 1, &stat);
            ModuleLagrangian::ConstructOrigins(Me, true);
            ModuleEnterData::KillEnterData(Me.ObjEnterData, &stat);
        }
        // Releases the origins one at a time from the head. The loop ends because DeleteOrigin
        // moves FirstOrigin on to the next one.
        ~ReadBack() {
            while (Me.FirstOrigin) {
                // A separate pointer to the head, since FirstOrigin itself changes during the
                // call.
                ModuleLagrangian::Origin* o = Me.FirstOrigin;
                ModuleLagrangian::DeleteOrigin(Me.FirstOrigin, o, Me.nOrigins);
            }
        }
    };
    std::vector<std::string> Lines(const std::string& file = "L.dat") { return ReadLines(file); }
    // Compares whole lines, so a value in another number format counts as absent.
    static bool Has(const std::vector<std::string>& lines, const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // The padding and colon are part of the prefix, so a keyword does not match a longer one that
    // starts the same way: VARVELH does not find a VARVELHX line.
    static bool HasKey(const std::vector<std::string>& lines, const std::string& key) {
        const std::string start = tidra::CutPad(key, 24) + ":";
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
    }
    ScriptedUser user;
};

TEST_F(ParticleEditorTest, LoadedFileIsShownAsTheReaderRecordsIt) {
    WriteFile("L.dat", Three);
    user.OnDialog("Lagrangian Options", [&](HWND dialog) {
        // The columns are name, identifier and group. The identifier follows the order in the file
        // while the group comes from GROUP_ID, so Spill is identifier 2 in group 1.
        EXPECT_EQ(Rows(List(dialog), 3), (std::vector<std::string>{"Outfall|  1|  2", "Spill|  2|  1", "Box|  3|  3"}));
        Settings(dialog, [&](HWND settings) {
            EXPECT_TRUE(IsChecked(settings, IDC_DT_PARTIC_ON));
            // The edits show the digits the value needs, not the file's layout: 60.00 appears as
            // 60 and 0.000 as 0.
            EXPECT_EQ(Text(settings, IDC_DT_PARTIC), "60");
            EXPECT_EQ(Text(settings, IDC_PARTIC_BOX), "boxes.dat");
            EXPECT_EQ(Text(settings, IDC_OUTPUT_TIME_START), "0");
            EXPECT_EQ(Text(settings, IDC_OUTPUT_TIME_STEP), "3600");
            // OUTPUT_CONC 2 selects the mean; the maximum is written as 1, as the settings test
            // shows.
            EXPECT_TRUE(IsChecked(settings, IDC_OUTPUT_MEAN));
            user.Click(settings, IDOK);
        });
        Modify(dialog, 0, [&](HWND tabs) {
            HWND page = Page(tabs);
            EXPECT_EQ(Text(page, IDC_ORIGIN_NAME), "Outfall");
            EXPECT_EQ(Text(page, IDC_GROUP_ID), "2");
            EXPECT_TRUE(IsChecked(page, IDC_POINT));
            EXPECT_TRUE(IsChecked(page, IDC_CONTINUOUS));
            HWND properties = GetDlgItem(page, IDC_ORIGIN_PROPERTY_LIST);
            EXPECT_EQ(Rows(properties, 2), (std::vector<std::string>{"fecal coliforms| 25", "oxygen| 16"}));
            user.OnDialog("Properties of fecal coliforms", [&](HWND prop) {
                EXPECT_FALSE(Enabled(prop, IDC_PROPERTY_NAME));
                EXPECT_EQ(Text(prop, IDC_PROPERTY_UNITS), "MPN/100ml");
                // The decay time applies to fecal coliforms and is disabled for oxygen below. The
                // ambient value is disabled here because this block has no AMBIENT_CONC line; the
                // one for oxygen has 7.00.
                EXPECT_TRUE(Enabled(prop, IDC_T90));
                EXPECT_FALSE(Enabled(prop, IDC_AMBIENT_CONCENTRATION));
                user.Click(prop, IDCANCEL);
            });
            // The handler is already queued at this point; the row is selected and Modify then
            // opens the dialog for that selection.
            user.ClickListRow(properties, 0);
            user.Click(page, IDC_MODIFY_ORIGIN_PROPERTY);
            user.OnDialog("Properties of oxygen", [&](HWND prop) {
                EXPECT_FALSE(Enabled(prop, IDC_T90));
                EXPECT_TRUE(IsChecked(prop, IDC_AMBIENT_ON));
                EXPECT_EQ(Text(prop, IDC_AMBIENT_CONCENTRATION), "7");
                user.Click(prop, IDCANCEL);
            });
            user.ClickListRow(properties, 1);
            user.Click(page, IDC_MODIFY_ORIGIN_PROPERTY);
            Tab(tabs, 1);
            page = Page(tabs);
            EXPECT_TRUE(IsChecked(page, IDC_POSITION_CELLS));
            EXPECT_EQ(Text(page, IDC_X), "12.5");  // the pair in one format
            EXPECT_EQ(Text(page, IDC_Y), "7.5");
            EXPECT_TRUE(IsChecked(page, IDC_DEPTH_METERS));
            EXPECT_EQ(Text(page, IDC_Z), "2");
            // Outfall is a continuous Point, so it takes a flow. The volume belongs to an
            // instantaneous emission and is disabled.
            EXPECT_TRUE(Enabled(page, IDC_FLOW));
            EXPECT_FALSE(Enabled(page, IDC_POINT_VOLUME));
            EXPECT_EQ(Text(page, IDC_POINT_NBR), "10");
            EXPECT_EQ(Text(page, IDC_START_YEAR), "2002");
            // The date controls are numbered consecutively from the year, so + 3 is the hour: the
            // fourth number in 2002. 1. 2. 12. 30. 0. is 12.
            EXPECT_EQ(Text(page, IDC_STOP_YEAR + 3), "12");
            EXPECT_FALSE(Enabled(page, IDC_BOX_NUMBER));
            Tab(tabs, 2);
            page = Page(tabs);
            EXPECT_TRUE(IsChecked(page, IDC_SULLIVAN_ALLEN));
            EXPECT_TRUE(IsChecked(page, IDC_TURB_CONSTANT));
            EXPECT_EQ(Text(page, IDC_TRAJECTORY_STEPS), "3");
            // Outfall does not float, so it takes no wind coefficient. It has no TVOL200 line
            // either, so the volume-growth fields stay disabled.
            EXPECT_FALSE(Enabled(page, IDC_WINDCOEF));
            EXPECT_FALSE(Enabled(page, IDC_TVOL200));
            Tab(tabs, 3);
            EXPECT_EQ(Rows(GetDlgItem(Page(tabs), IDC_KEYWORD_LIST), 1),
                      (std::vector<std::string>{"AGE : 1", "DTSECONDS : 60"}));
            Tab(tabs, 4);
            EXPECT_FALSE(Enabled(Page(tabs), IDC_KEYWORD_LIST));  // no oil property
            EXPECT_FALSE(Enabled(Page(tabs), IDC_ADD_KEYWORD));
            user.Click(tabs, IDCANCEL);
        });
        Modify(dialog, 1, [&](HWND tabs) {
            Tab(tabs, 1);
            HWND page = Page(tabs);
            // The file stores an accident's volume under POINT_VOLUME, the same keyword as a
            // Point's, but it is shown in the accident's own field.
            EXPECT_EQ(Text(page, IDC_ACCIDENT_VOLUME), "12345.7");
            // ACCIDENT_METHOD 2 is the Thickness method.
            EXPECT_TRUE(IsChecked(page, IDC_THICKNESS_METHOD));
            EXPECT_EQ(Text(page, IDC_ACCIDENT_THICKNESS), "0.01");
            EXPECT_TRUE(IsChecked(page, IDC_FLOAT));
            // Spill floats, so it has no depth to edit.
            EXPECT_FALSE(Enabled(page, IDC_Z));
            EXPECT_FALSE(Enabled(page, IDC_SET_DT));  // Instantaneous
            Tab(tabs, 4);
            EXPECT_EQ(Rows(GetDlgItem(Page(tabs), IDC_KEYWORD_LIST), 1),
                      (std::vector<std::string>{"API : 30", "POURPOINT : -10"}));
            user.Click(tabs, IDCANCEL);
        });
        Modify(dialog, 2, [&](HWND tabs) {
            Tab(tabs, 1);
            HWND page = Page(tabs);
            // A Box origin takes its place from the box number, so the coordinates and their unit
            // buttons are disabled.
            EXPECT_FALSE(Enabled(page, IDC_X));
            EXPECT_FALSE(Enabled(page, IDC_POSITION_METERS));
            EXPECT_EQ(Text(page, IDC_BOX_NUMBER), "4");
            EXPECT_EQ(Text(page, IDC_INCRP), "2");
            EXPECT_TRUE(Enabled(page, IDC_BOX_THICKNESS));
            user.Click(page, IDC_FLOAT);  // the box thickness follows Float at once
            EXPECT_FALSE(Enabled(page, IDC_BOX_THICKNESS));
            // Leaving the Emission page stores Float as off. The Movement page is then built from
            // that stored value, which is why the wind coefficient is disabled there although the
            // file says FLOAT 1.
            Tab(tabs, 2);
            page = Page(tabs);
            EXPECT_TRUE(IsChecked(page, IDC_NOT_RANDOM));
            EXPECT_FALSE(Enabled(page, IDC_VARVELHX));
            EXPECT_FALSE(Enabled(page, IDC_TURB_CONSTANT));
            EXPECT_FALSE(Enabled(page, IDC_WINDCOEF));  // Float was saved off
            // No separate switch is written to the file: the presence of TVOL200 is what turns the
            // variable volume on.
            EXPECT_TRUE(IsChecked(page, IDC_VARIABLE_VOLUME));
            EXPECT_EQ(Text(page, IDC_TVOL200), "3600");
            EXPECT_TRUE(IsChecked(page, IDC_VOLUME_VELOCITY));
            user.Click(tabs, IDCANCEL);
        });
        user.Click(dialog, IDCANCEL);
    });
    Edit();
    // The whole text is compared, so a rewrite that changed nothing but the layout would be
    // noticed too.
    EXPECT_EQ(ReadFile("L.dat"), Three);  // Cancel writes nothing
}

TEST_F(ParticleEditorTest, LoadThenOkReproducesTheFileAlsoThroughEveryPage) {
    WriteFile("L.dat", Three);
    LoadAndOk();
    // The writer must reproduce keywords that have no page, such as OVERLAY_VELOCITY or
    // SW_EXTINCTION_COEF, in their places, as well as those the dialogs edit.
    EXPECT_EQ(ReadFile("L.dat"), Three);
    // Every dialog accepted without a change: reals shown rounded stay as read.
    EditAndOk([&](HWND dialog) {
        Settings(dialog, [&](HWND settings) { user.Click(settings, IDOK); });
        for (int row = 0; row < 3; ++row) {
            Modify(dialog, row, [&](HWND tabs) {
                HWND properties = GetDlgItem(Page(tabs), IDC_ORIGIN_PROPERTY_LIST);
                // Asks the list itself for its number of rows, which is zero for the Box origin,
                // so that origin opens no property dialogs.
                const auto count = static_cast<int>(SendMessage(properties, LVM_GETITEMCOUNT, 0, 0));
                for (int p = 0; p < count; ++p) {
                    // The caption is built from the name in the list, so a row that opened the
                    // wrong property would leave this handler waiting.
                    user.OnDialog("Properties of " + Cell(properties, p, 0),
                                  [&](HWND prop) { user.Click(prop, IDOK); });
                    user.ClickListRow(properties, p);
                    user.Click(Page(tabs), IDC_MODIFY_ORIGIN_PROPERTY);
                }
                // Each step stores the page being left and builds the next one from the origin.
                // With the OK that follows, all five pages have been shown and saved without a
                // change.
                for (int tab = 1; tab < 5; ++tab) Tab(tabs, tab);
                user.Click(tabs, IDOK);
            });
        }
    });
    EXPECT_EQ(ReadFile("L.dat"), Three);
}

// A property block among the water-quality or oil lines stays one of those
// lines: loading and accepting the file twice adds no property to the origin.
TEST_F(ParticleEditorTest, PropertyBlocksAmongKeywordLinesAreNotAddedToTheOrigin) {
    const std::string nested = "<<BeginProperty>>\nNAME : phytoplankton\nUNITS : mg/l\n<<EndProperty>>\n";
    std::string file = Three;
    // The insertion point lies between AGE and DTSECONDS, so the block is surrounded by
    // water-quality lines and must keep its place among them.
    file.insert(file.find("DTSECONDS : 60\n"), nested);
    file.insert(file.find("<<EndOil>>\n"), nested);
    WriteFile("L.dat", file);
    LoadAndOk();
    // The second pass reads what the first one wrote. A block that had been taken as a property
    // would by then appear as an additional one on the origin.
    LoadAndOk();
    EXPECT_EQ(ReadFile("L.dat"), file);
    const ReadBack back("L.dat");
    // Outfall keeps its two properties and Spill its one; the nested phytoplankton blocks are not
    // counted.
    EXPECT_EQ(back.Me.FirstOrigin->nProperties, 2);
    EXPECT_EQ(back.Me.FirstOrigin->Next->nProperties, 1);
}

TEST_F(ParticleEditorTest, MissingFileOpensEmptyAndOkWritesOnlyTheOutputConcentration) {
    user.OnDialog("Lagrangian Options", [&](HWND dialog) {
        EXPECT_TRUE(Rows(List(dialog), 1).empty());
        user.Click(dialog, IDOK);
    });
    Edit();
    // The output concentration has a default of 1 and is written even when no file existed. The
    // other settings are written when they are given.
    EXPECT_EQ(Lines(), std::vector<std::string>{Key("OUTPUT_CONC", "1")});
}

TEST_F(ParticleEditorTest, NewPointOriginIsWrittenAndReadsBackAsWritten) {
    EditAndOk([&](HWND dialog) {
        Add(dialog, [&](HWND tabs) {
            // The leading blanks are dropped: the list, the refusal message and the file all show
            // Jetty.
            user.Type(Page(tabs), IDC_ORIGIN_NAME, "  Jetty");
            user.Click(Page(tabs), IDC_POINT);
            user.Click(Page(tabs), IDC_INSTANTANEOUS);
            Tab(tabs, 1);
            HWND page = Page(tabs);
            EXPECT_EQ(Text(page, IDC_X), "");  // unset reals show empty
            EXPECT_EQ(Text(page, IDC_Z), "0");  // a new origin starts at the surface
            // An instantaneous emission releases a volume at once, so the flow and the emission
            // interval are disabled.
            EXPECT_TRUE(Enabled(page, IDC_POINT_VOLUME));
            EXPECT_FALSE(Enabled(page, IDC_FLOW));
            EXPECT_FALSE(Enabled(page, IDC_SET_DT));
            user.Click(page, IDC_POSITION_CELLS);
            user.Type(page, IDC_X, "4.5");
            user.Type(page, IDC_Y, "9.5");
            user.Click(page, IDC_DEPTH_CELLS);
            user.Type(page, IDC_Z, "2.5");
            // Written with all its digits, not in the short dialog form, in which a value of this
            // size would lose everything after its second digit.
            user.Type(page, IDC_POINT_VOLUME, "12345.678");
            user.Type(page, IDC_POINT_NBR, "50");
            Tab(tabs, 2);
            page = Page(tabs);
            // A digits-only field takes no letters: left empty, it is named and the page stays.
            user.Type(page, IDC_TRAJECTORY_STEPS, "abc");
            user.AnswerMessageBox(IDOK, "Trajectory Steps: nothing is entered. It takes a whole number from 0 to "
                                        "2147483647.");
            user.Click(tabs, IDOK);
            // The same window handle shows that the refused OK left the page standing, with what
            // was typed in it, rather than building it again.
            EXPECT_EQ(Page(tabs), page);
            // The model refuses no sub-step, and so does OK, in its words.
            user.Type(page, IDC_TRAJECTORY_STEPS, "0");
            user.AnswerMessageBox(IDOK, "Value of TRAJECTORY_STEPS of origin Jetty refused: 0 (the sub-steps of a "
                                        "particle step: at least 1 is needed).", "Error");
            user.Click(tabs, IDOK);
            EXPECT_EQ(Page(tabs), page);
            user.Type(page, IDC_TRAJECTORY_STEPS, "2");
            user.Click(tabs, IDOK);
        });
        // The first origin of an empty list gets identifier 1, and group 1 by default.
        EXPECT_EQ(Rows(List(dialog), 3), std::vector<std::string>{"Jetty|  1|  1"});
    });
    // The lines in the order the writer puts them. A keyword that does not apply is left out:
    // there is no flow because the emission is instantaneous, and there are no velocities because
    // the movement is NotRandom.
    const std::vector<std::string> expected = {
        Key("OUTPUT_CONC", "1"), "", "<BeginOrigin>", Key("ORIGIN_NAME", "Jetty"), Key("OLD", "0"),
        Key("GROUP_ID", "1"), Key("EMISSION_SPATIAL", "Point"), Key("EMISSION_TEMPORAL", "Instantaneous"),
        Key("POINT_VOLUME", "12345.678"), Key("FLOAT", "0"), Key("MOVEMENT", "NotRandom"), Key("ADVECTION", "1"),
        Key("TRAJECTORY_STEPS", "2"), Key("NBR_PARTIC", "50"), Key("POSITION_CELLS", " 4.50 9.50"),
        Key("DEPTH_CELLS", "2.50"), "<EndOrigin>"};
    EXPECT_EQ(Lines(), expected);
    ReadBack back("L.dat");
    ASSERT_NE(back.Me.FirstOrigin, nullptr);
    const ModuleLagrangian::Origin& o = *back.Me.FirstOrigin;
    EXPECT_EQ(tidra::TrimRight(o.Name), "Jetty");
    // The reader's codes: 1 is Point for the spatial type, and 2 is Instantaneous for the temporal
    // one.
    EXPECT_EQ(o.EmissionSpatial, 1);
    EXPECT_EQ(o.EmissionTemporal, 2);
    // Exact equality is intended here: the text in the file has to read back as the very float
    // that was typed.
    EXPECT_EQ(o.PointVolume, 12345.678f);  // as typed
    EXPECT_TRUE(o.Position.CellsGiven);
    // The X field holds the column J and the Y field the row I, so 4.5 comes back as CellJ and 9.5
    // as CellI.
    EXPECT_FLOAT_EQ(o.Position.CellJ, 4.5f);
    EXPECT_FLOAT_EQ(o.Position.CellI, 9.5f);
    EXPECT_TRUE(o.Position.DepthCellsGiven);
    EXPECT_FLOAT_EQ(o.Position.CellK, 2.5f);
    EXPECT_EQ(o.NbrPartic, 50);
    EXPECT_EQ(o.Movement.TrajectorySteps, 2);
    EXPECT_EQ(o.Next, nullptr);
}

// Without an emission type the type's fields take nothing; choosing the type
// chosen changes nothing, and another keeps what the user typed where the
// field stays; the coordinate pair shows in one format.
TEST_F(ParticleEditorTest, TheEmissionTypeKeepsWhatTheUserTyped) {
    user.OnDialog("Lagrangian Options", [&](HWND dialog) {
        Add(dialog, [&](HWND tabs) {
            Tab(tabs, 1);
            HWND page = Page(tabs);
            // These fields belong to the emission types, and a new origin has none yet, so there
            // is nothing they could be stored for.
            for (int id : {IDC_FLOW, IDC_POINT_VOLUME, IDC_POINT_NBR, IDC_ACCIDENT_VOLUME, IDC_BOX_NUMBER})
                EXPECT_FALSE(Enabled(page, id)) << id;
            EXPECT_TRUE(Enabled(page, IDC_Z));  // Float is off
            EXPECT_TRUE(IsChecked(page, IDC_DEPTH_METERS));
            EXPECT_TRUE(IsChecked(page, IDC_POSITION_METERS));
            Tab(tabs, 0);
            user.Click(Page(tabs), IDC_POINT);
            user.Click(Page(tabs), IDC_INSTANTANEOUS);
            Tab(tabs, 1);
            user.Type(Page(tabs), IDC_POINT_VOLUME, "30");
            user.Type(Page(tabs), IDC_POINT_NBR, "50");
            user.Type(Page(tabs), IDC_X, "8500");
            user.Type(Page(tabs), IDC_Y, "45000");
            Tab(tabs, 0);
            // Clicking the type that is already chosen must not reset the origin to the defaults
            // of that type.
            user.Click(Page(tabs), IDC_POINT);
            Tab(tabs, 1);
            EXPECT_EQ(Text(Page(tabs), IDC_POINT_VOLUME), "30");
            EXPECT_EQ(Text(Page(tabs), IDC_POINT_NBR), "50");
            EXPECT_EQ(Text(Page(tabs), IDC_X), "8500");
            EXPECT_EQ(Text(Page(tabs), IDC_Y), "45000");
            // Gives X two decimals, which shows up below in how the stored pair is displayed.
            user.Type(Page(tabs), IDC_X, "8500.25");
            Tab(tabs, 0);
            user.Click(Page(tabs), IDC_ACCIDENT);
            Tab(tabs, 1);
            // Point and Accident have separate edits for volume and number of particles, but both
            // show the same values of the origin, so 30 and 50 carry over to the other type.
            EXPECT_EQ(Text(Page(tabs), IDC_ACCIDENT_VOLUME), "30");
            EXPECT_EQ(Text(Page(tabs), IDC_ACCIDENT_NBR), "50");
            EXPECT_EQ(Text(Page(tabs), IDC_X), "8500.25");
            // The pair takes the format of the coordinate that needs more decimals: 8500.25 needs
            // two, so 45000 is shown as 45000.00.
            EXPECT_EQ(Text(Page(tabs), IDC_Y), "45000.00");
            user.Click(tabs, IDCANCEL);
        });
        user.Click(dialog, IDCANCEL);
    });
    Edit();
}

TEST_F(ParticleEditorTest, OriginsTheReaderOrTheModelWouldRefuseAreNotAccepted) {
    // Fill brings the open origin dialog into a state that must not be accepted; Refusal is the
    // exact text of the message that OK then gives.
    struct Case {
        std::function<void(ParticleEditorTest&, HWND tabs)> Fill;
        std::string Refusal;
    };
    // Chooses the given spatial type with an instantaneous emission and goes to the Emission page.
    // It types no name and no position, so a case can leave out exactly what it is about.
    const auto point = [](ParticleEditorTest& t, HWND tabs, int type) {
        t.user.Click(Page(tabs), type);
        t.user.Click(Page(tabs), IDC_INSTANTANEOUS);
        t.Tab(tabs, 1);
    };
    // A named origin of the type, placed at (1, 1), its Emission page on view.
    const auto placed = [](ParticleEditorTest& t, HWND tabs, int type, int temporal) {
        t.user.Type(Page(tabs), IDC_ORIGIN_NAME, "Outfall");
        t.user.Click(Page(tabs), type);
        t.user.Click(Page(tabs), temporal);
        t.Tab(tabs, 1);
        // A Box origin has its coordinate edits disabled, so there is nothing to type for it.
        if (type != IDC_BOX) {
            t.user.Type(Page(tabs), IDC_X, "1");
            t.user.Type(Page(tabs), IDC_Y, "1");
        }
    };
    // The first cases also show the order of the checks. None of them has a name, yet the spatial
    // type, the position, the depth and the accident's emission are reported first; the missing
    // name comes up for the Box, which needs no position.
    const std::vector<Case> cases = {
        {[](ParticleEditorTest&, HWND) {}, NoSpatialTypeText},
        {[&](ParticleEditorTest& t, HWND tabs) {
             point(t, tabs, IDC_POINT);
             // X alone is not enough: with Y left empty the position still counts as not given.
             t.user.Type(Page(tabs), IDC_X, "1");
         },
         NoHorizontalPositionText},
        {[&](ParticleEditorTest& t, HWND tabs) {
             // An origin without a depth, as one read floating.
             CurrentLagrangianState()->CurrentOrigin->Position.Z = tidra::NullReal;
             // Called after the depth has been unset, because this step opens the Emission page,
             // which is filled from the origin at that moment.
             point(t, tabs, IDC_ACCIDENT);
             t.user.Type(Page(tabs), IDC_X, "1");
             t.user.Type(Page(tabs), IDC_Y, "1");
             EXPECT_TRUE(Enabled(Page(tabs), IDC_Z));  // an Accident's depth is edited as a Point's
         },
         NoDepthText},
        {[&](ParticleEditorTest& t, HWND tabs) {
             t.user.Click(Page(tabs), IDC_ACCIDENT);
             // The conflict under test: an Accident must be instantaneous. Float is switched on
             // further down, so a depth plays no part in this case.
             t.user.Click(Page(tabs), IDC_CONTINUOUS);
             t.Tab(tabs, 1);
             t.user.Type(Page(tabs), IDC_X, "1");
             t.user.Type(Page(tabs), IDC_Y, "1");
             t.user.Click(Page(tabs), IDC_FLOAT);
         },
         AccidentNotInstantaneousText},
        {[&](ParticleEditorTest& t, HWND tabs) { point(t, tabs, IDC_BOX); }, EmptyOriginNameText},
        // The values the model stops on, in its words.
        {[&](ParticleEditorTest& t, HWND tabs) {
             placed(t, tabs, IDC_POINT, IDC_CONTINUOUS);
             // The interval edit takes a value once Set DT is on, so the switch is clicked before
             // typing.
             t.user.Click(Page(tabs), IDC_SET_DT);
             t.user.Type(Page(tabs), IDC_DT_EMIT, "-600");
         },
         "Value of DT_EMIT of origin Outfall refused: -600 (an emission interval of more than 0 s is needed)."},
        {[&](ParticleEditorTest& t, HWND tabs) {
             placed(t, tabs, IDC_POINT, IDC_CONTINUOUS);
             t.user.Type(Page(tabs), IDC_FLOW, "0");
         },
         "Value of FLOW of origin Outfall refused: 0 (a flow of more than 0 m3/s is needed)."},
        {[&](ParticleEditorTest& t, HWND tabs) {
             placed(t, tabs, IDC_POINT, IDC_INSTANTANEOUS);
             t.user.Type(Page(tabs), IDC_POINT_VOLUME, "-1");
         },
         "Value of POINT_VOLUME of origin Outfall refused: -1 (a volume of more than 0 m3 is needed)."},
        {[&](ParticleEditorTest& t, HWND tabs) {
             placed(t, tabs, IDC_ACCIDENT, IDC_INSTANTANEOUS);
             t.user.Type(Page(tabs), IDC_ACCIDENT_THICKNESS, "0");
         },
         "Value of THICKNESS_METERS of origin Outfall refused: 0 (a thickness of more than 0 m is needed)."},
        {[&](ParticleEditorTest& t, HWND tabs) {
             placed(t, tabs, IDC_ACCIDENT, IDC_INSTANTANEOUS);
             // The Fay method needs an oil property and this origin has none, so the refusal is
             // the model's own text, line breaks included.
             t.user.Click(Page(tabs), IDC_FAY);
         },
         "Origin : Outfall\nThe Fay Method can only be used with Oil Accident\nUse ACCIDENT_METHOD : Thickness\nor "
         "intialize the oil property."},
        {[&](ParticleEditorTest& t, HWND tabs) {
             placed(t, tabs, IDC_BOX, IDC_INSTANTANEOUS);
             t.user.Type(Page(tabs), IDC_INCRP, "0");
         },
         "INCRP must be positive for Origin : Outfall."},
        {[&](ParticleEditorTest& t, HWND tabs) {
             placed(t, tabs, IDC_POINT, IDC_INSTANTANEOUS);
             // The volume growth is on the Movement page. Changing to it stores the position and
             // emission typed so far.
             t.Tab(tabs, 2);
             t.user.Click(Page(tabs), IDC_VARIABLE_VOLUME);
             t.user.Type(Page(tabs), IDC_VOLFAC, "0");
         },
         "Value of VOLFAC of origin Outfall refused: 0 (a largest growth of the emitted volume of more than 0 times "
         "is needed)."},
        {[&](ParticleEditorTest& t, HWND tabs) {
             placed(t, tabs, IDC_POINT, IDC_INSTANTANEOUS);
             t.Tab(tabs, 2);
             // The velocities can be edited with random movement, so Sullivan-Allen is chosen
             // before a negative one is typed.
             t.user.Click(Page(tabs), IDC_SULLIVAN_ALLEN);
             t.user.Type(Page(tabs), IDC_VARVELH, "-1");
         },
         "Value of VARVELH of origin Outfall refused: -1 (a velocity of 0 m/s or more is needed)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Refusal);
        user.OnDialog("Lagrangian Options", [&](HWND dialog) {
            Add(dialog, [&](HWND tabs) {
                c.Fill(*this, tabs);
                // Queued after Fill and right before OK, so a message that came up earlier, while
                // the fields were being filled, would not be taken for the expected one.
                user.AnswerMessageBox(IDOK, c.Refusal, "Error");
                user.Click(tabs, IDOK);
                EXPECT_TRUE(IsWindow(tabs));
                user.Click(tabs, IDCANCEL);
            });
            // Cancelling a new origin takes it off the list again; nothing of the refused origin
            // remains.
            EXPECT_TRUE(Rows(List(dialog), 1).empty());
            user.Click(dialog, IDCANCEL);
        });
        Edit();
    }
}

// A new origin of every kind, given only its name and position, is taken by
// both OKs with values the model runs: its defaults.
TEST_F(ParticleEditorTest, ANewOriginOfEveryKindStartsWithValuesTheModelRuns) {
    struct Kind {
        // Control numbers of the two buttons to click; Written holds lines that must then appear
        // in the file.
        int Spatial, Temporal;
        std::vector<std::string> Written;
    };
    // The defaults a kind starts from, as the writer shows them: one unit of flow or volume, the
    // surface as the depth of a Point, a 0.1 m Thickness accident, and box number 1. An
    // instantaneous Box may start from an initial volume of 0.
    const std::vector<Kind> kinds = {
        {IDC_POINT, IDC_CONTINUOUS, {Key("FLOW", "1.000"), Key("NBR_PARTIC", "1"), Key("DEPTH_METERS", "0.000")}},
        {IDC_POINT, IDC_INSTANTANEOUS, {Key("POINT_VOLUME", "1.000"), Key("DEPTH_METERS", "0.000")}},
        {IDC_ACCIDENT, IDC_INSTANTANEOUS,
         {Key("POINT_VOLUME", "1.000"), Key("ACCIDENT_METHOD", "2"), Key("THICKNESS_METERS", "0.100")}},
        {IDC_BOX, IDC_CONTINUOUS, {Key("BOX_NUMBER", "1"), Key("INCRP", "1")}},
        {IDC_BOX, IDC_INSTANTANEOUS, {Key("BOXVOLINIC", "0.000")}},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.Written.front());
        // The origin written for the previous kind would otherwise be loaded again, and the list
        // would show two rows.
        fs::remove("L.dat");
        EditAndOk([&](HWND dialog) {
            Settings(dialog, [&](HWND settings) {
                // A Box emission is refused without a box file. The file name is given for all
                // kinds, so that the same steps serve the whole loop.
                user.Click(settings, IDC_PARTIC_BOX_ON);
                user.Type(settings, IDC_PARTIC_BOX, "boxes.dat");
                user.Click(settings, IDOK);
            });
            Add(dialog, [&](HWND tabs) {
                user.Type(Page(tabs), IDC_ORIGIN_NAME, "New");
                user.Click(Page(tabs), k.Spatial);
                user.Click(Page(tabs), k.Temporal);
                Tab(tabs, 1);
                if (k.Spatial != IDC_BOX) {
                    user.Type(Page(tabs), IDC_X, "10");
                    user.Type(Page(tabs), IDC_Y, "20");
                }
                // Set DT and a variable volume show values the model runs too.
                if (k.Temporal == IDC_CONTINUOUS) user.Click(Page(tabs), IDC_SET_DT);
                Tab(tabs, 2);
                // Turns on the optional parts as well, so that the defaults for volume growth and
                // random movement go through the checks instead of being skipped as unused.
                user.Click(Page(tabs), IDC_VARIABLE_VOLUME);
                user.Click(Page(tabs), IDC_SULLIVAN_ALLEN);
                user.Click(tabs, IDOK);
            });
            EXPECT_EQ(Rows(List(dialog), 1), std::vector<std::string>{"New"});
        });
        const std::vector<std::string> lines = Lines();
        for (const std::string& line : k.Written) EXPECT_TRUE(Has(lines, line)) << line << ReadFile("L.dat");
        ReadBack back("L.dat");
        ASSERT_NE(back.Me.FirstOrigin, nullptr);
        // Asks both sides: the model's check of single values, and the editor's own refusal text,
        // which is empty for an acceptable origin.
        EXPECT_FALSE(ModuleLagrangian::FirstRefusedValue(*back.Me.FirstOrigin));
        EXPECT_EQ(OriginRefusal(*back.Me.FirstOrigin), "");
        if (k.Temporal == IDC_CONTINUOUS) {
            // Set DT was clicked and nothing typed, so the default interval of 60 s must have been
            // stored by the page.
            EXPECT_TRUE(Has(lines, Key("DT_EMIT", "60.00"))) << ReadFile("L.dat");
        }
        EXPECT_TRUE(Has(lines, Key("TVOL200", "3600.0"))) << ReadFile("L.dat");
        EXPECT_TRUE(Has(lines, Key("VOLFAC", "10.00"))) << ReadFile("L.dat");
    }
}

// The model refuses an emission interval that is not above 0: a file that
// holds one opens, and OK writes it only once the interval is mended.
TEST_F(ParticleEditorTest, AnEmissionIntervalNotAboveZeroIsNotWritten) {
    std::string file = Three;
    const std::string interval = "DT_EMIT                 : 600.00";
    // Replaces the value in place, leaving the rest of the file in the writer's layout.
    file.replace(file.find(interval), interval.size(), "DT_EMIT                 : 0");
    WriteFile("L.dat", file);
    user.OnDialog("Lagrangian Options", [&](HWND dialog) {
        const std::string refusal =
            "Value of DT_EMIT of origin Outfall refused: 0 (an emission interval of more than 0 s is needed).";
        user.AnswerMessageBox(IDOK, refusal, "Error");
        // The list's OK checks the origins too, not just the dialog that edits them. Otherwise a
        // bad value that came from the file could be saved without its origin ever being opened.
        user.Click(dialog, IDOK);
        EXPECT_TRUE(IsWindow(dialog));
        Modify(dialog, 0, [&](HWND tabs) {
            Tab(tabs, 1);
            // The refused value is shown as it was read, not replaced by a default, so the user
            // can see what has to be changed.
            EXPECT_EQ(Text(Page(tabs), IDC_DT_EMIT), "0");
            user.AnswerMessageBox(IDOK, refusal, "Error");
            user.Click(tabs, IDOK);
            EXPECT_TRUE(IsWindow(tabs));
            user.Type(Page(tabs), IDC_DT_EMIT, "900");
            user.Click(tabs, IDOK);
        });
        // With the interval at 900 the same click goes through and the file is written.
        user.Click(dialog, IDOK);
    });
    Edit();
    EXPECT_TRUE(Has(Lines(), Key("DT_EMIT", "900.00"))) << ReadFile("L.dat");
}

// The model refuses an origin of no particle: a file that holds one opens,
// and OK writes it only once the number is mended.
TEST_F(ParticleEditorTest, AnOriginOfNoParticleIsNotWritten) {
    std::string file = Three;
    const std::string count = "NBR_PARTIC              : 10\n";
    // The search text includes the line end, so it hits the line with 10 and not the 1000 of
    // Spill.
    file.replace(file.find(count), count.size(), "NBR_PARTIC              : 0\n");
    WriteFile("L.dat", file);
    user.OnDialog("Lagrangian Options", [&](HWND dialog) {
        user.AnswerMessageBox(IDOK,
                              "Value of NBR_PARTIC of origin Outfall refused: 0 (the particles of each emission: at "
                              "least 1 is needed).",
                              "Error");
        user.Click(dialog, IDOK);
        EXPECT_TRUE(IsWindow(dialog));
        Modify(dialog, 0, [&](HWND tabs) {
            Tab(tabs, 1);
            // A Point shows its particle count in the Point's own edit; the zero from the file
            // appears there unchanged.
            EXPECT_EQ(Text(Page(tabs), IDC_POINT_NBR), "0");
            user.Type(Page(tabs), IDC_POINT_NBR, "20");
            user.Click(tabs, IDOK);
        });
        user.Click(dialog, IDOK);
    });
    Edit();
    EXPECT_TRUE(Has(Lines(), Key("NBR_PARTIC", "20"))) << ReadFile("L.dat");
}

// Names and identifiers can both repeat, so the position in the list is the one dependable way to
// tell origins apart. The X values 1 to 4 mark which origin is which.
TEST_F(ParticleEditorTest, RowsNotNamesOrIdentifiersPickTheOrigin) {
    EditAndOk([&](HWND dialog) {
        AddPoint(dialog, "A", "1");
        AddPoint(dialog, "B", "2");
        AddPoint(dialog, "C", "3");
        // Add then Cancel: the counter goes back, the next Add repeats the identifier.
        Add(dialog, [&](HWND tabs) { user.Click(tabs, IDCANCEL); });
        // The cancelled Add had raised the count to 4; it must fall back to 3 so that the next
        // identifier is right.
        EXPECT_EQ(CurrentLagrangianState()->WorkingObject->nOrigins, 3);
        user.ClickListRow(List(dialog), 0);
        // Removes A. B and C keep identifiers 2 and 3 while the count drops to 2, so the next
        // origin becomes number 3 a second time.
        user.Click(dialog, IDC_CLEAR_ORIGIN);
        AddPoint(dialog, "B", "4");  // identifier 3 again, name B again
        EXPECT_EQ(Rows(List(dialog), 2), (std::vector<std::string>{"B|  2", "C|  3", "B|  3"}));
        Modify(dialog, 2, [&](HWND tabs) {
            // Row 2 must lead to the third origin in the chain. A search by name would stop at the
            // first B, and one by identifier at C.
            EXPECT_EQ(CurrentLagrangianState()->CurrentOrigin, CurrentLagrangianState()->WorkingObject->FirstOrigin->Next->Next);
            Tab(tabs, 1);
            // X is 4 for the later B and 2 for the earlier one, so the page shows which of the two
            // was opened.
            EXPECT_EQ(Text(Page(tabs), IDC_X), "4");
            EXPECT_EQ(Text(Page(tabs), IDC_Y), "20");
            user.Click(tabs, IDCANCEL);
        });
        // Deletes the later B. The positions in the file further down confirm that the origins at
        // 2 and 3 are the ones that remain.
        user.ClickListRow(List(dialog), 2);
        user.Click(dialog, IDC_CLEAR_ORIGIN);
        EXPECT_EQ(Rows(List(dialog), 1), (std::vector<std::string>{"B", "C"}));
        // Nothing selected: Modify opens nothing, Clear removes nothing.
        user.ClearListSelection(List(dialog));
        // No handler is queued here, so an origin dialog opening without a selection would not
        // pass unnoticed.
        user.Click(dialog, IDC_MODIFY_ORIGIN);
        user.Click(dialog, IDC_CLEAR_ORIGIN);
        EXPECT_EQ(Rows(List(dialog), 1), (std::vector<std::string>{"B", "C"}));
    });
    const auto lines = Lines();
    EXPECT_TRUE(Has(lines, Key("POSITION_METERS", " 2.00 20.00")));
    EXPECT_TRUE(Has(lines, Key("POSITION_METERS", " 3.00 20.00")));
    EXPECT_FALSE(Has(lines, Key("POSITION_METERS", " 4.00 20.00")));
    // Clear All, then Cancel: the file stays as it was.
    const std::string written = ReadFile("L.dat");
    user.OnDialog("Lagrangian Options", [&](HWND dialog) {
        // Clear All empties the working copy. The file is not touched until OK, so Cancel leaves
        // it intact.
        user.Click(dialog, IDC_CLEAR_ALL_ORIGINS);
        EXPECT_TRUE(Rows(List(dialog), 1).empty());
        user.Click(dialog, IDCANCEL);
    });
    Edit();
    EXPECT_EQ(ReadFile("L.dat"), written);
}

TEST_F(ParticleEditorTest, SettingsStoreTheirSwitchesAndRefuseStepsNotAboveZero) {
    WriteFile("L.dat", Three);
    // Flips the particle-step switch in a new Settings dialog and accepts it. The flag says
    // whether the switch is about to be turned on, in which case the edit must come up empty.
    const auto dtParticSwitch = [&](HWND dialog, bool emptyEditWhenChecked) {
        Settings(dialog, [&](HWND settings) {
            user.Click(settings, IDC_DT_PARTIC_ON);
            if (emptyEditWhenChecked) { EXPECT_EQ(Text(settings, IDC_DT_PARTIC), ""); }
            user.Click(settings, IDOK);
        });
    };
    EditAndOk([&](HWND dialog) {
        Settings(dialog, [&](HWND settings) {
            // Escape and the close box leave it open: it has no Cancel.
            user.PressKey(settings, VK_ESCAPE);
            user.CloseWindow(settings);
            EXPECT_TRUE(IsWindow(settings));
            // The file has DT_PARTIC, so this click turns the switch off and disables the edit.
            user.Click(settings, IDC_DT_PARTIC_ON);
            EXPECT_FALSE(Enabled(settings, IDC_DT_PARTIC));
            user.Type(settings, IDC_OUTPUT_TIME_STEP, "0");
            user.AnswerMessageBox(IDOK, BadOutputStepText, "Error");
            user.Click(settings, IDOK);
            EXPECT_TRUE(IsWindow(settings));
            user.Type(settings, IDC_OUTPUT_TIME_STEP, "1800");
            // Turns the box file off, which is what makes the Box origin unacceptable at the
            // list's OK below.
            user.Click(settings, IDC_PARTIC_BOX_ON);
            user.Click(settings, IDC_OUTPUT_MAXIMUM);
            user.Click(settings, IDOK);
        });
        // Switched off, the step is kept: checked again with the edit left empty, it comes back.
        dtParticSwitch(dialog, true);
        // The empty edit was accepted because the working copy still held 60 from the file:
        // turning the switch off clears the flag, not the value.
        EXPECT_TRUE(CurrentLagrangianState()->WorkingObject->DT_PARTIC_Given);
        EXPECT_FLOAT_EQ(CurrentLagrangianState()->WorkingObject->DT_Partic, 60.0f);
        // Turns the switch off again, so the file is written without DT_PARTIC for the second half
        // of the test.
        dtParticSwitch(dialog, false);
        // Without the box file the model stops on the Box origin: the list's OK refuses it.
        user.AnswerMessageBox(IDOK,
                              "Value of EMISSION_SPATIAL of origin Box refused: Box (a Box emission needs the box file "
                              "that PARTIC_BOX names at the top of the file); PARTIC_BOX not given: give the box file "
                              "in the Settings.",
                              "Error");
        user.Click(dialog, IDOK);
        EXPECT_TRUE(IsWindow(dialog));
        // Removing the Box origin clears the conflict, so the OK that EditAndOk clicks next
        // succeeds.
        user.ClickListRow(List(dialog), 2);
        user.Click(dialog, IDC_CLEAR_ORIGIN);
    });
    auto lines = Lines();
    EXPECT_FALSE(HasKey(lines, "DT_PARTIC"));
    EXPECT_FALSE(HasKey(lines, "PARTIC_BOX"));
    EXPECT_TRUE(Has(lines, Key("OUTPUT_TIME", " 0.000 1800.0")));
    // Clicking Maximum changed the 2 from the file to 1.
    EXPECT_TRUE(Has(lines, Key("OUTPUT_CONC", "1")));
    // A file without DT_PARTIC holds no step: checked with the edit left empty, it is refused.
    EditAndOk([&](HWND dialog) {
        Settings(dialog, [&](HWND settings) {
            // This session starts from a file without the keyword, so there is no kept value to
            // fall back on, unlike in the first session, where the 60 was still in memory.
            user.Click(settings, IDC_DT_PARTIC_ON);
            user.AnswerMessageBox(IDOK, BadParticleStepText, "Error");
            user.Click(settings, IDOK);
            EXPECT_TRUE(IsWindow(settings));
            // A negative step is refused like a missing one, with the same message; 30 is then
            // accepted.
            user.Type(settings, IDC_DT_PARTIC, "-60");
            user.AnswerMessageBox(IDOK, BadParticleStepText, "Error");
            user.Click(settings, IDOK);
            user.Type(settings, IDC_DT_PARTIC, "30");
            user.Click(settings, IDOK);
        });
    });
    EXPECT_TRUE(Has(Lines(), Key("DT_PARTIC", "30.00")));
}

// The property's OK refuses what the model stops on, in its words: the decay
// time of fecal coliforms not above 0, a concentration of matter below 0.
TEST_F(ParticleEditorTest, ThePropertysOkRefusesWhatTheModelStopsOn) {
    // An empty Refusal marks a value that must be accepted.
    struct Case {
        const char* Property;
        int Field;
        const char* Typed;
        std::string Refusal;
    };
    // The limit depends on the property: a concentration field of oxygen may not go below 0,
    // whereas -2 is an ordinary temperature.
    const Case cases[] = {
        {"fecal coliforms", IDC_T90, "0",
         "Value of T90 of property fecal coliforms of origin Outfall refused: 0 (a time of more than 0 s for 90 % to "
         "decay is needed)."},
        {"oxygen", IDC_PROPERTY_MIN_CONCENTRATION, "-1",
         "Value of MIN_CONCENTRATION of property oxygen of origin Outfall refused: -1 (a concentration of 0 or more is "
         "needed)."},
        {"temperature", IDC_PROPERTY_CONCENTRATION, "-2", ""},  // not an amount of matter
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Property);
        user.OnDialog("Lagrangian Options", [&](HWND dialog) {
            Add(dialog, [&](HWND tabs) {
                user.Type(Page(tabs), IDC_ORIGIN_NAME, "Outfall");
                // The refusal names the origin, and it takes the name from the stored origin
                // rather than from the edit. Switching to another tab and back stores it first.
                Tab(tabs, 1);  // the name saved
                Tab(tabs, 0);
                const std::string caption = std::string("Properties of ") + c.Property;
                AddProperty(Page(tabs), PickerRow(c.Property), caption, [&](HWND prop) {
                    user.Type(prop, c.Field, c.Typed);
                    if (!c.Refusal.empty()) {
                        user.AnswerMessageBox(IDOK, c.Refusal, "Error");
                        user.Click(prop, IDOK);
                        EXPECT_TRUE(IsWindow(prop));
                        // Mends the refused field, so that the OK after this block is accepted in
                        // both kinds of case.
                        user.Type(prop, c.Field, "1");
                    }
                    user.Click(prop, IDOK);
                });
                // One row shows that the property was added once, although its OK had been clicked
                // twice in the refused cases.
                EXPECT_EQ(Rows(GetDlgItem(Page(tabs), IDC_ORIGIN_PROPERTY_LIST), 1).size(), 1u);
                user.Click(tabs, IDCANCEL);
            });
            user.Click(dialog, IDCANCEL);
        });
        Edit();
    }
}

// A depth below the bottom of the origin's cell, which the model only warns
// of, is asked about at the list's OK in the model's words: Cancel keeps the
// list open, OK writes it; once taken it is not asked again.
TEST_F(ParticleEditorTest, ADepthBelowTheBottomIsAskedAboutAtTheListsOk) {
    // Two by two cells of 1000 m with one deeper cell. The point at x = 500, y = 1500 lies in
    // column J = 1 and row I = 2, which is the third value, 12.5, since the columns of a row
    // follow one another.
    WriteFile("Bathymetry.dat", BathymetryFile::Regular(2, 2, {10.0f, 10.0f, 12.5f, 10.0f}, 1000.0f, 1000.0f).Text());
    const std::string file = "<BeginOrigin>\nORIGIN_NAME : Deep\nEMISSION_SPATIAL : Point\nEMISSION_TEMPORAL : "
                             "Instantaneous\nPOINT_VOLUME : 1\nMOVEMENT : NotRandom\nPOSITION_METERS : 500 1500\n"
                             "DEPTH_METERS : 500\n<EndOrigin>\n";
    WriteFile("L.dat", file);
    const std::string asked = std::string("Origin Deep: DEPTH_METERS 500.00 m is below the bottom at 12.50 m (cell I = "
                                          "2, J = 1); its particles start near the bottom.") +
                              RunWarningListQuestion;
    user.OnDialog("Lagrangian Options", [&](HWND dialog) {
        // Cancel in the question means going back to the list. The file is compared right after
        // it, because a write at this stage would be overwritten by the later OK and go unseen.
        user.AnswerMessageBox(IDCANCEL, asked, RunWarningCaption);
        user.Click(dialog, IDOK);
        EXPECT_TRUE(IsWindow(dialog));
        EXPECT_EQ(ReadFile("L.dat"), file);
        user.AnswerMessageBox(IDOK, asked, RunWarningCaption);
        user.Click(dialog, IDOK);
    });
    // The bottom can be looked up when the run's files are known. Edit passes none, so this test
    // calls LagrangianDialog itself and repeats the check for leftover handlers.
    RunFiles run;
    run.Known = true;
    run.Bathymetry = "Bathymetry.dat";
    LagrangianDialog(EditorResources(), nullptr, "L.dat", "Points.dat", run);
    EXPECT_TRUE(user.Pending().empty());
    // The questioned depth is written as it was given, not cut to the bottom at 12.5 m.
    EXPECT_TRUE(Has(Lines(), Key("DEPTH_METERS", "500.00"))) << ReadFile("L.dat");
}

TEST_F(ParticleEditorTest, PropertiesAreAddedModifiedAndDeletedByTheirRow) {
    EditAndOk([&](HWND dialog) {
        Add(dialog, [&](HWND tabs) {
            HWND page = Page(tabs);
            user.Type(page, IDC_ORIGIN_NAME, "Outfall");
            user.Click(page, IDC_POINT);
            user.Click(page, IDC_INSTANTANEOUS);
            // Without a water-quality property the page cannot be edited.
            Tab(tabs, 3);
            EXPECT_FALSE(Enabled(Page(tabs), IDC_KEYWORD_LIST));
            EXPECT_FALSE(Enabled(Page(tabs), IDC_ADD_KEYWORD));
            Tab(tabs, 0);
            page = Page(tabs);
            HWND list = GetDlgItem(page, IDC_ORIGIN_PROPERTY_LIST);
            // Cancelling the property dialog during an Add leaves no row behind.
            AddProperty(page, PickerRow("oxygen"), "Properties of oxygen", [&](HWND prop) { user.Click(prop, IDCANCEL); });
            EXPECT_TRUE(Rows(list, 1).empty());
            AddProperty(page, PickerRow("oxygen"), "Properties of oxygen", [&](HWND prop) {
                EXPECT_EQ(Text(prop, IDC_PROPERTY_CONCENTRATION), "0");  // a new property's concentration
                EXPECT_FALSE(Enabled(prop, IDC_T90));
                user.Type(prop, IDC_PROPERTY_UNITS, "  mg/l");
                user.Type(prop, IDC_PROPERTY_CONCENTRATION, "8");
                // The ambient edit is typed into after its switch has been turned on, which is
                // what enables it.
                user.Click(prop, IDC_AMBIENT_ON);
                user.Type(prop, IDC_AMBIENT_CONCENTRATION, "7");
                user.Click(prop, IDOK);
            });
            AddProperty(page, PickerRow("fecal coliforms"), "Properties of fecal coliforms", [&](HWND prop) {
                // Fecal coliforms start with a decay time of 7200 s, so accepting the dialog
                // without typing one gives a value the model runs.
                EXPECT_EQ(Text(prop, IDC_T90), "7200");
                user.Type(prop, IDC_PROPERTY_CONCENTRATION, "1000");
                user.Click(prop, IDOK);
            });
            // The same property may be added twice. The concentrations 8 and 5 tell the two oxygen
            // rows apart.
            AddProperty(page, PickerRow("oxygen"), "Properties of oxygen", [&](HWND prop) {
                user.Type(prop, IDC_PROPERTY_CONCENTRATION, "5");
                user.Click(prop, IDOK);
            });
            EXPECT_EQ(Rows(list, 2), (std::vector<std::string>{"oxygen| 16", "fecal coliforms| 25", "oxygen| 16"}));
            // The first oxygen: unchecking its ambient value and cancelling still clears it.
            user.OnDialog("Properties of oxygen", [&](HWND prop) {
                EXPECT_EQ(Text(prop, IDC_PROPERTY_CONCENTRATION), "8");
                EXPECT_EQ(Text(prop, IDC_PROPERTY_UNITS), "mg/l");
                // The switch is on from when the property was added. Turning it off acts on the
                // property at once, so the Cancel below does not bring the ambient value back.
                user.Click(prop, IDC_AMBIENT_ON);
                EXPECT_FALSE(Enabled(prop, IDC_AMBIENT_CONCENTRATION));
                user.Click(prop, IDCANCEL);
            });
            user.ClickListRow(list, 0);
            user.Click(page, IDC_MODIFY_ORIGIN_PROPERTY);
            // The second oxygen goes; nothing selected deletes nothing.
            user.ClickListRow(list, 2);
            user.Click(page, IDC_DELETE_ORIGIN_PROPERTY);
            user.ClearListSelection(list);
            user.Click(page, IDC_DELETE_ORIGIN_PROPERTY);
            // Modify without a selection must open nothing; no handler is waiting for a dialog
            // here.
            user.Click(page, IDC_MODIFY_ORIGIN_PROPERTY);
            EXPECT_EQ(Rows(list, 1), (std::vector<std::string>{"oxygen", "fecal coliforms"}));
            // The switch stays: the water-quality page can be edited.
            Tab(tabs, 3);
            // Adding the properties made the water-quality page available, and deleting one of
            // them does not take that back.
            EXPECT_TRUE(Enabled(Page(tabs), IDC_KEYWORD_LIST));
            Tab(tabs, 1);
            user.Type(Page(tabs), IDC_X, "1");
            user.Type(Page(tabs), IDC_Y, "2");
            user.Type(Page(tabs), IDC_Z, "3");
            user.Click(tabs, IDOK);
        });
    });
    const auto lines = Lines();
    // Cuts out the lines from the first property block to the end of the origin, so both blocks
    // are compared at once, including their order.
    const std::vector<std::string> properties(std::find(lines.begin(), lines.end(), "<<BeginProperty>>"),
                                              std::find(lines.begin(), lines.end(), "<EndOrigin>"));
    // There is no AMBIENT_CONC line under oxygen, which is the effect of the switch turned off
    // before Cancel. The units of fecal coliforms were left alone and are written as the default
    // "No data".
    EXPECT_EQ(properties, (std::vector<std::string>{"<<BeginProperty>>", Key("NAME", "oxygen"), Key("UNITS", "mg/l"),
                                                    Key("CONCENTRATION", "8.00"), Key("MIN_CONCENTRATION", "0.000"),
                                                    "<<EndProperty>>", "<<BeginProperty>>",
                                                    Key("NAME", "fecal coliforms"), Key("UNITS", "No data"),
                                                    Key("CONCENTRATION", "1000.0"), Key("MIN_CONCENTRATION", "0.000"),
                                                    Key("T90", "7200.0"), "<<EndProperty>>"}));
}

TEST_F(ParticleEditorTest, KeywordLinesAreAddedEditedInPlaceAndDeleted) {
    WriteFile("L.dat", Three);
    // Wider than the list's text buffer: a delete keeps it whole.
    const std::string wide = "NITROGEN" + std::string(300, ' ') + ": 1";
    const std::string shown = wide.substr(0, 255);  // what the list hands out of it
    EditAndOk([&](HWND dialog) {
        Modify(dialog, 0, [&](HWND tabs) {
            Tab(tabs, 3);
            HWND list = GetDlgItem(Page(tabs), IDC_KEYWORD_LIST);
            // Add appends a placeholder line without opening a dialog; the line is then edited in
            // the list itself.
            user.Click(Page(tabs), IDC_ADD_KEYWORD);
            user.Click(Page(tabs), IDC_ADD_KEYWORD);
            EXPECT_EQ(Rows(list, 1), (std::vector<std::string>{"AGE : 1", "DTSECONDS : 60", NewKeywordLine,
                                                                NewKeywordLine}));
            user.DoubleClickListRow(list, 3);
            // The leading blanks typed here are dropped before the line is stored.
            user.FinishListLabelEdit(list, "   " + wide);
            user.DoubleClickListRow(list, 2);
            user.FinishListLabelEdit(list, std::nullopt);  // Escape keeps the line
            EXPECT_EQ(Rows(list, 1),
                      (std::vector<std::string>{"AGE : 1", "DTSECONDS : 60", NewKeywordLine, shown}));
            user.ClickListRow(list, 0);
            // The last argument extends the selection instead of replacing it, so rows 0 and 2 are
            // deleted together.
            user.ClickListRow(list, 2, true);
            user.Click(Page(tabs), IDC_DELETE_KEYWORD);
            // The wide line has moved from row 3 to row 1. A deletion that rebuilt the stored
            // lines from the list's texts would cut it to 255 characters here; the file check
            // below looks for all 311.
            EXPECT_EQ(Rows(list, 1), (std::vector<std::string>{"DTSECONDS : 60", shown}));
            // The keyword lines are not part of what Cancel takes back, so the changes must still
            // reach the file.
            user.Click(tabs, IDCANCEL);  // the lines are stored at once
        });
        Modify(dialog, 1, [&](HWND tabs) {
            Tab(tabs, 4);
            HWND list = GetDlgItem(Page(tabs), IDC_KEYWORD_LIST);
            user.ClickListRow(list, 0);
            user.ClickListRow(list, 1, true);
            // Removes both oil lines, leaving the page with none.
            user.Click(Page(tabs), IDC_DELETE_KEYWORD);
            EXPECT_TRUE(Rows(list, 1).empty());
            user.Click(tabs, IDOK);
        });
    });
    const auto lines = Lines();
    const auto wq = std::find(lines.begin(), lines.end(), "<<BeginWaterQuality>>");
    ASSERT_NE(wq, lines.end());
    // Four lines, the two markers and the two lines between them, with the wide one at its full
    // length.
    EXPECT_EQ(std::vector<std::string>(wq, wq + 4), (std::vector<std::string>{"<<BeginWaterQuality>>", "DTSECONDS : 60",
                                                                                wide, "<<EndWaterQuality>>"}));
    // With no lines left, the block's markers are left out as well. THEORIC_AREA stands outside
    // the block on the origin and is kept.
    EXPECT_FALSE(Has(lines, "<<BeginOil>>"));
    EXPECT_TRUE(Has(lines, Key("THEORIC_AREA", "1")));
}

TEST_F(ParticleEditorTest, EmissionAndMovementControlsFollowTheirButtons) {
    WriteFile("L.dat", Three);
    EditAndOk([&](HWND dialog) {
        // A Thickness accident that does not float: depth and thickness are both written.
        Add(dialog, [&](HWND tabs) {
            user.Type(Page(tabs), IDC_ORIGIN_NAME, "Leak");
            user.Click(Page(tabs), IDC_ACCIDENT);
            user.Click(Page(tabs), IDC_INSTANTANEOUS);
            Tab(tabs, 1);
            HWND page = Page(tabs);
            EXPECT_FALSE(Enabled(page, IDC_FLOW));
            EXPECT_FALSE(Enabled(page, IDC_BOX_NUMBER));
            // A new accident is of the Thickness method (Fay needs oil), 0.1 m thick.
            EXPECT_TRUE(IsChecked(page, IDC_THICKNESS_METHOD));
            EXPECT_EQ(Text(page, IDC_ACCIDENT_THICKNESS), "0.1");
            user.Type(page, IDC_ACCIDENT_THICKNESS, "0.2");
            user.Click(page, IDC_FAY);
            // The thickness belongs to the Thickness method, so choosing Fay disables it.
            EXPECT_FALSE(Enabled(page, IDC_ACCIDENT_THICKNESS));
            user.Click(page, IDC_THICKNESS_METHOD);  // shows the stored thickness again
            // The 0.2 typed before the change of method had not been stored, since neither a tab
            // change nor OK had taken place. The field is filled from the origin, which still
            // holds 0.1, and so 0.2 is typed again.
            EXPECT_EQ(Text(page, IDC_ACCIDENT_THICKNESS), "0.1");
            user.Type(page, IDC_ACCIDENT_THICKNESS, "0.2");
            user.Type(page, IDC_ACCIDENT_VOLUME, "50");
            user.Type(page, IDC_X, "100");
            user.Type(page, IDC_Y, "200");
            user.Click(page, IDC_FLOAT);
            EXPECT_FALSE(Enabled(page, IDC_Z));
            // Float is switched back off, so the origin has a depth again and the 3 typed below is
            // written as DEPTH_METERS.
            user.Click(page, IDC_FLOAT);
            EXPECT_TRUE(Enabled(page, IDC_DEPTH_METERS));
            user.Type(page, IDC_Z, "3");
            user.Click(tabs, IDOK);
        });
        // The Point origin without random movement keeps its velocities unwritten.
        Modify(dialog, 0, [&](HWND tabs) {
            Tab(tabs, 2);
            HWND page = Page(tabs);
            user.Click(page, IDC_NOT_RANDOM);
            EXPECT_FALSE(Enabled(page, IDC_VARVELHX));
            EXPECT_FALSE(Enabled(page, IDC_VARVELVX));
            EXPECT_FALSE(Enabled(page, IDC_TURB_PROFILE));
            user.Click(page, IDC_SULLIVAN_ALLEN);
            user.Click(page, IDC_TURB_PROFILE);
            // With the turbulence profile the vertical velocity is not a constant to be entered,
            // so its edit is disabled even under Sullivan-Allen.
            EXPECT_FALSE(Enabled(page, IDC_VARVELVX));
            user.Click(page, IDC_NOT_RANDOM);
            user.Click(tabs, IDOK);
            // Looked at after OK, while the list is still open. The value read from the file,
            // 0.001, is still in memory although the movement is now NotRandom; it is the writer
            // that leaves it out.
            const ModuleLagrangian::Movement& m = CurrentLagrangianState()->CurrentOrigin->Movement;
            EXPECT_EQ(m.MovType, 2);
            EXPECT_EQ(m.TurbV, 1);
            EXPECT_FLOAT_EQ(m.VarVelV, 0.001f);
        });
    });
    const auto lines = Lines();
    // Outfall was the one origin in the file with random movement, so these keywords must now be
    // absent from the whole file.
    EXPECT_FALSE(HasKey(lines, "VARVELH"));
    EXPECT_FALSE(HasKey(lines, "TURB_V"));
    const auto leak = std::find(lines.begin(), lines.end(), Key("ORIGIN_NAME", "Leak"));
    ASSERT_NE(leak, lines.end());
    // Ends at the first <EndOrigin> after the name, which is the end of Leak's own block.
    const std::vector<std::string> block(leak, std::find(leak, lines.end(), "<EndOrigin>"));
    // THICKNESS_METERS appears although FLOAT is 0, because the accident's method asks for it, and
    // DEPTH_METERS appears because the origin does not float. For the same reason there is no
    // WINDCOEF line.
    EXPECT_EQ(block, (std::vector<std::string>{Key("ORIGIN_NAME", "Leak"), Key("OLD", "0"), Key("GROUP_ID", "1"),
                                               Key("EMISSION_SPATIAL", "Accident"),
                                               Key("EMISSION_TEMPORAL", "Instantaneous"), Key("POINT_VOLUME", "50.00"),
                                               Key("ACCIDENT_METHOD", "2"), Key("FLOAT", "0"),
                                               Key("THICKNESS_METERS", "0.200"), Key("MOVEMENT", "NotRandom"),
                                               Key("ADVECTION", "1"), Key("TRAJECTORY_STEPS", "1"),
                                               Key("NBR_PARTIC", "1"), Key("POSITION_METERS", " 100.00 200.00"),
                                               Key("DEPTH_METERS", "3.00")}));
    ReadBack back("L.dat");
    // New origins are appended, so the last one in the chain is Leak.
    const ModuleLagrangian::Origin* o = back.Me.FirstOrigin;
    while (o && o->Next) o = o->Next;
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->AccidentMethod, 2);
    EXPECT_FLOAT_EQ(o->Movement.ThicknessMeters, 0.2f);
    EXPECT_FLOAT_EQ(o->Position.Z, 3.0f);
}

TEST_F(ParticleEditorTest, KeptBoxFilesOfAsterisksAreNotWritten) {
    WriteFile("L.dat", "MONITOR_BOX : ************\nASSOCIATE_BEACH_PROB : 1\nBEACHING_BOX_FILENAME : ************\n");
    LoadAndOk();
    // File names made of asterisks stand for no file and are dropped. ASSOCIATE_BEACH_PROB stays
    // on and brings its two values with it, here as the defaults 5.00 and 0.500, since the file
    // gives neither.
    EXPECT_EQ(Lines(), (std::vector<std::string>{Key("OUTPUT_CONC", "1"), Key("ASSOCIATE_BEACH_PROB", "1"),
                                                 Key("BEACHING_LIMIT", "5.00"), Key("DEFAULT_BEACHING_PROB", "0.500")}));
}

TEST_F(ParticleEditorTest, UnwritableFileIsReportedAndTheListStaysOpen) {
    user.OnDialog("Lagrangian Options", [&](HWND dialog) {
        // The folder does not exist, so opening the file for writing fails. The user gets a
        // message with the path and keeps the open list with its contents.
        user.AnswerMessageBox(IDOK, "Cant write file Missing\\L.dat", "Error");
        user.Click(dialog, IDOK);
        EXPECT_TRUE(IsWindow(dialog));
        user.Click(dialog, IDCANCEL);
    });
    Edit("Missing\\L.dat");
    // A failed write must not create the folder either.
    EXPECT_FALSE(fs::exists("Missing"));
}

TEST_F(ParticleEditorTest, FilesTheReaderRejectsStopBeforeTheListShows) {
    struct Case {
        std::string Content, Stop;
    };
    // A complete origin that the reader accepts, left without its <EndOrigin>, so a case can close
    // it as it is or first add a block that is refused.
    const std::string origin = "<BeginOrigin>\nORIGIN_NAME : X\nEMISSION_SPATIAL : Point\nEMISSION_TEMPORAL : Instantaneous\n"
                               "POINT_VOLUME : 1\nMOVEMENT : NotRandom\nPOSITION_METERS : 1 1\nDEPTH_METERS : 1\n";
    // The first file fails on its last origin, which has no emission type, after several others
    // have been read, so there is loaded data to release. The second fails inside an origin, on a
    // property name the reader does not know.
    for (const Case& c : {Case{Three + origin + "<EndOrigin>\n<BeginOrigin>\nORIGIN_NAME : Y\n<EndOrigin>\n",
                               "ConstructEmissionType - ModuleLagrangian - ERR01"},
                          Case{origin + "<<BeginProperty>>\nNAME : nonsense\n<<EndProperty>>\n<EndOrigin>\n",
                               "InsertPropertyToList - ModuleLagrangian - ERR01"}}) {
        WriteFile("L.dat", c.Content);
        // The stop happens during loading. No handler for the list dialog is queued, since the
        // list must not open for such a file.
        EXPECT_STOP(LagrangianDialog(EditorResources(), nullptr, "L.dat", "Points.dat"), c.Stop);
        EXPECT_EQ(CurrentLagrangianState(), nullptr);
        EXPECT_EQ(ReadFile("L.dat"), c.Content);
    }
    // Nothing the failed loads held stays behind: the next load works.
    WriteFile("L.dat", Three);
    LoadAndOk();
    EXPECT_EQ(ReadFile("L.dat"), Three);
}

TEST_F(ParticleEditorTest, ListDialogAndPagesGetTheirTooltips) {
    char text[256] = {};
    // The tooltip text is the string resource with the same number as the control, so a control
    // without such a string has a tool without text.
    EXPECT_GT(LoadString(EditorResources(), IDC_ORIGIN_NAME, text, 256), 0);
    EXPECT_STREQ(text, "Specify here the name of the Origin.");
    user.OnDialog("Lagrangian Options", [&](HWND dialog) {
        // The state holds a single set of tooltips, which is attached to the list here and to the
        // tab page on view once an origin is opened.
        EXPECT_EQ(CurrentLagrangianState()->ToolTips.DialogWindow, dialog);
        Add(dialog, [&](HWND tabs) {
            EXPECT_EQ(CurrentLagrangianState()->ToolTips.DialogWindow, Page(tabs));
            EXPECT_NE(CurrentLagrangianState()->ToolTips.ToolTipWindow, nullptr);
            user.Click(tabs, IDCANCEL);
        });
        user.Click(dialog, IDCANCEL);
    });
    Edit();
}

TEST_F(ParticleEditorTest, AnEmissionPeriodWithOneEndKeepsOnlyThatEnd) {
    std::string file = Three;
    // Rebuilds the line exactly as it stands in the file, line end included, so erasing it leaves
    // no blank line.
    const std::string stop = Key("STOP_PARTIC_EMIT", "2002.  1.  2. 12. 30.  0.") + "\n";
    file.erase(file.find(stop), stop.size());
    WriteFile("L.dat", file);
    LoadAndOk();
    // The start date must come back alone. Writing an unset stop date would put a line into the
    // file that the next load could not accept.
    EXPECT_EQ(ReadFile("L.dat"), file);  // no end of the period the reader would refuse
}

}  // namespace
