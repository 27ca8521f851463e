// The project file in the older binary layout (ReadLegacyProject), which
// is then written again in the keyword layout beside it. The reader makes
// the project's folder current, so the file lies in a folder of its own.
#include "FuzzSupport.h"

#include "app/ProjectFile.h"
#include "app/ProjectRecords.h"
#include "foundation/Text.h"
#include "platform/Window.h"

using namespace tidra::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = WriteInput("project/Bay.tdp", data, size);
    RunInput([&] {
        tidra::app::ProjectRecord* project = new tidra::app::ProjectRecord;
        tidra::ScopeExit release([&] {
            tidra::app::FreeProject(project);
            platform::ResetWindowSystem();  // forgets the message boxes shown
        });
        project->ProjectFile = tidra::CutPad(path, 256);
        tidra::app::ReadLegacyProject(nullptr, *project);
    });
    return 0;
}
