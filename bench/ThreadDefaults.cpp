// The model program's thread defaults on an idle and on a loaded machine.
// tidra_model runs a study, as a user starts it, in one benchmark run:
//  - on the machine as it is (idle, if nothing else runs: "load_average" is
//    the machine's one-minute load when the benchmark starts), with the
//    default settings (no OMP_* variable), with OMP_NUM_THREADS set to 1,
//    2, 4, ... and to the cores this process may use, and with every loop on
//    the threads;
//  - with as many busy processes as there are cores (a spinning load that
//    the benchmark starts and stops itself), with the default settings and
//    with OMP_NUM_THREADS=1;
//  - where the process may use more than 8 cores, bound to 8 of them, with
//    the default settings and on one thread.
// Each time is the fastest of a few runs (two on the machine as it is, three
// with the load), the settings taking turns. The counters:
//  - "idle_default_over_one": the default settings' time over one thread's
//    (below 1: the threads gain);
//  - "idle_default_over_best": over the best thread count's ("best_threads");
//  - "idle_every_loop_over_one": with every loop on the threads however
//    small (TIDRA_THREADS_EVERY_LOOP=1) over one thread's: what the threads
//    could give if the rule for small loops always chose them;
//  - "loaded_default_over_one": the default settings' time over one
//    thread's with the load;
//  - "idle_default_over_one_8_cores": the first ratio on 8 cores (not shown
//    with fewer than 8);
//  - the times themselves, "<idle|loaded>_<default|one>_seconds".
// Studies ("study"): 0, an open basin of 8 x 14 cells and 3 layers with a tide,
// three simulated hours at DT 60 s; 1, the closed 100 x 100 x 10 basin
// of bench_ModelProgram, one simulated hour at DT 60 s with the double
// splitting.
// BM_StepThreads runs bench_HydrodynamicStep's Abbott step on 1 and on 8
// threads with the default waits (no OMP_* variable), twice, and shows
// "step_speedup_8_threads", the one-thread time over the 8 threads' (each
// the faster of its two).
#include "BandwidthReference.h"
#include "foundation/Text.h"            // before the fixture, which uses it
#include "model/ModelProgramFixture.h"  // of tests/

#include "foundation/Parallel.h"

#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace tidra;
using namespace tidra::test;

// One busy process per core while it lives.
class SpinningLoad {
public:
    explicit SpinningLoad(int processes) {
        for (int n = 0; n < processes; ++n) {
            const pid_t pid = fork();
            if (pid == 0) {
                prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives the benchmark
                volatile unsigned long spin = 0;
                for (;;) spin = spin + 1;
            }
            if (pid > 0) children_.push_back(pid);
        }
    }
    ~SpinningLoad() {
        for (const pid_t pid : children_) kill(pid, SIGKILL);
        for (const pid_t pid : children_) waitpid(pid, nullptr, 0);
    }
    bool Started(int processes) const { return static_cast<int>(children_.size()) == processes; }
    SpinningLoad(const SpinningLoad&) = delete;
    SpinningLoad& operator=(const SpinningLoad&) = delete;

private:
    std::vector<pid_t> children_;
};

// Runs a program without the variables that set threads, so that none comes
// from the benchmark's own environment.
const std::string ClearedThreadSettings = "env -u OMP_NUM_THREADS -u OMP_WAIT_POLICY -u TIDRA_THREADS_EVERY_LOOP ";

// The study in its simulation folder under the current directory.
Simulation MakeStudy(int which) {
    if (which == 0) {
        Simulation s(fs::current_path() / "Small", OpenBasin(8, 14), TideGauge(4, 14, 0.5f));
        s.WriteRun({.End = "2000 1 1 3 0 0", .OutputTimes = "0 600", .Layers = 3});
        return s;
    }
    constexpr int Cells = 100;
    std::vector<float> depths;
    for (int i = 1; i <= Cells; ++i)
        for (int j = 1; j <= Cells; ++j)
            depths.push_back(i == 1 || j == 1 || i == Cells || j == Cells ? -99.0f : 20.0f);
    Simulation s(fs::current_path() / "Large", BathymetryFile::Regular(Cells, Cells, depths, 1000.0f, 1000.0f),
                 TideGauge(2, 2, 0.0f));
    s.WriteRun({.End = "2000 1 1 1 0 0",
                .Hydrodynamic = "DISCRETIZATION : 2\nVERTICALDIFFUSION : 1\nVERTICALADVECTION : 1\n",
                .OutputTimes = "0 3600",
                .Layers = 10});
    return s;
}

// Seconds of a run of the model program with each of the settings given (the
// variables that set threads removed first): the fastest of Repeats runs, the settings
// taking turns so that a change in the machine's load falls on all of them.
// Empty when a run failed (failure says why).
std::vector<double> ModelSeconds(const Simulation& s, const std::vector<std::string>& settings, int repeats,
                                 std::string& failure) {
    fs::copy_file(s.Data("Nomfich_1.dat"), s.Exe() / "nomfich.dat", fs::copy_options::overwrite_existing);
    std::vector<double> best(settings.size(), -1.0);
    for (int run = 0; run < repeats; ++run)
        for (std::size_t n = 0; n < settings.size(); ++n) {
            const std::string command = "cd '" + s.Exe().string() +
                                        "' && " + ClearedThreadSettings +
                                        settings[n] + " '" TIDRA_MODEL_PROGRAM "' > console.txt 2>&1 </dev/null; echo $?";
            const auto start = std::chrono::steady_clock::now();
            const std::string code = CommandOutput(command);
            const std::chrono::duration<double> t = std::chrono::steady_clock::now() - start;
            if (code.empty() || std::atoi(code.c_str()) != 0) {
                failure = "tidra_model (" + settings[n] + ") ended with " + code + ": " +
                          ReadFile(s.Exe() / "console.txt");
                return {};
            }
            if (best[n] < 0.0 || t.count() < best[n]) best[n] = t.count();
        }
    return best;
}

