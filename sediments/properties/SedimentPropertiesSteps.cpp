// ModuleSedimentProperties: the steps a host model drives (the evolution of a
// property, its actualization, the output, the sediment hydrodynamics) and
// the exchange through the top and the bottom of the sediment column.
#include "foundation/NonFinite.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "sediments/hydrodynamics/SedimentHydrodynamic.h"
#include "sediments/properties/SedimentProperties.h"
#include "sediments/properties/SedimentPropertiesBorrow.h"

#include <string>
#include <utility>

namespace ModuleSedimentProperties {

using namespace tidra;
namespace MT = ModuleTime;
namespace HG = ModuleHorizontalGrid;
namespace MAP = ModuleMap;
namespace SH = ModuleSedimentHydrodynamic;

using detail::Lease;
using detail::Take;

namespace {

// The frame of a step: only an idle instance is stepped, under its write
// lock, with ActualTime from the clock (a clock that does not answer stops
// with clockStop); ActualTime ends null unless keepTime.
template <class F>
void Step(SedimentPropertiesHandle me, int* STAT, std::string_view clockStop, bool keepTime, F&& work) {
    // A refused entry returns before the lock is taken and before the clock is read, and the work
    // does not run.
    if (!Enter(Gate::Modify, HeaderOf(me), STAT)) return;
    ScopedWriteLock lock(HeaderOf(me), SedimentPropertiesLocks());
    SedimentPropertiesObject& Me = *me;
    int stat = -1;
    MT::GetComputeCurrentTime(Me.ObjTime, Me.ActualTime, &stat);
    if (stat != SUCCESS_) Stop(clockStop);
    // A return inside work leaves only the lambda. The time is still cleared, the lock released
    // and SUCCESS_ reported, so a step that was not due ends as a success.
    std::forward<F>(work)(Me);
    if (!keepTime) MT::NullTime(Me.ActualTime);
    lock.Release();
    SetStat(STAT, SUCCESS_);
}

// The property of that name (whole 128 characters, case counting); none stops.
SedimentProperty& Named(SedimentPropertiesHandle me, std::string_view name, std::string_view stop) {
    // Both the status and the pointer are tested, so callers get a valid reference into the
    // instance's own list and need no null check.
    SedimentProperty* p = nullptr;
    int stat = -1;
    Search_Property(me, p, name, std::nullopt, &stat);
    if (stat != SUCCESS_ || !p) Stop(stop);
    return *p;
}

// The due time itself counts as due. ActualTime has to be current: Step sets it for the stepped
// calls, and BoundaryViews sets it for the boundary exchange.
bool Due(const SedimentPropertiesObject& Me, const SedimentProperty& p) { return Me.ActualTime >= p.NextCompute; }

// Both names are brought to TextLength first, so a blank-padded "temperature" equals the bare
// literal. Upper and lower case still differ.
bool SameName(std::string_view a, std::string_view b) { return CutPad(a, TextLength) == CutPad(b, TextLength); }

// A concentration that is no longer a number ends the run at the step that
// made it: the property, the first such water cell (i fastest, then j, then
// k) and the time are in the stop text.
void StopOnNonFiniteConcentration(SedimentPropertiesObject& Me, const SedimentProperty& p) {
    // The mask is taken and given back without a text built: the pass
    // allocates nothing.
    LentView<MAP::MapView> water(HeaderOf(Me.ObjMap), [&Me](MAP::MapView& view) {
        int stat = -1;
        MAP::UngetMap3D(Me.ObjMap, view, &stat);
        if (stat != SUCCESS_) Stop("StopOnNonFiniteConcentration; ModuleSedimentProperties. ERR02");
    });
    water.Take([&](MAP::MapView& view) {
        int stat = -1;
        MAP::GetWaterPoints3D(Me.ObjMap, view, &stat);
        if (stat != SUCCESS_) Stop("StopOnNonFiniteConcentration; ModuleSedimentProperties. ERR01");
    });
    const Size3D& w = Me.WorkSize;
    const auto cell = FirstNonFinite(p.Concentration, Bounds<3>{{w.ILB, w.JLB, w.KLB}, {w.IUB, w.JUB, w.KUB}}, *water);
    // The mask goes back before the possible stop, so it is not still on loan when the run ends.
    // The cell that was found does not depend on it.
    water.GiveBack();
    if (cell) Stop(NonFiniteText(Trim(p.ID.Name), "ModuleSedimentProperties", *cell, true, Me.ActualTime));
}

}  // namespace

// Advances one property if it is due. A particulate one takes the consolidation mass and, if asked
// for, the box integration; a dissolved one takes transport and then partition. The quality
// coupling follows, and the check for non-finite values closes the step. ConsolidationFlux is used
// for particulate properties only.
void SedimentProperties_Evolution(SedimentPropertiesHandle ObjSedimentProperties, std::string_view PropertyName,
                                  Array2DView<const float> ConsolidationFlux, int* STAT) {
    Step(ObjSedimentProperties, STAT, "SedimentProperties_Evolution; ModuleSedimentProperties. ERR01", false,
         [&](SedimentPropertiesObject& Me) {
             SedimentProperty& p =
                 Named(ObjSedimentProperties, PropertyName, "SedimentProperties_Evolution; ModuleSedimentProperties. ERR02");
             // A property that is not due skips everything below, the quality coupling included,
             // and STAT still reports success.
             if (!Due(Me, p)) return;
             // Comes before the transport below, so that Advection_Diffusion_Processes runs after
             // the diffusivity has been updated.
             if (p.AdvectionDiffusion) Modify_Diffusivity(ObjSedimentProperties, p);
             if (p.Particulate) {
                 // The caller's field is bound for this call only.
                 Me.ConsolidationMassFlux = ConsolidationFlux;
                 // The guard belongs to the particulate block, so the flux is already unbound when
                 // the quality coupling runs.
                 ScopeExit unbind([&] { Me.ConsolidationMassFlux = {}; });
                 AddConsolidationMass(ObjSedimentProperties, p);
                 // Placed after the consolidation so that the box masses are formed from the
                 // concentration as that step leaves it.
                 if (p.BoxTimeSerie && Me.BoxFluxesOn) IntegrateParticulateMass(ObjSedimentProperties, p);
             } else {
                 if (p.AdvectionDiffusion) Advection_Diffusion_Processes(ObjSedimentProperties, p);
                 if (p.Partition) Sediment_PartitionProcesses(ObjSedimentProperties, p);
             }
             // The name decides, against the tail of the property list. Without a LastProperty the
             // result is false, and SQM_Processes then only hands the concentration over.
             const bool last = Me.LastProperty && SameName(p.ID.Name, Me.LastProperty->ID.Name);
             // Temperature is handed to the quality model even without its SQM flag. The take-back
             // in SQM_Processes does test the flag, so an unflagged temperature is given but not
             // overwritten there.
             if (p.SQM || SameName(p.ID.Name, "temperature")) SQM_Processes(ObjSedimentProperties, p, last);
             // Kept last so that it sees what all the steps above made of this property's
             // concentration.
             StopOnNonFiniteConcentration(Me, p);
         });
}

void ActualizeSedimentEvolution(SedimentPropertiesHandle ObjSedimentProperties, std::string_view PropertyName,
                                int* STAT) {
    Step(ObjSedimentProperties, STAT, "ActualizeSedimentEvolution; ModuleSedimentProperties. ERR01", false,
         [&](SedimentPropertiesObject&) {
             // There is no due test here: both calls below receive the property whatever its
             // NextCompute is, so the host decides when to actualize.
             SedimentProperty& p =
                 Named(ObjSedimentProperties, PropertyName, "ActualizeSedimentEvolution; ModuleSedimentProperties. ERR02");
             TimeStepActualization(ObjSedimentProperties, p);
             ActualizePropertyComputeTime(ObjSedimentProperties, p);
         });
}

void SedimentPropertiesOutput(SedimentPropertiesHandle ObjSedimentProperties, int* STAT) {
    Step(ObjSedimentProperties, STAT, "SedimentPropertiesOutput; ModuleSedimentProperties. ERR01", false,
         [&](SedimentPropertiesObject& Me) {
             // Called at every output step, because the due test is made per property inside. The
             // time series are written only if the instance has a time series object.
             OutPut_Results_HDF(ObjSedimentProperties);
             if (Me.ObjTimeSerie) OutPut_TimeSeries(ObjSedimentProperties);
         });
}

void ComputeSedimentHydrodynamic(SedimentPropertiesHandle ObjSedimentProperties, float& DT,
                                 Array2DView<const float> FlufMass, Array2DView<const float>& ConsolidatedMass,
                                 Array2DView<const float> WaterLayer, Array2DView<const double>& TopWaterFlux,
                                 Array2DView<const float> AtmosphereFlux, Array2DView<const int> WaterColumnPoints,
                                 Array2DView<const int> Auxiliary, bool AtmosphereFluxOn, int* STAT) {
    // The true keeps ActualTime set after this step, where the other steps end with it null.
    Step(ObjSedimentProperties, STAT, "ComputeSedimentHydrodynamic; ModuleSedimentProperties. ERR01.", true,
         [&](SedimentPropertiesObject& Me) {
             // When the hydrodynamics are not due, DT and the two views passed by reference stay
             // as the caller gave them.
             if (Me.ActualTime < Me.NextSedimentHydrodynamicTime) return;
             int stat = -1;
             SH::Modify_SedimentHydrodynamic(Me.ObjSedimentHydrodynamic, Me.SedimentDT, FlufMass, ConsolidatedMass,
                                             Me.DryDensity.Field3D, WaterLayer, TopWaterFlux, AtmosphereFlux,
                                             AtmosphereFluxOn, WaterColumnPoints, Auxiliary, &stat);
             if (stat != SUCCESS_) Stop("ComputeSedimentHydrodynamic; ModuleSedimentProperties. ERR02.");
             // Counted from the previous due time and not from ActualTime, so a late call does not
             // shift the schedule.
             Me.NextSedimentHydrodynamicTime = Me.NextSedimentHydrodynamicTime + Me.SedimentDT;
             DT = Me.SedimentDT;
             bool variable = false;
             stat = -1;
             MT::GetVariableDT(Me.ObjTime, &variable, &stat);
             if (stat != SUCCESS_) Stop("ComputeSedimentHydrodynamic; ModuleSedimentProperties. ERR03.");
             // With a variable time step the last interval is cut to end at EndTime. At 9800 s,
             // with SedimentDT 300 s and EndTime 10000 s, the next time would be 10100 s; DT
             // becomes 200 s and the next time 10000 s. SedimentDT itself is unchanged.
             if (variable && Me.NextSedimentHydrodynamicTime > Me.EndTime) {
                 DT = static_cast<float>(Me.EndTime - Me.ActualTime);
                 Me.NextSedimentHydrodynamicTime = Me.EndTime;
             }
         });
}

// ---------------------------------------------------------------------------
// The exchange through the top and the bottom of the column.

void SedimentBoundariesProcesses(SedimentPropertiesHandle ObjSedimentProperties, std::string_view PropertyName,
                                 Array2DView<const float> WaterConcentration, Array2DView<const double>& DiffusiveFlux,
                                 Array2DView<const double>& AdvectiveFlux, Array2DView<const float> ShearStress,
                                 Array2DView<const int> ExchangePointsA, Array2DView<const int> ExchangePointsB,
                                 Array2DView<const double> InterfaceWaterFlux, int* STAT) {
    // Uses the gate and the write lock directly, not through Step. The clock is read later, when
    // each exchange builds its BoundaryViews, so no due test may be made before that.
    if (!Enter(Gate::Modify, HeaderOf(ObjSedimentProperties), STAT)) return;
    SedimentPropertiesObject& Me = *ObjSedimentProperties;
    ScopedWriteLock lock(HeaderOf(ObjSedimentProperties), SedimentPropertiesLocks());
    // The caller's arrays are bound for this call only.
    Me.WaterConcentration = WaterConcentration;
    Me.ShearStress = ShearStress;
    Me.ExchangePointsA = ExchangePointsA;
    Me.ExchangePointsB = ExchangePointsB;
    Me.InterfaceWaterFlux = InterfaceWaterFlux;
    ScopeExit unbind([&] {
        // Clears the five bound inputs on every way out of the scope, so the instance keeps no
        // view of arrays the caller may free. The two flux arguments are outputs and are not
        // bound.
        Me.WaterConcentration = {};
        Me.ShearStress = {};
        Me.ExchangePointsA = {};
        Me.ExchangePointsB = {};
        Me.InterfaceWaterFlux = {};
    });
    SedimentProperty& p =
        Named(ObjSedimentProperties, PropertyName, "SedimentBoundariesProcesses - ModuleSedimentProperties - ERR01");
    // The upper exchange returns its views before the lower one borrows its own. In a column of a
    // single layer, where KUB equals KLB, the lower exchange starts from the concentration the
    // upper one has just changed.
    SedimentUpperBoundaryProcesses(Me, p, DiffusiveFlux, AdvectiveFlux);
    if (Me.OpenLowerBoundary) SedimentLowerBoundaryProcesses(Me, p);
    lock.Release();
    SetStat(STAT, SUCCESS_);
}

namespace {

// Routine "SedimentUpperBoundaryProcesses" with code "08" gives "SedimentUpperBoundaryProcesses -
// ModuleSedimentProperties - ERR08".
std::string BoundaryText(std::string_view routine, std::string_view code) {
    return std::string(routine).append(" - ModuleSedimentProperties - ERR").append(code);
}

// The views both exchanges borrow: the water points, the two cell sizes
// whose product is a cell's area, and the pore-water volumes after and before
// the sediment step.
struct BoundaryViews {
    tidra::LentView<MAP::MapView> Water;
    tidra::LentView<HG::View2D> A, B;
    tidra::LentView<SH::View3DReal8> Volume, VolumeOld;

