// What Delete reads to tell a run's files from the user's: the copy of a
// run's file-name list in the simulation's "exe" folder (which run a model
// runs there) and the first bytes of a file in a run's folder (a time series
// of the model or not). A value is one line without its blanks; a file taken
// for a time series begins with the model's header line.
#include "FuzzSupport.h"

#include "app/DeleteCommands.h"

#include <string>

using namespace tidra::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = Bytes(data, size);
    for (const char* keyword : {"IN_MODEL", "ROOT_SRT", ""}) {
        const std::string value = tidra::app::FileListValue(text, keyword);
        Check(value.find('\n') == std::string::npos, "a value over two lines");
        Check(value.empty() || (value.front() != ' ' && value.back() != ' ' && value.back() != '\r'),
              "a value with its blanks or its line end");
        Check(value.empty() || text.find(value) != std::string_view::npos, "a value that the text does not hold");
    }
    if (tidra::app::StartsAsModelSeries(text))
        Check(text.starts_with("Time Serie Results File"), "a time series without the model's header");
    return 0;
}
