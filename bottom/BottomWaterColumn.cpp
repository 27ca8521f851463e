// ModuleBottom: the bottom water column, a thin layer of water kept over every
// water cell: its construction, the water fluxes between the bottom and the
// layer, the step of its thickness and volumes, and the concentrations of the
// bottom properties in it.
#include "bottom/Bottom.h"
#include "bottom/BottomLend.h"

#include "foundation/Allocate.h"
#include "foundation/EnterDataReader.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "grid/Bathymetry.h"
#include "grid/HorizontalMap.h"
#include "transport/BoxDif.h"

#include <string>

namespace ModuleBottom {

using namespace tidra;
namespace ED = ModuleEnterData;
namespace HM = ModuleHorizontalMap;

namespace {

constexpr std::string_view Client = "ModuleBottom";

// A 2-D mask of the horizontal map.
class LentMask2D : public LentView<HM::MapView> {
public:
    // The flag open chooses between the open points and the water points; both go back through the
    // same call. Only the address of giveBack is kept, so that stop must outlive the lent mask.
    LentMask2D(BottomObject& b, bool open, const StepStop& get, const StepStop& giveBack)
        : LentView(b.ObjHorizontalMap ? &b.ObjHorizontalMap->Header : nullptr,
                   [&b, back = &giveBack](HM::MapView& v) {
                       int s = UNDEFINED_ERR_;
                       HM::UngetHorizontalMap(b.ObjHorizontalMap, v, &s);
                       FailUnless(s, *back);
                   }) {
        // The mask is fetched during construction, so a constructed object already holds its view
        // and a failed fetch has gone to the get stop.
        Take([&](HM::MapView& v) {
            int s = UNDEFINED_ERR_;
            if (open) HM::GetOpenPoints2D(b.ObjHorizontalMap, v, &s);
            else HM::GetWaterPoints2D(b.ObjHorizontalMap, v, &s);
            FailUnless(s, get);
        });
    }
};

// Lends the bathymetry on the same pattern as LentMask2D: fetched in the constructor, returned
// through the stored action, with a separate stop for either end.
class LentBathymetry : public LentView<Array2DView<const float>> {
public:
    LentBathymetry(BottomObject& b, const StepStop& get, const StepStop& giveBack)
        : LentView(b.ObjBathymetry ? &b.ObjBathymetry->Header : nullptr,
                   [&b, back = &giveBack](Array2DView<const float>& v) {
                       int s = UNDEFINED_ERR_;
                       ModuleBathymetry::UngetBathymetry2D(b.ObjBathymetry, v, &s);
                       FailUnless(s, *back);
                   }) {
        Take([&](Array2DView<const float>& v) {
            int s = UNDEFINED_ERR_;
            ModuleBathymetry::GetBathymetry(b.ObjBathymetry, v, &s);
            FailUnless(s, get);
        });
    }
};

// The layer's operations need it: the line and the routine's stop otherwise.
void RequireWaterColumn(const BottomObject& b, std::string_view stop) {
    // Called right after the lock is taken and before the layer's arrays are touched, as those
    // serve no purpose without the bottom water fluxes.
    if (b.BottomWaterFluxesOn) return;
    WriteLine("Bottom Water Fluxes must be defined");
    Stop(stop);
}

// A box series of amounts per column, with no transport between the boxes.
void BoxAmounts(BottomObject& b, std::string_view name, const Array2D<double>& amounts, const StepStop& allocStop,
                const StepStop& boxStop) {
    // One work field stands for the fluxes in both directions, so the box routine gets the amounts
    // with nothing moving between boxes. Callers check BoxFluxesOutput first.
    const Array2D<double>& zeros = WorkField(b, b.BoxFluxX, allocStop);
    int stat = UNDEFINED_ERR_;
    ModuleBoxDif::BoxDif2D(b.ObjBoxDif, zeros, zeros, name, amounts, &stat);
    FailUnless(stat, boxStop);
}

void TakeClockTime(BottomObject& b, std::string_view stop) {
    int stat = UNDEFINED_ERR_;
    ModuleTime::GetComputeCurrentTime(b.ObjTime, b.ActualTime, &stat);
    if (stat != SUCCESS_) Stop(stop);
}

}  // namespace

// Allocates the layer's fields and gives water cells their first thickness and start volume.
// BWCVolume is not worked out here: Modify_BottomWaterColumn does that, so it has to run before
// BWC_Properties_Evolution uses the volume.
void Construct_BottomWaterColumn(BottomObject& b) {
    LentMask2D water(b, false, Plain<"Construct_BottomWaterColumn - ModuleBottom - ERR01">,
                     Report<"Construct_BottomWaterColumn - Bottom - ERR17">);
    LentWaterColumn column(b, Plain<"Construct_BottomWaterColumn - ModuleBottom - ERR02">,
                           Report<"Construct_BottomWaterColumn - Bottom - ERR15">, &b.ActualTime);
    LentBathymetry depth(b, Plain<"Construct_BottomWaterColumn - ModuleBottom - ERR03">,
                         Report<"Construct_BottomWaterColumn - Bottom - ERR16">);
    LentWidths widths(b, Report<"Construct_BottomWaterColumn - Bottom - ERR04">,
                      Report<"Construct_BottomWaterColumn - Bottom - ERR12">,
                      Report<"Construct_BottomWaterColumn - Bottom - ERR13">);
    // The indices below depend on the order in which WaterColumnRows builds its list: 1 is the
    // thickness, 2 the start volume, 3 the volume and 4 the flags. A change in that order has to
    // be followed here.
    const std::vector<AllocationRow> rows = WaterColumnRows(b);
    // Thickness, volume, start volume, active flags.
    AllocateOrStop({rows[1], rows[3], rows[2], rows[4]});
    // The layer starts inactive everywhere; Modify_BottomWaterColumn sets the flags from the
    // thickness.
    b.BWCOpenPoints.Fill(0);
    const Bounds<2> s{{b.Size.ILB, b.Size.JLB}, {b.Size.IUB, b.Size.JUB}};
    // The concentrations start at NullReal and get real values in water cells once
    // BWC_Properties_Evolution has run for the property.
    for (BottomProperty* p = b.FirstProperty; p; p = p->Next)
        AllocateOrStop(p->BWCConcentration, s, NullReal,
                       AllocationStop::Report(ED::INTERNAL, "Construct_BottomWaterColumn - Bottom - ERR10"));
    bool withBathymetry = false;
    int found = 0, stat = UNDEFINED_ERR_;
    // Without the keyword the first thickness comes from the water column and not from the
    // bathymetry.
    ED::GetData(withBathymetry, b.ObjEnterData, found,
                {.Keyword = "INIT_BWC_WITH_BATIM", .Default = false, .Client = Client}, &stat);
    if (stat != SUCCESS_) ED::ReportError(ED::FATAL, ED::INTERNAL, "Construct_BottomWaterColumn - Bottom - ERR11");
    const Size3D& z = b.Size;
    // The loop runs over the full size, not the work size used in the later steps, so water cells
    // outside the work area also get a thickness.
    for (int j = z.JLB; j <= z.JUB; ++j)
        for (int i = z.ILB; i <= z.IUB; ++i) {
            if ((*water)(i, j) != 1) continue;
            b.BWCThickness(i, j) = withBathymetry ? (*depth)(i, j) : (*column)(i, j);
            // The factors are widened before they are multiplied, so the volume is not rounded to
            // single precision. A thickness of 0.5 over a cell of 20 by 10 gives 100.
            b.BWCVolumeOld(i, j) = static_cast<double>(b.BWCThickness(i, j)) * static_cast<double>((*widths.X)(i, j)) *
                                   static_cast<double>((*widths.Y)(i, j));
        }
    widths.X.GiveBack();
    widths.Y.GiveBack();
    stat = UNDEFINED_ERR_;
    // This is the thickness a layer must exceed to be active. It can be read this late because the
    // first thickness does not depend on it.
    ED::GetData(b.MinBottomWaterColumn, b.ObjEnterData, found,
                {.Keyword = "MIN_BOTTOMWATERCOLUMN", .Default = 1.0e-4f, .Client = Client}, &stat);
    if (stat != SUCCESS_) ED::ReportError(ED::FATAL, ED::INTERNAL, "Construct_BottomWaterColumn - Bottom - ERR14");
    column.GiveBack();
    depth.GiveBack();
    water.GiveBack();
}

void ActualizeBottomWaterFluxes(BottomHandle ObjBottom, const View2D8& WaterFluxes, int* STAT) {
    Gated(Gate::Modify, HeaderOf(ObjBottom), STAT, [&] {
        BottomObject& b = *ObjBottom;
        ScopedWriteLock lock(&b.Header, BottomLocks());
        RequireWaterColumn(b, "ActualizeBottomWaterFluxes - ModuleBottom - ERR00");
        LentMask3D open(b, Mask3D::Open, Plain<"ActualizeBottomWaterFluxes - ModuleBottom - ERR01">,
                        Plain<"ActualizeBottomWaterFluxes - ModuleBottom - ERR02">);
        const Size3D& w = b.WorkSize;
        // A flux is taken over where the layer is active or the column is open at the top layer;
        // other cells keep the value stored before. The flags are those of the last
        // Modify_BottomWaterColumn, which in turn uses these fluxes at its next call.
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i)
                if (b.BWCOpenPoints(i, j) == 1 || (*open)(i, j, w.KUB) == 1) b.BottomWaterFluxes(i, j) = WaterFluxes(i, j);
        open.GiveBack();
        lock.Release();
    });
}

