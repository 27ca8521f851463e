/*
 * Solves dense linear systems by factoring the caller's matrix in place and then substituting
 * forward and back. StartLUD sizes three work vectors once, and each solve in LUD refills them, so
 * no factorization carries over. Matrix rows stay where they are: Pivot exchanges entries of
 * RowIndex, and Solve reaches the matrix, the right-hand side and the row scales through that
 * index. LUD holds the write lock while it works and hands out a view of the instance's own
 * solution vector, not a copy.
 */
#include "transport/LUD.h"

#include "foundation/Allocate.h"
#include "foundation/Runtime.h"

#include <cmath>

namespace ModuleLUD {

using namespace tidra;

const LockTexts& LUDLocks() {
    // Built on the first call and shared by all later ones.
    static const LockTexts texts = [] {
        LockTexts t = MakeLockTexts({.Module = "ModuleLUD", .Deassociate = "DeassociateObjLUD",
                                     .WriteUnlockTail = "  "});
        t.WriteLockTestsReadFirst = true;
        return t;
    }();
    return texts;
}

void Ready(LUDHandle LUDID, int& STAT) { STAT = ReadyState(HeaderOf(LUDID)); }
void Write_Lock(LUDHandle LUDID) { tidra::Write_Lock(HeaderOf(LUDID), LUDLocks()); }
void Write_Unlock(LUDHandle LUDID) { tidra::Write_Unlock(HeaderOf(LUDID), LUDLocks()); }
void Read_Lock(LUDHandle LUDID) { tidra::Read_Lock(HeaderOf(LUDID), LUDLocks()); }
void Read_Unlock(LUDHandle LUDID) { tidra::Read_Unlock(HeaderOf(LUDID), LUDLocks()); }

void StartLUD(LUDHandle& LUDID, LUDHandle& NewLUDID, int LB, int UB, int SysLB, int SysUB, int* STAT) {
    if (LUDID) {
        AssociateAppHolder(LUDID, NewLUDID);
        SetStat(STAT, SUCCESS_);
        return;
    }
    LUDHandle lud = new LUDObject();
    // Declared before the lock, so that on an early exit the lock object is destroyed before the
    // instance whose header it refers to.
    ScopeExit discard([&] { delete lud; });
    ScopedWriteLock lock(HeaderOf(lud), LUDLocks());
    lud->Header.Users = 1;
    lud->LB = LB;
    lud->UB = UB;
    lud->SysLB = SysLB;
    lud->SysUB = SysUB;
    const Bounds<1> b{{LB}, {UB}};  // empty when UB < LB
    AllocateOrStop(lud->RowIndex, b, NullInt, AllocationStop::Plain("Subroutine StartLUD; module ModuleLUD. ERR01."));
    AllocateOrStop(lud->Solution, b, NullReal, AllocationStop::Plain("Subroutine StartLUD; module ModuleLUD. ERR02."));
    AllocateOrStop(lud->RowScale, b, NullReal, AllocationStop::Plain("Subroutine StartLUD; module ModuleLUD. ERR03."));
    lock.Release();
    discard.Release();
    // The handles are set only after all three allocations, so an early exit leaves them as they
    // were.
    LUDID = lud;
    NewLUDID = lud;
    SetStat(STAT, SUCCESS_);
}

namespace {

// One inner-product sum: each product in 8-byte precision added to a running
// sum that is rounded to 4-byte precision after every addition.
template <class Term>
float Sum(int from, int to, Term term) {
    // An empty range gives 0, which Solve relies on for k = hi in the back substitution. The
    // rounding shows in the result: terms 16777216, 1 and 1 add up to 16777216, not 16777218.
    float sum = 0.0f;
    for (int t = from; t <= to; ++t) sum = static_cast<float>(static_cast<double>(sum) + term(t));
    return sum;
}

// Picks the pivot row of column k among positions k..hi by the scaled ratio
// (rounded to 4-byte reals, strictly larger wins) and exchanges it into k.
void Pivot(LUDObject& s, const Array2DView<double>& a, int k, int hi) {
    auto& p = s.RowIndex;
    const auto ratio = [&](int m) {
        return static_cast<float>(std::fabs(a(p(m), k)) / static_cast<double>(s.RowScale(p(m))));
    };
    // The ratio weighs a coefficient against its own row: 2 in a row of scale 4 gives 0.5 and
    // loses to 1 in a row of scale 1. On a tie the earlier position stays.
    int best = k;
    float g = ratio(k);
    for (int m = k + 1; m <= hi; ++m) {
        const float l = ratio(m);
        if (l > g) {
            best = m;
            g = l;
        }
    }
    std::swap(p(k), p(best));
}

// The decomposition and the two substitutions over lo..hi.
void Solve(LUDObject& s, const Array2DView<double>& a, const Array1DView<const float>& b, int lo, int hi) {
    auto& p = s.RowIndex;
    auto& x = s.Solution;
    for (int r = lo; r <= hi; ++r) {
        // The scales are taken here because the factorization below overwrites the original
        // coefficients.
        p(r) = r;
        double largest = std::fabs(a(r, lo));
        for (int c = lo + 1; c <= hi; ++c)
            if (std::fabs(a(r, c)) > largest) largest = std::fabs(a(r, c));
        s.RowScale(r) = static_cast<float>(largest);
    }
    Pivot(s, a, lo, hi);
    // Dividing the pivot row gives the upper factor a unit diagonal; the pivots themselves stay in
    // the lower factor.
    for (int c = lo + 1; c <= hi; ++c) a(p(lo), c) = a(p(lo), c) / a(p(lo), lo);
    for (int k = lo + 1; k <= hi - 1; ++k) {
        // Column k is reduced in all remaining rows first, because Pivot has to compare the
        // updated values.
        for (int m = k; m <= hi; ++m) {
            const int r = p(m);
            a(r, k) = a(r, k) - Sum(lo, k - 1, [&](int t) { return a(r, t) * a(p(t), k); });
        }
        Pivot(s, a, k, hi);
        const int pk = p(k);
        for (int c = k + 1; c <= hi; ++c)
            a(pk, c) = (a(pk, c) - Sum(lo, k - 1, [&](int t) { return a(pk, t) * a(p(t), c); })) / a(pk, k);
    }
    // The last column has no other row to choose from, so it is reduced without a pivot search.
    const int ph = p(hi);
    a(ph, hi) = a(ph, hi) - Sum(lo, hi - 1, [&](int t) { return a(ph, t) * a(p(t), hi); });

    // Forward substitution. Reading b through p applies the row exchanges without changing the
    // caller's vector.
    x(lo) = static_cast<float>(static_cast<double>(b(p(lo))) / a(p(lo), lo));
    for (int k = lo + 1; k <= hi; ++k) {
        const int pk = p(k);
        const float sum = Sum(lo, k - 1, [&](int t) { return a(pk, t) * static_cast<double>(x(t)); });
        x(k) = static_cast<float>((static_cast<double>(b(pk)) - sum) / a(pk, k));
    }
    // Back substitution runs downward because x(k) needs the final x(k+1..hi). It has no division,
    // as the upper diagonal is 1.
    for (int k = hi; k >= lo; --k) {
        const int pk = p(k);
        const float sum = Sum(k + 1, hi, [&](int t) { return a(pk, t) * static_cast<double>(x(t)); });
        x(k) = static_cast<float>(static_cast<double>(x(k)) - sum);
    }
}

bool Covers(int lower, int upper, int lo, int hi) { return lower <= lo && hi <= upper; }

}  // namespace

void LUD(LUDHandle LUDID, Array2DView<double> Matrix, Array1DView<const float> RightHandSide,
         Array1DView<const float>& Solution, int* STAT) {
    if (!Enter(Gate::Modify, HeaderOf(LUDID), STAT)) return;
    LUDObject& s = *LUDID;
    ScopedWriteLock lock(HeaderOf(LUDID), LUDLocks());
    s.RowScale.Fill(0.0f);
    s.RowIndex.Fill(0);
    s.Solution.Fill(0.0f);
    ScopeExit clearViews([&] {
        s.Matrix.Clear();
        s.RightHandSide.Clear();
    });
    // With hi < lo the system is empty: the bounds tests and Solve are skipped, but null views
    // still stop.
    const int lo = s.SysLB;
    const int hi = s.SysUB;
    // A matrix or a right-hand side that does not reach over the system
    // counts as none: it cannot be read.
    s.Matrix = Matrix;
    if (s.Matrix.IsNull() || (hi >= lo && !(Covers(Matrix.LBound(1), Matrix.UBound(1), lo, hi) &&
                                              Covers(Matrix.LBound(2), Matrix.UBound(2), lo, hi))))
        Stop("Subroutine LUD; Module ModuleLUD. ERR01");
    s.RightHandSide = RightHandSide;
    if (s.RightHandSide.IsNull() || (hi >= lo && !Covers(RightHandSide.LBound(), RightHandSide.UBound(), lo, hi)))
        Stop("Subroutine LUD; Module ModuleLUD. ERR02");
    // The work vectors must reach over the system as well.
    if (!s.Solution.Allocated() || (hi >= lo && !Covers(s.LB, s.UB, lo, hi)))
        Stop("Subroutine LUD; Module ModuleLUD. ERR03");
    if (hi >= lo) Solve(s, s.Matrix, s.RightHandSide, lo, hi);
    Solution = Array1DView<const float>(s.Solution);
    // The views are dropped by hand while the write lock is still held, so the exit action is
    // cancelled first.
    clearViews.Release();
    s.Matrix.Clear();
    s.RightHandSide.Clear();
    lock.Release();
    SetStat(STAT, SUCCESS_);
}

void KillLUD(LUDHandle& LUDID, int* STAT) {
    KillHolder(LUDID, LUDLocks(), STAT, [](LUDHandle lud) {
        // The lock is not given back, since its header goes with the object.
        Write_Lock(lud);
        lud->Header.Users = 0;
        lud->RowIndex.Deallocate();
        lud->RowScale.Deallocate();
        lud->Solution.Deallocate();
        delete lud;
    });
}

void GetLUDStatus(LUDHandle LUDID, bool* Exists, bool* ReadLocked, bool* WriteLocked) {
    LockFlags(HeaderOf(LUDID), Exists, ReadLocked, WriteLocked);
}

void GetLUDStatusCodes(int* UNDEFINED_ERR, int* SUCCESS, int* NOT_CONSTRUCTED, int* CODE_2, int* READ_LOCKED,
                       int* WRITE_LOCKED, int* IDLE, int* NO_USERS_ERR) {
    HandOutStandardCodes(UNDEFINED_ERR, SUCCESS, NOT_CONSTRUCTED, CODE_2, READ_LOCKED, WRITE_LOCKED, IDLE, NO_USERS_ERR);
}

void AssociateObjLUD(LUDHandle LUDID, LUDHandle& NewLUDID) { AssociateAppHolder(LUDID, NewLUDID); }

void DeassociateObjLUD(LUDHandle& LUDID) { DeassociateHolder(LUDID, LUDLocks()); }

}  // namespace ModuleLUD
