// ModuleBottom: the set-up of the box-flux output and of the bottom time
// series, at the end of an instance's construction.
#include "bottom/BottomRecord.h"

#include "foundation/EnterDataErrors.h"
#include "foundation/EnterDataInstance.h"
#include "foundation/EnterDataReader.h"
#include "foundation/Format.h"
#include "foundation/Instance.h"
#include "foundation/Allocate.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "geometry/Map.h"
#include "platform/FileUnits.h"
#include "time/TimeSerie.h"
#include "transport/BoxDif.h"

#include <filesystem>
#include <string>
#include <vector>

namespace ModuleBottom {

using namespace tidra;
namespace ED = ModuleEnterData;
namespace BD = ModuleBoxDif;

namespace {

constexpr std::string_view Client = "ModuleBottom";

std::string BoxText(int number) {
    return "Subroutine StartOutputBoxFluxes; Module ModuleBottom. " + ErrText(number) + ".";
}

// A keyword that is absent is no error and gives false; only a failed read stops, with the number
// given.
bool ReadFlag(BottomObject& b, std::string_view keyword, int errNumber) {
    bool value = false;
    int found = 0, stat = UNDEFINED_ERR_;
    ED::GetData(value, b.ObjEnterData, found, {.Keyword = keyword, .Default = false, .Client = Client}, &stat);
    if (stat != SUCCESS_) Stop(BoxText(errNumber));
    return value;
}

// "Bottom_" + each name of a rate list, in list order.
template <class Rate>
BD::NameList RateNames(const Rate* first, int count, std::string_view allocStop) {
    BD::NameList names;
    AllocateOrStop(names, Bounds<1>{{1}, {count}}, std::string(), AllocationStop::Plain(std::string(allocStop)));
    int n = 1;
    // The bound on n protects the array when the list is longer than the count: with a count of 2,
    // a third rate is left out. A shorter list leaves the last names empty.
    for (const Rate* r = first; r && n <= count; r = r->Next) names(n++) = CutPad("Bottom_" + Trim(r->ID.Name), NameLength);
    return names;
}

// Both texts are brought to the same fixed length before they are compared, so trailing blanks
// make no difference.
bool IsSetting(const BottomProperty& p, std::string_view setting) {
    return CutPad(p.SinksSources, NameLength) == CutPad(setting, NameLength);
}

// A property writes time-series columns when it asks for them and has the
// mass that they show.
bool InTimeSerie(const BottomProperty& p) { return p.TimeSerie && p.MassLimitation; }

}  // namespace

// Decides whether the instance has box output at all, through BoxFluxesOutput, which BottomOutPut
// tests before each integration. The property and rate lists must be complete before the call,
// since the series names are counted and built from them. Bad input stops the run; only a missing
// box file keyword is accepted.
void StartOutputBoxFluxes(BottomObject& b) {
    std::string file;
    int found = 0, stat = UNDEFINED_ERR_;
    ED::GetData(file, NameLength, b.ObjEnterData, found, {.Keyword = "BOXFLUXESFILE", .Client = Client}, &stat);
    if (stat != SUCCESS_) Stop("Subroutine StartOutputBoxFluxes; ModuleBottom. ERR01.");
    // Without a box file the output is switched off and nothing further is read or allocated, so
    // BoxMass is not made here.
    if (found == 0) {
        b.BoxFluxesOutput = false;
        return;
    }
    b.BoxFluxesFile = file;
    const std::string name = Trim(file);
    std::error_code error;
    // The form with an error code does not throw: a path that cannot be examined counts as no
    // regular file and ends in the same stop.
    if (!std::filesystem::is_regular_file(name, error)) {
        WriteLine("");
        WriteLine("Error dont have the file box.");
        WriteLine("BoxFileName = " + name);
        Stop("Subroutine StartOutputBoxFluxes; Module Bottom. ERR18");
    }
    b.BoxFluxesOutput = true;
    if (platform::IsFileOpen(name)) {
        WriteLine("");
        WriteLine("BoxFluxesFileName = " + name);
        WriteLine("Already opened.");
        Stop("Subroutine StartOutputBoxFluxes; Module WaterProperties. ERR02");
    }
    std::string hdfFile;
    stat = UNDEFINED_ERR_;
    ED::GetData(hdfFile, NameLength, b.ObjEnterData, found, {.Keyword = "BOXFLUXESHDFFILE", .Client = Client}, &stat);
    if (stat != SUCCESS_) Stop(BoxText(3));
    // The HDF file name becomes mandatory once a box file has been given.
    if (found == 0) Stop(BoxText(4));
    ReadFlag(b, "BOX_MINERALRATES", 5);
    // BOX_BENTHICRATES is read only while the benthic model is on; otherwise the keyword is not
    // even looked up.
    const bool benthic = b.BenthicModelOn && ReadFlag(b, "BOX_BENTHICRATES", 7);

    // The box integration reads the mass of every property with box series.
    int count = 0;
    // Counts with the same BoxTimeSerie test as the loop that fills the names below. The two must
    // stay alike, or the array size no longer fits.
    for (const BottomProperty* p = b.FirstProperty; p; p = p->Next) {
        if (!p->BoxTimeSerie) continue;
        if (!p->MassLimitation) {
            WriteLine("");
            WriteLine("BOX_TIME_SERIE needs MASS_LIMITATION: " + Trim(p->ID.Name));
            Stop(BoxText(19));
        }
        ++count;
    }
    if (count == 0) {
        WriteLine("");
        WriteLine("It is impossible to build BoxDif PropertyList.");
        WriteLine("Number of properties is " + ListInteger(0));
        Stop("Subroutine StartOutputBoxFluxes; module ModuleBottom. ERR11.");
    }
    const bool waterColumn = b.BottomWaterFluxesOn;
    // One name for the area, one or two per property, and one for the water column as a whole.
    // Three properties give 1 + 3 * 2 + 1 = 8 names with water fluxes and 1 + 3 = 4 without.
    const int total = 1 + count * (waterColumn ? 2 : 1) + (waterColumn ? 1 : 0);
    BD::NameList names;
    AllocateOrStop(names, Bounds<1>{{1}, {total}}, std::string(),
                   AllocationStop::Plain("StartOutputBoxFluxes - ModuleBottom - ERR10"));
    int n = 1;
    // This text and the "Bottom_" names below are the ones IntegrateBoxFluxes passes to BoxDif2D,
    // so a change of spelling must be made in both places.
    names(n++) = CutPad("BoxArea", NameLength);
    for (const BottomProperty* p = b.FirstProperty; p; p = p->Next) {
        if (!p->BoxTimeSerie) continue;
        names(n++) = CutPad("Bottom_" + Trim(p->ID.Name), NameLength);
        if (waterColumn) names(n++) = CutPad("BWC_" + Trim(p->ID.Name), NameLength);
    }
    if (waterColumn) names(n++) = CutPad("BottomWaterColumn", NameLength);

    BD::NameList mineral;
    // With no rates the list stays unallocated, and the start call below then receives a null
    // pointer instead of an empty list.
    if (b.MineralRatesNumber > 0)
        mineral = RateNames(b.FirstMineralRate, b.MineralRatesNumber, "StartOutputBoxFluxes - ModuleBottom - ERR12");
    stat = UNDEFINED_ERR_;
    BD::StartBoxDif(b.ObjBoxDif, b.ObjBoxDif, b.ObjBathymetry, b.ObjGeometry, b.ObjTime, b.ObjMap,
                    b.ObjHorizontalMap, b.ObjHorizontalGrid, 0.0f, std::string_view(name),
                    std::string_view(Trim(hdfFile)), &names, mineral.Allocated() ? &mineral : nullptr, false, &stat);
    if (stat != SUCCESS_) Stop("Subroutine StartOutputBoxFluxes; Module Bottom. ERR13.");
    // The benthic rates get a box instance of their own on the same box file, started without an
    // HDF file name and without property names.
    if (benthic) {
        BD::NameList rates;
        if (b.BenthicRatesNumber > 0)
            rates = RateNames(b.FirstBenthicRate, b.BenthicRatesNumber, "StartOutputBoxFluxes - ModuleBottom - ERR14");
        stat = UNDEFINED_ERR_;
        BD::StartBoxDif(b.ObjBoxDifBenthic, b.ObjBoxDifBenthic, b.ObjBathymetry, b.ObjGeometry, b.ObjTime,
                        b.ObjMap, b.ObjHorizontalMap, b.ObjHorizontalGrid, 0.0f, std::string_view(name),
                        std::nullopt, nullptr, rates.Allocated() ? &rates : nullptr, false, &stat);
        if (stat != SUCCESS_) Stop("Subroutine StartOutputBoxFluxes; Module Bottom. ERR15.");
    }
    const Bounds<2> s{{b.Size.ILB, b.Size.JLB}, {b.Size.IUB, b.Size.JUB}};
    // Made here once because IntegrateBoxFluxes writes into it without checking that it exists.
    // That loop covers WorkSize only, so the cells around it keep NullReal.
    AllocateOrStop(b.BoxMass, s, static_cast<double>(NullReal),
                   AllocationStop::Plain("Subroutine StartOutputBoxFluxes; module ModuleBottom. ERR16."));
    if (waterColumn)
        AllocateOrStop(b.BWCBoxMass, s, static_cast<double>(NullReal),
                       AllocationStop::Plain("Subroutine StartOutputBoxFluxes; module ModuleBottom. ERR17."));
}

// Builds the column titles in the order in which OutPut_TimeSeries later hands over the fields,
// and starts the series only if at least one property contributes a column.
void Construct_Time_Serie(BottomObject& b) {
    ModuleMap::MapView waterPoints;
    int stat = UNDEFINED_ERR_;
    // Borrowed for the start of the series and given back at the end, also when no series is
    // started.
    ModuleMap::GetWaterPoints3D(b.ObjMap, waterPoints, &stat);
    if (stat != SUCCESS_) Stop("Construct_Time_Serie - ModuleBottom - ERR01");
    std::vector<std::string> columns{"ShearStress"};
    // Without the fluff layer no property adds a column, so the shear stress stands alone and no
    // series is started.
    if (b.FlufLayer) {
        for (const BottomProperty* p = b.FirstProperty; p; p = p->Next) {
            if (!InTimeSerie(*p)) continue;
            columns.push_back(Trim(p->ID.Name));
            if (IsSetting(*p, "BENTHIC")) continue;
            // The order is fixed: mass, erosion, deposition, then mineralized mass. A
            // MINERALIZATION property thus takes four columns, a BENTHIC one only the first, and
            // others three.
            columns.push_back("Erosion");
            columns.push_back("Deposition");
            if (IsSetting(*p, "MINERALIZATION")) columns.push_back("Mineralized");
        }
    }
    // The shear stress is always in the list, so a size of 1 means that no property asked for
    // output. BottomOutPut writes series only when ObjTimeSerie is set.
    if (columns.size() > 1) {
        stat = UNDEFINED_ERR_;
        ModuleTimeSerie::StartTimeSerie(b.ObjTimeSerie, b.ObjTime, Trim(b.DataFile), columns, "srb", waterPoints,
                                        std::nullopt, &stat);
        if (stat != SUCCESS_) ED::ReportError(ED::FATAL, ED::OUT_OF_MEM, "Construct_Time_Serie - Module Bottom - ERR03");
    }
    stat = UNDEFINED_ERR_;
    ModuleMap::UngetMap3D(b.ObjMap, waterPoints, &stat);
    if (stat != SUCCESS_) ED::ReportError(ED::FATAL, ED::OUT_OF_MEM, "Construct_TimeSerie - Module Bottom - ERR05");
}

}  // namespace ModuleBottom
