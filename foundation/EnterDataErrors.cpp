#include "foundation/EnterDataErrors.h"

#include "foundation/EnterDataUse.h"
#include "foundation/Instance.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "foundation/WriteFailure.h"
#include "platform/FileUnits.h"
#include "platform/ReadContext.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace ModuleEnterData {
using namespace tidra;

namespace {

struct ErrorFileRecord {
    int Unit = NullInt;
    std::string FileName;
    InstanceHeader Header;
};

std::unique_ptr<ErrorFileRecord> g_messageLog;
std::unique_ptr<ErrorFileRecord> g_keywordLog;

// The logs' own folder (empty: numbered logs in the current directory), and
// whether the pair there was started anew since the folder was set.
std::string g_logFolder;
bool g_pairStarted = false;

// The numbered message log of this run once it is closed: a stop that ends
// the program after it goes into it, not into a new pair of logs.
std::string g_closedMessageLog;

constexpr int MaxLogNumber = 9999;

// The WARNING reports given so far (not the log's notes).
int g_warnings = 0;

std::string_view MagnitudeWord(int magnitude) {
    switch (magnitude) {
        case FATAL: return "FATAL     ";
        case WARNING: return "WARNING   ";
        default: return "UNKNOW    ";
    }
}

std::string_view TypeWord(int type) {
    switch (type) {
        case INTERNAL: return "INTERNAL  ";
        case OUT_OF_MEM: return "OUT_OF_MEM";
        case KEYWORD: return "KEYWORD   ";
        default: return "UNKNOW    ";
    }
}

// The error file's lock routines stop with one text each, whatever failed,
// also when there is no log at all.
const LockTexts& ErrorFileLocks() {
    static const LockTexts texts = [] {
        const LockTemplate shape{.Module = "ModuleEnterData",
                                 .WriteLock = "Write_Lock_ErrorFile",
                                 .WriteUnlock = "Write_Unlock_ErrorFile",
                                 .ReadLock = "Read_Lock_ErrorFile",
                                 .ReadUnlock = "Read_Unlock_ErrorFile"};
        LockTexts t = MakeLockTexts(shape);
        auto one = [&](std::initializer_list<LockCheck> checks, std::string_view routine) {
            for (LockCheck c : checks) t[c] = {false, {}, FormatStop(shape.StopForm, routine, shape.Module, 1)};
        };
        one({LockCheck::WriteLockNoInstance, LockCheck::WriteLockWriteLocked, LockCheck::WriteLockReadLocked},
            shape.WriteLock);
        one({LockCheck::WriteUnlockNoInstance, LockCheck::WriteUnlockNotWriteLocked, LockCheck::WriteUnlockReadLocked},
            shape.WriteUnlock);
        one({LockCheck::ReadLockNoInstance, LockCheck::ReadLockWriteLocked}, shape.ReadLock);
        one({LockCheck::ReadUnlockNoInstance, LockCheck::ReadUnlockNotReadLocked, LockCheck::ReadUnlockWriteLocked,
             LockCheck::ReadUnlockNegativeReaders},
            shape.ReadUnlock);
        return t;
    }();
    return texts;
}

InstanceHeader* MessageLogHeader() { return g_messageLog ? &g_messageLog->Header : nullptr; }

// Chooses base_n.ext with the first n whose file does not exist and opens it;
// in the logs' own folder, base.ext, started anew (the last pair kept as
// base_previous.ext) or appended to.
void OpenLog(ErrorFileRecord& log, std::string_view base, std::string_view extension, std::string_view unitStop) {
    int stat = 0;
    UnitsManager(log.Unit, 1, &stat);
    if (stat != SUCCESS_) Stop(unitStop);
    std::string name;
    bool append = false;
    if (!g_logFolder.empty()) {
        const std::filesystem::path folder(g_logFolder);
        name = (folder / (std::string(base) + std::string(extension))).string();
        append = g_pairStarted;
        if (!append) {
            std::error_code ec;
            std::filesystem::rename(name, folder / (std::string(base) + "_previous" + std::string(extension)), ec);
        }
    } else {
        for (int n = 1;; ++n) {
            if (n > MaxLogNumber) Stop("Subroutine IniErrorFile; module ModuleEnterData. ERR04.");
            name = std::string(base) + "_" + std::to_string(n) + std::string(extension);
            if (!platform::FileExists(name)) break;
        }
    }
    log.FileName = name;
    if (!platform::OpenUnit(log.Unit, name, platform::FileStatus::Unknown, platform::FileAction::Write, append)) {
        Out() << " Cannot open log file " << name << '\n';
        Stop("Subroutine IniErrorFile; module ModuleEnterData. ERR03.");
    }
}

}  // namespace

