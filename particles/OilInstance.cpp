// ModuleOil: status, locks, accessors, holders, destruction and the state
// saved in the final particle file.
#include "particles/Oil.h"
#include "particles/OilInternal.h"

#include "foundation/Allocate.h"
#include "foundation/BinaryRecords.h"
#include "foundation/EnterDataErrors.h"
#include "foundation/FinalFiles.h"
#include "foundation/NonFinite.h"
#include "foundation/Runtime.h"
#include "geometry/Geometry.h"
#include "geometry/Map.h"
#include "grid/Bathymetry.h"
#include "grid/HorizontalGrid.h"
#include "grid/HorizontalMap.h"
#include "platform/FileUnits.h"
#include "time/TimeSerie.h"

#include <cstdint>
#include <string>

namespace ModuleOil {

using namespace tidra;
namespace ED = ModuleEnterData;
using detail::OilFatal;

// ---------------------------------------------------------------------------
// Status and locks: "Module", no full stop, no empty line, and every misuse a
// fatal report.

const LockTexts& OilLocks() {
    // Built once, on the first call, and then shared by the lock routines of this module.
    // MakeLockTexts fills the common texts from the shape; the steps after it replace only what
    // this module words in its own way.
    static const LockTexts texts = [] {
        LockTemplate shape{.Module = "ModuleOil",
                           .StopForm = "Subroutine {routine}; Module {module}. ERR{nn}",
                           .Deassociate = "DeassociateObjOil"};
        LockTexts t = MakeLockTexts(shape);
        // Rebuilds one stop text from the same StopForm as the shape, so a change of the form
        // reaches the numbered texts too.
        auto number = [&](LockCheck c, std::string_view routine, int nn) {
            t[c].StopText = FormatStop(shape.StopForm, routine, shape.Module, nn);
        };
        // The number tells the three checks of the read unlock apart in the stop text. The
        // deassociate check can start again at 1 because its text carries another routine name.
        number(LockCheck::ReadUnlockNotReadLocked, shape.ReadUnlock, 1);
        number(LockCheck::ReadUnlockWriteLocked, shape.ReadUnlock, 2);
        number(LockCheck::ReadUnlockNegativeReaders, shape.ReadUnlock, 3);
        number(LockCheck::DeassociateNegativeUsers, shape.Deassociate, 1);
        t[LockCheck::ReadUnlockNotReadLocked].Explanation = "Fatal error. Number of readers. ";
        // Has to follow MakeLockTexts, since it changes the entries that call has put into the
        // table.
        for (LockFailure& f : t.Failures) f.EmptyLineFirst = false;
        return t;
    }();
    return texts;
}

namespace {

void Report(const std::string& text) { ED::ReportError(ED::FATAL, ED::INTERNAL, text); }

}  // namespace

void Ready(OilHandle h, int& ready) { ready = ReadyState(HeaderOf(h)); }
// The tidra:: prefix names the shared helper and not this wrapper, which has the same name. The
// same holds for the three wrappers below.
void Write_Lock(OilHandle h) { tidra::Write_Lock(HeaderOf(h), OilLocks(), false, &Report); }
void Write_Unlock(OilHandle h) { tidra::Write_Unlock(HeaderOf(h), OilLocks(), &Report); }
void Read_Lock(OilHandle h) { tidra::Read_Lock(HeaderOf(h), OilLocks(), &Report); }
void Read_Unlock(OilHandle h) { tidra::Read_Unlock(HeaderOf(h), OilLocks(), &Report); }

void GetOilStatus(OilHandle h, bool* Exists, bool* ReadLocked, bool* WriteLocked) {
    LockFlags(HeaderOf(h), Exists, ReadLocked, WriteLocked);
}

void GetOilStatusCodes(int* UNDEFINED_ERR, int* SUCCESS, int* NOT_CONSTRUCTED, int* CODE_2, int* READ_LOCKED,
                       int* WRITE_LOCKED, int* IDLE, int* NO_USERS) {
    HandOutStandardCodes(UNDEFINED_ERR, SUCCESS, NOT_CONSTRUCTED, CODE_2, READ_LOCKED, WRITE_LOCKED, IDLE, NO_USERS);
}

// ---------------------------------------------------------------------------
// Accessors.

void GetOilDensity(OilHandle h, float& Density, int* STAT) {
    // The caller receives a plain number and has nothing to give back, unlike with the views of
    // GetOilSpreadingVelocity. The next three accessors work the same way.
    CopyUnderReadLock(HeaderOf(h), OilLocks(), STAT, [&] { Density = h->Density; });
}

void GetOilAPI(OilHandle h, float& API, int* STAT) {
    CopyUnderReadLock(HeaderOf(h), OilLocks(), STAT, [&] { API = h->API; });
}

void GetOilBeaching(OilHandle h, bool& OilBeaching, int* STAT) {
    CopyUnderReadLock(HeaderOf(h), OilLocks(), STAT, [&] { OilBeaching = h->OilBeaching; });
}

void GetOilSpreadingMethod(OilHandle h, int& SpreadingMethod, int* STAT) {
    CopyUnderReadLock(HeaderOf(h), OilLocks(), STAT, [&] { SpreadingMethod = h->SpreadingMethod; });
}

void GetOilSpreadingVelocity(OilHandle h, View2D* SpreadingVelocityX, View2D* SpreadingVelocityY,
                             float* SpreadingVelocity, int* STAT) {
    // The spreading method decides what is delivered: ThicknessGradient hands out the two velocity
    // grids, Fay a single number. Outputs that do not belong to the method in use stay as the
    // caller passed them, so a caller must know the method before using them.
    Gated(Gate::Accessor, HeaderOf(h), STAT, [&] {
        if (h->SpreadingMethod == ThicknessGradient) {
            if (SpreadingVelocityX) {
                // One read lock for each view, taken only if that view is asked for. A caller that
                // passes both pointers holds two locks and has to give back both views.
                Read_Lock(h);
                *SpreadingVelocityX = h->SpreadingVelocityX;
            }
            if (SpreadingVelocityY) {
                Read_Lock(h);
                *SpreadingVelocityY = h->SpreadingVelocityY;
            }
        } else if (h->SpreadingMethod == Fay) {
            // A copied number needs no lock that outlives the call.
            if (SpreadingVelocity) *SpreadingVelocity = h->SpreadingVelocity;
        }
    });
}

void GetOilSpreadingMethodCodes(int* ThicknessGradientCode, int* FayCode) {
    HandOutCodes({{ThicknessGradientCode, ThicknessGradient}, {FayCode, Fay}});
}

// This routine and UngetOil do the same work, so a view can go back through either name.
void UngetOil2D(OilHandle h, View2D& Array, int* STAT) { GiveBackView(HeaderOf(h), Array, STAT, OilLocks()); }
void UngetOil(OilHandle h, View2D& Array, int* STAT) { GiveBackView(HeaderOf(h), Array, STAT, OilLocks()); }

// ---------------------------------------------------------------------------
// Holders and destruction.

void AssociateObjOil(OilHandle h, OilHandle& NewObjOil) { AssociateAppHolder(h, NewObjOil); }

void DeassociateObjOil(OilHandle& h) {
    if (!h) return;
    // Only the count and the caller's handle change here; the instance stays in memory even with
    // no users left, since deleting it is the work of KillOil.
    --h->Header.Users;
    // The count is lowered before the test, so the stop comes when one holder more leaves than had
    // joined: a count of 0 becomes -1.
    if (h->Header.Users < 0) LockStop(OilLocks()[LockCheck::DeassociateNegativeUsers], &Report);
    h = nullptr;
}

void KillOil(OilHandle& ObjOil, int* STAT) {
    KillHolder(ObjOil, OilLocks(), STAT, [](OilHandle& o) {
        // This lock is not released again: the object that carries it is deleted at the end of
        // these steps.
        Write_Lock(o);
        o->Header.Users = 0;
        // The code passed in names the step that failed. stat goes back to -1 before each call, so
        // a success left by the step before cannot pass for the result of this one.
        auto check = [](int stat, std::string_view code) {
            if (stat != SUCCESS_) OilFatal("KillOil", code);
        };
        o->SpreadingVelocityX.Deallocate();
        o->SpreadingVelocityY.Deallocate();
        // These arrays belong to the pseudo-component method and may never have been allocated,
        // hence the test. The two velocity grids above need none, because StartOil1 allocates them
        // for every oil it constructs.
        for (Array1D<float>* a : {&o->PCVolInic, &o->PCMolarVolume, &o->PCMolecularWeight, &o->PCVaporPressure,
                                  &o->PCVEvaporatedRate, &o->PCVolume})
            if (a->Allocated()) a->Deallocate();
        o->TDistExp = {};
        o->CPDistExp = {};
        int stat = -1;
        // The time series is killed only for an oil that has one.
        if (o->TimeSerieOn) {
            o->TimeSerieNames = {};
            o->TimeSerieData = {};
            ModuleTimeSerie::KillTimeSerie(o->ObjTimeSerie, &stat);
            check(stat, "ERR03");
        }
        stat = -1;
        // The order matters: StartOil1 builds the map from the geometry, and the geometry from the
        // horizontal map, the horizontal grid and the bathymetry. Each one is given up before
        // those it was built from, and the time comes last.
        ModuleMap::KillMap(o->ObjMap, &stat);
        check(stat, "ERR09");
        stat = -1;
        ModuleGeometry::KillGeometry(o->ObjGeometry, &stat);
        check(stat, "ERR10");
        stat = -1;
        ModuleHorizontalMap::KillHorizontalMap(o->ObjHorizontalMap, &stat);
        check(stat, "ERR11");
        stat = -1;
        ModuleHorizontalGrid::KillHorizontalGrid(o->ObjHorizontalGrid, &stat);
        check(stat, "ERR12");
        stat = -1;
        ModuleBathymetry::DeassociateObjBathymetry(o->ObjBathymetry, &stat);
        check(stat, "ERR13");
        stat = -1;
        ModuleTime::KillComputeTime(o->ObjTime, &stat);
        check(stat, "ERR04");
        delete o;
        o = nullptr;
    });
}

// ---------------------------------------------------------------------------
// The state in the final particle file: one framed record per value, in a
// fixed order, rows present under conditions on the values before them. One
// walk serves both directions.

namespace {

// Writer and Reader offer the same member names, so that Transfer can be instantiated with either.
// A new kind of value needs a member in both, with the same record length.
struct Writer {
    int Unit;
    void Put(const void* data, std::size_t count) {
        if (!WriteRecord(Unit, data, count)) {
            // The final particle file the unit writes is named in the stop.
            const std::string file = platform::UnitFileName(Unit);
            // A unit that has failed is reported with the name of its file; otherwise the module's
            // own stop follows.
            if (platform::UnitFailed(Unit)) StopFinalFile(file);
            OilFatal("WriteFinalOil", "ERR01");
        }
    }
    void Int(int& v) { Put(&v, sizeof v); }
    void Real(float& v) { Put(&v, sizeof v); }
    void Logical(bool& v) {
        // A logical takes a 32-bit word in the file, whatever the size of bool: -1 for true and 0
        // for false.
        const std::int32_t word = v ? -1 : 0;
        Put(&word, sizeof word);
    }
    void Array(Array1D<float>& a) {
        const float none = 0.0f;
        // An array that is not allocated still gives a record, of length zero, so the number of
        // records does not depend on the allocation. The local none only provides a valid address
        // for it.
        Put(a.Allocated() ? a.Data() : &none, a.Allocated() ? a.Size() * sizeof(float) : 0);
    }
    // Nothing to do when writing: the arrays already have their size.
    void PseudoComponents(OilObject&) {}
};

struct Reader {
    int Unit;
    void Get(void* data, std::size_t count) {
        long long found = 0;
        // The record has to deliver exactly the bytes asked for. Any result but Ok ends in the
        // fatal report below, so the callers of Get can use their data without a test of their
        // own.
        const RecordRead result = ReadRecord(Unit, data, count, &found);
        if (result == RecordRead::Ok) return;
        if (result == RecordRead::End) {
            WriteLine("Initial particle file: end of file");
        } else {
            WriteLine("Initial particle file: " + std::to_string(found) + " bytes found, " + std::to_string(count) +
                      " expected");
        }
        OilFatal("ReadFinalOil", "ERR01");
    }
    // The oil steps on with every real as read: each must be a number.
    void Finite(const float* values, std::size_t count) {
        if (!FirstNonFiniteValue(values, count)) return;
        WriteLine("Initial particle file: an oil state value is not a finite number");
        OilFatal("ReadFinalOil", "ERR01");
    }
    void Int(int& v) { Get(&v, sizeof v); }
    void Real(float& v) {
        Get(&v, sizeof v);
        Finite(&v, 1);
    }
    void Logical(bool& v) {
        std::int32_t word = 0;
        Get(&word, sizeof word);
        // Only the lowest bit counts. The -1 of the Writer has it set and 0 has not; a word of 1
        // would be read as true as well.
        v = (word & 1) != 0;
    }
    void Array(Array1D<float>& a) {
        std::uint32_t none = 0;
        // The length comes from the present allocation, so PseudoComponents has to run first. An
        // array without allocation expects the empty record that Writer gives for one.
        Get(a.Allocated() ? static_cast<void*>(a.Data()) : &none, a.Allocated() ? a.Size() * sizeof(float) : 0);
        if (a.Allocated()) Finite(a.Data(), a.Size());
    }
    // The arrays of the saved pseudo-components, sized by the count just read.
    void PseudoComponents(OilObject& o) {
        for (Array1D<float>* a : {&o.PCVolInic, &o.PCVolume, &o.PCVEvaporatedRate, &o.PCVaporPressure,
                                  &o.PCMolarVolume, &o.PCMolecularWeight})
            a->Deallocate();
        // With no components the arrays stay unallocated, and the Array calls that follow expect
        // empty records.
        if (o.NbrPC <= 0) return;
        // The index starts at 1. With NbrPC = 5 the elements are 1 to 5, and each array record
        // that follows holds 20 bytes.
        const Bounds<1> b{{1}, {o.NbrPC}};
        const AllocationStop stop = AllocationStop::Report(ED::INTERNAL, detail::OilText("ReadFinalOil", "ERR01"));
        // PCVEvaporatedRate is not among the arrays Transfer reads, so it keeps the zero given
        // here.
        AllocateOrStop(
            {AllocationRow(o.PCVolume, b, 0.0f, stop), AllocationRow(o.PCMolarVolume, b, 0.0f, stop),
             AllocationRow(o.PCMolecularWeight, b, 0.0f, stop), AllocationRow(o.PCVaporPressure, b, 0.0f, stop),
             AllocationRow(o.PCVEvaporatedRate, b, 0.0f, stop)});
    }
};

template <class Io>
void Transfer(OilObject& o, Io& io) {
    // The records carry no names, only their place in the order. A value added, dropped or moved
    // in this walk changes both directions at once, and a file written before the change no longer
    // fits.
    io.Int(o.OilType);
    for (float* v : {&o.API, &o.PourPoint}) io.Real(*v);
    io.Logical(o.FirstActiveStep);
    io.Logical(o.FirstInternalStep);
    for (float* v : {&o.DTOilInternalProcesses, &o.MassOil, &o.MassINI, &o.VolumeOil, &o.VolInic, &o.Density,
                     &o.Density15, &o.ViscRef, &o.TempViscRef, &o.Viscosity, &o.KinematicViscosity, &o.ViscInic,
                     &o.ViscosityC4, &o.FayAreaCoefOld, &o.TeoricalArea, &o.OilThickness, &o.EmulsionThickness,
                     &o.MinThickness})
        io.Real(*v);
    io.Logical(o.OilBeaching);
    io.Logical(o.OilSpreading);
    // On reading, the switch and the method have just come from the file, so each condition tests
    // the saved value. A condition must therefore stay behind the record it depends on.
    if (o.OilSpreading) {
        io.Int(o.SpreadingMethod);
        if (o.SpreadingMethod == Fay) io.Real(o.FayVelocityCoefOld);
        if (o.SpreadingMethod == ThicknessGradient) io.Real(o.UserCoefVelMancha);
    }
    io.Logical(o.OilEvaporation);
    // The totals of a process are stored even when it is switched off; only its options depend on
    // the switch.
    for (float* v : {&o.MEvaporated, &o.VEvaporated, &o.FMEvaporated}) io.Real(*v);
    if (o.OilEvaporation) {
        io.Int(o.EvaporationMethod);
        if (o.EvaporationMethod == PseudoComponents) {
            io.Int(o.NbrPC);
            // Must stand between the count and the arrays: the Reader sizes them here from NbrPC.
            io.PseudoComponents(o);
            for (Array1D<float>* a : {&o.PCVolume, &o.PCMolarVolume, &o.PCMolecularWeight, &o.PCVaporPressure})
                io.Array(*a);
        }
        if (o.EvaporationMethod == EvaporativeExposure) {
            io.Real(o.IBP);
            io.Real(o.BPGradient);
        }
        if (o.EvaporationMethod == Fingas) {
            io.Int(o.FingasEvapEqType);
            // For Fingas with Logarithmic and empirical data, five records follow the method:
            // equation type, TimeEvaporation, the data switch and the two constants. SquareRoot
            // without such data gives three: equation type, switch and PercMassDist180.
            if (o.FingasEvapEqType == Logarithmic) io.Real(o.TimeEvaporation);
            io.Logical(o.FingasEvapEmpData);
            if (o.FingasEvapEmpData) {
                io.Real(o.FingasEvapConst1);
                io.Real(o.FingasEvapConst2);
            } else {
                io.Real(o.PercMassDist180);
            }
        }
    }
    io.Logical(o.OilDispersion);
    for (float* v : {&o.MDispersed, &o.VDispersed, &o.FMDispersed}) io.Real(*v);
    if (o.OilDispersion) {
        io.Int(o.DispersionMethod);
        if (o.DispersionMethod == Mackay) io.Real(o.OWInterfacialTension);
    }
    io.Logical(o.OilSedimentation);
    for (float* v : {&o.MSedimented, &o.VSedimented, &o.FMSedimented}) io.Real(*v);
    io.Logical(o.OilEmulsification);
    for (float* v : {&o.MWaterContent, &o.VWaterContent}) io.Real(*v);
    if (o.OilEmulsification) {
        io.Int(o.EmulsificationMethod);
        io.Real(o.CEmuls);
        io.Real(o.MaxVWaterContent);
        if (o.EmulsificationMethod == Rasmussen) {
            io.Real(o.AsphalteneContent);
            io.Real(o.WaxContent);
        }
        // The same Mackay code also serves as a dispersion method, so it has a meaning only
        // together with the field it is compared with.
        if (o.EmulsificationMethod == Mackay) io.Real(o.EmulsParameterValue);
    }
    io.Logical(o.OilDissolution);
    for (float* v : {&o.MDissolved, &o.VDissolved, &o.FMDissolved}) io.Real(*v);
    if (o.OilDissolution) io.Real(o.Solubility);
    io.Logical(o.OilChemDispersion);
    for (float* v : {&o.MChemDisp, &o.VChemDisp, &o.FMChemDisp}) io.Real(*v);
    io.Logical(o.OilMecCleanup);
    for (float* v : {&o.MOilRecovered, &o.VOilRecovered, &o.FMOilRecovered}) io.Real(*v);
    // Stored whether or not the cleanup is switched on.
    io.Real(o.VEmulsionRecoveryRate);
}

}  // namespace

void WriteFinalOil(OilHandle ObjOil, int UnitID) {
    // Without an instance no record is written, and ReadFinalOil likewise reads none, so the unit
    // is not moved.
    if (!ObjOil) return;
    Writer io{UnitID};
    Transfer(*ObjOil, io);
}

void ReadFinalOil(OilHandle ObjOil, int UnitID) {
    if (!ObjOil) return;
    Reader io{UnitID};
    // A continued run skips the option rows in OilOptions and the start values in StartOil1, so
    // the methods and properties of the slick come from these records. The instance must exist
    // before this call.
    Transfer(*ObjOil, io);
}

}  // namespace ModuleOil
