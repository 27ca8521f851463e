// Speed of the Delaunay triangulation on 10,000 and 100,000 random points: the
// kernel alone, the object's construction (with its checks), and beside them
// qhull's own compute time on the same points. QhullCompute runs
// "qdelaunay s i Qt Ts" on a point file written once and takes as the
// iteration's time the CPU seconds that qhull reports for computing the hull
// after reading its input, so neither process start, text parsing nor output
// counts; "process_ms" shows what the whole run took. Compare QhullCompute with
// the CPU time of BuildTriangulation; "triangles" checks that both built the
// same number of triangles.

#include "geometry/Triangulation.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

struct NodeSet {
    std::vector<float> X, Y;
};

// Uniform random distinct points in a 100 km square, the same on every run.
const NodeSet& RandomNodes(int n) {
    static std::map<int, NodeSet> sets;
    auto it = sets.find(n);
    if (it != sets.end()) return it->second;
    NodeSet s;
    s.X.reserve(static_cast<std::size_t>(n));
    s.Y.reserve(static_cast<std::size_t>(n));
    std::uint64_t state = 20261216u;
    auto next = [&] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state >> 11) * (1.0 / 9007199254740992.0);
    };
    std::set<std::pair<float, float>> seen;
    while (static_cast<int>(s.X.size()) < n) {
        const float x = static_cast<float>(100000.0 * next()), y = static_cast<float>(100000.0 * next());
        if (!seen.insert({x, y}).second) continue;
        s.X.push_back(x);
        s.Y.push_back(y);
    }
    return sets.emplace(n, std::move(s)).first->second;
}

// The points in qdelaunay's input form, with 9 significant digits so that they
// read back as the same 4-byte values.
class PointsFile {
public:
    explicit PointsFile(int n) {
        path_ = std::filesystem::temp_directory_path() /
                ("tidra_bench_triangulation_" + std::to_string(::getpid()) + "_" + std::to_string(n) + ".txt");
        const NodeSet& s = RandomNodes(n);
        std::FILE* f = std::fopen(path_.c_str(), "w");
        if (!f) return;
        std::fprintf(f, "2\n%d\n", n);
        for (int i = 0; i < n; ++i) std::fprintf(f, "%.9g %.9g\n", s.X[i], s.Y[i]);
        ok_ = std::fclose(f) == 0;
    }
    ~PointsFile() {
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }
    bool Ok() const { return ok_; }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
    bool ok_ = false;
};

// One run of "qdelaunay s i Qt Ts" on a point file (started with an argument
// vector: input from the file, output discarded, the summary and statistics
// read from its standard error).
struct QhullRun {
    bool Ok = false;
    double ComputeSeconds = 0.0;  // "CPU seconds to compute hull (after input)"
    long Regions = 0;             // "Number of Delaunay regions"
};

double NumberAfter(const std::string& text, const std::string& label, bool& found) {
    const std::size_t at = text.find(label);
    found = at != std::string::npos;
    return found ? std::strtod(text.c_str() + at + label.size(), nullptr) : 0.0;
}

QhullRun RunQdelaunay(const std::filesystem::path& points) {
    QhullRun run;
    int err[2];
    if (::pipe(err) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, points.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    posix_spawn_file_actions_addclose(&actions, err[1]);
    char* argv[] = {const_cast<char*>("qdelaunay"), const_cast<char*>("s"), const_cast<char*>("i"),
                    const_cast<char*>("Qt"), const_cast<char*>("Ts"), nullptr};
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, "qdelaunay", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(err[1]);
    std::string text;
    char buffer[4096];
    ssize_t got = 0;
    while (spawned == 0 && (got = ::read(err[0], buffer, sizeof buffer)) > 0) text.append(buffer, buffer + got);
    ::close(err[0]);
    if (spawned != 0) return run;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return run;
    bool hasTime = false, hasRegions = false;
    run.ComputeSeconds = NumberAfter(text, "CPU seconds to compute hull (after input):", hasTime);
    run.Regions = static_cast<long>(NumberAfter(text, "Number of Delaunay regions:", hasRegions));
    run.Ok = hasTime && hasRegions;
    return run;
}

void BM_BuildTriangulation(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const NodeSet& s = RandomNodes(n);
    ModuleTriangulation::NeighbourLists lists;
    for (auto _ : state) {
        const int error = ModuleTriangulation::BuildTriangulation(n, s.X, s.Y, lists);
        benchmark::DoNotOptimize(error);
        if (error != 0) state.SkipWithError("triangulation failed");
    }
    int hullNodes = 0;
    for (int m = 1; m <= lists.NumberOfNodes(); ++m) hullNodes += lists.OnHull(m);
    state.counters["triangles"] = 2.0 * n - 2 - hullNodes;
}

void BM_ConstructInterpolation(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const NodeSet& s = RandomNodes(n);
    for (auto _ : state) {
        ModuleTriangulation::TriangulationHandle h = nullptr;
        int stat = -1;
        ModuleTriangulation::ConstructInterpolation(h, h, n, s.X, s.Y, &stat);
        ModuleTriangulation::KillTriangulation(h);
        if (stat != 0) state.SkipWithError("construction failed");
    }
}

void BM_QhullCompute(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const PointsFile file(n);
    if (!file.Ok()) {
        state.SkipWithError("cannot write the point file");
        return;
    }
    long regions = 0;
    double processSeconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const QhullRun run = RunQdelaunay(file.Path());
        processSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!run.Ok) {
            state.SkipWithError("cannot run qdelaunay or read its statistics");
            break;
        }
        state.SetIterationTime(run.ComputeSeconds);
        regions = run.Regions;
    }
    state.counters["triangles"] = static_cast<double>(regions);
    if (state.iterations() > 0)
        state.counters["process_ms"] = 1000.0 * processSeconds / static_cast<double>(state.iterations());
}

}  // namespace

BENCHMARK(BM_BuildTriangulation)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_ConstructInterpolation)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_QhullCompute)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseManualTime();
