// ModuleTimeSerie: time-series input files (header keywords, one block of
// numeric rows), the rows kept for the run and the bracket search.
#include "foundation/Allocate.h"
#include "foundation/BlockValues.h"
#include "foundation/EnterDataErrors.h"
#include "foundation/EnterDataReader.h"
#include "foundation/Format.h"
#include "foundation/OptionsReader.h"
#include "foundation/OutputTime.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "time/TimeSerie.h"
#include "time/TimeSerieInternal.h"
#include "platform/ReadContext.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace ModuleTimeSerie {

using namespace tidra;
using namespace detail;
namespace ED = ModuleEnterData;

namespace {

constexpr std::string_view kClient = "ModuleTimeSerie";

OptionStop InputError(int number) {
    return OptionStop::Plain("StartTimeSerieInput - ModuleTimeSerie - ERR" + std::string(number < 10 ? "0" : "") +
                             std::to_string(number));
}
[[noreturn]] void InputStop(int number) { Stop(InputError(number).Text); }

// The header keywords, read into the instance.
const OptionRow<TimeSerieInstance> kHeader[] = {
    {.Keyword = "TIME_UNITS", .Field = IntoText(&TimeSerieInstance::TimeUnits, 128), .BadStatus = InputError(4),
     .Missing = InputError(5)},
    {.Keyword = "SERIE_INITIAL_DATA", .Field = Into(&TimeSerieInstance::InitialData), .BadStatus = InputError(6),
     .Missing = InputError(7)},
    {.Keyword = "TIME_CYCLE", .Field = Into(&TimeSerieInstance::TimeCycle, false), .BadStatus = InputError(8)},
};

struct UnitWord {
    std::string_view Word;
    float Factor;
};
constexpr std::array<UnitWord, 5> kUnits{{{"SECONDS", 1.0f},
                                          {"MINUTES", 60.0f},
                                          {"HOURS", 3600.0f},
                                          {"DAYS", 86400.0f},
                                          {"MONTHS", 2678400.0f}}};

// Texts equal with trailing blanks ignored, case distinguished.
bool SameWord(std::string_view text, std::string_view word) { return TrimRight(text) == word; }

// " 2002.  1.  1.  0.  0.  0." : each field rounded to a whole number.
std::string DateLine(const DateTime& t) {
    std::string line = " ";
    line += FormatF(t.Year, 5, 0);
    for (float v : {t.Month, t.Day, t.Hour, t.Minute, t.Second}) line.append(" ").append(FormatF(v, 3, 0));
    return line;
}

// Reads data row `line` into values (n reals); the stops of a row that is not
// numbers or holds nothing. Returns the number of values read.
int ReadRow(ED::EnterDataHandle file, int line, std::span<float> values) {
    if (ED::BlankLine(file->Line(line))) {
        // Blanks or tabs alone are no row either.
        platform::NoteRead({.File = file->FileName,
                            .Line = line,
                            .Values = 0,
                            .Expected = 1,
                            .Problem = platform::ReadProblem::TooFewValues,
                            .Why = "a row holds a time and its values; the block holds no empty line"});
        InputStop(12);
    }
    int found = 0;
    int stat = 0;
    ED::GetData(values, file, found, {.LineNumber = line}, &stat);
    if (stat != SUCCESS_ && stat != VALUE_READ_ERR_) InputStop(11);
    if (found == 0) InputStop(12);
    return found;
}

// The time of a data row in seconds after the series' start, read from the
// row's first word at 8 bytes: a 4-byte real far from SERIE_INITIAL_DATA
// holds rows a minute apart at one value.
double RowSeconds(ED::EnterDataHandle file, int line, float read, double factor) {
    double seconds = read;
    ED::ReadFreeFormat(file->Line(line), std::span<double>(&seconds, 1));
    return seconds * factor;
}

// The date of a row: whole days first, so that the rest added as a 4-byte
// real is less than a day.
DateTime RowTime(const DateTime& start, double seconds) {
    const double days = std::trunc(seconds / 86400.0);
    const DateTime day = days == 0.0 ? start : ModuleTime::TimePlusDoubleSeconds(start, days * 86400.0);
    return ModuleTime::TimePlusDoubleSeconds(day, seconds - days * 86400.0);
}

// Notes a data row that holds fewer values than the column asked for needs.
void NoteShortRow(const TimeSerieInstance& t, int line, int values, int column) {
    platform::NoteRead({.File = t.FileName,
                        .Line = line,
                        .Values = values,
                        .Expected = column,
                        .Problem = platform::ReadProblem::TooFewValues});
}

// The first word of a stored line: a row's time as the file writes it.
std::string_view FirstWord(std::string_view line) {
    const std::size_t from = line.find_first_not_of(' ');
    if (from == std::string_view::npos) return {};
    const std::size_t to = line.find(' ', from);
    return line.substr(from, to == std::string_view::npos ? std::string_view::npos : to - from);
}

// The checks of every data row that the selection reads: at least as many
// values as the first row (a value less would leave a column unset; values
// after the first row's count are not read, which one warning says), and a
// time not before that of the row above, unless the series is a cycle (whose
// rows are picked by the calendar). Two rows at one instant are a step: the
// later one holds from that instant on. Rows are read in file order, each once.
class RowChecks {
public:
    RowChecks(const TimeSerieInstance& t, int firstLine)
        : t_(t), firstLine_(firstLine), words_(ED::CountWords(t.ObjEnterData->Line(firstLine))),
          width_(std::min(words_, MaxInputColumns)) {}

