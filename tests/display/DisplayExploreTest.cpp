/*
 * Takes pictures of the main window, its toolbar and the hydrodynamic dialog, and prints the
 * toolbar's measures and the dialog's window-manager properties to stderr. Apart from the wait for
 * the main frame it asserts nothing; the pictures go to ArtefactPath.
 */
#include "DisplayFixture.h"
#include "editors/HydrodynamicEditor.h"

namespace tidra::test::display {
using namespace tidra::app;

TEST_F(DisplayFixture, DisplayExplore) {
    // A width above 1000 shows that the frame has been laid out large before it is pictured.
    ASSERT_TRUE(WaitUntil([&] { return Frame() && Frame()->IsShownOnScreen() && Frame()->GetSize().x > 1000; }));
    platform::display::Settle(500);
    platform::display::SaveScreenshot(MainWindow, ArtefactPath("x-start.png"));
    platform::display::SaveScreenshot(Toolbar, ArtefactPath("x-toolbar.png"));
    {
        RECT c = CoreRect(Toolbar);
        wxWindow* t = platform::display::Shown(Toolbar);
        std::fprintf(stderr, "core %ld %ld %ld %ld wx %d %d %d %d best %d %d\n", c.left, c.top, c.right, c.bottom, t->GetRect().x, t->GetRect().y, t->GetRect().width, t->GetRect().height, t->GetBestSize().x, t->GetBestSize().y);
    }
    HoldProject({{1, 0}, {2, 1}});
    CreateProjectViews(MainWindow);
    platform::display::Settle(500);
    platform::display::SaveScreenshot(MainWindow, ArtefactPath("x-open.png"));
    Script script;
    script.Steps = {{"dialog", [] { return !ModalDialogs().empty() && platform::display::Shown(ModalDialogs().back()) && platform::display::Shown(ModalDialogs().back())->IsShownOnScreen(); },
                     [] {
                         platform::display::Settle(500);
                         platform::display::SaveScreenshot(ModalDialogs().back(), ArtefactPath("x-hydro.png"));
                         std::system("xprop -name 'Hydrodynamic Options' _MOTIF_WM_HINTS _NET_WM_WINDOW_TYPE WM_TRANSIENT_FOR _NET_WM_ALLOWED_ACTIONS >&2");
                         // Posted, not sent, so that the step returns before the dialog handles
                         // the cancel.
                         PostMessage(ModalDialogs().back(), WM_COMMAND, IDCANCEL, 0);
                     }}};
    // Started before the dialog opens, because the call below returns only when it closes; the
    // timer ticks inside the dialog's loop.
    script.Start();
    HydrodynamicEditor::HydrodynamicDialog(Instance, MainWindow, "Bay/data/Hydrodynamic_1.dat", "Bay/PointsAndBoxes.dat");
    script.Stop();
}

}  // namespace tidra::test::display
