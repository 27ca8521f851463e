#include "DisplayFixture.h"
#include "editors/HydrodynamicEditor.h"

namespace tidra::test::display {
using namespace tidra::app;

TEST_F(DisplayFixture, DisplayExplore) {
    ASSERT_TRUE(WaitUntil([&] { return Frame() && Frame()->IsShownOnScreen() && Frame()->GetSize().x > 1000; }));
    platform::display::Settle(500);
    platform::display::SaveScreenshot(MainWindow, ArtefactPath("x-start.png"));
    HoldProject({{1, 0}, {2, 1}});
    CreateProjectViews(MainWindow);
    platform::display::Settle(500);
    platform::display::SaveScreenshot(MainWindow, ArtefactPath("x-open.png"));
    Script script;
    script.Steps = {{"dialog", [] { return !ModalDialogs().empty() && platform::display::Shown(ModalDialogs().back()) && platform::display::Shown(ModalDialogs().back())->IsShownOnScreen(); },
                     [] {
                         platform::display::Settle(500);
                         platform::display::SaveScreenshot(ModalDialogs().back(), ArtefactPath("x-hydro.png"));
                         PostMessage(ModalDialogs().back(), WM_COMMAND, IDCANCEL, 0);
                     }}};
    script.Start();
    HydrodynamicEditor::HydrodynamicDialog(Instance, MainWindow, "Bay/data/Hydrodynamic_1.dat", "Bay/PointsAndBoxes.dat");
    script.Stop();
}

}  // namespace tidra::test::display
