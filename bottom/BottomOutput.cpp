// ModuleBottom: the output step of an instance: the box integration of the
// bottom masses, the output instants of the HDF result file and the lines of
// the bottom time series.
#include "bottom/Bottom.h"
#include "bottom/BottomLend.h"

#include "foundation/Allocate.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "foundation/Time.h"
#include "grid/Bathymetry.h"
#include "hdf/HDFOutput.h"
#include "time/TimeSerie.h"
#include "transport/BoxDif.h"

#include <array>
#include <string>

namespace ModuleBottom {

using namespace tidra;
namespace HDF = ModuleHDFOutput;
namespace BD = ModuleBoxDif;

namespace {

// The box areas are integrated once in the life of the process.
bool g_boxAreaPending = true;

Bounds<2> Horizontal(const Size3D& s) { return Bounds<2>{{s.ILB, s.JLB}, {s.IUB, s.JUB}}; }

// Only the property's own text loses its trailing blanks, so the setting must be passed without
// them. Upper and lower case count as different.
bool IsSetting(const BottomProperty& p, std::string_view setting) { return Named(p.SinksSources, setting); }

// Whether the property's next output instant is due; a property whose
// instants are all written is never due again.
bool OutputDue(const BottomObject& b, const BottomProperty& p) {
    // The index is checked against both bounds before OutTime is read with it. With instants 1 to
    // 3, the third write leaves NextOutPut at 4, the upper-bound test fails, and element 4 is not
    // touched.
    return p.OutPutON && p.OutTime.Allocated() && p.NextOutPut >= p.OutTime.LBound() &&
           p.NextOutPut <= p.OutTime.UBound() && TimeGreaterEqual(b.ActualTime, p.OutTime(p.NextOutPut));
}

void StopUnless(int stat, std::string_view text) {
    if (stat != SUCCESS_) Stop(text);
}

}  // namespace

// Arms the process-wide flag again, so that the next IntegrateBoxFluxes call of whichever instance
// comes first integrates the cell areas once more.
void ResetBoxAreaIntegration() { g_boxAreaPending = true; }

// The view returned points into b.BoxSerieName, so it holds only until the next call for the same
// instance overwrites that text. Use it at once, as IntegrateBoxFluxes does. The reserve leaves
// room for a full name and a prefix of up to 32 characters, so later calls reuse the same storage.
std::string_view BoxSerieName(BottomObject& b, std::string_view prefix, std::string_view name) {
    std::string& text = b.BoxSerieName;
    if (text.capacity() < NameLength + 32) text.reserve(NameLength + 32);
    text.assign(prefix);
    text.append(Stripped(name));
    return text;
}

// Turns the property's mass per area into mass per cell and has it summed by box.
// StartOutputBoxFluxes must have run first: it allocates BoxMass and refuses box series for a
// property without mass limitation, and neither is tested again here. Call it before
// OutPut_Results_HDF, which moves NextOutPut on.
void IntegrateBoxFluxes(BottomObject& b, BottomProperty& p) {
    LentWidths widths(b, Plain<"IntegrateBoxFluxes - ModuleBottom - ERR01">,
                      Plain<"IntegrateBoxFluxes - ModuleBottom - ERR11">,
                      Plain<"IntegrateBoxFluxes - ModuleBottom - ERR12">);
    // No exchange between the boxes is reported.
    const Array2D<double>& fluxX = WorkField(b, b.BoxFluxX, Plain<"IntegrateBoxFluxes - ModuleBottom - ERR02">);
    const Array2D<double>& fluxY = WorkField(b, b.BoxFluxY, Plain<"IntegrateBoxFluxes - ModuleBottom - ERR03">);
    const Size3D& w = b.WorkSize;
    int stat = UNDEFINED_ERR_;
    if (g_boxAreaPending) {
        // Once in the life of the process: its own field, freed at once.
        Array2D<double> area;
        // Sized over the whole of Size and zeroed, because the loop fills only WorkSize and the
        // cells around it would otherwise hold no defined area.
        if (!TryAllocate(area, Horizontal(b.Size), 0.0)) Fail(Plain<"IntegrateBoxFluxes - ModuleBottom - ERR04">);
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i)
                area(i, j) = static_cast<double>((*widths.X)(i, j)) * static_cast<double>((*widths.Y)(i, j));
        g_boxAreaPending = false;
        BD::BoxDif2D(b.ObjBoxDif, fluxX, fluxY, "BoxArea", area, &stat);
        FailUnless(stat, Plain<"IntegrateBoxFluxes - ModuleBottom - ERR05">);
    }
    // Mass per area times both widths: 2 kg/m^2 in a cell of 10 m by 20 m gives 400 kg. Each
    // factor is widened first, so the product is formed in double. Cells outside WorkSize keep the
    // NullReal from the set-up.
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i)
            b.BoxMass(i, j) = static_cast<double>(p.Mass.Field(i, j)) * static_cast<double>((*widths.X)(i, j)) *
                              static_cast<double>((*widths.Y)(i, j));
    // The status still holds the result of an earlier call when the area was integrated, so it is
    // reset to keep that success from standing for this call.
    stat = UNDEFINED_ERR_;
    BD::BoxDif2D(b.ObjBoxDif, fluxX, fluxY, BoxSerieName(b, "Bottom_", p.ID.Name), b.BoxMass, &stat);
    FailUnless(stat, Plain<"IntegrateBoxFluxes - ModuleBottom - ERR07">);
    // NextOutPut is only read here. OutPut_Results_HDF tests the same index afterwards and then
    // advances it; advancing it here would make the HDF step miss the instant.
    if (OutputDue(b, p)) {
        stat = UNDEFINED_ERR_;
        BD::BoxDifOutPut(b.ObjBoxDif, p.NextOutPut, &stat);
        FailUnless(stat, Plain<"IntegrateBoxFluxes - ModuleBottom - ERR08">);
    }
    // Given back by hand so that X goes before Y; left to the end of the scope, the members would
    // be destroyed in the opposite order.
    widths.X.GiveBack();
    widths.Y.GiveBack();
}

