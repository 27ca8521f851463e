// ModuleWaterProperties: the end of an instance: a holder's release, the last
// holder's destruction with the final-state file the next run starts from,
// and the derived fields freed.
#include "waterproperties/WaterPropertiesRecords.h"

#include "bottom/Bottom.h"
#include "foundation/FinalFiles.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "geometry/Geometry.h"
#include "geometry/Map.h"
#include "grid/Bathymetry.h"
#include "grid/HorizontalGrid.h"
#include "grid/HorizontalMap.h"
#include "hdf/HDFOutput.h"
#include "hdf/Statistic.h"
#include "hydrodynamics/Hydrodynamic.h"
#include "hydrofile/HydroIntegration.h"
#include "model/Assimilation.h"
#include "model/Discharges.h"
#include "surface/Interface.h"
#include "surface/Surface.h"
#include "time/TimeSerie.h"
#include "transport/AdvectionDiffusion.h"
#include "transport/BoxDif.h"
#include "transport/FreeVerticalMovement.h"
#include "turbulence/Turbulence.h"

#include <string>

namespace ModuleWaterProperties {

using namespace tidra;

// Writes one group per property, named after the property, with its concentration and, where
// allocated, its boundary field. It reads only FinalFile, Size and the property list of the
// instance, so Destroy can call it after the grid and flow modules are released, but must call it
// before FreeProperties.
void Write_Final_WaterProperties_HDF(WaterPropertiesHandle WaterPropertiesID) {
    namespace HDF = ModuleHDFOutput;
    WaterPropertiesInstance& w = *WaterPropertiesID;
    const auto stop = [](std::string_view id) {
        Stop(std::string("Write_Final_WaterProperties_HDF; module ModuleWaterProperties. ERR").append(id).append("."));
    };
    std::string scalar;
    std::string fieldName;
    std::string boundaryName;
    HDF::GetHDFNames({.Scalar = &scalar, .Field = &fieldName, .Boundary = &boundaryName});
    int create = 0;
    HDF::GetHDFFileAccess(nullptr, nullptr, &create);
    int firstCode = 0;
    HDF::GetHDFConstants(&firstCode);

    // Written beside the final file there before, which it replaces once whole.
    WholeFinalFile whole(TrimRight(w.FinalFile));
    HDF::HDFOutputObject* hdf = nullptr;
    int stat = 0;
    HDF::HDFOpenFile(hdf, hdf, whole.Path(), create, &stat);
    if (stat != SUCCESS_) stop("01");
    // A stop closes the file; the object goes too once nothing holds it locked.
    ScopeExit close([&] {
        // On a normal exit this does nothing, as the checked close further down has dealt with the
        // file. Only a stop on its way out finds work here, and a null handle means the open
        // produced no object.
        if (!hdf || !Unwinding()) return;
        HDF::HDFCloseFileQuietly(hdf);
        int ready = 0;
        HDF::Ready(hdf, ready);
        if (ready == IDLE_) HDF::HDFCloseFile(hdf);
    });
    // The full Size range is written, not the WorkSize that the loops of the time step run over,
    // so the cells around the work area are kept too.
    const Size3D& s = w.Size;
    for (WaterProperty* p = w.FirstProperty; p; p = p->Next) {
        HDF::SetHDFOutputParameters(hdf,
                                    {.VGroupName = Trim(p->ID.Name), .VGroupClass = Trim(scalar), .OutputNumber = 1,
                                     .DataCode = firstCode, .DataSetName = Trim(fieldName), .Units = p->ID.Units,
                                     .FillValue = NullReal, .ILB = s.ILB, .IUB = s.IUB, .JLB = s.JLB, .JUB = s.JUB,
                                     .KLB = s.KLB, .KUB = s.KUB},
                                    &stat);
        if (stat != SUCCESS_) stop("03");
        HDF::HDFWriteScalar3D(hdf, p->Concentration, &stat);
        if (stat != SUCCESS_) stop("04");
        // Only the data set name is given here: the second field relies on the group, units, fill
        // value and bounds set for the concentration just above. The two calls must therefore stay
        // in this order.
        HDF::SetHDFOutputParameters(hdf, {.DataSetName = Trim(boundaryName)}, &stat);
        if (stat != SUCCESS_) stop("03");
        // A property without an allocated boundary field gets no boundary data set, so a reader
        // has to accept its absence.
        if (p->BoundaryConcentration.Allocated()) {
            HDF::HDFWriteScalar3D(hdf, p->BoundaryConcentration, &stat);
            if (stat != SUCCESS_) stop("02");
        }
    }
    // The file is closed with its status checked before Put, so a failure while closing stops the
    // run while the earlier final file is still in place.
    HDF::HDFCloseFile(hdf, &stat);
    if (stat != SUCCESS_) stop("05");
    whole.Put();
}

// Destroy calls this whatever DensityVariable says, whereas the SPM and radiation fields are freed
// only under their switches.
void KillDensity(WaterPropertiesHandle WaterPropertiesID) { WaterPropertiesID->Density.Deallocate(); }

void KillSPM(WaterPropertiesHandle WaterPropertiesID) { WaterPropertiesID->SPMField.Deallocate(); }

void KillTopRadiation(WaterPropertiesHandle WaterPropertiesID) {
    WaterPropertiesInstance& w = *WaterPropertiesID;
    w.ShortWaveRadiation.Deallocate();
    w.ShortWaveExtinction.Deallocate();
    w.LongWaveRadiation.Deallocate();
    // The extinction time series is optional: without one the work ends here, with the three
    // radiation fields already freed.
    if (!w.ExtinctionTimeSerie) return;
    int stat = 0;
    ModuleTimeSerie::KillTimeSerie(w.ExtinctionTimeSerie, &stat);
    if (stat != SUCCESS_) Stop("KillTopRadiation - ModuleWaterProperties - ERR04");
}

// ---------------------------------------------------------------------------
// The release of a holder.

namespace {

// The kill's stop texts come in five forms.
std::string FormA(std::string_view id) {
    // This form alone ends without a full stop: FormA("27") ends in "ERR27", while FormB("31")
    // ends in "ERR31.". A caller that needs the stop adds it, as for the box fluxes.
    return std::string("KillWaterProperties - ModuleWaterProperties - ERR").append(id);
}
std::string FormB(std::string_view id) {
    return std::string("KillWaterProperties; ModuleWaterProperties. ERR").append(id).append(".");
}
std::string FormC(std::string_view id) {
    return std::string("Subroutine KillWaterProperties; module ModuleWaterProperties. ERR").append(id).append(".");
}
std::string FormD(std::string_view id) {
    // Differs from FormC only in the capital of "Module", and FormE differs from this one only in
    // "SUBROUTINE".
    return std::string("Subroutine KillWaterProperties; Module ModuleWaterProperties. ERR").append(id).append(".");
}
std::string FormE(std::string_view id) {
    return std::string("SUBROUTINE KillWaterProperties; Module ModuleWaterProperties. ERR").append(id).append(".");
}

// One hold given back through the holder's release; a refusal stops.
template <class T>
void Release(T*& handle, void (*kill)(T*&, int*), const std::string& text) {
    // Starts from an error code, so a release that returns without setting its status counts as
    // refused. The handle goes by reference, which lets the release change the instance's own
    // pointer.
    int stat = UNDEFINED_ERR_;
    kill(handle, &stat);
    if (stat != SUCCESS_) Stop(text);
}

// The fields of the properties, then their records.
void FreeProperties(WaterPropertiesInstance& w) {
    int boundaryValues = 0;
    // The code of the boundary condition that carries values is asked of the advection module, for
    // the test at the end of the loop; no instance of that module is needed.
    ModuleAdvectionDiffusion::GetBoundaryConditionList(nullptr, nullptr, nullptr, nullptr, nullptr, &boundaryValues);
    for (WaterProperty* p = w.FirstProperty; p; p = p->Next) {
        if (p->Statistics) {
            int stat = UNDEFINED_ERR_;
            ModuleStatistic::KillStatistic(p->StatisticID, &stat);
            if (stat != SUCCESS_) Stop(FormC("01z"));
        }
        p->Concentration.Deallocate();
        p->Concentration2D.Deallocate();
        p->BoundaryConcentration.Deallocate();
        p->OutTime = {};
        if (p->TimeInterpolation) {
            // Each father field is cleared before its storage is freed, so that it is not left
            // referring to released memory.
            p->PreviousFatherField.Clear();
            p->PreviousFatherStorage.Deallocate();
            p->NextFatherField.Clear();
            p->NextFatherStorage.Deallocate();
        }
        // BoundaryValues is freed only for properties whose boundary condition is the one that
        // uses prescribed values.
        if (p->AdvDiff.BoundaryCondition == boundaryValues) p->AdvDiff.BoundaryValues.Deallocate();
    }
    for (WaterProperty* p = w.FirstProperty; p;) {
        // The successor is read before the delete, since p->Next is gone with the record.
        WaterProperty* next = p->Next;
        delete p;
        p = next;
    }
    // Both ends are reset, so a later walk from FirstProperty finds an empty list instead of
    // deleted records.
    w.FirstProperty = nullptr;
    w.LastProperty = nullptr;
}

// The last holder's part: under the write lock (which stops while a field is
// lent) every hold is given back, the final-state file written, and the
// fields, lists and record freed.
void Destroy(WaterPropertiesHandle& record) {
    WaterPropertiesInstance& w = *record;
    // The lock comes before the first release, so a stop over a lent field happens while every
    // hold and field is still intact.
    Write_Lock(record);
    w.Header.Users = 0;

    // Each statistic holds the results file too; it stays open for them.
    int stat = UNDEFINED_ERR_;
    ModuleHDFOutput::HDFCloseFile(w.ObjHDF, &stat);
    if (stat != SUCCESS_) Stop(FormA("37"));

    Release(w.ObjBathymetry, ModuleBathymetry::DeassociateObjBathymetry, FormA("27"));
    Release(w.ObjHorizontalMap, ModuleHorizontalMap::KillHorizontalMap, FormA("28"));
    Release(w.ObjHorizontalGrid, ModuleHorizontalGrid::KillHorizontalGrid, FormA("35"));
    Release(w.ObjGeometry, ModuleGeometry::KillGeometry, FormA("29"));
    Release(w.ObjMap, ModuleMap::KillMap, FormA("30"));
    Release(w.ObjSurface, ModuleSurface::KillSurface, FormB("31"));
    Release(w.ObjBottom, ModuleBottom::KillBottom, FormB("31a"));
    Release(w.ObjTurbulence, ModuleTurbulence::Kill_Turbulence, FormA("32"));
    Release(w.ObjHydrodynamic, ModuleHydrodynamic::KillHydrodynamic, FormA("63"));
    Release(w.ObjHydroIntegration, ModuleHydroIntegration::KillHydroIntegration, FormA("63a"));
    Release(w.ObjTime, ModuleTime::KillComputeTime, FormA("33"));

    if (w.BoxFluxOutput) {
        // The box module is held only when box fluxes are output, so its release and the four
        // arrays share one switch.
        Release(w.ObjBoxDif, ModuleBoxDif::KillBoxDif, FormA("36") + ".");
        w.BoxFluxX.Deallocate();
        w.BoxFluxY.Deallocate();
        w.BoxFluxZ.Deallocate();
        w.BoxMass.Deallocate();
    }

    // This has to come before FreeProperties, which frees the concentrations written here. A stop
    // while writing leaves the properties and the record undeleted.
    Write_Final_WaterProperties_HDF(record);

    if (w.ObjTimeSerie)
        Release(w.ObjTimeSerie, ModuleTimeSerie::KillTimeSerie, "KillWaterProperties - ModuleWaterPropperties - ERR01");
    while (DischargeTrackingSerie* node = w.DischargeTrackingSeries) {
        ModuleTimeSerie::KillTimeSerie(node->TimeSerieID);
        // The head moves on before the node is deleted, so the loop condition reads a live node
        // each time and the list ends null.
        w.DischargeTrackingSeries = node->Next;
        delete node;
    }
    if (w.Coupling.Discharges.Yes) Release(w.ObjDischarges, ModuleDischarges::Kill_Discharges, FormE("26"));

    FreeProperties(w);

    // From here on, modules held only for a coupled process are released under the switch of that
    // process, because Release stops the run on any status other than success.
    if (w.Coupling.FreeVerticalMovement.Yes)
        Release(w.ObjFreeVerticalMovement, ModuleFreeVerticalMovement::Kill_FreeVerticalMovement, FormD("24"));
    if (w.Coupling.AdvectionDiffusion.Yes)
        Release(w.ObjAdvectionDiffusion, ModuleAdvectionDiffusion::KillTransporte, FormD("22"));
    if (w.ObjInterface) Release(w.ObjInterface, ModuleInterface::KillInterface, FormE("10"));
    if (w.Coupling.DataAssimilation.Yes)
        Release(w.ObjAssimilation, ModuleAssimilation::KillAssimilation, FormE("20"));

    KillDensity(record);
    if (w.SPMOn) KillSPM(record);
    if (w.RadiationOn) KillTopRadiation(record);

    // The rates and their fields go with the record.
    delete record;
    // Clears the handle through the reference, so it does not keep the address of the deleted
    // record. The local w refers to that same record and must not be used after the delete.
    record = nullptr;
}

}  // namespace

void KillWaterProperties(WaterPropertiesHandle& WaterPropertiesID, int* STAT) {
    // Destroy is passed on as the step for the last holder. It has no access to STAT, so its own
    // failures end in a stop and not in a returned status.
    KillHolder(WaterPropertiesID, WaterPropertiesLocks(), STAT, [](WaterPropertiesHandle& last) { Destroy(last); });
}

void CloseResultFilesQuietly(WaterPropertiesHandle WaterPropertiesID) noexcept {
    // Closes the results file and nothing else: no lock is taken and no status given, and the
    // fields and holds stay as they are. A null handle is accepted and does nothing.
    if (WaterPropertiesID) ModuleHDFOutput::HDFCloseFileQuietly(WaterPropertiesID->ObjHDF);
}

}  // namespace ModuleWaterProperties
