// ModuleTriangulation: Delaunay triangulation of scattered nodes in the plane
// and linear interpolation of node values over it.
//
// The kernel builds the triangulation one node at a time in input order and
// keeps it Delaunay by diagonal swaps; the object wraps it as a model module
// that is built once from the node coordinates and interpolates any set of
// node values at any point.
#pragma once

#include "foundation/Instance.h"

#include <span>
#include <vector>

namespace ModuleTriangulation {

// ---------------------------------------------------------------------------
// Neighbour lists of a triangulation of nodes 1..N.
//
// The list of a node holds its neighbours counterclockwise around it. A node on
// the convex hull has a list that ends with the boundary marker 0; its first
// neighbour is the next hull node counterclockwise and its last real neighbour
// (the entry before the 0) the previous one. An interior node's list is cyclic.
// Positions in a list run from 1 to Length(node).
//
// Each node keeps its list in a place of its own, so that an insertion or a
// removal moves only the entries of that one list.
class NeighbourLists {
public:
    // Room for nodes 1..numberOfNodes, every list empty.
    void Reset(int numberOfNodes);
    // Room for nodes 1..numberOfNodes, keeping the lists of the nodes kept.
    void Resize(int numberOfNodes);

    int NumberOfNodes() const { return static_cast<int>(slots_.size()) - 1; }
    int Length(int node) const { return slots_[node].Length; }
    int Entry(int node, int position) const { return Data(node)[position - 1]; }
    int First(int node) const { return Data(node)[0]; }
    int Last(int node) const { return Data(node)[slots_[node].Length - 1]; }
    // True when the node's list ends with the boundary marker.
    bool OnHull(int node) const { return slots_[node].Length > 0 && Last(node) == 0; }
    // The last entry that is not the boundary marker.
    int LastReal(int node) const { return OnHull(node) ? Entry(node, slots_[node].Length - 1) : Last(node); }

    // The value becomes entry `position` (1..Length+1); later entries move up.
    void Insert(int node, int position, int value);
    void Append(int node, int value) { Insert(node, slots_[node].Length + 1, value); }
    // Entry `position` goes; later entries move down.
    void Remove(int node, int position);
    void Replace(int node, int position, int value) { Data(node)[position - 1] = value; }

    // A copy of the node's coordinates kept beside its list, so that a walk
    // through the triangulation reads one record per node.
    void SetPoint(int node, float x, float y) {
        slots_[node].X = x;
        slots_[node].Y = y;
    }
    float PointX(int node) const { return slots_[node].X; }
    float PointY(int node) const { return slots_[node].Y; }
    void Clear(int node) { slots_[node].Length = 0; }

    // Number of entries of all lists together (boundary markers included).
    long long TotalEntries() const;
    // The lists packed in node-number order without gaps: node m's list is
    // AdjacencyList[ListEnd[m-2] .. ListEnd[m-1]-1] (0-based vectors, ListEnd
    // holding the running totals).
    void Pack(std::vector<int>& AdjacencyList, std::vector<int>& ListEnd) const;

private:
    void Grow(int node);

    // One cache line per node: the list is kept in the record itself while it
    // is short (most are), in the pool when it has outgrown the record.
    static constexpr int kInlineEntries = 11;
    struct alignas(64) Slot {
        float X = 0, Y = 0;                // a copy of the node's coordinates
        int Start = 0;                     // first place of the list in the pool
        int Length = 0;                    // entries in use
        int Capacity = kInlineEntries;     // places available
        int Inline[kInlineEntries] = {};   // the list while Capacity is kInlineEntries
    };
    const int* Data(int node) const {
        const Slot& s = slots_[node];
        return s.Capacity == kInlineEntries ? s.Inline : pool_.data() + s.Start;
    }
    int* Data(int node) {
        Slot& s = slots_[node];
        return s.Capacity == kInlineEntries ? s.Inline : pool_.data() + s.Start;
    }

