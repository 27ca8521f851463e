// ModuleSoil: the HDF result file (its grid at construction, one instant per
// due output time) and the cell-centre horizontal flows it writes.
#include "foundation/Allocate.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "hdf/HDFOutput.h"
#include "sediments/soil/SoilInternal.h"
#include "sediments/soil/SoilRecord.h"

#include <array>
#include <cmath>
#include <set>
#include <string>

namespace ModuleSoil {

using namespace tidra;
namespace HO = ModuleHDFOutput;
namespace BATH = ModuleBathymetry;

namespace {

// Marks places without a value. It both fills the work arrays and is passed as the FillValue
// parameter, so the two uses must keep the same number.
constexpr float FillValue = -9.9e15f;
constexpr float VelocityFactor = 8640000.0f;

const std::string OpenText = "Open_HDF_OutPut_File - ModuleSoil - ";
const std::string WriteText = "Write_HDF_Format - ModuleSoil - ";

// The set is created on first use and shared by every call in the program. It is a multiset, so
// arming the same name twice makes two calls fail.
std::multiset<std::string>& ArmedFailures() {
    static std::multiset<std::string> armed;
    return armed;
}

// A call's status, or a failure when the test hook armed one for it.
int Status(std::string_view call, int stat) {
    auto& armed = ArmedFailures();
    // The set is keyed by std::string with the default ordering, which cannot look up a
    // string_view, hence the temporary string.
    auto it = armed.find(std::string(call));
    if (it == armed.end()) return stat;
    // Erasing through the iterator removes one entry. Erasing by name would drop all entries of
    // that name, and a second armed failure would be lost.
    armed.erase(it);
    return 1;
}

void StopUnless(int stat, const std::string& text) {
    if (stat != SUCCESS_) Stop(text);
}

// A write without a status of its own must not fail unnoticed.
void Unnoticed(std::string_view call, int stat) { StopUnless(Status(call, stat), WriteText + "ERR05"); }

// The arrays cover Size and not WorkSize, because the loops below also write to one index past the
// upper limits of the work domain and to the layer under KLB. The text names the step that failed
// to get memory.
void WorkArray(Array3D<float>& a, const SoilObject& Me, float fill, const std::string& text) {
    AllocateOrStop(a, BoundsOf(Me.Size), fill, AllocationStop::Plain(text));
}

struct Names {
    std::string Scalar, HorizontalVelocity, VerticalVelocity, Instant, Auxilary, NotDefined, CotaCentro, POSC3D_ZZ,
        HorizontalVelocityName, VerticalVelocityName;
    // The library fills the members through the pointers. Write_HDF_Format builds one object per
    // instant and passes it to the helpers by reference.
    Names() {
        HO::GetHDFNames({.Scalar = &Scalar,
                         .HorizontalVelocity = &HorizontalVelocity,
                         .VerticalVelocity = &VerticalVelocity,
                         .Instant = &Instant,
                         .Auxilary = &Auxilary,
                         .NotDefined = &NotDefined,
                         .HorizontalVelocityName = &HorizontalVelocityName,
                         .VerticalVelocityName = &VerticalVelocityName,
                         .CotaCentro = &CotaCentro,
                         .POSC3D_ZZ = &POSC3D_ZZ});
    }
};

// These are the limits of the cells. Data sets on faces or corners need one index more and widen
// the result themselves.
HO::HDFOutputParameters Limits(const Size3D& w) {
    return {.ILB = w.ILB, .IUB = w.IUB, .JLB = w.JLB, .JUB = w.JUB, .KLB = w.KLB, .KUB = w.KUB};
}

// The parameters of one data set of the instant NextOutPut.
void Set(SoilObject& Me, const Names& names, std::string_view call, const std::string& name, const std::string& kind,
         const std::string& units, const std::string& failure, HO::HDFOutputParameters p = {}) {
    // p is a copy, so the settings below do not reach the caller's parameters. The caller supplies
    // limits and a fill value where it needs them, and the five fields set here overwrite whatever
    // p held in them.
    p.VGroupName = name;
    p.VGroupClass = kind;
    // Every data set of an instant takes its number from NextOutPut, so the counter may move only
    // after the last of them is written.
    p.OutputNumber = Me.NextOutPut;
    p.DataSetName = names.NotDefined;
    p.Units = units;
    int stat = -1;
    HO::SetHDFOutputParameters(Me.ObjHDF, p, &stat);
    StopUnless(Status(call, stat), failure);
}

// Sets its parameters directly and not through Set, because this data set also needs the DataCode.
void WriteInstant(SoilObject& Me, const Names& names) {
    int code = 0;
    HO::GetHDFConstants(&code);
    int stat = -1;
    HO::SetHDFOutputParameters(Me.ObjHDF,
                               {.VGroupName = "Instant",
                                .VGroupClass = names.Instant,
                                .OutputNumber = Me.NextOutPut,
                                .DataCode = code,
                                .DataSetName = names.NotDefined,
                                .Units = "--"},
                               &stat);
    StopUnless(Status("SetInstant", stat), WriteText + "ERR01");
    // The time counts from the first output instant and not from the start of the run. It is 0
    // when the run lands exactly on that instant.
    const float time = static_cast<float>(ModuleTime::TimeMinusTime(Me.CurrentTime, Me.OutTime(1)));
    std::array<float, 6> parts{};
    ModuleTime::ExtractDate(Me.CurrentTime, &parts[0], &parts[1], &parts[2], &parts[3], &parts[4], &parts[5]);
    std::array<int, 6> date{};
    // The conversion drops fractions, so 59.9 seconds is written as 59.
    for (int n = 0; n < 6; ++n) date[n] = static_cast<int>(parts[n]);
    HO::HDFWriteInstant(Me.ObjHDF, time, date, 0, 0, 0.0f, &stat);
    Unnoticed("HDFWriteInstant", stat);
}

// Writes the vertical positions of the instant: distances of cell centres, of cell tops, the
// centre heights from the geometry, and the heights of the cell corners. One work array serves for
// all that are computed here.
void WritePositions(SoilObject& Me, const Names& names) {
    const ExternalViews& x = *Me.External;
    const ModuleGeometry::View3DReal4& top = *x.VerticalDistance1;
    const ModuleGeometry::View3DReal4& thickness = *x.VerticalDistance3;
    const Size3D& s = Me.Size;
    const Size3D& w = Me.WorkSize;
    const std::string ERR05 = WriteText + "ERR05";
    int stat = -1;
    Array3D<float> a;
    WorkArray(a, Me, FillValue, WriteText + "ERR02");
    // Adding half the thickness to the top gives the centre, since the distance grows downwards: a
    // top at 2.0 with a thickness of 0.5 has its centre at 2.25. All cells of Size are computed,
    // dry ones included.
    for (int k = s.KLB; k <= s.KUB; ++k)
        for (int j = s.JLB; j <= s.JUB; ++j)
            for (int i = s.ILB; i <= s.IUB; ++i) a(i, j, k) = top(i, j, k) + 0.5f * thickness(i, j, k);
    Set(Me, names, "SetCenterCellsZ", "CenterCellsZ", names.Auxilary, "m", ERR05, Limits(w));
    HO::HDFWriteScalar3D(Me.ObjHDF, a, &stat);
    Unnoticed("CenterCellsZ", stat);

    a.Fill(FillValue);
    for (int k = s.KLB; k <= s.KUB; ++k)
        for (int j = s.JLB; j <= s.JUB; ++j)
            for (int i = s.ILB; i <= s.IUB; ++i) a(i, j, k) = top(i, j, k);
    // Tops need more layers than centres. The value at KLB - 1 is the underside of the lowest
    // layer, so work layers 1 to 10 are written as 0 to 11.
    HO::HDFOutputParameters tops = Limits(w);
    tops.KLB = w.KLB - 1;
    tops.KUB = w.KUB + 1;
    Set(Me, names, "SetTopCellsZ", "TopCellsZ", names.Auxilary, "m", ERR05, tops);
    HO::HDFWriteScalar3D(Me.ObjHDF, a, &stat);
    Unnoticed("TopCellsZ", stat);
    // Released here because the corner heights allocate the same array again.
    a.Deallocate();

    Set(Me, names, "SetCotaCentro", names.CotaCentro, names.Auxilary, "m", ERR05);
    HO::HDFWriteScalar3D(Me.ObjHDF, *x.ZCellCenter, &stat);
    Unnoticed("CotaCentro", stat);

    float maximumDepth = 0.0f;
    BATH::GetMaximumDepth(Me.ObjBathymetry, maximumDepth, &stat);
    StopUnless(stat, WriteText + "ERR07b");
    WorkArray(a, Me, FillValue, WriteText + "ERR07b");
    const ModuleMap::MapView& water = *x.WaterPoints3D;
    // Contains goes first because the neighbours of a corner can lie outside the mask, and reading
    // the mask there would be out of bounds.
    const auto wet = [&](int i, int j, int k) { return water.Contains(i, j, k) && water(i, j, k) == 1; };
    for (int k = w.KLB - 1; k <= w.KUB; ++k) {
        // Layer KLB - 1 stands for the underside of layer KLB and has no water cells of its own,
        // so it borrows the mask of the layer above.
        const int mask = k == w.KLB - 1 ? w.KLB : k;
        for (int j = w.JLB; j <= w.JUB + 1; ++j)
            for (int i = w.ILB; i <= w.IUB + 1; ++i) {
                // A corner touches up to four cells, and its height comes from the mean top of the
                // wet ones. With wet tops at 2.0 and 3.0, two dry neighbours and a maximum depth
                // of 10, the result is 10 - 2.5 = 7.5.
                int n = 0;
                float sum = 0.0f;
                for (const auto& [ci, cj] : std::array<std::array<int, 2>, 4>{{{i, j}, {i - 1, j}, {i, j - 1}, {i - 1, j - 1}}}) {
                    if (!wet(ci, cj, mask)) continue;
                    ++n;
                    sum += top(ci, cj, k);
                }
                // Turns the distance into a height measured from the greatest depth. A corner
                // without a wet neighbour keeps FillValue, and the test also prevents a division
                // by zero.
                if (n > 0) a(i, j, k) = maximumDepth - sum / static_cast<float>(n);
            }
    }
    // The limits repeat those of the loop above: one corner more than cells in each horizontal
    // direction, and one layer more at the bottom. Change both together.
    Set(Me, names, "SetPOSC3D_ZZ", names.POSC3D_ZZ, names.Auxilary, "m", ERR05,
        {.ILB = w.ILB, .IUB = w.IUB + 1, .JLB = w.JLB, .JUB = w.JUB + 1, .KLB = w.KLB - 1, .KUB = w.KUB});
    HO::HDFWriteScalar3D(Me.ObjHDF, a, &stat);
    Unnoticed("POSC3D_ZZ", stat);
}

// The columns of the computational domain that the vertical loops visit.
template <class F>
void OverInnerColumns(SoilObject& Me, F&& f) {
    // A column is taken when it is not a boundary point and its top cell KUB is water. The
    // function receives i, j and the lowest layer from KFloorZ, from which its own vertical loop
    // has to start.
    const ExternalViews& x = *Me.External;
    const Size3D& w = Me.WorkSize;
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i)
            if ((*x.BoundaryPoints2D)(i, j) != 1 && (*x.WaterPoints3D)(i, j, w.KUB) == 1) f(i, j, (*x.KFloorZ)(i, j));
}

void WriteVelocities(SoilObject& Me, const Names& names) {
    const Size3D& w = Me.WorkSize;
    int stat = -1;
    {
        // The inner block frees both horizontal arrays before the vertical ones are allocated, so
        // no more than two work arrays exist at once.
        Array3D<float> vx, vy;
        WorkArray(vx, Me, 0.0f, WriteText + "ERR04");
        WorkArray(vy, Me, 0.0f, WriteText + "ERR04");
        ComputeCellHorizontalVelocity(Me, vx, vy, VelocityFactor);
        Set(Me, names, "SetHorizontalVelocity", names.HorizontalVelocityName, names.HorizontalVelocity, "m/s",
            WriteText + "ERR05");
        HO::HDFWriteHorizontalVelocity(Me.ObjHDF, vx, vy, &stat);
        StopUnless(Status("Horizontal Velocity", stat), WriteText + "ERR03");
    }
    Set(Me, names, "SetVerticalVelocity", names.VerticalVelocityName, names.VerticalVelocity, "m/s",
        WriteText + "ERR05");
    Array3D<float> t, v;
    WorkArray(t, Me, 0.0f, WriteText + "ERR07");
    WorkArray(v, Me, FillValue, WriteText + "ERR08");
    const ModuleMap::MapView& faces = *Me.External->ComputeFacesW3D;
    OverInnerColumns(Me, [&](int i, int j, int kb) {
        // t holds the velocities of the faces, with closed faces set to 0 by the mask. Face k lies
        // under cell k and face k + 1 above it, so the loop runs one past the top cell.
        for (int k = kb; k <= w.KUB + 1; ++k) t(i, j, k) = static_cast<float>(faces(i, j, k)) * Me.VelocityW(i, j, k);
        // Each cell gets the mean of its two faces: 2e-6 below and a closed face above give 1e-6
        // before the factor. Cells under the floor layer keep FillValue.
        for (int k = kb; k <= w.KUB; ++k) v(i, j, k) = (t(i, j, k) + t(i, j, k + 1)) * 0.5f * VelocityFactor;
    });
    HO::HDFWriteScalar3D(Me.ObjHDF, v, &stat);
    StopUnless(Status("Vertical Velocity", stat), WriteText + "ERR09");
}

void WriteFields(SoilObject& Me, const Names& names) {
    const std::string prefix = "Subroutine Write_HDF_Format; Module ModuleSoil. ";
    const auto label = [&](std::string_view l) { return prefix + std::string(l) + "."; };
    // Sets the parameters of one field and writes it. The two steps go by different names in
    // Status, for instance "SetTheta" and "Theta", so a test can make either one fail.
    const auto scalar = [&](const std::string& name, const Array3D<float>& field, const std::string& units,
                            std::string_view setLabel, std::string_view writeLabel) {
        Set(Me, names, "Set" + name, name, names.Scalar, units, label(setLabel), {.FillValue = FillValue});
        int stat = -1;
        HO::HDFWriteScalar3D(Me.ObjHDF, field, &stat);
        StopUnless(Status(name, stat), label(writeLabel));
    };
    scalar("Theta", Me.Theta, "m3/m3", "ERR12", "ERR13");
    scalar("Head", Me.Head, "m", "ERR14", "ERR15");
    {
        Array3D<float> logHead;
        WorkArray(logHead, Me, FillValue, WriteText + "ERR15a");
        const ModuleMap::MapView& water = *Me.External->WaterPoints3D;
        detail::OverWork(Me, [&](int i, int j, int k) {
            // Taking the absolute value loses the sign: heads of -100 and 100 both give 2. A head
            // of exactly 0 is left out because its logarithm is not finite, and it stays at
            // FillValue like the dry cells.
            if (water(i, j, k) == 1 && Me.Head(i, j, k) != 0.0f) logHead(i, j, k) = std::log10(std::fabs(Me.Head(i, j, k)));
        });
        scalar("LogHead", logHead, "?", "ERR15b", "ERR15c");
    }
    scalar("Condutivity", Me.Condutivity, "m/s", "ERR16", "ERR17");
    // The face values as the record holds them, without the mask, the averaging and the factor
    // used for the vertical velocity written before.
    scalar("velocityW", Me.VelocityW, "m/s", "ERR18", "ERR19");
}

void WriteGradient(SoilObject& Me, const Names& names) {
    const Size3D& w = Me.WorkSize;
    const ModuleGeometry::View3DReal4& top = *Me.External->VerticalDistance1;
    const ModuleGeometry::View3DReal4& centre = *Me.External->ZCellCenter;
    Array3D<float> g;
    WorkArray(g, Me, FillValue, WriteText + "ERR20");
    const int kub = w.KUB;
    OverInnerColumns(Me, [&](int i, int j, int kb) {
        g(i, j, kub + 1) = -0.5f * Me.Head(i, j, kub) / (top(i, j, kub - 1) - top(i, j, kub));
        // The value at k belongs to the face between cells k - 1 and k. It starts above the floor
        // layer because face kb has no computed cell below it, and that face keeps FillValue.
        // Heads of -1.0 above and -1.2 below, with centres at 10.5 and 10.0, give 0.2 / 0.5 = 0.4.
        for (int k = kb + 1; k <= kub; ++k)
            g(i, j, k) = (Me.Head(i, j, k) - Me.Head(i, j, k - 1)) / (centre(i, j, k) - centre(i, j, k - 1));
    });
    HO::HDFOutputParameters p = Limits(w);
    // The surface face is stored at KUB + 1, so the limits must reach one layer above the cells or
    // it would be left out.
    p.KUB = w.KUB + 1;
    p.FillValue = FillValue;
    Set(Me, names, "Setgradient", "gradient", names.Auxilary, "-", WriteText + "ERR05", p);
    int stat = -1;
    HO::HDFWriteScalar3D(Me.ObjHDF, g, &stat);
    StopUnless(Status("gradient", stat), WriteText + "ERR21");
}

}  // namespace

