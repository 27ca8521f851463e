// The consolidation data file through StartConsolidation, with the files its
// parameter fields may name: after a line "@@FIELD@@" the 3-D field file
// "field.dat", after "@@FIELD2D@@" the 2-D field file "field2d.dat", after
// "@@BOXES@@" the box file "boxes.dat" and after "@@INITIAL@@" the initial
// HDF file "initial.hdf". The box file goes to the box-flux fake, which
// answers with a fixed map: only the consolidation's side of the boxes is
// exercised here.
#include "FuzzConsolidation.h"

using namespace tidra::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto parts = SplitFiles(Bytes(data, size), "consolidation.dat", {"FIELD", "FIELD2D", "BOXES", "INITIAL"});
    std::map<std::string, std::string> files{{"consolidation.dat", parts["consolidation.dat"]}};
    for (const auto& [marker, name] : std::map<std::string, std::string>{
             {"FIELD", "field.dat"}, {"FIELD2D", "field2d.dat"}, {"BOXES", "boxes.dat"}, {"INITIAL", "initial.hdf"}})
        if (parts.count(marker)) files[name] = parts[marker];
    RunConsolidation(files);
    return 0;
}