void Ready(int& STAT) {
    if (!g_messageLog) {
        STAT = NOT_CONSTRUCTED_;
        return;
    }
    STAT = ReadyState(&g_messageLog->Header);
}

void Write_Lock_ErrorFile() { Write_Lock(MessageLogHeader(), ErrorFileLocks()); }
void Write_Unlock_ErrorFile() { Write_Unlock(MessageLogHeader(), ErrorFileLocks()); }
void Read_Lock_ErrorFile() { Read_Lock(MessageLogHeader(), ErrorFileLocks()); }
void Read_Unlock_ErrorFile() { Read_Unlock(MessageLogHeader(), ErrorFileLocks()); }

void IniErrorFile(int* STAT) {
    if (!Enter(Gate::Construct, MessageLogHeader(), STAT)) return;
    g_messageLog = std::make_unique<ErrorFileRecord>();
    g_keywordLog = std::make_unique<ErrorFileRecord>();
    // A stop while the logs are being made leaves no half-made logs behind.
    ScopeExit cleanup([] {
        for (auto* log : {g_messageLog.get(), g_keywordLog.get()})
            if (log && platform::IsUnitConnected(log->Unit) &&
                platform::UnitFileName(log->Unit) == log->FileName)
                platform::CloseUnit(log->Unit);
        g_messageLog.reset();
        g_keywordLog.reset();
    });
    Write_Lock_ErrorFile();
    g_messageLog->FileName = "Error_and_Messages";
    g_keywordLog->FileName = "UsedKeyWords";
    OpenLog(*g_messageLog, "Error_and_Messages", ".log", "Subroutine IniErrorFile; module ModuleEnterData. ERR01.");
    OpenLog(*g_keywordLog, "UsedKeyWords", ".dat", "Subroutine IniErrorFile; module ModuleEnterData. ERR02.");
    cleanup.Release();
    g_closedMessageLog.clear();
    if (!g_logFolder.empty()) g_pairStarted = true;
    Write_Unlock_ErrorFile();
    SetStat(STAT, SUCCESS_);
}

namespace {

// A log that could not be closed: which one (1 the message log, 2 the list of
// keywords used), its name and the system's reason (0: none given).
struct LogCloseFailure {
    int Log = 0;
    std::string Name;
    int Error = 0;
};

// Closes both logs through the unit manager (quietly: without its lines, for a
// stop that the console is about to show) and forgets them; the first that
// failed, when one did. A numbered log that holds nothing is removed when the
// system could not write it or the message log: the run made it, and it
// tells nothing.
LogCloseFailure CloseLogs(bool quietly = false) {
    LogCloseFailure failure;
    bool failed[2] = {false, false};
    ErrorFileRecord* const logs[2] = {g_messageLog.get(), g_keywordLog.get()};
    for (int n = 0; n < 2; ++n) {
        ErrorFileRecord* log = logs[n];
        if (!log) continue;
        int stat = SUCCESS_;
        const bool writeFailed = platform::UnitFailed(log->Unit);
        errno = 0;
        if (!quietly) {
            UnitsManager(log->Unit, 0, &stat);
        } else if (platform::IsUnitConnected(log->Unit) && !platform::CloseUnit(log->Unit)) {
            stat = UNIT_CLOSE_ERR_;
        }
        if (stat != SUCCESS_ && failure.Log == 0) failure = {n + 1, log->FileName, errno};
        failed[n] = writeFailed || stat != SUCCESS_;
    }
    if (g_logFolder.empty()) {
        for (int n = 0; n < 2; ++n) {
            std::error_code ec;
            if (logs[n] && (failed[n] || failed[0]) && std::filesystem::file_size(logs[n]->FileName, ec) == 0 && !ec)
                std::filesystem::remove(logs[n]->FileName, ec);
        }
        if (logs[0] && !failed[0]) g_closedMessageLog = logs[0]->FileName;
    }
    g_messageLog.reset();
    g_keywordLog.reset();
    return failure;
}

// "Cannot write the message log <whole name>: <reason>." (or the list of
// keywords used) for a log that the system could not write.
std::string LogFailureText(const LogCloseFailure& failure) {
    return WriteFailureText(failure.Log == 1 ? "write the message log" : "write the list of keywords used",
                            FailedFileName(failure.Name), failure.Error);
}

// The message log that could not be written is said once on the console.
bool g_logFailureSaid = false;

void SayLogFailure(const std::string& text) {
    if (g_logFailureSaid) return;
    g_logFailureSaid = true;
    Out() << ' ' << text << '\n';
}

}  // namespace

