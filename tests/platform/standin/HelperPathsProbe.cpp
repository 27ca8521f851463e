// Stands where the program tidra stands and asks the process services for
// the helpers as the program does: prints the helpers' folder and the paths
// the program would start for "notepad" and for the batch runner, then starts
// each (with no file, each says how it is used and ends) and prints how it
// ended. A test copies it with the program and its helpers to a tree of their
// own.
#include "platform/BatchRunner.h"
#include "platform/Services.h"

#include <unistd.h>

#include <iostream>
#include <string>

namespace {
void Start(const std::string& label, const std::string& name) {
    platform::HANDLE process = platform::StartProcess({name}, {});
    if (!process) {
        std::cout << label << " not started\n";
        return;
    }
    platform::DWORD code = platform::STILL_ACTIVE;
    for (int i = 0; i < 1000 && code == platform::STILL_ACTIVE; ++i) {
        usleep(10000);
        platform::GetExitCodeProcess(process, &code);
    }
    std::cout << label << " ended with " << code << "\n";
}
}  // namespace

int main() {
    std::cout << "folder " << platform::HelperFolder() << "\n";
    std::cout << "notepad " << platform::ProgramForName("notepad") << "\n";
    std::cout << "batch " << platform::BatchRunnerPath() << "\n";
    Start("notepad", "notepad");
    Start("batch", platform::BatchRunnerPath());
    return 0;
}
