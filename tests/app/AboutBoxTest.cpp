// The About box and the centring of the project manager's dialogs.
#include "app/AboutBox.h"
#include "app/MainWindow.h"
#include "app/ProgramResources.h"
#include "app/ProjectDialogs.h"
#include "platform/Resources.h"
#include "platform/ScriptedUser.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace tidra::app;

// Opens the program's About dialog through a scripted user and checks its texts, fonts, picture
// and position, then tests the centring routine on plain windows. The fixture starts the program,
// and Open drives the dialog once and hands back what it showed. Some tests edit the version block
// of the loaded module, which outlives a test, so the fixture saves the block first and puts it
// back afterwards.
inline namespace TIDRA_FILE_ID {

class AboutBox : public ::testing::Test {
protected:
    void SetUp() override {
        instance = LoadProgramResources();
        // Copied before StartUp can fail: TearDown runs even after a fatal failure in SetUp and
        // would otherwise write back an empty block.
        version = ModuleOf(instance)->Version;
        ASSERT_TRUE(StartUp(instance, nullptr, SW_SHOWMAXIMIZED));
    }
    // The program's resources stay loaded for the next test.
    void TearDown() override { ModuleOf(instance)->Version = version; }
    // Opens the box from the Help menu and reads what it shows.
    struct Shown {
        // Read while the dialog is open; the font handles are kept only to be compared or looked
        // up in the font records later.
        std::string Company, Description, Version;
        HFONT CompanyFont = nullptr, DescriptionFont = nullptr, DialogFont = nullptr;
        HBITMAP Picture = nullptr;
        RECT Rect;
    };
    Shown Open(bool byEscape = false) {
        Shown shown;
        // The handler must be registered before the menu command that brings up the dialog; it
        // captures shown by reference, so it has to run before Open returns, which the Pending
        // check confirms.
        user.OnDialog("About Tidra GUI", [&](HWND dialog) {
            shown.Company = WindowText(GetDlgItem(dialog, 1001));
            shown.Description = WindowText(GetDlgItem(dialog, 1002));
            shown.Version = WindowText(GetDlgItem(dialog, 1003));
            shown.CompanyFont = reinterpret_cast<HFONT>(SendDlgItemMessage(dialog, 1001, WM_GETFONT, 0, 0));
            shown.DescriptionFont = reinterpret_cast<HFONT>(SendDlgItemMessage(dialog, 1002, WM_GETFONT, 0, 0));
            shown.DialogFont = reinterpret_cast<HFONT>(SendMessage(dialog, WM_GETFONT, 0, 0));
            for (HWND c : ChildWindows(dialog))
                if (auto* s = ControlStateOf<StaticState>(c); s && s->Image) shown.Picture = s->Image;
            GetWindowRect(dialog, &shown.Rect);
            if (byEscape)
                user.PressKey(GetDlgItem(dialog, IDOK), VK_ESCAPE);
            else
                user.Click(dialog, IDOK);
        });
        ProjectOpen = true;  // the child menu offers About too
        UpdateMenus(MainWindow);
        user.ChooseMenu(MainWindow, CMD_ABOUT);
        EXPECT_TRUE(user.Pending().empty());
        return shown;
    }
    HINSTANCE instance = nullptr;
    std::optional<std::vector<VersionString>> version;
    ScriptedUser user;
};

}  // namespace

