// The hydrodynamic options editor under the scripted user.
#include "editors/HydrodynamicEditor.h"

#include "editors/DischargesEditor.h"

#include "editors/ModuleDialogTools.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "platform/Controls.h"
#include "platform/Resources.h"
#include "platform/ScriptedUser.h"
#include "EditorResources.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace platform;
using namespace HydrodynamicEditor;
using namespace tidra::test;
namespace fs = std::filesystem;

// Runs the hydrodynamic options editor's dialogs under a scripted user and checks the data files
// they leave behind. A test queues handlers for the dialogs and answers for the message boxes it
// expects, then opens the editor, which runs those scripts while it is open. Scripts must
// therefore be queued before the click or call that raises their window. Most expectations compare
// the saved file with text in the writer's own padded form, so a test usually passes its hand-made
// source through the editor once first. The small shallow run written to disk gives the point
// checks a grid and geometry whose answers can be worked out by hand.
inline namespace TIDRA_FILE_ID {


HINSTANCE Module() { return EditorResources(); }

// One time-series block of five lines in hand-made spacing. The editor also saves five lines for a
// point, which is what the line counts and indexes in the tests below rest on.
std::string Point(int i, int j, int k) {
    return "<BeginTimeSerie>\nLOCALIZATION_I : " + std::to_string(i) + "\nLOCALIZATION_J : " + std::to_string(j) +
           "\nLOCALIZATION_K : " + std::to_string(k) + "\n<EndTimeSerie>\n";
}

// The keyword is filled to 24 columns before the colon, as the saved file has it.
// INITIAL_ELEVATION_VALUE has 23 letters and gets one space, TIDE has 4 and gets 20.
std::string Key(const std::string& key, const std::string& value) { return tidra::CutPad(key, 24) + ": " + value; }

class HydrodynamicEditorTest : public TempDirTest {
protected:
    // The call returns when the dialog has closed, so the scripts queued beforehand have had their
    // chance to run by then. The two checks after it make each test also prove that the editor's
    // state is gone and that no expected dialog or message box failed to appear.
    void Edit(const std::string& file, const HydrodynamicRunFiles& run = {}) {
        HydrodynamicDialog(Module(), nullptr, file, "Points.dat", run);
        EXPECT_EQ(CurrentHydrodynamicState(), nullptr);
        EXPECT_TRUE(user.Pending().empty());
    }
    // Writes the file through the editor from a hand-made source, so that it
    // has the writer's own form.
    void Written(const std::string& file, const std::string& source) {
        WriteFile(file, source);
        // Time series asked for with no point are said on OK, and saved so.
        const bool noPoint =
            source.find("TIME_SERIE : 1") != std::string::npos && source.find("LOCALIZATION_I") == std::string::npos;
        // The search above matches the hand-made spelling with a single space before the colon. A
        // source already in the padded form would not match, so with the series on and no point it
        // would leave the message box unanswered. The handler captures locals by reference, which
        // holds because it runs inside the Edit call below.
        user.OnDialog("Hydrodynamic Options", [&](HWND dialog) {
            if (noPoint) user.AnswerMessageBox(IDOK, NoSeriesPointText("Points.dat"), "Time Series");
            user.Click(dialog, IDOK);
        });
        Edit(file);
    }
    // Controls with numeric ids belong to a page, while the tabs, OK and Cancel belong to the
    // dialog. The current page changes with the tab, so fetch it again after each Tab call.
    static HWND Page(HWND dialog) { return ModuleDialogTools::TabHeaderOf(dialog)->CurrentPage; }
    // The index counts from 0. Tests that work on the page the dialog opens with don't call this
    // first.
    void Tab(HWND dialog, int index) { user.SelectTab(GetDlgItem(dialog, IDC_HYDRODYNAMIC_TABS), index); }
    // A page's controls come into play on saving once the page has been opened, so this shows
    // whether merely looking at the pages changes what is saved.
    void VisitAllPages(HWND dialog) {
        Tab(dialog, 1);
        Tab(dialog, 2);
    }
    // Joins the three columns I, J and K with single spaces, top row first, so a point 12345, 4, 1
    // reads "12345 4 1".
    static std::vector<std::string> Rows(HWND page) {
        HWND list = GetDlgItem(page, 1036);
        std::vector<std::string> rows;
        const int count = static_cast<int>(SendMessage(list, LVM_GETITEMCOUNT, 0, 0));
        for (int r = 0; r < count; ++r) {
            std::string row;
            for (int c = 0; c < 3; ++c) {
                // The call sets the pointer, and the text is copied into the row at once, so
                // nothing here relies on it after the next call.
                char* text = nullptr;
                ModuleDialogTools::GetListViewItemText(list, text, r, c);
                row += (c ? " " : "") + std::string(text);
            }
            rows.push_back(row);
        }
        return rows;
    }
    // GoogleTest builds a new fixture for each test, so no queued script carries over from one
    // test to the next.
    ScriptedUser user;
};

// Sets values that a careless round trip would lose: an elevation with five decimals, a five-digit
// cell index and options saved as words. It holds a single point on purpose of order: the output
// page turns the list round, and one point reads the same both ways.
const std::string Full =
    "BAROCLINIC : 1\nCORIOLIS : 0\nCONTINUOUS : 1\nRECORDING : 1\nUPSTREAM : Quick\nDISCRETIZATION : 1\n"
    "EVOLUTION : Read_File\nTIDE : 1\nBRFORCE : 1\nSUBMODEL : 1\nWIND : 1\nWATER_DISCHARGES : 1\n"
    "INITIAL_ELEVATION : 1\nINITIAL_ELEVATION_VALUE : 1.23456\nOUTPUT_TIME : 0 86400\nTIME_SERIE : 1\n"
    "DT_OUTPUT_TIME : 600\n" + Point(12345, 4, 1);

// The first pass gives the file the writer's form, so the second can be compared byte for byte;
// the hand-made source itself would differ in its padding.
TEST_F(HydrodynamicEditorTest, LoadThenOkReproducesAWrittenFileByteForByte) {
    Written("H.dat", Full);
    const std::string written = ReadFile("H.dat");
    ASSERT_NE(written.find(Key("INITIAL_ELEVATION_VALUE", "1.23456")), std::string::npos);  // more digits than (f8.3) holds
    ASSERT_NE(written.find(Key("LOCALIZATION_I", "12345")), std::string::npos);
    ASSERT_NE(written.find(Key("EVOLUTION", "Read_File")), std::string::npos);
    user.OnDialog("Hydrodynamic Options", [&](HWND dialog) {
        EXPECT_EQ(IsDlgButtonChecked(Page(dialog), 1015), BST_CHECKED);  // Quick
        EXPECT_EQ(IsDlgButtonChecked(Page(dialog), 1016), BST_CHECKED);  // Abbott
        EXPECT_EQ(IsDlgButtonChecked(Page(dialog), 1160), BST_CHECKED);  // File
        // Opening the other two pages before OK makes their values pass through the controls and
        // back, not just from the loaded state to the file.
        Tab(dialog, 1);
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(Page(dialog), 1023)));
        Tab(dialog, 2);
        EXPECT_EQ(Rows(Page(dialog)), std::vector<std::string>{"12345 4 1"});
        EXPECT_EQ(WindowText(GetDlgItem(Page(dialog), 1031)), "86400");
        user.Click(dialog, IDOK);
    });
    Edit("H.dat");
    EXPECT_EQ(ReadFile("H.dat"), written);
}

