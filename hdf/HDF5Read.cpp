// Reading HDF5 result data sets back into arrays: whole data sets within the
// instance's limits, and boxes (hyperslabs) of real or integer data sets.
#include "hdf/HDF5.h"

#include "hdf/HDF5Internal.h"

#include "foundation/Runtime.h"
#include "foundation/Text.h"

#include <algorithm>
#include <string>
#include <vector>

namespace ModuleHDF5 {

using detail::Fail;
using detail::Hid;
using detail::LibraryName;

namespace {

// Library extents of a data space (slowest first); empty when it is not simple.
std::vector<hsize_t> SpaceExtents(hid_t space) {
    // An empty result stands for a failed query and for a scalar space (rank 0) alike. ReadData
    // compares the length with a rank of at least 1, so both are refused there by the same test.
    const int rank = H5Sget_simple_extent_ndims(space);
    if (rank < 0) return {};
    std::vector<hsize_t> dims(static_cast<std::size_t>(rank));
    if (rank > 0 && H5Sget_simple_extent_dims(space, dims.data(), nullptr) < 0) return {};
    return dims;
}

// Left undefined on purpose of the match below: a type that is not a BoundedView has no rank and
// fails to compile instead of getting a default one.
template <class V>
struct RankOf;
template <class T, int R>
struct RankOf<tidra::BoundedView<T, R>> {
    static constexpr int value = R;
};
template <class V>
constexpr int ViewRank() {
    return RankOf<V>::value;
}

// Cell (i, j, k) of a view of any rank; the unused indices are ignored.
template <class V>
auto& Cell(const V& view, int i, int j, int k) {
    // The branches are chosen at compile time, so a 1-D view is never asked for a two- or
    // three-index call it may not have.
    constexpr int rank = ViewRank<V>();
    if constexpr (rank == 1) return view(i);
    else if constexpr (rank == 2) return view(i, j);
    else return view(i, j, k);
}

// Spreads a buffer in storage order (I fastest) over the cells within the
// limits, the inverse of the writers' gathering.
template <class T, class V>
void Spread(const std::vector<T>& buffer, const V& view, const std::array<int, 3>& lower,
            const std::array<int, 3>& upper) {
    // Walks the buffer once, one run of nI values for each (j, k). With limits I 1:3 and J 1:2 in
    // a 2-D array, buffer[0..2] goes to cells (1..3, 1) and buffer[3..5] to (1..3, 2). The buffer
    // must hold exactly the product of the extents, which ReadData has checked beforehand.
    constexpr int rank = ViewRank<V>();
    const int nI = upper[0] - lower[0] + 1;
    // A dimension the view lacks shrinks to a single pass at index 0, so J or K limits left over
    // from an earlier array of higher rank have no effect.
    const int kLo = rank >= 3 ? lower[2] : 0, kHi = rank >= 3 ? upper[2] : 0;
    const int jLo = rank >= 2 ? lower[1] : 0, jHi = rank >= 2 ? upper[1] : 0;
    const T* in = buffer.data();
    for (int k = kLo; k <= kHi; ++k) {
        for (int j = jLo; j <= jHi; ++j) {
            // Copies a whole run from the address of its first cell, which relies on neighbours
            // along the first index being adjacent in memory.
            std::copy(in, in + nI, &Cell(view, lower[0], j, k));
            in += nI;
        }
    }
}

// True when the limits of the first rank dimensions are non-empty and lie within the view's
// bounds, both ends included. The view may be larger than the limits; cells outside them are not
// touched by the read.
template <class V>
bool ViewHolds(const V& view, int rank, const std::array<int, 3>& lower, const std::array<int, 3>& upper) {
    for (int d = 0; d < rank; ++d)
        if (upper[d] < lower[d] || lower[d] < view.LBound(d + 1) || upper[d] > view.UBound(d + 1)) return false;
    return true;
}

// Checks the array, then the data set's shape, and only then reads into a buffer and spreads it.
// Every check stops through Fail before the caller's array is changed, and the Hid owners close
// what is open by then.
template <class T>
void ReadData(const char* routine, int HDF5ID, std::string_view GroupName, std::string_view Name,
              Array1DView<T> A1, Array2DView<T> A2, Array3DView<T> A3, std::optional<int> OutputNumber,
              int* STAT) {
    if (!tidra::Enter(tidra::Gate::Modify, detail::HeaderOf(HDF5ID), STAT)) return;
    HDF5Object& obj = LocateObjHDF5(HDF5ID);
    tidra::ScopedWriteLock lock(obj.Header, HDF5Locks());
    detail::SetWorking(&obj, "read");

    const int given = (A1.IsNull() ? 0 : 1) + (A2.IsNull() ? 0 : 1) + (A3.IsNull() ? 0 : 1);
    if (given != 1) Fail(routine, "ERR01");
    const int rank = !A3.IsNull() ? 3 : !A2.IsNull() ? 2 : 1;
    const std::array<int, 3> lower{obj.ILB, obj.JLB, obj.KLB};
    const std::array<int, 3> upper{obj.IUB, obj.JUB, obj.KUB};

    const std::string group = LibraryName(GroupName);
    Hid groupID(H5Gopen2(obj.FileID, group.c_str(), H5P_DEFAULT), H5Gclose);
    if (!groupID.Valid()) Fail(routine, "ERR05");
    const std::string name = LibraryName(OutputNumber ? BuildNumberedName(Name, *OutputNumber) : tidra::Trim(Name));
    Hid dataSet(H5Dopen2(groupID.Get(), name.c_str(), H5P_DEFAULT), H5Dclose);
    if (!dataSet.Valid()) Fail(routine, "ERR05");

    // The data set must have the shape of the cells within the limits, and the
    // limits must lie inside the array: otherwise the read would run past them.
    const char* readCode = rank == 1 ? "ERR08" : rank == 2 ? "ERR08a" : "ERR08b";
    const bool inside = rank == 1 ? ViewHolds(A1, rank, lower, upper)
                        : rank == 2 ? ViewHolds(A2, rank, lower, upper)
                                    : ViewHolds(A3, rank, lower, upper);
    if (!inside) Fail(routine, readCode);
    // The space is closed at the end of this block. If it could not be obtained, fileDims stays
    // empty and the rank test below stops the read.
    std::vector<hsize_t> fileDims;
    {
        Hid space(H5Dget_space(dataSet.Get()), H5Sclose);
        if (space.Valid()) fileDims = SpaceExtents(space.Get());
    }
    if (static_cast<int>(fileDims.size()) != rank) Fail(routine, readCode);
    std::size_t count = 1;
    for (int d = 0; d < rank; ++d) {
        // The subtraction is done in long long so that distant int limits cannot overflow, and
        // ViewHolds has already ensured an extent of at least 1. For limits 1:10, 1:20, 1:5 the
        // library extents must be (5, 20, 10): d = 0 compares 10 with fileDims[2], and count ends
        // at 1000.
        const auto extent = static_cast<hsize_t>(static_cast<long long>(upper[d]) - lower[d] + 1);
        if (fileDims[static_cast<std::size_t>(rank - 1 - d)] != extent) Fail(routine, readCode);
        count *= static_cast<std::size_t>(extent);
    }

    std::vector<T> buffer(count);
    if (H5Dread(dataSet.Get(), detail::NativeType<T>(), H5S_ALL, H5S_ALL, H5P_DEFAULT, buffer.data()) < 0)
        Fail(routine, readCode);
    if (rank == 1) Spread(buffer, A1, lower, upper);
    else if (rank == 2) Spread(buffer, A2, lower, upper);
    else Spread(buffer, A3, lower, upper);

    // Closed by hand, data set before its group, so that a failed close is reported; the owners'
    // destructors would drop the result. The array is already filled at this point.
    if (dataSet.Close() < 0) Fail(routine, "ERR09");
    if (groupID.Close() < 0) Fail(routine, "ERR07");
    lock.Release();
    tidra::SetStat(STAT, tidra::SUCCESS_);
}

// Demands equal bounds, where ViewHolds accepts a larger array. HDF5ReadHyperSlab needs this
// because it fills the array's storage directly, without a step that skips cells outside the box.
template <class V>
bool ViewIsBox(const V& view, int rank, std::span<const int> lower, std::span<const int> upper) {
    for (int d = 0; d < rank; ++d)
        if (view.LBound(d + 1) != lower[d] || view.UBound(d + 1) != upper[d]) return false;
    return true;
}

}  // namespace

void HDF5ReadDataR4(int HDF5ID, std::string_view GroupName, std::string_view Name, Array1DView<float> Array1D,
                    Array2DView<float> Array2D, Array3DView<float> Array3D, std::optional<int> OutputNumber,
                    int* STAT) {
    ReadData<float>("HDF5ReadDataR4", HDF5ID, GroupName, Name, Array1D, Array2D, Array3D, OutputNumber, STAT);
}

void HDF5ReadDataR8(int HDF5ID, std::string_view GroupName, std::string_view Name, Array1DView<double> Array1D,
                    Array2DView<double> Array2D, Array3DView<double> Array3D, std::optional<int> OutputNumber,
                    int* STAT) {
    ReadData<double>("HDF5ReadDataR8", HDF5ID, GroupName, Name, Array1D, Array2D, Array3D, OutputNumber, STAT);
}

void HDF5ReadDataI4(int HDF5ID, std::string_view GroupName, std::string_view Name, Array1DView<int> Array1D,
                    Array2DView<int> Array2D, Array3DView<int> Array3D, std::optional<int> OutputNumber,
                    int* STAT) {
    ReadData<int>("HDF5ReadDataI4", HDF5ID, GroupName, Name, Array1D, Array2D, Array3D, OutputNumber, STAT);
}

// Takes its box from Lower and Upper and ignores the instance's limits. There is no output number
// either: for a numbered data set the caller passes the full name.
void HDF5ReadHyperSlab(int HDF5ID, std::string_view GroupName, std::string_view Name, std::span<const int> Lower,
                       std::span<const int> Upper, Array1DView<float> Array1D, Array2DView<float> Array2D,
                       Array3DView<float> Array3D, int* STAT) {
    if (!tidra::Enter(tidra::Gate::Modify, detail::HeaderOf(HDF5ID), STAT)) return;
    HDF5Object& obj = LocateObjHDF5(HDF5ID);
    tidra::ScopedWriteLock lock(obj.Header, HDF5Locks());
    detail::SetWorking(&obj, "read");
    const auto fail = [](const char* code) { Fail("HDF5ReadHyperSlab", code); };

    const std::string group = LibraryName(GroupName);
    Hid groupID(H5Gopen2(obj.FileID, group.c_str(), H5P_DEFAULT), H5Gclose);
    if (!groupID.Valid()) fail("ERR01");
    const std::string name = LibraryName(Name);
    Hid dataSet(H5Dopen2(groupID.Get(), name.c_str(), H5P_DEFAULT), H5Dclose);
    if (!dataSet.Valid()) fail("ERR02");
    Hid type(H5Dget_type(dataSet.Get()), H5Tclose);
    if (!type.Valid()) fail("ERR03");
    const H5T_class_t typeClass = H5Tget_class(type.Get());
    if (typeClass == H5T_NO_CLASS) fail("ERR04a");
    if (typeClass != H5T_FLOAT && typeClass != H5T_INTEGER) fail("ERR04b");
    const bool integer = typeClass == H5T_INTEGER;

    Hid fileSpace(H5Dget_space(dataSet.Get()), H5Sclose);
    if (!fileSpace.Valid()) fail("ERR05");
    const int rank = H5Sget_simple_extent_ndims(fileSpace.Get());
    if (rank < 0) fail("ERR06");
    const std::vector<hsize_t> fileDims = SpaceExtents(fileSpace.Get());

    // The array must have the data set's rank and exactly the box as bounds.
    const int arrayRank = !Array3D.IsNull() ? 3 : !Array2D.IsNull() ? 2 : !Array1D.IsNull() ? 1 : 0;
    const int given = (Array1D.IsNull() ? 0 : 1) + (Array2D.IsNull() ? 0 : 1) + (Array3D.IsNull() ? 0 : 1);
    // Also settles the rank for the rest of the routine: a scalar data set has rank 0, which no
    // given array matches, and ranks above 3 match none either, so only 1 to 3 pass.
    if (given != 1 || arrayRank != rank || static_cast<int>(Lower.size()) < rank ||
        static_cast<int>(Upper.size()) < rank)
        fail("ERR09");
    const bool isBox = rank == 1 ? ViewIsBox(Array1D, rank, Lower, Upper)
                       : rank == 2 ? ViewIsBox(Array2D, rank, Lower, Upper)
                                   : ViewIsBox(Array3D, rank, Lower, Upper);
    if (!isBox) fail("ERR09");

    // The box in library order (slowest first); it must lie inside the data set.
    std::vector<hsize_t> offset(static_cast<std::size_t>(rank)), count(static_cast<std::size_t>(rank));
    std::size_t cells = 1;
    // Turns the 1-based inclusive box into zero-based offsets and counts in reversed order. For
    // Lower (2, 3, 1) and Upper (4, 6, 1), offset becomes (0, 2, 1), count (1, 4, 3) and cells 12.
    for (int d = 0; d < rank; ++d) {
        const std::size_t c = static_cast<std::size_t>(rank - 1 - d);
        if (Lower[d] < 1 || Upper[d] < Lower[d] || static_cast<hsize_t>(Upper[d]) > fileDims[c]) fail("ERR08");
        offset[c] = static_cast<hsize_t>(Lower[d] - 1);
        count[c] = static_cast<hsize_t>(Upper[d] - Lower[d] + 1);
        cells *= static_cast<std::size_t>(count[c]);
    }
    // The null stride and block both mean 1, so the selection is one solid box.
    if (H5Sselect_hyperslab(fileSpace.Get(), H5S_SELECT_SET, offset.data(), nullptr, count.data(), nullptr) < 0)
        fail("ERR08");

    Hid memorySpace(H5Screate_simple(rank, count.data(), nullptr), H5Sclose);
    if (!memorySpace.Valid()) fail("ERR09");
    // The memory space is just the box, selected from its origin, so values land from the target's
    // first element onwards without gaps.
    const std::vector<hsize_t> start(static_cast<std::size_t>(rank), 0);
    if (H5Sselect_hyperslab(memorySpace.Get(), H5S_SELECT_SET, start.data(), nullptr, count.data(), nullptr) < 0)
        fail("ERR10");

    float* target = rank == 1 ? Array1D.Data() : rank == 2 ? Array2D.Data() : Array3D.Data();
    const char* readCode = rank == 1 ? "ERR10a" : rank == 2 ? "ERR10b" : "ERR10c";
    // Integers are read as int and converted here. A float holds whole numbers exactly only up to
    // 16777216, so 16777217 comes back as 16777216.
    if (integer) {
        std::vector<int> work(cells);
        if (H5Dread(dataSet.Get(), H5T_NATIVE_INT, memorySpace.Get(), fileSpace.Get(), H5P_DEFAULT, work.data()) < 0)
            fail(readCode);
        std::transform(work.begin(), work.end(), target, [](int v) { return static_cast<float>(v); });
    } else {
        if (H5Dread(dataSet.Get(), H5T_NATIVE_FLOAT, memorySpace.Get(), fileSpace.Get(), H5P_DEFAULT, target) < 0)
            fail(readCode);
    }

    if (memorySpace.Close() < 0) fail("ERR05");
    if (fileSpace.Close() < 0) fail("ERR05");
    type.Close();
    if (dataSet.Close() < 0) fail("ERR05");
    if (groupID.Close() < 0) fail("ERR06");
    lock.Release();
    tidra::SetStat(STAT, tidra::SUCCESS_);
}

}  // namespace ModuleHDF5
