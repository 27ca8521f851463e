/*
 * Pins down how bounded arrays and their views lend elements, turn sizes into bounds and lay out
 * storage, and what the allocation helpers do when memory is refused. The type rules are
 * static_asserts, so breaking one stops the build instead of failing a test. The allocation tests
 * provoke refusals with ScopedAllocationCap, a limit in bytes that lasts for one scope, so no real
 * memory has to run out. TryAllocate answers a refusal with false, while AllocateOrStop raises the
 * stop it was given, which the tests recognise by its text.
 */
#include "foundation/Allocate.h"
#include "foundation/Arrays.h"
#include "foundation/EnterDataErrors.h"
#include "grid/GridTypes.h"
#include "support/TestSupport.h"

#include <limits>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

using namespace tidra;
using namespace tidra::test;

inline namespace TIDRA_FILE_ID {

// What element access lends through an object of type A.
template <class A>
using Lent2 = decltype(std::declval<A>()(0, 0));

// An owning array is deep: a const one reads only.
static_assert(std::is_same_v<Lent2<Array2D<float>&>, float&>);
static_assert(std::is_same_v<Lent2<const Array2D<float>&>, const float&>);
static_assert(std::is_same_v<decltype(std::declval<const Array2D<float>&>().Data()), const float*>);
static_assert(std::is_same_v<decltype(*std::declval<const Array2D<float>&>().begin()), const float&>);
// A view is shallow, like a pointer; a view of const T reads only.
static_assert(std::is_same_v<Lent2<const Array2DView<float>&>, float&>);
static_assert(std::is_same_v<Lent2<Array2DView<const float>&>, const float&>);
// Conversions may add const but not remove it, whether the source is an owning array or another
// view.
static_assert(std::is_constructible_v<Array2DView<const float>, const Array2D<float>&>);
static_assert(!std::is_constructible_v<Array2DView<float>, const Array2D<float>&>);
static_assert(std::is_constructible_v<Array2DView<const float>, Array2DView<float>>);
static_assert(!std::is_constructible_v<Array2DView<float>, Array2DView<const float>>);

// Sizes become bounds through one conversion.
constexpr Size3D kSize{0, 4, -1, 5, 1, 7};
// A size lists lower and upper bound dimension by dimension, while Bounds lists all lowers and
// then all uppers: {0, 4, -1, 5} becomes {0, -1} and {4, 5}.
static_assert(BoundsOf(Size2D{0, 4, -1, 5}) == Bounds<2>{{0, -1}, {4, 5}});
static_assert(BoundsOf(kSize) == Bounds<3>{{0, -1, 1}, {4, 5, 7}});
static_assert(ILine(kSize) == Bounds<1>{{0}, {4}} && JLine(kSize) == Bounds<1>{{-1}, {5}} &&
              KLine(kSize) == Bounds<1>{{1}, {7}});
static_assert(ILine(Size2D{2, 3, 4, 5}) == Bounds<1>{{2}, {3}} && JLine(Size2D{2, 3, 4, 5}) == Bounds<1>{{4}, {5}});

TEST(BoundedArray, RankFourWalksFirstIndexFastestFromAnyLowerBound) {
    Array4D<int> a(0, 1, -1, 0, 2, 4, 5, 6);
    EXPECT_EQ(a.Size(), 2u * 2 * 3 * 2);
    int n = 0;
    for (int l = 5; l <= 6; ++l)
        for (int k = 2; k <= 4; ++k)
            for (int j = -1; j <= 0; ++j)
                for (int i = 0; i <= 1; ++i) a(i, j, k, l) = n++;
    // Reading the raw storage in order gives back the counter, which proves that the elements are
    // contiguous and that the first index varies fastest.
    for (int m = 0; m < n; ++m) EXPECT_EQ(a.Data()[m], m);

    Array4DView<const int> view(a);
    EXPECT_EQ(view(1, 0, 4, 6), n - 1);
    EXPECT_EQ(view(1, -1, 2, 5), 1);
    // LBound and UBound count dimensions from 1, so 2 means j here and 4 means l.
    EXPECT_EQ(view.LBound(2), -1);
    EXPECT_EQ(view.UBound(4), 6);
    EXPECT_TRUE(view.Contains(0, -1, 2, 5));
    EXPECT_FALSE(view.Contains(0, -1, 2, 7));
    EXPECT_THROW(view.At(2, 0, 2, 5), std::out_of_range);
    // The offset is (1 - 0) + 2 * (0 - -1) = 3, and the counter stored its own offset.
    EXPECT_EQ(a.At(1, 0, 2, 5), 3);

    // A const view of writable elements still writes them.
    const Array4DView<int> writer(a);
    writer(0, -1, 2, 5) = 42;
    // Reading through the array shows that the view wrote into the array's storage and not into a
    // copy.
    EXPECT_EQ(std::as_const(a)(0, -1, 2, 5), 42);
}

// A row lends what element access lends.
static_assert(std::is_same_v<decltype(std::declval<const Array3D<float>&>().Row(0, 0)[0]), const float&>);
static_assert(std::is_same_v<decltype(std::declval<Array3D<float>&>().Row(0, 0)[0]), float&>);
static_assert(std::is_same_v<decltype(std::declval<const Array2DView<float>&>().Row(0)[0]), float&>);
static_assert(std::is_same_v<decltype(std::declval<Array3DView<const int>&>().Row(0, 0)[0]), const int&>);

TEST(BoundedArray, RowsIndexTheFirstIndexFromItsLowerBound) {
    Array3D<int> a(-2, 1, 3, 4, 0, 2);
    int n = 0;
    for (int& x : a) x = n++;
    const Array3DView<const int> view(a);
    for (int k = 0; k <= 2; ++k)
        for (int j = 3; j <= 4; ++j) {
            const auto row = view.Row(j, k);
            // Compares addresses, not values, so a row that copied its elements would fail. The
            // row is indexed from -2, the array's own lower bound, not from 0.
            for (int i = -2; i <= 1; ++i) ASSERT_EQ(&row[i], &a(i, j, k));
        }
    Array2D<float> b(1, 3, -1, 0);
    b.Row(0)[2] = 5.0f;
    EXPECT_EQ(b(2, 0), 5.0f);
    EXPECT_EQ(std::as_const(b).Row(0)[2], 5.0f);
    // Taking a row outside the bounds is refused where bounds are checked.
#if defined(TIDRA_BOUNDS_CHECK)
    EXPECT_THROW(view.Row(5, 0), std::out_of_range);
#endif
}

TEST(BoundedArray, CountThatNoSizeHoldsSaturates) {
    const Bounds<3> huge{{1, 1, 1}, {1 << 30, 1 << 30, 1 << 30}};
    // The product is 2^90. Plain 64-bit multiplication would wrap it to 0, which looks like an
    // empty array, so the count has to stick at the maximum.
    EXPECT_EQ(huge.Count(), std::numeric_limits<std::size_t>::max());
    // An upper bound below the lower one gives an extent of zero, and that makes the whole count
    // zero.
    EXPECT_EQ((Bounds<2>{{1, 1}, {0, 5}}).Count(), 0u);
}

// ---------------------------------------------------------------------------

class Allocation : public TempDirTest {};

TEST_F(Allocation, CapRefusesBeforeAllocatingAndScopeRestoresIt) {
    // Zero stands for no cap; the same check at the end shows that the scope put it back.
    EXPECT_EQ(AllocationCap(), 0u);
    Array2D<float> a(Bounds<2>{{1, 1}, {2, 2}}, 7.0f);
    {
        ScopedAllocationCap cap(1000);
        EXPECT_EQ(AllocationCap(), 1000u);
        // 10 x 25 floats are exactly the cap; one more row passes it.
        EXPECT_FALSE(TryAllocate(a, Bounds<2>{{1, 1}, {11, 25}}, 0.0f));
        // A refused request must not release or resize what the array already holds.
        EXPECT_EQ(a.GetBounds(), (Bounds<2>{{1, 1}, {2, 2}}));  // left as it was
        EXPECT_EQ(a(2, 2), 7.0f);
        EXPECT_STOP(AllocateOrStop(a, Bounds<2>{{1, 1}, {11, 25}}, 0.0f, AllocationStop::Plain("ERR01")), "ERR01");
        AllocateOrStop(a, Bounds<2>{{1, 1}, {10, 25}}, -1.0f, AllocationStop::Plain("ERR01"));
        EXPECT_EQ(a(10, 25), -1.0f);

        std::vector<double> v;
        // 126 doubles take 1008 bytes, just over the cap of 1000.
        EXPECT_STOP(AllocateOrStop(v, 126, 0.0, AllocationStop::Plain("vector")), "vector");
        EXPECT_TRUE(v.empty());
    }
    EXPECT_EQ(AllocationCap(), 0u);
}

TEST_F(Allocation, ReportFormLogsItsMessage) {
    ScopedAllocationCap cap(16);
    Array1D<int> a;
    // Five ints need 20 bytes against a cap of 16.
    EXPECT_FATAL_REPORT(AllocateOrStop(a, Bounds<1>{{1}, {5}}, 0,
                                       AllocationStop::Report(ModuleEnterData::INTERNAL, "Reader - Module - ERR04")),
                        "Reader - Module - ERR04");
    EXPECT_FALSE(a.Allocated());
    EXPECT_NE(Output().Out().find("Reader - Module - ERR04"), std::string::npos);
}

TEST_F(Allocation, FailuresOfTheAllocationItselfTakeTheStop) {
    // A byte count that a size_t cannot hold never reaches the allocator, cap or not.
    Array3D<double> huge;
    // The element count, 2^62, still fits in a size_t; only the multiplication by 8 bytes, giving
    // 2^65, overflows. A check of the count alone would miss this.
    EXPECT_STOP(AllocateOrStop(huge, Bounds<3>{{1, 1, 1}, {1 << 30, 1 << 30, 4}}, 0.0, AllocationStop::Plain("size")),
                "size");
    // The callback does nothing, so the stop can only come from the check of the product.
    EXPECT_STOP(AllocateOrStop(std::numeric_limits<std::size_t>::max() / 2, 4, AllocationStop::Plain("bytes"), [] {}),
                "bytes");
    // The size is harmless here, so the callback does run; bad_alloc and length_error thrown
    // inside it both become the given stop.
    EXPECT_STOP(AllocateOrStop(1, 1, AllocationStop::Plain("bad_alloc"), [] { throw std::bad_alloc(); }),
                "bad_alloc");
    EXPECT_STOP(AllocateOrStop(1, 1, AllocationStop::Plain("length"), [] { throw std::length_error("long"); }),
                "length");
    // Any other failure inside is not an allocation failure and passes through.
    EXPECT_STOP(AllocateOrStop(1, 1, AllocationStop::Plain("outer"), [] { Stop("inner"); }), "inner");
    EXPECT_THROW(AllocateOrStop(1, 1, AllocationStop::Plain("outer"), [] { throw std::out_of_range("x"); }),
                 std::out_of_range);
}

TEST_F(Allocation, TableAllocatesInOrderAndStopsAtTheFirstFailingRow) {
    Array1D<int> flags;
    Array2D<float> depth;
    Array3D<double> mass;
    // The rows refer to the three arrays above, so allocating through the table fills those
    // arrays. Only the last extent of mass depends on kub.
    auto table = [&](int kub) {
        return std::vector<AllocationRow>{
            {flags, Bounds<1>{{0}, {3}}, 1, AllocationStop::Plain("ERR01"), AllocationStop::Plain("ERR11")},
            {depth, Bounds<2>{{1, 1}, {2, 3}}, -9.9e15f, AllocationStop::Plain("ERR02")},
            {mass, Bounds<3>{{1, 1, 1}, {2, 3, kub}}, 0.5, AllocationStop::Plain("ERR03")},
        };
    };
    const std::vector<AllocationRow> rows = table(4);
    EXPECT_EQ(rows[0].OnRelease().Text, "ERR11");
    AllocateOrStop(rows);
    EXPECT_EQ(flags.GetBounds(), (Bounds<1>{{0}, {3}}));
    EXPECT_EQ(flags(3), 1);
    EXPECT_EQ(depth(2, 3), -9.9e15f);
    EXPECT_EQ(mass.GetBounds(), (Bounds<3>{{1, 1, 1}, {2, 3, 4}}));
    EXPECT_EQ(mass(2, 3, 4), 0.5);
    ReleaseAll(rows);
    EXPECT_FALSE(flags.Allocated() || depth.Allocated() || mass.Allocated());

    // 2 x 3 x 100 doubles pass a cap that the first two rows fit under.
    ScopedAllocationCap cap(1024);
    // The rows need 16, 24 and 4800 bytes, so only the third passes the cap of 1024.
    EXPECT_STOP(AllocateOrStop(table(100)), "ERR03");
    // Rows before the failing one are not rolled back.
    EXPECT_TRUE(flags.Allocated());
    EXPECT_TRUE(depth.Allocated());
    EXPECT_FALSE(mass.Allocated());
}

}  // namespace
