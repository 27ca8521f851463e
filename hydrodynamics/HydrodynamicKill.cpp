// ModuleHydrodynamic: the destruction of an instance: the last output
// instant, the progress report and the final-state file, then the release of
// the modules it joined, its sub-modules, its arrays and the record; and the
// releases of the energy buffer and of the nesting arrays.
#include "hydrodynamics/Hydrodynamic.h"

#include "foundation/EnterDataErrors.h"
#include "foundation/FinalFiles.h"
#include "foundation/Runtime.h"
#include "hdf/HDF5.h"
#include "hdf/Statistic.h"
#include "hydrodynamics/HydrodynamicOutput.h"
#include "hydrodynamics/HydrodynamicStep.h"
#include "platform/FileUnits.h"

#include <string>

namespace ModuleHydrodynamic {

using namespace tidra;
using ModuleEnterData::FATAL;
using ModuleEnterData::OUT_OF_MEM;
using ModuleEnterData::ReportError;
using H = HydrodynamicObject;

namespace {

// The text is only viewed, not kept. Messages joined at the call with + are temporaries that live
// until the call ends, which is long enough.
void StopUnless(int stat, std::string_view text) {
    if (stat != SUCCESS_) Stop(text);
}

// Frees one array; one never allocated counts as a failed release.
template <class T, int Rank, class Fail>
void Release(BoundedArray<T, Rank>& array, Fail&& fail) {
    // The failure action runs before the release. If it returns instead of stopping, Deallocate is
    // still called.
    if (!array.Allocated()) fail();
    array.Deallocate();
}

// The last holder's part of the kill.
void Destroy(HydrodynamicHandle& record) {
    // Everything that needs the fields or the joined modules happens first: last output, progress
    // report, final-state file. Only then are the modules, sub-modules and arrays released, and
    // the record that holds all their identifiers goes last.
    H& h = *record;
    int stat = -1;
    // The time is fetched while the clock is still joined, so that the last output carries the
    // current instant.
    ModuleTime::GetComputeCurrentTime(h.TimeID, h.CurrentTime, &stat);
    StopUnless(stat, "KillHydrodynamic; ModuleHydrodynamic. ERR01.");
    Write_Lock(record);
    if (h.OutputOn) {
        ReadLockExternalModules(h);
        // HydrodynamicOutPut sets this flag when it writes the instant at EndTime, so a run that
        // ended normally does not get its last output twice.
        if (!h.FinalOutputDone) {
            // Set before the two writers are called, because they close their files only when they
            // find it set.
            h.FinalOutputDone = true;
            Write_HDF4_Format(h);
            Write_HDF5_Format(h);
        }
        ReadUnLockExternalModules(h);
    }
    // A result file still open is closed here: without output instants no
    // write ever closes it.
    if (h.HDF4ID) {
        ModuleHDFOutput::HDFCloseFile(h.HDF4ID, &stat);
        StopUnless(stat, "KillHydrodynamic; ModuleHydrodynamic. ERR03.");
    }
    // The identifier is reset to 0 after closing, so the same test would not close the file a
    // second time.
    if (h.HDF5ID > 0) {
        ModuleHDF5::KillHDF5(h.HDF5ID, &stat);
        StopUnless(stat, "KillHydrodynamic; ModuleHydrodynamic. ERR04.");
        h.HDF5ID = 0;
    }
    // Needs TimeID, which Deassociate_External_Objects releases shortly after.
    ModuleTime::PrintProgress(h.TimeID);
    // Must come before the releases below, since it saves the fields of an instance that is still
    // complete.
    Write_Final_Hydrodynamic_File(h);
    Deassociate_External_Objects(h);
    Kill_Sub_Modules(h);
    DeallocateVariables(h);
    delete record;
}

}  // namespace

// The holder bookkeeping is left to KillHolder; Destroy is handed over as the action for the last
// holder.
void KillHydrodynamic(HydrodynamicHandle& HydrodynamicID, int* STAT) {
    KillHolder(HydrodynamicID, HydrodynamicLocks(), STAT, [](HydrodynamicHandle& last) { Destroy(last); });
}

// Gives up a holder without passing any destruction step, so no output or final-state file is
// written from here.
void DeassociateAppHydrodynamic(HydrodynamicHandle& HydrodynamicID) {
    DeassociateHolder(HydrodynamicID, HydrodynamicLocks());
}

// Releases the modules this instance joined. Their identifiers must not be used afterwards, so
// whatever needs the clock, grid, map or geometry has to run earlier, as Destroy arranges.
void Deassociate_External_Objects(HydrodynamicObject& HydrodynamicID) {
    H& h = HydrodynamicID;
    const std::string objects = "Deassociate_External_Objects - ModuleHydrodynamic - ";
    const std::string modules = "Deassociate_External_Modules - ModuleHydrodynamic - ";
    int stat = -1;
    ModuleTime::KillComputeTime(h.TimeID, &stat);
    // The error codes belong to the module concerned, not to the position in the sequence: the
    // first release reports ERR06 and the next ERR01.
    StopUnless(stat, objects + "ERR06");
    ModuleBathymetry::DeassociateObjBathymetry(h.BathymetryID, &stat);
    StopUnless(stat, objects + "ERR01");
    ModuleHorizontalGrid::KillHorizontalGrid(h.HorizontalGridID, &stat);
    StopUnless(stat, objects + "ERR02");
    ModuleHorizontalMap::KillHorizontalMap(h.HorizontalMapID, &stat);
    StopUnless(stat, objects + "ERR14");
    ModuleGeometry::KillGeometry(h.GeometryID, &stat);
    StopUnless(stat, objects + "ERR03");
    ModuleMap::KillMap(h.MapID, &stat);
    StopUnless(stat, objects + "ERR05");
    ModuleTurbulence::Kill_Turbulence(h.TurbulenceID, &stat);
    StopUnless(stat, objects + "ERR07");
    ModuleSurface::KillSurface(h.SurfaceID, &stat);
    StopUnless(stat, modules + "ERR08");
    ModuleBottom::KillBottom(h.BottomID, &stat);
    StopUnless(stat, modules + "ERR09");
}

// Releases each optional part under the option that switches it on. These options must therefore
// still hold the values they had during the run, or a part would be skipped or released without
// having been set up.
void Kill_Sub_Modules(HydrodynamicObject& HydrodynamicID) {
    H& h = HydrodynamicID;
    const std::string err = "Subroutine Kill_Sub_Modules; Module ModuleHydrodynamic. ";
    int stat = -1;
    if (h.WATER_DISCHARGES) {
        ModuleDischarges::Kill_Discharges(h.DischargesID, &stat);
        StopUnless(stat, err + "ERR02.");
    }
    // Has no condition, because ConstructHydrodynamicProperties creates the open boundary for
    // every instance.
    ModuleOpenBoundary::KillOpenBoundary(h.OpenBoundaryID, &stat);
    StopUnless(stat, err + "ERR03.");
    // The input file and the recorded file are released separately, since a run may have either or
    // both. The two share ERR05.
    if (h.EVOLUTION == Read_File) {
        ModuleHydrodynamicFile::Kill_HydrodynamicFile(h.HydroFileInID, &stat);
        StopUnless(stat, err + "ERR05.");
    }
    if (h.RECORDING) {
        ModuleHydrodynamicFile::Kill_HydrodynamicFile(h.HydroFileOutID, &stat);
        StopUnless(stat, err + "ERR05.");
    }
    if (h.BoxFluxes) {
        ModuleBoxDif::KillBoxDif(h.BoxDifID, &stat);
        StopUnless(stat, err + "ERR06.");
    }
    if (h.ENERGY) KillEnergy(h);
    if (h.ASTROTIDE) KillAstroTide(h);
    if (h.DATA_ASSIMILATION) {
        ModuleAssimilation::KillAssimilation(h.AssimilationID, &stat);
        StopUnless(stat, err + "ERR07.");
    }
    if (h.SUBMODEL) KillSubModel(h);
    if (h.STATISTICS) KillHydroStatistics(h);
    if (h.CYCLE_BOUNDARY) KillCycleBoundary(h);
}

void KillHydroStatistics(HydrodynamicObject& HydrodynamicID) {
    H& h = HydrodynamicID;
    // The option is tested here as well as in Kill_Sub_Modules, so a direct call without
    // statistics does nothing.
    if (!h.STATISTICS) return;
    for (int n = 0; n < h.NumberOfStatistics; ++n) {
        // The status starts afresh for each statistic, so one result cannot pass for the next.
        int stat = -1;
        ModuleStatistic::KillStatistic(h.StatisticIDs[n], &stat);
        if (stat != SUCCESS_) ReportError(FATAL, OUT_OF_MEM, "KillHydroStatistics - Hydrodynamic - ERR01");
    }
}

// ---------------------------------------------------------------------------
// Energy and nesting.

void KillEnergy(HydrodynamicObject& HydrodynamicID) {
    H& h = HydrodynamicID;
    // The records still waiting are written out first, while the buffer columns are allocated and
    // the energy unit is open.
    WriteEnergyBuffer(h);
    // Columns in their release order, each with the text of its position.
    static constexpr int order[] = {1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 14, 15, 9, 10};
    // Runs in parallel with the order table and must keep the same length. For n = 8 column 11 is
    // released, at index 10, with code ERR10; for n = 13 column 9 is released, at index 8, with
    // ERR14.
    static constexpr const char* codes[] = {"ERR02", "ERR03", "ERR04", "ERR05",  "ERR06", "ERR07", "ERR08", "ERR09",
                                            "ERR10", "ERR11", "ERR11a", "ERR12", "ERR13", "ERR14", "ERR15"};
    for (int n = 0; n < 15; ++n)
        Release(h.EnergyBuffer[order[n] - 1],
                [n] { Stop(std::string("KillEnergy - ModuleHydrodynamic - ") + codes[n]); });
    // Released without the allocation check, so centred fields that were never allocated raise no
    // stop here.
    for (Array3D<float>& centred : h.EnergyCentred) centred.Deallocate();
    int stat = -1;
    const int unit = h.EnergyUnit;
    // The unit number and file name are taken before the unit is closed, so a failure message does
    // not depend on what closing leaves behind.
    const std::string file = platform::UnitFileName(unit);
    ModuleEnterData::UnitsManager(h.EnergyUnit, 0, &stat);
    // A failed write to the file gets its own message, which names the file; other failures to
    // close end in ERR16.
    if (stat != SUCCESS_ && UnitWriteFailed(unit)) StopUnitWriteFailure(unit, file, "The file holds the lines written before.");
    StopUnless(stat, "KillEnergy - ModuleHydrodynamic - ERR16");
}

void KillSubModel(HydrodynamicObject& HydrodynamicID) {
    H& h = HydrodynamicID;
    // Builds the failure action for one code. The code is captured by value, so the action does
    // not depend on the caller's string.
    auto failing = [](std::string code) {
        return [code] { ReportError(FATAL, OUT_OF_MEM, "KillSubModel - Hydrodynamic - " + code); };
    };
    Release(h.SubWaterLevel, failing("ERR01"));
    Release(h.SubVelocityU, failing("ERR02"));
    Release(h.SubVelocityV, failing("ERR03"));
    // The Across and Along members are only cleared and have no failure code, unlike the arrays
    // that go through Release.
    h.SubVelocityAcross.Clear();
    Release(h.SubFaceThicknessU, failing("ERR04"));
    Release(h.SubFaceThicknessV, failing("ERR05"));
    Release(h.SubWaterFluxX, failing("ERR06"));
    Release(h.SubWaterFluxY, failing("ERR07"));
    h.SubWaterFluxAcross.Clear();
    h.SubWaterFluxAlong.Clear();
    Release(h.SubFaceThicknessUOld, failing("ERR08"));
    Release(h.SubFaceThicknessVOld, failing("ERR09"));
    h.SubFaceThicknessAcrossOld.Clear();
    Release(h.SubVelocityUOld, failing("ERR09a"));
    Release(h.SubVelocityVOld, failing("ERR09b"));
    h.SubVelocityAcrossOld.Clear();
    // These fields are released only with time interpolation on; without it, an unallocated one
    // would be reported as a failed release.
    if (h.TimeInterpolation) {
        Release(h.PreviousWaterLevel, failing("ERR10"));
        Release(h.NextWaterLevel, failing("ERR11"));
        Array3D<float>* fields[] = {&h.PreviousVelocityU,      &h.NextVelocityU,      &h.PreviousVelocityV,
                                    &h.NextVelocityV,          &h.PreviousFaceThicknessU, &h.NextFaceThicknessU,
                                    &h.PreviousFaceThicknessV, &h.NextFaceThicknessV};
        // The codes follow the position in the list: n = 0 gives ERR12 and n = 7 gives ERR19, just
        // before the ERR20 of the dead zone. NextVelocityV, at n = 3, reports ERR15. Reordering
        // the list changes which field a code means.
        for (int n = 0; n < 8; ++n) Release(*fields[n], failing("ERR" + std::to_string(12 + n)));
    }
    // The father fields as the exchange used them.
    h.PreviousWaterLevelView.Clear();
    // Views own no storage, so clearing them frees nothing; it removes references to fields that
    // may just have been released. It is done with or without time interpolation.
    h.NextWaterLevelView.Clear();
    for (Array3DView<float>* view : {&h.PreviousVelocityUView, &h.NextVelocityUView, &h.PreviousVelocityVView,
                                     &h.NextVelocityVView, &h.PreviousFaceThicknessUView, &h.NextFaceThicknessUView,
                                     &h.PreviousFaceThicknessVView, &h.NextFaceThicknessVView})
        view->Clear();
    // The cells are released only with the dead zone option, for the same reason as the
    // interpolation fields.
    if (h.DEADZONE) Release(h.DeadZoneCells, failing("ERR20"));
}

}  // namespace ModuleHydrodynamic
