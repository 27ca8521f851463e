// The bathymetry file through STARTBATIM: the keyword layout and the older
// text layout, whose missing values are asked on the console. An input may
// end with a line "@@CONSOLE@@" followed by the console answers. An accepted
// file is read back in the keyword layout: the ".new" file an older layout
// was converted to, or a keyword file written from the grid through
// WRITBAT_FRM, as the geometry and the hydrodynamic file write theirs.
#include "FuzzBathymetry.h"
#include "FuzzSupport.h"

#include "grid/Bathymetry.h"
#include "platform/FileUnits.h"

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
            const std::string converted = NewFichName(path);
            if (platform::FileExists(converted)) {
                CheckBathymetryReadBack(*b, converted, "the converted older bathymetry");
                return;
            }
            const tidra::Size2D& w = b->WorkSize;
            const std::string written = ScratchDir() + "/written.dat";
            const tidra::Array2DView<const float> topography(b->Topography);
            WRITBAT_FRM(written, b->Bathymetry, b->XX, b->YY, b->Comment1, b->Comment2, w.ILB, w.IUB, w.JLB, w.JUB,
                        b->CoordType, b->OriginX, b->OriginY, b->Zone, b->GridAngle, b->Latitude, b->Longitude,
                        b->Topography.Allocated() ? &topography : nullptr, &stat);
            CheckBathymetryReadBack(*b, written, "the bathymetry written through WRITBAT_FRM");
        },
        console);
    return 0;
}
