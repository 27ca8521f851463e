// Tests of the triangulation object: construction and its refusals,
// interpolation, holders and what a locked object answers (the lock texts
// are in the contract test).

#include "geometry/Triangulation.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace ModuleTriangulation;
using tidra::test::CaptureOutput;

inline namespace TIDRA_FILE_ID {

const std::vector<float> kTriangleX{0, 4, 0};
const std::vector<float> kTriangleY{0, 0, 4};
const std::vector<float> kTriangleZ{1, 5, 9};

TriangulationHandle MakeTriangle() {
    TriangulationHandle h = nullptr;
    int stat = -1;
    ConstructInterpolation(h, h, 3, kTriangleX, kTriangleY, &stat);
    EXPECT_EQ(stat, 0);
    return h;
}

TEST(ModuleTriangulationObject, ThreeNodesInterpolateInsideAndOutside) {
    TriangulationHandle h = MakeTriangle();
    ASSERT_NE(h, nullptr);
    int ready = 0;
    Ready(h, ready);
    EXPECT_EQ(ready, 9);

    struct Case {
        const char* Name;
        float X, Y, Value;
    };
    const Case cases[] = {
        {"inside: barycentric mix", 1, 1, 0.5f * 1 + 0.25f * 5 + 0.25f * 9},
        {"at a node", 4, 0, 5},
        {"on the hull edge 1-2", 2, 0, 3},
        {"outside, along the nearest edge 2-3", 4, 4, 7},
        {"outside, along the edge 1-2", 1, -5, 2},
        {"outside, nearest node 1", -1, -2, 1},
        {"outside, nearest node 2", 6, -1, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        int stat = -1;
        EXPECT_NEAR(InterPolation(h, 3, kTriangleZ, c.X, c.Y, &stat), c.Value, 1e-6);
        EXPECT_EQ(stat, 0);
    }
    Ready(h, ready);
    EXPECT_EQ(ready, 9);

    int stat = -1;
    KillTriangulation(h, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(h, nullptr);
    KillTriangulation(h, &stat);
    EXPECT_EQ(stat, 1);
}

TEST(ModuleTriangulationObject, ConstructionRefusals) {
    const float nan = std::nanf("");
    struct Case {
        const char* Name;
        int N;
        std::vector<float> X, Y;
        std::vector<std::string> Lines;
        const char* Stop;
    };
    const Case cases[] = {
        {"two nodes", 2, {0, 1}, {0, 1}, {" Insuficient number of triangulation nodes"},
         "ConstructInterpolation - ModuleTriangulation - ERR03"},
        {"no nodes", 0, {}, {}, {" Insuficient number of triangulation nodes"},
         "ConstructInterpolation - ModuleTriangulation - ERR03"},
        {"collinear nodes", 4, {0, 2, 1, 3}, {1, 5, 3, 7}, {}, "ConstructInterpolation - ModuleTriangulation - ERR13"},
        // Nodes 3, 5 and 6 coincide, and nodes 4 and 7: the pair reported is
        // the one whose second node comes first.
        {"duplicate nodes",
         7,
         {0, 1, 2, 3, 2, 2, 3},
         {0, 1, 0, 5, 0, 0, 5},
         {" Duplicate triangulation nodes 3 5"},
         "ConstructInterpolation - ModuleTriangulation - ERR18"},
        {"duplicate of the last node",
         5,
         {0, 1, 2, 3, 1},
         {0, 1, 0, 5, 1},
         {" Duplicate triangulation nodes 2 5"},
         "ConstructInterpolation - ModuleTriangulation - ERR18"},
        {"duplicate with signed zeros", 4, {0, 1, -0.0f, 2}, {0, 0, 0, 2}, {" Duplicate triangulation nodes 1 3"},
         "ConstructInterpolation - ModuleTriangulation - ERR18"},
        {"coordinate not a number", 4, {0, 1, 2, 3}, {0, 1, nan, 0}, {" Invalid triangulation node coordinates 3"},
         "ConstructInterpolation - ModuleTriangulation - ERR19"},
        {"infinite coordinate", 3, {0, INFINITY, 2}, {0, 1, 0}, {" Invalid triangulation node coordinates 2"},
         "ConstructInterpolation - ModuleTriangulation - ERR19"},
        {"fewer coordinates than nodes", 4, {0, 1, 0}, {0, 0, 1}, {" Fewer triangulation node coordinates than nodes"},
         "ConstructInterpolation - ModuleTriangulation - ERR20"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        CaptureOutput out;
        TriangulationHandle h = nullptr;
        EXPECT_STOP(ConstructInterpolation(h, h, c.N, c.X, c.Y), c.Stop);
        EXPECT_EQ(out.OutLines(), c.Lines);
        EXPECT_EQ(h, nullptr);  // nothing half-built is left behind
    }
}

TEST(ModuleTriangulationObject, InterpolationRefusals) {
    TriangulationHandle h = MakeTriangle();
    {
        CaptureOutput out;
        EXPECT_STOP(InterPolation(h, 4, std::vector<float>{1, 2, 3, 4}, 1, 1), "InterPolation - ModuleTriangulation - ERR01");
        EXPECT_EQ(out.OutLines(),
                  (std::vector<std::string>{" Number of triangulation nodes diferent from the initial number"}));
    }
    {
        CaptureOutput out;
        EXPECT_STOP(InterPolation(h, 3, std::vector<float>{1, 2}, 1, 1), "InterPolation - ModuleTriangulation - ERR13");
        EXPECT_EQ(out.OutLines(), (std::vector<std::string>{" Fewer triangulation node values than nodes"}));
    }
    {
        CaptureOutput out;
        EXPECT_STOP(InterPolation(h, 3, kTriangleZ, std::nanf(""), 1), "InterPolation - ModuleTriangulation - ERR07");
        EXPECT_EQ(out.OutLines(), (std::vector<std::string>{" STAT = -2"}));
    }
    // Each stop gave the write lock back while it unwound.
    int ready = 0;
    Ready(h, ready);
    EXPECT_EQ(ready, 9);
    int stat = -1;
    EXPECT_NEAR(InterPolation(h, 3, kTriangleZ, 0, 2, &stat), 5.0f, 1e-6);
    EXPECT_EQ(stat, 0);
    KillTriangulation(h);
}

TEST(ModuleTriangulationObject, AbsentOrLockedObjectReturnsItsStatus) {
    TriangulationHandle none = nullptr;
    int stat = -1;
    InterPolation(none, 3, kTriangleZ, 1, 1, &stat);
    EXPECT_EQ(stat, 1);

    TriangulationHandle h = MakeTriangle();
    Write_Lock(h);
    InterPolation(h, 3, kTriangleZ, 1, 1, &stat);
    EXPECT_EQ(stat, 8);
    {
        CaptureOutput out;
        EXPECT_STOP(KillTriangulation(h), "Subroutine Write_Lock; module ModuleTriangulation. ERR02.");
        EXPECT_EQ(out.OutLines(),
                  (std::vector<std::string>{"", " Fatal error. Trying to WRITE_LOCK when it is already WRITE_LOCK."}));
    }
    Write_Unlock(h);
    Read_Lock(h);
    InterPolation(h, 3, kTriangleZ, 1, 1, &stat);
    EXPECT_EQ(stat, 7);
    Read_Unlock(h);
    KillTriangulation(h, &stat);
    EXPECT_EQ(stat, 0);
}

TEST(ModuleTriangulationObject, HoldersShareOneObject) {
    TriangulationHandle h = MakeTriangle();
    std::vector<int> adjacency, listEnd;
    GetPackedLists(h, adjacency, listEnd);

    // A second construction on the same handle adds a holder; the new nodes
    // are not looked at.
    TriangulationHandle first = h;
    int stat = -1;
    ConstructInterpolation(h, h, 2, std::vector<float>{5, 6}, std::vector<float>{7, 8}, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(h, first);
    EXPECT_EQ(h->Header.Users, 2);
    std::vector<int> adjacency2, listEnd2;
    GetPackedLists(h, adjacency2, listEnd2);
    EXPECT_EQ(adjacency2, adjacency);
    EXPECT_EQ(listEnd2, listEnd);

    TriangulationHandle other = h;
    KillTriangulation(other, &stat);  // one holder less, the object stays
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(h->Header.Users, 1);
    EXPECT_NEAR(InterPolation(h, 3, kTriangleZ, 1, 1, &stat), 4.0f, 1e-6);
    KillTriangulation(h, &stat);
    EXPECT_EQ(stat, 0);
}

TEST(ModuleTriangulationObject, StatusCodes) {
    int codes[8] = {};
    GetTriangulationStatusCodes(&codes[0], &codes[1], &codes[2], &codes[3], &codes[4], &codes[5], &codes[6],
                                &codes[7]);
    EXPECT_EQ(std::vector<int>(codes, codes + 8), (std::vector<int>{-99, 0, 1, 2, 7, 8, 9, 12}));
    GetTriangulationStatusCodes();
}

}  // namespace