// Advances the layer by one step in two passes: the first decides from the old thickness which
// cells are active, the second changes thickness and volumes. BWC_Properties_Evolution relies on
// the flags and both volumes left here, so it belongs after this call.
void Modify_BottomWaterColumn(BottomHandle ObjBottom, const std::optional<View2D>& WaterFlux,
                              tidra::Array2DView<const int>& OpenPointsOut, int* STAT) {
    Gated(Gate::Modify, HeaderOf(ObjBottom), STAT, [&] {
        BottomObject& b = *ObjBottom;
        ScopedWriteLock lock(&b.Header, BottomLocks());
        RequireWaterColumn(b, "Modify_BottomWaterColumn - ModuleBottom - ERR00");
        OpenPointsOut = b.BWCOpenPoints;
        TakeClockTime(b, "Modify_BottomWaterColumn - ModuleBottom - ERR01");
        float DT = 0.0f;
        int stat = UNDEFINED_ERR_;
        ModuleTime::GetComputeTimeStepRatio(b.ObjTime, DT, &stat);
        if (stat != SUCCESS_) Stop("Modify_BottomWaterColumn - ModuleBottom - ERR02");
        LentMask2D open(b, true, Plain<"Modify_BottomWaterColumn - ModuleBottom - ERR03">,
                        Plain<"Modify_BottomWaterColumn - ModuleBottom - ERR13">);
        LentMask2D water(b, false, Plain<"Modify_BottomWaterColumn - ModuleBottom - ERR04">,
                         Plain<"Modify_BottomWaterColumn - ModuleBottom - ERR14">);
        LentWaterColumn column(b, Plain<"Modify_BottomWaterColumn - ModuleBottom - ERR05">,
                               Plain<"Modify_BottomWaterColumn - ModuleBottom - ERR15">, &b.ActualTime);
        LentWidths widths(b, Plain<"Modify_BottomWaterColumn - ModuleBottom - ERR07">,
                          Plain<"Modify_BottomWaterColumn - ModuleBottom - ERR11">,
                          Plain<"Modify_BottomWaterColumn - ModuleBottom - ERR12">);
        const Size3D& w = b.WorkSize;
        // A layer is active only in a water cell that the grid does not hold open. With a minimum
        // of 0.0001, a thickness of 0.0005 gives 1, while exactly 0.0001 gives 0 because the
        // comparison is strict.
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i) {
                if ((*water)(i, j) != 1) continue;
                if ((*open)(i, j) == 1) b.BWCOpenPoints(i, j) = 0;
                else b.BWCOpenPoints(i, j) = b.BWCThickness(i, j) > b.MinBottomWaterColumn ? 1 : 0;
            }
        const double dt = DT;
        // The flags stay fixed during this pass, so a dry cell that fills up now becomes active at
        // the next call at the earliest.
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i) {
                if ((*water)(i, j) != 1) continue;
                const double area = static_cast<double>((*widths.X)(i, j)) * static_cast<double>((*widths.Y)(i, j));
                // The start volume must be taken before the thickness changes, since the
                // concentrations are later scaled by old over new volume.
                b.BWCVolumeOld(i, j) = static_cast<double>(b.BWCThickness(i, j)) * area;
                // Where the grid itself is open the layer follows its water column, and the two
                // fluxes are not applied.
                if ((*open)(i, j) == 1) {
                    b.BWCThickness(i, j) = (*column)(i, j);
                } else {
                    const bool active = b.BWCOpenPoints(i, j) == 1;
                    // An active layer takes gains and losses, an inactive one only gains, so no
                    // water is drawn from a layer below the minimum. With an area of 100, a step
                    // of 10 and a flux of 0.02, a thickness of 0.01 becomes 0.012.
                    if (WaterFlux && (active || (*WaterFlux)(i, j) > 0.0f))
                        b.BWCThickness(i, j) = static_cast<float>(static_cast<double>(b.BWCThickness(i, j)) +
                                                                  dt * static_cast<double>((*WaterFlux)(i, j)) / area);
                    // The stored bottom flux follows the same rule and adds to the result above:
                    // -0.05 over the same step and area takes 0.005 off, leaving 0.007 and a
                    // volume of 0.7.
                    if (active || b.BottomWaterFluxes(i, j) > 0.0)
                        b.BWCThickness(i, j) = static_cast<float>(static_cast<double>(b.BWCThickness(i, j)) +
                                                                  dt * b.BottomWaterFluxes(i, j) / area);
                }
                b.BWCVolume(i, j) = static_cast<double>(b.BWCThickness(i, j)) * area;
            }
        // The box series of the layer exist only with the box-flux output.
        bool boxes = false;
        // One property with a box series is enough to have the layer's volume written, as the
        // volume is common to them.
        for (const BottomProperty* p = b.FirstProperty; p; p = p->Next) boxes = boxes || p->BoxTimeSerie;
        if (boxes && b.BoxFluxesOutput)
            BoxAmounts(b, "BottomWaterColumn", b.BWCVolume, Plain<"Modify_BottomWaterColumn - ModuleBottom. ERR08">,
                       Plain<"Modify_BottomWaterColumn - ModuleBottom. ERR09">);
        widths.X.GiveBack();
        widths.Y.GiveBack();
        open.GiveBack();
        water.GiveBack();
        column.GiveBack();
        lock.Release();
    });
}

