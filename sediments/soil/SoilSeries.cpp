// ModuleSoil: the time series at the locations of the data file and the water
// exchanged between the boxes of the soil domain.
#include "foundation/EnterDataErrors.h"
#include "foundation/EnterDataReader.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "platform/FileUnits.h"
#include "sediments/soil/SoilInternal.h"
#include "sediments/soil/SoilRecord.h"

#include <array>

namespace ModuleSoil {

using namespace tidra;
namespace ED = ModuleEnterData;
namespace BOX = ModuleBoxDif;
using detail::Fail;

namespace {

// The same name labels the box time series and each call of BoxDif3D, so both uses must stay on
// this one constant.
constexpr std::string_view BoxPropertyName = "SoilWater";

std::string BoxStop(std::string_view label) {
    return std::string("Subroutine StartOutputBoxFluxes; Module ModuleSoil. ").append(label);
}

// Options for a keyword searched with FromFile. T is the type of the default, so text keywords use
// string_view although the value is read into a std::string.
template <class T>
ED::GetDataOptions<T> FileLevel(std::string_view keyword, T defaultValue) {
    ED::GetDataOptions<T> o;
    o.SearchType = ED::FromFile;
    o.Keyword = keyword;
    o.Default = defaultValue;
    o.Client = "ModuleSoil";
    return o;
}

}  // namespace

void Construct_Time_Serie(SoilObject& Me) {
    const auto fail = [](int number) { Fail("Construct_Time_Serie - ModuleSoil - " + ErrText(number)); };
    int stat = 0;
    // Declared before the view because its release writes here by reference; locals die in reverse
    // order, so this is still alive if the view is given back on unwinding.
    int unget = 0;
    // A stop of the series' start gives the water points back quietly.
    LentView<ModuleMap::MapView> water(HeaderOf(Me.ObjMap), [&Me, &unget](ModuleMap::MapView& v) {
        ModuleMap::UngetMap3D(Me.ObjMap, v, &unget);
    });
    water.Take([&](ModuleMap::MapView& v) {
        ModuleMap::GetWaterPoints3D(Me.ObjMap, v, &stat);
        if (stat != SUCCESS_) fail(1);
    });
    // The order must match the columns of OutPut_TimeSeries, which passes no names and relies on
    // position.
    std::array<std::string, 4> names = {"Theta", "Head", "velocityW", "Condutivity"};
    ModuleTimeSerie::StartTimeSerie(Me.ObjTimeSerie, Me.ObjTime, Me.FileName, names, "sru", *water, std::nullopt,
                                    &stat);
    const bool started = stat == SUCCESS_;
    // The water points go back whether or not the start succeeded. Its failure is then reported
    // first, as 3, and a failed release as 5.
    water.GiveBack();
    if (!started) fail(3);
    if (unget != SUCCESS_) fail(5);
}

void OutPut_TimeSeries(SoilObject& Me) {
    const Array3D<float>* columns[] = {&Me.Theta, &Me.Head, &Me.VelocityW, &Me.Condutivity};
    for (int n = 0; n < 4; ++n) {
        int stat = 0;
        ModuleTimeSerie::WriteTimeSerie(Me.ObjTimeSerie, Array3DView<const float>(*columns[n]), 0, 0, 0, &stat);
        // The error number is the column's place counted from 1: a failure on Condutivity, with n
        // = 3, reports ErrText(4).
        if (stat != SUCCESS_) Fail("OutPut_TimeSeries - ModuleSoil - " + ErrText(n + 1));
    }
}

void StartOutputBoxFluxes(SoilObject& Me) {
    int stat = 0;
    int found = 0;
    std::string name;
    ED::GetData(name, NameLength, Me.ObjEnterData, found,
                FileLevel<std::string_view>("BOXFLUXES", "******.***"), &stat);
    if (stat != SUCCESS_) Stop(BoxStop("ERR01"));
    // The missing keyword, not the default text, is what switches the box fluxes off; ObjBoxDif is
    // then not started.
    if (found == 0) {
        Me.BoxFluxesOn = false;
        return;
    }
    Me.BoxFileName = Trim(name);
    if (!platform::FileExists(Me.BoxFileName)) {
        WriteEmptyLine();
        WriteLine("Error dont have the file box.");
        WriteLine("BoxFileName = " + Me.BoxFileName);
        Stop(BoxStop("ERR07"));
    }
    // Set before the remaining checks, which is enough because each of them stops on failure.
    Me.BoxFluxesOn = true;
    if (platform::IsFileOpen(Me.BoxFileName)) {
        WriteEmptyLine();
        WriteLine("BoxFluxesFileName = " + Me.BoxFileName);
        WriteLine("Already opened.");
        Stop(BoxStop("ERR02"));
    }
    bool boxSeries = false;
    // BOX_TIME_SERIE may be absent and then counts as false, so found is not tested here.
    ED::GetData(boxSeries, Me.ObjEnterData, found, FileLevel<bool>("BOX_TIME_SERIE", false), &stat);
    if (stat != SUCCESS_) Stop(BoxStop("ERR03"));
    std::string hdfName;
    ED::GetData(hdfName, NameLength, Me.ObjEnterData, found,
                FileLevel<std::string_view>("BOXFLUXESHDFFILE", "******.***"), &stat);
    if (stat != SUCCESS_) Stop(BoxStop("ERR04"));
    // Once a box file is named, the name of the HDF file is required.
    if (found == 0) Stop(BoxStop("ERR05"));
    // Lives outside the if because its address is passed to StartBoxDif below; without a box
    // series a null pointer goes instead.
    BOX::NameList names;
    if (boxSeries) {
        names = BOX::NameList(1, 1);
        names(1) = std::string(BoxPropertyName);
    }
    BOX::StartBoxDif(Me.ObjBoxDif, Me.ObjBoxDif, Me.ObjBathymetry, Me.ObjGeometry, Me.ObjTime, Me.ObjMap,
                     Me.ObjHorizontalMap, Me.ObjHorizontalGrid, 0.0f, Me.BoxFileName, Trim(hdfName),
                     boxSeries ? &names : nullptr, nullptr, std::nullopt, &stat);
    if (stat != SUCCESS_) Stop(BoxStop("ERR06"));
}

void ComputeBoxesWaterFluxes(SoilObject& Me) {
    // With the fluxes off no box instance was started, so the call must end before ObjBoxDif is
    // used.
    if (!Me.BoxFluxesOn) return;
    int stat = 0;
    BOX::BoxDif3D(Me.ObjBoxDif, Me.WaterFluxX, Me.WaterFluxY, Me.WaterFluxZ, BoxPropertyName, Me.WaterVolume, &stat);
    if (stat != SUCCESS_) Fail("Subroutine ComputeBoxesWaterFluxes; Module ModuleSoil. ERR01");
}

}  // namespace ModuleSoil
