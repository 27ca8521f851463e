// The discharges options editor under the scripted user: the list, the tabbed
// dialog of a discharge, the property dialog, the point list and the file the
// editor writes.
#include "editors/DischargesEditor.h"

#include "editors/ModuleDialogTools.h"
#include "editors/PropertyPicker.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "platform/Controls.h"
#include "platform/Resources.h"
#include "platform/Services.h"
#include "platform/ScriptedUser.h"
#include "DialogReading.h"
#include "EditorResources.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

#include <algorithm>
#include <filesystem>
#include <memory>

using namespace platform;
using namespace DischargesEditor;
using ModuleDischarges::Discharge;
using ModuleDischarges::DischargeProperty;
using namespace tidra::test;
namespace fs = std::filesystem;

inline namespace TIDRA_FILE_ID {

std::string Key(const std::string& key, const std::string& value) { return tidra::CutPad(key, 24) + ": " + value; }

std::string Block(const std::string& lines) { return "<begindischarge>\n" + lines + "<enddischarge>\n"; }
std::string Property(const std::string& lines) { return "<<beginproperty>>\n" + lines + "<<endproperty>>\n"; }

// A variable flow with a series and velocities; a flow over a weir. The first
// carries a constant and a variable property.
const std::string Two =
    Block("NAME : River\nDESCRIPTION : The river\nI_CELL : 12\nJ_CELL : 3\nDEPTHBYGRID : 1\nK_CELL : 2\n"
          "DATA_BASE_FILE : river.dat\nFLOW_COLUMN : 2\nU_COLUMN : 3\nV_COLUMN : 4\n" +
          Property("NAME : temperature\nUNITS : \xBA" "C\nCONSTANT_CONC : 1\nDEFAULTVALUE : 15\n") +
          Property("NAME : salinity\nUNITS : PPM\nCONSTANT_CONC : 0\nTIME_SERIE_COLUMN : 5\n")) +
    Block("NAME : Weir\nI_CELL : 4\nJ_CELL : 5\nDEPTHBYGRID : 1\nK_CELL : 1000\nDEFAULT_FLOW_VALUE : 1.5\n"
          "FLOW_OVER : 1\nWEIR_LENGTH : 2.5\nWEIR_COEF : 0.4\nCREST_HEIGTH : -0.25\n");

// The block of a new discharge accepted at once.
const std::vector<std::string> NewBlock = {"", "", "", "<begindischarge>", Key("NAME", "New Discharge"),
                                           Key("DESCRIPTION", "Enter a short description"), Key("I_CELL", "1"),
                                           Key("J_CELL", "1"), Key("DEPTHBYGRID", "1"), Key("K_CELL", "1"),
                                           Key("ALTERNATIVE_LOCATIONS", "0"), Key("DEFAULT_FLOW_VALUE", "0.0000"),
                                           "<enddischarge>"};
const std::string Title = " Discharges data file. DO NOT EDIT";

class DischargesEditorTest : public TempDirTest {
protected:
    void Edit(const std::string& file = "D.dat") {
        DischargesDialog(EditorResources(), nullptr, file, "Points.dat");
        EXPECT_EQ(CurrentDischargesState(), nullptr);
        EXPECT_TRUE(user.Pending().empty());
    }
    // Loads the file and accepts the list at once.
    void LoadAndOk(const std::string& file = "D.dat") {
        user.OnDialog("Discharge List", [&](HWND dialog) { user.Click(dialog, IDOK); });
        Edit(file);
    }
    static HWND List(HWND dialog) { return GetDlgItem(dialog, IDC_DISCHARGE_LIST); }
    static HWND Page(HWND dialog) { return ModuleDialogTools::TabHeaderOf(dialog)->CurrentPage; }
    void Tab(HWND dialog, int index) { user.SelectTab(GetDlgItem(dialog, IDC_DISCHARGE_TABS), index); }
    static bool ReadOnly(HWND dialog, int id) {
        return (GetWindowLong(GetDlgItem(dialog, id), GWL_STYLE) & ES_READONLY) != 0;
    }
    // The selected item of the units box; "<none>" without a selection.
    static std::string Units(HWND dialog) {
        HWND units = GetDlgItem(dialog, IDC_UNITS);
        const auto selected = SendMessage(units, CB_GETCURSEL, 0, 0);
        if (selected == CB_ERR) return "<none>";
        char text[256] = {};
        SendMessage(units, CB_GETLBTEXT, static_cast<WPARAM>(selected), reinterpret_cast<LPARAM>(text));
        return text;
    }
    static bool IsChecked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
    // Runs the tabbed dialog of the row (Modify) with action.
    void Modify(HWND list, int row, std::function<void(HWND)> action) {
        user.OnDialog("Discharge Properties", std::move(action));
        user.ClickListRow(List(list), row);
        user.Click(list, IDC_MODIFY_DISCHARGE);
    }
    void Add(HWND list, std::function<void(HWND)> action) {
        user.OnDialog("Discharge Properties", std::move(action));
        user.Click(list, IDC_ADD_DISCHARGE);
    }
    // Page 106's Add: picks the row of the picker, then runs action in the property dialog.
    void AddProperty(HWND page, int pickerRow, const std::string& caption, std::function<void(HWND)> action) {
        user.OnDialog("Available Properties", [this, pickerRow](HWND picker) {
            user.ClickListRow(GetDlgItem(picker, ModuleDialogTools::IDC_EULERIAN_LIST), pickerRow);
            user.Click(picker, ModuleDialogTools::IDC_EULERIAN_SELECT);
        });
        user.OnDialog(caption, std::move(action));
        user.Click(page, IDC_ADD_PROPERTY);
    }
    std::vector<std::string> Lines(const std::string& file = "D.dat") { return ReadLines(file); }
    static bool Has(const std::vector<std::string>& lines, const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    static bool HasKey(const std::vector<std::string>& lines, const std::string& key) {
        const std::string start = tidra::CutPad(key, 24) + ":";
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
    }
    ScriptedUser user;
};

TEST_F(DischargesEditorTest, LoadedFileIsShownAsTheReaderRecordsIt) {
    WriteFile("D.dat", Two);
    user.OnDialog("Discharge List", [&](HWND dialog) {
        EXPECT_EQ(Rows(List(dialog), 5),
                  (std::vector<std::string>{"River|  1| 12|  3|  2(Layer)", "Weir|  2|  4|  5|***(Layer)"}));
        Modify(dialog, 0, [&](HWND tabs) {
            HWND page = Page(tabs);
            EXPECT_EQ(Text(page, IDC_NAME), "River");
            EXPECT_EQ(Text(page, IDC_DESCRIPTION), "The river");
            EXPECT_EQ(Text(page, IDC_GRID_I), "12");
            EXPECT_TRUE(IsChecked(page, IDC_BY_LAYER));
            EXPECT_EQ(Text(page, IDC_LAYER), "2");
            EXPECT_FALSE(ReadOnly(page, IDC_LAYER));
            EXPECT_TRUE(ReadOnly(page, IDC_DEPTH));
            Tab(tabs, 1);
            page = Page(tabs);
            EXPECT_TRUE(IsChecked(page, IDC_VARIABLE_FLOW));
            EXPECT_EQ(Text(page, IDC_DATA_FILE), "river.dat");
            EXPECT_EQ(Text(page, IDC_FLOW_COLUMN), "2");
            EXPECT_TRUE(IsChecked(page, IDC_VEL_X));
            EXPECT_EQ(Text(page, IDC_U_COLUMN), "3");
            EXPECT_TRUE(IsChecked(page, IDC_VEL_Y));
            EXPECT_EQ(Text(page, IDC_V_COLUMN), "4");
            EXPECT_FALSE(Enabled(page, IDC_FLOW_RATE));
            EXPECT_FALSE(Enabled(page, IDC_WEIR_LENGTH));
            Tab(tabs, 2);
            page = Page(tabs);
            HWND properties = GetDlgItem(page, IDC_PROPERTY_LIST);
            EXPECT_EQ(Rows(properties, 1), (std::vector<std::string>{"temperature", "salinity"}));
            // A loaded variable property under a variable flow; units by prefix, any case.
            user.OnDialog("Properties of salinity", [&](HWND prop) {
                EXPECT_TRUE(IsChecked(prop, IDC_VARIABLE_CONC));
                EXPECT_EQ(Text(prop, IDC_CONC_COLUMN), "5");
                EXPECT_TRUE(ReadOnly(prop, IDC_CONCENTRATION));
                EXPECT_EQ(Units(prop), "ppm");
                user.Click(prop, IDCANCEL);
            });
            user.ClickListRow(properties, 1);
            user.Click(page, IDC_MODIFY_PROPERTY);
            user.OnDialog("Properties of temperature", [&](HWND prop) {
                EXPECT_TRUE(IsChecked(prop, IDC_CONSTANT_CONC));
                EXPECT_EQ(Text(prop, IDC_CONCENTRATION), "15");
                EXPECT_EQ(Units(prop), "\xBA" "C");
                user.Click(prop, IDCANCEL);
            });
            user.ClickListRow(properties, 0);
            user.Click(page, IDC_MODIFY_PROPERTY);
            user.Click(tabs, IDCANCEL);
        });
        Modify(dialog, 1, [&](HWND tabs) {
            Tab(tabs, 1);
            HWND page = Page(tabs);
            EXPECT_TRUE(IsChecked(page, IDC_FLOW_OVER));
            EXPECT_EQ(Text(page, IDC_WEIR_LENGTH), "2.5");
            EXPECT_EQ(Text(page, IDC_CREST_HEIGHT), "-0.25");
            EXPECT_FALSE(Enabled(page, IDC_DATA_FILE));
            user.Click(tabs, IDCANCEL);
        });
        user.Click(dialog, IDCANCEL);
    });
    Edit();
    EXPECT_EQ(ReadFile("D.dat"), Two);  // Cancel writes nothing
}

TEST_F(DischargesEditorTest, NewDischargeAcceptedAtOnceWritesItsBlockAndReadsBack) {
    LoadAndOk();  // a missing file opens an empty list; OK creates it
    EXPECT_EQ(Lines(), std::vector<std::string>{Title});

    user.OnDialog("Discharge List", [&](HWND dialog) {
        Add(dialog, [&](HWND tabs) {
            // Without a property the user is told what the model makes of it:
            // Cancel goes back to the discharge, OK saves it so.
            user.AnswerMessageBox(IDCANCEL, NoPropertiesText, NoPropertiesCaption);
            user.Click(tabs, IDOK);
            EXPECT_TRUE(IsWindow(tabs));
            EXPECT_EQ(MessageBoxesShown().back().Owner, tabs);
            user.AnswerMessageBox(IDOK, NoPropertiesText, NoPropertiesCaption);
            user.Click(tabs, IDOK);
        });
        EXPECT_EQ(Rows(List(dialog), 5), std::vector<std::string>{"New Discharge|  1|  1|  1|  1(Layer)"});
        user.Click(dialog, IDOK);
    });
    Edit();
    std::vector<std::string> expected{Title};
    expected.insert(expected.end(), NewBlock.begin(), NewBlock.end());
    EXPECT_EQ(Lines(), expected);
    const std::string written = ReadFile("D.dat");
    LoadAndOk();
    EXPECT_EQ(ReadFile("D.dat"), written);
}

TEST_F(DischargesEditorTest, AddThenCancelLeavesTheListAsBeforeAlsoWithPropertiesAdded) {
    WriteFile("D.dat", Two);
    LoadAndOk();
    const std::string written = ReadFile("D.dat");
    user.OnDialog("Discharge List", [&](HWND dialog) {
        Add(dialog, [&](HWND tabs) { user.Click(tabs, IDCANCEL); });
        Add(dialog, [&](HWND tabs) {
            Tab(tabs, 2);
            const ModuleDischarges::Discharge& added = *CurrentDischargesState()->CurrentDischarge;
            EXPECT_EQ(added.NumberOfProperties, ModuleDischarges::NullInteger);
            AddProperty(Page(tabs), 0, "Properties of temperature", [&](HWND prop) { user.Click(prop, IDOK); });
            EXPECT_EQ(added.NumberOfProperties, 1);
            AddProperty(Page(tabs), 1, "Properties of salinity", [&](HWND prop) { user.Click(prop, IDCANCEL); });
            EXPECT_EQ(added.NumberOfProperties, 2);
            EXPECT_EQ(Rows(GetDlgItem(Page(tabs), IDC_PROPERTY_LIST), 1),
                      (std::vector<std::string>{"temperature", "salinity"}));
            user.Click(tabs, IDCANCEL);
        });
        EXPECT_EQ(Rows(List(dialog), 1), (std::vector<std::string>{"River", "Weir"}));
        user.Click(dialog, IDOK);
    });
    Edit();
    EXPECT_EQ(ReadFile("D.dat"), written);
}

TEST_F(DischargesEditorTest, FlowRadiosEnableTheirFieldsAndSaveTheChosenType) {
    user.OnDialog("Discharge List", [&](HWND dialog) {
        Add(dialog, [&](HWND tabs) {
            Tab(tabs, 1);
            HWND page = Page(tabs);
            const int variable[] = {IDC_DATA_FILE, IDC_BROWSE, IDC_EDIT_DATA_FILE, IDC_FLOW_COLUMN,
                                    IDC_VEL_X,     IDC_U_COLUMN, IDC_VEL_Y,        IDC_V_COLUMN};
            struct Case {
                int Radio;
                bool Constant, Variable, Over;
            };
            for (const Case& c : {Case{IDC_VARIABLE_FLOW, false, true, false}, Case{IDC_FLOW_OVER, false, false, true},
                                  Case{IDC_CONSTANT_FLOW, true, false, false}}) {
                user.Click(page, c.Radio);
                EXPECT_EQ(Enabled(page, IDC_FLOW_RATE), c.Constant) << c.Radio;
                for (int id : variable) EXPECT_EQ(Enabled(page, id), c.Variable) << c.Radio << " " << id;
                for (int id : {IDC_WEIR_LENGTH, IDC_WEIR_COEF, IDC_CREST_HEIGHT})
                    EXPECT_EQ(Enabled(page, id), c.Over) << c.Radio << " " << id;
            }
            EXPECT_EQ(Text(page, IDC_FLOW_RATE), "0");
            user.Click(page, IDC_VARIABLE_FLOW);
            EXPECT_EQ(Text(page, IDC_FLOW_COLUMN), "1");
            user.Type(page, IDC_DATA_FILE, "  flow.dat");
            user.Type(page, IDC_FLOW_COLUMN, "2");
            user.Click(page, IDC_VEL_Y);
            user.Type(page, IDC_V_COLUMN, "7");
            user.AnswerMessageBox(IDOK, NoPropertiesText, NoPropertiesCaption);  // no property
            user.Click(tabs, IDOK);
        });
        Add(dialog, [&](HWND tabs) {
            Tab(tabs, 1);
            HWND page = Page(tabs);
            user.Click(page, IDC_FLOW_OVER);
            user.Type(page, IDC_WEIR_LENGTH, "2.5");
            user.Type(page, IDC_WEIR_COEF, "-0.25");
            // Not a number: named, the page stays and the height keeps 0 until it reads.
            user.Type(page, IDC_CREST_HEIGHT, "x");
            user.AnswerMessageBox(IDOK, "Crest Height: \"x\" is not a number. It takes a number with a decimal point, "
                                        "such as 12.5 or 1.5E3.", "Error");
            user.Click(tabs, IDOK);
            EXPECT_EQ(Page(tabs), page);
            user.Type(page, IDC_CREST_HEIGHT, "0");
            user.AnswerMessageBox(IDOK, NoPropertiesText, NoPropertiesCaption);  // no property
            user.Click(tabs, IDOK);
        });
        user.Click(dialog, IDOK);
    });
    Edit();
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 1u + 15u + 17u);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 12, lines.begin() + 15),
              (std::vector<std::string>{Key("DATA_BASE_FILE", "flow.dat"), Key("FLOW_COLUMN", "2"),
                                        Key("V_COLUMN", "7")}));
    EXPECT_EQ(lines[15], "<enddischarge>");
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 27, lines.end()),
              (std::vector<std::string>{Key("DEFAULT_FLOW_VALUE", "0.0000"), Key("FLOW_OVER", "1"),
                                        Key("WEIR_LENGTH", "2.5000"), Key("WEIR_COEF", "-0.2500"),
                                        Key("CREST_HEIGTH", "0.0000"), "<enddischarge>"}));
    const std::string written = ReadFile("D.dat");
    LoadAndOk();
    EXPECT_EQ(ReadFile("D.dat"), written);
}

