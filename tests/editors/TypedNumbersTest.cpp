// Numbers a user types into the option editors, as the user meets them: a
// field that does not read whole (a decimal comma, letters, nothing, a value
// beyond its 4-byte type) or that lies outside what it takes is named in a
// message, the dialog stays open on it and nothing is changed; once it reads,
// OK writes what was typed.
#include "editors/DialogFields.h"
#include "editors/DischargesEditor.h"
#include "editors/HydrodynamicEditor.h"
#include "editors/ModelOptions.h"
#include "editors/ModuleDialogTools.h"
#include "editors/ParticleEditor.h"
#include "foundation/Text.h"
#include "grid/GridFixtures.h"
#include "platform/Controls.h"
#include "platform/ScriptedUser.h"
#include "EditorResources.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>

using namespace platform;
using namespace tidra::test;
namespace fs = std::filesystem;

// Types good and bad numbers into the model, hydrodynamic, discharge and particle dialogs and
// checks the message, the page that stays open and the file afterwards. The two reading functions
// are tested directly first; the dialog tests then feed one shared list of unreadable reals to a
// field of each editor. Dialogs are modal, so a test registers what the user will do before it
// opens one, and an answer to a message box before the click that raises it. Nested dialogs are
// registered from inside the action of the outer one.
inline namespace TIDRA_FILE_ID {

constexpr const char* RealTakes = " It takes a number with a decimal point, such as 12.5 or 1.5E3.";

// A text to type and the whole message it must bring up.
struct Typed {
    std::string Text;
    std::string Message;
};

// What a real field says of each kind of text it refuses.
std::vector<Typed> UnreadableReals(const std::string& field) {
    // Only a text with a comma gets the hint about the decimal mark; "12.5." is refused without
    // it. 1e40 is well formed but above the largest 4-byte real, about 3.4E38, so it is named as
    // out of range and not as unreadable.
    return {{"12,5", field + ": \"12,5\" is not a number (the decimal mark is a point, not a comma)." + RealTakes},
            {"1,5", field + ": \"1,5\" is not a number (the decimal mark is a point, not a comma)." + RealTakes},
            {"abc", field + ": \"abc\" is not a number." + RealTakes},
            {"", field + ": nothing is entered." + RealTakes},
            {"1e40", field + ": \"1e40\" is beyond the range of the field's 4-byte number." + RealTakes},
            {"12.5.", field + ": \"12.5.\" is not a number." + RealTakes}};
}

// Looks up the page shown at the moment of the call. Take it after a tab switch, since a handle
// fetched earlier may belong to the page before; comparing two results shows whether the dialog
// stayed where it was.
HWND Page(HWND dialog) { return ModuleDialogTools::TabHeaderOf(dialog)->CurrentPage; }

// Builds a line as the editors write it, with the key padded to 24 characters: DT gets 22 blanks
// before the colon, INITIAL_ELEVATION_VALUE only one.
std::string Key(const std::string& key, const std::string& value) { return tidra::CutPad(key, 24) + ": " + value; }

TEST(ModuleDialogToolsFields, TextsReadWholeOrNotAtAll) {
    using ModuleDialogTools::FieldRead;
    struct RealCase {
        const char* Text;
        FieldRead Read;
        float Value;  // 42 where nothing is read
    } reals[] = {
        {"12.5", FieldRead::Read, 12.5f},       {" -.5 ", FieldRead::Read, -0.5f},
        {"1.5d2", FieldRead::Read, 150.0f},     {"2.5E3", FieldRead::Read, 2500.0f},
        {"3.4028235E+38", FieldRead::Read, 3.4028235e38f},
        {"12,5", FieldRead::NotANumber, 42.0f}, {"1 5", FieldRead::NotANumber, 42.0f},
        {"abc", FieldRead::NotANumber, 42.0f},  {"1e", FieldRead::NotANumber, 42.0f},
        {"", FieldRead::Empty, 42.0f},          {"  ", FieldRead::Empty, 42.0f},
        {"1e40", FieldRead::OutOfRange, 42.0f}, {"-1e39", FieldRead::OutOfRange, 42.0f},
        {"1e-50", FieldRead::OutOfRange, 42.0f}};
    // Blanks around a number are allowed but not within it, and d works as an exponent letter, so
    // 1.5d2 is 150. 1e-50 is too small for a 4-byte real and counts as out of range instead of
    // quietly becoming 0.
    for (const RealCase& c : reals) {
        SCOPED_TRACE(c.Text);
        // Starting from 42 shows that a refused text leaves the caller's value alone: a reader
        // that stored 0 or the leading 12 of "12,5" would fail here.
        float value = 42.0f;
        EXPECT_EQ(ModuleDialogTools::ReadWholeReal(c.Text, value), c.Read);
        EXPECT_EQ(value, c.Value);
    }
    struct IntegerCase {
        const char* Text;
        bool Signed;
        FieldRead Read;
        int Value;
    } integers[] = {
        {" 7 ", false, FieldRead::Read, 7},           {"2147483647", false, FieldRead::Read, INT_MAX},
        {"-3", true, FieldRead::Read, -3},            {"-2147483648", true, FieldRead::Read, INT_MIN},
        {"-3", false, FieldRead::NotANumber, 42},     {"2.5", true, FieldRead::NotANumber, 42},
        {"1e3", true, FieldRead::NotANumber, 42},     {"", true, FieldRead::Empty, 42},
        {"2147483648", true, FieldRead::OutOfRange, 42}, {"99999999999999999999", false, FieldRead::OutOfRange, 42}};
    // Without Signed a minus makes the text no number at all, so "-3" is not reported as out of
    // range. 2147483648 is one above the largest int, and the text of twenty nines would overflow
    // even a 64-bit integer.
    for (const IntegerCase& c : integers) {
        SCOPED_TRACE(c.Text);
        int value = 42;
        EXPECT_EQ(ModuleDialogTools::ReadWholeInteger(c.Text, value, c.Signed), c.Read);
        EXPECT_EQ(value, c.Value);
    }
}

class TypedNumbers : public TempDirTest {
protected:
    // An entry left in the script means that an expected dialog or message never came up, so a
    // refusal that silently stopped happening fails here. The check comes before the base class
    // takes down the test's directory.
    void TearDown() override {
        EXPECT_TRUE(user.Pending().empty());
        TempDirTest::TearDown();
    }
    ScriptedUser user;
};

// The model's time step and dates: each text is refused on OK, before the
// check that the step is above 0; the page keeps the text, and the file is
// written only once the field reads.
TEST_F(TypedNumbers, ModelTimeStepAndDates) {
    std::vector<Typed> cases = UnreadableReals("Time Step (s)");
    for (const Typed& c : cases) {
        SCOPED_TRACE(c.Text);
        std::string name = tidra::CutPad("Run_1", 256);
        // The dialog must set this itself: 1 after OK and 0 after Cancel, so -1 would show that it
        // was left untouched.
        int ok = -1;
        user.OnDialog("Model Options", [&](HWND dialog) {
            HWND page = Page(dialog);
            user.Type(page, ModelEditor::IDC_DT, c.Text);
            // The answer is queued first because the click on OK does not come back until the
            // message box has been closed.
            user.AnswerMessageBox(IDOK, c.Message, "Error");
            user.Click(dialog, IDOK);
            // The same handle means the page was neither closed nor rebuilt, so the text checked
            // next is the one the user typed.
            EXPECT_EQ(Page(dialog), page);
            EXPECT_EQ(WindowText(GetDlgItem(page, ModelEditor::IDC_DT)), c.Text);
            // Leaving the page is refused the same way.
            user.AnswerMessageBox(IDOK, c.Message, "Error");
            // The second answer is needed because the first was used up by OK. The attempt to
            // switch must leave the first page current.
            user.SelectTab(GetDlgItem(dialog, ModelEditor::IDC_MODEL_TABS), 1);
            EXPECT_EQ(Page(dialog), page);
            // Shows that the refusals leave the dialog usable: one correction on the same page is
            // enough for OK to go through.
            user.Type(page, ModelEditor::IDC_DT, "12.5");
            user.Click(dialog, IDOK);
        });
        ModelEditor::ModelDialog(EditorResources(), nullptr, "Model_1.dat", name, ok, "Hydrodynamic_1.dat");
        EXPECT_EQ(ok, 1);
        // The fourth line holds the step, written with two decimals, so 12.5 comes out as 12.50.
        EXPECT_EQ(ReadLines("Model_1.dat").at(3), Key("DT", "12.50"));
        // Removed so that the next text also starts without a model file, as the first one did.
        fs::remove("Model_1.dat");
    }
    // A date field takes digits only: left empty or beyond its range, it is named.
    const Typed dates[] = {
        {"", "Start day: nothing is entered. It takes a whole number from 0 to 2147483647."},
        {"99999999999", "Start day: \"99999999999\" is beyond the range of the field's 4-byte number. It takes a "
                        "whole number from 0 to 2147483647."}};
    for (const Typed& c : dates) {
        SCOPED_TRACE(c.Text);
        std::string name = tidra::CutPad("Run_1", 256);
        int ok = -1;
        user.OnDialog("Model Options", [&](HWND dialog) {
            user.Type(Page(dialog), 1108, c.Text);
            user.AnswerMessageBox(IDOK, c.Message, "Error");
            user.Click(dialog, IDOK);
            // The refused OK left the dialog open, so it takes Cancel to end it; ok is then 0 and
            // no file may appear.
            user.Click(dialog, IDCANCEL);
        });
        ModelEditor::ModelDialog(EditorResources(), nullptr, "Model_1.dat", name, ok, "Hydrodynamic_1.dat");
        EXPECT_EQ(ok, 0);
        EXPECT_FALSE(fs::exists("Model_1.dat"));
    }
}

// The hydrodynamic Initial Elevation keeps its value until what is typed reads.
TEST_F(TypedNumbers, HydrodynamicInitialElevation) {
    const std::string source = "INITIAL_ELEVATION : 1\nINITIAL_ELEVATION_VALUE : 2.5\n";
    for (const Typed& c : UnreadableReals("Initial Elevation")) {
        SCOPED_TRACE(c.Text);
        WriteFile("H.dat", source);
        user.OnDialog("Hydrodynamic Options", [&](HWND dialog) {
            // The field is on the second page, so the tab is switched before Page is asked for the
            // handle.
            user.SelectTab(GetDlgItem(dialog, HydrodynamicEditor::IDC_HYDRODYNAMIC_TABS), 1);
            HWND page = Page(dialog);
            user.Type(page, 1023, c.Text);
            user.AnswerMessageBox(IDOK, c.Message, "Error");
            user.Click(dialog, IDOK);
            EXPECT_EQ(Page(dialog), page);
            user.Click(dialog, IDCANCEL);
        });
        HydrodynamicEditor::HydrodynamicDialog(EditorResources(), nullptr, "H.dat", "Points.dat");
        // Compared as a whole, because a save would rewrite more than the one value: the file
        // written after OK below has at least 24 lines, the source only two.
        EXPECT_EQ(ReadFile("H.dat"), source);
    }
    // H.dat still holds the source from the last refused case, so 2.5 is the value that 1.5 has to
    // replace.
    user.OnDialog("Hydrodynamic Options", [&](HWND dialog) {
        user.SelectTab(GetDlgItem(dialog, HydrodynamicEditor::IDC_HYDRODYNAMIC_TABS), 1);
        user.Type(Page(dialog), 1023, "1.5");
        user.Click(dialog, IDOK);
    });
    HydrodynamicEditor::HydrodynamicDialog(EditorResources(), nullptr, "H.dat", "Points.dat");
    // The elevation is written with three decimals, unlike the time step with its two.
    EXPECT_EQ(ReadLines("H.dat").at(23), Key("INITIAL_ELEVATION_VALUE", "1.500"));
}

// A discharge's cell lies in the run's grid (4 by 5 cells) and among its
// layers (3): outside, below 1 or unreadable it is refused, and so is a real
// that does not read on the Flow page.
TEST_F(TypedNumbers, DischargeCellAndFlow) {
    // Here all 20 cells are water 10 m deep, so only the limits of the grid and its layers can
    // matter.
    WriteFile("Bathymetry.dat", BathymetryFile::Regular(4, 5, std::vector<float>(20, 10.0f), 1000.0f, 1000.0f).Text());
    WriteFile("Geometry_1.dat", "<begindomain>\nID : 1\nTYPE : SIGMA\nLAYERS : 3\nLAYERTHICKNESS : 0.25 0.25 0.5\n"
                                "DOMAINDEPTH : -99\nTOLERANCEDEPTH : 0.05\n<enddomain>\n");
    // The dialog takes the limits from these files and names them in its messages: 4 rows and 5
    // columns from the bathymetry, 3 layers from the geometry.
    const DischargesEditor::DischargeRunFiles run{.Bathymetry = "Bathymetry.dat", .GeometryFile = "Geometry_1.dat"};
    // Page is the index of the tab that holds the control; it is selected before the text goes in.
    struct Case {
        int Page, Control;
        std::string Text, Message;
    };
    std::vector<Case> cases = {
        {0, DischargesEditor::IDC_GRID_I, "999",
         "Grid I: 999 is outside its range. It takes a whole number from 1 to 4 (the grid of Bathymetry.dat)."},
        {0, DischargesEditor::IDC_GRID_J, "-3",
         "Grid J: -3 is outside its range. It takes a whole number from 1 to 5 (the grid of Bathymetry.dat)."},
        {0, DischargesEditor::IDC_GRID_J, "0",
         "Grid J: 0 is outside its range. It takes a whole number from 1 to 5 (the grid of Bathymetry.dat)."},
        {0, DischargesEditor::IDC_LAYER, "0",
         "Grid (Layer): 0 is outside its range. It takes a whole number from 1 to 3 (the layers of "
         "Geometry_1.dat)."},
        {0, DischargesEditor::IDC_LAYER, "4",
         "Grid (Layer): 4 is outside its range. It takes a whole number from 1 to 3 (the layers of "
         "Geometry_1.dat)."},
        {0, DischargesEditor::IDC_GRID_I, "",
         "Grid I: nothing is entered. It takes a whole number from 1 to 4 (the grid of Bathymetry.dat)."},
    };
    // The flow rate is on the second tab and goes through the same steps as the cell fields.
    for (const Typed& t : UnreadableReals("Flow Rate (m3/s)"))
        cases.push_back({1, DischargesEditor::IDC_FLOW_RATE, t.Text, t.Message});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text + " " + std::to_string(c.Control));
        user.OnDialog("Discharge List", [&](HWND dialog) {
            // Registered before the click on Add, because the properties dialog opens and ends
            // within that click.
            user.OnDialog("Discharge Properties", [&](HWND tabs) {
                user.SelectTab(GetDlgItem(tabs, DischargesEditor::IDC_DISCHARGE_TABS), c.Page);
                HWND page = Page(tabs);
                // As if pasted: the digits-only edits take a sign that way.
                SetDlgItemText(page, c.Control, c.Text.c_str());
                user.AnswerMessageBox(IDOK, c.Message, "Error");
                user.Click(tabs, IDOK);
                EXPECT_EQ(Page(tabs), page);
                user.Click(tabs, IDCANCEL);
            });
            user.Click(dialog, DischargesEditor::IDC_ADD_DISCHARGE);
            // The list is closed with OK although the properties were cancelled, so a discharge
            // added by mistake would reach D.dat and be found below.
            user.Click(dialog, IDOK);
        });
        DischargesEditor::DischargesDialog(EditorResources(), nullptr, "D.dat", "Points.dat", run);
        EXPECT_EQ(ReadFile("D.dat").find("<begindischarge>"), std::string::npos);  // no discharge added
    }
    // Inside the grid and its layers the cell is taken.
    user.OnDialog("Discharge List", [&](HWND dialog) {
        user.OnDialog("Discharge Properties", [&](HWND tabs) {
            HWND page = Page(tabs);
            // 4, 5 and 3 are the highest values allowed, which shows that the upper limits
            // themselves are accepted.
            user.Type(page, DischargesEditor::IDC_GRID_I, "4");
            user.Type(page, DischargesEditor::IDC_GRID_J, "5");
            user.Type(page, DischargesEditor::IDC_LAYER, "3");
            // This message is not a refusal of the cell. The new discharge has no properties,
            // which is pointed out on OK, and it is still added and written.
            user.AnswerMessageBox(IDOK, DischargesEditor::NoPropertiesText, DischargesEditor::NoPropertiesCaption);
            user.Click(tabs, IDOK);
        });
        user.Click(dialog, DischargesEditor::IDC_ADD_DISCHARGE);
        user.Click(dialog, IDOK);
    });
    DischargesEditor::DischargesDialog(EditorResources(), nullptr, "D.dat", "Points.dat", run);
    const std::string written = ReadFile("D.dat");
    // The keys are padded to 24 characters, as in Key, so a change in the width of the column
    // fails here too.
    for (const char* line : {"I_CELL                  : 4", "J_CELL                  : 5", "K_CELL                  : 3"})
        EXPECT_NE(written.find(line), std::string::npos) << line << "\n" << written;
}

