// The time step of the water-quality model: for every computed cell the
// system is cleared, assembled by the process routines, solved by the chosen
// method and, with a rate-flux store, its exchanges are recorded.
#include "surface/WaterQuality.h"
#include "surface/WaterQualityKinetics.h"

#include "foundation/Runtime.h"

namespace ModuleWaterQuality {

using namespace tidra;

namespace {

// The process routines assign just the entries of the switched-on processes, and OxygenWithinHeld
// scans the whole oxygen row, so anything left from an earlier cell would enter the next cell's
// balance.
void ClearSystem(WaterQualityInstance& me) {
    quality::ClearCellSystem(me.Matrix, me.IndependentTerm, me.PropLB, me.PropUB);
}

// Every non-zero entry taken explicitly from the old concentrations; a row
// without one keeps its right-hand side.
void Explicit(WaterQualityInstance& me, int cell) {
    quality::SolveExplicitly(me.Matrix, me.IndependentTerm, me.NewMass, me.Mass, cell, me.PropLB, me.PropUB, -1.0);
}

// The solver factorises a copy, so Matrix keeps the assembled coefficients.
// The semi-implicit method first takes the positive entries (losses and
// consumptions) explicitly.
void Implicit(WaterQualityInstance& me, int cell, bool semiImplicit) {
    const int lo = me.PropLB, hi = me.PropUB;
    Array2D<double>& m = me.SolverMatrix;
    // The copy is taken anew for each cell. After the solution, OxygenWithinHeld and
    // WQRatesCalculation still read me.Matrix, so factorising it in place would corrupt the oxygen
    // correction and the recorded fluxes.
    for (int j = lo; j <= hi; ++j)
        for (int i = lo; i <= hi; ++i) m(i, j) = me.Matrix(i, j);
    quality::SolveWithLUD(me.ObjLUD, m, me.IndependentTerm, me.Mass, cell, lo, hi, semiImplicit,
                          semiImplicit ? "Subroutine WQSystemResolution; module ModuleWaterQuality. ERR04."
                                       : "Subroutine WQSystemResolution; module ModuleWaterQuality. ERR03.");
}

// The flags are tested in order and the first one set wins; with none set, nothing is solved. The
// kinetics test IMPLICIT and SEMIIMP on their own, so a second flag set beside EXPLICIT would
// limit the uptakes for a method that is not the one run.
void WQSystemResolution(WaterQualityInstance& me, int cell) {
    if (me.Data.EXPLICIT)
        Explicit(me, cell);
    else if (me.Data.IMPLICIT)
        Implicit(me, cell, false);
    else if (me.Data.SEMIIMP)
        Implicit(me, cell, true);
}

void WQRatesCalculation(WaterQualityInstance& me, int cell) {
    const WQData& d = me.Data;
    // The limitation factors are assigned by WQPhytoplankton alone, hence the test on PHYTO; the
    // four outputs are written together or not at all. The production uses the potential growth
    // rate, before the cuts for anoxia and for the nutrients held, so it can exceed the growth in
    // the matrix.
    if (d.PHYTO && me.GrossProd && me.TemperatureLim && me.NutrientLim && me.LightLim) {
        me.GrossProd->Field(cell) = d.GROWMAXF * me.TemperatureLimitation * me.LightLimitation *
                                    me.NutrientLimitation * me.Mass(me.PropertyIndex.Phytoplankton, cell);
        me.NutrientLim->Field(cell) = me.NutrientLimitation;
        me.LightLim->Field(cell) = me.LightLimitation;
        me.TemperatureLim->Field(cell) = me.TemperatureLimitation;
    }
    for (RateFluxRow* row = me.FirstRateFluxRow.get(); row; row = row->Next.get()) {
        const int i = row->ID;
        for (RateFluxEntry* entry = row->FirstEntry.get(); entry; entry = entry->Next.get()) {
            const int j = entry->ID;
            // Amounts are per step, not per day. A positive diagonal flux is a net loss of i, a
            // positive off-diagonal one a gain from j. With DTDay 0.1 and nitrification at 0.2 per
            // day, ammonia's diagonal is 1.02 and nitrite's entry for ammonia -0.02; at 5 of
            // ammonia both fluxes are 0.1.
            entry->Field(cell) = j == i ? static_cast<float>((me.Matrix(i, i) - 1.0) * me.Mass(i, cell))
                                        : static_cast<float>(-me.Matrix(i, j) * me.Mass(j, cell));
        }
    }
}

// An empty range (lb 1, ub 0) passes even with a null view. Otherwise both ends must lie within
// the bounds: a view over 1 to 10 covers 3 to 10 but not 0 to 10.
bool Covers(const Array1DView<const float>& a, int lb, int ub) {
    return ub < lb || (!a.IsNull() && a.LBound() <= lb && ub <= a.UBound());
}

}  // namespace

void WaterQuality(WaterQualityHandle ObjWaterQuality, Array1DView<const float> Salinity,
                  Array1DView<const float> Temperature, Array1DView<const float> ShortWaveRadiation,
                  Array1DView<const float> ShortWaveExtinction, Array1DView<const float> Thickness,
                  Array2DView<float> Mass, int ArrayLB, int ArrayUB, const Array1DView<const int>* OpenPoints,
                  const Array1DView<const float>* FishFood, int* STAT) {
    if (!Enter(Gate::Modify, HeaderOf(ObjWaterQuality), STAT)) return;
    WaterQualityInstance& me = *ObjWaterQuality;
    ScopedWriteLock lock(HeaderOf(ObjWaterQuality), WaterQualityLocks());
    // The instance holds these views for the length of the call only; clearing them on scope exit
    // keeps a later call from reaching arrays the caller may have freed.
    ScopeExit dropViews([&] {
        for (auto* view : {&me.Salinity, &me.Temperature, &me.ShortWaveRadiation, &me.ShortWaveExtinction,
                           &me.Thickness, &me.FishFood})
            view->Clear();
        me.Mass.Clear();
    });
    // An array that does not reach over the cells counts as not allocated; a
    // step over no cell reads none.
    me.Salinity = Salinity;
    if (!Covers(Salinity, ArrayLB, ArrayUB)) Stop("Subroutine WaterQuality; Module ModuleWaterQuality. ERR01");
    for (auto [view, given] : {std::pair{&me.Temperature, &Temperature}, {&me.ShortWaveRadiation, &ShortWaveRadiation},
                               {&me.ShortWaveExtinction, &ShortWaveExtinction}, {&me.Thickness, &Thickness}}) {
        *view = *given;
        if (!Covers(*given, ArrayLB, ArrayUB)) Stop("Subroutine WaterQuality; Module ModuleWaterQuality. ERR02");
    }
    me.Mass = Mass;
    // The first dimension runs over the properties, the second over the cells.
    if (ArrayUB >= ArrayLB && (Mass.IsNull() || !(Mass.LBound(1) <= me.PropLB && me.PropUB <= Mass.UBound(1) &&
                                                  Mass.LBound(2) <= ArrayLB && ArrayUB <= Mass.UBound(2))))
        Stop("Subroutine WaterQuality; Module ModuleWaterQuality. ERR03.");
    if (FishFood) {
        me.FishFood = *FishFood;
        if (!Covers(*FishFood, ArrayLB, ArrayUB)) Stop("Subroutine WaterQuality; Module ModuleWaterQuality. ERR4.");
    }
    if (OpenPoints && ArrayUB >= ArrayLB &&
        (OpenPoints->IsNull() || OpenPoints->LBound() > ArrayLB || ArrayUB > OpenPoints->UBound()))
        Stop("Subroutine WaterQuality; Module ModuleWaterQuality. ERR05.");

    ClearSystem(me);
    for (int cell = ArrayLB; cell <= ArrayUB; ++cell) {
        // Without OpenPoints every cell is computed; a cell whose value is not 1 keeps its
        // concentrations.
        if (OpenPoints && (*OpenPoints)(cell) != 1) continue;
        ClearSystem(me);
        ComputeCellCoefficients(me, cell);
        WQSystemResolution(me, cell);
        // This has to follow the solution, because the implicit consumption depends on the new
        // concentrations, and precede the recording, so that the fluxes show the scaled oxygen
        // row. The other methods are limited inside ComputeCellCoefficients.
        if (me.Data.OXYGEN && me.Data.IMPLICIT) OxygenWithinHeld(me, cell, true);
        if (me.FirstRateFluxRow) WQRatesCalculation(me, cell);
    }
    lock.Release();
    SetStat(STAT, SUCCESS_);
}

}  // namespace ModuleWaterQuality
