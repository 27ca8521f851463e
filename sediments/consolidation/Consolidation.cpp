// ModuleConsolidation: construction of an instance, the initial bed geometry,
// the neighbour views of a step, the locks, the holders and the destruction.
#include "sediments/consolidation/Consolidation.h"

#include "foundation/Allocate.h"
#include "foundation/Construction.h"
#include "foundation/EnterDataErrors.h"
#include "foundation/EnterDataFileList.h"
#include "foundation/EnterDataReader.h"
#include "foundation/FinalFiles.h"
#include "foundation/OptionsReader.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "sediments/consolidation/ConsolidationInternal.h"

#include <new>

namespace ModuleConsolidation {

using namespace tidra;
namespace ED = ModuleEnterData;
namespace MT = ModuleTime;
namespace BAT = ModuleBathymetry;
namespace HG = ModuleHorizontalGrid;
namespace HM = ModuleHorizontalMap;
namespace GEO = ModuleGeometry;
namespace MAP = ModuleMap;
namespace HDF = ModuleHDFOutput;
namespace TS = ModuleTimeSerie;
namespace BOX = ModuleBoxDif;
using detail::Fail;
using detail::WaterPointsOnLoan;

namespace detail {

// Builds, shares and destroys consolidation instances, which hold the solids and water of a
// sediment bed. StartConsolidation attaches the external modules, reads the options, allocates the
// fields, splits each layer into solids and water by its porosity and then prepares the output;
// KillConsolidation leads to the final file and the release of all of it. The locks in the
// instance's header protect it, and its External member holds the views borrowed from the map,
// geometry and grid between the two lock calls. Failures end in a fatal stop, and a construction
// that stops is undone by Discard.
void Fail(std::string_view text, int type) {
    ED::ReportError(ED::FATAL, type, text);
    Stop(text);  // not reached: a fatal report stops
}

// Serves paths where a stop is already under way, so neither a status nor an exception is passed
// on. The handle becomes null even if the kill failed, and a null handle is left alone.
void DropBoxesQuietly(BOX::BoxDifHandle& boxes) noexcept {
    if (!boxes) return;
    try {
        int stat = 0;
        BOX::KillBoxDif(boxes, &stat);
    } catch (...) {
    }
    boxes = nullptr;
}

}  // namespace detail

// ---------------------------------------------------------------------------
// Locks.

namespace {

// The lock routines call back with one string, while Fail also takes a report type. A default
// argument is not part of a function's type, so Fail itself would not fit.
void RaiseFatal(const std::string& text) { Fail(text); }

// Puts the routine before the module name and the number: "KillConsolidation" and 3 give
// "KillConsolidation; ModuleConsolidation. " followed by the text of ErrText(3).
std::string Numbered(std::string_view routine, int number) {
    return std::string(routine).append("; ModuleConsolidation. ").append(ErrText(number));
}

}  // namespace

const LockTexts& ConsolidationLocks() {
    // Built on the first call and kept for the rest of the run; every lock routine below takes its
    // texts from this one table.
    static const LockTexts texts = [] {
        const LockTemplate form{.Module = "ModuleConsolidation",
                                .StopForm = "Subroutine {routine}; {module}. ERR{nn}",
                                .Deassociate = "DeassociateObjConsolidation"};
        LockTexts t = MakeLockTexts(form);
        // These assignments follow MakeLockTexts because they replace entries of the table it
        // returns. The numbers 1 to 3 tell the three failures of a read unlock apart.
        t[LockCheck::ReadUnlockNotReadLocked].StopText = FormatStop(form.StopForm, form.ReadUnlock, form.Module, 1);
        t[LockCheck::ReadUnlockWriteLocked].StopText = FormatStop(form.StopForm, form.ReadUnlock, form.Module, 2);
        t[LockCheck::ReadUnlockNegativeReaders].StopText = FormatStop(form.StopForm, form.ReadUnlock, form.Module, 3);
        t[LockCheck::DeassociateNegativeUsers].StopText = Numbered("DeassociateObjConsolidation", 1);
        return t;
    }();
    return texts;
}

void Ready(ConsolidationHandle ObjConsolidation, int& ready) { ready = ReadyState(HeaderOf(ObjConsolidation)); }
// The tidra qualifier is needed in these wrappers, since each has the same name as the shared
// routine it calls.
void Write_Lock(ConsolidationHandle o) { tidra::Write_Lock(HeaderOf(o), ConsolidationLocks(), false, RaiseFatal); }
void Write_Unlock(ConsolidationHandle o) { tidra::Write_Unlock(HeaderOf(o), ConsolidationLocks(), RaiseFatal); }
void Read_Lock(ConsolidationHandle o) { tidra::Read_Lock(HeaderOf(o), ConsolidationLocks(), RaiseFatal); }
void Read_Unlock(ConsolidationHandle o) { tidra::Read_Unlock(HeaderOf(o), ConsolidationLocks(), RaiseFatal); }

void GetConsolidationStatus(ConsolidationHandle ObjConsolidation, bool* Exists, bool* ReadLocked, bool* WriteLocked) {
    LockFlags(HeaderOf(ObjConsolidation), Exists, ReadLocked, WriteLocked);
}

void AssociateObjConsolidation(ConsolidationHandle ObjConsolidation, ConsolidationHandle& NewObjConsolidation) {
    AssociateAppHolder(ObjConsolidation, NewObjConsolidation);
}

void DeassociateObjConsolidation(ConsolidationHandle& ObjConsolidation) {
    // Tests the count before the shared routine lowers it. With Users at 0 it becomes -1 and the
    // stop follows; with 1 or more, or with a null handle, control goes straight to
    // DeassociateHolder.
    if (ObjConsolidation && ObjConsolidation->Header.Users < 1) {
        --ObjConsolidation->Header.Users;
        LockStop(ConsolidationLocks()[LockCheck::DeassociateNegativeUsers], RaiseFatal);
    }
    DeassociateHolder(ObjConsolidation, ConsolidationLocks());
}

// ---------------------------------------------------------------------------
// The neighbour views.

namespace {

// The release of one borrowed view: a nonzero status stops with its number.
template <class View, class Unget>
std::function<void(View&)> GiveBackWith(Unget unget, int number) {
    // The release call and its number are captured by value, because the closure is kept in the
    // view and runs long after this function has returned.
    return [unget, number](View& view) {
        int stat = 0;
        unget(view, &stat);
        if (stat != SUCCESS_) Fail(Numbered("ReadUnLockExternalModules", number));
    };
}

// Called inside the Take callbacks, so a failed getter stops before its view counts as held and
// nothing is given back that was never lent.
void CheckBorrow(int stat, int number) {
    if (stat != SUCCESS_) Fail(Numbered("ReadLockExternalModules", number));
}

}  // namespace

// Pairs each view with the header of the module that lends it and with the call that returns it.
// The closures hold Me by reference, so the views must not outlive the instance; they are kept in
// its own External member. Several views share one unget routine, and the differing numbers tell
// which release failed.
ExternalViews::ExternalViews(ConsolidationObject& Me)
    : WaterPoints3D(HeaderOf(Me.ObjMap),
                    GiveBackWith<MAP::MapView>([&Me](MAP::MapView& v, int* s) { MAP::UngetMap3D(Me.ObjMap, v, s); }, 1)),
      ComputeFacesU3D(HeaderOf(Me.ObjMap),
                      GiveBackWith<MAP::MapView>([&Me](MAP::MapView& v, int* s) { MAP::UngetMap3D(Me.ObjMap, v, s); }, 2)),
      ComputeFacesV3D(HeaderOf(Me.ObjMap),
                      GiveBackWith<MAP::MapView>([&Me](MAP::MapView& v, int* s) { MAP::UngetMap3D(Me.ObjMap, v, s); }, 3)),
      ComputeFacesW3D(HeaderOf(Me.ObjMap),
                      GiveBackWith<MAP::MapView>([&Me](MAP::MapView& v, int* s) { MAP::UngetMap3D(Me.ObjMap, v, s); }, 4)),
      CellWidthX(HeaderOf(Me.ObjHorizontalGrid),
                 GiveBackWith<HG::View2D>(
                     [&Me](HG::View2D& v, int* s) { HG::UngetHorizontalGrid(Me.ObjHorizontalGrid, v, s); }, 13)),
      CellWidthY(HeaderOf(Me.ObjHorizontalGrid),
                 GiveBackWith<HG::View2D>(
                     [&Me](HG::View2D& v, int* s) { HG::UngetHorizontalGrid(Me.ObjHorizontalGrid, v, s); }, 14)),
      SZZ(HeaderOf(Me.ObjGeometry),
          GiveBackWith<GEO::View3DReal4>(
              [&Me](GEO::View3DReal4& v, int* s) { GEO::UngetGeometry3Dreal4(Me.ObjGeometry, v, s); }, 11)),
      VolumeZ(HeaderOf(Me.ObjGeometry),
              GiveBackWith<GEO::View3DReal8>(
                  [&Me](GEO::View3DReal8& v, int* s) { GEO::UngetGeometry3Dreal8(Me.ObjGeometry, v, s); }, 8)),
      KFloorZ(HeaderOf(Me.ObjGeometry),
              GiveBackWith<GEO::View2DInt>(
                  [&Me](GEO::View2DInt& v, int* s) { GEO::UngetGeometry2Dinteger(Me.ObjGeometry, v, s); }, 10)),
      AreaU(HeaderOf(Me.ObjGeometry),
            GiveBackWith<GEO::View3DReal4>(
                [&Me](GEO::View3DReal4& v, int* s) { GEO::UngetGeometry3Dreal4(Me.ObjGeometry, v, s); }, 6)),
      AreaV(HeaderOf(Me.ObjGeometry),
            GiveBackWith<GEO::View3DReal4>(
                [&Me](GEO::View3DReal4& v, int* s) { GEO::UngetGeometry3Dreal4(Me.ObjGeometry, v, s); }, 7)) {}

void ReadLockExternalModules(ConsolidationObject& Me) {
    // Starts from a fresh set of views that hold nothing yet; emplace destroys any set still in
    // External first.
    ExternalViews& v = Me.External.emplace(Me);
    int stat = 0;
    // A getter that lends several views: each view is held once the call succeeded.
    v.CellWidthX.Take([&](HG::View2D& x) {
        v.CellWidthY.Take([&](HG::View2D& y) {
            // One call lends both cell widths, so it runs inside both Take callbacks. The position
            // of an argument selects the array, which makes the count of null pointers before x
            // and y part of the meaning.
            HG::GetHorizontalGrid(Me.ObjHorizontalGrid, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &x, nullptr, nullptr,
                                  &y, &stat);
            CheckBorrow(stat, 2);
        });
    });
    v.AreaU.Take([&](GEO::View3DReal4& u) {
        v.AreaV.Take([&](GEO::View3DReal4& w) {
            // Both face areas come from the same call and share one status, so a failure leaves
            // neither of them held.
            GEO::GetGeometryAreas(Me.ObjGeometry, &u, &w, nullptr, &stat);
            CheckBorrow(stat, 4);
        });
    });
    v.SZZ.Take([&](GEO::View3DReal4& szz) {
        GEO::GetGeometryDistances(Me.ObjGeometry, &szz, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &stat);
        CheckBorrow(stat, 5);
    });
    v.VolumeZ.Take([&](GEO::View3DReal8& volume) {
        GEO::GetGeometryVolumes(Me.ObjGeometry, &volume, nullptr, nullptr, nullptr, nullptr, &stat);
        CheckBorrow(stat, 6);
    });
    v.KFloorZ.Take([&](GEO::View2DInt& floor) {
        GEO::GetGeometryKFloor(Me.ObjGeometry, &floor, nullptr, nullptr, nullptr, &stat);
        CheckBorrow(stat, 7);
    });
    v.WaterPoints3D.Take([&](MAP::MapView& points) {
        MAP::GetWaterPoints3D(Me.ObjMap, points, &stat);
        CheckBorrow(stat, 9);
    });
    // Three levels deep because one getter lends the U, V and W faces together. The status check
    // in the innermost callback runs before any of the three counts as held.
    v.ComputeFacesU3D.Take([&](MAP::MapView& u) {
        v.ComputeFacesV3D.Take([&](MAP::MapView& w) {
            v.ComputeFacesW3D.Take([&](MAP::MapView& z) {
                MAP::GetComputeFaces3D(Me.ObjMap, &u, &w, &z, nullptr, &stat);
                CheckBorrow(stat, 10);
            });
        });
    });
}

void ReadUnLockExternalModules(ConsolidationObject& Me) {
    // Without views there is nothing to return, so a second call in a row does nothing.
    if (!Me.External) return;
    ExternalViews& v = *Me.External;
    // Each view is given back by name so that a failed release is reported with its own number.
    // Discard, by contrast, only resets External, as it must not raise a further stop.
    v.WaterPoints3D.GiveBack();
    v.ComputeFacesU3D.GiveBack();
    v.ComputeFacesV3D.GiveBack();
    v.ComputeFacesW3D.GiveBack();
    v.AreaU.GiveBack();
    v.AreaV.GiveBack();
    v.VolumeZ.GiveBack();
    v.KFloorZ.GiveBack();
    v.SZZ.GiveBack();
    v.CellWidthX.GiveBack();
    v.CellWidthY.GiveBack();
    // Reset comes last, once every view is back; it also marks the instance as holding no views.
    Me.External.reset();
}

// ---------------------------------------------------------------------------
// Construction.

namespace {

// The global keywords of the data file.
struct GlobalOptions {
    bool TimeSerie = true;
    // NullReal only marks a value as not read yet; the fallback for a keyword is given in the
    // option rows below.
    float FlufPercentage = NullReal;
    float FiStationary = NullReal;
    float DecayTime = NullReal;
    float DTDefault = NullReal;  // the clock's step over its divisor
    float DT = NullReal;
    float Tortuosity = NullReal;
};

// The options are split into several tables because they are read at different points of the
// construction, each table by its own call of Read.
const OptionRow<GlobalOptions> kOptionRows[] = {
    {.Keyword = "TIME_SERIE",
     .Field = Into(&GlobalOptions::TimeSerie, true),
     .BadStatus = OptionStop::Report(ED::KEYWORD, "ConsolidationOptions; ModuleConsolidation. ERR01")},
};
// The decay time must be above zero. Written as a positive comparison, the test also turns down a
// value that is not a number.
const OptionRow<GlobalOptions> kGlobalRows[] = {
    {.Keyword = "FLUF_PERCENTAGE",
     .Field = Into(&GlobalOptions::FlufPercentage, 0.01f),
     .BadStatus = OptionStop::Report(ED::KEYWORD, "Construct_GlobalVariables; ModuleConsolidation. ERR02")},
    {.Keyword = "FI_STATIONARY",
     .Field = Into(&GlobalOptions::FiStationary, 0.02f),
     .BadStatus = OptionStop::Report(ED::KEYWORD, "Construct_GlobalVariables; ModuleConsolidation. ERR03")},
    {.Keyword = "DECAYTIME",
     .Field = Into(&GlobalOptions::DecayTime, 2160000.0f),
     .BadStatus = OptionStop::Report(ED::KEYWORD, "Construct_GlobalVariables; ModuleConsolidation. ERR04"),
     .Valid = [](const GlobalOptions& o) { return o.DecayTime > 0.0f; },
     .Invalid = OptionStop::Report(ED::KEYWORD, "Construct_GlobalVariables; ModuleConsolidation. ERR08")},
};
// The fallback of SEDIMENT_DT is another field, not a constant. DTDefault must therefore hold the
// clock's value before this table is read, which is why the row stands apart from the global ones.
const OptionRow<GlobalOptions> kStepRows[] = {
    {.Keyword = "SEDIMENT_DT",
     .Field = Into(&GlobalOptions::DT, &GlobalOptions::DTDefault),
     .BadStatus = OptionStop::Report(ED::KEYWORD, "Construct_GlobalVariables; ModuleConsolidation. ERR06"),
     .Valid = [](const GlobalOptions& o) { return o.DT > 0.0f; },
     .Invalid = OptionStop::Report(ED::KEYWORD, "Construct_GlobalVariables; ModuleConsolidation. ERR09")},
};
const OptionRow<GlobalOptions> kParameterRows[] = {
    {.Keyword = "TORTUOSITY",
     .Field = Into(&GlobalOptions::Tortuosity, 0.0f),
     .BadStatus = OptionStop::Report(ED::KEYWORD, "Construct_GlobalVariables; Construct_Parameters. ERR07")},
};

// Reads from the data file held in ObjEnterData, so it can be called only between the opening in
// Associate_External_Modules and the KillEnterData at the end of StartConsolidation.
void Read(ConsolidationObject& Me, GlobalOptions& options, std::span<const OptionRow<GlobalOptions>> rows) {
    ReadOptions(Me.ObjEnterData, options, rows, {.Client = detail::Client});
}

// Drops the layer bounds, which gives the 2-D arrays the same rows and columns as the 3-D ones.
Bounds<2> Horizontal(const Size3D& s) { return BoundsOf(Size2D{s.ILB, s.IUB, s.JLB, s.JUB}); }

// Needs BeginTime and EndTime in place, since three of the four names are requested with one of
// them.
void ReadConsolidationFilesName(ConsolidationObject& Me) {
    int stat = 0;
    ED::ReadFileName("CON_DAT", Me.DataFile, PathLength, "ASCII file used to construct new consolidation parameters.",
                     nullptr, std::nullopt, &stat);
    if (stat != SUCCESS_) Fail("ReadConsolidationFilesName; ModuleConsolidation. ERR01.");
    // Built names keep clear of the "bot" and "bof" of the sediment properties
    // and of the bottom: built from the same root and end time, they would
    // name one file for two writers.
    ED::ReadFileName("CON_HDF", Me.ResultsFile, PathLength, "Instant fields of consolidation parameters in HDF format.",
                     &Me.EndTime, "cot", &stat);
    if (stat != SUCCESS_) Fail("ReadConsolidationFilesName; ModuleConsolidation. ERR02.");
    ED::ReadFileName("CON_FIN", Me.FinalFile, PathLength, "Consolidation final values in HDF format.", &Me.EndTime,
                     "cof", &stat);
    if (stat != SUCCESS_) Fail("ReadConsolidationFilesName; ModuleConsolidation. ERR03.");
    tidra::CheckFinalFile(tidra::Trim(Me.FinalFile));
    ED::ReadFileName("CON_INI", Me.InitialFile, PathLength, "Consolidation initial values in HDF format.",
                     &Me.BeginTime, std::nullopt, &stat);
    // The initial file is optional, but a file that was named must exist. A missing keyword is
    // only noted in the log, while a named file that is not found, or another failure, stops the
    // run.
    if (stat == FILE_NOT_FOUND_ERR_) {
        Fail("Initial file not found - ReadConsolidationFilesName; ModuleConsolidation. ERR04.");
    } else if (stat == KEYWORD_NOT_FOUND_ERR_) {
        // Leaves an empty name behind, so that nothing the call may have put there is taken for an
        // initial file.
        Me.InitialFile.clear();
        ED::ReportLogNote(ED::KEYWORD, "Keyword CON_INI not found - ReadConsolidationFilesName; ModuleConsolidation. ERR05");
    } else if (stat != SUCCESS_) {
        Fail("Calling ReadFileName - ReadConsolidationFilesName; ModuleConsolidation. ERR06.");
    }
}

// The order of the steps is fixed by what each needs: the clock gives the times for the file
// names, the names give the data file, and each grid module takes handles attached before it. The
// handles passed in are the caller's, those in Me the instance's own.
void Associate_External_Modules(ConsolidationObject& Me, MT::ComputeTimeHandle ObjTime,
                                BAT::BathymetryHandle& ObjBathymetry, HM::HorizontalMapHandle& ObjHorizontalMap,
                                HG::HorizontalGridHandle& ObjHorizontalGrid, GEO::GeometryHandle& ObjGeometry,
                                MAP::MapHandle& ObjMap) {
    const auto check = [](int stat, int number) {
        if (stat != SUCCESS_) Fail("Associate_External_Modules - ModuleConsolidation. " + ErrText(number));
    };
    int stat = 0;
    MT::AssociateComputeTime(ObjTime, Me.ObjTime, &stat);
    check(stat, 1);
    MT::DateTime begin, end;
    MT::GetComputeTimeLimits(Me.ObjTime, &end, &begin, &stat);
    check(stat, 2);
    Me.ActualTime = begin;
    Me.BeginTime = begin;
    Me.EndTime = end;
    // NextCompute stays at the beginning of the run, while ActualTime is overwritten just below by
    // the clock's current time.
    Me.NextCompute = begin;
    MT::GetComputeCurrentTime(Me.ObjTime, Me.ActualTime, &stat);
    check(stat, 3);

    // Must follow the time limits and precede the opening of the data file, whose name it reads.
    ReadConsolidationFilesName(Me);
    ED::ConstructEnterData(Trim(Me.DataFile), Me.ObjEnterData, nullptr, 1, &stat);
    check(stat, 4);

    // From here on the order follows the dependencies: the grid needs the bathymetry, the geometry
    // needs the grid and the horizontal map, and the map needs them all. Moving a call up would
    // pass it a handle that is not attached yet.
    BAT::STARTBATIM(ObjBathymetry, Me.ObjBathymetry, std::nullopt, std::nullopt, std::nullopt, &stat);
    check(stat, 5);
    HG::ConstructHorizontalGrid(ObjHorizontalGrid, Me.ObjHorizontalGrid, Me.ObjBathymetry, &stat);
    check(stat, 6);
    HM::ConstructHorizontalMap(ObjHorizontalMap, Me.ObjHorizontalMap, Me.ObjBathymetry, Me.ActualTime, &stat);
    check(stat, 7);
    GEO::ConstructGeometry(ObjGeometry, Me.ObjGeometry, Me.ObjBathymetry, Me.ObjHorizontalGrid, Me.ObjHorizontalMap,
                           Me.ActualTime, std::nullopt, &stat);
    check(stat, 8);
    MAP::ConstructMap(ObjMap, Me.ObjMap, Me.ObjGeometry, Me.ObjBathymetry, Me.ObjHorizontalGrid, Me.ObjHorizontalMap,
                      Me.ObjTime, &stat);
    check(stat, 9);
}

void AllocateVariables(ConsolidationObject& Me) {
    // The arrays span Size, the full bounds, while the loops of this file run over WorkSize.
    const Bounds<3> b3 = BoundsOf(Me.Size);
    const Bounds<2> b2 = Horizontal(Me.Size);
    // The number is passed as text so that each row fixes its own digits, as with "010" among the
    // two-digit ones.
    const auto stop = [](std::string_view number) {
        return AllocationStop::Report(ED::INTERNAL, std::string("AllocateVariables; ModuleConsolidation. ERR") +
                                                        std::string(number));
    };
    // The volumes are held in double, so their null value is widened to the same type.
    const double null8 = static_cast<double>(NullReal);
    // Each row carries its own stop, so a failed allocation names the array concerned. Bed
    // quantities start at the null value, which keeps cells that are never filled recognisable,
    // while velocities and fluxes start at zero and can be read before a first step has computed
    // them.
    AllocateOrStop({
        AllocationRow(Me.SurfaceElevation, b2, NullReal, stop("01")),
        AllocationRow(Me.DryThickness, b3, NullReal, stop("02")),
        AllocationRow(Me.Thickness, b3, NullReal, stop("03")),
        AllocationRow(Me.FlufMass, b2, NullReal, stop("04")),
        AllocationRow(Me.ConsolidatedMass, b2, NullReal, stop("06")),
        AllocationRow(Me.Tortuosity, b3, NullReal, stop("08")),
        AllocationRow(Me.VelocityV, b3, 0.0f, stop("09")),
        AllocationRow(Me.VelocityU, b3, 0.0f, stop("010")),
        AllocationRow(Me.VerticalVelocity, b3, 0.0f, stop("11")),
        AllocationRow(Me.WaterVelocityX, b3, 0.0f, stop("12")),
        AllocationRow(Me.WaterVelocityY, b3, 0.0f, stop("13")),
        AllocationRow(Me.WaterVelocityZ, b3, 0.0f, stop("14")),
        AllocationRow(Me.WaterFluxX, b3, 0.0, stop("15")),
        AllocationRow(Me.WaterFluxY, b3, 0.0, stop("16")),
        AllocationRow(Me.WaterFluxZ, b3, 0.0, stop("17")),
        AllocationRow(Me.TopWaterFlux, b2, 0.0, stop("18")),
        AllocationRow(Me.WaterVolume, b3, null8, stop("19")),
        AllocationRow(Me.WaterVolumeOld, b3, null8, stop("20")),
        AllocationRow(Me.DryVolume, b3, null8, stop("21")),
        AllocationRow(Me.DryVolumeOld, b3, null8, stop("22")),
        AllocationRow(Me.WaterPercentage, b3, 1.0f, stop("23")),
    });
}

void ConstructFlufLayer(ConsolidationObject& Me) {
    // The two texts are the stops for borrowing and for returning the water points.
    WaterPointsOnLoan mask(Me, "ConstructFlufLayer - ModuleConsolidation - ERR01",
                           "ConstructFlufLayer - ModuleConsolidation - ERR02");
    const Size3D& w = Me.WorkSize;
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i) {
            // Only the top layer KUB decides whether a column gets fluff. The other columns keep
            // the null value set by the allocation.
            if ((*mask)(i, j, w.KUB) != 1) continue;
            // The initial field comes from the caller with bounds of its own, so each cell is
            // checked before it is read. Only computed columns are tested; a field that lacks
            // cells elsewhere is accepted.
            if (!Me.FlufMassInitial.Contains(i, j))
                Stop("ConstructFlufLayer - ModuleConsolidation - the fluff field does not cover the computed domain");
            Me.FlufMass(i, j) = Me.FlufMassInitial(i, j);
        }
    // Returned by an explicit call so that a failure is reported with its own text.
    mask.GiveBack();
}

void Construct_GlobalVariables(ConsolidationObject& Me) {
    // References into the instance, so the geometry call below writes the full and the working
    // bounds straight into Me.
    Size3D& s = Me.Size;
    Size3D& w = Me.WorkSize;
    int stat = 0;
    GEO::GetGeometrySize(Me.ObjGeometry, &s.ILB, &s.IUB, &s.JLB, &s.JUB, &s.KLB, &s.KUB, &w.ILB, &w.IUB, &w.JLB, &w.JUB,
                         &w.KLB, &w.KUB, &stat);
    if (stat != SUCCESS_) {
        WriteLine("The module Map does not have a grid size");
        Fail("Construct_GlobalVariables - ModuleConsolidation. ERR01");
    }
    GlobalOptions options;
    Read(Me, options, kGlobalRows);
    // Fetches the fallback step between the two readings. Read before this call, the step table
    // would fall back on NullReal, which is still in DTDefault.
    MT::GetComputeTimeStepRatio(Me.ObjTime, options.DTDefault, &stat);
    if (stat != SUCCESS_) Fail("Construct_GlobalVariables; ModuleConsolidation. ERR05", ED::KEYWORD);
    Read(Me, options, kStepRows);
    Me.FlufPercentage = options.FlufPercentage;
    Me.FiStationary = options.FiStationary;
    Me.DecayTime = options.DecayTime;
    Me.DT = options.DT;
    // Allocation needs the bounds fetched above, and the fluff layer needs the allocated FlufMass,
    // so neither call can move up.
    AllocateVariables(Me);
    ConstructFlufLayer(Me);
}

void Construct_Parameters(ConsolidationObject& Me) {
    // The data set "Field" is what the final file holds, so that a run can
    // start from the final file of another.
    Construct_3D_Characteristics(Me, Me.Porosity, CutPad("Porosity", 14), "PO", CutPad("Field", 14), 0.2f);
    // A new set of options for this table alone; its other fields stay at their starting values
    // and are not used.
    GlobalOptions options;
    Read(Me, options, kParameterRows);
    // One value serves the whole bed: it replaces the null value in every cell, including those
    // outside WorkSize.
    Me.Tortuosity.Fill(options.Tortuosity);
}

// Everything a construction that stopped had taken, given up without checks.
void Discard(ConsolidationHandle& me) noexcept {
    if (!me) return;
    ConsolidationObject& Me = *me;
    // The views go first because they were lent by the map, geometry and grid that are released
    // further down.
    Me.External.reset();  // the views drop their read locks quietly while a stop unwinds
    ED::DropReaderQuietly(Me.ObjEnterData);
    detail::DropBoxesQuietly(Me.ObjBoxDif);
    // Each release has its own try block, so a failure in one does not keep the following ones
    // from running.
    try {
        int s = 0;
        if (Me.ObjTimeSerie) TS::KillTimeSerie(Me.ObjTimeSerie, &s);
    } catch (...) {
    }
    try {
        int s = 0;
        if (Me.ObjHDF) HDF::HDFCloseFile(Me.ObjHDF, &s);
    } catch (...) {
    }
    // Released in the reverse of the order in which they were attached: the map rests on all the
    // others, so it goes first, and the clock goes last.
    ReleaseQuietly(Me.ObjMap, [](MAP::MapHandle& h, int* s) { MAP::KillMap(h, s); });
    ReleaseQuietly(Me.ObjGeometry, [](GEO::GeometryHandle& h, int* s) { GEO::KillGeometry(h, s); });
    ReleaseQuietly(Me.ObjHorizontalMap, [](HM::HorizontalMapHandle& h, int* s) { HM::KillHorizontalMap(h, s); });
    ReleaseQuietly(Me.ObjHorizontalGrid, [](HG::HorizontalGridHandle& h, int* s) { HG::KillHorizontalGrid(h, s); });
    // KillBathymetry is called without a status argument, so the one offered by ReleaseQuietly is
    // left unnamed.
    ReleaseQuietly(Me.ObjBathymetry, [](BAT::BathymetryHandle& h, int*) { BAT::KillBathymetry(h); });
    ReleaseQuietly(Me.ObjTime, [](MT::ComputeTimeHandle& h, int* s) { MT::KillComputeTime(h, s); });
    delete me;
    me = nullptr;
}

}  // namespace

