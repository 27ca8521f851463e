// The batch file runner's line reader (ParseBatchLine) over every line of the
// input: nothing is started or copied. A line it takes is written again in the
// form the batch writer uses (a word quoted when it holds a blank) and must
// read back to the same line.
#include "FuzzSupport.h"

#include "platform/BatchRunner.h"

#include <string>

using namespace tidra::fuzz;
using Kind = platform::BatchLine::Kind;

namespace {

std::string Written(const platform::BatchLine& line) {
    std::string text;
    switch (line.What) {
        case Kind::Empty: return "";
        case Kind::Remark: return "REM";
        case Kind::Pause: return "pause";
        case Kind::Copy: text = "copy"; break;
        case Kind::ChangeDirectory: text = "cd  "; break;
        case Kind::Program: break;
    }
    for (const std::string& w : line.Words) {
        if (!text.empty()) text += ' ';
        text += w.find_first_of(" \t\r\n\v\f") == std::string::npos && !w.empty() ? w : "\"" + w + "\"";
    }
    return text;
}

void Read(std::string_view raw) {
    const auto line = platform::ParseBatchLine(raw);
    if (!line) return;
    const std::size_t words = line->Words.size();
    switch (line->What) {
        case Kind::Empty: Check(raw.find_first_not_of(" \t\r\n\v\f") == std::string_view::npos, "a line with words read as empty"); break;
        case Kind::Remark:
        case Kind::Pause: Check(words == 0, "a remark or pause with words"); break;
        case Kind::Copy: Check(words == 2, "a copy without exactly two paths"); break;
        case Kind::ChangeDirectory: Check(words <= 1, "a cd with more than one directory"); break;
        case Kind::Program:
            Check(words == 1 && line->Words[0].find_first_of("\\/") != std::string::npos,
                  "a program line that is not one path");
            break;
    }
    for (const std::string& w : line->Words) Check(w.find('"') == std::string::npos, "a quote left in a word");
    const auto again = platform::ParseBatchLine(Written(*line));
    Check(again && again->What == line->What && again->Words == line->Words,
          "a line written as the batch writer writes it reads back otherwise");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input = Bytes(data, size);
    for (int n = 0; n < 64; ++n) {
        const std::size_t end = input.find('\n');
        Read(input.substr(0, end));
        if (end == std::string_view::npos) break;
        input.remove_prefix(end + 1);
    }
    return 0;
}
