// The closure parameter file ("gotmturb.inp") through init_turbulence_parameters.
// A file that reads is given to a closure over a three-layer column, which then
// takes two steps with the parameters read.
#include "FuzzModel.h"
#include "FuzzSupport.h"

#include "platform/FileUnits.h"
#include "turbulence/GOTM.h"

#include <memory>
#include <vector>

using namespace tidra::fuzz;
namespace GOTM = ModuleGOTM;

namespace {

void Read(const std::string& path) {
    std::unique_ptr<GOTM::GOTMParameters> parameters;
    int stat = -1;
    try {
        GOTM::init_turbulence_parameters(parameters, 1, path, &stat);
    } catch (...) {
        Check(!platform::IsUnitConnected(1), "the parameter file stayed open after a stop");
        Check(!parameters, "a stopped read gave a record");
        throw;
    }
    Check(parameters && stat == tidra::SUCCESS_, "a read that did not stop gave no record");
    Check(!platform::IsUnitConnected(1), "the parameter file stayed open");
    Check(parameters->STAB_METHOD >= 1 && parameters->STAB_METHOD <= 12, "an unknown stability method passed");

    const int nlev = 3;
    GOTM::GOTMClosure closure;
    GOTM::InitTurbulence(closure, *parameters, 0, nlev, &stat);
    // Each array has nlev + 1 = 4 entries, for indexes 0 to 3. The thicknesses add up to 0 + 1 + 2
    // + 1.5 = 4.5, the value also passed to DoTurbulenceColumn. Entry 2 is the one with negative
    // NN, and B is positive there.
    const std::vector<double> h = {0.0, 1.0, 2.0, 1.5};
    const std::vector<double> NN = {1e-5, 1e-5, -1e-5, 2e-5}, SS = {1e-4, 1e-4, 2e-4, 1e-4};
    const std::vector<double> P = {1e-7, 1e-7, 2e-7, 0.0}, B = {-1e-8, -1e-8, 1e-8, 0.0};
    // Both steps use the same closure, so the second starts from what the first left in it.
    for (int n = 0; n < 2; ++n)
        GOTM::DoTurbulenceColumn(closure, nlev, 10.0, 4.5, 0.01, 0.005, 0.1, 0.01, h, NN, SS, P, B);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = WriteInput("gotmturb.inp", data, size);
    RunInput([&] { ShowStop([&] { Read(path); }); });
    return 0;
}
