// ModuleHydrodynamic, the output: the result files, the time series, the
// system energy and the coupling with a father model that the construction
// and destruction of an instance set up, write and release. Each takes the
// instance; none has a status: a failure stops the program.
#pragma once

#include "foundation/Arrays.h"
#include "grid/GridTypes.h"

#include <string_view>

namespace ModuleHydrodynamic {

struct HydrodynamicObject;

// Open the HDF4 (into HDF4ID) and HDF5 (into HDF5ID) result files named by
// the result file name and write their grid data.
void Open_HDF4_OutPut_File(HydrodynamicObject& HydrodynamicID);
void Open_HDF5_OutPut_File(HydrodynamicObject& HydrodynamicID);
// Write the output instant NextOutput at CurrentTime; with FinalOutputDone
// set each also closes its file.
void Write_HDF4_Format(HydrodynamicObject& HydrodynamicID);
void Write_HDF5_Format(HydrodynamicObject& HydrodynamicID);
// With output instants: tells the HDF4 file what each instant and the final
// output write, so that it closes while it still fits; with more instants
// than one HDF4 file holds, the warning comes now and the later instants go
// to the HDF5 file only.
void Plan_HDF4_OutPut(HydrodynamicObject& HydrodynamicID);
// While a stop unwinds: closes the result files, so that every instant written
// stays readable; no final output is written after it.
void CloseResultFilesQuietly(HydrodynamicObject& HydrodynamicID) noexcept;

// Starts the time-series output into TimeSerieID; the eight columns of the
// step handed to it (the series decide whether the step is theirs).
void Construct_Time_Serie(HydrodynamicObject& HydrodynamicID);
void OutPut_TimeSeries(HydrodynamicObject& HydrodynamicID);

// The energy options, file and buffer; the buffer written out and emptied.
void ConstructEnergy(HydrodynamicObject& HydrodynamicID);
void WriteEnergyBuffer(HydrodynamicObject& HydrodynamicID);

// The services after each step: the water fluxes between boxes (with box
// fluxes on), the residual fields (RESIDUAL), one energy record (ENERGY) and
// the results due at CurrentTime. Each checks its own option.
void ComputeBoxesWaterFluxes(HydrodynamicObject& HydrodynamicID);
void ComputeResidual(HydrodynamicObject& HydrodynamicID);
void ComputeSystemEnergy(HydrodynamicObject& HydrodynamicID);
void HydrodynamicOutPut(HydrodynamicObject& HydrodynamicID);

// The exchange with the father model and its arrays.
void ConstructSubModel(HydrodynamicObject& HydrodynamicID);

// A son's instance takes its boundary values from its father's; FirstTime
// sets up the time interpolation. STAT 0, or the son's Ready code.
void UpdateSubModel(HydrodynamicObject* SonID, HydrodynamicObject* FatherID, bool FirstTime, int* STAT = nullptr);

// The steps of the exchange. The father's views lent for one read, from
// ReadLockFather to ReadUnLockFather.
struct FatherViews {
    tidra::Array3DView<const double> WaterFluxX, WaterFluxY;
    tidra::Array3DView<const int> OpenPoints3D, ComputeFacesU, ComputeFacesV;
    tidra::Array3DView<const float> VelocityU, VelocityV;
    tidra::Array2DView<const float> WaterLevel;
    tidra::Array3DView<const float> FaceThicknessU, FaceThicknessV;
};
// The son's own views while the father values are imposed.
struct SonViews {
    tidra::Array3DView<const int> ImposedFacesBU, ImposedFacesBV, ImposedFacesAU, ImposedFacesAV, OpenPoints3D;
    tidra::Array2DView<const int> BoundaryPoints2D;
    tidra::Array3DView<const int> ComputeFacesU, ComputeFacesV;
    tidra::Array3DView<const float> FaceThicknessU, FaceThicknessV;
    tidra::Array2DView<const float> FaceWidthV, FaceWidthU;
};
// Once per son, at its first exchange: the time interpolation switch, the
// layer correspondence, the two father instants and their fields.
void ConstructTimeInterpolation(HydrodynamicObject& FatherID, HydrodynamicObject& SonID);
// The father's fields onto the son grid when the father has a newer solution.
void ReadNextOrInitialField(HydrodynamicObject& SonID, HydrodynamicObject& FatherID, bool FirstTime);
void ReadLockFather(HydrodynamicObject& FatherID, FatherViews& Views);
void ReadUnLockFather(HydrodynamicObject& FatherID, FatherViews& Views);
// The father values imposed on the son: same layer count, and several son
// layers under a one-layer father.
void ActualizeSubModelValues(HydrodynamicObject& SonID, bool FirstTime);
void ActualizeSon3DWithFather2D(HydrodynamicObject& SonID, bool FirstTime);
void ReadLockSon(HydrodynamicObject& SonID, SonViews& Views);
void ReadUnLockSon(HydrodynamicObject& SonID, SonViews& Views);
// The weight of the next father instant at the son's current time: 0 at
// PreviousFatherTime, 1 at NextFatherTime; 1 on the first exchange and
// without time interpolation. Stops with NoTimeText when the son's clock
// gives no time.
float FatherTimeWeight(HydrodynamicObject& SonID, bool FirstTime, const char* NoTimeText);

// The cell-centred components of a face field over Size, 0.0 off the water
// points: Kind 0 the velocity, 1 the residual velocity, 2 the residual flux
// per unit face width, 4 the baroclinic velocity. The water-point view must be
// held. Any other kind (or a field the instance does not keep) stops before
// anything is written.
void CenterVelocity(HydrodynamicObject& HydrodynamicID, tidra::Array3DView<float> CenteredVelocityX,
                    tidra::Array3DView<float> CenteredVelocityY, int Kind);
// The cell-centre values over Box of a field given on the layer interfaces:
// the mean of each cell's two interfaces, the lowest interface of the box and
// its top counting as zero. Cells outside Box keep what Centred holds.
void CentreInterfaceValues(const tidra::Size3D& Box, const tidra::Array3D<float>& Interfaces,
                           tidra::Array3D<float>& Centred);
// One sample of each velocity statistic (STATISTICS on): the centred X and Y
// velocity and the vertical velocity at cell centres, all over Size.
void Statistics_OutPut(HydrodynamicObject& HydrodynamicID, tidra::Array3DView<const float> VelocityX,
                       tidra::Array3DView<const float> VelocityY, tidra::Array3DView<const float> VelocityZ);
// Test hook: the next call of the result writers named here ("HDFWriteInstant",
// "CenterCellsZ", "TopCellsZ", "ConnectionZ", "SetHDFOutputParameters" for the
// settings after the instant's own, "HDF5FlushMemory", "GetStatisticLayerDef"),
// of the time series ("UngetMap3D" of Construct_Time_Serie, "WriteTimeSerie1"
// to "WriteTimeSerie8" for the columns of OutPut_TimeSeries) reports a failure.
// ResultCallStatus gives a call's status as the hook has it.
void FailNextResultCall(std::string_view Call);
int ResultCallStatus(std::string_view Call, int STAT);

}  // namespace ModuleHydrodynamic
