// Speed of the Delaunay triangulation: the kernel alone, the object's
// construction (with its checks), and the independent qdelaunay program on the
// same points for reference (run through a pipe, its text output read back).

#include "geometry/Triangulation.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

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

// The points in qdelaunay's input form, with 9 significant digits so that it
// reads the same 4-byte values.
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
        std::fclose(f);
    }
    ~PointsFile() {
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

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

void BM_Qdelaunay(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const PointsFile file(n);
    const std::string command = "qdelaunay i Qt < '" + file.Path().string() + "'";
    long long triangles = 0;
    std::vector<char> buffer(1 << 16);
    for (auto _ : state) {
        std::FILE* pipe = ::popen(command.c_str(), "r");
        if (!pipe) {
            state.SkipWithError("cannot run qdelaunay");
            break;
        }
        long long lines = 0;
        std::size_t got = 0;
        while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
            for (std::size_t i = 0; i < got; ++i) lines += buffer[i] == '\n';
        if (::pclose(pipe) != 0) {
            state.SkipWithError("qdelaunay failed");
            break;
        }
        triangles = lines - 1;
    }
    state.counters["triangles"] = static_cast<double>(triangles);
}

}  // namespace

BENCHMARK(BM_BuildTriangulation)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConstructInterpolation)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Qdelaunay)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
