// The project file in the keyword layout (ReadProjectFile). The reader makes
// the project's folder current, so the file lies in a folder of its own. A
// project read is saved, reopened to equal records and saved again to the
// same bytes.
#include "FuzzProject.h"

using namespace tidra::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = WriteInput("project/Bay.tdp", data, size);
    RunInput([&] {
        ProjectHolder holder(path);
        if (tidra::app::ReadProjectFile(nullptr, *holder.Project) != tidra::app::ProjectFileRead) return;
        ShowStop([&] { CheckProjectSavedAndReopened(*holder.Project, "the keyword project"); });
    });
    return 0;
}
