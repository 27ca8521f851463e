// ModuleHorizontalGrid: links to father grids, the point interpolation on grid
// lines and the father-to-son interpolation of fields.
#include "grid/HorizontalGrid.h"

#include "foundation/Allocate.h"
#include "foundation/EnterDataErrors.h"
#include "foundation/NumericTools.h"
#include "foundation/Runtime.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace ModuleHorizontalGrid {

using namespace tidra;
namespace BAT = ModuleBathymetry;
using ModuleEnterData::FATAL;
using ModuleEnterData::INTERNAL;
using ModuleEnterData::ReportError;
using ModuleEnterData::WARNING;
using ModuleNumericTools::RotateVector;

namespace {

// Pads the numbers that end the error texts: 7 becomes "07" and 12 stays "12".
std::string TwoDigits(int n) {
    const std::string digits = std::to_string(n);
    return n < 10 ? "0" + digits : digits;
}

[[noreturn]] void Fatal(const std::string& message) {
    ReportError(FATAL, INTERNAL, message);
    Stop(message);  // not reached: a fatal report stops
}

// The four tables of one set of a record, with the son points and father
// lines it stands for.
enum SetKind { CenterKind = 0, UFaceKind = 1, VFaceKind = 2, CornerLineKind = 3 };

// The pointers lead into one FatherGridRecord and own nothing, so they hold good as long as that
// record lives. When the flag behind Built is false, the four tables were not allocated and must
// not be read.
struct SetTables {
    Array2D<float>* X;
    Array2D<float>* Y;
    Array2D<int>* I;
    Array2D<int>* J;
    bool* Built;
};

// Lets the loops over SetKind treat the four sets alike instead of repeating the code for each
// one. The default branch serves CornerLineKind.
SetTables TablesOf(FatherGridRecord& r, SetKind kind) {
    switch (kind) {
    case CenterKind:
        return {&r.XCenter, &r.YCenter, &r.ICenter, &r.JCenter, &r.CenterSet};
    case UFaceKind:
        return {&r.XUFace, &r.YUFace, &r.IUFace, &r.JUFace, &r.UFaceSet};
    case VFaceKind:
        return {&r.XVFace, &r.YVFace, &r.IVFace, &r.JVFace, &r.VFaceSet};
    default:
        return {&r.XCornerLine, &r.YCornerLine, &r.ICornerLine, &r.JCornerLine, &r.CornerLineSet};
    }
}

// Son points of a set (rows, columns) and the father lines and range searched.
struct SetGeometry {
    // Rows (ILB..IUB) index the Y arrays and columns (JLB..JUB) index the X arrays, for the son as
    // for the father.
    Size2D SonRange;
    const Array1D<float>* SonX;
    const Array1D<float>* SonY;
    Size2D FatherRange;
    const Array1D<float>* FatherX;
    const Array1D<float>* FatherY;
};

// The staggered sets hold one line more than the cells: U faces run to column JUB + 1 and V faces
// to row IUB + 1. With work columns 1 to 10 there are 11 U faces in a row. The corner-line set has
// no son points of its own: it places the son's cell centres among the father's corner lines.
SetGeometry GeometryOf(SetKind kind, const HorizontalGridInstance& son, const HorizontalGridInstance& father) {
    const Size2D s = son.WorkSize, f = father.WorkSize;
    switch (kind) {
    case CenterKind:
        return {s, &son.CenterX, &son.CenterY, f, &father.CenterX, &father.CenterY};
    case UFaceKind:
        return {{s.ILB, s.IUB, s.JLB, s.JUB + 1}, &son.UFaceX, &son.UFaceY, {f.ILB, f.IUB, f.JLB, f.JUB + 1},
                &father.UFaceX, &father.UFaceY};
    case VFaceKind:
        return {{s.ILB, s.IUB + 1, s.JLB, s.JUB}, &son.VFaceX, &son.VFaceY, {f.ILB, f.IUB + 1, f.JLB, f.JUB},
                &father.VFaceX, &father.VFaceY};
    default:
        return {s, &son.CenterX, &son.CenterY, {f.ILB + 1, f.IUB + 1, f.JLB, f.JUB}, &father.CornerLineX,
                &father.CornerLineY};
    }
}

// Dereferences g, so the caller must have ruled out a null handle first. The two error numbers let
// the stop text tell the son's request from the father's.
void AngleAndOrigin(HorizontalGridHandle g, float& angle, float& x, float& y, int angleError, int originError) {
    int stat = 0;
    BAT::GetGridAngle(g->ObjBathymetry, angle, &stat);
    if (stat != SUCCESS_) Fatal("ConstructNewFatherGrid - ModuleHorizontalGrid - ERR" + TwoDigits(angleError));
    BAT::GetGridOrigin(g->ObjBathymetry, x, y, &stat);
    if (stat != SUCCESS_) Fatal("ConstructNewFatherGrid - ModuleHorizontalGrid - ERR" + TwoDigits(originError));
}

// Bisection for the lower line of the bracket that holds v.
int Bisect(const Array1D<float>& lines, float v, int lower, int upper) {
    // The body runs once even for a bracket of one cell, and lower still comes back right. No test
    // for points outside is needed: below the first line upper sinks to the first cell, and above
    // the last line lower climbs to the last one.
    do {
        const int mid = (lower + upper) / 2;
        if (v > lines(mid))
            lower = mid;
        else
            upper = mid;
    } while (upper - lower > 1);
    return lower;
}

}  // namespace

