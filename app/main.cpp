// The program tidra.
#include "app/MainWindow.h"
#include "app/ProgramResources.h"
#include "platform/Resources.h"

#include <iostream>

int main() {
    return tidra::RunProgram([] {
        platform::HINSTANCE instance = nullptr;
        try {
            instance = tidra::app::LoadProgramResources();
        } catch (const platform::ResourceError& e) {
            std::cerr << e.what() << '\n';
            return 1;
        }
        // No display is attached yet: the window system runs in memory, and
        // with no user to give input the message loop ends at once.
        std::cerr << "tidra: no display is available; the program starts and ends without a window.\n";
        return tidra::app::WinMain(instance, nullptr, nullptr, platform::SW_SHOWMAXIMIZED);
    });
}
