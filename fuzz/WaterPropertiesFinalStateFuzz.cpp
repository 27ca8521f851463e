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

using namespace tidra::fuzz;

namespace {

std::string DataFile(bool old) {
    std::string text;
    for (const char* name : {"temperature", "salinity"})
        text += std::string("<beginproperty>\nNAME : ") + name + "\nUNITS : -\nDEFAULTVALUE : 12.5\n" +
                (old ? "OLD : 1\n" : "") + "<endproperty>\n";
    return text;
}

std::vector<std::pair<std::string, std::string>> Seeds() {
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
    return {{"final-state", bytes}};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    WriteSeedsWhenAsked(Seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    RunInput([&] {
        if (BuildDescribed(Bytes(data, size), ScratchDir() + "/initial.hdf"))
            ReadWaterProperties({{"WaterProperties.dat", DataFile(true)}});
    });
    return 0;
}