TEST_F(DischargesEditorTest, VariableConcentrationIsRefusedWhileTheFlowIsConstant) {
    WriteFile("D.dat", Block("NAME : Pipe\nI_CELL : 1\nJ_CELL : 1\nK_CELL : 1\n" +
                             Property("NAME : oxygen\nUNITS : mg/l\nCONSTANT_CONC : 0\nDEFAULTVALUE : 7\n")));
    user.OnDialog("Discharge List", [&](HWND dialog) {
        Modify(dialog, 0, [&](HWND tabs) {
            Tab(tabs, 2);
            HWND page = Page(tabs);
            // Loaded variable: shown without a message; choosing it again is refused.
            user.OnDialog("Properties of oxygen", [&](HWND prop) {
                EXPECT_TRUE(IsChecked(prop, IDC_VARIABLE_CONC));
                EXPECT_EQ(Units(prop), "mg/l");
                user.AnswerMessageBox(IDOK, VariableConcentrationText, "Error");
                user.Click(prop, IDC_VARIABLE_CONC);
                EXPECT_TRUE(IsChecked(prop, IDC_CONSTANT_CONC));
                EXPECT_FALSE(IsChecked(prop, IDC_VARIABLE_CONC));
                EXPECT_FALSE(ReadOnly(prop, IDC_CONCENTRATION));
                EXPECT_EQ(Text(prop, IDC_CONCENTRATION), "7");
                user.Click(prop, IDOK);
            });
            user.ClickListRow(GetDlgItem(page, IDC_PROPERTY_LIST), 0);
            user.Click(page, IDC_MODIFY_PROPERTY);
            // A new property: "Units" selects no item and is kept.
            AddProperty(page, 15, "Properties of oxygen", [&](HWND prop) {
                EXPECT_EQ(Units(prop), "<none>");
                EXPECT_TRUE(IsChecked(prop, IDC_CONSTANT_CONC));
                user.AnswerMessageBox(IDOK, "Can't set variable concentration. \n Flow is constant.", "Error");
                user.Click(prop, IDC_VARIABLE_CONC);
                user.Click(prop, IDOK);
            });
            user.Click(tabs, IDOK);
        });
        user.Click(dialog, IDOK);
    });
    Edit();
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 32u);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 15, lines.begin() + 21),
              (std::vector<std::string>{Key("NAME", "oxygen"), Key("UNITS", "mg/l"),
                                        Key("DESCRIPTION", "No description was given."),
                                        Key("CONSTANT_CONC", "1"), Key("DEFAULTVALUE", "7.0000"), "<<endproperty>>"}));
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 24, lines.begin() + 29),
              (std::vector<std::string>{Key("NAME", "oxygen"), Key("UNITS", "Units"),
                                        Key("DESCRIPTION", "Enter a short description"), Key("CONSTANT_CONC", "1"),
                                        Key("DEFAULTVALUE", "0.0000")}));
}