// Once the output page has been opened, saving takes the points in the order of its list, which is
// the reverse of the file's. Each open and save through that page therefore turns the order round
// again.
TEST_F(HydrodynamicEditorTest, OutputPageShowsPointsLastFirstAndSavesThatOrder) {
    Written("H.dat", "TIME_SERIE : 1\nDT_OUTPUT_TIME : 60\n" + Point(1, 2, 1) + Point(3, 4, 2) + Point(5, 6, 3));
    const std::string untouched = ReadFile("H.dat");
    Written("H.dat", untouched);  // pages never opened keep the loaded order
    EXPECT_EQ(ReadFile("H.dat"), untouched);

    user.OnDialog("Hydrodynamic Options", [&](HWND dialog) {
        Tab(dialog, 2);
        EXPECT_EQ(Rows(Page(dialog)), (std::vector<std::string>{"5 6 3", "3 4 2", "1 2 1"}));
        user.Click(dialog, IDOK);
    });
    Edit("H.dat");
    auto lines = ReadLines("H.dat");
    ASSERT_EQ(lines.size(), 40u);
    EXPECT_EQ(lines[25], Key("LOCALIZATION_I", "5"));
    EXPECT_EQ(lines[35], Key("LOCALIZATION_I", "1"));

    // Two adjacent rows deleted; then an emptied list keeps the switch and interval.
    user.OnDialog("Hydrodynamic Options", [&](HWND dialog) {
        // The file now holds 5, 3, 1, so the list shows 1, 3, 5 from the top. Rows 0 and 1 are the
        // points 1 2 1 and 3 4 2, and 5 6 3 remains.
        Tab(dialog, 2);
        HWND list = GetDlgItem(Page(dialog), 1036);
        user.ClickListRow(list, 0);
        // The last argument adds this row to the selection. Deleting row 0 moves this one up to 0,
        // so a deletion that ignored the shift would leave 3 4 2 in the list.
        user.ClickListRow(list, 1, true);
        user.Click(Page(dialog), 1034);
        EXPECT_EQ(Rows(Page(dialog)), std::vector<std::string>{"5 6 3"});
        user.ClickListRow(list, 0);
        user.Click(Page(dialog), 1034);
        user.AnswerMessageBox(IDOK, NoSeriesPointText("Points.dat"), "Time Series");
        user.Click(dialog, IDOK);
    });
    Edit("H.dat");
    lines = ReadLines("H.dat");
    ASSERT_EQ(lines.size(), 25u);
    EXPECT_EQ(lines[23], Key("TIME_SERIE", "1"));
    EXPECT_EQ(lines[24], Key("DT_OUTPUT_TIME", "60"));
}

