// ModuleBoxDif: the box instance record, and the steps that read the box file
// and build the box maps while an instance is constructed.
#pragma once

#include "transport/BoxDif.h"

#include "foundation/EnterDataInstance.h"
#include "grid/GridTypes.h"
#include "hdf/HDFOutput.h"
#include "time/TimeSerie.h"

#include <cstddef>
#include <memory>
#include <string>

namespace ModuleBoxDif {

using tidra::Array1D;
using tidra::Array1DView;
using tidra::Array2D;
using tidra::Array2DView;
using tidra::Array3D;
using tidra::Array3DView;
using tidra::Size3D;

inline constexpr int NullInt = tidra::NullInt;      // -999999
inline constexpr float NullReal = tidra::NullReal;  // -9.9e15
// Width of the names and paths of the record.
inline constexpr std::size_t NameLength = 128;

// Layouts of the box file.
inline constexpr int KeywordLayout = 1;  // "<beginpolygon>" blocks
inline constexpr int OldLayout = 2;      // numbered "@" keywords

// Coordinate types of the corner lines (keyword TYPE).
inline constexpr int GridIndices = 1;
inline constexpr int GridFrame = 2;
inline constexpr int WorldCoordinates = 3;

// The two boxes of a property-series column: the column carries
// BoxMatrix(FromBox, ToBox).
struct BorderPair {
    int ToBox = NullInt;
    int FromBox = NullInt;
};

// The columns shared by every series of one list: the property list names
// its columns by box pairs, the rate list by 3-D boxes.
struct SerieColumns {
    Array1D<std::string> FluxNames;  // property list: "Flux_a_b", 1 to N
    Array1D<std::string> BoxNames;   // rate list: "Box_n", 1 to LastBox3D
    Array1D<BorderPair> Pairs;       // property list, 1 to N
    Array1D<float> Values;           // the line being written; -9.9e15 between calls
};

// One box series, in a doubly linked list in the order of the names; each
// record owns the next one.
struct TimeSerieList {
    std::string Name = std::string(NameLength, ' ');
    ModuleTimeSerie::TimeSerieHandle ObjTimeSerie = nullptr;
    std::shared_ptr<SerieColumns> Columns;
    std::unique_ptr<TimeSerieList> Next;
    TimeSerieList* Prior = nullptr;
};

// The two ends of a list of box series.
struct SerieListEnds {
    std::unique_ptr<TimeSerieList> First;
    TimeSerieList* Last = nullptr;
};

struct BoxDifObject {
    int FileLayout = NullInt;
    std::string FileName = std::string(NameLength, ' ');
    std::string OutputFileName = std::string(NameLength, ' ');
    tidra::InstanceHeader Header;  // users, readers and the two lock flags
    Size3D Size = tidra::UnsetSize3D(NullInt);
    Size3D WorkSize = tidra::UnsetSize3D(NullInt);
    bool ExternalFluxes = false;
    bool PropertySeries = false;
    ModuleTime::DateTime CurrentTime;  // every field -9.9e15 until set
    // Lent by the bathymetry while the instance is constructed.
    Array2DView<const float> Bathymetry;
    Array1DView<const float> XX;
    Array1DView<const float> YY;
    float GridAngle = NullReal;
    float OriginX = NullReal;
    float OriginY = NullReal;
    // The caller's arrays during one integration.
    Array2DView<const double> FluxX2D;
    Array2DView<const double> FluxY2D;
    Array3DView<const double> FluxX;
    Array3DView<const double> FluxY;
    Array3DView<const double> FluxZ;
    Array3DView<const double> Field3D;
    Array2DView<const double> Field2D;
    Array2DView<const float> Rate2D;
    Array3DView<const float> Rate3D;
    Array2DView<const float> WaterColumn;
    std::string PropertyName = std::string(NameLength, ' ');
    std::string RateName = std::string(NameLength, ' ');
    ModuleTime::DateTime LastTime;
    int LastBox3D = NullInt;
    Array2D<int> Boxes2D;
    Array3D<int> Boxes3D;
    Array2D<float> BoxMatrix;  // 0 to M in both indices
    Array1D<double> BoxRates;  // 0 to M
    float Hmin = NullReal;
    int CoordType = NullInt;
    int NumberOfBoxes2D = NullInt;
    int NumberOfBoxes3D = NullInt;
    int MaxCorners = NullInt;
    bool RateSeries = false;
    int NumberOfRates = NullInt;
    // Corners of each polygon: column (x) and row (y); box 0 to NumberOfBoxes2D,
    // corner 0 to MaxCorners.
    Array2D<double> CornerX;
    Array2D<double> CornerY;
    ModuleGeometry::GeometryHandle ObjGeometry = nullptr;
    ModuleEnterData::EnterDataHandle ObjEnterData = nullptr;
    ModuleBathymetry::BathymetryHandle ObjBathymetry = nullptr;
    ModuleHDFOutput::HDFOutputHandle ObjHDF = nullptr;
    ModuleTime::ComputeTimeHandle ObjTime = nullptr;
    ModuleMap::MapHandle ObjMap = nullptr;
    ModuleHorizontalMap::HorizontalMapHandle ObjHorizontalMap = nullptr;
    ModuleHorizontalGrid::HorizontalGridHandle ObjHorizontalGrid = nullptr;
    SerieListEnds TimeSerieLists;  // the property series
    SerieListEnds WQRateLists;     // the rate series
};

// The work arrays of one map build, with the corner list and the layer tables
// of the polygon being read.
struct BoxMapWork {
    Array1D<int> CornerJ;        // 0 to MaxCorners
    Array1D<int> CornerI;        // 0 to MaxCorners
    Array1D<int> EdgeCount;      // per box, 0 to MaxCorners
    Array1D<float> BoxMinDepth;  // per box, 0 to MaxCorners
    Array1D<float> BoxMaxDepth;  // per box, 0 to MaxCorners
    Array1D<int> LayerOfK;       // per model layer, over the layers of Size
    Array1D<int> LayerFirstK;    // per local layer, 1 to MaxCorners
    Array1D<int> LayerLastK;     // per local layer, 1 to MaxCorners
    int CornerCount = 0;
    int FirstCornerI = NullInt;
    int FirstCornerJ = NullInt;
    int PreviousCornerI = NullInt;
    int PreviousCornerJ = NullInt;
    int LayerCount = 0;

