// The sediment properties' final-state file, read back through the module's
// own construction: a bed of 2 x 3 columns (one of land) and four fixed
// layers under the consolidation, whose data file makes the dry density, and
// for a pair of partitioned properties (ammonia, transported, and
// particulated ammonia) the concentrations, the diffusion rate and the three
// constants of the isotherm OLD, read from the initial file "initial.hdf"
// built from the input (FuzzHDF4Groups.h): groups and data sets of any names,
// number types, ranks and extents, so that a data set need not match the
// grid. An instance that is built goes on into one step with the state read
// (the consolidation, each property's evolution and its exchange with the
// water above) and its kill, which writes its own final-state file.
//
// The seeds are written by this target: with TIDRA_FUZZ_SEEDS=<directory> in
// the environment it writes there the description of the final-state file
// that the module's own kill writes, with the groups of the fields added over
// the bed's cells, and exits.
#include "FuzzHDF4Groups.h"
#include "FuzzModel.h"
#include "FuzzSupport.h"

#include "ModuleBoxDif/BoxDifFake.h"
#include "sediments/properties/SedimentProperties.h"

#include <functional>
#include <string>
#include <vector>

using namespace tidra::fuzz;
namespace SP = ModuleSedimentProperties;
namespace BOXFAKE = ModuleBoxDif::fake;

