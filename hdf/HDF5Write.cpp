// Groups, data-set writing and the "Minimum", "Maximum" and "Units" attributes
// of HDF5 result files.
#include "hdf/HDF5.h"

#include "hdf/HDF5Internal.h"

#include "foundation/Runtime.h"
#include "foundation/Text.h"

#include <algorithm>
#include <string>
#include <type_traits>
#include <vector>

namespace ModuleHDF5 {

using detail::Fail;
using detail::Hid;
using detail::LibraryName;

namespace {

// Reads a one-value attribute as a 4-byte real; an attribute of several
// values would not fit and counts as unreadable.
bool ReadSingleReal(hid_t attr, float& value) {
    Hid space(H5Aget_space(attr), H5Sclose);
    if (!space.Valid() || H5Sget_simple_extent_npoints(space.Get()) != 1) return false;
    return H5Aread(attr, H5T_NATIVE_FLOAT, &value) >= 0;
}

// Texts of one attribute step: "<routine> - ModuleHDF5 - ERRnn".
std::string Code(int number) { return number < 10 ? "ERR0" + std::to_string(number) : "ERR" + std::to_string(number); }

// The identifiers that PrepareWrite opens for one data set.
struct WriteHandles {
    Hid Space;
    Hid Properties;
    Hid Group;
    Hid DataSet;
};

// Creates the data space, the one-chunk deflated creation list, opens the group
// and creates the data set. Extents are ours (fastest first).
WriteHandles PrepareWrite(hid_t FileID, int Rank, const std::array<hsize_t, 3>& Extents, hid_t Type,
                          std::string_view GroupName, const std::string& DataSetName) {
    hsize_t dims[3];
    for (int d = 0; d < Rank; ++d) dims[d] = Extents[Rank - 1 - d];

    WriteHandles h;
    h.Space = Hid(H5Screate_simple(Rank, dims, dims), H5Sclose);
    if (!h.Space.Valid()) Fail("PrepareWrite", "ERR01");
    h.Properties = Hid(H5Pcreate(H5P_DATASET_CREATE), H5Pclose);
    // No modification times in the object headers: a run written again is the
    // same file, byte for byte.
    if (!h.Properties.Valid() || H5Pset_obj_track_times(h.Properties.Get(), false) < 0) Fail("PrepareWrite", "ERR02");
    if (H5Pset_chunk(h.Properties.Get(), Rank, dims) < 0) Fail("PrepareWrite", "ERR03");
    if (H5Pset_deflate(h.Properties.Get(), 5) < 0) Fail("PrepareWrite", "ERR04");
    const std::string group = LibraryName(GroupName);
    h.Group = Hid(H5Gopen2(FileID, group.c_str(), H5P_DEFAULT), H5Gclose);
    if (!h.Group.Valid()) Fail("PrepareWrite", "ERR05");
    h.DataSet = Hid(H5Dcreate2(h.Group.Get(), DataSetName.c_str(), Type, h.Space.Get(), H5P_DEFAULT,
                               h.Properties.Get(), H5P_DEFAULT),
                    H5Dclose);
    if (!h.DataSet.Valid()) Fail("PrepareWrite", "ERR06");
    return h;
}

void FinishWrite(WriteHandles& h) {
    if (h.Group.Close() < 0) Fail("FinishWrite", "ERR01");
    if (h.DataSet.Close() < 0) Fail("FinishWrite", "ERR02");
    if (h.Properties.Close() < 0) Fail("FinishWrite", "ERR03");
    if (h.Space.Close() < 0) Fail("FinishWrite", "ERR04");
}

// The arrays one writer call was given, by rank.
template <class T>
struct GivenArrays {
    Array1DView<const T> A1;
    Array2DView<const T> A2;
    Array3DView<const T> A3;
};

// Rank of the one array given; 0 when none or more than one is given.
template <class A>
int GivenRank(const A& a) {
    const int count = (a.A1.IsNull() ? 0 : 1) + (a.A2.IsNull() ? 0 : 1) + (a.A3.IsNull() ? 0 : 1);
    if (count != 1) return 0;
    return !a.A3.IsNull() ? 3 : !a.A2.IsNull() ? 2 : 1;
}

// Lower and upper limits of the instance for each rank dimension.
struct Box {
    int Rank = 0;
    std::array<int, 3> Lower{};
    std::array<int, 3> Upper{};
    std::array<hsize_t, 3> Extents{1, 1, 1};  // fastest first
    std::size_t Count = 1;
};

Box LimitsBox(const HDF5Object& obj, int rank) {
    Box b;
    b.Rank = rank;
    b.Lower = {obj.ILB, obj.JLB, obj.KLB};
    b.Upper = {obj.IUB, obj.JUB, obj.KUB};
    return b;
}

// True when every dimension in use has at least one cell.
bool HasCells(Box& b) {
    for (int d = 0; d < b.Rank; ++d) {
        const long long n = static_cast<long long>(b.Upper[d]) - b.Lower[d] + 1;
        if (n <= 0) return false;
        b.Extents[d] = static_cast<hsize_t>(n);
    }
    return true;
}

template <class V>
bool ArrayHolds(const V& view, const Box& b) {
    for (int d = 0; d < b.Rank; ++d)
        if (b.Lower[d] < view.LBound(d + 1) || b.Upper[d] > view.UBound(d + 1)) return false;
    return true;
}

// Whether a value is the fill value of the results (cells that nothing
// computed, land among them): -9.9E15 as a 4-byte real, or as written in 8
// bytes. Integer data sets (masks) have none.
template <class T>
bool IsFill(T v) {
    if constexpr (std::is_floating_point_v<T>)
        return v == static_cast<T>(tidra::NullReal) || v == static_cast<T>(-9.9e15);
    else
        return false;
}

// Gathers the cells within the box in storage order (I fastest) and takes the
// extremes in that order over the cells that do not hold the fill value: the
// first such cell starts both, later cells replace only when strictly smaller
// or larger. Without such a cell both stay as given.
template <class T, class V>
void Gather(const V& view, const Box& b, std::vector<T>& buffer, T& minimum, T& maximum, bool& any) {
    const int nI = b.Upper[0] - b.Lower[0] + 1;
    const int kLo = b.Rank >= 3 ? b.Lower[2] : 0, kHi = b.Rank >= 3 ? b.Upper[2] : 0;
    const int jLo = b.Rank >= 2 ? b.Lower[1] : 0, jHi = b.Rank >= 2 ? b.Upper[1] : 0;
    buffer.resize(b.Count);
    T* out = buffer.data();
    for (int k = kLo; k <= kHi; ++k) {
        for (int j = jLo; j <= jHi; ++j) {
            const T* row;
            if constexpr (std::is_same_v<V, Array1DView<const T>>) row = &view(b.Lower[0]);
            else if constexpr (std::is_same_v<V, Array2DView<const T>>) row = &view(b.Lower[0], j);
            else row = &view(b.Lower[0], j, k);
            std::copy(row, row + nI, out);
            out += nI;
        }
    }
    any = false;
    for (const T v : buffer) {
        if (IsFill(v)) continue;
        if (!any) {
            minimum = v;
            maximum = v;
            any = true;
        }
        if (v < minimum) minimum = v;
        if (v > maximum) maximum = v;
    }
}

template <class T>
void WriteData(const char* routine, int HDF5ID, std::string_view GroupName, std::string_view Name,
               std::string_view Units, const GivenArrays<T>& arrays, std::optional<int> OutputNumber, int* STAT) {
    if (!tidra::Enter(tidra::Gate::Modify, detail::HeaderOf(HDF5ID), STAT)) return;
    HDF5Object& obj = LocateObjHDF5(HDF5ID);
    tidra::ScopedWriteLock lock(obj.Header, HDF5Locks());
    detail::SetWorking(&obj, "write", OutputNumber.value_or(0));

    // Exactly one array: a second one could not fill the data set of the first.
    const int rank = GivenRank(arrays);
    if (rank == 0) Fail(routine, "ERR01");
    Box box = LimitsBox(obj, rank);
    // The library takes an empty extent and fails only later: refuse it here.
    if (!HasCells(box)) Fail("PrepareWrite", "ERR01");
    const char* writeCode = rank == 1 ? "ERR08" : rank == 2 ? "ERR08a" : "ERR08b";
    // Limits outside the array would read beyond it: nothing is written.
    const bool inside = rank == 1 ? ArrayHolds(arrays.A1, box)
                        : rank == 2 ? ArrayHolds(arrays.A2, box)
                                    : ArrayHolds(arrays.A3, box);
    if (!inside) Fail(routine, writeCode);
    box.Count = 1;
    for (int d = 0; d < rank; ++d) box.Count *= static_cast<std::size_t>(box.Extents[d]);

    std::vector<T> buffer;
    T minimum{}, maximum{};
    bool any = false;
    if (rank == 1) Gather(arrays.A1, box, buffer, minimum, maximum, any);
    else if (rank == 2) Gather(arrays.A2, box, buffer, minimum, maximum, any);
    else Gather(arrays.A3, box, buffer, minimum, maximum, any);

    const std::string dataSetName = OutputNumber ? BuildNumberedName(Name, *OutputNumber) : tidra::Trim(Name);
    // The room to close the file, the disk asked first for the values too: a
    // full disk stops the run before the library writes into it.
    detail::KeepRoom(obj, buffer.size() * sizeof(T) + 4096);

    WriteHandles h = PrepareWrite(obj.FileID, rank, box.Extents, detail::NativeType<T>(), GroupName, LibraryName(dataSetName));
    if (H5Dwrite(h.DataSet.Get(), detail::NativeType<T>(), H5S_ALL, H5S_ALL, H5P_DEFAULT, buffer.data()) < 0)
        Fail(routine, writeCode);
    // A data set of fill values only has the extremes of no value at all, and
    // leaves its group's as they are.
    const float fMinimum = any ? static_cast<float>(minimum) : HDF5NoMinimum;
    const float fMaximum = any ? static_cast<float>(maximum) : HDF5NoMaximum;
    CreateMinMaxAttribute(h.DataSet.Get(), Units, fMinimum, fMaximum);
    UpdateMinMaxAttribute(h.Group.Get(), fMinimum, fMaximum);
    FinishWrite(h);

    lock.Release();
    tidra::SetStat(STAT, tidra::SUCCESS_);
}

}  // namespace

void HDF5CreateGroup(int HDF5ID, std::string_view GroupName, int* STAT) {
    if (!tidra::Enter(tidra::Gate::Modify, detail::HeaderOf(HDF5ID), STAT)) return;
    HDF5Object& obj = LocateObjHDF5(HDF5ID);
    tidra::ScopedWriteLock lock(obj.Header, HDF5Locks());
    detail::SetWorking(&obj, "write");
    detail::KeepRoom(obj);
    const std::string path = LibraryName(GroupName);
    // Without modification times, as the data sets (PrepareWrite).
    Hid creation(H5Pcreate(H5P_GROUP_CREATE), H5Pclose);
    if (!creation.Valid() || H5Pset_obj_track_times(creation.Get(), false) < 0) Fail("HDF5CreateGroup", "ERR01");
    Hid group(H5Gcreate2(obj.FileID, path.c_str(), H5P_DEFAULT, creation.Get(), H5P_DEFAULT), H5Gclose);
    if (!group.Valid()) Fail("HDF5CreateGroup", "ERR01");
    CreateMinMaxAttribute(group.Get());
    if (group.Close() < 0) Fail("HDF5CreateGroup", "ERR02");
    lock.Release();
    tidra::SetStat(STAT, tidra::SUCCESS_);
}

void CreateMinMaxAttribute(hid_t ObjID, std::optional<std::string_view> Units, std::optional<float> Minimum,
                           std::optional<float> Maximum) {
    const auto fail = [](int n) { Fail("CreateMinMaxAttribute", Code(n)); };
    Hid space(H5Screate(H5S_SCALAR), H5Sclose);
    if (!space.Valid()) fail(1);
    Hid minimumAttr(H5Acreate2(ObjID, "Minimum", H5T_NATIVE_FLOAT, space.Get(), H5P_DEFAULT, H5P_DEFAULT), H5Aclose);
    if (!minimumAttr.Valid()) fail(2);
    Hid maximumAttr(H5Acreate2(ObjID, "Maximum", H5T_NATIVE_FLOAT, space.Get(), H5P_DEFAULT, H5P_DEFAULT), H5Aclose);
    if (!maximumAttr.Valid()) fail(3);
    const float minimum = Minimum.value_or(HDF5NoMinimum);
    if (H5Awrite(minimumAttr.Get(), H5T_NATIVE_FLOAT, &minimum) < 0) fail(Minimum ? 4 : 5);
    const float maximum = Maximum.value_or(HDF5NoMaximum);
    if (H5Awrite(maximumAttr.Get(), H5T_NATIVE_FLOAT, &maximum) < 0) fail(Maximum ? 6 : 7);
    if (minimumAttr.Close() < 0) fail(8);
    if (maximumAttr.Close() < 0) fail(9);
    if (space.Close() < 0) fail(10);
    if (!Units) return;

    const std::string units = tidra::TrimRight(*Units);
    Hid unitsSpace(H5Screate(H5S_SCALAR), H5Sclose);
    if (!unitsSpace.Valid()) fail(11);
    // One-byte characters filled out with blanks, no terminator.
    Hid type(H5Tcopy(H5T_FORTRAN_S1), H5Tclose);
    if (!type.Valid()) fail(12);
    if (units.empty() || H5Tset_size(type.Get(), units.size()) < 0) fail(13);
    Hid unitsAttr(H5Acreate2(ObjID, "Units", type.Get(), unitsSpace.Get(), H5P_DEFAULT, H5P_DEFAULT), H5Aclose);
    if (!unitsAttr.Valid()) fail(14);
    if (H5Awrite(unitsAttr.Get(), type.Get(), units.data()) < 0) fail(15);
    if (type.Close() < 0) fail(16);
    if (unitsAttr.Close() < 0) fail(17);
    if (unitsSpace.Close() < 0) fail(18);
}

void UpdateMinMaxAttribute(hid_t ObjID, float Minimum, float Maximum) {
    const auto fail = [](int n) { Fail("UpdateMinMaxAttribute", Code(n)); };
    {
        Hid attr(H5Aopen(ObjID, "Minimum", H5P_DEFAULT), H5Aclose);
        if (!attr.Valid()) fail(1);
        float stored = 0.0f;
        if (!ReadSingleReal(attr.Get(), stored)) fail(2);
        if (Minimum < stored && H5Awrite(attr.Get(), H5T_NATIVE_FLOAT, &Minimum) < 0) fail(3);
        if (attr.Close() < 0) fail(4);
    }
    Hid attr(H5Aopen(ObjID, "Maximum", H5P_DEFAULT), H5Aclose);
    if (!attr.Valid()) fail(5);
    float stored = 0.0f;
    if (!ReadSingleReal(attr.Get(), stored)) fail(6);
    if (Maximum > stored && H5Awrite(attr.Get(), H5T_NATIVE_FLOAT, &Maximum) < 0) fail(7);
    if (attr.Close() < 0) fail(8);
}

std::string BuildNumberedName(std::string_view Name, int Number) {
    const char* prefix = Number < 10 ? "_0000" : Number < 100 ? "_000" : Number < 1000 ? "_00" : Number < 10000 ? "_0" : "_";
    std::string result = tidra::Trim(Name) + prefix + std::to_string(Number);
    if (result.size() > HDF5ItemTextLength) result.resize(HDF5ItemTextLength);
    return result;
}

void HDF5WriteDataR4(int HDF5ID, std::string_view GroupName, std::string_view Name, std::string_view Units,
                     Array1DView<const float> Array1D, Array2DView<const float> Array2D,
                     Array3DView<const float> Array3D, std::optional<int> OutputNumber, int* STAT) {
    WriteData<float>("HDF5WriteDataR4", HDF5ID, GroupName, Name, Units, {Array1D, Array2D, Array3D}, OutputNumber,
                     STAT);
}

void HDF5WriteDataR8(int HDF5ID, std::string_view GroupName, std::string_view Name, std::string_view Units,
                     Array1DView<const double> Array1D, Array2DView<const double> Array2D,
                     Array3DView<const double> Array3D, std::optional<int> OutputNumber, int* STAT) {
    WriteData<double>("HDF5WriteDataR8", HDF5ID, GroupName, Name, Units, {Array1D, Array2D, Array3D},
                      OutputNumber, STAT);
}

void HDF5WriteDataI4(int HDF5ID, std::string_view GroupName, std::string_view Name, std::string_view Units,
                     Array1DView<const int> Array1D, Array2DView<const int> Array2D, Array3DView<const int> Array3D,
                     std::optional<int> OutputNumber, int* STAT) {
    WriteData<int>("HDF5WriteDataI4", HDF5ID, GroupName, Name, Units, {Array1D, Array2D, Array3D}, OutputNumber,
                   STAT);
}

}  // namespace ModuleHDF5
