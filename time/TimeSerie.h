// ModuleTimeSerie: time-series result files written at grid locations or as
// named series (one text file per series: header, data lines written as their
// instants are computed, a block of time means at the end), and tabulated
// time-series input files read by column with their unit factors and cycles.
#pragma once

#include "foundation/Arrays.h"
#include "foundation/EnterDataInstance.h"
#include "foundation/Instance.h"
#include "foundation/Time.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ModuleTimeSerie {

using ModuleTime::DateTime;

// Most values of one result line.
inline constexpr int MaxResultColumns = 1000;
// Width of a result file name.
inline constexpr std::size_t FileNameLength = 128;
// Most file columns of an input series.
inline constexpr int MaxInputColumns = 200;

// One result file.
struct OutputSerie {
    tidra::Array2D<float> Buffer;  // (1..NumberOfProperties, 1..BufferSize)
    float DTOutput = 0.0f;
    int TotalOutputs = 0;
    int BufferSize = 0;
    int BufferCount = 0;
    // Lines of Buffer already written as text (1..LinesTaken): a line is
    // written once its instant is whole, into Text, which the file receives
    // whole when it is full, at a flush and at the end. Text keeps the room
    // it was given at the start.
    int LinesTaken = 0;
    std::string Text;
    int Unit = 0;  // 0 while no file is open for the series
    int I = tidra::NullInt;
    int J = tidra::NullInt;
    int K = tidra::NullInt;
    DateTime FirstOutput;
    DateTime EndTime;
    DateTime NextOutput;
    tidra::Array1D<DateTime> TimeBuffer;  // 1..BufferSize
    std::string FileName;                 // blank-padded to FileNameLength
    tidra::Array1D<float> Residual;       // 1..NumberOfProperties
    float ResidualTime = 0.0f;
    DateTime LastResidualTime;
};

struct TimeSerieInstance {
    // Input side.
    tidra::Array2D<float> DataMatrix;  // (1..NumberOfRows, 1..NumberOfColumns)
    tidra::Array1D<int> ColumnsToRead;  // 1..NumberOfColumns
    tidra::Array1D<int> ColumnMap;      // 1..number of file columns
    int NumberOfRows = 0;
    int NumberOfColumns = 0;
    // Output side.
    int NumberOfProperties = 0;
    int LastColumn = 0;
    int NumberOfTimeSeries = 0;
    int MaxBufferSize = tidra::NullInt;
    tidra::InstanceHeader Header;
    bool GridLocations = false;
    // Input side.
    bool TimeCycle = false;
    std::string TimeUnits;  // blank-padded to 128 characters
    DateTime InitialData;
    // Output side.
    tidra::Array1D<OutputSerie> OutputSeries;  // 1..NumberOfTimeSeries
    ModuleEnterData::EnterDataHandle ObjEnterData = nullptr;
    ModuleTime::ComputeTimeHandle ObjTime = nullptr;

    // Input side: the instant of each kept row (InitialData plus its seconds)
    // and where the last bracket search ended.
    tidra::Array1D<DateTime> RowTimes;
    // Input side: the file, and for each kept row its line in the file and
    // how many values it holds (a short row leaves its last columns unset),
    // so that a value the row lacks is named when it is asked for.
    std::string FileName;
    int FirstDataLine = 0;
    tidra::Array1D<int> RowLines;
    tidra::Array1D<int> RowValues;
    DateTime LastSearchNow;
    int LastSearchRow = 0;  // 0: no search yet
};
using TimeSerieHandle = TimeSerieInstance*;

// ---------------------------------------------------------------------------
// Output series: construction.

// Builds an output instance from the caller's keyword data file: grid series
// from its "<BeginTimeSerie>" blocks, or, with ResultFileName, one named
// series. Opens one result file per series and writes its header; blanks in
// the column names are replaced by "_" in PropertyNames itself. STAT: 0, or
// the Ready answer of an instance already behind TimeSerieID (nothing done).
void StartTimeSerie(TimeSerieHandle& TimeSerieID, ModuleTime::ComputeTimeHandle TimeID, std::string_view DataFile,
                    std::span<std::string> PropertyNames, std::string_view Extension,
                    std::optional<tidra::Array3DView<const int>> WaterPoints3D = std::nullopt,
                    std::optional<std::string_view> ResultFileName = std::nullopt, int* STAT = nullptr);

// An instance holding only the grid locations of DataFile and, in its first
// series, the file's DT_OUTPUT_TIME; no file, buffer or clock. STAT: 0; the
// Ready answer of an existing instance; -1 when the blocks or the locations
// cannot be read, or an allocation status: on failure TimeSerieID is null.
void ConstructTimeSerieList(TimeSerieHandle& TimeSerieID, std::string_view DataFile, int& STAT);

// Getters: the Ready answer unless idle or read-locked; an Index outside
// 1..NumberOfTimeSeries gives -99 and leaves the outputs alone.
void GetNumberOfTimeSeries(TimeSerieHandle TimeSerieID, int& Number, int* STAT = nullptr);
void GetTimeSerieLocation(TimeSerieHandle TimeSerieID, int Index, int& I, int& J, int& K, int* STAT = nullptr);
// DTOutput truncated toward zero (saturating: the unset marker gives -2147483648).
void GetTimeSerieDT(TimeSerieHandle TimeSerieID, int Index, int& DT, int* STAT = nullptr);
// NextOutput of the first series; the unset marker (and -99) without series.
void GetTimeSerieNextOutput(TimeSerieHandle TimeSerieID, DateTime& NextOutput, int* STAT = nullptr);

// ---------------------------------------------------------------------------
// Output series: writing and destruction.

