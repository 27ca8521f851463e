// ModuleFreeVerticalMovement: the settling step of one property, its settling
// velocities, the column system and the deposition into the bottom.
#include "transport/FreeVerticalMovement.h"

#include "bottom/Bottom.h"
#include "foundation/NumericTools.h"
#include "foundation/Parallel.h"
#include "foundation/Runtime.h"
#include "geometry/Geometry.h"
#include "geometry/Map.h"
#include "grid/HorizontalGrid.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace ModuleFreeVerticalMovement {

using namespace tidra;
namespace GE = ModuleGeometry;
namespace MA = ModuleMap;
namespace HG = ModuleHorizontalGrid;
namespace BO = ModuleBottom;

namespace {

using R = FreeVerticalMovementObject;

// Builds the stop text that the checks here share: routine "BottomBoundary" with number "02" gives
// "Subroutine BottomBoundary; Module ModuleFreeVerticalMovement. ERR02.".
std::string Text(std::string_view routine, std::string_view number) {
    return "Subroutine " + std::string(routine) + "; Module ModuleFreeVerticalMovement. ERR" + std::string(number) +
           ".";
}

// Callers set the status to UNDEFINED_ERR_ before the call they check, so a call that leaves it
// unwritten stops the run just like one that fails.
void Checked(int stat, std::string_view routine, std::string_view number) {
    if (stat != SUCCESS_) Stop(Text(routine, number));
}

constexpr std::string_view Effect = "FreeVerticalMovement_Effect";

// The bottom layer of each column, borrowed by a routine for its span.
class KFloorLoan {
public:
    // Takes the layer index at once and stops with number `take` if that fails; `giveBack` is kept
    // for the matching check in the destructor.
    KFloorLoan(R& f, std::string_view routine, std::string_view take, std::string_view giveBack)
        : f_(f), routine_(routine), giveBack_(giveBack) {
        int s = UNDEFINED_ERR_;
        GE::GetGeometryKFloor(f_.ObjGeometry, &view_, nullptr, nullptr, nullptr, &s);
        Checked(s, routine_, take);
    }
    // Destructors are noexcept by default, so noexcept(false) is needed for a failed return to
    // stop from here. While another stop is already unwinding, only the read lock is dropped,
    // because a second exception leaving the destructor would end the program.
    ~KFloorLoan() noexcept(false) {
        if (Unwinding()) {
            DropReadLockQuietly(HeaderOf(f_.ObjGeometry));
            return;
        }
        int s = UNDEFINED_ERR_;
        GE::UngetGeometry2Dinteger(f_.ObjGeometry, view_, &s);
        Checked(s, routine_, giveBack_);
    }
    // A copy would give the same read lock back twice.
    KFloorLoan(const KFloorLoan&) = delete;
    KFloorLoan& operator=(const KFloorLoan&) = delete;
    int operator()(int i, int j) const { return view_(i, j); }

private:
    R& f_;
    std::string_view routine_;
    std::string_view giveBack_;
    GE::View2DInt view_;
};

// A field lent by the bottom for the span of the step. The bottom's record is
// its own: while a stop unwinds, the view goes back without checks.
class BottomLoan {
public:
    // Borrows nothing yet. The caller fills Get() through the bottom's getter and then calls
    // Held(); without Held() the destructor leaves the bottom alone.
    BottomLoan(R& f, std::string_view giveBack) : f_(f), giveBack_(giveBack) {}
    ~BottomLoan() noexcept(false) {
        if (!held_) return;
        if (!Unwinding()) {
            GiveBack();
            return;
        }
        // Anything thrown by the return is swallowed, since an exception leaving a destructor
        // during unwinding terminates the program.
        try {
            int s = UNDEFINED_ERR_;
            BO::UngetBottom2D(f_.ObjBottom, view_, &s);
        } catch (...) {
        }
    }
    BottomLoan(const BottomLoan&) = delete;
    BottomLoan& operator=(const BottomLoan&) = delete;
    View2D& Get() { return view_; }
    void Held() { held_ = true; }
    void GiveBack() {
        if (!held_) return;
        // Cleared before the call, so that if the return fails and stops, the destructor does not
        // try to return the view again.
        held_ = false;
        int s = UNDEFINED_ERR_;
        BO::UngetBottom2D(f_.ObjBottom, view_, &s);
        Checked(s, Effect, giveBack_);
    }

private:
    R& f_;
    std::string_view giveBack_;
    View2D view_;
    bool held_ = false;
};

// The top work layer decides for the whole column, so callers that also loop over layers must
// exclude the cells under the bottom themselves.
bool OpenColumn(const R& f, int i, int j) { return f.OpenPoints3D(i, j, f.WorkSize.KUB) == 1; }

// Each cell's speed from its own values: the rows go to the threads. A stop
// of the speed law has one text whatever the cell.
void ComputeSettlingVelocity(R& f) {
    const Size3D& w = f.WorkSize;
    ParallelRows(w.JLB, w.JUB, w.KLB, w.KUB, [&](int j, int k) {
        const auto open = f.OpenPoints3D.Row(j, k);
        const auto velocity = f.SettlingVelocity.Row(j, k);
        for (int i = w.ILB; i <= w.IUB; ++i) {
            if (open[i] != 1) continue;
            // With SaltInt on, a cell settles only where its salinity is strictly above
            // SaltIntValue; at or below it the speed is 0. Salinity is not read when SaltInt is
            // off.
            const bool settles = !f.SaltInt || f.Salinity(i, j, k) > f.SaltIntValue;
            float ws = 0.0f;
            // Velocities are positive upward. WSValue already carries its minus sign from
            // FreeVerticalMovement_Effect, while Calc_WS returns a positive speed and has to be
            // negated here.
            if (settles) ws = f.WSConstant ? f.WSValue : -Calc_WS(f, f.CohesiveSediment(i, j, k));
            velocity[i] = ws;
        }
    });
}

// Must follow ComputeSettlingVelocity: it replaces the velocity at the lower face of each open
// column's bottom cell, and the last branch scales the value already stored there.
void BottomBoundary(R& f) {
    const Size3D& w = f.WorkSize;
    KFloorLoan kfloor(f, "BottomBoundary", "02", "03");
    ParallelFor(w.JLB, w.JUB, [&](int j) {
        for (int i = w.ILB; i <= w.IUB; ++i) {
            if (!OpenColumn(f, i, j)) continue;
            float& wb = f.SettlingVelocity(i, j, kfloor(i, j));
            // With deposition off, a zero velocity closes the bottom face and the matter stays in
            // the lowest cell. The WSConstant test has to come before the shear branch, because
            // the two stress views are filled only when the speed is not constant.
            if (!f.DepositionOn)
                wb = 0.0f;
            else if (f.WSConstant)
                wb = f.WSValue;
            else
                wb = Calc_WS_fundo(wb, f.ShearStress(i, j), f.CriticalShearDeposition(i, j));
        }
    });
}

// Adds the upwind transport of each cell to the system that ComputeFreeVerticalMovement has reset:
// into D, E and F for the implicit scheme, into TI for the explicit one. It also stores the face
// coefficients that AddVerticalFlux later turns into fluxes, so both work from the same
// velocities.
void VerticalFreeConvection(R& f) {
    constexpr std::string_view routine = "VerticalFreeConvection";
    const Size3D& w = f.WorkSize;
    R* p = &f;
    LentView<HG::View2D> dux(HeaderOf(f.ObjHorizontalGrid), [p](HG::View2D& v) {
        int s = UNDEFINED_ERR_;
        HG::UngetHorizontalGrid(p->ObjHorizontalGrid, v, &s);
        Checked(s, "VerticalFreeConvection", "04");
    });
    LentView<HG::View2D> dvy(HeaderOf(f.ObjHorizontalGrid), [p](HG::View2D& v) {
        int s = UNDEFINED_ERR_;
        HG::UngetHorizontalGrid(p->ObjHorizontalGrid, v, &s);
        Checked(s, "VerticalFreeConvection", "05");
    });
    LentView<GE::View3DReal8> volume(HeaderOf(f.ObjGeometry), [p](GE::View3DReal8& v) {
        int s = UNDEFINED_ERR_;
        GE::UngetGeometry3Dreal8(p->ObjGeometry, v, &s);
        Checked(s, "VerticalFreeConvection", "06");
    });
    LentView<GE::View2DInt> kfloor(HeaderOf(f.ObjGeometry), [p](GE::View2DInt& v) {
        int s = UNDEFINED_ERR_;
        GE::UngetGeometry2Dinteger(p->ObjGeometry, v, &s);
        Checked(s, "VerticalFreeConvection", "08");
    });
    int s = UNDEFINED_ERR_;
    HG::GetHorizontalGrid(f.ObjHorizontalGrid, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &dux.Get(), nullptr, nullptr,
                          &dvy.Get(), &s);
    Checked(s, routine, "1");
    // The single call above has already filled both views, so these Takes fetch nothing. They come
    // after the check, so a failed call leaves nothing to return.
    dux.Take([](HG::View2D&) {});
    dvy.Take([](HG::View2D&) {});
    volume.Take([p](GE::View3DReal8& v) {
        int st = UNDEFINED_ERR_;
        GE::GetGeometryVolumes(p->ObjGeometry, &v, nullptr, nullptr, nullptr, &p->ActualTime, &st);
        Checked(st, "VerticalFreeConvection", "2");
    });
    kfloor.Take([p](GE::View2DInt& v) {
        int st = UNDEFINED_ERR_;
        GE::GetGeometryKFloor(p->ObjGeometry, &v, nullptr, nullptr, nullptr, &st);
        Checked(st, "VerticalFreeConvection", "07");
    });

    // ImpExp is the explicit weight: 0 is fully implicit, 1 fully explicit, and anything between
    // stops the run.
    const bool implicit = f.ImpExp == 0.0f;
    if (!implicit && f.ImpExp != 1.0f)
        Stop(" The module ModuleFreeVerticalMovement is not prepared to run this option - VerticalFreeConvection");

    const GE::View3DReal8& V = *volume;
    const GE::View2DInt& kb = *kfloor;
    const HG::View2D &widthX = *dux, &widthY = *dvy;
    const auto& c = f.Concentration;
    // Each cell writes only its own coefficients; the stop below has one text
    // whatever the cell.
    ParallelRows(w.JLB, w.JUB, w.KLB, w.KUB, [&](int j, int k) {
        for (int i = w.ILB; i <= w.IUB; ++i) {
            // Cells under the bottom layer, and closed columns, keep the neutral row D = 0, E = 1,
            // F = 0, which leaves their value as it was.
            if (!OpenColumn(f, i, j) || k < kb(i, j)) continue;
            const float A = widthX(i, j) * widthY(i, j);
            // SettlingVelocity(k) belongs to the lower face of cell k, so the upper face takes its
            // velocity from k + 1. The top layer keeps Qt = 0: nothing enters or leaves through
            // the surface.
            const float Q = f.SettlingVelocity(i, j, k) * A;
            float Qt = 0.0f;
            if (k > 0 && k < w.KUB)
                Qt = f.SettlingVelocity(i, j, k + 1) * A;
            else if (k != w.KUB)
                Stop(Text(routine, "23"));
            const float up = (Q + std::fabs(Q)) * 1.0f * 0.5f;     // max(Q, 0)
            const float down = (Q - std::fabs(Q)) * 1.0f * 0.5f;   // min(Q, 0)
            const float upT = (Qt + std::fabs(Qt)) * 1.0f * 0.5f;  // max(Qt, 0)
            const float downT = (Qt - std::fabs(Qt)) * 1.0f * 0.5f;
            f.FluxCoefLower(i, j, k) = -up;
            f.FluxCoefCell(i, j, k) = -down;
            const double r = static_cast<double>(f.DT) / V(i, j, k);
            if (implicit) {
                // Upwind: the cell on the side the flow comes from supplies the concentration.
                // With Q = -2, Qt = -1 and r = 0.1, D gains 0, E becomes 1 + 0.2 = 1.2 and F
                // becomes -0.1: the cell loses through its floor and gains from the cell above.
                f.D(i, j, k) += static_cast<float>(-up * r);
                f.E(i, j, k) += (upT - down) * r;
                f.F(i, j, k) += static_cast<float>(downT * r);
            } else {
                // The zero tests also keep the code from reading a neighbour above the top layer
                // or under a closed bottom face.
                const float above = downT != 0.0f ? downT * c(i, j, k + 1) : 0.0f;
                const float below = up != 0.0f ? up * c(i, j, k - 1) : 0.0f;
                // Reads only the old concentrations and writes only TI, so the order of the
                // threads does not matter. With Q = -2, Qt = -1, r = 0.1, 10 in the cell and 30
                // above, TI becomes 10 - 0.1 * (-30 + 20) = 11.
                f.TI(i, j, k) -= static_cast<float>(r * (above - below + (upT - down) * c(i, j, k)));
            }
        }
    });
    kfloor.GiveBack();
    volume.GiveBack();
    dvy.GiveBack();
    dux.GiveBack();
}

// Adds `weight` times the flux through each lower face, using whatever Concentration holds at the
// time of the call. The flux is negative downward: with Q = -2 and a concentration of 10 the cell
// coefficient is 2, and a weight of 1 adds -20.
void AddVerticalFlux(R& f, float weight) {
    const Size3D& w = f.WorkSize;
    const auto& c = f.Concentration;
    ParallelRows(w.JLB, w.JUB, w.KLB, w.KUB, [&](int j, int k) {
        const auto open = f.OpenPoints3D.Row(j, k);
        const auto lowerCoef = f.FluxCoefLower.Row(j, k), cellCoef = f.FluxCoefCell.Row(j, k);
        const auto flux = f.LowerFaceFlux.Row(j, k);
        for (int i = w.ILB; i <= w.IUB; ++i) {
            if (open[i] != 1) continue;
            const float lower = lowerCoef[i];
            const float fromBelow = lower != 0.0f ? lower * c(i, j, k - 1) : 0.0f;
            flux[i] -= weight * (cellCoef[i] * c(i, j, k) + fromBelow);
        }
    });
}

void DepositionFluxes(R& f) {
    const Size3D& w = f.WorkSize;
    KFloorLoan kfloor(f, "DepositionFluxes", "02", "03");
    ParallelFor(w.JLB, w.JUB, [&](int j) {
        for (int i = w.ILB; i <= w.IUB; ++i) {
            if (!OpenColumn(f, i, j)) continue;
            // The sign turns so that matter leaving the column counts as positive. The face area
            // is already in the flux and DT is multiplied in, so this is the amount for the whole
            // step and cell, not a rate: a flux of -20 over DT = 60 gives 1200.
            f.DepositionFlux(i, j) = f.DepositionOn ? -f.LowerFaceFlux(i, j, kfloor(i, j)) * f.DT : 0.0f;
        }
    });
}

// One step in fixed order: reset, velocities, bottom face, coefficients, old-value flux, solution,
// new-value flux, deposition. The work arrays are shared by the properties that use the instance,
// and later steps add to them, so leaving out the reset would carry over the previous property's
// terms.
void ComputeFreeVerticalMovement(R& f) {
    const Size3D& w = f.WorkSize;
    // The reset reaches one layer above the work range where the allocated size has one.
    const int top = std::min(w.KUB + 1, f.Size.KUB);
    ParallelRows(w.JLB, w.JUB, w.KLB, top, [&](int j, int k) {
        const auto d = f.D.Row(j, k), fr = f.F.Row(j, k), ti = f.TI.Row(j, k), flux = f.LowerFaceFlux.Row(j, k);
        const auto e = f.E.Row(j, k);
        const auto c = f.Concentration.Row(j, k);
        for (int i = w.ILB; i <= w.IUB; ++i) {
            d[i] = 0.0f;
            // Start from the identity system: with E = 1 and TI equal to the old concentration, a
            // cell that receives no transport comes out unchanged.
            e[i] = 1.0;
            fr[i] = 0.0f;
            ti[i] = c[i];
            flux[i] = 0.0f;
        }
    });
    ComputeSettlingVelocity(f);
    BottomBoundary(f);
    VerticalFreeConvection(f);
    // Must run before the solution overwrites Concentration, as it takes the explicit share of the
    // flux from the old values.
    AddVerticalFlux(f, f.ImpExp);
    ParallelRows(w.JLB, w.JUB, w.KLB, w.KUB, [&](int j, int k) {
        const auto land = f.LandPoints3D.Row(j, k);
        const auto ti = f.TI.Row(j, k);
        for (int i = w.ILB; i <= w.IUB; ++i) {
            const float L = static_cast<float>(land[i]);
            // Land cells (1) get the null value and the others (0) keep TI, without a branch.
            ti[i] = ti[i] * (1.0f - L) + NullReal * L;
        }
    });
    if (f.ImpExp != 1.0f) {
        ModuleNumericTools::SolveTridiagonal3DVertical(w.ILB, w.IUB, w.JLB, w.JUB, w.KLB, w.KUB, f.D, f.E, f.F, f.TI, f.Concentration,
                                   f.VECG, f.VECW);
    } else {
        ParallelRows(w.JLB, w.JUB, w.KLB, w.KUB, [&](int j, int k) {
            const auto c = f.Concentration.Row(j, k);
            const auto ti = f.TI.Row(j, k);
            for (int i = w.ILB; i <= w.IUB; ++i) c[i] = ti[i];
        });
    }
    // The implicit share uses the new concentrations. With ImpExp = 0 the first call adds nothing
    // and this one everything; with ImpExp = 1 it is the reverse. The deposited amount thus
    // matches what the chosen scheme took from the bottom cell.
    AddVerticalFlux(f, 1.0f - f.ImpExp);
    DepositionFluxes(f);
}

}  // namespace

