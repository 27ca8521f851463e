// The bathymetry file through STARTBATIM: the keyword layout and the older
// text layout, whose missing values are asked on the console. An input may
// end with a line "@@CONSOLE@@" followed by the console answers.
#include "FuzzSupport.h"

#include "grid/Bathymetry.h"

using namespace ModuleBathymetry;
using namespace tidra::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto [file, console] = SplitConsole(Bytes(data, size));
    const std::string path = WriteInput("bathymetry.dat", file);
    RunInput(
        [&] {
            BathymetryHandle b = nullptr;
            tidra::ScopeExit release([&] {
                if (!b) return;
                CheckIdle(&b->Header, "the bathymetry");
                Release("killing the bathymetry", [&] { KillBathymetry(b); });
            });
            int stat = 0;
            STARTBATIM(b, b, path, std::nullopt, std::nullopt, &stat);
        },
        console);
    return 0;
}
