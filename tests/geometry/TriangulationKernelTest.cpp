// Tests of the triangulation kernel: the lists it builds in the special
// cases, a full invariant check after every insertion, agreement with an
// independent Delaunay triangulation, and interpolation inside and outside the hull.

#include "geometry/Triangulation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace ModuleTriangulation;

inline namespace TIDRA_FILE_ID {

struct NodeSet {
    std::vector<float> X, Y;
    int Size() const { return static_cast<int>(X.size()); }
    void Add(float x, float y) {
        X.push_back(x);
        Y.push_back(y);
    }
};

// A small fixed pseudo-random generator, so the sets never change.
class Lcg {
public:
    explicit Lcg(std::uint64_t seed) : state_(seed) {}
    double Next() {  // in [0, 1)
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state_ >> 11) * (1.0 / 9007199254740992.0);
    }

private:
    std::uint64_t state_;
};

NodeSet RandomNodes(int n, std::uint64_t seed, double x0 = 0, double x1 = 1000, double y0 = 0, double y1 = 600) {
    Lcg rng(seed);
    NodeSet s;
    for (int i = 0; i < n; ++i)
        s.Add(static_cast<float>(x0 + (x1 - x0) * rng.Next()), static_cast<float>(y0 + (y1 - y0) * rng.Next()));
    return s;
}

struct Packed {
    std::vector<int> AdjacencyList, ListEnd;
};

Packed PackOf(const NeighbourLists& lists) {
    Packed p;
    lists.Pack(p.AdjacencyList, p.ListEnd);
    return p;
}

double Orient(const NodeSet& s, int a, int b, int c) {
    const double ax = s.X[a - 1], ay = s.Y[a - 1];
    return (s.X[b - 1] - ax) * (s.Y[c - 1] - ay) - (s.Y[b - 1] - ay) * (s.X[c - 1] - ax);
}

// True when d lies clearly inside the circumcircle of the counterclockwise
// triangle (a, b, c); points near the circle count as outside.
bool ClearlyInCircle(const NodeSet& s, int a, int b, int c, int d) {
    const double dx = s.X[d - 1], dy = s.Y[d - 1];
    const double ax = s.X[a - 1] - dx, ay = s.Y[a - 1] - dy;
    const double bx = s.X[b - 1] - dx, by = s.Y[b - 1] - dy;
    const double cx = s.X[c - 1] - dx, cy = s.Y[c - 1] - dy;
    const double al = ax * ax + ay * ay, bl = bx * bx + by * by, cl = cx * cx + cy * cy;
    const double det = al * (bx * cy - cx * by) + bl * (cx * ay - ax * cy) + cl * (ax * by - bx * ay);
    const double scale = al * (std::abs(bx * cy) + std::abs(cx * by)) + bl * (std::abs(cx * ay) + std::abs(ax * cy)) +
                         cl * (std::abs(ax * by) + std::abs(bx * ay));
    return det > 1e-9 * scale;
}

int NextAfter(const NeighbourLists& l, int node, int after) {
    const int p = NeighbourIndex(node, after, l);
    return p < l.Length(node) ? l.Entry(node, p + 1) : l.First(node);
}

using Triangle = std::array<int, 3>;

// Every triangle once, as its sorted node numbers.
std::set<Triangle> TrianglesOf(const NeighbourLists& l, int K) {
    std::set<Triangle> t;
    for (int v = 1; v <= K; ++v) {
        const int len = l.Length(v);
        const bool hull = l.OnHull(v);
        const int real = hull ? len - 1 : len;
        for (int p = 1; p <= (hull ? real - 1 : real); ++p) {
            Triangle tri{v, l.Entry(v, p), l.Entry(v, p < real ? p + 1 : 1)};
            std::sort(tri.begin(), tri.end());
            t.insert(tri);
        }
    }
    return t;
}

