// ModuleHDFOutput: particle variables, trajectories and clouds.
#include "foundation/Allocate.h"
#include "foundation/Instance.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "hdf/HDFOutput.h"
#include "hdf/HDFOutputInternal.h"

#include <mfhdf.h>

#include <vector>

namespace ModuleHDFOutput {

using namespace tidra;
using detail::AttachedVGroup;
using detail::IstatStop;
using detail::LibraryText;
using detail::OutputNumberText;
using detail::StoredText;

namespace {

// The length is asked for first so that the buffer fits: a name of 8 characters gets 9 bytes, the
// last for the closing NUL. A name that cannot be read comes back empty instead of stopping the
// run.
std::string MemberName(int32 id) {
    uint16 length = 0;
    if (Vgetnamelen(id, &length) == FAIL) return {};
    std::vector<char> text(length + 1u, '\0');
    if (Vgetname(id, text.data()) == FAIL) return {};
    return text.data();  // cut at the first NUL
}

// Numbers below 10 get a leading zero, so 4 ends the text as "ERR04". As it does not return,
// callers need no path after it.
[[noreturn]] void DataStop(int number) {
    Stop("HDFWriteParticleData - ModuleHDFOutput - ERR" + std::string(number < 10 ? "0" : "") +
         std::to_string(number));
}

// The variable group Name among the members of the attached parent, 0 when none.
int32 FindVariableGroup(const HDFOutputObject& o, int32 parent, std::string_view name) {
    const int32 n = Vntagrefs(parent);
    // A parent without members and a failed count both give 0, which the caller takes as "make a
    // new group".
    if (n <= 0) return 0;
    std::vector<int32> tags, refs;
    // The two arrays run in parallel: tags[m] and refs[m] together identify member m.
    AllocateOrStop(tags, static_cast<std::size_t>(n), 0, AllocationStop::Plain("HDFWriteParticleData - ModuleHDFOutput - ERR02"));
    AllocateOrStop(refs, static_cast<std::size_t>(n), 0, AllocationStop::Plain("HDFWriteParticleData - ModuleHDFOutput - ERR03"));
    if (Vgettagrefs(parent, tags.data(), refs.data(), n) == -1) DataStop(4);
    const std::string wanted = TrimRight(name);
    for (int32 m = 0; m < n; ++m) {
        // A reference number means something only together with its tag, so members that are not
        // groups are passed over before the attach.
        if (tags[m] != DFTAG_VG) continue;
        AttachedVGroup member(Vattach(o.FileID, refs[m], "r"));
        if (member.Id() == -1) continue;
        // The first match ends the search, and its reference is returned rather than the attached
        // group, so the caller can attach it again for writing.
        if (Trim(MemberName(member.Id())) == wanted) return refs[m];
    }
    return 0;
}

}  // namespace

void HDFWriteParticleData(HDFOutputObject*& ObjHDF, int ParentRef, int OutputNumber, std::string_view Name,
                          std::string_view Units, Array1DView<const float> Data1D, Array2DView<const float> Data2D,
                          Array3DView<const float> Data3D) {
    // Without an object or without any data the call does nothing and does not stop.
    if (!ObjHDF || (Data1D.IsNull() && Data2D.IsNull() && Data3D.IsNull())) return;
    HDFOutputObject& o = *ObjHDF;

    // The interior of a 2-D or 3-D array with one margin cell on each side,
    // taken at the index values 1..extent-2; it must lie in the array.
    auto interior = [](const auto& v, int dim) {
        // Bounds 0..11 have an extent of 12, which gives m = 10 and the cells 1..10. An extent of
        // 2 leaves no interior and stops with ERR01, as does a lower bound of 2.
        const int m = v.Extent(dim) - 2;
        if (m < 1 || v.LBound(dim) > 1 || v.UBound(dim) < m) DataStop(1);
        return m;
    };
    Array1D<float> work1;
    Array2D<float> work2;
    Array3D<float> work3;
    // When several arrays are given, 1-D goes before 2-D and 2-D before 3-D. The tests further
    // down repeat this order and must stay in step, or a work array that was never filled would be
    // written.
    if (!Data1D.IsNull()) {
        const int e = Data1D.Extent(1);
        work1 = Array1D<float>(1, e);
        // 1-D data has no margin and is copied whole, moved to start at 1: with bounds 0..4, e is
        // 5 and work1(1) takes Data1D(0).
        for (int i = 1; i <= e; ++i) work1(i) = Data1D(Data1D.LBound(1) + i - 1);
    } else if (!Data2D.IsNull()) {
        const int m1 = interior(Data2D, 1), m2 = interior(Data2D, 2);
        work2 = Array2D<float>(1, m1, 1, m2);
        for (int j = 1; j <= m2; ++j)
            for (int i = 1; i <= m1; ++i) work2(i, j) = Data2D(i, j);
    } else {
        const int m1 = interior(Data3D, 1), m2 = interior(Data3D, 2), m3 = interior(Data3D, 3);
        work3 = Array3D<float>(1, m1, 1, m2, 1, m3);
        for (int k = 1; k <= m3; ++k)
            for (int j = 1; j <= m2; ++j)
                for (int i = 1; i <= m1; ++i) work3(i, j, k) = Data3D(i, j, k);
    }

    // The output number goes into the data set's name only. The group keeps the plain Name, so
    // that later outputs of the same variable find it and add to it.
    SetHDFDataSetName(ObjHDF, std::string(Name) + "_" + OutputNumberText(OutputNumber));
    SetHDFUnits(ObjHDF, Units);
    // Window, edges and rank must describe the copy, not the caller's array, before the room in
    // the file is worked out from them. They are not put back at the end.
    if (!Data1D.IsNull()) {
        o.ILB = 1;
        o.IUB = work1.UBound(1);
        o.Edges[0] = o.IUB;
        o.Rank = 1;
    } else if (!Data2D.IsNull()) {
        o.ILB = o.JLB = 1;
        o.IUB = work2.UBound(1);
        o.JUB = work2.UBound(2);
        o.Edges[0] = o.IUB;
        o.Edges[1] = o.JUB;
        o.Rank = 2;
    } else {
        o.ILB = o.JLB = o.KLB = 1;
        o.IUB = work3.UBound(1);
        o.JUB = work3.UBound(2);
        o.KUB = work3.UBound(3);
        o.Edges = {o.IUB, o.JUB, o.KUB};
        o.Rank = 3;
    }

    // A file that holds no more takes no variable (its group may be new).
    if (!detail::Admits(o, detail::DataSetUse(o, o.Rank, o.Edges, detail::DataSetAttributeCount) + HDFFileUse{1, 0}))
        return;

    // Attached for writing because a new variable group may be inserted into it below.
    AttachedVGroup parent(Vattach(o.FileID, ParentRef, "w"));
    const int32 found = FindVariableGroup(o, parent.Id(), Name);
    AttachedVGroup group;
    // A group left by an earlier output is opened again. Otherwise the reference -1 asks the
    // library for a new one, which is named and inserted into the parent, as a new group belongs
    // to no other by itself.
    if (found != 0) {
        group.Reset(Vattach(o.FileID, found, "w"));
    } else {
        group.Reset(Vattach(o.FileID, -1, "w"));
        detail::CountGroup(o);
        Vsetname(group.Id(), TrimRight(CutPad(Name, TextLength)).c_str());
        if (Vinsert(parent.Id(), group.Id()) == -1) DataStop(5);
    }

    if (!Data1D.IsNull())
        WriteSDS1D(ObjHDF, work1);
    else if (!Data2D.IsNull())
        WriteSDS2D(ObjHDF, work2);
    else
        WriteSDS3D(ObjHDF, work3);

    // SDSRef has to be that of the data set just written, so this must follow the write and come
    // before any other one.
    if (Vaddtagref(group.Id(), DFTAG_NDG, o.SDSRef) == -1) DataStop(6);
    // Detached by hand, member before parent, so that a failure is noticed and each has its own
    // stop number.
    if (group.Detach() != 0) DataStop(7);
    if (parent.Detach() != 0) DataStop(8);
}

namespace {

// The stop texts of the trajectory and cloud writers.
struct ParticleWriter {
    // Only a view, so the text must outlive the writer; both users pass a literal.
    std::string_view Routine;
    [[noreturn]] void Fail(int number) const { IstatStop(Routine, number); }
    // Text for stops that carry no library status: number 3 in the trajectory writer gives
    // "Subroutine HDFWriteParticleTraj; module ModuleHDFOutput.ERR03."
    std::string Message(int number) const {
        return "Subroutine " + std::string(Routine) + "; module ModuleHDFOutput.ERR" +
               std::string(number < 10 ? "0" : "") + std::to_string(number) + ".";
    }
};

// Makes the group of Record the object's current group.
void MakeCurrent(HDFOutputObject& o, const HDFVGroupRecord& record) {
    o.VGroupID = record.VGroupID;
    o.VGroupRef = record.VGroupRef;
    o.VGroupName = record.Name;
    o.VGroupClass = record.Class;
}

// Creates the output group "Instante<n>" and puts it into the group of Owner.
HDFVGroupRecord AddOutputGroup(HDFOutputObject& o, const HDFVGroupRecord& owner, int n, const ParticleWriter& w) {
    HDFVGroupRecord output;
    output.Class = StoredText("Auxilary");
    // The call fills in the record's reference, which the attach below needs, so the group has to
    // be created first.
    HDFCreateVG_old(o.FileID, output, "Instante" + OutputNumberText(n));
    detail::CountGroup(o);
    AttachedVGroup ownerGroup(Vattach(o.FileID, owner.VGroupRef, "w"));
    AttachedVGroup outputGroup(Vattach(o.FileID, output.VGroupRef, "w"));
    if (Vinsert(ownerGroup.Id(), outputGroup.Id()) == -1) w.Fail(1);
    if (ownerGroup.Detach() != 0) w.Fail(2);
    if (outputGroup.Detach() != 0) w.Fail(3);
    return output;
}

// Adds the data set written last to the output group.
void FileInOutput(const HDFOutputObject& o, const HDFVGroupRecord& output, const ParticleWriter& w) {
    // The group is attached and detached for each data set, so none stays open while the next one
    // is written.
    AttachedVGroup group(Vattach(o.FileID, output.VGroupRef, "w"));
    if (Vaddtagref(group.Id(), DFTAG_NDG, o.SDSRef) == -1) w.Fail(4);
    if (group.Detach() != 0) w.Fail(5);
}

// The caller's arrays are read at index values 1..extent in every dimension.
template <class View>
bool IndexedFromOne(const View& v, int rank) {
    // A null array fails the test. A dimension of extent 0 passes whatever its lower bound, since
    // no element of it is read.
    if (v.IsNull()) return false;
    for (int d = 1; d <= rank; ++d)
        if (v.Extent(d) > 0 && v.LBound(d) != 1) return false;
    return true;
}

}  // namespace

void HDFWriteParticleTraj(HDFOutputObject*& ObjHDF, Array3DView<const float> Data3D,
                          const std::vector<std::string>& Names, const std::vector<std::string>& Units,
                          int ValueCount, int OutputNumber, int DataCode, std::optional<std::string_view> TracerName,
                          int* STAT) {
    if (!Enter(Gate::Modify, HeaderOf(ObjHDF), STAT)) return;
    HDFOutputObject& o = *ObjHDF;
    ScopedWriteLock lock(HeaderOf(ObjHDF), HDFOutputLocks());
    const ParticleWriter w{"HDFWriteParticleTraj"};

    const int nT = Data3D.Extent(1), nV = Data3D.Extent(2), nValues = ValueCount;
    // ValueCount may be smaller than the third extent; the values beyond it are then not written.
    // After output 1 the tracers' groups must already be there, at least one for each tracer in
    // Data3D.
    if (!IndexedFromOne(Data3D, 3) || nValues < 0 || nValues > Data3D.Extent(3) ||
        Names.size() < static_cast<std::size_t>(nV) || Units.size() < static_cast<std::size_t>(nV) ||
        (OutputNumber != 1 && o.ParticleGroups.size() < static_cast<std::size_t>(nT)))
        Stop(w.Message(3));
    // The data sets, the tracers' groups (made at output 1), their output
    // groups and the count of their instants.
    const int groups = (OutputNumber == 1 ? 3 : 2) * nT;
    if (!detail::Admits(o, detail::DataSetUse(o, 1, {nValues, 0, 0}, detail::DataSetAttributeCount, nT * nV) +
                               HDFFileUse{groups, 0})) {
        // A full file is no error for the caller: the call succeeds with nothing written. The test
        // comes before any group is made, so no output is left half done.
        SetStat(STAT, SUCCESS_);
        return;
    }

    const int keptILB = o.ILB, keptIUB = o.IUB;
    ScopeExit restore([&] {
        o.ILB = keptILB;
        o.IUB = keptIUB;
    });
    o.ILB = 1;
    o.IUB = nValues;
    o.Edges[0] = nValues;
    o.Rank = 1;
    Array1D<float> work;
    AllocateOrStop(work, Bounds<1>{{1}, {nValues}}, 0.0f, AllocationStop::Plain(w.Message(30)));

    if (OutputNumber == 1) {
        // The groups are made once per object, so a second output 1 stops here instead of
        // replacing the records of the first.
        if (!o.ParticleGroups.empty()) Stop(w.Message(1));
        AllocateOrStop(o.ParticleGroups, static_cast<std::size_t>(nT), HDFVGroupRecord{},
                       AllocationStop::Plain(w.Message(1)));
        for (int t = 1; t <= nT; ++t) {
            HDFVGroupRecord& record = o.ParticleGroups[static_cast<std::size_t>(t - 1)];
            record.Class = StoredText("ParticleTrajectory");
            // A given TracerName goes to every tracer of the call; without one the names are
            // numbered, "Tracador" and the tracer's number.
            HDFCreateVG_old(o.FileID, record,
                            TracerName ? std::string(*TracerName) : "Tracador" + OutputNumberText(t));
            detail::CountGroup(o);
        }
    }

    for (int t = 1; t <= nT; ++t) {
        const HDFVGroupRecord& tracer = o.ParticleGroups[static_cast<std::size_t>(t - 1)];
        MakeCurrent(o, tracer);
        // Each tracer gets its own group for this instant, and all its variables go into that one.
        const HDFVGroupRecord output = AddOutputGroup(o, tracer, OutputNumber, w);
        for (int v = 1; v <= nV; ++v) {
            // One tracer's values of one variable run along the third index. They are gathered in
            // work, which is used again for each pair.
            for (int k = 1; k <= nValues; ++k) work(k) = Data3D(t, v, k);
            o.DataCode = DataCode;
            SetHDFDataSetName(ObjHDF, Names[static_cast<std::size_t>(v - 1)]);
            SetHDFUnits(ObjHDF, Units[static_cast<std::size_t>(v - 1)]);
            WriteSDS1D(ObjHDF, work);
            FileInOutput(o, output, w);
        }
        // Made current again so that the count of instants goes to the tracer's group, whatever
        // the writes in between left as current.
        MakeCurrent(o, tracer);
        UpdateNumbersOfInstants(ObjHDF);
    }

    work.Deallocate();
    lock.Release();
    SetStat(STAT, SUCCESS_);
}

void HDFWriteParticleCloud(HDFOutputObject*& ObjHDF, Array2DView<const float> Data2D,
                           const std::vector<std::string>& Names, const std::vector<std::string>& Units,
                           int OutputNumber, bool Grouped, int DataCode, std::string_view CloudName, int* STAT) {
    if (!Enter(Gate::Modify, HeaderOf(ObjHDF), STAT)) return;
    HDFOutputObject& o = *ObjHDF;
    ScopedWriteLock lock(HeaderOf(ObjHDF), HDFOutputLocks());
    const ParticleWriter w{"HDFWriteParticleCloud"};

    const int nP = Data2D.Extent(1), nV = Data2D.Extent(2);
    // Only the grouped layout depends on earlier calls: after output 1 it needs the cloud's group
    // made then.
    if (!IndexedFromOne(Data2D, 2) || Names.size() < static_cast<std::size_t>(nV) ||
        Units.size() < static_cast<std::size_t>(nV) || (Grouped && OutputNumber != 1 && o.ParticleGroups.empty()))
        Stop(w.Message(3));
    // The data sets and, grouped, the cloud's group, its output group and the
    // count of its instants; flat, one group per variable.
    const int groups = Grouped ? 3 : nV;
    if (!detail::Admits(o, detail::DataSetUse(o, 1, {nP, 0, 0}, detail::DataSetAttributeCount, nV) +
                               HDFFileUse{groups, 0})) {
        SetStat(STAT, SUCCESS_);
        return;
    }

    Array1D<float> work;
    AllocateOrStop(work, Bounds<1>{{1}, {nP}}, 0.0f, AllocationStop::Plain(w.Message(30)));
    o.Edges[0] = nP;
    o.Rank = 1;

    HDFVGroupRecord output;
    // Grouped, the path is the cloud's group, then "Instante" with the output number, then one
    // data set per variable. Flat, this block is skipped and each variable gets a group of its own
    // in the loop below.
    if (Grouped) {
        if (OutputNumber == 1) {
            if (!o.ParticleGroups.empty()) Stop(w.Message(1));
            AllocateOrStop(o.ParticleGroups, 1, HDFVGroupRecord{}, AllocationStop::Plain(w.Message(1)));
            o.ParticleGroups[0].Class = StoredText("ParticleTrajectory");
            HDFCreateVG_old(o.FileID, o.ParticleGroups[0], Trim(CloudName));
            detail::CountGroup(o);
        }
        MakeCurrent(o, o.ParticleGroups[0]);
        output = AddOutputGroup(o, o.ParticleGroups[0], OutputNumber, w);
    }

    for (int v = 1; v <= nV; ++v) {
        const std::string& name = Names[static_cast<std::size_t>(v - 1)];
        for (int p = 1; p <= nP; ++p) work(p) = Data2D(p, v);
        o.DataCode = DataCode;
        // At output 7 a variable "age" keeps its name when grouped, as the instant's group tells
        // the outputs apart. Flat, the number is added after "_", because all outputs share the
        // group "Cloud_age".
        SetHDFDataSetName(ObjHDF, Grouped ? name : Trim(name) + "_" + OutputNumberText(OutputNumber));
        SetHDFUnits(ObjHDF, Units[static_cast<std::size_t>(v - 1)]);
        // The window is set afresh before each write, so it does not depend on what the calls for
        // the previous variable left in the object.
        o.ILB = 1;
        o.IUB = nP;
        WriteSDS1D(ObjHDF, work);
        if (Grouped) {
            FileInOutput(o, output, w);
            MakeCurrent(o, o.ParticleGroups[0]);
            UpdateNumbersOfInstants(ObjHDF);
        } else {
            // The group name must be set before the insert, which is given only the object and the
            // kind of thing to insert.
            SetHDFVGroupName(ObjHDF, "Cloud_" + Trim(name));
            InsertObj2VG(ObjHDF, DataSetTag);
        }
    }

    work.Deallocate();
    lock.Release();
    SetStat(STAT, SUCCESS_);
}

}  // namespace ModuleHDFOutput