TEST_F(DischargesEditorTest, VariablePropertyUnderAVariableFlowWritesItsColumnAndUnits) {
    user.OnDialog("Discharge List", [&](HWND dialog) {
        Add(dialog, [&](HWND tabs) {
            Tab(tabs, 1);
            user.Click(Page(tabs), IDC_VARIABLE_FLOW);
            user.Type(Page(tabs), IDC_DATA_FILE, "s.dat");
            Tab(tabs, 2);
            AddProperty(Page(tabs), 1, "Properties of salinity", [&](HWND prop) {
                user.Click(prop, IDC_VARIABLE_CONC);
                EXPECT_EQ(Text(prop, IDC_CONC_COLUMN), "1");
                EXPECT_TRUE(ReadOnly(prop, IDC_CONCENTRATION));
                user.Type(prop, IDC_CONC_COLUMN, "3");
                user.SelectComboItem(GetDlgItem(prop, IDC_UNITS), 1);
                user.Type(prop, IDC_PROPERTY_DESCRIPTION, "  sea salt");
                user.Click(prop, IDOK);
            });
            user.Click(tabs, IDOK);
        });
        user.Click(dialog, IDOK);
    });
    Edit();
    const auto lines = Lines();
    EXPECT_TRUE(Has(lines, Key("UNITS", "ppm")));
    EXPECT_TRUE(Has(lines, Key("DESCRIPTION", "sea salt")));
    EXPECT_TRUE(Has(lines, Key("CONSTANT_CONC", "0")));
    EXPECT_TRUE(Has(lines, Key("TIME_SERIE_COLUMN", "3")));
    EXPECT_FALSE(HasKey(lines, "DEFAULTVALUE"));
    const std::string written = ReadFile("D.dat");
    LoadAndOk();
    EXPECT_EQ(ReadFile("D.dat"), written);
}

TEST_F(DischargesEditorTest, ConstantChosenForASeriesPropertyDropsItsColumn) {
    WriteFile("D.dat", Two);
    user.OnDialog("Discharge List", [&](HWND dialog) {
        Modify(dialog, 0, [&](HWND tabs) {
            Tab(tabs, 2);
            HWND page = Page(tabs);
            HWND list = GetDlgItem(page, IDC_PROPERTY_LIST);
            user.OnDialog("Properties of salinity", [&](HWND prop) {
                user.Click(prop, IDC_CONSTANT_CONC);
                EXPECT_EQ(Text(prop, IDC_CONCENTRATION), "0");
                EXPECT_TRUE(ReadOnly(prop, IDC_CONC_COLUMN));
                user.Type(prop, IDC_CONCENTRATION, "4");
                user.Click(prop, IDOK);
            });
            user.ClickListRow(list, 1);
            user.Click(page, IDC_MODIFY_PROPERTY);
            user.OnDialog("Properties of temperature", [&](HWND prop) { user.Click(prop, IDOK); });
            user.ClickListRow(list, 0);
            user.Click(page, IDC_MODIFY_PROPERTY);
            user.Click(tabs, IDOK);
        });
        user.Click(dialog, IDOK);
    });
    Edit();
    const auto lines = Lines();
    ASSERT_GT(lines.size(), 34u);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 16, lines.begin() + 35),
              (std::vector<std::string>{"", "<<beginproperty>>", Key("NAME", "temperature"), Key("UNITS", "\xBA" "C"),
                                        Key("DESCRIPTION", "No description was given."), Key("CONSTANT_CONC", "1"),
                                        Key("DEFAULTVALUE", "15.0000"), "<<endproperty>>", "", "", "<<beginproperty>>",
                                        Key("NAME", "salinity"), Key("UNITS", "ppm"),
                                        Key("DESCRIPTION", "No description was given."), Key("CONSTANT_CONC", "1"),
                                        Key("DEFAULTVALUE", "4.0000"), "<<endproperty>>", "", "<enddischarge>"}));
}

