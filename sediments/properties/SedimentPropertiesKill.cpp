// ModuleSedimentProperties: the final-state file, the holders and the
// destruction of an instance.
#include "foundation/FinalFiles.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "sediments/hydrodynamics/SedimentHydrodynamic.h"
#include "sediments/properties/SedimentProperties.h"
#include "sediments/properties/SedimentPropertiesBorrow.h"
#include "surface/Interface.h"
#include "transport/AdvectionDiffusion.h"

#include <string>

namespace ModuleSedimentProperties {

using namespace tidra;
namespace MT = ModuleTime;
namespace BAT = ModuleBathymetry;
namespace HG = ModuleHorizontalGrid;
namespace HM = ModuleHorizontalMap;
namespace GEO = ModuleGeometry;
namespace MAP = ModuleMap;
namespace SH = ModuleSedimentHydrodynamic;
namespace HDF = ModuleHDFOutput;

namespace {

// Common start of the three stops in the final-state writer, which append 01 for a failed open, 02
// for a failed write and 03 for a failed close.
constexpr std::string_view FinalStop = "Write_Final_SedProperties_HDF; module ModuleSedimentProperties. ERR";

// A release that does not succeed stops with its text.
void Released(int stat, std::string_view text) {
    if (stat != SUCCESS_) Stop(text);
}

// Runs under the write lock and takes the handle by reference, so that it can null it at the end.
// Each release is checked at once with its own text, so the ERR number tells which call failed and
// not its place in the order: ERR35 comes between ERR28 and ERR29.
void Destroy(SedimentPropertiesHandle& me) {
    SedimentPropertiesObject& Me = *me;
    Write_Lock(me);
    Me.Header.Users = 0;

    int stat = SUCCESS_;
    if (Me.ObjHDF) {
        HDF::HDFCloseFile(Me.ObjHDF, &stat);
        Released(stat, "KillSedimentProperties - ModuleSedimentProperties - ERR26");
    }
    Me.ObjHDF = nullptr;

    BAT::DeassociateObjBathymetry(Me.ObjBathymetry, &stat);
    Released(stat, "KillSedimentProperties - ModuleSedimentProperties - ERR27");
    HM::KillHorizontalMap(Me.ObjHorizontalMap, &stat);
    Released(stat, "KillSedimentProperties - ModuleSedimentProperties - ERR28");
    HG::KillHorizontalGrid(Me.ObjHorizontalGrid, &stat);
    Released(stat, "KillSedimentProperties - ModuleSedimentProperties - ERR35");
    GEO::KillGeometry(Me.ObjGeometry, &stat);
    Released(stat, "KillSedimentProperties - ModuleSedimentProperties - ERR29");
    MAP::KillMap(Me.ObjMap, &stat);
    Released(stat, "KillSedimentProperties - ModuleSedimentProperties - ERR30");
    MT::KillComputeTime(Me.ObjTime, &stat);
    Released(stat, "KillSedimentProperties - ModuleSedimentProperties - ERR33");
    SH::KillSedimentHydrodynamic(Me.ObjSedimentHydrodynamic, &stat);
    Released(stat, "KillSedimentProperties - ModuleSedimentProperties - ERR34");

    // The box handle and the four arrays below are touched only when box fluxes are on.
    if (Me.BoxFluxesOn) {
        ModuleBoxDif::KillBoxDif(Me.ObjBoxDif, &stat);
        Released(stat, "KillSedimentProperties - ModuleSedimentProperties - ERR36.");
        Me.BoxFluxX.Deallocate();
        Me.BoxFluxY.Deallocate();
        Me.BoxFluxZ.Deallocate();
        Me.CellMass.Deallocate();
    }
    Me.WaterPropertyNames.Deallocate();
    Me.WaterPropertyIDs.Deallocate();
    Me.WaterFluxZ.Deallocate();
    Me.ZeroFluxes.Deallocate();
    Me.DryDensity.Field3D.Deallocate();
    Me.DisperLongi.Field3D.Deallocate();
    Me.DisperTrans.Field3D.Deallocate();

    // The grid, geometry and map handles are released by now, but the writer needs only the final
    // file name, the size and the property list, which stay in the record until the delete. A stop
    // in a release above ends the destruction before this call.
    Write_Final_SedProperties_HDF(Me);

    if (Me.ObjTimeSerie) {
        ModuleTimeSerie::KillTimeSerie(Me.ObjTimeSerie, &stat);
        Released(stat, "KillSedimentProperties - ModuleWaterPropperties - ERR01");
    }
    // Only the count is reset here. The property list itself stays linked until the record is
    // deleted.
    Me.PropertiesNumber = NullInteger;

    if (Me.AdvectionDiffusionCoupling.On) {
        ModuleAdvectionDiffusion::KillTransporte(Me.ObjAdvectionDiffusion, &stat);
        Released(stat, "Subroutine KillSedimentProperties; Module ModuleSedimentProperties. ERR46.");
        Me.ObjAdvectionDiffusion = nullptr;
    }
    if (Me.SQMCoupling.On) {
        ModuleInterface::KillInterface(Me.ObjInterface, &stat);
        Released(stat, "Subroutine KillSedimentProperties; Module ModuleSedimentProperties. ERR47.");
        Me.ObjInterface = nullptr;
    }
    // The record owns the property and rate lists: deleting it frees them.
    delete me;
    // Me refers to deleted memory from the delete on, so nothing may follow that reads it. Nulling
    // the handle keeps the caller from reaching the old record.
    me = nullptr;
}

}  // namespace

// Opens one file and writes the concentration of each property in list order, over the full size
// and not just the work size, into a group named after the property. With an empty list the file
// is still opened, closed and put in place.
void Write_Final_SedProperties_HDF(SedimentPropertiesObject& Me) {
    std::string scalar, field;
    HDF::GetHDFNames({.Scalar = &scalar, .Field = &field});
    int create = 0, code = 0;
    HDF::GetHDFFileAccess(nullptr, nullptr, &create);
    HDF::GetHDFConstants(&code);

    // Written beside the final file there before, which it replaces once whole.
    tidra::WholeFinalFile whole(Trim(Me.FinalFile));
    HDF::HDFOutputHandle file = nullptr;
    int stat = -1;
    HDF::HDFOpenFile(file, file, whole.Path(), create, &stat);
    if (stat != SUCCESS_) Stop(std::string(FinalStop) + "01.");
    const Size3D& s = Me.Size;
    for (SedimentProperty* p = Me.FirstProperty; p; p = p->Next) {
        // Reset before each call, so that success has to come from that call and not from the
        // status left by the property before.
        stat = -1;
        HDF::SetHDFOutputParameters(file,
                                    {.VGroupName = Trim(TrimLeft(p->ID.Name)),
                                     .VGroupClass = Trim(TrimLeft(scalar)),
                                     .OutputNumber = 1,
                                     .DataCode = code,
                                     .DataSetName = Trim(TrimLeft(field)),
                                     .Units = p->ID.Units,
                                     .FillValue = NullReal,
                                     .ILB = s.ILB, .IUB = s.IUB, .JLB = s.JLB, .JUB = s.JUB, .KLB = s.KLB, .KUB = s.KUB},
                                    &stat);
        stat = detail::OutputCallStatus("SetHDFOutputParameters", stat);
        // The field is written only once its parameters are accepted. A failure of either call
        // ends in the same ERR02 stop.
        if (stat == SUCCESS_) {
            stat = -1;
            HDF::HDFWriteScalar3D(file, p->Concentration, &stat);
            stat = detail::OutputCallStatus("HDFWriteScalar3D", stat);
        }
        if (stat != SUCCESS_) {
            // What was written stays readable.
            int closed = 0;
            // The close reports into its own variable, which is not examined: the stop is for the
            // failed write.
            HDF::HDFCloseFile(file, &closed);
            Stop(std::string(FinalStop) + "02.");
        }
    }
    stat = -1;
    HDF::HDFCloseFile(file, &stat);
    if (detail::OutputCallStatus("HDFCloseFile", stat) != SUCCESS_) Stop(std::string(FinalStop) + "03.");
    // Reached only after a successful close, so an incomplete file never takes the final name
    // through this call.
    whole.Put();
}

// KillHolder gets the destruction as a callback, together with the locks and the caller's STAT.
// Destroy is not called from elsewhere here.
void KillSedimentProperties(SedimentPropertiesHandle& ObjSedimentProperties, int* STAT) {
    KillHolder(ObjSedimentProperties, SedimentPropertiesLocks(), STAT, [](SedimentPropertiesHandle& me) { Destroy(me); });
}

void AssociateAppSedProperties(SedimentPropertiesHandle ObjSedimentProperties, SedimentPropertiesHandle& NewObj) {
    AssociateAppHolder(ObjSedimentProperties, NewObj);
}

// Takes the handle by reference and passes the same locks as the kill, whereas the association
// takes its source by value and needs no locks.
void DeassociateAppSedProperties(SedimentPropertiesHandle& ObjSedimentProperties) {
    DeassociateHolder(ObjSedimentProperties, SedimentPropertiesLocks());
}

}  // namespace ModuleSedimentProperties
