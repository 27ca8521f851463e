// ModuleSurface: the reader of MM5 atmospheric files (HDF4 fields on a grid
// of their own, interpolated onto the model grid).
#include "surface/SurfaceRecord.h"

#include "foundation/Allocate.h"
#include "foundation/EnterDataErrors.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "platform/FileUnits.h"

#include <algorithm>
#include <array>
#include <string>

namespace ModuleSurface {

using namespace tidra;
namespace HDF = ModuleHDFOutput;

namespace {

// Loads atmospheric fields from an MM5 file and interpolates them onto the model grid for the two
// file instants that enclose the current time. ConstructMM5 sets up the file's grid, links it to
// the model grid, opens the file, searches for the two instants and loads both. For each property
// fed from this format, ReadMM5Fields translates the name through a table, moves the later values
// to the earlier slot and reads new ones. The handles, instants and times are shared through the
// surface object, and KillMM5 gives the handles back.
struct MM5Name {
    std::string_view Property;
    std::string_view DataSet, X, Y;
    float Offset, Factor;
};
// The property name is the key. A row with an empty DataSet describes a vector, whose components
// have the names in X and Y; MM5_PropName tells the two kinds apart by that.
constexpr std::array<MM5Name, 9> MM5NameTable{{
    {"wind shear velocity", "UST", "", "", 0.0f, 1.0f},
    {"wind velocity", "", "U_10", "V_10", 0.0f, 1.0f},
    {"sensible heat", "SHFLUX", "", "", 0.0f, 1.0f},
    {"latent heat", "LHFLUX", "", "", 0.0f, 1.0f},
    {"solar radiation", "SWFLUX", "", "", 0.0f, 1.0f},
    {"infrared radiation", "LWFLUX", "", "", 0.0f, 1.0f},
    {"precipitation", "RAIN CON", "", "", 0.0f, 0.01f},
    {"atmospheric pressure", "PSTARCRS", "", "", 0.0f, 1.0f},
    {"air temperature", "GROUND T", "", "", 0.0f, 1.0f},
}};

template <class Call>
void Step(std::string_view routine, std::string_view code, Call&& call) {
    // The status starts as undefined, so a call that leaves it untouched counts as a failure.
    int stat = UNDEFINED_ERR_;
    std::forward<Call>(call)(&stat);
    if (stat != SUCCESS_) Fail(routine, code);
}

// The earlier instant keeps the values the later one held.
void KeepPrevious(SurfaceObject& s, const Array2D<float>& next, Array2D<float>& previous) {
    // Before the first read there is no later field, hence nothing to keep.
    if (!next.Allocated()) return;
    if (!previous.Allocated()) AllocateOrStop(previous, Bounds2D(s), NullReal, ReportStop("ReadMM5Field", "ERR01"));
    // Copies the whole storage in one go, which needs equal bounds. Both arrays are allocated over
    // Bounds2D(s), here and in ReadMM5Field.
    std::copy(next.Data(), next.Data() + next.GetBounds().Count(), previous.Data());
}

}  // namespace

// Fills only the outputs whose pointers are given, so a caller asks for a scalar name or for the
// two component names and passes null for the rest.
void MM5_PropName(std::string_view PropertyName, std::string* DataSetName, std::string* XName, std::string* YName,
                  float* Offset, float* Factor) {
    // Only trailing blanks are removed; the rest has to match a table row exactly, case included.
    const std::string name = TrimRight(PropertyName);
    for (const MM5Name& row : MM5NameTable) {
        if (row.Property != name) continue;
        if (row.DataSet.empty()) {
            if (XName) *XName = CutPad(row.X, NameLength);
            if (YName) *YName = CutPad(row.Y, NameLength);
        } else if (DataSetName) {
            *DataSetName = CutPad(row.DataSet, NameLength);
        }
        if (Offset) *Offset = row.Offset;
        if (Factor) *Factor = row.Factor;
        return;
    }
    // Reached when no row matches: a property without an MM5 counterpart stops the run.
    Fail("MM5_PropName", "ERR01");
}

void ReadMM5Instant(SurfaceObject& s, int Instant, ModuleTime::DateTime& Date) {
    const std::string_view routine = "ReadMM5Instant";
    Array1D<float> values;
    // An instant is stored as six numbers, indexed 1 to 6 like the range set for the read below.
    AllocateOrStop(values, Bounds<1>{{1}, {6}}, 0.0f, ReportStop(routine, "ERR01"));
    Step(routine, "ERR02", [&](int* st) {
        // The read window and names have to be set before HDFReadScalar, which takes only the
        // array. Instant 7 is looked up as "Instante_7" in the group "Instant".
        HDF::SetHDFOutputParameters(s.ObjMM5HDF,
                                    {.VGroupName = "Instant",
                                     .OutputNumber = Instant,
                                     .DataSetName = "Instante_" + std::to_string(Instant),
                                     .ILB = 1,
                                     .IUB = 6},
                                    st);
    });
    Step(routine, "ERR03", [&](int* st) { HDF::HDFReadScalar(s.ObjMM5HDF, values, {}, {}, std::nullopt, st); });
    ModuleTime::SetDate(Date, values(1), values(2), values(3), values(4), values(5), values(6));
    values.Deallocate();
}

void ReadMM5Field(SurfaceObject& s, Array2D<float>& Field, std::string_view Name, int Instant) {
    const std::string_view routine = "ReadMM5Field";
    // Allocated on first use and reused by later instants.
    if (!Field.Allocated()) AllocateOrStop(Field, Bounds2D(s), NullReal, ReportStop(routine, "ERR01"));
    Size2D mm5, mm5Work;
    Step(routine, "ERR03", [&](int* st) {
        // Two sizes are needed: the full one for the scratch array and the work area for the
        // window read from the file.
        ModuleBathymetry::GetGridSize(s.ObjMM5Bathymetry, &mm5.ILB, &mm5.JLB, &mm5.IUB, &mm5.JUB, &mm5Work.ILB,
                                      &mm5Work.JLB, &mm5Work.IUB, &mm5Work.JUB, st);
    });
    int centre = 0, fourth = 0;
    Step(routine, "ERR07", [&](int* st) {
        ModuleHorizontalGrid::GetGridPointTypes(s.ObjHorizontalGrid, &centre, nullptr, nullptr, &fourth, nullptr,
                                                nullptr, st);
    });
    int pointType = 0;
    // The option selects the point type of the model grid on which the values are wanted: 1 for
    // the centre type, 2 for the fourth. Other values stop the run.
    if (s.MM5PointType == 1) {
        pointType = centre;
    } else if (s.MM5PointType == 2) {
        pointType = fourth;
    } else {
        Fail(routine, "ERR08");
    }
    const std::string name = TrimRight(Name);
    Step(routine, "ERR05", [&](int* st) {
        // The set name repeats the group name with the instant: "UST" at instant 3 is read from
        // the group "UST" as "UST_3".
        HDF::SetHDFOutputParameters(s.ObjMM5HDF,
                                    {.VGroupName = name,
                                     .OutputNumber = Instant,
                                     .DataSetName = name + "_" + std::to_string(Instant),
                                     .ILB = mm5Work.ILB,
                                     .IUB = mm5Work.IUB,
                                     .JLB = mm5Work.JLB,
                                     .JUB = mm5Work.JUB},
                                    st);
    });
    Array2D<float> scratch;
    // Covers the full MM5 size and starts at zero, since the read window spans only the work area.
    AllocateOrStop(scratch, BoundsOf(mm5), 0.0f, ReportStop(routine, "ERR04"));
    Step(routine, "ERR06", [&](int* st) { HDF::HDFReadScalar(s.ObjMM5HDF, {}, scratch, {}, std::nullopt, st); });
    int third = 0;
    Step(routine, "ERR09",
         [&](int* st) { ModuleHorizontalGrid::GetFatherGridTypes(s.ObjHorizontalGrid, nullptr, nullptr, &third, st); });
    Step(routine, "ERR11", [&](int* st) {
        // Interpolates from the MM5 grid to the model grid. This depends on ConstructMM5 having
        // registered the MM5 grid as a father grid with the same third type.
        ModuleHorizontalGrid::InterpolRegularGrid2D(s.ObjHorizontalGrid, s.ObjMM5HorizontalGrid, scratch, Field,
                                                    nullptr, pointType, 1, third, st);
    });
    scratch.Deallocate();
}

void ReadMM5Fields(SurfaceObject& s, int Instant) {
    for (SurfaceProperty* p = s.FirstProperty.get(); p; p = p->Next.get()) {
        // Properties from other sources or formats share the list and are passed over.
        if (p->MainSource != SourceFile || p->FileFormat != FormatMM5) continue;
        if (p->Dimension == 1) {
            std::string name;
            MM5_PropName(p->Name, &name, nullptr, nullptr, nullptr, nullptr);
            // The later values must be saved before the read below overwrites the same array.
            KeepPrevious(s, p->NextField, p->PreviousField);
            ReadMM5Field(s, p->NextField, name, Instant);
        } else if (p->Dimension == 2) {
            std::string x, y;
            MM5_PropName(p->Name, nullptr, &x, &y, nullptr, nullptr);
            // Each component is saved and read on its own, so both have a matching earlier and
            // later field.
            KeepPrevious(s, p->NextFieldX, p->PreviousFieldX);
            ReadMM5Field(s, p->NextFieldX, x, Instant);
            KeepPrevious(s, p->NextFieldY, p->PreviousFieldY);
            ReadMM5Field(s, p->NextFieldY, y, Instant);
        }
    }
}

void ConstructMM5(SurfaceObject& s) {
    const std::string_view routine = "ConstructMM5";
    const ModuleTime::DateTime reference = s.CurrentTime;
    Step(routine, "ERR06", [&](int* st) {
        // The horizontal grid is built on this bathymetry, so the bathymetry has to be started
        // first.
        ModuleBathymetry::BathymetryHandle none = nullptr;
        ModuleBathymetry::STARTBATIM(none, s.ObjMM5Bathymetry, Trim(s.MM5GridFileName), std::nullopt, std::nullopt,
                                     st);
    });
    Step(routine, "ERR07", [&](int* st) {
        ModuleHorizontalGrid::HorizontalGridHandle none = nullptr;
        ModuleHorizontalGrid::ConstructHorizontalGrid(none, s.ObjMM5HorizontalGrid, s.ObjMM5Bathymetry, st);
    });
    int third = 0;
    Step(routine, "ERR08",
         [&](int* st) { ModuleHorizontalGrid::GetFatherGridTypes(s.ObjHorizontalGrid, nullptr, nullptr, &third, st); });
    Step(routine, "ERR09", [&](int* st) {
        // Links the MM5 grid to the model grid, which ReadMM5Field needs for its interpolation.
        ModuleHorizontalGrid::ConstructFatherGrid(s.ObjHorizontalGrid, s.ObjMM5HorizontalGrid, third, true,
                                                  std::nullopt, std::nullopt, std::nullopt, st);
    });
    Size2D mm5;
    Step(routine, "ERR10", [&](int* st) {
        ModuleBathymetry::GetGridSize(s.ObjMM5Bathymetry, &mm5.ILB, &mm5.JLB, &mm5.IUB, &mm5.JUB, nullptr, nullptr,
                                      nullptr, nullptr, st);
    });
    const std::string path = Trim(s.MM5FileName);
    // Tested before opening, so a missing file gets its own error code.
    if (!platform::FileExists(path)) Fail(routine, "ERR01");
    int read = 0;
    HDF::GetHDFFileAccess(&read);
    Step(routine, "ERR02", [&](int* st) { HDF::HDFOpenFile(s.ObjMM5HDF, s.ObjMM5HDF, path, read, st); });

    int previousInstant = 0, instant = 1;
    ModuleTime::DateTime previous, date;
    // The first date is read ahead so that the loop can compare pairs of neighbouring instants.
    ReadMM5Instant(s, instant, date);
    // Moves the pair forward until it encloses the model time, both ends included. With instants
    // at 0, 6 and 12 hours, a time of 7 hours stops at instants 2 and 3, while exactly 6 hours
    // already stops at 1 and 2.
    do {
        previous = date;
        previousInstant = instant;
        ++instant;
        ReadMM5Instant(s, instant, date);
    } while (!(ModuleTime::TimeLessEqual(previous, reference) && ModuleTime::TimeLessEqual(reference, date)));
    s.MM5PreviousInstant = previousInstant;
    s.MM5Instant = instant;
    s.MM5PreviousTime = previous;
    s.MM5NextTime = date;
    // Two calls fill both slots. This one puts the earlier instant into the later slot; the next
    // call moves it to the earlier slot and reads the later instant. Swapping them would exchange
    // the two fields.
    ReadMM5Fields(s, s.MM5PreviousInstant);
    ReadMM5Fields(s, s.MM5Instant);
}

void KillMM5(SurfaceObject& s) {
    // What a reader that stopped part way did not take is not given back.
    if (s.ObjMM5Bathymetry)
        Step("KillMM5", "ERR02", [&](int* st) { ModuleBathymetry::DeassociateObjBathymetry(s.ObjMM5Bathymetry, st); });
    // Each handle is tested by itself, because a stop in ConstructMM5 can leave the bathymetry
    // taken without the grid, or both without the file.
    if (s.ObjMM5HorizontalGrid)
        Step("KillMM5", "ERR03",
             [&](int* st) { ModuleHorizontalGrid::KillHorizontalGrid(s.ObjMM5HorizontalGrid, st); });
    if (s.ObjMM5HDF) Step("KillMM5", "ERR04", [&](int* st) { HDF::HDFCloseFile(s.ObjMM5HDF, st); });
}

}  // namespace ModuleSurface
