// ModuleHDFOutput: the HDF5 twin of a result file. Every write of the object
// goes to the twin too, in the layout of the hydrodynamic HDF5 file: the grid
// in "/Grid", the date of each instant in "/Time", each field in its group
// under "/Results", a data set an output instant. The twin holds what the HDF4
// file no longer takes once that is full.
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "hdf/HDF5.h"
#include "hdf/HDFOutput.h"
#include "hdf/HDFOutputInternal.h"

#include <algorithm>

namespace ModuleHDFOutput {

using namespace tidra;
using detail::LibraryText;
namespace H5 = ModuleHDF5;

namespace {

// A group or data-set name of the twin: the HDF4 name without outer blanks;
// a "/" (a path in HDF5) becomes "_", and no name is empty.
std::string TwinPart(std::string_view name) {
    std::string part = Trim(name);
    std::replace(part.begin(), part.end(), '/', '_');
    if (part.empty() || part == "." || part == "..") part = "NotDefined";
    return part;
}

// The depths of the cells at each instant are positions, which the twin keeps
// in "/Grid" as the hydrodynamic file keeps its layers.
bool IsPosition(const std::string& group) {
    for (const char* name : {"CotaCentro", "CenterCellsZ", "TopCellsZ", "ConnectionZ"})
        if (group == name) return true;
    return false;
}

// Makes the group at path and the groups above it that the twin lacks.
void MakeGroups(HDFTwinRecord& t, const std::string& path) {
    for (std::size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
        const std::string group = path.substr(0, at);
        if (t.Groups.insert(group).second) H5::HDF5CreateGroup(t.HDF5ID, group);
        if (at == std::string::npos) return;
    }
}

// The name a data set takes in its group: a name written before takes the
// first free "_2", "_3", ...
std::string FreeName(HDFTwinRecord& t, const std::string& group, const std::string& name) {
    std::string taken = name;
    for (int n = 2; t.DataSets.contains(group + "/" + taken); ++n) taken = name + "_" + std::to_string(n);
    t.DataSets.insert(group + "/" + taken);
    return taken;
}

// ModuleHDF5 refuses blank units.
std::string TwinUnits(std::string_view units) {
    std::string text = Trim(units);
    return text.empty() ? "-" : text;
}

bool WindowSet(const HDFOutputObject& o, int rank) {
    bool set = o.ILB != NotSet && o.IUB != NotSet && o.IUB >= o.ILB;
    if (rank >= 2) set = set && o.JLB != NotSet && o.JUB != NotSet && o.JUB >= o.JLB;
    if (rank >= 3) set = set && o.KLB != NotSet && o.KUB != NotSet && o.KUB >= o.KLB;
    return set;
}

template <class View>
bool HoldsWindow(const HDFOutputObject& o, const View& field, int rank) {
    if (field.IsNull()) return false;
    bool covered = field.LBound(1) <= o.ILB && field.UBound(1) >= o.IUB;
    if (rank >= 2) covered = covered && field.LBound(2) <= o.JLB && field.UBound(2) >= o.JUB;
    if (rank >= 3) covered = covered && field.LBound(3) <= o.KLB && field.UBound(3) >= o.KUB;
    return covered;
}

}  // namespace

// ---------------------------------------------------------------------------
// Opening and naming.

void HDFOpenTwin(HDFOutputObject*& ObjHDF, std::string_view FileName, int* STAT) {
    if (!Enter(Gate::Modify, HeaderOf(ObjHDF), STAT)) return;
    HDFOutputObject& o = *ObjHDF;
    ScopedWriteLock lock(HeaderOf(ObjHDF), HDFOutputLocks());
    HDFTwinRecord& t = o.Twin;
    // Made once: a second call, or one after a stop closed the twin, leaves it.
    if (t.Name.empty()) {
        const std::string name = Trim(FileName) + "5";
        // Made as every new result file is: beside the old one while a run
        // holds its new files (the writer sees to that).
        int create = 0;
        H5::GetHDF5FileAccess(&create);
        H5::ConstructHDF5(t.HDF5ID, name, create);
        t.Name = name;
        t.ResultName = Trim(FileName);
        for (const char* group : {"/Grid", "/Time", "/Results"}) MakeGroups(t, group);
        H5::HDF5FlushMemory(t.HDF5ID);
    }
    lock.Release();
    SetStat(STAT, SUCCESS_);
}

void HDFNameTwin(HDFOutputObject*& ObjHDF, std::string_view FileName) {
    if (!ObjHDF) return;
    ObjHDF->Twin.ResultName = Trim(FileName);
    ObjHDF->Twin.Name = Trim(FileName) + "5";
}

std::string HDFTwinName(HDFOutputObject* ObjHDF) { return ObjHDF ? ObjHDF->Twin.Name : std::string(); }

// ---------------------------------------------------------------------------
// The writes.

namespace detail {

void TwinInstant(HDFOutputObject& o, const std::array<int, 6>& Date) {
    HDFTwinRecord& t = o.Twin;
    if (t.HDF5ID == 0) return;
    SetCurrent(&o);
    // The instant before is whole: its time is listed, and it goes to the disk.
    TwinCompleteInstant(o);
    t.InstantPending = true;
    t.PendingNumber = o.OutputNumber;
    t.PendingDate = Date;
}

void TwinCompleteInstant(HDFOutputObject& o) {
    HDFTwinRecord& t = o.Twin;
    if (t.HDF5ID == 0 || !t.InstantPending) return;
    t.InstantPending = false;
    Array1D<float> values(1, 6);
    for (int n = 0; n < 6; ++n) values(n + 1) = static_cast<float>(t.PendingDate[static_cast<std::size_t>(n)]);
    H5::HDF5SetLimits(t.HDF5ID, 1, 6);
    const std::string name = FreeName(t, "/Time", H5::BuildNumberedName("Time", t.PendingNumber));
    H5::HDF5WriteDataR4(t.HDF5ID, "/Time", name, "YYYY/MM/DD HH:MM:SS", values);
    // Listed, the instant is whole (a close writes it if the flush cannot).
    H5::HDF5SetWholeInstants(t.HDF5ID, ++t.Listed);
    H5::HDF5FlushMemory(t.HDF5ID);
}

void TwinField(HDFOutputObject& o, std::string_view Parent, Array1DView<const float> Field1D,
               Array2DView<const float> Field2D, Array3DView<const float> Field3D) {
    HDFTwinRecord& t = o.Twin;
    if (t.HDF5ID == 0) return;
    SetCurrent(&o);
    const int rank = !Field3D.IsNull() ? 3 : !Field2D.IsNull() ? 2 : 1;
    if (!WindowSet(o, rank)) return;
    if (rank == 3 ? !HoldsWindow(o, Field3D, 3) : rank == 2 ? !HoldsWindow(o, Field2D, 2) : !HoldsWindow(o, Field1D, 1))
        return;

    const std::string group = TwinPart(LibraryText(o.VGroupName));
    std::string path = Parent.empty() && IsPosition(group) ? "/Grid" : "/Results";
    if (!Parent.empty()) path += "/" + TwinPart(Parent);
    path += "/" + group;
    MakeGroups(t, path);
    const bool generated = LibraryText(o.DataSetName) == "NotDefined";
    const std::string name =
        FreeName(t, path, generated ? H5::BuildNumberedName(group, o.OutputNumber) : TwinPart(LibraryText(o.DataSetName)));

    H5::HDF5SetLimits(t.HDF5ID, o.ILB, o.IUB, o.JLB, o.JUB, o.KLB, o.KUB);
    H5::HDF5WriteDataR4(t.HDF5ID, path, name, TwinUnits(LibraryText(o.Units)), Field1D, Field2D, Field3D);
}

void TwinGridSet(HDFOutputObject& o, std::string_view Name, std::string_view Units, Array2DView<const float> Values) {
    HDFTwinRecord& t = o.Twin;
    if (t.HDF5ID == 0 || Values.IsNull()) return;
    H5::HDF5SetLimits(t.HDF5ID, Values.LBound(1), Values.UBound(1), Values.LBound(2), Values.UBound(2));
    H5::HDF5WriteDataR4(t.HDF5ID, "/Grid", FreeName(t, "/Grid", std::string(Name)), Units, {}, Values);
}

void CloseTwin(HDFOutputObject& o) {
    if (o.Twin.HDF5ID == 0) return;
    // The last instant is whole once its file is closed in order.
    {
        ScopeExit quiet([&] { ReleaseTwinQuietly(o); });
        TwinCompleteInstant(o);
        quiet.Release();
    }
    // Whatever the close gives, the object writes no twin any more.
    int id = o.Twin.HDF5ID;
    o.Twin.HDF5ID = 0;
    ScopeExit quiet([&] { H5::ReleaseHDF5Quietly(id); });
    H5::KillHDF5(id);
    quiet.Release();
}

void ReleaseTwinQuietly(HDFOutputObject& o) noexcept {
    if (o.Twin.HDF5ID == 0) return;
    // An instant whose fields are all written is listed; a half one is not.
    if (InstantWhole(o)) {
        try {
            TwinCompleteInstant(o);
        } catch (...) {
        }
    }
    int id = o.Twin.HDF5ID;
    o.Twin.HDF5ID = 0;
    H5::ReleaseHDF5Quietly(id);
}

}  // namespace detail

}  // namespace ModuleHDFOutput
