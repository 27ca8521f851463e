#include "app/ProgramResources.h"

#include "browser/Browser.h"
#include "platform/Resources.h"

#include <filesystem>
#include <system_error>

namespace tidra::app {

platform::HINSTANCE LoadProgramResources() {
    static platform::HINSTANCE instance = [] {
        platform::ResourceModule module = platform::ParseResources(ProgramResourceText());
        std::error_code ec;
        auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
        module.FileName = ec ? std::string("tidra") : program.string();
        return platform::RegisterResourceModule(std::move(module));
    }();
    // The result browser's library is mapped with the program, as the loader
    // would map it: its resources are there from the start.
    scanlet::LoadScanletResources();
    return instance;
}

}  // namespace tidra::app