// Call must equal the name passed to Status, such as "HDFOpenFile" or "SetTheta". Each insertion
// makes one such call fail. Calls whose status does not pass through Status, such as those to the
// bathymetry, cannot be armed.
void FailNextResultCall(std::string_view Call) { ArmedFailures().insert(std::string(Call)); }

// Borrows the depths and the two grid axes from the bathymetry, creates the result file and its
// twin, writes the grid and then gives the three views back. ObjBathymetry, OutputFileName and
// WorkSize must be ready before the call.
void Open_HDF_OutPut_File(SoilObject& Me) {
    int stat = -1;
    Array2DView<const float> depths;
    Array1DView<const float> xx, yy;
    BATH::GetBathymetry(Me.ObjBathymetry, depths, &stat);
    StopUnless(stat, OpenText + "ERR01");
    BATH::GetGridXX(Me.ObjBathymetry, xx, &stat);
    StopUnless(stat, OpenText + "ERR02");
    BATH::GetGridYY(Me.ObjBathymetry, yy, &stat);
    StopUnless(stat, OpenText + "ERR03");
    int create = 0;
    HO::GetHDFFileAccess(nullptr, nullptr, &create);
    HO::HDFOpenFile(Me.ObjHDF, Me.ObjHDF, CutPad(Me.OutputFileName, NameLength), create, &stat);
    StopUnless(Status("HDFOpenFile", stat), OpenText + "ERR03");
    HO::HDFOpenTwin(Me.ObjHDF, CutPad(Me.OutputFileName, NameLength), &stat);
    StopUnless(Status("HDFOpenTwin", stat), OpenText + "ERR03");
    int code = 0;
    HO::GetHDFConstants(&code);
    HO::HDFOutputParameters p = Limits(Me.WorkSize);
    p.DataCode = code;
    p.FillValue = FillValue;
    // The limits, data code and fill value must be set before HDFWriteGrid, which gets only the
    // top layer number as an argument.
    HO::SetHDFOutputParameters(Me.ObjHDF, p, &stat);
    StopUnless(Status("SetGrid", stat), OpenText + "ERR08");
    HO::HDFWriteGrid(Me.ObjHDF, depths, xx, yy, {}, {}, Me.WorkSize.KUB, &stat);
    StopUnless(Status("HDFWriteGrid", stat), OpenText + "ERR04");
    // The views go back only after the grid is written, because HDFWriteGrid reads the depths and
    // axes through them.
    BATH::UngetBathymetry2D(Me.ObjBathymetry, depths, &stat);
    StopUnless(stat, OpenText + "ERR05");
    BATH::UngetBathymetry1D(Me.ObjBathymetry, xx, &stat);
    StopUnless(stat, OpenText + "ERR06");
    BATH::UngetBathymetry1D(Me.ObjBathymetry, yy, &stat);
    StopUnless(stat, OpenText + "ERR07");
}

