// Bounded arrays: any lower bounds, contiguous storage, first index fastest.
// ArrayND<T> owns its storage (and may be unallocated, like an allocatable
// field); ArrayNDView<T> is a non-owning view of one with the same bounds.
#pragma once

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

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
    std::size_t Count() const {
        std::size_t n = 1;
        for (int d = 0; d < Rank; ++d) n *= static_cast<std::size_t>(Extent(d));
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

// Index arithmetic shared by arrays and views.
template <class T, int Rank>
class BoundedBase {
public:
    const Bounds<Rank>& GetBounds() const { return bounds_; }
    int LBound(int dim = 1) const { return bounds_.Lower[dim - 1]; }
    int UBound(int dim = 1) const { return bounds_.Upper[dim - 1]; }
    int Extent(int dim = 1) const { return bounds_.Extent(dim - 1); }
    std::size_t Size() const { return bounds_.Count(); }
    bool Contains(int i) const requires(Rank == 1) { return bounds_.Contains({i}); }
    bool Contains(int i, int j) const requires(Rank == 2) { return bounds_.Contains({i, j}); }
    bool Contains(int i, int j, int k) const requires(Rank == 3) { return bounds_.Contains({i, j, k}); }

    T& operator()(int i) const requires(Rank == 1) {
        TIDRA_ARRAY_CHECK(data_ && bounds_.Contains({i}));
        return data_[i - bounds_.Lower[0]];
    }
    T& operator()(int i, int j) const requires(Rank == 2) {
        TIDRA_ARRAY_CHECK(data_ && bounds_.Contains({i, j}));
        return data_[(i - bounds_.Lower[0]) + stride_[1] * (j - bounds_.Lower[1])];
    }
    T& operator()(int i, int j, int k) const requires(Rank == 3) {
        TIDRA_ARRAY_CHECK(data_ && bounds_.Contains({i, j, k}));
        return data_[(i - bounds_.Lower[0]) + stride_[1] * (j - bounds_.Lower[1]) +
                     stride_[2] * (k - bounds_.Lower[2])];
    }
    // Checked access that always tests the bounds.
    template <class... I>
    T& At(I... idx) const {
        if (!data_ || !bounds_.Contains({static_cast<int>(idx)...}))
            throw std::out_of_range("array index out of bounds");
        return (*this)(idx...);
    }
    T* Data() const { return data_; }
    T* begin() const { return data_; }
    // An unallocated array or a cleared view has no elements to walk.
    T* end() const { return data_ ? data_ + Size() : data_; }

protected:
    void SetLayout(T* data, const Bounds<Rank>& b) {
        data_ = data;
        bounds_ = b;
        stride_[0] = 1;
        for (int d = 1; d < Rank; ++d) stride_[d] = stride_[d - 1] * static_cast<std::ptrdiff_t>(b.Extent(d - 1));
    }
    T* data_ = nullptr;
    Bounds<Rank> bounds_ = Bounds<Rank>::Empty();
    std::array<std::ptrdiff_t, Rank> stride_{};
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
    bool IsNull() const { return this->data_ == nullptr; }
    void Clear() { this->SetLayout(nullptr, Bounds<Rank>::Empty()); }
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
    BoundedArray(const BoundedArray& o) : storage_(o.storage_), allocated_(o.allocated_) {
        this->SetLayout(storage_.data(), o.bounds_);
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

private:
    std::vector<T> storage_;
    bool allocated_ = false;
};

template <class T> using Array1D = BoundedArray<T, 1>;
template <class T> using Array2D = BoundedArray<T, 2>;
template <class T> using Array3D = BoundedArray<T, 3>;
template <class T> using Array1DView = BoundedView<T, 1>;
template <class T> using Array2DView = BoundedView<T, 2>;
template <class T> using Array3DView = BoundedView<T, 3>;

}  // namespace tidra