// One column of every grid series, sampled at (I + Icorr, J + Jcorr[, K +
// Kcorr]) of the field. Columns cycle 1..NumberOfProperties over the calls.
// STAT: 0; the Ready answer unless idle; -99 for an instance without grid
// locations.
void WriteTimeSerie(TimeSerieHandle& TimeSerieID, tidra::Array2DView<const float> Data2D, int Icorr = 0,
                    int Jcorr = 0, int Kcorr = 0, int* STAT = nullptr);
void WriteTimeSerie(TimeSerieHandle& TimeSerieID, tidra::Array3DView<const float> Data3D, int Icorr = 0,
                    int Jcorr = 0, int Kcorr = 0, int* STAT = nullptr);
void WriteTimeSerie(TimeSerieHandle& TimeSerieID, tidra::Array2DView<const double> Data2D_8, int Icorr = 0,
                    int Jcorr = 0, int Kcorr = 0, int* STAT = nullptr);
void WriteTimeSerie(TimeSerieHandle& TimeSerieID, tidra::Array3DView<const double> Data3D_8, int Icorr = 0,
                    int Jcorr = 0, int Kcorr = 0, int* STAT = nullptr);
void WriteTimeSerie(TimeSerieHandle& TimeSerieID, tidra::Array2DView<const int> Data2D_Int, int Icorr = 0,
                    int Jcorr = 0, int Kcorr = 0, int* STAT = nullptr);
void WriteTimeSerie(TimeSerieHandle& TimeSerieID, tidra::Array3DView<const int> Data3D_Int, int Icorr = 0,
                    int Jcorr = 0, int Kcorr = 0, int* STAT = nullptr);

// A whole line of NumberOfProperties values for every series. STAT: 0, or the
// Ready answer unless idle.
void WriteTimeSerieLine(TimeSerieHandle& TimeSerieID, std::span<const float> DataLine, int* STAT = nullptr);

// Writes what is buffered, closes every file with its end and block of means,
// releases the clock and destroys the instance. STAT: 0; 1 for no instance; 12
// when the instance has more than one user (nothing done).
void KillTimeSerie(TimeSerieHandle& TimeSerieID, int* STAT = nullptr);
// Gives the system every line computed so far of every open series file, so
// that a reader finds them all (the file then ends with a whole line), and,
// with Sync, has the new lines put on the disk (fdatasync). Asks nothing of the system
// for a file that received every line already. A file the system
// refuses (a full disk, a file-size limit) ends with the last lines it took
// whole; once every file had its turn the first refusal stops the run, naming
// the file and the system's reason.
void FlushTimeSerieFiles(bool Sync = true);
// For a run that ends before its modules are killed (a stop, a signal): every
// output series writes what it buffers and closes its file with its end and
// block of means, as a kill does, so that each file holds the instants
// computed; the instances stay for their kill, which then writes nothing more.
// A file that refuses a write keeps the lines it took whole and is closed; the
// next file is finished all the same. Failures are let go.
void FinishTimeSerieFilesQuietly() noexcept;

// ---------------------------------------------------------------------------
// Input series.

// Reads a tabulated series file, keeping the rows the clock's run needs (every
// row of a cyclic series); DataColumns chooses the file columns kept besides
// the time, DT the least spacing of the kept rows. STAT: 0, or the Ready answer
// of an instance already behind TimeSerieID (nothing done).
void StartTimeSerieInput(TimeSerieHandle& TimeSerieID, ModuleTime::ComputeTimeHandle TimeID,
                         std::string_view FileName, std::optional<std::span<const int>> DataColumns = std::nullopt,
                         std::optional<float> DT = std::nullopt, int* STAT = nullptr);

// The two kept rows that bracket Now for file column DataColumn, or for a
// cyclic series the row of Now's hour, day or month in Value1 (TimeCycle true).
void GetTimeSerieValue(TimeSerieHandle TimeSerieID, const DateTime& Now, int DataColumn, DateTime& Time1,
                       float& Value1, DateTime& Time2, float& Value2, bool& TimeCycle, int* STAT = nullptr);

void GetTimeSerieInitialData(TimeSerieHandle TimeSerieID, DateTime& InitialData, int* STAT = nullptr);
// TimeUnits cut or blank-padded to Width characters.
void GetTimeSerieTimeUnits(TimeSerieHandle TimeSerieID, std::string& TimeUnits, std::size_t Width,
                           int* STAT = nullptr);
void GetTimeSerieNumberOfColumns(TimeSerieHandle TimeSerieID, int& NumberOfColumns, int* STAT = nullptr);
void GetTimeSerieNumberOfRows(TimeSerieHandle TimeSerieID, int& NumberOfRows, int* STAT = nullptr);
// The caller's r x c array receives DataMatrix rows 1..r, columns 1..c (its
// own first element takes row 1, column 1); -99 and nothing copied when r or c
// exceeds what is held.
void GetTimeSerieDataMatrix(TimeSerieHandle TimeSerieID, tidra::Array2DView<float> DataMatrix, int* STAT = nullptr);

// ---------------------------------------------------------------------------
// Instance routines.

// 1 null, 7 read-locked, 8 write-locked, 9 idle, -99 both flags.
void Ready(TimeSerieHandle TimeSerieID, int& STAT);
void Write_Lock(TimeSerieHandle TimeSerieID);
void Write_Unlock(TimeSerieHandle TimeSerieID);
void Read_Lock(TimeSerieHandle TimeSerieID);
void Read_Unlock(TimeSerieHandle TimeSerieID);
// A second handle to an existing instance (any lock state): users + 1.
void AssociateTimeSerie(TimeSerieHandle TimeSerieID, TimeSerieHandle& NewID, int* STAT = nullptr);
// Users - 1 and the handle cleared.
void DeassociateAppTimeSerie(TimeSerieHandle& TimeSerieID, int* STAT = nullptr);

}  // namespace ModuleTimeSerie