TEST_F(DischargesEditorTest, PropertiesGoWithTheirDischarge) {
    WriteFile("D.dat", Block("NAME : Three\nI_CELL : 1\nJ_CELL : 1\nK_CELL : 1\n" +
                             Property("NAME : oxygen\nUNITS : mg/l\n") + Property("NAME : nitrate\nUNITS : mg/l\n") +
                             Property("NAME : ammonia\nUNITS : mg/l\n")) +
                           Block("NAME : Kept\nI_CELL : 1\nJ_CELL : 1\nK_CELL : 1\n"));
    user.OnDialog("Discharge List", [&](HWND dialog) {
        Modify(dialog, 0, [&](HWND tabs) {
            Tab(tabs, 2);
            HWND page = Page(tabs);
            user.ClickListRow(GetDlgItem(page, IDC_PROPERTY_LIST), 1);
            user.Click(page, IDC_DELETE_PROPERTY);
            const ModuleDischarges::Discharge& d = *CurrentDischargesState()->CurrentDischarge;
            ASSERT_NE(d.FirstProperty, nullptr);
            EXPECT_EQ(d.FirstProperty->Next, d.LastProperty);
            EXPECT_EQ(d.LastProperty->Previous, d.FirstProperty);
            EXPECT_EQ(d.NumberOfProperties, 2);
            user.Click(tabs, IDOK);
        });
        user.ClickListRow(List(dialog), 0);
        user.Click(dialog, IDC_CLEAR_DISCHARGE);
        Add(dialog, [&](HWND tabs) {
            Tab(tabs, 2);
            AddProperty(Page(tabs), 0, "Properties of temperature", [&](HWND prop) { user.Click(prop, IDOK); });
            AddProperty(Page(tabs), 1, "Properties of salinity", [&](HWND prop) { user.Click(prop, IDOK); });
            user.Click(tabs, IDOK);
        });
        user.ClickListRow(List(dialog), 1);
        user.Click(dialog, IDC_CLEAR_DISCHARGE);
        EXPECT_EQ(Rows(List(dialog), 2), std::vector<std::string>{"Kept|  1"});
        user.Click(dialog, IDOK);
    });
    Edit();
    EXPECT_FALSE(Has(Lines(), "<<beginproperty>>"));
}

TEST_F(DischargesEditorTest, PointListFillsGridIAndJInFull) {
    WriteFile("Points.dat", "<BeginPoint>\nNAME : NorthNorthEast\nID : 1\nI : 10\nJ : 20\n<EndPoint>\n"
                            "<BeginPoint>\nNAME : South\nID : 2\nI : 10001\nJ : 4\n<EndPoint>\n");
    user.OnDialog("Discharge List", [&](HWND dialog) {
        Add(dialog, [&](HWND tabs) {
            HWND page = Page(tabs);
            user.OnDialog("Defined Points", [&](HWND points) {
                EXPECT_EQ(Rows(GetDlgItem(points, IDC_POINT_LIST), 4),
                          (std::vector<std::string>{"NorthNorth|1|10|20", "South|2|10001|4"}));
                user.ClickListRow(GetDlgItem(points, IDC_POINT_LIST), 1);
                user.Click(points, IDC_POINT_SELECT);
            });
            user.Click(page, IDC_SELECT_POINT);
            EXPECT_EQ(Text(page, IDC_GRID_I), "10001");
            EXPECT_EQ(Text(page, IDC_GRID_J), "4");
            // Select without a row, and Cancel, change nothing.
            user.OnDialog("Defined Points", [&](HWND points) { user.Click(points, IDC_POINT_SELECT); });
            user.Click(page, IDC_SELECT_POINT);
            user.OnDialog("Defined Points", [&](HWND points) {
                user.ClickListRow(GetDlgItem(points, IDC_POINT_LIST), 0);
                user.Click(points, IDCANCEL);
            });
            user.Click(page, IDC_SELECT_POINT);
            EXPECT_EQ(Text(page, IDC_GRID_I), "10001");
            user.AnswerMessageBox(IDOK, NoPropertiesText, NoPropertiesCaption);  // no property
            user.Click(tabs, IDOK);
        });
        EXPECT_EQ(Cell(List(dialog), 0, 2), "***");
        user.Click(dialog, IDOK);
    });
    Edit();
    EXPECT_TRUE(Has(Lines(), Key("I_CELL", "10001")));

    fs::remove("Points.dat");  // no points: an empty list
    user.OnDialog("Discharge List", [&](HWND dialog) {
        Modify(dialog, 0, [&](HWND tabs) {
            user.OnDialog("Defined Points", [&](HWND points) {
                EXPECT_EQ(SendMessage(GetDlgItem(points, IDC_POINT_LIST), LVM_GETITEMCOUNT, 0, 0), 0);
                user.Click(points, IDC_POINT_SELECT);
            });
            user.Click(Page(tabs), IDC_SELECT_POINT);
            EXPECT_EQ(Text(Page(tabs), IDC_GRID_I), "10001");
            user.Click(tabs, IDCANCEL);
        });
        user.Click(dialog, IDCANCEL);
    });
    Edit();
}

TEST_F(DischargesEditorTest, BrowseAndEditStartFromTheDataFileField) {
    fs::create_directory("data");
    const std::string directory = CurrentDirectory();
    const std::string longPath(150, 'a');
    user.OnDialog("Discharge List", [&](HWND dialog) {
        Add(dialog, [&](HWND tabs) {
            Tab(tabs, 1);
            HWND page = Page(tabs);
            user.Click(page, IDC_VARIABLE_FLOW);
            user.Click(page, IDC_EDIT_DATA_FILE);  // empty field: Notepad without a file
            user.AnswerFileDialog("data/flow.dat");
            user.Click(page, IDC_BROWSE);
            EXPECT_EQ(Text(page, IDC_DATA_FILE), directory + "/data/flow.dat");
            user.AnswerFileDialog(std::nullopt);
            user.Click(page, IDC_BROWSE);
            user.AnswerFileDialog(longPath);
            user.Click(page, IDC_BROWSE);
            EXPECT_EQ(Text(page, IDC_DATA_FILE), directory + "/data/flow.dat");
            user.Type(page, IDC_DATA_FILE, "  my flow.dat  ");
            user.Click(page, IDC_EDIT_DATA_FILE);
            user.Click(tabs, IDCANCEL);
        });
        user.Click(dialog, IDCANCEL);
    });
    Edit();
    EXPECT_EQ(CurrentDirectory(), directory);
    const auto& shown = FileDialogsShown();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_FALSE(shown[0].Save);
    EXPECT_EQ(shown[0].Title, "Select Data Base...");
    EXPECT_EQ(shown[0].DefaultExtension, "txt");
    EXPECT_EQ(shown[0].Flags, OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_SHOWHELP);
    EXPECT_EQ(shown[0].MaxFile, 128u);
    EXPECT_EQ(shown[0].InitialName, " ");
    EXPECT_EQ(shown[0].Filters, (std::vector<std::pair<std::string, std::string>>{{"DAT Files (*.dat)", "*.dat"},
                                                                                 {"All Files (*.*)", "*.*"}}));
    const auto& launches = ProcessLaunches();
    ASSERT_EQ(launches.size(), 2u);
    EXPECT_EQ(launches[0].Arguments, std::vector<std::string>{"notepad"});
    EXPECT_EQ(launches[1].Arguments, (std::vector<std::string>{"notepad", "my flow.dat"}));
    EXPECT_TRUE(launches[1].Options.NewConsole);
    EXPECT_FALSE(launches[1].Options.InheritHandles);
}