void StartConsolidation(ConsolidationHandle& ObjConsolidation, ConsolidationHandle& NewObjConsolidation,
                        MT::ComputeTimeHandle ObjTime, BAT::BathymetryHandle& ObjBathymetry,
                        HM::HorizontalMapHandle& ObjHorizontalMap, HG::HorizontalGridHandle& ObjHorizontalGrid,
                        GEO::GeometryHandle& ObjGeometry, MAP::MapHandle& ObjMap, Array2DView<const float> FlufMass,
                        int* STAT) {
    int ready = 0;
    Ready(ObjConsolidation, ready);
    // An instance that exists already is shared: the new handle is attached to it and the
    // remaining arguments, FlufMass among them, are not looked at.
    if (ready != NOT_CONSTRUCTED_) {
        AssociateAppHolder(ObjConsolidation, NewObjConsolidation);
        SetStat(STAT, SUCCESS_);
        return;
    }

    // The nothrow form returns null when memory runs out, so the failure ends in this module's own
    // report and not in an exception.
    ConsolidationHandle me = new (std::nothrow) ConsolidationObject();
    if (!me) Fail("StartConsolidation - ModuleConsolidation. ERR01");
    // Objects built for this instance are the holder's too; a construction
    // that stops gives them up again.
    const MadeHere made(ObjBathymetry, ObjHorizontalGrid, ObjHorizontalMap, ObjGeometry, ObjMap);
    // The undo step for a construction that stops. The record gives up its own hold on the modules
    // first, then the caller's handles built here are cleared.
    InstanceStart start(me, ObjConsolidation, NewObjConsolidation, [&](ConsolidationHandle& record) {
        Discard(record);
        made.Clear();
    });
    // The record is write locked as it is handed out and stays so until Finish, so no reader gets
    // at a half-built instance.
    ConsolidationObject& Me = start.HandOut([](ConsolidationHandle record) { Write_Lock(record); });
    // Set before Construct_GlobalVariables, whose fluff step copies from it into FlufMass.
    Me.FlufMassInitial = FlufMass;

    Associate_External_Modules(Me, ObjTime, ObjBathymetry, ObjHorizontalMap, ObjHorizontalGrid, ObjGeometry, ObjMap);
    GlobalOptions options;
    Read(Me, options, kOptionRows);
    Me.TimeSerie = options.TimeSerie;
    // The order of these calls matters: the global variables bring the bounds and the arrays, the
    // parameters bring the porosity, and the initial geometry uses both to split the layers. The
    // output steps come after, when the bed holds its starting state.
    Construct_GlobalVariables(Me);
    Construct_Parameters(Me);
    Initial_Geometry(Me);
    Open_HDF_OutPut_File(Me);
    Construct_OutPutTime(Me);
    Construct_Time_Serie(Me);

    int stat = 0;
    // The data file stays open up to here because the steps above may still read keywords from it.
    ED::KillEnterData(Me.ObjEnterData, &stat);
    if (stat != SUCCESS_) Fail("StartConsolidation - ModuleConsolidation. ERR02");
    // ActualTime has served the initial geometry and is emptied, so that the instance does not
    // carry the time of its construction into the run.
    MT::NullTime(Me.ActualTime);
    // Releases the write lock taken at the hand-out; STAT reports success only after that.
    start.Finish([](ConsolidationHandle record) { Write_Unlock(record); });
    SetStat(STAT, SUCCESS_);
}

