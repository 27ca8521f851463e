// ModuleAdvectionDiffusion: the transport step (its checks, the arrays it
// borrows, which coefficient families it recomputes, the assembly and solve
// of the system, and the release of what it borrowed).
#include "transport/AdvectionDiffusion.h"

#include "foundation/Runtime.h"
#include "foundation/NumericTools.h"
#include "foundation/Parallel.h"
#include "foundation/StopWatch.h"
#include "geometry/Geometry.h"
#include "grid/HorizontalGrid.h"
#include "grid/HorizontalMap.h"

#include <string>

namespace ModuleAdvectionDiffusion {

using namespace tidra;

namespace {

constexpr std::string_view ModuleName = "ModuleAdvectionDiffusion";

// Builds the text of a fatal stop: routine, module name, then the text ErrText gives for the
// number. The numbers tell the stops of one routine apart, so a new stop needs a number of its
// own.
std::string StopText(std::string_view routine, int number) {
    return std::string(routine) + " - " + std::string(ModuleName) + " - " + ErrText(number);
}

// Starts and stops a watch of the run's timing report, when it is on.
class Watch {
public:
    // The watch has no destructor that stops it, so each user must call Stop() at its end. The
    // routine name is kept as a view and must outlive the object; the callers here pass literals.
    explicit Watch(std::string_view routine) : routine_(routine) {
        if (ModuleStopWatch::MonitorPerformance) ModuleStopWatch::StartWatch(ModuleName, routine_);
    }
    void Stop() const {
        if (ModuleStopWatch::MonitorPerformance) ModuleStopWatch::StopWatch(ModuleName, routine_);
    }

private:
    std::string_view routine_;
};

// The key remembers the address of the diffusivity array, not its contents. New values written
// into the same array are therefore not noticed here; the time and DT tests in Set_Internal_State
// have to catch them. A key that was never set always differs.
bool Differs(const DiffusionKey& key, const float* diffusivity, bool nullDif) {
    return !key.Set || key.Diffusivity != diffusivity || key.NullDif != nullDif;
}

// A give-back that stops with the step's text when the lender refuses.
void Returned(int stat, int number) {
    if (stat != SUCCESS_) Stop(StopText("FinishAdvectionDiffusionIt", number));
}

}  // namespace

// ---------------------------------------------------------------------------
// Which coefficient families the step recomputes.

void Set_Internal_State(AdvectionDiffusionObject& a, float SchmidtNumberH, float SchmidtCoefV,
                        float SchmidtBackgroundV, float DT, bool CalculateFluxes, float AdvectionUpDC) {
    // The fields of x still hold the values of the last recomputation, while the arguments are
    // those of this step. This must therefore run before the caller stores the new Schmidt values,
    // DT or AdvectionUpDC, or each comparison would find them equal and old coefficients would be
    // reused.
    const AdvectionDiffusionExternalVar& x = *a.ExternalVar;
    // A second call at the same instant, with the same parameters and arrays, can reuse the
    // coefficients. Once the clock has moved, every family is recomputed.
    const bool newTime = ModuleTime::TimeNotEqual(a.LastStepTime, a.Now);
    const bool newDT = x.DT != DT;
    // Besides a changed value, a stored NullReal forces the computation, which covers a parameter
    // that has not been set yet.
    a.RecalcVerticalDiffusion = x.SchmidtCoefV != SchmidtCoefV || x.SchmidtCoefV == NullReal || newDT || newTime ||
                                x.SchmidtBackgroundV != SchmidtBackgroundV ||
                                Differs(a.VerticalDiffusionKey, x.VerticalDiffusivity.Data(), x.NullDif);
    a.RecalcHorizontalDiffusion = x.SchmidtNumberH != SchmidtNumberH || x.SchmidtNumberH == NullReal || newDT ||
                                  newTime || Differs(a.HorizontalDiffusionKey, x.HorizontalViscosity.Data(), x.NullDif);
    // Vertical and horizontal advection share a single test, so they are recomputed together or
    // not at all.
    const bool advection = x.AdvectionUpDC == NullReal || newDT || x.AdvectionUpDC != AdvectionUpDC || newTime;
    a.RecalcVerticalAdvection = advection;
    a.RecalcHorizontalAdvection = advection;
    a.CalculateFluxes = CalculateFluxes;
    // The boundary terms are active only when the caller passed a reference field with data. The
    // code is range-checked only in that case, so a step without a reference may leave it out.
    a.OpenBoundary = x.BoundaryReference.Data() != nullptr;
    if (a.OpenBoundary && (x.BoundaryCondition < 1 || x.BoundaryCondition > 8))
        Stop(StopText("Set_Internal_State", 1));
    // The radiation of code 6 writes the previous time level into BoundaryValues.
    if (a.OpenBoundary && x.BoundaryCondition == 6 && x.BoundaryValues.IsNull())
        Stop(StopText("Set_Internal_State", 2));
}

// ---------------------------------------------------------------------------
// The system of one step.

void AdvectionDiffusionIteration(AdvectionDiffusionObject& a, float SchmidtNumberH, float DT, float AdvectionUpDC,
                                 float AdvectionXXImpExp, float AdvectionYYImpExp, bool NumericStability) {
    const Watch watch("AdvectionDiffusionIteration");
    AdvectionDiffusionExternalVar& x = *a.ExternalVar;
    // About one iteration in twenty reports its stability numbers.
    if (NumericStability && 100.0 * UniformRandom() > 95.0) VerifyNumericalStability(a);

    // The boundary step adds to CoefTotal and TI, and the system is gathered term by term, so
    // nothing of the previous step may remain in either when the assembly starts.
    ResetSystem(a);
    {
        float* ti = a.TI.Data();
        ParallelPieces(a.TI.Size(), [ti](std::size_t begin, std::size_t end) {
            for (std::size_t n = begin; n < end; ++n) ti[n] = 0.0f;
        });
    }
    // The values compared in Set_Internal_State are stored here, together with the key, so that
    // the next step compares against what these coefficients were made from. The old stencils are
    // zeroed before HorizontalDiffusion runs.
    if (a.RecalcHorizontalDiffusion) {
        x.SchmidtNumberH = SchmidtNumberH;
        x.DT = DT;
        a.HorizontalDiffusionKey = {x.HorizontalViscosity.Data(), x.NullDif, true};
        ComputeHorizontalDiffusivity(a);
        ZeroStencils(a.CoefHorizontalDiffusionXX);
        ZeroStencils(a.CoefHorizontalDiffusionYY);
    }
    if (a.RecalcHorizontalAdvection) {
        x.DT = DT;
        x.AdvectionUpDC = AdvectionUpDC;
        ZeroStencils(a.CoefHorizontalAdvectionXX);
        ZeroStencils(a.CoefHorizontalAdvectionYY);
    }

    // The open boundary comes last because some of its codes replace the whole row: they set TI
    // and turn the row into E = 1, D = F = 0. A term assembled after it would be added on top of
    // the imposed value.
    VolumeVariation(a);
    HorizontalDiffusion(a);
    HorizontalAdvection(a, AdvectionXXImpExp, AdvectionYYImpExp);
    VerticalDiffusion(a);
    VerticalAdvection(a);
    if (a.OpenBoundary) OpenBoundaryCondition(a);

    // The boundary step edits the rows of CoefTotal, while the vertical solver takes the separate
    // arrays D, E and F, so the unpacking has to wait until those rows are final.
    UnpackSystem(a);
    const Size3D& s = a.Size;
    // This pass covers Size rather than WorkSize, so it reaches cells outside the computed domain
    // too.
    ParallelRows(s.JLB, s.JUB, s.KLB, s.KUB, [&](int j, int k) {
        const auto land = x.LandPoints3D.Row(j, k);
        const auto ti = a.TI.Row(j, k);
        for (int i = s.ILB; i <= s.IUB; ++i) {
            // Land cells, and the whole layer at the upper bound of Size, get NullReal on the
            // right-hand side in place of whatever the assembly left there.
            if (land[i] == 1) ti[i] = NullReal;
            if (k == s.KUB) ti[i] = NullReal;
        }
    });

    const Size3D& w = a.WorkSize;
    // With a single layer, the direction whose weight is 0 is implicit and is solved along
    // horizontal lines: true selects XX and false YY. All other cases go to the vertical solver,
    // including a single layer with both directions explicit.
    if (w.KUB == 1 && AdvectionXXImpExp == 0.0f) {
        SolveHorizontalLine(a, true);
    } else if (w.KUB == 1 && AdvectionYYImpExp == 0.0f) {
        SolveHorizontalLine(a, false);
    } else {
        ModuleNumericTools::SolveTridiagonal3DVertical(w.ILB, w.IUB, w.JLB, w.JUB, w.KLB, w.KUB, a.D, a.E, a.F, a.TI,
                                                       x.Concentration, a.VECG, a.VECW);
    }

    // OpenBoundaryCondition leaves the rows of codes 4 and 8 untouched; these two are handled
    // here, after the solve. The test does not look at OpenBoundary, so they also apply when no
    // reference field was passed.
    if (x.BoundaryCondition == 4)
        NullGradientBoundary(a);
    else if (x.BoundaryCondition == 8)
        CyclicBoundary(a);

    // These calls come after the solve and account for the implicit share, one minus the explicit
    // weight: a weight of 0.4 passes 0.6. A weight of 1 has no implicit share, so the call is
    // skipped.
    if (a.CalculateFluxes) {
        if (x.AdvectionVImpExp != 1.0f) VerticalAdvectionFlux(a, 1.0f - x.AdvectionVImpExp);
        if (x.DiffusionVImpExp != 1.0f) VerticalDiffusionFlux(a, 1.0f - x.DiffusionVImpExp);
        // In a domain of layers the implicit horizontal direction kept its
        // fluxes at its own solve, before the vertical sweep.
        if (w.KUB < 2 && AdvectionXXImpExp == 0.0f) HorizontalAdvectionFluxXX(a, 1.0f);
        // A weight of 0 makes the direction wholly implicit, hence the full share of 1.0. At most
        // one of the two calls runs, since the step refuses both weights at 0.
        if (w.KUB < 2 && AdvectionYYImpExp == 0.0f) HorizontalAdvectionFluxYY(a, 1.0f);
    }
    watch.Stop();
}

// ---------------------------------------------------------------------------
// The step.

void AdvectionDiffusion(AdvectionDiffusionHandle ObjAdvectionDiffusion, Array3DView<float> Concentration,
                        float SchmidtNumberH, float SchmidtCoefV, float SchmidtBackgroundV, float AdvectionUpDC,
                        float DT, float AdvectionVImpExp, float DiffusionVImpExp, float AdvectionXXImpExp,
                        float AdvectionYYImpExp, float DiffusionHImpExp, bool NullDif, View3D8 WaterFluxX,
                        View3D8 WaterFluxY, View3D8 WaterFluxZ, View3D8 VolumeOld, View3D8 Volume,
                        View3DInt OpenPoints3D, View3DInt LandPoints3D, View3DInt ComputeFacesU3D,
                        View3DInt ComputeFacesV3D, View3DInt ComputeFacesW3D, View3D HorizontalViscosity,
                        View3D VerticalDiffusivity, const bool* CalculateFluxes, const View3D* BoundaryReference,
                        const int* BoundaryCondition, const float* DecayTime, const bool* NumericStability,
                        const Array3DView<float>* BoundaryValues, int* STAT) {
    AdvectionDiffusionHandle h = ObjAdvectionDiffusion;
    Gated(Gate::Modify, HeaderOf(h), STAT, [&] {
        AdvectionDiffusionObject& a = *h;
        AdvectionDiffusionExternalVar& x = *a.ExternalVar;
        // Held for the whole step, because the step writes the instance's shared fields, and
        // released by hand near the end, after the borrowed arrays have gone back.
        ScopedWriteLock lock(&a.Header, AdvectionDiffusionLocks());
        const Watch watch("AdvectionDiffusion");

        int stat = UNDEFINED_ERR_;
        // The current time is needed before Set_Internal_State, which compares it with
        // LastStepTime.
        ModuleTime::GetComputeCurrentTime(a.ObjTime, a.Now, &stat);
        if (stat != SUCCESS_) Stop(StopText("AdvectionDiffusion", 1));

        // A null pointer and a view without data both become an empty view. Later code can then
        // test Data() or IsNull() alone, without knowing which of the two the caller passed.
        auto optionalView = []<class V>(const V* v) { return v && v->Data() ? *v : V{}; };
        x.BoundaryReference = optionalView(BoundaryReference);
        x.BoundaryValues = optionalView(BoundaryValues);

        // These views refer to the caller's arrays for this step only and are cleared at its end.
        // SchmidtNumberH, SchmidtCoefV, SchmidtBackgroundV, AdvectionUpDC and DT are deliberately
        // not stored here: their old values are still needed for the comparison in
        // Set_Internal_State.
        x.Concentration = Concentration;
        x.WaterFluxX = WaterFluxX;
        x.WaterFluxY = WaterFluxY;
        x.WaterFluxZ = WaterFluxZ;
        x.VolumeOld = VolumeOld;
        x.Volume = Volume;
        x.OpenPoints3D = OpenPoints3D;
        x.LandPoints3D = LandPoints3D;
        x.ComputeFacesU3D = ComputeFacesU3D;
        x.ComputeFacesV3D = ComputeFacesV3D;
        x.ComputeFacesW3D = ComputeFacesW3D;
        x.HorizontalViscosity = HorizontalViscosity;
        x.VerticalDiffusivity = VerticalDiffusivity;
        x.NullDif = NullDif;

        // The weights give the explicit share, from 0 for implicit to 1 for explicit. They play no
        // part in the decision to recompute, so they can be stored straight away.
        x.AdvectionVImpExp = AdvectionVImpExp;
        x.DiffusionVImpExp = DiffusionVImpExp;
        x.AdvectionXXImpExp = AdvectionXXImpExp;
        x.AdvectionYYImpExp = AdvectionYYImpExp;
        x.DiffusionHImpExp = DiffusionHImpExp;
        x.DecayTime = DecayTime ? *DecayTime : NullReal;
        x.BoundaryCondition = BoundaryCondition ? *BoundaryCondition : NullInt;

        if (x.DiffusionHImpExp != 1.0f) {
            WriteLine("Horizontal Diffusion must be explicit.");
            Stop(StopText("AdvectionDiffusion", 2));
        }
        // Only one horizontal direction can be solved implicitly along its lines. The test looks
        // for exactly 0 in both weights; 0 and 1 pass.
        if (x.AdvectionXXImpExp == 0.0f && x.AdvectionYYImpExp == 0.0f) {
            WriteLine("Horizontal Advection can not be implicit in both directions.");
            Stop(StopText("AdvectionDiffusion", 3));
        }

        // The arrays borrowed for the step, each given back by its lender.
        namespace HG = ModuleHorizontalGrid;
        namespace HM = ModuleHorizontalMap;
        namespace GE = ModuleGeometry;
        HG::HorizontalGridInstance* grid = a.ObjHorizontalGrid;
        HM::HorizontalMapInstance* map = a.ObjHorizontalMap;
        GE::GeometryInstance* geometry = a.ObjGeometry;
        // Pairs a grid view with the way to return it. The number is only used in the stop text
        // when the grid refuses the return, so it identifies which view failed.
        auto gridView = [grid](int number) {
            return LentView<View2D>(HeaderOf(grid), [grid, number](View2D& v) {
                int s = UNDEFINED_ERR_;
                HG::UngetHorizontalGrid(grid, v, &s);
                Returned(s, number);
            });
        };
        auto geometryView = [geometry](int number) {
            return LentView<View3D>(HeaderOf(geometry), [geometry, number](View3D& v) {
                int s = UNDEFINED_ERR_;
                GE::UngetGeometry3Dreal4(geometry, v, &s);
                Returned(s, number);
            });
        };
        LentView<View2D> cellWidthX = gridView(1), cellWidthY = gridView(2), centerDistanceY = gridView(3),
                         centerDistanceX = gridView(4);
        LentView<HM::MapView> boundaryPoints(HeaderOf(map), [map](HM::MapView& v) {
            int s = UNDEFINED_ERR_;
            HM::UngetHorizontalMap(map, v, &s);
            Returned(s, 5);
        });
        LentView<View2DInt> kFloor(HeaderOf(geometry), [geometry](View2DInt& v) {
            int s = UNDEFINED_ERR_;
            GE::UngetGeometry2Dinteger(geometry, v, &s);
            Returned(s, 12);
        });
        LentView<View3D> areaU = geometryView(8), areaV = geometryView(9), distanceA = geometryView(10),
                         distanceB = geometryView(11);

        // Checks a borrowing call. Its numbers belong to the stop texts of AdvectionDiffusion,
        // apart from the give-back numbers, which are reported under FinishAdvectionDiffusionIt.
        auto borrowed = [](int s, int number) {
            if (s != SUCCESS_) Stop(StopText("AdvectionDiffusion", number));
        };
        // One lender call can fill several views through Get(). The other views still go through
        // Take, with this empty action, so that they count as held without asking the lender
        // twice.
        auto held = [](auto&) {};
        // This single call fills all four grid views, so it has to precede the three Take(held)
        // calls that follow.
        cellWidthX.Take([&](View2D& v) {
            int s = UNDEFINED_ERR_;
            HG::GetHorizontalGrid(grid, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, &centerDistanceX.Get(), &centerDistanceY.Get(),
                                  &v, nullptr, nullptr, &cellWidthY.Get(), &s);
            borrowed(s, 4);
        });
        cellWidthY.Take(held);
        centerDistanceY.Take(held);
        centerDistanceX.Take(held);
        boundaryPoints.Take([&](HM::MapView& v) {
            int s = UNDEFINED_ERR_;
            HM::GetBoundaryPoints2D(map, v, &s);
            borrowed(s, 5);
        });
        kFloor.Take([&](View2DInt& v) {
            int s = UNDEFINED_ERR_;
            GE::GetGeometryKFloor(geometry, &v, nullptr, nullptr, nullptr, &s);
            borrowed(s, 6);
        });
        // Fetches both face areas at once; areaV is filled through Get() and only registered
        // afterwards.
        areaU.Take([&](View3D& v) {
            int s = UNDEFINED_ERR_;
            GE::GetGeometryAreas(geometry, &v, &areaV.Get(), nullptr, &s);
            borrowed(s, 8);
        });
        areaV.Take(held);
        // Works like the areas: one call supplies both vertical distances, and distanceB is
        // registered after it.
        distanceA.Take([&](View3D& v) {
            int s = UNDEFINED_ERR_;
            GE::GetGeometryDistances(geometry, nullptr, &v, &distanceB.Get(), nullptr, nullptr, nullptr, nullptr, &s);
            borrowed(s, 9);
        });
        distanceB.Take(held);
        // The terms read the geometry through ExternalVar, so the views are copied there once all
        // of them have been filled.
        x.CellWidthX = *cellWidthX;
        x.CellWidthY = *cellWidthY;
        x.CenterDistanceX = *centerDistanceX;
        x.CenterDistanceY = *centerDistanceY;
        x.BoundaryPoints2D = *boundaryPoints;
        x.KFloor = *kFloor;
        x.AreaU = *areaU;
        x.AreaV = *areaV;
        x.VerticalDistanceA = *distanceA;
        x.VerticalDistanceB = *distanceB;

        // A missing flag counts as false, so fluxes are computed only on an explicit request.
        const bool fluxes = CalculateFluxes && *CalculateFluxes;
        Set_Internal_State(a, SchmidtNumberH, SchmidtCoefV, SchmidtBackgroundV, DT, fluxes, AdvectionUpDC);

        // Only now may the new parameters replace the stored ones, since the comparison is done.
        // They must be in place before ComputeVerticalDiffusivity runs, and the key records the
        // array it works from.
        if (a.RecalcVerticalDiffusion) {
            x.SchmidtCoefV = SchmidtCoefV;
            x.SchmidtBackgroundV = SchmidtBackgroundV;
            x.DT = DT;
            x.AdvectionUpDC = AdvectionUpDC;
            a.VerticalDiffusionKey = {x.VerticalDiffusivity.Data(), x.NullDif, true};
            ComputeVerticalDiffusivity(a);
            ZeroStencils(a.CoefVerticalDiffusion);
        }
        if (a.RecalcVerticalAdvection) {
            x.DT = DT;
            ZeroStencils(a.CoefVerticalAdvection);
        }
        // The flux arrays start each requested step from zero, stamped with its time. Without a
        // request they are left alone, so they and FluxTime still describe the last step that
        // asked for them.
        if (a.CalculateFluxes) {
            a.FluxTime = a.Now;
            for (Array3D<double>* f : {&a.AdvFluxX, &a.AdvFluxY, &a.AdvFluxZ, &a.DifFluxX, &a.DifFluxY, &a.DifFluxZ}) {
                double* p = f->Data();
                ParallelPieces(f->Size(), [p](std::size_t begin, std::size_t end) {
                    for (std::size_t n = begin; n < end; ++n) p[n] = 0.0;
                });
            }
        }

        AdvectionDiffusionIteration(a, SchmidtNumberH, DT, AdvectionUpDC, AdvectionXXImpExp, AdvectionYYImpExp,
                                    NumericStability && *NumericStability);

        // Everything taken for the step goes back.
        x.DecayTime = NullReal;
        // The views in ExternalVar are emptied before the lenders get their arrays back, so the
        // instance keeps no reference to memory it no longer holds. DT, the Schmidt values,
        // AdvectionUpDC and the two diffusion keys stay, because the next step compares against
        // them.
        x.BoundaryValues.Clear();
        for (View3D* v : {&x.BoundaryReference, &x.HorizontalViscosity, &x.VerticalDiffusivity,
                          &x.AreaU, &x.AreaV, &x.VerticalDistanceA, &x.VerticalDistanceB})
            v->Clear();
        for (View3D8* v : {&x.WaterFluxX, &x.WaterFluxY, &x.WaterFluxZ, &x.VolumeOld, &x.Volume}) v->Clear();
        for (View3DInt* v :
             {&x.OpenPoints3D, &x.LandPoints3D, &x.ComputeFacesU3D, &x.ComputeFacesV3D, &x.ComputeFacesW3D})
            v->Clear();
        for (View2D* v : {&x.CellWidthX, &x.CellWidthY, &x.CenterDistanceX, &x.CenterDistanceY}) v->Clear();
        x.BoundaryPoints2D.Clear();
        x.KFloor.Clear();
        x.Concentration.Clear();
        // Each return runs the action given when the view was set up, and a refusal stops the run
        // with that view's own number.
        cellWidthX.GiveBack();
        cellWidthY.GiveBack();
        centerDistanceY.GiveBack();
        centerDistanceX.GiveBack();
        boundaryPoints.GiveBack();
        areaU.GiveBack();
        areaV.GiveBack();
        distanceA.GiveBack();
        distanceB.GiveBack();
        kFloor.GiveBack();

        // The time must be saved before Now is reset. The next call compares its own time with
        // this one to decide whether the coefficients can be reused.
        a.LastStepTime = a.Now;
        ModuleTime::NullTime(a.Now);
        lock.Release();
        watch.Stop();
    });
}

}  // namespace ModuleAdvectionDiffusion
