// tidra_model, the model program. Started in a run's working directory, which
// holds the run's file-name list "nomfich.dat" (and the model tree "tree.dat"
// for nested models), it constructs the model tree, advances it by the least
// time step of its models until the end time, destroys it and ends with 0.
// A stop ends it with 1 after the stop is in the message log: on the console
// and in the log, the stop text (or, for a stop without one, the message it
// wrote), then on the next line what the readers read last (the file, the key
// of "nomfich.dat" that named it, the keyword and its value), when anything
// was read.
// Once the models are constructed, every line of the data files read that
// no module asked for (a mistyped keyword, a block of an unknown marker) is
// named in the message log and on the console; the run goes on.
// A model takes the lock of every folder it writes in before it opens any
// file: the folder it starts in and, for a tree, the folder of each of its
// models. A second model started in any of them while one runs ends at once
// with 1, saying which process runs there, and touches none of that run's
// files; a tree that names a folder where a model runs does the same.
// The result files a run makes while its modules are built are written beside
// those of the run before and take their place only once every module is
// built, so that a run that stops before its first step leaves the results of
// the run before as they were.
// SIGTERM, SIGINT and SIGHUP end the run at the end of the time step it
// computes (the second half too of a step the hydrodynamics splits, and for
// a tree once every model has ended a step of its own there), as a stop ends it (the result files closed with the instants written, no
// final-state file), with a line that names the signal and the time reached,
// and with 128 + the signal's number (143, 130, 129). A second signal ends
// the program within a second. A file past the size limit fails its write.
// The final files take their places together, once the tree is killed and
// every one of them is whole.
#include "model/ModelDriver.h"

#include "foundation/EnterDataErrors.h"
#include "foundation/EnterDataUse.h"
#include "foundation/FinalFiles.h"
#include "foundation/Instance.h"
#include "foundation/OutputTime.h"
#include "foundation/Runtime.h"
#include "foundation/Time.h"
#include "foundation/WriteFailure.h"
#include "hdf/HDF5.h"
#include "hdf/HDFOutput.h"
#include "model/ModelData.h"
#include "platform/FileUnits.h"
#include "platform/PendingFiles.h"
#include "platform/ReadContext.h"
#include "platform/RunLock.h"
#include "platform/Services.h"
#include "time/TimeSerie.h"

#include <semaphore.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <limits>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

using namespace tidra;

// A driver entry that answers with a status other than success ends the run.
void Check(int stat, const char* entry) {
    if (stat != SUCCESS_)
        ModuleEnterData::ReportError(ModuleEnterData::FATAL, ModuleEnterData::INTERNAL,
                                     std::string(entry) + " returned status " + std::to_string(stat));
}

// The model tree of the run. A stop that ends the run leaves it as the stop
// found it (no final-state file is written from a state that stopped the run):
// it stays reachable here until the program ends and the system takes it back.
ModuleModel::ModelHandle model = nullptr;

// The last lines of a run that ends: a run that wrote no results says so (a
// warning of its own), then how many warnings the run gave and where they are.
void SayRunEnd() {
    namespace ED = ModuleEnterData;
    if (ED::OutputsAsked() == 0)
        ED::ReportError(ED::WARNING, ED::KEYWORD,
                        "No module of this run writes results: none of its data files asks for output (an "
                        "OUTPUT_TIME that gives an output instant, a time series or statistics), so the result files "
                        "hold the grid alone. In the program, \"HDF Output\" on the Output page of the hydrodynamic "
                        "options asks for the hydrodynamic results");
    const int warnings = ED::WarningCount();
    const std::string log = ED::MessageLogName().empty() ? std::string() : platform::FullPathName(ED::MessageLogName());
    if (warnings == 0)
        Out() << " The run gave no warning" << (log.empty() ? "" : " (the message log: " + log + ")") << ".\n";
    else
        Out() << " The run gave " << warnings << (warnings == 1 ? " warning: it is" : " warnings: they are")
              << " on the console above and in the message log " << log << ".\n";
}

