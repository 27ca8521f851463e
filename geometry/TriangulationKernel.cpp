// Delaunay triangulation kernel: incremental construction in input order with
// diagonal swaps, point location by a straight walk, linear interpolation
// inside the hull and along the nearest stretch of hull outside it.

#include "geometry/Triangulation.h"

#include "foundation/Allocate.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace ModuleTriangulation {

// ---------------------------------------------------------------------------
// Neighbour lists

// A request over the allocation cap fails as an allocation does; the caller
// turns either into its stop.
void NeighbourLists::Reset(int numberOfNodes) {
    const int n = std::max(numberOfNodes, 0);
    if (!tidra::AllocationAllowed(static_cast<std::size_t>(n) + 1, sizeof(Slot))) throw std::bad_alloc();
    slots_.clear();
    slots_.resize(static_cast<std::size_t>(n) + 1);
    pool_.clear();
}

void NeighbourLists::Resize(int numberOfNodes) {
    slots_.resize(static_cast<std::size_t>(std::max(numberOfNodes, 0)) + 1);
}

void NeighbourLists::Grow(int node) {
    Slot& slot = slots_[node];
    const int newCapacity = slot.Capacity * 2;
    if (pool_.size() + static_cast<std::size_t>(newCapacity) > static_cast<std::size_t>(std::numeric_limits<int>::max()) ||
        !tidra::AllocationAllowed(pool_.size() + static_cast<std::size_t>(newCapacity), sizeof(int)))
        throw std::bad_alloc();
    const std::size_t newStart = pool_.size();
    pool_.resize(newStart + static_cast<std::size_t>(newCapacity), 0);
    const int* old = slot.Capacity == kInlineEntries ? slot.Inline : pool_.data() + slot.Start;
    std::memcpy(pool_.data() + newStart, old, sizeof(int) * static_cast<std::size_t>(slot.Length));
    slot.Start = static_cast<int>(newStart);
    slot.Capacity = newCapacity;
}

void NeighbourLists::Insert(int node, int position, int value) {
    if (slots_[node].Length == slots_[node].Capacity) Grow(node);
    int* block = Data(node);
    // 0-based: entries position-1 .. length-1 move up by one.
    ShiftBlock(position - 1, slots_[node].Length - 1, 1, block);
    block[position - 1] = value;
    ++slots_[node].Length;
}

void NeighbourLists::Remove(int node, int position) {
    ShiftBlock(position, slots_[node].Length - 1, -1, Data(node));
    --slots_[node].Length;
}

long long NeighbourLists::TotalEntries() const {
    long long total = 0;
    for (std::size_t i = 1; i < slots_.size(); ++i) total += slots_[i].Length;
    return total;
}

void NeighbourLists::Pack(std::vector<int>& AdjacencyList, std::vector<int>& ListEnd) const {
    const int n = NumberOfNodes();
    AdjacencyList.clear();
    AdjacencyList.reserve(static_cast<std::size_t>(TotalEntries()));
    ListEnd.assign(static_cast<std::size_t>(std::max(n, 0)), 0);
    for (int m = 1; m <= n; ++m) {
        for (int p = 1; p <= Length(m); ++p) AdjacencyList.push_back(Entry(m, p));
        ListEnd[m - 1] = static_cast<int>(AdjacencyList.size());
    }
}

// ---------------------------------------------------------------------------
// Kernel