void SoilOutPut(SoilObject& Me) {
    // The order of the tests matters: OutTime is indexed only once NextOutPut is known to be
    // within OutPutNumber. An instant is due as soon as the time reaches or passes it, since a
    // step need not land on it exactly.
    if (Me.OutPutOn && Me.NextOutPut <= Me.OutPutNumber &&
        ModuleTime::TimeGreaterEqual(Me.CurrentTime, Me.OutTime(Me.NextOutPut))) {
        Write_HDF_Format(Me);
        ModuleTime::PrintProgress(Me.ObjTime);
        if (Me.BoxFluxesOn) {
            int stat = -1;
            // The box fluxes are stored under the same number as the fields, so this too must come
            // before the counter moves.
            ModuleBoxDif::BoxDifOutPut(Me.ObjBoxDif, Me.NextOutPut, &stat);
            StopUnless(stat, "Subroutine SoilOutPut; Module ModuleSoil. ERR01");
        }
        // One instant at most is written per call. If a step passes two of them, the second
        // follows at the next call, with the state of that time.
        ++Me.NextOutPut;
    }
    // Outside the test above, so the time series are served on every call, whether or not a field
    // output is due.
    if (Me.TimeSerie) OutPut_TimeSeries(Me);
}

// Writes all data sets of one instant under the number NextOutPut. The helpers read through
// Me.External, so the views must be held during the whole call.
void Write_HDF_Format(SoilObject& Me) {
    const Names names;
    WriteInstant(Me, names);
    WritePositions(Me, names);
    // WritePositions ended with the wider limits of the corners. The velocities and fields that
    // follow pass no limits of their own, so those of the cells are set again here.
    HO::HDFOutputParameters p = Limits(Me.WorkSize);
    p.FillValue = FillValue;
    int stat = -1;
    HO::SetHDFOutputParameters(Me.ObjHDF, p, &stat);
    Unnoticed("SetLimits", stat);
    WriteVelocities(Me, names);
    WriteFields(Me, names);
    WriteGradient(Me, names);
    const std::string prefix = "Subroutine Write_HDF_Format; Module ModuleSoil. ";
    Set(Me, names, "Setwaterlayer", "waterlayer", names.Scalar, "m", prefix + "ERR22.", {.FillValue = FillValue});
    HO::HDFWriteScalar2D(Me.ObjHDF, Me.WaterLayer, &stat);
    StopUnless(Status("waterlayer", stat), prefix + "ERR23.");
}

