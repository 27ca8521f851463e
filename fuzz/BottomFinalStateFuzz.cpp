// The bottom's final-state file, read back by the fields that say OLD
// (read_Old_Bottom_Properties_HDF): a data file with the waves and a
// mass-limited property whose every field is OLD, read through
// Construct_Bottom (FuzzBottom.h) with the final-state file "initial.bof"
// built from the input (FuzzHDF4Groups.h): groups and data sets of any
// names, number types, ranks and extents, so that a data set need not match
// the grid. A bottom that is built goes on into one step with the state read.
//
// The seeds are written by this target: with TIDRA_FUZZ_SEEDS=<directory> in
// the environment it writes there the description of the final-state file
// that the module's own writer makes, and exits.
#include "FuzzBottom.h"

#include "FuzzHDF4Groups.h"

#include "bottom/Bottom.h"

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
            // Distinct values of each field, from 1e-3 growing by half each
            // time and starting again before they leave the numbers.
            float x = 1.0e-3f;
            for (MB::Bottom2DField* f : {&b->ErosionRate, &b->CriticalShearErosion, &b->CriticalShearDeposition,
                                         &b->WaveHeight, &b->WavePeriod, &b->FirstProperty->Mass})
                for (float& v : f->Field) v = (x = x > 1.0e6f ? 1.0e-3f : x * 1.5f);
            b->FinalFile = ScratchDir() + "/seed.bof";
            MB::WriteFinal_HDFOutPut(*b);
            bytes = EncodeGroups(Describe(b->FinalFile));
        });
    });
    return {{"final-state", bytes}};
}

// One step of the bottom built from the state read, 60 s on, under still
// water: the shear stress, then the bottom step of the cohesive sediment.
void Step(MB::BottomHandle b) {
    int stat = -1;
    ModuleTime::ActualizeCurrentTime(b->ObjTime, 60.0f, &stat);
    Check(stat == 0, "the clock moves on");
    ModuleTime::DateTime now;
    ModuleTime::GetComputeCurrentTime(b->ObjTime, now, &stat);
    const tidra::Size3D& s = b->Size;
    // The geometry of the step under a flat surface, as the flow leaves it.
    const tidra::Array2D<float> surface(tidra::Bounds<2>{{s.ILB, s.JLB}, {s.IUB, s.JUB}}, 0.0f);
    stat = -1;
    ModuleGeometry::ComputeVerticalGeometry(b->ObjGeometry, b->ObjMap->WaterPoints3D, surface, now, nullptr, nullptr,
                                            nullptr, &stat);
    Check(stat == 0, "ComputeVerticalGeometry answered a status other than 0");
    const tidra::Bounds<3> cells = tidra::BoundsOf(s);
    tidra::Array3D<float> U(cells, 0.0f), V(cells, 0.0f), density(cells, 1025.0f), concentration(cells, 2.0f);
    const tidra::Array2D<float> chezy(tidra::Bounds<2>{{s.ILB, s.JLB}, {s.IUB, s.JUB}}, 0.0025f);
    ShowStop([&] {
        stat = -1;
        MB::ModifyShearStress(b, U, V, chezy, density, &stat);
        Check(stat == 0, "ModifyShearStress answered a status other than 0");
        stat = -1;
        MB::BottomFluxes_Effect(b, concentration, 60.0f, "cohesive sediment", 1.0f, U, V, chezy, density, &stat);
        Check(stat == 0, "BottomFluxes_Effect answered a status other than 0");
    });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    WriteSeedsWhenAsked(Seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    RunInput([&] {
        if (BuildDescribed(Bytes(data, size), ScratchDir() + "/initial.bof")) RunBottom(DataFile(true), Step);
    });
    return 0;
}