    void Check(int line, double seconds) {
        const std::string_view text = t_.ObjEnterData->Line(line);
        const int words = ED::CountWords(text);
        if (words < width_) {
            const std::string why = "every row holds as many as the first row, line " + std::to_string(firstLine_);
            platform::NoteRead({.File = t_.FileName,
                                .Line = line,
                                .Values = words,
                                .Expected = width_,
                                .Problem = platform::ReadProblem::TooFewValues,
                                .Why = why});
            InputStop(28);
        }
        if (words > width_) {
            if (wideRows_++ == 0) {
                wideLine_ = line;
                wideWords_ = words;
            }
        }
        if (!t_.TimeCycle && line == lastLine_ + 1 && seconds < lastSeconds_) {
            const std::string why = "a row's time is not before the time of the row above: line " +
                                    std::to_string(lastLine_) + " holds " +
                                    std::string(FirstWord(t_.ObjEnterData->Line(lastLine_)));
            platform::NoteRead({.File = t_.FileName,
                                .Value = FirstWord(text),
                                .Line = line,
                                .Problem = platform::ReadProblem::ValueRefused,
                                .Why = why});
            InputStop(29);
        }
        lastLine_ = line;
        lastSeconds_ = seconds;
    }

    // The one warning of the rows read that hold more values than are read.
    void WarnWideRows() const {
        if (wideRows_ == 0) return;
        const std::string width = std::to_string(width_);
        const std::string why = words_ > width_ ? "a row is read up to its " + width + "th value"
                                                : "as many as the first row, line " + std::to_string(firstLine_) +
                                                      ", holds";
        std::string text = "Line " + std::to_string(wideLine_) + " of " + ED::FileShown(t_.FileName) + " holds " +
                           std::to_string(wideWords_) + " values, " + width + " read (" + why + ")";
        if (wideRows_ > 1)
            text += ", and " + std::to_string(wideRows_ - 1) + (wideRows_ == 2 ? " more row holds" : " more rows hold") +
                    " more than " + width;
        ED::ReportError(ED::WARNING, ED::KEYWORD, text + ": the values after value " + width + " of a row are ignored");
    }

private:
    const TimeSerieInstance& t_;
    int firstLine_;
    int words_;
    int width_;
    int lastLine_ = 0;
    double lastSeconds_ = 0.0;
    int wideRows_ = 0, wideLine_ = 0, wideWords_ = 0;
};

// A begin marker without its end marker: the line that should have ended the
// block is named, a row that holds words of other lines (line ends lost) or
// the marker itself.
void NoteBlockWithoutEnd(const TimeSerieInstance& t, int begin) {
    const ED::EnterDataHandle file = t.ObjEnterData;
    const std::string why = "the block <BeginTimeSerie> of line " + std::to_string(begin) +
                            " has no line <EndTimeSerie> after it";
    for (int line = begin + 1; begin > 0 && line <= file->BufferSize; ++line) {
        const std::string_view text = file->Line(line);
        if (ED::BlankLine(text)) continue;
        std::vector<double> all(static_cast<std::size_t>(ED::CountWords(text)));
        if (ED::ReadFreeFormat(text, std::span<double>(all))) continue;
        platform::NoteRead({.File = t.FileName,
                            .Value = text,
                            .Line = line,
                            .Problem = platform::ReadProblem::ValueRefused,
                            .Why = "a row of numbers; " + why});
        return;
    }
    platform::NoteRead({.File = t.FileName,
                        .Value = "<BeginTimeSerie>",
                        .Line = begin,
                        .Problem = platform::ReadProblem::ValueRefused,
                        .Why = "no line <EndTimeSerie> follows it"});
}

// Frees what a stop leaves: the block lock and keyword file go with the instance.
struct BlockGuard {
    ED::EnterDataHandle& File;
    int Client;
    bool Held = false;
    ~BlockGuard() {
        if (Held && File) {
            File->BlockLock = false;
            File->BlockClientNumber = NullInt;
        }
    }
};

// No block: a line that holds the begin marker among other words (line ends
// lost) is named, else the marker the file lacks.
void NoteNoBlock(const TimeSerieInstance& t) {
    const ED::EnterDataHandle file = t.ObjEnterData;
    for (int line = 1; line <= file->BufferSize; ++line) {
        const std::string_view text = file->Line(line);
        if (text.find("<BeginTimeSerie>") == std::string_view::npos) continue;
        platform::NoteRead({.File = t.FileName,
                            .Value = text,
                            .Line = line,
                            .Problem = platform::ReadProblem::ValueRefused,
                            .Why = "the line <BeginTimeSerie> holds the marker alone"});
        return;
    }
    platform::NoteRead({.File = t.FileName, .Keyword = "<BeginTimeSerie>", .Problem = platform::ReadProblem::KeyMissing});
}

}  // namespace

