// ModuleHDFOutput: writing one data set with its attributes, its statistics,
// inserting it into its V group and the group attributes.
#include "foundation/Allocate.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "hdf/HDFOutput.h"
#include "hdf/HDFOutputInternal.h"

#include <mfhdf.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <vector>

namespace ModuleHDFOutput {

using namespace tidra;
using detail::AttachedVGroup;
using detail::IstatStop;
using detail::LibraryText;

namespace {

constexpr float NoMinimum = 1.0e35f;

int Extent(int lower, int upper) { return upper >= lower ? upper - lower + 1 : 0; }

// A data-set writer's name in its failure texts and its number for a failed
// SDwritedata; the other failure numbers are shared by all of them.
struct WriterCodes {
    const char* Routine;
    int Write;
};
constexpr int CodeCompress = 1, CodeFill = 2, CodeRange = 6, CodeName = 7, CodeMaximum = 8, CodeMinimum = 9,
              CodeMedia = 10, CodeUnits = 12, CodeEnd = 26, CodeCreate = 27, CodeDimension = 28;

// The limits of the rank must be set, the window must hold at least one cell
// and the dimension sizes must be those of the window.
void CheckWindow(const HDFOutputObject& o, int rank, const char* unsetText) {
    bool unset = o.ILB == NotSet || o.IUB == NotSet;
    if (rank >= 2) unset = unset || o.JLB == NotSet || o.JUB == NotSet;
    if (rank >= 3) unset = unset || o.KLB == NotSet || o.KUB == NotSet;
    if (unset) Stop(unsetText);

    const int extents[3] = {Extent(o.ILB, o.IUB), Extent(o.JLB, o.JUB), Extent(o.KLB, o.KUB)};
    for (int d = 0; d < rank; ++d)
        if (extents[d] < 1) Stop("Subroutine WriteSDS; module ModuleHDFOutput.ERR03.");
    for (int d = 0; d < rank; ++d)
        if (o.Edges[d] != extents[d]) Stop("Subroutine WriteSDS; module ModuleHDFOutput.ERR04.");
}

// True when the values hold every cell of the window (an empty window needs none).
template <class View>
bool Covers(const HDFOutputObject& o, const View& values, int rank) {
    bool empty = o.IUB < o.ILB;
    if (rank >= 2) empty = empty || o.JUB < o.JLB;
    if (rank >= 3) empty = empty || o.KUB < o.KLB;
    if (empty) return true;
    bool covered = !values.IsNull() && values.LBound(1) <= o.ILB && values.UBound(1) >= o.IUB;
    if (rank >= 2) covered = covered && values.LBound(2) <= o.JLB && values.UBound(2) >= o.JUB;
    if (rank >= 3) covered = covered && values.LBound(3) <= o.KLB && values.UBound(3) >= o.KUB;
    return covered;
}

template <class View>
void CheckValues(const HDFOutputObject& o, const View& values, int rank) {
    // The library takes the values as they lie in memory: exactly the window.
    std::size_t count = 1;
    for (int d = 0; d < rank; ++d) count *= static_cast<std::size_t>(o.Edges[d]);
    if (values.IsNull() || !Covers(o, values, rank) || values.Size() != count)
        Stop("Subroutine WriteSDS; module ModuleHDFOutput.ERR04.");
}

template <class View>
void CheckStatisticsValues(const HDFOutputObject& o, const View& values, int rank) {
    if (!Covers(o, values, rank)) Stop("Subroutine WriteSDS; module ModuleHDFOutput.ERR04.");
}

// Running statistics of one data set.
struct Accumulator {
    float FillValue;
    float Minimum = NoMinimum;
    float Maximum = 0.0f;
    double Sum = 0.0;
    long long Count = 0;

