// ModuleGOTM: the one-dimensional turbulence closure applied to one water
// column at a time. The closure parameter file (a namelist file, "gotmturb.inp"),
// the closure instance with its column, stability and tridiagonal arrays, and
// the column step: stability functions, turbulent kinetic energy, length scale
// and dissipation, eddy viscosities and internal-wave mixing.
//
// Index convention: a column of nlev layers has interfaces 0 (bottom) to nlev
// (surface); layer m lies between interfaces m-1 and m. Closure arrays carry
// the bounds given to InitTurbulence; the column routines address 0 to nlev.
// The column inputs (layer thicknesses h, NN, SS, P, B) are plain arrays from
// index 0 (h(0) is not read).
#pragma once

#include "foundation/Arrays.h"

#include <memory>
#include <span>
#include <string_view>

namespace ModuleGOTM {

// The closure parameters: one field per namelist key, then the five derived
// constants. A new record holds the initial values of every key (single-
// precision literals widened to double).
struct GOTMParameters {
    // turbulence
    int TURB_METHOD = 2;
    int TKE_METHOD = 2;
    int LEN_SCALE_METHOD = 8;
    int STAB_METHOD = 3;
    bool CRAIG_BANNER = false;
    bool LENGTH_LIM = true;
    double CONST_NUM = 5.0e-4f;
    double CONST_NUH = 5.0e-4f;
    double K_MIN = 3.0e-6f;
    double L_MIN = 0.01f;
    double EPS_MIN = 5.0e-10f;
    // turb_parameters
    double KAPPA = 0.4f;
    double PRANDTL0 = 0.714f;
    double CM0 = 0.527f;
    double CM_CRAIG = 0.73f;
    double CW = 100.0f;
    double GALP = 0.53f;
    // keps
    double CE1 = 1.44f;
    double CE2 = 1.92f;
    double CE3MINUS = -0.629f;
    double CE3PLUS = 1.0f;
    double SIG_K = 1.0f;
    bool FLUX_BDY = false;
    // my
    double SL = 0.2f;
    double E1 = 1.8f;
    double E2 = 1.33f;
    double E3 = 1.8f;
    int MY_LENGTH = 1;
    // stabfunc
    double A1 = 0.92f;
    double A2 = 0.74f;
    double B1 = 16.6f;
    double B2 = 10.1f;
    double C2 = 0.7f;
    double C3 = 0.2f;
    bool QESMOOTH = true;
    double QEGHMAX = 0.0233f;
    double QEGHMIN = -0.28f;
    double QEGHCRIT = 0.02f;
    // iw
    int IW_MODEL = 0;
    double ALPHA = 0.0f;
    double KLIMIW = 1.0e-6f;
    double RICH_CR = 0.7f;
    double NUMIW = 1.0e-4f;
    double NUHIW = 5.0e-5f;
    double NUMSHEAR = 5.0e-3f;
    // derived by the read
    double C1 = 0;
    double DissipationFactor = 0;  // CM0^3: eps = DissipationFactor * k^1.5 / L
    double SigmaEps = 0;
    double WaveDecayExponent = 0;
    double SigmaEpsWave = 0;
};

// The five column arrays the closure works on: the closure's own after
// InitTurbulence, the caller's after SetColumnVariables.
struct ColumnVariables {
    tidra::Array1DView<double> tke, L, eps, num, nuh;
};

// The tridiagonal system of the transport equations: row i reads
// au(i) x(i-1) + bu(i) x(i) + cu(i) x(i+1) = du(i); ru and qu are the
// elimination factors and the eliminated right-hand side.
struct TridiagonalArrays {
    tidra::Array1D<double> au, bu, cu, du, ru, qu;
};

// Work arrays of one column step, held by the instance so that a step
// allocates nothing; every step writes what it reads of them first.
struct ColumnWork {
    tidra::Array1D<double> numtke, avh, Qsour, Lsour, sig, flux, q2l, q3, Lz, lu, ld;
};

// One closure instance. The caller allocates it, InitTurbulence fills it.
struct GOTMClosure {
    tidra::Array1D<double> cmue1, cmue2;  // stability functions of momentum and scalars
    tidra::Array1D<double> tkeo;          // k before the current kinetic-energy update
    tidra::Array1D<double> as, an;        // shear and buoyancy numbers L^2/k SS, L^2/k NN
    tidra::Array1D<double> xRF;           // Richardson factor (stability method 12)
    const GOTMParameters* Parameters = nullptr;
    ColumnVariables Variables;
    TridiagonalArrays Tridiagonal;
    ColumnWork Work;
    // Storage of the column arrays made by InitTurbulence.
    tidra::Array1D<double> OwnTke, OwnL, OwnEps, OwnNum, OwnNuh;
};

using ConstColumn = std::span<const double>;

// ---------------------------------------------------------------------------
// Parameters and closure memory.

// Creates the record, reads the namelist file at path on the given file unit
// and fills the record. Every failure stops the program.
void init_turbulence_parameters(std::unique_ptr<GOTMParameters>& parameters, int unit, std::string_view path,
                                int* STAT = nullptr);
// Allocates and fills the closure's arrays over [lower, upper] and keeps the
// parameter record's address in the instance.
void InitTurbulence(GOTMClosure& closure, const GOTMParameters& parameters, int lower, int upper,
                    int* STAT = nullptr);
// The same for a further copy of one closure (the column copies that the
// threads of a step work on), without the allocation line of the console.
void InitTurbulenceCopy(GOTMClosure& closure, const GOTMParameters& parameters, int lower, int upper);
// Views of the five current column arrays.
void GetColumnVariables(const GOTMClosure& closure, tidra::Array1DView<double>& tke, tidra::Array1DView<double>& L,
                        tidra::Array1DView<double>& eps, tidra::Array1DView<double>& num,
                        tidra::Array1DView<double>& nuh);
// Makes the closure work on the caller's five arrays (same bounds as the closure's).
void SetColumnVariables(GOTMClosure& closure, tidra::Array1DView<double> tke, tidra::Array1DView<double> L,
                        tidra::Array1DView<double> eps, tidra::Array1DView<double> num,
                        tidra::Array1DView<double> nuh);

// ---------------------------------------------------------------------------
// Column step, eddy viscosities, internal waves and the tridiagonal solver.

void DoTurbulenceColumn(GOTMClosure& closure, int LayerCount, double TimeStep, double Depth,
                        double SurfaceFrictionVelocity, double BottomFrictionVelocity, double SurfaceRoughness,
                        double BottomRoughness, ConstColumn LayerThickness, ConstColumn NN, ConstColumn SS,
                        ConstColumn P, ConstColumn B);
void EddyViscosities(GOTMClosure& closure, int nlev, double BottomFrictionVelocity, double SurfaceFrictionVelocity,
                     double BottomRoughness, double SurfaceRoughness);
void InternalWaveMixing(GOTMClosure& closure, int nlev, ConstColumn NN, ConstColumn SS);
// Solves rows first..last of the closure's tridiagonal system into x(first..last).
void SolveTridiagonal(GOTMClosure& closure, int nlev, int first, int last, tidra::Array1DView<double> x);

// The wave-breaking warning, written once in the run, as not yet written (for
// the tests, which run many cases in one process; the model never calls it).
void ResetWaveBreakingWarning();

// ---------------------------------------------------------------------------
// Turbulent kinetic energy.

void TurbulentKineticEnergy(GOTMClosure& closure, int nlev, double TimeStep, double SurfaceFrictionVelocity,
                            double BottomFrictionVelocity, double SurfaceRoughness, ConstColumn LayerThickness,
                            ConstColumn NN, ConstColumn SS, ConstColumn P, ConstColumn B);
void EquilibriumKineticEnergy(GOTMClosure& closure, int nlev, double SurfaceFrictionVelocity,
                              double BottomFrictionVelocity, ConstColumn NN, ConstColumn SS);
void KineticEnergyEquation(GOTMClosure& closure, int nlev, double TimeStep, double SurfaceFrictionVelocity,
                           double BottomFrictionVelocity, double SurfaceRoughness, ConstColumn LayerThickness,
                           ConstColumn P, ConstColumn B, tidra::Array1DView<const double> numtke);

// ---------------------------------------------------------------------------
// Length scale and dissipation.

void LengthScale(GOTMClosure& closure, int nlev, double TimeStep, double BottomRoughness, double SurfaceRoughness,
                 double SurfaceFrictionVelocity, double BottomFrictionVelocity, double Depth,
                 ConstColumn LayerThickness, ConstColumn NN, ConstColumn P, ConstColumn B);
void AlgebraicLengthScale(GOTMClosure& closure, int method, int nlev, double BottomRoughness,
                          double SurfaceRoughness, double Depth, ConstColumn LayerThickness, ConstColumn NN);
void MixedLayerLengthScale(GOTMClosure& closure, int nlev, ConstColumn NN, ConstColumn LayerThickness,
                           double Depth);
void DisplacementLengthScale(GOTMClosure& closure, int nlev, double BottomRoughness, double SurfaceRoughness,
                             ConstColumn LayerThickness, double Depth, ConstColumn NN);
void DissipationEquation(GOTMClosure& closure, int nlev, double TimeStep, double BottomRoughness,
                         double SurfaceRoughness, double SurfaceFrictionVelocity, double BottomFrictionVelocity,
                         ConstColumn LayerThickness, ConstColumn NN, ConstColumn P, ConstColumn B);
void LengthScaleEquation(GOTMClosure& closure, int nlev, double TimeStep, double BottomRoughness,
                         double SurfaceRoughness, double Depth, ConstColumn LayerThickness, ConstColumn NN,
                         ConstColumn P, ConstColumn B, tidra::Array1DView<const double> numtke);

// ---------------------------------------------------------------------------
// Stability functions.

void ComputeStabilityFunctions(GOTMClosure& closure, int nlev, ConstColumn NN, ConstColumn SS);
void KanthaClaysonStability(GOTMClosure& closure, int nlev);
void CanutoAStability(GOTMClosure& closure, int nlev);
void CanutoBStability(GOTMClosure& closure, int nlev);
void QuasiEquilibriumStability(GOTMClosure& closure, int nlev);
void CanutoAEquilibriumStability(GOTMClosure& closure, int nlev);
void CanutoBEquilibriumStability(GOTMClosure& closure, int nlev);
void MunkAndersonStability(GOTMClosure& closure, int nlev, ConstColumn NN, ConstColumn SS);
void SchumannGerzStability(GOTMClosure& closure, int nlev, ConstColumn NN, ConstColumn SS);
void RichardsonStability(GOTMClosure& closure, int nlev, ConstColumn NN, ConstColumn SS);

}  // namespace ModuleGOTM
