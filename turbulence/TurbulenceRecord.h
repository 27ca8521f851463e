// ModuleTurbulence: the instance record, the options read from the turbulence
// data file, and the construction steps (options, arrays, starting fields of
// the vertical and horizontal models, output set-up, corner viscosity).
#pragma once

#include "turbulence/Turbulence.h"

#include "foundation/Arrays.h"
#include "foundation/EnterDataInstance.h"
#include "foundation/Instance.h"
#include "foundation/Time.h"
#include "grid/GridTypes.h"
#include "hdf/HDFOutput.h"
#include "hydrofile/TidePreview.h"
#include "time/TimeSerie.h"
#include "turbulence/TurbGOTM.h"

#include <string>

namespace ModuleTurbulence {

using MaskView = tidra::Array3DView<const int>;
using View1D = tidra::Array1DView<const float>;

// Vertical model codes (MODTURB).
inline constexpr int Constant_ = 1;
inline constexpr int Leendertsee_ = 4;
inline constexpr int Backhaus_ = 5;
inline constexpr int Pacanowski_ = 6;
inline constexpr int Nihoul_ = 7;
inline constexpr int TurbulenceEquation_ = 8;
// Horizontal model codes (MODVISH).
inline constexpr int Estuary_ = 2;
inline constexpr int Smagorinsky_ = 3;
inline constexpr int File2D_ = 4;

// Mixed-layer-depth methods (MLD_METHOD).
inline constexpr int TKEMethod_ = 1;
inline constexpr int RichardsonMethod_ = 2;
inline constexpr int BruntVaisallaMethod_ = 3;

// The switches and parameters of the data file that the options read.
struct TurbulenceOptionValues {
    std::string MODTURBName, MODVISHName;  // the names as read
    int MODTURB = tidra::NullInt;
    int MODVISH = tidra::NullInt;
    bool CONTINUOUS = false;
    bool TIME_SERIE = false;
    bool OUTPUT_TIDE = false;
    bool MLD = false;
    bool MLD_BOTTOM = false;
    int MLD_METHOD = 0;
    float TKE_MLD = 0.0f;
    float RICH_MLD = 0.0f;
};

struct TurbulenceObject {
    tidra::InstanceHeader Header;  // users, readers, write-lock flag, read-lock flag
    tidra::Size3D Size = tidra::UnsetSize3D(tidra::NullInt);
    tidra::Size3D WorkSize = tidra::UnsetSize3D(tidra::NullInt);
    bool MixingLengthHorizontalDefined = false;
    std::string DataFile;  // IN_TURB
    std::string HDFFile;   // TURB_HDF
    // Per output instant (from 1): time since high water and tidal range.
    tidra::Array1D<float> OutputTideTime, OutputTideRange;
    int NextOutput = 0;
    int NumberOfOutputs = 0;
    bool OutputON = false;
    tidra::Array1D<ModuleTime::DateTime> OutTime;
    int ObjStatisticMLD = 0;    // "MLD_Surf"
    int ObjStatisticMaxBV = 0;  // "MaxBruntVaisalla"
    std::string STATISTICS_MLD_FILE;
    bool STATISTICS_MLD = false;
    // MODTURB, MODVISH, MLD_METHOD, the switches, TKE_MLD and RICH_MLD.
    TurbulenceOptionValues Options;

    // Owned fields over Size (the two mixed-layer depths over its I and J
    // bounds), every element -9.9e15 until a model sets it.
    tidra::Array3D<float> VerticalViscosity, HorizontalViscosity, HorizontalViscosityCorner, VerticalDiffusivity;
    float Background_Viscosity = 0.0f;
    ModuleTime::DateTime CurrentTime, BeginTime, EndTime;

    // Views held while a step runs (and, for the two grid arrays, through
    // construction).
    View3D VelocityU, VelocityV, Density;
    View2D Chezy;
    float ReferenceDensity = 0.0f;
    View3D SZZ, CentreDistance, LayerThickness;
    View2D WaterColumn, Bathymetry;
    tidra::Array2DView<const int> KFloor;
    View2D CellWidthJ, CellWidthI, EdgeLengthI;  // the grid's 15th, 18th and 12th arrays
    float BottomRugosity = 0.0f, SurfaceRugosity = 0.0f;
    MaskView WaterPoints3D, OpenPoints3D, ComputeFacesU3D, ComputeFacesV3D, ComputeFacesW3D;