    std::vector<int> pool_;    // lists that outgrew their record
    std::vector<Slot> slots_;  // per node (index 0 unused)
};

// ---------------------------------------------------------------------------
// The kernel. Node m has the coordinates NodeX[m-1], NodeY[m-1]; geometric
// tests are evaluated in double precision from the 4-byte coordinates.

// Builds the triangulation of nodes 1..N. Returns 0 when built, 1 when N < 3
// (or the coordinates hold fewer than N nodes), 2 when all nodes are collinear
// (the lists are then unusable).
int BuildTriangulation(int N, std::span<const float> NodeX, std::span<const float> NodeY, NeighbourLists& Lists);

// Adds node K to the triangulation of nodes 1..K-1. Returns 0, or 1 when nodes
// 1..K-1 are all collinear or Lists has no room for node K (nothing changes).
int AddNode(int K, std::span<const float> NodeX, std::span<const float> NodeY, NeighbourLists& Lists);

// Inserts K inside the counterclockwise triangle (I1, I2, I3).
void AddInteriorNode(int K, int I1, int I2, int I3, NeighbourLists& Lists);

// Inserts K outside the hull, joined to the hull chain that runs clockwise
// from I1 to I2.
void AddBoundaryNode(int K, int I1, int I2, NeighbourLists& Lists);

// True when the diagonal IO1-IO2 of the quadrilateral with opposite vertices
// IN1 and IN2 is to be replaced by IN1-IN2 (circumcircle test by angles).
bool SwapTest(int IN1, int IN2, int IO1, int IO2, std::span<const float> NodeX, std::span<const float> NodeY);

// Replaces the edge IO1-IO2 by IN1-IN2.
void SwapDiagonal(int IN1, int IN2, int IO1, int IO2, NeighbourLists& Lists);

// Finds where the point lies in the triangulation of nodes 1..n, walking from
// the start node. Inside (edges included): I1, I2, I3 counterclockwise.
// Outside, or on a hull edge: I1 and I2 are the extreme hull nodes visible from
// the point (the chain from I1 to I2 runs clockwise) and I3 = 0. All nodes
// collinear with the point: I1 = I2 = I3 = 0.
void LocateTriangle(int n, int StartNode, float PX, float PY, std::span<const float> NodeX,
                    std::span<const float> NodeY, const NeighbourLists& Lists, int& I1, int& I2, int& I3);

// True when (X0, Y0) lies on or to the left of the directed line from
// (X1, Y1) to (X2, Y2).
bool IsLeft(double X1, double Y1, double X2, double Y2, double X0, double Y0);

// Position of B in V's list, searched from the end backward; 0 when absent.
int NeighbourIndex(int V, int B, const NeighbourLists& Lists);

// Moves the entries first..last of the array by shift positions (up when
// positive, down when negative); nothing when shift is 0 or last < first.
void ShiftBlock(int first, int last, int shift, int* Array);

// Barycentric weights of (PX, PY) in the triangle of the three vertices.
// Returns 1 (and leaves the weights) when the triangle has zero area, else 0.
int TriangleWeights(double PX, double PY, double X1, double Y1, double X2, double Y2, double X3, double Y3,
                    double& W1, double& W2, double& W3);

// Value at the point interpolated from the node values Z (Z[m-1] at node m).
// Error: 0 inside the hull, 1 extrapolated outside it, -1 fewer than three
// nodes (or arrays shorter than N) or start node outside 1..N, -2 no triangle
// found or zero-area triangle.
// The start node becomes the first node of the triangle found.
float InterpolateAtPoint(int N, float PX, float PY, std::span<const float> NodeX, std::span<const float> NodeY,
                         std::span<const float> Z, const NeighbourLists& Lists, int& StartNode, int& Error);

// ---------------------------------------------------------------------------
// The triangulation object.

struct TriangulationObject {
    tidra::InstanceHeader Header;
    std::vector<float> NodeX;  // node m at index m-1
    std::vector<float> NodeY;
    NeighbourLists Lists;
    int NumberOfNodes = 0;
};
using TriangulationHandle = TriangulationObject*;

// Builds a new object from N nodes, or adds a holder to the object that
// ObjTriangulation already refers to (the nodes are then not looked at).
// Callers pass one and the same handle variable as the first two arguments.
void ConstructInterpolation(TriangulationHandle& ObjTriangulation, TriangulationHandle& TriangulationID,
                            int NumberOfNodes, std::span<const float> XNodes, std::span<const float> YNodes,
                            int* STAT = nullptr);

// The value at (XPoint, YPoint) interpolated from the node values; outside
// the hull, along the nearest stretch of the hull. When the object is absent
// or locked, STAT takes its status and the value is 0.
float InterPolation(TriangulationHandle ObjTriangulation, int NumberOfNodes, std::span<const float> NodeValues,
                    float XPoint, float YPoint, int* STAT = nullptr);

// One holder less; the last one frees the object. The handle is null afterwards.
void KillTriangulation(TriangulationHandle& ObjTriangulation, int* STAT = nullptr);

void AssociateTriangulation(TriangulationHandle ObjTriangulation, TriangulationHandle& SecondHandle);
void DeassociateAppTriangulation(TriangulationHandle& ObjTriangulation);

// The status codes -99, 0, 1, 2, 7, 8, 9 and 12, in this order.
void GetTriangulationStatusCodes(int* UNDEFINED = nullptr, int* SUCCESS = nullptr, int* NOT_CONSTRUCTED = nullptr,
                                 int* CODE2 = nullptr, int* READ_LOCKED = nullptr,
                                 int* WRITE_LOCKED = nullptr, int* IDLE = nullptr, int* NO_USERS = nullptr);

// The module's lock texts.
const tidra::LockTexts& TriangulationLocks();
void Ready(TriangulationHandle ObjTriangulation, int& ReadyState);
void Write_Lock(TriangulationHandle ObjTriangulation);
void Write_Unlock(TriangulationHandle ObjTriangulation);
void Read_Lock(TriangulationHandle ObjTriangulation);
void Read_Unlock(TriangulationHandle ObjTriangulation);

// For tests: the object's neighbour lists in their packed form.
void GetPackedLists(TriangulationHandle ObjTriangulation, std::vector<int>& AdjacencyList, std::vector<int>& ListEnd);

}  // namespace ModuleTriangulation
