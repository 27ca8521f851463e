// ModuleHydrodynamic: the hydrodynamic results in the HDF4 and the HDF5 result
// files (opened at construction, one instant per output time, closed by the
// final output) and the cell-centred velocities they write.
#include "hydrodynamics/Hydrodynamic.h"
#include "hydrodynamics/HydrodynamicOutput.h"

#include "foundation/Allocate.h"
#include "foundation/Parallel.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "hdf/HDF5.h"
#include "hdf/HDFOutput.h"
#include "hdf/Statistic.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <string>
#include <utility>

namespace ModuleHydrodynamic {

using namespace tidra;
using H = HydrodynamicObject;
namespace HO = ModuleHDFOutput;
namespace H5 = ModuleHDF5;

namespace {

// The value of cells that nothing computed; the HDF4 writer skips it.
constexpr float FillValue = -9.9e15f;

// Prefixes of the stop messages, to which a call site adds its own error code. Some codes cover
// more than one call: at the opening of the HDF4 file, ERR03 stands both for the reading of the YY
// grid and for the opening of the file itself.
const std::string OpenHDF4 = "Open_HDF4_OutPut_File - ModuleHydrodynamic - ";
const std::string WriteHDF4 = "Write_HDF4_Format - ModuleHydrodynamic - ";
const std::string OpenHDF5 = "Open_HDF5_OutPut_File - ModuleHydrodynamic - ";
const std::string WriteHDF5 = "Write_HDF5_Format - ModuleHydrodynamic - ";

// The names of the calls whose next status is to be turned into a failure. FailNextResultCall adds
// to the set and ResultCallStatus takes from it. A multiset lets one name be armed several times,
// and the local static is built at its first use. Nothing here locks it.
std::multiset<std::string>& ArmedFailures() {
    static std::multiset<std::string> armed;
    return armed;
}

// Short form for the writers. The wrapped call has already run when its status passes through
// here, so an armed failure replaces the result of a call and does not prevent its effects on the
// file.
int Status(std::string_view call, int stat) { return ResultCallStatus(call, stat); }

// The code after a check uses the results of the checked call without testing them again, so it
// relies on Stop not returning.
void StopUnless(int stat, const std::string& text) {
    if (stat != SUCCESS_) Stop(text);
}

// The bounds go in the order i, then j. The callers pass Size, the extent of the arrays, and not
// WorkSize, the computed part.
Bounds<2> HorizontalBounds(const Size3D& s) { return Bounds<2>{{s.ILB, s.JLB}, {s.IUB, s.JUB}}; }

// Allocates and sets all elements to the fill. The choice of fill matters: routines that write
// every cell start from zero, while those that skip cells start from FillValue, so that what they
// skip reads as not computed.
template <class T, int Rank>
void Allocate(BoundedArray<T, Rank>& array, const Bounds<Rank>& b, const T& fill, const std::string& text) {
    AllocateOrStop(array, b, fill, AllocationStop::Plain(text));
}

// The fixed names of the HDF4 writer.
struct Names {
    // These serve as the kinds of the data sets, passed as VGroupClass, except NotDefined, which
    // goes in as the data set name. The members declared after them are group names, passed as
    // VGroupName. The writer and Plan_HDF4_OutPut both take the names from here, which keeps the
    // plan and the writes in agreement.
    std::string Scalar, HorizontalVelocity, VerticalVelocity, Instant, Auxilary, NotDefined;
    std::string WaterLevel, HorizontalVelocityName, VerticalVelocityName, ResidualVelocity, ResidualVerticalVelocity,
        VelocityModulus, ResidualFlux, ResidualWaterLevel, ResidualFluxVel, InstantName, BaroclinicVertVelocity;