TEST_F(HydrodynamicEditorTest, AddTakesACellOfTheDefinedPointsAndALayer) {
    WriteFile("Points.dat", "<BeginPoint>\nNAME : North\nID : 1\nI : 10\nJ : 20\n<EndPoint>\n"
                            "<BeginPoint>\nNAME : South\nID : 2\nI : 10001\nJ : 4\n<EndPoint>\n");
    Written("H.dat", "TIME_SERIE : 1\nDT_OUTPUT_TIME : 60\n" + Point(1, 2, 1));
    HWND output = nullptr;
    // The handlers queued after this one run inside its three Add clicks, in the order they were
    // queued. The Layer dialog has one handler because only the third click gets as far as
    // choosing a point.
    user.OnDialog("Hydrodynamic Options", [&](HWND dialog) {
        Tab(dialog, 2);
        output = Page(dialog);
        user.Click(output, 1033);  // cancelled
        user.Click(output, 1033);  // Select before any row was chosen
        user.Click(output, 1033);  // South, layer 12
        // The new point goes to the top of the list, ahead of the loaded one, and is saved first
        // for that reason. Layer 12 is accepted here because no geometry file is given to set an
        // upper limit.
        EXPECT_EQ(Rows(output), (std::vector<std::string>{"10001 4 12", "1 2 1"}));
        user.Click(dialog, IDOK);
    });
    user.OnDialog("Defined Points", [&](HWND list) { user.Click(list, IDCANCEL); });
    user.OnDialog("Defined Points", [&](HWND list) { user.Click(list, 3); });
    user.OnDialog("Defined Points", [&](HWND list) {
        HWND view = GetDlgItem(list, 1036);
        char* text = nullptr;
        // Row 1 is the second point of Points.dat, so this list keeps the file's order, unlike the
        // list on the output page.
        ModuleDialogTools::GetListViewItemText(view, text, 1, 0);
        EXPECT_STREQ(text, "South");
        user.ClickListRow(view, 1);
        user.Click(list, 3);
    });
    user.OnDialog("Layer", [&](HWND layer) {
        EXPECT_EQ(WindowText(GetDlgItem(layer, 1035)), "1");
        user.Type(layer, 1035, "12");
        user.Click(layer, IDOK);
    });
    Edit("H.dat");
    const auto lines = ReadLines("H.dat");
    ASSERT_EQ(lines.size(), 35u);
    EXPECT_EQ(lines[25], Key("LOCALIZATION_I", "10001"));
    EXPECT_EQ(lines[27], Key("LOCALIZATION_K", "12"));
    EXPECT_EQ(lines[30], Key("LOCALIZATION_I", "1"));
}