// Works out one property's concentration in the layer, starting from the water concentration at
// the floor cell and not from the layer's own previous value. It uses BWCVolumeOld, BWCVolume and
// the flags as Modify_BottomWaterColumn left them.
void BWC_Properties_Evolution(BottomHandle ObjBottom, const View3D& WaterConcentration, float DT,
                              std::string_view PropertyName, float ISCoef, const std::optional<View2D>& WaterFlux,
                              const std::optional<View2D>& FluxConcentration, const View2D8& BottomMassFlux,
                              View2D& BWCConcentrationOut, int* STAT) {
    Gated(Gate::Modify, HeaderOf(ObjBottom), STAT, [&] {
        BottomObject& b = *ObjBottom;
        ScopedWriteLock lock(&b.Header, BottomLocks());
        RequireWaterColumn(b, "BWC_Properties_Evolution - ModuleBottom ERR00");
        TakeClockTime(b, "BWC_Properties_Evolution - ModuleBottom ERR01");
        LentWidths widths(b, Plain<"BWC_Properties_Evolution - ModuleBottom ERR02">,
                          Plain<"BWC_Properties_Evolution - ModuleBottom ERR11">,
                          Plain<"BWC_Properties_Evolution - ModuleBottom ERR12">);
        LentMask2D water(b, false, Plain<"BWC_Properties_Evolution - ModuleBottom ERR03">,
                         Plain<"BWC_Properties_Evolution - ModuleBottom ERR10">);
        BottomProperty* found = nullptr;
        int stat = UNDEFINED_ERR_;
        // The name is cut to NameLength as in the stored texts, but not padded.
        SearchBottomProperty(&b, PropertyName.substr(0, NameLength), found, &stat);
        if (stat != SUCCESS_) Stop("Property not found - BWC_Properties_Evolution - ModuleBottom ERR04");
        BottomProperty& p = *found;
        LentKFloor kfloor(b, Plain<"BWC_Properties_Evolution - ModuleBottom ERR05">,
                          Plain<"BWC_Properties_Evolution - ModuleBottom ERR13">);
        BWCConcentrationOut = p.BWCConcentration;
        // The water flux carries a load only together with its concentration; if either is absent,
        // that term is zero.
        const bool fluxes = WaterFlux && FluxConcentration;
        // The layer's box work exists only with the box-flux output.
        const bool boxes = p.BoxTimeSerie && b.BoxFluxesOutput && b.BWCBoxMass.Allocated();
        const Size3D& w = b.WorkSize;
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i) {
                if ((*water)(i, j) != 1) continue;
                // The value is read at the column's own floor layer, which varies from cell to
                // cell.
                const double bottomCell = WaterConcentration(i, j, (*kfloor)(i, j));
                const double volume = b.BWCVolume(i, j);
                // This test also keeps the divisions by the volume away from zero and negative
                // volumes.
                if (volume <= 0.0) {
                    // An empty layer takes the water of the cell above.
                    p.BWCConcentration(i, j) = static_cast<float>(bottomCell);
                } else {
                    // The amount is kept while the volume changes: a concentration of 2 in an old
                    // volume of 1.0 becomes 2.5 when 0.8 is left.
                    p.BWCConcentration(i, j) = static_cast<float>(bottomCell * b.BWCVolumeOld(i, j) / volume);
                    // A particulate property stops at this rescaling; the bottom and water-flux
                    // loads are added to dissolved ones only.
                    if (!p.Particulate) {
                        const double area =
                            static_cast<double>((*widths.X)(i, j)) * static_cast<double>((*widths.Y)(i, j));
                        // The bottom load counts only where the layer is active. It passes through
                        // single precision before it enters the double sum, so dropping the inner
                        // cast would change the results slightly.
                        const double x =
                            b.BWCOpenPoints(i, j) == 1 ? static_cast<double>(static_cast<float>(BottomMassFlux(i, j))) : 0.0;
                        const double y = fluxes ? static_cast<double>((*WaterFlux)(i, j)) *
                                                      static_cast<double>((*FluxConcentration)(i, j)) * ISCoef / area
                                                : 0.0;
                        // Both terms are loads per unit area, so they are multiplied by step and
                        // area and divided by volume and coefficient. With a step of 10, an area
                        // of 100, a volume of 0.5 and a coefficient of 0.001, x = 0.00001 adds 20.
                        // In y the coefficient and area cancel: a flux of 0.01 at concentration 3
                        // adds 0.6.
                        p.BWCConcentration(i, j) = static_cast<float>(
                            static_cast<double>(p.BWCConcentration(i, j)) + (x + y) * DT * area / volume / ISCoef);
                    }
                }
                // The box series wants an amount and not a concentration: 2.5 with a coefficient
                // of 0.001 in a volume of 0.8 gives 0.002. Cells outside the water mask are not
                // written.
                if (boxes)
                    b.BWCBoxMass(i, j) = static_cast<double>(p.BWCConcentration(i, j)) * ISCoef * b.BWCVolume(i, j);
            }
        if (boxes)
            BoxAmounts(b, BoxSerieName(b, "BWC_", p.ID.Name), b.BWCBoxMass,
                       Plain<"BWC_Properties_Evolution - ModuleBottom - ERR06">,
                       Plain<"BWC_Properties_Evolution - ModuleBottom. ERR08">);
        water.GiveBack();
        widths.X.GiveBack();
        widths.Y.GiveBack();
        kfloor.GiveBack();
        lock.Release();
    });
}

}  // namespace ModuleBottom
