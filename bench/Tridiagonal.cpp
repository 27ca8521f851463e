// Tridiagonal solvers on a 200 x 200 x 30 field along I, J and K, beside:
//  - Triad: a one-thread float triad a = b + s c over three 256 MB arrays, the
//    memory bound. A solver moves 24 bytes per cell (D, F, TI and the result in
//    4 bytes, E in 8), so its bound is the field's cells x 24 bytes at the
//    triad's rate (3 x 4 bytes per element). Once the triad has run, every
//    solver and reference reports "bound_share": that bound over its own time.
//  - Reference: a plain Thomas sweep written here that advances all the lines
//    of a layer (of a J row, along K) side by side, the innermost loop over the
//    lines, with the solvers' arithmetic; "same_bits" is 1 when its results are
//    the solvers' bit for bit.
//  - Dgtsv: LAPACK's dgtsv alone on the same lines, gathered once into
//    contiguous 8-byte arrays; every iteration copies them afresh outside the
//    timed part, and the solution is left in dgtsv's arrays (no scatter).
// Every benchmark times its own part on the wall clock (manual time).
// Compare the times (or the shares) of one run: Solver / Reference per
// direction, Solver / Dgtsv.
#include "foundation/Arrays.h"
#include "foundation/NumericTools.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

extern "C" void dgtsv_(const int* n, const int* nrhs, double* dl, double* d, double* du, double* b, const int* ldb,
                       int* info);

namespace {

using tidra::Array1D;
using tidra::Array3D;

constexpr int NI = 200, NJ = 200, NK = 30;
constexpr double Cells = static_cast<double>(NI) * NJ * NK;
constexpr double BytesPerCell = 24.0;

double TriadBytesPerSecond = 0.0;  // set by the triad, read by the others

struct Field {
    Array3D<float> D{1, NI, 1, NJ, 1, NK}, F{1, NI, 1, NJ, 1, NK}, TI{1, NI, 1, NJ, 1, NK}, X{1, NI, 1, NJ, 1, NK};
    Array3D<double> E{1, NI, 1, NJ, 1, NK};
    Array1D<double> G{1, NI}, W{1, NI};
    Field() {
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        for (std::size_t n = 0; n < E.Size(); ++n) {
            D.Data()[n] = u(rng);
            F.Data()[n] = u(rng);
            TI.Data()[n] = u(rng);
            E.Data()[n] = 2.5 + u(rng);
        }
    }
};

Field& TheField() {
    static Field field;
    return field;
}

// The three directions: the cell of row r on line m of group q is at
// q * Group + m * Across + r * Along (arrays from (1, 1, 1), first index fastest).
struct Direction {
    int Rows, LinesPerGroup, Groups;
    std::ptrdiff_t Across, Along, Group;
};
constexpr Direction AlongI{NI, NJ, NK, NI, 1, NI * NJ};
constexpr Direction AlongJ{NJ, NI, NK, 1, NI, NI * NJ};
constexpr Direction AlongK{NK, NI, NJ, 1, NI * NJ, NI};

void Solve(const Direction& dir, Field& f) {
    using namespace ModuleNumericTools;
    if (&dir == &AlongI)
        SolveTridiagonal3DHorizontal(1, NJ, 1, NI - 1, 1, NK, 1, 0, f.D, f.E, f.F, f.TI, f.X, f.G, f.W);
    else if (&dir == &AlongJ)
        SolveTridiagonal3DHorizontal(1, NI, 1, NJ - 1, 1, NK, 0, 1, f.D, f.E, f.F, f.TI, f.X, f.G, f.W);
    else
        SolveTridiagonal3DVertical(1, NI, 1, NJ, 1, NK - 1, f.D, f.E, f.F, f.TI, f.X, f.G, f.W);
}

// Times each iteration's timed part on the wall clock (the benchmarks use
// manual time) and keeps the total for the share of the bound.
class Stopwatch {
public:
    explicit Stopwatch(benchmark::State& state) : state_(state) {}
    void Start() { start_ = std::chrono::steady_clock::now(); }
    void Stop() {
        const std::chrono::duration<double> t = std::chrono::steady_clock::now() - start_;
        state_.SetIterationTime(t.count());
        total_ += t.count();
    }
    double Total() const { return total_; }

private:
    benchmark::State& state_;
    std::chrono::steady_clock::time_point start_;
    double total_ = 0.0;
};

void ReportBound(benchmark::State& state, const Stopwatch& clock) {
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * Cells));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Cells * BytesPerCell));
    if (TriadBytesPerSecond > 0 && clock.Total() > 0)
        state.counters["bound_share"] =
            Cells * BytesPerCell / TriadBytesPerSecond * static_cast<double>(state.iterations()) / clock.Total();
}

// Plain side-by-side Thomas sweep of the lines of one group, work rows W[r * lines + m].
template <std::ptrdiff_t Across, std::ptrdiff_t Along>
void ReferenceGroup(int n, int lines, const float* __restrict D, const double* __restrict E,
                    const float* __restrict F, const float* __restrict TI, float* __restrict X, double* __restrict W,
                    double* __restrict G) {
    for (int m = 0; m < lines; ++m) {
        const std::ptrdiff_t c = m * Across;
        W[m] = -static_cast<double>(F[c]) / E[c];
        G[m] = static_cast<double>(TI[c]) / E[c];
    }
    for (int r = 1; r < n; ++r) {
        const double* wp = W + (r - 1) * lines;
        const double* gp = G + (r - 1) * lines;
        double* w = W + r * lines;
        double* g = G + r * lines;
        for (int m = 0; m < lines; ++m) {
            const std::ptrdiff_t c = r * Along + m * Across;
            const double dk = D[c];
            const double p = E[c] + dk * wp[m];
            w[m] = -static_cast<double>(F[c]) / p;
            g[m] = (static_cast<double>(TI[c]) - dk * gp[m]) / p;
        }
    }
    for (int m = 0; m < lines; ++m) X[(n - 1) * Along + m * Across] = static_cast<float>(G[(n - 1) * lines + m]);
    for (int r = n - 2; r >= 0; --r) {
        const double* w = W + r * lines;
        const double* g = G + r * lines;
        for (int m = 0; m < lines; ++m) {
            const std::ptrdiff_t c = r * Along + m * Across;
            X[c] = static_cast<float>(w[m] * static_cast<double>(X[c + Along]) + g[m]);
        }
    }
}