// The model takes a time-series point in a layer of the run and an interval
// above 0: the editor refuses others, and the dialog stays open on the field.
TEST_F(HydrodynamicEditorTest, ALayerOutsideTheRunAndAnIntervalOfZeroAreRefused) {
    WriteFile("Points.dat", "<BeginPoint>\nNAME : North\nID : 1\nI : 10\nJ : 20\n<EndPoint>\n");
    WriteFile("G.dat", "<begindomain>\nID : 1\nTYPE : SIGMA\nLAYERS : 3\nLAYERTHICKNESS : 0.25 0.25 0.5\n"
                       "DOMAINDEPTH : -99\nTOLERANCEDEPTH : 0.05\n<enddomain>\n");
    Written("H.dat", "TIME_SERIE : 1\nDT_OUTPUT_TIME : 60\n");
    user.OnDialog("Hydrodynamic Options", [&](HWND dialog) {
        Tab(dialog, 2);
        HWND output = Page(dialog);
        // Both nested dialogs, with the two refused layers, run to their end inside this click, so
        // the row can be checked on the next line.
        user.Click(output, 1033);
        EXPECT_EQ(Rows(output), (std::vector<std::string>{"10 20 3"}));
        user.Type(output, 1032, "0");
        user.AnswerMessageBox(IDOK, "Interval (s) of the Time Series: 0 is outside its range. It takes a whole "
                                    "number from 1 to 2147483647.", "Error");
        user.Click(dialog, IDOK);
        EXPECT_TRUE(IsWindow(dialog));
        // The refusal leaves the same page window in front, so the handle taken before it can
        // still be used to type the correction.
        EXPECT_EQ(Page(dialog), output);
        user.Type(output, 1032, "300");
        user.Click(dialog, IDOK);
    });
    user.OnDialog("Defined Points", [&](HWND list) {
        user.ClickListRow(GetDlgItem(list, 1036), 0);
        user.Click(list, 3);
    });
    user.OnDialog("Layer", [&](HWND layer) {
        // The two values lie just outside each end of the range 1 to 3, and 3 itself is then
        // accepted. Each answer is queued just before the click that raises its message box.
        for (const char* refused : {"0", "4"}) {
            user.Type(layer, 1035, refused);
            user.AnswerMessageBox(IDOK, "Layer: " + std::string(refused) + " is outside its range. It takes a whole "
                                        "number from 1 to 3 (the layers of G.dat).", "Error");
            user.Click(layer, IDOK);
            EXPECT_TRUE(IsWindow(layer));
        }
        user.Type(layer, 1035, "3");
        user.Click(layer, IDOK);
    });
    // Only the geometry file is named, so the layer is limited but the cell is not judged against
    // a grid; otherwise I 10, J 20 would need a bathymetry that holds it.
    Edit("H.dat", {"", "G.dat"});
    const std::string written = ReadFile("H.dat");
    EXPECT_NE(written.find(Key("DT_OUTPUT_TIME", "300")), std::string::npos) << written;
    EXPECT_NE(written.find(Key("LOCALIZATION_K", "3")), std::string::npos) << written;
}

// Two rows of two columns: I 1, J 2 land, I 2, J 2 0.5 m deep, the others
// 2.5 m; three Cartesian layers of 1 m, so that the shallow cell has water in
// its top layer alone.
void WriteShallowRun() {
    // The depths run along J within each row I: 2.5 is cell 1,1, -99 is 1,2, the next 2.5 is 2,1
    // and 0.5 is 2,2.
    WriteFile("B.dat", "ILB_IUB : 1 2\nJLB_JUB : 1 2\nCOORD_TIP : 5\nORIGIN : 0 0\nGRID_ANGLE : 0\n"
                       "LATITUDE : 38.5\nLONGITUDE : -9.25\n<BeginBathymetry>\n2.5\n-99\n2.5\n0.5\n<EndBathymetry>\n"
                       "<BeginXX>\n0\n500\n1000\n<EndXX>\n<BeginYY>\n0\n500\n1000\n<EndYY>\n");
    // Layers count from the bottom, so layer 3 is the top metre. A depth of 0.5 m reaches that
    // layer alone, while 2.5 m reaches into layer 1, which starts 2 m down.
    WriteFile("G.dat", "<begindomain>\nID : 1\nTYPE : CARTESIAN\nLAYERS : 3\nLAYERTHICKNESS : 1 1 1\n"
                       "DOMAINDEPTH : -99\n<enddomain>\n");
}

// Builds the whole expected message, so the direct checks and the dialog test hold the editor to
// the same wording. The flag chooses which of the model's two messages is quoted: outside its map,
// or inside it but not water.
std::string Refusal(int i, int j, int k, const std::string& why, bool outside) {
    return "The time-series point I " + std::to_string(i) + ", J " + std::to_string(j) + ", K " + std::to_string(k) +
           " is refused: " + why + ".\nThe model stops on it: \"The following point contains a time serie, "
           "meanwhile " + (outside ? "it is outside the domain" : "it isnt a WaterPoint") +
           "\".\nDelete it on the Output page, then Add a point of the run's water.";
}