// ---------------------------------------------------------------------------
// The initial bed geometry.

void Initial_Geometry(ConsolidationObject& Me) {
    const MT::DateTime actual = Me.ActualTime;
    // The allocation left the null value here, which would otherwise go into the geometry call as
    // an elevation.
    Me.SurfaceElevation.Fill(0.0f);
    WaterPointsOnLoan mask(Me, "Initial_Geometry; ModuleConsolidation. ERR01",
                           "Initial_Geometry; ModuleConsolidation. ERR07");
    int stat = 0;
    // Must come before the two views below are taken, since it computes the thicknesses and
    // volumes that they show.
    GEO::ComputeInitialGeometry(Me.ObjGeometry, *mask, Me.SurfaceElevation, false, actual, &stat);
    if (stat != SUCCESS_) Fail("Initial_Geometry; ModuleConsolidation. ERR02");

    // The release is tied to the view, so it is set up before the view is taken. It shares stat
    // with the getter, which is fine as each call is checked at once.
    LentView<GEO::View3DReal4> thickness(HeaderOf(Me.ObjGeometry), [&](GEO::View3DReal4& view) {
        GEO::UngetGeometry3Dreal4(Me.ObjGeometry, view, &stat);
        if (stat != SUCCESS_) Fail("Initial_Geometry; ModuleConsolidation. ERR05");
    });
    thickness.Take([&](GEO::View3DReal4& view) {
        GEO::GetGeometryDistances(Me.ObjGeometry, nullptr, nullptr, &view, nullptr, nullptr, nullptr, nullptr, &stat);
        if (stat != SUCCESS_) Fail("Initial_Geometry; ModuleConsolidation. ERR03");
    });
    LentView<GEO::View3DReal8> volume(HeaderOf(Me.ObjGeometry), [&](GEO::View3DReal8& view) {
        GEO::UngetGeometry3Dreal8(Me.ObjGeometry, view, &stat);
        if (stat != SUCCESS_) Fail("Initial_Geometry; Module ModuleConsolidation. ERR06");
    });
    volume.Take([&](GEO::View3DReal8& view) {
        GEO::GetGeometryVolumes(Me.ObjGeometry, &view, nullptr, nullptr, nullptr, nullptr, &stat);
        if (stat != SUCCESS_) Fail("Initial_Geometry; ModuleConsolidation. ERR04");
    });

    const Size3D& w = Me.WorkSize;
    const Array3D<float>& porosity = Me.Porosity.Field3D;
    for (int k = w.KLB; k <= w.KUB; ++k)
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i) {
                // Cells that are not water points keep the null values of the allocation in every
                // field set below.
                if ((*mask)(i, j, k) != 1) continue;
                const float phi = porosity(i, j, k);
                // The solids of a layer divide every later step: a layer needs some.
                if (!(phi < 1.0f)) Fail("Initial_Geometry; ModuleConsolidation. ERR09");
                const float dz = (*thickness)(i, j, k);
                const double v = (*volume)(i, j, k);
                Me.Thickness(i, j, k) = dz;
                // With a porosity of 0.2, a layer 0.5 thick and a volume of 50, the dry thickness
                // is 0.4, the dry volume 40 and the water volume 10. Solids and water together
                // always make up the layer's volume, apart from rounding.
                Me.DryThickness(i, j, k) = (1.0f - phi) * dz;
                Me.DryVolume(i, j, k) = (1.0 - phi) * v;
                // The old volumes start equal to the new ones, so a first comparison of the two
                // shows no change.
                Me.DryVolumeOld(i, j, k) = Me.DryVolume(i, j, k);
                Me.WaterVolume(i, j, k) = phi * v;
                Me.WaterVolumeOld(i, j, k) = Me.WaterVolume(i, j, k);
            }
    // All three loans end before the map is changed below, so this routine holds no read lock on
    // it at that point.
    thickness.GiveBack();
    volume.GiveBack();
    mask.GiveBack();

    MAP::SetVerticalComputeFaces3D(Me.ObjMap, &stat);
    if (stat != SUCCESS_) Fail("Initial_Geometry; ModuleConsolidation. ERR08");
}