// ---------------------------------------------------------------------------
// Father grids.

void ConstructFatherGrid(HorizontalGridHandle ObjHorizontalGrid, HorizontalGridHandle ObjHorizontalFather,
                         std::optional<int> GridType, std::optional<bool> CornerLineSet, std::optional<bool> CenterSet,
                         std::optional<bool> UFaceSet, std::optional<bool> VFaceSet, int* STAT) {
    Gated(Gate::Modify, HeaderOf(ObjHorizontalGrid), STAT, [&] {
        // Held until the body ends, so the record is built and linked under the same write lock.
        ScopedWriteLock lock(HeaderOf(ObjHorizontalGrid), HorizontalGridLocks());
        FatherGridRecord* record = nullptr;
        // Unset options give type 1 with centres, U faces and V faces built, and no corner lines.
        // Point type 4 of the interpolation therefore needs CornerLineSet asked for here.
        ConstructNewFatherGrid(ObjHorizontalGrid, ObjHorizontalFather, record, GridType.value_or(1),
                               CenterSet.value_or(true), UFaceSet.value_or(true), VFaceSet.value_or(true),
                               CornerLineSet.value_or(false));
        Add_FatherGrid(ObjHorizontalGrid, record);
    });
}

void ConstructNewFatherGrid(HorizontalGridHandle ObjHorizontalGrid, HorizontalGridHandle ObjHorizontalFather,
                            FatherGridRecord*& NewFatherGrid, int GridType, bool CenterSet, bool UFaceSet,
                            bool VFaceSet, bool CornerLineSet) {
    const std::string head = "ConstructNewFatherGrid - ModuleHorizontalGrid - ";
    if (!ObjHorizontalFather) Fatal(head + "ERR21");
    HorizontalGridInstance& son = *ObjHorizontalGrid;
    const HorizontalGridInstance& father = *ObjHorizontalFather;
    FatherGridRecord* r = new (std::nothrow) FatherGridRecord();
    if (!r) Fatal(head + "ERR00");
    // Deletes the half-built record if the function is left before the Release at the end, so the
    // caller gets a whole record or none.
    ScopeExit dropOnStop([&] { delete r; });
    r->GridType = GridType;
    r->CenterSet = CenterSet;
    r->UFaceSet = UFaceSet;
    r->VFaceSet = VFaceSet;
    r->CornerLineSet = CornerLineSet;
    r->OutsideValue = NullReal;
    // The point interpolation walks from this column and row, which must therefore lie within the
    // father lines it is given.
    r->SearchStartJ = father.WorkSize.JLB;
    r->SearchStartI = father.WorkSize.ILB;

    // The tables span the son's Size, while the loops below fill the work range and, for faces,
    // one column or row more. Size must reach at least one beyond WorkSize at the upper end.
    const Bounds<2> bounds = BoundsOf(son.Size);
    for (int kind = CenterKind; kind <= CornerLineKind; ++kind) {
        SetTables t = TablesOf(*r, static_cast<SetKind>(kind));
        if (!*t.Built) continue;
        // Numbers the stops in fours for each set: the centres use 1 to 4, and the J table of the
        // U faces gives 4 * 1 + 4 = 8.
        auto stop = [&](int n) { return AllocationStop::Report(INTERNAL, head + "ERR" + TwoDigits(4 * kind + n)); };
        AllocateOrStop(*t.X, bounds, NullReal, stop(1));
        AllocateOrStop(*t.Y, bounds, NullReal, stop(2));
        AllocateOrStop(*t.I, bounds, GridNullInt, stop(3));
        AllocateOrStop(*t.J, bounds, GridNullInt, stop(4));
    }

    float sonAngle = 0, sonX = 0, sonY = 0, fatherAngle = 0, fatherX = 0, fatherY = 0;
    AngleAndOrigin(ObjHorizontalGrid, sonAngle, sonX, sonY, 19, 20);
    AngleAndOrigin(ObjHorizontalFather, fatherAngle, fatherX, fatherY, 21, 22);
    // The origin difference, in the father's turned frame.
    float dX = sonX - fatherX, dY = sonY - fatherY;
    // The son's tilt as seen from the father. Grids with equal angles differ by a shift alone.
    const float dA = sonAngle - fatherAngle;
    RotateVector(0.0f, 0.0f, -fatherAngle, dX, dY);
    // The son's origin may coincide with the father's but not lie to the left of it or below it in
    // the father's frame. This tests the origin alone; other son points that fall outside are
    // counted further down.
    if (dX < 0.0f) Fatal(head + "ERR23");
    if (dY < 0.0f) Fatal(head + "ERR24");

    for (int kind = CenterKind; kind <= CornerLineKind; ++kind) {
        SetTables t = TablesOf(*r, static_cast<SetKind>(kind));
        if (!*t.Built) continue;
        const SetGeometry g = GeometryOf(static_cast<SetKind>(kind), son, father);
        const Size2D& s = g.SonRange;
        const Size2D& f = g.FatherRange;
        int outside = 0;
        for (int j = s.JLB; j <= s.JUB; ++j)
            for (int i = s.ILB; i <= s.IUB; ++i) {
                float x = (*g.SonX)(j), y = (*g.SonY)(i);
                // Moves the son's local position into the father's frame, in place. With equal
                // angles and an origin offset of (100, 50), the son point (10, 20) becomes (110,
                // 70).
                RotateVector(dX, dY, dA, x, y);
                (*t.X)(i, j) = x;
                (*t.Y)(i, j) = y;
                // Points exactly on the outermost lines count as inside. A point outside still
                // receives a cell, clamped to the edge by LocateCell, so it adds to the warning
                // but does not stop the construction.
                if (x < (*g.FatherX)(f.JLB) || x > (*g.FatherX)(f.JUB) || y < (*g.FatherY)(f.ILB) ||
                    y > (*g.FatherY)(f.IUB))
                    ++outside;
                LocateCell(*g.FatherX, *g.FatherY, x, y, f.ILB, f.IUB, f.JLB, f.JUB, (*t.I)(i, j), (*t.J)(i, j));
            }
        // One warning for the whole set with the number of points, rather than one for each point.
        if (outside > 0)
            ReportError(WARNING, INTERNAL, head + "WRN01 " + std::to_string(outside));
    }
    // Must come before the function returns, or the guard would delete the record just handed to
    // the caller. From here on the caller owns it.
    dropOnStop.Release();
    NewFatherGrid = r;
}

