// ModuleSoil: the numerics of the soil step. Hydraulic relations, face
// velocities and fluxes, the explicit and the tridiagonal water-content
// updates with their boundary rows, and the iteration with its time-step
// control and log. All of them work on the record while the views are held.
#pragma once

#include "sediments/soil/SoilRecord.h"

namespace ModuleSoil {

// ---------------------------------------------------------------------------
// Hydraulic parameters fixed at construction.

// mfit = 1 - 1/nfit at water cells, the fill elsewhere.
void ComputeMfit(SoilObject& Me);
// UpperThetaCompute -10; ThetaSCompute = ThetaS - UpperThetaCompute and
// ThetaRCompute = ThetaR + LowerThetaCompute over the work domain.
void ComputeThetaLimits(SoilObject& Me);

// ---------------------------------------------------------------------------
// Hydraulic relations.

// WaterPercentage, Head and Condutivity of every water cell from Theta.
void ComputeHeadCondutivity(SoilObject& Me);
// The conductivities of the compute faces, with the macropore enhancement
// of the vertical faces near the surface.
void Condutivity_Face(SoilObject& Me);
// Method 1: the mean; method 2: the larger (a when equal).
float CombineFaceValues(float a, float b, int method);
float HeadFromSaturation(float Se, float n, float m, float alfa);
float HeadSlope(float ThetaR, float ThetaS, float Theta, float n, float m, float alfa, float LowerThetaCompute);
float HeadCurvature(float ThetaR, float ThetaS, float Theta, float n, float m, float alfa, float LowerThetaCompute);
void UpdateCellVolumes(SoilObject& Me);
void UpdateDryVolumes(SoilObject& Me);
// The Darcy velocity -K ((h2 - h1) / d + g) of one face, upward positive; g
// is 1 across a vertical face and 0 across a horizontal one, any other value
// stops.
float velocity(float K, float h1, float h2, float d, float g);
// The conductivity F enhanced by macropores at depth d, macropores reaching
// depth D with the enhancement A at the surface: F (1 + (A - 1) (1 - d / D)).
float MacroporeFactor(float F, float d, float D, float A);

// ---------------------------------------------------------------------------
// Face velocities and fluxes.

void ComputeFaceVelocities(SoilObject& Me);
// The fluxes of the explicitly solved directions (Explicit) or of the
// implicitly solved ones with the bottom flux of every column (Implicit).
void ComputeWaterFluxes(SoilObject& Me, bool Explicit, bool Implicit);

// ---------------------------------------------------------------------------
// Explicit update.

void ComputeThetaExplicit(SoilObject& Me);
void TopBorders_exp(SoilObject& Me);
void BottomBorders_exp(SoilObject& Me);
// The three above in their order.
void ExplicitThetaStep(SoilObject& Me);
// The top and then the bottom cells.
void Borders_exp(SoilObject& Me);

// ---------------------------------------------------------------------------
// Volumes and diffusion factor.

void ComputeWaterVolumes(SoilObject& Me);
void ComputeDiffusionFactor(SoilObject& Me);

// ---------------------------------------------------------------------------
// Tridiagonal update.

void ComputeThetaThomas(SoilObject& Me);
void StartTridiagonal(SoilObject& Me);
void ResetTridiagonal(SoilObject& Me);
// One direction's terms; exactly one of di, dj, dk is 1.
void Coefficients_exp(SoilObject& Me, int di, int dj, int dk, const ModuleMap::MapView& Mask,
                      const Array3D<float>& Velocity);
void Coefficients_imp(SoilObject& Me, int di, int dj, int dk, const ModuleMap::MapView& Mask,
                      const Array3D<float>& Velocity);
// The rows of the top and bottom cells of every column.
void TopBorders_imp(SoilObject& Me);
void BottomBorders_imp(SoilObject& Me);
// The top and then the bottom rows.
void Borders_imp(SoilObject& Me);

// ---------------------------------------------------------------------------
// Iteration, convergence and the log.

// Advances Theta and Head over DT in sub-steps, adapts DT and moves
// NextCompute.
void SoilIteration(SoilObject& Me);
// True when a water cell fails the test of ConvergeType, or holds a Theta or
// Head that is not finite.
bool CheckConvergence(SoilObject& Me);
struct IterationTotalsResult {
    double TotalWaterVl = 0.0;
    double TotalVolume = 0.0;
    float WaterVolSUP = 0.0f;
    float WaterVolBOT = 0.0f;
};
IterationTotalsResult IterationTotals(SoilObject& Me);
// Reads the log's cell, opens the log and writes its two header lines.
void ConstructAsciiOutPut(SoilObject& Me);
// The data line of one attempt.
std::string IterationLogLine(float year, float month, float day, float hour, float minute, float second,
                             int iterations, float dt, const IterationTotalsResult& totals, float pressure);

}  // namespace ModuleSoil