namespace {

// Closes the logs; a log the system could not write stops with its reason
// and, when Kept says what stays readable, with that and what the log holds.
void CloseErrorFileKeeping(std::string_view kept) {
    const LogCloseFailure failure = CloseLogs();
    if (failure.Log == 0) return;
    // A log the system could not write says so; it has no lines to show.
    if (IsWriteError(failure.Error)) {
        const std::string held =
            kept.empty() ? std::string()
                         : std::string(kept) + (failure.Log == 1 ? "; the message log holds the lines written before."
                                                                 : "; the list holds the keywords written before.");
        StopWriteFailure(failure.Log == 1 ? "write the message log" : "write the list of keywords used",
                         FailedFileName(failure.Name), failure.Error, held);
    }
    Stop(failure.Log == 1 ? "Subroutine CloseErrorFile; module ModuleEnterData. ERR01."
                          : "Subroutine CloseErrorFile; module ModuleEnterData. ERR02.");
}

void KillErrorFileKeeping(std::string_view kept, int* STAT) {
    if (!g_messageLog) {
        SetStat(STAT, NOT_CONSTRUCTED_);
        return;
    }
    Write_Lock_ErrorFile();
    CloseErrorFileKeeping(kept);
    SetStat(STAT, SUCCESS_);
}

}  // namespace

void CloseErrorFile() { CloseErrorFileKeeping({}); }

void KillErrorFile(int* STAT) { KillErrorFileKeeping({}, STAT); }

void KillErrorFileAtRunEnd(std::string_view Kept, int* STAT) { KillErrorFileKeeping(Kept, STAT); }

namespace {
// Closes the logs' units (those still theirs) and forgets the logs.
void ForgetLogs() noexcept {
    for (auto* log : {g_messageLog.get(), g_keywordLog.get()})
        if (log && platform::IsUnitConnected(log->Unit) && platform::UnitFileName(log->Unit) == log->FileName)
            platform::CloseUnit(log->Unit);
    g_messageLog.reset();
    g_keywordLog.reset();
    g_warnings = 0;
    g_logFailureSaid = false;
    g_closedMessageLog.clear();
}

// Opens the closed message log of this run again, to append to it; false
// when it cannot be opened (the failure is said on the console).
bool ReopenClosedMessageLog() {
    auto log = std::make_unique<ErrorFileRecord>();
    int stat = SUCCESS_;
    UnitsManager(log->Unit, 1, &stat);
    log->FileName = g_closedMessageLog;
    errno = 0;
    if (stat != SUCCESS_ ||
        !platform::OpenUnit(log->Unit, log->FileName, platform::FileStatus::Old, platform::FileAction::Write, true)) {
        SayLogFailure(LogFailureText({1, log->FileName, errno}));
        return false;
    }
    g_messageLog = std::move(log);
    return true;
}
}  // namespace

void ResetErrorFiles() noexcept {
    ForgetLogs();
    g_logFolder.clear();
    g_pairStarted = false;
}

void SetLogFolder(std::string_view Folder) {
    ForgetLogs();
    g_logFolder.clear();
    if (!Folder.empty()) {
        std::error_code ec;
        const std::filesystem::path folder(platform::NativePath(Folder));
        const std::filesystem::path absolute = std::filesystem::absolute(folder, ec);
        g_logFolder = (ec ? folder : absolute).lexically_normal().string();
    }
    g_pairStarted = false;
}

std::string LogFolder() { return g_logFolder; }

void CloseLogsBetweenCommands() noexcept {
    if (g_logFolder.empty() || !g_messageLog) return;
    // An entry being written keeps them (the next close between commands takes them).
    if (ReadyState(&g_messageLog->Header) != IDLE_) return;
    ForgetLogs();
}

void ReportLogNote(int ErrorType, std::string_view SmallMessage) {
    const int warnings = g_warnings;
    ReportError(WARNING, ErrorType, SmallMessage, false);
    g_warnings = warnings;
}

