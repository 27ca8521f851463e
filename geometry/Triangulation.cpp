// The triangulation object: construction from the node coordinates,
// interpolation of node values at a point, release, and the module's locks.

#include "geometry/Triangulation.h"

#include "foundation/Allocate.h"
#include "foundation/Format.h"
#include "foundation/Runtime.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>

namespace ModuleTriangulation {

namespace {

// The first node (in node order) with a coordinate that is not a finite
// number, or 0.
int FirstNonFiniteNode(std::span<const float> x, std::span<const float> y, int n) {
    // Node numbers are reported from 1, which leaves 0 free to mean that no bad node was found.
    // Infinite values are rejected as well as NaN.
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(x[static_cast<std::size_t>(i)]) || !std::isfinite(y[static_cast<std::size_t>(i)]))
            return i + 1;
    return 0;
}

// Two nodes with equal coordinates: the pair whose second node comes first in
// node order, with the first node of that coordinate. Returns false when all
// nodes are distinct.
bool FindDuplicateNodes(std::span<const float> x, std::span<const float> y, int n, int& first, int& second) {
    // Sorting node indices by x, then y, then index puts equal points side by side, so one pass
    // over neighbours replaces a comparison of all pairs. The coordinates must be finite, because
    // a NaN would break the ordering std::sort requires.
    std::vector<int> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        if (x[a] != x[b]) return x[a] < x[b];
        if (y[a] != y[b]) return y[a] < y[b];
        return a < b;
    });
    second = 0;
    for (std::size_t k = 1; k < order.size(); ++k) {
        const int a = order[k - 1], b = order[k];
        // Within a group of equal points the node numbers ascend; only the
        // group's first two matter.
        if (x[a] == x[b] && y[a] == y[b] && (k < 2 || x[order[k - 2]] != x[a] || y[order[k - 2]] != y[a])) {
            // The smallest second node wins across all groups. If nodes 2, 5 and 9 coincide and
            // nodes 3 and 4 coincide, the candidates are (2, 5) and (3, 4), and the result is 3
            // and 4.
            if (second == 0 || b + 1 < second) {
                first = a + 1;
                second = b + 1;
            }
        }
    }
    return second != 0;
}

}  // namespace

