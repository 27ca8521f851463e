// The older binary bathymetry layouts: LEBATIM33 on a file opened for
// unformatted reading. The first two bytes give the grid size that the
// caller passes (0: none); an input may end with a line "@@CONSOLE@@"
// followed by the console answers. A file read in an older layout is
// converted to the keyword layout (".new"), which must read back to the grid.
#include "FuzzBathymetry.h"
#include "FuzzSupport.h"

#include "foundation/EnterDataErrors.h"
#include "foundation/Text.h"
#include "grid/Bathymetry.h"
#include "platform/FileUnits.h"

using namespace ModuleBathymetry;
using namespace tidra::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const int iub = data[0] % 16 == 0 ? tidra::NullInt : data[0] % 16;
    const int jub = data[1] % 16 == 0 ? tidra::NullInt : data[1] % 16;
    const auto [file, console] = SplitConsole(Bytes(data + 2, size - 2));
    const std::string path = WriteInput("bathymetry.dat", file);
    RunInput(
        [&] {
            BathymetryHandle b = new BathymetryInstance();
            tidra::ScopeExit release([&] {
                CheckIdle(&b->Header, "the bathymetry");
                // The reader leaves the file open on the object's unit; the
                // caller, who opened it, closes it.
                if (platform::IsUnitConnected(b->Unit)) platform::CloseUnit(b->Unit);
                Release("killing the bathymetry", [&] { KillBathymetry(b); });
            });
            b->FileName = tidra::CutPad(path, PathLength);
            int stat = 0;
            ModuleEnterData::UnitsManager(b->Unit, 1, &stat);
            Check(platform::OpenUnit(b->Unit, path, platform::FileStatus::Old, platform::FileAction::Read, false,
                                     platform::FileForm::Unformatted),
                  "cannot open the input unformatted");
            LEBATIM33(b, iub, jub);
            const std::string converted = NewFichName(path);
            if (platform::FileExists(converted))
                CheckBathymetryReadBack(*b, converted, "the converted older bathymetry");
        },
        console);
    return 0;
}
