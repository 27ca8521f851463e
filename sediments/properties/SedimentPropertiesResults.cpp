// ModuleSedimentProperties: the output instants of the result file and the
// time series of the properties.
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "sediments/properties/SedimentProperties.h"
#include "sediments/properties/SedimentPropertiesBorrow.h"

#include <array>
#include <set>
#include <string>

namespace ModuleSedimentProperties {

using namespace tidra;
namespace GEO = ModuleGeometry;
namespace HDF = ModuleHDFOutput;

namespace {

// ResultStop("03") gives "Subroutine OutPut_Results_HDF;ModuleSedimentProperties. ERR03.", with
// the closing point included.
std::string ResultStop(std::string_view code) {
    return std::string("Subroutine OutPut_Results_HDF;ModuleSedimentProperties. ERR").append(code).append(".");
}

// A call that does not succeed (as the test hook has it) stops with its text.
void Check(std::string_view call, int stat, const std::string& text) {
    if (detail::OutputCallStatus(call, stat) != SUCCESS_) Stop(text);
}

std::string Name(const std::string& text) { return Trim(TrimLeft(text)); }

// The set is built on first use and lives as long as the process, so armed names are shared by all
// instances.
std::set<std::string>& ArmedFailures() {
    static std::set<std::string> armed;
    return armed;
}

}  // namespace

// A name armed by FailNextOutputCall works once: it is erased before the error is returned, and
// the next call of that name reports its real status again. Names that are not armed pass stat
// through unchanged.
int detail::OutputCallStatus(std::string_view Call, int stat) {
    auto it = ArmedFailures().find(std::string(Call));
    if (it == ArmedFailures().end()) return stat;
    ArmedFailures().erase(it);
    return UNDEFINED_ERR_;
}

// Call must match the literal used at the call site exactly, such as "DepthWrite". The real call
// still runs, and only its status is replaced. Arming a name twice before it is used counts once,
// since the names are kept in a set.
void FailNextOutputCall(std::string_view Call) { ArmedFailures().insert(std::string(Call)); }

// Borrows layer thickness and face depth, then writes each property whose output instant has come.
// The first due property also writes the cell-centre depths and the date, under its own output
// number. ActualTime must be set by the caller, as the step frame does.
void OutPut_Results_HDF(SedimentPropertiesHandle ObjSedimentProperties) {
    SedimentPropertiesObject& Me = *ObjSedimentProperties;
    const DateTime T = Me.ActualTime;
    std::string scalar, instant, notDefined, depthName;
    HDF::GetHDFNames({.Scalar = &scalar, .Instant = &instant, .NotDefined = &notDefined, .CotaCentro = &depthName});
    scalar = Name(scalar);
    instant = Name(instant);
    notDefined = Name(notDefined);
    depthName = Name(depthName);

    // Each release is checked by the hook before the geometry's own answer.
    const auto release = [&Me](std::string_view call, std::string text) {
        // The returned function owns its text but keeps call as a view, so call has to outlive it;
        // the string literals passed below do.
        return [&Me, call, text = std::move(text)](GEO::View3DReal4& view) {
            int stat = -1;
            GEO::UngetGeometry3Dreal4(Me.ObjGeometry, view, &stat);
            Check(call, stat, text);
        };
    };
    LentView<GEO::View3DReal4> thickness(HeaderOf(Me.ObjGeometry),
                                         release("UngetLayerThickness",
                                                 "Subroutine OutPut_Results_HDF; ModuleSedimentProperties. ERR10."));
    LentView<GEO::View3DReal4> faceDepth(HeaderOf(Me.ObjGeometry), release("UngetFaceDepth", ResultStop("11")));
    // The instance shows the two views while they are held.
    ScopeExit hide([&] {
        // The guard is declared after the two views and so runs before their destructors: on an
        // early exit the instance stops showing them while they still exist.
        Me.DWZ = {};
        Me.SZZ = {};
    });
    detail::Take("OutPut_Results_HDF - ModuleSedimentProperties - ERR01.", [&](int& stat) {
        // The position of the non-null pointer selects the distance: third for the layer
        // thickness, first for the face depth in the next call.
        GEO::GetGeometryDistances(Me.ObjGeometry, nullptr, nullptr, &thickness.Get(), nullptr, nullptr, nullptr,
                                  nullptr, &stat);
        stat = detail::OutputCallStatus("GetLayerThickness", stat);
    }, thickness);
    detail::Take("OutPut_Results_HDF - ModuleSedimentProperties - ERR02.", [&](int& stat) {
        GEO::GetGeometryDistances(Me.ObjGeometry, &faceDepth.Get(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, &stat);
        stat = detail::OutputCallStatus("GetFaceDepth", stat);
    }, faceDepth);
    Me.DWZ = *thickness;
    Me.SZZ = *faceDepth;

    bool first = true;
    const Size3D& s = Me.Size;
    int stat = -1;
    for (SedimentProperty* p = Me.FirstProperty; p; p = p->Next) {
        // Contains keeps a spent counter from indexing past the last output instant; such a
        // property is no longer written.
        if (!p->OutputHDF || !p->OutTime.Allocated() || !p->OutTime.Contains(p->NextOutPut)) continue;
        if (T < p->OutTime(p->NextOutPut)) continue;
        std::array<float, 6> parts{};
        ModuleTime::ExtractDate(T, &parts[0], &parts[1], &parts[2], &parts[3], &parts[4], &parts[5]);
        std::array<int, 6> date{};
        // The conversion drops fractions and does not round: a part of 30.7 becomes 30.
        for (int n = 0; n < 6; ++n) date[n] = static_cast<int>(parts[n]);
        if (first) {
            // The depth field covers the whole Size, border cells included, not just WorkSize. A
            // centre is the face value plus half the thickness: 2.0 and 0.4 give 2.2.
            Array3D<float> depth(Bounds<3>{{s.ILB, s.JLB, s.KLB}, {s.IUB, s.JUB, s.KUB}}, 0.0f);
            for (int k = s.KLB; k <= s.KUB; ++k)
                for (int j = s.JLB; j <= s.JUB; ++j)
                    for (int i = s.ILB; i <= s.IUB; ++i) depth(i, j, k) = Me.SZZ(i, j, k) + 0.5f * Me.DWZ(i, j, k);
            stat = -1;
            HDF::SetHDFOutputParameters(Me.ObjHDF,
                                        {.VGroupName = depthName, .VGroupClass = scalar, .OutputNumber = p->NextOutPut,
                                         .DataSetName = notDefined, .Units = "meters", .FillValue = NullReal},
                                        &stat);
            Check("DepthParameters", stat, ResultStop("03"));
            stat = -1;
            HDF::HDFWriteScalar3D(Me.ObjHDF, depth, &stat);
            Check("DepthWrite", stat, ResultStop("04"));
            stat = -1;
            HDF::SetHDFOutputParameters(Me.ObjHDF,
                                        {.VGroupName = instant, .VGroupClass = instant, .OutputNumber = p->NextOutPut,
                                         .DataSetName = notDefined, .Units = "meters", .FillValue = NullReal},
                                        &stat);
            Check("InstantParameters", stat, ResultStop("06"));
            stat = -1;
            HDF::HDFWriteInstant(Me.ObjHDF, 0.0f, date, std::nullopt, std::nullopt, std::nullopt, &stat);
            Check("InstantWrite", stat, ResultStop("07"));
            depth.Deallocate();
            // Freeing has no status of its own, so SUCCESS_ is passed and only an armed
            // "DepthFree" can make this check stop.
            Check("DepthFree", SUCCESS_, ResultStop("05"));
            first = false;
        }
        stat = -1;
        HDF::SetHDFOutputParameters(Me.ObjHDF,
                                    {.VGroupName = p->ID.Name, .VGroupClass = scalar, .OutputNumber = p->NextOutPut,
                                     .DataSetName = notDefined, .Units = p->ID.Units, .FillValue = NullReal},
                                    &stat);
        Check("PropertyParameters", stat, ResultStop("08"));
        stat = -1;
        HDF::HDFWriteScalar3D(Me.ObjHDF, p->Concentration, &stat);
        Check("PropertyWrite", stat, ResultStop("09"));
        // Moves on by one instant per call, after both calls for the property have succeeded. With
        // instants at 1 h and 2 h and a first call at 2.5 h, this call writes number one and the
        // next call number two.
        ++p->NextOutPut;
    }

    // Cleared before the views go back, so the instance does not show a returned view. The guard
    // repeats this harmlessly at the end.
    Me.DWZ = {};
    Me.SZZ = {};
    thickness.GiveBack();
    faceDepth.GiveBack();
}

// There is no due test here: on each call, every property with TimeSerie set passes its
// concentration to the time series module. The caller makes sure that ObjTimeSerie exists.
void OutPut_TimeSeries(SedimentPropertiesHandle ObjSedimentProperties) {
    SedimentPropertiesObject& Me = *ObjSedimentProperties;
    for (SedimentProperty* p = Me.FirstProperty; p; p = p->Next) {
        if (!p->TimeSerie) continue;
        int stat = -1;
        ModuleTimeSerie::WriteTimeSerie(Me.ObjTimeSerie, Array3DView<const float>(p->Concentration), 0, 0, 0, &stat);
        if (stat != SUCCESS_) Stop("OutPut_TimeSeries - ModuleSedimentProperties - ERR01");
    }
}

}  // namespace ModuleSedimentProperties
