// ModuleNumericTools: numerical routines shared by the model modules. None owns
// data, reads a file or reports an error. Arithmetic is done in 8-byte reals;
// a value stored into a 4-byte array or output is rounded at the store.
#pragma once

#include "foundation/Arrays.h"

namespace ModuleNumericTools {

using tidra::Array1DView;
using tidra::Array2DView;
using tidra::Array3DView;

// Tridiagonal solves, one system per grid line:
//   D(k) x(k-1) + E(k) x(k) + F(k) x(k+1) = TI(k),  k = LB .. UB + 1,
// D(LB) and F(UB + 1) unused; the coefficients of row UB + 1 must be set.
// (di, dj) = (1, 0) solves along I with one line per J (the outer range is a J
// range), (0, 1) along J with one line per I. VECG and VECW are the caller's
// work vectors, indexed by the row number, holding rows LB .. UB + 1; they keep
// the last line's sweep. Lines are advanced many at a time, each with exactly the
// operations it would have alone, in a work space of fixed size that a thread's
// first solve allocates and keeps (nothing else is allocated). No pivot is tested
// (a zero pivot gives non-finite results). A call whose lines or rows reach
// outside one of the arrays stops ("<routine> - ModuleNumericTools - ERR01")
// before changing anything.
void SolveTridiagonal2D(int OuterLB, int OuterUB, int LB, int UB, int di, int dj,
                        Array2DView<const float> D, Array2DView<const double> E, Array2DView<const float> F,
                        Array2DView<const float> TI, Array2DView<float> Result,
                        Array1DView<double> VECG, Array1DView<double> VECW);

void SolveTridiagonal3DHorizontal(int OuterLB, int OuterUB, int LB, int UB, int KLB, int KUB, int di, int dj,
                                  Array3DView<const float> D, Array3DView<const double> E,
                                  Array3DView<const float> F, Array3DView<const float> TI,
                                  Array3DView<float> Result, Array1DView<double> VECG,
                                  Array1DView<double> VECW);

// One line per water column (J outer, I inner), rows KLB .. KUB + 1.
void SolveTridiagonal3DVertical(int ILB, int IUB, int JLB, int JUB, int KLB, int KUB,
                                Array3DView<const float> D, Array3DView<const double> E,
                                Array3DView<const float> F, Array3DView<const float> TI,
                                Array3DView<float> Result, Array1DView<double> VECG,
                                Array1DView<double> VECW);

// New value of Field at the open-boundary cell (I, J, K) by a radiation
// (phase-speed) condition with relaxation towards Reference (absent: 0).
// Optional arguments are pointers, nullptr meaning absent. OldField(I, J, K)
// receives the present value. A zero relaxation time gives a non-finite value.
// Fields that do not hold the cells the stencils need stop the program (ERR01;
// ERR02 for a reference field without the boundary cell); a tangential side whose
// cells lie outside the mask or the old field is not usable.
void ComputeRadiationBoundaryValue(Array3DView<float> Field, Array3DView<float> OldField,
                                   const tidra::Array3D<float>* Reference, Array3DView<const int> Mask,
                                   int ILB, int IUB, int JLB, int JUB, int di, int dj, int I, int J, int K,
                                   bool UpperSide, float MaxSpeed, float DT, const float* InflowTime,
                                   const float* OutflowTime, const float* AddedSpeed, float Celerity,
                                   float NormalFactor, float TangentialFactor,
                                   const bool* PrescribedCelerity = nullptr, const bool* NormalOnly = nullptr,
                                   const bool* OldLevelScheme = nullptr, float* NormalSpeedOut = nullptr,
                                   float* TangentialSpeedOut = nullptr, float* NewValueOut = nullptr);
// The same with the reference field lent as a view (a null view: absent).
void ComputeRadiationBoundaryValue(Array3DView<float> Field, Array3DView<float> OldField,
                                   Array3DView<const float> Reference, Array3DView<const int> Mask,
                                   int ILB, int IUB, int JLB, int JUB, int di, int dj, int I, int J, int K,
                                   bool UpperSide, float MaxSpeed, float DT, const float* InflowTime,
                                   const float* OutflowTime, const float* AddedSpeed, float Celerity,
                                   float NormalFactor, float TangentialFactor,
                                   const bool* PrescribedCelerity = nullptr, const bool* NormalOnly = nullptr,
                                   const bool* OldLevelScheme = nullptr, float* NormalSpeedOut = nullptr,
                                   float* TangentialSpeedOut = nullptr, float* NewValueOut = nullptr);

// Oxygen saturation concentration (mg/l) from temperature (degrees Celsius) and salinity.
float OxygenSaturation(float Temperature, float Salinity);

// Rotates (X, Y) about the origin by Angle degrees (counter-clockwise when
// positive) and shifts it by (X0, Y0).
void RotateVector(float X0, float Y0, float Angle, float& X, float& Y);

}  // namespace ModuleNumericTools
