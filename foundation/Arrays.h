// Bounded arrays: any lower bounds, contiguous storage, first index fastest.
// ArrayND<T> owns its storage (and may be unallocated, like an allocatable
// field); ArrayNDView<T> is a non-owning view of one with the same bounds.
//
// Constness: an owning array is deep, so a const array reads only
// (operator() const gives const T&). A view is shallow, like a pointer: a
// const BoundedView<T> still writes its elements, and a BoundedView<const T>
// reads only.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

// An element access is inlined into its caller whatever the optimisation
// (the sanitizer build's -Og inlines nothing else): a loop over an array then
// costs its arithmetic and its bound test, not a chain of calls per element.
// The access reads the layout from plain arrays of its own, not through
// std::array's operator[], which would be a call again.
#define TIDRA_ARRAY_ACCESS [[gnu::always_inline]]

#if defined(TIDRA_BOUNDS_CHECK)
#define TIDRA_ARRAY_CHECK(expr) \
    do {                        \
        if (!(expr)) throw std::out_of_range("array index out of bounds"); \
    } while (0)
#else
#define TIDRA_ARRAY_CHECK(expr) ((void)0)
#endif

namespace tidra {

template <int Rank>
struct Bounds {
    std::array<int, Rank> Lower{};
    std::array<int, Rank> Upper{};  // inclusive; Upper < Lower means empty

    int Extent(int d) const { return Upper[d] >= Lower[d] ? Upper[d] - Lower[d] + 1 : 0; }
    // The number of elements; a count that a size_t cannot hold gives the
    // largest size_t (no allocation can satisfy it).
    std::size_t Count() const {
        std::size_t n = 1;
        for (int d = 0; d < Rank; ++d)
            if (__builtin_mul_overflow(n, static_cast<std::size_t>(Extent(d)), &n)) return static_cast<std::size_t>(-1);
        return n;
    }
    bool Contains(const std::array<int, Rank>& idx) const {
        for (int d = 0; d < Rank; ++d)
            if (idx[d] < Lower[d] || idx[d] > Upper[d]) return false;
        return true;
    }
    bool operator==(const Bounds&) const = default;

    // No element at all: every upper bound below its lower bound.
    static Bounds Empty() {
        Bounds b;
        b.Upper.fill(-1);
        return b;
    }
};

// One row of an array: the elements of every first index at fixed further
// indices, taken once before a loop over the first index. row[i] is element i
// of the row; the loop then walks memory in order without index arithmetic
// through the array object.
template <class T>
class BoundedRow {
public:
    BoundedRow(T* first, int lower) : first_(first), lower_(lower) {}
    TIDRA_ARRAY_ACCESS T& operator[](int i) const { return first_[i - lower_]; }

private:
    T* first_;
    int lower_;
};

// Index arithmetic shared by arrays and views. Element access is given by the
// derived classes, which decide what a const object lends.
template <class T, int Rank>
class BoundedBase {
public:
    BoundedBase() { SetLayout(nullptr, Bounds<Rank>::Empty()); }
    const Bounds<Rank>& GetBounds() const { return bounds_; }
    int LBound(int dim = 1) const { return bounds_.Lower[dim - 1]; }
    int UBound(int dim = 1) const { return bounds_.Upper[dim - 1]; }
    int Extent(int dim = 1) const { return bounds_.Extent(dim - 1); }
    std::size_t Size() const { return bounds_.Count(); }
    bool Contains(int i) const requires(Rank == 1) { return bounds_.Contains({i}); }
    bool Contains(int i, int j) const requires(Rank == 2) { return bounds_.Contains({i, j}); }
    bool Contains(int i, int j, int k) const requires(Rank == 3) { return bounds_.Contains({i, j, k}); }
    bool Contains(int i, int j, int k, int l) const requires(Rank == 4) { return bounds_.Contains({i, j, k, l}); }

protected:
    TIDRA_ARRAY_ACCESS bool In(int d, int index) const { return index >= lower_[d] && index <= upper_[d]; }
    TIDRA_ARRAY_ACCESS T& Element(int i) const requires(Rank == 1) {
        TIDRA_ARRAY_CHECK(data_ && In(0, i));
        return data_[i - lower_[0]];
    }
    TIDRA_ARRAY_ACCESS T& Element(int i, int j) const requires(Rank == 2) {
        TIDRA_ARRAY_CHECK(data_ && In(0, i) && In(1, j));
        return data_[(i - lower_[0]) + stride_[1] * (j - lower_[1])];
    }
    TIDRA_ARRAY_ACCESS T& Element(int i, int j, int k) const requires(Rank == 3) {
        TIDRA_ARRAY_CHECK(data_ && In(0, i) && In(1, j) && In(2, k));
        return data_[(i - lower_[0]) + stride_[1] * (j - lower_[1]) + stride_[2] * (k - lower_[2])];
    }
    TIDRA_ARRAY_ACCESS T& Element(int i, int j, int k, int l) const requires(Rank == 4) {
        TIDRA_ARRAY_CHECK(data_ && In(0, i) && In(1, j) && In(2, k) && In(3, l));
        return data_[(i - lower_[0]) + stride_[1] * (j - lower_[1]) + stride_[2] * (k - lower_[2]) +
                     stride_[3] * (l - lower_[3])];
    }
    // Access that always tests the bounds.
    template <class... I>
    T& CheckedElement(I... idx) const {
        if (!data_ || !bounds_.Contains({static_cast<int>(idx)...}))
            throw std::out_of_range("array index out of bounds");
        return Element(static_cast<int>(idx)...);
    }
    template <class U = T>
    BoundedRow<U> RowAt(int j) const requires(Rank == 2) {
        return {&Element(bounds_.Lower[0], j), bounds_.Lower[0]};
    }
    template <class U = T>
    BoundedRow<U> RowAt(int j, int k) const requires(Rank == 3) {
        return {&Element(bounds_.Lower[0], j, k), bounds_.Lower[0]};
    }
    // An unallocated array or a cleared view has no elements to walk.
    T* EndPointer() const { return data_ ? data_ + Size() : data_; }

