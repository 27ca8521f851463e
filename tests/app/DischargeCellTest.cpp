// The discharges editor opened from the option list knows the run's grid and
// layers: a discharge cell outside them is refused and its dialog stays open.
#include "TreeNotifyFixture.h"

#include "app/Notifications.h"
#include "editors/DischargesEditor.h"
#include "grid/GridFixtures.h"

using namespace platform;
using namespace tidra::app;
using namespace tidra::test;

inline namespace TIDRA_FILE_ID {

class DischargeCellFromTheOptionList : public ProjectViewsTest {
protected:
    void SetUp() override {
        ProjectViewsTest::SetUp();
        setenv("VISUAL", "true", 1);
        WriteModelFile("Bay/data/Model_1.dat", "1111111111111111");
        bay->BATHYMETRY = Padded("Bay Bathymetry.dat");
        WriteFile(project + "/Bay Bathymetry.dat",
                  BathymetryFile::Regular(4, 5, std::vector<float>(20, 10.0f), 1000.0f, 1000.0f).Text());
        WriteFile(project + "/Bay/data/Geometry_1.dat",
                  "<begindomain>\nID : 1\nTYPE : SIGMA\nLAYERS : 3\nLAYERTHICKNESS : 0.25 0.25 0.5\n"
                  "DOMAINDEPTH : -99\nTOLERANCEDEPTH : 0.05\n<enddomain>\n");
        Select("Run_1");
    }
};

TEST_F(DischargeCellFromTheOptionList, ACellOutsideTheGridOrTheLayersIsRefused) {
    struct Case {
        int Control;
        const char* Text;
        std::string Message;
    } cases[] = {
        {DischargesEditor::IDC_GRID_I, "999",
         "Grid I: 999 is outside its range. It takes a whole number from 1 to 4 (the grid of Bay Bathymetry.dat)."},
        {DischargesEditor::IDC_LAYER, "4",
         "Grid (Layer): 4 is outside its range. It takes a whole number from 1 to 3 (the layers of "
         "Bay\\data\\Geometry_1.dat)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        // (No discharge file yet: the discharge list opens without "Open With...".)
        user.OnDialog("Discharge List", [&](HWND list) {
            user.OnDialog("Discharge Properties", [&](HWND tabs) {
                HWND page = ModuleDialogTools::TabHeaderOf(tabs)->CurrentPage;
                user.Type(page, c.Control, c.Text);
                user.AnswerMessageBox(IDOK, c.Message, "Error");
                user.Click(tabs, IDOK);
                // Still open, on the page of the refused field, which keeps the text.
                EXPECT_TRUE(IsWindow(tabs));
                EXPECT_EQ(ModuleDialogTools::TabHeaderOf(tabs)->CurrentPage, page);
                EXPECT_EQ(WindowText(GetDlgItem(page, c.Control)), c.Text);
                user.Click(tabs, IDCANCEL);
            });
            user.Click(list, DischargesEditor::IDC_ADD_DISCHARGE);
            user.Click(list, IDCANCEL);
        });
        user.DoubleClickListRow(ListView, RowOf("Discharges"));
        EXPECT_TRUE(user.Pending().empty());
    }
}

}  // namespace
