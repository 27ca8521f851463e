/*
 * Walks and changes the linked records of a project: simulations in one chain, and under each a
 * tree of runs joined by FirstChild and NextSibling. Searching and freeing go through a tree with
 * an explicit stack, so a long chain of runs does not deepen the call stack. LinkRun looks up the
 * father with that same search, so a father has to be linked before its sub-runs. The file names
 * built here follow from a run's number or its slots.
 */
#include "app/ProjectRecords.h"

#include "app/MainWindow.h"
#include "foundation/Format.h"
#include "foundation/Text.h"

#include <vector>

namespace tidra::app {

namespace {

// The run tree below and after start, depth first: the run, its sub-runs,
// then its following runs; the first run for which found answers true.
template <class Match>
RunRecord* SearchRuns(RunRecord* start, Match found) {
    std::vector<RunRecord*> pending;
    if (start) pending.push_back(start);
    while (!pending.empty()) {
        RunRecord* run = pending.back();
        pending.pop_back();
        if (found(*run)) return run;
        // The following run is pushed before the sub-run, so the sub-run is popped first: run 1
        // with sub-run 2 and following run 3 is visited as 1, 2, 3.
        if (run->NextSibling) pending.push_back(run->NextSibling);
        if (run->FirstChild) pending.push_back(run->FirstChild);
    }
    return nullptr;
}

}  // namespace

// When nothing matches, simulation is left at the last one looked at, or untouched without an open
// project, so callers must go by the return value.
bool FindSelectedRun(RunRecord*& run, SimulationRecord*& simulation) {
    run = nullptr;
    if (!CurrentProject) return false;
    for (SimulationRecord* s = CurrentProject->FirstSimulation; s; s = s->NextSimulation) {
        simulation = s;
        if (!s->FirstRun) continue;
        run = SearchRuns(s->FirstRun, [](const RunRecord& r) { return r.TreeItem == SelectedTreeItem; });
        if (run) return true;
    }
    return false;
}

bool FindRunById(RunRecord* start, RunRecord*& run, int id) {
    run = SearchRuns(start, [id](const RunRecord& r) { return r.RUN_ID == id; });
    return run != nullptr;
}

void AppendSimulation(ProjectRecord& project, SimulationRecord* simulation) {
    if (!project.FirstSimulation) {
        project.FirstSimulation = simulation;
        return;
    }
    SimulationRecord* last = project.FirstSimulation;
    while (last->NextSimulation) last = last->NextSimulation;
    last->NextSimulation = simulation;
}

void AppendSimulation(SimulationRecord* simulation) {
    if (CurrentProject) AppendSimulation(*CurrentProject, simulation);
}

bool LinkRun(RunRecord* run, SimulationRecord* simulation) {
    RunRecord* father = nullptr;
    // Tested before the first write to the run, so a refused run is unchanged.
    if (run->FATHER_RUN_ID != 0 && !FindRunById(simulation->FirstRun, father, run->FATHER_RUN_ID)) return false;
    run->Father = father;
    // A reference to the head pointer itself: assigning first below changes the father's or the
    // simulation's record.
    RunRecord*& first = father ? father->FirstChild : simulation->FirstRun;
    if (!first) {
        run->PreviousSibling = nullptr;
        first = run;
        return true;
    }
    RunRecord* last = first;
    while (last->NextSibling) last = last->NextSibling;
    last->NextSibling = run;
    run->PreviousSibling = last;
    return true;
}

std::string RunNumberText(int number) { return Trim(FormatI(number, 4)); }

std::string RunDataFilePath(const SimulationRecord& simulation, const RunRecord& run, ModuleSlot slot) {
    return TrimRight(simulation.SIMULATION_NAME) + "\\data\\" + TrimRight(run.Slots[slot].DataFile);
}

std::string ClosureParameterFile(const RunRecord& run) { return "gotmturb_" + RunNumberText(run.RUN_ID) + ".inp"; }

std::string TurbulenceResultFile(const RunRecord& run) {
    return "TransientTurbulence_" + RunNumberText(run.RUN_ID) + ".hdf";
}

std::string FinalTurbulenceFile(const RunRecord& run) {
    return "FinalTurbulence_" + RunNumberText(run.RUN_ID) + ".tbf";
}

// The links that lead to this run from its father or previous sibling are not cleared; the caller
// must drop them.
void FreeRunTree(RunRecord* run) {
    std::vector<RunRecord*> pending;
    if (run) pending.push_back(run);
    while (!pending.empty()) {
        RunRecord* r = pending.back();
        pending.pop_back();
        // Both links are read before the delete, since the record is gone afterwards.
        if (r->NextSibling) pending.push_back(r->NextSibling);
        if (r->FirstChild) pending.push_back(r->FirstChild);
        delete r;
    }
}

void FreeProject(ProjectRecord*& project) {
    if (!project) return;
    SimulationRecord* simulation = project->FirstSimulation;
    while (simulation) {
        SimulationRecord* next = simulation->NextSimulation;
        FreeRunTree(simulation->FirstRun);
        delete simulation;
        simulation = next;
    }
    delete project;
    project = nullptr;
}

}  // namespace tidra::app
