// The check that ends a run whose state is no longer a number.
#include "foundation/NonFinite.h"

#include "foundation/Runtime.h"

#include <cmath>

namespace tidra {

namespace {

// The first index of a row, from lower to upper, whose mask is 1 and whose
// value is not finite; upper + 1 for none. The row is first scanned for any
// non-finite value at all, a loop without branches that runs in vector
// instructions; only a row that holds one is walked again with its mask.
int FirstInRow(const float* values, const int* mask, int lower, int upper) {
    const int n = upper - lower + 1;
    bool any = false;
    for (int i = 0; i < n; ++i) any |= !std::isfinite(values[i]);
    if (!any) return upper + 1;
    for (int i = 0; i < n; ++i)
        if (mask[i] == 1 && !std::isfinite(values[i])) return lower + i;
    return upper + 1;
}

}  // namespace

std::optional<FieldCell> FirstNonFinite(const Array2DView<const float>& Field, const Bounds<2>& Over,
                                        const Array2DView<const int>& Mask) {
    if (Over.Count() == 0) return std::nullopt;
    const int ilb = Over.Lower[0], iub = Over.Upper[0];
    for (int j = Over.Lower[1]; j <= Over.Upper[1]; ++j) {
        const int i = FirstInRow(&Field(ilb, j), &Mask(ilb, j), ilb, iub);
        if (i <= iub) return FieldCell{i, j, 0};
    }
    return std::nullopt;
}

std::optional<FieldCell> FirstNonFinite(const Array2DView<const float>& Field, const Bounds<2>& Over,
                                        const Array3DView<const int>& Mask, int Layer) {
    if (Over.Count() == 0) return std::nullopt;
    const int ilb = Over.Lower[0], iub = Over.Upper[0];
    for (int j = Over.Lower[1]; j <= Over.Upper[1]; ++j) {
        const int i = FirstInRow(&Field(ilb, j), &Mask(ilb, j, Layer), ilb, iub);
        if (i <= iub) return FieldCell{i, j, 0};
    }
    return std::nullopt;
}

std::optional<FieldCell> FirstNonFinite(const Array3DView<const float>& Field, const Bounds<3>& Over,
                                        const Array3DView<const int>& Mask) {
    if (Over.Count() == 0) return std::nullopt;
    const int ilb = Over.Lower[0], iub = Over.Upper[0];
    for (int k = Over.Lower[2]; k <= Over.Upper[2]; ++k)
        for (int j = Over.Lower[1]; j <= Over.Upper[1]; ++j) {
            const int i = FirstInRow(&Field(ilb, j, k), &Mask(ilb, j, k), ilb, iub);
            if (i <= iub) return FieldCell{i, j, k};
        }
    return std::nullopt;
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