TEST_F(DischargesEditorTest, LoadThenOkKeepsWhatTheModelReads) {
    WriteFile("D.dat",
              Block("NAME : Base\nI_CELL : 1\nJ_CELL : 1\nK_CELL : 1\nDATA_BASE_FILE : a.dat\n"
                    "DEFAULT_FLOW_VALUE : 3.5\n" +
                    Property("NAME : temperature\nUNITS : C\nCONSTANT_CONC : 1\nDEFAULTVALUE : 2\n"
                             "TIME_SERIE_COLUMN : 4\n")) +
                  Block("NAME : Plain\nI_CELL : 2\nJ_CELL : 2\nK_CELL : 1\nDEPTHBYGRID : 0\nDISCHARGE_DEPTH : 2\n"
                        "UTM_X : 1.5\nGEOGRAFIC_X : 1 2 3\nDEFAULT_FLOW_VALUE : 12345.678\n"
                        "DEFAULT_VELOCITY_VALUE : 0.5 -1\n" +
                        Property("NAME : salinity\nUNITS : C\nCONSTANT_CONC : 0\nDEFAULTVALUE : 7\n")));
    user.OnDialog("Discharge List", [&](HWND dialog) {
        EXPECT_EQ(Cell(List(dialog), 1, 4), "   2.00(m)");
        Modify(dialog, 1, [&](HWND tabs) {
            EXPECT_TRUE(IsChecked(Page(tabs), IDC_BY_DEPTH));
            EXPECT_EQ(Text(Page(tabs), IDC_DEPTH), "2");
            Tab(tabs, 1);
            EXPECT_EQ(Text(Page(tabs), IDC_FLOW_RATE), "12345.678");
            user.Click(tabs, IDOK);  // saves the untouched flow page
        });
        user.Click(dialog, IDOK);
    });
    Edit();
    const auto lines = Lines();
    ASSERT_GT(lines.size(), 29u);
    const std::vector<std::string> base(lines.begin() + 5, lines.begin() + 23);
    EXPECT_EQ(base, (std::vector<std::string>{
                        Key("NAME", "Base"), Key("DESCRIPTION", "No description was given."), Key("I_CELL", "1"),
                        Key("J_CELL", "1"), Key("DEPTHBYGRID", "0"), Key("K_CELL", "1"),
                        Key("ALTERNATIVE_LOCATIONS", "0"), Key("DATA_BASE_FILE", "a.dat"),
                        Key("DEFAULT_FLOW_VALUE", "3.5000"), "", "<<beginproperty>>", Key("NAME", "temperature"),
                        Key("UNITS", "C"), Key("DESCRIPTION", "No description was given."),
                        Key("CONSTANT_CONC", "1"), Key("DEFAULTVALUE", "2.0000"), Key("TIME_SERIE_COLUMN", "4"),
                        "<<endproperty>>"}));
    const std::vector<std::string> plain(lines.begin() + 29, lines.end());
    EXPECT_EQ(plain, (std::vector<std::string>{
                         Key("NAME", "Plain"), Key("DESCRIPTION", "No description was given."), Key("I_CELL", "2"),
                         Key("J_CELL", "2"), Key("DEPTHBYGRID", "0"), Key("K_CELL", "1"), Key("UTM_X", "1.5000"),
                         Key("GEOGRAFIC_X", "1         2         3"), Key("DISCHARGE_DEPTH", "2.0000"),
                         Key("ALTERNATIVE_LOCATIONS", "0"), Key("DEFAULT_FLOW_VALUE", "12345.6777"),
                         Key("DEFAULT_VELOCITY_VALUE", "0.5000 -1.0000"), "", "<<beginproperty>>",
                         Key("NAME", "salinity"), Key("UNITS", "C"), Key("DESCRIPTION", "No description was given."),
                         Key("CONSTANT_CONC", "0"), Key("DEFAULTVALUE", "7.0000"), Key("TIME_SERIE_COLUMN", "0"),
                         "<<endproperty>>", "", "<enddischarge>"}));
    const std::string written = ReadFile("D.dat");
    LoadAndOk();
    EXPECT_EQ(ReadFile("D.dat"), written);
}

// A variable property under a variable flow whose file gave no column keeps
// its default value: no column of the reader's missing value is written.
TEST_F(DischargesEditorTest, VariablePropertyWithoutItsColumnIsWrittenWithoutOne) {
    WriteFile("D.dat", Block("NAME : Fed\nI_CELL : 1\nJ_CELL : 1\nK_CELL : 1\nDATA_BASE_FILE : a.dat\n"
                             "FLOW_COLUMN : 2\n" +
                             Property("NAME : salinity\nUNITS : psu\nCONSTANT_CONC : 0\n")));
    LoadAndOk();
    const std::string written = ReadFile("D.dat");
    EXPECT_EQ(written.find("TIME_SERIE_COLUMN"), std::string::npos) << written;
    EXPECT_NE(written.find(Key("DEFAULTVALUE", "0.0000")), std::string::npos) << written;
    LoadAndOk();
    EXPECT_EQ(ReadFile("D.dat"), written);
}

TEST_F(DischargesEditorTest, RealsTooWideForTenCharactersTakeTheSmallestWiderField) {
    struct Case {
        float Value;
        const char* Format;
    };
    for (const Case& c : {Case{12345.678f, "(f10.4)"}, Case{-9999.5f, "(f10.4)"}, Case{123456.7f, "(f11.4)"},
                          Case{-12345.5f, "(f11.4)"}, Case{1.0e9f, "(f15.4)"}})
        EXPECT_EQ(DischargeRealFormat(c.Value), c.Format) << c.Value;
    user.OnDialog("Discharge List", [&](HWND dialog) {
        Add(dialog, [&](HWND tabs) {
            Tab(tabs, 1);
            user.Type(Page(tabs), IDC_FLOW_RATE, "123456.7");
            user.AnswerMessageBox(IDOK, NoPropertiesText, NoPropertiesCaption);  // no property
            user.Click(tabs, IDOK);
        });
        user.Click(dialog, IDOK);
    });
    Edit();
    EXPECT_TRUE(Has(Lines(), Key("DEFAULT_FLOW_VALUE", "123456.7031")));
}

