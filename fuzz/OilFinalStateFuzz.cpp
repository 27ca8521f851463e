// A slick's state in the initial particle file through ReadFinalOil, into a
// record of a continued slick (the records before it are the particle
// module's). The whole input is the file. A state that reads goes on into
// the slick's first internal step.
//
// The seeds are written by this target: with TIDRA_FUZZ_SEEDS=<directory> in
// the environment it writes one state for each kind of slick there and exits.
#include "FuzzModel.h"
#include "FuzzSupport.h"

#include "foundation/EnterDataErrors.h"
#include "particles/Oil.h"
#include "platform/FileUnits.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace tidra::fuzz;
namespace OL = ModuleOil;

namespace {

// Reads (or writes) the state on the file at path.
void OnUnit(const std::string& path, bool write, const std::function<void(int)>& use) {
    int unit = 0, stat = -1;
    ModuleEnterData::UnitsManager(unit, 1, &stat);
    const bool open = platform::OpenUnit(unit, path, write ? platform::FileStatus::Replace : platform::FileStatus::Old,
                                         write ? platform::FileAction::Write : platform::FileAction::Read, false,
                                         platform::FileForm::Unformatted);
    Check(open, "the state file opens");
    tidra::ScopeExit close([&] { platform::CloseUnit(unit); });
    use(unit);
}

// A slick of each kind, with its options and a weathered state.
void WriteSeeds(const char* dir) {
    for (int kind = 0; kind < 4; ++kind) {
        std::string bytes;
        RunInput([&] {
            OL::OilObject o;
            o.OilType = OL::Crude;
            o.API = 30.0f;
            o.MassOil = 8000.0f;
            o.DTOilInternalProcesses = 600.0f;
            o.OilSpreading = true;
            o.SpreadingMethod = kind % 2 == 0 ? OL::ThicknessGradient : OL::Fay;
            o.OilEvaporation = true;
            o.EvaporationMethod = kind == 0 ? OL::PseudoComponents : kind;
            o.FingasEvapEqType = OL::Logarithmic;
            o.OilDispersion = kind == 1;
            o.DispersionMethod = OL::Mackay;
            o.OilEmulsification = kind >= 2;
            o.EmulsificationMethod = kind == 2 ? OL::Rasmussen : OL::Mackay;
            o.OilDissolution = kind == 3;
            if (kind == 0) {
                o.NbrPC = 3;
                for (tidra::Array1D<float>* a : {&o.PCVolume, &o.PCMolarVolume, &o.PCMolecularWeight, &o.PCVaporPressure})
                    a->Allocate(tidra::Bounds<1>{{1}, {3}}, 0.5f);
            }
            const std::string path = ScratchDir() + "/seed.fin";
            OnUnit(path, true, [&](int unit) { OL::WriteFinalOil(&o, unit); });
            std::ifstream in(path, std::ios::binary);
            bytes = std::string(std::istreambuf_iterator<char>(in), {});
        });
        std::ofstream out(std::filesystem::path(dir) / ("kind-" + std::to_string(kind)), std::ios::binary);
        out << bytes;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* dir = std::getenv("TIDRA_FUZZ_SEEDS")) {
        WriteSeeds(dir);
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = WriteInput("initial.fin", data, size);
    RunInput([&] {
        OL::OilObject o;
        OnUnit(path, false, [&](int unit) { ShowStop([&] { OL::ReadFinalOil(&o, unit); }); });
        if (o.NbrPC > 0 && o.OilEvaporation && o.EvaporationMethod == OL::PseudoComponents)
            Check(o.PCVolume.Size() == static_cast<std::size_t>(o.NbrPC), "the components follow their count");
        // The slick's first internal step from the state read, under a
        // moderate wind over water at 15 C, on a clock of its own.
        o.Header.Users = 1;
        float waterContent = 0.0f, volume = 0.0f;
        int stat = -1;
        ModuleTime::StartComputeTime1(o.ObjTime, o.ObjTime, FuzzDate(2005, 3, 1), FuzzDate(2005, 3, 2), 60.0f, 1.0f,
                                      false, &stat);
        Check(stat == 0, "the clock starts");
        tidra::ScopeExit stopClock(
            [&] { Release("killing the clock", [&] { ModuleTime::KillComputeTime(o.ObjTime); }); });
        stat = -1;
        ShowStop([&] {
            OL::OilInternalProcesses(&o, 5.0f, 101325.0f, 15.0f, 1025.0f, 0.0f, waterContent, 0.0f, 0.0f, o.VolumeOil,
                                     volume, 1000.0f, std::nullopt, 0.5f, 5.0f, &stat);
        });
        Check(stat == 0, "OilInternalProcesses answered a status other than 0");
    });
    return 0;
}
