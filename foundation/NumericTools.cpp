#include "foundation/NumericTools.h"

#include "foundation/Parallel.h"
#include "foundation/Runtime.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <mutex>
#include <new>
#include <tuple>

namespace ModuleNumericTools {

// The sweeps below must give the same bits on every machine and however many
// lines advance together: no fused multiply-add where the compiler could form one.
#if defined(__clang__)
#pragma clang fp contract(off)
#elif defined(__GNUC__)
#pragma GCC push_options
#pragma GCC optimize("fp-contract=off")
#endif

namespace {

// Every sweep works in 8-byte reals: the 4-byte D, F and TI are widened where
// they are loaded, a result is rounded where it is stored, and the back
// substitution goes on from the 4-byte value just stored. A line's operations
// come in the same order whether it is solved alone or beside others, so it
// gives the same bits either way. The work rows of a block of B lines side by
// side lie in the work space as W[r * B + m] (row r of line m).

// One array's share of a line: the cell of row r at First + r * Row.
template <class T>
struct LineRef {
    T* First;
    std::ptrdiff_t Row;
};

// The five arrays at the first row of a line. For a block of lines lying side
// by side, line m's cells follow at offset m in every array.
struct Line {
    LineRef<const float> D;
    LineRef<const double> E;
    LineRef<const float> F;
    LineRef<const float> TI;
    LineRef<float> X;
};

constexpr int Tile = 8;                  // lines that one vector loop advances
constexpr int WorkDoubles = 1 << 18;     // the work space, 2 MiB
constexpr int ContiguousGroup = 16;      // contiguous lines turned side by side at once

// The sweeps' work spaces, one for each solve of a loop's piece running at
// once. A loop's pieces go to whichever thread is free, so the spaces belong
// to no thread: a piece takes a free one and gives it back. Before its loop,
// the caller makes as many as the loop has threads (a piece never waits for
// one), so that a solve allocates nothing once the first has run. They are
// kept for the run. A space that could not be had is null: the solvers then
// go line by line in the caller's work vectors.
class WorkSpaces {
public:
    // At least Count spaces, the first made at once.
    void Prepare(int count) {
        count = std::min(count, Most);
        if (made_.load(std::memory_order_acquire) >= count) return;
        const std::lock_guard<std::mutex> lock(grow_);
        for (int s = made_.load(std::memory_order_relaxed); s < count; ++s)
            space_[s].store(new (std::nothrow) double[WorkDoubles], std::memory_order_relaxed);
        made_.store(std::max(count, made_.load(std::memory_order_relaxed)), std::memory_order_release);
    }
    static constexpr int Most = 4096;  // the most threads a run may have
    // Which spaces a piece has taken.
    std::atomic<bool>* Taken() { return taken_; }
    // Space Slot, the one of a taken flag (none for -1).
    double* At(int slot) {
        if (slot < 0) return nullptr;
        Prepare(slot + 1);  // more pieces at once than threads: made now
        return space_[slot].load(std::memory_order_relaxed);
    }

private:
    std::atomic<double*> space_[Most]{};
    std::atomic<bool> taken_[Most]{};
    std::atomic<int> made_{0};
    std::mutex grow_;
};

WorkSpaces& Spaces() {
    static WorkSpaces* spaces = new WorkSpaces;  // kept to the end of the program
    return *spaces;
}

// A work space for one piece of a loop, the first free one; null when every
// one is taken.
class WorkSpace {
public:
    WorkSpace() : taken_(Spaces().Taken(), WorkSpaces::Most), space_(Spaces().At(taken_.Index())) {}
    double* Get() const { return space_; }

private:
    tidra::TakenFlag taken_;
    double* space_;
};

// Before a loop of solves: a work space for each of its threads.
void PrepareWorkSpaces() { Spaces().Prepare(tidra::ThreadCount()); }

// The rows of B lines side by side: a loop over tiles of lines that the compiler
// turns into vector operations, then the lines left over.
#define TIDRA_FOR_LINES(B, m, body)                                  \
    do {                                                             \
        int m##0 = 0;                                                \
        for (; m##0 + Tile <= (B); m##0 += Tile)                     \
            for (int m = m##0; m < m##0 + Tile; ++m) body            \
        for (int m = m##0; m < (B); ++m) body                        \
    } while (0)

inline void FirstRow(int B, const float* __restrict f, const double* __restrict e, const float* __restrict ti,
                     double* __restrict w, double* __restrict g) {
    TIDRA_FOR_LINES(B, m, {
        w[m] = -static_cast<double>(f[m]) / e[m];
        g[m] = static_cast<double>(ti[m]) / e[m];
    });
}

inline void ForwardRow(int B, const float* __restrict d, const double* __restrict e, const float* __restrict f,
                       const float* __restrict ti, const double* __restrict wPrev, const double* __restrict gPrev,
                       double* __restrict w, double* __restrict g) {
    TIDRA_FOR_LINES(B, m, {
        const double dk = d[m];
        const double p = e[m] + dk * wPrev[m];
        w[m] = -static_cast<double>(f[m]) / p;
        g[m] = (static_cast<double>(ti[m]) - dk * gPrev[m]) / p;
    });
}

inline void LastRow(int B, const double* __restrict g, float* __restrict x) {
    TIDRA_FOR_LINES(B, m, { x[m] = static_cast<float>(g[m]); });
}

// Row r from row r + 1 (xNext, as stored).
inline void BackRow(int B, const double* __restrict w, const double* __restrict g, const float* __restrict xNext,
                    float* __restrict x) {
    TIDRA_FOR_LINES(B, m, { x[m] = static_cast<float>(w[m] * static_cast<double>(xNext[m]) + g[m]); });
}

#undef TIDRA_FOR_LINES

// B lines of n rows side by side, work rows in W and G.
void SweepSideBySide(const Line& l, int n, int B, double* W, double* G) {
    FirstRow(B, l.F.First, l.E.First, l.TI.First, W, G);
    for (int r = 1; r < n; ++r)
        ForwardRow(B, l.D.First + r * l.D.Row, l.E.First + r * l.E.Row, l.F.First + r * l.F.Row,
                   l.TI.First + r * l.TI.Row, W + (r - 1) * B, G + (r - 1) * B, W + r * B, G + r * B);
    LastRow(B, G + (n - 1) * B, l.X.First + (n - 1) * l.X.Row);
    for (int r = n - 2; r >= 0; --r)
        BackRow(B, W + r * B, G + r * B, l.X.First + (r + 1) * l.X.Row, l.X.First + r * l.X.Row);
}

// One line alone, any row steps, work rows in w and g.
void SweepOne(const Line& l, int n, double* w, double* g) {
    const float* d = l.D.First;
    const double* e = l.E.First;
    const float* f = l.F.First;
    const float* ti = l.TI.First;
    w[0] = -static_cast<double>(*f) / *e;
    g[0] = static_cast<double>(*ti) / *e;
    for (int k = 1; k < n; ++k) {
        d += l.D.Row;
        e += l.E.Row;
        f += l.F.Row;
        ti += l.TI.Row;
        const double dk = *d;
        const double p = *e + dk * w[k - 1];
        w[k] = -static_cast<double>(*f) / p;
        g[k] = (static_cast<double>(*ti) - dk * g[k - 1]) / p;
    }
    float* x = l.X.First + l.X.Row * (n - 1);
    *x = static_cast<float>(g[n - 1]);
    for (int k = n - 2; k >= 0; --k) {
        const float next = *x;
        x -= l.X.Row;
        *x = static_cast<float>(w[k] * static_cast<double>(next) + g[k]);
    }
}

// Copies n values from `lines` sources (row step 1) into rows of a block with
// the lines side by side, and back.
template <class T>
void ToBlock(int lines, int n, const LineRef<const T>* from, T* __restrict to) {
    for (int m = 0; m < lines; ++m) {
        const T* __restrict src = from[m].First;
        for (int r = 0; r < n; ++r) to[r * lines + m] = src[r];
    }
}

void FromBlock(int lines, int n, const float* __restrict from, const Line* to) {
    for (int m = 0; m < lines; ++m) {
        float* __restrict dst = to[m].X.First;
        for (int r = 0; r < n; ++r) dst[r] = from[r * lines + m];
    }
}

// Doubles of work space that a group of M contiguous lines of n rows takes.
constexpr long ContiguousWork(int M, int n) { return 5L * M * n; }

// M lines of n contiguous rows (row step 1), each from its own first cell,
// turned into a block side by side, swept, and turned back, each array read
// and written in memory order. Work rows in W and G, the block in `space`.
template <int M>
void SweepContiguous(const Line* lines, int n, double* W, double* G, double* space) {
    double* e = space;
    float* d = reinterpret_cast<float*>(e + static_cast<std::ptrdiff_t>(M) * n);
    float* f = d + static_cast<std::ptrdiff_t>(M) * n;
    float* ti = f + static_cast<std::ptrdiff_t>(M) * n;
    float* x = ti + static_cast<std::ptrdiff_t>(M) * n;
    LineRef<const float> src[M];
    LineRef<const double> srcE[M];
    for (int m = 0; m < M; ++m) srcE[m] = lines[m].E;
    ToBlock(M, n, srcE, e);
    for (int m = 0; m < M; ++m) src[m] = lines[m].D;
    ToBlock(M, n, src, d);
    for (int m = 0; m < M; ++m) src[m] = lines[m].F;
    ToBlock(M, n, src, f);
    for (int m = 0; m < M; ++m) src[m] = lines[m].TI;
    ToBlock(M, n, src, ti);
    const Line turned{{d, M}, {e, M}, {f, M}, {ti, M}, {x, M}};
    SweepSideBySide(turned, n, M, W, G);
    FromBlock(M, n, x, lines);
}

void KeepColumn(const double* W, const double* G, int n, int B, int m, double* w, double* g) {
    for (int r = 0; r < n; ++r) {
        w[r] = W[r * B + m];
        g[r] = G[r * B + m];
    }
}

// The caller's work vectors, shared by the threads of one solve: a thread
// without its work space sweeps its lines one at a time in them, one thread
// after another. Whoever used them may leave them with another line's sweep,
// so the solve then sweeps its last line in them again at the end.
class SharedVectors {
public:
    SharedVectors(int n, double* w, double* g) : n_(n), w_(w), g_(g) {}
    void SweepOne(const Line& l) {
        std::lock_guard<std::mutex> lock(mutex_);
        used_ = true;
        ModuleNumericTools::SweepOne(l, n_, w_, g_);
    }
    void Finish(const Line& lastLine) {
        if (used_) ModuleNumericTools::SweepOne(lastLine, n_, w_, g_);
    }
    double* W() const { return w_; }
    double* G() const { return g_; }

private:
    int n_;
    double* w_;
    double* g_;
    std::mutex mutex_;
    bool used_ = false;
};

Line LineAtOffset(const Line& first, long m) {
    return Line{{first.D.First + m, first.D.Row},   {first.E.First + m, first.E.Row},
                {first.F.First + m, first.F.Row},   {first.TI.First + m, first.TI.Row},
                {first.X.First + m, first.X.Row}};
}

// Solves count lines lying side by side from line `first` (line m at offset m),
// in blocks as wide as the work space allows, on the calling thread. With last
// set, the work vectors end with the sweep of the run's last line.
void SolveSideBySide(const Line& first, int n, long count, bool last, SharedVectors& vectors) {
    const WorkSpace lease;
    double* space = lease.Get();
    const long widest = space ? WorkDoubles / 2 / n : 0;
    if (widest < 2) {  // long lines: one at a time in the caller's work vectors
        for (long m = 0; m < count; ++m) vectors.SweepOne(LineAtOffset(first, m));
        return;
    }
    // Blocks of about equal width, a multiple of the tile where there is room.
    const long blocks = (count + widest - 1) / widest;
    long width = (count + blocks - 1) / blocks;
    if (width % Tile != 0 && width / Tile * Tile + Tile <= widest) width = width / Tile * Tile + Tile;
    double* W = space;
    double* G = space + WorkDoubles / 2;
    for (long m = 0; m < count; m += width) {
        const int B = static_cast<int>(count - m < width ? count - m : width);
        SweepSideBySide(LineAtOffset(first, m), n, B, W, G);
        if (last && m + B == count) KeepColumn(W, G, n, B, B - 1, vectors.W(), vectors.G());
    }
}

// Runs of lines side by side, run r of runOf(r).second lines from line
// runOf(r).first, the runs shared among the threads; the caller's work
// vectors end with the sweep of the last run's last line.
template <class RunOf>
void SolveRunsSideBySide(int runs, int n, double* w, double* g, RunOf runOf) {
    if (runs <= 0) return;
    SharedVectors vectors(n, w, g);
    PrepareWorkSpaces();
    tidra::ParallelFor(0, runs - 1, [&](int r) {
        const auto [first, count] = runOf(r);
        SolveSideBySide(first, n, count, r == runs - 1, vectors);
    });
    const auto [first, count] = runOf(runs - 1);
    vectors.Finish(LineAtOffset(first, count - 1));
}

// Solves count lines of contiguous rows; lineAt(index) gives line index. Groups
// of lines are turned side by side, the groups shared among the threads; the
// rest go one at a time in the caller's work vectors, which end with the sweep
// of the last line.
template <class LineAt>
void SolveContiguousLines(long count, int n, double* w, double* g, LineAt lineAt) {
    constexpr int M = ContiguousGroup;
    long index = 0;
    if (ContiguousWork(M, n) <= WorkDoubles) {
        const long groups = count / M;
        SharedVectors vectors(n, w, g);
        PrepareWorkSpaces();
        tidra::ParallelBlocks(0, static_cast<int>(groups) - 1, [&](int firstGroup, int lastGroup) {
            const WorkSpace lease;
            double* space = lease.Get();
            for (int group = firstGroup; group <= lastGroup; ++group) {
                Line lines[M];
                for (int m = 0; m < M; ++m) lines[m] = lineAt(group * static_cast<long>(M) + m);
                if (!space) {
                    for (const Line& l : lines) vectors.SweepOne(l);
                    continue;
                }
                double* W = space;
                double* G = W + static_cast<std::ptrdiff_t>(M) * n;
                SweepContiguous<M>(lines, n, W, G, G + static_cast<std::ptrdiff_t>(M) * n);
                if (group == groups - 1 && groups * M == count) KeepColumn(W, G, n, M, M - 1, w, g);
            }
        });
        index = groups * M;
        if (groups > 0 && index == count) {
            vectors.Finish(lineAt(count - 1));
            return;
        }
    }
    for (; index < count; ++index) SweepOne(lineAt(index), n, w, g);
}

// Solves count lines one at a time in order; lineAt(index) gives line index.
template <class LineAt>
void SolveEachLine(long count, int n, double* w, double* g, LineAt lineAt) {
    for (long index = 0; index < count; ++index) SweepOne(lineAt(index), n, w, g);
}

// Row step of a 2-D array along (di, dj).
template <class T>
std::ptrdiff_t Step2D(const Array2DView<T>& a, int di, int dj) {
    return static_cast<std::ptrdiff_t>(di) + static_cast<std::ptrdiff_t>(dj) * a.Extent(1);
}

template <class T>
std::ptrdiff_t Step3D(const Array3DView<T>& a, int di, int dj, int dk) {
    const std::ptrdiff_t ni = a.Extent(1);
    const std::ptrdiff_t nj = a.Extent(2);
    return static_cast<std::ptrdiff_t>(di) + dj * ni + dk * ni * nj;
}

// The line of a 2-D array from cell (i, j), n rows along (di, dj), and `across`
// lines beside it along the first index. Taking the far cells' addresses checks
// them in builds with bound checks.
template <class T>
LineRef<T> Line2D(const Array2DView<T>& a, int i, int j, int di, int dj, int n, int across = 1) {
    (void)&a(i + di * (n - 1) + across - 1, j + dj * (n - 1));
    return {&a(i, j), Step2D(a, di, dj)};
}

template <class T>
LineRef<T> Line3D(const Array3DView<T>& a, int i, int j, int k, int di, int dj, int dk, int n, int across = 1) {
    (void)&a(i + di * (n - 1) + across - 1, j + dj * (n - 1), k + dk * (n - 1));
    return {&a(i, j, k), Step3D(a, di, dj, dk)};
}

double* WorkRow(const Array1DView<double>& v, int lb, int n) {
    (void)&v(lb + n - 1);
    return &v(lb);
}

// Whether an array holds the cells of the given corners of a box (every cell a
// solver touches lies in the box these corners span).
template <class View, class... Corner>
bool HoldsCorners(const View& a, const Corner&... corner) {
    return a.Data() != nullptr && (std::apply([&](auto... idx) { return a.Contains(idx...); }, corner) && ...);
}

// A solver stops rather than reach outside the arrays it was given.
template <class... Corner>
void RequireCells(const char* stopText, const auto& D, const auto& E, const auto& F, const auto& TI,
                  const auto& Result, const Array1DView<double>& VECG, const Array1DView<double>& VECW, int lb,
                  int ub, const Corner&... corner) {
    const bool ok = HoldsCorners(D, corner...) && HoldsCorners(E, corner...) && HoldsCorners(F, corner...) &&
                    HoldsCorners(TI, corner...) && HoldsCorners(Result, corner...) &&
                    HoldsCorners(VECG, std::tuple(lb), std::tuple(ub)) &&
                    HoldsCorners(VECW, std::tuple(lb), std::tuple(ub));
    if (!ok) tidra::Stop(stopText);
}

}  // namespace

// Along J the lines of one call lie side by side in memory and advance
// together; along I each line is contiguous and groups of lines are turned into
// such blocks; any other step goes line by line.
void SolveTridiagonal2D(int OuterLB, int OuterUB, int LB, int UB, int di, int dj,
                        Array2DView<const float> D, Array2DView<const double> E, Array2DView<const float> F,
                        Array2DView<const float> TI, Array2DView<float> Result,
                        Array1DView<double> VECG, Array1DView<double> VECW) {
    const int n = UB - LB + 2;  // rows LB .. UB + 1
    if (n <= 0 || OuterUB < OuterLB) return;
    auto cell = [&](int k, int c) { return std::tuple(di * k + dj * c, dj * k + di * c); };
    RequireCells("SolveTridiagonal2D - ModuleNumericTools - ERR01", D, E, F, TI, Result, VECG, VECW, LB, UB + 1,
                 cell(LB, OuterLB), cell(LB, OuterUB), cell(UB + 1, OuterLB), cell(UB + 1, OuterUB));
    double* g = WorkRow(VECG, LB, n);
    double* w = WorkRow(VECW, LB, n);
    const long count = static_cast<long>(OuterUB) - OuterLB + 1;
    auto lineAt = [&](long index, int across = 1) {
        const int c = OuterLB + static_cast<int>(index);
        const int i = di * LB + dj * c;
        const int j = dj * LB + di * c;
        return Line{Line2D(D, i, j, di, dj, n, across), Line2D(E, i, j, di, dj, n, across),
                    Line2D(F, i, j, di, dj, n, across), Line2D(TI, i, j, di, dj, n, across),
                    Line2D(Result, i, j, di, dj, n, across)};
    };
    if (di == 0 && dj == 1) {
        // Runs of lines side by side, one for each thread.
        const long runs = std::min<long>(tidra::ThreadCount(), count);
        const long width = (count + runs - 1) / runs;
        const int used = static_cast<int>((count + width - 1) / width);
        SolveRunsSideBySide(used, n, w, g, [&](int r) {
            const long from = r * width;
            const long lines = std::min(width, count - from);
            return std::pair(lineAt(from, static_cast<int>(lines)), lines);
        });
    } else if (di == 1 && dj == 0) {
        SolveContiguousLines(count, n, w, g, [&](long index) { return lineAt(index); });
    } else {
        SolveEachLine(count, n, w, g, [&](long index) { return lineAt(index); });
    }
}

void SolveTridiagonal3DHorizontal(int OuterLB, int OuterUB, int LB, int UB, int KLB, int KUB, int di, int dj,
                                  Array3DView<const float> D, Array3DView<const double> E,
                                  Array3DView<const float> F, Array3DView<const float> TI,
                                  Array3DView<float> Result, Array1DView<double> VECG,
                                  Array1DView<double> VECW) {
    const int n = UB - LB + 2;
    if (n <= 0 || OuterUB < OuterLB || KUB < KLB) return;
    auto cell = [&](int k, int c, int layer) { return std::tuple(di * k + dj * c, dj * k + di * c, layer); };
    RequireCells("SolveTridiagonal3DHorizontal - ModuleNumericTools - ERR01", D, E, F, TI, Result, VECG, VECW, LB,
                 UB + 1, cell(LB, OuterLB, KLB), cell(LB, OuterUB, KLB), cell(UB + 1, OuterLB, KLB),
                 cell(UB + 1, OuterUB, KLB), cell(LB, OuterLB, KUB), cell(LB, OuterUB, KUB),
                 cell(UB + 1, OuterLB, KUB), cell(UB + 1, OuterUB, KUB));
    double* g = WorkRow(VECG, LB, n);
    double* w = WorkRow(VECW, LB, n);
    const long perLayer = static_cast<long>(OuterUB) - OuterLB + 1;
    const long count = perLayer * (static_cast<long>(KUB) - KLB + 1);
    auto lineAt = [&](long index, int across = 1) {
        const int k = KLB + static_cast<int>(index / perLayer);
        const int c = OuterLB + static_cast<int>(index % perLayer);
        const int i = di * LB + dj * c;
        const int j = dj * LB + di * c;
        return Line{Line3D(D, i, j, k, di, dj, 0, n, across), Line3D(E, i, j, k, di, dj, 0, n, across),
                    Line3D(F, i, j, k, di, dj, 0, n, across), Line3D(TI, i, j, k, di, dj, 0, n, across),
                    Line3D(Result, i, j, k, di, dj, 0, n, across)};
    };
    if (di == 0 && dj == 1) {  // the lines of a layer side by side, a layer to a thread
        SolveRunsSideBySide(KUB - KLB + 1, n, w, g, [&](int r) {
            return std::pair(lineAt(r * perLayer, static_cast<int>(perLayer)), perLayer);
        });
    } else if (di == 1 && dj == 0) {
        SolveContiguousLines(count, n, w, g, [&](long index) { return lineAt(index); });
    } else {
        SolveEachLine(count, n, w, g, [&](long index) { return lineAt(index); });
    }
}

// The water columns of one J lie side by side and advance together.
void SolveTridiagonal3DVertical(int ILB, int IUB, int JLB, int JUB, int KLB, int KUB,
                                Array3DView<const float> D, Array3DView<const double> E,
                                Array3DView<const float> F, Array3DView<const float> TI,
                                Array3DView<float> Result, Array1DView<double> VECG,
                                Array1DView<double> VECW) {
    const int n = KUB - KLB + 2;
    if (n <= 0 || IUB < ILB || JUB < JLB) return;
    RequireCells("SolveTridiagonal3DVertical - ModuleNumericTools - ERR01", D, E, F, TI, Result, VECG, VECW, KLB,
                 KUB + 1, std::tuple(ILB, JLB, KLB), std::tuple(IUB, JUB, KUB + 1));
    double* g = WorkRow(VECG, KLB, n);
    double* w = WorkRow(VECW, KLB, n);
    const int across = IUB - ILB + 1;
    SolveRunsSideBySide(JUB - JLB + 1, n, w, g, [&](int r) {
        const int j = JLB + r;
        return std::pair(Line{Line3D(D, ILB, j, KLB, 0, 0, 1, n, across), Line3D(E, ILB, j, KLB, 0, 0, 1, n, across),
                              Line3D(F, ILB, j, KLB, 0, 0, 1, n, across), Line3D(TI, ILB, j, KLB, 0, 0, 1, n, across),
                              Line3D(Result, ILB, j, KLB, 0, 0, 1, n, across)},
                         static_cast<long>(across));
    });
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC pop_options
#endif

// The reference field, when there is one, is lent as a view.
static void Radiate(Array3DView<float> Field, Array3DView<float> OldField, const Array3DView<const float>* Reference,
                    Array3DView<const int> Mask, int ILB, int IUB, int JLB, int JUB, int di, int dj, int I, int J,
                    int K, bool UpperSide, float MaxSpeed, float DT, const float* InflowTime,
                    const float* OutflowTime, const float* AddedSpeed, float Celerity, float NormalFactor,
                    float TangentialFactor, const bool* PrescribedCelerity, const bool* NormalOnly,
                    const bool* OldLevelScheme, float* NormalSpeedOut, float* TangentialSpeedOut,
                    float* NewValueOut) {
    const int s = UpperSide ? -1 : 1;
    const int ni = s * di, nj = s * dj;  // step into the interior
    const int ti = dj, tj = di;          // step along the boundary
    const int p1i = I + ni, p1j = J + nj;
    const int p2i = I + 2 * ni, p2j = J + 2 * nj;
    const int p3i = I + 3 * ni, p3j = J + 3 * nj;

    // The boundary cell and the interior cells read must lie inside the fields (a
    // boundary too close to the far side leaves nothing to radiate from).
    auto requireInterior = [&](int i, int j) {
        if (!Field.Data() || !OldField.Data() || !Field.Contains(i, j, K) || !OldField.Contains(i, j, K))
            tidra::Stop("ComputeRadiationBoundaryValue - ModuleNumericTools - ERR01");
    };

    requireInterior(I, J);

    // A reference field must hold the boundary cell.
    if (Reference && (!Reference->Data() || !Reference->Contains(I, J, K)))
        tidra::Stop("ComputeRadiationBoundaryValue - ModuleNumericTools - ERR02");

    // A cell outside the mask array is not usable, nor one whose stencil cells
    // (at P1 and beside the boundary cell) the old field does not hold.
    auto maskAt = [&](int i, int j) {
        return Mask.Data() && Mask.Contains(i, j, K) && Mask(i, j, K) != 0 && OldField.Contains(i, j, K) &&
               OldField.Contains(i - ni, j - nj, K);
    };
    const bool plus = p1i + 3 * ti <= IUB && p1j + 3 * tj <= JUB && maskAt(p1i + ti, p1j + tj) &&
                      maskAt(p1i + 2 * ti, p1j + 2 * tj) && maskAt(p1i + 3 * ti, p1j + 3 * tj);
    const bool minus = p1i - 3 * ti >= ILB && p1j - 3 * tj >= JLB && maskAt(p1i - ti, p1j - tj) &&
                       maskAt(p1i - 2 * ti, p1j - 2 * tj) && maskAt(p1i - 3 * ti, p1j - 3 * tj);

    double u1 = 0, u2 = 0, u3 = 0, l1 = 0, l2 = 0, l3 = 0;
    if (plus) {
        u1 = OldField(I + ti, J + tj, K);
        u2 = OldField(I + 2 * ti, J + 2 * tj, K);
        u3 = OldField(I + 3 * ti, J + 3 * tj, K);
    }
    if (minus) {
        l1 = OldField(I - ti, J - tj, K);
        l2 = OldField(I - 2 * ti, J - 2 * tj, K);
        l3 = OldField(I - 3 * ti, J - 3 * tj, K);
    }
    const double bOld = OldField(I, J, K);
    const bool oldLevel = OldLevelScheme && *OldLevelScheme;

    double cn = 0, ct = 0;
    if (PrescribedCelerity && *PrescribedCelerity) {
        cn = static_cast<double>(Celerity) * NormalFactor;
        ct = static_cast<double>(Celerity) * TangentialFactor;
    } else {
        requireInterior(p2i, p2j);
        const double gt = static_cast<double>(Field(p1i, p1j, K)) - OldField(p1i, p1j, K);
        const double gn = static_cast<double>(Field(p1i, p1j, K)) - Field(p2i, p2j, K);
        // The tangential difference of the old field across P1; a neighbour
        // outside the array counts as no difference.
        double across = 0;
        if (OldField.Contains(p1i + ti, p1j + tj, K) && OldField.Contains(p1i - ti, p1j - tj, K))
            across = static_cast<double>(OldField(p1i + ti, p1j + tj, K)) - OldField(p1i - ti, p1j - tj, K);
        double gs = 0;
        if (across * gt <= 0) {
            if (plus) gs = static_cast<double>(OldField(p1i + ti, p1j + tj, K)) - OldField(p1i, p1j, K);
        } else {
            if (minus) gs = static_cast<double>(OldField(p1i, p1j, K)) - OldField(p1i - ti, p1j - tj, K);
        }
        const double d = gn * gn + gs * gs;
        if (d > 0) {
            cn = -gt * gn / d;
            ct = -gt * gs / d;
            const double limit = MaxSpeed;
            if (std::fabs(cn) > limit) cn = std::copysign(limit, cn);
            if (std::fabs(ct) > limit) ct = std::copysign(limit, ct);
        }
    }
    if (AddedSpeed) cn += *AddedSpeed;

    const double tin = InflowTime ? static_cast<double>(*InflowTime) : static_cast<double>(2.592e7f);
    const double tout = OutflowTime ? static_cast<double>(*OutflowTime) : static_cast<double>(2.592e7f);

    constexpr double w77 = 77.0 / 128.0, w33 = 33.0 / 128.0, w7 = 7.0 / 128.0, w51 = 51.0 / 128.0;
    double c = 0, t = 0, a = 0;
    if (cn <= 0) {
        ct = 0;
        t = tin;
    } else {
        c = 4 * cn;
        t = tout;
        requireInterior(p3i, p3j);
        double sum;
        if (oldLevel)
            sum = w77 * OldField(p1i, p1j, K) - w33 * OldField(p2i, p2j, K) + w7 * OldField(p3i, p3j, K) +
                  w77 * bOld;
        else
            sum = w77 * Field(p1i, p1j, K) - w33 * Field(p2i, p2j, K) + w7 * Field(p3i, p3j, K);
        a = c * sum;
    }
    if (!(NormalOnly && *NormalOnly)) {
        if (minus && ct >= 0)
            a -= 4 * ct * (bOld - (w77 * bOld + w77 * l1 - w33 * l2 + w7 * l3));
        else if (plus && ct < 0)
            a -= 4 * ct * ((w77 * bOld + w77 * u1 - w33 * u2 + w7 * u3) - bOld);
    }

    const double v = Field(I, J, K);
    const double r = Reference ? static_cast<double>((*Reference)(I, J, K)) : 0.0;
    OldField(I, J, K) = static_cast<float>(v);
    const double dt = DT;
    double value;
    if (oldLevel)
        value = v + a - (dt / t + c) * v + dt * r / t;
    else
        value = (v + a + dt * r / t) / (1 + w51 * c + dt / t);
    Field(I, J, K) = static_cast<float>(value);

    if (NormalSpeedOut) *NormalSpeedOut = static_cast<float>(c);
    if (TangentialSpeedOut) *TangentialSpeedOut = static_cast<float>(ct);
    if (NewValueOut) *NewValueOut = static_cast<float>(value);
}

void ComputeRadiationBoundaryValue(Array3DView<float> Field, Array3DView<float> OldField,
                                   const tidra::Array3D<float>* Reference, Array3DView<const int> Mask, int ILB,
                                   int IUB, int JLB, int JUB, int di, int dj, int I, int J, int K, bool UpperSide,
                                   float MaxSpeed, float DT, const float* InflowTime, const float* OutflowTime,
                                   const float* AddedSpeed, float Celerity, float NormalFactor, float TangentialFactor,
                                   const bool* PrescribedCelerity, const bool* NormalOnly, const bool* OldLevelScheme,
                                   float* NormalSpeedOut, float* TangentialSpeedOut, float* NewValueOut) {
    Array3DView<const float> reference;
    if (Reference) reference = *Reference;
    Radiate(Field, OldField, Reference ? &reference : nullptr, Mask, ILB, IUB, JLB, JUB, di, dj, I, J, K, UpperSide,
            MaxSpeed, DT, InflowTime, OutflowTime, AddedSpeed, Celerity, NormalFactor, TangentialFactor,
            PrescribedCelerity, NormalOnly, OldLevelScheme, NormalSpeedOut, TangentialSpeedOut, NewValueOut);
}

void ComputeRadiationBoundaryValue(Array3DView<float> Field, Array3DView<float> OldField,
                                   Array3DView<const float> Reference, Array3DView<const int> Mask, int ILB, int IUB,
                                   int JLB, int JUB, int di, int dj, int I, int J, int K, bool UpperSide,
                                   float MaxSpeed, float DT, const float* InflowTime, const float* OutflowTime,
                                   const float* AddedSpeed, float Celerity, float NormalFactor, float TangentialFactor,
                                   const bool* PrescribedCelerity, const bool* NormalOnly, const bool* OldLevelScheme,
                                   float* NormalSpeedOut, float* TangentialSpeedOut, float* NewValueOut) {
    Radiate(Field, OldField, Reference.IsNull() ? nullptr : &Reference, Mask, ILB, IUB, JLB, JUB, di, dj, I, J, K,
            UpperSide, MaxSpeed, DT, InflowTime, OutflowTime, AddedSpeed, Celerity, NormalFactor, TangentialFactor,
            PrescribedCelerity, NormalOnly, OldLevelScheme, NormalSpeedOut, TangentialSpeedOut, NewValueOut);
}

float OxygenSaturation(float Temperature, float Salinity) {
    const double tk = static_cast<double>(Temperature) + 273.15f;
    const double cl = static_cast<double>(Salinity) / 1.80655f;
    const double exponent = -139.34411f + 1.575701e5f / tk - 6.642308e7f / (tk * tk) +
                            1.2438e10f / (tk * tk * tk) - 8.621949e11f / (tk * tk * tk * tk) -
                            cl * (0.031929f - 19.428f / tk + 3867.3f / (tk * tk));
    return static_cast<float>(std::exp(exponent));
}

void RotateVector(float X0, float Y0, float Angle, float& X, float& Y) {
    if (Angle == 0.0f) {
        X = X + X0;
        Y = Y + Y0;
        return;
    }
    const double a = static_cast<double>(Angle) * 3.1415926536 / 180.0;
    const double x = X, y = Y;
    const double xr = X0 + x * std::cos(a) - y * std::sin(a);
    const double yr = Y0 + x * std::sin(a) + y * std::cos(a);
    X = static_cast<float>(xr);
    Y = static_cast<float>(yr);
}

}  // namespace ModuleNumericTools
