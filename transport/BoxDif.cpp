// ModuleBoxDif: construction of a box instance, its accessors and releases,
// its destruction, the status and the four locks.
#include "transport/BoxDifRecord.h"

#include "foundation/Allocate.h"
#include "foundation/EnterDataFileList.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"

#include <string>
#include <utility>

namespace ModuleBoxDif {

using namespace tidra;
namespace ED = ModuleEnterData;

namespace {

// Runs one call of another module that sets a status; any status but 0
// stops with the text of the step.
template <class Call>
void StartStep(int number, Call&& call) {
    // The status starts as UNDEFINED_ERR_, so a call that returns without setting it counts as a
    // failure instead of passing as success.
    int stat = UNDEFINED_ERR_;
    std::forward<Call>(call)(&stat);
    if (stat != SUCCESS_) Stop("SUBROUTINE StartBoxDif; Module ModuleBoxDif. " + ErrText(number) + ".");
}
// Takes the code as text, not as a number as StartStep does, because one release of Destroy stops
// with "ERR28a".
template <class Call>
void KillStep(std::string_view code, Call&& call) {
    int stat = UNDEFINED_ERR_;
    std::forward<Call>(call)(&stat);
    if (stat != SUCCESS_) Stop("Subroutine KillBoxDif; module ModuleBoxDif. " + std::string(code) + ".");
}

// Creates the box HDF file named by OutputFileName into ObjHDF.
void CreateBoxHdf(BoxDifObject& b, std::string_view stopText) {
    // The file is opened with the access code that GetHDFFileAccess returns for creating; the two
    // codes not needed here are passed as null.
    int create = 0;
    ModuleHDFOutput::GetHDFFileAccess(nullptr, nullptr, &create);
    int stat = UNDEFINED_ERR_;
    // The same handle is passed as the one held and the one to fill, so b.ObjHDF holds the file
    // from here on. Later code tests that handle to learn whether there is box output at all. The
    // name is stored padded with blanks, hence the trim.
    ModuleHDFOutput::HDFOpenFile(b.ObjHDF, b.ObjHDF, TrimRight(b.OutputFileName), create, &stat);
    if (stat != SUCCESS_) Stop(stopText);
    ModuleHDFOutput::HDFOpenTwin(b.ObjHDF, TrimRight(b.OutputFileName), &stat);
    if (stat != SUCCESS_) Stop(stopText);
}

// The arrays a kill frees, in its order, with the texts of their releases.
void ReleaseInstanceArrays(BoxDifObject& b) {
    auto text = [](int n) { return AllocationStop::Plain("Subroutine KillBoxDif; module ModuleBoxDif. " + ErrText(n) + "."); };
    ReleaseAll({AllocationRow(b.CornerX, b.CornerX.GetBounds(), 0.0, {}, text(2)),
                AllocationRow(b.CornerY, b.CornerY.GetBounds(), 0.0, {}, text(3)),
                AllocationRow(b.Boxes2D, b.Boxes2D.GetBounds(), 0, {}, text(4)),
                AllocationRow(b.Boxes3D, b.Boxes3D.GetBounds(), 0, {}, text(5))});
}

// Everything a construction took, given back without a stop while one
// unwinds, and the record freed.
void DiscardQuietly(BoxDifObject* b) noexcept {
    ED::EnterDataHandle& ed = b->ObjEnterData;
    // A stop in the middle of a block search leaves the reader's block lock set, since the
    // Block_Unlock of the normal path is never reached. Lock and client number are cleared by hand
    // before the reader is killed.
    if (ed && ed->BlockLock) {
        ed->BlockLock = false;
        ed->BlockClientNumber = NullInt;
    }
    ReleaseQuietly(ed, [](ED::EnterDataHandle& h, int* s) { ED::KillEnterData(h, s); });
    KillTimeSerieListQuietly(b->TimeSerieLists);
    KillTimeSerieListQuietly(b->WQRateLists);
    // The header is fetched before ObjBathymetry is released further down, because the read locks
    // of the three lent arrays are counted on it.
    InstanceHeader* bathymetry = HeaderOf(b->ObjBathymetry);
    // A view that still has data stands for a read lock not yet given back. A stop in step 8 of
    // Construct, for example, comes after Bathymetry and XX were lent but before YY, so two locks
    // are dropped here and the third test does nothing.
    if (b->Bathymetry.Data()) DropReadLockQuietly(bathymetry);
    if (b->XX.Data()) DropReadLockQuietly(bathymetry);
    if (b->YY.Data()) DropReadLockQuietly(bathymetry);
    ReleaseQuietly(b->ObjHDF, [](auto& h, int* s) { ModuleHDFOutput::HDFCloseFile(h, s); });
    // From here the shared modules go in the reverse of the order in which Construct took them:
    // the map was built on the geometry, the geometry on the two horizontal modules and the
    // bathymetry. A handle still null belongs to a step that was not reached.
    ReleaseQuietly(b->ObjMap, [](auto& h, int* s) { ModuleMap::KillMap(h, s); });
    ReleaseQuietly(b->ObjGeometry, [](auto& h, int* s) { ModuleGeometry::KillGeometry(h, s); });
    ReleaseQuietly(b->ObjHorizontalGrid, [](auto& h, int* s) { ModuleHorizontalGrid::KillHorizontalGrid(h, s); });
    ReleaseQuietly(b->ObjHorizontalMap, [](auto& h, int* s) { ModuleHorizontalMap::KillHorizontalMap(h, s); });
    ReleaseQuietly(b->ObjBathymetry, [](auto& h, int* s) { ModuleBathymetry::DeassociateObjBathymetry(h, s); });
    ReleaseQuietly(b->ObjTime, [](auto& h, int* s) { ModuleTime::KillComputeTime(h, s); });
    delete b;
}

// The last holder's kill: closes the HDF file, releases the shared modules
// and frees the record.
void Destroy(BoxDifHandle b) {
    // This lock is not given back: the record that carries it is deleted at the end. Each release
    // below stops on failure, and then the later ones are not run and the record is not freed.
    Write_Lock(b);
    if (b->PropertySeries) KillTimeSerieList(b->TimeSerieLists);
    if (b->RateSeries) KillTimeSerieList(b->WQRateLists);
    // The handle is null for an instance without an output file, which then has nothing to close.
    if (b->ObjHDF) KillStep("ERR25", [&](int* s) { ModuleHDFOutput::HDFCloseFile(b->ObjHDF, s); });
    KillStep("ERR24", [&](int* s) { ModuleTime::KillComputeTime(b->ObjTime, s); });
    KillStep("ERR23", [&](int* s) { ModuleBathymetry::DeassociateObjBathymetry(b->ObjBathymetry, s); });
    KillStep("ERR08", [&](int* s) { ModuleGeometry::KillGeometry(b->ObjGeometry, s); });
    KillStep("ERR28", [&](int* s) { ModuleHorizontalMap::KillHorizontalMap(b->ObjHorizontalMap, s); });
    KillStep("ERR28a", [&](int* s) { ModuleHorizontalGrid::KillHorizontalGrid(b->ObjHorizontalGrid, s); });
    KillStep("ERR28", [&](int* s) { ModuleMap::KillMap(b->ObjMap, s); });
    ReleaseInstanceArrays(*b);
    delete b;
}

// The steps of a new instance after its record is made and write-locked.
void Construct(BoxDifObject& b, ModuleBathymetry::BathymetryHandle& ObjBathymetry,
               ModuleGeometry::GeometryHandle& ObjGeometry, ModuleTime::ComputeTimeHandle ObjTime,
               ModuleMap::MapHandle& ObjMap, ModuleHorizontalMap::HorizontalMapHandle& ObjHorizontalMap,
               ModuleHorizontalGrid::HorizontalGridHandle& ObjHorizontalGrid, std::optional<float> Hmin,
               std::optional<std::string_view> BoxFileName, std::optional<std::string_view> OutputFileName,
               const NameList* PropertyNames, const NameList* RateNames, std::optional<bool> ExternalFluxes) {
    // The clock comes first because the horizontal map and the geometry are built with the current
    // time, and the 3-D map with the clock itself.
    StartStep(16, [&](int* s) { ModuleTime::AssociateComputeTime(ObjTime, b.ObjTime, s); });
    StartStep(28, [&](int* s) { ModuleTime::GetComputeCurrentTime(b.ObjTime, b.CurrentTime, s); });

    StartStep(3, [&](int* s) {
        ModuleBathymetry::STARTBATIM(ObjBathymetry, b.ObjBathymetry, std::nullopt, std::nullopt, std::nullopt, s);
    });
    // The order of the next steps follows their arguments: horizontal map and horizontal grid need
    // the bathymetry, the geometry needs all three, and the 3-D map needs the geometry as well.
    // Each call fills the handle in the record that the next ones read.
    StartStep(27, [&](int* s) {
        ModuleHorizontalMap::ConstructHorizontalMap(ObjHorizontalMap, b.ObjHorizontalMap, b.ObjBathymetry,
                                                    b.CurrentTime, s);
    });
    StartStep(29, [&](int* s) {
        ModuleHorizontalGrid::ConstructHorizontalGrid(ObjHorizontalGrid, b.ObjHorizontalGrid, b.ObjBathymetry, s);
    });
    StartStep(1, [&](int* s) {
        ModuleGeometry::ConstructGeometry(ObjGeometry, b.ObjGeometry, b.ObjBathymetry, b.ObjHorizontalGrid,
                                          b.ObjHorizontalMap, b.CurrentTime, std::nullopt, s);
    });
    StartStep(26, [&](int* s) {
        ModuleMap::ConstructMap(ObjMap, b.ObjMap, b.ObjGeometry, b.ObjBathymetry, b.ObjHorizontalGrid,
                                b.ObjHorizontalMap, b.ObjTime, s);
    });

    // The sizes must be known before the box file is read: corners are checked against WorkSize
    // and vertical layers against Size.
    StartStep(2, [&](int* s) {
        Size3D& z = b.Size;
        Size3D& w = b.WorkSize;
        ModuleGeometry::GetGeometrySize(b.ObjGeometry, &z.ILB, &z.IUB, &z.JLB, &z.JUB, &z.KLB, &z.KUB, &w.ILB, &w.IUB,
                                        &w.JLB, &w.JUB, &w.KLB, &w.KUB, s);
    });

    // These three arrays are lent under read locks on the bathymetry and have to stay valid
    // through ReadBoxData, where FindBoxCell searches XX and YY. They are given back near the end
    // of this function. Angle and origin are plain values and need no release.
    StartStep(4, [&](int* s) { ModuleBathymetry::GetBathymetry(b.ObjBathymetry, b.Bathymetry, s); });
    StartStep(7, [&](int* s) { ModuleBathymetry::GetGridXX(b.ObjBathymetry, b.XX, s); });
    StartStep(8, [&](int* s) { ModuleBathymetry::GetGridYY(b.ObjBathymetry, b.YY, s); });
    StartStep(5, [&](int* s) { ModuleBathymetry::GetGridAngle(b.ObjBathymetry, b.GridAngle, s); });
    StartStep(6, [&](int* s) { ModuleBathymetry::GetGridOrigin(b.ObjBathymetry, b.OriginX, b.OriginY, s); });

    if (BoxFileName) b.FileName = CutPad(Trim(*BoxFileName), NameLength);
    // The file-name list is consulted only when the caller gave neither name. In that case the HDF
    // file may already be open before the box file is read; with an OutputFileName argument it is
    // created afterwards.
    if (!BoxFileName && !OutputFileName) INIC_BOX_3D(b);

    AllocateBoxMaps(b);

    // The number of rates is stored before ReadBoxData, which allocates the box arrays. A list
    // that is given but not allocated leaves RateSeries false and starts no series.
    if (RateNames) {
        b.RateSeries = RateNames->Allocated();
        if (b.RateSeries) b.NumberOfRates = static_cast<int>(RateNames->Size());
    }

    // NullReal stands for an absent argument. ReadBoxData then stops unless the box file has its
    // own HMIN_BOX.
    ReadBoxData(b, Hmin.value_or(NullReal));

    // This has to follow ReadBoxData, which writes the file's CALC_EXTERNAL_FLUXES, or its default
    // false, into the same field. With true in the file and false as argument, the result is false
    // and no environment box is set up.
    if (ExternalFluxes) b.ExternalFluxes = *ExternalFluxes;

    if (OutputFileName) {
        b.OutputFileName = CutPad(Trim(*OutputFileName), NameLength);
        CreateBoxHdf(b, "SUBROUTINE StartBoxDif; Module ModuleBoxDif. ERR18.");
    }

    // The environment box is set up before the maps are written, so that its zeros are part of
    // what goes to the HDF file.
    if (b.ExternalFluxes) InicEnvironmentBox(b);
    if (b.ObjHDF) WriteBoxes(b);
    // Both a null pointer and an unallocated list mean no property series. The flag is kept
    // because Destroy uses it to decide whether there are series to close.
    b.PropertySeries = PropertyNames && PropertyNames->Allocated();
    if (b.PropertySeries) StartBoxTimeSerie(b, *PropertyNames);
    if (b.RateSeries) StartBoxWQRateTimeSerie(b, *RateNames);

    // Gives back the three read locks taken above, one call for each view. A stop between these
    // calls is covered by DiscardQuietly, which looks at the views still holding data.
    StartStep(13, [&](int* s) { ModuleBathymetry::UngetBathymetry2D(b.ObjBathymetry, b.Bathymetry, s); });
    StartStep(14, [&](int* s) { ModuleBathymetry::UngetBathymetry1D(b.ObjBathymetry, b.XX, s); });
    StartStep(15, [&](int* s) { ModuleBathymetry::UngetBathymetry1D(b.ObjBathymetry, b.YY, s); });

    // The construction time is saved in LastTime first, since the next line clears CurrentTime.
    b.LastTime = b.CurrentTime;
    ModuleTime::NullTime(b.CurrentTime);
}

}  // namespace

const LockTexts& BoxDifLocks() {
    // The texts are built once, on the first call, and the same object is returned to every lock
    // and release function of this module.
    static const LockTexts texts =
        MakeLockTexts(LockTemplate{.Module = "ModuleBoxDif", .Deassociate = "DeassociateAppBoxDif"});
    return texts;
}

void StartBoxDif(BoxDifHandle& ObjBoxDif, BoxDifHandle& NewObjBoxDif, ModuleBathymetry::BathymetryHandle& ObjBathymetry,
                 ModuleGeometry::GeometryHandle& ObjGeometry, ModuleTime::ComputeTimeHandle ObjTime,
                 ModuleMap::MapHandle& ObjMap, ModuleHorizontalMap::HorizontalMapHandle& ObjHorizontalMap,
                 ModuleHorizontalGrid::HorizontalGridHandle& ObjHorizontalGrid, std::optional<float> Hmin,
                 std::optional<std::string_view> BoxFileName, std::optional<std::string_view> OutputFileName,
                 const NameList* PropertyNames, const NameList* RateNames, std::optional<bool> ExternalFluxes,
                 int* STAT) {
    int ready = 0;
    Ready(ObjBoxDif, ready);
    // Any state but NOT_CONSTRUCTED_ joins the existing instance, even a locked one. The remaining
    // arguments are then ignored: no file is read and no output is opened. The extra user must
    // later be given back through KillBoxDif or DeassociateAppBoxDif.
    if (ready != NOT_CONSTRUCTED_) {
        BoxDifHandle existing = ObjBoxDif;
        NewObjBoxDif = existing;
        ++existing->Header.Users;
        SetStat(STAT, SUCCESS_);
        return;
    }
    // Until discard.Release() the guard below owns this record; afterwards it lives on for its
    // counted users.
    auto* b = new BoxDifObject;
    // A construction that stops leaves no instance and gives back what it took.
    ScopeExit discard([&] {
        DiscardQuietly(b);
        NewObjBoxDif = nullptr;
    });
    b->Header.Users = 0;
    // The instance stays write-locked for the whole construction, so an accessor reaching it
    // through the handle gets the Ready code instead of half-built maps.
    Write_Lock(b);
    // The handle is visible to the caller before Construct runs. If a step stops, the guard frees
    // the record and sets the handle back to null, so it does not dangle.
    NewObjBoxDif = b;
    b->Header.Users = 1;
    Construct(*b, ObjBathymetry, ObjGeometry, ObjTime, ObjMap, ObjHorizontalMap, ObjHorizontalGrid, Hmin, BoxFileName,
              OutputFileName, PropertyNames, RateNames, ExternalFluxes);
    // The lock is given back while the guard is still armed, so a stop here also discards the
    // instance.
    Write_Unlock(b);
    discard.Release();
    SetStat(STAT, SUCCESS_);
}

void INIC_BOX_3D(BoxDifObject& Me) {
    int stat = UNDEFINED_ERR_;
    // Asks for OUT_BOX only while no HDF file is open.
    if (!Me.ObjHDF) {
        ED::ReadFileName("OUT_BOX", Me.OutputFileName, NameLength, "Output desformatado das caixas.", nullptr,
                         std::nullopt, &stat);
        // Box output is optional: a missing OUT_BOX leaves a blank name and a null ObjHDF, and
        // Construct then skips WriteBoxes.
        if (stat == KEYWORD_NOT_FOUND_ERR_) {
            Me.OutputFileName = Blanks(NameLength);
        } else if (stat != SUCCESS_) {
            Stop("Subroutine INIC_BOX_3D; Module ModuleBoxDif. ERR01.");
        } else {
            CreateBoxHdf(Me, "SUBROUTINE INIC_BOX_3D; Module ModuleBoxDif. ERR02.");
        }
    }
    stat = UNDEFINED_ERR_;
    // Unlike OUT_BOX, the box data file is required. A missing keyword gets its own message, and
    // any other failure stops below with a different code.
    ED::ReadFileName("IN_BOX1", Me.FileName, NameLength, "Boxes data file.", nullptr, std::nullopt, &stat);
    if (stat == KEYWORD_NOT_FOUND_ERR_) {
        WriteEmptyLine();
        WriteLine("There is no definition of Boxes data file.");
        Stop("Subroutine INIC_BOX_3D; Module ModuleBoxDif. ERR04.");
    }
    if (stat != SUCCESS_) Stop("Subroutine INIC_BOX_3D; Module ModuleBoxDif. ERR03.");
}

// ---------------------------------------------------------------------------
// Accessors and releases.

void GetBoxDifStatus(BoxDifHandle ObjBoxDif, bool* Exists, bool* ReadLocked, bool* WriteLocked) {
    LockFlags(HeaderOf(ObjBoxDif), Exists, ReadLocked, WriteLocked);
}

void GetNumberOfBoxes(BoxDifHandle ObjBoxDif, int* NumberOfBoxes2D, int* NumberOfBoxes3D, int* STAT) {
    // The counts are copied out, so the caller has nothing to release afterwards. Either pointer
    // may be null when only one count is wanted.
    CopyUnderReadLock(HeaderOf(ObjBoxDif), BoxDifLocks(), STAT, [&] {
        if (NumberOfBoxes2D) *NumberOfBoxes2D = ObjBoxDif->NumberOfBoxes2D;
        if (NumberOfBoxes3D) *NumberOfBoxes3D = ObjBoxDif->NumberOfBoxes3D;
    });
}

void GetBoxes2D(BoxDifHandle ObjBoxDif, Boxes2DView& Boxes2D, int* STAT) {
    // The body runs only when the gate finds the instance idle or read-locked, so the handle is
    // not dereferenced for a null instance. The read lock taken inside outlives the call and needs
    // one UngetBoxDif2D for each successful call.
    Gated(Gate::Accessor, HeaderOf(ObjBoxDif), STAT, [&] {
        Read_Lock(ObjBoxDif);
        Boxes2D = ObjBoxDif->Boxes2D;
    });
}

void GetBoxes3D(BoxDifHandle ObjBoxDif, Boxes3DView& Boxes3D, int* STAT) {
    Gated(Gate::Accessor, HeaderOf(ObjBoxDif), STAT, [&] {
        Read_Lock(ObjBoxDif);
        Boxes3D = ObjBoxDif->Boxes3D;
    });
}

void GetBoxMatrix(BoxDifHandle ObjBoxDif, BoxMatrixView& BoxMatrix, std::string* Name, int* STAT) {
    Gated(Gate::Accessor, HeaderOf(ObjBoxDif), STAT, [&] {
        Read_Lock(ObjBoxDif);
        BoxMatrix = ObjBoxDif->BoxMatrix;
        // The name is copied into the caller's string, so unlike the matrix view it stays usable
        // after the release.
        if (Name) *Name = CutPad(Trim(ObjBoxDif->PropertyName), NameLength);
    });
}

void UngetBoxDif2D(BoxDifHandle ObjBoxDif, Boxes2DView& View, int* STAT) {
    GiveBackView(HeaderOf(ObjBoxDif), View, STAT, BoxDifLocks());
}

// The overload is chosen by the element type of the view: int for the 2-D box map, float for the
// box matrix. Both give back a lock on the same instance.
void UngetBoxDif2D(BoxDifHandle ObjBoxDif, BoxMatrixView& View, int* STAT) {
    GiveBackView(HeaderOf(ObjBoxDif), View, STAT, BoxDifLocks());
}

void UngetBoxDif3D(BoxDifHandle ObjBoxDif, Boxes3DView& View, int* STAT) {
    GiveBackView(HeaderOf(ObjBoxDif), View, STAT, BoxDifLocks());
}

// ---------------------------------------------------------------------------
// Holders, status and locks.

void KillBoxDif(BoxDifHandle& ObjBoxDif, int* STAT) {
    // Destroy is handed over as the action for the last holder; with other users left, a kill only
    // ends this holder's use.
    KillHolder(ObjBoxDif, BoxDifLocks(), STAT, [](BoxDifHandle b) { Destroy(b); });
}

void DeassociateAppBoxDif(BoxDifHandle& ObjBoxDif, int* STAT) {
    // A null handle is reported through STAT before DeassociateHolder is reached, which is
    // therefore called only with an instance.
    if (!ObjBoxDif) {
        SetStat(STAT, NOT_CONSTRUCTED_);
        return;
    }
    DeassociateHolder(ObjBoxDif, BoxDifLocks());
    SetStat(STAT, SUCCESS_);
}

// The handle may be null here: the result is then NOT_CONSTRUCTED_, the one state in which
// StartBoxDif builds a new instance.
void Ready(BoxDifHandle ObjBoxDif, int& ready) { ready = ReadyState(HeaderOf(ObjBoxDif)); }
void Write_Lock(BoxDifHandle ObjBoxDif) { tidra::Write_Lock(HeaderOf(ObjBoxDif), BoxDifLocks()); }
void Write_Unlock(BoxDifHandle ObjBoxDif) { tidra::Write_Unlock(HeaderOf(ObjBoxDif), BoxDifLocks()); }
void Read_Lock(BoxDifHandle ObjBoxDif) { tidra::Read_Lock(HeaderOf(ObjBoxDif), BoxDifLocks()); }
void Read_Unlock(BoxDifHandle ObjBoxDif) { tidra::Read_Unlock(HeaderOf(ObjBoxDif), BoxDifLocks()); }

}  // namespace ModuleBoxDif
