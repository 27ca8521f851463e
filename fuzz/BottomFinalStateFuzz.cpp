// The bottom's final-state file, read back by the fields that say OLD
// (read_Old_Bottom_Properties_HDF): a data file with the waves and a
// mass-limited property whose every field is OLD, read through
// Construct_Bottom (FuzzBottom.h) with the final-state file "initial.bof"
// built from the input (FuzzHDF4Groups.h): groups and data sets of any
// names, number types, ranks and extents, so that a data set need not match
// the grid.
//
// The seeds are written by this target: with TIDRA_FUZZ_SEEDS=<directory> in
// the environment it writes there the description of the final-state file
// that the module's own writer makes, and exits.
#include "FuzzBottom.h"

#include "FuzzHDF4Groups.h"

using namespace tidra::fuzz;

namespace {

std::string DataFile(bool old) {
    const std::string o = old ? "1" : "0";
    return "RUGOSITY : 0.0025\nFLUFLAYER : 1\nDT_RATES : 120\nWAVETENSION : 1\nCSE_OLD : " + o + "\nCSD_OLD : " + o + "\nME_OLD : " + o +
           "\nWH_OLD : " + o + "\nWP_OLD : " + o +
           "\n<beginproperty>\nNAME : cohesive sediment\nMASS_MIN : 0.5\nMA_OLD : " + o + "\n<endproperty>\n";
}

std::vector<std::pair<std::string, std::string>> Seeds() {
    std::string bytes;
    RunInput([&] {
        RunBottom(DataFile(false), [&](MB::BottomHandle b) {
            float x = 1.0e-3f;
            for (MB::Bottom2DField* f : {&b->ErosionRate, &b->CriticalShearErosion, &b->CriticalShearDeposition,
                                         &b->WaveHeight, &b->WavePeriod, &b->FirstProperty->Mass})
                for (float& v : f->Field) v = (x *= 1.5f);
            b->FinalFile = ScratchDir() + "/seed.bof";
            MB::WriteFinal_HDFOutPut(*b);
            bytes = EncodeGroups(Describe(b->FinalFile));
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
        if (BuildDescribed(Bytes(data, size), ScratchDir() + "/initial.bof")) RunBottom(DataFile(true));
    });
    return 0;
}
