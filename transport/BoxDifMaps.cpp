// ModuleBoxDif: the 2-D and 3-D box maps built from the polygons and layers
// of the box file, with the depth limits of each box.
#include "transport/BoxDifRecord.h"

#include "foundation/Allocate.h"
#include "foundation/EnterDataReader.h"
#include "foundation/Runtime.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string>
#include <vector>

namespace ModuleBoxDif {

using namespace tidra;
namespace ED = ModuleEnterData;

namespace {

using tidra::Bounds;

AllocationStop Plain(std::string_view routine, int number) {
    return AllocationStop::Plain("Subroutine " + std::string(routine) + "; module ModuleBoxDif. " + ErrText(number) +
                                 ".");
}

// The work arrays of a map build with their initial values: allocated as a
// whole (a failure stops with the routine's ERR01), released with the texts
// of the routine, which number the arrays in this order.
std::vector<AllocationRow> WorkRows(const BoxDifObject& Me, BoxMapWork& w, std::string_view routine,
                                    int minDepthNumber) {
    // Three of the arrays sized by these bounds, EdgeCount, BoxMinDepth and BoxMaxDepth, are
    // indexed by box number and not by corner, so MaxCorners has to reach the highest 2-D box
    // number too.
    const Bounds<1> corners{{0}, {Me.MaxCorners}};
    const Bounds<1> layers{{Me.Size.KLB}, {Me.Size.KUB}};
    const Bounds<1> local{{1}, {Me.MaxCorners}};
    const AllocationStop fail = Plain(routine, 1);
    std::vector<AllocationRow> rows;
    rows.emplace_back(w.CornerJ, corners, NullInt, fail, Plain(routine, 3));
    rows.emplace_back(w.CornerI, corners, NullInt, fail, Plain(routine, 4));
    rows.emplace_back(w.EdgeCount, corners, NullInt, fail, Plain(routine, 5));
    // The one release number that differs between the callers: DISCRMAP3 passes 11,
    // DISCRMAP3OldVersion 14.
    rows.emplace_back(w.BoxMinDepth, corners, NullReal, fail, Plain(routine, minDepthNumber));
    rows.emplace_back(w.BoxMaxDepth, corners, NullReal, fail, Plain(routine, 7));
    rows.emplace_back(w.LayerOfK, layers, NullInt, fail, Plain(routine, 8));
    rows.emplace_back(w.LayerFirstK, local, NullInt, fail, Plain(routine, 9));
    rows.emplace_back(w.LayerLastK, local, NullInt, fail, Plain(routine, 10));
    return rows;
}

// Reads the corner lines strictly between the marker lines First and Last
// into a new corner list; a block without lines holds no polygon.
void ReadCorners(BoxDifObject& Me, int First, int Last, BoxMapWork& Work) {
    Work.StartPolygon();
    if (Last - First - 1 < 1) TooFewCorners();
    for (int line = First + 1; line <= Last - 1; ++line) ENTER1(Me, line, First, Last, Work);
}

// Gives the cells of polygon Box in Boxes2D their 3-D boxes: the local layer
// of each model layer after the first 3-D number of the box.
void NumberLayers(BoxDifObject& Me, int Box, const BoxMapWork& Work, int FirstBox3D) {
    // Cells are matched through Boxes2D, so the polygon has to be filled in before this runs.
    // Local layers count from 1: with FirstBox3D = 4, local layer 2 becomes 3-D box 6. A model
    // layer whose local layer is zero or negative is passed over, and its cells keep what Boxes3D
    // already holds.
    const Size3D& w = Me.WorkSize;
    for (int K = w.KLB; K <= w.KUB; ++K) {
        const int layer = Work.LayerOfK(K);
        if (layer <= 0) continue;
        for (int J = w.JLB; J <= w.JUB; ++J)
            for (int I = w.ILB; I <= w.IUB; ++I)
                if (Me.Boxes2D(I, J) == Box) Me.Boxes3D(I, J, K) = FirstBox3D + layer;
    }
}

}  // namespace

// Both maps start as NullInt, which is what a cell claimed by no polygon keeps. They span Size and
// not just WorkSize, because the integrations also look up the boxes at I + 1, J + 1 and K + 1 of
// a work cell.
void AllocateBoxMaps(BoxDifObject& Me) {
    AllocateOrStop({AllocationRow(Me.Boxes2D, BoundsOf(Size2D{Me.Size.ILB, Me.Size.IUB, Me.Size.JLB, Me.Size.JUB}),
                                  NullInt, Plain("AllocateBoxMaps", 1)),
                    AllocationRow(Me.Boxes3D, BoundsOf(Me.Size), NullInt, Plain("AllocateBoxMaps", 2))});
}

// Needs the box counts and MaxCorners to be known already. FillBoxPolygon writes two wrapped
// corners after the real ones, so the corner columns must reach CornerCount + 1.
void AllocateBoxArrays(BoxDifObject& Me) {
    // One matrix and one rate array serve both the 2-D and the 3-D integrations, hence the larger
    // count. With 3 plane boxes and 12 volume boxes, the indices run from 0 to 12, index 0 being
    // the environment box.
    const int M = std::max(Me.NumberOfBoxes2D, Me.NumberOfBoxes3D);
    const Bounds<2> corners{{0, 0}, {Me.NumberOfBoxes2D, Me.MaxCorners}};
    AllocateOrStop({AllocationRow(Me.BoxMatrix, Bounds<2>{{0, 0}, {M, M}}, NullReal, Plain("AllocateBoxArrays", 1)),
                    AllocationRow(Me.BoxRates, Bounds<1>{{0}, {M}}, static_cast<double>(NullReal),
                                  Plain("AllocateBoxArrays", 2)),
                    AllocationRow(Me.CornerX, corners, static_cast<double>(NullInt), Plain("AllocateBoxArrays", 3)),
                    AllocationRow(Me.CornerY, corners, static_cast<double>(NullInt), Plain("AllocateBoxArrays", 4))});
}

// Boxes get their numbers from the order of the polygon blocks in the file. Each block gives its
// depth limits, then its corners, then its layers; the cells are filled from the corners before
// the layers are numbered, and the depth limits are applied once all polygons are in place.
void DISCRMAP3(BoxDifObject& Me, std::string_view BeginPolygon, std::string_view EndPolygon,
               std::string_view BeginLayers, std::string_view EndLayers, std::string_view BeginVertices,
               std::string_view EndVertices) {
    auto fail = [](std::string_view code) { Stop("Subroutine DISCRMAP3; Module ModuleBoxDif. " + std::string(code)); };
    BoxMapWork work;
    const std::vector<AllocationRow> rows = WorkRows(Me, work, "DISCRMAP3", 11);
    AllocateOrStop(rows);
    // Running total of 3-D boxes: each polygon numbers its layers after those of the polygons
    // before it.
    Me.LastBox3D = 0;
    int box = 0;
    int client = 0;
    for (;;) {
        bool found = false;
        int stat = UNDEFINED_ERR_;
        ED::ExtractBlockFromBuffer(Me.ObjEnterData, client, BeginPolygon, EndPolygon, found, nullptr, nullptr, &stat);
        // Tested before box is raised, so a block beyond NumberOfBoxes2D is ignored and never
        // indexes past the corner arrays.
        if (!found || stat != SUCCESS_ || box == Me.NumberOfBoxes2D) break;
        ++box;

        std::array<float, 2> limits{};
        int read = 0;
        stat = UNDEFINED_ERR_;
        ED::GetData(std::span<float>(limits), Me.ObjEnterData, read,
                    {.SearchType = ED::FromBlock, .Keyword = "HLIMI", .Client = "ModuleBoxDif"}, &stat);
        if (stat != SUCCESS_) fail("ERR06.");
        // Without the keyword the limits become NullReal and -NullReal, an open range in place of
        // a real depth limit.
        work.BoxMinDepth(box) = read > 0 ? limits[0] : NullReal;
        work.BoxMaxDepth(box) = read > 0 ? limits[1] : -NullReal;

        stat = UNDEFINED_ERR_;
        // The keyword search worked through the block, so the block is rewound before its vertex
        // block is looked for.
        ED::RewindBlock(Me.ObjEnterData, client, &stat);
        if (stat != SUCCESS_) fail("ERR91");
        int first = NullInt, last = NullInt;
        ED::ExtractBlockFromBlock(Me.ObjEnterData, client, BeginVertices, EndVertices, found, &first, &last);
        if (!found) {
            WriteEmptyLine();
            WriteLine("No vertix block found for box ", box);
            fail("ERR11");
        }
        ReadCorners(Me, first, last, work);
        FillBoxPolygon(Me, box, work);
        NumberVerticalBoxes(Me, box, work, client, BeginLayers, EndLayers);
    }
    int stat = UNDEFINED_ERR_;
    ED::Block_Unlock(Me.ObjEnterData, client, &stat);
    if (stat != SUCCESS_) fail("ERR12");
    // Runs after the last polygon because a later polygon can take over cells of an earlier one; a
    // cell is then judged by the limits of the box that finally holds it. The limits live in the
    // work arrays, so the release comes after.
    ApplyDepthLimits(Me, work);
    ReleaseAll(rows);
}

// Here a box is the text between "@n" and "@n+1", its number is part of the marker, and its depth
// limits are read afterwards from separate keywords. Each box takes the same number of 3-D boxes,
// NLAYERB.
void DISCRMAP3OldVersion(BoxDifObject& Me, int NLAYERB) {
    auto fail = [](std::string_view code) {
        Stop("Subroutine DISCRMAP3OldVersion; Module ModuleBoxDif. " + std::string(code));
    };
    BoxMapWork work;
    const std::vector<AllocationRow> rows = WorkRows(Me, work, "DISCRMAP3OldVersion", 14);
    AllocateOrStop(rows);
    int stat = UNDEFINED_ERR_;
    ED::RewindBuffer(Me.ObjEnterData, &stat);
    if (stat != SUCCESS_) fail("ERR011.");
    int client = 0;
    // Exactly the counted boxes are read: an "@" keyword set to 0 after the
    // last one never opens a further box.
    std::string unlockCode = "ERR13.";
    for (int n = 1; n <= Me.NumberOfBoxes2D; ++n) {
        const std::string begin = std::string("@").append(std::to_string(n));
        bool found = false;
        int first = NullInt, last = NullInt;
        stat = UNDEFINED_ERR_;
        const std::string end = std::string("@").append(std::to_string(n + 1));
        ED::ExtractBlockFromBuffer(Me.ObjEnterData, client, begin, end, found, &first, &last, &stat);
        // The last box has no following "@" marker to close it, so a missing end is tried again
        // with "&". With three boxes, box 3 is first sought between "@3" and "@4", then between
        // "@3" and "&".
        if (stat == BLOCK_END_ERR_) {
            stat = UNDEFINED_ERR_;
            ED::ExtractBlockFromBuffer(Me.ObjEnterData, client, begin, "&", found, &first, &last, &stat);
            if (stat == BLOCK_END_ERR_) {
                WriteEmptyLine();
                WriteLine("Error calling ExtractBlockFromBuffer.");
                fail("ERR02");
            }
            // Only alters the text of the stop should the unlock below fail; the loop itself ends
            // at the next test.
            if (!found) unlockCode = "ERR15.";
        }
        if (!found) break;
        ReadCorners(Me, first, last, work);
        FillBoxPolygon(Me, n, work);
        NumberVerticalBoxesOldVersion(Me, n, work, NLAYERB);
    }
    stat = UNDEFINED_ERR_;
    ED::Block_Unlock(Me.ObjEnterData, client, &stat);
    if (stat != SUCCESS_) fail(unlockCode);

    // Covers all counted boxes, even if the loop above ended early, so each has limits when
    // ApplyDepthLimits looks them up.
    for (int n = 1; n <= Me.NumberOfBoxes2D; ++n) {
        std::array<float, 2> limits{};
        int read = 0;
        stat = UNDEFINED_ERR_;
        ED::GetData(std::span<float>(limits), Me.ObjEnterData, read, {.Keyword = "HLIMI_" + std::to_string(n)}, &stat);
        if (stat != SUCCESS_) fail("ERR12.");
        work.BoxMinDepth(n) = read > 0 ? limits[0] : NullReal;
        work.BoxMaxDepth(n) = read > 0 ? limits[1] : -NullReal;
    }
    ApplyDepthLimits(Me, work);
    ReleaseAll(rows);
    // The rate series number one column per 3-D box.
    Me.LastBox3D = Me.NumberOfBoxes3D;
}

void FillBoxPolygon(BoxDifObject& Me, int Box, BoxMapWork& Work) {
    const int c = Work.CornerCount;
    for (int k = 1; k <= c - 1; ++k) {
        Me.CornerX(Box, k) = Work.CornerJ(k);
        Me.CornerY(Box, k) = Work.CornerI(k);
    }
    // The first two corners are repeated after the last, so PolygonDistance can read the corner
    // after any edge or corner without wrapping. With CornerCount = 5, corners 1 to 4 are real, 5
    // repeats 1, 6 repeats 2, and there are 4 edges.
    Me.CornerX(Box, c) = Me.CornerX(Box, 1);
    Me.CornerY(Box, c) = Me.CornerY(Box, 1);
    Me.CornerX(Box, c + 1) = Me.CornerX(Box, 2);
    Me.CornerY(Box, c + 1) = Me.CornerY(Box, 2);
    const int edges = c - 1;
    Work.EdgeCount(Box) = edges;

    int Jmin = Work.CornerJ(1), Jmax = Work.CornerJ(1), Imin = Work.CornerI(1), Imax = Work.CornerI(1);
    double area = 0.0;
    for (int k = 1; k <= edges; ++k) {
        Jmin = std::min(Jmin, Work.CornerJ(k));
        Jmax = std::max(Jmax, Work.CornerJ(k));
        Imin = std::min(Imin, Work.CornerI(k));
        Imax = std::max(Imax, Work.CornerI(k));
        // Shoelace sum, twice the signed area: positive when the corners run counterclockwise in
        // (J, I). The square (1,1), (3,1), (3,3), (1,3) gives -2 + 6 + 6 - 2 = 8.
        area += Me.CornerX(Box, k) * Me.CornerY(Box, k + 1) - Me.CornerX(Box, k + 1) * Me.CornerY(Box, k);
    }

    // Which sign the points outside the polygon take: the orientation of the
    // corners, unless a reference point outside the polygon says otherwise.
    bool OutsidePositive = area > 0.0;
    double d = 0.0;
    // With both minima above 1, the point (1, 1) lies outside the bounding rectangle, so the sign
    // of its distance is the outside sign and replaces the one taken from the area.
    if (Jmin > 1 && Imin > 1) {
        PolygonDistance(Me, 1.0, 1.0, edges, d, Box);
        OutsidePositive = d > 0.0;
    }
    if (Jmin < Me.WorkSize.JUB && Imin < Me.WorkSize.IUB) {
        PolygonDistance(Me, Me.WorkSize.JUB, Me.WorkSize.IUB, edges, d, Box);
        if (d > 0.0) OutsidePositive = true;
    }

    for (int I = Imin; I <= Imax; ++I) {
        for (int J = Jmin; J <= Jmax; ++J) {
            PolygonDistance(Me, J, I, edges, d, Box);
            // A distance of zero passes either test, so cells on the outline belong to the box.
            if (OutsidePositive ? d <= 0.0 : d >= 0.0) Me.Boxes2D(I, J) = Box;
        }
    }
}

// Finds the nearest edge or corner by squared distance, then takes the sign from a cross product
// there. For counterclockwise corners the result is negative inside and positive outside;
// clockwise corners swap the signs. Relies on the wrapped corners set by FillBoxPolygon.
void PolygonDistance(const BoxDifObject& Me, double x, double y, int EdgeCount, double& Distance, int Box) {
    auto corner = [&](int k, float& px, float& py) {
        px = static_cast<float>(Me.CornerX(Box, k));
        py = static_cast<float>(Me.CornerY(Box, k));
    };
    const float qx = static_cast<float>(x);
    const float qy = static_cast<float>(y);
    // A squared distance: a point has to be nearer than 1.0e5 to the outline for an edge or corner
    // to be chosen.
    double best = 1.0e10;
    int nearest = 0;
    bool nearestIsCorner = false;
    for (int k = 1; k <= EdgeCount; ++k) {
        float ax = 0, ay = 0, bx = 0, by = 0;
        corner(k, ax, ay);
        corner(k + 1, bx, by);
        const float dx = bx - ax;
        const float dy = by - ay;
        const float vx = ax - qx;
        const float vy = ay - qy;
        // Position along the edge of the foot of the perpendicular, 0 at its start and 1 at its
        // end. For the edge (1,1) to (5,1) and the point (3,4), t = 8 / 16 = 0.5 and the squared
        // distance is 9. An edge of zero length gives 0 / 0, a NaN that fails both comparisons
        // below, so it is skipped.
        const float t = -(vx * dx + vy * dy) / (dx * dx + dy * dy);
        // Before the start of the edge, the start corner is the nearest point. Beyond the end (t
        // above 1) nothing is done, as that corner is the start of the next edge and is handled
        // there.
        if (t < 0.0f) {
            const float candidate = vx * vx + vy * vy;
            if (candidate < best) {
                best = candidate;
                nearest = k;
                nearestIsCorner = true;
            }
        } else if (t <= 1.0f) {
            const float ex = vx + t * dx;
            const float ey = vy + t * dy;
            const float candidate = ex * ex + ey * ey;
            if (candidate < best) {
                best = candidate;
                nearest = k;
                nearestIsCorner = false;
            }
        }
    }
    const double D = std::sqrt(best);
    if (D < 1.0e-10) {
        Distance = 0.0;
        return;
    }
    double C = 0.0;
    // At a corner the two adjoining edges can disagree on the side, so the turn of the outline
    // decides: a point nearest to a convex corner is outside, one nearest to a reflex corner is
    // inside.
    if (nearestIsCorner) {
        // Corner 1 has no predecessor stored at index 0, so its copy after the last corner stands
        // in, with true neighbours on both sides.
        const int m = nearest == 1 ? EdgeCount + 1 : nearest;
        C = CrossProduct2D(Me.CornerX(Box, m + 1), Me.CornerX(Box, m), Me.CornerX(Box, m - 1), Me.CornerY(Box, m + 1),
                           Me.CornerY(Box, m), Me.CornerY(Box, m - 1));
    } else {
        C = CrossProduct2D(Me.CornerX(Box, nearest), Me.CornerX(Box, nearest + 1), x, Me.CornerY(Box, nearest),
                           Me.CornerY(Box, nearest + 1), y);
    }
    Distance = C >= 0.0 ? -D : D;
}

// Twice the signed area of the triangle 1, 2, 3: positive when counterclockwise, zero when the
// points are in line. (0,0), (1,0), (0,1) gives 1.
double CrossProduct2D(double x1, double x2, double x3, double y1, double y2, double y3) {
    return (x1 - x3) * (y2 - y3) - (x2 - x3) * (y1 - y3);
}

// Takes cells out of their box when the bathymetry lies outside the box's limits. The limits
// themselves are kept: with 5 and 20, a depth of 20 stays and 20.5 goes. The whole column is
// cleared in Boxes3D as well, so the two maps agree.
void ApplyDepthLimits(BoxDifObject& Me, const BoxMapWork& Work) {
    const Size3D& w = Me.WorkSize;
    for (int J = w.JLB; J <= w.JUB; ++J) {
        for (int I = w.ILB; I <= w.IUB; ++I) {
            const int b = Me.Boxes2D(I, J);
            if (b < 0) continue;
            const float depth = Me.Bathymetry(I, J);
            if (depth > Work.BoxMaxDepth(b) || depth < Work.BoxMinDepth(b)) {
                Me.Boxes2D(I, J) = NullInt;
                for (int K = w.KLB; K <= w.KUB; ++K) Me.Boxes3D(I, J, K) = NullInt;
            }
        }
    }
}

// The layers have to be read first, since NumberLayers works from LayerOfK.
void NumberVerticalBoxes(BoxDifObject& Me, int Box, BoxMapWork& Work, int ClientNumber,
                         std::string_view BeginLayers, std::string_view EndLayers) {
    READ_VERT_BOX(Me, Work, ClientNumber, BeginLayers, EndLayers);
    NumberLayers(Me, Box, Work, Me.LastBox3D);
    // Raised only after numbering: a first polygon with 3 layers takes boxes 1 to 3, and the next
    // one starts at 4.
    Me.LastBox3D += Work.LayerCount;
}

// The first number follows from the box number alone and not from a running total: with NLAYERB =
// 4, box 3 starts after 8 and takes 9 to 12.
void NumberVerticalBoxesOldVersion(BoxDifObject& Me, int Box, BoxMapWork& Work, int NLAYERB) {
    READ_VERT_BOXOldVersion(Me, Work, NLAYERB);
    NumberLayers(Me, Box, Work, (Box - 1) * NLAYERB);
}

}  // namespace ModuleBoxDif
