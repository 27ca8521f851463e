// ModuleHDFOutput: reading one 4-byte real data set back into a 1-D, 2-D or
// 3-D array.
#include "foundation/Allocate.h"
#include "foundation/Instance.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "hdf/HDFOutput.h"
#include "hdf/HDFOutputInternal.h"
#include "platform/FileUnits.h"
#include "platform/HeldFiles.h"

#include <mfhdf.h>

#include <cstring>

#include <vector>

namespace ModuleHDFOutput {

using namespace tidra;
using detail::AttachedVGroup;
using detail::IstatStop;

namespace {

constexpr const char* Routine = "HDFReadScalar";

// Used for failed allocations; ReadStop(3) ends in "ERR03."
std::string ReadStop(int number) {
    return "Subroutine HDFReadScalar; module ModuleHDFOutput.ERR" + std::string(number < 10 ? "0" : "") +
           std::to_string(number) + ".";
}

// A data set opened for reading; closed quietly when a stop unwinds.
class DataSetAccess {
public:
    explicit DataSetAccess(int32 id) : id_(id) {}
    // An id of -1 means nothing to close: either the select failed or End has already closed it.
    ~DataSetAccess() {
        if (id_ != -1) SDendaccess(id_);
    }
    // A copy would close the same id a second time.
    DataSetAccess(const DataSetAccess&) = delete;
    DataSetAccess& operator=(const DataSetAccess&) = delete;
    int32 Id() const { return id_; }
    // The id is cleared before the library call, so the destructor does not try again even when
    // this close fails. Unlike the destructor it hands back the status for the caller to check.
    int End() {
        const int32 id = id_;
        id_ = -1;
        return SDendaccess(id);
    }

private:
    int32 id_;
};

struct DataSetInfo {
    int32 Rank = 0;
    int32 Dims[H4_MAX_VAR_DIMS] = {};  // the library's order, slowest first
};

// Index of the data set named DataSetName among the members of the group
// VGroupName; the last one of that name wins.
int32 FindByName(const HDFOutputObject& o, AttachedVGroup& group) {
    const std::string groupName = TrimRight(o.VGroupName);
    // The group is looked up by name in the whole file. It stays attached in the caller's object,
    // which detaches it after the data has been read.
    const int32 ref = Vfind(o.FileID, groupName.c_str());
    group.Reset(Vattach(o.FileID, ref, "r"));
    const int32 n = Vntagrefs(group.Id());
    if (n <= 0) Stop("HDFReadScalar - ModuleHDFOutput - ERR00");

    std::vector<int32> tags, refs;
    AllocateOrStop(tags, static_cast<std::size_t>(n), 0, AllocationStop::Plain("HDFReadScalar - ModuleHDFOutput - ERR01"));
    AllocateOrStop(refs, static_cast<std::size_t>(n), 0, AllocationStop::Plain("HDFReadScalar - ModuleHDFOutput - ERR02"));
    if (Vgettagrefs(group.Id(), tags.data(), refs.data(), n) == -1) Stop("HDFReadScalar - ModuleHDFOutput - ERR03");

    const std::string wanted = TrimRight(o.DataSetName);
    int32 found = -1;
    for (int32 m = 0; m < n; ++m) {
        if (tags[m] != DFTAG_NDG) continue;
        // Members are listed by reference number, but the select wants an index, and the index is
        // also what the caller gets.
        const int32 index = SDreftoindex(o.SDID, refs[m]);
        // Closed at the end of each pass, so a long member list does not pile up open data sets.
        DataSetAccess set(SDselect(o.SDID, index));
        char name[H4_MAX_NC_NAME + 1] = {};
        DataSetInfo info;
        int32 type = 0, attributes = 0;
        // A data set whose description cannot be read is passed over. There is no early exit,
        // which is why a later match replaces an earlier one.
        if (SDgetinfo(set.Id(), name, &info.Rank, info.Dims, &type, &attributes) != FAIL && TrimRight(name) == wanted)
            found = index;
    }
    if (found == -1) {
        // The names are printed before the stop, since its own text does not say what was looked
        // for.
        WriteLine("Element : " + CutPad(o.DataSetName, TextLength));
        WriteLine("Property: " + CutPad(o.VGroupName, TextLength));
        WriteLine("Not found in file: " + CutPad(o.FileName, FileNameLength));
        Stop("HDFReadScalar - ModuleHDFOutput - ERR04");
    }
    return found;
}

// A value of number type `type` at p as a 4-byte real.
float AsReal(int32 type, const unsigned char* p) {
    // The argument only picks the type. The bytes are copied because p points into plain bytes and
    // need not be aligned for T.
    auto get = [p]<class T>(T) {
        T v;
        std::memcpy(&v, p, sizeof v);
        // Large integers are rounded: a 4-byte real holds 24 significant bits, so 16777217 becomes
        // 16777216.
        return static_cast<float>(v);
    };
    switch (type) {
    case DFNT_FLOAT64: return get(float64{});
    case DFNT_INT32: return get(int32{});
    case DFNT_UINT32: return get(uint32{});
    case DFNT_INT16: return get(int16{});
    case DFNT_UINT16: return get(uint16{});
    case DFNT_INT8: return get(int8{});
    case DFNT_UINT8:
    case DFNT_UCHAR8: return get(uint8{});
    case DFNT_CHAR8: return get(char8{});
    default: return get(float32{});
    }
}

// The whole data set, fastest index first, as 4-byte reals. The library
// writes the values in the data set's own number type, so they are read into
// room of that size and converted; a type without a size is a read failure.
std::vector<float> ReadWhole(const HDFOutputObject& o, DataSetAccess& set, const DataSetInfo& info, int32 type,
                             int allocationStop, int readStop, int endStop) {
    std::size_t count = 1;
    // Dimensions 3, 4 and 5 give 60 values. One dimension of 0 makes the count 0, and the read is
    // then skipped.
    for (int32 r = 0; r < info.Rank; ++r) count *= static_cast<std::size_t>(info.Dims[r]);
    const int32 size = DFKNTsize(type);
    if (count > 0 && size <= 0) IstatStop(Routine, readStop);
    std::vector<float> work;
    AllocateOrStop(work, count, 0.0f, AllocationStop::Plain(ReadStop(allocationStop)));
    std::vector<unsigned char> raw;
    // 4-byte reals go straight into work; only other types need the second buffer. 60 values of 2
    // bytes take 120 bytes.
    if (type != DFNT_FLOAT32 && count > 0)
        AllocateOrStop(raw, count * static_cast<std::size_t>(size), 0, AllocationStop::Plain(ReadStop(allocationStop)));
    int32 start[H4_MAX_VAR_DIMS] = {}, stride[H4_MAX_VAR_DIMS] = {};
    // The object holds three starts and strides, so no more are copied.
    for (int32 r = 0; r < info.Rank && r < 3; ++r) {
        start[r] = o.Start[static_cast<std::size_t>(r)];
        stride[r] = o.Stride[static_cast<std::size_t>(r)];
    }
    void* target = raw.empty() ? static_cast<void*>(work.data()) : static_cast<void*>(raw.data());
    // The dimensions serve as the edges, so the whole set is read. The cast is there because the
    // library's parameter is not const.
    if (count > 0 && SDreaddata(set.Id(), start, stride, const_cast<int32*>(info.Dims), target) != 0)
        IstatStop(Routine, readStop);
    for (std::size_t n = 0; n < count && !raw.empty(); ++n)
        work[n] = AsReal(type, raw.data() + n * static_cast<std::size_t>(size));
    // The data set is closed here, so callers must take all they need from it before this call.
    // They pass their own stop numbers, which show which reader failed.
    if (set.End() != 0) IstatStop(Routine, endStop);
    return work;
}

// Size a 1-D or 2-D array expects of the data set in one dimension; -1 when
// the array starts neither at 0 nor at 1.
template <class View>
int ExpectedSize(const View& v, int dim) {
    if (v.Extent(dim) == 0) return 0;
    // Bounds 0..11 are taken as 10 cells with a margin on each side, and bounds 1..10 as the same
    // 10 without one.
    if (v.LBound(dim) == 0) return v.UBound(dim) - 1;
    if (v.LBound(dim) == 1) return v.UBound(dim);
    return -1;
}

void Read3D(const HDFOutputObject& o, DataSetAccess& set, Array3DView<float> data) {
    DataSetInfo info;
    char name[H4_MAX_NC_NAME + 1] = {};
    int32 type = 0, attributes = 0;
    if (SDgetinfo(set.Id(), name, &info.Rank, info.Dims, &type, &attributes) != 0) IstatStop(Routine, 2);
    // Sizes fastest first: layers, columns, rows.
    const int d1 = info.Dims[2], d2 = info.Dims[1], d3 = info.Dims[0];
    // The lower bounds in the object say where the block is placed in the array. With ILB = 2 and
    // d2 = 4 it fills 2..5, so the first upper bound must be at least 5.
    const bool fits = info.Rank == 3 && o.ILB >= data.LBound(1) && o.ILB - 1 <= data.UBound(1) - d2 &&
                      o.JLB >= data.LBound(2) && o.JLB - 1 <= data.UBound(2) - d3 && o.KLB >= data.LBound(3) &&
                      o.KLB - 1 <= data.UBound(3) - d1;
    if (!fits) Stop("Error reading Scalar 3D - subroutine HDFReadScalar - ModuleHDFOutPut - Error 07");
    const std::vector<float> work = ReadWhole(o, set, info, type, 10, 3, 4);
    std::size_t n = 0;
    // The file's fastest index becomes the array's third. As n simply counts up, the loops must
    // stay nested in the file's order.
    for (int c = 1; c <= d3; ++c)
        for (int b = 1; b <= d2; ++b)
            for (int a = 1; a <= d1; ++a) data(o.ILB + b - 1, o.JLB + c - 1, o.KLB + a - 1) = work[n++];
}

void Read2D(const HDFOutputObject& o, DataSetAccess& set, Array2DView<float> data) {
    const int expectedI = ExpectedSize(data, 1), expectedJ = ExpectedSize(data, 2);
    if (expectedI < 0 || expectedJ < 0)
        Stop("Error reading Scalar 2D - subroutine HDFReadScalar - ModuleHDFOutPut - Error 03");
    DataSetInfo info;
    char name[H4_MAX_NC_NAME + 1] = {};
    int32 type = 0, attributes = 0;
    if (SDgetinfo(set.Id(), name, &info.Rank, info.Dims, &type, &attributes) != 0) IstatStop(Routine, 5);
    const int nI = info.Dims[1], nJ = info.Dims[0];
    // The data set may be larger than the array expects, but not smaller.
    if (info.Rank != 2 || nI < expectedI || nJ < expectedJ)
        Stop("Error reading Scalar 2D - subroutine HDFReadScalar - ModuleHDFOutPut - Error 04");
    // The window must lie in the data set and fit the array from index 1.
    const bool empty = o.IUB < o.ILB || o.JUB < o.JLB;
    // A window 3..6 holds 4 values, so the array must reach index 4.
    if (!empty && (o.ILB < 1 || o.IUB > nI || o.JLB < 1 || o.JUB > nJ || o.IUB - o.ILB + 1 > data.UBound(1) ||
                   o.JUB - o.JLB + 1 > data.UBound(2)))
        Stop("Error reading Scalar 2D - subroutine HDFReadScalar - ModuleHDFOutPut - Error 08");
    const std::vector<float> work = ReadWhole(o, set, info, type, 15, 6, 7);
    // An empty window leaves the array as it was, though the data set has still been read and
    // closed with its checks.
    if (empty) return;
    // With nI = 10 and a window starting at i = 3, j = 2, the first value copied is work[2 + 10 *
    // 1] = work[12], and it lands in data(1, 1).
    for (int j = o.JLB; j <= o.JUB; ++j)
        for (int i = o.ILB; i <= o.IUB; ++i)
            data(1 + i - o.ILB, 1 + j - o.JLB) =
                work[static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(nI) * static_cast<std::size_t>(j - 1)];
}

void Read1D(const HDFOutputObject& o, DataSetAccess& set, Array1DView<float> data) {
    const int expected = ExpectedSize(data, 1);
    if (expected < 0) Stop("Error reading Scalar 1D - subroutine HDFReadScalar - ModuleHDFOutPut - Error 05");
    DataSetInfo info;
    char name[H4_MAX_NC_NAME + 1] = {};
    int32 type = 0, attributes = 0;
    if (SDgetinfo(set.Id(), name, &info.Rank, info.Dims, &type, &attributes) != 0) IstatStop(Routine, 8);
    const int nI = info.Dims[0];
    if (info.Rank != 1 || nI < expected)
        Stop("Error reading Scalar 1D - subroutine HDFReadScalar - ModuleHDFOutPut - Error 06");
    const bool empty = o.IUB < o.ILB;
    if (!empty && (o.ILB < 1 || o.IUB > nI || o.IUB - o.ILB + 1 > data.UBound(1)))
        Stop("Error reading Scalar 1D - subroutine HDFReadScalar - ModuleHDFOutPut - Error 08");
    const std::vector<float> work = ReadWhole(o, set, info, type, 17, 9, 10);
    if (empty) return;
    // With ILB = 3 the first value copied is work[2], into data(1).
    for (int i = o.ILB; i <= o.IUB; ++i) data(1 + i - o.ILB) = work[static_cast<std::size_t>(i - 1)];
}

}  // namespace

void HDFReadScalar(HDFOutputObject*& ObjHDF, Array1DView<float> Data1D, Array2DView<float> Data2D,
                   Array3DView<float> Data3D, std::optional<int> Ref, int* STAT) {
    if (!Enter(Gate::Modify, HeaderOf(ObjHDF), STAT)) return;
    HDFOutputObject& o = *ObjHDF;
    ScopedWriteLock lock(HeaderOf(ObjHDF), HDFOutputLocks());
    // Start at 0 and step by 1 in each dimension, so that ReadWhole takes every value; the window
    // is cut out afterwards.
    o.Start = {0, 0, 0};
    o.Stride = {1, 1, 1};

    AttachedVGroup group;
    // A given Ref picks the data set directly, and the names in the object are not used. Without
    // it the search also attaches the group.
    const int32 index = Ref ? SDreftoindex(o.SDID, *Ref) : FindByName(o, group);

    DataSetAccess set(SDselect(o.SDID, index));
    // Here 3-D goes first, the reverse of HDFWriteParticleData. With three null arrays nothing is
    // read and the call still succeeds.
    if (!Data3D.IsNull())
        Read3D(o, set, Data3D);
    else if (!Data2D.IsNull())
        Read2D(o, set, Data2D);
    else if (!Data1D.IsNull())
        Read1D(o, set, Data1D);

    // Only the search by name attached a group, so with a Ref there is nothing to detach.
    if (!Ref && group.Detach() != 0) IstatStop(Routine, 11);
    lock.Release();
    SetStat(STAT, SUCCESS_);
}

// Works without an output object, through its own read-only opening of the file. Any failure gives
// an empty list, not a stop. The extents are in the library's order, so the fastest index comes
// last.
std::vector<int> HDFDataSetExtents(std::string_view File, std::string_view DataSetName) {
    std::vector<int> extents;
    platform::SettleFolderOf(File);
    const int32 sd = SDstart(platform::NativePath(File).c_str(), DFACC_READ);
    if (sd == FAIL) return extents;
    const int32 index = SDnametoindex(sd, std::string(DataSetName).c_str());
    if (index != FAIL) {
        const int32 set = SDselect(sd, index);
        char name[H4_MAX_NC_NAME + 1] = {};
        int32 rank = 0, type = 0, attributes = 0;
        int32 dims[H4_MAX_VAR_DIMS] = {};
        if (set != FAIL && SDgetinfo(set, name, &rank, dims, &type, &attributes) != FAIL)
            for (int32 r = 0; r < rank; ++r) extents.push_back(static_cast<int>(dims[r]));
        // The data set is closed before the file it belongs to.
        if (set != FAIL) SDendaccess(set);
    }
    SDend(sd);
    return extents;
}

}  // namespace ModuleHDFOutput
