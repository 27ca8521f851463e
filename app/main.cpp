// The program tidra.
#include "app/MainWindow.h"
#include "app/ProgramResources.h"
#include "platform/Resources.h"
#ifdef TIDRA_DISPLAY
#include "platform/display/Display.h"
#endif

#include <cstdlib>
#include <iostream>
#include <string>

int main() {
    return tidra::RunProgram([] {
        // The program's own logs go to a folder of its own, never to the
        // project's (which is current while a command runs): one pair that
        // each start begins anew, closed after every command.
        tidra::app::UseProgramLogFolder();
        platform::HINSTANCE instance = nullptr;
        try {
            instance = tidra::app::LoadProgramResources();
        } catch (const platform::ResourceError& e) {
            std::cerr << e.what() << '\n';
            return 1;
        }
#ifdef TIDRA_DISPLAY
        if (platform::display::Start()) {
            struct StopDisplay {
                ~StopDisplay() { platform::display::Stop(); }
            } stopDisplay;
            // TIDRA_SCREENSHOT: the main window is saved there as a PNG, and
            // the program ends.
            const char* screenshot = std::getenv("TIDRA_SCREENSHOT");
            if (screenshot && *screenshot) {
                if (!tidra::app::StartUp(instance, nullptr, platform::SW_SHOWMAXIMIZED)) return 1;
                if (!platform::display::SaveScreenshot(tidra::app::MainWindow, screenshot)) {
                    std::cerr << "tidra: cannot save the screenshot " << screenshot << '\n';
                    return 1;
                }
                std::cout << screenshot << '\n';
                return 0;
            }
            return tidra::app::WinMain(instance, nullptr, nullptr, platform::SW_SHOWMAXIMIZED);
        }
#endif
        // No display: the window system runs in memory, and with no user to
        // give input the message loop ends at once.
        std::cerr << "tidra: no display is available; the program starts and ends without a window.\n";
        return tidra::app::WinMain(instance, nullptr, nullptr, platform::SW_SHOWMAXIMIZED);
    });
}