// The model's judgement of a point: within its map's bounds (the grid and
// layers with one more on each side) and a water point there.
TEST_F(HydrodynamicEditorTest, TimeSeriePointsArePointsOfTheRunsWaterAsTheModelsMapHasThem) {
    WriteShallowRun();
    const auto cells = DischargesEditor::ReadDischargeCellBounds({.Bathymetry = "B.dat", .GeometryFile = "G.dat"});
    ASSERT_TRUE(cells.MapKnown());
    const std::string grid = "the run's grid (B.dat) has the rows I 1 to 2 and the columns J 1 to 2";
    const std::string layers = "the run's geometry (G.dat) has the layers 1 to 3";
    // An empty Why stands for an accepted point, and Outside then plays no part.
    struct Case {
        TimeSeriePoint Point;
        std::string Why;
        bool Outside;
    };
    // With one more on each side, the map covers rows and columns 0 to 3 and layers 0 to 4. So
    // layer 4 and row 3 are inside it but not water, while layer 9, cell 10,20 and column -1 are
    // outside.
    for (const Case& c : {
             Case{{1, 1, 1}, "", false},
             Case{{2, 2, 3}, "", false},
             Case{{2, 2, 1}, "layer 1 lies below the bottom of the cell I 2, J 2 in the run's geometry (G.dat), whose "
                             "water there is in the layers 3 to 3", false},
             Case{{1, 2, 3}, "the cell I 1, J 2 is land in B.dat", false},
             Case{{1, 1, 0}, layers, false},
             Case{{1, 1, 4}, layers, false},
             Case{{1, 1, 9}, layers, true},
             Case{{3, 1, 1}, grid, false},
             Case{{0, 2, 1}, grid, false},
             Case{{10, 20, 1}, grid, true},
             Case{{1, -1, 1}, grid, true},
         }) {
        const TimeSeriePoint& p = c.Point;
        EXPECT_EQ(TimeSeriePointRefusal(p, cells), c.Why.empty() ? "" : Refusal(p.I, p.J, p.K, c.Why, c.Outside))
            << p.I << " " << p.J << " " << p.K;
    }
    // Without the geometry the grid alone judges; without either, nothing.
    const auto grid2D = DischargesEditor::ReadDischargeCellBounds({.Bathymetry = "B.dat", .GeometryFile = "None.dat"});
    // The map counts as known only with both files. With the grid alone, land and cells beyond the
    // grid are still refused, but layer 9 of cell 2,2 passes because nothing gives the number of
    // layers.
    EXPECT_FALSE(grid2D.MapKnown());
    EXPECT_EQ(TimeSeriePointRefusal({1, 2, 1}, grid2D), Refusal(1, 2, 1, "the cell I 1, J 2 is land in B.dat", false));
    EXPECT_EQ(TimeSeriePointRefusal({10, 20, 1}, grid2D), Refusal(10, 20, 1, grid, true));
    EXPECT_EQ(TimeSeriePointRefusal({2, 2, 9}, grid2D), "");
    EXPECT_EQ(TimeSeriePointRefusal({10, 20, 9}, DischargesEditor::ReadDischargeCellBounds({})), "");
}

// A point the model stops on is refused when it is added and on OK, also one
// the file held (or one added before the geometry lost its layers); the
// dialog stays open until the point is deleted.
TEST_F(HydrodynamicEditorTest, PointsTheModelStopsOnAreRefusedOnAddAndOnOk) {
    WriteShallowRun();
    WriteFile("Points.dat", "<BeginPoint>\nNAME : Shore\nID : 1\nI : 1\nJ : 2\n<EndPoint>\n");
    // This first pass gets no run files, so the point 10 20 9 is saved without objection. That is
    // how the file comes to hold a point that the later pass refuses.
    Written("H.dat", "TIME_SERIE : 1\nDT_OUTPUT_TIME : 60\n" + Point(2, 1, 1) + Point(10, 20, 9));
    const HydrodynamicRunFiles run{.GeometryFile = "G.dat", .Bathymetry = "B.dat"};
    user.OnDialog("Hydrodynamic Options", [&](HWND dialog) {
        Tab(dialog, 2);
        HWND output = Page(dialog);
        // Layer 2 is within the run's 1 to 3, so the Layer dialog takes it; the refusal comes
        // afterwards, when cell and layer are judged together.
        user.AnswerMessageBox(IDOK, Refusal(1, 2, 2, "the cell I 1, J 2 is land in B.dat", false), "Time Series");
        user.Click(output, 1033);  // Shore, on land: not listed
        EXPECT_EQ(Rows(output), (std::vector<std::string>{"10 20 9", "2 1 1"}));
        user.AnswerMessageBox(IDOK,
                              Refusal(10, 20, 9, "the run's grid (B.dat) has the rows I 1 to 2 and the columns J 1 to 2",
                                      true),
                              "Time Series");
        user.Click(dialog, IDOK);
        EXPECT_TRUE(IsWindow(dialog));
        // Row 0 is the refused point, since the list shows the file's last point first. With it
        // gone, the same OK that was refused above saves the file.
        user.ClickListRow(GetDlgItem(output, 1036), 0);
        user.Click(output, 1034);
        user.Click(dialog, IDOK);
    });
    user.OnDialog("Defined Points", [&](HWND list) {
        user.ClickListRow(GetDlgItem(list, 1036), 0);
        user.Click(list, 3);
    });
    user.OnDialog("Layer", [&](HWND layer) {
        user.Type(layer, 1035, "2");
        user.Click(layer, IDOK);
    });
    Edit("H.dat", run);
    const std::string written = ReadFile("H.dat");
    EXPECT_NE(written.find(Key("LOCALIZATION_I", "2")), std::string::npos) << written;
    EXPECT_EQ(written.find(Key("LOCALIZATION_I", "10")), std::string::npos) << written;
    // The search also matches longer numbers that begin with 2, so this rules out both the land
    // point with J 2 and the deleted one with J 20.
    EXPECT_EQ(written.find(Key("LOCALIZATION_J", "2")), std::string::npos) << written;
}

