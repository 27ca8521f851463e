// ModuleWaterProperties: the box-flux output of the instance, started from
// the box keywords of the data file, and the time series that follow the
// discharges.
#include "waterproperties/WaterPropertiesRecords.h"

#include "foundation/Allocate.h"
#include "foundation/EnterDataInstance.h"
#include "foundation/EnterDataReader.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "model/Discharges.h"
#include "platform/FileUnits.h"
#include "time/TimeSerie.h"
#include "transport/BoxDif.h"

#include <set>
#include <string>
#include <vector>

namespace ModuleWaterProperties {

using namespace tidra;
namespace ED = ModuleEnterData;

namespace {

// Prepares two outputs of an instance. StartOutputBoxFluxes reads the box keywords, switches
// BoxFluxOutput, passes the names of the flagged properties and of the rates to ModuleBoxDif, and
// allocates the flux and mass arrays. Construct_Discharges_Tracking builds a linked list with one
// time series per discharge, all with the same columns. Both walk the property list, so it has to
// be complete, with its flags set, before either runs.
constexpr std::string_view Client = "ModuleWaterProperties";

template <class T>
ED::GetDataOptions<T> InFile(std::string_view keyword) {
    return {.SearchType = ED::FromFile, .Keyword = keyword, .Client = Client};
}
std::string BoxText(std::string_view form, std::string_view id) {
    return std::string("Subroutine StartOutputBoxFluxes; ").append(form).append(". ERR").append(id).append(".");
}
// KeywordStop serves the keyword reads and BoxStop the later steps. Their texts differ only in the
// capital of "Module", which matters to anyone searching a log for them.
std::string KeywordStop(std::string_view id) { return BoxText("Module ModuleWaterProperties", id); }
std::string BoxStop(std::string_view id) { return BoxText("module ModuleWaterProperties", id); }

}  // namespace

void StartOutputBoxFluxes(WaterPropertiesHandle WaterPropertiesID) {
    WaterPropertiesInstance& w = *WaterPropertiesID;
    int found = 0;
    int stat = 0;
    ED::GetData(w.BoxesFile, TextWidth, w.ObjEnterData, found, InFile<std::string_view>("BOXFLUXES"), &stat);
    if (stat != SUCCESS_) Stop(KeywordStop("02"));
    // Without the keyword the output is simply off: the remaining keywords are not read,
    // ModuleBoxDif is not started and the four arrays stay unallocated by this routine.
    if (found == 0) {
        w.BoxFluxOutput = false;
        return;
    }
    const std::string boxFile = Trim(w.BoxesFile);
    if (!platform::FileExists(boxFile)) {
        WriteEmptyLine();
        WriteLine("Error dont have the file box.");
        WriteLine("BoxFileName = ");
        WriteLine(CutPad(w.BoxesFile, TextWidth));
        Stop("Subroutine StartOutputBoxFluxes; Module WaterProperties. ERR03");
    }
    w.BoxFluxOutput = true;
    // The file must exist and must not be open yet, because ModuleBoxDif receives it by name
    // further down.
    if (platform::IsFileOpen(boxFile)) {
        WriteEmptyLine();
        WriteLine("BoxFluxesFileName = ");
        WriteLine(boxFile);
        WriteLine("Already opened.");
        Stop("Subroutine StartOutputBoxFluxes; Module WaterProperties. ERR04");
    }
    // Read for the data file's sake: the rates go to the boxes whenever there are rates.
    bool rates = false;
    ED::GetData(rates, w.ObjEnterData, found, InFile<bool>("BOX_WQRATES"), &stat);
    if (stat != SUCCESS_) Stop(KeywordStop("06x"));
    std::string hdfFile;
    ED::GetData(hdfFile, TextWidth, w.ObjEnterData, found, InFile<std::string_view>("BOXFLUXESHDFFILE"), &stat);
    if (stat != SUCCESS_) Stop(KeywordStop("06"));
    // Unlike BOX_WQRATES, whose absence is accepted, the HDF file name is mandatory once box
    // fluxes are on.
    if (found == 0) Stop(KeywordStop("07"));

    int count = 0;
    // This count sizes propertyNames, and the loop that fills it must use the same BoxTimeSerie
    // test, or it would write past the end. The array is 1-based: three flagged properties fill 1
    // to 3.
    for (const WaterProperty* p = w.FirstProperty; p; p = p->Next)
        if (p->BoxTimeSerie) ++count;
    if (count == 0) {
        WriteEmptyLine();
        WriteLine("It is impossible to build BoxDif PropertyList.");
        WriteLine("Number of properties is ", count);
        Stop(BoxStop("17"));
    }
    ModuleBoxDif::NameList propertyNames;
    AllocateOrStop(propertyNames, Bounds<1>{{1}, {count}}, std::string(),
                   AllocationStop::Plain("StartOutputBoxFluxes - ModuleWaterProperties - ERR01"));
    int n = 0;
    for (const WaterProperty* p = w.FirstProperty; p; p = p->Next)
        if (p->BoxTimeSerie) propertyNames(++n) = CutPad(p->ID.Name, TextWidth);
    ModuleBoxDif::NameList rateNames;
    // With no rates the list stays unallocated but is still passed on. The count caps the filling
    // loop, so a longer rate list cannot overrun the array.
    if (w.WqRatesNumber >= 1) {
        AllocateOrStop(rateNames, Bounds<1>{{1}, {w.WqRatesNumber}}, std::string(),
                       AllocationStop::Plain("StartOutputBoxFluxes - ModuleWaterProperties - ERR018"));
        n = 0;
        for (const WqRate* r = w.FirstWqRate; r && n < w.WqRatesNumber; r = r->Next)
            rateNames(++n) = CutPad(r->ID.Name, TextWidth);
    }
    ModuleBoxDif::StartBoxDif(w.ObjBoxDif, w.ObjBoxDif, w.ObjBathymetry, w.ObjGeometry, w.ObjTime, w.ObjMap,
                              w.ObjHorizontalMap, w.ObjHorizontalGrid, 0.0f, w.BoxesFile, hdfFile, &propertyNames,
                              &rateNames, std::nullopt, &stat);
    if (stat != SUCCESS_) Stop(BoxStop("15"));
    propertyNames.Deallocate();
    rateNames.Deallocate();

    const Bounds<3> b = BoundsOf(w.Size);
    // Reached only with box output on, so code using these arrays has to check BoxFluxOutput
    // first. They cover the full Size and start at zero.
    AllocateOrStop({AllocationRow(w.BoxFluxX, b, 0.0, AllocationStop::Plain(BoxStop("10"))),
                    AllocationRow(w.BoxFluxY, b, 0.0, AllocationStop::Plain(BoxStop("11"))),
                    AllocationRow(w.BoxFluxZ, b, 0.0, AllocationStop::Plain(BoxStop("12"))),
                    AllocationRow(w.BoxMass, b, 0.0, AllocationStop::Plain(BoxStop("13")))});
}

void Construct_Discharges_Tracking(WaterPropertiesHandle WaterPropertiesID) {
    WaterPropertiesInstance& w = *WaterPropertiesID;
    int count = 0;
    int stat = 0;
    ModuleDischarges::GetDischargesNumber(w.ObjDischarges, count, &stat);
    if (stat != SUCCESS_) Stop("Construct_Discharges_Tracking - ModuleWaterProperties - ERR01");

    int tracked = 0;
    for (const WaterProperty* p = w.FirstProperty; p; p = p->Next)
        if (p->DischargesTracking) ++tracked;
    std::vector<std::string> columns;
    // Flow always takes the first column, so two tracked properties give three columns and none
    // still gives one.
    AllocateOrStop(columns, static_cast<std::size_t>(1 + tracked), std::string(),
                   AllocationStop::Plain("Construct_Discharges_Tracking - ModuleWaterProperties - ERR02"));
    std::size_t c = 0;
    columns[c++] = CutPad("Flow", TextWidth);
    for (const WaterProperty* p = w.FirstProperty; p; p = p->Next)
        if (p->DischargesTracking) columns[c++] = CutPad(Trim(p->ID.Name), TextWidth);

    // The head is cleared first, so an instance with no discharges ends with a null list.
    w.DischargeTrackingSeries = nullptr;
    DischargeTrackingSerie* last = nullptr;
    std::set<std::string> given;
    for (int n = 1; n <= count; ++n) {
        int i = 0, j = 0, k = 0;
        ModuleDischarges::GetDischargesGridLocalization(w.ObjDischarges, n, i, j, k, nullptr, &stat);
        // The underscores keep cells apart that would otherwise run together, such as 1_12_3 and
        // 11_2_3.
        std::string name = std::to_string(i) + "_" + std::to_string(j) + "_" + std::to_string(k);
        // Two discharges in one cell would write one file twice.
        if (!given.insert(name).second) {
            // The discharge number makes the name unique: if discharge 5 lies in a cell already
            // named 12_7_3, its series becomes 12_7_3_5.
            name.append("_").append(std::to_string(n));
            given.insert(name);
        }
        // Nodes are appended at the tail, so the list follows the discharge numbers from 1. They
        // are raw allocations reachable only through the instance's list, which has to be kept
        // until they are released.
        auto* node = new DischargeTrackingSerie;
        if (last) last->Next = node;
        else w.DischargeTrackingSeries = node;
        last = node;
        // Columns and data file are the same for each series; only the name tells them apart.
        ModuleTimeSerie::StartTimeSerie(node->TimeSerieID, w.ObjTime, Trim(w.DataFile), columns, "srd", std::nullopt,
                                        name);
    }
}

}  // namespace ModuleWaterProperties