    void First(float value) { Maximum = value; }
    void Add(float value) {
        if (value > Maximum) Maximum = value;
        if (value > FillValue) {
            if (value < Minimum) Minimum = value;
            Sum += value;
            ++Count;
        }
    }
    void Finish(float& minimum, float& maximum, float& mean) const {
        minimum = Minimum;
        maximum = Maximum;
        // With no value above the fill value the data set has no mean: it
        // carries the fill value.
        mean = Count > 0 ? static_cast<float>(Sum / static_cast<double>(Count)) : FillValue;
    }
};

// The steps after SDcreate, common to the three ranks: compress, fill value,
// the values, the range, the attributes, end of access.
void FinishDataSet(HDFOutputObject& o, const WriterCodes& codes, const float* data, const int32* dims, int rank,
                   float minimum, float maximum, float mean) {
    const std::string routine = codes.Routine;
    comp_info compression{};
    compression.deflate.level = 5;
    if (SDsetcompress(o.SDSID, COMP_CODE_DEFLATE, &compression) != 0) IstatStop(routine, CodeCompress);

    float32 fill = o.FillValue;
    if (SDsetfillvalue(o.SDSID, &fill) != 0) IstatStop(routine, CodeFill);
    detail::CountDataSetAttribute(o, "_FillValue");

    int32 start[3] = {0, 0, 0}, stride[3] = {1, 1, 1}, edges[3] = {0, 0, 0};
    for (int d = 0; d < rank; ++d) edges[d] = dims[d];
    if (SDwritedata(o.SDSID, start, stride, edges, const_cast<float*>(data)) != 0) IstatStop(routine, codes.Write);

    float32 max = maximum, min = minimum;
    if (SDsetrange(o.SDSID, &max, &min) != 0) IstatStop(routine, CodeRange);
    detail::CountDataSetAttribute(o, "valid_range");

    const std::string name = LibraryText(o.DataSetName);
    if (SDsetattr(o.SDSID, "Name", DFNT_CHAR8, static_cast<int32>(name.size()), name.c_str()) != 0)
        IstatStop(routine, CodeName);
    detail::CountDataSetAttribute(o, "Name");
    float32 value = maximum;
    if (SDsetattr(o.SDSID, "Maximum", DFNT_FLOAT32, 1, &value) != 0) IstatStop(routine, CodeMaximum);
    detail::CountDataSetAttribute(o, "Maximum");
    value = minimum;
    if (SDsetattr(o.SDSID, "Minimum", DFNT_FLOAT32, 1, &value) != 0) IstatStop(routine, CodeMinimum);
    detail::CountDataSetAttribute(o, "Minimum");
    value = mean;
    if (SDsetattr(o.SDSID, "Media", DFNT_FLOAT32, 1, &value) != 0) IstatStop(routine, CodeMedia);
    detail::CountDataSetAttribute(o, "Media");

    // The library stores no empty text: blank units are kept as one blank, so
    // that every data set carries its attributes in the same order.
    std::string units = LibraryText(o.Units);
    if (units.empty()) units.push_back(' ');
    if (SDsetattr(o.SDSID, "Units", DFNT_CHAR8, static_cast<int32>(units.size()), units.c_str()) != 0)
        IstatStop(routine, CodeUnits);
    detail::CountDataSetAttribute(o, "Units");

    // The strings are stored as the attributes "long_name" and "units"; the
    // empty format and coordinate system are not stored.
    if (SDsetdatastrs(o.SDSID, name.c_str(), units.c_str(), "", "") != 0) {
        WriteLine("WriteSDS - ModuleHDFOutPut - Wrn 01");
    } else {
        if (!name.empty()) detail::CountDataSetAttribute(o, "long_name");
        detail::CountDataSetAttribute(o, "units");
    }

    if (SDendaccess(o.SDSID) != 0) IstatStop(routine, CodeEnd);
}

// Creates the data set; dims in the library's order, slowest first. Its
// dimensions are named by axis and extent, so that data sets of one shape
// share them instead of making new ones each.
void CreateDataSet(HDFOutputObject& o, const WriterCodes& codes, int rank, int32* dims) {
    o.Start = {0, 0, 0};
    o.Stride = {1, 1, 1};
    const std::string name = LibraryText(o.DataSetName);
    detail::SetCurrent(&o);
    // The values uncompressed, and the records of the data set and its group.
    std::uint64_t bytes = 4;
    for (int d = 0; d < rank; ++d) bytes *= static_cast<std::uint64_t>(std::max(dims[d], 1));
    detail::KeepRoom(o, bytes + 4096);
    o.SDSID = SDcreate(o.SDID, name.c_str(), DFNT_FLOAT32, rank, dims);
    if (o.SDSID == -1) IstatStop(codes.Routine, CodeCreate);
    o.SDSRef = SDidtoref(o.SDSID);
    const std::vector<std::string> dimensions = detail::DimensionNames(rank, o.Edges);
    for (int d = 0; d < rank; ++d)
        if (SDsetdimname(SDgetdimid(o.SDSID, d), dimensions[static_cast<std::size_t>(d)].c_str()) != 0)
            IstatStop(codes.Routine, CodeDimension);
    detail::CountDataSet(o, dimensions);
}

// Ends the access of a data set whose writing a stop has interrupted.
struct DataSetAccess {
    HDFOutputObject& Object;
    bool Open = true;
    ~DataSetAccess() {
        if (Open && std::uncaught_exceptions() > 0 && Object.SDSID != -1) SDendaccess(Object.SDSID);
    }
};

void Write1D(HDFOutputObject& o, Array1DView<const float> values, const WriterCodes& codes) {
    CheckWindow(o, 1, "Error in file ModuleHDFOutput -> Error n.SDS 25");
    CheckValues(o, values, 1);
    int32 dims[1] = {o.Edges[0]};
    CreateDataSet(o, codes, 1, dims);
    DataSetAccess access{o};
    float minimum, maximum, mean;
    HDFOutputObject* handle = &o;
    DataSetStatistics1D(handle, minimum, maximum, mean, values);
    FinishDataSet(o, codes, values.Data(), dims, 1, minimum, maximum, mean);
    access.Open = false;
}

void Write2D(HDFOutputObject& o, Array2DView<const float> values, const WriterCodes& codes) {
    CheckWindow(o, 2, "Error in file ModuleHDFOutput -> Error n. 24");
    CheckValues(o, values, 2);
    int32 dims[2] = {o.Edges[1], o.Edges[0]};
    CreateDataSet(o, codes, 2, dims);
    DataSetAccess access{o};
    float minimum, maximum, mean;
    HDFOutputObject* handle = &o;
    DataSetStatistics2D(handle, minimum, maximum, mean, values);
    FinishDataSet(o, codes, values.Data(), dims, 2, minimum, maximum, mean);
    access.Open = false;
}

void Write3D(HDFOutputObject& o, Array3DView<const float> values, const WriterCodes& codes) {
    CheckWindow(o, 3, "Error in file ModuleHDFOutput -> Error n. 23");
    CheckValues(o, values, 3);

    // Work copy with K fastest, then I, then J.
    const int nI = Extent(o.ILB, o.IUB), nJ = Extent(o.JLB, o.JUB), nK = Extent(o.KLB, o.KUB);
    std::vector<float> work;
    AllocateOrStop(work, static_cast<std::size_t>(nI) * nJ * nK, 0.0f,
                   AllocationStop::Plain("Subroutine WriteSDS; module ModuleHDFOutput.ERR02."));
    std::size_t n = 0;
    for (int j = o.JLB; j <= o.JUB; ++j)
        for (int i = o.ILB; i <= o.IUB; ++i)
            for (int k = o.KLB; k <= o.KUB; ++k) work[n++] = values(i, j, k);

    int32 dims[3] = {o.Edges[1], o.Edges[0], o.Edges[2]};
    CreateDataSet(o, codes, 3, dims);
    DataSetAccess access{o};
    float minimum, maximum, mean;
    HDFOutputObject* handle = &o;
    DataSetStatistics3D(handle, minimum, maximum, mean, values);
    FinishDataSet(o, codes, work.data(), dims, 3, minimum, maximum, mean);
    access.Open = false;
}

// The combined writers take exactly one array: with none there are no values,
// with several the data set could not hold them all.
void CheckOneArray(bool given1D, bool given2D, bool given3D) {
    if (int{given1D} + int{given2D} + int{given3D} != 1) Stop("Subroutine WriteSDS; module ModuleHDFOutput.ERR04.");
}

constexpr WriterCodes Codes1D{"WriteSDS1D", 3};
constexpr WriterCodes Codes2D{"WriteSDS2D", 4};
constexpr WriterCodes Codes3D{"WriteSDS3D", 5};

}  // namespace

// ---------------------------------------------------------------------------
// Data-set writers.

void WriteSDS1D(HDFOutputObject*& ObjHDF, Array1DView<const float> Values) { Write1D(*ObjHDF, Values, Codes1D); }

void WriteSDS2D(HDFOutputObject*& ObjHDF, Array2DView<const float> Values) { Write2D(*ObjHDF, Values, Codes2D); }

void WriteSDS3D(HDFOutputObject*& ObjHDF, Array3DView<const float> Values) { Write3D(*ObjHDF, Values, Codes3D); }

void WriteSDS(HDFOutputObject*& ObjHDF, Array1DView<const float> Values1D, Array2DView<const float> Values2D,
              Array3DView<const float> Values3D) {
    CheckOneArray(!Values1D.IsNull(), !Values2D.IsNull(), !Values3D.IsNull());
    if (!Values1D.IsNull())
        Write1D(*ObjHDF, Values1D, WriterCodes{"WriteSDS_old", 3});
    else if (!Values2D.IsNull())
        Write2D(*ObjHDF, Values2D, WriterCodes{"WriteSDS_old", 4});
    else if (!Values3D.IsNull())
        Write3D(*ObjHDF, Values3D, WriterCodes{"WriteSDS_old", 5});
}

// ---------------------------------------------------------------------------
// Statistics over the limits, I fastest, then J, then K.

void DataSetStatistics1D(HDFOutputObject*& ObjHDF, float& Minimum, float& Maximum, float& Mean,
                         Array1DView<const float> Values) {
    const HDFOutputObject& o = *ObjHDF;
    CheckStatisticsValues(o, Values, 1);
    Accumulator a{o.FillValue};
    if (o.IUB >= o.ILB) a.First(Values(o.ILB));
    for (int i = o.ILB; i <= o.IUB; ++i) a.Add(Values(i));
    a.Finish(Minimum, Maximum, Mean);
}

void DataSetStatistics2D(HDFOutputObject*& ObjHDF, float& Minimum, float& Maximum, float& Mean,
                         Array2DView<const float> Values) {
    const HDFOutputObject& o = *ObjHDF;
    CheckStatisticsValues(o, Values, 2);
    Accumulator a{o.FillValue};
    if (o.IUB >= o.ILB && o.JUB >= o.JLB) a.First(Values(o.ILB, o.JLB));
    for (int j = o.JLB; j <= o.JUB; ++j)
        for (int i = o.ILB; i <= o.IUB; ++i) a.Add(Values(i, j));
    a.Finish(Minimum, Maximum, Mean);
}

void DataSetStatistics3D(HDFOutputObject*& ObjHDF, float& Minimum, float& Maximum, float& Mean,
                         Array3DView<const float> Values) {
    const HDFOutputObject& o = *ObjHDF;
    CheckStatisticsValues(o, Values, 3);
    Accumulator a{o.FillValue};
    if (o.IUB >= o.ILB && o.JUB >= o.JLB && o.KUB >= o.KLB) a.First(Values(o.ILB, o.JLB, o.KLB));
    for (int k = o.KLB; k <= o.KUB; ++k)
        for (int j = o.JLB; j <= o.JUB; ++j)
            for (int i = o.ILB; i <= o.IUB; ++i) a.Add(Values(i, j, k));
    a.Finish(Minimum, Maximum, Mean);
}

void DataSetStatistics(HDFOutputObject*& ObjHDF, float& Minimum, float& Maximum, float& Mean,
                       Array1DView<const float> Values1D, Array2DView<const float> Values2D,
                       Array3DView<const float> Values3D) {
    CheckOneArray(!Values1D.IsNull(), !Values2D.IsNull(), !Values3D.IsNull());
    if (!Values1D.IsNull())
        DataSetStatistics1D(ObjHDF, Minimum, Maximum, Mean, Values1D);
    else if (!Values2D.IsNull())
        DataSetStatistics2D(ObjHDF, Minimum, Maximum, Mean, Values2D);
    else if (!Values3D.IsNull())
        DataSetStatistics3D(ObjHDF, Minimum, Maximum, Mean, Values3D);
}

// ---------------------------------------------------------------------------
// Groups.

void InsertObj2VG(HDFOutputObject*& ObjHDF, int Tag) {
    HDFOutputObject& o = *ObjHDF;
    const std::string name = LibraryText(o.VGroupName);
    AttachedVGroup group;

    o.VGroupRef = Vfind(o.FileID, name.c_str());
    if (o.VGroupRef <= 0) {
        // No group of that name yet: a new lone group.
        o.VGroupID = Vattach(o.FileID, -1, "w");
        if (o.VGroupID == -1) IstatStop("InsertObj2VG", 5);
        group.Reset(o.VGroupID);
        detail::CountGroup(o);
        if (Vsetname(o.VGroupID, name.c_str()) != 0) IstatStop("InsertObj2VG", 1);
        if (Vsetclass(o.VGroupID, LibraryText(o.VGroupClass).c_str()) != 0) IstatStop("InsertObj2VG", 2);
        o.VGroupRef = Vfind(o.FileID, name.c_str());
    } else {
        o.VGroupID = Vattach(o.FileID, o.VGroupRef, "w");
        if (o.VGroupID == -1) IstatStop("InsertObj2VG", 5);
        group.Reset(o.VGroupID);
    }

    if (Vaddtagref(o.VGroupID, Tag, o.SDSRef) == -1) IstatStop("InsertObj2VG", 3);
    if (group.Detach() != 0) IstatStop("InsertObj2VG", 4);
}

void detail::InsertObj2VGByRef(HDFOutputObject& o, int Tag, int GroupRef) {
    o.VGroupRef = GroupRef;
    o.VGroupID = Vattach(o.FileID, GroupRef, "w");
    if (o.VGroupID == -1) IstatStop("InsertObj2VG", 5);
    AttachedVGroup group(o.VGroupID);
    if (Vaddtagref(o.VGroupID, Tag, o.SDSRef) == -1) IstatStop("InsertObj2VG", 3);
    if (group.Detach() != 0) IstatStop("InsertObj2VG", 4);
}

namespace {

// True when group attribute `index` holds exactly one value of `type`: only
// then does reading it fill the one value given and no more.
bool SingleValue(int group, int index, int32 type) {
    char name[H4_MAX_NC_NAME + 1] = {};
    int32 attributeType = 0, count = 0, size = 0;
    if (Vattrinfo(group, index, name, &attributeType, &count, &size) == FAIL) return false;
    return attributeType == type && count == 1;
}

// Merges one candidate into a float group attribute: created when absent,
// replaced when `better` prefers the candidate over the stored value.
template <class Better>
void MergeGroupAttribute(HDFOutputObject& o, int group, const char* attribute, float candidate, int createCode,
                         int readCode, int replaceCode, Better better) {
    float32 value = candidate;
    const int index = Vfindattr(group, attribute);
    if (index == -1) {
        if (Vsetattr(group, attribute, DFNT_FLOAT32, 1, &value) != 0) IstatStop("UpdateMinMax", createCode);
        detail::CountGroupAttribute(o);
        return;
    }
    float32 stored = 0.0f;
    if (!SingleValue(group, index, DFNT_FLOAT32) || Vgetattr(group, index, &stored) != 0)
        IstatStop("UpdateMinMax", readCode);
    if (better(stored, candidate)) {
        if (Vsetattr(group, attribute, DFNT_FLOAT32, 1, &value) != 0) IstatStop("UpdateMinMax", replaceCode);
    }
}

}  // namespace

void UpdateMinMax(HDFOutputObject*& ObjHDF, std::optional<float> Value) {
    HDFOutputObject& o = *ObjHDF;
    float32 minimum = 0.0f, maximum = 0.0f;
    if (Value) {
        minimum = 0.0f;
        maximum = *Value;
    } else {
        if (SDreadattr(o.SDSID, SDfindattr(o.SDSID, "Minimum"), &minimum) != 0) IstatStop("UpdateMinMax", 1);
        if (SDreadattr(o.SDSID, SDfindattr(o.SDSID, "Maximum"), &maximum) != 0) IstatStop("UpdateMinMax", 2);
    }

    o.VGroupID = Vattach(o.FileID, o.VGroupRef, "w");
    if (o.VGroupID == -1) IstatStop("UpdateMinMax", 10);
    AttachedVGroup group(o.VGroupID);

    MergeGroupAttribute(o, o.VGroupID, "Minimum", minimum, 3, 4, 5,
                        [](float stored, float candidate) { return stored > candidate; });
    MergeGroupAttribute(o, o.VGroupID, "Maximum", maximum, 6, 7, 8,
                        [](float stored, float candidate) { return stored < candidate; });

    if (group.Detach() != 0) IstatStop("UpdateMinMax", 9);
}

void UpdateNumbersOfInstants(HDFOutputObject*& ObjHDF) {
    HDFOutputObject& o = *ObjHDF;
    o.VGroupID = Vattach(o.FileID, o.VGroupRef, "w");
    if (o.VGroupID == -1) IstatStop("UpdateNumbersOfInstants", 5);
    AttachedVGroup group(o.VGroupID);

    const int index = Vfindattr(o.VGroupID, "NumeroInstantes");
    if (index == -1) {
        int32 count = 1;
        if (Vsetattr(o.VGroupID, "NumeroInstantes", DFNT_INT32, 1, &count) != 0)
            IstatStop("UpdateNumbersOfInstants", 1);
        detail::CountGroupAttribute(o);
    } else {
        int32 count = 0;
        if (!SingleValue(o.VGroupID, index, DFNT_INT32) || Vgetattr(o.VGroupID, index, &count) != 0)
            IstatStop("UpdateNumbersOfInstants", 2);
        ++count;
        if (Vsetattr(o.VGroupID, "NumeroInstantes", DFNT_INT32, 1, &count) != 0)
            IstatStop("UpdateNumbersOfInstants", 3);
    }

    if (group.Detach() != 0) IstatStop("UpdateNumbersOfInstants", 4);
}

void HDFCreateVG_old(int FileID, HDFVGroupRecord& Record, std::string_view Name) {
    Record.Name = CutPad(Name, TextLength);
    Record.VGroupID = Vattach(FileID, -1, "w");
    if (Record.VGroupID == -1) IstatStop("HDFCreateVG_old", 4);
    AttachedVGroup group(Record.VGroupID);
    if (Vsetname(Record.VGroupID, LibraryText(Record.Name).c_str()) != 0) IstatStop("HDFCreateVG_old", 1);
    if (Vsetclass(Record.VGroupID, LibraryText(Record.Class).c_str()) != 0) IstatStop("HDFCreateVG_old", 2);
    Record.VGroupRef = VQueryref(Record.VGroupID);
    if (group.Detach() != 0) IstatStop("HDFCreateVG_old", 3);
}

}  // namespace ModuleHDFOutput