// Speed rises as KL * C^M up to CHS, then falls to 0. With CHS = 4 and KL1 = 0.125, S = 8000 gives
// C = 8, t = 0.5 and KL * 4^M * 0.5^ML, while S = 12000 gives t = 1 and 0. At C = CHS, t is 0 and
// the two laws meet.
float Calc_WS(const FreeVerticalMovementObject& f, float S) {
    const float C = S / 1000.0f;
    if (C >= 0.0f && C < f.CHS) return f.KL * std::pow(C, f.M);
    const float t = f.KL1 * (C - f.CHS);
    if (t >= 0.0f && t < 1.0f) return f.KL * std::pow(f.CHS, f.M) * std::pow(1.0f - t, f.ML);
    // At t = 1 exactly both neighbouring branches give 0, and so does this:
    // a concentration that lands on that one value goes on settling at 0
    // instead of stopping the run.
    if (t >= 1.0f && S < 100000.0f) return 0.0f;
    // Reached by a NaN, by a negative concentration when KL1 is positive, and by S of 100000 or
    // more once t has reached 1.
    Stop("Error computing the settling velocity - Function Calc_WS - Module ModuleFreeVerticalMovement");
}

float Calc_WS_fundo(float W, float Tau, float TauD) {
    if (Tau < 0.0f) Stop("function Calc_WS_fundo - ModuleFreeVerticalMovement - ERR01");
    if (Tau > TauD) return 0.0f;
    // No critical stress and no stress: nothing deposits.
    if (TauD == 0.0f) return 0.0f;
    // The tests above leave TauD positive and Tau between 0 and TauD, so the factor stays within 0
    // and 1 and 0 / 0 cannot occur.
    return W * (1.0f - Tau / TauD);
}

