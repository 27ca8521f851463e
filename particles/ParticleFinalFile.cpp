// The final particle file of a run and its reading as the initial particle
// file of the next: every origin with its particles, property names and oil
// state, as framed records.
#include "particles/ParticleInternal.h"

#include "foundation/Allocate.h"
#include "foundation/BinaryRecords.h"
#include "foundation/EnterDataErrors.h"
#include "foundation/EnterDataReader.h"
#include "foundation/FinalFiles.h"
#include "foundation/NonFinite.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "particles/Oil.h"
#include "platform/FileUnits.h"
#include "platform/ReadContext.h"

#include <cmath>
#include <cstdint>
#include <exception>
#include <utility>
#include <string>

namespace ModuleLagrangian {

using namespace tidra;
namespace ED = ModuleEnterData;

namespace {

[[noreturn]] void Fail(std::string_view routine, std::string_view code) {
    Stop(std::string(routine) + " - ModuleLagrangian - " + std::string(code));
}

// A free unit opened on the file for unformatted transfer, closed at the end
// of the scope.
class RecordUnit {
public:
    // A failure to get a unit does not stop here; it leaves 0, which makes Open return false and
    // which a caller can see through Unit.
    RecordUnit() {
        int stat = SUCCESS_;
        ED::UnitsManager(unit_, 1, &stat);
        if (stat != SUCCESS_) unit_ = 0;
    }
    ~RecordUnit() {
        // Zero means that no unit was obtained or that Close has already run, so there is nothing
        // left to close.
        if (unit_ <= 0) return;
        // A final file a stop cut short is removed, never put in place.
        if (std::uncaught_exceptions() > 0) {
            platform::AbandonUnit(unit_);
            return;
        }
        // Reached only when the scope ends without an exception. The status is dropped here, so a
        // writer that must know whether the close worked has to call Close.
        int ignored = SUCCESS_;
        ED::UnitsManager(unit_, 0, &ignored);
    }
    // Closes the unit; false when the close fails.
    bool Close() {
        int stat = SUCCESS_;
        ED::UnitsManager(unit_, 0, &stat);
        // Cleared even when the close fails, so that the destructor does not try the same unit
        // again.
        unit_ = 0;
        return stat == SUCCESS_;
    }
    // A copy would hold the same unit number and close it a second time.
    RecordUnit(const RecordUnit&) = delete;
    RecordUnit& operator=(const RecordUnit&) = delete;
    bool Open(const std::string& path, platform::FileStatus status, platform::FileAction action) {
        return unit_ > 0 &&
               platform::OpenUnit(unit_, platform::NativePath(path), status, action, false, platform::FileForm::Unformatted);
    }
    int Unit() const { return unit_; }

private:
    int unit_ = 0;
};

// ---------------------------------------------------------------------------
// Writing.

struct FinalWriter {
    int Unit;
    std::string File;
    // Each call writes one record of its own, and the reader asks for records one by one with the
    // same lengths. A value added, dropped or moved here needs the same change in the reading
    // functions.
    void Put(const void* data, std::size_t count) {
        if (!WriteRecord(Unit, data, count)) StopFinalFile(File);
    }
    void Int(std::int32_t v) { Put(&v, sizeof v); }
    void Real(float v) { Put(&v, sizeof v); }
    // True is stored as -1 and false as 0; the reader looks at the lowest bit, which is 1 for -1.
    void Logical(bool v) { Int(v ? -1 : 0); }
    void Text(const std::string& v) {
        // Text records have the fixed length TextLength, which is what the reader asks for before
        // it trims the padding.
        const std::string padded = CutPad(v, TextLength);
        Put(padded.data(), padded.size());
    }
    void Reals(const float* data, std::size_t count) {
        // An empty array still writes a record, of zero length, so that the sequence of records
        // stays the same; the local gives Put a valid pointer for it.
        const float none = 0.0f;
        Put(count ? data : &none, count * sizeof(float));
    }
};

// The records must keep the order in which ReadParticle takes them. The oil volume and the beached
// flag exist only for oil origins, so the reader needs the origin's oil flag before its first
// particle.
void WriteParticle(FinalWriter& w, const Particle& p, bool oil) {
    const Position& at = p.Position;
    for (int v : {p.ID, at.I, at.J, at.K}) w.Int(v);
    for (float v : {at.CellI, at.CellJ, at.CellK, at.X, at.Y, at.Z, p.Volume, p.VolumeEmitted, p.VolumeIncrement})
        w.Real(v);
    if (oil) {
        w.Real(p.VolumeOil);
        w.Logical(p.Beached);
    }
    // Concentration and mass are one record each, holding the whole array, unlike the scalars
    // around them, which take a record apiece.
    for (const Array1D<float>* a : {&p.Concentration, &p.Mass})
        w.Reals(a->Allocated() ? a->Data() : nullptr, a->Allocated() ? a->Size() : 0);
    for (float v : {p.RandomTimeX, p.RandomTimeY, p.RandomTimeZ, p.RandomU, p.RandomV, p.RandomW}) w.Real(v);
}

// ---------------------------------------------------------------------------
// Reading: every record must hold exactly what its read asks for.

[[noreturn]] void FailRead() { Fail("ReadFinalPartic", "ERR02"); }

struct InitialReader {
    int Unit;
    std::string Path;
    // Returns only when the record holds exactly count bytes. A file laid out differently
    // therefore stops at the first record whose length does not match, and values are not read out
    // of step.
    void Get(void* data, std::size_t count) {
        long long found = 0;
        const RecordRead result = ReadRecord(Unit, data, count, &found);
        if (result == RecordRead::Ok) return;
        if (result == RecordRead::End) {
            WriteLine("Initial particle file: end of file");
        } else {
            WriteLine("Initial particle file: " + std::to_string(found) + " bytes found, " + std::to_string(count) +
                      " expected");
        }
        FailRead();
    }
    int Int() {
        std::int32_t v = 0;
        Get(&v, sizeof v);
        return v;
    }
    int Count() {
        const int n = Int();
        // Zero is a valid count and simply makes the loop that uses it run no times; a negative
        // one stops the run before it reaches a loop or an array size.
        if (n < 0) {
            WriteLine("Initial particle file: invalid count " + std::to_string(n));
            FailRead();
        }
        return n;
    }
    float Real() {
        float v = 0.0f;
        Get(&v, sizeof v);
        return v;
    }
    bool Logical() { return (Int() & 1) != 0; }
    std::string Text() {
        std::string v(TextLength, ' ');
        Get(v.data(), v.size());
        return TrimRight(v);
    }
    void Reals(Array1D<float>& a) {
        float none = 0.0f;
        // Reads the zero-length record that the writer leaves for an empty array; skipping it
        // would put every later read one record out.
        Get(a.Allocated() ? a.Data() : &none, a.Allocated() ? a.Size() * sizeof(float) : 0);
    }
};

// What the step does with a particle read needs numbers: every value
// finite, and the fractional cell coordinates within the cells of the run
// (from the lower bound less one to the upper bound plus one).
void CheckParticle(const InitialReader& r, const Origin& o, const Particle& p, const Size3D& work) {
    const Position& at = p.Position;
    // Does not return, since it ends in FailRead, so the first value found wrong is the one
    // reported.
    const auto fail = [&](const std::string& what) {
        WriteLine("Initial particle file " + r.Path + ": particle " + std::to_string(p.ID) + " of origin " +
                  TrimRight(o.Name) + " " + what);
        FailRead();
    };
    const std::pair<const char*, float> values[] = {
        {"cell I", at.CellI}, {"cell J", at.CellJ}, {"cell K", at.CellK}, {"X", at.X}, {"Y", at.Y}, {"Z", at.Z},
        {"volume", p.Volume}, {"emitted volume", p.VolumeEmitted}, {"volume increment", p.VolumeIncrement},
        {"oil volume", p.VolumeOil}, {"random time X", p.RandomTimeX}, {"random time Y", p.RandomTimeY},
        {"random time Z", p.RandomTimeZ}, {"random U", p.RandomU}, {"random V", p.RandomV}, {"random W", p.RandomW}};
    for (const auto& [name, v] : values)
        if (!std::isfinite(v)) fail(std::string("holds a non-finite ") + name);
    for (const auto& [name, a] : {std::pair{"concentration", &p.Concentration}, std::pair{"mass", &p.Mass}})
        if (a->Allocated())
            for (float v : *a)
                if (!std::isfinite(v)) fail(std::string("holds a non-finite ") + name);
    const auto within = [](float cell, int lower, int upper) {
        // For cells 1 to 10 this accepts coordinates from 0 to 11. It is wider than the test on I,
        // J and K in ReadParticle, which allows no margin.
        return cell >= static_cast<float>(lower - 1) && cell <= static_cast<float>(upper + 1);
    };
    if (!within(at.CellI, work.ILB, work.IUB) || !within(at.CellJ, work.JLB, work.JUB) ||
        !within(at.CellK, work.KLB, work.KUB))
        fail("lies outside the grid, at cell coordinates " + std::to_string(at.CellI) + " " +
             std::to_string(at.CellJ) + " " + std::to_string(at.CellK));
}

// Takes the records in the order of WriteParticle. The particle joins the origin's list only after
// every check has passed; until then this function owns it.
void ReadParticle(InitialReader& r, Origin& o, bool oil, const Size3D& work, const Array3DView<const int>& water) {
    Particle* p = nullptr;
    // Allocated without properties, because the arrays are made below with bounds 1 to
    // nProperties, the count read from the file. The identifier given here is replaced by the one
    // in the file.
    AllocateNewParticle(p, 0, o.NextParticID);
    // Each failing read or check below leaves by a stop, and this guard then deletes the particle
    // that no list holds yet.
    ScopeExit discard([&] { delete p; });
    if (o.nProperties >= 1) {
        const Bounds<1> b{{1}, {o.nProperties}};
        const AllocationStop stop = AllocationStop::Plain("ReadFinalPartic - ModuleLagrangian - ERR05");
        AllocateOrStop(p->Concentration, b, 0.0f, stop);
        AllocateOrStop(p->Mass, b, 0.0f, stop);
    }
    Position& at = p->Position;
    p->ID = r.Int();
    at.I = r.Int();
    at.J = r.Int();
    at.K = r.Int();
    // The step indexes the fields with the particle's cell: a cell outside
    // the domain of this run cannot be taken over.
    if (at.I < work.ILB || at.I > work.IUB || at.J < work.JLB || at.J > work.JUB || at.K < work.KLB ||
        at.K > work.KUB) {
        WriteLine("Initial particle file: particle " + std::to_string(p->ID) + " lies outside the grid, cell " +
                  std::to_string(at.I) + " " + std::to_string(at.J) + " " + std::to_string(at.K));
        const auto range = [](int lower, int upper) { return std::to_string(lower) + " to " + std::to_string(upper); };
        WriteLine("Initial particle file " + r.Path + ", named by PARTIC_INI, does not fit this run's grid: its "
                  "particle " + std::to_string(p->ID) + " of origin " + TrimRight(o.Name) + " lies in cell " +
                  std::to_string(at.I) + " " + std::to_string(at.J) + " " + std::to_string(at.K) +
                  ", outside the cells " + range(work.ILB, work.IUB) + " x " + range(work.JLB, work.JUB) + " x " +
                  range(work.KLB, work.KUB) + " (I x J x K)");
        FailRead();
    }
    for (float* v : {&at.CellI, &at.CellJ, &at.CellK, &at.X, &at.Y, &at.Z, &p->Volume, &p->VolumeEmitted,
                     &p->VolumeIncrement})
        *v = r.Real();
    if (oil) {
        p->VolumeOil = r.Real();
        p->Beached = r.Logical();
    }
    // A particle afloat lies in water: in a cell that is land here the file
    // was written for another grid.
    if (!p->Beached && !water.IsNull() && water(at.I, at.J, at.K) != 1) {
        platform::NoteRead({.File = r.Path});
        Stop("Initial particle file " + r.Path + ", named by PARTIC_INI, does not fit this run's grid: its particle " +
             std::to_string(p->ID) + " of origin " + TrimRight(o.Name) + " lies in cell " + std::to_string(at.I) +
             " " + std::to_string(at.J) + " " + std::to_string(at.K) + ", which is land in this run");
    }
    r.Reals(p->Concentration);
    r.Reals(p->Mass);
    for (float* v : {&p->RandomTimeX, &p->RandomTimeY, &p->RandomTimeZ, &p->RandomU, &p->RandomV, &p->RandomW})
        *v = r.Real();
    // Runs once all values are in, because it covers the arrays and the random terms as well as
    // the position.
    CheckParticle(r, o, *p, work);
    // Ownership passes to the list, so the guard must let go first.
    discard.Release();
    InsertParticleToList(o, p, false);
}

// The position in the data file (1, 2, ...) of the origin that the merge
// pairs with the old origin: the first origin with OLD on of its name, for
// the first old origin of that name; 0 when there is none.
int PartnerBlock(const LagrangianObject& Me, const Origin& old) {
    const std::string name = Trim(old.Name);
    for (const Origin* o = Me.FirstOldOrigin; o; o = o->Next)
        if (Trim(o->Name) == name) return 0;
    // Counts every origin, with Old on or not, because the result is used to step through all the
    // origin blocks of the data file.
    int n = 1;
    for (const Origin* o = Me.FirstOrigin; o; o = o->Next, ++n)
        if (o->Old && Trim(o->Name) == name) return n;
    return 0;
}

// The oil instance of an old origin, started on the oil block of the origin
// the merge pairs it with, so that its balance series is that origin's.
void KillOriginOil(Origin& o, int* STAT) { ModuleOil::KillOil(o.ObjOil, STAT); }

void StartOldOil(LagrangianObject& Me, Origin& old) {
    SetSubModelKills({.KillOil = &KillOriginOil});
    auto check = [](int stat) {
        if (stat != SUCCESS_) Fail("ReadFinalPartic", "ERR04");
    };
    int stat = SUCCESS_;
    int client = 0;
    bool locked = false;
    // Frees the block lock when a stop leaves in the middle; it does nothing before the first
    // extraction or after the explicit unlock.
    ScopeExit unlock([&] {
        if (!locked) return;
        int ignored = SUCCESS_;
        ED::Block_Unlock(Me.ObjEnterData, client, &ignored);
    });
    if (const int block = PartnerBlock(Me, old); block > 0) {
        // The count of blocks starts at the top of the file, so the buffer must be rewound before
        // the first extraction.
        ED::RewindBuffer(Me.ObjEnterData, &stat);
        check(stat);
        bool found = false;
        // Each extraction moves on to the next origin block, so after three turns the third block
        // is the current one and the oil block is looked for inside it.
        for (int n = 1; n <= block; ++n) {
            ED::ExtractBlockFromBuffer(Me.ObjEnterData, client, "<BeginOrigin>", "<EndOrigin>", found, nullptr,
                                       nullptr, &stat);
            // Set before the status is checked, so that an extraction that fails is still followed
            // by an unlock.
            locked = true;
            check(stat);
            // Running out of origin blocks before the one counted by PartnerBlock is treated as an
            // error.
            if (!found) check(UNDEFINED_ERR_);
        }
        ED::ExtractBlockFromBlock(Me.ObjEnterData, client, "<<BeginOil>>", "<<EndOil>>", found, nullptr, nullptr,
                                  &stat);
        check(stat);
        // An origin block without an oil block is accepted; the block is rewound and the oil
        // instance is started all the same.
        if (!found) {
            ED::RewindBlock(Me.ObjEnterData, client, &stat);
            check(stat);
        }
    } else {
        // Without a partner no block is extracted, so the whole buffer is rewound, no client is
        // given and nothing has to be unlocked later.
        ED::RewindBlock(Me.ObjEnterData, std::nullopt, &stat);
        check(stat);
    }
    ModuleOil::StartOil1(old.ObjOil, old.ObjOil, Me.ObjTime, Me.ObjBathymetry, Me.ObjHorizontalMap,
                         Me.ObjHorizontalGrid, Me.ObjGeometry, Me.ObjMap, Me.DT_Partic, Me.ObjEnterData, old.Old,
                         std::nullopt, ED::FromBlockInBlock, &stat);
    if (stat != SUCCESS_) Fail("ReadFinalPartic", "ERR01");
    if (!locked) return;
    // Cleared first so that the guard does not unlock again when the check below stops the run.
    locked = false;
    ED::Block_Unlock(Me.ObjEnterData, client, &stat);
    check(stat);
}

// Follows the order of WriteFinalPartic: the header, the oil thickness, the particles, the
// property names and last the oil state.
void ReadOrigin(LagrangianObject& Me, InitialReader& r, Origin& o) {
    o.Old = true;
    o.Name = r.Text();
    // Read to keep the records in step; Append later replaces it with the origin's place in the
    // old list.
    o.ID = r.Int();
    o.State.Oil = r.Logical();
    const int particles = r.Count();
    // Needed before the particles, since ReadParticle sizes the concentration and mass arrays with
    // it.
    o.nProperties = r.Count();
    if (o.State.Oil) {
        const Size3D& s = Me.Size;
        AllocateOrStop(o.Oil.GridThickness, Bounds<2>{{s.ILB, s.JLB}, {s.IUB, s.JUB}}, 0.0f,
                       AllocationStop::Plain("ConstructParticOil - ModuleLagrangian - ERR04"));
        // Exactly the reading run's grid.
        r.Get(o.Oil.GridThickness.Data(), o.Oil.GridThickness.Size() * sizeof(float));
        if (FirstNonFiniteValue(o.Oil.GridThickness.Data(), o.Oil.GridThickness.Size())) {
            WriteLine("Initial particle file " + r.Path + ": the oil thickness of origin " + TrimRight(o.Name) +
                      " holds a value that is not a finite number");
            FailRead();
        }
    }
    for (int n = 0; n < particles; ++n) ReadParticle(r, o, o.State.Oil, Me.WorkSize, Me.ExternalVar.WaterPoints3D);
    // The property list is rebuilt from the names.
    const int properties = o.nProperties;
    o.nProperties = 0;
    for (int n = 0; n < properties; ++n) {
        const std::string name = r.Text();
        OriginProperty* p = nullptr;
        AllocateNewProperty(p);
        p->Name = name;
        // An unknown name stops before the property joins the list.
        ScopeExit discard([&] { delete p; });
        InsertPropertyToList(Me, o, p, false);
        discard.Release();
    }
    if (o.State.Oil) {
        // The instance must exist before its state can be read into it. That state comes from the
        // same unit and is the last thing stored for an origin.
        StartOldOil(Me, o);
        ModuleOil::ReadFinalOil(o.ObjOil, r.Unit);
    }
}

void Append(LagrangianObject& Me, Origin* o) {
    // Walking by the address of the link makes an empty list and a filled one the same case. New
    // origins go to the end, so the list keeps the order of the file.
    Origin** tail = &Me.FirstOldOrigin;
    while (*tail) tail = &(*tail)->Next;
    *tail = o;
    ++Me.nOldOrigins;
    // Numbers the old origins 1, 2, 3 and so on.
    o->ID = Me.nOldOrigins;
}

}  // namespace

// Writes the origin count and then each origin in turn. The counts go ahead of what they count,
// because ReadFinalPartic has no other way to tell where a list ends.
void WriteFinalPartic(LagrangianObject& Me) {
    const std::string path = Trim(Me.Files.Final);
    RecordUnit file;
    if (file.Unit() <= 0) Fail("WriteFinalPartic", "ERR01");
    // Written beside the final file there before, which it replaces once whole.
    if (!file.Open(path, platform::FileStatus::ReplaceWhole, platform::FileAction::Write)) {
        WriteLine("Final particle file cannot be written : " + path);
        StopFinalFile(platform::NativePath(path));
    }
    FinalWriter w{file.Unit(), platform::NativePath(path)};
    w.Int(Me.nOrigins);
    for (const Origin* o = Me.FirstOrigin; o; o = o->Next) {
        const bool oil = o->State.Oil;
        w.Text(o->Name);
        w.Int(o->ID);
        w.Logical(oil);
        // Must equal the number of particles written below: the reader takes exactly this many
        // before it expects the property names.
        w.Int(o->nParticle);
        w.Int(o->nProperties);
        if (oil) {
            const Array2D<float>& g = o->Oil.GridThickness;
            w.Reals(g.Allocated() ? g.Data() : nullptr, g.Allocated() ? g.Size() : 0);
        }
        for (const Particle* p = o->FirstPartic; p; p = p->Next) WriteParticle(w, *p, oil);
        for (const OriginProperty* p = o->FirstProperty; p; p = p->Next) w.Text(p->Name);
        if (oil) ModuleOil::WriteFinalOil(o->ObjOil, w.Unit);
    }
    // Every byte on the disk before the file takes the old one's place.
    if (!platform::FlushUnit(w.Unit) || !file.Close()) StopFinalFile(w.File);
}

// Fills the list of old origins only; the origins of the data file are read here to find partners
// but are not changed.
void ReadFinalPartic(LagrangianObject& Me) {
    const std::string path = Trim(Me.Files.Initial);
    if (!platform::FileExists(platform::NativePath(path))) {
        WriteLine("Initial particle file not found : " + path);
        Fail("ReadFinalPartic", "ERR03");
    }
    RecordUnit file;
    // Also fails when no unit could be obtained, so that case ends with the same message and code.
    if (!file.Open(path, platform::FileStatus::Old, platform::FileAction::Read)) {
        WriteLine("Initial particle file not found : " + path);
        Fail("ReadFinalPartic", "ERR03");
    }
    InitialReader r{file.Unit(), path};
    const int origins = r.Count();
    for (int n = 0; n < origins; ++n) {
        Origin* o = nullptr;
        AllocateNewOrigin(o);
        // The origin is in no list until Append. On a stop it is deleted through a local head and
        // count, which leaves the list and the count of Me untouched, and the exception then goes
        // on.
        try {
            ReadOrigin(Me, r, *o);
        } catch (...) {
            int count = 1;
            Origin* head = o;
            DeleteOrigin(head, o, count);
            throw;
        }
        // Appended only when complete, and before the next origin is read, so that PartnerBlock
        // sees the names already taken.
        Append(Me, o);
    }
}

}  // namespace ModuleLagrangian
