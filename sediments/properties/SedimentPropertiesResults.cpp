// ModuleSedimentProperties: the output instants of the result file and the
// time series of the properties.
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "sediments/properties/SedimentProperties.h"

#include <array>

namespace ModuleSedimentProperties {

using namespace tidra;
namespace GEO = ModuleGeometry;
namespace HDF = ModuleHDFOutput;

namespace {

std::string ResultStop(std::string_view code) {
    return std::string("Subroutine OutPut_Results_HDF;ModuleSedimentProperties. ERR").append(code).append(".");
}

void Check(int stat, const std::string& text) {
    if (stat != SUCCESS_) Stop(text);
}

std::string Name(const std::string& text) { return Trim(TrimLeft(text)); }

}  // namespace

void OutPut_Results_HDF(SedimentPropertiesHandle ObjSedimentProperties) {
    SedimentPropertiesObject& Me = *ObjSedimentProperties;
    const DateTime T = Me.ActualTime;
    std::string scalar, instant, notDefined, depthName;
    HDF::GetHDFNames({.Scalar = &scalar, .Instant = &instant, .NotDefined = &notDefined, .CotaCentro = &depthName});
    scalar = Name(scalar);
    instant = Name(instant);
    notDefined = Name(notDefined);
    depthName = Name(depthName);

    int stat = -1;
    GEO::GetGeometryDistances(Me.ObjGeometry, nullptr, nullptr, &Me.DWZ, nullptr, nullptr, nullptr, nullptr, &stat);
    if (stat != SUCCESS_ || Me.DWZ.IsNull()) Stop("OutPut_Results_HDF - ModuleSedimentProperties - ERR01.");
    stat = -1;
    GEO::GetGeometryDistances(Me.ObjGeometry, &Me.SZZ, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &stat);
    if (stat != SUCCESS_ || Me.SZZ.IsNull()) Stop("OutPut_Results_HDF - ModuleSedimentProperties - ERR02.");

    bool first = true;
    const Size3D& s = Me.Size;
    for (SedimentProperty* p = Me.FirstProperty; p; p = p->Next) {
        if (!p->OutputHDF || !p->OutTime.Allocated() || !p->OutTime.Contains(p->NextOutPut)) continue;
        if (T < p->OutTime(p->NextOutPut)) continue;
        std::array<float, 6> parts{};
        ModuleTime::ExtractDate(T, &parts[0], &parts[1], &parts[2], &parts[3], &parts[4], &parts[5]);
        std::array<int, 6> date{};
        for (int n = 0; n < 6; ++n) date[n] = static_cast<int>(parts[n]);
        if (first) {
            Array3D<float> depth(Bounds<3>{{s.ILB, s.JLB, s.KLB}, {s.IUB, s.JUB, s.KUB}}, 0.0f);
            for (int k = s.KLB; k <= s.KUB; ++k)
                for (int j = s.JLB; j <= s.JUB; ++j)
                    for (int i = s.ILB; i <= s.IUB; ++i) depth(i, j, k) = Me.SZZ(i, j, k) + 0.5f * Me.DWZ(i, j, k);
            stat = -1;
            HDF::SetHDFOutputParameters(Me.ObjHDF,
                                        {.VGroupName = depthName, .VGroupClass = scalar, .OutputNumber = p->NextOutPut,
                                         .DataSetName = notDefined, .Units = "meters", .FillValue = NullReal},
                                        &stat);
            Check(stat, ResultStop("03"));
            stat = -1;
            HDF::HDFWriteScalar3D(Me.ObjHDF, depth, &stat);
            Check(stat, ResultStop("04"));
            stat = -1;
            HDF::SetHDFOutputParameters(Me.ObjHDF,
                                        {.VGroupName = instant, .VGroupClass = instant, .OutputNumber = p->NextOutPut,
                                         .DataSetName = notDefined, .Units = "meters", .FillValue = NullReal},
                                        &stat);
            Check(stat, ResultStop("06"));
            stat = -1;
            HDF::HDFWriteInstant(Me.ObjHDF, 0.0f, date, std::nullopt, std::nullopt, std::nullopt, &stat);
            Check(stat, ResultStop("07"));
            first = false;
        }
        stat = -1;
        HDF::SetHDFOutputParameters(Me.ObjHDF,
                                    {.VGroupName = p->ID.Name, .VGroupClass = scalar, .OutputNumber = p->NextOutPut,
                                     .DataSetName = notDefined, .Units = p->ID.Units, .FillValue = NullReal},
                                    &stat);
        Check(stat, ResultStop("08"));
        stat = -1;
        HDF::HDFWriteScalar3D(Me.ObjHDF, p->Concentration, &stat);
        Check(stat, ResultStop("09"));
        ++p->NextOutPut;
    }

    stat = -1;
    GEO::UngetGeometry3Dreal4(Me.ObjGeometry, Me.DWZ, &stat);
    Check(stat, "Subroutine OutPut_Results_HDF; ModuleSedimentProperties. ERR10.");
    stat = -1;
    GEO::UngetGeometry3Dreal4(Me.ObjGeometry, Me.SZZ, &stat);
    Check(stat, ResultStop("11"));
}

void OutPut_TimeSeries(SedimentPropertiesHandle ObjSedimentProperties) {
    SedimentPropertiesObject& Me = *ObjSedimentProperties;
    for (SedimentProperty* p = Me.FirstProperty; p; p = p->Next) {
        if (!p->TimeSerie) continue;
        int stat = -1;
        ModuleTimeSerie::WriteTimeSerie(Me.ObjTimeSerie, Array3DView<const float>(p->Concentration), 0, 0, 0, &stat);
        Check(stat, "OutPut_TimeSeries - ModuleSedimentProperties - ERR01");
    }
}

}  // namespace ModuleSedimentProperties
