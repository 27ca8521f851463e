// Volume growth and dilution, fecal-coliform decay, masses, the ambient
// concentration and the removal of marked particles.
#include "LagrangianStepFixture.h"

#include <cmath>

namespace tidra::test {
inline namespace TIDRA_FILE_ID {


// An origin with the properties named (identifier, ambient value or none).
struct PropertySpec {
    // Also the index of the water-quality field: identifier 4 reads Water.Concentrations[4] when
    // no ambient value is given.
    int ID;
    std::string Name;
    // True makes Ambient the value used; false sends the lookup to the water field of the
    // particle's cell.
    bool HaveAmbient;
    float Ambient;
    float Concentration;
};

// Builds on the shared step fixture and adds origins that carry properties. Each test sets the
// origin's switches and Me.DT_Partic by hand, then calls single stages of the particle step, so a
// stage's result can be checked without the others.
class ModuleLagrangianVolumes : public LagrangianStepTest {
protected:
    // Call it before adding particles: the tests expect a particle to start with the
    // concentrations listed here, in list order, so Concentration(1) belongs to the first entry.
    LG::Origin& WithProperties(const std::vector<PropertySpec>& specs) {
        LG::Origin& o = AddOrigin(1, 2);
        for (const PropertySpec& s : specs) {
            LG::OriginProperty* prop = nullptr;
            LG::AllocateNewProperty(prop);
            prop->ID = s.ID;
            prop->Name = s.Name;
            prop->HaveAmbientConcentration = s.HaveAmbient;
            prop->AmbientConcentration = s.Ambient;
            prop->Concentration = s.Concentration;
            // Walks to the null link at the end and hangs the property there. Appending keeps the
            // list in the order of the specs, which the concentration and mass indices rely on.
            LG::OriginProperty** tail = &o.FirstProperty;
            while (*tail) tail = &(*tail)->Next;
            *tail = prop;
            // Kept in step with the list by hand, since the property is linked here directly.
            ++o.nProperties;
        }
        return o;
    }
};

TEST_F(ModuleLagrangianVolumes, DoublingGrowth) {
    LG::Origin& o = AddOrigin(1, 2);
    o.State.VolumeTvol200 = true;
    o.Movement.Tvol200 = 3600.0f;
    o.Movement.VolumeIncrease = 2;
    o.Movement.VolFac = 10.0f;
    LG::Particle& p = AddParticle(o, Centre(2, 3, 2), 1.0f);
    Me.DT_Partic = 60.0f;
    LG::GrowParticleVolumes(Me);
    // One step multiplies the volume by 1 + ln 2 * 60 / 3600 = 1.0115525.
    EXPECT_FLOAT_EQ(p.Volume, 1.0115525f);
    EXPECT_EQ(p.VolumeIncrement, p.Volume - 1.0f);
    // Sixty steps make up the doubling time, but growth is linear within a step, so the compounded
    // factor is about 1.992 and not exactly 2.
    for (int n = 1; n < 60; ++n) LG::GrowParticleVolumes(Me);
    EXPECT_NEAR(p.Volume, 1.99f, 0.005f);
    EXPECT_FALSE(p.KillPartic);
    // An origin without growth is untouched.
    LG::Origin& still = AddOrigin(1, 2);
    LG::Particle& q = AddParticle(still, Centre(2, 3, 2), 1.0f);
    // This origin has no properties, so the concentration is allocated by hand to show that
    // dilution leaves it alone.
    q.Concentration.Allocate(Bounds<1>{{1}, {1}}, 5.0f);
    LG::GrowParticleVolumes(Me);
    LG::DiluteParticleConcentrations(Me);
    EXPECT_EQ(q.Volume, 1.0f);
    EXPECT_EQ(q.Concentration(1), 5.0f);
}

TEST_F(ModuleLagrangianVolumes, VelocityGrowthAndLimit) {
    struct Case {
        float U, Column;
        float Rate;  // 1/s
    };
    // At 0.5 m/s the doubling rate ln 2 / 3600 is scaled by 2 * 0.5 * 0.5, giving about 9.63e-5
    // per second; in still water the particle must not grow at all.
    const Case cases[] = {{0.5f, 20.0f, 0.6931472f / 3600.0f * 2.0f * 0.25f}, {0.0f, 20.0f, 0.0f}};
    for (const Case& c : cases) {
        U.Fill(c.U);
        Column.Fill(c.Column);
        LG::Origin& o = AddOrigin(1, 2);
        o.State.VolumeTvol200 = true;
        o.Movement.Tvol200 = 3600.0f;
        o.Movement.VolumeIncrease = 1;
        o.Movement.VolFac = 10.0f;
        LG::Particle& p = AddParticle(o, Centre(2, 3, 2), 2.0f);
        Me.DT_Partic = 100.0f;
        LG::GrowParticleVolumes(Me);
        EXPECT_FLOAT_EQ(p.Volume, (c.Rate * 100.0f + 1.0f) * 2.0f);
        Clear();
    }
    // Checks the expected rate itself against a rounded figure, so a slip in the formula of the
    // table shows up.
    EXPECT_NEAR(cases[0].Rate, 9.63e-5f, 1e-7f);
    // Marked in the step its volume first passes ten times the emitted one.
    LG::Origin& o = AddOrigin(1, 2);
    o.State.VolumeTvol200 = true;
    // The rate is ln 2 / Tvol200, so ln 2 * 100 s cancels to 1/100 per second and a 100 s step
    // gives a factor of exactly 1 + 1.
    o.Movement.Tvol200 = 0.6931472f * 100.0f;  // a rate of 1/100 s
    o.Movement.VolumeIncrease = 2;
    o.Movement.VolFac = 10.0f;
    LG::Particle& p = AddParticle(o, Centre(2, 3, 2), 1.0f);
    Me.DT_Partic = 100.0f;  // doubles every step
    // The volume runs 2, 4, 8, 16; with VolFac at 10 the mark must appear at step 4 and not
    // before.
    for (int step = 1; step <= 4; ++step) {
        LG::GrowParticleVolumes(Me);
        EXPECT_EQ(p.KillPartic, step == 4) << step;
    }
    // Growth only marks the particle; it stays in the origin's list until the purge unlinks it.
    LG::PurgeParticles(Me);
    EXPECT_EQ(o.FirstPartic, nullptr);
}

TEST_F(ModuleLagrangianVolumes, Dilution) {
    Water.Concentrations[4].Allocate(Bounds<3>{{0, 0, 0}, {5, 6, 4}}, 3.0f);
    // Differs from the 3.0 around it, so reading a wrong cell would change the diluted value.
    Water.Concentrations[4](2, 3, 2) = 1.0f;
    LG::Origin& o = WithProperties({{4, "salinity", false, 0.0f, 10.0f}, {5, "temperature", true, 2.0f, 10.0f}});
    o.State.VolumeTvol200 = true;
    LG::Particle& p = AddParticle(o, Centre(2, 3, 2), 1.0f);
    // Volume 1.0 already includes this increment, so 0.9 is the old water: salinity becomes 1 *
    // 0.1 + 10 * 0.9 = 9.1.
    p.VolumeIncrement = 0.1f;
    // With zero volume the mixing would divide by zero; the concentrations must stay at 10.
    LG::Particle& empty = AddParticle(o, Centre(2, 3, 2), 0.0f);
    empty.VolumeIncrement = 0.0f;
    LG::DiluteParticleConcentrations(Me);
    EXPECT_FLOAT_EQ(p.Concentration(1), 9.1f);
    EXPECT_FLOAT_EQ(p.Concentration(2), (2.0f * 0.1f + 10.0f * 0.9f) / 1.0f);
    EXPECT_EQ(empty.Concentration(1), 10.0f);
    EXPECT_EQ(empty.Concentration(2), 10.0f);
    EXPECT_EQ(Water.Header.Readers, 0);
}

TEST_F(ModuleLagrangianVolumes, AmbientConcentration) {
    Water.Concentrations[4].Allocate(Bounds<3>{{0, 0, 0}, {5, 6, 4}}, 3.0f);
    // The first two share identifier 4, so only the flag decides between the given 7 and the
    // field's 3. The third has neither a value nor a field and must stop.
    LG::Origin& o = WithProperties({{4, "salinity", true, 7.0f, 1.0f}, {4, "salinity", false, 0.0f, 1.0f},
                                    {6, "phytoplankton", false, 0.0f, 1.0f}});
    const LG::OriginProperty& given = *o.FirstProperty;
    const LG::OriginProperty& field = *given.Next;
    float ambient = 0.0f;
    LG::GetAmbientConcentration(Me, given, {2, 3, 2}, ambient);
    EXPECT_EQ(ambient, 7.0f);
    LG::GetAmbientConcentration(Me, field, {2, 3, 2}, ambient);
    EXPECT_EQ(ambient, 3.0f);
    EXPECT_EQ(Water.Header.Readers, 0);
    CaptureOutput out;
    EXPECT_STOP(LG::GetAmbientConcentration(Me, *field.Next, {2, 3, 2}, ambient),
                "GetAmbientConcentration - ModuleLagrangian - ERR01");
    EXPECT_EQ(SplitLines(out.Out()), std::vector<std::string>{" AmbientConcentration not given for : phytoplankton"});
}

TEST_F(ModuleLagrangianVolumes, DecayAndMass) {
    // Both start at 8, but only the fecal coliforms may decay; the salinity beside them must keep
    // its value.
    LG::Origin& fecal = WithProperties({{4, "salinity", true, 0.0f, 8.0f}, {25, "fecal coliforms", true, 0.0f, 8.0f}});
    fecal.State.T90 = true;
    fecal.FirstProperty->Next->T90 = 600.0f;
    LG::Particle& p = AddParticle(fecal, Centre(2, 3, 2), 2.0f);
    LG::Origin& other = WithProperties({{4, "salinity", true, 0.0f, 8.0f}});
    // Zero volume, so its mass must come out as 0 although its concentration is 8.
    LG::Particle& q = AddParticle(other, Centre(2, 3, 2), 0.0f);
    // An origin without properties, whose particle both stages must pass over without touching a
    // concentration.
    LG::Origin& none = AddOrigin(1, 2);
    AddParticle(none, Centre(2, 3, 2));
    Me.DT_Partic = 600.0f;
    Me.State.T90 = true;
    LG::DecayT90(Me);
    EXPECT_EQ(p.Concentration(1), 8.0f);
    // With a step as long as T90, the expected value is half: 8 becomes 4.
    EXPECT_EQ(p.Concentration(2), 4.0f);
    EXPECT_EQ(q.Concentration(1), 8.0f);
    // Runs after the decay, so the masses use the decayed values: 8 * 2 = 16 and 4 * 2 = 8.
    LG::ComputeParticMass(Me);
    EXPECT_EQ(p.Mass(1), 16.0f);
    EXPECT_EQ(p.Mass(2), 8.0f);
    EXPECT_EQ(q.Mass(1), 0.0f);
}

TEST_F(ModuleLagrangianVolumes, Purge) {
    struct Case {
        std::vector<bool> Marked;
    };
    // Covers two marked in a row at the head, a marked tail, a list emptied completely, a marked
    // head alone and a list that is empty from the start.
    const Case cases[] = {{{true, true, false, true}}, {{true, true, true}}, {{false, true}}, {{}}};
    for (const Case& c : cases) {
        LG::Origin& o = AddOrigin(1, 2);
        std::vector<int> kept;
        for (bool mark : c.Marked) {
            LG::Particle& p = AddParticle(o, Centre(2, 3, 2));
            p.KillPartic = mark;
            if (!mark) kept.push_back(p.ID);
        }
        LG::PurgeParticles(Me);
        std::vector<int> left;
        // Follows the list forwards while checking each back link; the first survivor must have a
        // null Prior even when the old head was removed.
        const LG::Particle* prior = nullptr;
        for (LG::Particle* p : Particles(o)) {
            EXPECT_EQ(p->Prior, prior);
            prior = p;
            left.push_back(p->ID);
        }
        EXPECT_EQ(left, kept);
        EXPECT_EQ(o.nParticle, static_cast<int>(kept.size()));
        Clear();
    }
}

}  // namespace
}  // namespace tidra::test
