// ModuleHDFOutput: the output instant, the scalar field writers and the grid writer.
#include "foundation/Allocate.h"
#include "foundation/Format.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "hdf/HDFOutput.h"
#include "hdf/HDFOutputInternal.h"

#include <mfhdf.h>

namespace ModuleHDFOutput {

using namespace tidra;
using detail::IstatStop;
using detail::LibraryText;
using detail::OutputNumberText;
using detail::StoredText;

namespace {

// "hh" "h" "mm" "min" with blanks for a one-digit value, outer blanks removed.
std::string HourText(int hour, int minute) {
    // For hour 9 and minute 5 the pieces join as "  9h 5min" and the trim leaves "9h 5min": the
    // blank before a one-digit minute stays, since it is not at either end.
    return Trim(std::string(" ").append(FormatI(hour, 2)) + "h" + FormatI(minute, 2) + "min");
}

// Scratch copies of a window. Allocation failure stops with the writer's text.
template <class Array, class Bounds>
void AllocateScratch(Array& scratch, const Bounds& bounds, std::string_view failure) {
    AllocateOrStop(scratch, bounds, {}, AllocationStop::Plain(std::string(failure)));
}

}  // namespace

// ---------------------------------------------------------------------------
// Output instant.

void HDFWriteInstant(HDFOutputObject*& ObjHDF, float Time, const std::array<int, 6>& Date,
                     std::optional<int> HighWaterHour, std::optional<int> HighWaterMinute,
                     std::optional<float> Amplitude, int* STAT) {
    // STAT goes into Enter because the refused path returns here without setting it; the other
    // returns of this writer set SUCCESS_ themselves.
    if (!Enter(Gate::Modify, HeaderOf(ObjHDF), STAT)) return;
    // A high-water hour without its minute cannot make a time.
    if (HighWaterHour && !HighWaterMinute) Stop("Subroutine HDFWriteInstant; module ModuleHDFOutput.ERR01.");

    HDFOutputObject& o = *ObjHDF;
    ScopedWriteLock lock(HeaderOf(ObjHDF), HDFOutputLocks());
    // The twin gets its instant before the HDF4 file is asked for room, so a refusal below cannot
    // keep the instant out of the HDF5 file. Instants.Open is raised ahead of that test for the
    // same reason: the instant counts as begun on both paths.
    detail::TwinInstant(o, Date);
    o.Instants.Open = true;

    // An instant the file no longer holds goes to the HDF5 file only.
    if (!detail::AdmitsInstant(o, Amplitude.has_value(), HighWaterHour.has_value())) {
        SetStat(STAT, SUCCESS_);
        return;
    }

    // The window of the object is borrowed for the six date values and must come back as the
    // caller set it, also when a stop unwinds from one of the calls below. Limits still at NotSet
    // are kept and put back in the same way.
    const int keptILB = o.ILB, keptIUB = o.IUB;
    ScopeExit restore([&] {
        o.ILB = keptILB;
        o.IUB = keptIUB;
    });
    o.ILB = 1;
    o.IUB = 6;
    o.Edges[0] = 6;
    o.Rank = 1;
    o.DataSetName = StoredText("Instante_" + OutputNumberText(o.OutputNumber));

    // The array is based at 1 and Date at 0, hence n + 1. For the date 2004, 3, 7, 9, 5, 30,
    // values(1) is 2004 and values(6) is 30. Whole numbers of this size are exact in a float, so
    // the date loses nothing.
    Array1D<float> values(1, 6);
    for (int n = 0; n < 6; ++n) values(n + 1) = static_cast<float>(Date[n]);
    // The flag stays up until the function is left, normally or by a stop, so it also covers the
    // attributes and the bookkeeping after the data set. Without the scope guard a stop would
    // leave it raised for later writes.
    detail::SetWritingInstant(true);
    ScopeExit written([] { detail::SetWritingInstant(false); });
    WriteSDS1D(ObjHDF, values);
    InsertObj2VG(ObjHDF, DataSetTag);

    // The attributes below are set through SDSID, which must still be the data set that WriteSDS1D
    // has just made. One variable can serve for both Time and the amplitude because SDsetattr
    // stores the value before it returns.
    float32 value = Time;
    if (SDsetattr(o.SDSID, "Tempo", DFNT_FLOAT32, 1, &value) != 0) IstatStop("HDFWriteInstant", 1);
    // Counted only after the library accepted the attribute, so that the tally of what the file
    // holds does not run ahead of the file. The same order holds for each attribute below.
    detail::CountDataSetAttribute(o, "Tempo");
    if (Amplitude) {
        value = *Amplitude;
        if (SDsetattr(o.SDSID, "amplitude", DFNT_FLOAT32, 1, &value) != 0) IstatStop("HDFWriteInstant", 2);
        detail::CountDataSetAttribute(o, "amplitude");
    }
    // The year takes four places, month and day two each, with blanks and not zeros in front: 7
    // March 2004 gives "2004/ 3/ 7". The count passed to the library is the text's length, so no
    // terminating zero is stored.
    const std::string day = Trim(std::string(" ").append(FormatI(Date[0], 4)) + "/" + FormatI(Date[1], 2) + "/" + FormatI(Date[2], 2));
    if (SDsetattr(o.SDSID, "dia", DFNT_CHAR8, static_cast<int32>(day.size()), day.c_str()) != 0)
        IstatStop("HDFWriteInstant", 3);
    detail::CountDataSetAttribute(o, "dia");
    const std::string hour = HourText(Date[3], Date[4]);
    if (SDsetattr(o.SDSID, "hora", DFNT_CHAR8, static_cast<int32>(hour.size()), hour.c_str()) != 0)
        IstatStop("HDFWriteInstant", 4);
    detail::CountDataSetAttribute(o, "hora");
    // The minute can be read without a further test, because an hour that came without one has
    // already stopped at the top.
    if (HighWaterHour) {
        const std::string highWater = HourText(*HighWaterHour, *HighWaterMinute);
        if (SDsetattr(o.SDSID, "preia_mar", DFNT_CHAR8, static_cast<int32>(highWater.size()), highWater.c_str()) !=
            0)
            IstatStop("HDFWriteInstant", 5);
        detail::CountDataSetAttribute(o, "preia_mar");
    }

    // The guard is disarmed and the limits are put back by hand, because the caller's window has
    // to be in place before the bookkeeping below and not merely when the function ends.
    restore.Release();
    o.ILB = keptILB;
    o.IUB = keptIUB;

    UpdateNumbersOfInstants(ObjHDF);
    // Comes last, once the data set, its attributes and the group's count are done: it marks this
    // output number as the last one the file holds, which would be untrue if a call above had
    // stopped.
    detail::CountInstant(o);
    lock.Release();
    SetStat(STAT, SUCCESS_);
}

// ---------------------------------------------------------------------------
// Scalar fields.

namespace {

// "NotDefined" (over the whole field) asks for the generated name.
void NameDataSet(HDFOutputObject& o) {
    // Both sides are blank-padded to the same stored width, so a name that merely begins with
    // "NotDefined" does not match. With the group name "Salinity" and output number 12 the
    // generated name is "Salinity_12"; LibraryText drops the group's padding first, or the blanks
    // would end up inside the name.
    if (o.DataSetName == StoredText("NotDefined"))
        o.DataSetName = StoredText(LibraryText(o.VGroupName) + "_" + OutputNumberText(o.OutputNumber));
}

// The caller's field must hold the window; a window whose limits are not set
// is left to the data-set writer, which stops with its own text.
template <class View>
void CheckField(const HDFOutputObject& o, const View& field, int rank, std::string_view failure) {
    // The rank decides how many axes count: J is looked at from rank 2 and K from rank 3, so
    // limits left over from a field of higher rank do not disturb a lower one.
    bool set = o.ILB != NotSet && o.IUB != NotSet;
    if (rank >= 2) set = set && o.JLB != NotSet && o.JUB != NotSet;
    if (rank >= 3) set = set && o.KLB != NotSet && o.KUB != NotSet;
    if (!set) return;
    bool empty = o.IUB < o.ILB;
    if (rank >= 2) empty = empty || o.JUB < o.JLB;
    if (rank >= 3) empty = empty || o.KUB < o.KLB;
    // An empty window reads nothing from the field, so there are no bounds to test; the data-set
    // writer receives the empty window as it is.
    if (empty) return;
    // The null test comes first so that bounds are not asked of a field that was not given. The
    // field may be larger than the window: a window of 2 to 9 is covered by a field of 0 to 20,
    // but not by one of 3 to 20. The copy loops index the field without a further check and depend
    // on this one.
    bool covered = !field.IsNull() && field.LBound(1) <= o.ILB && field.UBound(1) >= o.IUB;
    if (rank >= 2) covered = covered && field.LBound(2) <= o.JLB && field.UBound(2) >= o.JUB;
    if (rank >= 3) covered = covered && field.LBound(3) <= o.KLB && field.UBound(3) >= o.KUB;
    if (!covered) Stop(failure);
}

// Guards the scratch allocation in the field writers: with a limit still at NotSet there is no
// usable size, so the scratch array stays unallocated. The grid writer uses the same test to stop
// instead.
bool LimitsSet(const HDFOutputObject& o, int rank) {
    bool set = o.ILB != NotSet && o.IUB != NotSet;
    if (rank >= 2) set = set && o.JLB != NotSet && o.JUB != NotSet;
    if (rank >= 3) set = set && o.KLB != NotSet && o.KUB != NotSet;
    return set;
}

// Group insertion and bookkeeping after a field's data set.
void FileField(HDFOutputObject*& ObjHDF, std::optional<int> groupRef = std::nullopt) {
    // The insertion takes the data set written last, so no other data set may be written between a
    // field's WriteSDS call and this function. A reference number picks one exact group; without
    // it the group is found by VGroupName, which cannot tell groups of the same name apart.
    if (groupRef)
        detail::InsertObj2VGByRef(*ObjHDF, DataSetTag, *groupRef);
    else
        InsertObj2VG(ObjHDF, DataSetTag);
    UpdateMinMax(ObjHDF);
    UpdateNumbersOfInstants(ObjHDF);
}

}  // namespace

void HDFWriteScalar1D(HDFOutputObject*& ObjHDF, Array1DView<const float> Field, int* STAT) {
    if (!Enter(Gate::Modify, HeaderOf(ObjHDF), STAT)) return;
    HDFOutputObject& o = *ObjHDF;
    ScopedWriteLock lock(HeaderOf(ObjHDF), HDFOutputLocks());
    // The twin takes exactly one array, and its place in the argument list tells the rank: here
    // the first field place is filled and the other two are empty. It runs before Admits so that
    // the HDF5 file gets the field even when the HDF4 file takes no more.
    detail::TwinField(o, {}, Field, {}, {});
    // A file that takes no more writes is not an error for the caller: the field is skipped and
    // SUCCESS_ is returned.
    if (!detail::Admits(o, detail::FieldUse(o, 1))) {
        SetStat(STAT, SUCCESS_);
        return;
    }

    NameDataSet(o);
    CheckField(o, Field, 1, "Subroutine HDFWriteScalar1D; module ModuleHDFOutput.ERR03.");
    o.Rank = 1;
    // Both limits belong to the window, so 3 to 7 gives 5 values.
    o.Edges[0] = o.IUB - o.ILB + 1;

    Array1D<float> scratch;
    if (LimitsSet(o, 1)) {
        AllocateScratch(scratch, Bounds<1>{{o.ILB}, {o.IUB}},
                        "Subroutine HDFWriteScalar1D; module ModuleHDFOutput.ERR02.");
        // The copy keeps the window's own indices, so scratch(i) and Field(i) are the same point
        // and the data-set writer sees an array that holds the window and nothing else.
        for (int i = o.ILB; i <= o.IUB; ++i) scratch(i) = Field(i);
    }
    WriteSDS1D(ObjHDF, scratch);
    scratch.Deallocate();
    FileField(ObjHDF);

    lock.Release();
    SetStat(STAT, SUCCESS_);
}

// Takes no lock, passes no gate and does not ask for room in the file: the caller must have done
// all three, as HDFWriteScalar2D does. Calling it directly also leaves the twin without the field.
void HDFWriteScalar2D_1(HDFOutputObject*& ObjHDF, Array2DView<const float> Field) {
    detail::WriteScalar2DInto(ObjHDF, Field, std::nullopt);
}

// Works under the same conditions as HDFWriteScalar2D_1. The order matters: the name is settled
// first, then the field is checked, so that a field too small for the window stops before Rank and
// Edges change or anything is written.
void detail::WriteScalar2DInto(HDFOutputObject*& ObjHDF, Array2DView<const float> Field, std::optional<int> GroupRef) {
    HDFOutputObject& o = *ObjHDF;
    NameDataSet(o);
    CheckField(o, Field, 2, "Subroutine HDFWriteScalar2D; module ModuleHDFOutput.ERR02.");
    o.Rank = 2;
    o.Edges[0] = o.IUB - o.ILB + 1;
    o.Edges[1] = o.JUB - o.JLB + 1;

    Array2D<float> scratch;
    if (LimitsSet(o, 2)) {
        AllocateScratch(scratch, Bounds<2>{{o.ILB, o.JLB}, {o.IUB, o.JUB}},
                        "HDFWriteScalar2D_1 - ModuleHDFOutput - ERR01.");
        for (int j = o.JLB; j <= o.JUB; ++j)
            for (int i = o.ILB; i <= o.IUB; ++i) scratch(i, j) = Field(i, j);
    }
    WriteSDS2D(ObjHDF, scratch);
    // The copy is given back before the group work, which needs only the data set already in the
    // file.
    scratch.Deallocate();
    FileField(ObjHDF, GroupRef);
}

void HDFWriteScalar3D_1(HDFOutputObject*& ObjHDF, Array3DView<const float> Field) {
    detail::WriteScalar3DInto(ObjHDF, Field, std::nullopt);
}

// The three-dimensional counterpart of WriteScalar2DInto, with the same demands on its caller. It
// needs the K limits as well, and holds a full copy of the window in memory while it writes: 10 by
// 8 by 5 cells make 400 values.
void detail::WriteScalar3DInto(HDFOutputObject*& ObjHDF, Array3DView<const float> Field, std::optional<int> GroupRef) {
    HDFOutputObject& o = *ObjHDF;
    NameDataSet(o);
    CheckField(o, Field, 3, "Subroutine HDFWriteScalar3D; module ModuleHDFOutput.ERR03.");
    o.Rank = 3;
    // Edges are in I, J, K order, the order in which the limits are named, not the slowest-first
    // order of the library's dimensions.
    o.Edges[0] = o.IUB - o.ILB + 1;
    o.Edges[1] = o.JUB - o.JLB + 1;
    o.Edges[2] = o.KUB - o.KLB + 1;

    Array3D<float> scratch;
    if (LimitsSet(o, 3)) {
        AllocateScratch(scratch, Bounds<3>{{o.ILB, o.JLB, o.KLB}, {o.IUB, o.JUB, o.KUB}},
                        "Subroutine HDFWriteScalar3D; module ModuleHDFOutput.ERR01.");
        for (int k = o.KLB; k <= o.KUB; ++k)
            for (int j = o.JLB; j <= o.JUB; ++j)
                for (int i = o.ILB; i <= o.IUB; ++i) scratch(i, j, k) = Field(i, j, k);
    }
    WriteSDS3D(ObjHDF, scratch);
    scratch.Deallocate();
    FileField(ObjHDF, GroupRef);
}

void HDFWriteScalar2D(HDFOutputObject*& ObjHDF, Array2DView<const float> Field, int* STAT) {
    if (!Enter(Gate::Modify, HeaderOf(ObjHDF), STAT)) return;
    ScopedWriteLock lock(HeaderOf(ObjHDF), HDFOutputLocks());
    detail::TwinField(*ObjHDF, {}, {}, Field, {});
    // A field that is not admitted falls through to the same release and SUCCESS_ as one that was
    // written, so STAT does not tell the caller which of the two happened.
    if (detail::Admits(*ObjHDF, detail::FieldUse(*ObjHDF, 2))) HDFWriteScalar2D_1(ObjHDF, Field);
    lock.Release();
    SetStat(STAT, SUCCESS_);
}

void HDFWriteScalar3D(HDFOutputObject*& ObjHDF, Array3DView<const float> Field, int* STAT) {
    if (!Enter(Gate::Modify, HeaderOf(ObjHDF), STAT)) return;
    ScopedWriteLock lock(HeaderOf(ObjHDF), HDFOutputLocks());
    detail::TwinField(*ObjHDF, {}, {}, {}, Field);
    if (detail::Admits(*ObjHDF, detail::FieldUse(*ObjHDF, 3))) HDFWriteScalar3D_1(ObjHDF, Field);
    lock.Release();
    SetStat(STAT, SUCCESS_);
}

void GetHDFSDSReference(HDFOutputObject*& ObjHDF, std::string_view DataSetName, int& Reference, int* STAT) {
    if (!Enter(Gate::Modify, HeaderOf(ObjHDF), STAT)) return;
    HDFOutputObject& o = *ObjHDF;
    ScopedWriteLock lock(HeaderOf(ObjHDF), HDFOutputLocks());
    // Stored names are blank-padded while the library compares whole names, so trailing blanks
    // would keep an existing data set from being found.
    const std::string name = TrimRight(DataSetName);
    // A closed file has no data set to name.
    const int32 index = o.FileOpen ? SDnametoindex(o.SDID, name.c_str()) : -1;
    // A failure is passed along as -1: a closed file or an unknown name gives index -1, then data
    // set -1, and SDidtoref answers that with -1 in Reference. STAT is still SUCCESS_, so the
    // caller has to test Reference.
    const int32 dataSet = index == -1 ? -1 : SDselect(o.SDID, index);
    Reference = SDidtoref(dataSet);
    // The reference has to be read while the data set is selected; it belongs to the file and
    // stays usable after the access ends. Without this call each lookup would leave one data set
    // selected.
    if (dataSet != -1) SDendaccess(dataSet);
    lock.Release();
    SetStat(STAT, SUCCESS_);
}

// ---------------------------------------------------------------------------
// Grid.

namespace {

// XX is indexed by j and YY by i, while the corner arrays take both. A null view means not given,
// and X and Y are judged separately, so X may come from corners and Y from lines. The views own
// nothing: the caller's arrays must outlive the grid write.
struct GridInputs {
    Array1DView<const float> XX, YY;
    Array2DView<const float> CornerX, CornerY;
};

template <class View>
bool Covers1D(const View& v, int lower, int upper) {
    return v.LBound(1) <= lower && v.UBound(1) >= upper;
}
template <class View>
bool Covers2D(const View& v, int ilb, int iub, int jlb, int jub) {
    return v.LBound(1) <= ilb && v.UBound(1) >= iub && v.LBound(2) <= jlb && v.UBound(2) >= jub;
}

// Everything the grid writer needs, tested before anything is written.
void CheckGridInputs(const HDFOutputObject& o, Array2DView<const float> depth, const GridInputs& in,
                     bool layers) {
    // One source for each coordinate is enough; a stop needs both the line array and the corner
    // array to be missing.
    if (in.YY.IsNull() && in.CornerY.IsNull())
        Stop("Error YY not present - subroutine HDFWriteGrid - ModuleHDFOutput");
    if (in.XX.IsNull() && in.CornerX.IsNull())
        Stop("Error XX not present - subroutine HDFWriteGrid - ModuleHDFOutput");
    if (!LimitsSet(o, 2)) Stop("Error in file ModuleHDFOutput -> Error n. 24");
    if (layers && !LimitsSet(o, 3)) Stop("Error in file ModuleHDFOutput -> Error n. 23");
    if (o.IUB < o.ILB || o.JUB < o.JLB || (layers && o.KUB < o.KLB))
        Stop("Subroutine WriteSDS; module ModuleHDFOutput.ERR03.");

    // The depths lie in the cells and need just the window, but positions lie on cell borders, and
    // n cells have n + 1 of those: a window of J 1 to 10 needs XX from 1 to 11. An array that is
    // given is checked even when the corners make it unused.
    const char* notCovered = "Subroutine HDFWriteGrid; module ModuleHDFOutput.ERR24.";
    if (depth.IsNull() || !Covers2D(depth, o.ILB, o.IUB, o.JLB, o.JUB)) Stop(notCovered);
    if (!in.XX.IsNull() && !Covers1D(in.XX, o.JLB, o.JUB + 1)) Stop(notCovered);
    if (!in.YY.IsNull() && !Covers1D(in.YY, o.ILB, o.IUB + 1)) Stop(notCovered);
    if (!in.CornerX.IsNull() && !Covers2D(in.CornerX, o.ILB, o.IUB + 1, o.JLB, o.JUB + 1)) Stop(notCovered);
    if (!in.CornerY.IsNull() && !Covers2D(in.CornerY, o.ILB, o.IUB + 1, o.JLB, o.JUB + 1)) Stop(notCovered);
}

// Value of one position data set at (i, j); the corners win over the lines.
float CentreX(const GridInputs& in, int i, int j) {
    if (!in.CornerX.IsNull()) return (in.CornerX(i, j) + in.CornerX(i, j + 1)) * 0.5f;
    // With XX(4) = 10 and XX(5) = 20 column 4 gets 15, whatever i is. Reading j + 1 is what makes
    // the extra line necessary in CheckGridInputs.
    return (in.XX(j) + in.XX(j + 1)) * 0.5f;
}
float CentreY(const GridInputs& in, int i, int j) {
    if (!in.CornerY.IsNull()) return (in.CornerY(i, j) + in.CornerY(i + 1, j)) * 0.5f;
    return (in.YY(i) + in.YY(i + 1)) * 0.5f;
}
// Valid up to IUB + 1 and JUB + 1, one beyond the cells. From line arrays the X value depends on j
// alone and the Y value on i alone.
float CornerXAt(const GridInputs& in, int i, int j) { return !in.CornerX.IsNull() ? in.CornerX(i, j) : in.XX(j); }
float CornerYAt(const GridInputs& in, int i, int j) { return !in.CornerY.IsNull() ? in.CornerY(i, j) : in.YY(i); }

// Writes one position data set into "Grid".
void WriteGridSet2D(HDFOutputObject*& ObjHDF, const char* name, const Array2D<float>& scratch) {
    // The name is set first because the write takes it from the object, as it does the window,
    // Rank and Edges. The caller must have these agree with the bounds of scratch, and must have
    // chosen the group already.
    SetHDFDataSetName(ObjHDF, name);
    WriteSDS2D(ObjHDF, scratch);
    InsertObj2VG(ObjHDF, DataSetTag);
}
void WriteGridSet3D(HDFOutputObject*& ObjHDF, const char* name, const Array3D<float>& scratch) {
    SetHDFDataSetName(ObjHDF, name);
    WriteSDS3D(ObjHDF, scratch);
    InsertObj2VG(ObjHDF, DataSetTag);
}

template <class F>
void Fill2D(Array2D<float>& scratch, F value) {
    // The loops follow the bounds scratch was allocated with, not the object's limits, so a change
    // of those limits after the allocation does not move the range.
    for (int j = scratch.LBound(2); j <= scratch.UBound(2); ++j)
        for (int i = scratch.LBound(1); i <= scratch.UBound(1); ++i) scratch(i, j) = value(i, j);
}
template <class F>
void Fill3D(Array3D<float>& scratch, F value) {
    for (int k = scratch.LBound(3); k <= scratch.UBound(3); ++k)
        for (int j = scratch.LBound(2); j <= scratch.UBound(2); ++j)
            for (int i = scratch.LBound(1); i <= scratch.UBound(1); ++i) scratch(i, j, k) = value(i, j, k);
}

// The twin's grid: the depths of the window and the positions of its corners.
void WriteTwinGrid(HDFOutputObject& o, Array2DView<const float> depth, const GridInputs& in) {
    // A zero identifier means that the object writes no twin, and then nothing is allocated
    // either.
    if (o.Twin.HDF5ID == 0) return;
    Array2D<float> scratch;
    AllocateScratch(scratch, Bounds<2>{{o.ILB, o.JLB}, {o.IUB, o.JUB}},
                    "Subroutine HDFWriteGrid; module ModuleHDFOutput.ERR22.");
    Fill2D(scratch, [&](int i, int j) { return depth(i, j); });
    detail::TwinGridSet(o, "Bathymetry", "m", scratch);
    Array2D<float> corners;
    // The extra row and column are added in the bounds alone. The object's limits stay at the
    // cells, which the room test that follows in HDFWriteGrid still needs.
    AllocateScratch(corners, Bounds<2>{{o.ILB, o.JLB}, {o.IUB + 1, o.JUB + 1}},
                    "Subroutine HDFWriteGrid; module ModuleHDFOutput.ERR03.");
    Fill2D(corners, [&](int i, int j) { return CornerXAt(in, i, j); });
    detail::TwinGridSet(o, "ConnectionX", "m", corners);
    Fill2D(corners, [&](int i, int j) { return CornerYAt(in, i, j); });
    detail::TwinGridSet(o, "ConnectionY", "m", corners);
}

}  // namespace

void HDFWriteGrid(HDFOutputObject*& ObjHDF, Array2DView<const float> Bathymetry, Array1DView<const float> XX,
                  Array1DView<const float> YY, Array2DView<const float> CornerX, Array2DView<const float> CornerY,
                  std::optional<int> LayerRequest, int* STAT) {
    if (!Enter(Gate::Modify, HeaderOf(ObjHDF), STAT)) return;
    HDFOutputObject& o = *ObjHDF;
    ScopedWriteLock lock(HeaderOf(ObjHDF), HDFOutputLocks());

    const GridInputs in{XX, YY, CornerX, CornerY};
    // The presence of the request turns the 3D position sets on; its value is not read, and the
    // layers come from KLB to KUB.
    const bool layers = LayerRequest.has_value();
    // Stands before the twin and the HDF4 file, so unusable input stops with neither of them
    // holding part of a grid.
    CheckGridInputs(o, Bathymetry, in, layers);
    WriteTwinGrid(o, Bathymetry, in);
    // Room is asked for the whole grid at once, before the first data set, so that a file without
    // enough of it does not end up with positions but no depths.
    if (!detail::Admits(o, detail::GridUse(o, layers))) {
        SetStat(STAT, SUCCESS_);
        return;
    }

    // A stop between the raising and the lowering of the limits leaves them as found.
    const int keptIUB = o.IUB, keptJUB = o.JUB, keptKUB = o.KUB;
    ScopeExit restore([&] {
        o.IUB = keptIUB;
        o.JUB = keptJUB;
        o.KUB = keptKUB;
    });

    SetHDFVGroupName(ObjHDF, "Grid");
    SetHDFVGroupClass(ObjHDF, "Auxilary");

    // Cell centres.
    {
        o.Rank = 2;
        // Edges must be worked out again in each block, because the blocks switch between cells
        // and corners and Edges does not follow the limits by itself.
        o.Edges[0] = o.IUB - o.ILB + 1;
        o.Edges[1] = o.JUB - o.JLB + 1;
        Array2D<float> scratch;
        AllocateScratch(scratch, Bounds<2>{{o.ILB, o.JLB}, {o.IUB, o.JUB}},
                        "Subroutine HDFWriteGrid; module ModuleHDFOutput.ERR01.");
        Fill2D(scratch, [&](int i, int j) { return CentreX(in, i, j); });
        WriteGridSet2D(ObjHDF, "POSP2D_XX", scratch);
        Fill2D(scratch, [&](int i, int j) { return CentreY(in, i, j); });
        WriteGridSet2D(ObjHDF, "POSP2D_YY", scratch);
    }

    // Corners.
    {
        // The limits are raised because the data-set writer takes its window from the object: 10
        // by 8 cells become 11 by 9 corners. They must be raised before Edges and the scratch
        // bounds are derived from them.
        o.IUB += 1;
        o.JUB += 1;
        o.Rank = 2;
        o.Edges[0] = o.IUB - o.ILB + 1;
        o.Edges[1] = o.JUB - o.JLB + 1;
        Array2D<float> scratch;
        AllocateScratch(scratch, Bounds<2>{{o.ILB, o.JLB}, {o.IUB, o.JUB}},
                        "Subroutine HDFWriteGrid; module ModuleHDFOutput.ERR03.");
        Fill2D(scratch, [&](int i, int j) { return CornerXAt(in, i, j); });
        WriteGridSet2D(ObjHDF, "POSC2D_XX", scratch);
        Fill2D(scratch, [&](int i, int j) { return CornerYAt(in, i, j); });
        WriteGridSet2D(ObjHDF, "POSC2D_YY", scratch);
        // Lowered at once, since the next blocks work on cells: with the limits still raised, the
        // centres would read one line beyond what the inputs were checked for, and so would the
        // depths.
        o.IUB -= 1;
        o.JUB -= 1;
    }

    if (layers) {
        {
            o.Rank = 3;
            o.Edges = {o.IUB - o.ILB + 1, o.JUB - o.JLB + 1, o.KUB - o.KLB + 1};
            Array3D<float> scratch;
            AllocateScratch(scratch, Bounds<3>{{o.ILB, o.JLB, o.KLB}, {o.IUB, o.JUB, o.KUB}},
                            "Subroutine HDFWriteGrid; module ModuleHDFOutput.ERR06.");
            // The third index is ignored: each layer repeats the same horizontal positions.
            Fill3D(scratch, [&](int i, int j, int) { return CentreX(in, i, j); });
            WriteGridSet3D(ObjHDF, "POSP3D_XX", scratch);
            Fill3D(scratch, [&](int i, int j, int) { return CentreY(in, i, j); });
            WriteGridSet3D(ObjHDF, "POSP3D_YY", scratch);
            // The vertical position is the layer's index and not a height, so layers 1 to 5 give
            // the values 1.0 to 5.0.
            Fill3D(scratch, [](int, int, int k) { return static_cast<float>(k); });
            WriteGridSet3D(ObjHDF, "POSP3D_ZZ", scratch);
        }
        {
            o.IUB += 1;
            o.JUB += 1;
            // K is raised too, because layers have borders as cells do: layers 1 to 5 give the
            // levels 1 to 6 in POSC3D_ZZ.
            o.KUB += 1;
            o.Rank = 3;
            o.Edges = {o.IUB - o.ILB + 1, o.JUB - o.JLB + 1, o.KUB - o.KLB + 1};
            Array3D<float> scratch;
            AllocateScratch(scratch, Bounds<3>{{o.ILB, o.JLB, o.KLB}, {o.IUB, o.JUB, o.KUB}},
                            "Subroutine HDFWriteGrid; module ModuleHDFOutput.ERR20.");
            Fill3D(scratch, [&](int i, int j, int) { return CornerXAt(in, i, j); });
            WriteGridSet3D(ObjHDF, "POSC3D_XX", scratch);
            Fill3D(scratch, [&](int i, int j, int) { return CornerYAt(in, i, j); });
            WriteGridSet3D(ObjHDF, "POSC3D_YY", scratch);
            Fill3D(scratch, [](int, int, int k) { return static_cast<float>(k); });
            WriteGridSet3D(ObjHDF, "POSC3D_ZZ", scratch);
            o.IUB -= 1;
            o.JUB -= 1;
            o.KUB -= 1;
        }
    }

    // Bathymetry.
    {
        // Set anew because the blocks above leave the corner sizes in Edges, and Rank 3 when
        // layers were written.
        o.Rank = 2;
        o.Edges[0] = o.IUB - o.ILB + 1;
        o.Edges[1] = o.JUB - o.JLB + 1;
        Array2D<float> scratch;
        AllocateScratch(scratch, Bounds<2>{{o.ILB, o.JLB}, {o.IUB, o.JUB}},
                        "Subroutine HDFWriteGrid; module ModuleHDFOutput.ERR22.");
        SetHDFVGroupName(ObjHDF, "Bathymetry");
        SetHDFVGroupClass(ObjHDF, "Scalar");
        SetHDFUnits(ObjHDF, "meters");
        SetHDFDataSetName(ObjHDF, "Bathymetry");
        // Must be set before the write. It is not put back afterwards, so the object leaves this
        // function with -99 as its fill value, and a caller that wants another one for its next
        // field has to set it.
        o.FillValue = -99.0f;
        Fill2D(scratch, [&](int i, int j) { return Bathymetry(i, j); });
        WriteSDS2D(ObjHDF, scratch);
        InsertObj2VG(ObjHDF, DataSetTag);
        // The depths are filed like a scalar field, with minimum, maximum and instant count on
        // their group; the position sets above are only inserted into theirs.
        UpdateMinMax(ObjHDF);
        UpdateNumbersOfInstants(ObjHDF);
    }

    // Each raising above has been undone by now, so the guard has nothing left to restore and is
    // simply disarmed.
    restore.Release();
    lock.Release();
    SetStat(STAT, SUCCESS_);
}

}  // namespace ModuleHDFOutput
