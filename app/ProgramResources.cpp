#include "app/ProgramResources.h"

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
    return instance;
}

}  // namespace tidra::app