// Expects a record that is in no list yet, with Next and Prev null as construction leaves them.
// The grid then owns it until KillFatherGridList. Appending keeps an earlier record of the same
// type in front, and that is the one Search_FatherGrid finds.
void Add_FatherGrid(HorizontalGridHandle ObjHorizontalGrid, FatherGridRecord* NewFatherGrid) {
    HorizontalGridInstance& g = *ObjHorizontalGrid;
    if (!g.FirstFatherGrid) {
        g.FirstFatherGrid = NewFatherGrid;
    } else {
        NewFatherGrid->Prev = g.LastFatherGrid;
        g.LastFatherGrid->Next = NewFatherGrid;
    }
    g.LastFatherGrid = NewFatherGrid;
}

// Walks from the oldest record, so of two with the same type the one linked first wins. Because a
// miss stops the program, callers may use FatherGrid without a null check.
void Search_FatherGrid(HorizontalGridHandle ObjHorizontalGrid, FatherGridRecord*& FatherGrid, int GridType) {
    for (FatherGridRecord* r = ObjHorizontalGrid->FirstFatherGrid; r; r = r->Next)
        if (r->GridType == GridType) {
            FatherGrid = r;
            return;
        }
    Fatal("Search_FatherGrid - ModuleHorizontalGrid - ERR01");
}