// Checks the triangulation of nodes 1..K; returns the first fault found, or
// an empty text. With fullCircleTest every node is tested against every
// circumcircle, otherwise the nodes around each triangle.
std::string CheckTriangulation(const NeighbourLists& l, const NodeSet& s, int K, bool fullCircleTest = false) {
    std::ostringstream fault;
    long long entries = 0;
    int hullNodes = 0;
    for (int v = 1; v <= K; ++v) {
        const int len = l.Length(v);
        entries += len;
        if (len < 2) return "node " + std::to_string(v) + " has fewer than two entries";
        const bool hull = l.OnHull(v);
        hullNodes += hull;
        const int real = hull ? len - 1 : len;
        std::set<int> seen;
        for (int p = 1; p <= real; ++p) {
            const int e = l.Entry(v, p);
            if (e < 1 || e > K || e == v || !seen.insert(e).second)
                return "node " + std::to_string(v) + " has a bad entry " + std::to_string(e);
            if (NeighbourIndex(e, v, l) == 0)
                return "edge " + std::to_string(v) + "-" + std::to_string(e) + " is not in both lists";
        }
        // Consecutive neighbours form counterclockwise triangles, listed alike
        // by their other two nodes; the angles around the node add up.
        double angle = 0;
        for (int p = 1; p <= (hull ? real - 1 : real); ++p) {
            const int a = l.Entry(v, p), b = l.Entry(v, p < real ? p + 1 : 1);
            if (Orient(s, v, a, b) <= 0)
                return "triangle " + std::to_string(v) + "," + std::to_string(a) + "," + std::to_string(b) +
                       " is not counterclockwise";
            if (NextAfter(l, a, b) != v || NextAfter(l, b, v) != a)
                return "triangle " + std::to_string(v) + "," + std::to_string(a) + "," + std::to_string(b) +
                       " is not in its nodes' lists";
            const double ux = s.X[a - 1] - s.X[v - 1], uy = s.Y[a - 1] - s.Y[v - 1];
            const double wx = s.X[b - 1] - s.X[v - 1], wy = s.Y[b - 1] - s.Y[v - 1];
            angle += std::atan2(ux * wy - uy * wx, ux * wx + uy * wy);
        }
        if (!hull && std::abs(angle - 2 * std::numbers::pi) > 1e-6)
            return "the triangles around interior node " + std::to_string(v) + " do not close";
        if (hull) {
            if (angle > std::numbers::pi + 1e-6) return "hull node " + std::to_string(v) + " is reflex";
            const int f = l.First(v);
            if (!l.OnHull(f) || l.LastReal(f) != v)
                return "hull node " + std::to_string(v) + " and its first neighbour disagree";
            for (int u = 1; u <= K; ++u)
                if (Orient(s, v, f, u) < 0)
                    return "node " + std::to_string(u) + " lies outside hull edge " + std::to_string(v) + "-" +
                           std::to_string(f);
        }
    }
    if (entries != 6LL * K - 6 - hullNodes)
        return "the lists hold " + std::to_string(entries) + " entries, not 6N-6-B = " +
               std::to_string(6LL * K - 6 - hullNodes);
    // The hull is one cycle.
    int start = 0;
    for (int v = 1; v <= K && start == 0; ++v)
        if (l.OnHull(v)) start = v;
    int steps = 0;
    for (int v = l.First(start); v != start && steps <= K; v = l.First(v)) ++steps;
    if (steps + 1 != hullNodes) return "the hull nodes do not form one cycle";

    for (const Triangle& t : TrianglesOf(l, K)) {
        int a = t[0], b = t[1], c = t[2];
        if (Orient(s, a, b, c) < 0) std::swap(b, c);
        if (fullCircleTest) {
            for (int d = 1; d <= K; ++d)
                if (d != a && d != b && d != c && ClearlyInCircle(s, a, b, c, d))
                    return "node " + std::to_string(d) + " lies inside the circumcircle of " + std::to_string(a) +
                           "," + std::to_string(b) + "," + std::to_string(c);
        } else {
            for (int v : t)
                for (int p = 1; p <= l.Length(v); ++p) {
                    const int d = l.Entry(v, p);
                    if (d != 0 && d != a && d != b && d != c && ClearlyInCircle(s, a, b, c, d))
                        return "node " + std::to_string(d) + " lies inside the circumcircle of " +
                               std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c);
                }
        }
    }
    return {};
}