// The first Count cores of this process' affinity mask, as taskset lists
// them; empty when it has fewer.
std::string FirstCores(int Count) {
    cpu_set_t mask;
    if (sched_getaffinity(0, sizeof mask, &mask) != 0) return {};
    std::string list;
    for (int cpu = 0, found = 0; cpu < CPU_SETSIZE && found < Count; ++cpu)
        if (CPU_ISSET(cpu, &mask)) {
            list += (found++ == 0 ? "" : ",") + std::to_string(cpu);
            if (found == Count) return list;
        }
    return {};
}

void BM_ThreadDefaults(benchmark::State& state) {
    tidra::bench::ScratchDirectory scratch;
    if (!scratch.Made()) {
        state.SkipWithError("no scratch directory for the study's files");
        return;
    }
    const Simulation study = MakeStudy(static_cast<int>(state.range(0)));
    const int cores = AvailableCores();
    double load[3] = {0.0, 0.0, 0.0};
    getloadavg(load, 3);
    // The defaults, then every thread count: 1, 2, 4, ... and the cores.
    std::vector<std::string> settings{""};
    std::vector<int> counts;
    for (int n = 1; n < cores; n *= 2) counts.push_back(n);
    counts.push_back(cores);
    for (const int n : counts) settings.push_back("OMP_NUM_THREADS=" + std::to_string(n));
    settings.push_back("TIDRA_THREADS_EVERY_LOOP=1");  // last: not a thread count
    std::string failure;
    for (auto _ : state) {
        const std::vector<double> idle = ModelSeconds(study, settings, 2, failure);
        const std::string eight = cores > 8 ? FirstCores(8) : std::string();
        std::vector<double> onEight;
        if (failure.empty() && !eight.empty())
            onEight = ModelSeconds(study, {"taskset -c " + eight, "OMP_NUM_THREADS=1 taskset -c " + eight}, 2, failure);
        std::vector<double> loaded;
        if (failure.empty()) {
            SpinningLoad spinning(cores);
            if (!spinning.Started(cores))
                failure = "the busy processes did not start";
            else
                loaded = ModelSeconds(study, {"", "OMP_NUM_THREADS=1"}, 3, failure);
        }
        if (!failure.empty()) {
            state.SkipWithError(failure.c_str());
            return;
        }
        const std::size_t best =
            static_cast<std::size_t>(std::min_element(idle.begin() + 1, idle.end() - 1) - idle.begin());
        state.SetIterationTime(idle[0]);
        state.counters["cores"] = cores;
        state.counters["load_average"] = load[0];
        state.counters["idle_default_seconds"] = idle[0];
        state.counters["idle_one_seconds"] = idle[1];
        state.counters["best_threads"] = counts[best - 1];
        state.counters["loaded_default_seconds"] = loaded[0];
        state.counters["loaded_one_seconds"] = loaded[1];
        state.counters["idle_default_over_one"] = idle[0] / idle[1];
        state.counters["idle_default_over_best"] = idle[0] / idle[best];
        state.counters["idle_every_loop_over_one"] = idle.back() / idle[1];
        state.counters["loaded_default_over_one"] = loaded[0] / loaded[1];
        if (cores == 8) state.counters["idle_default_over_one_8_cores"] = idle[0] / idle[1];
        if (!onEight.empty()) state.counters["idle_default_over_one_8_cores"] = onEight[0] / onEight[1];
    }
}

// The mean seconds of a step of bench_HydrodynamicStep's run named Name in
// its JSON output, or a negative number when it has none.
double StepSeconds(const std::string& Json, const std::string& Name) {
    const std::size_t at = Json.find("\"name\": \"" + Name + "\"");
    if (at == std::string::npos) return -1.0;
    const std::size_t value = Json.find("\"seconds_per_step\": ", at);
    if (value == std::string::npos) return -1.0;
    return std::atof(Json.c_str() + value + std::strlen("\"seconds_per_step\": "));
}

void BM_StepThreads(benchmark::State& state) {
#if defined(TIDRA_STEP_BENCHMARK)
    const std::string run = "BM_ModifyHydrodynamic/discretization:1/threads:";
    const std::string command = ClearedThreadSettings + "'" TIDRA_STEP_BENCHMARK "' --benchmark_filter='^" +
                                run + "(1|8)/' --benchmark_format=json 2>/dev/null";
    for (auto _ : state) {
        // The faster of two runs for each, as for the studies.
        double one = -1.0, eight = -1.0;
        for (int repeat = 0; repeat < 2; ++repeat) {
            const std::string json = CommandOutput(command);
            const double runOne = StepSeconds(json, run + "1/min_time:2.000/manual_time");
            const double runEight = StepSeconds(json, run + "8/min_time:2.000/manual_time");
            if (!(runOne > 0.0) || !(runEight > 0.0)) {
                state.SkipWithError(("bench_HydrodynamicStep gave no times: " + json.substr(0, 2000)).c_str());
                return;
            }
            one = one < 0.0 ? runOne : std::min(one, runOne);
            eight = eight < 0.0 ? runEight : std::min(eight, runEight);
        }
        state.SetIterationTime(eight);
        state.counters["step_one_seconds"] = one;
        state.counters["step_8_threads_seconds"] = eight;
        state.counters["step_speedup_8_threads"] = one / eight;
    }
#else
    state.SkipWithError("built without bench_HydrodynamicStep");
#endif
}

BENCHMARK(BM_StepThreads)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK(BM_ThreadDefaults)
    ->ArgNames({"study"})
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