int WarningCount() { return g_warnings; }

void ReportError(int ErrorMagnitude, int ErrorType, std::string_view SmallMessage, bool Screen) {
    if (!g_messageLog) {
        int stat = SUCCESS_;
        IniErrorFile(&stat);
        if (stat != SUCCESS_) Stop("Subroutine ReportError; module ModuleEnterData. ERR01.");
    }
    // Lines of the files read that are likely its cause go before a fatal report.
    if (ErrorMagnitude == FATAL) NoticeStop();
    const std::string message = Trim(SmallMessage);
    // What the console explained before a stop goes into the log before it.
    if (ErrorMagnitude == FATAL)
        for (const std::string& explained : platform::ConsoleLinesSinceLastRead())
            platform::WriteUnitLine(g_messageLog->Unit, explained);
    std::string line;
    line.reserve(24 + message.size());
    line.append(MagnitudeWord(ErrorMagnitude)).append(" ").append(TypeWord(ErrorType)).append(" ");
    line.append(message).append(".");
    errno = 0;
    bool logged = platform::WriteUnitLine(g_messageLog->Unit, line);
    if (ErrorMagnitude == WARNING) ++g_warnings;
    // Reports are few; each reaches the disk at once, so that the log tells the
    // cause even when the run ends without closing it.
    logged = platform::FlushUnit(g_messageLog->Unit) && logged;
    // A log the system cannot write (a full disk) is a failed write of the run:
    // said after the report, which the console shows all the same.
    const int logError = logged ? 0 : errno;
    // (Written past the lines a stop explains with: the log holds it already.)
    if (Screen)
        Out() << "\n " << TrimRight(MagnitudeWord(ErrorMagnitude)) << "; " << TrimRight(TypeWord(ErrorType)) << "; "
              << message << ".\n\n";
    if (ErrorMagnitude == FATAL) {
        // What was read last goes on the next line: the file and value to fix.
        const std::string context = platform::ReadContextLine();
        if (!context.empty()) platform::WriteUnitLine(g_messageLog->Unit, context);
        // A log the system could not write never hides the report's stop.
        const std::string logName = g_messageLog->FileName;
        if (IsWriteError(logError)) {
            SayLogFailure(LogFailureText({1, logName, logError}));
            const LogCloseFailure failure = CloseLogs(true);
            if (failure.Log != 0 && failure.Log != 1 && IsWriteError(failure.Error))
                SayLogFailure(LogFailureText(failure));
        } else {
            CloseErrorFile();
        }
        FatalStop("Program stop anormaly. See Log file.", message);
    }
    if (IsWriteError(logError)) {
        g_logFailureSaid = true;
        StopWriteFailure("write the message log", FailedFileName(g_messageLog->FileName), logError);
    }
}

void LogProgramStop(std::string_view StopText, std::string_view Context,
                    const std::vector<std::string>& Explanation) noexcept {
    try {
        int stat = SUCCESS_;
        // After the run's logs were closed, its message log takes the stop.
        if (!g_messageLog && !g_closedMessageLog.empty()) {
            if (!ReopenClosedMessageLog()) return;
        } else if (!g_messageLog) {
            IniErrorFile(&stat);
        }
        if (stat != SUCCESS_ || !g_messageLog) return;
        for (const std::string& line : Explanation) platform::WriteUnitLine(g_messageLog->Unit, line);
        platform::WriteUnitLine(g_messageLog->Unit, std::string(StopText));
        if (!Context.empty()) platform::WriteUnitLine(g_messageLog->Unit, std::string(Context));
        // A log the system could not write is said on the console, before
        // the stop, which the console shows all the same.
        const LogCloseFailure failure = CloseLogs(true);
        if (failure.Log != 0 && IsWriteError(failure.Error)) SayLogFailure(LogFailureText(failure));
    } catch (...) {
        // The stop being reported is what the program ends with.
    }
}

void NameRefusedChoice(std::string_view Keyword, std::string_view Accepted, std::string_view Where) {
    // The choices of Accepted: "A, B or C".
    std::vector<std::string> choices;
    for (std::size_t at = 0; at <= Accepted.size();) {
        std::size_t end = std::min(Accepted.find(", ", at), Accepted.find(" or ", at));
        if (end == std::string_view::npos) end = Accepted.size();
        choices.emplace_back(Accepted.substr(at, end - at));
        at = end + (end < Accepted.size() && Accepted[end] == ',' ? 2 : 4);
    }
    const std::string remark = RemarkInWordWhy(LastTextRead(Keyword), choices);
    const std::string why = "accepted: " + std::string(Accepted) + (remark.empty() ? "" : "; " + remark);
    platform::NoteSubject({.Keyword = Keyword, .Where = Where, .Why = why});
}