// A First Instant after the run's end gives no results: said when the file is
// saved, which keeps it. Without the run's model file nothing is said.
TEST_F(HydrodynamicEditorTest, AFirstInstantAfterTheRunsEndIsSaidOnSaving) {
    // The run lasts one hour, so its end lies 3600 s after its start.
    WriteFile("M.dat", "START : 2000 1 1 0 0 0\nEND : 2000 1 1 1 0 0\nDT : 60\n");
    Written("H.dat", "OUTPUT_TIME : 0 600\n");
    // The second pass opens the file the first one saved and types over its instant. 7200 s also
    // lies after the end, but without the model file there is no end to compare with. The interval
    // of 600 stays as loaded in both.
    for (const bool known : {true, false}) {
        SCOPED_TRACE(known);
        user.OnDialog("Hydrodynamic Options", [&](HWND dialog) {
            Tab(dialog, 2);
            user.Type(Page(dialog), 1030, known ? "99999999" : "7200");
            user.Click(dialog, IDOK);
        });
        if (known)
            user.AnswerMessageBox(IDOK,
                                  "OUTPUT_TIME : 99999999 600 gives no output instant (its first instant, 99999999 s "
                                  "after the run's start, lies after the run's end, 3600 s after its start, in "
                                  "M.dat): the model warns of it and writes no hydrodynamic results.\nThe file is "
                                  "saved so; a First Instant within the run gives results.",
                                  "HDF Output");
        Edit("H.dat", {known ? "M.dat" : "", ""});
        EXPECT_NE(ReadFile("H.dat").find(Key("OUTPUT_TIME", known ? "99999999 600" : "7200 600")), std::string::npos);
    }
    // An instant exactly at the end, 3600 s, is still within the run. One second later would be
    // too late, but the missing model file leaves the end unknown, so the text is empty.
    EXPECT_EQ(FirstInstantAfterEndText(3600, 600, "M.dat"), "");
    EXPECT_EQ(FirstInstantAfterEndText(3601, 600, "Missing.dat"), "");
}

// No handler is queued for the Defined Points dialog, because the refusal comes before any choice
// is offered. The file must be unchanged after Cancel.
TEST_F(HydrodynamicEditorTest, AddRefusesAPointBeyondTheLimit) {
    std::string full = "TIME_SERIE : 1\n";
    for (int n = 0; n < MaxTimeSeriePoints; ++n) full += Point(n + 1, 1, 1);
    Written("H.dat", full);
    const std::string written = ReadFile("H.dat");
    user.OnDialog("Hydrodynamic Options", [&](HWND dialog) {
        Tab(dialog, 2);
        user.Click(Page(dialog), 1033);
        user.Click(dialog, IDCANCEL);
    });
    user.AnswerMessageBox(IDOK, TooManyPointsText, "Error");
    Edit("H.dat");
    EXPECT_EQ(ReadFile("H.dat"), written);
}