void KillFatherGridList(HorizontalGridInstance& Grid) {
    FatherGridRecord* father = Grid.FirstFatherGrid;
    while (father) {
        // Read before the delete below, after which the record's links are gone.
        FatherGridRecord* next = father->Next;
        for (int kind = CenterKind; kind <= CornerLineKind; ++kind) {
            SetTables t = TablesOf(*father, static_cast<SetKind>(kind));
            // Relies on the flags still saying what construction allocated, so they must not be
            // changed afterwards.
            if (!*t.Built) continue;
            t.X->Deallocate();
            t.Y->Deallocate();
            t.I->Deallocate();
            t.J->Deallocate();
        }
        delete father;
        father = next;
    }
    // Both ends go back to null, so a second call finds nothing to free and Add_FatherGrid starts
    // a new list.
    Grid.FirstFatherGrid = nullptr;
    Grid.LastFatherGrid = nullptr;
}

void LocateCell(const Array1D<float>& XLines, const Array1D<float>& YLines, float X, float Y, int ILB, int IUB,
                int JLB, int JUB, int& I, int& J) {
    // Rows follow Y and columns follow X. The axes can be searched apart because in the father's
    // own frame an X line depends on the column alone and a Y line on the row alone.
    I = Bisect(YLines, Y, ILB, IUB);
    J = Bisect(XLines, X, JLB, JUB);
    if (IUB - ILB <= 0 && JUB - JLB > 0) Fatal("LocateCell - ModuleHorizontalGrid - ERR01");
}

// ---------------------------------------------------------------------------
// Point interpolation on grid lines.

namespace {

// The cell among lines lo..hi that holds v, walking from start; false outside.
bool CellOf(const Array1D<float>& lines, float v, int lo, int hi, int start, int& cell) {
    // The last line has no cell above it, so a point exactly on it is given to the last cell.
    if (v == lines(hi)) {
        cell = hi - 1;
        return true;
    }
    int k = start;
    while (true) {
        if (v < lines(k)) {
            for (int d = k - 1; d >= lo; --d)
                if (lines(d) <= v) {
                    cell = d;
                    return true;
                }
            // No line down to lo is at or below v, so the point lies before the first line and the
            // caller writes OutsideValue.
            return false;
        }
        ++k;
        if (k >= hi) break;
    }
    if (k == hi) {
        cell = hi - 1;
        return true;
    }
    return false;
}

template <class Value, class FieldF>
void InterpolPoint(const FatherGridRecord& r, float x, float y, Value& value, int ILB, int JLB, int IUB, int JUB,
                   const Array1D<float>& XX, const Array1D<float>& YY, FieldF&& F, bool fourByteSteps) {
    int c = 0, w = 0;
    // Here c is the column found along X and w the row found along Y. A miss on either axis is
    // enough for the outside value.
    if (!CellOf(XX, x, JLB, JUB, r.SearchStartJ, c) || !CellOf(YY, y, ILB, IUB, r.SearchStartI, w)) {
        value = static_cast<Value>(r.OutsideValue);
        return;
    }
    const double fy = double(y) - YY(w), dy = double(YY(w + 1)) - YY(w);
    const double fx = double(x) - XX(c), dx = double(XX(c + 1)) - XX(c);
    // Rounds the two slopes and the two column values to four bytes before the last step.
    // InterpolPoint3D8 asks for this, so its results differ slightly from those of the all-double
    // path below.
    if (fourByteSteps) {
        const float s0 = static_cast<float>((double(F(w + 1, c)) - F(w, c)) / dy);
        const float s1 = static_cast<float>((double(F(w + 1, c + 1)) - F(w, c + 1)) / dy);
        const float fc = static_cast<float>(F(w, c) + s0 * fy);
        const float fc1 = static_cast<float>(F(w, c + 1) + s1 * fy);
        value = static_cast<Value>(fc + (double(fc1) - fc) / dx * fx);
        return;
    }
    // First along Y in both columns, then along X between them. With rows at 0 and 10, y = 2.5 and
    // values 4 and 8, fc is 4 + 0.4 * 2.5 = 5; if fc1 is 9 and x lies a quarter of the way across,
    // the result is 5 + 4 * 0.25 = 6.
    const double fc = F(w, c) + (double(F(w + 1, c)) - F(w, c)) / dy * fy;
    const double fc1 = F(w, c + 1) + (double(F(w + 1, c + 1)) - F(w, c + 1)) / dy * fy;
    value = static_cast<Value>(fc + (fc1 - fc) / dx * fx);
}

}  // namespace

