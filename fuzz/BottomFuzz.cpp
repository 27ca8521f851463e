// The bottom data file ("BOT_DAT" of the file-name list) through
// Construct_Bottom (FuzzBottom.h). The input is the data file and the files
// after its markers.
#include "FuzzBottom.h"

using namespace tidra::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = Bytes(data, size);
    RunInput([&] { RunBottom(input); });
    return 0;
}
