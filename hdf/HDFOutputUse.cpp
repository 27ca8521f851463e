// ModuleHDFOutput: what a file holds once closed, counted as it is written;
// the check before each output instant and before any other write; the plan
// of a writer's instants; the closing of a file that holds no more.
//
// The library numbers every object of a file from one counter (the
// compression records have their own) and writes the scientific data sets'
// records only when the file is closed. A file whose objects need more
// numbers than the counter holds, or more data sets than the library takes,
// cannot be closed and is lost whole; so the object counts what the file will
// hold and closes it while it still fits.
#include "foundation/EnterDataErrors.h"
#include "foundation/Instance.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "hdf/HDFOutput.h"
#include "hdf/HDFOutputInternal.h"

#include <mfhdf.h>

#include <algorithm>
#include <climits>

namespace ModuleHDFOutput {

using namespace tidra;
using detail::LibraryText;

static_assert(MaxFileReferences == MAX_REF);
static_assert(MaxFileDataSets == H4_MAX_NC_VARS);

namespace {

// Reference numbers of a data set (its own records and those of its stored
// values), of a dimension (its group and its scale), of the record that lists
// the file's data sets (made with the first one).
constexpr int DataSetReferences = 5;
constexpr int DimensionReferences = 2;
constexpr int DataSetListReferences = 1;
// The time data set's own attributes: "Tempo", "dia" and "hora".
constexpr int InstantAttributeCount = 3;

bool Fits(const HDFFileUse& use) {
    return use.References <= MaxFileReferences && use.DataSets <= MaxFileDataSets;
}

// The larger of two uses, part by part.
HDFFileUse Larger(const HDFFileUse& a, const HDFFileUse& b) {
    return {std::max(a.References, b.References), std::max(a.DataSets, b.DataSets)};
}

// What is left of the room kept when the periodic writes so far used some.
HDFFileUse RoomLeft(const HDFFileUse& kept, const HDFFileUse& used) {
    return Larger(kept - used, {});
}

}  // namespace

namespace detail {

std::vector<std::string> DimensionNames(int rank, const std::array<int, 3>& edges) {
    auto name = [](char axis, int extent) { return std::string(1, axis).append(std::to_string(extent)); };
    if (rank == 1) return {name('I', edges[0])};
    if (rank == 2) return {name('J', edges[1]), name('I', edges[0])};
    return {name('J', edges[1]), name('I', edges[0]), name('K', edges[2])};
}

// ---------------------------------------------------------------------------
// Counting what is written.

void CountDataSet(HDFOutputObject& o, const std::vector<std::string>& dimensions) {
    if (o.Use.DataSets == 0) o.Use.References += DataSetListReferences;
    o.Use.References += DataSetReferences;
    ++o.Use.DataSets;
    for (const std::string& d : dimensions)
        if (o.Dimensions.insert(d).second) o.Use.References += DimensionReferences;
    o.DataSetAttributes.clear();
}

void CountDataSetAttribute(HDFOutputObject& o, std::string_view name) {
    if (std::find(o.DataSetAttributes.begin(), o.DataSetAttributes.end(), name) != o.DataSetAttributes.end()) return;
    o.DataSetAttributes.emplace_back(name);
    ++o.Use.References;
}

void CountGroup(HDFOutputObject& o) { ++o.Use.References; }

void CountGroupAttribute(HDFOutputObject& o) { ++o.Use.References; }

// ---------------------------------------------------------------------------
// The use of writes to come.

namespace {

// Follows a sequence of writes to come: the dimensions and groups made by one
// of them count as made for those after it.
class UseAhead {
public:
    explicit UseAhead(const HDFOutputObject& o) : o_(o) {}

    HDFFileUse DataSet(int rank, const std::array<int, 3>& edges, int attributes) {
        HDFFileUse use{DataSetReferences + attributes, 1};
        if (o_.Use.DataSets + dataSets_ == 0) use.References += DataSetListReferences;
        ++dataSets_;
        for (const std::string& d : DimensionNames(rank, edges))
            if (!o_.Dimensions.contains(d) && dimensions_.insert(d).second) use.References += DimensionReferences;
        return use;
    }

    // A group and its attributes; nothing when the file or an earlier write
    // has a group of that name (a closed file is not asked).
    HDFFileUse Group(const std::string& name, int attributes) {
        if (groups_.contains(name) || (o_.FileOpen && Vfind(o_.FileID, name.c_str()) > 0)) return {};
        groups_.insert(name);
        return {1 + attributes, 0};
    }

