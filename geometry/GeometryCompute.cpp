// The computation of the vertical geometry: layer interfaces by domain type,
// then thicknesses, distances, areas, volumes, water columns and cell-centre
// heights derived from them.
#include "geometry/Geometry.h"

#include "foundation/Parallel.h"
#include "foundation/Runtime.h"
#include "foundation/Vectorize.h"

#include <algorithm>
#include <string>
#include <type_traits>

namespace ModuleGeometry {

using namespace tidra;
namespace BAT = ModuleBathymetry;
namespace HG = ModuleHorizontalGrid;
namespace HM = ModuleHorizontalMap;

namespace {

// The water points of the horizontal map, lent for one routine; failures stop
// with the routine's two texts. The lenders below run every model step: their
// texts are literals, so that lending allocates nothing.
class WaterPoints {
public:
    // The view is taken in the constructor, so the points can be read as soon as the object
    // exists. The release function keeps a reference to g and the pointer giveBack, so both must
    // outlive the object.
    WaterPoints(GeometryInstance& g, const char* take, const char* giveBack)
        : view_(HeaderOf(g.ObjHorizontalMap), [&g, giveBack](HM::MapView& v) {
              int stat = 0;
              HM::UngetHorizontalMap(g.ObjHorizontalMap, v, &stat);
              if (stat != SUCCESS_) Stop(giveBack);
          }) {
        view_.Take([&](HM::MapView& v) {
            int stat = 0;
            HM::GetWaterPoints2D(g.ObjHorizontalMap, v, &stat);
            if (stat != SUCCESS_) Stop(take);
        });
    }
    bool operator()(int i, int j) const { return (*view_)(i, j) == 1; }
    auto Row(int j) const { return (*view_).Row(j); }  // 1 at a water point
    void GiveBack() { view_.GiveBack(); }

private:
    LentView<HM::MapView> view_;
};

// The depths of the bathymetry, lent for one routine.
class Depths {
public:
    // Works as WaterPoints does, but lends from the bathymetry, so its two failure texts concern
    // that module.
    Depths(GeometryInstance& g, const char* take, const char* giveBack)
        : view_(HeaderOf(g.ObjBathymetry), [&g, giveBack](Array2DView<const float>& v) {
              int stat = 0;
              BAT::UngetBathymetry2D(g.ObjBathymetry, v, &stat);
              if (stat != SUCCESS_) Stop(giveBack);
          }) {
        view_.Take([&](Array2DView<const float>& v) {
            int stat = 0;
            BAT::GetBathymetry(g.ObjBathymetry, v, &stat);
            if (stat != SUCCESS_) Stop(take);
        });
    }
    // Depths are positive downward, like SZZ: ComputeSZZ copies them unchanged into the interface
    // below each column's floor.
    float operator()(int i, int j) const { return (*view_)(i, j); }
    auto Row(int j) const { return (*view_).Row(j); }
    void GiveBack() { view_.GiveBack(); }

private:
    LentView<Array2DView<const float>> view_;
};

// One 2-D metric of the horizontal grid, lent for one routine.
class GridMetric {
public:
    // Unlike the two classes above, construction lends nothing: Take must be called before the
    // metric is read. The text for a failed give-back is fixed here, the one for a failed take is
    // given to Take.
    GridMetric(GeometryInstance& g, const char* giveBack)
        : view_(HeaderOf(g.ObjHorizontalGrid), [&g, giveBack](HG::View2D& v) {
              int stat = 0;
              HG::UngetHorizontalGrid(g.ObjHorizontalGrid, v, &stat);
              if (stat != SUCCESS_) Stop(giveBack);
          }) {}
    // Takes the view through GetHorizontalGrid; select(v) names its place.
    template <class Select>
    void Take(GeometryInstance& g, const char* failure, Select select) {
        // select receives the grid handle, the view to fill and a status; one of the Take
        // functions below is passed for it.
        view_.Take([&](HG::View2D& v) {
            int stat = 0;
            select(g.ObjHorizontalGrid, v, stat);
            if (stat != SUCCESS_) Stop(failure);
        });
    }
    float operator()(int i, int j) const { return (*view_)(i, j); }
    auto Row(int j) const { return (*view_).Row(j); }
    void GiveBack() { view_.GiveBack(); }

private:
    LentView<HG::View2D> view_;
};

// The place of &v in the argument list is all that chooses the metric, and the six helpers differ
// in nothing else. If GetHorizontalGrid gains or loses an argument, each list of nulls must be
// counted again.
void TakeCellWidthX(HG::HorizontalGridHandle h, HG::View2D& v, int& stat) {
    HG::GetHorizontalGrid(h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr, &v, nullptr, nullptr, nullptr, &stat);
}
void TakeCellWidthY(HG::HorizontalGridHandle h, HG::View2D& v, int& stat) {
    HG::GetHorizontalGrid(h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &v, &stat);
}
void TakeCenterDistanceX(HG::HorizontalGridHandle h, HG::View2D& v, int& stat) {
    HG::GetHorizontalGrid(h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, &v, nullptr, nullptr, nullptr, nullptr, nullptr, &stat);
}
void TakeCenterDistanceY(HG::HorizontalGridHandle h, HG::View2D& v, int& stat) {
    HG::GetHorizontalGrid(h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, &v, nullptr, nullptr, nullptr, nullptr, &stat);
}
void TakeVFaceLength(HG::HorizontalGridHandle h, HG::View2D& v, int& stat) {
    HG::GetHorizontalGrid(h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          &v, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &stat);
}
void TakeUFaceLength(HG::HorizontalGridHandle h, HG::View2D& v, int& stat) {
    HG::GetHorizontalGrid(h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, &v, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &stat);
}

// Products and sums in extended precision, stored as 4-byte reals.
inline float Store(double value) { return static_cast<float>(value); }

// The upper boundary of a domain, as a depth positive downward. Only the last domain follows the
// water surface, with the sign turned: an elevation of 0.5 gives a top of -0.5. A lower domain
// ends at its fixed DomainDepth.
float TopOf(const GeometryInstance& g, const DomainRecord& d, Array2DView<const float> eta, int i, int j) {
    return d.ID < g.LastDomain->ID ? d.DomainDepth : -eta(i, j);
}

// Builds the interfaces upward, each from the one below, so the interface LowerLayer - 1 must
// already be set, by the floor or by the domain beneath. LayerThickness is here a share of
// TotalThickness: with a total of 10 and shares of 0.25, a base at 20 gives 17.5, 15, 12.5 and 10.
// Land points are computed too.
void ComputeFixedLayers(GeometryInstance& g, const DomainRecord& d) {
    const Size3D& w = g.WorkSize;
    for (int k = d.LowerLayer; k <= d.UpperLayer; ++k)
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i)
                g.SZZ(i, j, k) = Store(static_cast<double>(g.SZZ(i, j, k - 1)) -
                                       static_cast<double>(d.TotalThickness) * d.LayerThickness(k));
}

// Spreads each column's height over the domain's layers by fixed shares, so the layers stretch and
// shrink with the surface when this is the last domain. The second part then corrects columns
// above a fixed-spacing domain, and relies on the interfaces the first part has just written.
void ComputeSigma(GeometryInstance& g, Array2DView<const float> eta, const DomainRecord& d) {
    WaterPoints water(g, "ComputeSigma - ModuleGeometry - ERR01", "ComputeSigma - ModuleGeometry - ERR02");
    const Size3D& w = g.WorkSize;
    const int L = d.LowerLayer, U = d.UpperLayer;
    const DomainRecord* P = d.Prev;
    const bool surface = !(d.ID < g.LastDomain->ID);  // the top follows the surface, else the domain's depth
    // The interfaces of the columns that reach the domain, layer by layer
    // upward: each thickness from the column's height H, which the layers
    // below the domain fix. A row computes every point and keeps those of the
    // columns that reach the domain, so that it runs in vector instructions;
    // the top is read from the surface's row only where the surface is the top.
    auto layerRow = [&](auto surfaceTop, int j, int k, double share) {
        const auto wet = water.Row(j);
        const auto floor = g.KFloorZ.Row(j);
        const auto level = surfaceTop ? eta.Row(j) : BoundedRow<const float>(nullptr, 0);
        const auto base = g.SZZ.Row(j, L - 1), below = g.SZZ.Row(j, k - 1), top = g.SZZ.Row(j, k);
        const float depth = d.DomainDepth;
        TIDRA_INDEPENDENT
        for (int i = w.ILB; i <= w.IUB; ++i) {
            float T = depth;
            if constexpr (decltype(surfaceTop)::value) T = -level[i];
            // With a base at 10 and an elevation of 1, T is -1 and H is 11; two layers with shares
            // of 0.5 are then 5.5 thick each and give interfaces at 4.5 and -1. The base does not
            // change while the layers are built, so H is the same for each of them.
            const float H = Store(static_cast<double>(base[i]) - T);
            const float dz = Store(static_cast<double>(H) * share);
            const float value = Store(static_cast<double>(below[i]) - dz);
            // A column whose floor lies above layer L has no valid interface at L - 1 to measure
            // its height from, so its stored values are kept.
            top[i] = All(wet[i] == 1, floor[i] <= L) ? value : top[i];
        }
    };
    // Each thread takes a block of rows and climbs through the layers on its own. A layer needs
    // only the layer below in the same row, so threads need not wait for one another between
    // layers.
    ParallelBlocks(w.JLB, w.JUB, [&](int jFirst, int jLast) {
        for (int k = L; k <= U; ++k) {
            const double share = d.LayerThickness(k);
            for (int j = jFirst; j <= jLast; ++j) {
                if (surface)
                    layerRow(std::true_type{}, j, k, share);
                else
                    layerRow(std::false_type{}, j, k, share);
            }
        }
    });
    // Below a fixed-spacing domain, a column whose layers came out thinner
    // than those of that domain, or that is shallower than the minimum depth,
    // shares its height between the two domains.
    if (d.ID > 1 && P && P->DomainType == FIXSPACING)
        ParallelFor(w.JLB, w.JUB, [&](int j) {
            for (int i = w.ILB; i <= w.IUB; ++i) {
                if (!water(i, j) || g.KFloorZ(i, j) > L) continue;
                const float T = TopOf(g, d, eta, i, j);
                const float H = Store(static_cast<double>(g.SZZ(i, j, L - 1)) - T);
                // Only a starting value for the minimum, meant to lie above any layer thickness
                // that occurs.
                float smallest = 100000.0f;
                for (int k = L; k <= U; ++k)
                    smallest = std::min(smallest, Store(static_cast<double>(H) * d.LayerThickness(k)));
                // The yardstick is the mean layer thickness of the domain below. If that domain is
                // 10 thick with 5 layers, the mean is 2; a height H of 6 with shares of 0.25 gives
                // layers of 1.5, so the column is shared out again.
                if (!(smallest <= P->TotalThickness / static_cast<float>(P->NumberOfLayers) || H <= g.MinimumDepth))
                    continue;
                // The height from the base of the lower domain to the top of this one, read before
                // the loops below overwrite these interfaces, U included. Each domain then gets
                // half of it. In the example above, with the base at 16 and the top at 0, H2 is
                // 16: the five lower layers of share 0.2 are 1.6 each and end at 8, and the four
                // upper ones are 2 each and end at 0.
                const double H2 = static_cast<double>(g.SZZ(i, j, P->LowerLayer - 1)) - g.SZZ(i, j, U);
                for (int k = P->LowerLayer; k <= P->UpperLayer; ++k)
                    g.SZZ(i, j, k) = Store(g.SZZ(i, j, k - 1) - H2 * P->LayerThickness(k) * 0.5);
                // Starts from the interface the previous loop wrote last, so the lower domain has
                // to be done first.
                for (int k = L; k <= U; ++k)
                    g.SZZ(i, j, k) = Store(g.SZZ(i, j, k - 1) - H2 * d.LayerThickness(k) * 0.5);
            }
        });
    water.GiveBack();
}

// In mode 1 the layers are laid downward from the domain's top with fixed thicknesses; in the
// other mode only the top interface of the last layer moves. LayerThickness is a length here, not
// a share as in ComputeSigma.
void ComputeCartesian(GeometryInstance& g, Array2DView<const float> eta, const DomainRecord& d, int mode) {
    WaterPoints water(g, "ComputeCartesian - ModuleGeometry - ERR01", "ComputeCartesian - ModuleGeometry - ERR02");
    const Size3D& w = g.WorkSize;
    const int L = d.LowerLayer, U = d.UpperLayer;
    if (mode == 1) {
        // The layers of the last domain are laid from the level zero, not from the present
        // surface; the surface is put in afterwards.
        const float V = d.ID == g.LastDomain->ID ? 0.0f : d.DomainDepth;
        ParallelFor(w.JLB, w.JUB, [&](int j) {
            for (int i = w.ILB; i <= w.IUB; ++i) {
                // Such a column has its floor above this whole domain, so it has no layer in it.
                if (!water(i, j) || g.KFloorZ(i, j) > U) continue;
                g.SZZ(i, j, U) = V;
                // The interface kb - 1 is left alone, as it is the floor or the top of the domain
                // below, so the lowest layer takes whatever remains. With layers of 2, U = 10, a
                // floor layer of 7 and a depth of 7, the interfaces 10 to 7 are at 0, 2, 4 and 6,
                // and the bottom cell is only 1 thick.
                const int kb = std::max(L, g.KFloorZ(i, j));
                for (int k = U; k >= kb + 1; --k)
                    g.SZZ(i, j, k - 1) = Store(static_cast<double>(g.SZZ(i, j, k)) + d.LayerThickness(k));
            }
        });
    }
    // Only a domain that ends at the uppermost layer touches the surface. The interfaces beneath
    // do not move, so the top layer alone takes up the change: with 2 at rest and an elevation of
    // 0.3 it becomes 2.3 thick.
    if (U == w.KUB)
        ParallelFor(w.JLB, w.JUB, [&](int j) {
            const auto wet = water.Row(j);
            const auto level = eta.Row(j);
            const auto top = g.SZZ.Row(j, w.KUB);
            TIDRA_INDEPENDENT
            for (int i = w.ILB; i <= w.IUB; ++i) {
                const float surface = -level[i];
                top[i] = wet[i] == 1 ? surface : top[i];
            }
        });
    water.GiveBack();
}

// Rebuilds each column from the level zero at every call, so nothing carries over from the step
// before. Interfaces stay at their resting depth unless a falling surface comes too close, then
// they are pushed down ahead of it; if they no longer fit above the base, the height is shared
// evenly.
void ComputeHarmonic(GeometryInstance& g, Array2DView<const float> eta, const DomainRecord& d) {
    WaterPoints water(g, "ComputeHarmonic - ModuleGeometry - ERR01", "ComputeHarmonic - ModuleGeometry - ERR02");
    const Size3D& w = g.WorkSize;
    const int L = d.LowerLayer, U = d.UpperLayer;
    const float minimum = g.MinimumDepth;
    ParallelFor(w.JLB, w.JUB, [&](int j) {
        for (int i = w.ILB; i <= w.IUB; ++i) {
            if (!water(i, j)) continue;
            const int kb = std::max(L, g.KFloorZ(i, j));
            g.SZZ(i, j, U) = 0.0f;
            for (int k = U; k >= kb + 1; --k)
                g.SZZ(i, j, k - 1) = Store(static_cast<double>(g.SZZ(i, j, k)) + d.LayerThickness(k));
            g.SZZ(i, j, U) = -eta(i, j);
            // Works downward because each interface is held at least the minimum below the one
            // just settled. With layers of 2, a minimum of 0.5 and an elevation of -3, the top is
            // at 3, the interfaces resting at 2 and 4 become 3.5 and 4, and the one at 6 stays.
            for (int k = U - 1; k >= kb; --k)
                g.SZZ(i, j, k) = Store(static_cast<double>(g.SZZ(i, j, k + 1)) +
                                       std::max(Store(static_cast<double>(g.SZZ(i, j, k)) - g.SZZ(i, j, k + 1)),
                                                minimum));
            // The pushed interfaces have come too close to the base at kb - 1, or passed it. In
            // the example above with three layers and a base at 4.2, the lowest pushed interface
            // is at 4, and 4.2 is less than 4.5. Then dz is (-3 + 4.2) / 3 = 0.4, and the
            // interfaces become 3.4 and 3.8.
            if (g.SZZ(i, j, kb - 1) < Store(static_cast<double>(g.SZZ(i, j, kb)) + minimum)) {
                const float dz = Store((static_cast<double>(eta(i, j)) + g.SZZ(i, j, kb - 1)) / (U - kb + 1));
                for (int k = U - 1; k >= kb; --k)
                    g.SZZ(i, j, k) = Store(static_cast<double>(g.SZZ(i, j, k + 1)) + dz);
            }
        }
    });
    water.GiveBack();
}

// Moves the inner interfaces with the flow but keeps each within a band around its InitialSZZ, so
// the layers cannot drift without bound or cross. ComputeSZZ must have run in mode 1 or InitialSZZ
// must have been read from a restart before this is called.
void ComputeLagrangian(GeometryInstance& g, Array2DView<const float> eta, const Array3DView<const float>& velocity,
                       float dt, const DomainRecord& d) {
    WaterPoints water(g, "ComputeLagrangian - ModuleGeometry - ERR01", "ComputeLagrangian - ModuleGeometry - ERR03");
    const Size3D& w = g.WorkSize;
    const int L = d.LowerLayer, U = d.UpperLayer;
    const double keep = 1.0 - static_cast<double>(d.MinEvolveLayerThickness);
    const double limit = d.DisplacementLimit;
    const double damping = 1.0 - static_cast<double>(d.GridMovementDump);
    // Each interface of a water column from its floor up moves with the
    // vertical velocity, held near its initial place. An interface depends
    // on no other, so the layers go one by one, each row computed whole and
    // kept in the columns that reach it (vector instructions); the top of a
    // column is set last, from the interface below its floor, which no layer
    // here moves.
    ParallelBlocks(w.JLB, w.JUB, [&](int jFirst, int jLast) {
        for (int k = L; k <= U - 1; ++k)
            for (int j = jFirst; j <= jLast; ++j) {
                const auto wet = water.Row(j);
                const auto floor = g.KFloorZ.Row(j);
                const auto initial = g.InitialSZZ.Row(j, k), initialAbove = g.InitialSZZ.Row(j, k + 1);
                const auto initialBelow = g.InitialSZZ.Row(j, k - 1);
                // The velocity with index k + 1 is the one applied to interface k, which is why
                // ComputeSZZ asks for a view that reaches one layer above the last.
                const auto speed = velocity.Row(j, k + 1);
                const auto z = g.SZZ.Row(j, k);
                TIDRA_INDEPENDENT
                for (int i = w.ILB; i <= w.IUB; ++i) {
                    const double I = initial[i];
                    const double up0 = I - initialAbove[i];
                    const double dn0 = initialBelow[i] - I;
                    // The largest displacement allowed from the initial place. With 4 below, 2
                    // above, a MinEvolveLayerThickness of 0.2 and a limit of 1, the candidates are
                    // 1.6, 1 and 0.8, so lim is 0.8. Two interfaces closing on each other from
                    // both sides of the layer of 2 then still leave 0.4, which is its minimum
                    // share.
                    const double lim = std::min({keep * dn0 * 0.5, limit, keep * up0 * 0.5});
                    const double F = damping * lim;
                    // Between A and B the interface moves freely; from there to the full lim on
                    // either side it is slowed. A larger GridMovementDump narrows the free band.
                    const double A = I - F, B = I + F;
                    // Depths grow downward, so an upward velocity is subtracted.
                    const double Z = static_cast<double>(z[i]) - static_cast<double>(speed[i]) * dt;
                    // The overshoot is squeezed so that the result nears I - lim without passing
                    // it, and at Z = A it joins the free movement with no jump. With I = 10, lim =
                    // 0.8 and F = 0.4, A is 9.6; a Z of 8.6 gives 9.6 - 0.4 * 0.5 = 9.4, where the
                    // bound is 9.2. Both formulas are evaluated at each point, so the one not
                    // chosen may divide by zero; its result is dropped.
                    const float below = Store(A - (A - (I - lim)) * (1.0 - 1.0 / (A - Z + 1.0)));
                    const float above = Store(B + ((I + lim) - B) * (1.0 - 1.0 / (Z - B + 1.0)));
                    const float value = Z < A ? below : (Z > B ? above : Store(Z));
                    z[i] = All(wet[i] == 1, k >= floor[i]) ? value : z[i];
                }
            }
        for (int j = jFirst; j <= jLast; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i) {
                if (!water(i, j)) continue;
                const int kb = std::max(L, g.KFloorZ(i, j));
                const float T = TopOf(g, d, eta, i, j);
                const float H = Store(static_cast<double>(g.SZZ(i, j, kb - 1)) - T);
                // A column whose surface has fallen below its base would get a negative height; it
                // keeps the top it had.
                if (H >= 0.0f) g.SZZ(i, j, U) = T;
            }
    });
    water.GiveBack();
}

// Shifts the stored interfaces instead of rebuilding them, so the result depends on the step
// before and each call must be made once per step.
void ComputeFixSediment(GeometryInstance& g, const DomainRecord& d, const Array3DView<const float>& velocity,
                        float dt) {
    WaterPoints water(g, "ComputeFixSediment - ModuleGeometry - ERR01", "ComputeFixSediment - ModuleGeometry - ERR02");
    const Size3D& w = g.WorkSize;
    ParallelFor(w.JLB, w.JUB, [&](int j) {
        for (int i = w.ILB; i <= w.IUB; ++i) {
            if (!water(i, j)) continue;
            float s = 0.0f;
            for (int k = d.LowerLayer; k <= d.UpperLayer; ++k) {
                // The displacement adds up from the lowest layer, so each interface also carries
                // the movement of those below it. With velocities of 0.01 and 0.02 and a step of
                // 10, the first interface moves by -0.1 and the second by -0.3. The sum restarts
                // at zero for every column.
                s = Store(static_cast<double>(s) - static_cast<double>(velocity(i, j, k + 1)) * dt);
                g.SZZ(i, j, k) = Store(static_cast<double>(g.SZZ(i, j, k)) + s);
            }
        }
    });
    water.GiveBack();
}

// Whether a view covers rows, columns and layers of the work size.
template <class T>
bool Covers2D(const Array2DView<T>& a, const Size3D& w) {
    // Testing the two opposite corners is enough, since the bounds of a view form a rectangle; a
    // null view is refused first.
    return !a.IsNull() && a.Contains(w.ILB, w.JLB) && a.Contains(w.IUB, w.JUB);
}
template <class T>
bool Covers3D(const Array3DView<T>& a, const Size3D& w, int klb, int kub) {
    // The layer range is passed in because the vertical velocity must reach one layer above the
    // work size, while the other views need not.
    return !a.IsNull() && a.Contains(w.ILB, w.JLB, klb) && a.Contains(w.IUB, w.JUB, kub);
}

// Lists the domain types whose routines read the velocity and the time step after the initial
// call. A new type that moves with the flow must be added here, or ComputeSZZ would pass on a null
// pointer for it.
bool NeedsVelocity(const GeometryInstance& g) {
    for (const DomainRecord* d = g.FirstDomain; d; d = d->Next)
        if (d->DomainType == LAGRANGIAN || d->DomainType == FIXSEDIMENT) return true;
    return false;
}

// Turns the interfaces into thicknesses, then centre distances, then face thicknesses. Each pass
// reads what an earlier one wrote, so SZZ must be up to date and the order must stay. Points
// without water keep their earlier values.
void ComputeDistances(GeometryInstance& g, Array3DView<const int> wp) {
    const Size3D& w = g.WorkSize;
    // Every row below computes a value for each of its points and keeps those
    // of the water points (and faces), so that it runs in vector instructions.
    ParallelRows(w.JLB, w.JUB, w.KLB, w.KUB, [&](int j, int k) {
        const auto water = wp.Row(j, k);
        const auto below = g.SZZ.Row(j, k - 1), top = g.SZZ.Row(j, k);
        const auto thickness = g.CellThickness.Row(j, k);
        TIDRA_INDEPENDENT
        for (int i = w.ILB; i <= w.IUB; ++i) {
            const float value = Store(static_cast<double>(below[i]) - top[i]);
            thickness[i] = water[i] == 1 ? value : thickness[i];
        }
    });
    // A pass of its own, because it reads the thickness of the layer above, which another thread
    // might not have written yet if both were done together. Thicknesses of 2 and 1 give a
    // distance of 1.5 between the two centres. For the last layer it reads one layer beyond the
    // work window.
    ParallelRows(w.JLB, w.JUB, w.KLB, w.KUB, [&](int j, int k) {
        const auto water = wp.Row(j, k);
        const auto thickness = g.CellThickness.Row(j, k), above = g.CellThickness.Row(j, k + 1);
        const auto distance = g.CenterDistance.Row(j, k);
        TIDRA_INDEPENDENT
        for (int i = w.ILB; i <= w.IUB; ++i) {
            const float value = Store((static_cast<double>(above[i]) + thickness[i]) * 0.5);
            distance[i] = water[i] == 1 ? value : distance[i];
        }
    });

    // Option 1 gives a face the thinner of its two cells, so thicknesses of 3 and 2 give 2. Option
    // 2 interpolates between them. With any other value the face thicknesses stay as they are.
    if (g.FacesOption == 1) {
        // Starts one row in, since each face needs the cell behind it in J.
        ParallelRows(w.JLB + 1, w.JUB, w.KLB, w.KUB, [&](int j, int k) {
            const auto water = wp.Row(j, k), waterBehind = wp.Row(j - 1, k);
            const auto thickness = g.CellThickness.Row(j, k), thicknessBehind = g.CellThickness.Row(j - 1, k);
            const auto face = g.FaceThicknessU.Row(j, k);
            TIDRA_INDEPENDENT
            for (int i = w.ILB; i <= w.IUB; ++i) {
                const float value = std::min(thicknessBehind[i], thickness[i]);
                face[i] = All(water[i] == 1, waterBehind[i] == 1) ? value : face[i];
            }
        });
        ParallelRows(w.JLB, w.JUB, w.KLB, w.KUB, [&](int j, int k) {
            const auto water = wp.Row(j, k);
            const auto thickness = g.CellThickness.Row(j, k);
            const auto face = g.FaceThicknessV.Row(j, k);
            TIDRA_INDEPENDENT
            for (int i = w.ILB + 1; i <= w.IUB; ++i) {
                const float value = std::min(thickness[i - 1], thickness[i]);
                face[i] = All(water[i] == 1, water[i - 1] == 1) ? value : face[i];
            }
        });
    } else if (g.FacesOption == 2) {
        GridMetric dx(g, "ComputeDistances - ModuleGeometry - ERR02");
        dx.Take(g, "ComputeDistances - ModuleGeometry - ERR01", TakeCellWidthX);
        GridMetric dy(g, "ComputeDistances - ModuleGeometry - ERR03");
        dy.Take(g, "ComputeDistances - ModuleGeometry - ERR01", TakeCellWidthY);
        ParallelRows(w.JLB + 1, w.JUB, w.KLB, w.KUB, [&](int j, int k) {
            const auto water = wp.Row(j, k), waterBehind = wp.Row(j - 1, k);
            const auto thickness = g.CellThickness.Row(j, k), thicknessBehind = g.CellThickness.Row(j - 1, k);
            const auto width = dx.Row(j), widthBehind = dx.Row(j - 1);
            const auto face = g.FaceThicknessU.Row(j, k);
            TIDRA_INDEPENDENT
            for (int i = w.ILB; i <= w.IUB; ++i) {
                // Each thickness is weighted by the width of the other cell, which is linear
                // interpolation between the centres to the face. With a cell behind of width 1 and
                // thickness 4, and this one of width 3 and thickness 8, the face gets (8 * 1 + 4 *
                // 3) / 4 = 5, nearer to the narrow cell whose centre is closer.
                const float value = Store((static_cast<double>(thickness[i]) * widthBehind[i] +
                                           static_cast<double>(thicknessBehind[i]) * width[i]) /
                                          (static_cast<double>(widthBehind[i]) + width[i]));
                face[i] = All(water[i] == 1, waterBehind[i] == 1) ? value : face[i];
            }
        });
        ParallelRows(w.JLB, w.JUB, w.KLB, w.KUB, [&](int j, int k) {
            const auto water = wp.Row(j, k);
            const auto thickness = g.CellThickness.Row(j, k);
            const auto width = dy.Row(j);
            const auto face = g.FaceThicknessV.Row(j, k);
            TIDRA_INDEPENDENT
            for (int i = w.ILB + 1; i <= w.IUB; ++i) {
                // The same crossed weights along I, with the cell widths in Y.
                const float value = Store((static_cast<double>(thickness[i]) * width[i - 1] +
                                           static_cast<double>(thickness[i - 1]) * width[i]) /
                                          (static_cast<double>(width[i - 1]) + width[i]));
                face[i] = All(water[i] == 1, water[i - 1] == 1) ? value : face[i];
            }
        });
        dx.GiveBack();
        dy.GiveBack();
    }
}

// The volumes of the cells and of the faces between them, in one pass over
// the rows: a row's cell volumes first (with keepOld, each cell's volume
// before it is kept as its old volume), then its face volumes. A face behind
// the row takes the volume of the cell behind it computed again, with the
// same operations, as another thread may not have reached that row yet; the
// cells before the work window keep their stored volumes.
void ComputeVolumes(GeometryInstance& g, bool keepOld = false) {
    GridMetric cdx(g, "ComputeVolumes - ModuleGeometry - ERR04");
    GridMetric cdy(g, "ComputeVolumes - ModuleGeometry - ERR05");
    GridMetric dx(g, "ComputeVolumes - ModuleGeometry - ERR02");
    GridMetric dy(g, "ComputeVolumes - ModuleGeometry - ERR03");
    cdx.Take(g, "ComputeVolumes - ModuleGeometry - ERR01", TakeCenterDistanceX);
    cdy.Take(g, "ComputeVolumes - ModuleGeometry - ERR01", TakeCenterDistanceY);
    dx.Take(g, "ComputeVolumes - ModuleGeometry - ERR01", TakeCellWidthX);
    dy.Take(g, "ComputeVolumes - ModuleGeometry - ERR01", TakeCellWidthY);
    const Size3D& w = g.WorkSize;
    ParallelRows(w.JLB, w.JUB, w.KLB, w.KUB, [&](int j, int k) {
        const auto widthX = dx.Row(j), widthY = dy.Row(j);
        const auto thickness = g.CellThickness.Row(j, k);
        const auto volume = g.CellVolume.Row(j, k);
        if (keepOld) {
            const auto old = g.CellVolumeOld.Row(j, k);
            TIDRA_INDEPENDENT
            for (int i = w.ILB; i <= w.IUB; ++i) {
                // The old volume must be saved before the next line overwrites it. It is the
                // volume as the previous step left it, with any volume factor already in it.
                old[i] = volume[i];
                volume[i] = static_cast<double>(widthX[i]) * static_cast<double>(thickness[i]) * widthY[i];
            }
        } else {
            // There is no test for water here: a land cell gets the volume that its kept thickness
            // gives.
            TIDRA_INDEPENDENT
            for (int i = w.ILB; i <= w.IUB; ++i)
                volume[i] = static_cast<double>(widthX[i]) * static_cast<double>(thickness[i]) * widthY[i];
        }
        const auto faceU = g.FaceVolumeU.Row(j, k), faceV = g.FaceVolumeV.Row(j, k);
        if (j > w.JLB) {
            const auto widthXBehind = dx.Row(j - 1), widthYBehind = dy.Row(j - 1);
            const auto thicknessBehind = g.CellThickness.Row(j - 1, k);
            TIDRA_INDEPENDENT
            for (int i = w.ILB; i <= w.IUB; ++i) {
                const double behind = static_cast<double>(widthXBehind[i]) *
                                      static_cast<double>(thicknessBehind[i]) * widthYBehind[i];
                // A face volume is the mean of the two cells it parts: 100 and 60 give 80.
                faceU[i] = (behind + volume[i]) * 0.5;
            }
        } else {
            const auto volumeBehind = g.CellVolume.Row(j - 1, k);
            TIDRA_INDEPENDENT
            for (int i = w.ILB; i <= w.IUB; ++i) faceU[i] = (volumeBehind[i] + volume[i]) * 0.5;
        }
        TIDRA_INDEPENDENT
        for (int i = w.ILB; i <= w.IUB; ++i) faceV[i] = (volume[i - 1] + volume[i]) * 0.5;
    });
    dx.GiveBack();
    dy.GiveBack();
    cdx.GiveBack();
    cdy.GiveBack();
}

// Runs after ComputeVolumes, so the factor changes the cell volumes but not the face volumes
// computed from them. At the next step the scaled volume becomes the old one.
void MultiplyCellVolume(GeometryInstance& g, const Array3DView<const float>& factor, Array3DView<const int> wp) {
    const Size3D& w = g.WorkSize;
    ParallelRows(w.JLB, w.JUB, w.KLB, w.KUB, [&](int j, int k) {
        const auto water = wp.Row(j, k);
        const auto f = factor.Row(j, k);
        const auto volume = g.CellVolume.Row(j, k);
        TIDRA_INDEPENDENT
        for (int i = w.ILB; i <= w.IUB; ++i) {
            const double value = volume[i] * f[i];
            volume[i] = water[i] == 1 ? value : volume[i];
        }
    });
}

// Needs the face thicknesses of ComputeDistances, so it must follow that call; it does not depend
// on the volumes. Faces without water on both sides get an area too, from the thickness they have
// kept.
void ComputeAreas(GeometryInstance& g) {
    GridMetric vLength(g, "ComputeAreas - ModuleGeometry - ERR02");
    GridMetric uLength(g, "ComputeAreas - ModuleGeometry - ERR03");
    vLength.Take(g, "ComputeAreas - ModuleGeometry - ERR01", TakeVFaceLength);
    uLength.Take(g, "ComputeAreas - ModuleGeometry - ERR01", TakeUFaceLength);
    const Size3D& w = g.WorkSize;
    ParallelRows(w.JLB, w.JUB, w.KLB, w.KUB, [&](int j, int k) {
        const auto lengthU = uLength.Row(j), lengthV = vLength.Row(j);
        const auto thicknessU = g.FaceThicknessU.Row(j, k), thicknessV = g.FaceThicknessV.Row(j, k);
        const auto areaU = g.FaceAreaU.Row(j, k), areaV = g.FaceAreaV.Row(j, k);
        TIDRA_INDEPENDENT
        for (int i = w.ILB; i <= w.IUB; ++i) {
            areaU[i] = Store(static_cast<double>(thicknessU[i]) * lengthU[i]);
            areaV[i] = Store(static_cast<double>(thicknessV[i]) * lengthV[i]);
        }
    });
    vLength.GiveBack();
    uLength.GiveBack();
}

// Used only at a fresh start, to make the old volumes equal the first ones. When SZZ is kept, the
// call is left out and the old volumes already stored, such as those from ReadGeometry, stay in
// place.
void SaveCellVolumeOld(GeometryInstance& g) {
    const Size3D& w = g.WorkSize;
    ParallelRows(w.JLB, w.JUB, w.KLB, w.KUB, [&](int j, int k) {
        const auto volume = g.CellVolume.Row(j, k);
        const auto old = g.CellVolumeOld.Row(j, k);
        TIDRA_INDEPENDENT
        for (int i = w.ILB; i <= w.IUB; ++i) old[i] = volume[i];
    });
}

// The water column of the faces between a point and the one behind it along
// (Di, Dj), where both are water points: the face thicknesses summed in
// 4 bytes from the floor up, layer by layer, each face carrying its sum. A
// row of faces is summed whole, each face keeping its sum where it has water
// on both sides and reaches the layer, so that it runs in vector instructions.
void SumFaceColumns(GeometryInstance& g, const WaterPoints& water, int Di, int Dj, const Array2D<int>& floor,
                    const Array3D<float>& thickness, Array2D<float>& column) {
    const Size3D& w = g.WorkSize;
    // The first faces along the chosen direction are skipped, since the point behind them would
    // lie outside the work window. (Di, Dj) is (0, 1) for the U faces and (1, 0) for the V faces.
    const int first = w.ILB + Di;
    ParallelFor(w.JLB + Dj, w.JUB, [&](int j) {
        const auto wet = water.Row(j), wetBehind = water.Row(j - Dj);
        const auto bottom = floor.Row(j);
        const auto sum = column.Row(j);
        TIDRA_INDEPENDENT
        for (int i = first; i <= w.IUB; ++i) {
            const bool face = All(wet[i] == 1, wetBehind[i - Di] == 1);
            // Only faces with water on both sides are cleared; the others keep the column they
            // had, and the loop below leaves them alone as well.
            sum[i] = face ? 0.0f : sum[i];
        }
        for (int k = w.KLB; k <= w.KUB; ++k) {
            const auto layer = thickness.Row(j, k);
            TIDRA_INDEPENDENT
            for (int i = first; i <= w.IUB; ++i) {
                // Layers below the face's floor add nothing. With layers 1 to 5, each 2 thick, and
                // a floor at 3, the sum is 6.
                const bool face = All(wet[i] == 1, wetBehind[i - Di] == 1, k >= bottom[i]);
                const float added = sum[i] + layer[i];
                sum[i] = face ? added : sum[i];
            }
        }
    });
}

void ComputeWaterColumn(GeometryInstance& g, Array2DView<const float> eta) {
    Depths depth(g, "ComputeWaterColumn - ModuleGeometry - ERR01", "ComputeWaterColumn - ModuleGeometry - ERR04");
    WaterPoints water(g, "ComputeWaterColumn - ModuleGeometry - ERR02", "ComputeWaterColumn - ModuleGeometry - ERR03");
    const Size3D& w = g.WorkSize;
    ParallelFor(w.JLB, w.JUB, [&](int j) {
        const auto wet = water.Row(j);
        const auto d = depth.Row(j), level = eta.Row(j);
        const auto column = g.WaterColumnCell.Row(j);
        TIDRA_INDEPENDENT
        for (int i = w.ILB; i <= w.IUB; ++i) {
            // Depth is positive downward and elevation upward, so their sum is the height of
            // water: 10 and -0.5 give 9.5.
            const float value = Store(static_cast<double>(d[i]) + level[i]);
            column[i] = wet[i] == 1 ? value : column[i];
        }
    });
    // The sums use the face thicknesses, so ComputeDistances must have run for the same
    // interfaces.
    SumFaceColumns(g, water, 0, 1, g.KFloorU, g.FaceThicknessU, g.WaterColumnFaceU);
    SumFaceColumns(g, water, 1, 0, g.KFloorV, g.FaceThicknessV, g.WaterColumnFaceV);
    water.GiveBack();
    depth.GiveBack();
}

// The row loops index these views directly over the work window, so their extent is checked once,
// before the geometry is locked or changed. The velocity and the volume factor are optional and
// have checks of their own.
void CheckInputs(const GeometryInstance& g, const Array3DView<const int>& wp, const Array2DView<const float>& eta,
                 std::string_view routine) {
    const Size3D& w = g.WorkSize;
    if (!Covers3D(wp, w, w.KLB, w.KUB) || !Covers2D(eta, w))
        Stop(std::string(routine) + " - ModuleGeometry - the water points or the surface elevation do not cover the grid");
}

}  // namespace