void InterpolPoint2D(const FatherGridRecord& FatherGrid, float x, float y, float& Value, int ILB, int JLB, int IUB,
                     int JUB, const Array1D<float>& XX, const Array1D<float>& YY, const Array2D<float>& Field) {
    InterpolPoint(FatherGrid, x, y, Value, ILB, JLB, IUB, JUB, XX, YY,
                  [&](int i, int j) { return double(Field(i, j)); }, false);
}

void InterpolPoint3D(const FatherGridRecord& FatherGrid, float x, float y, float& Value, int ILB, int JLB, int IUB,
                     int JUB, int K, const Array1D<float>& XX, const Array1D<float>& YY, const Array3D<float>& Field) {
    InterpolPoint(FatherGrid, x, y, Value, ILB, JLB, IUB, JUB, XX, YY,
                  [&](int i, int j) { return double(Field(i, j, K)); }, false);
}

void InterpolPoint3D8(const FatherGridRecord& FatherGrid, float x, float y, double& Value, int ILB, int JLB,
                      int IUB, int JUB, int K, const Array1D<float>& XX, const Array1D<float>& YY,
                      const Array3D<double>& Field) {
    InterpolPoint(FatherGrid, x, y, Value, ILB, JLB, IUB, JUB, XX, YY, [&](int i, int j) { return Field(i, j, K); },
                  true);
}

// ---------------------------------------------------------------------------
// Father-to-son interpolation.

float MaskedBilinear(float Y1, float Y0, float y, float X1, float X0, float x, float F00, float F10, float F01,
                     float F11, int m00, int m10, int m01, int m11) {
    // Blends the lower corner a and the upper corner b of one column. The masks must be 0 or 1: a
    // zero removes that corner from both the sum and the weight, so land values do not leak into
    // the result.
    auto column = [&](int ma, int mb, float Fa, float Fb) {
        // Each corner is weighted by the distance to the opposite row. With Y0 = 0, Y1 = 10, y =
        // 2.5 and values 4 and 8, both wet, this gives (7.5 * 4 + 2.5 * 8) / 10 = 5; with the
        // upper corner dry it gives 4.
        const float w = ma * (Y1 - y) + mb * (y - Y0);
        if (w != 0.0f) return (ma * (Y1 - y) * Fa + mb * (y - Y0) * Fb) / w;
        // The weight is zero when both corners are dry, when the one wet corner lies opposite a
        // point on the other row, or when the two rows coincide at the father's edge. The wet
        // corner's value is then taken as it is, which avoids dividing by zero.
        return ma == 1 ? Fa : mb == 1 ? Fb : 0.0f;
    };
    const float A = column(m00, m10, F00, F10);
    const float C = column(m01, m11, F01, F11);
    // A column takes part in the step along X as soon as one of its corners is wet.
    const int c0 = std::min(m00 + m10, 1), c1 = std::min(m01 + m11, 1);
    const float D = c1 * (x - X0), E = c0 * (X1 - x);
    // The same weighting across the columns. With A = 5, C = 9, X0 = 0, X1 = 8 and x = 2, D is 2
    // and E is 6, giving (9 * 2 + 5 * 6) / 8 = 6.
    if (D + E != 0.0f) return (C * D + A * E) / (D + E);
    return c0 == 1 ? A : c1 == 1 ? C : 0.0f;
}