    void SetLayout(T* data, const Bounds<Rank>& b) {
        data_ = data;
        bounds_ = b;
        for (int d = 0; d < Rank; ++d) {
            lower_[d] = b.Lower[d];
            upper_[d] = b.Upper[d];
        }
        stride_[0] = 1;
        for (int d = 1; d < Rank; ++d) stride_[d] = stride_[d - 1] * static_cast<std::ptrdiff_t>(b.Extent(d - 1));
    }
    T* data_ = nullptr;
    Bounds<Rank> bounds_ = Bounds<Rank>::Empty();
    // The layout as the element access reads it: bounds_ again, and the strides.
    int lower_[Rank] = {};
    int upper_[Rank] = {};
    std::ptrdiff_t stride_[Rank] = {};
};

template <class T, int Rank>
class BoundedArray;


template <class T, int Rank>
class BoundedView : public BoundedBase<T, Rank> {
public:
    BoundedView() = default;
    BoundedView(T* data, const Bounds<Rank>& b) { this->SetLayout(data, b); }
    template <class U>
    BoundedView(const BoundedArray<U, Rank>& a) requires std::is_same_v<const U, T> {  // NOLINT
        this->SetLayout(a.Data(), a.GetBounds());
    }
    template <class U>
    BoundedView(BoundedArray<U, Rank>& a) requires std::is_same_v<U, T> || std::is_same_v<const U, T> {  // NOLINT
        this->SetLayout(a.Data(), a.GetBounds());
    }
    // A read-only view of a writable one.
    template <class U>
    BoundedView(const BoundedView<U, Rank>& v)  // NOLINT
        requires(std::is_same_v<const U, T> && !std::is_same_v<U, T>) {
        this->SetLayout(v.Data(), v.GetBounds());
    }
    bool IsNull() const { return this->data_ == nullptr; }
    void Clear() { this->SetLayout(nullptr, Bounds<Rank>::Empty()); }

    // A view lends what it points at, whatever the view object's own constness.
    TIDRA_ARRAY_ACCESS T& operator()(int i) const requires(Rank == 1) { return this->Element(i); }
    TIDRA_ARRAY_ACCESS T& operator()(int i, int j) const requires(Rank == 2) { return this->Element(i, j); }
    TIDRA_ARRAY_ACCESS T& operator()(int i, int j, int k) const requires(Rank == 3) { return this->Element(i, j, k); }
    TIDRA_ARRAY_ACCESS T& operator()(int i, int j, int k, int l) const requires(Rank == 4) { return this->Element(i, j, k, l); }
    template <class... I>
    T& At(I... idx) const {
        return this->CheckedElement(idx...);
    }
    // The row of the first index at (j) or (j, k).
    BoundedRow<T> Row(int j) const requires(Rank == 2) { return this->RowAt(j); }
    BoundedRow<T> Row(int j, int k) const requires(Rank == 3) { return this->RowAt(j, k); }
    T* Data() const { return this->data_; }
    T* begin() const { return this->data_; }
    T* end() const { return this->EndPointer(); }
};

template <class T, int Rank>
class BoundedArray : public BoundedBase<T, Rank> {
public:
    BoundedArray() = default;
    explicit BoundedArray(const Bounds<Rank>& b, const T& fill = T{}) { Allocate(b, fill); }
    BoundedArray(int lb, int ub) requires(Rank == 1) { Allocate(Bounds<1>{{lb}, {ub}}); }
    BoundedArray(int ilb, int iub, int jlb, int jub) requires(Rank == 2) {
        Allocate(Bounds<2>{{ilb, jlb}, {iub, jub}});
    }
    BoundedArray(int ilb, int iub, int jlb, int jub, int klb, int kub) requires(Rank == 3) {
        Allocate(Bounds<3>{{ilb, jlb, klb}, {iub, jub, kub}});
    }
    BoundedArray(int ilb, int iub, int jlb, int jub, int klb, int kub, int llb, int lub) requires(Rank == 4) {
        Allocate(Bounds<4>{{ilb, jlb, klb, llb}, {iub, jub, kub, lub}});
    }
    BoundedArray(const BoundedArray& o) : storage_(o.storage_), allocated_(o.allocated_) {
        this->SetLayout(allocated_ ? storage_.data() : nullptr, o.bounds_);
    }
    BoundedArray& operator=(const BoundedArray& o) {
        if (this != &o) {
            storage_ = o.storage_;
            allocated_ = o.allocated_;
            this->SetLayout(allocated_ ? storage_.data() : nullptr, o.bounds_);
        }
        return *this;
    }
    BoundedArray(BoundedArray&& o) noexcept { *this = std::move(o); }
    BoundedArray& operator=(BoundedArray&& o) noexcept {
        storage_ = std::move(o.storage_);
        allocated_ = o.allocated_;
        this->SetLayout(allocated_ ? storage_.data() : nullptr, o.bounds_);
        o.storage_.clear();
        o.allocated_ = false;
        o.SetLayout(nullptr, Bounds<Rank>::Empty());
        return *this;
    }

