// The particle instance of the origins' fixture with every field a particle
// step reads: open points, cell volumes, boundary points, velocities, mixing
// lengths and wind; origins made in code; the generator's draws scripted.
#pragma once

#include "particles/ParticleSteps.h"

#include "LagrangianFixture.h"
#include "foundation/Runtime.h"

#include <deque>
#include <functional>

namespace tidra::test {

// Scripts the draws of the particle module's generator for the life of the
// object; after the script runs out every draw is 0.5.
class ScriptedDraws {
public:
    explicit ScriptedDraws(std::deque<double> draws = {}) : draws_(std::move(draws)) {
        LG::SetParticleRandomSource([this] {
            ++taken_;
            if (draws_.empty()) return 0.5;
            const double r = draws_.front();
            draws_.pop_front();
            return r;
        });
    }
    ~ScriptedDraws() { LG::SetParticleRandomSource({}); }
    ScriptedDraws(const ScriptedDraws&) = delete;
    ScriptedDraws& operator=(const ScriptedDraws&) = delete;
    void Add(std::initializer_list<double> more) { draws_.insert(draws_.end(), more); }
    int Taken() const { return taken_; }

private:
    std::deque<double> draws_;
    int taken_ = 0;
};

class LagrangianStepTest : public LagrangianOriginsTest {
public:
    // The centre of a cell.
    static LG::Position Centre(int i, int j, int k) {
        LG::Position p;
        p.I = i;
        p.J = j;
        p.K = k;
        p.CellI = static_cast<float>(i) - 0.5f;
        p.CellJ = static_cast<float>(j) - 0.5f;
        p.CellK = static_cast<float>(k) - 0.5f;
        p.X = 100.0f * p.CellJ;
        p.Y = 50.0f * p.CellI;
        p.Z = 10.0f * (3.5f - static_cast<float>(k));
        return p;
    }

protected:
    void SetUp() override {
        LagrangianOriginsTest::SetUp();
        const Bounds<3> b3{{0, 0, 0}, {5, 6, 4}};
        const Bounds<2> b2{{0, 0}, {5, 6}};
        VolumeZ.Allocate(b3, 0.0);
        U.Allocate(b3, 0.0f);
        V.Allocate(b3, 0.0f);
        W.Allocate(b3, 0.0f);
        Lup.Allocate(b3, -9.9e15f);
        Ldown.Allocate(b3, -9.9e15f);
        MLX.Allocate(b3, 0.0f);
        MLY.Allocate(b3, 0.0f);
        Boundary.Allocate(b2, 0);
        WindX.Allocate(b2, 0.0f);
        WindY.Allocate(b2, 0.0f);
        Shear.Allocate(b2, 0.0f);
        Column.Allocate(b2, 30.0f);
        for (int k = 1; k <= 3; ++k)
            for (int j = 1; j <= 5; ++j)
                for (int i = 1; i <= 4; ++i) {
                    VolumeZ(i, j, k) = 50000.0;
                    Lup(i, j, k) = Ldown(i, j, k) = 10.0f;
                    MLX(i, j, k) = MLY(i, j, k) = 10.0f;
                }
        Me.ParticleGrid.AreaCell.Allocate(b2, 5000.0f);
        Me.DT_Partic = 600.0f;
        Bind();
    }
    void Bind() {
        LG::ExternalViews& x = Me.ExternalVar;
        x.OpenPoints3D = WaterPoints;
        x.VolumeZ = VolumeZ;
        x.BoundaryPoints2D = Boundary;
        x.Velocity_U = U;
        x.Velocity_V = V;
        x.Velocity_W = W;
        x.Lupward = Lup;
        x.Ldownward = Ldown;
        x.MixingLengthX = MLX;
        x.MixingLengthY = MLY;
        x.WindX = WindX;
        x.WindY = WindY;
        x.ShearVelocity = Shear;
        x.WaterColumn = Column;
    }
    // A box instance of the fake over the grid: every water cell in box 1.
    void UseBox() {
        Box.Header.Users = 1;
        Box.Boxes3D.Allocate(Bounds<3>{{0, 0, 0}, {5, 6, 4}}, 0);
        for (int k = 1; k <= 3; ++k)
            for (int j = 1; j <= 5; ++j)
                for (int i = 1; i <= 4; ++i) Box.Boxes3D(i, j, k) = 1;
        Me.ObjParticBox = &Box;
    }
    // A new origin at the end of the list, at the centre of cell (2, 3, 2):
    // X 250, Y 75, 15 m deep.
    LG::Origin& AddOrigin(int spatial, int temporal) {
        LG::Origin* o = nullptr;
        LG::AllocateNewOrigin(o);
        o->Name = "origin " + std::to_string(Me.nOrigins + 1);
        o->EmissionSpatial = spatial;
        o->EmissionTemporal = temporal;
        o->StartEmission = Begin;
        o->StopEmission = End;
        o->Position = Centre(2, 3, 2);
        LG::Origin** tail = &Me.FirstOrigin;
        while (*tail) tail = &(*tail)->Next;
        *tail = o;
        ++Me.nOrigins;
        return *o;
    }
    // A particle of the origin at the position given.
    LG::Particle& AddParticle(LG::Origin& o, const LG::Position& at, float volume = 1.0f) {
        LG::Particle* p = nullptr;
        LG::AllocateNewParticle(p, o.nProperties, o.NextParticID);
        p->Position = at;
        p->Volume = p->VolumeEmitted = volume;
        LG::InsertParticleToList(o, p, true);
        return *p;
    }
    static std::vector<LG::Particle*> Particles(const LG::Origin& o) {
        std::vector<LG::Particle*> all;
        for (LG::Particle* p = o.FirstPartic; p; p = p->Next) all.push_back(p);
        return all;
    }

    Array3D<double> VolumeZ;
    Array3D<float> U, V, W, Lup, Ldown, MLX, MLY;
    Array2D<int> Boundary;
    Array2D<float> WindX, WindY, Shear, Column;
    ModuleBoxDif::BoxDifObject Box;
};

}  // namespace tidra::test
