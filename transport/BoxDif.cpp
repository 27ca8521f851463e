// ModuleBoxDif: construction of a box instance, its accessors and releases,
// its destruction, the status and the four locks.
#include "transport/BoxDifRecord.h"

#include "foundation/Allocate.h"
#include "foundation/EnterDataFileList.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"

namespace ModuleBoxDif {

using namespace tidra;
namespace ED = ModuleEnterData;

namespace {

void StartStop(int number) {
    Stop("SUBROUTINE StartBoxDif; Module ModuleBoxDif. " + ErrText(number) + ".");
}
void CheckStart(int stat, int number) {
    if (stat != SUCCESS_) StartStop(number);
}
void CheckKill(int stat, std::string_view code) {
    if (stat != SUCCESS_) Stop("Subroutine KillBoxDif; module ModuleBoxDif. " + std::string(code) + ".");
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
    if (ed && ed->BlockLock) {
        ed->BlockLock = false;
        ed->BlockClientNumber = NullInt;
    }
    ReleaseQuietly(ed, [](ED::EnterDataHandle& h, int* s) { ED::KillEnterData(h, s); });
    InstanceHeader* bathymetry = HeaderOf(b->ObjBathymetry);
    if (b->Bathymetry.Data()) DropReadLockQuietly(bathymetry);
    if (b->XX.Data()) DropReadLockQuietly(bathymetry);
    if (b->YY.Data()) DropReadLockQuietly(bathymetry);
    ReleaseQuietly(b->ObjHDF, [](auto& h, int* s) { ModuleHDFOutput::HDFCloseFile(h, s); });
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
    Write_Lock(b);
    int stat = UNDEFINED_ERR_;
    if (b->ObjHDF) {
        ModuleHDFOutput::HDFCloseFile(b->ObjHDF, &stat);
        CheckKill(stat, "ERR25");
    }
    stat = UNDEFINED_ERR_;
    ModuleTime::KillComputeTime(b->ObjTime, &stat);
    CheckKill(stat, "ERR24");
    stat = UNDEFINED_ERR_;
    ModuleBathymetry::DeassociateObjBathymetry(b->ObjBathymetry, &stat);
    CheckKill(stat, "ERR23");
    stat = UNDEFINED_ERR_;
    ModuleGeometry::KillGeometry(b->ObjGeometry, &stat);
    CheckKill(stat, "ERR08");
    stat = UNDEFINED_ERR_;
    ModuleHorizontalMap::KillHorizontalMap(b->ObjHorizontalMap, &stat);
    CheckKill(stat, "ERR28");
    stat = UNDEFINED_ERR_;
    ModuleHorizontalGrid::KillHorizontalGrid(b->ObjHorizontalGrid, &stat);
    CheckKill(stat, "ERR28a");
    stat = UNDEFINED_ERR_;
    ModuleMap::KillMap(b->ObjMap, &stat);
    CheckKill(stat, "ERR28");
    ReleaseInstanceArrays(*b);
    delete b;
}

// Gives back one array lent by the bathymetry during construction.
template <class View>
void GiveBackBathymetry(BoxDifObject& b, View& view, int number) {
    int stat = UNDEFINED_ERR_;
    if constexpr (std::is_same_v<View, Array2DView<const float>>)
        ModuleBathymetry::UngetBathymetry2D(b.ObjBathymetry, view, &stat);
    else
        ModuleBathymetry::UngetBathymetry1D(b.ObjBathymetry, view, &stat);
    CheckStart(stat, number);
}

// The steps of a new instance after its record is made and write-locked.
void Construct(BoxDifObject& b, ModuleBathymetry::BathymetryHandle& ObjBathymetry,
               ModuleGeometry::GeometryHandle& ObjGeometry, ModuleTime::ComputeTimeHandle ObjTime,
               ModuleMap::MapHandle& ObjMap, ModuleHorizontalMap::HorizontalMapHandle& ObjHorizontalMap,
               ModuleHorizontalGrid::HorizontalGridHandle& ObjHorizontalGrid, std::optional<float> Hmin,
               std::optional<std::string_view> BoxFileName, std::optional<std::string_view> OutputFileName,
               const NameList* RateNames, std::optional<bool> ExternalFluxes) {
    int stat = UNDEFINED_ERR_;
    ModuleTime::AssociateComputeTime(ObjTime, b.ObjTime, &stat);
    CheckStart(stat, 16);
    stat = UNDEFINED_ERR_;
    ModuleTime::GetComputeCurrentTime(b.ObjTime, b.CurrentTime, &stat);
    CheckStart(stat, 28);

    stat = UNDEFINED_ERR_;
    ModuleBathymetry::STARTBATIM(ObjBathymetry, b.ObjBathymetry, std::nullopt, std::nullopt, std::nullopt, &stat);
    CheckStart(stat, 3);
    stat = UNDEFINED_ERR_;
    ModuleHorizontalMap::ConstructHorizontalMap(ObjHorizontalMap, b.ObjHorizontalMap, b.ObjBathymetry, b.CurrentTime,
                                                &stat);
    CheckStart(stat, 27);
    stat = UNDEFINED_ERR_;
    ModuleHorizontalGrid::ConstructHorizontalGrid(ObjHorizontalGrid, b.ObjHorizontalGrid, b.ObjBathymetry, &stat);
    CheckStart(stat, 29);
    stat = UNDEFINED_ERR_;
    ModuleGeometry::ConstructGeometry(ObjGeometry, b.ObjGeometry, b.ObjBathymetry, b.ObjHorizontalGrid,
                                      b.ObjHorizontalMap, b.CurrentTime, std::nullopt, &stat);
    CheckStart(stat, 1);
    stat = UNDEFINED_ERR_;
    ModuleMap::ConstructMap(ObjMap, b.ObjMap, b.ObjGeometry, b.ObjBathymetry, b.ObjHorizontalGrid,
                            b.ObjHorizontalMap, b.ObjTime, &stat);
    CheckStart(stat, 26);

    stat = UNDEFINED_ERR_;
    Size3D& s = b.Size;
    Size3D& w = b.WorkSize;
    ModuleGeometry::GetGeometrySize(b.ObjGeometry, &s.ILB, &s.IUB, &s.JLB, &s.JUB, &s.KLB, &s.KUB, &w.ILB, &w.IUB,
                                    &w.JLB, &w.JUB, &w.KLB, &w.KUB, &stat);
    CheckStart(stat, 2);

    stat = UNDEFINED_ERR_;
    ModuleBathymetry::GetBathymetry(b.ObjBathymetry, b.Bathymetry, &stat);
    CheckStart(stat, 4);
    stat = UNDEFINED_ERR_;
    ModuleBathymetry::GetGridXX(b.ObjBathymetry, b.XX, &stat);
    CheckStart(stat, 7);
    stat = UNDEFINED_ERR_;
    ModuleBathymetry::GetGridYY(b.ObjBathymetry, b.YY, &stat);
    CheckStart(stat, 8);
    stat = UNDEFINED_ERR_;
    ModuleBathymetry::GetGridAngle(b.ObjBathymetry, b.GridAngle, &stat);
    CheckStart(stat, 5);
    stat = UNDEFINED_ERR_;
    ModuleBathymetry::GetGridOrigin(b.ObjBathymetry, b.OriginX, b.OriginY, &stat);
    CheckStart(stat, 6);

    if (BoxFileName) b.FileName = CutPad(Trim(*BoxFileName), NameLength);
    if (!BoxFileName && !OutputFileName) INIC_BOX_3D(b);

    AllocateBoxMaps(b);

    if (RateNames) {
        b.RateSeries = RateNames->Allocated();
        if (b.RateSeries) b.NumberOfRates = static_cast<int>(RateNames->Size());
    }

    ReadBoxData(b, Hmin.value_or(NullReal));

    if (ExternalFluxes) b.ExternalFluxes = *ExternalFluxes;

    if (OutputFileName) {
        b.OutputFileName = CutPad(Trim(*OutputFileName), NameLength);
        int create = 0;
        ModuleHDFOutput::GetHDFFileAccess(nullptr, nullptr, &create);
        stat = UNDEFINED_ERR_;
        ModuleHDFOutput::HDFOpenFile(b.ObjHDF, b.ObjHDF, TrimRight(b.OutputFileName), create, &stat);
        CheckStart(stat, 18);
    }

    GiveBackBathymetry(b, b.Bathymetry, 13);
    GiveBackBathymetry(b, b.XX, 14);
    GiveBackBathymetry(b, b.YY, 15);

    b.LastTime = b.CurrentTime;
    ModuleTime::NullTime(b.CurrentTime);
}

}  // namespace

const LockTexts& BoxDifLocks() {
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
    if (ready != NOT_CONSTRUCTED_) {
        BoxDifHandle existing = ObjBoxDif;
        NewObjBoxDif = existing;
        ++existing->Header.Users;
        SetStat(STAT, SUCCESS_);
        return;
    }
    // The property series come with the integration of the boxes.
    (void)PropertyNames;

    auto* b = new BoxDifObject;
    // A construction that stops leaves no instance and gives back what it took.
    ScopeExit discard([&] {
        DiscardQuietly(b);
        NewObjBoxDif = nullptr;
    });
    b->Header.Users = 0;
    Write_Lock(b);
    NewObjBoxDif = b;
    b->Header.Users = 1;
    Construct(*b, ObjBathymetry, ObjGeometry, ObjTime, ObjMap, ObjHorizontalMap, ObjHorizontalGrid, Hmin, BoxFileName,
              OutputFileName, RateNames, ExternalFluxes);
    Write_Unlock(b);
    discard.Release();
    SetStat(STAT, SUCCESS_);
}

void INIC_BOX_3D(BoxDifObject& Me) {
    int stat = UNDEFINED_ERR_;
    if (!Me.ObjHDF) {
        ED::ReadFileName("OUT_BOX", Me.OutputFileName, NameLength, "Output desformatado das caixas.", nullptr,
                         std::nullopt, &stat);
        if (stat == KEYWORD_NOT_FOUND_ERR_) {
            Me.OutputFileName = Blanks(NameLength);
        } else if (stat != SUCCESS_) {
            Stop("Subroutine INIC_BOX_3D; Module ModuleBoxDif. ERR01.");
        } else {
            int create = 0;
            ModuleHDFOutput::GetHDFFileAccess(nullptr, nullptr, &create);
            stat = UNDEFINED_ERR_;
            ModuleHDFOutput::HDFOpenFile(Me.ObjHDF, Me.ObjHDF, TrimRight(Me.OutputFileName), create, &stat);
            if (stat != SUCCESS_) Stop("SUBROUTINE INIC_BOX_3D; Module ModuleBoxDif. ERR02.");
        }
    }
    stat = UNDEFINED_ERR_;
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
    CopyUnderReadLock(HeaderOf(ObjBoxDif), BoxDifLocks(), STAT, [&] {
        if (NumberOfBoxes2D) *NumberOfBoxes2D = ObjBoxDif->NumberOfBoxes2D;
        if (NumberOfBoxes3D) *NumberOfBoxes3D = ObjBoxDif->NumberOfBoxes3D;
    });
}

void GetBoxes2D(BoxDifHandle ObjBoxDif, Boxes2DView& Boxes2D, int* STAT) {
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
        if (Name) *Name = CutPad(Trim(ObjBoxDif->PropertyName), NameLength);
    });
}

