// The consolidation's final-state file, read back by the fields that say OLD
// (Read_Old_Properties_3D and _2D): the consolidation target's run
// (FuzzConsolidation.h) with a data file whose porosity and 2-D field "FL"
// are OLD, and the initial file "initial.hdf" built from the input
// (FuzzHDF4Groups.h): groups and data sets of any names, number types, ranks
// and extents, so that a data set need not match the grid. An instance
// that starts goes on into its first step with the state read.
//
// The seeds are written by this target: with TIDRA_FUZZ_SEEDS=<directory> in
// the environment it writes there the description of the final-state file
// that the module's own kill writes, with a group "Fluff" of a 2-D field
// added for the 2-D read, and exits.
#include "FuzzConsolidation.h"

#include "FuzzHDF4Groups.h"

using namespace tidra::fuzz;

namespace {

std::vector<std::pair<std::string, std::string>> Seeds() {
    std::vector<HDFGroup> groups;
    RunConsolidation({{"consolidation.dat", "PO_DEFAULTVALUE : 0.35\n"}},
                     [&] { groups = Describe(ScratchDir() + "/final.hdf"); });
    groups.push_back({.Name = "Fluff", .Sets = {Reals("Field", {3, 2}, {0.5f, 0.75f, 1.0f, 1.25f, 1.5f, 1.75f})}});
    return {{"final-state", EncodeGroups(groups)}};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    WriteSeedsWhenAsked(Seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (BuildDescribed(Bytes(data, size), ScratchDir() + "/initial.hdf"))
        RunConsolidation({{"consolidation.dat", "PO_OLD : 1\nFL_OLD : 1\n"}}, {}, true);
    return 0;
}
