// The hydrodynamic data file, read as a run reads it (Construct_Numerical_Options
// over the whole options table, with the cyclic boundary it may start, then
// the checks, the clock's increments and the set-ups the options ask for:
// baroclinic radiation, relaxation and the Blumberg-Kantha time lags) on a
// record of 3 x 4 x 3 cells that needs no grid, and as the option editor
// reads it (its copy, the time-series points). A file both accept is written
// by the editor's writer and read back by the editor to equal options; the
// written file is read again as a run reads it, and a second save is byte for
// byte the first. A line "@@TLAG@@" ends the data file: what follows is
// "tlag.dat", which TLAG_FILE may name.
#include "FuzzModel.h"
#include "FuzzRoundTrip.h"
#include "FuzzSupport.h"

#include "editors/HydrodynamicFile.h"
#include "foundation/EnterDataReader.h"
#include "foundation/Text.h"
#include "hydrodynamics/Hydrodynamic.h"
#include "transport/LUD.h"

#include <memory>
#include <optional>

using namespace tidra::fuzz;
namespace HY = ModuleHydrodynamic;
namespace HE = HydrodynamicEditor;

namespace {

// The run's reading; false when it stops.
bool RunRead(const std::string& path) {
    ModuleTime::ComputeTimeHandle clock = nullptr;
    int stat = 0;
    ModuleTime::StartComputeTime1(clock, clock, FuzzDate(2003, 6, 1), FuzzDate(2003, 6, 2), 60.0f, 1.0f, false,
                                  &stat);
    auto h = std::make_unique<HY::HydrodynamicObject>();
    tidra::ScopeExit release([&] {
        if (h->EnterDataID) {
            CheckIdle(&h->EnterDataID->Header, "the hydrodynamic data file");
            Check(!h->EnterDataID->BlockLock, "the hydrodynamic data file is left block-locked");
            Release("killing the data file", [&] { ModuleEnterData::KillEnterData(h->EnterDataID); });
        }
        Check(h->LagEnterDataID == nullptr, "the time-lag file is left open");
        if (h->CyclicLUDID) Release("killing the cyclic solver", [&] { ModuleLUD::KillLUD(h->CyclicLUDID); });
        Release("killing the clock", [&] { ModuleTime::KillComputeTime(clock); });
    });
    try {
        ShowStop([&] {
            h->TimeID = clock;
            HY::Construct_HydrodynamicTime(*h);
            h->Size = tidra::Size3D{0, 4, 0, 5, 1, 3};
            h->WorkSize = tidra::Size3D{1, 3, 1, 4, 1, 3};
            ModuleEnterData::ConstructEnterData(path, h->EnterDataID, nullptr, 1, &stat);
            if (stat != 0) tidra::Stop("the data file cannot be opened");
            HY::Construct_Numerical_Options(*h);
            HY::Verify_Numerical_Options(*h);
            HY::Actualize_HydrodynamicTime(*h);
            if (h->BAROCLINIC_RADIATION != 0) HY::Construct_RadiaBaroclinic(*h);
            if (h->DATA_ASSIMILATION) HY::ConstructRelaxation(*h);
            if (h->RADIATION == 3) HY::ConstructBlumbergKantha(*h);
        });
        return true;
    } catch (const tidra::StopError&) {
        return false;
    }
}

// The options the editor's writer writes, as the editor read them.
Fields Written(const HE::HydrodynamicDialogState& state) {
    const HY::HydrodynamicObject& h = *state.WorkingObject;
    Fields f;
    auto add = [&](const char* name, double value, double tolerance = 0) { f.push_back({name, value, tolerance, {}}); };
    for (const auto& [name, value] :
         {std::pair<const char*, bool>{"BAROCLINIC", h.BAROCLINIC}, {"HORIZONTALDIFFUSION", h.HORIZONTALDIFFUSION},
          {"HORIZONTALADVECTION", h.HORIZONTALADVECTION}, {"VERTICALDIFFUSION", h.VERTICALDIFFUSION},
          {"VERTICALADVECTION", h.VERTICALADVECTION}, {"CORIOLIS", h.CORIOLIS}, {"RESIDUAL", h.RESIDUAL},
          {"ENERGY", h.ENERGY}, {"CONTINUOUS", h.CONTINUOUS}, {"TIDE", h.TIDE},
          {"DATA_ASSIMILATION", h.DATA_ASSIMILATION}, {"BRFORCE", h.BRFORCE}, {"SUBMODEL", h.SUBMODEL},
          {"ATM_PRESSURE", h.ATM_PRESSURE}, {"SURFACEWATERFLUX", h.SURFACEWATERFLUX},
          {"WATER_DISCHARGES", h.WATER_DISCHARGES}, {"RECORDING", h.RECORDING},
          {"INITIAL_ELEVATION", h.INITIAL_ELEVATION}, {"OUTPUT_TIME", h.OutputOn}, {"TIME_SERIE", h.TIME_SERIE}})
        add(name, value);
    add("UPSTREAM", h.UPSTREAM);
    add("DISCRETIZATION", h.DISCRETIZATION);
    add("EVOLUTION", h.EVOLUTION);
    add("WIND", h.WIND);
    if (h.INITIAL_ELEVATION) add("INITIAL_ELEVATION_VALUE", h.InitialWaterLevel, Decimals(h.InitialWaterLevel, 3));
    if (h.OutputOn) {
        add("OUTPUT_TIME first", h.OutputTimeFirst);
        add("OUTPUT_TIME step", h.OutputTimeStep);
    }
    if (h.TIME_SERIE) {
        add("time-series points", state.PointCount);
        add("DT_OUTPUT_TIME", state.SeriesInterval);
        for (int n = 0; n < state.PointCount; ++n) {
            const HE::TimeSeriePoint& p = state.Points[static_cast<std::size_t>(n)];
            add("LOCALIZATION_I", p.I);
            add("LOCALIZATION_J", p.J);
            add("LOCALIZATION_K", p.K);
        }
    }
    return f;
}

// The editor's reading, and its writing when the run accepted the file.
void Editor(const std::string& path, bool runAccepts) {
    // One editor state at a time: each is given up before the next.
    std::optional<HE::HydrodynamicStateScope> scope;
    scope.emplace(path);
    ShowStop([&] { scope->Load(); });
    if (!runAccepts) return;
    const Fields read = Written(scope->State());
    const std::string saved = ScratchDir() + "/saved.dat";
    scope->State().FileName = tidra::CutPad(saved, 256);
    HE::WriteHydrodynamicDataFile();
    scope.reset();
    Check(RunRead(saved), "the run refuses the data file the editor wrote");
    scope.emplace(saved);
    scope->Load();
    CheckSame(read, Written(scope->State()), "the hydrodynamic data file written by the editor");
    const std::string again = ScratchDir() + "/again.dat";
    scope->State().FileName = tidra::CutPad(again, 256);
    HE::WriteHydrodynamicDataFile();
    Check(FileBytes(saved) == FileBytes(again), "a second save of the hydrodynamic data file differs from the first");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto files = SplitFiles(Bytes(data, size), "hydrodynamic.dat", {"TLAG"});
    const std::string path = WriteInput("hydrodynamic.dat", files["hydrodynamic.dat"]);
    if (files.count("TLAG")) WriteInput("tlag.dat", files["TLAG"]);
    RunInput([&] {
        const bool accepted = RunRead(path);
        Editor(path, accepted);
    });
    return 0;
}