    tidra::Array3D<float> Richardson, SS, NN;
    tidra::Array3D<float> MixingLengthHorizontal1, MixingLengthHorizontal2;
    tidra::Array3D<float> MixingLengthVertical1, MixingLengthVertical2;
    tidra::Array3D<float> VelocityModulus;  // MODTURB 5 only
    tidra::Array3D<float> Prandtl;
    tidra::Array2D<float> MixedLayerDepth;        // MLD only
    tidra::Array2D<float> BottomMixedLayerDepth;  // MLD_BOTTOM only
    tidra::Array2D<float> MaxBruntVaisalla;       // MLD_METHOD 3 only: column maxima of NN
    // The column closure's views, in this order.
    View3D TKE, LengthScale, Dissipation, ShearProduction, BuoyancyProduction;

    float MIXLENGTH_MAX = tidra::NullReal;
    float VISH_REF = tidra::NullReal;
    float HREF_VIS = tidra::NullReal;
    float VREF_VIS = tidra::NullReal;
    float HORCON = tidra::NullReal;

    ModuleTime::ComputeTimeHandle ObjTime = nullptr;
    ModuleEnterData::EnterDataHandle ObjEnterData = nullptr;
    ModuleEnterData::EnterDataHandle ObjEnterDataViscosity = nullptr;
    ModuleHorizontalGrid::HorizontalGridInstance* ObjHorizontalGrid = nullptr;
    ModuleGeometry::GeometryInstance* ObjGeometry = nullptr;
    ModuleMap::MapInstance* ObjMap = nullptr;
    ModuleHorizontalMap::HorizontalMapInstance* ObjHorizontalMap = nullptr;
    ModuleBathymetry::BathymetryInstance* ObjBathymetry = nullptr;
    ModuleTurbGOTM::TurbGOTMHandle ObjTurbGOTM = nullptr;
    ModuleTimeSerie::TimeSerieHandle ObjTimeSerie = nullptr;
    ModuleTidePreview::TidePreviewHandle ObjTidePreview = nullptr;
    ModuleHDFOutput::HDFOutputHandle ObjHDF = nullptr;
};
using TurbulenceRecord = TurbulenceObject;

// ---------------------------------------------------------------------------
// Construction steps, in the order construction runs them.

// Reads MODTURB, MODVISH, the switches and the mixed-layer options into the
// record's options.
void TurbulenceOptions(TurbulenceObject& Me);
// The owned fields, every element -9.9e15.
void AllocateVariables(TurbulenceObject& Me);

// Horizontal model by MODVISH, then the corner viscosity.
void InicHorizontalModels(TurbulenceObject& Me);
void InicConstantHorizontalModel(TurbulenceObject& Me);
void InicEstuarySmagorinskyModel(TurbulenceObject& Me);
void InicEstuaryModel(TurbulenceObject& Me);
void InicSmagorinskyModel(TurbulenceObject& Me);
void InicFileHorizontalModel(TurbulenceObject& Me);
// Vertical model by MODTURB, the background viscosity and the rugosities.
void InicVerticalModels(TurbulenceObject& Me, ModuleSurface::SurfaceObject* ObjSurface,
                        ModuleBottom::BottomObject* ObjBottom);
void InicConstantVerticalModel(TurbulenceObject& Me);
void InicNihoulLeendertseeModel(TurbulenceObject& Me);
void InicMixingLengthHorizontal(TurbulenceObject& Me);

// Output set-up.
void Construct_OutPutTime(TurbulenceObject& Me);
void Construct_Time_Serie(TurbulenceObject& Me);
void Open_HDF_OutPut_File(TurbulenceObject& Me);
void ConstructMLDStatistics(TurbulenceObject& Me);

// ---------------------------------------------------------------------------
// The time step's operations, in the order the step runs them.

void ComputeRichardsonNumber(TurbulenceObject& Me);
void LeendertseeModel(TurbulenceObject& Me);
void BackhausModel(TurbulenceObject& Me);
void PacanowskiModel(TurbulenceObject& Me);
void NihoulModel(TurbulenceObject& Me);
void TurbulenceEquationModel(TurbulenceObject& Me);
void ComputeMixedLayerDepth(TurbulenceObject& Me);
// Hands a 2-D field to a statistic of the 2-D method.
void OutPut_Statistics(tidra::Array2DView<const float> Field, int StatisticID);
void OutPut_TimeSeries(TurbulenceObject& Me);
void Write_HDF_Format(TurbulenceObject& Me);
void EstuaryModel(TurbulenceObject& Me);
void SmagorinskyModel(TurbulenceObject& Me);

// The horizontal viscosity at the cell corners from the centres (CellWidthJ
// and EdgeLengthI held by the caller).
void TurbulentViscosity_CellCorner(TurbulenceObject& Me);

}  // namespace ModuleTurbulence
