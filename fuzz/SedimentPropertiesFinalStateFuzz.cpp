// The sediment properties' final-state file, read back by the fields that say
// OLD: the sediment properties' run (FuzzSedimentProperties.h) with a data
// file whose 3-D field "SD", 2-D field "DFR" and property oxygen are OLD, and
// the initial file "initial.hdf" built from the input (FuzzHDF4Groups.h):
// groups and data sets of any names, number types, ranks and extents, so
// that a data set need not match the grid.
//
// The seeds are written by this target: with TIDRA_FUZZ_SEEDS=<directory> in
// the environment it writes there the description of the final-state file
// that the module's own writer makes for oxygen, with the groups of the two
// fields added over the grid's cells, and exits.
#include "FuzzSedimentProperties.h"

#include "FuzzHDF4Groups.h"

using namespace tidra::fuzz;

namespace {

std::string DataFile(bool old) {
    return old ? "SD_OLD : 1\nDFR_OLD : 1\n<beginsedimentproperty>\nNAME : oxygen\nUNITS : mg/l\nOLD : 1\n"
                 "<endsedimentproperty>\n"
               : "<beginsedimentproperty>\nNAME : oxygen\nUNITS : mg/l\nDEFAULTVALUE : 5\n<endsedimentproperty>\n";
}

// count distinct reals.
std::vector<float> Distinct(std::size_t count) {
    std::vector<float> values(count);
    for (std::size_t n = 0; n < count; ++n) values[n] = 1000.0f + 125.0f * static_cast<float>(n);
    return values;
}

std::vector<std::pair<std::string, std::string>> Seeds() {
    std::vector<HDFGroup> groups;
    RunSedimentProperties({{"sediment.dat", DataFile(false)}}, [&](SP::SedimentPropertiesObject& me) {
        float x = 4.0f;
        for (SP::SedimentProperty* p = me.FirstProperty; p; p = p->Next)
            for (float& v : p->Concentration) v = (x += 0.125f);
        me.FinalFile = ScratchDir() + "/seed.hdf";
        SP::Write_Final_SedProperties_HDF(me);
        groups = Describe(me.FinalFile);
    });
    // Over the work window: its columns, rows and layers.
    groups.push_back({.Name = "Sediment_DryDensity", .Sets = {Reals("Sediment_DryDensity", {2, 2, 3}, Distinct(12))}});
    groups.push_back({.Name = "Diff_Rate", .Sets = {Reals("Diff_Rate", {2, 2}, Distinct(4))}});
    return {{"final-state", EncodeGroups(groups)}};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    WriteSeedsWhenAsked(Seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (BuildDescribed(Bytes(data, size), ScratchDir() + "/initial.hdf"))
        RunSedimentProperties({{"sediment.dat", DataFile(true)}});
    return 0;
}
