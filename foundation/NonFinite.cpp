// The check that ends a run whose state is no longer a number.
#include "foundation/NonFinite.h"

#include "foundation/Parallel.h"
#include "foundation/Runtime.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <utility>

#include <cmath>

namespace tidra {

namespace {

// Whether any of n values is not finite: the largest exponent field among
// them is all ones. A loop without branches over the values' bits, which
// the compiler turns into vector instructions.
bool AnyNonFinite(const float* values, int n) {
    std::uint32_t exponent = 0;
    for (int i = 0; i < n; ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, values + i, sizeof bits);
        exponent = std::max(exponent, bits & 0x7f800000u);
    }
    return exponent == 0x7f800000u;
}

// The first index of a row, from lower to upper, whose mask is 1 and whose
// value is not finite; upper + 1 for none. The row is first scanned for any
// non-finite value at all; only a row that holds one is walked again with
// its mask.
int FirstInRow(const float* values, const int* mask, int lower, int upper) {
    const int n = upper - lower + 1;
    if (!AnyNonFinite(values, n)) return upper + 1;
    for (int i = 0; i < n; ++i)
        if (mask[i] == 1 && !std::isfinite(values[i])) return lower + i;
    return upper + 1;
}

// The first of Rows rows (0 to Rows - 1) in which Find(row) finds a cell
// (an index, or a negative number for none), with that cell; rows = -1 for
// none. The rows are shared among the threads; each block stops at its first
// find and the smallest row found wins, so the result is the one of a plain
// walk whatever the threads.
template <class Find>
std::pair<long, int> FirstRow(long Rows, Find&& find) {
    std::atomic<long> first{Rows};
    ParallelBlocks(0, static_cast<int>(Rows - 1), [&](int from, int to) {
        for (int row = from; row <= to && row < first.load(std::memory_order_relaxed); ++row)
            if (find(row) >= 0) {
                long seen = first.load(std::memory_order_relaxed);
                while (row < seen && !first.compare_exchange_weak(seen, row, std::memory_order_relaxed)) {
                }
                return;
            }
    });
    const long row = first.load();
    return row < Rows ? std::pair<long, int>{row, find(static_cast<int>(row))} : std::pair<long, int>{-1, -1};
}

// The first non-finite cell of a field of Layers layers of rows JLB..JUB,
// where Cell(j, k) gives the row's first such point or a negative number.
template <class Cell>
std::optional<FieldCell> FirstCell(int JLB, int JUB, int KLB, int KUB, Cell&& cell) {
    const int perLayer = JUB - JLB + 1;
    const auto j = [&](long row) { return JLB + static_cast<int>(row % perLayer); };
    const auto k = [&](long row) { return KLB + static_cast<int>(row / perLayer); };
    const auto [row, i] = FirstRow(static_cast<long>(perLayer) * (KUB - KLB + 1), [&](int r) { return cell(j(r), k(r)); });
    if (row < 0) return std::nullopt;
    return FieldCell{i, j(row), k(row)};
}

}  // namespace

std::optional<FieldCell> FirstNonFinite(const Array2DView<const float>& Field, const Bounds<2>& Over,
                                        const Array2DView<const int>& Mask) {
    if (Over.Count() == 0) return std::nullopt;
    const int ilb = Over.Lower[0], iub = Over.Upper[0];
    return FirstCell(Over.Lower[1], Over.Upper[1], 0, 0, [&](int j, int) {
        const int i = FirstInRow(&Field(ilb, j), &Mask(ilb, j), ilb, iub);
        return i <= iub ? i : -1;
    });
}

std::optional<FieldCell> FirstNonFinite(const Array2DView<const float>& Field, const Bounds<2>& Over,
                                        const Array3DView<const int>& Mask, int Layer) {
    if (Over.Count() == 0) return std::nullopt;
    const int ilb = Over.Lower[0], iub = Over.Upper[0];
    return FirstCell(Over.Lower[1], Over.Upper[1], 0, 0, [&](int j, int) {
        const int i = FirstInRow(&Field(ilb, j), &Mask(ilb, j, Layer), ilb, iub);
        return i <= iub ? i : -1;
    });
}

std::optional<FieldCell> FirstNonFinite(const Array3DView<const float>& Field, const Bounds<3>& Over,
                                        const Array3DView<const int>& Mask) {
    if (Over.Count() == 0) return std::nullopt;
    const int ilb = Over.Lower[0], iub = Over.Upper[0];
    return FirstCell(Over.Lower[1], Over.Upper[1], Over.Lower[2], Over.Upper[2], [&](int j, int k) {
        const int i = FirstInRow(&Field(ilb, j, k), &Mask(ilb, j, k), ilb, iub);
        return i <= iub ? i : -1;
    });
}

namespace {

template <class T>
std::optional<std::size_t> FirstNonFiniteOf(const T* values, std::size_t count) {
    for (std::size_t n = 0; n < count; ++n)
        if (!std::isfinite(values[n])) return n;
    return std::nullopt;
}

}  // namespace

std::optional<std::size_t> FirstNonFiniteValue(const float* Values, std::size_t Count) {
    return FirstNonFiniteOf(Values, Count);
}

std::optional<std::size_t> FirstNonFiniteValue(const double* Values, std::size_t Count) {
    return FirstNonFiniteOf(Values, Count);
}

std::string NonFiniteText(std::string_view FieldName, std::string_view Module, const FieldCell& Cell, bool ThreeD,
                          const ModuleTime::DateTime& Time) {
    std::string text = "Non-finite value of ";
    text.append(FieldName).append(" in module ").append(Module).append(" at cell ");
    if (ThreeD)
        text += "(I, J, K) = (" + std::to_string(Cell.I) + ", " + std::to_string(Cell.J) + ", " +
                std::to_string(Cell.K) + ")";
    else
        text += "(I, J) = (" + std::to_string(Cell.I) + ", " + std::to_string(Cell.J) + ")";
    return text + " at " + ModuleTime::DateTimeText(Time);
}

void StopOnNonFinite(const Array2DView<const float>& Field, const Bounds<2>& Over, const Array2DView<const int>& Mask,
                     std::string_view FieldName, std::string_view Module, const ModuleTime::DateTime& Time) {
    if (const auto cell = FirstNonFinite(Field, Over, Mask)) Stop(NonFiniteText(FieldName, Module, *cell, false, Time));
}

void StopOnNonFinite(const Array3DView<const float>& Field, const Bounds<3>& Over, const Array3DView<const int>& Mask,
                     std::string_view FieldName, std::string_view Module, const ModuleTime::DateTime& Time) {
    if (const auto cell = FirstNonFinite(Field, Over, Mask)) Stop(NonFiniteText(FieldName, Module, *cell, true, Time));
}

}  // namespace tidra