void InterpolateInCell(float x, float y, float Y1, float Y0, float X1, float X0, float F00, float F10, float F01,
                       float F11, int m00, int m10, int m01, int m11, int Attempt, float& Value,
                       std::array<int, 4>& SideOrder, bool& Found) {
    // One wet corner is enough for a value. On later attempts the point may lie outside the cell
    // tried; where both corners or both columns are wet, the weights then extend the line beyond
    // the cell.
    if (m00 + m10 + m01 + m11 > 0) {
        Value = MaskedBilinear(Y1, Y0, y, X1, X0, x, F00, F10, F01, F11, m00, m10, m01, m11);
        Found = true;
        return;
    }
    Found = false;
    // The ranking belongs to the cell that was located. Later attempts look at its neighbours and
    // must leave SideOrder alone, since the caller is still stepping through it.
    if (Attempt != 1) return;
    auto dist = [&](float cx, float cy) { return std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy)); };
    const float d00 = dist(X0, Y0), d10 = dist(X0, Y1), d11 = dist(X1, Y1), d01 = dist(X1, Y0);
    // One sum for each side, from the distances to its two ends: X0, Y1, X1, Y0. A small sum means
    // a near side. This order must match SideShiftI and SideShiftJ.
    std::array<float, 4> sum{d00 + d10, d10 + d11, d11 + d01, d01 + d00};
    // Sides already ranked are marked with NullReal and passed over. On a tie the lower index
    // wins.
    auto pick = [&](bool largest, int skip) {
        int best = -1;
        for (int s = 0; s < 4; ++s) {
            if (s == skip || sum[s] == NullReal) continue;
            if (best < 0 || (largest ? sum[s] > sum[best] : sum[s] < sum[best])) best = s;
        }
        return best;
    };
    const int first = pick(false, -1);
    // Skipping the first choice keeps the two apart even when all four sums are equal.
    const int last = pick(true, first);
    sum[first] = NullReal;
    sum[last] = NullReal;
    const int third = pick(true, -1);
    sum[third] = NullReal;
    const int second = pick(true, -1);
    // Sides are numbered from 1, nearest first. In a cell from 0 to 10 on both axes, the point (2,
    // 4) has sums of about 10.8, 16.3, 18.9 and 13.4, which gives the order 1, 4, 2, 3.
    SideOrder = {first + 1, second + 1, third + 1, last + 1};
}

