// Tridiagonal solvers on a 200 x 200 x 30 field along I, J and K, beside
// LAPACK's dgtsv solving the same lines. dgtsv's time includes gathering each
// line into contiguous 8-byte arrays and scattering the result back.
#include "foundation/Arrays.h"
#include "foundation/NumericTools.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

extern "C" void dgtsv_(const int* n, const int* nrhs, double* dl, double* d, double* du, double* b, const int* ldb,
                       int* info);

namespace {

using tidra::Array1D;
using tidra::Array3D;

constexpr int NI = 200, NJ = 200, NK = 30;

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

// dgtsv over the lines of (di, dj, dk) with n rows from (1, 1, 1) along the direction.
class Lapack {
public:
    explicit Lapack(int n) : dl_(n), d_(n), du_(n), b_(n) {}
    template <class Cell>
    void Solve(Field& f, int n, Cell cell) {
        for (int r = 0; r < n; ++r) {
            auto [i, j, k] = cell(r);
            if (r > 0) dl_[r - 1] = f.D(i, j, k);
            d_[r] = f.E(i, j, k);
            if (r + 1 < n) du_[r] = f.F(i, j, k);
            b_[r] = f.TI(i, j, k);
        }
        const int nrhs = 1;
        int info = 0;
        dgtsv_(&n, &nrhs, dl_.data(), d_.data(), du_.data(), b_.data(), &n, &info);
        for (int r = 0; r < n; ++r) {
            auto [i, j, k] = cell(r);
            f.X(i, j, k) = static_cast<float>(b_[r]);
        }
    }

private:
    std::vector<double> dl_, d_, du_, b_;
};

void BM_SolverAlongI(benchmark::State& state) {
    Field& f = TheField();
    for (auto _ : state) {
        ModuleNumericTools::SolveTridiagonal3DHorizontal(1, NJ, 1, NI - 1, 1, NK, 1, 0, f.D, f.E, f.F, f.TI, f.X,
                                                         f.G, f.W);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * NJ * NK);
}

void BM_DgtsvAlongI(benchmark::State& state) {
    Field& f = TheField();
    Lapack lapack(NI);
    for (auto _ : state) {
        for (int k = 1; k <= NK; ++k)
            for (int j = 1; j <= NJ; ++j) lapack.Solve(f, NI, [&](int r) { return std::tuple(1 + r, j, k); });
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * NJ * NK);
}

void BM_SolverAlongJ(benchmark::State& state) {
    Field& f = TheField();
    for (auto _ : state) {
        ModuleNumericTools::SolveTridiagonal3DHorizontal(1, NI, 1, NJ - 1, 1, NK, 0, 1, f.D, f.E, f.F, f.TI, f.X,
                                                         f.G, f.W);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * NI * NK);
}

void BM_DgtsvAlongJ(benchmark::State& state) {
    Field& f = TheField();
    Lapack lapack(NJ);
    for (auto _ : state) {
        for (int k = 1; k <= NK; ++k)
            for (int i = 1; i <= NI; ++i) lapack.Solve(f, NJ, [&](int r) { return std::tuple(i, 1 + r, k); });
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * NI * NK);
}

void BM_SolverAlongK(benchmark::State& state) {
    Field& f = TheField();
    for (auto _ : state) {
        ModuleNumericTools::SolveTridiagonal3DVertical(1, NI, 1, NJ, 1, NK - 1, f.D, f.E, f.F, f.TI, f.X, f.G, f.W);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * NI * NJ);
}

void BM_DgtsvAlongK(benchmark::State& state) {
    Field& f = TheField();
    Lapack lapack(NK);
    for (auto _ : state) {
        for (int j = 1; j <= NJ; ++j)
            for (int i = 1; i <= NI; ++i) lapack.Solve(f, NK, [&](int r) { return std::tuple(i, j, 1 + r); });
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * NI * NJ);
}

}  // namespace

BENCHMARK(BM_SolverAlongI)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DgtsvAlongI)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SolverAlongJ)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DgtsvAlongJ)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SolverAlongK)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DgtsvAlongK)->Unit(benchmark::kMillisecond);
