// The project file in the older binary layout (ReadLegacyProject), which is
// then converted as the program converts it: written again in the keyword
// layout in its place, reopened to equal records, and saved again to the same
// bytes. The reader makes the project's folder current, so the file lies in a
// folder of its own.
#include "FuzzProject.h"

using namespace tidra::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = WriteInput("project/Bay.tdp", data, size);
    RunInput([&] {
        ProjectHolder holder(path);
        if (tidra::app::ReadLegacyProject(nullptr, *holder.Project) != 1) return;
        ShowStop([&] { CheckProjectSavedAndReopened(*holder.Project, "the converted project"); });
    });
    return 0;
}