TEST_F(DischargesEditorTest, RowsNotNamesPickTheRecord) {
    WriteFile("D.dat", Block("NAME : Same\nI_CELL : 1\nJ_CELL : 1\nK_CELL : 1\n" +
                             Property("NAME : oxygen\nUNITS : mg/l\nDEFAULTVALUE : 1\n") +
                             Property("NAME : oxygen\nUNITS : mg/l\nDEFAULTVALUE : 2\n") +
                             Property("NAME : oxygen\nUNITS : mg/l\nDEFAULTVALUE : 3\n")) +
                           Block("NAME : Same\nI_CELL : 2\nJ_CELL : 2\nK_CELL : 1\n") +
                           Block("NAME : Same\nI_CELL : 3\nJ_CELL : 3\nK_CELL : 1\n"));
    user.OnDialog("Discharge List", [&](HWND dialog) {
        Modify(dialog, 1, [&](HWND tabs) {
            EXPECT_EQ(Text(Page(tabs), IDC_GRID_I), "2");
            user.Type(Page(tabs), IDC_NAME, "Renamed");
            Tab(tabs, 1);
            user.Click(tabs, IDCANCEL);  // the tab change saved the name; the list is not refilled
        });
        EXPECT_EQ(Cell(List(dialog), 1, 0), "Same");
        user.ClickListRow(List(dialog), 2);
        user.Click(dialog, IDC_CLEAR_DISCHARGE);
        EXPECT_EQ(Rows(List(dialog), 3), (std::vector<std::string>{"Same|  1|  1", "Renamed|  2|  2"}));
        Modify(dialog, 0, [&](HWND tabs) {
            Tab(tabs, 2);
            HWND page = Page(tabs);
            HWND list = GetDlgItem(page, IDC_PROPERTY_LIST);
            user.ClickListRow(list, 1);
            user.Click(page, IDC_DELETE_PROPERTY);
            EXPECT_EQ(Rows(list, 1), (std::vector<std::string>{"oxygen", "oxygen"}));
            user.OnDialog("Properties of oxygen", [&](HWND prop) {
                EXPECT_EQ(Text(prop, IDC_CONCENTRATION), "3");
                user.Click(prop, IDCANCEL);
            });
            user.ClickListRow(list, 1);
            user.Click(page, IDC_MODIFY_PROPERTY);
            user.Click(tabs, IDOK);
        });
        user.Click(dialog, IDOK);
    });
    Edit();
    const auto lines = Lines();
    EXPECT_TRUE(Has(lines, Key("DEFAULTVALUE", "1.0000")));
    EXPECT_FALSE(Has(lines, Key("DEFAULTVALUE", "2.0000")));
    EXPECT_TRUE(Has(lines, Key("DEFAULTVALUE", "3.0000")));
    EXPECT_TRUE(Has(lines, Key("NAME", "Renamed")));
    EXPECT_FALSE(Has(lines, Key("I_CELL", "3")));
}

TEST_F(DischargesEditorTest, ClearWithoutARowAndClearAllThenModifyWithoutARow) {
    WriteFile("D.dat", Two);
    user.OnDialog("Discharge List", [&](HWND dialog) {
        user.Click(dialog, IDC_CLEAR_DISCHARGE);
        user.Click(dialog, IDC_MODIFY_DISCHARGE);  // opens nothing
        EXPECT_EQ(Rows(List(dialog), 1).size(), 2u);
        user.Click(dialog, IDC_CLEAR_ALL_DISCHARGES);
        EXPECT_TRUE(Rows(List(dialog), 1).empty());
        user.Click(dialog, IDOK);
    });
    Edit();
    EXPECT_EQ(Lines(), std::vector<std::string>{Title});
}

TEST_F(DischargesEditorTest, UnwritableFileIsReportedAndTheListStaysOpen) {
    user.OnDialog("Discharge List", [&](HWND dialog) {
        user.AnswerMessageBox(IDOK, "Cant write file Missing\\D.dat", "Error");
        user.Click(dialog, IDOK);
        EXPECT_TRUE(IsWindow(dialog));
        user.Click(dialog, IDCANCEL);
    });
    Edit("Missing\\D.dat");
    EXPECT_FALSE(fs::exists("Missing"));
}

TEST_F(DischargesEditorTest, FilesTheReaderRejectsStopBeforeTheListShows) {
    struct Case {
        std::string Content, Stop;
    };
    for (const Case& c :
         {Case{Two + Block("I_CELL : 1\n"), "Discharges without name - Construct_Discharge"},
          Case{Two + Block("NAME : X\nI_CELL : 1\nJ_CELL : 1\nK_CELL : 1\n" + Property("NAME : sand\nUNITS : C\n")),
               "Construct_Property_ID - ModuleDischarges - ERR02"}}) {
        WriteFile("D.dat", c.Content);
        EXPECT_STOP(DischargesDialog(EditorResources(), nullptr, "D.dat", "Points.dat"), c.Stop);
        EXPECT_EQ(CurrentDischargesState(), nullptr);
        EXPECT_EQ(ReadFile("D.dat"), c.Content);
    }
    // Nothing the failed loads held stays behind: the next load works.
    WriteFile("D.dat", Two);
    LoadAndOk();
    EXPECT_TRUE(Has(Lines(), Key("NAME", "Weir")));
}

TEST_F(DischargesEditorTest, ListDialogAndPagesGetTheirTooltips) {
    user.OnDialog("Discharge List", [&](HWND dialog) {
        const ModuleDialogTools::ToolTipFields& tips = CurrentDischargesState()->ToolTips;
        EXPECT_EQ(tips.DialogWindow, dialog);
        EXPECT_NE(tips.ToolTipWindow, nullptr);
        char text[256] = {};
        EXPECT_GT(LoadString(EditorResources(), 1002, text, 256), 0);
        EXPECT_STREQ(text, "Modifes the selected Discharge.");
        user.Click(dialog, IDCANCEL);
    });
    Edit();
}

// Opened from a run whose bathymetry the grid reader does not read (a tides
// file named in its place) or whose geometry is missing, the editor cannot
// check a cell: it says so when the discharge is saved, and saves it.
TEST_F(DischargesEditorTest, ACellThatCannotBeCheckedIsSaidOnSaving) {
    WriteFile("Tides.dat", "<begingauge>\nNAME : Mouth\nM2 : 0.5 0.0\n<endgauge>\n");
    const DischargeRunFiles run{.Bathymetry = "Tides.dat", .GeometryFile = "Geometry_1.dat"};
    const DischargeCellBounds cells = ReadDischargeCellBounds(run);
    EXPECT_EQ(cells.GridUnknown.find("the grid reader does not read Tides.dat as a bathymetry: Subroutine "), 0u)
        << cells.GridUnknown;
    EXPECT_EQ(cells.LayersUnknown, "the layers of Geometry_1.dat cannot be read");
    user.OnDialog("Discharge List", [&](HWND dialog) {
        user.OnDialog("Discharge Properties", [&](HWND tabs) {
            HWND page = Page(tabs);
            user.Type(page, IDC_GRID_I, "999");
            user.Click(page, IDC_BY_LAYER);
            user.Type(page, IDC_LAYER, "77");
            user.AnswerMessageBox(IDOK, NoPropertiesText, NoPropertiesCaption);
            user.AnswerMessageBox(IDOK,
                                  "The cell of this discharge (I 999, J 1, layer 77) cannot be checked against the run: " +
                                      cells.GridUnknown + "; " + cells.LayersUnknown +
                                      ".\nThe model stops at a cell outside its grid or its layers. The discharge is "
                                      "saved as it is.",
                                  UncheckedCellCaption);
            user.Click(tabs, IDOK);
        });
        user.Click(dialog, IDC_ADD_DISCHARGE);
        user.Click(dialog, IDOK);
    });
    DischargesDialog(EditorResources(), nullptr, "D.dat", "Points.dat", run);
    EXPECT_TRUE(user.Pending().empty());
    const std::string written = ReadFile("D.dat");
    EXPECT_NE(written.find("I_CELL                  : 999"), std::string::npos) << written;
    EXPECT_NE(written.find("K_CELL                  : 77"), std::string::npos) << written;
    // Opened without its run (no file named), nothing is checked and nothing said.
    EXPECT_FALSE(ReadDischargeCellBounds({}).RunKnown);
    EXPECT_EQ(BathymetryReadFailure(""), "no bathymetry is given");
}

