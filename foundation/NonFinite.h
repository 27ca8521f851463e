// The check that ends a run whose state is no longer a number: the first cell
// of a field, within its computed bounds and where its mask is 1, whose value
// is NaN or infinite, and the stop that names it. Land and cells outside the
// mask may hold anything (the fill value -9.9e15 among them); only the cells
// that the mask marks are looked at.
#pragma once

#include "foundation/Arrays.h"
#include "foundation/Time.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tidra {

// A cell of a field: (I, J) of a 2-D field (K is then 0), (I, J, K) of a 3-D one.
struct FieldCell {
    int I = 0;
    int J = 0;
    int K = 0;
    bool operator==(const FieldCell&) const = default;
};

// The first cell of `over` whose mask is 1 and whose value is not finite, in
// memory order (I fastest, then J, then K), so that the cell found does not
// depend on how many threads computed the field; none when every such value is
// finite. `over` lies within the bounds of the field and of the mask.
std::optional<FieldCell> FirstNonFinite(const Array2DView<const float>& Field, const Bounds<2>& Over,
                                        const Array2DView<const int>& Mask);
std::optional<FieldCell> FirstNonFinite(const Array3DView<const float>& Field, const Bounds<3>& Over,
                                        const Array3DView<const int>& Mask);

// The same over a 2-D field whose cells are looked at where one layer of a
// 3-D mask is 1 (the surface layer of the water points, for a field of the
// water columns).
std::optional<FieldCell> FirstNonFinite(const Array2DView<const float>& Field, const Bounds<2>& Over,
                                        const Array3DView<const int>& Mask, int Layer);

// The position (from 0) of the first value that is not finite among count
// values, as a file was read into them; none when all are finite.
std::optional<std::size_t> FirstNonFiniteValue(const float* Values, std::size_t Count);
std::optional<std::size_t> FirstNonFiniteValue(const double* Values, std::size_t Count);

// "Non-finite value of <field> in module <module> at cell (I, J) = (3, 5) at
// 2000-01-01 00:10:00", with (I, J, K) for a 3-D field.
std::string NonFiniteText(std::string_view FieldName, std::string_view Module, const FieldCell& Cell, bool ThreeD,
                          const ModuleTime::DateTime& Time);

// Stops the run with that text when the field holds a non-finite value.
void StopOnNonFinite(const Array2DView<const float>& Field, const Bounds<2>& Over, const Array2DView<const int>& Mask,
                     std::string_view FieldName, std::string_view Module, const ModuleTime::DateTime& Time);
void StopOnNonFinite(const Array3DView<const float>& Field, const Bounds<3>& Over, const Array3DView<const int>& Mask,
                     std::string_view FieldName, std::string_view Module, const ModuleTime::DateTime& Time);

}  // namespace tidra