void StartTimeSerieInput(TimeSerieHandle& TimeSerieID, ModuleTime::ComputeTimeHandle TimeID, std::string_view FileName,
                         std::optional<std::span<const int>> DataColumns, std::optional<float> DT, int* STAT) {
    if (!Enter(Gate::Construct, HeaderOf(TimeSerieID), STAT)) return;
    TimeSerieHandle instance = new (std::nothrow) TimeSerieInstance();
    if (!instance) ED::ReportError(ED::FATAL, ED::KEYWORD, "StartTimeSerieInput - ModuleTimeSerie - ERR01");
    TimeSerieID = instance;
    ScopeExit discard([&] { DiscardInstance(TimeSerieID); });
    TimeSerieInstance& t = *instance;
    tidra::Write_Lock(t.Header, Locks());
    t.Header.Users = 1;

    int stat = 0;
    ModuleTime::AssociateComputeTime(TimeID, t.ObjTime, &stat);
    if (stat != SUCCESS_) InputStop(2);
    DateTime begin, end;
    ModuleTime::GetComputeTimeLimits(t.ObjTime, &end, &begin, &stat);
    if (stat != SUCCESS_) InputStop(22);

    t.FileName = Trim(FileName);
    ED::ConstructEnterData(t.FileName, t.ObjEnterData, nullptr, 1, &stat);
    if (stat != SUCCESS_) InputStop(3);

    ReadOptions(t.ObjEnterData, t, kHeader, {.Client = kClient});

    BlockGuard block{t.ObjEnterData, 0};
    bool blockFound = false;
    int beginLine = 0;
    ED::ExtractBlockFromBuffer(t.ObjEnterData, block.Client, "<BeginTimeSerie>", "<EndTimeSerie>", blockFound,
                               &beginLine, nullptr, &stat);
    block.Held = t.ObjEnterData->BlockLock;
    if (stat == BLOCK_END_ERR_) NoteBlockWithoutEnd(t, beginLine);
    if (stat != SUCCESS_) InputStop(9);
    if (!blockFound) {
        NoteNoBlock(t);
        InputStop(10);
    }
    int S = 0, E = 0;
    ED::GetBlockSize(t.ObjEnterData, block.Client, S, E, ED::FromBlock, &stat);
    t.NumberOfRows = E - S - 1;

    // Unit factor.
    const UnitWord* unit = nullptr;
    for (const UnitWord& u : kUnits)
        if (SameWord(t.TimeUnits, u.Word)) {
            unit = &u;
            break;
        }
    if (!unit) InputStop(26);
    const float factor = unit->Factor;
    const double factor8 = unit->Factor;
    if (t.TimeCycle) {
        if (unit->Word == "SECONDS") {
            WriteLine("Time Units SECONDS cant be an a cycle");
            InputStop(16);
        }
        if (unit->Word == "MINUTES") {
            WriteLine("Time Units MINUTES cant be an a cycle");
            InputStop(17);
        }
        if (unit->Word == "HOURS" && t.NumberOfRows != 24) {
            WriteLine("For HOUR cycle you must supply 24 values");
            InputStop(18);
        }
        if (unit->Word == "DAYS" && t.NumberOfRows != 31) {
            WriteLine("For DAY cycle you must supply 31 values");
            InputStop(19);
        }
        if (unit->Word == "MONTHS" && t.NumberOfRows != 12) {
            WriteLine("For MONTHS cycle you must supply 12 values");
            InputStop(20);
        }
    }

    // Number of file columns from the first row.
    std::vector<float> first(MaxInputColumns);
    const int n = ReadRow(t.ObjEnterData, S + 1, first);
    t.FirstDataLine = S + 1;

    // Columns kept.
    t.ColumnMap.Allocate(Bounds<1>{{1}, {n}}, NullInt);
    if (DataColumns) {
        const int m = static_cast<int>(DataColumns->size());
        for (int c : *DataColumns)
            if (c < 1 || c > n) InputStop(25);
        t.NumberOfColumns = m + 1;
        t.ColumnsToRead.Allocate(Bounds<1>{{1}, {m + 1}}, 1);
        for (int k = 0; k < m; ++k) t.ColumnsToRead(k + 2) = (*DataColumns)[k];
    } else {
        t.NumberOfColumns = n;
        t.ColumnsToRead.Allocate(Bounds<1>{{1}, {n}}, 1);
        for (int k = 1; k <= n; ++k) t.ColumnsToRead(k) = k;
    }
    for (int k = 1; k <= t.NumberOfColumns; ++k) t.ColumnMap(t.ColumnsToRead(k)) = k;

    // Row selection into a work table (row-major: one kept row after another).
    const int columns = t.NumberOfColumns;
    std::vector<float> work;
    std::vector<DateTime> times;
    std::vector<int> lines, held;
    const std::size_t rows = static_cast<std::size_t>(t.NumberOfRows);
    const AllocationStop tooMany = AllocationStop::Plain(InputError(13).Text);
    AllocateOrStop(rows * columns, sizeof(float), tooMany, [&] { work.reserve(rows * columns); });
    AllocateOrStop(rows, sizeof(DateTime), tooMany, [&] { times.reserve(rows); });
    AllocateOrStop(rows, 2 * sizeof(int), tooMany, [&] {
        lines.reserve(rows);
        held.reserve(rows);
    });
    DateTime prev;
    ModuleTime::NullTime(prev);
    DateTime nextSample = t.InitialData;
    std::vector<float> row(n), following(n);
    double rowSeconds = 0.0, followingSeconds = 0.0;
    bool followingRead = false;
    int rowHeld = 0, followingHeld = 0;
    RowChecks checks(t, S + 1);
    int K = 0;
    for (int L = S + 1; L <= E - 1; ++L) {
        if (followingRead) {
            row.swap(following);
            rowHeld = followingHeld;
            rowSeconds = followingSeconds;
            followingRead = false;
        } else {
            rowHeld = ReadRow(t.ObjEnterData, L, row);
            rowSeconds = RowSeconds(t.ObjEnterData, L, row[0], factor8);
            row[0] = row[0] * factor;
            checks.Check(L, rowSeconds);
        }
        const DateTime T = RowTime(t.InitialData, rowSeconds);
        if (!t.TimeCycle) {
            DateTime TN = T;
            if (L + 1 < E) {
                followingHeld = ReadRow(t.ObjEnterData, L + 1, following);
                followingSeconds = RowSeconds(t.ObjEnterData, L + 1, following[0], factor8);
                following[0] = following[0] * factor;
                checks.Check(L + 1, followingSeconds);
                followingRead = true;
                TN = RowTime(t.InitialData, followingSeconds);
            }
            if (T > end && prev > end) break;
            if (T < begin && TN < begin) continue;
            // The later row of a step at the instant of the row kept last is kept too.
            if (DT && !(K > 0 && T == prev)) {
                if (T < nextSample) continue;
                nextSample = ModuleTime::TimePlusSeconds(nextSample, *DT);
            }
        }
        ++K;
        for (int k = 1; k <= columns; ++k) work.push_back(row[t.ColumnsToRead(k) - 1]);
        times.push_back(T);
        lines.push_back(L);
        held.push_back(rowHeld);
        prev = T;
    }
    checks.WarnWideRows();

    if (K == 0) {
        WriteLine("The TimeSerie data contains no data for the simulation period.");
        WriteLine("File : " + Trim(FileName));
        InputStop(23);
    }
    // Every caller interpolates between two rows.
    if (!t.TimeCycle && K < 2) InputStop(27);

    t.DataMatrix.Allocate(Bounds<2>{{1, 1}, {K, columns}}, 0.0f);
    t.RowTimes.Allocate(Bounds<1>{{1}, {K}}, DateTime{});
    t.RowLines.Allocate(Bounds<1>{{1}, {K}}, 0);
    t.RowValues.Allocate(Bounds<1>{{1}, {K}}, 0);
    for (int r = 1; r <= K; ++r) {
        for (int k = 1; k <= columns; ++k)
            t.DataMatrix(r, k) = work[static_cast<std::size_t>(r - 1) * columns + (k - 1)];
        t.RowTimes(r) = times[r - 1];
        t.RowLines(r) = lines[r - 1];
        t.RowValues(r) = held[r - 1];
    }
    t.NumberOfRows = K;

    ED::Block_Unlock(t.ObjEnterData, block.Client, &stat);
    if (stat != SUCCESS_) InputStop(14);
    block.Held = false;
    ED::KillEnterData(t.ObjEnterData, &stat);
    if (stat != SUCCESS_) InputStop(15);
    t.ObjEnterData = nullptr;

    if (!t.TimeCycle) {
        float dtRatio = 0.0f;
        ModuleTime::GetComputeTimeStepRatio(t.ObjTime, dtRatio, &stat);
        if (stat != SUCCESS_) InputStop(23);
        const DateTime firstTime = t.RowTimes(1);
        const DateTime lastTime = t.RowTimes(K);
        const DateTime start = ModuleTime::TimePlusSeconds(begin, dtRatio);
        if (firstTime > start || end > lastTime) {
            WriteLine("Time serie defined between:");
            Out() << DateLine(firstTime) << '\n' << DateLine(lastTime) << '\n';
            WriteLine("Cant interpolate for:");
            Out() << DateLine(start) << '\n' << DateLine(end) << '\n';
            InputStop(24);
        }
    }

    tidra::Write_Unlock(t.Header, Locks());
    discard.Release();
    SetStat(STAT, SUCCESS_);
}