// A discharge on a cell that the run's grid has as land brings nothing: the
// model warns of it, and the editor asks before it saves one there (Cancel
// goes back to the discharge, OK saves it as it is).
TEST_F(DischargesEditorTest, ALandCellIsAskedAboutOnSaving) {
    // Two rows of two columns; row 1, column 2 is land.
    WriteFile("Bathymetry.dat", "ILB_IUB : 1 2\nJLB_JUB : 1 2\nCOORD_TIP : 5\nORIGIN : 0 0\nGRID_ANGLE : 0\n"
                                "LATITUDE : 38.5\nLONGITUDE : -9.25\n<BeginBathymetry>\n5\n-99\n5\n5\n"
                                "<EndBathymetry>\n<BeginXX>\n0\n500\n1000\n<EndXX>\n<BeginYY>\n0\n500\n1000\n"
                                "<EndYY>\n");
    WriteFile("Geometry_1.dat", "<begindomain>\nID : 1\nTYPE : SIGMA\nLAYERS : 1\nLAYERTHICKNESS : 1\n"
                                "DOMAINDEPTH : -99\n<enddomain>\n");
    const DischargeRunFiles run{.Bathymetry = "Bathymetry.dat", .GeometryFile = "Geometry_1.dat"};
    const std::string land = std::string("The cell of this discharge (I 1, J 2)") + LandCellText;
    // Adds one discharge at the cell, its OK answered as `save` does, to the
    // file the list writes.
    const auto saveAt = [&](const std::string& file, const char* i, const char* j,
                            const std::function<void(HWND tabs)>& save) {
        user.OnDialog("Discharge List", [&](HWND dialog) {
            user.OnDialog("Discharge Properties", [&](HWND tabs) {
                user.Type(Page(tabs), IDC_GRID_I, i);
                user.Type(Page(tabs), IDC_GRID_J, j);
                save(tabs);
            });
            user.Click(dialog, IDC_ADD_DISCHARGE);
            user.Click(dialog, IDOK);
        });
        DischargesDialog(EditorResources(), nullptr, file, "Points.dat", run);
        EXPECT_TRUE(user.Pending().empty());
    };
    saveAt("D.dat", "1", "2", [&](HWND tabs) {
        user.AnswerMessageBox(IDOK, NoPropertiesText, NoPropertiesCaption);
        user.AnswerMessageBox(IDCANCEL, land, UncheckedCellCaption);
        user.Click(tabs, IDOK);
        // The same cell once more, kept.
        user.AnswerMessageBox(IDOK, NoPropertiesText, NoPropertiesCaption);
        user.AnswerMessageBox(IDOK, land, UncheckedCellCaption);
        user.Click(tabs, IDOK);
    });
    const std::string written = ReadFile("D.dat");
    EXPECT_NE(written.find("J_CELL                  : 2"), std::string::npos) << written;
    // A water cell is saved without a word.
    saveAt("D2.dat", "2", "2", [&](HWND tabs) {
        user.AnswerMessageBox(IDOK, NoPropertiesText, NoPropertiesCaption);
        user.Click(tabs, IDOK);
    });
}

namespace {

// The run's water properties: salinity discharged, temperature not.
const std::string RunProperties = "<beginproperty>\nNAME : salinity\nUNITS : psu\nDEFAULTVALUE : 35\nDISCHARGES : 1\n"
                                  "<endproperty>\n<beginproperty>\nNAME : temperature\nUNITS : C\nDEFAULTVALUE : 15\n"
                                  "<endproperty>\n";

}  // namespace

// Against the run's water properties Add... offers those the run takes from a
// discharge, and OK asks about a property the run does not take, in the
// model's own words (OK saves it, Cancel goes back). A run without water
// properties, or opened without its run, offers every property.
TEST_F(DischargesEditorTest, PropertiesAreOfferedAndAskedAboutAsTheRunsWaterPropertiesTakeThem) {
    WriteFile("D.dat", Two);
    WriteFile("WP.dat", RunProperties);
    const auto offered = [&](const DischargeRunFiles& run) {
        std::vector<std::string> names;
        user.OnDialog("Discharge List", [&](HWND dialog) {
            Modify(dialog, 0, [&](HWND tabs) {
                Tab(tabs, 2);
                user.OnDialog("Available Properties", [&](HWND picker) {
                    names = Rows(GetDlgItem(picker, ModuleDialogTools::IDC_EULERIAN_LIST), 1);
                    user.Click(picker, IDCANCEL);
                });
                user.Click(Page(tabs), IDC_ADD_PROPERTY);
                user.Click(tabs, IDCANCEL);
            });
            user.Click(dialog, IDCANCEL);
        });
        DischargesDialog(EditorResources(), nullptr, "D.dat", "Points.dat", run);
        EXPECT_TRUE(user.Pending().empty());
        return names;
    };
    const DischargeRunFiles run{.WaterPropertiesOn = true, .WaterPropertiesFile = "WP.dat"};
    EXPECT_EQ(offered(run), std::vector<std::string>{"salinity"});
    const std::vector<std::string> every(ModuleDialogTools::EulerianPropertyNames().begin(),
                                         ModuleDialogTools::EulerianPropertyNames().end());
    EXPECT_EQ(offered({.WaterPropertiesOn = false, .WaterPropertiesFile = "WP.dat"}), every);
    EXPECT_EQ(offered({}), every);

    // River's temperature: not discharged here, not a property of the second run.
    struct Case {
        std::string Properties, Why;
    };
    for (const Case& c : {Case{RunProperties, ", which this run does not discharge (its DISCHARGES is off in WP.dat)"},
                          Case{RunProperties.substr(0, RunProperties.find("<beginproperty>", 1)),
                               ", which is not a property of this run (not in WP.dat)"}}) {
        WriteFile("D.dat", Two);
        WriteFile("WP.dat", c.Properties);
        const std::string asked = "This discharge's property temperature" + c.Why + ": the run does not take it." +
                                  PropertyNotTakenEnd;
        user.OnDialog("Discharge List", [&](HWND dialog) {
            Modify(dialog, 0, [&](HWND tabs) {
                user.AnswerMessageBox(IDCANCEL, asked, PropertyNotTakenCaption);
                user.Click(tabs, IDOK);
                EXPECT_TRUE(IsWindow(tabs));
                user.AnswerMessageBox(IDOK, asked, PropertyNotTakenCaption);
                user.Click(tabs, IDOK);
            });
            user.Click(dialog, IDOK);
        });
        DischargesDialog(EditorResources(), nullptr, "D.dat", "Points.dat", run);
        EXPECT_TRUE(user.Pending().empty());
        EXPECT_TRUE(Has(Lines(), Key("NAME", "temperature")));
        // The list's OK asks of the discharges not taken on their own OK.
        const std::string listed = std::string(PropertiesNotTakenText) + "\nRiver: temperature" + c.Why +
                                   ": the run does not take it." + PropertiesNotTakenEnd;
        user.OnDialog("Discharge List", [&](HWND dialog) {
            user.AnswerMessageBox(IDCANCEL, listed, PropertyNotTakenCaption);
            user.Click(dialog, IDOK);
            EXPECT_TRUE(IsWindow(dialog));
            user.AnswerMessageBox(IDOK, listed, PropertyNotTakenCaption);
            user.Click(dialog, IDOK);
        });
        WriteFile("D.dat", Two);
        DischargesDialog(EditorResources(), nullptr, "D.dat", "Points.dat", run);
        EXPECT_TRUE(user.Pending().empty());
        EXPECT_TRUE(Has(Lines(), Key("NAME", "temperature")));
    }

    // A run that takes no property from a discharge says so, and adds none.
    WriteFile("WP.dat", "<beginproperty>\nNAME : salinity\nUNITS : psu\nDEFAULTVALUE : 35\n<endproperty>\n");
    WriteFile("D.dat", Block("NAME : Pipe\nI_CELL : 1\nJ_CELL : 1\nK_CELL : 1\nDEFAULT_FLOW_VALUE : 1\n"));
    user.OnDialog("Discharge List", [&](HWND dialog) {
        Modify(dialog, 0, [&](HWND tabs) {
            Tab(tabs, 2);
            user.AnswerMessageBox(IDOK, NoPropertyTakenText("WP.dat"), "Water Properties");
            user.Click(Page(tabs), IDC_ADD_PROPERTY);
            EXPECT_TRUE(Rows(GetDlgItem(Page(tabs), IDC_PROPERTY_LIST), 1).empty());
            user.Click(tabs, IDCANCEL);
        });
        user.Click(dialog, IDCANCEL);
    });
    DischargesDialog(EditorResources(), nullptr, "D.dat", "Points.dat", run);
    EXPECT_TRUE(user.Pending().empty());
}

