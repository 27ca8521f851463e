// Where a particle is: metres and cell coordinates, depth and layer coordinate.
#include "particles/ParticleOrigins.h"

#include "foundation/Runtime.h"

#include <algorithm>
#include <climits>

namespace ModuleLagrangian {

using namespace tidra;

namespace {

// 1 + the whole part (towards zero), without overflow.
int CellIndex(float cell) {
    const int whole = SaturatingInt(cell);
    return whole == INT_MAX ? whole : whole + 1;
}

// The bracket low..low+1 of the grid lines that holds v (bisection).
int Bracket(const Array1D<float>& lines, int lb, int ub, float v) {
    int low = lb;
    int high = ub;
    while (high - low > 1) {
        const int mid = (low + high) / 2;
        if (lines(mid) <= v) {
            low = mid;
        } else {
            high = mid;
        }
    }
    return low;
}

// The first index of lb..ub at which a predicate that turns from false to
// true holds; ub + 1 when it never does.
template <class Pred>
int FirstTrue(int lb, int ub, Pred pred) {
    int low = lb;
    int high = ub + 1;
    while (low < high) {
        const int mid = low + (high - low) / 2;
        if (pred(mid)) {
            high = mid;
        } else {
            low = mid + 1;
        }
    }
    return low;
}

}  // namespace

void PositionXYToCells(const LagrangianObject& Me, Position& P) {
    const Size3D& w = Me.WorkSize;
    const ParticleGridArrays& g = Me.ParticleGrid;
    if (Me.GridType == 1) {
        const int j = Bracket(g.XX, w.JLB, w.JUB, P.X);
        P.CellJ = static_cast<float>(j - 1) + (P.X - g.XX(j)) / (g.XX(j + 1) - g.XX(j));
        const int i = Bracket(g.YY, w.ILB, w.IUB, P.Y);
        P.CellI = static_cast<float>(i - 1) + (P.Y - g.YY(i)) / (g.YY(i + 1) - g.YY(i));
    } else if (Me.GridType == 2) {
        // The cell is the first in the order of columns, then rows, whose
        // faces hold the point: only columns whose span holds X can, and in
        // a column only the row whose faces hold Y.
        const auto& xx = g.XX_IE;
        const auto& yy = g.YY_IE;
        const int first = FirstTrue(w.JLB, w.JUB, [&](int j) { return g.XMaxColumn(j) > P.X; });
        const int last = FirstTrue(w.JLB, w.JUB, [&](int j) { return g.XMinColumn(j) > P.X; }) - 1;
        for (int j = first; j <= last; ++j) {
            const int i = FirstTrue(w.ILB, w.IUB + 1, [&](int n) { return yy(n, j) > P.Y; }) - 1;
            if (i < w.ILB || i > w.IUB || !(yy(i, j) <= P.Y && P.Y < yy(i + 1, j))) continue;
            if (xx(i, j) <= P.X && P.X < xx(i, j + 1)) {
                P.CellJ = static_cast<float>(j - 1) + (P.X - xx(i, j)) / (xx(i, j + 1) - xx(i, j));
                P.CellI = static_cast<float>(i - 1) + (P.Y - yy(i, j)) / (yy(i + 1, j) - yy(i, j));
                return;
            }
        }
        // In no cell: coordinates beyond the last row and column.
        P.CellJ = static_cast<float>(w.JUB + 1);
        P.CellI = static_cast<float>(w.IUB + 1);
    }
}

void ConstructColumnSpans(LagrangianObject& Me) {
    const Size3D& w = Me.WorkSize;
    ParticleGridArrays& g = Me.ParticleGrid;
    const Bounds<1> columns{{w.JLB}, {w.JUB}};
    g.XMinColumn.Allocate(columns, 0.0f);
    g.XMaxColumn.Allocate(columns, 0.0f);
    for (int j = w.JLB; j <= w.JUB; ++j) {
        float low = g.XX_IE(w.ILB, j);
        float high = g.XX_IE(w.ILB, j + 1);
        for (int i = w.ILB + 1; i <= w.IUB; ++i) {
            low = std::min(low, g.XX_IE(i, j));
            high = std::max(high, g.XX_IE(i, j + 1));
        }
        g.XMinColumn(j) = low;
        g.XMaxColumn(j) = high;
    }
}

void PositionCellsToXY(const LagrangianObject& Me, Position& P) {
    const ParticleGridArrays& g = Me.ParticleGrid;
    const int I = CellIndex(P.CellI);
    const int J = CellIndex(P.CellJ);
    const float fI = P.CellI - static_cast<float>(I - 1);
    const float fJ = P.CellJ - static_cast<float>(J - 1);
    if (Me.GridType == 1) {
        P.X = g.XX(J) + fJ * (g.XX(J + 1) - g.XX(J));
        P.Y = g.YY(I) + fI * (g.YY(I + 1) - g.YY(I));
    } else if (Me.GridType == 2) {
        P.X = g.XX_IE(I, J) + fJ * (g.XX_IE(I, J + 1) - g.XX_IE(I, J));
        P.Y = g.YY_IE(I, J) + fI * (g.YY_IE(I + 1, J) - g.YY_IE(I, J));
    }
}

void PositionCellsToIJ(Position& P) {
    P.I = CellIndex(P.CellI);
    P.J = CellIndex(P.CellJ);
}

void PositionZToCellK(const LagrangianObject& Me, Position& P) {
    const auto& szz = Me.ExternalVar.SZZ;
    const int I = P.I;
    const int J = P.J;
    const int kub = Me.WorkSize.KUB;
    const int kb = Me.ExternalVar.KFloor(I, J);
    if (P.Z < szz(I, J, kub)) P.Z = szz(I, J, kub);
    if (P.Z >= szz(I, J, kb - 1)) P.Z = szz(I, J, kb) + 0.9f * Me.ExternalVar.DWZ(I, J, kb);
    // The clamped depth lies above the bottom while the bottom layer has a
    // thickness; where the layers of a column collapse onto one depth (in
    // 4-byte reals), the search ends in the bottom layer, on its bottom face.
    int k = kub;
    while (k >= kb && szz(I, J, k) <= P.Z) --k;
    const float thickness = szz(I, J, k) - szz(I, J, k + 1);
    float f = thickness > 0.0f ? (szz(I, J, k) - P.Z) / thickness : 0.0f;
    if (f >= 0.999f) f = 0.99f;
    P.CellK = static_cast<float>(k) + f;
}

void PositionCellKToZ(const LagrangianObject& Me, Position& P) {
    const int k0 = SaturatingInt(P.CellK);
    P.Z = Me.ExternalVar.SZZ(P.I, P.J, k0) -
          (P.CellK - static_cast<float>(k0)) * Me.ExternalVar.DWZ(P.I, P.J, k0 + 1);
}

void PositionCellKToK(Position& P) { P.K = CellIndex(P.CellK); }

}  // namespace ModuleLagrangian
