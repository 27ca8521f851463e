// The check for a state that is no longer a number: the first non-finite
// value of a field within its bounds and mask, in a fixed order, and the stop
// that names it.
#include "foundation/NonFinite.h"
#include "foundation/Parallel.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <limits>

inline namespace TIDRA_FILE_ID {

using namespace tidra;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();

ModuleTime::DateTime At(int h, int mi, float s) {
    ModuleTime::DateTime t;
    ModuleTime::SetDate(t, 2000, 1, 1, static_cast<float>(h), static_cast<float>(mi), s);
    return t;
}

// A 3-D field over (0:6, 0:7, 0:4), computed over (1:5, 1:6, 1:3), all water
// but the land column (i, j) = (2, 2); land holds the fill value.
struct Basin {
    Array3D<float> Field{Bounds<3>{{0, 0, 0}, {6, 7, 4}}, 1.0f};
    Array3D<int> Water{Bounds<3>{{0, 0, 0}, {6, 7, 4}}, 1};
    Bounds<3> Computed{{1, 1, 1}, {5, 6, 3}};
    Basin() {
        for (int k = 0; k <= 4; ++k) {
            Water(2, 2, k) = 0;
            Field(2, 2, k) = -9.9e15f;
        }
    }
    std::optional<FieldCell> First() const { return FirstNonFinite(Field, Computed, Water); }
};

TEST(NonFinite, FiniteFieldsWithFillValuesOnLandPass) {
    Basin b;
    EXPECT_EQ(b.First(), std::nullopt);
    // Nor do NaN and infinities outside the mask or outside the computed bounds.
    b.Field(2, 2, 2) = NaN;
    b.Field(0, 3, 2) = Inf;
    b.Field(3, 7, 1) = NaN;
    b.Field(3, 3, 4) = -Inf;
    EXPECT_EQ(b.First(), std::nullopt);
    // The largest finite values are finite.
    b.Field(4, 4, 3) = std::numeric_limits<float>::max();
    b.Field(5, 6, 1) = -std::numeric_limits<float>::max();
    EXPECT_EQ(b.First(), std::nullopt);
}

TEST(NonFinite, FirstCellInMemoryOrderWhateverTheKind) {
    // Each pair: the cells made non-finite; the one found is the first with
    // i fastest, then j, then k.
    struct Case {
        std::vector<std::array<int, 3>> Cells;
        float Value;
        FieldCell Expected;
    };
    for (const Case& c : {Case{{{5, 6, 3}}, NaN, {5, 6, 3}}, Case{{{1, 1, 1}}, Inf, {1, 1, 1}},
                          Case{{{4, 1, 2}, {1, 6, 1}}, -Inf, {1, 6, 1}},
                          Case{{{5, 3, 2}, {1, 4, 2}, {3, 3, 2}}, NaN, {3, 3, 2}},
                          Case{{{4, 5, 3}, {2, 5, 3}}, NaN, {2, 5, 3}}, Case{{{3, 6, 3}, {5, 1, 3}}, -NaN, {5, 1, 3}}}) {
        Basin b;
        for (const auto& [i, j, k] : c.Cells) b.Field(i, j, k) = c.Value;
        // The rows are looked at on the threads: the same cell whatever their number.
        for (const int threads : {1, 3, 8}) {
            SetThreadCount(threads);
            SCOPED_TRACE(testing::Message() << c.Expected.I * 100 + c.Expected.J * 10 + c.Expected.K << " on "
                                            << threads << " threads");
            EXPECT_EQ(b.First(), c.Expected);
        }
        SetThreadCount(0);
    }
}

TEST(NonFinite, TwoDimensionalFieldAndEmptyBounds) {
    Array2D<float> level(Bounds<2>{{0, 0}, {5, 4}}, 0.25f);
    Array2D<int> water(Bounds<2>{{0, 0}, {5, 4}}, 1);
    const Bounds<2> computed{{1, 1}, {4, 3}};
    EXPECT_EQ(FirstNonFinite(level, computed, water), std::nullopt);
    water(3, 2) = 0;
    level(3, 2) = NaN;  // land
    EXPECT_EQ(FirstNonFinite(level, computed, water), std::nullopt);
    level(4, 3) = Inf;
    level(2, 3) = NaN;
    EXPECT_EQ(FirstNonFinite(level, computed, water), (FieldCell{2, 3, 0}));
    EXPECT_EQ(FirstNonFinite(level, Bounds<2>::Empty(), water), std::nullopt);
}

TEST(NonFinite, StopNamesFieldModuleCellAndTime) {
    EXPECT_EQ(NonFiniteText("salinity", "ModuleWaterProperties", {3, 5, 2}, true, At(0, 10, 0)),
              "Non-finite value of salinity in module ModuleWaterProperties at cell (I, J, K) = (3, 5, 2) at "
              "2000-01-01 00:10:00");
    EXPECT_EQ(NonFiniteText("water level", "ModuleHydrodynamic", {12, 104, 0}, false, At(23, 59, 30.5f)),
              "Non-finite value of water level in module ModuleHydrodynamic at cell (I, J) = (12, 104) at "
              "2000-01-01 23:59:30.500");

    Basin b;
    b.Field(4, 2, 3) = NaN;
    EXPECT_STOP(StopOnNonFinite(b.Field, b.Computed, b.Water, "temperature", "ModuleWaterProperties", At(1, 0, 0)),
                "Non-finite value of temperature in module ModuleWaterProperties at cell (I, J, K) = (4, 2, 3) at "
                "2000-01-01 01:00:00");
    b.Field(4, 2, 3) = 7.0f;
    StopOnNonFinite(b.Field, b.Computed, b.Water, "temperature", "ModuleWaterProperties", At(1, 0, 0));
}

}  // namespace