namespace {

// Coordinates of the nodes as the caller gives them.
struct SpanPoints {
    std::span<const float> X, Y;
    double x(int node) const { return X[static_cast<std::size_t>(node) - 1]; }
    double y(int node) const { return Y[static_cast<std::size_t>(node) - 1]; }
};

// The copies of the coordinates that the lists keep beside each node's list.
struct ListPoints {
    const NeighbourLists& Lists;
    double x(int node) const { return Lists.PointX(node); }
    double y(int node) const { return Lists.PointY(node); }
};

// Point (px, py) on or left of the directed line a -> b.
template <class P>
bool LeftOf(const P& pts, int a, int b, double px, double py) {
    return IsLeft(pts.x(a), pts.y(a), pts.x(b), pts.y(b), px, py);
}

// The entry after `after` in node's list, cyclically (0 after a hull node's last
// real neighbour, since the boundary marker follows it).
int NextAfter(const NeighbourLists& lists, int node, int after) {
    const int p = NeighbourIndex(node, after, lists);
    return p < lists.Length(node) ? lists.Entry(node, p + 1) : lists.First(node);
}

template <class P>
bool SwapTestT(const P& p, int IN1, int IN2, int IO1, int IO2) {
    const double x1 = p.x(IO1) - p.x(IN1), y1 = p.y(IO1) - p.y(IN1);
    const double x2 = p.x(IO2) - p.x(IN1), y2 = p.y(IO2) - p.y(IN1);
    const double x3 = p.x(IO1) - p.x(IN2), y3 = p.y(IO1) - p.y(IN2);
    const double x4 = p.x(IO2) - p.x(IN2), y4 = p.y(IO2) - p.y(IN2);
    const double cos1 = x1 * x2 + y1 * y2;
    const double cos2 = x3 * x4 + y3 * y4;
    if (cos1 >= 0 && cos2 >= 0) return false;
    if (cos1 < 0 && cos2 < 0) return true;
    const double sin1 = x1 * y2 - x2 * y1;
    const double sin2 = x4 * y3 - x3 * y4;
    return sin1 * cos2 + cos1 * sin2 < 0;
}

template <class P>
void LocateT(const P& pts, int n, int StartNode, double px, double py, const NeighbourLists& Lists, int& I1, int& I2,
             int& I3) {
    I1 = I2 = I3 = 0;
    n = std::min(n, Lists.NumberOfNodes());
    if (n < 1) return;
    auto left = [&](int a, int b) { return LeftOf(pts, a, b, px, py); };

    // A walk crosses each triangle once; the budget only guards against
    // points that no comparison can place (not-a-number coordinates).
    long long budget = 4LL * n + 64;

    // Outside the hull from the visible hull edge (Na, Nb): the extreme
    // visible hull nodes counterclockwise (I1) and clockwise (I2).
    auto clockwise = [&](int from) {  // 0 when the walk goes all around
        int current = from;
        for (int steps = 0; !left(Lists.LastReal(current), current); ++steps) {
            if (steps > n) return 0;
            current = Lists.LastReal(current);
        }
        return current;
    };
    auto outside = [&](int Na, int Nb) {
        int current = Nb;
        for (int steps = 0; !left(current, Lists.First(current)); ++steps) {
            if (steps > n) return;
            current = Lists.First(current);
        }
        const int cw = clockwise(Na);
        if (cw == 0) return;
        I1 = current;
        I2 = cw;
        I3 = 0;
    };

    int S = StartNode < 1 ? 1 : std::min(StartNode, n);
    int N1 = 0, N2 = 0;
    for (;;) {
        if (--budget < 0) return;
        const int len = Lists.Length(S);
        if (len == 0) return;
        const bool hull = Lists.Last(S) == 0;
        const int real = hull ? len - 1 : len;
        bool found = false;
        if (hull) {
            const int NF = Lists.First(S);
            const int NL = Lists.Entry(S, real);
            if (!left(S, NF)) {
                outside(S, NF);
                return;
            }
            if (!left(NL, S)) {
                const int cw = clockwise(NL);
                if (cw == 0) return;
                I1 = S;
                I2 = cw;
                I3 = 0;
                return;
            }
            for (int j = 1; j < real && !found; ++j) {
                const int a = Lists.Entry(S, j), b = Lists.Entry(S, j + 1);
                if (left(S, a) && !left(S, b)) {
                    N1 = a;
                    N2 = b;
                    found = true;
                }
            }
        } else {
            for (int j = 1; j <= len && !found; ++j) {
                const int a = Lists.Entry(S, j), b = Lists.Entry(S, j < len ? j + 1 : 1);
                if (left(S, a) && !left(S, b)) {
                    N1 = a;
                    N2 = b;
                    found = true;
                }
            }
        }
        if (found) break;

        // The point is on or left of the line to every neighbour.
        if (px == pts.x(S) && py == pts.y(S)) {
            S = Lists.Entry(S, real);
            continue;
        }
        int restart = 0;
        for (int j = real; j >= 1; --j) {
            const int N = Lists.Entry(S, j);
            if (!left(N, S)) {
                restart = N;
                break;
            }
        }
        if (restart == 0) return;  // all nodes collinear with the point
        S = restart;
    }

    // Walk along the line from S toward the point: N1 stays on or right of it,
    // N2 strictly left.
    const double sx = pts.x(S), sy = pts.y(S);
    int Sp = S;
    for (;;) {
        if (--budget < 0) return;
        if (left(N1, N2)) break;
        const int N3 = NextAfter(Lists, N2, N1);
        if (N3 == 0) {
            outside(N1, N2);
            return;
        }
        if (IsLeft(sx, sy, pts.x(N3), pts.y(N3), px, py)) {
            Sp = N1;
            N1 = N3;
        } else {
            Sp = N2;
            N2 = N3;
        }
    }

    // In the triangle (N1, N2, Sp); a point on a hull edge counts as outside.
    if (Lists.OnHull(N1)) {
        if (Lists.LastReal(N1) == Sp && left(N1, Sp)) {
            I1 = N1;
            I2 = Sp;
            I3 = 0;
            return;
        }
        if (Lists.First(N1) == N2 && left(N2, N1)) {
            I1 = N2;
            I2 = N1;
            I3 = 0;
            return;
        }
    }
    I1 = N1;
    I2 = N2;
    I3 = Sp;
}

template <class P>
int AddNodeT(const P& pts, int K, NeighbourLists& Lists) {
    int I1 = 0, I2 = 0, I3 = 0;
    LocateT(pts, K - 1, K - 1, pts.x(K), pts.y(K), Lists, I1, I2, I3);
    if (I1 == 0) return 1;
    if (I3 != 0)
        AddInteriorNode(K, I1, I2, I3, Lists);
    else
        AddBoundaryNode(K, I1, I2, Lists);

    // Restore the Delaunay property around K: test each edge opposite K,
    // going counterclockwise around it from its first neighbour.
    const int A = Lists.First(K);
    int Q1 = A;
    int Q2 = Lists.Entry(K, 2);
    for (;;) {
        const int p = NeighbourIndex(Q1, Q2, Lists);
        const int R = p > 1 ? Lists.Entry(Q1, p - 1) : Lists.Last(Q1);
        if (R != 0 && SwapTestT(pts, R, K, Q2, Q1)) {
            SwapDiagonal(R, K, Q2, Q1, Lists);
            Q2 = R;  // the new edge Q1-R is tested next
            continue;
        }
        if (Q2 == A) break;
        Q1 = Q2;
        Q2 = NextAfter(Lists, K, Q1);
        if (Q2 == 0) break;
    }
    return 0;
}

}  // namespace