namespace {

// Row and column steps to the neighbour across sides 1 to 4: column before, row above, column
// after, row below.
constexpr std::array<int, 4> SideShiftI{0, +1, 0, -1};
constexpr std::array<int, 4> SideShiftJ{-1, 0, +1, 0};

// What one interpolation call works with, chosen by the point type.
struct Selection {
    SetTables Set;
    const Array1D<float>* X;
    const Array1D<float>* Y;
    // The last father row and column a cell may touch, including the extra line where the values
    // sit on faces or corner lines.
    int FatherIUB, FatherJUB;
    Size2D SonRange;
    // Stays null for point types 1 and 4, which have no face to divide a flux by.
    const Array2D<float>* FaceLength = nullptr;
};

Selection Select(const std::string& routine, FatherGridRecord& r, const HorizontalGridInstance& son,
                 const HorizontalGridInstance& father, const Size2D& f, int PointType, bool threeD, bool eightByte) {
    const Size2D s = son.WorkSize;
    // Two-dimensional fields take types 1 to 4. Three-dimensional ones take 1, 2, 3, 5 and 6, and
    // in eight bytes just 1 to 3.
    const bool handled = PointType >= 1 && PointType <= 6 &&
                         (threeD ? PointType != 4 && (!eightByte || PointType <= 3) : PointType <= 4);
    if (!handled) Fatal(routine + "; ModuleHorizontalGrid. ERR05");
    Selection sel{};
    switch (PointType) {
    case 1:
        sel = {TablesOf(r, CenterKind), &father.CenterX, &father.CenterY, f.IUB, f.JUB, s};
        break;
    case 2:
        sel = {TablesOf(r, UFaceKind), &father.UFaceX, &father.UFaceY, f.IUB, f.JUB + 1,
               {s.ILB, s.IUB, s.JLB, s.JUB + 1}, &father.UFaceLength};
        break;
    case 3:
        sel = {TablesOf(r, VFaceKind), &father.VFaceX, &father.VFaceY, f.IUB + 1, f.JUB,
               {s.ILB, s.IUB + 1, s.JLB, s.JUB}, &father.VFaceLength};
        break;
    case 4:
        sel = {TablesOf(r, CornerLineKind), &father.CornerLineX, &father.CornerLineY, f.IUB + 1, f.JUB + 1, s};
        break;
    // Types 5 and 6 fill the son's U and V faces from values at the father's cell centres, so the
    // son's range has the extra line and the father's has not.
    case 5:
        sel = {TablesOf(r, UFaceKind), &father.CenterX, &father.CenterY, f.IUB, f.JUB,
               {s.ILB, s.IUB, s.JLB, s.JUB + 1}, &father.UFaceLength};
        break;
    default:
        sel = {TablesOf(r, VFaceKind), &father.CenterX, &father.CenterY, f.IUB, f.JUB,
               {s.ILB, s.IUB + 1, s.JLB, s.JUB}, &father.VFaceLength};
        break;
    }
    // A set left out when the father grid was constructed has no tables, so this must stop before
    // SonValue reads them.
    if (!*sel.Set.Built) Fatal(routine + "; ModuleHorizontalGrid. ERR06");
    return sel;
}

// One son point: up to five attempts, the located cell then its neighbours
// across the sides in SideOrder.
template <class ValueF, class MaskF>
float SonValue(const Selection& sel, const Size2D& f, int i, int j, ValueF&& F, MaskF&& M) {
    const float x = (*sel.Set.X)(i, j), y = (*sel.Set.Y)(i, j);
    const int r = (*sel.Set.I)(i, j), c = (*sel.Set.J)(i, j);
    std::array<int, 4> order{1, 2, 3, 4};
    int attempt = 1, di = 0, dj = 0;
    while (true) {
        // Clamping keeps the indices inside the father's range, at the price of cells with no
        // width. With ILB = 1, r = 1 and di = -1, both rows become 1, and MaskedBilinear falls
        // back to the wet corner's value.
        const int I0 = std::max(r + di, f.ILB), I1 = std::min(r + di + 1, sel.FatherIUB);
        const int J0 = std::max(c + dj, f.JLB), J1 = std::min(c + dj + 1, sel.FatherJUB);
        float value = 0.0f;
        bool found = false;
        InterpolateInCell(x, y, (*sel.Y)(I1), (*sel.Y)(I0), (*sel.X)(J1), (*sel.X)(J0), F(I0, J0), F(I1, J0),
                          F(I0, J1), F(I1, J1), M(I0, J0), M(I1, J0), M(I0, J1), M(I1, J1), attempt, value, order,
                          found);
        // Counted up before the tests, so the limit of 5 allows the located cell and its four
        // neighbours. If none of them holds water, the son point gets NullReal.
        ++attempt;
        if (found) return value;
        if (attempt > 5) return NullReal;
        // The second attempt reads order[0], the nearest side. The shifts are set, not added up,
        // so each try is a direct neighbour of the located cell.
        di = SideShiftI[static_cast<std::size_t>(order[static_cast<std::size_t>(attempt - 2)] - 1)];
        dj = SideShiftJ[static_cast<std::size_t>(order[static_cast<std::size_t>(attempt - 2)] - 1)];
    }
}

// The frame shared by the three routines: gate, read lock, checks and record.
template <class WorkF>
void Interpolate(const std::string& routine, HorizontalGridHandle son, HorizontalGridHandle father,
                 bool fatherAllocated, bool sonAllocated, int GridType, int* STAT, WorkF&& work) {
    Gated(Gate::Accessor, HeaderOf(son), STAT, [&] {
        // Covers the son alone; no lock is taken here on the father.
        ScopedReadLock lock(HeaderOf(son), HorizontalGridLocks());
        if (!fatherAllocated) Fatal(routine + "; ModuleHorizontalGrid. ERR01");
        if (!sonAllocated) Fatal(routine + "; ModuleHorizontalGrid. ERR02");
        // Has to precede the use of father->ObjBathymetry below.
        if (!father) Fatal(routine + "; ModuleHorizontalGrid. ERR03");
        FatherGridRecord* record = nullptr;
        // The record's cells were located on the lines of the father given at construction, so the
        // same father must be passed here.
        Search_FatherGrid(son, record, GridType);
        Size2D f{};
        int stat = 0;
        BAT::GetGridSize(father->ObjBathymetry, nullptr, nullptr, nullptr, nullptr, &f.ILB, &f.JLB, &f.IUB, &f.JUB,
                         &stat);
        if (stat != SUCCESS_) Fatal(routine + "; ModuleHorizontalGrid. ERR04");
        work(*record, f);
    });
}

template <class Real>
void Interpolate3D(const std::string& routine, HorizontalGridHandle son, HorizontalGridHandle father,
                   const Array3D<Real>& F, Array3D<Real>& S, const Array3D<int>& Mask, int PointType, int KLB, int KUB,
                   int KSon, bool Flux, int GridType, int* STAT) {
    Interpolate(routine, son, father, F.Allocated(), S.Allocated(), GridType, STAT,
                [&](FatherGridRecord& record, const Size2D& f) {
                    // Cell centres have no face length. As Select refuses type 4 for
                    // three-dimensional fields, the division below has a FaceLength in all
                    // remaining cases.
                    if (Flux && PointType == 1) Fatal(routine + "; ModuleHorizontalGrid. ERR04");
                    const Selection sel = Select(routine, record, *son, *father, f, PointType, true,
                                                 std::is_same_v<Real, double>);
                    const Size2D& s = sel.SonRange;
                    for (int k = KLB; k <= KUB; ++k) {
                        // A flux is turned into an amount per metre of the father's face before
                        // interpolation, and the son receives it in that form, not multiplied by
                        // its own face length. Values pass through four bytes here, in eight-byte
                        // fields too.
                        auto value = [&](int i, int j) {
                            double v = F(i, j, k);
                            if (Flux) v /= (*sel.FaceLength)(i, j);
                            return static_cast<float>(v);
                        };
                        auto mask = [&](int i, int j) { return Mask(i, j, k); };
                        // With KUB at 1 or below the layer goes to the son's layer KSon: layers 1
                        // to 1 with KSon = 7 fill layer 7. With a higher KUB each layer keeps its
                        // number and KSon is ignored.
                        const int target = KUB <= 1 ? KSon : k;
                        for (int j = s.JLB; j <= s.JUB; ++j)
                            for (int i = s.ILB; i <= s.IUB; ++i)
                                S(i, j, target) = static_cast<Real>(SonValue(sel, f, i, j, value, mask));
                    }
                });
}

}  // namespace