// ---------------------------------------------------------------------------
// Public computations.

void ComputeInitialGeometry(GeometryHandle ObjGeometry, Array3DView<const int> WaterPoints3D,
                            Array2DView<const float> SurfaceElevation, bool KeepSZZ,
                            const ModuleTime::DateTime& ActualTime, int* STAT) {
    if (!Enter(Gate::Modify, HeaderOf(ObjGeometry), STAT)) return;
    GeometryInstance& g = *ObjGeometry;
    CheckInputs(g, WaterPoints3D, SurfaceElevation, "ComputeInitialGeometry");
    ScopedWriteLock lock(HeaderOf(ObjGeometry), GeometryLocks());
    // From here on the lending accessors accept only this time, or none.
    ModuleTime::AssignTime(g.ActualTime, ActualTime);
    // With KeepSZZ the interfaces and InitialSZZ already in the instance are used as they are, as
    // after ReadGeometry, and only the quantities derived from them are computed.
    if (KeepSZZ) {
        ComputeDistances(g, WaterPoints3D);
        ComputeAreas(g);
        ComputeVolumes(g);
    } else {
        ComputeSZZ(g, SurfaceElevation, 1);
        ComputeDistances(g, WaterPoints3D);
        ComputeVolumes(g);
        ComputeAreas(g);
        SaveCellVolumeOld(g);
    }
    ComputeCellCenterZ(ObjGeometry);
    ComputeWaterColumn(g, SurfaceElevation);
    lock.Release();
    SetStat(STAT, SUCCESS_);
}