// Writes at most one output instant of the property per call. The first property due at a given
// time also writes the fields common to all, and then each due property adds its own. The
// bathymetry is borrowed and given back whether or not an instant is due.
void OutPut_Results_HDF(BottomObject& b, BottomProperty& p) {
    const auto text = [](int n) { return "Subroutine OutPut_Results_HDF; Module ModuleBottom. " + ErrText(n) + "."; };
    Array2DView<const float> depths;
    int stat = UNDEFINED_ERR_;
    ModuleBathymetry::GetBathymetry(b.ObjBathymetry, depths, &stat);
    if (stat != SUCCESS_) Stop(text(1));
    std::string scalar, instant, notDefined;
    HDF::GetHDFNames({.Scalar = &scalar, .Instant = &instant, .NotDefined = &notDefined});
    if (OutputDue(b, p)) {
        float year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
        ModuleTime::ExtractDate(b.ActualTime, &year, &month, &day, &hour, &minute, &second);
        // The date parts come as floats and are cut, not rounded, to whole numbers: 30.7 seconds
        // is written as 30.
        const std::array<int, 6> date{static_cast<int>(year),   static_cast<int>(month),
                                      static_cast<int>(day),    static_cast<int>(hour),
                                      static_cast<int>(minute), static_cast<int>(second)};
        // Describes the data set for the write that follows, so each write below needs its own
        // call just before it. The output number is read from p at the time of the call, which is
        // why NextOutPut may change only after the last write.
        const auto set = [&](const std::string& name, const char* units, int number) {
            int s = UNDEFINED_ERR_;
            HDF::SetHDFOutputParameters(b.ObjHDF,
                                        {.VGroupName = name,
                                         .VGroupClass = scalar,
                                         .OutputNumber = p.NextOutPut,
                                         .DataSetName = notDefined,
                                         .Units = units,
                                         .FillValue = NullReal},
                                        &s);
            if (s != SUCCESS_) Stop(text(number));
        };
        // Depths, date and shear stress belong to the instance, not to a property. Once one
        // property has written them, LastOutputTime equals ActualTime and the other properties of
        // the same step skip this block.
        if (b.LastOutputTime < b.ActualTime) {
            set("CotaCentro", "meters", 2);
            HDF::HDFWriteScalar2D(b.ObjHDF, depths);
            set(instant, "data", 3);
            HDF::HDFWriteInstant(b.ObjHDF, 0.0f, date);
            set("ShearStress", "N/m^2", 4);
            HDF::HDFWriteScalar2D(b.ObjHDF, b.ShearStress);
            b.LastOutputTime = b.ActualTime;
        }
        set("Fluxes_" + p.ID.Name, "kg/m2s", 5);
        HDF::HDFWriteScalar2D(b.ObjHDF, p.ErosionFlux);
        // The masses start from one value over the whole grid: the file holds
        // the fill value on land, where nothing is computed.
        const auto onWater = [&](const Array2D<float>& field) -> const Array2D<float>& {
            // Both callers share this one field of the instance, so the returned reference must be
            // written out before onWater is called again.
            Array2D<float>& work =
                WorkField(b, b.ResultWork, Plain<"Subroutine OutPut_Results_HDF; Module ModuleBottom. ERR09.">);
            LentMask3D water(b, Mask3D::Water, Plain<"Subroutine OutPut_Results_HDF; Module ModuleBottom. ERR10.">,
                             Plain<"Subroutine OutPut_Results_HDF; Module ModuleBottom. ERR11.">);
            // Needed at each use: WorkField sets values only when it makes the field, and
            // afterwards it still holds the previous property's numbers. NullReal is also the fill
            // value declared in set.
            work.Fill(NullReal);
            ForSurfaceColumns(b, *water, [&](int i, int j) { work(i, j) = field(i, j); });
            water.GiveBack();
            return work;
        };
        // A property without mass limitation has no mass to write.
        if (HasMass(p)) {
            set("Mass_" + p.ID.Name, "kg/m^2", 6);
            HDF::HDFWriteScalar2D(b.ObjHDF, onWater(p.Mass.Field));
        }
        if (IsSetting(p, "MINERALIZATION") && p.Mineralization.Allocated()) {
            set("Mnrl_" + p.ID.Name, "kg/m2", 7);
            HDF::HDFWriteScalar2D(b.ObjHDF, onWater(p.Mineralization));
        }
        // Moves on by one instant only. If the time has passed instants 4 and 5, this call writes
        // 4 and the next call finds 5 due.
        ++p.NextOutPut;
    }
    stat = UNDEFINED_ERR_;
    ModuleBathymetry::UngetBathymetry2D(b.ObjBathymetry, depths, &stat);
    StopUnless(stat, "SUBROUTINE OutPut_Results_HDF; Module ModuleBottom. ERR08.");
}

