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

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace tidra::fuzz;

namespace {

std::string DataFile(bool old) {
    return old ? "SD_OLD : 1\nDFR_OLD : 1\n<beginsedimentproperty>\nNAME : oxygen\nUNITS : mg/l\nOLD : 1\n"
                 "<endsedimentproperty>\n"
               : "<beginsedimentproperty>\nNAME : oxygen\nUNITS : mg/l\nDEFAULTVALUE : 5\n<endsedimentproperty>\n";
}

HDFDataSet Cells(std::vector<int32> dims) {
    HDFDataSet set{.Name = "", .Type = DFNT_FLOAT32, .Dims = std::move(dims)};
    float v = 1000.0f;
    for (std::size_t n = hdfgroups::Count(set.Dims); n > 0; --n, v += 125.0f)
        set.Values.append(reinterpret_cast<const char*>(&v), sizeof v);
    return set;
}

void WriteSeeds(const char* dir) {
    std::vector<HDFGroup> groups;
    RunSedimentProperties({{"sediment.dat", DataFile(false)}}, [&](SP::SedimentPropertiesObject& me) {
        float x = 4.0f;
        for (SP::SedimentProperty* p = me.FirstProperty; p; p = p->Next)
            for (float& v : p->Concentration) v = (x += 0.125f);
        me.FinalFile = ScratchDir() + "/seed.hdf";
        SP::Write_Final_SedProperties_HDF(me);
        groups = Describe(me.FinalFile);
    });
    HDFDataSet density = Cells({2, 2, 3});  // the work window's columns, rows and layers
    density.Name = "Sediment_DryDensity";
    HDFDataSet rate = Cells({2, 2});
    rate.Name = "Diff_Rate";
    groups.push_back({.Name = "Sediment_DryDensity", .Sets = {density}});
    groups.push_back({.Name = "Diff_Rate", .Sets = {rate}});
    std::ofstream(std::filesystem::path(dir) / "final-state", std::ios::binary) << EncodeGroups(groups);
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
    const std::vector<HDFGroup> groups = DecodeGroups(Bytes(data, size));
    if (!BuildGroups(ScratchDir() + "/initial.hdf", groups)) return 0;
    RunSedimentProperties({{"sediment.dat", DataFile(true)}});
    return 0;
}
