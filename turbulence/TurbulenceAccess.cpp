// ModuleTurbulence: the corner viscosity, the status, the fields lent to
// other modules, the holders, the destruction and the locks.
#include "turbulence/TurbulenceRecord.h"

#include "foundation/EnterDataErrors.h"
#include "foundation/Parallel.h"
#include "foundation/Runtime.h"
#include "geometry/Geometry.h"
#include "geometry/Map.h"
#include "grid/Bathymetry.h"
#include "grid/HorizontalGrid.h"
#include "grid/HorizontalMap.h"
#include "hdf/Statistic.h"

#include <algorithm>
#include <string>

namespace ModuleTurbulence {

using namespace tidra;
namespace ED = ModuleEnterData;
namespace MA = ModuleMap;

// ---------------------------------------------------------------------------
// Locks.

const LockTexts& TurbulenceLocks() {
    // Built on the first call and kept for the life of the program, so the reference handed out
    // stays valid. Only these four explanations are replaced; the other texts stay as
    // MakeLockTexts made them.
    static const LockTexts texts = [] {
        LockTexts t = MakeLockTexts({.Module = "ModuleTurbulence", .Deassociate = "DeassociateAppTurbulence"});
        t[LockCheck::WriteLockReadLocked].Explanation = "Fatal error. Trying to WRITE_LOCK when it is READ_LOCK.";
        t[LockCheck::WriteUnlockNotWriteLocked].Explanation = "Fatal error. Number of writers.";
        t[LockCheck::ReadUnlockNotReadLocked].Explanation = "Fatal error. Number of readers.";
        t[LockCheck::ReadUnlockNegativeReaders].Explanation = "Fatal error. Negative number of readers.";
        return t;
    }();
    return texts;
}

void Ready(TurbulenceHandle ObjTurbulence, int& ready) { ready = ReadyState(HeaderOf(ObjTurbulence)); }
void Write_Lock(TurbulenceHandle p) { tidra::Write_Lock(HeaderOf(p), TurbulenceLocks()); }
void Write_Unlock(TurbulenceHandle p) { tidra::Write_Unlock(HeaderOf(p), TurbulenceLocks()); }
void Read_Lock(TurbulenceHandle p) { tidra::Read_Lock(HeaderOf(p), TurbulenceLocks()); }
void Read_Unlock(TurbulenceHandle p) { tidra::Read_Unlock(HeaderOf(p), TurbulenceLocks()); }

void GetTurbulenceStatus(TurbulenceHandle ObjTurbulence, bool* Exists, bool* ReadLocked, bool* WriteLocked) {
    LockFlags(HeaderOf(ObjTurbulence), Exists, ReadLocked, WriteLocked);
}

// ---------------------------------------------------------------------------
// Corner viscosity.

void TurbulentViscosity_CellCorner(TurbulenceObject& Me) {
    // Horizontal viscosity is known at cell centres; this carries it to the corner shared by cells
    // (i-1, j-1), (i-1, j), (i, j-1) and (i, j), using only the wet ones. The release is handed
    // over before the mask is taken, so its error is ERR02 and that of the taking ERR01. Both
    // start stat at -1, so a call that left it unset would count as a failure.
    LentView<MaskView> held(HeaderOf(Me.ObjMap), [&](MaskView& v) {
        int stat = -1;
        MA::UngetMap3D(Me.ObjMap, v, &stat);
        if (stat != SUCCESS_)
            ED::ReportError(ED::FATAL, ED::INTERNAL, "TurbulentViscosity_CellCorner - Turbulence - ERR02");
    });
    held.Take([&](MaskView& v) {
        int stat = -1;
        MA::GetWaterPoints3D(Me.ObjMap, v, &stat);
        if (stat != SUCCESS_)
            ED::ReportError(ED::FATAL, ED::INTERNAL, "TurbulentViscosity_CellCorner - Turbulence - ERR01");
    });
    const MaskView& water = *held;
    const Array3D<float>& VH = Me.HorizontalViscosity;
    Array3D<float>& corner = Me.HorizontalViscosityCorner;
    const View2D& WJ = Me.CellWidthJ;
    const View2D& E = Me.EdgeLengthI;
    const Size3D& w = Me.WorkSize;
    // Rows can run in parallel because each (j, k) writes only its own corners and reads arrays
    // that the loop leaves unchanged.
    ParallelRows(w.JLB, w.JUB, w.KLB, w.KUB, [&](int j, int k) {
        for (int i = w.ILB; i <= w.IUB; ++i) {
            // At i = ILB or j = JLB this reaches one cell below the work range, so mask, viscosity
            // and widths need that border row and column.
            const int w00 = water(i - 1, j - 1, k), w01 = water(i - 1, j, k);
            const int w10 = water(i, j - 1, k), w11 = water(i, j, k);
            // The mask values are added up as a count of wet cells, which relies on water being 1
            // and everything else 0.
            const int n = w00 + w01 + w10 + w11;
            // With no wet cell around it the corner is not written and keeps whatever value it
            // had.
            if (n == 0) continue;
            if (n == 4) {
                // Linear interpolation along j to the face between the two cells. The weights are
                // crossed: each value is multiplied by the width of the other cell, because the
                // centre of the narrower cell lies closer to the face. With widths 10 at j-1 and
                // 30 at j and viscosities 4 and 8, Ri = (4*30 + 8*10) / 40 = 5, nearer to the 4 of
                // the narrow cell.
                const float Ri = (VH(i, j - 1, k) * WJ(i, j) + VH(i, j, k) * WJ(i, j - 1)) / (WJ(i, j - 1) + WJ(i, j));
                const float Rm = (VH(i - 1, j - 1, k) * WJ(i - 1, j) + VH(i - 1, j, k) * WJ(i - 1, j - 1)) /
                                 (WJ(i - 1, j - 1) + WJ(i - 1, j));
                // The same crossed weighting along i joins the two row values. With E = 10 at i-1
                // and 20 at i, Ri = 5 and Rm = 8, the corner gets (5*10 + 8*20) / 30 = 7.
                corner(i, j, k) = (Ri * E(i - 1, j) + Rm * E(i, j)) / (E(i - 1, j) + E(i, j));
            } else {
                // Next to land the distance weighting is dropped for a plain mean of the wet
                // cells, so values stored in dry cells never enter. Three wet cells with 2, 4 and
                // 6 give 12 / 3 = 4. Here n is 1 to 3, so the division is defined.
                float sum = 0.0f;
                if (w00 == 1) sum += VH(i - 1, j - 1, k);
                if (w01 == 1) sum += VH(i - 1, j, k);
                if (w10 == 1) sum += VH(i, j - 1, k);
                if (w11 == 1) sum += VH(i, j, k);
                corner(i, j, k) = sum / static_cast<float>(n);
            }
        }
    });
    // Given back only after the loop, since the rows read the mask through held.
    held.GiveBack();
}

// ---------------------------------------------------------------------------
// Lent fields.

namespace {

template <class View, class Field>
void Lend(TurbulenceHandle p, View* view, const Field& field) {
    // A view that was not asked for takes no lock, so the number of read locks matches the number
    // of releases the caller owes.
    if (!view) return;
    Read_Lock(p);
    *view = field;
}

// The closure's mixing length copied into field, then lent.
void LendFromClosure(TurbulenceHandle p, View3D* view, Array3D<float>& field, bool second) {
    if (!view) return;
    const auto text = [](int number) {
        return "Subroutine GetMixingLengthVertical; module ModuleTurbulence. " + ErrText(number);
    };
    // This lock belongs to the caller and stays after the return. The closure's own lock is taken
    // and given back within this function, so the caller has only this instance to release.
    Read_Lock(p);
    View3D closure;
    int stat = -1;
    // Exactly one of the two pointers is set, so the closure counts one reader, matched by the
    // single UngetTurbGOTM below.
    ModuleTurbGOTM::GetTurbGOTM_MixingLength(p->ObjTurbGOTM, second ? nullptr : &closure, second ? &closure : nullptr,
                                             &stat);
    if (stat != SUCCESS_) Stop(text(second ? 3 : 1));
    // The copy follows storage order, not indices, so values land in the right cells only when
    // both arrays have the same bounds. The smaller count keeps it within both.
    std::copy_n(closure.Data(), std::min(closure.GetBounds().Count(), field.GetBounds().Count()), field.Data());
    *view = field;
    ModuleTurbGOTM::UngetTurbGOTM(p->ObjTurbGOTM, closure, &stat);
    if (stat != SUCCESS_) Stop(text(second ? 4 : 2));
}

}  // namespace

void GetHorizontalViscosity(TurbulenceHandle ObjTurbulence, View3D* ViscosityH, View3D* ViscosityHCorner, int* STAT) {
    // The handle is dereferenced only inside the gated body, which an absent instance does not
    // reach. Asking for both views adds two readers, to be given back by two calls of
    // UngetTurbulence3D.
    Gated(Gate::Accessor, HeaderOf(ObjTurbulence), STAT, [&] {
        Lend(ObjTurbulence, ViscosityH, ObjTurbulence->HorizontalViscosity);
        Lend(ObjTurbulence, ViscosityHCorner, ObjTurbulence->HorizontalViscosityCorner);
    });
}

void GetVerticalViscosity(TurbulenceHandle ObjTurbulence, View3D& ViscosityZ, int* STAT) {
    Gated(Gate::Accessor, HeaderOf(ObjTurbulence), STAT,
          [&] { Lend(ObjTurbulence, &ViscosityZ, ObjTurbulence->VerticalViscosity); });
}

void GetVerticalDiffusivity(TurbulenceHandle ObjTurbulence, View3D& DiffusivityZ, int* STAT) {
    Gated(Gate::Accessor, HeaderOf(ObjTurbulence), STAT,
          [&] { Lend(ObjTurbulence, &DiffusivityZ, ObjTurbulence->VerticalDiffusivity); });
}

void GetMixingLengthHorizontal(TurbulenceHandle ObjTurbulence, View3D* MixingLengthX, View3D* MixingLengthY,
                               int* STAT) {
    if (!Enter(Gate::Accessor, HeaderOf(ObjTurbulence), STAT)) return;
    // This second condition has a status of its own, hence Enter and SetStat instead of Gated. The
    // code is the same as for a missing instance, so a caller cannot tell the two apart by STAT
    // alone.
    if (!ObjTurbulence->MixingLengthHorizontalDefined) {
        SetStat(STAT, NOT_CONSTRUCTED_);
        return;
    }
    Lend(ObjTurbulence, MixingLengthX, ObjTurbulence->MixingLengthHorizontal1);
    Lend(ObjTurbulence, MixingLengthY, ObjTurbulence->MixingLengthHorizontal2);
    SetStat(STAT, SUCCESS_);
}

void GetMixingLengthVertical(TurbulenceHandle ObjTurbulence, View3D* MixingLengthZ, View3D* MixingLengthZ2,
                             int* STAT) {
    Gated(Gate::Accessor, HeaderOf(ObjTurbulence), STAT, [&] {
        TurbulenceObject& Me = *ObjTurbulence;
        // Under this model the lengths live in the closure instance, so they are fetched anew at
        // each call and lent from this instance's own arrays.
        if (Me.Options.MODTURB == TurbulenceEquation_) {
            LendFromClosure(ObjTurbulence, MixingLengthZ, Me.MixingLengthVertical1, false);
            LendFromClosure(ObjTurbulence, MixingLengthZ2, Me.MixingLengthVertical2, true);
        } else {
            Lend(ObjTurbulence, MixingLengthZ, Me.MixingLengthVertical1);
            // Without the closure both views show the same array, yet each still has its own read
            // lock and needs its own release.
            Lend(ObjTurbulence, MixingLengthZ2, Me.MixingLengthVertical1);
        }
    });
}

void GetMixedLayerDepth(TurbulenceHandle ObjTurbulence, View2D& SurfaceMLD, int* STAT) {
    if (!Enter(Gate::Accessor, HeaderOf(ObjTurbulence), STAT)) return;
    // MLD is an option of the instance; when it is off, the return comes before any lock is taken,
    // so there is nothing to release.
    if (!ObjTurbulence->Options.MLD) {
        SetStat(STAT, NOT_CONSTRUCTED_);
        return;
    }
    Lend(ObjTurbulence, &SurfaceMLD, ObjTurbulence->MixedLayerDepth);
    SetStat(STAT, SUCCESS_);
}

void UngetTurbulence3D(TurbulenceHandle ObjTurbulence, View3D& View, int* STAT) {
    // Only the header and the view are passed on, so any lent 3-D field is released the same way,
    // one reader for each call.
    GiveBackView(HeaderOf(ObjTurbulence), View, STAT, TurbulenceLocks());
}

void UngetTurbulence2D(TurbulenceHandle ObjTurbulence, View2D& View, int* STAT) {
    GiveBackView(HeaderOf(ObjTurbulence), View, STAT, TurbulenceLocks());
}

void GetTurbulenceModelList(int* Constant, int* Estuary, int* Smagorinsky, int* Leendertsee, int* Backhaus,
                            int* Pacanowski, int* Nihoul, int* TurbulenceEquation) {
    HandOutCodes({{Constant, Constant_},
                  {Estuary, Estuary_},
                  {Smagorinsky, Smagorinsky_},
                  {Leendertsee, Leendertsee_},
                  {Backhaus, Backhaus_},
                  {Pacanowski, Pacanowski_},
                  {Nihoul, Nihoul_},
                  {TurbulenceEquation, TurbulenceEquation_}});
}

// ---------------------------------------------------------------------------
// Holders and destruction.

void Kill_Turbulence(TurbulenceHandle& ObjTurbulence, int* STAT) {
    KillHolder(ObjTurbulence, TurbulenceLocks(), STAT, [](TurbulenceHandle& p) {
        // Taken before anything is released. No unlock follows, because the flag disappears with
        // the record.
        Write_Lock(p);
        TurbulenceObject& Me = *p;
        Me.Header.Users = 0;
        // Checks each release right after it is made; the number in the message tells which one
        // stopped the run.
        const auto released = [](int stat, int number) {
            if (stat != SUCCESS_) Stop("Kill_Turbulence - ModuleTurbulence - " + ErrText(number));
        };
        int stat = -1;
        // ObjTurbGOTM is used only with this model. If this was the closure's last holder, its
        // continuation file is written here.
        if (Me.Options.MODTURB == TurbulenceEquation_) {
            ModuleTurbGOTM::KillTurbGOTM(Me.ObjTurbGOTM, &stat);
            released(stat, 1);
        }
        ModuleHDFOutput::HDFCloseFile(Me.ObjHDF, &stat);
        released(stat, 2);
        ModuleTime::KillComputeTime(Me.ObjTime, &stat);
        released(stat, 3);
        ModuleBathymetry::DeassociateObjBathymetry(Me.ObjBathymetry, &stat);
        released(stat, 4);
        ModuleHorizontalMap::KillHorizontalMap(Me.ObjHorizontalMap, &stat);
        released(stat, 5);
        ModuleHorizontalGrid::KillHorizontalGrid(Me.ObjHorizontalGrid, &stat);
        released(stat, 6);
        ModuleGeometry::KillGeometry(Me.ObjGeometry, &stat);
        released(stat, 7);
        MA::KillMap(Me.ObjMap, &stat);
        released(stat, 8);
        // The statistics are released under the options tested here, the second one only when the
        // Brunt-Vaisalla method is also chosen.
        if (Me.Options.MLD && Me.STATISTICS_MLD) {
            ModuleStatistic::KillStatistic(Me.ObjStatisticMLD, &stat);
            released(stat, 23);
            if (Me.Options.MLD_METHOD == BruntVaisallaMethod_) {
                ModuleStatistic::KillStatistic(Me.ObjStatisticMaxBV, &stat);
                released(stat, 24);
            }
        }
        // Here the handle itself tells whether there is a time series to close.
        if (Me.ObjTimeSerie) {
            ModuleTimeSerie::KillTimeSerie(Me.ObjTimeSerie, &stat);
            released(stat, 26);
        }
        // The fields go with the record.
        delete p;
        // p refers to the holder's own handle, so this clears it for the caller. Me is dangling
        // from the delete on.
        p = nullptr;
    });
}

void AssociateTurbulence(TurbulenceHandle ObjTurbulence, TurbulenceHandle& NewObjTurbulence) {
    AssociateAppHolder(ObjTurbulence, NewObjTurbulence);
}

void DeassociateAppTurbulence(TurbulenceHandle& ObjTurbulence) {
    DeassociateHolder(ObjTurbulence, TurbulenceLocks());
}

}  // namespace ModuleTurbulence