    // Plain allocation: a failure throws (std::bad_alloc, std::length_error).
    // Model code allocates through AllocateOrStop (foundation/Allocate.h).
    void Allocate(const Bounds<Rank>& b, const T& fill = T{}) {
        storage_.assign(b.Count(), fill);
        allocated_ = true;
        this->SetLayout(storage_.data(), b);
    }
    void Deallocate() {
        storage_.clear();
        storage_.shrink_to_fit();
        allocated_ = false;
        this->SetLayout(nullptr, Bounds<Rank>::Empty());
    }
    bool Allocated() const { return allocated_; }
    void Fill(const T& value) { std::fill(storage_.begin(), storage_.end(), value); }

    TIDRA_ARRAY_ACCESS T& operator()(int i) requires(Rank == 1) { return this->Element(i); }
    TIDRA_ARRAY_ACCESS T& operator()(int i, int j) requires(Rank == 2) { return this->Element(i, j); }
    TIDRA_ARRAY_ACCESS T& operator()(int i, int j, int k) requires(Rank == 3) { return this->Element(i, j, k); }
    TIDRA_ARRAY_ACCESS T& operator()(int i, int j, int k, int l) requires(Rank == 4) { return this->Element(i, j, k, l); }
    TIDRA_ARRAY_ACCESS const T& operator()(int i) const requires(Rank == 1) { return this->Element(i); }
    TIDRA_ARRAY_ACCESS const T& operator()(int i, int j) const requires(Rank == 2) { return this->Element(i, j); }
    TIDRA_ARRAY_ACCESS const T& operator()(int i, int j, int k) const requires(Rank == 3) { return this->Element(i, j, k); }
    TIDRA_ARRAY_ACCESS const T& operator()(int i, int j, int k, int l) const requires(Rank == 4) { return this->Element(i, j, k, l); }
    template <class... I>
    T& At(I... idx) {
        return this->CheckedElement(idx...);
    }
    template <class... I>
    const T& At(I... idx) const {
        return this->CheckedElement(idx...);
    }
    // The row of the first index at (j) or (j, k).
    BoundedRow<T> Row(int j) requires(Rank == 2) { return this->RowAt(j); }
    BoundedRow<T> Row(int j, int k) requires(Rank == 3) { return this->RowAt(j, k); }
    BoundedRow<const T> Row(int j) const requires(Rank == 2) { return this->template RowAt<const T>(j); }
    BoundedRow<const T> Row(int j, int k) const requires(Rank == 3) { return this->template RowAt<const T>(j, k); }
    T* Data() { return this->data_; }
    const T* Data() const { return this->data_; }
    T* begin() { return this->data_; }
    T* end() { return this->EndPointer(); }
    const T* begin() const { return this->data_; }
    const T* end() const { return this->EndPointer(); }

private:
    std::vector<T> storage_;
    bool allocated_ = false;
};

template <class T> using Array1D = BoundedArray<T, 1>;
template <class T> using Array2D = BoundedArray<T, 2>;
template <class T> using Array3D = BoundedArray<T, 3>;
template <class T> using Array4D = BoundedArray<T, 4>;
template <class T> using Array1DView = BoundedView<T, 1>;
template <class T> using Array2DView = BoundedView<T, 2>;
template <class T> using Array3DView = BoundedView<T, 3>;
template <class T> using Array4DView = BoundedView<T, 4>;

}  // namespace tidra
