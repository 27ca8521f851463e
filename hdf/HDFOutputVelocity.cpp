// ModuleHDFOutput: horizontal vector fields written as two component groups
// inside a parent group, with the largest modulus merged into the parent.
#include "foundation/Instance.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "hdf/HDFOutput.h"
#include "hdf/HDFOutputInternal.h"

#include <mfhdf.h>

#include <cmath>
#include <type_traits>
#include <vector>

namespace ModuleHDFOutput {

using namespace tidra;
using detail::AttachedVGroup;
using detail::IstatStop;
using detail::LibraryText;
using detail::StoredText;

namespace {

// Component groups of a parent group and the codes of a failure to name them.
struct Components {
    std::string_view Parent;
    std::string_view First, Second;
    bool FixedNames;  // the data sets carry the component names without a number
    std::string_view Codes2D[2], Codes3D[2];
};

constexpr Components ComponentTable[] = {
    {"Horizontal Velocity", "Velocity - X", "Velocity - Y", false, {"2", "3"}, {"2", "3"}},
    {"Residual Velocity", "Residual Velocity - X", "Residual Velocity - Y", true, {"4", "5"}, {"4", "5"}},
    {"Residual Flux", "Residual Flux - X", "Residual Flux - Y", true, {"4a", "5a"}, {"4a", "5a"}},
    {"Residual Flux Vel.", "Residual Flux Vel. - U", "Residual Flux Vel. - V", true, {"4b", "5b"}, {"4b", "5b"}},
};
constexpr Components OtherParent{"", "X", "Y", false, {"6", "7"}, {"4c", "5c"}};

// Failure codes that differ between the two writers.
struct WriterCodes {
    bool TwoD;
    std::string_view Insert[2];
    std::string_view Detach[3];
};
constexpr WriterCodes Codes2D{true, {"8", "9"}, {"10", "11", "12"}};
constexpr WriterCodes Codes3D{false, {"6", "7"}, {"8", "9", "10"}};

constexpr const char* Routine = "HDFWriteHorizontalVelocity";

const Components& ComponentsOf(const std::string& parent) {
    for (const Components& c : ComponentTable)
        if (parent == StoredText(c.Parent)) return c;
    return OtherParent;
}

std::string GroupName(int32 id) {
    uint16 length = 0;
    if (Vgetnamelen(id, &length) == FAIL) return {};
    std::vector<char> text(length + 1u, '\0');
    if (Vgetname(id, text.data()) == FAIL) return {};
    return text.data();
}

// The component groups of an existing parent, found among its members by
// name; 0 for a component the parent does not hold.
std::array<int, 2> ExistingComponents(int fileId, int parentRef, const Components& c) {
    std::array<int, 2> refs{0, 0};
    AttachedVGroup parent(Vattach(fileId, parentRef, "r"));
    const int32 n = Vntagrefs(parent.Id());
    for (int32 m = 0; m < n; ++m) {
        int32 tag = 0, ref = 0;
        if (Vgettagref(parent.Id(), m, &tag, &ref) == FAIL || tag != DFTAG_VG) continue;
        AttachedVGroup member(Vattach(fileId, ref, "r"));
        if (member.Id() == -1) continue;
        const std::string name = GroupName(member.Id());
        if (refs[0] == 0 && name == c.First) refs[0] = ref;
        if (refs[1] == 0 && name == c.Second) refs[1] = ref;
    }
    return refs;
}

// Builds the parent group with its two component groups; returns their references.
std::array<int, 2> BuildParent(HDFOutputObject& o, const Components& c, const WriterCodes& codes) {
    const std::string parentRoutine = codes.TwoD ? "HDFWriteHorizontalVelocity2D" : Routine;
    o.VGroupID = Vattach(o.FileID, -1, "w");
    AttachedVGroup parent(o.VGroupID);
    detail::CountGroup(o);
    if (Vsetname(o.VGroupID, LibraryText(o.VGroupName).c_str()) != 0) IstatStop(parentRoutine, 1);
    if (Vsetclass(o.VGroupID, LibraryText(o.VGroupClass).c_str()) != 0) IstatStop(parentRoutine, 2);
    o.VGroupRef = VQueryref(o.VGroupID);

    AttachedVGroup first(Vattach(o.FileID, -1, "w"));
    AttachedVGroup second(Vattach(o.FileID, -1, "w"));
    detail::CountGroup(o);
    detail::CountGroup(o);
    const auto& nameCodes = codes.TwoD ? c.Codes2D : c.Codes3D;
    if (Vsetname(first.Id(), std::string(c.First).c_str()) != 0) IstatStop(Routine, nameCodes[0]);
    if (Vsetname(second.Id(), std::string(c.Second).c_str()) != 0) IstatStop(Routine, nameCodes[1]);
    if (Vinsert(parent.Id(), first.Id()) == -1) IstatStop(Routine, codes.Insert[0]);
    if (Vinsert(parent.Id(), second.Id()) == -1) IstatStop(Routine, codes.Insert[1]);
    const std::array<int, 2> refs{VQueryref(first.Id()), VQueryref(second.Id())};
    if (first.Detach() != 0) IstatStop(Routine, codes.Detach[0]);
    if (second.Detach() != 0) IstatStop(Routine, codes.Detach[1]);
    if (parent.Detach() != 0) IstatStop(Routine, codes.Detach[2]);
    return refs;
}

template <class View, class WriteBody, class Modulus>
void WriteVector(HDFOutputObject*& ObjHDF, const View& first, const View& second, const WriterCodes& codes,
                 WriteBody write, Modulus modulus, int* STAT) {
    if (!Enter(Gate::Modify, HeaderOf(ObjHDF), STAT)) return;
    HDFOutputObject& o = *ObjHDF;
    ScopedWriteLock lock(HeaderOf(ObjHDF), HDFOutputLocks());
    const Components& c = ComponentsOf(o.VGroupName);
    const std::string parentName = LibraryText(o.VGroupName);
    const std::string_view names[2] = {c.First, c.Second};
    const View* fields[2] = {&first, &second};
    // Each component into its group of the twin: a vector the HDF4 file no
    // longer takes goes there only.
    const auto twin = [&](int n) {
        o.VGroupName = StoredText(names[n]);
        o.DataSetName = StoredText(c.FixedNames ? names[n] : "NotDefined");
        if constexpr (std::is_same_v<View, Array2DView<const float>>)
            detail::TwinField(o, parentName, {}, *fields[n], {});
        else
            detail::TwinField(o, parentName, {}, {}, *fields[n]);
    };
    if (!detail::Admits(o, detail::FieldUse(o, codes.TwoD ? 2 : 3, true))) {
        for (int n = 0; n < 2; ++n) twin(n);
        SetStat(STAT, SUCCESS_);
        return;
    }

    o.VGroupRef = Vfind(o.FileID, LibraryText(o.VGroupName).c_str());
    std::array<int, 2> components =
        o.VGroupRef == 0 ? BuildParent(o, c, codes) : ExistingComponents(o.FileID, o.VGroupRef, c);
    const int parentRef = o.VGroupRef;

    o.VGroupClass = StoredText("Auxilary");
    o.DataSetName = StoredText("NotDefined");
    for (int n = 0; n < 2; ++n) {
        twin(n);
        // A component the parent lacks goes to the first group of its name.
        write(ObjHDF, *fields[n], components[static_cast<std::size_t>(n)] != 0
                                      ? std::optional<int>(components[static_cast<std::size_t>(n)])
                                      : std::nullopt);
    }

    // The range and the count go to the parent; the object keeps designating
    // the second component's group.
    const int secondRef = o.VGroupRef, secondId = o.VGroupID;
    o.VGroupRef = parentRef;
    UpdateMinMax(ObjHDF, modulus(o));
    UpdateNumbersOfInstants(ObjHDF);
    o.VGroupRef = secondRef;
    o.VGroupID = secondId;

    lock.Release();
    SetStat(STAT, SUCCESS_);
}

// Cells with a component at or below -55.0 hold no data.
inline void Widen(float& largest, float x, float y) {
    if (x > -55.0f && y > -55.0f) {
        const float m = std::sqrt(x * x + y * y);
        if (m > largest) largest = m;
    }
}

}  // namespace

void HDFWriteHorizontalVelocity2D(HDFOutputObject*& ObjHDF, Array2DView<const float> First,
                                  Array2DView<const float> Second, int* STAT) {
    WriteVector(ObjHDF, First, Second, Codes2D, detail::WriteScalar2DInto,
                [&](const HDFOutputObject& o) {
                    float largest = 0.0f;
                    for (int i = o.ILB; i <= o.IUB; ++i)
                        for (int j = o.JLB; j <= o.JUB; ++j) Widen(largest, First(i, j), Second(i, j));
                    return largest;
                },
                STAT);
}

void HDFWriteHorizontalVelocity(HDFOutputObject*& ObjHDF, Array3DView<const float> First,
                                Array3DView<const float> Second, int* STAT) {
    WriteVector(ObjHDF, First, Second, Codes3D, detail::WriteScalar3DInto,
                [&](const HDFOutputObject& o) {
                    float largest = 0.0f;
                    for (int i = o.ILB; i <= o.IUB; ++i)
                        for (int j = o.JLB; j <= o.JUB; ++j)
                            for (int k = o.KLB; k <= o.KUB; ++k) Widen(largest, First(i, j, k), Second(i, j, k));
                    return largest;
                },
                STAT);
}

}  // namespace ModuleHDFOutput
