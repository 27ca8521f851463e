// ModuleLagrangian: the concentration a particle group leaves on the grid.
#include "particles/ParticleOrigins.h"
#include "particles/ParticleSteps.h"

#include "foundation/Runtime.h"

#include <algorithm>

namespace ModuleLagrangian {

using namespace tidra;

namespace {

// The first origin of the group that has properties, else the group's first
// origin (nullptr for a group without origins).
const Origin* PropertyOrigin(const LagrangianObject& Me, int Group) {
    const Origin* first = nullptr;
    for (const Origin* o = Me.FirstOrigin; o; o = o->Next) {
        if (o->GroupID != Group) continue;
        if (!first) first = o;
        if (o->FirstProperty) return o;
    }
    return first;
}

// Spreads a particle bigger than its cell over the smallest box of cells
// around it whose open volume holds it.
void SpreadParticle(const LagrangianObject& Me, const Particle& P, int nP, Array3D<double>& GridVolume,
                    Array4D<float>& GridMass) {
    const Size3D& w = Me.WorkSize;
    const auto& VolumeZ = Me.ExternalVar.VolumeZ;
    const auto& Open = Me.ExternalVar.OpenPoints3D;
    const int I = P.Position.I, J = P.Position.J, K = P.Position.K;
    const double Vp = P.Volume;
    Size3D box{};
    double Vbox = 0.0;
    for (int r = 1;; ++r) {
        box = {std::max(w.ILB, I - r), std::min(w.IUB, I + r), std::max(w.JLB, J - r),
               std::min(w.JUB, J + r), std::max(w.KLB, K - r), std::min(w.KUB, K + r)};
        // A particle that only the whole domain would hold stops the run,
        // before the domain's volume is tried.
        if (box == w) {
            WriteLine("Particle bigger then domain");
            Stop("FillGridConcentration - ModuleLagrangian - ERR01");
        }
        Vbox = 0.0;
        for (int k = box.KLB; k <= box.KUB; ++k)
            for (int j = box.JLB; j <= box.JUB; ++j)
                for (int i = box.ILB; i <= box.IUB; ++i)
                    if (Open(i, j, k) == 1) Vbox += VolumeZ(i, j, k);
        if (Vp <= Vbox) break;
    }
    for (int k = box.KLB; k <= box.KUB; ++k)
        for (int j = box.JLB; j <= box.JUB; ++j)
            for (int i = box.ILB; i <= box.IUB; ++i) {
                if (Open(i, j, k) != 1) continue;
                const double share = VolumeZ(i, j, k) / Vbox;
                for (int n = 1; n <= nP; ++n)
                    GridMass(i, j, k, n) += static_cast<float>(static_cast<double>(P.Mass(n)) * share);
                GridVolume(i, j, k) += Vp * share;
            }
}

}  // namespace

void FillGridConcentration(LagrangianObject& Me, int GroupIndex, Array4D<float>& GridConcentration) {
    const int Group = Me.GroupIDs(GroupIndex);
    const Origin* owner = PropertyOrigin(Me, Group);
    const int nP = owner ? owner->nProperties : 0;
    const Size3D& s = Me.Size;
    const Size3D& w = Me.WorkSize;
    const Bounds<4> b4{{s.ILB, s.JLB, s.KLB, 1}, {s.IUB, s.JUB, s.KUB, nP}};
    // The work arrays stay with the instance: once they have grown to a
    // group's size, later calls reuse their room.
    Array3D<double>& GridVolume = Me.Scratch.GridVolume;
    GridVolume.Allocate(BoundsOf(s), 0.0);
    Array4D<float>& GridMass = Me.Scratch.GridMass;
    GridMass.Allocate(b4, 0.0f);
    GridConcentration.Allocate(b4, 0.0f);

    const auto& VolumeZ = Me.ExternalVar.VolumeZ;
    for (const Origin* o = Me.FirstOrigin; o; o = o->Next) {
        if (o->GroupID != Group) continue;
        // An origin with fewer properties than the group's list adds the masses it has.
        const int nMass = std::min(nP, o->nProperties);
        for (const Particle* p = o->FirstPartic; p; p = p->Next) {
            const int I = p->Position.I, J = p->Position.J, K = p->Position.K;
            if (p->Volume <= VolumeZ(I, J, K)) {
                for (int n = 1; n <= nMass; ++n) GridMass(I, J, K, n) += p->Mass(n);
                GridVolume(I, J, K) += p->Volume;
            } else {
                SpreadParticle(Me, *p, nMass, GridVolume, GridMass);
            }
        }
    }

    for (int k = w.KLB; k <= w.KUB; ++k)
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i) {
                if (Me.ExternalVar.WaterPoints3D(i, j, k) != 1) {
                    for (int n = 1; n <= nP; ++n) GridConcentration(i, j, k, n) = NullReal;
                    continue;
                }
                const double Vc = VolumeZ(i, j, k);
                const double Vg = GridVolume(i, j, k);
                int n = 1;
                for (const OriginProperty* prop = owner ? owner->FirstProperty : nullptr; prop && n <= nP; prop = prop->Next, ++n) {
                    const double mass = GridMass(i, j, k, n);
                    const float inside = Vg > 0.0 ? static_cast<float>(mass / Vg) : 0.0f;
                    float ambient = 0.0f;
                    GetAmbientConcentration(Me, *prop, {i, j, k}, ambient);
                    float C = 0.0f;
                    if (Me.OutputConcType == 1) {
                        C = std::max(static_cast<float>(mass / Vc), inside);
                    } else if (Me.OutputConcType == 2) {
                        C = Vc < Vg ? inside : static_cast<float>(((Vc - Vg) * ambient + mass) / Vc);
                    }
                    if (C < prop->MinConcentration) C = ambient;
                    if (C == 0.0f) C = ambient;
                    GridConcentration(i, j, k, n) = C;
                }
            }
}

}  // namespace ModuleLagrangian