void ComputeVerticalGeometry(GeometryHandle ObjGeometry, Array3DView<const int> WaterPoints3D,
                             Array2DView<const float> SurfaceElevation, const ModuleTime::DateTime& ActualTime,
                             const Array3DView<const float>* VerticalVelocity, const float* TimeStep,
                             const Array3DView<const float>* VolumeFactor, int* STAT) {
    if (!Enter(Gate::Modify, HeaderOf(ObjGeometry), STAT)) return;
    GeometryInstance& g = *ObjGeometry;
    CheckInputs(g, WaterPoints3D, SurfaceElevation, "ComputeVerticalGeometry");
    const Size3D& w = g.WorkSize;
    // The factor may be left out; when given, it must cover every layer of the work window.
    if (VolumeFactor && !Covers3D(*VolumeFactor, w, w.KLB, w.KUB))
        Stop("ComputeVerticalGeometry - ModuleGeometry - the volume factor does not cover the grid");
    ScopedWriteLock lock(HeaderOf(ObjGeometry), GeometryLocks());
    ModuleTime::AssignTime(g.ActualTime, ActualTime);
    // Mode 2 moves the existing interfaces, so ComputeInitialGeometry must have set them first, or
    // a restart must have been read.
    ComputeSZZ(g, SurfaceElevation, 2, VerticalVelocity, TimeStep);
    ComputeDistances(g, WaterPoints3D);
    ComputeVolumes(g, true);  // the volumes before are kept as the old ones
    // Must follow ComputeVolumes, which would otherwise overwrite the scaled volumes.
    if (VolumeFactor) MultiplyCellVolume(g, *VolumeFactor, WaterPoints3D);
    ComputeAreas(g);
    ComputeCellCenterZ(ObjGeometry);
    // The test looks at the lowest domain alone. With FIXSEDIMENT there, the water columns stay as
    // the initial computation left them.
    if (g.FirstDomain->DomainType != FIXSEDIMENT) ComputeWaterColumn(g, SurfaceElevation);
    lock.Release();
    SetStat(STAT, SUCCESS_);
}