template <const Direction& Dir>
void ReferenceSweep(Field& f, Array3D<float>& X, std::vector<double>& W, std::vector<double>& G) {
    for (int q = 0; q < Dir.Groups; ++q) {
        const std::ptrdiff_t o = q * Dir.Group;
        ReferenceGroup<Dir.Across, Dir.Along>(Dir.Rows, Dir.LinesPerGroup, f.D.Data() + o, f.E.Data() + o,
                                              f.F.Data() + o, f.TI.Data() + o, X.Data() + o, W.data(), G.data());
    }
}

void BM_Triad(benchmark::State& state) {
    constexpr std::size_t N = (256u << 20) / sizeof(float);
    std::vector<float> a(N, 0.0f), b(N, 1.0f), c(N, 2.0f);
    const float s = 3.0f;
    Stopwatch clock(state);
    for (auto _ : state) {
        clock.Start();
        float* __restrict pa = a.data();
        const float* __restrict pb = b.data();
        const float* __restrict pc = c.data();
        for (std::size_t i = 0; i < N; ++i) pa[i] = pb[i] + s * pc[i];
        benchmark::DoNotOptimize(a.data());
        benchmark::ClobberMemory();
        clock.Stop();
    }
    const double bytes = 3.0 * sizeof(float) * N * static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    TriadBytesPerSecond = bytes / clock.Total();
}

template <const Direction& Dir>
void BM_Solver(benchmark::State& state) {
    Field& f = TheField();
    Stopwatch clock(state);
    for (auto _ : state) {
        clock.Start();
        Solve(Dir, f);
        benchmark::ClobberMemory();
        clock.Stop();
    }
    ReportBound(state, clock);
}

template <const Direction& Dir>
void BM_Reference(benchmark::State& state) {
    Field& f = TheField();
    Array3D<float> X(f.X.GetBounds());
    std::vector<double> W(static_cast<std::size_t>(Dir.Rows) * Dir.LinesPerGroup);
    std::vector<double> G(W.size());
    Stopwatch clock(state);
    for (auto _ : state) {
        clock.Start();
        ReferenceSweep<Dir>(f, X, W, G);
        benchmark::ClobberMemory();
        clock.Stop();
    }
    Solve(Dir, f);
    state.counters["same_bits"] = std::memcmp(X.Data(), f.X.Data(), X.Size() * sizeof(float)) == 0;
    ReportBound(state, clock);
}

template <const Direction& Dir>
void BM_Dgtsv(benchmark::State& state) {
    Field& f = TheField();
    const int n = Dir.Rows;
    const std::size_t lines = static_cast<std::size_t>(Dir.LinesPerGroup) * Dir.Groups;
    // Line l's rows at l * n in every gathered array (dl and du use n - 1 of them).
    std::vector<double> dl0(lines * n), d0(lines * n), du0(lines * n), b0(lines * n);
    for (int q = 0; q < Dir.Groups; ++q)
        for (int m = 0; m < Dir.LinesPerGroup; ++m) {
            const std::size_t l = static_cast<std::size_t>(q) * Dir.LinesPerGroup + m;
            for (int r = 0; r < n; ++r) {
                const std::ptrdiff_t c = q * Dir.Group + m * Dir.Across + r * Dir.Along;
                if (r > 0) dl0[l * n + r - 1] = f.D.Data()[c];
                d0[l * n + r] = f.E.Data()[c];
                if (r + 1 < n) du0[l * n + r] = f.F.Data()[c];
                b0[l * n + r] = f.TI.Data()[c];
            }
        }
    std::vector<double> dl(dl0.size()), d(d0.size()), du(du0.size()), b(b0.size());
    const int nrhs = 1;
    int failed = 0;
    Stopwatch clock(state);
    for (auto _ : state) {
        dl = dl0;
        d = d0;
        du = du0;
        b = b0;
        benchmark::ClobberMemory();
        clock.Start();
        for (std::size_t l = 0; l < lines; ++l) {
            int info = 0;
            dgtsv_(&n, &nrhs, &dl[l * n], &d[l * n], &du[l * n], &b[l * n], &n, &info);
            failed += info != 0;
        }
        benchmark::ClobberMemory();
        clock.Stop();
    }
    if (failed) state.SkipWithError("dgtsv failed");
    ReportBound(state, clock);
}

}  // namespace

BENCHMARK(BM_Triad)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);
BENCHMARK_TEMPLATE(BM_Solver, AlongI)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_TEMPLATE(BM_Reference, AlongI)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_TEMPLATE(BM_Dgtsv, AlongI)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_TEMPLATE(BM_Solver, AlongJ)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_TEMPLATE(BM_Reference, AlongJ)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_TEMPLATE(BM_Dgtsv, AlongJ)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_TEMPLATE(BM_Solver, AlongK)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_TEMPLATE(BM_Reference, AlongK)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_TEMPLATE(BM_Dgtsv, AlongK)->Unit(benchmark::kMillisecond)->UseManualTime();