bool IsLeft(double X1, double Y1, double X2, double Y2, double X0, double Y0) {
    return (X2 - X1) * (Y0 - Y1) >= (X0 - X1) * (Y2 - Y1);
}

int NeighbourIndex(int V, int B, const NeighbourLists& Lists) {
    for (int p = Lists.Length(V); p >= 1; --p)
        if (Lists.Entry(V, p) == B) return p;
    return 0;
}

void ShiftBlock(int first, int last, int shift, int* Array) {
    if (shift == 0 || last < first) return;
    if (shift > 0) {
        for (int i = last; i >= first; --i) Array[i + shift] = Array[i];
    } else {
        for (int i = first; i <= last; ++i) Array[i + shift] = Array[i];
    }
}

int BuildTriangulation(int N, std::span<const float> NodeX, std::span<const float> NodeY, NeighbourLists& Lists) {
    if (N < 3 || static_cast<std::size_t>(N) > std::min(NodeX.size(), NodeY.size())) return 1;
    const SpanPoints pts{NodeX, NodeY};
    Lists.Reset(N);

    // The leading collinear nodes, ordered along their line, and the
    // direction D of that line, pointing from the anchor L[0] toward the others.
    std::vector<int> L;
    L.reserve(static_cast<std::size_t>(N));
    L.push_back(1);
    L.push_back(2);
    float Dx = NodeX[1] - NodeX[0];
    float Dy = NodeY[1] - NodeY[0];
    auto pointFromAnchor = [&](int other) {
        Dx = NodeX[static_cast<std::size_t>(other) - 1] - NodeX[static_cast<std::size_t>(L[0]) - 1];
        Dy = NodeY[static_cast<std::size_t>(other) - 1] - NodeY[static_cast<std::size_t>(L[0]) - 1];
    };

    int K = 3;
    for (;; ++K) {
        const int A = L[0];
        const double xa = pts.x(A), ya = pts.y(A), xk = pts.x(K), yk = pts.y(K);
        const double c = double(Dx) * (yk - ya) - double(Dy) * (xk - xa);
        if (c > 0) {
            std::reverse(L.begin(), L.end());
            break;
        }
        if (!(c == 0)) break;  // strictly right
        // K lies on the line.
        if (double(Dx) * (xk - xa) + double(Dy) * (yk - ya) <= 0) {
            L.insert(L.begin(), K);  // behind the anchor, or on it: the new anchor
            pointFromAnchor(L[1]);
        } else {
            std::size_t pos = L.size();
            for (std::size_t j = 1; j < L.size(); ++j) {
                const int F = L[j];
                const double xf = pts.x(F), yf = pts.y(F);
                if ((xa - xf) * (xk - xf) + (ya - yf) * (yk - yf) >= 0) {
                    pos = j;
                    break;
                }
            }
            L.insert(L.begin() + static_cast<std::ptrdiff_t>(pos), K);
            if (pos + 1 == L.size()) pointFromAnchor(K);
        }
        if (K == N) return 2;
    }

    // The fan of K over L, K to the right of the line from L's first to its
    // last member.
    const int m = static_cast<int>(L.size());
    for (int j = 0; j < m; ++j) {
        const int node = L[static_cast<std::size_t>(j)];
        if (j > 0) Lists.Append(node, L[static_cast<std::size_t>(j) - 1]);
        Lists.Append(node, K);
        if (j < m - 1) Lists.Append(node, L[static_cast<std::size_t>(j) + 1]);
        Lists.Append(node, 0);
    }
    for (int j = m - 1; j >= 0; --j) Lists.Append(K, L[static_cast<std::size_t>(j)]);
    Lists.Append(K, 0);

    for (int node = 1; node <= N; ++node)
        Lists.SetPoint(node, NodeX[static_cast<std::size_t>(node) - 1], NodeY[static_cast<std::size_t>(node) - 1]);
    const ListPoints kept{Lists};
    for (int k = K + 1; k <= N; ++k) AddNodeT(kept, k, Lists);
    return 0;
}