void GetTimeSerieValue(TimeSerieHandle TimeSerieID, const DateTime& Now, int DataColumn, DateTime& Time1,
                       float& Value1, DateTime& Time2, float& Value2, bool& TimeCycle, int* STAT) {
    Time1 = DateTime{};
    Time2 = DateTime{};
    if (!Enter(Gate::Accessor, HeaderOf(TimeSerieID), STAT)) return;
    TimeSerieInstance& t = *TimeSerieID;
    {
        ScopedReadLock lock(t.Header, Locks());
        float hour = 0, day = 0, month = 0;
        ModuleTime::ExtractDate(Now, nullptr, &month, &day, &hour);
        const bool known = t.ColumnMap.Allocated() && DataColumn >= 1 && DataColumn <= t.ColumnMap.UBound() &&
                           t.ColumnMap(DataColumn) >= 1;
        if (!known) {
            // A column past the first row's values: the file is too narrow.
            if (t.ColumnMap.Allocated() && DataColumn > t.ColumnMap.UBound())
                NoteShortRow(t, t.FirstDataLine, t.ColumnMap.UBound(), DataColumn);
            Stop("GetTimeSerieValue - ModuleTimeSerie - ERR02");
        }
        const int j = t.ColumnMap(DataColumn);
        // A kept row too short to hold the column leaves its value unset.
        auto hold = [&](int row) {
            if (!t.RowValues.Allocated() || t.RowValues(row) >= DataColumn) return;
            NoteShortRow(t, t.RowLines(row), t.RowValues(row), DataColumn);
            Stop("GetTimeSerieValue - ModuleTimeSerie - ERR04");
        };
        if (t.TimeCycle) {
            TimeCycle = true;
            int row = 0;
            if (SameWord(t.TimeUnits, "HOURS"))
                row = SaturatingInt(hour + 1.0f);
            else if (SameWord(t.TimeUnits, "DAYS"))
                row = SaturatingInt(day);
            else if (SameWord(t.TimeUnits, "MONTHS"))
                row = SaturatingInt(month);
            else
                Stop("GetTimeSerieValue - ModuleTimeSerie - ERR01");
            // An instant whose calendar fields fall outside the table.
            if (row < 1 || row > t.NumberOfRows) Stop("GetTimeSerieValue - ModuleTimeSerie - ERR03");
            hold(row);
            Value1 = t.DataMatrix(row, j);
        } else {
            TimeCycle = false;
            // The search goes on from where the last one ended when Now has
            // not moved back: every row it skips lies before Now.
            int i = 2;
            if (t.LastSearchRow >= 2 && ModuleTime::TimeGreaterEqual(Now, t.LastSearchNow)) i = t.LastSearchRow;
            while (i < t.NumberOfRows && ModuleTime::TimeLessThan(t.RowTimes(i), Now)) ++i;
            // On the instant of a step the last row of that instant is the
            // upper one: from that instant on it holds (a zero interval, whose
            // callers take Value2).
            while (i < t.NumberOfRows && t.RowTimes(i) == Now && t.RowTimes(i + 1) == Now) ++i;
            t.LastSearchRow = i;
            t.LastSearchNow = Now;
            hold(i - 1);
            hold(i);
            Value1 = t.DataMatrix(i - 1, j);
            Time1 = t.RowTimes(i - 1);
            Value2 = t.DataMatrix(i, j);
            Time2 = t.RowTimes(i);
        }
    }
    SetStat(STAT, SUCCESS_);
}


