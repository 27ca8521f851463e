// The sediment properties' data file (FuzzSedimentProperties.h). After a
// line "@@FIELD@@" comes the field or concentration file "field.dat", after
// "@@FIELD2D@@" the 2-D field file "field2d.dat", after "@@INITIAL@@" the
// initial-state file "initial.hdf".
#include "FuzzSedimentProperties.h"

using namespace tidra::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto parts = SplitFiles(Bytes(data, size), "sediment.dat", {"FIELD", "FIELD2D", "INITIAL"});
    std::map<std::string, std::string> files{{"sediment.dat", parts["sediment.dat"]}};
    for (const auto& [marker, name] :
         std::map<std::string, std::string>{{"FIELD", "field.dat"}, {"FIELD2D", "field2d.dat"}, {"INITIAL", "initial.hdf"}})
        if (parts.count(marker)) files[name] = parts[marker];
    RunSedimentProperties(files);
    return 0;
}