    // An empty corner list before the first corner line of a polygon.
    void StartPolygon() {
        CornerCount = 0;
        FirstCornerI = FirstCornerJ = PreviousCornerI = PreviousCornerJ = NullInt;
    }
};

// ---------------------------------------------------------------------------
// The box file.

// Opens the box file, counts its boxes in either layout, sizes the box
// arrays, reads HMIN_BOX (else Hmin; -9.9e15 means none), CALC_EXTERNAL_FLUXES
// and TYPE, builds the maps and closes the file.
void ReadBoxData(BoxDifObject& Me, float Hmin);
// The counts of the keyword layout.
void CountNumberOfBoxes(BoxDifObject& Me, std::string_view BeginPolygon, std::string_view EndPolygon,
                        std::string_view BeginLayers, std::string_view EndLayers);
// The counts of the old layout, and its number of layers per box.
void CountNumberOfBoxesOldVersion(BoxDifObject& Me, int& NLAYERB);
// Reads corner line LineNumber of the block whose marker lines are FirstLine
// and LastLine, converts it to a cell and appends it to the corner list; the
// last line closes the list and checks that it holds a polygon.
void ENTER1(BoxDifObject& Me, int LineNumber, int FirstLine, int LastLine, BoxMapWork& Work);
// The cell of a point in the grid's own frame; -999999 where no grid interval
// holds a coordinate.
void FindBoxCell(const BoxDifObject& Me, float x, float y, int& J, int& I);
// The same for world coordinates: x and y become the point in the grid frame.
void FindBoxCellRotated(const BoxDifObject& Me, float& x, float& y, int& J, int& I);
// The stop of a corner list that holds fewer than three corners.
[[noreturn]] void TooFewCorners();
// The layer tables of the current polygon block (its first layer block).
void READ_VERT_BOX(BoxDifObject& Me, BoxMapWork& Work, int ClientNumber, std::string_view BeginLayers,
                   std::string_view EndLayers);
// The layer tables of the old layout ("LIBOX_" keywords), shared by every box.
void READ_VERT_BOXOldVersion(BoxDifObject& Me, BoxMapWork& Work, int NLAYERB);

// ---------------------------------------------------------------------------
// The box maps.

// Boxes2D and Boxes3D over Size, every cell -999999.
void AllocateBoxMaps(BoxDifObject& Me);
// BoxMatrix and BoxRates (0 to M, -9.9e15) and the corner arrays (-999999).
void AllocateBoxArrays(BoxDifObject& Me);
// The maps of a file in the keyword layout.
void DISCRMAP3(BoxDifObject& Me, std::string_view BeginPolygon, std::string_view EndPolygon,
               std::string_view BeginLayers, std::string_view EndLayers, std::string_view BeginVertices,
               std::string_view EndVertices);
// The maps of a file in the old layout.
void DISCRMAP3OldVersion(BoxDifObject& Me, int NLAYERB);
// Stores the corner list as polygon Box and marks its cells in Boxes2D.
void FillBoxPolygon(BoxDifObject& Me, int Box, BoxMapWork& Work);
// Signed distance from (x, y) to the boundary of polygon Box with EdgeCount
// edges: negative inside for counter-clockwise corners, positive outside.
void PolygonDistance(const BoxDifObject& Me, double x, double y, int EdgeCount, double& Distance, int Box);
// (x1 - x3)(y2 - y3) - (x2 - x3)(y1 - y3).
double CrossProduct2D(double x1, double x2, double x3, double y1, double y2, double y3);
// Takes out of their box the cells whose depth lies outside the box's limits.
void ApplyDepthLimits(BoxDifObject& Me, const BoxMapWork& Work);
// Reads the layers of polygon Box and gives its cells their 3-D boxes.
void NumberVerticalBoxes(BoxDifObject& Me, int Box, BoxMapWork& Work, int ClientNumber,
                         std::string_view BeginLayers, std::string_view EndLayers);
void NumberVerticalBoxesOldVersion(BoxDifObject& Me, int Box, BoxMapWork& Work, int NLAYERB);

// ---------------------------------------------------------------------------
// Construction.

// Takes the box file and the box HDF file from the file-name list.
void INIC_BOX_3D(BoxDifObject& Me);

// ---------------------------------------------------------------------------
// The environment box and the box series.

// Water cells in no box join box 0 in both maps.
void InicEnvironmentBox(BoxDifObject& Me);
// One series (extension "BXD") per property name, its columns the box sums
// and the transports between neighbouring boxes.
void StartBoxTimeSerie(BoxDifObject& Me, const NameList& PropertyNames);
// One series (extension "BWQ") per rate name, one column per 3-D box.
void StartBoxWQRateTimeSerie(BoxDifObject& Me, const NameList& RateNames);
// Appends a series to the property list; the first gets the columns.
TimeSerieList& NewTimeSerieList(BoxDifObject& Me, std::string_view Name);
// Appends a series to the rate list; the first gets the columns.
TimeSerieList& NewWQRateList(BoxDifObject& Me, std::string_view Name);
// The columns of the property series: the box pairs met from the wet cells.
void DiscoverBorderBoxes(BoxDifObject& Me, TimeSerieList& Serie);
// The column names of the rate series.
void NameBoxColumns(BoxDifObject& Me, TimeSerieList& Serie);
// Kills the series of a list, frees its records and its columns.
void KillTimeSerieList(SerieListEnds& List);
// The same while a stop unwinds: no checks, no stops.
void KillTimeSerieListQuietly(SerieListEnds& List) noexcept;
// A box number in a column name: right-aligned in three characters, then
// trimmed ("7"; "***" for 1000 and above).
std::string BoxNumberText(int Box);

// ---------------------------------------------------------------------------
// The sums and the series lines of one integration.

void ComputeBoxFluxes3D(BoxDifObject& Me);
void ComputeBoxFluxes2D(BoxDifObject& Me);
void ComputeBoxRates3D(BoxDifObject& Me);
void ComputeBoxRates2D(BoxDifObject& Me);
void TimeSerieOutput(BoxDifObject& Me);
void WQRateTimeSerieOutput(BoxDifObject& Me);

// ---------------------------------------------------------------------------
// The box HDF file.

// Writes the two box maps over the computed domain.
void WriteBoxes(BoxDifObject& Me);

}  // namespace ModuleBoxDif
