// The concentration a particle group leaves on the grid: maximum and mean
// modes, the ambient fall-back, particles spread over boxes of cells and the
// particle that only the whole domain would hold.
#include "LagrangianStepFixture.h"

namespace tidra::test {
inline namespace TIDRA_FILE_ID {

class ModuleLagrangianGridConcentration : public LagrangianStepTest {
protected:
    // An origin of the group with the properties (identifier, ambient value
    // or a field of the water properties, minimum).
    struct PropertySpec {
        int ID;
        bool HaveAmbient;
        float Ambient;
        float Minimum;
    };
    LG::Origin& GroupOrigin(int group, const std::vector<PropertySpec>& specs) {
        LG::Origin& o = AddOrigin(1, 2);
        o.GroupID = group;
        LG::OriginProperty** tail = &o.FirstProperty;
        for (const PropertySpec& s : specs) {
            LG::AllocateNewProperty(*tail);
            (*tail)->ID = s.ID;
            (*tail)->Name = "property " + std::to_string(s.ID);
            (*tail)->HaveAmbientConcentration = s.HaveAmbient;
            (*tail)->AmbientConcentration = s.Ambient;
            (*tail)->MinConcentration = s.Minimum;
            tail = &(*tail)->Next;
            ++o.nProperties;
        }
        return o;
    }
    LG::Particle& Put(LG::Origin& o, int i, int j, int k, float volume, std::vector<float> masses) {
        LG::Particle& p = AddParticle(o, Centre(i, j, k), volume);
        p.Mass.Allocate(Bounds<1>{{1}, {static_cast<int>(masses.size())}});
        for (std::size_t n = 0; n < masses.size(); ++n) p.Mass(static_cast<int>(n) + 1) = masses[n];
        return p;
    }
    void Groups(std::vector<int> ids) {
        Me.GroupIDs.Allocate(Bounds<1>{{1}, {static_cast<int>(ids.size())}});
        for (std::size_t g = 0; g < ids.size(); ++g) Me.GroupIDs(static_cast<int>(g) + 1) = ids[g];
        Me.nGroups = static_cast<int>(ids.size());
    }
    // A single-layer domain of ni x nj equal open cells of volume 100.
    void FlatDomain(int ni, int nj) {
        Me.WorkSize = {1, ni, 1, nj, 1, 1};
        WaterPoints.Fill(0);
        VolumeZ.Fill(0.0);
        for (int j = 1; j <= nj; ++j)
            for (int i = 1; i <= ni; ++i) {
                WaterPoints(i, j, 1) = 1;
                VolumeZ(i, j, 1) = 100.0;
            }
    }
    Array4D<float> Result;
};

TEST_F(ModuleLagrangianGridConcentration, MaximumAndMeanModes) {
    VolumeZ(2, 3, 2) = 100.0;
    Water.Concentrations[4].Allocate(Bounds<3>{{0, 0, 0}, {5, 6, 4}}, 3.0f);
    Groups({1});
    struct Case {
        int Mode;
        float Cell;      // property 1 in the cell of the particles (mass 8 in 40 m3)
        float Diluted;   // property 2 there (mass 0.1, below its minimum 5)
    };
    // Mean: (60 x 0.5 + 8) / 100; maximum: max(8 / 100, 8 / 40). Property 2
    // falls below its minimum and takes the ambient field, not the minimum.
    const Case cases[] = {{2, 0.38f, 3.0f}, {1, 0.2f, 3.0f}, {3, 0.5f, 3.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Mode);
        Me.OutputConcType = c.Mode;
        LG::Origin& o = GroupOrigin(1, {{7, true, 0.5f, 0.0f}, {4, false, 0.0f, 5.0f}});
        Put(o, 2, 3, 2, 30.0f, {6.0f, 0.05f});
        Put(o, 2, 3, 2, 10.0f, {2.0f, 0.05f});
        LG::FillGridConcentration(Me, 1, Result);
        EXPECT_EQ(Result.GetBounds(), (Bounds<4>{{0, 0, 0, 1}, {5, 6, 4, 2}}));
        EXPECT_FLOAT_EQ(Result(2, 3, 2, 1), c.Cell);
        EXPECT_EQ(Result(2, 3, 2, 2), c.Diluted);
        // A water cell without particles: the ambient value of each property.
        EXPECT_EQ(Result(1, 1, 1, 1), 0.5f);
        EXPECT_EQ(Result(1, 1, 1, 2), 3.0f);
        // Not water: the fill value; outside the work size: 0.
        EXPECT_EQ(Result(4, 5, 2, 1), NullReal);
        EXPECT_EQ(Result(4, 5, 2, 2), NullReal);
        EXPECT_EQ(Result(0, 3, 2, 1), 0.0f);
        EXPECT_EQ(Result(2, 3, 4, 2), 0.0f);
        Clear();
    }
    EXPECT_EQ(Water.Header.Readers, 0);
}

TEST_F(ModuleLagrangianGridConcentration, GroupAndItsPropertyList) {
    VolumeZ(2, 3, 2) = 100.0;
    Groups({5, 9});
    Me.OutputConcType = 2;
    // Group 9: its first origin has no properties, the list is the next one's.
    LG::Origin& bare = GroupOrigin(9, {});
    LG::Origin& other = GroupOrigin(5, {{7, true, 0.0f, 0.0f}});
    LG::Origin& listed = GroupOrigin(9, {{7, true, 0.0f, 0.0f}});
    Put(other, 2, 3, 2, 10.0f, {50.0f});
    Put(listed, 2, 3, 2, 10.0f, {4.0f});
    Put(bare, 2, 3, 2, 10.0f, {});
    LG::FillGridConcentration(Me, 2, Result);
    EXPECT_EQ(Result.GetBounds().Upper[3], 1);
    // Both particles of group 9 count for the volume, only the listed one has mass.
    EXPECT_FLOAT_EQ(Result(2, 3, 2, 1), 4.0f / 100.0f);
    LG::FillGridConcentration(Me, 1, Result);
    EXPECT_FLOAT_EQ(Result(2, 3, 2, 1), 50.0f / 100.0f);
}

TEST_F(ModuleLagrangianGridConcentration, ParticlesBiggerThanTheirCell) {
    Groups({1});
    Me.OutputConcType = 2;
    struct Case {
        int Ni, Nj;            // the flat domain
        int I, J;              // the particle's cell
        float Volume;          // of the particle, cells of 100 m3
        int Lo, Hi;            // the box it spreads over, in I and J
    };
    const Case cases[] = {
        {5, 5, 3, 3, 200.0f, 2, 4},  // twice its cell: the 3 x 3 box around it
        {5, 5, 1, 1, 400.0f, 1, 2},  // a corner: the 2 x 2 box holds it exactly
        {5, 5, 1, 1, 401.0f, 1, 3},  // a corner: 2 x 2 is too small, r = 2 holds it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Volume);
        FlatDomain(c.Ni, c.Nj);
        LG::Origin& o = GroupOrigin(1, {{7, true, 0.0f, 0.0f}});
        Put(o, c.I, c.J, 1, c.Volume, {9.0f});
        LG::FillGridConcentration(Me, 1, Result);
        const int cells = (c.Hi - c.Lo + 1) * (c.Hi - c.Lo + 1);
        // Each cell of the box holds Volume / cells of particle: the cell is
        // overfilled, so its concentration is that of the particles.
        for (int j = 1; j <= c.Nj; ++j)
            for (int i = 1; i <= c.Ni; ++i) {
                const bool inBox = i >= c.Lo && i <= c.Hi && j >= c.Lo && j <= c.Hi;
                const float mass = 9.0f / static_cast<float>(cells);
                const float volume = c.Volume / static_cast<float>(cells);
                const float expected = !inBox ? 0.0f : volume > 100.0f ? mass / volume : mass / 100.0f;
                EXPECT_FLOAT_EQ(Result(i, j, 1, 1), expected) << i << "," << j;
            }
        Clear();
    }
}

TEST_F(ModuleLagrangianGridConcentration, ParticleBiggerThanTheDomainStops) {
    Groups({1});
    struct Case {
        int Ni, Nj;
        int I, J;
        float Volume;
    };
    // A box that reaches the whole domain stops before its volume is tried:
    // one cell and a particle bigger than it; 3 x 3 cells and particles the
    // domain would hold, from the centre at r = 1 and from a corner at r = 2;
    // one the domain would not hold.
    const Case cases[] = {{1, 1, 1, 1, 101.0f}, {3, 3, 2, 2, 200.0f}, {3, 3, 1, 1, 600.0f}, {3, 3, 1, 1, 901.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Volume);
        FlatDomain(c.Ni, c.Nj);
        LG::Origin& o = GroupOrigin(1, {{7, true, 0.0f, 0.0f}});
        Put(o, c.I, c.J, 1, c.Volume, {1.0f});
        CaptureOutput out;
        EXPECT_STOP(LG::FillGridConcentration(Me, 1, Result), "FillGridConcentration - ModuleLagrangian - ERR01");
        EXPECT_EQ(SplitLines(out.Out()), std::vector<std::string>{" Particle bigger then domain"});
        Clear();
    }
}

}  // namespace
}  // namespace tidra::test