// ---------------------------------------------------------------------------

struct ListsCase {
    const char* Name;
    std::vector<std::array<float, 2>> Nodes;
    std::vector<int> AdjacencyList;
    std::vector<int> ListEnd;
};

TEST(ModuleTriangulationKernel, SmallSetsGiveTheirExactLists) {
    const ListsCase cases[] = {
        // Three nodes: each lists the next hull node counterclockwise first.
        {"left turn", {{0, 0}, {1, 0}, {0, 1}}, {2, 3, 0, 3, 1, 0, 1, 2, 0}, {3, 6, 9}},
        {"right turn", {{0, 0}, {1, 0}, {0, -1}}, {3, 2, 0, 1, 3, 0, 2, 1, 0}, {3, 6, 9}},
        // Leading collinear nodes: node 3 between 1 and 2, node 4 behind 1; node
        // 5 off the line builds the fan over the ordered line (4, 1, 3, 2),
        // reversed when node 5 is left of it.
        {"collinear, then left",
         {{0, 0}, {2, 0}, {1, 0}, {-1, 0}, {0.5f, 1}},
         {3, 5, 4, 0, 5, 3, 0, 2, 5, 1, 0, 1, 5, 0, 4, 1, 3, 2, 0},
         {4, 7, 11, 14, 19}},
        {"collinear, then right",
         {{0, 0}, {2, 0}, {1, 0}, {-1, 0}, {0.5f, -1}},
         {4, 5, 3, 0, 3, 5, 0, 1, 5, 2, 0, 5, 1, 0, 2, 3, 1, 4, 0},
         {4, 7, 11, 14, 19}},
        // A collinear node behind the anchor on a slanted line, then one
        // beyond the far end: the line is ordered (4, 1, 2, 3).
        {"slanted line",
         {{0, 0}, {1, 2}, {2, 4}, {-1, -2}, {3, 0}},
         {4, 5, 2, 0, 1, 5, 3, 0, 2, 5, 0, 5, 1, 0, 3, 2, 1, 4, 0},
         {4, 8, 11, 14, 19}},
        // The square's two diagonals are equally good: the one built first stays.
        {"square, diagonal 1-3",
         {{0, 0}, {1, 0}, {1, 1}, {0, 1}},
         {2, 3, 4, 0, 3, 1, 0, 4, 1, 2, 0, 1, 3, 0},
         {4, 7, 11, 14}},
        {"square, diagonal 2-3",
         {{0, 0}, {1, 0}, {0, 1}, {1, 1}},
         {2, 3, 0, 4, 3, 1, 0, 1, 2, 4, 0, 3, 2, 0},
         {3, 7, 11, 14}},
    };
    for (const ListsCase& c : cases) {
        SCOPED_TRACE(c.Name);
        NodeSet s;
        for (auto [x, y] : c.Nodes) s.Add(x, y);
        NeighbourLists lists;
        ASSERT_EQ(BuildTriangulation(s.Size(), s.X, s.Y, lists), 0);
        const Packed p = PackOf(lists);
        EXPECT_EQ(p.AdjacencyList, c.AdjacencyList);
        EXPECT_EQ(p.ListEnd, c.ListEnd);
        EXPECT_EQ(CheckTriangulation(lists, s, s.Size(), true), "");
    }
}