void ComputeSZZ(GeometryInstance& g, Array2DView<const float> eta, int ComputeMode,
                const Array3DView<const float>* VerticalVelocity, const float* TimeStep) {
    const Size3D& w = g.WorkSize;
    // Checked up front because the domain loop dereferences both pointers without a further test.
    // One extra layer is asked for, since interface k moves with the velocity at k + 1. In mode 1
    // neither is needed.
    if (ComputeMode == 2 && NeedsVelocity(g) &&
        (!VerticalVelocity || !TimeStep || !Covers3D(*VerticalVelocity, w, w.KLB, w.KUB + 1)))
        Stop("ComputeSZZ - ModuleGeometry - the vertical velocity and the time step are needed to move the layers");

    Depths depth(g, "ComputeSZZ - ModuleGeometry - ERR01", "ComputeSZZ - ModuleGeometry - ERR03");
    WaterPoints water(g, "ComputeSZZ - ModuleGeometry - ERR02", "ComputeSZZ - ModuleGeometry - ERR04");

    // The depth becomes the interface just under each column's floor layer: with KFloorZ = 3 it
    // goes to SZZ at 2. The domains build on this value, so it must be in place before the loop
    // below. In mode 2 it is not set again.
    if (ComputeMode == 1)
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i)
                if (water(i, j)) g.SZZ(i, j, g.KFloorZ(i, j) - 1) = depth(i, j);

    // Goes from the lowest domain up. The order matters, because a domain measures from the
    // interface LowerLayer - 1, which is the top of the domain beneath it.
    for (DomainRecord* d = g.FirstDomain; d; d = d->Next) {
        const bool top = d->ID == g.LastDomain->ID;
        switch (d->DomainType) {
            case FIXSPACING:
                // These layers do not depend on the surface, so they are set at the start and then
                // left alone.
                if (ComputeMode == 1) ComputeFixedLayers(g, *d);
                break;
            case SIGMA:
                // After the start, a sigma domain needs new layers only where its top is the
                // surface; below that its top is the fixed DomainDepth.
                if (ComputeMode == 1 || top) ComputeSigma(g, eta, *d);
                break;
            // The interfaces of such a domain are left as they are.
            case 3: break;
            case LAGRANGIAN:
                if (ComputeMode == 1) {
                    // Any InitializationMethod other than SIGMA starts the domain with Cartesian
                    // layers.
                    if (d->InitializationMethod == SIGMA)
                        ComputeSigma(g, eta, *d);
                    else
                        ComputeCartesian(g, eta, *d, ComputeMode);
                } else {
                    ComputeLagrangian(g, eta, *VerticalVelocity, *TimeStep, *d);
                }
                break;
            case CARTESIAN:
                if (ComputeMode == 1 || top) ComputeCartesian(g, eta, *d, ComputeMode);
                break;
            // Called in both modes and for any position of the domain, as it rebuilds its layers
            // from zero each time.
            case HARMONIC: ComputeHarmonic(g, eta, *d); break;
            case FIXSEDIMENT:
                if (ComputeMode == 1)
                    ComputeFixedLayers(g, *d);
                else
                    ComputeFixSediment(g, *d, *VerticalVelocity, *TimeStep);
                break;
            default:
                WriteLine("UNKNOWN_ Domain type - review data file");
                Stop("ComputeSZZ - ModuleGeometry - ERR01.");
        }
    }

    // Taken after all domains are done, because ComputeLagrangian measures its allowed movement
    // from these places and also reads the interfaces just above and below its own layers. The
    // copy covers the full Size, so values outside the work window are kept too.
    if (ComputeMode == 1) {
        const Size3D& s = g.Size;
        for (int k = s.KLB; k <= s.KUB; ++k)
            for (int j = s.JLB; j <= s.JUB; ++j)
                for (int i = s.ILB; i <= s.IUB; ++i) g.InitialSZZ(i, j, k) = g.SZZ(i, j, k);
    }
    depth.GiveBack();
    water.GiveBack();
}

void ComputeCellCenterZ(GeometryHandle ObjGeometry) {
    GeometryInstance& g = *ObjGeometry;
    const Size3D& w = g.WorkSize;
    // Needs only SZZ, so it can run at any point after the interfaces are final.
    ParallelRows(w.JLB, w.JUB, w.KLB, w.KUB, [&](int j, int k) {
        const auto below = g.SZZ.Row(j, k - 1), top = g.SZZ.Row(j, k);
        const auto centre = g.CellCenterZ.Row(j, k);
        // The sign is turned, so the result is a height, positive upward: interfaces at depths 10
        // and 8 give a centre at -9. Land points are computed as well.
        TIDRA_INDEPENDENT
        for (int i = w.ILB; i <= w.IUB; ++i) centre[i] = Store(-(static_cast<double>(below[i]) + top[i]) * 0.5);
    });
}

}  // namespace ModuleGeometry