    // The HDF module fills the members through their addresses, so a new name needs both a member
    // and an entry in this list. Without the entry the string stays empty.
    Names() {
        HO::GetHDFNames({.Scalar = &Scalar,
                         .HorizontalVelocity = &HorizontalVelocity,
                         .VerticalVelocity = &VerticalVelocity,
                         .Instant = &Instant,
                         .Auxilary = &Auxilary,
                         .NotDefined = &NotDefined,
                         .WaterLevel = &WaterLevel,
                         .HorizontalVelocityName = &HorizontalVelocityName,
                         .VerticalVelocityName = &VerticalVelocityName,
                         .ResidualVelocity = &ResidualVelocity,
                         .ResidualVerticalVelocity = &ResidualVerticalVelocity,
                         .InstantName = &InstantName,
                         .VelocityModulus = &VelocityModulus,
                         .ResidualFlux = &ResidualFlux,
                         .ResidualWaterLevel = &ResidualWaterLevel,
                         .ResidualFluxVel = &ResidualFluxVel,
                         .BaroclinicVertVelocity = &BaroclinicVertVelocity});
    }
};

// ---------------------------------------------------------------------------
// Fields shared by the two writers.

// The vertical velocity at cell centres: the source is first masked by the
// W compute faces from each water column's bottom layer to the surface (the
// masked values stay in the model's array), then each layer gets the mean of
// its two interfaces. Other cells keep what the array holds.
void CentreVerticalVelocity(H& h, Array3D<float>& source, Array3D<float>& centred) {
    // Source is changed, not just read. With a mask of 0 and 1 a second masking gives the same
    // values, so the HDF4 and the HDF5 writer may both call this for the same instant.
    const Size3D& w = h.WorkSize;
    const ModuleMap::MapView& water = h.ExternalMap.WaterPoints;
    const ModuleMap::MapView& faces = h.ExternalMap.ComputeFacesW;
    const ModuleGeometry::View2DInt& bottom = h.ExternalGeometry.KFloorZ;
    // Layer by layer: every interface is masked before any layer takes it.
    ParallelRows(w.JLB, w.JUB, w.KLB, w.KUB + 1, [&](int j, int k) {
        // The top layer decides whether the column is water, and floor is the index of its bottom
        // layer. The layers below floor are left alone in both passes. This pass runs to KUB + 1
        // because the second one reads the interface above the top layer.
        const auto surface = water.Row(j, w.KUB);
        const auto floor = bottom.Row(j);
        const auto open = faces.Row(j, k);
        const auto value = source.Row(j, k);
        for (int i = w.ILB; i <= w.IUB; ++i)
            if (surface[i] == 1 && k >= floor[i]) value[i] *= static_cast<float>(open[i]);
    });
    // Layer k lies between interfaces k and k + 1. With 0.2 below and 0.4 above the centre gets
    // 0.3; if the lower face is closed, the first pass has made it 0 and the centre gets 0.2. This
    // has to be a separate pass, since layer k needs interface k + 1 already masked.
    ParallelRows(w.JLB, w.JUB, w.KLB, w.KUB, [&](int j, int k) {
        const auto surface = water.Row(j, w.KUB);
        const auto floor = bottom.Row(j);
        const auto below = source.Row(j, k), above = source.Row(j, k + 1);
        const auto out = centred.Row(j, k);
        for (int i = w.ILB; i <= w.IUB; ++i)
            if (surface[i] == 1 && k >= floor[i]) out[i] = 0.5f * (below[i] + above[i]);
    });
}

// The modulus of the two centred components over the computed domain.
void Modulus(const Size3D& w, const Array3D<float>& x, const Array3D<float>& y, Array3D<float>& modulus) {
    // The components come in with the fill value on land. Its square is about 9.8e31, so the sum
    // fits in a float, but the root is about 1.4e16 and no longer the fill value. That is why the
    // callers run FillLand on the modulus afterwards.
    ParallelRows(w.JLB, w.JUB, w.KLB, w.KUB, [&](int j, int k) {
        const auto xs = x.Row(j, k), ys = y.Row(j, k);
        const auto out = modulus.Row(j, k);
        for (int i = w.ILB; i <= w.IUB; ++i) out[i] = std::sqrt(xs[i] * xs[i] + ys[i] * ys[i]);
    });
}

// The velocity across the free surface, which continuity makes zero.
void ContinuityError(H& h, Array2D<float>& error) {
    // Interface KUB + 1 is the top of the uppermost layer, that is, the free surface.
    const int surface = h.WorkSize.KUB + 1;
    // The whole of Size is copied, land included. The callers put the fill value on land
    // afterwards.
    ParallelFor(h.Size.JLB, h.Size.JUB, [&](int j) {
        const auto flux = h.VelocityWFlux.Row(j, surface);
        const auto out = error.Row(j);
        for (int i = h.Size.ILB; i <= h.Size.IUB; ++i) out[i] = flux[i];
    });
}

// The result files hold the fill value on every cell that is not water, so
// that no land value enters a data set's extremes or means.
void FillLand(const H& h, Array3D<float>& field) {
    // The water map is tested layer by layer here, so the cells under the bottom of a water column
    // are filled as well. Cells of the field outside the map count as land, and the Contains test
    // keeps the map from being read there.
    const ModuleMap::MapView& water = h.ExternalMap.WaterPoints;
    const Bounds<3> b = field.GetBounds();
    ParallelRows(b.Lower[1], b.Upper[1], b.Lower[2], b.Upper[2], [&](int j, int k) {
        const auto out = field.Row(j, k);
        for (int i = b.Lower[0]; i <= b.Upper[0]; ++i)
            if (!water.Contains(i, j, k) || water(i, j, k) != 1) out[i] = FillValue;
    });
}

// A 2-D field: the water columns keep their values.
void FillLand(const H& h, Array2D<float>& field) {
    // A column counts as water by its top layer, the same test as in CentreVerticalVelocity.
    const ModuleMap::MapView& water = h.ExternalMap.WaterPoints;
    const int top = h.WorkSize.KUB;
    const Bounds<2> b = field.GetBounds();
    ParallelFor(b.Lower[1], b.Upper[1], [&](int j) {
        const auto out = field.Row(j);
        for (int i = b.Lower[0]; i <= b.Upper[0]; ++i)
            if (!water.Contains(i, j, top) || water(i, j, top) != 1) out[i] = FillValue;
    });
}

// A copy of a model field for a result file, land at the fill value.
Array2D<float> ResultCopy(const H& h, const Array2D<float>& field, const std::string& text) {
    // The model's own array stays untouched, which matters for fields such as the residual level
    // that ComputeResidual goes on averaging. The plain element copy is right because the copy has
    // the same bounds, and so the same order of elements, as the field.
    Array2D<float> copy;
    Allocate(copy, field.GetBounds(), FillValue, text);
    std::copy(field.begin(), field.end(), copy.begin());
    FillLand(h, copy);
    return copy;
}

// The centred velocities of a kind, land at the fill value.
void CentredResult(H& h, Array3D<float>& x, Array3D<float>& y, int kind) {
    // CenterVelocity leaves 0 on land, which could be taken for still water, so the fill value has
    // to go in after it. Water cells in the last row or column of the arrays keep their 0.
    CenterVelocity(h, x, y, kind);
    FillLand(h, x);
    FillLand(h, y);
}

// The residual fluxes per unit face width turned into velocities by the
// residual layer thickness of the water cells.
void ResidualFluxVelocity(H& h, Array3D<float>& x, Array3D<float>& y) {
    // Works in place: after the call x and y no longer hold the fluxes, so these must be written
    // first. ComputeResidual averages the fluxes per unit face width and the thickness with the
    // same weights; a mean flux of 1.5 over a mean thickness of 3 gives 0.5 m/s. The thickness of
    // water cells must not be zero.
    const Size3D& s = h.Size;
    const ModuleMap::MapView& water = h.ExternalMap.WaterPoints;
    ParallelRows(s.JLB, s.JUB, s.KLB, s.KUB, [&](int j, int k) {
        const auto cell = water.Row(j, k);
        const auto distance = h.ResidualDistance3.Row(j, k);
        const auto xs = x.Row(j, k), ys = y.Row(j, k);
        for (int i = s.ILB; i <= s.IUB; ++i) {
            // Land is skipped, so the fill value set by CentredResult is not divided and stays
            // recognisable.
            if (cell[i] != 1) continue;
            xs[i] /= distance[i];
            ys[i] /= distance[i];
        }
    });
}

// ---------------------------------------------------------------------------
// HDF4.

// The settings of one data set of the instant NextOutput.
void SetDataSet(H& h, const std::string& name, const std::string& kind, const std::string& units,
                const Names& names, HO::HDFOutputParameters limits = {}) {
    // The limits are a copy that the caller may have filled with a fill value and bounds. Most
    // callers leave them out and count on the bounds set by an earlier SetHDFOutputParameters
    // call, which makes the order of the writes matter.
    limits.VGroupName = name;
    limits.VGroupClass = kind;
    limits.OutputNumber = h.NextOutput;
    limits.DataSetName = names.NotDefined;
    limits.Units = units;
    int stat = -1;
    HO::SetHDFOutputParameters(h.HDF4ID, limits, &stat);
    StopUnless(Status("SetHDFOutputParameters", stat), WriteHDF4 + "ERR18");
}

// The instant group: the time since the first output instant, the date and
// the tide preview of the instant (zero past the last listed instant).
void WriteHDF4Instant(H& h, const Names& names) {
    // Comes before the fields of the instant. The group takes the number NextOutput, the same that
    // SetDataSet gives to the fields, which ties them together.
    int code = 0;
    HO::GetHDFConstants(&code);
    int stat = -1;
    HO::SetHDFOutputParameters(h.HDF4ID,
                               {.VGroupName = names.InstantName,
                                .VGroupClass = names.Instant,
                                .OutputNumber = h.NextOutput,
                                .DataCode = code,
                                .DataSetName = names.NotDefined,
                                .Units = "--"},
                               &stat);
    StopUnless(stat, WriteHDF4 + "ERR13");

    // At the first output instant itself this is 0. The times of later instants count from there
    // and not from the start of the run.
    const float time = static_cast<float>(ModuleTime::TimeMinusTime(h.CurrentTime, h.OutputTimes(1)));
    // ExtractDate delivers the six parts of the date as floats, while the writer takes integers;
    // the conversion cuts off a fraction of a second.
    std::array<float, 6> parts{};
    ModuleTime::ExtractDate(h.CurrentTime, &parts[0], &parts[1], &parts[2], &parts[3], &parts[4], &parts[5]);
    std::array<int, 6> date{};
    for (int n = 0; n < 6; ++n) date[n] = static_cast<int>(parts[n]);
    int hours = 0, minutes = 0;
    float amplitude = 0.0f;
    const int n = h.NextOutput;
    // The tide lists may be absent or shorter than the list of instants, as for an extra final
    // output. Both arrays are tested for n before either is read; otherwise the three values stay
    // 0.
    if (h.OutputTideTime.Allocated() && h.OutputTideTime.Contains(n) && h.OutputTideAmplitude.Contains(n)) {
        // The phase is in seconds and is split into whole hours and minutes. For 5000 the hours
        // are 1, the rest is 1400 seconds and the minutes are 23; the remaining 20 seconds are
        // dropped.
        const float phase = h.OutputTideTime(n);
        hours = static_cast<int>(phase / 3600.0f);
        minutes = static_cast<int>((phase - static_cast<float>(hours) * 3600.0f) / 60.0f);
        amplitude = h.OutputTideAmplitude(n);
    }
    HO::HDFWriteInstant(h.HDF4ID, time, date, hours, minutes, amplitude, &stat);
    StopUnless(Status("HDFWriteInstant", stat), WriteHDF4 + "ERR14");
}

// The depths of the cell centres and of the layer tops, and the heights of the
// layer interfaces at the cell corners above the deepest point.
void WriteHDF4Positions(H& h, const Names& names) {
    const Size3D& w = h.WorkSize;
    const ModuleGeometry::View3DReal4& szz = h.ExternalGeometry.SZZ;
    const ModuleGeometry::View3DReal4& thickness = h.ExternalGeometry.CellThickness;
    const Bounds<3> b3 = BoundsOf(h.Size);
    int stat = -1;

    // Cells that are not water keep the fill value, which the three data sets
    // declare (the grid before them declared its own).
    const ModuleMap::MapView& water = h.ExternalMap.WaterPoints;
    Array3D<float> positions;
    Allocate(positions, b3, FillValue, WriteHDF4 + "ERR07a");
    // Depths grow downwards, so half the thickness is added to the depth of the layer top: a top
    // at 2 m and a thickness of 1 m put the centre at 2.5 m.
    ParallelRows(b3.Lower[1], b3.Upper[1], b3.Lower[2], b3.Upper[2], [&](int j, int k) {
        const auto cell = water.Row(j, k);
        const auto top = szz.Row(j, k), thick = thickness.Row(j, k);
        const auto out = positions.Row(j, k);
        for (int i = b3.Lower[0]; i <= b3.Upper[0]; ++i)
            if (cell[i] == 1) out[i] = top[i] + 0.5f * thick[i];
    });
    // No bounds are given here, so those in force apply: the ones of the opening for the first
    // instant, and later the ones Write_HDF4_Format restores after the positions.
    SetDataSet(h, "CenterCellsZ", names.Auxilary, "m", names, {.FillValue = FillValue});
    HO::HDFWriteScalar3D(h.HDF4ID, positions, &stat);
    StopUnless(Status("CenterCellsZ", stat), WriteHDF4 + "ERR15");

    // The buffer is used again. All its cells are overwritten, so nothing of the centre depths is
    // left in it.
    ParallelRows(b3.Lower[1], b3.Upper[1], b3.Lower[2], b3.Upper[2], [&](int j, int k) {
        const auto top = szz.Row(j, k);
        const auto out = positions.Row(j, k);
        for (int i = b3.Lower[0]; i <= b3.Upper[0]; ++i) out[i] = top[i];
    });
    // The range takes in one layer below and one above the computed ones. Plan_HDF4_OutPut counts
    // the same two extra layers in its tops, and the two must change together.
    SetDataSet(h, "TopCellsZ", names.Auxilary, "m", names,
               {.FillValue = FillValue,
                .ILB = w.ILB,
                .IUB = w.IUB,
                .JLB = w.JLB,
                .JUB = w.JUB,
                .KLB = w.KLB - 1,
                .KUB = w.KUB + 1});
    HO::HDFWriteScalar3D(h.HDF4ID, positions, &stat);
    StopUnless(Status("TopCellsZ", stat), WriteHDF4 + "ERR16");
    positions.Deallocate();

    // Reference for the corner heights: depths count down from above, and subtracting them from
    // the greatest depth gives heights that count up.
    float maximumDepth = 0.0f;
    ModuleBathymetry::GetMaximumDepth(h.BathymetryID, maximumDepth, &stat);
    StopUnless(stat, WriteHDF4 + "ERR07b");
    Array3D<float> connection;
    Allocate(connection, b3, FillValue, WriteHDF4 + "ERR07b");
    const ModuleMap::MapView& open = h.ExternalMap.OpenPoints;
    const ModuleGeometry::View2DInt& bottom = h.ExternalGeometry.KFloorZ;
    // A corner cell outside the arrays counts as closed.
    auto isOpen = [&](int i, int j, int k) { return open.Contains(i, j, k) && open(i, j, k) == 1; };
    // Each corner column from the interface below its bottom layer up.
    ParallelRows(w.JLB, w.JUB + 1, w.KLB - 1, w.KUB, [&](int j, int k) {
        // A row of n cells has n + 1 corners, hence the extra step in i here and in j in the loop
        // around it. Cells outside the water map are ruled out before the map is read.
        for (int i = w.ILB; i <= w.IUB + 1; ++i) {
            if (!water.Contains(i, j, w.KUB) || water(i, j, w.KUB) != 1) continue;
            const int kb = bottom(i, j);
            // Below the interface under the bottom layer there is no water, and the corner keeps
            // the fill value.
            if (k < kb - 1) continue;
            // The lowest interface has no layer of its own in the water, so whether its cells are
            // open is asked of the bottom layer kb. With kb = 3, interface 2 looks at layer 3, and
            // interface 3 looks at layer 3 too.
            const int layer = k == kb - 1 ? kb : k;
            int n = 0;
            float sum = 0.0f;
            // The four cells that meet at the corner (i, j). Those that are closed or outside the
            // arrays drop out of the mean, so a corner at a shore takes its depth from the open
            // side alone.
            const std::array<std::array<int, 2>, 4> around{{{i - 1, j - 1}, {i, j - 1}, {i - 1, j}, {i, j}}};
            for (const auto& [ci, cj] : around) {
                if (!isOpen(ci, cj, layer)) continue;
                ++n;
                // The lowest interface is the underside of layer kb: its top depth plus its
                // thickness. The others are layer tops and are taken from SZZ directly.
                sum += k == kb - 1 ? szz(ci, cj, kb) + thickness(ci, cj, kb) : szz(ci, cj, k);
            }
            // With a greatest depth of 10 m and two open cells at depths 8 and 9, the mean is 8.5
            // and the height 1.5 m. A corner without an open cell keeps the fill value, which also
            // avoids a division by zero.
            if (n > 0) connection(i, j, k) = maximumDepth - sum / static_cast<float>(n);
        }
    });
    // One more corner than cells in each horizontal direction, and one interface below the first
    // layer. These wider bounds stay in force until Write_HDF4_Format sets the normal ones again.
    SetDataSet(h, "ConnectionZ", names.Auxilary, "m", names,
               {.FillValue = FillValue,
                .ILB = w.ILB,
                .IUB = w.IUB + 1,
                .JLB = w.JLB,
                .JUB = w.JUB + 1,
                .KLB = w.KLB - 1,
                .KUB = w.KUB});
    HO::HDFWriteScalar3D(h.HDF4ID, connection, &stat);
    StopUnless(Status("ConnectionZ", stat), WriteHDF4 + "ERR17");
}

// The residual fields of the final output.
void WriteHDF4Residual(H& h, const Names& names) {
    // Needs the residual arrays, which is why it is called under RESIDUAL. The writes follow the
    // order in which Plan_HDF4_OutPut lists them for the end of the run.
    const Bounds<3> b3 = BoundsOf(h.Size);
    int stat = -1;
    Array3D<float> x, y;
    Allocate(x, b3, 0.0f, WriteHDF4 + "ERR08");
    Allocate(y, b3, 0.0f, WriteHDF4 + "ERR08");
    CentredResult(h, x, y, 1);
    SetDataSet(h, names.ResidualVelocity, names.HorizontalVelocity, "m/s", names);
    HO::HDFWriteHorizontalVelocity(h.HDF4ID, x, y, &stat);
    StopUnless(stat, WriteHDF4 + "ERR09");
    // The pair x and y is used three times: velocity, flux, then the velocity derived from that
    // flux. The flux has to be in the file before ResidualFluxVelocity turns it into a velocity in
    // place.
    CentredResult(h, x, y, 2);
    SetDataSet(h, names.ResidualFlux, names.HorizontalVelocity, "m^3/s", names);
    HO::HDFWriteHorizontalVelocity(h.HDF4ID, x, y, &stat);
    StopUnless(stat, WriteHDF4 + "ERR09a");
    ResidualFluxVelocity(h, x, y);
    SetDataSet(h, names.ResidualFluxVel, names.HorizontalVelocity, "m/s", names);
    HO::HDFWriteHorizontalVelocity(h.HDF4ID, x, y, &stat);
    StopUnless(stat, WriteHDF4 + "ERR09b");
    x.Deallocate();
    y.Deallocate();

    Array3D<float> vertical;
    Allocate(vertical, b3, 0.0f, WriteHDF4 + "ERR10a");
    // Uses the plain centring and not CentreVerticalVelocity, so the residual array is not masked
    // or changed. The plain centring does not look at the water map, hence the FillLand after it.
    CentreInterfaceValues(h.WorkSize, h.ResidualVelocityW, vertical);
    FillLand(h, vertical);
    SetDataSet(h, names.ResidualVerticalVelocity, names.VerticalVelocity, "m/s", names);
    HO::HDFWriteScalar3D(h.HDF4ID, vertical, &stat);
    StopUnless(stat, WriteHDF4 + "ERR11");
    vertical.Deallocate();

    const Array2D<float> level = ResultCopy(h, h.ResidualWaterLevel, WriteHDF4 + "ERR10a");
    SetDataSet(h, names.ResidualWaterLevel, names.Scalar, "m", names);
    HO::HDFWriteScalar2D(h.HDF4ID, level, &stat);
    StopUnless(stat, WriteHDF4 + "ERR21");
}

// ---------------------------------------------------------------------------
// HDF5.

void WriteR4(H& h, const char* group, const char* name, const char* units, Array2DView<const float> field2D,
             Array3DView<const float> field3D, std::optional<int> number, const std::string& text) {
    // A caller gives either the 2-D or the 3-D field and leaves the other empty. With a number the
    // data set belongs to that output instant; without one it is written once, as for the
    // residuals.
    int stat = -1;
    H5::HDF5WriteDataR4(h.HDF5ID, group, name, units, {}, field2D, field3D, number, &stat);
    StopUnless(stat, text);
}

// The HDF5 counterpart of WriteHDF4Residual, with the two components in separate groups. It sets
// no limits and uses those that Write_HDF5_Format restores after the date.
void WriteHDF5Residual(H& h) {
    const Bounds<3> b3 = BoundsOf(h.Size);
    const std::string failed = WriteHDF5 + "ERR19";
    Array3D<float> x, y;
    Allocate(x, b3, 0.0f, WriteHDF5 + "ERR08");
    Allocate(y, b3, 0.0f, WriteHDF5 + "ERR08");
    CentredResult(h, x, y, 1);
    WriteR4(h, "/Residual/Velocity/X", "Vel. X", "m/s", {}, x, std::nullopt, failed);
    WriteR4(h, "/Residual/Velocity/Y", "Vel. Y", "m/s", {}, y, std::nullopt, failed);
    CentredResult(h, x, y, 2);
    WriteR4(h, "/Residual/Flux/X", "Flux X", "m3/s", {}, x, std::nullopt, failed);
    WriteR4(h, "/Residual/Flux/Y", "Flux Y", "m3/s", {}, y, std::nullopt, failed);
    // Has to come after the two flux writes, as it overwrites x and y with the velocities.
    ResidualFluxVelocity(h, x, y);
    WriteR4(h, "/Residual/FluxVel/X", "Flux X", "m/s", {}, x, std::nullopt, failed);
    WriteR4(h, "/Residual/FluxVel/Y", "Flux Y", "m/s", {}, y, std::nullopt, failed);
    x.Deallocate();
    y.Deallocate();

    Array3D<float> vertical;
    Allocate(vertical, b3, 0.0f, WriteHDF5 + "ERR10a");
    CentreInterfaceValues(h.WorkSize, h.ResidualVelocityW, vertical);
    FillLand(h, vertical);
    WriteR4(h, "/Residual/Velocity/Z", "Vel. Z", "m/s", {}, vertical, std::nullopt, failed);
    vertical.Deallocate();
    const Array2D<float> level = ResultCopy(h, h.ResidualWaterLevel, WriteHDF5 + "ERR10a");
    WriteR4(h, "/Residual/Waterlevel", "Waterlevel", "m", level, {}, std::nullopt, failed);
}

}  // namespace

// Arms one failure. The name must be exactly the one a writer passes to Status, such as
// "TopCellsZ"; a name that no writer passes stays armed without effect.
void FailNextResultCall(std::string_view Call) { ArmedFailures().insert(std::string(Call)); }

// An armed name is used up by one call, and the given status is then ignored, success or not. If
// "ErrorCall" were armed twice, the first two checks under that name would fail and the third
// would return the real status. Erasing by iterator removes one entry, where erasing by name would
// remove all equal ones.
int ResultCallStatus(std::string_view Call, int STAT) {
    auto it = ArmedFailures().find(std::string(Call));
    if (it == ArmedFailures().end()) return STAT;
    ArmedFailures().erase(it);
    return UNDEFINED_ERR_;
}

// ---------------------------------------------------------------------------
// Cell-centred velocities.

void CenterVelocity(HydrodynamicObject& HydrodynamicID, Array3DView<float> CenteredVelocityX,
                    Array3DView<float> CenteredVelocityY, int Kind) {
    H& h = HydrodynamicID;
    // Two pairs of pointers because the residual fluxes are kept in double and the other fields in
    // float. After the switch at most one pair is set, and x4 tells which one.
    const Array3D<float>* x4 = nullptr;
    const Array3D<float>* y4 = nullptr;
    const Array3D<double>* x8 = nullptr;
    const Array3D<double>* y8 = nullptr;
    // Kind 0 is the current velocity, 1 the residual velocity, 2 the residual flux per unit width
    // and 4 the baroclinic velocity. Any other value leaves all the pointers null and ends at the
    // stop below.
    switch (Kind) {
    case 0: x4 = &h.VelocityU, y4 = &h.VelocityV; break;
    case 1: x4 = &h.ResidualVelocityU, y4 = &h.ResidualVelocityV; break;
    case 2: x8 = &h.ResidualFluxX, y8 = &h.ResidualFluxY; break;
    case 4: x4 = &h.BaroclinicVelocityU, y4 = &h.BaroclinicVelocityV; break;
    default: break;
    }
    // A kind that does not exist, or whose fields this instance does not keep.
    const bool kept = x4 ? x4->Allocated() && y4->Allocated() : x8 && x8->Allocated() && y8->Allocated();
    // Must come before the loop, which follows the pointers without testing them.
    if (!kept) Stop("CenterVelocity - ModuleHydrodynamic - ERR00");

    const Size3D& s = h.Size;
    const ModuleMap::MapView& water = h.ExternalMap.WaterPoints;
    // Runs over the whole of Size and writes every cell, so what the output views held before does
    // not matter. They have to cover Size.
    ParallelRows(s.JLB, s.JUB, s.KLB, s.KUB, [&](int j, int k) {
        for (int i = s.ILB; i <= s.IUB; ++i) {
            // The last row and column of the arrays have no face beyond them.
            if (water(i, j, k) != 1 || i == s.IUB || j == s.JUB) {
                CenteredVelocityX(i, j, k) = 0.0f;
                CenteredVelocityY(i, j, k) = 0.0f;
            } else if (x4) {
                // X is taken between the faces j and j + 1, Y between i and i + 1, as the two
                // components lie on different faces of the cell. Faces of 0.2 and 0.4 give 0.3 at
                // the centre.
                CenteredVelocityX(i, j, k) = 0.5f * ((*x4)(i, j, k) + (*x4)(i, j + 1, k));
                CenteredVelocityY(i, j, k) = 0.5f * ((*y4)(i, j, k) + (*y4)(i + 1, j, k));
            } else {
                // The mean is formed in double and rounded to float once, at the end.
                CenteredVelocityX(i, j, k) = static_cast<float>(0.5 * ((*x8)(i, j, k) + (*x8)(i, j + 1, k)));
                CenteredVelocityY(i, j, k) = static_cast<float>(0.5 * ((*y8)(i, j, k) + (*y8)(i + 1, j, k)));
            }
        }
    });
}

// With two or more layers, the lowest one counts the bottom interface as 0 and the top one counts
// the surface as 0, whatever the array holds there. An upper interface of 0.4 thus gives 0.2 in
// the lowest layer. Land is treated like water, so the callers fill it afterwards.
void CentreInterfaceValues(const Size3D& Box, const Array3D<float>& Interfaces, Array3D<float>& Centred) {
    const Size3D& b = Box;
    const Array3D<float>& w = Interfaces;
    ParallelRows(b.JLB, b.JUB, b.KLB, b.KUB, [&](int j, int k) {
        for (int i = b.ILB; i <= b.IUB; ++i) {
            if (k == b.KLB)
                Centred(i, j, k) = 0.5f * w(i, j, k + 1);
            else if (k == b.KUB)
                Centred(i, j, k) = 0.5f * w(i, j, k);
            else
                Centred(i, j, k) = 0.5f * (w(i, j, k) + w(i, j, k + 1));
        }
    });
}

// ---------------------------------------------------------------------------
// HDF4 result file.

void Open_HDF4_OutPut_File(HydrodynamicObject& HydrodynamicID) {
    H& h = HydrodynamicID;
    int stat = -1;
    Array2DView<const float> bathymetry;
    Array1DView<const float> xx, yy;
    // The three views are borrowed from the bathymetry and given back at the end of the routine,
    // after the grid has been written from them. A return added in between would leave them locked
    // out of that release.
    ModuleBathymetry::GetBathymetry(h.BathymetryID, bathymetry, &stat);
    StopUnless(stat, OpenHDF4 + "ERR01");
    ModuleBathymetry::GetGridXX(h.BathymetryID, xx, &stat);
    StopUnless(stat, OpenHDF4 + "ERR02");
    ModuleBathymetry::GetGridYY(h.BathymetryID, yy, &stat);
    StopUnless(stat, OpenHDF4 + "ERR03");

    // Of the three access modes the creating one is asked for, and the others are passed as null.
    int create = 0;
    HO::GetHDFFileAccess(nullptr, nullptr, &create);
    HO::HDFOpenFile(h.HDF4ID, h.HDF4ID, TrimRight(h.ResultFile), create, &stat);
    StopUnless(stat, OpenHDF4 + "ERR03");
    // The HDF5 file of the hydrodynamics is its own (Open_HDF5_OutPut_File).
    HO::HDFNameTwin(h.HDF4ID, TrimRight(h.ResultFile));

    int code = 0;
    HO::GetHDFConstants(&code);
    const Size3D& w = h.WorkSize;
    // Has to come before the grid is written, which uses these bounds and this fill value. They
    // also stay in force for the first data set of the first instant.
    HO::SetHDFOutputParameters(h.HDF4ID,
                               {.DataCode = code,
                                .FillValue = FillValue,
                                .ILB = w.ILB,
                                .IUB = w.IUB,
                                .JLB = w.JLB,
                                .JUB = w.JUB,
                                .KLB = w.KLB,
                                .KUB = w.KUB},
                               &stat);
    StopUnless(stat, OpenHDF4 + "ERR08");
    HO::HDFWriteGrid(h.HDF4ID, bathymetry, xx, yy, {}, {}, w.KUB, &stat);
    StopUnless(stat, OpenHDF4 + "ERR04");

    ModuleBathymetry::UngetBathymetry2D(h.BathymetryID, bathymetry, &stat);
    StopUnless(stat, OpenHDF4 + "ERR05");
    ModuleBathymetry::UngetBathymetry1D(h.BathymetryID, xx, &stat);
    StopUnless(stat, OpenHDF4 + "ERR06");
    ModuleBathymetry::UngetBathymetry1D(h.BathymetryID, yy, &stat);
    StopUnless(stat, OpenHDF4 + "ERR07");
}

// The instant group comes first, then the positions, then the fields. The order is repeated in
// Plan_HDF4_OutPut, so a data set that is added, removed or moved here needs the same change
// there.
void Write_HDF4_Format(HydrodynamicObject& HydrodynamicID) {
    H& h = HydrodynamicID;
    const Names names;
    const Size3D& w = h.WorkSize;
    const Bounds<3> b3 = BoundsOf(h.Size);
    int stat = -1;

    WriteHDF4Instant(h, names);
    WriteHDF4Positions(h, names);
    // ConnectionZ left bounds that are one larger in three directions. Without this call the
    // fields below, which give no bounds of their own, would be written with those.
    HO::SetHDFOutputParameters(
        h.HDF4ID,
        {.FillValue = FillValue, .ILB = w.ILB, .IUB = w.IUB, .JLB = w.JLB, .JUB = w.JUB, .KLB = w.KLB, .KUB = w.KUB},
        &stat);
    StopUnless(Status("SetHDFOutputParameters", stat), WriteHDF4 + "ERR18");

    SetDataSet(h, names.WaterLevel, names.Scalar, "m", names);
    HO::HDFWriteScalar2D(h.HDF4ID, h.WaterLevel, &stat);
    StopUnless(stat, WriteHDF4 + "ERR00");

    Array3D<float> x, y, modulus;
    Allocate(x, b3, 0.0f, WriteHDF4 + "ERR01");
    Allocate(y, b3, 0.0f, WriteHDF4 + "ERR01");
    Allocate(modulus, b3, 0.0f, WriteHDF4 + "ERR01");
    CentredResult(h, x, y, 0);
    SetDataSet(h, names.HorizontalVelocityName, names.HorizontalVelocity, "m/s", names);
    HO::HDFWriteHorizontalVelocity(h.HDF4ID, x, y, &stat);
    StopUnless(stat, WriteHDF4 + "ERR04");
    // Computed from x and y while they hold the current velocity. The baroclinic part further down
    // overwrites them.
    Modulus(w, x, y, modulus);
    FillLand(h, modulus);
    SetDataSet(h, names.VelocityModulus, names.Scalar, "m/s", names);
    HO::HDFWriteScalar3D(h.HDF4ID, modulus, &stat);
    StopUnless(stat, WriteHDF4 + "ERR04a");

    Array3D<float> vertical;
    // Starts at the fill value because CentreVerticalVelocity writes only the water layers. What
    // it skips is then already marked, and no FillLand is needed.
    Allocate(vertical, b3, FillValue, WriteHDF4 + "ERR05a");
    CentreVerticalVelocity(h, h.VelocityW, vertical);
    SetDataSet(h, names.VerticalVelocityName, names.VerticalVelocity, "m/s", names);
    HO::HDFWriteScalar3D(h.HDF4ID, vertical, &stat);
    StopUnless(stat, WriteHDF4 + "ERR06");

    // Has to stay here: x, y and vertical hold the centred velocities of this instant now, and the
    // baroclinic output below uses the same arrays for other values.
    Statistics_OutPut(h, x, y, vertical);

    if (h.BAROCLINIC_RADIATION != 0) {
        vertical.Fill(FillValue);
        CentreVerticalVelocity(h, h.BaroclinicVelocityW, vertical);
        SetDataSet(h, names.BaroclinicVertVelocity, names.VerticalVelocity, "m/s", names);
        HO::HDFWriteScalar3D(h.HDF4ID, vertical, &stat);
        StopUnless(stat, WriteHDF4 + "ERR06a");
        // The baroclinic components go into x and y, whose earlier contents are already written
        // and passed to the statistics.
        CentredResult(h, x, y, 4);
        SetDataSet(h, "Baroclinic Hor. Velocity", names.HorizontalVelocity, "m/s", names);
        HO::HDFWriteHorizontalVelocity(h.HDF4ID, x, y, &stat);
        StopUnless(stat, WriteHDF4 + "ERR06c");
    }
    x.Deallocate();
    y.Deallocate();
    modulus.Deallocate();
    vertical.Deallocate();

    Array2D<float> error;
    Allocate(error, HorizontalBounds(h.Size), FillValue, WriteHDF4 + "ERR06b");
    ContinuityError(h, error);
    FillLand(h, error);
    SetDataSet(h, "Error", names.Scalar, "m/s", names);
    HO::HDFWriteScalar2D(h.HDF4ID, error, &stat);
    StopUnless(stat, WriteHDF4 + "ERR06c");
    error.Deallocate();

    // At an ordinary instant the work ends here and the file stays open. With the flag already set
    // on entry, this is the last output, and the totals, the residuals and the closing follow.
    if (!h.FinalOutputDone) return;
    // The end's writes, the statistics' at the kill included, use the room
    // the file kept for them.
    HO::HDFBeginEndOutput(h.HDF4ID, &stat);
    StopUnless(stat, WriteHDF4 + "ERR12a");
    const Array2D<float> created = ResultCopy(h, h.VolumeCreated, WriteHDF4 + "ERR06b");
    SetDataSet(h, "Volume Created", names.Scalar, "m3", names);
    HO::HDFWriteScalar2D(h.HDF4ID, created, &stat);
    StopUnless(stat, WriteHDF4 + "ERR00");
    if (h.RESIDUAL) WriteHDF4Residual(h, names);
    HO::HDFCloseFile(h.HDF4ID, &stat);
    StopUnless(stat, WriteHDF4 + "ERR12");
    // The file is closed, so the handle is dropped and no later call can use it by mistake.
    h.HDF4ID = nullptr;
}

// Tells the HDF module ahead of time which data sets an instant and the end of the run will hold.
// It needs the file to be open, as the plan is handed over with HDF4ID.
void Plan_HDF4_OutPut(HydrodynamicObject& HydrodynamicID) {
    H& h = HydrodynamicID;
    const Names names;
    const Size3D& w = h.WorkSize;
    // With KLB = 1 and KUB = 10, cells has 10 layers, tops 12 and corners 11. They match the
    // bounds that WriteHDF4Positions gives for TopCellsZ and ConnectionZ.
    const std::array<int, 3> cells{w.IUB - w.ILB + 1, w.JUB - w.JLB + 1, w.KUB - w.KLB + 1};
    const std::array<int, 3> tops{cells[0], cells[1], cells[2] + 2};
    const std::array<int, 3> corners{cells[0] + 1, cells[1] + 1, cells[2] + 1};
    // The rank says how many of the edges count, so a 2-D field can be given the same three edges.
    // The vector flag marks the fields written by HDFWriteHorizontalVelocity, which takes two
    // components.
    auto field = [](const std::string& group, int rank, const std::array<int, 3>& edges, bool vector = false) {
        return HO::HDFPlannedDataSet{group, rank, edges, vector};
    };

    // The writes of Write_HDF4_Format, in its order.
    HO::HDFOutputPlan plan{.InstantGroup = names.InstantName, .Amplitude = true, .HighWater = true};
    plan.Instant = {field("CenterCellsZ", 3, cells),
                    field("TopCellsZ", 3, tops),
                    field("ConnectionZ", 3, corners),
                    field(names.WaterLevel, 2, cells),
                    field(names.HorizontalVelocityName, 3, cells, true),
                    field(names.VelocityModulus, 3, cells),
                    field(names.VerticalVelocityName, 3, cells)};
    // The same condition and the same order as in Write_HDF4_Format: the vertical component first,
    // then the horizontal pair.
    if (h.BAROCLINIC_RADIATION != 0) {
        plan.Instant.push_back(field(names.BaroclinicVertVelocity, 3, cells));
        plan.Instant.push_back(field("Baroclinic Hor. Velocity", 3, cells, true));
    }
    plan.Instant.push_back(field("Error", 2, cells));
    plan.End = {field("Volume Created", 2, cells)};
    // The order of WriteHDF4Residual, after the created volume, which is written whether or not
    // there are residuals.
    if (h.RESIDUAL) {
        plan.End.push_back(field(names.ResidualVelocity, 3, cells, true));
        plan.End.push_back(field(names.ResidualFlux, 3, cells, true));
        plan.End.push_back(field(names.ResidualFluxVel, 3, cells, true));
        plan.End.push_back(field(names.ResidualVerticalVelocity, 3, cells));
        plan.End.push_back(field(names.ResidualWaterLevel, 2, cells));
    }
    // The statistics write theirs into the same file: those of each day and
    // month when it is over, the others at the kill. The file keeps the room
    // of all, so that a day that ends after its last instant is written too.
    if (h.STATISTICS)
        for (int n = 0; n < h.NumberOfStatistics; ++n)
            for (auto* planned : {&ModuleStatistic::StatisticRunOutput, &ModuleStatistic::StatisticEndOutput})
                for (HO::HDFPlannedDataSet& d : planned(h.StatisticIDs[n])) plan.End.push_back(std::move(d));

    // The listed instants, and the final output of the kill when the last of
    // them is not the end of the run.
    const int n = h.NumberOfOutputs;
    // With 24 listed instants the result is 24 if the last is the end of the run and 25 if it is
    // not. With none listed it is 1, for the final output alone; the test n > 0 comes first so
    // that OutputTimes is not read at index 0.
    const int instants = n + (n > 0 && h.OutputTimes(n) == h.EndTime ? 0 : 1);
    int stat = -1;
    HO::HDFPlanOutput(h.HDF4ID, plan, instants, nullptr, &stat);
    StopUnless(stat, "Plan_HDF4_OutPut - ModuleHydrodynamic - ERR01");
}

// Being noexcept, it can be called while a stop is under way. It checks no status and has no stop
// of its own, so one failure does not lead to another.
void CloseResultFilesQuietly(HydrodynamicObject& HydrodynamicID) noexcept {
    H& h = HydrodynamicID;
    // The HDF4 file is shared with the statistics, which hold it too: it is
    // closed whatever holds it, and the holders let the object go later.
    HO::HDFCloseFileQuietly(h.HDF4ID);
    H5::ReleaseHDF5Quietly(h.HDF5ID);
    // Nothing is written after a stop: the kill finds the final output done.
    h.FinalOutputDone = true;
}

// ---------------------------------------------------------------------------
// HDF5 result file.

void Open_HDF5_OutPut_File(HydrodynamicObject& HydrodynamicID) {
    H& h = HydrodynamicID;
    // Makes the code two digits wide: 5 gives ERR05 and 34 gives ERR34.
    auto text = [](int n) { return OpenHDF5 + "ERR" + (n < 10 ? "0" : "") + std::to_string(n); };
    int stat = -1;
    Array2DView<const float> bathymetry;
    ModuleHorizontalGrid::View2D cornerX, cornerY;
    ModuleMap::MapView water;
    ModuleBathymetry::GetBathymetry(h.BathymetryID, bathymetry, &stat);
    StopUnless(stat, text(1));
    // Of all that the grid offers, only the corner coordinates are requested; the null arguments
    // are the outputs that are not wanted. The arguments go by position, so the number of nulls
    // must be kept.
    ModuleHorizontalGrid::GetHorizontalGrid(h.HorizontalGridID, &cornerX, &cornerY, nullptr, nullptr, nullptr,
                                            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, nullptr, nullptr, nullptr, nullptr, &stat);
    StopUnless(stat, text(2));
    ModuleMap::GetWaterPoints3D(h.MapID, water, &stat);
    StopUnless(stat, text(3));

    int create = 0;
    H5::GetHDF5FileAccess(&create);
    // The file takes the name of the HDF4 file with a 5 added, so the two lie side by side and
    // cannot overwrite each other.
    H5::ConstructHDF5(h.HDF5ID, TrimRight(h.ResultFile) + "5", create, &stat);
    StopUnless(stat, text(4));

    // Number is the error code reported if the group cannot be created. It is stored with the row
    // and not counted in the loop, so that a skipped group does not shift the codes of those after
    // it.
    struct GroupRow {
        int Number;
        const char* Path;
        bool Wanted;
    };
    const bool baroclinic = h.BAROCLINIC_RADIATION != 0;
    // A parent stands before its children, and the loop creates the groups in this order. HDF5
    // does not by default create missing groups along a path, so a new row belongs below its
    // parent.
    const GroupRow groups[] = {
        {5, "/Grid", true},
        {6, "/Grid/VerticalZ", true},
        {7, "/Grid/OpenPoints", true},
        {8, "/Time", true},
        {9, "/Results", true},
        {10, "/Results/Waterlevel", true},
        {11, "/Results/Velocity", true},
        {12, "/Results/Velocity/X", true},
        {13, "/Results/Velocity/Y", true},
        {14, "/Results/Velocity/Z", true},
        {15, "/Results/Velocity/Modulus", true},
        {16, "/Results/Baroclinic", baroclinic},
        {17, "/Results/Baroclinic/X", baroclinic},
        {18, "/Results/Baroclinic/Y", baroclinic},
        {19, "/Results/Baroclinic/Z", baroclinic},
        {20, "/Residual", h.RESIDUAL},
        {21, "/Residual/Velocity", h.RESIDUAL},
        {22, "/Residual/Velocity/X", h.RESIDUAL},
        {23, "/Residual/Velocity/Y", h.RESIDUAL},
        {24, "/Residual/Velocity/Z", h.RESIDUAL},
        {25, "/Residual/Flux", h.RESIDUAL},
        {26, "/Residual/Flux/X", h.RESIDUAL},
        {27, "/Residual/Flux/Y", h.RESIDUAL},
        {28, "/Residual/FluxVel", h.RESIDUAL},
        {29, "/Residual/FluxVel/X", h.RESIDUAL},
        {30, "/Residual/FluxVel/Y", h.RESIDUAL},
        {31, "/Residual/Waterlevel", h.RESIDUAL},
        {32, "/Results/Error", true},
        {33, "/Results/VolumeCreated", true},
    };
    for (const GroupRow& g : groups) {
        if (!g.Wanted) continue;
        H5::HDF5CreateGroup(h.HDF5ID, g.Path, &stat);
        StopUnless(stat, text(g.Number));
    }

    const Size3D& w = h.WorkSize;
    // The limits select the part of the arrays that the next writes take. They are set for cells
    // here and widened below before the corner coordinates.
    H5::HDF5SetLimits(h.HDF5ID, w.ILB, w.IUB, w.JLB, w.JUB, w.KLB, w.KUB, &stat);
    StopUnless(stat, text(34));
    H5::HDF5WriteDataR4(h.HDF5ID, "/Grid", "Bathymetry", "m", {}, bathymetry, {}, std::nullopt, &stat);
    StopUnless(stat, text(35));
    H5::HDF5WriteDataI4(h.HDF5ID, "/Grid", "WaterPoints3D", "-", {}, {}, water, std::nullopt, &stat);
    StopUnless(stat, text(36));
    // The corners need one more row and column than the cells. These limits remain set, and
    // Write_HDF5_Format begins by setting its own.
    H5::HDF5SetLimits(h.HDF5ID, w.ILB, w.IUB + 1, w.JLB, w.JUB + 1, w.KLB, w.KUB, &stat);
    StopUnless(stat, text(37));
    H5::HDF5WriteDataR4(h.HDF5ID, "/Grid", "ConnectionX", "m", {}, cornerX, {}, std::nullopt, &stat);
    StopUnless(stat, text(38));
    H5::HDF5WriteDataR4(h.HDF5ID, "/Grid", "ConnectionY", "m", {}, cornerY, {}, std::nullopt, &stat);
    StopUnless(stat, text(39));
    // Puts the grid into the file before the first instant, so that it is there even if the run
    // ends early.
    H5::HDF5FlushMemory(h.HDF5ID, &stat);
    StopUnless(stat, text(40));

    // The borrowed views are released only now, when the bathymetry, the water points and the
    // corners have been written from them.
    ModuleBathymetry::UngetBathymetry2D(h.BathymetryID, bathymetry, &stat);
    StopUnless(stat, text(41));
    ModuleMap::UngetMap3D(h.MapID, water, &stat);
    StopUnless(stat, text(42));
    ModuleHorizontalGrid::UngetHorizontalGrid(h.HorizontalGridID, cornerX, &stat);
    StopUnless(stat, text(43));
    ModuleHorizontalGrid::UngetHorizontalGrid(h.HorizontalGridID, cornerY, &stat);
    StopUnless(stat, text(44));
}

void Write_HDF5_Format(HydrodynamicObject& HydrodynamicID) {
    H& h = HydrodynamicID;
    const Size3D& w = h.WorkSize;
    const Bounds<3> b3 = BoundsOf(h.Size);
    // Passed with the fields of this instant and with its date, so that they carry the same
    // number. The data of the end of the run go without it.
    const int n = h.NextOutput;
    auto text = [](const char* code) { return WriteHDF5 + code; };
    int stat = -1;

    // Takes in the layer below the first one, so that the bottom of the lowest layer is in the
    // file along with the layer tops. The limits go back to the cells right after this write.
    H5::HDF5SetLimits(h.HDF5ID, w.ILB, w.IUB, w.JLB, w.JUB, w.KLB - 1, w.KUB, &stat);
    StopUnless(stat, text("ERR02"));
    WriteR4(h, "/Grid/VerticalZ", "Vertical", "m", {}, h.ExternalGeometry.SZZ, n, text("ERR03"));

    H5::HDF5SetLimits(h.HDF5ID, w.ILB, w.IUB, w.JLB, w.JUB, w.KLB, w.KUB, &stat);
    StopUnless(stat, text("ERR04"));
    H5::HDF5WriteDataI4(h.HDF5ID, "/Grid/OpenPoints", "OpenPoints", "-", {}, {}, h.ExternalMap.OpenPoints, n, &stat);
    StopUnless(stat, text("ERR05"));
    WriteR4(h, "/Results/Waterlevel", "Waterlevel", "m", h.WaterLevel, {}, n, text("ERR06"));

    Array3D<float> x, y, modulus;
    Allocate(x, b3, 0.0f, text("ERR07"));
    Allocate(y, b3, 0.0f, text("ERR07"));
    Allocate(modulus, b3, 0.0f, text("ERR07"));
    CentredResult(h, x, y, 0);
    WriteR4(h, "/Results/Velocity/X", "Vel. X", "m/s", {}, x, n, text("ERR08"));
    WriteR4(h, "/Results/Velocity/Y", "Vel. Y", "m/s", {}, y, n, text("ERR09"));
    // The velocities on land are at the fill value here, and the modulus of those is not, so
    // FillLand has to follow before the write.
    Modulus(w, x, y, modulus);
    FillLand(h, modulus);
    WriteR4(h, "/Results/Velocity/Modulus", "Modulus", "m/s", {}, modulus, n, text("ERR10"));

    Array3D<float> vertical;
    Allocate(vertical, b3, FillValue, text("ERR11"));
    CentreVerticalVelocity(h, h.VelocityW, vertical);
    WriteR4(h, "/Results/Velocity/Z", "Vel. Z", "m/s", {}, vertical, n, text("ERR12"));
    if (h.BAROCLINIC_RADIATION != 0) {
        // The array still holds the total vertical velocity. It is cleared so that cells which the
        // next call skips cannot show it.
        vertical.Fill(FillValue);
        CentreVerticalVelocity(h, h.BaroclinicVelocityW, vertical);
        WriteR4(h, "/Results/Baroclinic/Z", "Vel. Z", "m/s", {}, vertical, n, text("ERR13"));
        CentredResult(h, x, y, 4);
        WriteR4(h, "/Results/Baroclinic/X", "Vel. X", "m/s", {}, x, n, text("ERR14"));
        WriteR4(h, "/Results/Baroclinic/Y", "Vel. Y", "m/s", {}, y, n, text("ERR15"));
    }
    x.Deallocate();
    y.Deallocate();
    modulus.Deallocate();
    vertical.Deallocate();

    Array2D<float> error;
    Allocate(error, HorizontalBounds(h.Size), FillValue, text("ERR18"));
    ContinuityError(h, error);
    FillLand(h, error);
    WriteR4(h, "/Results/Error", "Error", "m/s", error, {}, n, text("ERR19"));
    error.Deallocate();

    // The instant's time is listed once its fields are written, so that a
    // reader never finds an instant whose fields are missing.
    H5::HDF5SetLimits(h.HDF5ID, 1, 6, std::nullopt, std::nullopt, std::nullopt, std::nullopt, &stat);
    StopUnless(stat, text("ERR00"));
    Array1D<float> date(1, 6);
    ModuleTime::ExtractDate(h.CurrentTime, &date(1), &date(2), &date(3), &date(4), &date(5), &date(6));
    H5::HDF5WriteDataR4(h.HDF5ID, "/Time", "Time", "YYYY/MM/DD HH:MM:SS", date, {}, {}, n, &stat);
    StopUnless(stat, text("ERR01"));
    // The created volume and the residual fields below set no limits of their own. With those of
    // the date still in force they would be written wrongly.
    H5::HDF5SetLimits(h.HDF5ID, w.ILB, w.IUB, w.JLB, w.JUB, w.KLB, w.KUB, &stat);
    StopUnless(stat, text("ERR04"));

    // The same division as in Write_HDF4_Format: the data of the end of the run are written once
    // and the file is let go. VolumeCreated is copied so that its land cells can be filled without
    // changing the model.
    if (h.FinalOutputDone) {
        const Array2D<float> created = ResultCopy(h, h.VolumeCreated, text("ERR18"));
        WriteR4(h, "/Results/VolumeCreated", "Volume Created", "m3", created, {}, std::nullopt, text("ERR19"));
        if (h.RESIDUAL) WriteHDF5Residual(h);
        H5::KillHDF5(h.HDF5ID, &stat);
        StopUnless(stat, text("ERR12"));
        // Another holder of the file keeps it open; this instance is done with it.
        h.HDF5ID = 0;
    } else {
        // Makes the instant readable in the file while the run goes on. The final output does not
        // need this, as it gives up the file instead.
        H5::HDF5FlushMemory(h.HDF5ID, &stat);
        StopUnless(Status("HDF5FlushMemory", stat), text("ERR20"));
    }
}

}  // namespace ModuleHydrodynamic