void NameMissingKeyword(std::string_view Keyword, std::string_view Where) {
    platform::NoteSubject({.Keyword = Keyword, .Where = Where});
}

void WriteMissingKeywordText(std::string_view Keyword, std::string_view Description, int* STAT) {
    // The logs of their own folder may have been closed after the last
    // command while a keyword file stayed loaded: they are opened again.
    if (!g_logFolder.empty() && !g_messageLog) IniErrorFile();
    int ready = 0;
    Ready(ready);
    if (ready != IDLE_) {
        SetStat(STAT, ready);
        return;
    }
    Write_Lock_ErrorFile();
    const int unit = g_messageLog->Unit;
    platform::WriteUnitLine(unit, "");
    platform::WriteUnitLine(unit, "");
    platform::WriteUnitLine(unit, Description);
    platform::WriteUnitLine(unit, "Keyword: " + std::string(Keyword) + " not found");
    platform::WriteUnitLine(unit, "");
    Write_Unlock_ErrorFile();
    SetStat(STAT, SUCCESS_);
}

void LogUsedKeyword(std::string_view Keyword, int SearchType, std::string_view Client, std::string_view DefaultText,
                    bool MatchCase, std::string_view ValueText) {
    if (!g_keywordLog) IniErrorFile();
    std::string_view where;
    switch (SearchType) {
        case FromFile: where = "From File"; break;
        case FromBlock: where = "From Block"; break;
        case FromBlockInBlock: where = "From Block In Block"; break;
        default: where = ""; break;
    }
    std::string line;
    line.reserve(170);
    line.append(" ").append(CutPad(TrimLeft(Keyword.substr(0, 1024)), 25));
    line.append(" ").append(CutPad(TrimLeft(Client.substr(0, 1024)), 25));
    line.append(" ").append(CutPad(TrimLeft(DefaultText.substr(0, 1024)), 25));
    line.append(" ").append(CutPad(where, 25));
    line.append(" ").append(CutPad(TrimLeft(ValueText.substr(0, 1024)), 60));
    line.append(" ").append(MatchCase ? "YES" : "NO ");
    platform::WriteUnitLine(g_keywordLog->Unit, line);
}

std::string MessageLogName() { return g_messageLog ? g_messageLog->FileName : std::string(); }
std::string UsedKeywordLogName() { return g_keywordLog ? g_keywordLog->FileName : std::string(); }

void UnitsManager(int& UNIT, int OPENCLOSE, int* STAT) {
    if (!STAT) {
        WriteEmptyLine();
        WriteLine("Method UnitsManager called without optional integer STAT.");
        WriteLine("This is important to implement exception handling.");
        WriteLine("SUBROUTINE UnitsManager; module ModuleEnterData. WRN01.");
        WriteEmptyLine();
    }
    if (OPENCLOSE == 1) {
        int n = 8;
        while (platform::IsUnitConnected(n)) ++n;
        UNIT = n;
        SetStat(STAT, SUCCESS_);
    } else if (OPENCLOSE == 0) {
        if (platform::IsUnitConnected(UNIT)) {
            if (platform::CloseUnit(UNIT)) {
                SetStat(STAT, SUCCESS_);
            } else {
                WriteEmptyLine();
                WriteLine("Error closing file unit ", UNIT);
                WriteLine("SUBROUTINE UnitsManager; module ModuleEnterData. WRN04.");
                SetStat(STAT, UNIT_CLOSE_ERR_);
            }
        } else {
            WriteEmptyLine();
            WriteLine("Error closing file unit ", UNIT);
            WriteLine("The unit is already closed.");
            WriteLine("SUBROUTINE UnitsManager; module ModuleEnterData. WRN03.");
            SetStat(STAT, UNIT_CLOSE_ERR_);
        }
    } else {
        WriteEmptyLine();
        WriteLine("OPENCLOSE must be 0 or 1.");
        WriteLine("OPENCLOSE is ", OPENCLOSE);
        Stop("SUBROUTINE UnitsManager; module ModuleEnterData. ERR01.");
    }
}

}  // namespace ModuleEnterData