void ConstructInterpolation(TriangulationHandle& ObjTriangulation, TriangulationHandle& TriangulationID,
                            int NumberOfNodes, std::span<const float> XNodes, std::span<const float> YNodes,
                            int* STAT) {
    // A handle that names an instance gets one holder more.
    if (ObjTriangulation) return tidra::AssociateHolder(ObjTriangulation, TriangulationID, STAT);

    // From here on a new object is built: it is locked, published through both handles, checked,
    // filled and triangulated, then unlocked. STAT is written only at the end, as failures on this
    // path stop the program.
    TriangulationHandle me = nullptr;
    const auto err01 =
        tidra::AllocationStop::Plain("Subroutine ConstructInterpolation; Module ModuleTriangulation. ERR01.");
    tidra::AllocateOrStop(1, sizeof(TriangulationObject), err01, [&] { me = new TriangulationObject(); });
    // The lock is taken before either handle names the object, so nobody can find it idle while it
    // is still incomplete.
    Write_Lock(me);
    ObjTriangulation = me;
    tidra::AssociateAppHolder(me, TriangulationID);
    // A stop during construction leaves no half-built object behind.
    tidra::ScopeExit discard([&] {
        // A handle is cleared only if it still names this object. When both parameters are the
        // same variable, the second test finds it already null and does nothing.
        if (ObjTriangulation == me) ObjTriangulation = nullptr;
        if (TriangulationID == me) TriangulationID = nullptr;
        delete me;
    });

    const int N = NumberOfNodes;
    if (N < 3) {
        tidra::WriteLine("Insuficient number of triangulation nodes");
        tidra::Stop("ConstructInterpolation - ModuleTriangulation - ERR03");
    }
    // The spans may be longer than N, and only their first N values are used. Shorter ones would
    // make the checks and copies below read past their end.
    if (XNodes.size() < static_cast<std::size_t>(N) || YNodes.size() < static_cast<std::size_t>(N)) {
        tidra::WriteLine("Fewer triangulation node coordinates than nodes");
        tidra::Stop("ConstructInterpolation - ModuleTriangulation - ERR20");
    }
    // This check has to precede the search for duplicates, whose sort needs finite coordinates.
    if (const int bad = FirstNonFiniteNode(XNodes, YNodes, N); bad != 0) {
        tidra::WriteLine("Invalid triangulation node coordinates", bad);
        tidra::Stop("ConstructInterpolation - ModuleTriangulation - ERR19");
    }
    if (int first = 0, second = 0; FindDuplicateNodes(XNodes, YNodes, N, first, second)) {
        tidra::WriteLine("Duplicate triangulation nodes " + tidra::ListInteger(first) + " " +
                         tidra::ListInteger(second));
        tidra::Stop("ConstructInterpolation - ModuleTriangulation - ERR18");
    }

    me->NumberOfNodes = N;
    const auto err06 = tidra::AllocationStop::Plain("ConstructInterpolation - ModuleTriangulation - ERR06");
    tidra::AllocateOrStop(me->NodeX, static_cast<std::size_t>(N), 0.0f,
                          tidra::AllocationStop::Plain("ConstructInterpolation - ModuleTriangulation - ERR04"));
    tidra::AllocateOrStop(me->NodeY, static_cast<std::size_t>(N), 0.0f,
                          tidra::AllocationStop::Plain("ConstructInterpolation - ModuleTriangulation - ERR05"));
    // The neighbour lists check their own requests against the cap.
    tidra::AllocateOrStop(0, 0, err06, [&] { me->Lists.Reset(N); });
    // The object keeps its own copy of the coordinates, so the caller's arrays need not outlive
    // this call. InterPolation reads these copies later.
    std::copy_n(XNodes.begin(), N, me->NodeX.begin());
    std::copy_n(YNodes.begin(), N, me->NodeY.begin());

    int error = 0;
    // The lists must already have been reset for N nodes. The build's result leaves the lambda
    // through error, and any nonzero value stops the run, which also discards the object.
    tidra::AllocateOrStop(0, 0, err06, [&] { error = BuildTriangulation(N, me->NodeX, me->NodeY, me->Lists); });
    if (error != 0) tidra::Stop("ConstructInterpolation - ModuleTriangulation - ERR13");

    // The object is unlocked before the discard guard is disarmed, so a stop raised by the
    // unlocking would still remove it.
    Write_Unlock(me);
    discard.Release();
    tidra::SetStat(STAT, tidra::SUCCESS_);
}

float InterPolation(TriangulationHandle ObjTriangulation, int NumberOfNodes, std::span<const float> NodeValues,
                    float XPoint, float YPoint, int* STAT) {
    // A refused call returns 0.0, which is also a possible interpolated value, so the caller has
    // to look at STAT to tell them apart. The Modify gate requires an idle object, even though the
    // arrays are only read.
    if (!tidra::Enter(tidra::Gate::Modify, tidra::HeaderOf(ObjTriangulation), STAT)) return 0.0f;
    // A stop gives the write lock back as it unwinds.
    tidra::ScopedWriteLock lock(tidra::HeaderOf(ObjTriangulation), TriangulationLocks());
    TriangulationObject& me = *ObjTriangulation;

    if (NumberOfNodes != me.NumberOfNodes) {
        tidra::WriteLine("Number of triangulation nodes diferent from the initial number");
        tidra::Stop("InterPolation - ModuleTriangulation - ERR01");
    }
    // Values are matched to nodes by position, so there must be at least one for each node. Extra
    // values are accepted.
    if (NodeValues.size() < static_cast<std::size_t>(me.NumberOfNodes)) {
        tidra::WriteLine("Fewer triangulation node values than nodes");
        tidra::Stop("InterPolation - ModuleTriangulation - ERR13");
    }

    // The object's arrays are only read here, so the kernel works on them directly.
    int start = 1;
    int error = 0;
    // The search starts from node 1 on every call, since start is local and whatever the kernel
    // leaves in it is dropped. One call therefore does not influence the next.
    const float value = InterpolateAtPoint(me.NumberOfNodes, XPoint, YPoint, me.NodeX, me.NodeY, NodeValues,
                                           me.Lists, start, error);
    // Only a negative code is a failure; zero and positive codes both let the value through.
    if (error < 0) {
        tidra::WriteLine("STAT =", error);
        tidra::Stop("InterPolation - ModuleTriangulation - ERR07");
    }

    lock.Release();
    tidra::SetStat(STAT, tidra::SUCCESS_);
    return value;
}