TEST(ModuleTriangulationKernel, BuildErrorCodes) {
    NeighbourLists lists;
    NodeSet two;
    two.Add(0, 0);
    two.Add(1, 1);
    EXPECT_EQ(BuildTriangulation(2, two.X, two.Y, lists), 1);
    EXPECT_EQ(BuildTriangulation(0, two.X, two.Y, lists), 1);

    NodeSet line;  // collinear, in mixed order along a slanted line
    for (float t : {0.f, 4.f, 2.f, -3.f, 7.f, 1.f, -1.f}) line.Add(1 + t, 2 - 0.5f * t);
    EXPECT_EQ(BuildTriangulation(line.Size(), line.X, line.Y, lists), 2);
    EXPECT_EQ(BuildTriangulation(3, line.X, line.Y, lists), 2);
}

// Builds node by node and checks the whole triangulation after every insertion.
TEST(ModuleTriangulationKernel, InvariantsHoldAfterEveryInsertion) {
    struct Case {
        const char* Name;
        NodeSet Nodes;
    };
    std::vector<Case> cases;
    cases.push_back({"random", RandomNodes(200, 7)});
    {
        NodeSet s;  // a collinear start (between, behind, beyond), then random nodes on both sides
        for (float x : {200.f, 300.f, 250.f, 100.f, 400.f, 150.f}) s.Add(x, 300.0f);
        const NodeSet r = RandomNodes(150, 11);
        for (int i = 0; i < r.Size(); ++i) s.Add(r.X[i], r.Y[i]);
        cases.push_back({"collinear start", s});
    }
    {
        NodeSet s;  // a grid row by row: collinear hull nodes and cocircular quadruples
        for (int j = 0; j < 10; ++j)
            for (int i = 0; i < 10; ++i) s.Add(static_cast<float>(i), static_cast<float>(j));
        cases.push_back({"grid by rows", s});
    }
    {
        NodeSet s;  // the same grid in scrambled order
        for (int k = 0; k < 100; ++k) {
            const int m = (k * 37) % 100;
            s.Add(static_cast<float>(m % 10), static_cast<float>(m / 10));
        }
        cases.push_back({"grid scrambled", s});
    }
    {
        NodeSet s;  // nodes on a circle, then its centre and a few more
        for (int k = 0; k < 24; ++k) {
            const double a = 2 * std::numbers::pi * ((k * 5) % 24) / 24.0;
            s.Add(static_cast<float>(10 * std::cos(a)), static_cast<float>(10 * std::sin(a)));
        }
        s.Add(0, 0);
        s.Add(3, 1);
        s.Add(-20, 0.5f);
        cases.push_back({"circle", s});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const NodeSet& s = c.Nodes;
        NeighbourLists lists;
        int first = 3;
        while (BuildTriangulation(first, s.X, s.Y, lists) != 0) ++first;
        ASSERT_EQ(CheckTriangulation(lists, s, first), "") << "after node " << first;
        for (int k = first + 1; k <= s.Size(); ++k) {
            lists.Resize(k);
            ASSERT_EQ(AddNode(k, s.X, s.Y, lists), 0);
            ASSERT_EQ(CheckTriangulation(lists, s, k), "") << "after node " << k;
        }
        EXPECT_EQ(CheckTriangulation(lists, s, s.Size(), true), "");

        // Building all at once gives the same lists.
        NeighbourLists whole;
        ASSERT_EQ(BuildTriangulation(s.Size(), s.X, s.Y, whole), 0);
        EXPECT_EQ(PackOf(whole).AdjacencyList, PackOf(lists).AdjacencyList);
    }
}

std::filesystem::path DataDir() { return TIDRA_GEOMETRY_TEST_DATA; }