// The signal that asks the run to end, 0 while none came; the handler (on
// whichever thread the signal reaches) sets it. A second signal wakes the
// watchdog, which ends the program within a second unless the run is
// closing its files by then (see SecondSignal).
std::atomic<int> endSignal{0};
std::atomic<int> secondSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler sets endSignal");
constexpr int EndSignals[] = {SIGTERM, SIGINT, SIGHUP};
sem_t wakeWatchdog;

// Where the run is, for the watchdog's words.
enum class Phase : int { Construction, Steps, FinalFiles, Closing };
std::atomic<int> phase{static_cast<int>(Phase::Construction)};
void Enter(Phase p) { phase.store(static_cast<int>(p)); }

extern "C" void AskToEnd(int signal) {
    int none = 0;
    if (endSignal.compare_exchange_strong(none, signal)) return;
    if (secondSignal.exchange(signal) == 0) sem_post(&wakeWatchdog);
}

void SecondSignal();

void CatchEndSignals() {
    sem_init(&wakeWatchdog, 0, 0);
    struct sigaction action {};
    action.sa_handler = AskToEnd;
    sigemptyset(&action.sa_mask);
    for (int s : EndSignals) sigaddset(&action.sa_mask, s);
    action.sa_flags = SA_RESTART;  // a write the signal interrupts goes on
    for (int s : EndSignals) sigaction(s, &action, nullptr);
    // A file that would pass the size limit refuses the write, which the run
    // names as it names a full disk, instead of killing the program.
    signal(SIGXFSZ, SIG_IGN);
    std::thread(SecondSignal).detach();
}

const char* SignalName(int signal) {
    switch (signal) {
        case SIGTERM: return "SIGTERM";
        case SIGINT: return "SIGINT";
        case SIGHUP: return "SIGHUP";
        default: return "a signal";
    }
}

