// ModuleHDFOutput: the output object, opening and closing a file, the write
// parameters, the fixed codes and names, the status and the locks.
#include "hdf/HDFOutput.h"

#include "foundation/ResultPath.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "foundation/WriteFailure.h"
#include "hdf/CloseRoom.h"
#include "hdf/HDFOutputInternal.h"
#include "platform/FileUnits.h"
#include "platform/HeldFiles.h"
#include "platform/PendingFiles.h"

#include <mfhdf.h>
#include <hfile.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <new>
#include <set>

namespace ModuleHDFOutput {

using namespace tidra;

namespace detail {

std::string StoredText(std::string_view text, std::size_t width) { return CutPad(TrimLeft(text), width); }

std::string LibraryText(std::string_view text) { return TrimRight(text); }

// Every object whose file was opened, until its last holder frees it.
std::set<HDFOutputObject*>& OpenedObjects() {
    static std::set<HDFOutputObject*> objects;
    return objects;
}

namespace {

HDFOutputObject* g_current = nullptr;
// An output instant's time is being written (the instant not yet counted).
bool g_writingInstant = false;

// The object a failing call belongs to: the one being written (it holds the
// write lock), else the one the writers named last.
const HDFOutputObject* FailingObject() {
    for (const HDFOutputObject* object : OpenedObjects())
        if (object->Header.WriteLock && object->FileOpen) return object;
    return g_current;
}

}  // namespace

// What the close writes (the list of the data sets and their attributes)
// takes about 70 bytes per reference number the file holds (measured on the
// model's results: 58 to 71): 80 are kept, for the next data set too.
std::uint64_t CloseRoomOf(const HDFOutputObject& o) {
    return 4 * 1024 + 80 * static_cast<std::uint64_t>(std::max(o.Use.References, 0) + 32);
}

void SetCurrent(HDFOutputObject* o) noexcept { g_current = o; }

const HDFOutputObject* CurrentObject() noexcept { return g_current; }

void ForgetCurrent(const HDFOutputObject* o) noexcept {
    if (g_current == o) g_current = nullptr;
}

void KeepRoom(HDFOutputObject& o, std::uint64_t upcoming) {
    // A file with a readable copy needs no room of its own: a close the disk
    // refuses leaves its last copy, and the room goes to the files that have
    // none (this one too, before its first copy or once the copies gave
    // their room to the run).
    if (o.Copy.Active && o.Copy.Taken) return;
    const std::string name = Trim(o.FileName);
    int error = 0;
    // The room of the close and of the write to come is asked for at once, so
    // that a full disk stops the run before the library writes into it (the
    // library does not survive a write that fails halfway); the write's part
    // goes back to the disk for the write.
    if (!KeepCloseRoom(&o, name, CloseRoomOf(o), &error, upcoming)) WriteFailed(o, error);
}

void SetWritingInstant(bool writing) noexcept { g_writingInstant = writing; }

void WriteFailed(const HDFOutputObject& o, int error, std::string_view action) {
    GiveAllCloseRoom();
    // The fields of the last instant follow its time: a write after the time
    // may have left them part written, unless the writer's instants are over.
    const HDFInstantRecord& r = o.Instants;
    int whole = r.Written == 0 ? 0 : (g_writingInstant || r.Ending || r.Over) ? r.Last : r.Last - 1;
    g_writingInstant = false;
    // A file written beside its place keeps its last readable copy there.
    if (o.Copy.Active) {
        HDFWaitForCopies();
        const_cast<HDFOutputObject&>(o).Copy.Failed = true;
        if (o.Copy.Taken) whole = o.Copy.Last;
    }
    StopWriteFailure(action, FailedFileName(Trim(o.FileName)), error, ResultsKeptText(whole));
}

void IstatStop(std::string_view routine, std::string_view number) {
    const int error = errno;
    if (IsWriteError(error)) {
        if (const HDFOutputObject* o = FailingObject()) WriteFailed(*o, error);
        GiveAllCloseRoom();
        StopWriteFailure("write", "an HDF result file", error, ResultsKeptText());
    }
    std::string text = "istat error - ";
    text += routine;
    text += " - ModuleHDFOutPut - Error ";
    text += number;
    Stop(text);
}

void IstatStop(std::string_view routine, int number) { IstatStop(routine, std::to_string(number)); }

std::string OutputNumberText(int number) { return std::to_string(number); }

AttachedVGroup::~AttachedVGroup() {
    if (id_ != -1) Vdetach(id_);
}

int AttachedVGroup::Detach() {
    const int id = id_;
    id_ = -1;
    return Vdetach(id);
}

}  // namespace detail

using detail::IstatStop;
using detail::LibraryText;
using detail::StoredText;

// ---------------------------------------------------------------------------
// Status and locks.

void Ready(HDFOutputObject* ObjHDF, int& STAT) { STAT = ReadyState(HeaderOf(ObjHDF)); }

// The shared texts with this module's stop form ("Subroutine Read_Lock;
// ModuleHDFOutput. ERR01."), except that Write_Lock names "module
// ModuleHDFOutput", every routine given no object stops with its ERR01, and
// the explaining line of an unlock that finds both locks ends in two blanks.
const LockTexts& HDFOutputLocks() {
    static const LockTexts texts = [] {
        constexpr std::string_view module = "ModuleHDFOutput";
        const LockTemplate form{.Module = module,
                                .StopForm = "Subroutine {routine}; {module}. ERR{nn}.",
                                .Deassociate = "DeassociateHDFObj"};
        LockTexts t = MakeLockTexts(form);
        const LockTexts full = MakeLockTexts({.Module = module});
        for (LockCheck c :
             {LockCheck::WriteLockNoInstance, LockCheck::WriteLockWriteLocked, LockCheck::WriteLockReadLocked})
            t[c].StopText = full[c].StopText;
        t[LockCheck::WriteUnlockNoInstance].StopText = FormatStop(form.StopForm, form.WriteUnlock, module, 1);
        t[LockCheck::ReadUnlockNoInstance].StopText = FormatStop(form.StopForm, form.ReadUnlock, module, 1);
        t[LockCheck::WriteUnlockReadLocked].Explanation += "  ";
        t[LockCheck::DeassociateNoInstance].StopText = FormatStop(form.StopForm, form.Deassociate, module, 1);
        return t;
    }();
    return texts;
}

void Write_Lock(HDFOutputObject* ObjHDF) { tidra::Write_Lock(HeaderOf(ObjHDF), HDFOutputLocks()); }
void Write_Unlock(HDFOutputObject* ObjHDF) { tidra::Write_Unlock(HeaderOf(ObjHDF), HDFOutputLocks()); }
void Read_Lock(HDFOutputObject* ObjHDF) { tidra::Read_Lock(HeaderOf(ObjHDF), HDFOutputLocks()); }
void Read_Unlock(HDFOutputObject* ObjHDF) { tidra::Read_Unlock(HeaderOf(ObjHDF), HDFOutputLocks()); }

void AssociateHDFObj(HDFOutputObject*& ObjHDF, HDFOutputObject*& ObjHDF2) { AssociateAppHolder(ObjHDF, ObjHDF2); }

void DeassociateHDFObj(HDFOutputObject*& ObjHDF) {
    DeassociateHolder(ObjHDF, HDFOutputLocks());
}

// ---------------------------------------------------------------------------
// Opening and closing.

namespace {

using detail::OpenedObjects;

// The library's access ids of one kind are numbered upwards (the kind in the
// top four bits, the number below), and so are its file ids: what a call made
// lies between an id taken before it and one taken after it.
constexpr int32 IdNumberMask = 0x0FFFFFFF;

// An access id handed out now (ended at once), FAIL when none can be had.
int32 ProbeAccess(int32 file) {
    const int32 access = Hstartread(file, DFTAG_WILDCARD, DFREF_WILDCARD);
    if (access != FAIL)
        Hendaccess(access);
    else
        HEclear();  // a new file holds nothing yet
    return access;
}

// A library call that fails in the middle of a damaged file (Vstart, SDstart)
// can return with accesses to the file still attached, and SDstart with its
// own opening of the file; the file then refuses to close, its descriptor
// stays, and every later opening of that path is handed the stale record.
// Ends the accesses made since before (a probe taken after the opening) and
// closes the openings made since the file's own, so that the file can close.
void EndLostAccesses(int32 file, int32 before) {
    const int32 after = ProbeAccess(file);
    if (before == FAIL || after == FAIL) return;
    std::set<int32> openings;
    for (int32 n = (before & IdNumberMask) + 1; n < (after & IdNumberMask); ++n) {
        const int32 access = (before & ~IdNumberMask) | n;
        int32 owner = FAIL, length = 0, offset = 0, position = 0;
        uint16 tag = 0, ref = 0;
        int16 mode = 0, special = 0;
        if (Hinquire(access, &owner, &tag, &ref, &length, &offset, &position, &mode, &special) == FAIL) continue;
        if (Hendaccess(access) == SUCCEED && owner != file && (owner & ~IdNumberMask) == (file & ~IdNumberMask) &&
            (owner & IdNumberMask) > (file & IdNumberMask))
            openings.insert(owner);
    }
    for (int32 opening : openings) Hclose(opening);
    HEclear();
}

// Closes the file; a write the system refused can leave an access to the
// file attached (the library then refuses to close it, and the file loses
// the list of what it holds): the accesses made since the file opened are
// ended and the file closed again.
intn CloseEndingAccesses(const HDFOutputObject& o) {
    if (Hclose(o.FileID) == SUCCEED) return SUCCEED;
    EndLostAccesses(o.FileID, o.AccessProbe);
    return Hclose(o.FileID);
}

// Closes what an interrupted open has left open and frees the object; access
// is the probe taken once the file was open.
void Discard(HDFOutputObject* object, bool sdOpen, bool vOpen, bool fileOpen, int32 access) {
    detail::ForgetCurrent(object);
    GiveCloseRoom(object);
    if (sdOpen) SDend(object->SDID);
    if (vOpen) Vend(object->FileID);
    if (fileOpen) {
        EndLostAccesses(object->FileID, access);
        Hclose(object->FileID);
    }
    detail::DropWork(*object);
    delete object;
}

// What a file opened for writing holds already: a new file its own record,
// an existing one the reference numbers and data sets the library finds.
void CountExistingUse(HDFOutputObject& o, bool created) {
    o.Use = {1, 0};
    if (created) return;
    std::set<int> references;
    uint16 tag = 0, ref = 0;
    int32 offset = 0, length = 0;
    for (intn found = Hfind(o.FileID, DFTAG_WILDCARD, DFREF_WILDCARD, &tag, &ref, &offset, &length, DF_FORWARD);
         found == SUCCEED;
         found = Hfind(o.FileID, DFTAG_WILDCARD, DFREF_WILDCARD, &tag, &ref, &offset, &length, DF_FORWARD))
        references.insert(ref);
    int32 dataSets = 0, attributes = 0;
    if (SDfileinfo(o.SDID, &dataSets, &attributes) == 0) o.Use.DataSets = dataSets;
    o.Use.References = std::max(o.Use.References, static_cast<int>(references.size()));
}

}  // namespace

void HDFOpenFile(HDFOutputObject*& ObjHDF, HDFOutputObject*& ObjHDF2, std::string_view FileName, int Access,
                 int* STAT) {
    // An open object gets one holder more; the file is not touched.
    if (ObjHDF) {
        AssociateHolder(ObjHDF, ObjHDF2, STAT);
        return;
    }

    HDFOutputObject* object = new (std::nothrow) HDFOutputObject;
    if (!object) Stop("Subroutine HDFOpenFile; module ModuleHDFOutput.ERR06.");
    ObjHDF = object;
    ObjHDF2 = object;
    Write_Lock(object);
    object->Header.Users = 1;

    // A stop before the file is fully open leaves no object behind.
    bool fileOpen = false, vOpen = false, sdOpen = false;
    int32 access = FAIL;
    ScopeExit discard([&] {
        Discard(object, sdOpen, vOpen, fileOpen, access);
        ObjHDF = nullptr;
        ObjHDF2 = nullptr;
    });

    const std::string name = Trim(FileName);
    object->FileName = CutPad(name, FileNameLength);

    if (Access != DFACC_CREATE) platform::SettleFolderOf(name);
    // The name as written ("..\res\x.hdf") opens on this system. A result
    // file made anew for the model program is written beside its place,
    // which holds readable copies of it (HDFOutputCopies.cpp).
    std::string path;
    if (Access == DFACC_CREATE && detail::KeepsCopies(name)) {
        // The check that the file can take the place of the one there; the
        // name registered is where the file waits for the commit once closed.
        tidra::NewResultPath(name);
        HDFReadableCopyRecord& copy = object->Copy;
        copy.Active = true;
        copy.Place = platform::NativePath(name);
        copy.Work = copy.Place + ".tidra-work";
        copy.Committed = !platform::HoldingNewFiles();
        path = copy.Work;
    } else {
        path = platform::NativePath(Access == DFACC_CREATE ? tidra::NewResultPath(name) : name);
    }
    detail::SetCurrent(object);
    errno = 0;
    object->FileID = Hopen(path.c_str(), Access, 0);
    if (object->FileID == -1) {
        // A result file names the system's reason; a file to read keeps the
        // caller's message.
        const int error = errno;
        // A file it could not make leaves no empty file behind.
        std::error_code ec;
        if (Access == DFACC_CREATE && std::filesystem::is_regular_file(path, ec) &&
            std::filesystem::file_size(path, ec) == 0)
            std::filesystem::remove(path, ec);
        if (Access != DFACC_READ && error != 0 && !name.empty())
            StopWriteFailure(Access == DFACC_CREATE ? "create" : "open", FailedFileName(name), error);
        WriteLine("Error opening HDF File " + object->FileName);
        WriteLine("File open by any other application or no disk access?");
        Stop("Error opening HDF File " + name);
    }
    fileOpen = true;
    access = ProbeAccess(object->FileID);
    object->AccessProbe = access;

    if (Vstart(object->FileID) != 0) IstatStop("HDFOpenFile", 1);
    vOpen = true;

    if (Access == DFACC_READ) {
        object->SDID = SDstart(path.c_str(), DFACC_READ);
        if (object->SDID == -1) IstatStop("HDFOpenFile", 3);
        sdOpen = true;
    } else {
        object->SDID = SDstart(path.c_str(), DFACC_WRITE);
        if (object->SDID == -1) IstatStop("HDFOpenFile", 3);
        sdOpen = true;
        if (SDsetfillmode(object->SDID, SD_NOFILL) == -1) IstatStop("HDFOpenFile", 2);
        CountExistingUse(*object, Access == DFACC_CREATE);
        // The room to close the file with what it will hold.
        int error = 0;
        if (!KeepCloseRoom(object, name, detail::CloseRoomOf(*object), &error))
            StopWriteFailure(Access == DFACC_CREATE ? "create" : "open", FailedFileName(name), error);
    }

    discard.Release();
    OpenedObjects().insert(object);
    Write_Unlock(object);
    SetStat(STAT, SUCCESS_);
}

void detail::CloseLibraryFile(HDFOutputObject& o) {
    o.FileOpen = false;
    // The room kept for the close is what the close writes into.
    GiveCloseRoom(&o);
    SetCurrent(&o);
    bool vOpen = true, fileOpen = true;
    ScopeExit rest([&] {
        if (vOpen) Vend(o.FileID);
        if (fileOpen) CloseEndingAccesses(o);
    });
    NameFileForClose(o);
    if (SDend(o.SDID) != 0) IstatStop("HDFCloseFile", 1);
    vOpen = false;
    if (Vend(o.FileID) != 0) IstatStop("HDFCloseFile", 2);
    fileOpen = false;
    if (CloseEndingAccesses(o) != SUCCEED) IstatStop("HDFCloseFile", 3);
    PutWorkInPlace(o);
}

namespace {

// The last holder closes the file, unless it was closed before, and frees the
// object, also when a closing call fails. A locked object stops in Write_Lock
// and stays.
void CloseLastHolder(HDFOutputObject*& ObjHDF) {
    HDFOutputObject* object = ObjHDF;
    Write_Lock(object);
    object->Header.Users = 0;
    ScopeExit discard([&] {
        detail::ReleaseTwinQuietly(*object);
        detail::DropWork(*object);
        OpenedObjects().erase(object);
        detail::ForgetCurrent(object);
        GiveCloseRoom(object);
        delete object;
        ObjHDF = nullptr;
    });
    if (object->FileOpen) detail::CloseLibraryFile(*object);
    detail::CloseTwin(*object);
}

}  // namespace

void HDFCloseFile(HDFOutputObject*& ObjHDF, int* STAT) { KillHolder(ObjHDF, HDFOutputLocks(), STAT, CloseLastHolder); }

void HDFCloseFileQuietly(HDFOutputObject* ObjHDF) noexcept {
    if (!ObjHDF) return;
    // The twin holds what the HDF4 file no longer took: it is closed too.
    detail::ReleaseTwinQuietly(*ObjHDF);
    if (!ObjHDF->FileOpen) return;
    HDFOutputObject& o = *ObjHDF;
    o.FileOpen = false;
    GiveCloseRoom(&o);
    // A file whose write failed, or whose instant under way is half written,
    // or that has not yet taken the place of the run before's, leaves its
    // place as it is (its last readable copy, or the file before).
    // (A file without a copy is closed with what it holds, as the room kept
    // for its close allows.)
    const HDFReadableCopyRecord& copy = o.Copy;
    const bool keepPlace =
        copy.Active && (!copy.Committed || (copy.Taken && (copy.Failed || !detail::InstantWhole(o))));
    if (keepPlace) {
        detail::DropWork(o);
        if (copy.Failed) return;  // the library's state of the file is not to be trusted
    } else {
        detail::NameFileForClose(o);
    }
    const bool sdClosed = SDend(o.SDID) == 0;
    const bool vClosed = Vend(o.FileID) == 0;
    const bool closed = CloseEndingAccesses(o) == SUCCEED && sdClosed && vClosed;
    if (!copy.Active || keepPlace) return;
    if (!closed) {
        detail::DropWork(o);
        return;
    }
    try {
        detail::PutWorkInPlace(o);
    } catch (...) {
        detail::DropWork(o);
    }
}

void HDFReleaseTwinsQuietly() noexcept {
    HDFWaitForCopies();
    GiveAllCloseRoom();
    for (HDFOutputObject* object : OpenedObjects()) detail::ReleaseTwinQuietly(*object);
}

void HDFCloseOpenFilesQuietly() noexcept {
    // The copies under way are in place before the files take their places.
    HDFWaitForCopies();
    // The room of every file first, so that each one has it when it closes.
    GiveAllCloseRoom();
    for (HDFOutputObject* object : OpenedObjects()) HDFCloseFileQuietly(object);
}

// ---------------------------------------------------------------------------
// Write parameters.

void SetHDFOutputParameters(HDFOutputObject*& ObjHDF, const HDFOutputParameters& p, int* STAT) {
    if (!Enter(Gate::Modify, HeaderOf(ObjHDF), STAT)) return;
    Write_Lock(ObjHDF);
    if (p.VGroupName) SetHDFVGroupName(ObjHDF, *p.VGroupName);
    if (p.VGroupClass) SetHDFVGroupClass(ObjHDF, *p.VGroupClass);
    if (p.OutputNumber) ObjHDF->OutputNumber = *p.OutputNumber;
    if (p.DataCode) ObjHDF->DataCode = *p.DataCode;
    if (p.DataSetName) SetHDFDataSetName(ObjHDF, *p.DataSetName);
    if (p.Units) SetHDFUnits(ObjHDF, *p.Units);
    if (p.FillValue) ObjHDF->FillValue = *p.FillValue;
    if (p.ILB) ObjHDF->ILB = *p.ILB;
    if (p.IUB) ObjHDF->IUB = *p.IUB;
    if (p.JLB) ObjHDF->JLB = *p.JLB;
    if (p.JUB) ObjHDF->JUB = *p.JUB;
    if (p.KLB) ObjHDF->KLB = *p.KLB;
    if (p.KUB) ObjHDF->KUB = *p.KUB;
    Write_Unlock(ObjHDF);
    SetStat(STAT, SUCCESS_);
}

void SetHDFVGroupName(HDFOutputObject*& ObjHDF, std::string_view VGroupName) {
    if (ObjHDF) ObjHDF->VGroupName = StoredText(VGroupName);
}
void SetHDFVGroupClass(HDFOutputObject*& ObjHDF, std::string_view VGroupClass) {
    if (ObjHDF) ObjHDF->VGroupClass = StoredText(VGroupClass);
}
void SetHDFOutputNumber(HDFOutputObject*& ObjHDF, int OutputNumber) {
    if (ObjHDF) ObjHDF->OutputNumber = OutputNumber;
}
void SetHDFDataCode(HDFOutputObject*& ObjHDF, int DataCode) {
    if (ObjHDF) ObjHDF->DataCode = DataCode;
}
void SetHDFDataSetName(HDFOutputObject*& ObjHDF, std::string_view DataSetName) {
    if (ObjHDF) ObjHDF->DataSetName = StoredText(DataSetName);
}
void SetHDFUnits(HDFOutputObject*& ObjHDF, std::string_view Units) {
    if (ObjHDF) ObjHDF->Units = StoredText(Units);
}
void SetHDFFillValue(HDFOutputObject*& ObjHDF, float FillValue) {
    if (ObjHDF) ObjHDF->FillValue = FillValue;
}
void SetHDFILB(HDFOutputObject*& ObjHDF, int ILB) {
    if (ObjHDF) ObjHDF->ILB = ILB;
}
void SetHDFIUB(HDFOutputObject*& ObjHDF, int IUB) {
    if (ObjHDF) ObjHDF->IUB = IUB;
}
void SetHDFJLB(HDFOutputObject*& ObjHDF, int JLB) {
    if (ObjHDF) ObjHDF->JLB = JLB;
}
void SetHDFJUB(HDFOutputObject*& ObjHDF, int JUB) {
    if (ObjHDF) ObjHDF->JUB = JUB;
}
void SetHDFKLB(HDFOutputObject*& ObjHDF, int KLB) {
    if (ObjHDF) ObjHDF->KLB = KLB;
}
void SetHDFKUB(HDFOutputObject*& ObjHDF, int KUB) {
    if (ObjHDF) ObjHDF->KUB = KUB;
}

// ---------------------------------------------------------------------------
// Fixed codes and names.

void GetHDFConstants(int* First, int* Second) {
    if (First) *First = 0;
    if (Second) *Second = 4;
}

void GetHDFFileAccess(int* Read, int* Write, int* Create) {
    if (Read) *Read = DFACC_READ;
    if (Write) *Write = DFACC_WRITE;
    if (Create) *Create = DFACC_CREATE;
}

namespace {

struct NameEntry {
    std::string* HDFNameOutputs::*Output;
    std::string_view Name;
};

using N = HDFNameOutputs;
constexpr NameEntry NameTable[HDFNameCount] = {
    {&N::Scalar, "Scalar"},
    {&N::HorizontalVelocity, "HorizontalVelocity"},
    {&N::VerticalVelocity, "VerticalVelocity"},
    {&N::ParticleTrajectory, "ParticleTrajectory"},
    {&N::ParticleCloud, "ParticleCloud"},
    {&N::Instant, "Instant"},
    {&N::Auxilary, "Auxilary"},
    {&N::Field, "Field"},
    {&N::Boundary, "Boundary"},
    {&N::NotDefined, "NotDefined"},
    {&N::WaterLevel, "WaterLevel"},
    {&N::VelocityX, "Velocity - X"},
    {&N::VelocityY, "Velocity - Y"},
    {&N::HorizontalVelocityName, "Horizontal Velocity"},
    {&N::HorizontalViscosity, "Horizontal Viscosity"},
    {&N::VerticalVelocityName, "Vertical Velocity"},
    {&N::VerticalViscosity, "Vertical Viscosity"},
    {&N::VerticalDiffusivity, "Vertical Diffusivity"},
    {&N::Temperature, "Temperature"},
    {&N::Density, "Density"},
    {&N::ResidualVelocityX, "Residual Velocity - X"},
    {&N::ResidualVelocityY, "Residual Velocity - Y"},
    {&N::ResidualVelocity, "Residual Velocity"},
    {&N::ResidualVerticalVelocity, "Residual Vertical Velocity"},
    {&N::Time, "Time"},
    {&N::BottomShearStress, "Bottom Shear Stress"},
    {&N::CotaCentro, "CotaCentro"},
    {&N::POSC3D_ZZ, "POSC3D_ZZ"},
    {&N::InstantName, "Instant"},
    {&N::WaterFluxX, "Water Flux  - X"},
    {&N::WaterFluxY, "Water Flux  - Y"},
    {&N::WaterFluxZ, "Water Flux  - Z"},
    {&N::VelocityModulus, "Velocity Modulus"},
    {&N::ResidualFlux, "Residual Flux"},
    {&N::ResidualFluxX, "Residual Flux - X"},
    {&N::ResidualFluxY, "Residual Flux - Y"},
    {&N::Salinity, "Salinity"},
    {&N::ResidualWaterLevel, "Residual Water Level"},
    {&N::ResidualFluxVel, "Residual Flux Vel."},
    {&N::ResidualFluxVelU, "Residual Flux Vel. - U"},
    {&N::ResidualFluxVelV, "Residual Flux Vel. - V"},
    {&N::Amonia, "Amonia"},
    {&N::Nitrato, "Nitrato"},
    {&N::Nitrito, "Nitrito"},
    {&N::AZ_O_D_Ref, "AZ_O_D_Ref"},
    {&N::AZ_O_D_NRF, "AZ_O_D_NRF"},
    {&N::AZ_Org_Par, "AZ_Org_Par"},
    {&N::Fosf_Org, "Fosf_Org"},
    {&N::Fosf_Inorg, "Fosf_Inorg"},
    {&N::Fitoplanct, "Fitoplanct"},
    {&N::Zooplancto, "Zooplancto"},
    {&N::Oxigenio, "Oxigenio"},
    {&N::BOD, "BOD"},
    {&N::Sed_Coesiv, "Sed_Coesiv"},
    {&N::Oleo, "Oleo"},
    {&N::Coliformes, "Coliformes"},
    {&N::TKE, "TKE"},
    {&N::Dissipation, "Dissipation"},
    {&N::L, "L"},
    {&N::NN, "NN"},
    {&N::SS, "SS"},
    {&N::Prod, "Prod"},
    {&N::Buoy, "Buoy"},
    {&N::SurfaceMLDepth, "Surface ML depth"},
    {&N::BottomMLDepth, "Bottom ML depth"},
    {&N::BaroclinicVertVelocity, "Baroclinic Vert. Velocity"},
};

}  // namespace

void GetHDFNames(const HDFNameOutputs& Names) {
    for (const NameEntry& entry : NameTable) {
        std::string* output = Names.*entry.Output;
        if (!output) continue;
        *output = output->empty() ? std::string(entry.Name) : CutPad(entry.Name, output->size());
    }
}

}  // namespace ModuleHDFOutput