void InterpolRegularGrid2D(HorizontalGridHandle ObjHorizontalGrid, HorizontalGridHandle ObjHorizontalFather,
                           const Array2D<float>& Field2DFather, Array2D<float>& Field2DSon,
                           const Array3D<int>* ComputeFather, int PointType, int KFather, int GridType, int* STAT) {
    const std::string routine = "InterpolRegularGrid2D";
    Interpolate(routine, ObjHorizontalGrid, ObjHorizontalFather, Field2DFather.Allocated(), Field2DSon.Allocated(),
                GridType, STAT, [&](FatherGridRecord& record, const Size2D& f) {
                    const Selection sel =
                        Select(routine, record, *ObjHorizontalGrid, *ObjHorizontalFather, f, PointType, false, false);
                    auto value = [&](int i, int j) { return Field2DFather(i, j); };
                    // Without a mask, all father points count as water, so the first attempt
                    // succeeds. Otherwise KFather picks the mask layer that goes with the field.
                    auto mask = [&](int i, int j) { return ComputeFather ? (*ComputeFather)(i, j, KFather) : 1; };
                    // Son elements outside this range keep the values they had.
                    const Size2D& s = sel.SonRange;
                    for (int j = s.JLB; j <= s.JUB; ++j)
                        for (int i = s.ILB; i <= s.IUB; ++i) Field2DSon(i, j) = SonValue(sel, f, i, j, value, mask);
                });
}

void InterpolRegularGrid3D(HorizontalGridHandle ObjHorizontalGrid, HorizontalGridHandle ObjHorizontalFather,
                           const Array3D<float>& Field3DFather, Array3D<float>& Field3DSon,
                           const Array3D<int>& ComputeFather, int PointType, int KLB, int KUB, int KSon, bool Flux,
                           int GridType, int* STAT) {
    Interpolate3D("InterpolRegularGrid3D", ObjHorizontalGrid, ObjHorizontalFather, Field3DFather, Field3DSon,
                  ComputeFather, PointType, KLB, KUB, KSon, Flux, GridType, STAT);
}

void InterpolRegularGrid3D8(HorizontalGridHandle ObjHorizontalGrid, HorizontalGridHandle ObjHorizontalFather,
                            const Array3D<double>& Field3DFather, Array3D<double>& Field3DSon,
                            const Array3D<int>& ComputeFather, int PointType, int KLB, int KUB, int KSon, bool Flux,
                            int GridType, int* STAT) {
    Interpolate3D("InterpolRegularGrid3D8", ObjHorizontalGrid, ObjHorizontalFather, Field3DFather, Field3DSon,
                  ComputeFather, PointType, KLB, KUB, KSon, Flux, GridType, STAT);
}

}  // namespace ModuleHorizontalGrid