// An origin's position that does not read, a particle count below 1 and an
// empty name are refused; the file keeps what it held.
TEST_F(TypedNumbers, OriginPositionCountAndName) {
    // One complete point origin. Its Y is 5000, so the text 5000.5 searched for at the end cannot
    // come from here.
    const std::string source =
        "OUTPUT_CONC : 1\n<BeginOrigin>\nORIGIN_NAME : Outfall\nEMISSION_SPATIAL : Point\n"
        "EMISSION_TEMPORAL : Instantaneous\nPOINT_VOLUME : 3\nFLOAT : 0\nMOVEMENT : NotRandom\nNBR_PARTIC : 2\n"
        "POSITION_METERS : 1000 5000\nDEPTH_METERS : 2\n<EndOrigin>\n";
    struct Case {
        int Page, Control;
        std::string Text, Message;
    };
    // A minus is read as part of the number here, so -5 is reported as out of range, while 2.5 is
    // not a whole number at all. A name of blanks only counts as empty.
    std::vector<Case> cases = {
        {1, ParticleEditor::IDC_POINT_NBR, "-5",
         "Nr. Particle: -5 is outside its range. It takes a whole number from 1 to 2147483647."},
        {1, ParticleEditor::IDC_POINT_NBR, "0",
         "Nr. Particle: 0 is outside its range. It takes a whole number from 1 to 2147483647."},
        {1, ParticleEditor::IDC_POINT_NBR, "2.5",
         "Nr. Particle: \"2.5\" is not a whole number. It takes a whole number from 1 to 2147483647."},
        {0, ParticleEditor::IDC_ORIGIN_NAME, "  ", ParticleEditor::EmptyOriginNameText},
    };
    // Takes over the shared texts except the empty one, and swaps "12,5" for "5000,5" along with
    // its message. That leaves five cases for Y besides the four above.
    for (const Typed& t : UnreadableReals("Y of the Horizontal Position"))
        if (!t.Text.empty()) cases.push_back({1, ParticleEditor::IDC_Y, t.Text == "12,5" ? "5000,5" : t.Text,
                                              t.Text == "12,5" ? "Y of the Horizontal Position: \"5000,5\" is not a "
                                                                 "number (the decimal mark is a point, not a comma)." +
                                                                     std::string(RealTakes)
                                                               : t.Message});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text + " " + std::to_string(c.Control));
        // Written anew for each case, so that a case which wrongly saved could not spoil the next
        // one.
        WriteFile("L.dat", source);
        user.OnDialog("Lagrangian Options", [&](HWND dialog) {
            user.OnDialog("Origin Properties", [&](HWND tabs) {
                user.SelectTab(GetDlgItem(tabs, ParticleEditor::IDC_ORIGIN_TABS), c.Page);
                HWND page = Page(tabs);
                user.Type(page, c.Control, c.Text);
                user.AnswerMessageBox(IDOK, c.Message, "Error");
                user.Click(tabs, IDOK);
                EXPECT_EQ(Page(tabs), page);
                user.Click(tabs, IDCANCEL);
            });
            // Modify works on the selected row, so the only origin is selected first. The Origin
            // Properties action is already registered by then and runs during the click on Modify.
            user.ClickListRow(GetDlgItem(dialog, ParticleEditor::IDC_ORIGIN_LIST), 0);
            user.Click(dialog, ParticleEditor::IDC_MODIFY_ORIGIN);
            user.Click(dialog, IDCANCEL);
        });
        ParticleEditor::LagrangianDialog(EditorResources(), nullptr, "L.dat", "Points.dat");
        // Both dialogs were cancelled, so the file must match the source to the last character.
        EXPECT_EQ(ReadFile("L.dat"), source);
    }
    // What reads is taken in full.
    user.OnDialog("Lagrangian Options", [&](HWND dialog) {
        // No message box is answered in this action: a Y that reads is accepted without any
        // question.
        user.OnDialog("Origin Properties", [&](HWND tabs) {
            user.SelectTab(GetDlgItem(tabs, ParticleEditor::IDC_ORIGIN_TABS), 1);
            user.Type(Page(tabs), ParticleEditor::IDC_Y, "5000.5");
            user.Click(tabs, IDOK);
        });
        user.ClickListRow(GetDlgItem(dialog, ParticleEditor::IDC_ORIGIN_LIST), 0);
        user.Click(dialog, ParticleEditor::IDC_MODIFY_ORIGIN);
        // The change made in the inner dialog reaches the file only when the outer one is closed
        // with OK too.
        user.Click(dialog, IDOK);
    });
    ParticleEditor::LagrangianDialog(EditorResources(), nullptr, "L.dat", "Points.dat");
    // Finding 5000.5 shows that the fraction was neither cut off nor rounded away on the way from
    // the field to the file.
    EXPECT_NE(ReadFile("L.dat").find("5000.5"), std::string::npos) << ReadFile("L.dat");
}

}  // namespace