// The result is a flow and not a velocity, because each face velocity is multiplied by the area of
// its face. VX and VY must cover Size, as every cell of it is written.
void ComputeCellHorizontalVelocity(SoilObject& Me, Array3D<float>& VX, Array3D<float>& VY, float Factor) {
    const ExternalViews& x = *Me.External;
    const ModuleMap::MapView& water = *x.WaterPoints3D;
    const ModuleMap::MapView& fu = *x.ComputeFacesU3D;
    const ModuleMap::MapView& fv = *x.ComputeFacesV3D;
    const ModuleGeometry::View3DReal4& au = *x.AreaU;
    const ModuleGeometry::View3DReal4& av = *x.AreaV;
    // The mask turns a closed face into a zero flow, whatever velocity is stored there.
    const auto U = [&](int i, int j, int k) { return static_cast<float>(fu(i, j, k)) * Me.VelocityU(i, j, k) * au(i, j, k); };
    const auto V = [&](int i, int j, int k) { return static_cast<float>(fv(i, j, k)) * Me.VelocityV(i, j, k) * av(i, j, k); };
    const Size3D& s = Me.Size;
    for (int k = s.KLB; k <= s.KUB; ++k)
        for (int j = s.JLB; j <= s.JUB; ++j)
            for (int i = s.ILB; i <= s.IUB; ++i) {
                if (water(i, j, k) == 1) {
                    // The U faces of a cell are at j and j + 1, the V faces at i and i + 1. An
                    // open face carrying 0.2 opposite a closed one gives 0.1 times Factor. A water
                    // cell therefore needs a neighbour index on its upper side, so none may lie on
                    // the last row or column of Size.
                    VX(i, j, k) = 0.5f * (U(i, j, k) + U(i, j + 1, k)) * Factor;
                    VY(i, j, k) = 0.5f * (V(i, j, k) + V(i + 1, j, k)) * Factor;
                } else {
                    // Dry cells are set to zero explicitly, so the result does not depend on what
                    // the caller's arrays held before.
                    VX(i, j, k) = 0.0f;
                    VY(i, j, k) = 0.0f;
                }
            }
}

}  // namespace ModuleSoil
