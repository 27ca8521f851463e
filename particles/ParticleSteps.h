// ModuleLagrangian: what a particle step does to the particles: emission,
// movement, volume growth and dilution, decay, mass and removal.
#pragma once

#include "particles/LagrangianRecord.h"

#include <array>
#include <functional>
#include <string>
#include <string_view>

namespace ModuleLagrangian {

// ---------------------------------------------------------------------------
// Random numbers: the module's one generator of draws uniform in [0, 1).

// Starts the draws of a particle step (or of the construction) from the
// module's own seed and the instant Now: the same instant draws the same
// numbers in every run, on any number of threads, in a child run as in the
// unbroken run.
void StartParticleDraws(const ModuleTime::DateTime& Now);
// Reseeds the generator from the time of day and the processor clock (the
// beaching step, before each particle's draw).
void SeedParticleDrawsFromClock();
float ParticleDraw();
// A source that ParticleDraw asks in place of the generator (tests); an empty
// function restores the generator.
using ParticleRandomSource = std::function<double()>;
void SetParticleRandomSource(ParticleRandomSource Source);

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
// An oil origin that floats spreads by the method given (one of the two codes
// of the oil module); every other origin passes none.
void MoveOriginParticles(LagrangianObject& Me, Origin& CurrentOrigin, float DT, int ThicknessGradient = 0,
                         int Fay = 0, int SpreadingMethod = 0);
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

// ---------------------------------------------------------------------------
// Oil slicks, beaching and the origins' water-quality models.

// Oil.GridThickness of every oil origin: particle volume over cell area.
void FillGridThickness(LagrangianObject& Me);
// Slick area and the floating and beached volume sums of every oil origin.
void ComputeOilAreaVolume(LagrangianObject& Me);
// The oil module's weathering of every oil origin with particles, and the
// floating particles rescaled to the slick volume it returns.
void InternalParticOil(LagrangianObject& Me);
// BeachingProbability over Size, from the beaching boxes or the default.
void VerifyBeachingProbabilities(LagrangianObject& Me);
// Beaches the oil particles near closed faces, by the probability of the face's cell.
void VerifyParticleBeaching(LagrangianObject& Me);
// One water-quality step over the particles of every origin that is due.
void PropertiesEvolution(LagrangianObject& Me);

// ---------------------------------------------------------------------------
// Results.

// "Group_" and the group identifier, every digit of it.
std::string GroupName(int GroupID);
// The HDF4 result file: the grid, an empty V group per origin, the V groups
// of each group ("Data_1D" only with more than one origin) and, with
// monitoring, "MonitorBoxes".
void ConstructHDF4Output(LagrangianObject& Me);
// The HDF5 result file beside the HDF4 one (its path and "5"): the group
// tree of the origins, the groups and the monitoring, and the grid.
void ConstructHDF5Output(LagrangianObject& Me);
// The group Path, its particle-list groups and one group per property of the
// list from FirstProperty.
void CreateGroupsForHDF5(int ObjHDF5, const OriginProperty* FirstProperty, const std::string& Path);
// The construction summary on standard output: origins, groups and, per
// group and origin, their counts.
void PrintConstructionSummary(const LagrangianObject& Me);

// The concentration of each property of group GroupIndex (a position in
// GroupIDs) over Size x the properties of the group's first origin that has
// any: the maximum or the mean of the particles in each cell (OutputConcType),
// the ambient concentration where they leave nothing or less than the
// property's minimum, NullReal outside the water and 0 outside WorkSize.
// A particle bigger than its cell spreads over the least box around it whose
// open volume holds it; one the whole domain cannot hold stops.
void FillGridConcentration(LagrangianObject& Me, int GroupIndex, tidra::Array4D<float>& GridConcentration);

// One statistics instance for each property of the first origin that asks for
// statistics (only with a single group), fed the group's grid concentration
// every step and killed with the instance.
void ConstructParticStatistic(LagrangianObject& Me);
void ModifyParticStatistic(LagrangianObject& Me);
void KillParticleStatistic(LagrangianObject& Me);

// Monitoring boxes: the arrays and one time series per box, then at every
// step the water volume of each box, the volume of each origin's particles in
// it and their running sums.
void ConstructMonitoring(LagrangianObject& Me);
void MonitorParticle(LagrangianObject& Me);
// The fields of an output instant over Size, NullReal outside every box. The
// share in percent of the volume of each box that the origin's particles
// bring, at the last step or summed over the steps; NullReal in a box without
// water.
void MonitorContribution(const LagrangianObject& Me, const tidra::Array3DView<const int>& Boxes, int OriginID,
                         bool Integrated, tidra::Array3D<float>& Field);
// The open cells of each box handed out to the origins by their share of its
// volume, in visiting order, as origin identifiers; 0 for the cells left.
void MonitorCellAttribution(LagrangianObject& Me, const tidra::Array3DView<const int>& Boxes,
                            tidra::Array3D<float>& Field);
// The three monitoring fields of the output instant NextOutput into both
// result files.
void WriteMonitorOutput(LagrangianObject& Me);
// Kills the series of the boxes; the first failure stops with the text given.
void KillMonitoring(LagrangianObject& Me, std::string_view failure);

// The output instant due, when one is: both result files get its time, the
// vertical grid, the open points, the particle lists of the origins and of
// the groups of several particles, the grid concentration (with water
// quality or decay) and oil thickness of the groups and the monitoring
// fields; NextOutput moves on. Between instants it writes nothing.
void ParticleOutput(LagrangianObject& Me);
// The concentration of every property of group GroupIndex at the instant,
// as property + "_3D" and in the group's "Data_3D".
void WriteGridConcentration(LagrangianObject& Me, int GroupIndex, tidra::Array4D<float>& GridConcentration);
// The oil thickness of every group with oil particles, in millimetres: the
// sum over its oil origins of their particle thickness times the oil share
// of their floating volume.
void WriteGridThickness(LagrangianObject& Me);
// The coordinate of a position on the grid lines (geographic grid): along
// X for Direction 1, along Y otherwise, moving linearly across the cell.
float PositionCellsToGridXY(const LagrangianObject& Me, const Position& P, int Direction);
// A larva's length from its age; one older than 46 stops the output.
float LarvaeLength(float Age);
float LarvaeWeight(float Length);

}  // namespace ModuleLagrangian
