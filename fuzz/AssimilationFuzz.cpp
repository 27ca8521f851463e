// The assimilation data file through StartAssimilation, with the files its
// properties may name: after a line "@@RESULT@@" the "TIDRA_ASCII" result file
// "result.txt", after "@@VALUES@@" the value file "values.dat", after
// "@@SERIE@@" the column file "serie.dat". The box file goes to the box-flux
// fake, which answers with a fixed map: only the assimilation's side of the
// boxes is exercised here.
#include "FuzzAssimilation.h"

using namespace tidra::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto parts = SplitFiles(Bytes(data, size), "assimilation.dat", {"RESULT", "VALUES", "SERIE"});
    std::map<std::string, std::string> files{{"assimilation.dat", parts["assimilation.dat"]}};
    for (const auto& [marker, name] :
         std::map<std::string, std::string>{{"RESULT", "result.txt"}, {"VALUES", "values.dat"}, {"SERIE", "serie.dat"}})
        if (parts.count(marker)) files[name] = parts[marker];
    RunAssimilation(files);
    return 0;
}
