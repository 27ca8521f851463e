// The water properties' final-state file, read back by the property blocks
// that say OLD (ReadOldConcBoundariesHDF): a data file of temperature and
// salinity, both OLD, read into an instance (FuzzWaterProperties.h) whose
// continuation file "initial.hdf" is built from the input
// (FuzzHDF4Groups.h): groups and data sets of any names, number types, ranks
// and extents, so that a data set need not match the grid.
//
// The seeds are written by this target: with TIDRA_FUZZ_SEEDS=<directory> in
// the environment it writes there the description of the final-state file
// that the module's own writer makes for the two properties, and exits.
#include "FuzzWaterProperties.h"

#include "FuzzHDF4Groups.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace tidra::fuzz;

namespace {

std::string DataFile(bool old) {
    std::string text;
    for (const char* name : {"temperature", "salinity"})
        text += std::string("<beginproperty>\nNAME : ") + name + "\nUNITS : -\nDEFAULTVALUE : 12.5\n" +
                (old ? "OLD : 1\n" : "") + "<endproperty>\n";
    return text;
}

void WriteSeeds(const char* dir) {
    std::string bytes;
    RunInput([&] {
        ReadWaterProperties({{"WaterProperties.dat", DataFile(false)}}, [&](WP::WaterPropertiesHandle w) {
            float x = 0.5f;
            for (WP::WaterProperty* p = w->FirstProperty; p; p = p->Next)
                for (tidra::Array3D<float>* a : {&p->Concentration, &p->BoundaryConcentration})
                    for (float& v : *a) v = (x += 0.25f);
            w->FinalFile = ScratchDir() + "/final.hdf";
            WP::Write_Final_WaterProperties_HDF(w);
            bytes = EncodeGroups(Describe(w->FinalFile));
        });
    });
    std::ofstream(std::filesystem::path(dir) / "final-state", std::ios::binary) << bytes;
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
    RunInput([&] {
        if (!BuildGroups(ScratchDir() + "/initial.hdf", groups)) return;
        ReadWaterProperties({{"WaterProperties.dat", DataFile(true)}});
    });
    return 0;
}