// The watchdog: a second signal ends the run at once. The run ends it at the
// end of its step, closing every file; when it is not closing them within
// a second (a long step, the construction, the final files), the program
// ends here: every HDF4 result file keeps its last readable copy, its HDF5
// twin and the time series what was written, and no final file is put in place.
void SecondSignal() {
    while (sem_wait(&wakeWatchdog) != 0) {
    }
    for (int n = 0; n < 90; ++n) {
        if (phase.load() == static_cast<int>(Phase::Closing)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (phase.load() == static_cast<int>(Phase::Closing)) return;
    const int first = endSignal.load();
    std::string text = std::string(" The run was ended at once by a second ") + SignalName(secondSignal.load());
    switch (static_cast<Phase>(phase.load())) {
        case Phase::Construction:
            text += " before its first step; the result files of the run before are kept as they were.\n";
            break;
        case Phase::FinalFiles:
            text += " while it wrote its final files; the result files hold every output instant, and the final "
                    "files of the run before are kept as they were.\n";
            break;
        default:
            text += "; each HDF4 result file holds the output instants of its last readable copy, the HDF5 twins and "
                    "the time series those written, and no final-state file was written.\n";
    }
    platform::WriteAllBytes(1, text.data(), text.size());
    ::_exit(128 + first);
}

// The end of a run that a signal asked to end, at the time given, or before
// its first step (reached empty), as a stop ends it: the result files are
// closed with what they hold, no final-state file is written, and the line
// that says so ends the console and the message log.
int EndBySignal(int signal, const std::string& reached) {
    Enter(Phase::Closing);
    // Before the first step the new files go and the old ones stay.
    platform::DiscardPendingFiles();
    if (model) ModuleModel::CloseResultFilesQuietly(*model);
    ModuleHDFOutput::HDFCloseOpenFilesQuietly();
    ModuleTimeSerie::FinishTimeSerieFilesQuietly();
    const std::string text =
        std::string("The run was ended by ") + SignalName(signal) +
        (reached.empty() ? " before its first step; the result files of the run before are kept as they were."
                         : " at " + reached +
                               "; the result files hold the output instants up to then, and no final-state file "
                               "was written.");
    ModuleEnterData::LogProgramStop(text);
    Out() << ' ' << text << '\n';
    Out().flush();
    return 128 + signal;
}

// Every result file the construction made takes the place of the one of the
// run before; a file that cannot stops the run before its first step.
void CommitResultFiles() {
    std::string failed;
    int error = 0;
    if (platform::CommitPendingFiles(&failed, nullptr, &error)) return;
    StopWriteFailure("replace", platform::FullPathName(platform::NativePath(failed)), error,
                     "The run stops before its first step; this file and those not yet replaced keep the results "
                     "of the run before.");
}

// At the end of a step: the HDF results readable (HDF5 instants listed once
// whole, HDF4 copies when due) and the time series' rows given to the system
// (so that a stop on a full disk finds them written), on the disk itself as
// often as the copies are made.
void KeepResultsReadable() {
    ModuleHDFOutput::HDFKeepFilesReadable();
    using Clock = std::chrono::steady_clock;
    static std::optional<Clock::time_point> synced;
    const Clock::time_point now = Clock::now();
    const bool sync = !synced || now - *synced >= std::chrono::duration<double>(ModuleHDFOutput::ReadableCopyInterval);
    ModuleTimeSerie::FlushTimeSerieFiles(sync);
    if (sync) {
        ModuleHDF5::HDF5SyncFiles();
        synced = now;
    }
}

int RunModelTree() {
    ModuleModel::ModelHandle noFather = nullptr;
    int stat = -1;
    // Until every module is built, a stop leaves the results of the run before.
    platform::HoldNewFiles();
    ScopeExit discardNewFiles([] { platform::DiscardPendingFiles(); });
    // The final files take their places as one set, once all are whole.
    tidra::HoldFinalFiles();
    ScopeExit discardFinalFiles([] { tidra::DiscardFinalFiles(); });
    ModuleEnterData::StartKeywordUse();
    ModuleModel::Construct_Model(model, model, noFather, &stat);
    Check(stat, "Construct_Model");
    ModuleEnterData::ReportUnaskedLines();
    if (const int signal = endSignal.load(); signal != 0) return EndBySignal(signal, {});
    CommitResultFiles();
    discardNewFiles.Release();
    // No HDF4 file of the run before stays beside the new ones.
    ModuleHDFOutput::HDFCommitResultFiles();
    Enter(Phase::Steps);

    // From here on, only a read that failed is worth naming after a stop.
    platform::ResetReadContext(true);

    ModuleTime::DateTime endTime, beginTime;
    float step = std::numeric_limits<float>::max();
    stat = -1;
    ModuleModel::GetConstruct_GlobalTime(model, endTime, beginTime, step, &stat);
    Check(stat, "GetConstruct_GlobalTime");

    // The global time is counted in steps from the begin time, so that it
    // gathers no rounding however long the run.
    std::optional<ModuleTime::DateTime> signalSeen;  // the step in which a signal came
    for (long n = 0;; ++n) {
        const ModuleTime::DateTime globalTime = beginTime + static_cast<double>(n) * static_cast<double>(step);
        if (!(globalTime < endTime)) break;
        platform::ResetReadContext(true);
        stat = -1;
        ModuleModel::Run_Model(model, globalTime, &stat);
        Check(stat, "Run_Model");
        // Every instant begun is whole: the results are kept readable.
        KeepResultsReadable();
        // A run asked to end goes on to the end of the time step under way:
        // the steps taken here are parts of it where the hydrodynamics splits
        // its step (or where the models of a tree step apart), for a tree whose
        // steps never meet at most its longest step.
        if (const int signal = endSignal.load(); signal != 0) {
            const ModuleTime::DateTime next = globalTime + static_cast<double>(step);
            if (!signalSeen) signalSeen = globalTime;
            if (!(next < endTime)) return EndBySignal(signal, ModuleTime::DateTimeText(endTime));
            if (ModuleModel::AtWholeSteps(*model, next) || next - *signalSeen >= ModuleModel::LongestTimeStep(*model))
                return EndBySignal(signal, ModuleTime::DateTimeText(next));
        }
    }

    Enter(Phase::FinalFiles);
    stat = -1;
    ModuleModel::KillModel(model, &stat);
    Check(stat, "KillModel");
    Enter(Phase::Closing);
    if (const int signal = endSignal.load(); signal != 0) {
        // (The final files go as the run ends, discardFinalFiles.)
        const std::string text = std::string("The run was ended by ") + SignalName(signal) +
                                 " while it wrote its final files; the result files hold every output instant, and "
                                 "the final files of the run before are kept as they were.";
        ModuleEnterData::LogProgramStop(text);
        Out() << ' ' << text << '\n';
        Out().flush();
        return 128 + signal;
    }
    // Every final file is whole: they take their places as one set.
    tidra::CommitFinalFiles();
    discardFinalFiles.Release();
    SayRunEnd();
    int logStat = 0;
    // The results are all written: a log that cannot be written says so.
    ModuleEnterData::KillErrorFileAtRunEnd("The run ran to its end and its result and final files are whole",
                                           &logStat);  // none made is no failure
    Out().flush();
    return 0;
}

// A folder of the tree whole, its links resolved, as the messages name it
// (as given when it is not there).
std::string WholeFolder(const std::string& folder) {
    std::error_code ec;
    const std::filesystem::path whole = std::filesystem::canonical(platform::NativePath(folder), ec);
    return ec ? folder : whole.string();
}

}  // namespace

int main() {
    CatchEndSignals();
    // The HDF4 result files keep readable copies at their places while the run writes them.
    ModuleHDFOutput::HDFKeepReadableCopies();
    // The folders the run writes in; the tree's are read on their own, so
    // that the models read it later as if this had not been.
    std::vector<std::string> folders{platform::CurrentDirectory()};
    for (const std::string& folder : ModuleModel::TreeFolders()) folders.push_back(WholeFolder(folder));
    // Held until the program ends; the system drops them then, also on a crash.
    platform::RunLocksAttempt locks = platform::TakeRunLocks(folders);
    if (!locks.Taken) {
        const platform::RunLockAttempt& lock = locks.Refusal;
        const std::string& folder = locks.Folder;
        if (lock.HeldByOther)
            Out() << " Another model" << (lock.HolderPid > 0 ? " (process " + std::to_string(lock.HolderPid) + ")" : "")
                  << " runs in " << folder << "; this one stops and leaves the files of that run alone.\n";
        else
            Out() << " The model cannot run in " << folder << ": " << lock.Failure << ".\n";
        Out().flush();
        return 1;
    }
    try {
        const int code = RunModelTree();
        // The HDF5 library ends while it is sound, before the static objects go.
        ModuleHDF5::CloseHDF5Library();
        return code;
    } catch (const StopError& stop) {
        Enter(Phase::Closing);
        // The result files keep what they were given: every room kept is
        // given back, the HDF5 files close first (they have no copy to fall
        // back on) and the HDF5 library ends while it is sound, then every
        // HDF4 file closes (or keeps its last readable copy).
        // The logs are written after them, into what room they left.
        ModuleHDFOutput::HDFReleaseTwinsQuietly();
        ModuleHDF5::CloseHDF5Library();
        ModuleHDFOutput::HDFCloseOpenFilesQuietly();
        // Every series keeps the rows computed, closed with its means.
        ModuleTimeSerie::FinishTimeSerieFilesQuietly();
        // A fatal report has written its message and the context into the
        // log and closed it; a stop without a text wrote its message already.
        if (stop.Kind() == StopKind::Plain)
            ModuleEnterData::LogProgramStop(stop.Text().empty() ? stop.Reported() : stop.Text(), stop.Context(),
                                            stop.Explanation());
        if (!stop.Text().empty()) Out() << ' ' << stop.Text() << '\n';
        if (!stop.Context().empty()) Out() << ' ' << stop.Context() << '\n';
        Out().flush();
        return 1;
    } catch (const std::exception& e) {
        Err() << "Unexpected failure: " << e.what() << std::endl;
        return 2;
    }
}