void GetTimeSerieInitialData(TimeSerieHandle TimeSerieID, DateTime& InitialData, int* STAT) {
    detail::Lend(TimeSerieID, STAT, [&](const TimeSerieInstance& t) {
        InitialData = t.InitialData;
        return SUCCESS_;
    });
}

void GetTimeSerieTimeUnits(TimeSerieHandle TimeSerieID, std::string& TimeUnits, std::size_t Width, int* STAT) {
    detail::Lend(TimeSerieID, STAT, [&](const TimeSerieInstance& t) {
        TimeUnits = CutPad(t.TimeUnits, Width);
        return SUCCESS_;
    });
}

void GetTimeSerieNumberOfColumns(TimeSerieHandle TimeSerieID, int& NumberOfColumns, int* STAT) {
    detail::Lend(TimeSerieID, STAT, [&](const TimeSerieInstance& t) {
        NumberOfColumns = t.NumberOfColumns;
        return SUCCESS_;
    });
}

void GetTimeSerieNumberOfRows(TimeSerieHandle TimeSerieID, int& NumberOfRows, int* STAT) {
    detail::Lend(TimeSerieID, STAT, [&](const TimeSerieInstance& t) {
        NumberOfRows = t.NumberOfRows;
        return SUCCESS_;
    });
}

void GetTimeSerieDataMatrix(TimeSerieHandle TimeSerieID, Array2DView<float> DataMatrix, int* STAT) {
    detail::Lend(TimeSerieID, STAT, [&](const TimeSerieInstance& t) {
        const int r = DataMatrix.Extent(1);
        const int c = DataMatrix.Extent(2);
        if (r > t.NumberOfRows || c > t.NumberOfColumns || (r > 0 && c > 0 && !t.DataMatrix.Allocated()))
            return UNDEFINED_ERR_;
        for (int b = 0; b < c; ++b)
            for (int a = 0; a < r; ++a)
                DataMatrix(DataMatrix.LBound(1) + a, DataMatrix.LBound(2) + b) = t.DataMatrix(1 + a, 1 + b);
        return SUCCESS_;
    });
}

}  // namespace ModuleTimeSerie