TEST_F(HydrodynamicEditorTest, WindTwoIsKeptUntilTheBoxIsCheckedAndRefusedWithContinous) {
    Written("H.dat", "WIND : 2\nEVOLUTION : Run_Off\n");
    user.OnDialog("Hydrodynamic Options", [&](HWND dialog) {
        // WIND 2 shows as an unchecked box. Saving from the opened page must not turn that into 0,
        // because the user never touched the box.
        VisitAllPages(dialog);
        Tab(dialog, 1);
        EXPECT_EQ(IsDlgButtonChecked(Page(dialog), 1013), BST_UNCHECKED);
        user.Click(dialog, IDOK);
    });
    Edit("H.dat");
    EXPECT_EQ(ReadLines("H.dat")[12], Key("EVOLUTION", "Run_Off"));  // no solution button was checked
    EXPECT_EQ(ReadLines("H.dat")[18], Key("WIND", "2"));

    // "Continous" with WIND 2 is refused; the dialog stays open.
    user.OnDialog("Hydrodynamic Options", [&](HWND dialog) {
        // The wind page isn't opened here, so the 2 that meets the new solution choice comes from
        // the loaded file. The Cancel after the refused OK is what closes the dialog.
        user.Click(Page(dialog), 1003);
        user.Click(dialog, IDOK);
        user.Click(dialog, IDCANCEL);
    });
    user.AnswerMessageBox(IDOK, WindContinuousText, "Error");
    Edit("H.dat");
    EXPECT_EQ(ReadLines("H.dat")[18], Key("WIND", "2"));

    // Checked once, then unchecked: 0.
    user.OnDialog("Hydrodynamic Options", [&](HWND dialog) {
        Tab(dialog, 1);
        // Two clicks bring the box back to how it looked, yet the saved value becomes 0: once
        // clicked, the box decides and the loaded 2 is not restored.
        user.Click(Page(dialog), 1013);
        user.Click(Page(dialog), 1013);
        user.Click(dialog, IDOK);
    });
    Edit("H.dat");
    EXPECT_EQ(ReadLines("H.dat")[18], Key("WIND", "0"));
}

// HDF Output checked on a page made while it was off leaves its edits empty:
// OK names them, and an interval of 0, which would write no result, until
// the user gives them.
TEST_F(HydrodynamicEditorTest, TideRefreshesTheElevationAndEmptyHdfEditsAreRefused) {
    Written("H.dat", "INITIAL_ELEVATION : 1\nINITIAL_ELEVATION_VALUE : 2.5\n");
    user.OnDialog("Hydrodynamic Options", [&](HWND dialog) {
        Tab(dialog, 1);
        HWND page = Page(dialog);
        // Typing alone does not change the stored value, so the refresh caused by the Tide button
        // drops the 7 and shows 2.5 again.
        user.Type(page, 1023, "7");
        user.Click(page, 1001);  // Tide: the stored value is shown again
        EXPECT_EQ(WindowText(GetDlgItem(page, 1023)), "2.5");
        Tab(dialog, 2);
        user.Click(Page(dialog), 1028);  // HDF Output on a page made while it was off
        EXPECT_EQ(WindowText(GetDlgItem(Page(dialog), 1030)), "");
        user.AnswerMessageBox(IDOK, "First Instant (s) of the HDF Output: nothing is entered. It takes a whole "
                                    "number from 0 to 2147483647.", "Error");
        user.Click(dialog, IDOK);
        // A first instant of 0 is allowed, since its range starts at 0, but an interval starts at
        // 1. The next OK therefore gets past this field and stops on the interval.
        user.Type(Page(dialog), 1030, "0");
        user.Type(Page(dialog), 1031, "0");
        user.AnswerMessageBox(IDOK, "Interval (s) of the HDF Output: 0 is outside its range. It takes a whole "
                                    "number from 1 to 2147483647.", "Error");
        user.Click(dialog, IDOK);
        user.Type(Page(dialog), 1031, "3600");
        user.Click(dialog, IDOK);
    });
    Edit("H.dat");
    const auto lines = ReadLines("H.dat");
    EXPECT_EQ(lines[13], Key("TIDE", "1"));
    // A short value is written with three decimals, so 2.5 becomes 2.500; a value with more
    // digits, such as 1.23456, keeps them all.
    EXPECT_EQ(lines[23], Key("INITIAL_ELEVATION_VALUE", "2.500"));
    EXPECT_EQ(lines[24], Key("OUTPUT_TIME", "0 3600"));
}

// The folder does not exist, so the dialog opens without a file to load and fails only on saving.
// The Cancel that follows needs the dialog still open, and the last check shows that the folder
// was not created.
TEST_F(HydrodynamicEditorTest, UnwritableFileIsReportedAndTheDialogStaysOpen) {
    user.OnDialog("Hydrodynamic Options", [&](HWND dialog) {
        user.Click(dialog, IDOK);
        user.Click(dialog, IDCANCEL);
    });
    user.AnswerMessageBox(IDOK, "Cant write file Missing\\H.dat", "Error");
    Edit("Missing\\H.dat");
    EXPECT_FALSE(fs::exists("Missing"));
}

