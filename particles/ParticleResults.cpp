// ModuleLagrangian: the names shared by the result files and the summary of
// the construction.
#include "particles/ParticleOrigins.h"
#include "particles/ParticleSteps.h"

#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "geometry/Map.h"
#include "grid/Bathymetry.h"
#include "grid/HorizontalGrid.h"
#include "hdf/HDF5.h"
#include "hdf/HDFOutput.h"

#include <functional>

namespace ModuleLagrangian {

using namespace tidra;

// Lays out the particle module's transient result files, one in HDF4 and one in HDF5, and prints a
// summary of origins and groups. Each of the two constructors borrows grid arrays from other
// modules, opens its file, writes the fixed grid data and creates a place for each origin and each
// group. Borrowed views are held by Lent objects, which return them at the end with a checked
// status, or from the destructor if the routine is left earlier. Handles are kept in Me and in the
// origins for later writing. Both files label groups through GroupName, so group 3 is Group_3 in
// either.
std::string GroupName(int GroupID) { return "Group_" + std::to_string(GroupID); }

namespace {

// Gives a lent view back quietly when a stop leaves first.
class Lent {
public:
    // The callbacks passed in below capture the view by reference, so the view has to be declared
    // before its Lent and outlive it.
    explicit Lent(std::function<void(int*)> release) : release_(std::move(release)) {}
    ~Lent() {
        if (!release_) return;
        // The status is dropped because the routine is already being left for another reason.
        int ignored = SUCCESS_;
        release_(&ignored);
    }
    Lent(const Lent&) = delete;
    Lent& operator=(const Lent&) = delete;
    // The normal way to return a view, with a failure reported under the given text. Call it at
    // most once: afterwards the object holds no callback.
    void Release(std::string_view failure) {
        int stat = SUCCESS_;
        // The callback is taken out and the member cleared before the call, so that the destructor
        // cannot return the view a second time if Stop leaves from here.
        std::function<void(int*)> release = std::move(release_);
        release_ = nullptr;
        release(&stat);
        if (stat != SUCCESS_) Stop(std::string(failure));
    }

private:
    std::function<void(int*)> release_;
};

// Callers create a parent before its children, for example /Results before /Results/Group_1.
void CreateGroup(int ObjHDF5, const std::string& Path, std::string_view failure) {
    int stat = SUCCESS_;
    ModuleHDF5::HDF5CreateGroup(ObjHDF5, Path, &stat);
    if (stat != SUCCESS_) Stop(std::string(failure));
}

// Text("ConstructHDF4Output", "ERR01") gives "ConstructHDF4Output - ModuleLagrangian - ERR01".
std::string Text(std::string_view routine, std::string_view code) {
    return std::string(routine) + " - ModuleLagrangian - " + std::string(code);
}

}  // namespace

// Creates Path itself, the fixed groups under it and one group per property. With a null
// FirstProperty just the fixed ones are made.
void CreateGroupsForHDF5(int ObjHDF5, const OriginProperty* FirstProperty, const std::string& Path) {
    constexpr std::string_view c = "CreateGroupsForHDF5";
    // The beach and property groups report under this routine name, so ERR07 or ERR08 with it can
    // come from here as well as from ConstructHDF5Output.
    constexpr std::string_view h = "ConstructHDF5Output";
    CreateGroup(ObjHDF5, Path, Text(c, "ERR01"));
    CreateGroup(ObjHDF5, Path + "/X Pos", Text(c, "ERR02"));
    CreateGroup(ObjHDF5, Path + "/Y Pos", Text(c, "ERR03"));
    CreateGroup(ObjHDF5, Path + "/Z Pos", Text(c, "ERR04"));
    CreateGroup(ObjHDF5, Path + "/Origin ID", Text(c, "ERR05"));
    CreateGroup(ObjHDF5, Path + "/Volume", Text(c, "ERR06"));
    CreateGroup(ObjHDF5, Path + "/Beach Prop.", Text(h, "ERR07"));
    for (const OriginProperty* p = FirstProperty; p; p = p->Next)
        CreateGroup(ObjHDF5, Path + "/" + TrimRight(p->Name), Text(h, "ERR08"));
}

// Needs Me.ExternalVar.Bathymetry, GroupIDs, nGroups and the list of origins to be set beforehand;
// only the XX and YY lines are borrowed here.
void ConstructHDF4Output(LagrangianObject& Me) {
    constexpr std::string_view r = "ConstructHDF4Output";
    namespace HO = ModuleHDFOutput;
    const Size3D w = Me.WorkSize;
    int stat = SUCCESS_;
    Array1DView<const float> XX, YY;
    ModuleBathymetry::GetGridXX(Me.ObjBathymetry, XX, &stat);
    if (stat != SUCCESS_) Stop(Text(r, "ERR01"));
    Lent xxLent([&](int* s) { ModuleBathymetry::UngetBathymetry1D(Me.ObjBathymetry, XX, s); });
    ModuleBathymetry::GetGridYY(Me.ObjBathymetry, YY, &stat);
    if (stat != SUCCESS_) Stop(Text(r, "ERR02"));
    Lent yyLent([&](int* s) { ModuleBathymetry::UngetBathymetry1D(Me.ObjBathymetry, YY, s); });

    int create = 0;
    HO::GetHDFFileAccess(nullptr, nullptr, &create);
    HO::HDFOpenFile(Me.ObjHDF4, Me.ObjHDF4, TrimRight(Me.Files.TransientHDF), create, &stat);
    if (stat != SUCCESS_) Stop(Text(r, "ERR03"));
    // The particles write their HDF5 file themselves (ConstructHDF5Output).
    HO::HDFNameTwin(Me.ObjHDF4, TrimRight(Me.Files.TransientHDF));
    // The output limits are set before the grid is written, with NullReal as the fill value.
    HO::SetHDFOutputParameters(Me.ObjHDF4, {.FillValue = NullReal, .ILB = w.ILB, .IUB = w.IUB, .JLB = w.JLB,
                                            .JUB = w.JUB, .KLB = w.KLB, .KUB = w.KUB}, &stat);
    if (stat != SUCCESS_) Stop(Text(r, "ERR04"));
    HO::HDFWriteGrid(Me.ObjHDF4, Me.ExternalVar.Bathymetry, XX, YY, {}, {}, w.KUB, &stat);
    if (stat != SUCCESS_) Stop(Text(r, "ERR05"));
    for (Origin* o = Me.FirstOrigin; o; o = o->Next) {
        HO::HDFCreateVG(Me.ObjHDF4, TrimRight(o->Name), o->VGroup, std::nullopt, &stat);
        if (stat != SUCCESS_) Stop(Text(r, "ERR06"));
    }
    const Bounds<1> perGroup{{1}, {Me.nGroups}};
    // One handle per group, indexed 1..nGroups by position and not by GroupID. An array that
    // already has these bounds is kept with its contents.
    for (Array1D<int>* refs : {&Me.GroupVGroup, &Me.Data1DVGroup, &Me.Data2DVGroup, &Me.Data3DVGroup})
        if (!refs->Allocated() || refs->GetBounds() != perGroup) refs->Allocate(perGroup, 0);
    for (int g = 1; g <= Me.nGroups; ++g) {
        int ignored = SUCCESS_;
        // This status is not checked; the handle is first used by the insertions below, which are.
        HO::HDFCreateVG(Me.ObjHDF4, GroupName(Me.GroupIDs(g)), Me.GroupVGroup(g), std::nullopt, &ignored);
    }
    // Creates a Vgroup of the same name for each group, keeps its handle in refs and hangs it
    // inside that group's own Vgroup, which must therefore exist already.
    auto inside = [&](std::string_view name, Array1D<int>& refs) {
        for (int g = 1; g <= Me.nGroups; ++g) {
            HO::HDFCreateVG(Me.ObjHDF4, name, refs(g), std::nullopt, &stat);
            if (stat != SUCCESS_) Stop(Text(r, "ERR07"));
            HO::HDFInsertVGtoVG(Me.ObjHDF4, Me.GroupVGroup(g), refs(g), &stat);
            if (stat != SUCCESS_) Stop(Text(r, "ERR07a"));
        }
    };
    // With a single origin there is no Data_1D, and Data1DVGroup gets no handles here.
    if (Me.nOrigins > 1) inside("Data_1D", Me.Data1DVGroup);
    inside("Data_2D", Me.Data2DVGroup);
    inside("Data_3D", Me.Data3DVGroup);
    if (Me.State.Monitor) {
        HO::HDFCreateVG(Me.ObjHDF4, "MonitorBoxes", Me.MonitorVGroup, std::nullopt, &stat);
        if (stat != SUCCESS_) Stop(Text(r, "ERR07b"));
    }
    // XX and YY were last needed by HDFWriteGrid, so they can go back now.
    xxLent.Release(Text(r, "ERR08"));
    yyLent.Release(Text(r, "ERR09"));
}

// Builds the whole group tree first, then writes bathymetry, water points and the two connection
// arrays under /Grid.
void ConstructHDF5Output(LagrangianObject& Me) {
    constexpr std::string_view r = "ConstructHDF5Output";
    const Size3D w = Me.WorkSize;
    int stat = SUCCESS_;
    Array2DView<const float> bathymetry;
    ModuleBathymetry::GetBathymetry(Me.ObjBathymetry, bathymetry, &stat);
    if (stat != SUCCESS_) Stop(Text(r, "ERR01"));
    Lent bathymetryLent([&](int* s) { ModuleBathymetry::UngetBathymetry2D(Me.ObjBathymetry, bathymetry, s); });
    ModuleHorizontalGrid::View2D connectionX, connectionY;
    // Only the two connection arrays are asked for; the null arguments are the outputs not wanted.
    ModuleHorizontalGrid::GetHorizontalGrid(Me.ObjHorizontalGrid, &connectionX, &connectionY, nullptr, nullptr,
                                            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &stat);
    if (stat != SUCCESS_) Stop(Text(r, "ERR02"));
    Lent xLent([&](int* s) { ModuleHorizontalGrid::UngetHorizontalGrid(Me.ObjHorizontalGrid, connectionX, s); });
    Lent yLent([&](int* s) { ModuleHorizontalGrid::UngetHorizontalGrid(Me.ObjHorizontalGrid, connectionY, s); });
    ModuleMap::MapView waterPoints;
    ModuleMap::GetWaterPoints3D(Me.ObjMap, waterPoints, &stat);
    if (stat != SUCCESS_) Stop(Text(r, "ERR03"));
    Lent mapLent([&](int* s) { ModuleMap::UngetMap3D(Me.ObjMap, waterPoints, s); });

    int create = 0;
    ModuleHDF5::GetHDF5FileAccess(&create);
    Me.ObjHDF5 = 0;
    // The name is trimmed before the 5 is added, so that "run.hdf" followed by blanks becomes
    // "run.hdf5".
    ModuleHDF5::ConstructHDF5(Me.ObjHDF5, TrimRight(Me.Files.TransientHDF) + "5", create, &stat);
    if (stat != SUCCESS_) Stop(Text(r, "ERR05"));
    CreateGroup(Me.ObjHDF5, "/Grid", Text(r, "ERR06"));
    CreateGroup(Me.ObjHDF5, "/Grid/VerticalZ", Text(r, "ERR07"));
    CreateGroup(Me.ObjHDF5, "/Grid/OpenPoints", Text(r, "ERR08"));
    CreateGroup(Me.ObjHDF5, "/Time", Text(r, "ERR09"));
    CreateGroup(Me.ObjHDF5, "/Results", Text(r, "ERR10"));
    for (const Origin* o = Me.FirstOrigin; o; o = o->Next) {
        const std::string path = "/Results/" + TrimRight(o->Name);
        CreateGroupsForHDF5(Me.ObjHDF5, o->FirstProperty, path);
        if (Me.State.Monitor) {
            CreateGroup(Me.ObjHDF5, path + "/InstVolume", Text(r, "ERR11"));
            CreateGroup(Me.ObjHDF5, path + "/IntgVolume", Text(r, "ERR11"));
        }
    }
    for (int g = 1; g <= Me.nGroups; ++g) {
        const std::string path = "/Results/" + GroupName(Me.GroupIDs(g));
        CreateGroup(Me.ObjHDF5, path, Text(r, "ERR12"));
        // The properties of the first origin found with this GroupID stand for the whole group, so
        // a property that only a later origin carries gets no group here. If no origin matches,
        // the list is null and just the fixed groups are made.
        const Origin* first = Me.FirstOrigin;
        while (first && first->GroupID != Me.GroupIDs(g)) first = first->Next;
        const OriginProperty* properties = first ? first->FirstProperty : nullptr;
        CreateGroupsForHDF5(Me.ObjHDF5, properties, path + "/Data_1D");
        CreateGroup(Me.ObjHDF5, path + "/Data_2D", Text(r, "ERR14"));
        CreateGroup(Me.ObjHDF5, path + "/Data_2D/Thickness_2D", Text(r, "ERR14"));
        CreateGroupsForHDF5(Me.ObjHDF5, properties, path + "/Data_3D");
    }
    if (Me.State.Monitor) CreateGroup(Me.ObjHDF5, "/Results/Monitor", Text(r, "ERR16"));

    // The limits stay in force for the writes that follow, so they are set again whenever the
    // shape changes. These fit arrays with one value per cell.
    ModuleHDF5::HDF5SetLimits(Me.ObjHDF5, w.ILB, w.IUB, w.JLB, w.JUB, w.KLB, w.KUB, &stat);
    if (stat != SUCCESS_) Stop(Text(r, "ERR17"));
    ModuleHDF5::HDF5WriteDataR4(Me.ObjHDF5, "/Grid", "Bathymetry", "m", {}, bathymetry, {}, std::nullopt, &stat);
    if (stat != SUCCESS_) Stop(Text(r, "ERR18"));
    ModuleHDF5::HDF5WriteDataI4(Me.ObjHDF5, "/Grid", "WaterPoints3D", "-", {}, {}, waterPoints, std::nullopt, &stat);
    if (stat != SUCCESS_) Stop(Text(r, "ERR19"));
    // The connection arrays hold cell corners, one more than the cells each way: 10 rows by 20
    // columns of cells need 11 by 21 values.
    ModuleHDF5::HDF5SetLimits(Me.ObjHDF5, w.ILB, w.IUB + 1, w.JLB, w.JUB + 1, w.KLB, w.KUB, &stat);
    if (stat != SUCCESS_) Stop(Text(r, "ERR20"));
    ModuleHDF5::HDF5WriteDataR4(Me.ObjHDF5, "/Grid", "ConnectionX", "m", {}, connectionX, {}, std::nullopt, &stat);
    if (stat != SUCCESS_) Stop(Text(r, "ERR21"));
    ModuleHDF5::HDF5WriteDataR4(Me.ObjHDF5, "/Grid", "ConnectionY", "m", {}, connectionY, {}, std::nullopt, &stat);
    if (stat != SUCCESS_) Stop(Text(r, "ERR22"));
    // Flushed while the borrowed views are still held; they are returned only after this succeeds.
    ModuleHDF5::HDF5FlushMemory(Me.ObjHDF5, &stat);
    if (stat != SUCCESS_) Stop(Text(r, "ERR23"));

    bathymetryLent.Release(Text(r, "ERR24"));
    mapLent.Release(Text(r, "ERR25"));
    xLent.Release(Text(r, "ERR26"));
    yLent.Release(Text(r, "ERR27"));
}

void PrintConstructionSummary(const LagrangianObject& Me) {
    WriteLine("----------------------- LAGRANGIAN -----------------------");
    WriteEmptyLine();
    WriteLine("Number of Origins : ", Me.nOrigins);
    WriteLine("Number of Groups  : ", Me.nGroups);
    WriteEmptyLine();
    // g is the position in the list of groups, not the ID: with GroupIDs 3 and 7, g = 2 prints 7
    // and the origin count stored at index 2.
    for (int g = 1; g <= Me.nGroups; ++g) {
        WriteLine("GroupID           : ", Me.GroupIDs(g));
        WriteLine("---Number of Orig.: ", Me.nOriginsGroup(g));
        WriteEmptyLine();
    }
    for (const Origin* o = Me.FirstOrigin; o; o = o->Next) {
        WriteLine("Origin            : " + o->Name);
        WriteLine("---Group ID       : ", o->GroupID);
        WriteLine("---Number of Part.: ", o->nParticle);
        WriteLine("---Number of Prop.: ", o->nProperties);
        WriteEmptyLine();
    }
}

}  // namespace ModuleLagrangian