// ---------------------------------------------------------------------------
// Destruction.

namespace {

void Destroy(ConsolidationHandle& me) {
    // Never released, because the record itself is deleted at the end.
    Write_Lock(me);
    ConsolidationObject& Me = *me;
    // Destroy is for a record that nobody holds any more, so the count is set to none.
    Me.Header.Users = 0;
    const auto check = [](int stat, int number) {
        if (stat != SUCCESS_) Fail(Numbered("KillConsolidation", number));
    };
    int stat = 0;
    // Borrowed for the writing of the final file. The views have to be taken while the modules are
    // alive and returned before the kills below.
    ReadLockExternalModules(Me);
    // The results file is closed before the final file is written, so the two outputs do not
    // overlap.
    HDF::HDFCloseFile(Me.ObjHDF, &stat);
    check(stat, 1);
    // The status is asked first because a box instance need not exist at this point, and killing
    // none would be an error.
    bool boxes = false;
    BOX::GetBoxDifStatus(Me.ObjBoxDif, &boxes);
    if (boxes) {
        BOX::KillBoxDif(Me.ObjBoxDif, &stat);
        check(stat, 2);
    }
    // Runs while the fields are still allocated and the views are held; no later place in this
    // routine would do.
    Write_Final_Consolidation_HDF(Me);
    ReadUnLockExternalModules(Me);

    // The modules are released in the reverse of the order of attachment, as in Discard, but here
    // each status is checked and a failure stops with its number.
    MAP::KillMap(Me.ObjMap, &stat);
    check(stat, 3);
    GEO::KillGeometry(Me.ObjGeometry, &stat);
    check(stat, 4);
    HM::KillHorizontalMap(Me.ObjHorizontalMap, &stat);
    check(stat, 5);
    HG::KillHorizontalGrid(Me.ObjHorizontalGrid, &stat);
    check(stat, 6);
    BAT::DeassociateObjBathymetry(Me.ObjBathymetry, &stat);
    check(stat, 7);
    MT::KillComputeTime(Me.ObjTime, &stat);
    check(stat, 8);
    // The handle is null when no time series was started, so this release is conditional, unlike
    // those above.
    if (Me.ObjTimeSerie) {
        TS::KillTimeSerie(Me.ObjTimeSerie, &stat);
        check(stat, 9);
    }
    // The fold over the comma operator calls Deallocate on each array from left to right; a new
    // array of the instance is added to the list below.
    const auto free = [](auto&... arrays) { (arrays.Deallocate(), ...); };
    free(Me.SurfaceElevation, Me.Thickness, Me.FlufMass, Me.ConsolidatedMass, Me.DryThickness, Me.WaterVolume,
         Me.WaterVolumeOld, Me.DryVolume, Me.DryVolumeOld, Me.Porosity.Field3D, Me.Tortuosity, Me.VelocityU,
         Me.VelocityV, Me.VerticalVelocity, Me.WaterVelocityX, Me.WaterVelocityY, Me.WaterVelocityZ, Me.WaterFluxX,
         Me.WaterFluxY, Me.WaterFluxZ, Me.TopWaterFlux, Me.WaterPercentage);
    delete me;
    me = nullptr;
}

}  // namespace

void KillConsolidation(ConsolidationHandle& ObjConsolidation, int* STAT) {
    // KillHolder takes the destruction as a callback and so controls when it runs. The lambda
    // passes the handle by reference, which lets Destroy set it to null for its owner.
    KillHolder(ObjConsolidation, ConsolidationLocks(), STAT, [](ConsolidationHandle& me) { Destroy(me); });
}

}  // namespace ModuleConsolidation
