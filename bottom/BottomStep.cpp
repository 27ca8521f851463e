// ModuleBottom: the entries through which the other modules drive the bottom
// in a time step (the bottom step of a water property, the shear-stress
// update, deposition), the exchange of dissolved properties with the fluff
// layer and the removal of cohesive mass.
#include "bottom/BottomLend.h"

#include "foundation/NonFinite.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"

#include <string>

namespace ModuleBottom {

using namespace tidra;

namespace {

// The clock's current time into ActualTime.
void TakeClockTime(BottomObject& b, std::string_view stop) {
    // The status starts as UNDEFINED_ERR_, so a clock call that leaves it untouched ends the run
    // just like one that reports an error.
    int stat = UNDEFINED_ERR_;
    ModuleTime::GetComputeCurrentTime(b.ObjTime, b.ActualTime, &stat);
    if (stat != SUCCESS_) Stop(stop);
}

// The caller's hydrodynamic fields, kept until the next call replaces them.
void TakeHydrodynamics(BottomObject& b, const View3D& U, const View3D& V, const View2D& Chezy, const View3D& Density) {
    // ComputeShearStress is given nothing but the object, so these fields have to be in place
    // before it runs. Modify_BottomProperty sets none of them and works with what an earlier call
    // left here.
    b.VelocityUView = U;
    b.VelocityVView = V;
    b.ChezyView = Chezy;
    b.DensityView = Density;
}

// The name handed over, as a text of NameLength characters kept in place.
void AssignName(std::string& to, std::string_view from) {
    // A longer name loses its tail and a shorter one is padded with blanks, so the stored text has
    // the same length whatever the caller passes.
    to.assign(from.substr(0, NameLength));
    to.resize(NameLength, ' ');
}

// The outcome travels in stat, and it has to be tested before the pointer is used: Deposition
// reports a failed search through STAT, whereas FindOrStop ends the run.
BottomProperty* Find(BottomObject& b, std::string_view name, int& stat) {
    BottomProperty* p = nullptr;
    stat = UNDEFINED_ERR_;
    SearchBottomProperty(&b, name, p, &stat);
    return p;
}

// No null test is needed at the callers, because Stop does not return and the dereference is
// reached only after a successful search.
BottomProperty& FindOrStop(BottomObject& b, std::string_view name, std::string_view stop) {
    int stat = UNDEFINED_ERR_;
    BottomProperty* p = Find(b, name, stat);
    if (stat != SUCCESS_) Stop(stop);
    return *p;
}

// The line written before a dissolved routine refuses a particulate name.
[[noreturn]] void NotDissolved(std::string_view name, std::string_view stop) {
    WriteLine("Property " + Trim(name) + " is not dissolved");
    Stop(stop);
}

// A bottom mass that is no longer a number ends the run at the step that
// made it, with the property, the column and the time.
void StopOnNonFiniteMass(BottomObject& b, const BottomProperty& p) {
    if (!HasMass(p)) return;
    LentMask3D water(b, Mask3D::Water, Plain<"StopOnNonFiniteMass - ModuleBottom - ERR01">,
                     Plain<"StopOnNonFiniteMass - ModuleBottom - ERR02">);
    const Size3D& w = b.WorkSize;
    // The mass has one value per column while the mask has layers, so the scan is told to read the
    // mask at the top layer, KUB.
    const auto cell = FirstNonFinite(p.Mass.Field, Bounds<2>{{w.ILB, w.JLB}, {w.IUB, w.JUB}}, *water, w.KUB);
    // The mask goes back before the result is looked at, so it is no longer on loan if the run
    // stops.
    water.GiveBack();
    if (cell) Stop(NonFiniteText("mass of " + Trim(p.ID.Name), "ModuleBottom", *cell, false, b.ActualTime));
}

// The processes of one property after the shear stress: erosion or the
// dissolved exchange, then resuspension.
void PropertyProcesses(BottomObject& b, BottomProperty& p) {
    // On the dissolved path DissolvedFluxes fills ErosionFlux before the resuspension runs. With
    // the fluff layer off it returns at once and the flux keeps its earlier values.
    if (p.Particulate) {
        ComputeErosionParameter(b, p);
        Modify_BottomFluxes(b, p);
    } else {
        DissolvedFluxes(b, p);
    }
    BottomMassRessuspension(b, p);
    // The check comes last so that it sees the mass after both the fluxes and the resuspension.
    StopOnNonFiniteMass(b, p);
}

}  // namespace

// ---------------------------------------------------------------------------
// The bottom step of a water property and the shear-stress update.

void BottomFluxes_Effect(BottomHandle ObjBottom, Array3DView<float> Concentration, float DT,
                         std::string_view PropertyName, float ISCoef, const View3D& VelocityU, const View3D& VelocityV,
                         const View2D& Chezy, const View3D& Density, int* STAT) {
    // The time, step, coefficient, name and fields go into the object first, because the routines
    // called afterwards take them from there. Mineralization, wave tension and shear stress then
    // run for the object as a whole, and the named property alone goes through PropertyProcesses.
    Gated(Gate::Modify, HeaderOf(ObjBottom), STAT, [&] {
        BottomObject& b = *ObjBottom;
        ScopedWriteLock lock(&b.Header, BottomLocks());
        TakeClockTime(b, " error property not found - BottomFluxes_Effect - ModuleBottom ERR01");
        // DissolvedFluxes divides the mass by this step, so DT has to be greater than zero for a
        // dissolved property with mass.
        b.PropertyDT = DT;
        b.PropertyISCoef = ISCoef;
        // DissolvedFluxes tests this stored name and not the property it is handed, so the name
        // must be set before PropertyProcesses runs.
        AssignName(b.PropertyName, PropertyName);
        b.ConcentrationView = Concentration;
        TakeHydrodynamics(b, VelocityU, VelocityV, Chezy, Density);
        // The concentration is the caller's for this call only.
        ScopeExit clear([&b] { b.ConcentrationView.Clear(); });
        BottomProperty& p =
            FindOrStop(b, PropertyName, "error property not found - BottomFluxes_Effect - ModuleBottom ERR02");
        // Deposition turns away a property without this flag, so this call opens the way for later
        // deposits of the same property.
        p.WaterColumnLink = true;
        ComputeMineralization(b);
        if (b.WaveTension) ComputeWaveTension(b);
        ComputeShearStress(b);
        PropertyProcesses(b, p);
        // The view is emptied here while the lock is still held. The scope guard covers the ways
        // out before this point; on the normal path it would act only after the release.
        b.ConcentrationView.Clear();
        lock.Release();
    });
}

// Repeats the shear stress and the property's processes without gate, lock or clock reading. It
// relies on the fields, PropertyDT and PropertyName already stored in the object, and both
// arguments are dereferenced at once, so neither may be null.
void Modify_BottomProperty(BottomHandle ObjBottom, BottomProperty* PropertyX) {
    BottomObject& b = *ObjBottom;
    if (b.WaveTension) ComputeWaveTension(b);
    ComputeShearStress(b);
    PropertyProcesses(b, *PropertyX);
}

// Replaces the hydrodynamic fields and recomputes the shear stress from them. The wave tension is
// not recomputed here, unlike in BottomFluxes_Effect, and no property is touched.
void ModifyShearStress(BottomHandle ObjBottom, const View3D& VelocityU, const View3D& VelocityV, const View2D& Chezy,
                       const View3D& Density, int* STAT) {
    Gated(Gate::Modify, HeaderOf(ObjBottom), STAT, [&] {
        BottomObject& b = *ObjBottom;
        ScopedWriteLock lock(&b.Header, BottomLocks());
        TakeClockTime(b, " error property not found - ModifyShearStress - ModuleBottom ERR01");
        TakeHydrodynamics(b, VelocityU, VelocityV, Chezy, Density);
        ComputeShearStress(b);
        lock.Release();
    });
}

// ---------------------------------------------------------------------------
// Deposition.

void Deposition(BottomHandle ObjBottom, const View2D& DepositionFlux, std::string_view PropertyName, int* STAT) {
    // Deposition enters through the accessor gate and takes no write lock. A property that is
    // missing or not linked to the water column comes back as a status, so the caller decides
    // whether to go on.
    if (!Enter(Gate::Accessor, HeaderOf(ObjBottom), STAT)) return;
    BottomObject& b = *ObjBottom;
    int found = UNDEFINED_ERR_;
    BottomProperty* p = Find(b, PropertyName, found);
    if (found != SUCCESS_) {
        // BLOCK_END_ERR_ reaches the caller unchanged; other search failures are folded into
        // UNDEFINED_ERR_.
        SetStat(STAT, found == BLOCK_END_ERR_ ? found : UNDEFINED_ERR_);
        return;
    }
    if (!p->WaterColumnLink) {
        SetStat(STAT, UNDEFINED_ERR_);
        return;
    }
    // DepositionPrivate has no flux argument and reads this view, so it must be set before the
    // call.
    b.DepositionFluxView = DepositionFlux;
    DepositionPrivate(b, *p);
    SetStat(STAT, SUCCESS_);
}

// Turns the column's flux into a deposit and adds it to the mass per unit area. With a coefficient
// of 0.001 and a flux of 200, F is 0.2; over a cell of 10 by 20 the mass grows by 0.2 / 10 / 20 =
// 0.001.
void DepositionPrivate(BottomObject& b, BottomProperty& p) {
    LentMask3D open(b, Mask3D::Open, Plain<"DepositionPrivate - ModuleBottom - ERR02">,
                    Plain<"DepositionPrivate - ModuleBottom - ERR06">);
    LentWidths widths(b, Plain<"DepositionPrivate - ModuleBottom - ERR03">,
                      Plain<"DepositionPrivate - ModuleBottom - ERR05">, Plain<"DepositionPrivate - ModuleBottom - ERR07">);
    const auto& X = *widths.X;
    const auto& Y = *widths.Y;
    // A property without a mass limit has no mass: only the deposit is kept.
    const bool mass = HasMass(p);
    ForSurfaceColumns(b, *open, [&](int i, int j) {
        // The coefficient is not handed to Deposition: it is the one an earlier call, such as
        // BottomFluxes_Effect, stored in the object.
        const float F = b.PropertyISCoef * b.DepositionFluxView(i, j);
        p.DepositionFlux(i, j) = F;
        if (mass) p.Mass.Field(i, j) = p.Mass.Field(i, j) + F / X(i, j) / Y(i, j);
    });
    widths.X.GiveBack();
    open.GiveBack();
    widths.Y.GiveBack();
}

// ---------------------------------------------------------------------------
// Dissolved deposition and erosion.

void DissolvedDeposition(BottomHandle ObjBottom, Array3DView<float> Concentration, float DT,
                         std::string_view PropertyName, float ISCoef, int* STAT) {
    Gated(Gate::Modify, HeaderOf(ObjBottom), STAT, [&] {
        BottomObject& b = *ObjBottom;
        ScopedWriteLock lock(&b.Header, BottomLocks());
        // Without a fluff layer there is no pore water to exchange, so the call leaves before it
        // stores anything in the object.
        if (!b.FlufLayer) {
            lock.Release();
            return;
        }
        b.PropertyDT = DT;
        b.ConcentrationView = Concentration;
        b.PropertyISCoef = ISCoef;
        AssignName(b.PropertyName, PropertyName);
        ScopeExit clear([&b] { b.ConcentrationView.Clear(); });
        if (CheckParticulateBottomProperty(b.PropertyName))
            NotDissolved(PropertyName, "DissolvedDeposition - ModuleBottom - ERR00");
        LentKFloor floor(b, Plain<"DissolvedDeposition - ModuleBottom - ERR01">,
                         Plain<"DissolvedDeposition - ModuleBottom - ERR06">);
        LentMask3D open(b, Mask3D::Open, Plain<"DissolvedDeposition - ModuleBottom - ERR02">,
                        Plain<"DissolvedDeposition - ModuleBottom - ERR08">);
        LentWidths widths(b, Plain<"DissolvedDeposition - ModuleBottom - ERR03">,
                          Plain<"DissolvedDeposition - ModuleBottom - ERR07">,
                          Plain<"DissolvedDeposition - ModuleBottom - ERR09">);
        // The cohesive deposit drives the dissolved one, so the cohesive sediment's DepositionFlux
        // must already hold this step's values when this routine runs.
        const BottomProperty& cohesive =
            FindOrStop(b, CohesiveSediment, "error property not found - DissolvedDeposition - ModuleBottom ERR04");
        BottomProperty& p =
            FindOrStop(b, PropertyName, "error property not found - DissolvedDeposition - ModuleBottom ERR05");
        const auto& X = *widths.X;
        const auto& Y = *widths.Y;
        const auto& KFloor = *floor;
        const bool mass = HasMass(p);
        ForSurfaceColumns(b, *open, [&](int i, int j) {
            const float a = cohesive.DepositionFlux(i, j);
            // The zero is written, not skipped, so that no flux from an earlier step stays in the
            // column.
            if (a <= 0.0f) {
                p.DepositionFlux(i, j) = 0.0f;
                return;
            }
            // The deposit brings pore water with it: a / rho is the solid volume and phi / (1 -
            // phi) the water per solid. With a = 10, rho = 1000 and phi = 0.8, that is 0.01 * 4 =
            // 0.04 of water; at a floor concentration of 2 and a coefficient of 0.001, F is
            // 0.00008.
            const float rho = b.SedimentDryDensity.Field(i, j);
            const float phi = b.FlufPorosity.Field(i, j);
            // No solid volume, or no solid: no pore water comes down.
            const float F = rho <= 0.0f || phi >= 1.0f
                                ? 0.0f
                                : (a / rho) * (phi / (1.0f - phi)) * Concentration(i, j, KFloor(i, j)) * ISCoef;
            p.DepositionFlux(i, j) = F;
            if (mass) p.Mass.Field(i, j) = p.Mass.Field(i, j) + F / X(i, j) / Y(i, j);
        });
        floor.GiveBack();
        widths.X.GiveBack();
        open.GiveBack();
        widths.Y.GiveBack();
        b.ConcentrationView.Clear();
        lock.Release();
    });
}

// Computes the dissolved flux released with eroded cohesive sediment and leaves the mass itself
// alone. On completion the caller's pointer is null; with the fluff layer off, the early return
// leaves the pointer and the concentration view as they were.
void DissolvedErosion(BottomHandle ObjBottom, BottomProperty*& PropertyX) {
    BottomObject& b = *ObjBottom;
    if (!b.FlufLayer) return;
    if (CheckParticulateBottomProperty(b.PropertyName)) NotDissolved(b.PropertyName, "DissolvedErosion - ModuleBottom - ERR01");
    {
        LentMask3D open(b, Mask3D::Open, Plain<"DissolvedErosion - ModuleBottom - ERR02">,
                        Plain<"DissolvedErosion - ModuleBottom - ERR07">);
        LentWidths widths(b, Plain<"DissolvedErosion - ModuleBottom - ERR03">,
                          Plain<"DissolvedErosion - ModuleBottom - ERR06">, Plain<"DissolvedErosion - ModuleBottom - ERR08">);
        const BottomProperty& cohesive =
            FindOrStop(b, CohesiveSediment, "error property not found - DissolvedErosion - ModuleBottom ERR04");
        BottomProperty& p = *PropertyX;
        const auto& X = *widths.X;
        const auto& Y = *widths.Y;
        // Without a mass there is nothing to release; without the cohesive
        // mass before erosion there is no share.
        const bool mass = HasMass(p) && cohesive.MassBeforeErosion.Allocated();
        ForSurfaceColumns(b, *open, [&](int i, int j) {
            const float e = cohesive.ErosionFlux(i, j);
            float& flux = p.ErosionFlux(i, j);
            if (e <= 0.0f || !mass) {
                flux = 0.0f;
                return;
            }
            // This is the cohesive mass as ActualizeBottomMass saved it before taking the loss
            // off, so the share refers to the layer before erosion.
            const float c = cohesive.MassBeforeErosion(i, j);
            const float rho = b.SedimentDryDensity.Field(i, j);
            const float phi = b.FlufPorosity.Field(i, j);
            // These limits keep the divisors below from being zero: a zero c or phi would make Vw
            // zero, and a phi of one would leave no solid volume.
            if (c <= 0.0f || rho <= 0.0f || phi <= 0.0f || phi >= 1.0f) {
                flux = 0.0f;
                return;
            }
            // Vw is the pore water in the column, Cw its concentration and Ve the water set free.
            // With a 10 by 10 cell, c = 2, rho = 1000, phi = 0.5, mass 0.01 and e = 0.5, Vw is
            // 0.2, Cw 5 and Ve 0.05, so the flux is 0.0025. That equals e * mass / c.
            const float A = X(i, j) * Y(i, j);
            const float Vw = c * A / (rho * (1.0f - phi)) * phi;
            const float Cw = p.Mass.Field(i, j) / Vw * X(i, j) * Y(i, j);
            const float Ve = e * X(i, j) * Y(i, j) / rho / (1.0f - phi) * phi;
            flux = Ve * Cw / X(i, j) / Y(i, j);
        });
        widths.X.GiveBack();
        open.GiveBack();
        widths.Y.GiveBack();
    }
    PropertyX = nullptr;
    b.ConcentrationView.Clear();
}

// ---------------------------------------------------------------------------
// The dissolved flux and the removal of cohesive mass.

void DissolvedFluxes(BottomObject& b, BottomProperty& p) {
    if (!b.FlufLayer) return;
    if (CheckParticulateBottomProperty(b.PropertyName)) NotDissolved(b.PropertyName, "DissolvedFluxes - ModuleBottom - ERR01");
    LentMask3D open(b, Mask3D::Open, Plain<"DissolvedFluxes - ModuleBottom - ERR02">,
                    Plain<"DissolvedFluxes - ModuleBottom - ERR06">);
    const bool mass = HasMass(p);
    // The flux would empty the column's whole mass in one step: a mass of 0.02 with a step of 10
    // gives 0.002. The mass is not reduced here.
    ForSurfaceColumns(b, *open, [&](int i, int j) { p.ErosionFlux(i, j) = mass ? p.Mass.Field(i, j) / b.PropertyDT : 0.0f; });
    open.GiveBack();
}

void ActualizeBottomMass(BottomHandle ObjBottom, const View2D& CohesiveMassLoss, int* STAT) {
    Gated(Gate::Modify, HeaderOf(ObjBottom), STAT, [&] {
        BottomObject& b = *ObjBottom;
        ScopedWriteLock lock(&b.Header, BottomLocks());
        LentMask3D water(b, Mask3D::Water, Plain<"ActualizeBottomMass - ModuleBottom - ERR01">,
                         Plain<"ActualizeBottomMass - ModuleBottom - ERR03">);
        int found = UNDEFINED_ERR_;
        BottomProperty* cohesive = Find(b, CohesiveSediment, found);
        // A cohesive sediment without mass counts as missing.
        if (found != SUCCESS_ || !HasMass(*cohesive) || !cohesive->MassBeforeErosion.Allocated()) {
            WriteLine("Cohesive sediment property must be defined");
            Stop("Could not find property - ActualizeBottomMass - ModuleBottom ERR02");
        }
        BottomProperty& c = *cohesive;
        // The old mass is saved before the loss comes off, because the loop over the other
        // properties divides by it. AuxiliaryField keeps the amount removed.
        ForSurfaceColumns(b, *water, [&](int i, int j) {
            c.MassBeforeErosion(i, j) = c.Mass.Field(i, j);
            c.AuxiliaryField(i, j) = CohesiveMassLoss(i, j);
            c.Mass.Field(i, j) = c.Mass.Field(i, j) - CohesiveMassLoss(i, j);
        });
        for (BottomProperty* p = b.FirstProperty; p; p = p->Next) {
            // The cohesive sediment is passed over because its loss has already been taken; a
            // second pass would remove it twice. Dissolved properties and those without mass have
            // no share here.
            if (!p->Particulate || p == cohesive || Named(p->ID.Name, CohesiveSediment) || !HasMass(*p)) continue;
            ForSurfaceColumns(b, *water, [&](int i, int j) {
                // Other particulates leave in proportion to the cohesive loss. With 4 of cohesive
                // mass before, a loss of 1 and a mass of 0.8, the share is 0.2 and 0.6 remains.
                // Without cohesive mass the share is zero, which also avoids the division.
                const float before = c.MassBeforeErosion(i, j);
                const float share = before <= 0.0f ? 0.0f : p->Mass.Field(i, j) / before * CohesiveMassLoss(i, j);
                p->AuxiliaryField(i, j) = share;
                p->Mass.Field(i, j) = p->Mass.Field(i, j) - share;
            });
        }
        water.GiveBack();
        lock.Release();
    });
}

}  // namespace ModuleBottom
