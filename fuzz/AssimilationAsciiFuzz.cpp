// The "TIDRA_ASCII" result file ("result.txt") of a time-variable property,
// read at the start and read on as the clock moves over three hours. The
// data file is fixed: a property from the file, 2-D or, when the input begins
// with a line "@@3D@@", 3-D, and a constant property of the other rank.
#include "FuzzAssimilation.h"

using namespace tidra::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::string_view marker = "@@3D@@\n";
    std::string_view input = Bytes(data, size);
    const bool three = input.substr(0, marker.size()) == marker;
    if (three) input.remove_prefix(marker.size());
    RunAssimilation({{"assimilation.dat",
                      std::string("<beginproperty>\nNAME : temperature\nUNITS : C\nDIMENSION : ") + (three ? "3" : "2") +
                          "\nIN_TIME : VARIABLE\nMAIN_SOURCE : FILE\nFILENAME : result.txt\nIN_SPACE_COEF : CONSTANT\n"
                          "<endproperty>\n<beginproperty>\nNAME : salinity\nUNITS : psu\nDIMENSION : " +
                          (three ? "2" : "3") +
                          "\nIN_SPACE : CONSTANT\nDEFAULTVALUE : 35\nIN_SPACE_COEF : CONSTANT\nDEFAULT_COEF : 3600\n"
                          "<endproperty>\n"},
                     {"result.txt", std::string(input)}});
    return 0;
}