void UngetBoxDif2D(BoxDifHandle ObjBoxDif, Boxes2DView& View, int* STAT) {
    GiveBackView(HeaderOf(ObjBoxDif), View, STAT, BoxDifLocks());
}

void UngetBoxDif2D(BoxDifHandle ObjBoxDif, BoxMatrixView& View, int* STAT) {
    GiveBackView(HeaderOf(ObjBoxDif), View, STAT, BoxDifLocks());
}

void UngetBoxDif3D(BoxDifHandle ObjBoxDif, Boxes3DView& View, int* STAT) {
    GiveBackView(HeaderOf(ObjBoxDif), View, STAT, BoxDifLocks());
}

// ---------------------------------------------------------------------------
// Holders, status and locks.

void KillBoxDif(BoxDifHandle& ObjBoxDif, int* STAT) {
    KillHolder(ObjBoxDif, BoxDifLocks(), STAT, [](BoxDifHandle b) { Destroy(b); });
}

void DeassociateAppBoxDif(BoxDifHandle& ObjBoxDif, int* STAT) {
    if (!ObjBoxDif) {
        SetStat(STAT, NOT_CONSTRUCTED_);
        return;
    }
    DeassociateHolder(ObjBoxDif, BoxDifLocks());
    SetStat(STAT, SUCCESS_);
}

void Ready(BoxDifHandle ObjBoxDif, int& ready) { ready = ReadyState(HeaderOf(ObjBoxDif)); }
void Write_Lock(BoxDifHandle ObjBoxDif) { tidra::Write_Lock(HeaderOf(ObjBoxDif), BoxDifLocks()); }
void Write_Unlock(BoxDifHandle ObjBoxDif) { tidra::Write_Unlock(HeaderOf(ObjBoxDif), BoxDifLocks()); }
void Read_Lock(BoxDifHandle ObjBoxDif) { tidra::Read_Lock(HeaderOf(ObjBoxDif), BoxDifLocks()); }
void Read_Unlock(BoxDifHandle ObjBoxDif) { tidra::Read_Unlock(HeaderOf(ObjBoxDif), BoxDifLocks()); }

}  // namespace ModuleBoxDif
