// What a particle step does to the particles' volumes and concentrations:
// growth, dilution by ambient water, decay of fecal coliforms, masses and the
// removal of marked particles.
#include "particles/ParticleOrigins.h"
#include "particles/ParticleSteps.h"

#include "foundation/Runtime.h"
#include "waterproperties/WaterProperties.h"

#include <string>

namespace ModuleLagrangian {

using namespace tidra;

namespace {

// Carries particle volumes and concentrations through a step, walking each origin's linked list of
// particles. Growth updates the volume and leaves the increase in VolumeIncrement; dilution reads
// both, so it has to follow growth. Mass is concentration times volume and is current only if
// computed after both. Growth merely marks particles through KillPartic, and the purge deletes
// them. Ambient concentrations come from the property itself or from a field lent by the water
// properties module.
constexpr int FecalColiforms = 25;

// The ambient concentration of one property, its field borrowed once.
class Ambient {
public:
    // Borrows the field only when the property has no ambient value of its own. The destructor
    // repeats this test, so HaveAmbientConcentration must not change while the object lives.
    Ambient(LagrangianObject& Me, const OriginProperty& Property) : me_(Me), property_(Property) {
        if (property_.HaveAmbientConcentration) return;
        int stat = SUCCESS_;
        ModuleWaterProperties::GetConcentration(me_.ObjWaterProperties, field_, property_.ID, nullptr, &stat);
        if (stat != SUCCESS_) {
            WriteLine("AmbientConcentration not given for : " + property_.Name);
            Stop("GetAmbientConcentration - ModuleLagrangian - ERR01");
        }
    }
    ~Ambient() {
        if (property_.HaveAmbientConcentration) return;
        int stat = SUCCESS_;
        ModuleWaterProperties::UngetWaterProperties(me_.ObjWaterProperties, field_, &stat);
    }
    // A copy would give the same borrowed field back twice.
    Ambient(const Ambient&) = delete;
    Ambient& operator=(const Ambient&) = delete;
    float At(int i, int j, int k) const {
        return property_.HaveAmbientConcentration ? property_.AmbientConcentration : field_(i, j, k);
    }

private:
    LagrangianObject& me_;
    const OriginProperty& property_;
    Array3DView<const float> field_;
};

}  // namespace

void GetAmbientConcentration(LagrangianObject& Me, const OriginProperty& Property, std::array<int, 3> Cell,
                             float& Ambient) {
    // The parameter Ambient hides the class of that name, hence the word class here. This borrows
    // and returns the field for a single cell; a loop over particles should hold one Ambient, as
    // the dilution does.
    const class Ambient field(Me, Property);
    Ambient = field.At(Cell[0], Cell[1], Cell[2]);
}

void GrowParticleVolumes(LagrangianObject& Me) {
    const Array3DView<const float> U = Me.OverlayVelocity ? Array3DView<const float>(Me.OverlayU)
                                                          : Me.ExternalVar.Velocity_U;
    const Array3DView<const float> V = Me.OverlayVelocity ? Array3DView<const float>(Me.OverlayV)
                                                          : Me.ExternalVar.Velocity_V;
    for (Origin* o = Me.FirstOrigin; o; o = o->Next) {
        if (!o->State.VolumeTvol200) continue;
        const Movement& m = o->Movement;
        for (Particle* p = o->FirstPartic; p; p = p->Next) {
            const Position& at = p->Position;
            const int I = at.I, J = at.J, K = at.K;
            // 0.6931472 is ln 2, the rate that doubles a volume in Tvol200 under continuous
            // growth. The step below is linear: with DT_Partic a tenth of Tvol200 the factor is
            // 1.0693, and ten steps give about 1.95.
            float rate = 0.6931472f / m.Tvol200;
            if (m.VolumeIncrease == 1) {
                // The fraction of the way across the cell: CellJ 4.25 lies in cell J = 5 and gives
                // 0.25.
                const float fI = at.CellI - static_cast<float>(SaturatingInt(at.CellI));
                const float fJ = at.CellJ - static_cast<float>(SaturatingInt(at.CellJ));
                const float u = InterpolateLinear(U(I, J, K), U(I, J + 1, K), fJ);
                const float v = InterpolateLinear(V(I, J, K), V(I + 1, J, K), fI);
                // WaterColumn 20 with u = 0.3 and v = 0.4 gives 2 * 0.25, half the plain rate.
                rate *= Me.ExternalVar.WaterColumn(I, J) / 10.0f * (u * u + v * v);
            }
            const float grown = (rate * Me.DT_Partic + 1.0f) * p->Volume;
            // Has to be taken before Volume is overwritten.
            p->VolumeIncrement = grown - p->Volume;
            p->Volume = grown;
            if (grown > p->VolumeEmitted * m.VolFac) p->KillPartic = true;
        }
    }
}

void DiluteParticleConcentrations(LagrangianObject& Me) {
    for (Origin* o = Me.FirstOrigin; o; o = o->Next) {
        if (!o->State.VolumeTvol200 || !o->FirstPartic) continue;
        int n = 1;
        for (const OriginProperty* prop = o->FirstProperty; prop; prop = prop->Next, ++n) {
            const Ambient ambient(Me, *prop);
            for (Particle* p = o->FirstPartic; p; p = p->Next) {
                // A particle without volume takes in nothing.
                if (p->Volume == 0.0f) continue;
                const Position& at = p->Position;
                float& c = p->Concentration(n);
                // Volume already includes the increment. With volume 2, increment 0.5,
                // concentration 10 and ambient 2 the mix is (2 * 0.5 + 10 * 1.5) / 2 = 8.
                c = (ambient.At(at.I, at.J, at.K) * p->VolumeIncrement + c * (p->Volume - p->VolumeIncrement)) /
                    p->Volume;
            }
        }
    }
}

void DecayT90(LagrangianObject& Me) {
    for (Origin* o = Me.FirstOrigin; o; o = o->Next) {
        if (!o->State.T90) continue;
        int n = 1;
        const OriginProperty* prop = o->FirstProperty;
        // n keeps pace with the list because Concentration is indexed from 1 in property order.
        while (prop && prop->ID != FecalColiforms) {
            prop = prop->Next;
            ++n;
        }
        if (!prop) continue;
        const float factor = Me.DT_Partic / prop->T90 + 1.0f;
        for (Particle* p = o->FirstPartic; p; p = p->Next) p->Concentration(n) = p->Concentration(n) / factor;
    }
}

void ComputeParticMass(LagrangianObject& Me) {
    for (Origin* o = Me.FirstOrigin; o; o = o->Next) {
        if (o->nProperties < 1) continue;
        for (Particle* p = o->FirstPartic; p; p = p->Next) {
            // Without a Mass array the upper bound is 0 and the loop does nothing.
            const int last = p->Mass.Allocated() ? p->Mass.UBound(1) : 0;
            for (int n = 1; n <= last; ++n) p->Mass(n) = p->Concentration(n) * p->Volume;
        }
    }
}

void PurgeParticles(LagrangianObject& Me) {
    for (Origin* o = Me.FirstOrigin; o; o = o->Next) {
        Particle* p = o->FirstPartic;
        while (p) {
            // Read before the deletion, after which p may no longer be used.
            Particle* next = p->Next;
            if (p->KillPartic) DeleteParticle(*o, p);
            p = next;
        }
    }
}

}  // namespace ModuleLagrangian