// The fixture holds the points in qdelaunay's input form and the triangles
// that "qdelaunay i Qt" gave for them (0-based node indices).
TEST(ModuleTriangulationKernel, AgreesWithIndependentDelaunayTriangulation) {
    std::ifstream points(DataDir() / "TriangulationPoints.txt");
    ASSERT_TRUE(points) << DataDir();
    int dim = 0, n = 0;
    points >> dim >> n;
    ASSERT_EQ(dim, 2);
    NodeSet s;
    for (int i = 0; i < n; ++i) {
        double x = 0, y = 0;
        points >> x >> y;
        s.Add(static_cast<float>(x), static_cast<float>(y));
    }
    ASSERT_TRUE(points);

    std::ifstream judge(DataDir() / "TriangulationQdelaunay.txt");
    ASSERT_TRUE(judge);
    int count = 0;
    judge >> count;
    std::set<Triangle> expected;
    for (int i = 0; i < count; ++i) {
        Triangle t{};
        judge >> t[0] >> t[1] >> t[2];
        for (int& v : t) ++v;
        std::sort(t.begin(), t.end());
        expected.insert(t);
    }
    ASSERT_TRUE(judge);
    ASSERT_EQ(static_cast<int>(expected.size()), count);

    NeighbourLists lists;
    ASSERT_EQ(BuildTriangulation(n, s.X, s.Y, lists), 0);
    EXPECT_EQ(TrianglesOf(lists, n), expected);
}