namespace {

std::string Property(const std::string& name, const std::string& more, const std::string& couple, bool old) {
    const std::string o = old ? "1" : "0";
    return "<beginsedimentproperty>\nNAME : " + name + "\nUNITS : mg/l\nDEFAULTVALUE : 2\nOLD : " + o + "\n" + more +
           "SINKS_SOURCES : PARTITION\nPARTITION_COUPLE : " + couple + "\nKS_OLD : " + o + "\nNU_OLD : " + o +
           "\nBE_OLD : " + o + "\n<endsedimentproperty>\n";
}

std::string DataFile(bool old) {
    return "HYDRO_MODEL : Consolidation\nTOPOGRAPHY : topography.dat\nSEDIMENT_DOMAIN : domain.dat\nSD_OLD : " +
           std::string(old ? "1" : "0") + "\n" +
           Property("ammonia", std::string("ADVECTION_DIFFUSION : 1\nDFR_OLD : ") + (old ? "1" : "0") + "\n",
                    "particulated ammonia", old) +
           Property("particulated ammonia", "PARTICULATE : 1\n", "ammonia", old);
}

void WriteFiles(bool old) {
    WriteInput("nomfich.dat", "SED_DAT : sediment.dat\nSED_INI : initial.hdf\nSED_HDF : results.hdf\n"
                              "SED_FIN : final.hdf\nCON_DAT : consolidation.dat\nCON_HDF : con.hdf\n"
                              "CON_FIN : conf.hdf\nROOT : run\n");
    WriteInput("topography.dat", BathymetryText(2, 3, {2, 2, 2, 2, 2, -99}));
    WriteInput("domain.dat", "<begindomain>\nID : 1\nTYPE : FIXSEDIMENT\nLAYERS : 4\n"
                             "LAYERTHICKNESS : 0.25 0.25 0.25 0.25\nTOTALTHICKNESS : 2\n<enddomain>\n");
    WriteInput("consolidation.dat", "SEDIMENT_DT : 600\n");
    WriteInput("sediment.dat", DataFile(old));
}

// One step of a host model at the start, from the state read: the
// consolidation under a fluff layer, then for each property its evolution and
// its exchange with water of 1 mg/l over a shear stress above the critical one.
void Step(SP::SedimentPropertiesHandle me) {
    const tidra::Size3D& s = me->Size;
    const tidra::Bounds<2> columns{{s.ILB, s.JLB}, {s.IUB, s.JUB}};
    const tidra::Array2D<float> fluff(columns, 1.0f), layer(columns, 0.0f), atmosphere(columns, 0.0f),
        water(columns, 1.0f), shear(columns, 0.5f);
    const tidra::Array2D<int> points(columns, 1), auxiliary(columns, 0);
    const tidra::Array2D<double> interface(columns, 1.0e-7);
    tidra::Array2DView<const float> consolidated;
    tidra::Array2DView<const double> top;
    float dt = -1.0f;
    int stat = -1;
    SP::ComputeSedimentHydrodynamic(me, dt, fluff, consolidated, layer, top, atmosphere, points, auxiliary, false,
                                    &stat);
    Check(stat == 0 && dt > 0.0f, "the sediment hydrodynamics stepped");
    const tidra::Array2D<float> flux(columns, 1.0e-4f);
    for (const SP::SedimentProperty* p = me->FirstProperty; p; p = p->Next) {
        const std::string name = p->ID.Name;
        stat = -1;
        SP::SedimentProperties_Evolution(me, name, flux, &stat);
        Check(stat == 0, "SedimentProperties_Evolution answered a status other than 0");
        tidra::Array2DView<const double> diffusive, advective;
        stat = -1;
        SP::SedimentBoundariesProcesses(me, name, water, diffusive, advective, shear, points, points, interface,
                                        &stat);
        Check(stat == 0, "SedimentBoundariesProcesses answered a status other than 0");
    }
}

// Builds the instance from the files; with step it takes one step. The kill
// of a built instance writes its final state, then afterKill runs.
void Run(bool old, bool step, const std::function<void()>& afterKill = {}) {
    WriteFiles(old);
    RunInput([&] {
        BOXFAKE::Reset();
        ModuleTime::ComputeTimeHandle clock = nullptr;
        ModuleHorizontalGrid::HorizontalGridHandle grid = nullptr;
        SP::SedimentPropertiesHandle me = nullptr;
        bool whole = false;
        tidra::ScopeExit after([&] {
            if (afterKill) afterKill();
        });
        tidra::ScopeExit release([&] {
            if (me && whole) {
                CheckIdle(&me->Header, "the sediment properties");
                Release("killing the sediment properties", [&] { SP::KillSedimentProperties(me); });
                Check(me == nullptr, "the sediment properties outlived their last holder");
            } else if (me) {
                // A step that stopped: what the instance holds goes with it.
                SP::Discard(me);
            }
            Check(BOXFAKE::Live().empty(), "a box instance was left alive");
            BOXFAKE::Reset();
            if (clock) {
                Check(clock->Header.Users == 1, "the sediment properties kept a hold on the clock");
                Release("killing the clock", [&] { ModuleTime::KillComputeTime(clock); });
            }
        });
        int stat = -1;
        ModuleTime::StartComputeTime1(clock, clock, FuzzDate(2003, 6, 1), FuzzDate(2003, 6, 2), 600.0f, 1.0f, false,
                                      &stat);
        const tidra::Array2D<float> fluff(tidra::Bounds<2>{{0, 0}, {3, 4}}, 1.0f);
        const std::vector<std::string> names{"ammonia"};
        const std::vector<int> ids{7};
        ShowStop([&] {
            SP::SedimentPropertiesHandle holder = nullptr;
            stat = -1;
            SP::Construct_SedimentProperties(me, holder, clock, grid, names, ids, 1, fluff, &stat);
            Check(stat == 0 && holder == me, "Construct_SedimentProperties built the instance");
            if (step) Step(me);
            whole = true;
        });
    });
}

// count distinct reals from first by step.
std::vector<float> Distinct(std::size_t count, float first, float step) {
    std::vector<float> values(count);
    for (std::size_t n = 0; n < count; ++n) values[n] = first + step * static_cast<float>(n);
    return values;
}

std::vector<std::pair<std::string, std::string>> Seeds() {
    std::vector<HDFGroup> groups;
    Run(false, false, [&] { groups = Describe(ScratchDir() + "/final.hdf"); });
    // The properties' groups; the file's inner groups of the data sets are
    // left out, so that there is room for the fields.
    std::erase_if(groups, [](const HDFGroup& g) { return g.Name == "Field"; });
    // Over the bed's work window, in the writer's order: rows by columns (by
    // layers).
    const auto field3D = [&](const std::string& group, const std::string& set, float first, float step) {
        groups.push_back({.Name = group, .Sets = {Reals(set, {3, 2, 4}, Distinct(24, first, step))}});
    };
    field3D("Sediment_DryDensity", "Sediment_DryDensity", 2000.0f, 12.5f);
    groups.push_back({.Name = "Diff_Rate", .Sets = {Reals("Diff_Rate", {3, 2}, Distinct(6, 1.0e-6f, 2.5e-7f))}});
    field3D("KS", "KS", 0.5f, 0.125f);
    field3D("NU", "NU", 0.01f, 0.005f);
    field3D("BE", "BE", 1.0f, 0.0f);
    return {{"final-state", EncodeGroups(groups)}};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    WriteSeedsWhenAsked(Seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (BuildDescribed(Bytes(data, size), ScratchDir() + "/initial.hdf")) Run(true, true);
    return 0;
}
