// The property picker under the scripted user.
#include "editors/PropertyPicker.h"

#include "editors/ModuleDialogTools.h"
#include "platform/Controls.h"
#include "platform/ScriptedUser.h"
#include "EditorResources.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace ModuleDialogTools;

// Runs the real property picker dialog from the test resources and lets a scripted user act in it.
// Pick registers the action, opens the dialog and turns its result into a name, so each test
// compares plain strings: the chosen property, or a marker when nothing was chosen.
inline namespace TIDRA_FILE_ID {

class PropertyPickerTest : public tidra::test::TempDirTest {
protected:
    std::string Pick(const std::function<void(HWND)>& action) {
        user.OnDialog("Available Properties", action);
        const INT_PTR result =
            DialogBoxParam(tidra::test::EditorResources(), "EULERIAN_PROPS", nullptr, EulerianPropsDlgProc, 0);
        EXPECT_TRUE(user.Pending().empty());
        return result == 0 ? std::string("<none>") : PickedPropertyName(result);
    }
    static HWND List(HWND dialog) { return GetDlgItem(dialog, IDC_EULERIAN_LIST); }
    static bool SelectEnabled(HWND dialog) { return IsWindowEnabled(GetDlgItem(dialog, IDC_EULERIAN_SELECT)) != 0; }
    ScriptedUser user;
};

TEST_F(PropertyPickerTest, OffersTheNamesAndReturnsTheSelectedOneWithoutBlanks) {
    const std::string picked = Pick([&](HWND dialog) {
        HWND list = List(dialog);
        // A failed ASSERT leaves only this action, not the test around it.
        ASSERT_EQ(SendMessage(list, LVM_GETITEMCOUNT, 0, 0), 25);
        char* text = nullptr;
        GetListViewItemText(list, text, 0, 0);
        EXPECT_STREQ(text, "temperature");
        // Rows count from 0, so 24 is the last of the 25.
        GetListViewItemText(list, text, 24, 0);
        EXPECT_STREQ(text, "age");
        EXPECT_FALSE(SelectEnabled(dialog));
        user.ClickListRow(list, 17);
        EXPECT_TRUE(SelectEnabled(dialog));
        user.Click(dialog, IDC_EULERIAN_SELECT);
    });
    EXPECT_EQ(picked, "fecal coliforms");
}

TEST_F(PropertyPickerTest, CancelCloseAndAClearedSelectionReturnNothing) {
    EXPECT_EQ(Pick([&](HWND dialog) { user.Click(dialog, IDCANCEL); }), "<none>");
    EXPECT_EQ(Pick([&](HWND dialog) { user.CloseWindow(dialog); }), "<none>");
    // Select is still enabled after the selection is cleared, so pressing it with no row chosen
    // must give the same result as Cancel.
    EXPECT_EQ(Pick([&](HWND dialog) {
                  user.ClickListRow(List(dialog), 3);
                  user.ClearListSelection(List(dialog));
                  EXPECT_TRUE(SelectEnabled(dialog));  // never disabled again
                  user.Click(dialog, IDC_EULERIAN_SELECT);
              }),
              "<none>");
    // A second opening starts unselected with Select disabled.
    EXPECT_EQ(Pick([&](HWND dialog) {
                  EXPECT_EQ(SendMessage(List(dialog), LVM_GETSELECTEDCOUNT, 0, 0), 0);
                  EXPECT_FALSE(SelectEnabled(dialog));
                  user.ClickListRow(List(dialog), 24);
                  user.Click(dialog, IDC_EULERIAN_SELECT);
              }),
              "age");
    EXPECT_EQ(PickedPropertyName(1), "");  // only the picker's own storage is read
}

}  // namespace