int AddNode(int K, std::span<const float> NodeX, std::span<const float> NodeY, NeighbourLists& Lists) {
    if (K < 2 || K > Lists.NumberOfNodes() || static_cast<std::size_t>(K) > std::min(NodeX.size(), NodeY.size()))
        return 1;
    return AddNodeT(SpanPoints{NodeX, NodeY}, K, Lists);
}

// A node inserted "between a and b" of a list (a before b counterclockwise)
// goes right after a; when a is the last entry of a cyclic list it becomes the
// new last entry.
void AddInteriorNode(int K, int I1, int I2, int I3, NeighbourLists& Lists) {
    Lists.Clear(K);
    Lists.Append(K, I1);
    Lists.Append(K, I2);
    Lists.Append(K, I3);
    Lists.Insert(I1, NeighbourIndex(I1, I2, Lists) + 1, K);
    Lists.Insert(I2, NeighbourIndex(I2, I3, Lists) + 1, K);
    Lists.Insert(I3, NeighbourIndex(I3, I1, Lists) + 1, K);
}

void AddBoundaryNode(int K, int I1, int I2, NeighbourLists& Lists) {
    Lists.Clear(K);
    Lists.Append(K, I1);
    // The hull nodes strictly between I1 and I2 (clockwise) become interior.
    const int limit = Lists.NumberOfNodes();
    int current = Lists.LastReal(I1);
    for (int steps = 0; current != I2 && current != 0 && steps < limit; ++steps) {
        const int next = Lists.LastReal(current);
        Lists.Append(K, current);
        if (Lists.OnHull(current)) Lists.Replace(current, Lists.Length(current), K);
        current = next;
    }
    Lists.Append(K, I2);
    Lists.Append(K, 0);
    // K becomes I1's last real neighbour and I2's first.
    Lists.Insert(I1, Lists.OnHull(I1) ? Lists.Length(I1) : Lists.Length(I1) + 1, K);
    Lists.Insert(I2, 1, K);
}