TEST_F(AboutBox, ShowsTheVersionBlockInItsOwnFont) {
    // Taken before the box opens, so that a font left behind by either opening shows up as a
    // difference.
    int fontsBefore = LiveFontCount();
    Shown shown = Open();
    EXPECT_EQ(shown.Company, "Tidra Project");
    EXPECT_EQ(shown.Description, "Tidra pre- and post-processor");
    EXPECT_FALSE(shown.Version.empty());
    // The key's own name is what stays in the control when no value is found, so a non-empty text
    // alone would not prove the look-up.
    EXPECT_NE(shown.Version, "ProductVersion");
    const FontRecord* font = FontOf(shown.CompanyFont);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->Height, 14);
    EXPECT_EQ(font->Width, 0);
    EXPECT_EQ(font->PitchAndFamily, 34u);
    EXPECT_EQ(font->Face, "");
    EXPECT_TRUE(font->Deleted);  // deleted when the box ends
    EXPECT_EQ(shown.DescriptionFont, shown.CompanyFont);
    ASSERT_NE(shown.Picture, nullptr);
    EXPECT_EQ(BitmapOf(shown.Picture)->Width, 64);
    // Centred over the main window (the whole screen, maximised).
    RECT main;
    GetWindowRect(MainWindow, &main);
    int width = shown.Rect.right - shown.Rect.left;
    EXPECT_EQ(shown.Rect.left, main.left + ((main.right - main.left) - width) / 2);
    EXPECT_EQ(LiveFontCount(), fontsBefore);
    EXPECT_TRUE(IsWindowEnabled(MainWindow));

    // A second opening, ended with Escape, shows the same values.
    Shown again = Open(true);
    EXPECT_EQ(again.Company, shown.Company);
    EXPECT_EQ(again.Version, shown.Version);
    EXPECT_EQ(LiveFontCount(), fontsBefore);
}

TEST_F(AboutBox, AKeyWithoutValueKeepsItsNameAndTheDefaultFont) {
    // A reference to the module's live block, hiding the fixture's saved copy of the same name;
    // the edit therefore reaches the dialog while TearDown can still undo it.
    auto& version = *ModuleOf(instance)->Version;
    std::erase_if(version, [](const VersionString& v) { return v.Key == "FileDescription"; });
    Shown shown = Open();
    EXPECT_EQ(shown.Company, "Tidra Project");
    EXPECT_EQ(shown.Description, "FileDescription");
    // The special font goes only to controls that received a value, so this one still has the
    // dialog's font while the company line does not.
    EXPECT_EQ(shown.DescriptionFont, shown.DialogFont);
    EXPECT_NE(shown.CompanyFont, shown.DialogFont);
}

TEST_F(AboutBox, WithoutAVersionBlockTheKeysStay) {
    ModuleOf(instance)->Version.reset();
    Shown shown = Open();
    EXPECT_EQ(shown.Company, "CompanyName");
    EXPECT_EQ(shown.Description, "FileDescription");
    EXPECT_EQ(shown.Version, "ProductVersion");
}

TEST_F(AboutBox, CenterWindowKeepsTheDialogOnTheScreen) {
    SetScreenSize(1000, 800);
    HWND owner = CreateWindowEx(0, WC_STATIC, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, 0);
    HWND dialog = CreateWindowEx(0, WC_STATIC, "", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr, nullptr, 0);
    struct Case {
        RECT Owner;
        LONG X, Y;
    };
    // The dialog is 200 by 100. In the first case the left edge is 100 + (400 - 200) / 2 = 200; in
    // the third it would be 900 + (100 - 200) / 2 = 850, which ends at 1050 and is pulled back to
    // 800; in the last it is 101 + 99 / 2 = 150.
    for (const Case& c : {Case{{100, 100, 500, 400}, 200, 200},   // plain centring
                          Case{{-300, 0, -100, 100}, 0, 0},       // would start left of the screen
                          Case{{900, 700, 1000, 800}, 800, 700},  // would end beyond the right and bottom edges
                          Case{{101, 0, 400, 99}, 150, 0}}) {     // halves truncated toward zero
        // MoveWindow takes a width and height, whereas the case gives edges.
        MoveWindow(owner, c.Owner.left, c.Owner.top, c.Owner.right - c.Owner.left, c.Owner.bottom - c.Owner.top, TRUE);
        CenterWindow(dialog, owner);
        RECT r;
        GetWindowRect(dialog, &r);
        EXPECT_EQ(r.left, c.X);
        EXPECT_EQ(r.top, c.Y);
        // Centring may move the dialog but must not resize it, even when it is pushed back from an
        // edge.
        EXPECT_EQ(r.right - r.left, 200);
    }
}
