// The run's file-name list ("nomfich.dat"): look-ups of the keywords it holds,
// and of a missing one, which builds a dated name from its root.
#include "FuzzSupport.h"

#include "foundation/ModuleEnterData.h"
#include "foundation/Time.h"

#include <sstream>
#include <string>

using namespace ModuleEnterData;
using namespace tidra::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = Bytes(data, size);
    WriteInput("nomfich.dat", bytes);
    RunInput([&] {
        // The look-ups find the list through a path kept outside this function, so the guard puts
        // "." back even when a look-up throws.
        SetNomfichPath(ScratchDir());
        tidra::ScopeExit restore([] { SetNomfichPath("."); });
        std::string name;
        int stat = 0;
        std::istringstream lines{std::string(bytes)};
        std::string line;
        for (int n = 0; n < 20 && std::getline(lines, line); ++n) {
            const std::size_t colon = line.find(':');
            if (colon == std::string::npos) continue;
            std::string key = line.substr(0, colon);
            const std::size_t first = key.find_first_not_of(' ');
            // Only leading blanks go: " ROOT : x" gives "ROOT " with its last blank, and a key of
            // blanks alone is looked up as the empty string.
            key = first == std::string::npos ? std::string() : key.substr(first);
            ReadFileName(key, name, 128, "fuzz", nullptr, std::nullopt, &stat);
        }
        ModuleTime::DateTime time;
        // The fields become 2001, 1, 2, 3, 4, 5, that is 2 January 2001 at 03:04:05, so each field
        // has a value of its own in a dated name.
        for (int f = 0; f < 6; ++f) time[f] = static_cast<float>(f == 0 ? 2001 : f);
        ReadFileName("NOT_IN_THE_LIST", name, 128, std::nullopt, &time, "hdf", &stat);
        ReadFileName("IN_BATIM", name, 256, std::nullopt, &time, "dat", &stat);
    });
    return 0;
}