    // The leases are made in the order the members are declared; the body then reads the clock and
    // fills them. An exchange that turns out not to be due therefore still borrows and returns all
    // five views.
    BoundaryViews(SedimentPropertiesObject& Me, std::string_view routine)
        : Water(Lease<MAP::MapView>(Me.ObjMap, BoundaryText(routine, "08"))),
          A(Lease<HG::View2D>(Me.ObjHorizontalGrid, BoundaryText(routine, "07"))),
          B(Lease<HG::View2D>(Me.ObjHorizontalGrid, BoundaryText(routine, "09"))),
          Volume(Lease<SH::View3DReal8>(Me.ObjSedimentHydrodynamic, BoundaryText(routine, "12"))),
          VolumeOld(Lease<SH::View3DReal8>(Me.ObjSedimentHydrodynamic, BoundaryText(routine, "13"))) {
        int stat = -1;
        // Refreshes ActualTime, on which the Due test of both exchanges depends.
        MT::GetComputeCurrentTime(Me.ObjTime, Me.ActualTime, &stat);
        if (stat != SUCCESS_) Stop(std::string(routine).append("; ModuleSedimentProperties. ERR01"));
        Take(BoundaryText(routine, "02"), [&](int& s) { MAP::GetWaterPoints3D(Me.ObjMap, Water.Get(), &s); }, Water);
        Take(BoundaryText(routine, "03"), [&](int& s) {
            // One grid call fills both cell sizes, so a single Take covers A and B together; the
            // two volumes below are handled the same way.
            HG::GetHorizontalGrid(Me.ObjHorizontalGrid, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &A.Get(), nullptr,
                                  nullptr, &B.Get(), &s);
        }, A, B);
        Take(BoundaryText(routine, "05"), [&](int& s) {
            SH::GetSedimentWaterVolume(Me.ObjSedimentHydrodynamic, &Volume.Get(), &VolumeOld.Get(), &s);
        }, Volume, VolumeOld);
    }
    // The first factor is widened before the product, which is thus formed in double: sizes 50 and
    // 40 give an area of 2000.
    double Area(int i, int j) const { return static_cast<double>((*A)(i, j)) * (*B)(i, j); }
    // Given back in the order of the exchanges.
    void GiveBack() {
        // Called once the loops are done; neither the views nor Area may be used afterwards.
        A.GiveBack();
        Water.GiveBack();
        B.GiveBack();
        Volume.GiveBack();
        VolumeOld.GiveBack();
    }
};

}  // namespace

// Exchanges a dissolved property between the top layer KUB and the water above it, in one explicit
// step. Positive fluxes leave the sediment. The fluxes are computed from the concentration before
// the update and are also stored in the property for the caller.
void SedimentUpperBoundaryProcesses(SedimentPropertiesObject& Me, SedimentProperty& PropertyX,
                                    Array2DView<const double>& DiffusiveFlux, Array2DView<const double>& AdvectiveFlux) {
    BoundaryViews views(Me, "SedimentUpperBoundaryProcesses");
    // A dissolved property without transport has no exchange fields: like a
    // particulate one, it exchanges nothing.
    if (!PropertyX.Particulate && PropertyX.AdvectionDiffusion && Due(Me, PropertyX)) {
        const Size3D& w = Me.WorkSize;
        const int k = w.KUB;
        const double critical = Me.CriticalShearStress;
        const double molecular = PropertyX.MolDiffusivity;
        const double dt = PropertyX.DTInterval;
        const Array2D<float>& rate = PropertyX.DiffRate.Field2D;
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i) {
                if ((*views.Water)(i, j, k) != 1) continue;
                // Being marked in either of the two point sets is enough; a cell is passed over
                // only if neither marks it. A cell passed over keeps its concentration and its
                // stored fluxes.
                if (Me.ExchangePointsB(i, j) != 1 && Me.ExchangePointsA(i, j) != 1) continue;
                const double area = views.Area(i, j);
                const double previous = (*views.VolumeOld)(i, j, k);
                // Without area or water the update would divide by zero.
                if (area <= 0.0 || previous <= 0.0) continue;
                const double C = PropertyX.Concentration(i, j, k);
                const double Cw = Me.WaterConcentration(i, j);
                const double tau = Me.ShearStress(i, j);
                const double Q = Me.InterfaceWaterFlux(i, j);
                // Shear above the critical value raises the exchange in proportion: 0.6 against
                // 0.2 gives 3. At or below the critical value the factor stays 1, so weak shear
                // never reduces the rate.
                const double factor = tau > critical ? tau / critical : 1.0;
                // The factor scales the exchange rate but not the molecular part. The sign follows
                // C - Cw, so a sediment richer than the water loses mass.
                const double diffusive = (factor * rate(i, j) + molecular) * (C - Cw);
                // The water carries the concentration of the side it comes from. With C 2, Cw 5
                // and area 100, a Q of 0.1 gives 0.002 out of the sediment and a Q of -0.1 gives
                // -0.005, a gain. The zero case needs no source.
                const double advective = Q > 0.0 ? C * Q / area : (Q < 0.0 ? Cw * Q / area : 0.0);
                PropertyX.DiffusiveFlux(i, j) = diffusive;
                PropertyX.AdvectiveFlux(i, j) = advective;
                // The flux sum is turned into a change of concentration over the volume before the
                // sediment step. A sum of 0.003 over 60 s and an area of 100, in a volume of 20,
                // removes 0.9, so C goes from 2 to 1.1.
                PropertyX.Concentration(i, j, k) = static_cast<float>(C - (diffusive + advective) * dt * area / previous);
            }
        // Assigned only when the exchange applies and is due; otherwise the caller's two views
        // stay as they were passed in.
        DiffusiveFlux = PropertyX.DiffusiveFlux;
        AdvectiveFlux = PropertyX.AdvectiveFlux;
    }
    views.GiveBack();
}

