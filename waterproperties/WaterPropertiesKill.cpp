// ModuleWaterProperties: the end of an instance: the final-state file the next
// run starts from, and the derived fields freed.
#include "waterproperties/WaterPropertiesRecords.h"

#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "hdf/HDFOutput.h"
#include "time/TimeSerie.h"

#include <string>

namespace ModuleWaterProperties {

using namespace tidra;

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

    HDF::HDFOutputObject* hdf = nullptr;
    int stat = 0;
    HDF::HDFOpenFile(hdf, hdf, TrimRight(w.FinalFile), create, &stat);
    if (stat != SUCCESS_) stop("01");
    // A stop closes the file; the object goes too once nothing holds it locked.
    ScopeExit close([&] {
        if (!hdf || !Unwinding()) return;
        HDF::HDFCloseFileQuietly(hdf);
        int ready = 0;
        HDF::Ready(hdf, ready);
        if (ready == IDLE_) HDF::HDFCloseFile(hdf);
    });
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
        HDF::SetHDFOutputParameters(hdf, {.DataSetName = Trim(boundaryName)}, &stat);
        if (stat != SUCCESS_) stop("03");
        if (p->BoundaryConcentration.Allocated()) {
            HDF::HDFWriteScalar3D(hdf, p->BoundaryConcentration, &stat);
            if (stat != SUCCESS_) stop("02");
        }
    }
    HDF::HDFCloseFile(hdf, &stat);
    if (stat != SUCCESS_) stop("05");
}

void KillDensity(WaterPropertiesHandle WaterPropertiesID) { WaterPropertiesID->Density.Deallocate(); }

void KillSPM(WaterPropertiesHandle WaterPropertiesID) { WaterPropertiesID->SPMField.Deallocate(); }

void KillTopRadiation(WaterPropertiesHandle WaterPropertiesID) {
    WaterPropertiesInstance& w = *WaterPropertiesID;
    w.ShortWaveRadiation.Deallocate();
    w.ShortWaveExtinction.Deallocate();
    w.LongWaveRadiation.Deallocate();
    if (!w.ExtinctionTimeSerie) return;
    int stat = 0;
    ModuleTimeSerie::KillTimeSerie(w.ExtinctionTimeSerie, &stat);
    if (stat != SUCCESS_) Stop("KillTopRadiation - ModuleWaterProperties - ERR04");
}

}  // namespace ModuleWaterProperties