TEST_F(HydrodynamicEditorTest, FilesTheReaderRefusesStopBeforeTheDialogOpens) {
    std::string many;
    // The bound is inclusive, so this builds one point more than the limit, 1001 for a limit of
    // 1000.
    for (int n = 0; n <= MaxTimeSeriePoints; ++n) many += Point(1, 1, 1);
    for (const std::string& content : {std::string("UPSTREAM : Sideways\n"), many}) {
        WriteFile("H.dat", content);
        // No dialog handler is queued, because the reader stops first. The state must be cleared
        // on this path too, and the refused file must keep its content.
        EXPECT_THROW(HydrodynamicDialog(Module(), nullptr, "H.dat", "Points.dat"), tidra::StopError);
        EXPECT_EQ(CurrentHydrodynamicState(), nullptr);
        EXPECT_EQ(ReadFile("H.dat"), content);
    }
    // H.dat still holds the overlong list from the last pass of the loop, which is why this
    // message speaks of the number of points.
    EXPECT_STOP(HydrodynamicDialog(Module(), nullptr, "H.dat", "Points.dat"),
                "H.dat holds 1001 time-series points; at most 1000 are allowed");
}

}  // namespace

// Reopens the namespace used above, so the fixture, Full and the helper functions can be used here
// unchanged.
inline namespace TIDRA_FILE_ID {

// Command 1027 of the boundary page asks for a relaxation coefficient file;
// nothing is written from the chosen name.
TEST_F(HydrodynamicEditorTest, RelaxationFileCommandAsksAndWritesNothing) {
    Written("H.dat", Full);
    const std::string written = ReadFile("H.dat");
    // The record may already hold file dialogs from earlier tests in the same process, so the
    // checks below count from this position and not from 0.
    const std::size_t before = FileDialogsShown().size();
    user.OnDialog("Hydrodynamic Options", [&](HWND dialog) {
        Tab(dialog, 1);
        // The first answer picks a name and the second cancels. Each SendMessage returns only when
        // the page has handled the command, so the answers are used in this order and both
        // outcomes are covered.
        user.AnswerFileDialog("relax.dat");
        user.AnswerFileDialog(std::nullopt);
        SendMessage(Page(dialog), WM_COMMAND, 1027, 0);
        SendMessage(Page(dialog), WM_COMMAND, 1027, 0);
        user.Click(dialog, IDOK);
    });
    Edit("H.dat");
    const auto& shown = FileDialogsShown();
    ASSERT_EQ(shown.size(), before + 2);
    const FileDialogRecord& d = shown[before];
    EXPECT_FALSE(d.Save);
    EXPECT_EQ(d.Title, "Select Relaxation Coeficient File...");
    EXPECT_EQ(d.Filters, (std::vector<std::pair<std::string, std::string>>{{"DAT Files (*.dat)", "*.dat"},
                                                                          {"All Files (*.*)", "*.*"}}));
    EXPECT_EQ(d.DefaultExtension, "txt");
    EXPECT_EQ(d.Flags, OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_SHOWHELP);
    EXPECT_EQ(ReadFile("H.dat"), written);
}

// Time Series ticked with no point writes no series: OK says so and where the
// points come from (Cancel goes back, OK saves so), and the list of defined
// points, empty, says where they are defined.
TEST_F(HydrodynamicEditorTest, TimeSeriesWithoutAPointAreSaidWithWhereThePointsComeFrom) {
    WriteFile("H.dat", "OUTPUT_TIME : 0 600\n");
    user.OnDialog("Hydrodynamic Options", [&](HWND dialog) {
        Tab(dialog, 2);
        HWND output = Page(dialog);
        user.Click(output, 1029);
        user.Type(output, 1032, "600");
        // Add opens the list of defined points, which is empty because no Points.dat was written.
        // Choosing Select there adds nothing, so the output list stays empty.
        user.Click(output, 1033);
        EXPECT_TRUE(Rows(output).empty());
        user.AnswerMessageBox(IDCANCEL, NoSeriesPointText("Points.dat"), "Time Series");
        user.Click(dialog, IDOK);
        EXPECT_TRUE(IsWindow(dialog));
        user.AnswerMessageBox(IDOK, NoSeriesPointText("Points.dat"), "Time Series");
        user.Click(dialog, IDOK);
    });
    // The empty list says so as soon as it shows.
    user.AnswerMessageBox(IDOK, NoDefinedPointsText("Points.dat"), "Defined Points");
    user.OnDialog("Defined Points", [&](HWND list) {
        EXPECT_EQ(SendMessage(GetDlgItem(list, 1036), LVM_GETITEMCOUNT, 0, 0), 0);
        user.Click(list, 3);
    });
    Edit("H.dat");
    const std::string written = ReadFile("H.dat");
    EXPECT_NE(written.find(Key("TIME_SERIE", "1")), std::string::npos) << written;
    EXPECT_EQ(written.find("LOCALIZATION_I"), std::string::npos) << written;
}

}  // namespace