    // A field into its group; a vector's parent holds two component groups,
    // each with a field's group attributes.
    HDFFileUse Field(const HDFPlannedDataSet& d) {
        HDFFileUse use = Group(Trim(d.Group), GroupAttributeCount);
        if (d.Vector && use.References > 0) use.References += 2 * (1 + GroupAttributeCount);
        use += DataSet(d.Rank, d.Edges, DataSetAttributeCount);
        if (d.Vector) use += DataSet(d.Rank, d.Edges, DataSetAttributeCount);
        return use;
    }

    // The time data set of an instant in its group, which counts the instants.
    HDFFileUse Instant(const std::string& group, bool amplitude, bool highWater) {
        const int attributes = DataSetAttributeCount + InstantAttributeCount + int{amplitude} + int{highWater};
        return Group(group, 1) + DataSet(1, {6, 0, 0}, attributes);
    }

    HDFFileUse Instant(const HDFOutputPlan& plan) {
        HDFFileUse use = Instant(Trim(plan.InstantGroup), plan.Amplitude, plan.HighWater);
        return use + Fields(plan.Instant);
    }

    HDFFileUse Fields(const std::vector<HDFPlannedDataSet>& fields) {
        HDFFileUse use;
        for (const HDFPlannedDataSet& d : fields) use += Field(d);
        return use;
    }

private:
    const HDFOutputObject& o_;
    std::set<std::string> dimensions_;
    std::set<std::string> groups_;
    int dataSets_ = 0;
};

std::array<int, 3> WindowExtents(const HDFOutputObject& o) {
    return {o.IUB - o.ILB + 1, o.JUB - o.JLB + 1, o.KUB - o.KLB + 1};
}

// How many more instants fit, with room kept for the end fields.
int InstantsThatFit(const HDFOutputObject& o) {
    const HDFInstantRecord& r = o.Instants;
    const HDFFileUse after = o.Use + (r.Written == 0 ? r.First : r.Next) + r.End;
    if (!Fits(after)) return 0;
    long long more = INT_MAX - 1;
    if (r.Next.References > 0)
        more = std::min<long long>(more, (MaxFileReferences - after.References) / r.Next.References);
    if (r.Next.DataSets > 0) more = std::min<long long>(more, (MaxFileDataSets - after.DataSets) / r.Next.DataSets);
    return static_cast<int>(1 + more);
}

// Before the end of a planned output, the room of the end's writes is kept.
bool KeepsEndRoom(const HDFOutputObject& o) { return o.Instants.Planned && !o.Instants.Ending; }

// The warning that the file holds the instants up to last only, once: the
// plan gave it before when it foresaw that instant.
void Warn(HDFOutputObject& o, int last) {
    if (o.Instants.Warned == last) return;
    o.Instants.Warned = last;
    const std::string& name = o.Twin.ResultName.empty() ? o.FileName : o.Twin.ResultName;
    ModuleEnterData::ReportError(ModuleEnterData::WARNING, ModuleEnterData::INTERNAL,
                                 HDFFullFileWarning(name, last, o.Twin.Name));
}

// The file holds no more: with a plan it takes no more instants and stays
// open for the end's writes; without one, or when the end itself does not
// fit, it is closed. Then the warning (console and message log).
void Full(HDFOutputObject& o) {
    if (KeepsEndRoom(o))
        o.Instants.Over = true;
    else
        CloseLibraryFile(o);
    Warn(o, o.Instants.Last);
}

}  // namespace

HDFFileUse DataSetUse(const HDFOutputObject& o, int rank, const std::array<int, 3>& edges, int attributes,
                      int count) {
    UseAhead ahead(o);
    HDFFileUse use;
    for (int n = 0; n < count; ++n) use += ahead.DataSet(rank, edges, attributes);
    return use;
}

HDFFileUse FieldUse(const HDFOutputObject& o, int rank, bool vector) {
    return UseAhead(o).Field({LibraryText(o.VGroupName), rank, WindowExtents(o), vector});
}

HDFFileUse GridUse(const HDFOutputObject& o, bool layers) {
    UseAhead ahead(o);
    const std::array<int, 3> cells = WindowExtents(o);
    const std::array<int, 3> corners{cells[0] + 1, cells[1] + 1, cells[2] + 1};
    HDFFileUse use = ahead.Group("Grid", 0) + ahead.Group("Bathymetry", GroupAttributeCount);
    for (int n = 0; n < 2; ++n) use += ahead.DataSet(2, cells, DataSetAttributeCount);
    for (int n = 0; n < 2; ++n) use += ahead.DataSet(2, corners, DataSetAttributeCount);
    if (layers) {
        for (int n = 0; n < 3; ++n) use += ahead.DataSet(3, cells, DataSetAttributeCount);
        for (int n = 0; n < 3; ++n) use += ahead.DataSet(3, corners, DataSetAttributeCount);
    }
    return use + ahead.DataSet(2, cells, DataSetAttributeCount);
}

bool Admits(HDFOutputObject& o, const HDFFileUse& use) {
    if (!o.FileOpen) return false;
    const bool keep = KeepsEndRoom(o);
    // A periodic write takes its share of the room kept, whether or not the
    // instants are over.
    if (keep && o.Instants.Kept) {
        if (Fits(o.Use + Larger(use, RoomLeft(o.Instants.End, o.Use - o.Instants.KeptStart)))) return true;
        Full(o);
        return false;
    }
    // Past the last instant it holds, the file waits for the end's writes.
    if (keep && o.Instants.Over) return false;
    if (Fits(o.Use + use + (keep ? o.Instants.End : HDFFileUse{}))) return true;
    Full(o);
    return false;
}

bool AdmitsInstant(HDFOutputObject& o, bool amplitude, bool highWater) {
    if (!o.FileOpen) return false;
    HDFInstantRecord& r = o.Instants;
    if (KeepsEndRoom(o) && r.Over) return false;
    // The instant before this one is complete now.
    if (r.Written > 0) r.Measured = o.Use - r.AtStart;
    const HDFFileUse estimate = r.Planned ? (r.Written == 0 ? r.First : r.Next) : r.Measured;
    const HDFFileUse reserve = KeepsEndRoom(o) ? r.End : HDFFileUse{};
    if (!Fits(o.Use + estimate + reserve)) {
        Full(o);
        return false;
    }
    // Without a plan the first instant is measured by its own writes.
    if (!Admits(o, UseAhead(o).Instant(LibraryText(o.VGroupName), amplitude, highWater))) return false;
    r.AtStart = o.Use;
    return true;
}

void CountInstant(HDFOutputObject& o) {
    ++o.Instants.Written;
    o.Instants.Last = o.OutputNumber;
}

}  // namespace detail

// ---------------------------------------------------------------------------
// The plan and the warning.

void HDFPlanOutput(HDFOutputObject*& ObjHDF, const HDFOutputPlan& Plan, int PlannedInstants, int* Instants,
                   int* STAT) {
    if (!Enter(Gate::Modify, HeaderOf(ObjHDF), STAT)) return;
    HDFOutputObject& o = *ObjHDF;
    ScopedWriteLock lock(HeaderOf(ObjHDF), HDFOutputLocks());

    HDFInstantRecord& r = o.Instants;
    int held = 0;
    if (o.FileOpen && !r.Over && !r.Ending) {
        detail::UseAhead ahead(o);
        r.First = ahead.Instant(Plan);
        r.Next = ahead.Instant(Plan);
        r.End = ahead.Fields(Plan.End);
        r.Planned = true;
        held = detail::InstantsThatFit(o);
        if (PlannedInstants > held) detail::Warn(o, r.Last + held);
    }
    if (Instants) *Instants = held;

    lock.Release();
    SetStat(STAT, SUCCESS_);
}

void HDFBeginEndOutput(HDFOutputObject*& ObjHDF, int* STAT) {
    if (!Enter(Gate::Modify, HeaderOf(ObjHDF), STAT)) return;
    ObjHDF->Instants.Ending = true;
    SetStat(STAT, SUCCESS_);
}

void HDFBeginKeptOutput(HDFOutputObject*& ObjHDF, int* STAT) {
    if (!Enter(Gate::Modify, HeaderOf(ObjHDF), STAT)) return;
    HDFInstantRecord& r = ObjHDF->Instants;
    if (!r.Kept) {
        r.Kept = true;
        r.KeptStart = ObjHDF->Use;
    }
    SetStat(STAT, SUCCESS_);
}

void HDFEndKeptOutput(HDFOutputObject*& ObjHDF, int* STAT) {
    if (!Enter(Gate::Modify, HeaderOf(ObjHDF), STAT)) return;
    HDFInstantRecord& r = ObjHDF->Instants;
    if (r.Kept) {
        if (r.Planned && !r.Ending) r.End = RoomLeft(r.End, ObjHDF->Use - r.KeptStart);
        r.Kept = false;
    }
    SetStat(STAT, SUCCESS_);
}

std::string HDFFullFileWarning(std::string_view FileName, int LastInstant, std::string_view TwinName) {
    std::string text = "HDF4 file " + Trim(FileName);
    text += LastInstant > 0 ? " holds the output instants up to " + std::to_string(LastInstant)
                            : std::string(" holds no output instant");
    text += Trim(TwinName).empty() ? std::string("; the later instants are not kept")
                                   : "; the HDF5 file " + Trim(TwinName) + " holds them all";
    text += " - ModuleHDFOutput";
    return text;
}

}  // namespace ModuleHDFOutput
