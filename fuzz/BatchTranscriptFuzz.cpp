// The reader of a background batch's transcript (BatchRunOutcomes), which
// says how each run ended: every run it finds has a name and one of the
// outcomes it knows, and the end text names each of them.
#include "FuzzSupport.h"

#include "app/BatchFile.h"

#include <string>

using namespace tidra::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string transcript(Bytes(data, size));
    const auto runs = tidra::app::BatchRunOutcomes(transcript);
    for (const auto& [name, outcome] : runs) {
        Check(!name.empty() && name.find('\n') == std::string::npos, "a run without a name, or over two lines");
        Check(outcome.starts_with("exit code ") || outcome.starts_with("ended by signal ") ||
                  outcome == "could not be started" || outcome.starts_with("did not run: ") ||
                  outcome.starts_with("not started: "),
              "an outcome the reader does not know");
    }
    const std::string text = tidra::app::BatchEndText("Tidra.bat", "/x/Tidra.log", 0, transcript);
    for (const auto& [name, outcome] : runs)
        Check(text.find("\n" + name + ": " + outcome) != std::string::npos, "a run's outcome missing from the end text");
    return 0;
}