// Lets a dissolved property leave through the bottom layer KLB with the water. Nothing enters from
// below, and there is no diffusive part. Unlike the upper exchange, it does not ask for
// AdvectionDiffusion.
void SedimentLowerBoundaryProcesses(SedimentPropertiesObject& Me, SedimentProperty& PropertyX) {
    constexpr std::string_view routine = "SedimentLowerBoundaryProcesses";
    BoundaryViews views(Me, routine);
    auto bottom = Lease<SH::View2DReal8>(Me.ObjSedimentHydrodynamic, BoundaryText(routine, "14"));
    int stat = -1;
    // Called directly and not inside a Take because a null view is a valid answer here. Only a
    // non-null view is then marked as held, and Held decides below whether there is an exchange.
    SH::GetWaterFluxes(Me.ObjSedimentHydrodynamic, nullptr, nullptr, nullptr, &bottom.Get(), &stat);
    if (stat != SUCCESS_) Stop(BoundaryText(routine, "06"));
    // The consolidation lends no bottom flux: then nothing leaves the column
    // and nothing is given back.
    if (!bottom->IsNull()) bottom.Take([](SH::View2DReal8&) {});
    if (bottom.Held() && !PropertyX.Particulate && Due(Me, PropertyX)) {
        const Size3D& w = Me.WorkSize;
        const int k = w.KLB;
        const float dt = PropertyX.DTInterval;
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i) {
                if ((*views.Water)(i, j, k) != 1) continue;
                const double area = views.Area(i, j);
                // The volume after the sediment step divides here, where the upper exchange uses
                // the one before it. Zero area or volume is skipped, as both are divisors.
                const double current = (*views.Volume)(i, j, k);
                if (area <= 0.0 || current <= 0.0) continue;
                const float C = PropertyX.Concentration(i, j, k);
                const double Q = (*bottom)(i, j);
                // A negative Q is flow out of the bottom. With C 2, Q -0.1 and area 100, F is
                // -0.002; over 60 s in a volume of 20 that lowers C by 0.6 to 1.4. Otherwise F is
                // zero and the concentration stays as it is.
                const float F = Q < 0.0 ? static_cast<float>(C * Q / area) : 0.0f;
                PropertyX.Concentration(i, j, k) = static_cast<float>(C + F * dt * area / current);
            }
    }
    views.GiveBack();
    bottom.GiveBack();
}

}  // namespace ModuleSedimentProperties
