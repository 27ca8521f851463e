// A data file copied for a child run, with its continuation switches set
// (editors/ContinuationSwitches.cpp) as each module's would be: the switches
// set twice give the bytes of once, and every line that is not a switch stays,
// in its order.
#include "FuzzSupport.h"

#include "editors/ContinuationSwitches.h"
#include "foundation/EnterDataInstance.h"
#include "foundation/EnterDataReader.h"
#include "foundation/Text.h"
#include "platform/FileUnits.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

using namespace tidra::fuzz;

namespace {

// The lines of a text without their ends, less those whose keyword, as the
// keyword reader takes it, is a switch of the modules.
std::vector<std::string> OtherLines(const std::string& text) {
    static const std::set<std::string> switches{"OLD",    "CONTINUOUS", "CSE_OLD", "CSD_OLD",
                                                "ME_OLD", "WH_OLD",     "WP_OLD",  "MA_OLD"};
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string stored = tidra::Trim(line.substr(0, std::min(line.size(), ModuleEnterData::LineLength)));
        ModuleEnterData::KeywordLine key{stored};
        const bool keyword = !stored.empty() && stored.back() != ':';
        if (keyword) ModuleEnterData::ScanLine(key);
        if (!keyword || !switches.contains(std::string(ModuleEnterData::KeywordPart(key)))) lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

std::string Read(const std::string& path) {
    std::string text;
    platform::ReadWholeFile(path, text);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(Bytes(data, size));
    for (void (*switchOn)(const std::string&) :
         {ContinuationSwitches::SwitchOnWaterPropertiesContinuation,
          ContinuationSwitches::SwitchOnTurbulenceContinuation, ContinuationSwitches::SwitchOnParticleContinuation,
          ContinuationSwitches::SwitchOnBottomContinuation}) {
        const std::string path = WriteInput("Data_2.dat", input);
        RunInput([&] {
            switchOn(path);
            const std::string once = Read(path);
            switchOn(path);
            Check(Read(path) == once, "the switches set twice differ from once");
            Check(OtherLines(once) == OtherLines(input), "a line that is no switch was lost or moved");
        });
    }
    return 0;
}