void KillTriangulation(TriangulationHandle& ObjTriangulation, int* STAT) {
    // The lambda is the destruction step for the last holder: it locks the object, sets its user
    // count to zero and deletes it.
    tidra::KillHolder(ObjTriangulation, TriangulationLocks(), STAT, [](TriangulationHandle& last) {
        Write_Lock(last);
        last->Header.Users = 0;
        delete last;
    });
}

void AssociateTriangulation(TriangulationHandle ObjTriangulation, TriangulationHandle& SecondHandle) {
    tidra::AssociateAppHolder(ObjTriangulation, SecondHandle);
}

void DeassociateAppTriangulation(TriangulationHandle& ObjTriangulation) {
    tidra::DeassociateHolder(ObjTriangulation, TriangulationLocks());
}

void GetTriangulationStatusCodes(int* UNDEFINED, int* SUCCESS, int* NOT_CONSTRUCTED, int* CODE2, int* READ_LOCKED,
                                 int* WRITE_LOCKED, int* IDLE, int* NO_USERS) {
    tidra::HandOutStandardCodes(UNDEFINED, SUCCESS, NOT_CONSTRUCTED, CODE2, READ_LOCKED, WRITE_LOCKED, IDLE, NO_USERS);
}

const tidra::LockTexts& TriangulationLocks() {
    // The texts are built on the first call and live until the program ends, so the returned
    // reference can be kept. C++ makes this first initialization safe between threads.
    static const tidra::LockTexts texts =
        tidra::MakeLockTexts({.Module = "ModuleTriangulation", .Deassociate = "DeassociateAppTriangulation"});
    return texts;
}

void Ready(TriangulationHandle ObjTriangulation, int& ReadyState) {
    ReadyState = tidra::ReadyState(tidra::HeaderOf(ObjTriangulation));
}

void Write_Lock(TriangulationHandle ObjTriangulation) {
    tidra::Write_Lock(tidra::HeaderOf(ObjTriangulation), TriangulationLocks());
}
void Write_Unlock(TriangulationHandle ObjTriangulation) {
    tidra::Write_Unlock(tidra::HeaderOf(ObjTriangulation), TriangulationLocks());
}
void Read_Lock(TriangulationHandle ObjTriangulation) {
    tidra::Read_Lock(tidra::HeaderOf(ObjTriangulation), TriangulationLocks());
}
void Read_Unlock(TriangulationHandle ObjTriangulation) {
    tidra::Read_Unlock(tidra::HeaderOf(ObjTriangulation), TriangulationLocks());
}

void GetPackedLists(TriangulationHandle ObjTriangulation, std::vector<int>& AdjacencyList, std::vector<int>& ListEnd) {
    // The handle is dereferenced directly, with no readiness check and no lock, so it must name a
    // constructed object that nobody is changing.
    ObjTriangulation->Lists.Pack(AdjacencyList, ListEnd);
}

}  // namespace ModuleTriangulation