bool SwapTest(int IN1, int IN2, int IO1, int IO2, std::span<const float> NodeX, std::span<const float> NodeY) {
    return SwapTestT(SpanPoints{NodeX, NodeY}, IN1, IN2, IO1, IO2);
}

void SwapDiagonal(int IN1, int IN2, int IO1, int IO2, NeighbourLists& Lists) {
    Lists.Remove(IO1, NeighbourIndex(IO1, IO2, Lists));
    Lists.Remove(IO2, NeighbourIndex(IO2, IO1, Lists));
    Lists.Insert(IN1, NeighbourIndex(IN1, IO1, Lists) + 1, IN2);
    Lists.Insert(IN2, NeighbourIndex(IN2, IO2, Lists) + 1, IN1);
}

void LocateTriangle(int n, int StartNode, float PX, float PY, std::span<const float> NodeX,
                    std::span<const float> NodeY, const NeighbourLists& Lists, int& I1, int& I2, int& I3) {
    LocateT(SpanPoints{NodeX, NodeY}, n, StartNode, PX, PY, Lists, I1, I2, I3);
}

int TriangleWeights(double PX, double PY, double X1, double Y1, double X2, double Y2, double X3, double Y3,
                    double& W1, double& W2, double& W3) {
    const double d = (X3 - X2) * (Y1 - Y3) - (X1 - X3) * (Y3 - Y2);
    if (d == 0) return 1;
    W1 = ((X3 - X2) * (PY - Y2) - (Y3 - Y2) * (PX - X2)) / d;
    W2 = ((X1 - X3) * (PY - Y1) - (Y1 - Y3) * (PX - X1)) / d;
    W3 = ((X2 - X1) * (PY - Y1) - (Y2 - Y1) * (PX - X1)) / d;
    return 0;
}

float InterpolateAtPoint(int N, float PX, float PY, std::span<const float> NodeX, std::span<const float> NodeY,
                         std::span<const float> Z, const NeighbourLists& Lists, int& StartNode, int& Error) {
    const std::size_t given = std::min({NodeX.size(), NodeY.size(), Z.size()});
    if (N < 3 || StartNode < 1 || StartNode > N || static_cast<std::size_t>(N) > given) {
        Error = -1;
        return 0.0f;
    }
    const SpanPoints pts{NodeX, NodeY};
    auto z = [&](int node) { return double(Z[static_cast<std::size_t>(node) - 1]); };
    int I1 = 0, I2 = 0, I3 = 0;
    LocateT(pts, N, StartNode, PX, PY, Lists, I1, I2, I3);
    if (I1 == 0) {
        Error = -2;
        return 0.0f;
    }
    StartNode = I1;
    const double px = PX, py = PY;

    if (I3 != 0) {
        double w1 = 0, w2 = 0, w3 = 0;
        if (TriangleWeights(px, py, pts.x(I1), pts.y(I1), pts.x(I2), pts.y(I2), pts.x(I3), pts.y(I3), w1, w2, w3) !=
            0) {
            Error = -2;
            return 0.0f;
        }
        Error = 0;
        return static_cast<float>(w1 * z(I1) + w2 * z(I2) + w3 * z(I3));
    }

    // Outside: the nearest point of the hull chain going clockwise from I1.
    Error = 1;
    int A = I1;
    int B = Lists.LastReal(A);
    auto dotFrom = [&](int from, int to) {  // (P - from) . (to - from)
        return (px - pts.x(from)) * (pts.x(to) - pts.x(from)) + (py - pts.y(from)) * (pts.y(to) - pts.y(from));
    };
    if (dotFrom(A, B) <= 0) return static_cast<float>(z(A));
    for (int steps = 0; dotFrom(B, A) <= 0 && steps <= N; ++steps) {
        A = B;
        B = Lists.LastReal(A);
        if (dotFrom(A, B) <= 0) return static_cast<float>(z(A));
    }
    const double ex = pts.x(B) - pts.x(A), ey = pts.y(B) - pts.y(A);
    const double t = dotFrom(A, B) / (ex * ex + ey * ey);
    return static_cast<float>((1 - t) * z(A) + t * z(B));
}

}  // namespace ModuleTriangulation
