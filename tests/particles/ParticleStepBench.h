// The particle step of the speed benchmark (bench/ParticleStep.cpp), shared
// with the test that keeps it valid: a closed basin of n x n cells (a land
// ring around n - 2 x n - 2 water cells) and the layers given, a current
// sheared in height, one instantaneous origin moving at random with constant
// vertical turbulence and one sub-step, its particles spread over the open
// cells; no growth, oil, water quality or output instant. A particle step
// runs at every model step.
#pragma once

#include "particles/LagrangianFrame.h"
#include "particles/ParticleOrigins.h"

#include "ParticleWorld.h"

namespace tidra::test {

struct ParticleStepBasin {
    ParticleWorld W;
    LG::LagrangianHandle L = nullptr;

    // coordType 5 a metric grid, 4 a geographic one.
    void Start(int cells, int layers, int particles, int coordType) {
        W.Rows = W.Columns = cells;
        W.Layers = layers;
        W.Depths.assign(static_cast<std::size_t>(cells * cells), 20.0f);
        for (int i = 0; i < cells; ++i)
            for (int j = 0; j < cells; ++j)
                if (i == 0 || j == 0 || i == cells - 1 || j == cells - 1)
                    W.Depths[static_cast<std::size_t>(i * cells + j)] = -99.0f;
        const std::string centre = std::to_string(cells / 2) + ".5";
        W.Build(coordType,
                "DT_PARTIC : 60\n<BeginOrigin>\nEMISSION_SPATIAL : Point\nEMISSION_TEMPORAL : Instantaneous\n"
                "POINT_VOLUME : 100\nNBR_PARTIC : " +
                    std::to_string(particles) +
                    "\nMOVEMENT : SullivanAllen\nVARVELHX : 0.2\nVARVELH : 0.01\nTURB_V : Constant\nVARVELV : 0.001\n"
                    "POSITION_CELLS : " + centre + " " + centre + "\nDEPTH_METERS : 5\n<EndOrigin>\n");
        LG::LagrangianHandle none = nullptr;
        W.Construct(none, L);
        W.Map->OpenPoints3D = W.Map->WaterPoints3D;
        const Size3D& s = W.Geometry->Size;
        for (int k = s.KLB; k <= s.KUB; ++k)
            for (int j = s.JLB; j <= s.JUB; ++j)
                for (int i = s.ILB; i <= s.IUB; ++i) {
                    const float height = static_cast<float>(k) / static_cast<float>(layers);
                    W.Hydro->VelocityU(i, j, k) = 0.02f + 0.08f * height;
                    W.Hydro->VelocityV(i, j, k) = 0.01f - 0.02f * height;
                }
        for (auto* lengths : {&W.Turbulence->MixingLengthX, &W.Turbulence->MixingLengthY,
                              &W.Turbulence->MixingLengthZ, &W.Turbulence->MixingLengthZ2})
            if (lengths->Allocated()) lengths->Fill(1.0f);
        Spread(cells, layers);
    }
    // The particles one to an open cell, in turn.
    void Spread(int cells, int layers) {
        LG::LagrangianObject& me = *L;
        LG::ReadLockExternalVar(me);
        const int water = cells - 2;
        int n = 0;
        for (LG::Particle* p = me.FirstOrigin->FirstPartic; p; p = p->Next, ++n) {
            LG::Position& at = p->Position;
            at.CellI = static_cast<float>(1 + n % water) + 0.5f;
            at.CellJ = static_cast<float>(1 + (n / water) % water) + 0.5f;
            at.CellK = static_cast<float>((n / (water * water)) % layers) + 0.5f;
            LG::PositionCellsToXY(me, at);
            LG::PositionCellsToIJ(at);
            LG::PositionCellKToZ(me, at);
            LG::PositionCellKToK(at);
        }
        LG::ReadUnLockExternalVar(me);
    }
    // One model step, a particle step with it.
    int Step() {
        ModuleTime::ActualizeCurrentTime(W.Clock, W.DT);
        int stat = -1;
        LG::ModifyLagrangian(L, &stat);
        return stat;
    }
    void Finish() {
        if (L) LG::KillLagrangian(L);
        W.Release();
    }
};

}  // namespace tidra::test