// Hands over the shear stress and then the fields of each property, in the order in which
// Construct_Time_Serie lists the columns. A change of order or of a condition in one of the two
// must be made in the other as well.
void OutPut_TimeSeries(BottomObject& b) {
    LentWidths widths(b, Plain<"OutPut_TimeSeries - ModuleBottom - ERR01">,
                      Plain<"OutPut_TimeSeries - ModuleBottom - ERR08">,
                      Plain<"OutPut_TimeSeries - ModuleBottom - ERR09">);
    // Written over WorkSize only: the frame keeps its 0.
    Array2D<float>& work = WorkField(b, b.TimeSerieWork, Plain<"OutPut_TimeSeries - ModuleBottom - ERR02">);
    const auto hand = [&](Array2DView<const float> field, const StepStop& onFail) {
        int s = UNDEFINED_ERR_;
        ModuleTimeSerie::WriteTimeSerie(b.ObjTimeSerie, field, 0, 0, 0, &s);
        FailUnless(s, onFail);
    };
    hand(b.ShearStress, Plain<"OutPut_TimeSeries - ModuleBottom - ERR03">);
    const Size3D& w = b.WorkSize;
    for (BottomProperty* p = b.FirstProperty; p; p = p->Next) {
        if (!p->TimeSerie || !HasMass(*p)) continue;
        hand(p->Mass.Field, Plain<"OutPut_TimeSeries - ModuleBottom - ERR04">);
        // A BENTHIC property has a single column, its mass; the set-up adds no erosion or
        // deposition column for it.
        if (IsSetting(*p, "BENTHIC")) continue;
        hand(p->ErosionFlux, Plain<"OutPut_TimeSeries - ModuleBottom - ERR05">);
        // The deposited mass per cell area.
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i)
                work(i, j) = p->DepositionFlux(i, j) / ((*widths.X)(i, j) * (*widths.Y)(i, j));
        // A deposition of 50 in a cell of 10 by 20 is handed over as 0.25. The next property
        // overwrites the same work field, so it has to be handed over inside the loop.
        hand(work, Plain<"OutPut_TimeSeries - ModuleBottom - ERR06">);
        if (IsSetting(*p, "MINERALIZATION")) hand(p->Mineralization, Plain<"OutPut_TimeSeries - ModuleBottom - ERR07">);
    }
    widths.X.GiveBack();
    widths.Y.GiveBack();
}

// Under the instance's write lock, runs the box and HDF steps property by property, then writes
// the time series once for the whole instance.
void BottomOutPut(BottomHandle ObjBottom, int* STAT) {
    Gated(Gate::Modify, HeaderOf(ObjBottom), STAT, [&] {
        BottomObject& b = *ObjBottom;
        ScopedWriteLock lock(&b.Header, BottomLocks());
        for (BottomProperty* p = b.FirstProperty; p; p = p->Next) {
            // Must stay ahead of the HDF step: both test NextOutPut, and the HDF step advances it.
            if (p->BoxTimeSerie && b.BoxFluxesOutput) IntegrateBoxFluxes(b, *p);
            OutPut_Results_HDF(b, *p);
        }
        if (b.ObjTimeSerie) OutPut_TimeSeries(b);
        lock.Release();
    });
}

}  // namespace ModuleBottom
