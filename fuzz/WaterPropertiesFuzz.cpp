// The water-properties data file ("DISPQUAL" of the file-name list): its
// property blocks and its water-quality rate blocks, read into an instance
// (FuzzWaterProperties.h) with the files the blocks may name: after a line
// "@@BOXES@@" the box file "boxes.dat", after "@@FIELD@@" the concentration
// file "field.dat", after "@@INITIAL@@" the continuation file "initial.hdf".
#include "FuzzWaterProperties.h"

using namespace tidra::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto parts = SplitFiles(Bytes(data, size), "WaterProperties.dat", {"BOXES", "FIELD", "INITIAL"});
    std::map<std::string, std::string> files{{"WaterProperties.dat", parts["WaterProperties.dat"]}};
    for (const auto& [marker, name] : std::map<std::string, std::string>{
             {"BOXES", "boxes.dat"}, {"FIELD", "field.dat"}, {"INITIAL", "initial.hdf"}})
        if (parts.count(marker)) files[name] = parts[marker];
    RunInput([&] { ReadWaterProperties(files); });
    return 0;
}
