// ModuleLagrangian: what a particle step does to the particles: emission,
// movement, volume growth and dilution, decay, mass and removal.
#pragma once

#include "particles/LagrangianRecord.h"

#include <array>

namespace ModuleLagrangian {

// ---------------------------------------------------------------------------
// Emission.

// First emission time of every continuous origin and the emissions due at
// construction.
void ConstructEmission(LagrangianObject& Me);
// The emissions of continuous origins due at this step.
void ParticleEmission(LagrangianObject& Me);
void EmissionPoint(LagrangianObject& Me, Origin& CurrentOrigin);
void EmissionBox(LagrangianObject& Me, Origin& CurrentOrigin);
void EmissionAccident(LagrangianObject& Me, Origin& CurrentOrigin);

// ---------------------------------------------------------------------------
// Movement.

// OverlayU and OverlayV: the flow plus the assimilation's reference velocity.
void OverLayProcess(LagrangianObject& Me);
// Every origin's particles through one particle time step.
void MovePartic(LagrangianObject& Me);
// One sub-step of length DT for every particle of the origin.
void MoveOriginParticles(LagrangianObject& Me, Origin& CurrentOrigin, float DT);
// The vertical fluctuation, drawn again when its time scale has run out.
float DrawVerticalFluctuation(Particle& CurrentPartic, float Sigma, float Lupward, float Ldownward, float DT);
inline float InterpolateLinear(float a, float b, float f) { return (1.0f - f) * a + f * b; }

// ---------------------------------------------------------------------------
// Volume growth, dilution, decay, mass and removal.

void GrowParticleVolumes(LagrangianObject& Me);
void DiluteParticleConcentrations(LagrangianObject& Me);
// The ambient concentration of the property at the cell (I, J, K).
void GetAmbientConcentration(LagrangianObject& Me, const OriginProperty& Property, std::array<int, 3> Cell,
                             float& Ambient);
void DecayT90(LagrangianObject& Me);
void ComputeParticMass(LagrangianObject& Me);
// Removes the marked particles of every origin.
void PurgeParticles(LagrangianObject& Me);

}  // namespace ModuleLagrangian