void FreeVerticalMovement_Effect(FreeVerticalMovementHandle FreeVerticalMovement, Array3DView<float> Concentration,
                                 View3D CohesiveSediment, View3D Salinity, std::string_view PropertyName, float DT,
                                 bool WSConstant, float WSValue, bool SaltInt, float SaltIntValue, float CHS, float KL,
                                 float KL1, float M, float ML, float ImpExp, const DateTime& ActualTime,
                                 bool BottomFluxes, int* STAT) {
    Gated(Gate::Modify, HeaderOf(FreeVerticalMovement), STAT, [&] {
        R& f = *FreeVerticalMovement;
        ScopedWriteLock lock(f.Header, FreeVerticalMovementLocks());
        R* p = &f;
        // The caller's arrays are only viewed for this step, so the views are dropped on every way
        // out, a stop included.
        ScopeExit clearViews([p] {
            p->Concentration.Clear();
            p->CohesiveSediment.Clear();
            p->Salinity.Clear();
            ModuleTime::NullTime(p->ActualTime);
        });
        f.ActualTime = ActualTime;
        f.DT = DT;
        f.WSConstant = WSConstant;
        // Either sign from the caller ends up downward: 0.001 and -0.001 both become -0.001.
        f.WSValue = -std::fabs(WSValue);
        f.SaltInt = SaltInt;
        f.SaltIntValue = SaltIntValue;
        f.CHS = CHS;
        f.KL = KL;
        f.KL1 = KL1;
        f.M = M;
        f.ML = ML;
        f.ImpExp = ImpExp;
        f.Concentration = Concentration;
        if (!WSConstant) f.CohesiveSediment = CohesiveSediment;
        f.Salinity = Salinity;
        f.DepositionOn = BottomFluxes;

        LentView<MA::MapView> open(HeaderOf(f.ObjMap), [p](MA::MapView& v) {
            int s = UNDEFINED_ERR_;
            MA::UngetMap3D(p->ObjMap, v, &s);
            Checked(s, Effect, "06");
        });
        LentView<MA::MapView> land(HeaderOf(f.ObjMap), [p](MA::MapView& v) {
            int s = UNDEFINED_ERR_;
            MA::UngetMap3D(p->ObjMap, v, &s);
            Checked(s, Effect, "07");
        });
        BottomLoan shear(f, "08");
        BottomLoan critical(f, "09");
        // Declared after the loans and therefore destroyed before them: when a stop unwinds, the
        // instance lets go of these views before they are returned to their owners.
        ScopeExit clearBottomViews([p] {
            p->OpenPoints3D.Clear();
            p->LandPoints3D.Clear();
            p->ShearStress.Clear();
            p->CriticalShearDeposition.Clear();
        });

        open.Take([p](MA::MapView& v) {
            int s = UNDEFINED_ERR_;
            MA::GetOpenPoints3D(p->ObjMap, v, &s);
            if (s != SUCCESS_) Stop("FreeVerticalMovement_Effect - ModuleFreeVerticalMovement - ERR01");
        });
        land.Take([p](MA::MapView& v) {
            int s = UNDEFINED_ERR_;
            MA::GetLandPoints3D(p->ObjMap, v, &s);
            Checked(s, Effect, "03");
        });
        f.OpenPoints3D = *open;
        f.LandPoints3D = *land;
        // A constant speed is not reduced by shear, so the bottom is asked for its stresses only
        // when deposition is on and the speed varies.
        if (f.DepositionOn && !f.WSConstant) {
            int s = UNDEFINED_ERR_;
            BO::GetBottomShearStress(f.ObjBottom, shear.Get(), &s);
            if (s != SUCCESS_) Stop("Error calling Get_Tau_Bottom, Subroutine FreeVerticalMovement_Effect. ERR04.");
            // Marked only after the call succeeded, so a stop on the critical stress below returns
            // this view and not the other.
            shear.Held();
            s = UNDEFINED_ERR_;
            BO::GetCriticalShearDeposition(f.ObjBottom, PropertyName, critical.Get(), &s);
            if (s != SUCCESS_) {
                WriteLine("Error calling Get_Tau_Cr_Dep.");
                Stop(Text(Effect, "05"));
            }
            critical.Held();
            f.ShearStress = shear.Get();
            f.CriticalShearDeposition = critical.Get();
        }

        ComputeFreeVerticalMovement(f);

        if (f.DepositionOn) {
            int s = UNDEFINED_ERR_;
            // The bottom receives the amounts computed in this step, so this has to follow
            // ComputeFreeVerticalMovement.
            BO::Deposition(f.ObjBottom, f.DepositionFlux, PropertyName, &s);
            Checked(s, Effect, "10");
            f.ShearStress.Clear();
            f.CriticalShearDeposition.Clear();
            // Does nothing when the speed was constant, since the stresses were then never
            // borrowed.
            shear.GiveBack();
            critical.GiveBack();
        }
        // Cleared before the maps go back, so that the instance keeps no view it no longer holds a
        // lock for.
        f.OpenPoints3D.Clear();
        f.LandPoints3D.Clear();
        open.GiveBack();
        land.GiveBack();
        lock.Release();
    });
}

}  // namespace ModuleFreeVerticalMovement
