// The keyword data file: loading, every typed look-up (by keyword and by line
// number) at the three block levels, the dates and the output-time lists, and
// the block walks; then the lines that none of them asked for, with the
// keywords close to them. The output times run from the dates of the keywords START
// and END when the file gives them, else over the first hour of 2002.
#include "FuzzSupport.h"

#include "foundation/ModuleEnterData.h"
#include "foundation/OutputTime.h"
#include "foundation/Runtime.h"
#include "foundation/Time.h"

#include <algorithm>
#include <span>
#include <string>
#include <vector>

using namespace ModuleEnterData;
using namespace tidra::fuzz;

namespace {

using ModuleTime::DateTime;

DateTime Start, End;
// Output-time lists left to build for this input: a list may walk millions of
// instants, so only the first few keywords are asked for one.
int ListsLeft = 0;

bool SameFields(const DateTime& a, const DateTime& b) {
    for (int f = 0; f < 6; ++f)
        if (!(a[f] == b[f]) && !(a[f] != a[f] && b[f] != b[f])) return false;
    return true;
}

// The dates and the output-time list of one keyword.
void Times(EnterDataHandle id, const std::string& key, int line, int searchType) {
    int found = 0, stat = 0;
    DateTime t;
    GetData(t, id, found, {.SearchType = searchType, .Keyword = key}, &stat);
    GetData(t, id, found, {.SearchType = searchType, .LineNumber = line}, &stat);
    if (ListsLeft-- <= 0) return;
    // A list of millions of instants is walked twice: longer than an input
    // may take. Such a line is passed over.
    std::vector<float> values(MaxOutputTimeValues, 0.0f);
    GetData(std::span<float>(values), id, found, {.SearchType = searchType, .Keyword = key}, &stat);
    if (found >= 1) {
        const double interval = values[static_cast<std::size_t>(found - 1)];
        if (interval > 0.0 && (End - Start) / interval > 2.0e6) return;
    }
    tidra::Array1D<DateTime> times;
    bool on = false;
    int n = -1;
    stat = 0;
    GetOutPutTime(id, Start, End, key, searchType, times, on, &n, &stat);
    if (stat != tidra::SUCCESS_ || !on) return;
    Check(n >= 1 && times.Allocated() && times.LBound() == 1 && times.UBound() == n,
          "an output-time list whose count and array disagree");
    Check(SameFields(times(n), End), "an output-time list that does not end at the end time");
}

// Every typed look-up of one keyword, and of one line by number, in a range.
void LookUps(EnterDataHandle id, const std::string& key, int line, int searchType) {
    Times(id, key, line, searchType);
    int found = 0, stat = 0;
    int i = 0;
    float r = 0;
    double d = 0;
    bool b = false;
    std::string text;
    std::vector<int> iv(3);
    std::vector<float> rv(4);
    std::vector<double> dv(2);
    GetData(i, id, found, {.SearchType = searchType, .Keyword = key, .Client = "Fuzz"}, &stat);
    GetData(r, id, found, {.SearchType = searchType, .Keyword = key, .Default = 1.5f}, &stat);
    GetData(d, id, found, {.SearchType = searchType, .Description = "fuzz", .Keyword = key}, &stat);
    GetData(b, id, found, {.SearchType = searchType, .Keyword = key, .MatchCase = false}, &stat);
    GetData(text, 128, id, found, {.SearchType = searchType, .Keyword = key}, &stat);
    GetData(std::span<int>(iv), id, found, {.SearchType = searchType, .Keyword = key}, &stat);
    GetData(std::span<float>(rv), id, found, {.SearchType = searchType, .Keyword = key, .Default = 0.0f}, &stat);
    GetData(std::span<double>(dv), id, found, {.SearchType = searchType, .Keyword = key}, &stat);
    GetData(i, id, found, {.SearchType = searchType, .LineNumber = line}, &stat);
    GetData(std::span<float>(rv), id, found, {.SearchType = searchType, .LineNumber = line}, &stat);
    GetData(text, 256, id, found, {.SearchType = searchType, .LineNumber = line}, &stat);
}

// The keyword part of a stored line (what precedes its first colon).
std::string KeyOfLine(EnterDataHandle id, int line) {
    std::string full;
    int stat = 0;
    GetFullBufferLine(id, line, full, 1024, &stat);
    const std::size_t colon = full.find(':');
    std::string key = full.substr(0, colon == std::string::npos ? 0 : colon);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    return key;
}

// The lines that no look-up asked for name lines of the file.
void CheckUnasked(int lines) {
    for (const UnaskedLine& u : UnaskedLines())
        Check(u.Line >= 1 && u.Line <= lines && !u.Keyword.empty(), "a line named that the file does not hold");
}

void Run(const std::string& path) {
    StartKeywordUse();
    tidra::ScopeExit end([] { EndKeywordUse(); });
    EnterDataHandle id = nullptr;
    int client = tidra::NullInt;
    tidra::ScopeExit release([&] {
        if (!id) return;
        if (id->BlockLock) Release("releasing the block lock", [&] { Block_Unlock(id, client); });
        CheckIdle(&id->Header, "the keyword data file");
        Release("killing the keyword data file", [&] { KillEnterData(id); });
    });
    int stat = 0;
    ConstructEnterData(path, id, nullptr, 1, &stat);
    if (!id) return;
    int lines = 0;
    GetBufferSize(id, lines, &stat);
    int found = 0;
    ListsLeft = 4;
    ModuleTime::SetDate(Start, 2002, 1, 1, 0, 0, 0);
    End = Start + 3600.0f;
    DateTime date;
    GetData(date, id, found, {.Keyword = "START"}, &stat);
    if (stat == tidra::SUCCESS_ && found) Start = date;
    GetData(date, id, found, {.Keyword = "END"}, &stat);
    if (stat == tidra::SUCCESS_ && found) End = date;
    const int scanned = std::min(lines, 40);
    for (int l = 1; l <= scanned; ++l) LookUps(id, KeyOfLine(id, l), l, FromFile);

    // Blocks at the three levels, each walk bounded by the file's lines.
    bool blockFound = false;
    for (int n1 = 0; n1 <= lines; ++n1) {
        ExtractBlockFromBuffer(id, client, "<begin>", "<end>", blockFound);
        if (!blockFound) break;
        int first = 0, last = 0;
        GetBlockSize(id, client, first, last, FromBlock, &stat);
        LookUps(id, KeyOfLine(id, first + 1), first + 1, FromBlock);
        for (int n2 = 0; n2 <= lines; ++n2) {
            ExtractBlockFromBlock(id, client, "<<begin>>", "<<end>>", blockFound);
            if (!blockFound) break;
            GetBlockSize(id, client, first, last, FromBlockInBlock, &stat);
            LookUps(id, KeyOfLine(id, first + 1), first + 1, FromBlockInBlock);
            for (int n3 = 0; n3 <= lines; ++n3) {
                ExtractBlockFromBlockFromBlock(id, client, "<<<begin>>>", "<<<end>>>", blockFound);
                if (!blockFound) break;
                LookUps(id, KeyOfLine(id, first + 2), first + 2, FromBlockInBlock);
            }
        }
        RewindBlock(id, client, &stat);
    }
    if (id->BlockLock) Block_Unlock(id, client, &stat);
    RewindBuffer(id, &stat);
    CheckUnasked(lines);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = WriteInput("data.dat", data, size);
    RunInput([&] { Run(path); });
    return 0;
}
