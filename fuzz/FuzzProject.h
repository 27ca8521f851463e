// The project file written and read back: a project read by one of the
// readers is saved in the keyword layout, reopened by the keyword reader to
// equal records, and saved again to the same bytes.
#pragma once

#include "FuzzModel.h"
#include "FuzzRoundTrip.h"
#include "FuzzSupport.h"

#include "app/ProjectFile.h"
#include "app/ProjectRecords.h"
#include "foundation/Text.h"
#include "platform/Window.h"

#include <string>

namespace tidra::fuzz {

// Every record's saved fields, the run trees depth first, as text.
inline std::string ProjectText(const tidra::app::ProjectRecord& p) {
    using namespace tidra::app;
    std::string t;
    auto text = [&](const std::string& value) { t += "[" + tidra::Trim(value) + "]"; };
    text(p.PROJECT_NAME);
    text(p.BATCH_FILE);
    const auto runs = [&](const auto& self, const RunRecord* run) -> void {
        for (; run; run = run->NextSibling) {
            t += "\n run " + std::to_string(run->RUN_ID) + " " + std::to_string(run->FATHER_RUN_ID);
            text(run->RUN_NAME);
            for (const RunModuleSlot& slot : run->Slots) {
                text(slot.DataFile);
                text(slot.TransientFile);
            }
            for (const std::string& f : run->FinalFiles) text(f);
            t += " {";
            self(self, run->FirstChild);
            t += "}";
        }
    };
    for (const SimulationRecord* s = p.FirstSimulation; s; s = s->NextSimulation) {
        t += "\nsimulation " + std::to_string(s->SIMULATION_ID) + " " + std::to_string(s->NUMBER_OF_RUNS);
        for (const std::string* f : {&s->SIMULATION_NAME, &s->BATHYMETRY, &s->TIDAL_FILE, &s->EXEC_FILE,
                                     &s->ROOT_DIR, &s->POINT_BOXES})
            text(*f);
        runs(runs, s->FirstRun);
    }
    return t;
}

// A project record freed at the end, the message boxes shown forgotten.
struct ProjectHolder {
    tidra::app::ProjectRecord* Project = new tidra::app::ProjectRecord;
    explicit ProjectHolder(const std::string& file) { Project->ProjectFile = tidra::CutPad(file, 256); }
    ~ProjectHolder() {
        tidra::app::FreeProject(Project);
        platform::ResetWindowSystem();
    }
    ProjectHolder(const ProjectHolder&) = delete;
    ProjectHolder& operator=(const ProjectHolder&) = delete;
};

// Saves project (read from a file) to its own file, as the program saves or
// converts it, reopens that and saves it again beside it.
inline void CheckProjectSavedAndReopened(tidra::app::ProjectRecord& project, std::string_view what) {
    const std::string w(what);
    Check(tidra::app::WriteProjectFile(nullptr, project), w + ": the project cannot be saved");
    const std::string saved = tidra::Trim(project.ProjectFile);
    ProjectHolder again(saved);
    Check(tidra::app::ReadProjectFile(nullptr, *again.Project) == tidra::app::ProjectFileRead,
          w + ": the saved project file is refused");
    Check(ProjectText(*again.Project) == ProjectText(project), w + ": the reopened project differs from the saved one");
    const std::string bytes = FileBytes(saved);
    again.Project->ProjectFile = tidra::CutPad(saved + ".again", 256);
    Check(tidra::app::WriteProjectFile(nullptr, *again.Project), w + ": the reopened project cannot be saved");
    Check(FileBytes(saved + ".again") == bytes, w + ": a second save differs from the first");
}

}  // namespace tidra::fuzz