TEST(ModuleTriangulationKernel, InterpolationInsideOnEdgesAndOutside) {
    // A square with its centre: interior edges from the corners to node 5.
    NodeSet s;
    for (auto [x, y] : {std::array<float, 2>{0, 0}, {2, 0}, {2, 2}, {0, 2}, {1, 1}}) s.Add(x, y);
    const std::vector<float> z{1, 3, 7, 5, 4};
    NeighbourLists lists;
    ASSERT_EQ(BuildTriangulation(s.Size(), s.X, s.Y, lists), 0);

    struct Case {
        const char* Name;
        float PX, PY;
        float Value;
        int Error;
    };
    const Case cases[] = {
        {"on a hull edge: outside, by projection", 1, 0, 2, 1},
        {"on an interior edge: inside", 0.5f, 0.5f, 2.5f, 0},
        {"on another interior edge", 1.5f, 1.5f, 5.5f, 0},
        {"at the interior node", 1, 1, 4, 0},
        {"inside a triangle", 1, 0.5f, 3, 0},
        {"outside, projects onto the edge 1-2", 0.5f, -3, 1.5f, 1},
        {"outside, projects onto the edge 4-1", -1, 1.5f, 4, 1},
        {"outside beyond the corner 3", 3, 2.5f, 7, 1},
        {"outside beyond the corner 1", -0.5f, -0.25f, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        for (int start = 1; start <= 5; ++start) {
            int node = start, error = 99;
            const float v = InterpolateAtPoint(5, c.PX, c.PY, s.X, s.Y, z, lists, node, error);
            EXPECT_EQ(error, c.Error) << "from node " << start;
            EXPECT_NEAR(v, c.Value, 1e-6) << "from node " << start;
        }
    }
    // At a hull node: its value, whichever side it is found from.
    for (int start = 1; start <= 5; ++start) {
        int node = start, error = 99;
        EXPECT_NEAR(InterpolateAtPoint(5, 2, 2, s.X, s.Y, z, lists, node, error), 7.0f, 1e-6);
        EXPECT_GE(error, 0);
    }

    int node = 0, error = 0;
    EXPECT_EQ(InterpolateAtPoint(5, 1, 1, s.X, s.Y, z, lists, node, error), 0.0f);
    EXPECT_EQ(error, -1);
    node = 6;
    InterpolateAtPoint(5, 1, 1, s.X, s.Y, z, lists, node, error);
    EXPECT_EQ(error, -1);
    node = 1;
    InterpolateAtPoint(2, 1, 1, s.X, s.Y, z, lists, node, error);
    EXPECT_EQ(error, -1);
    // A point no comparison can place finds no triangle, and the walk ends.
    node = 5;
    InterpolateAtPoint(5, std::nanf(""), 1, s.X, s.Y, z, lists, node, error);
    EXPECT_EQ(error, -2);
    node = 1;
    InterpolateAtPoint(5, 1, std::nanf(""), s.X, s.Y, z, lists, node, error);
    EXPECT_EQ(error, -2);
}

TEST(ModuleTriangulationKernel, LinearFunctionIsReproducedInsideTheHull) {
    const NodeSet s = RandomNodes(400, 3, 0, 1000, 0, 600);
    std::vector<float> z(s.X.size());
    auto f = [](double x, double y) { return 12.5 + 0.03 * x - 0.07 * y; };
    for (std::size_t i = 0; i < z.size(); ++i) z[i] = static_cast<float>(f(s.X[i], s.Y[i]));
    NeighbourLists lists;
    ASSERT_EQ(BuildTriangulation(s.Size(), s.X, s.Y, lists), 0);

    Lcg rng(99);
    int node = 1;
    for (int k = 0; k < 2000; ++k) {
        const float px = static_cast<float>(100 + 800 * rng.Next()), py = static_cast<float>(60 + 480 * rng.Next());
        int error = 99;
        const float v = InterpolateAtPoint(s.Size(), px, py, s.X, s.Y, z, lists, node, error);
        ASSERT_EQ(error, 0) << px << " " << py;
        ASSERT_NEAR(v, f(px, py), 1e-4) << px << " " << py;
    }
}

TEST(ModuleTriangulationKernel, PredicatesAndListShifts) {
    EXPECT_TRUE(IsLeft(0, 0, 1, 0, 0.5, 1));
    EXPECT_FALSE(IsLeft(0, 0, 1, 0, 0.5, -1));
    EXPECT_TRUE(IsLeft(0, 0, 1, 0, 3, 0));  // on the line counts as left
    EXPECT_TRUE(IsLeft(0, 0, 1, 0, -3, 0));

    int a[] = {1, 2, 3, 4, 5, 0, 0};
    ShiftBlock(1, 3, 2, a);
    EXPECT_EQ((std::vector<int>(a, a + 7)), (std::vector<int>{1, 2, 3, 2, 3, 4, 0}));
    ShiftBlock(3, 5, -2, a);
    EXPECT_EQ((std::vector<int>(a, a + 7)), (std::vector<int>{1, 2, 3, 4, 3, 4, 0}));
    ShiftBlock(4, 3, 1, a);
    ShiftBlock(0, 6, 0, a);
    EXPECT_EQ((std::vector<int>(a, a + 7)), (std::vector<int>{1, 2, 3, 4, 3, 4, 0}));

    double w1 = 0, w2 = 0, w3 = 0;
    EXPECT_EQ(TriangleWeights(0.25, 0.25, 0, 0, 1, 0, 0, 1, w1, w2, w3), 0);
    EXPECT_DOUBLE_EQ(w1, 0.5);
    EXPECT_DOUBLE_EQ(w2, 0.25);
    EXPECT_DOUBLE_EQ(w3, 0.25);
    EXPECT_EQ(TriangleWeights(0.25, 0.25, 0, 0, 1, 1, 2, 2, w1, w2, w3), 1);

    // A list that outgrows its first block keeps its entries.
    NeighbourLists lists;
    lists.Reset(2);
    for (int i = 1; i <= 40; ++i) lists.Insert(1, 1, i);
    lists.Append(2, 7);
    ASSERT_EQ(lists.Length(1), 40);
    for (int p = 1; p <= 40; ++p) EXPECT_EQ(lists.Entry(1, p), 41 - p);
    lists.Remove(1, 1);
    EXPECT_EQ(lists.First(1), 39);
    EXPECT_EQ(lists.Last(1), 1);
    EXPECT_EQ(lists.First(2), 7);
    EXPECT_EQ(NeighbourIndex(1, 20, lists), 20);
    EXPECT_EQ(NeighbourIndex(1, 40, lists), 0);
}

}  // namespace