// A discharge that brings water without a property the run takes from the
// discharges brings it at 0: the model's words for it, asked on OK; a weir or
// a flow of 0 brings no water and is not named.
TEST_F(DischargesEditorTest, APropertyTheRunTakesAndADischargeLeavesOutIsAskedAbout) {
    const std::vector<RunWaterProperty> run = {{"salinity", true}, {"temperature", false}, {"oxygen", true}};
    struct Case {
        std::function<void(Discharge&)> Set;
        std::string Said;
    };
    const std::string both = "has no property block for salinity, oxygen: its water brings each of them at 0";
    for (const Case& c : {Case{[](Discharge& d) { d.DEFAULT_FLOW_VALUE = 1.0f; }, both},
                          Case{[](Discharge& d) { d.UseDataBase = true; }, both},
                          Case{[](Discharge&) {}, ""},
                          Case{[](Discharge& d) {
                                   d.DEFAULT_FLOW_VALUE = 1.0f;
                                   d.FLOW_OVER = true;
                               },
                               ""},
                          Case{[](Discharge& d) {
                                   d.DEFAULT_FLOW_VALUE = 1.0f;
                                   ModuleDischarges::Add_Property(d, NewDischargeProperty("oxygen"));
                               },
                               "has no property block for salinity: its water brings salinity at 0"}}) {
        std::unique_ptr<Discharge> d(NewDischarge());
        c.Set(*d);
        EXPECT_EQ(PropertiesMissingText(*d, run), c.Said);
        while (DischargeProperty* p = d->FirstProperty) {
            d->FirstProperty = p->Next;
            delete p;
        }
    }
    // On the discharge's OK.
    WriteFile("WP.dat", RunProperties);
    WriteFile("D.dat", Block("NAME : Pipe\nI_CELL : 1\nJ_CELL : 1\nK_CELL : 1\nDEFAULT_FLOW_VALUE : 1\n" +
                             Property("NAME : temperature\nUNITS : C\nDEFAULTVALUE : 15\n")));
    const DischargeRunFiles files{.WaterPropertiesOn = true, .WaterPropertiesFile = "WP.dat"};
    user.OnDialog("Discharge List", [&](HWND dialog) {
        Modify(dialog, 0, [&](HWND tabs) {
            user.AnswerMessageBox(IDOK);  // the temperature, not discharged
            user.AnswerMessageBox(IDCANCEL,
                                  "This discharge has no property block for salinity: its water brings salinity at 0." +
                                      std::string(PropertiesMissingEnd),
                                  PropertyNotTakenCaption);
            user.Click(tabs, IDOK);
            user.Click(tabs, IDCANCEL);
        });
        user.Click(dialog, IDCANCEL);
    });
    DischargesDialog(EditorResources(), nullptr, "D.dat", "Points.dat", files);
    EXPECT_TRUE(user.Pending().empty());
}

// A layer below the bottom of a water column is land in the model's map: a
// discharge there is asked about as on a land cell.
TEST_F(DischargesEditorTest, ALayerBelowTheBottomIsAskedAboutAsLand) {
    // Two rows of two columns, 1.5 m deep but the cell I 2, J 2, 0.5 m deep;
    // three Cartesian layers of 1 m.
    WriteFile("Bathymetry.dat", "ILB_IUB : 1 2\nJLB_JUB : 1 2\nCOORD_TIP : 5\nORIGIN : 0 0\nGRID_ANGLE : 0\n"
                                "LATITUDE : 38.5\nLONGITUDE : -9.25\n<BeginBathymetry>\n2.5\n2.5\n2.5\n0.5\n"
                                "<EndBathymetry>\n<BeginXX>\n0\n500\n1000\n<EndXX>\n<BeginYY>\n0\n500\n1000\n"
                                "<EndYY>\n");
    WriteFile("Geometry_1.dat", "<begindomain>\nID : 1\nTYPE : CARTESIAN\nLAYERS : 3\nLAYERTHICKNESS : 1 1 1\n"
                                "DOMAINDEPTH : -99\n<enddomain>\n");
    const DischargeRunFiles run{.Bathymetry = "Bathymetry.dat", .GeometryFile = "Geometry_1.dat"};
    const DischargeCellBounds cells = ReadDischargeCellBounds(run);
    ASSERT_TRUE(cells.MapKnown());
    EXPECT_EQ(cells.MapValue(1, 1, 1), 1);
    EXPECT_EQ(cells.MapValue(2, 2, 1), 0);
    EXPECT_EQ(cells.MapValue(2, 2, 3), 1);
    EXPECT_EQ(cells.MapValue(0, 1, 1), 0);
    user.OnDialog("Discharge List", [&](HWND dialog) {
        user.OnDialog("Discharge Properties", [&](HWND tabs) {
            user.Type(Page(tabs), IDC_GRID_I, "2");
            user.Type(Page(tabs), IDC_GRID_J, "2");
            user.AnswerMessageBox(IDOK, NoPropertiesText, NoPropertiesCaption);
            user.AnswerMessageBox(IDCANCEL, std::string("The cell of this discharge (I 2, J 2, layer 1)") + LandCellText,
                                  UncheckedCellCaption);
            user.Click(tabs, IDOK);
            user.Click(Page(tabs), IDC_BY_LAYER);
            user.Type(Page(tabs), IDC_LAYER, "3");
            user.AnswerMessageBox(IDOK, NoPropertiesText, NoPropertiesCaption);
            user.Click(tabs, IDOK);
        });
        user.Click(dialog, IDC_ADD_DISCHARGE);
        user.Click(dialog, IDOK);
    });
    DischargesDialog(EditorResources(), nullptr, "D.dat", "Points.dat", run);
    EXPECT_TRUE(user.Pending().empty());
    EXPECT_TRUE(Has(Lines(), Key("K_CELL", "3")));
}

}  // namespace
