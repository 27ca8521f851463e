// The box maps: the cells of each polygon whatever the order of its corners,
// the depth limits, and the 3-D boxes of the layers of each box in both
// layouts.
#include "BoxDifFixtures.h"

namespace tidra::test {
// Checks how the polygons of a box file become the box numbers of the grid cells. The map cases
// build the text of a file in the keyword or the old layout, construct an object from it and
// compare its 2-D or 3-D marks with pictures or columns written by hand; a cell of no box holds
// NullInt. The last test instead measures single points against one polygon. Objects constructed
// directly in a test are killed there, before the next one is started.
inline namespace TIDRA_FILE_ID {

using BD::BoxDifHandle;

class ModuleBoxDifMaps : public BoxDifTest {};

// The polygon is taken by value, so the caller's own stays without limits. The line replaces what
// Extra held before; a polygon needing further keywords must add them afterwards.
Polygon WithLimits(Polygon p, const std::string& limits) {
    p.Extra = "HLIMI : " + limits + "\n";
    return p;
}

// String n of a picture is row n and character m is column m. Cell centres lie at whole
// coordinates, so Rectangle(2, 2, 5, 6) covers columns 2 to 5 of rows 2 to 6: cells centred on an
// edge or a corner belong to the box. Where boxes share cells the later one wins, as at (3, 3) of
// the two overlapping boxes.
TEST_F(ModuleBoxDifMaps, CellsOfPolygons) {
    struct Case {
        const char* Name;
        std::string File;
        std::vector<std::string> Picture;
    };
    const std::vector<std::string> rectangle{"........", ".1111...", ".1111...", ".1111...",
                                             ".1111...", ".1111...", "........", "........"};
    const std::vector<std::string> whole(8, "11111111");
    // Only columns 3 to 6 are within the limits, and the gap in the fourth string is the land cell
    // (4, 4).
    const std::vector<std::string> limited{"..1111..", "..1111..", "..1111..", "..1.11..",
                                           "..1111..", "..1111..", "..1111..", "..1111.."};
    Polygon triangle;
    triangle.Corners = {{2, 2}, {6, 2}, {2, 6}};
    Polygon l;
    l.Corners = {{2, 2}, {7, 2}, {7, 4}, {4, 4}, {4, 7}, {2, 7}};
    const std::vector<Case> cases{
        // The land cell (4, 4) inside the polygon carries the box number.
        {"rectangle, counter-clockwise", KeywordBoxFile({Rectangle(2, 2, 5, 6, true)}), rectangle},
        {"rectangle, clockwise", KeywordBoxFile({Rectangle(2, 2, 5, 6, false)}), rectangle},
        // No reference point outside the polygon: the order of the corners decides.
        {"whole domain, counter-clockwise", KeywordBoxFile({Rectangle(1, 1, 8, 8, true)}), whole},
        {"whole domain, clockwise", KeywordBoxFile({Rectangle(1, 1, 8, 8, false)}), whole},
        {"cells on an edge and on corners", KeywordBoxFile({triangle}),
         {"........", ".11111..", ".1111...", ".111....", ".11.....", ".1......", "........", "........"}},
        {"L shape", KeywordBoxFile({l}),
         {"........", ".111111.", ".111111.", ".111111.", ".111....", ".111....", ".111....", "........"}},
        {"two boxes sharing cells", KeywordBoxFile({Rectangle(1, 1, 4, 4), Rectangle(3, 3, 6, 6)}),
         {"1111....", "1111....", "112222..", "112222..", "..2222..", "..2222..", "........", "........"}},
        // Depths 5 and 60 and the land leave the box; 10 and 50 stay.
        {"depth limits", KeywordBoxFile({WithLimits(Rectangle(1, 1, 8, 8), "10 50")}), limited},
        {"depth limits, old layout", OldBoxFile({{{1, 1}, {8, 1}, {8, 8}, {1, 8}}}, "HLIMI_1 : 10 50\n"), limited},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Map2D(c.File), c.Picture);
    }
}

TEST_F(ModuleBoxDifMaps, DepthLimitsEmptyEveryLayer) {
    BoxDifHandle h = StartOn(KeywordBoxFile({WithLimits(Rectangle(1, 1, 8, 8), "10 50")}));
    for (int k = 1; k <= 5; ++k) {
        // The limits act on whole water columns: a cell that leaves the 2-D box must leave it in
        // layers 1 to 5 alike, so one picture serves for each layer.
        const std::vector<std::string> layer = Picture(Array3DView<const int>(h->Boxes3D), k);
        EXPECT_EQ(layer, Picture(Array2DView<const int>(h->Boxes2D))) << "layer " << k;
    }
    // Beyond the computed domain nothing is marked.
    EXPECT_EQ(h->Boxes2D(0, 1), BD::NullInt);
    // The arrays reach one layer beyond the computed ones on both sides, so layers 0 and 6 can be
    // read here and must stay unmarked.
    EXPECT_EQ(h->Boxes3D(1, 1, 0), BD::NullInt);
    EXPECT_EQ(h->Boxes3D(3, 3, 6), BD::NullInt);
    BD::KillBoxDif(h);
}

// Each layer line of a polygon takes the next 3-D number, even when later lines cover all its
// layers: with eight lines, layers 1 and 2 end as 6, layers 3 and 4 as 7 and layer 5 as 8. In the
// old layout every box has the same layers, so box 3 with two layers starts at 2 * 2 + 1 = 5.
TEST_F(ModuleBoxDifMaps, ThreeDimensionalBoxesOfTheLayers) {
    struct Case {
        const char* Name;
        std::string File;
        int I, J;                  // the cell looked at
        std::vector<int> Column;   // its 3-D boxes in layers 1 to 5
    };
    // A short name keeps the expected columns readable; it marks a layer that belongs to no box.
    const int o = BD::NullInt;
    const std::vector<std::pair<double, double>> square{{1, 1}, {2, 1}, {2, 2}, {1, 2}};
    const std::vector<std::pair<double, double>> third{{5, 5}, {6, 5}, {6, 6}, {5, 6}};
    const std::vector<Case> cases{
        {"box 1 in two layers", KeywordBoxFile({WithLayers(Rectangle(1, 1, 3, 3), {{1, 2}, {3, 5}}), Rectangle(5, 5, 7, 7)}),
         2, 2, {1, 1, 2, 2, 2}},
        {"box 2 after them", KeywordBoxFile({WithLayers(Rectangle(1, 1, 3, 3), {{1, 2}, {3, 5}}), Rectangle(5, 5, 7, 7)}),
         6, 6, {3, 3, 3, 3, 3}},
        {"overlapping layer lines", KeywordBoxFile({WithLayers(Rectangle(1, 1, 3, 3), {{1, 3}, {3, 5}})}), 2, 2,
         {1, 1, 2, 2, 2}},
        {"a layer no line covers", KeywordBoxFile({WithLayers(Rectangle(1, 1, 3, 3), {{1, 2}})}), 2, 2, {1, 1, o, o, o}},
        {"a later box takes only its layers",
         KeywordBoxFile({Rectangle(1, 1, 4, 4), WithLayers(Rectangle(3, 3, 6, 6), {{1, 2}})}), 3, 3, {2, 2, 1, 1, 1}},
        {"eight layer lines, the later wins",
         KeywordBoxFile({WithLayers(Rectangle(6, 6, 8, 8), {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {1, 2}, {3, 4}, {5, 5}})}),
         7, 7, {6, 6, 7, 7, 8}},
        {"a layer line over the allocated layers", KeywordBoxFile({WithLayers(Rectangle(1, 1, 3, 3), {{0, 6}})}), 2, 2,
         {1, 1, 1, 1, 1}},
        {"old layout, layer 2 of box 3",
         OldBoxFile({square, square, third}, "NLAYERB : 2\nLIBOX_1 : 1 2\nLIBOX_2 : 3 5\n"), 5, 5, {5, 5, 6, 6, 6}},
        {"old layout, one layer", OldBoxFile({square, third}), 6, 6, {2, 2, 2, 2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        BoxDifHandle h = StartOn(c.File);
        ASSERT_NE(h, nullptr);
        std::vector<int> column;
        for (int k = 1; k <= 5; ++k) column.push_back(h->Boxes3D(c.I, c.J, k));
        EXPECT_EQ(column, c.Column);
        // Without an environment box the last number is also the count, since the numbers start at
        // 1.
        EXPECT_EQ(h->LastBox3D, h->NumberOfBoxes3D);
        BD::KillBoxDif(h);
    }
}

// The sign depends on the order of the corners: counter-clockwise gives negative values inside and
// positive ones outside, clockwise the reverse. Point (3, 4) is 1 from the edge x = 2, hence -1
// and then +1.
TEST_F(ModuleBoxDifMaps, SignedDistanceToAPolygon) {
    struct Case {
        double X, Y;
        double Distance;  // for counter-clockwise corners
    };
    const std::vector<Case> cases{
        {1, 1, std::sqrt(2.0)},  // nearest a corner
        {0, 4, 2},               // nearest an edge, outside
        {3, 4, -1},              // inside
        {5, 4, 0},               // on an edge
        {5, 6, 0},               // on a corner
    };
    for (bool counterClockwise : {true, false}) {
        BoxDifHandle h = StartOn(KeywordBoxFile({Rectangle(2, 2, 5, 6, counterClockwise)}));
        for (const Case& c : cases) {
            // No case expects 99, so a call that left the distance unset would fail.
            double d = 99;
            BD::PolygonDistance(*h, c.X, c.Y, 4, d, 1);
            EXPECT_NEAR(d, counterClockwise ? c.Distance : -c.Distance, 1e-6) << c.X << " " << c.Y;
        }
        BD::KillBoxDif(h);
    }
}

}  // namespace
}  // namespace tidra::test
