#include "editors/HydrodynamicFile.h"

#include "editors/DataFileWriting.h"
#include "foundation/EnterDataReader.h"
#include "foundation/EnterDataWriters.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "platform/FileUnits.h"
#include "platform/Window.h"
#include "time/TimeSerie.h"

#include <climits>

namespace HydrodynamicEditor {

using namespace ModuleEnterData;
using ModuleHydrodynamic::HydrodynamicObject;

namespace {

HydrodynamicDialogState* Current = nullptr;

const char* EvolutionText(int evolution) {
    switch (evolution) {
        case 2: return "Read_File";
        case 3: return "No_hydrodynamic";
        case 4: return "Residual_hydrodynamic";
        case 5: return "Run_Off";
        default: return "Solve_Equations";
    }
}

}  // namespace

HydrodynamicDialogState* CurrentHydrodynamicState() { return Current; }

HydrodynamicStateScope::HydrodynamicStateScope(const std::string& fileName)
    : state_(std::make_unique<HydrodynamicDialogState>()) {
    state_->WorkingObject = std::make_unique<HydrodynamicObject>();
    state_->WorkingObject->Header.Users = 1;
    state_->PointCount = 0;
    state_->FileName = tidra::CutPad(fileName, 256);
    Current = state_.get();
}

HydrodynamicStateScope::~HydrodynamicStateScope() {
    HydrodynamicObject& object = *state_->WorkingObject;
    if (object.EnterDataID) KillEnterData(object.EnterDataID);
    if (object.TimeSerieID) ModuleTimeSerie::KillTimeSerie(object.TimeSerieID);
    state_->WorkingObject.reset();
    Current = nullptr;
}

void HydrodynamicStateScope::Load() {
    HydrodynamicObject& object = *state_->WorkingObject;
    const std::string file = tidra::TrimRight(state_->FileName);
    if (!platform::FileExists(file)) {
        SetHydrodynamicDefaults(object);
        return;
    }
    int stat = 0;
    ConstructEnterData(file, object.EnterDataID, nullptr, 1, &stat);
    if (stat == 0) {
        ModuleHydrodynamic::Construct_Numerical_Options(object, 1);
        ReadHydrodynamicTimeSeriePoints();
    } else {
        SetHydrodynamicDefaults(object);
    }
    if (object.EnterDataID) KillEnterData(object.EnterDataID);
}

void SetHydrodynamicDefaults(HydrodynamicObject& h) {
    h.BAROCLINIC = false;
    h.HORIZONTALDIFFUSION = true;
    h.HORIZONTALADVECTION = true;
    h.VERTICALDIFFUSION = true;
    h.VERTICALADVECTION = true;
    h.CORIOLIS = true;
    h.RESIDUAL = false;
    h.ENERGY = false;
    h.CONTINUOUS = false;
    h.UPSTREAM = ModuleHydrodynamic::UpwindScheme;
    h.DISCRETIZATION = 2.0f;
    h.EVOLUTION = ModuleHydrodynamic::Solve_Equations;
    h.TIDE = false;
    h.DATA_ASSIMILATION = false;
    h.BRFORCE = false;
    h.SUBMODEL = false;
    h.ATM_PRESSURE = false;
    h.WIND = 0;
    h.SURFACEWATERFLUX = false;
    h.WATER_DISCHARGES = false;
    h.RECORDING = false;
    h.INITIAL_ELEVATION = false;
    h.InitialWaterLevel = 0.0f;
    h.OutputOn = false;
    h.OutputTimeFirst = 0;
    h.OutputTimeStep = 0;
    h.TIME_SERIE = false;
}

void ReadHydrodynamicTimeSeriePoints() {
    HydrodynamicDialogState& state = *Current;
    HydrodynamicObject& object = *state.WorkingObject;
    const std::string file = tidra::TrimRight(state.FileName);
    int stat = 0;
    ModuleTimeSerie::ConstructTimeSerieList(object.TimeSerieID, file, stat);
    if (stat != 0) tidra::Stop("The time-series points of " + file + " cannot be read");
    // The list is not needed once its points are copied.
    tidra::ScopeExit kill([&] {
        if (object.TimeSerieID) ModuleTimeSerie::KillTimeSerie(object.TimeSerieID);
    });
    int count = 0;
    ModuleTimeSerie::GetNumberOfTimeSeries(object.TimeSerieID, count);
    if (count > MaxTimeSeriePoints)
        tidra::Stop(file + " holds " + std::to_string(count) + " time-series points; at most 1000 are allowed");
    state.PointCount = count;
    if (count > 0) {
        int dt = 0;
        ModuleTimeSerie::GetTimeSerieDT(object.TimeSerieID, 1, dt);
        if (dt != INT_MIN) state.SeriesInterval = dt;
        for (int n = 1; n <= count; ++n) {
            TimeSeriePoint& p = state.Points[static_cast<std::size_t>(n - 1)];
            ModuleTimeSerie::GetTimeSerieLocation(object.TimeSerieID, n, p.I, p.J, p.K);
        }
    }
}

void WriteHydrodynamicDataFile() {
    const HydrodynamicDialogState& state = *Current;
    const HydrodynamicObject& h = *state.WorkingObject;
    const std::string file = tidra::TrimRight(state.FileName);
    if (h.INITIAL_ELEVATION && !(h.InitialWaterLevel >= -999.999f && h.InitialWaterLevel <= 9999.999f)) {
        tidra::Stop("The initial elevation " + tidra::Trim(FreeFormatText(h.InitialWaterLevel)) +
                    " does not fit the hydrodynamic data file (-999.999 to 9999.999)");
    }
    ModuleDialogTools::WriteDataFile(file, [&](int unit) {
        WriteTextLine(unit, " Hydrodynamic data file. DO NOT EDIT");
        WriteDataLineLogical(unit, "BAROCLINIC", h.BAROCLINIC);
        WriteDataLineLogical(unit, "HORIZONTALDIFFUSION", h.HORIZONTALDIFFUSION);
        WriteDataLineLogical(unit, "HORIZONTALADVECTION", h.HORIZONTALADVECTION);
        WriteDataLineLogical(unit, "VERTICALDIFFUSION", h.VERTICALDIFFUSION);
        WriteDataLineLogical(unit, "VERTICALADVECTION", h.VERTICALADVECTION);
        WriteDataLineLogical(unit, "CORIOLIS", h.CORIOLIS);
        WriteDataLineLogical(unit, "RESIDUAL", h.RESIDUAL);
        WriteDataLineLogical(unit, "ENERGY", h.ENERGY);
        WriteDataLineLogical(unit, "CONTINUOUS", h.CONTINUOUS);
        WriteDataLineString(unit, "UPSTREAM", std::string_view(h.UPSTREAM == 1 ? "Upwind" : "Quick"));
        WriteDataLineInteger(unit, "DISCRETIZATION", h.DISCRETIZATION == 2.0f ? 2 : 1);
        WriteDataLineString(unit, "EVOLUTION", std::string_view(EvolutionText(h.EVOLUTION)));
        WriteDataLineLogical(unit, "TIDE", h.TIDE);
        WriteDataLineLogical(unit, "DATA_ASSIMILATION", h.DATA_ASSIMILATION);
        WriteDataLineLogical(unit, "BRFORCE", h.BRFORCE);
        WriteDataLineLogical(unit, "SUBMODEL", h.SUBMODEL);
        WriteDataLineLogical(unit, "ATM_PRESSURE", h.ATM_PRESSURE);
        WriteDataLineInteger(unit, "WIND", h.WIND);
        WriteDataLineLogical(unit, "SURFACEWATERFLUX", h.SURFACEWATERFLUX);
        WriteDataLineLogical(unit, "WATER_DISCHARGES", h.WATER_DISCHARGES);
        WriteDataLineLogical(unit, "RECORDING", h.RECORDING);
        WriteDataLineLogical(unit, "INITIAL_ELEVATION", h.INITIAL_ELEVATION);
        if (h.INITIAL_ELEVATION) ModuleDialogTools::WriteKeptReal(unit, "INITIAL_ELEVATION_VALUE", h.InitialWaterLevel, "(f8.3)");
        if (h.OutputOn) WriteDataLineTwoIntegers(unit, "OUTPUT_TIME", h.OutputTimeFirst, h.OutputTimeStep);
        WriteDataLineLogical(unit, "TIME_SERIE", h.TIME_SERIE);
        if (h.TIME_SERIE) {
            for (int n = 0; n < state.PointCount; ++n) {
                const TimeSeriePoint& p = state.Points[static_cast<std::size_t>(n)];
                WriteTextLine(unit, "<BeginTimeSerie>");
                WriteDataLineInteger(unit, "LOCALIZATION_I", p.I);
                WriteDataLineInteger(unit, "LOCALIZATION_J", p.J);
                WriteDataLineInteger(unit, "LOCALIZATION_K", p.K);
                WriteTextLine(unit, "<EndTimeSerie>");
            }
            WriteDataLineInteger(unit, "DT_OUTPUT_TIME", state.SeriesInterval);
        }
    });
}

void CopyHydrodynamicDataFile(const std::string& Source, const std::string& Target, int ChildFlag,
                              platform::HWND Owner) {
    HydrodynamicStateScope scope(tidra::TrimRight(Source));
    if (!platform::FileExists(tidra::TrimRight(Source))) return;
    scope.Load();
    if (ChildFlag == 1) scope.State().WorkingObject->CONTINUOUS = true;
    scope.State().FileName = tidra::CutPad(tidra::TrimRight(Target), 256);
    WriteHydrodynamicDataFile();
    if (ChildFlag == 1 && scope.State().WorkingObject->WIND == 2) {
        const std::string text = "The copy " + tidra::TrimRight(Target) +
                                 " has WIND 2 and CONTINUOUS 1, which the model refuses together.";
        platform::MessageBox(Owner, text.c_str(), "Alert", platform::MB_OK | platform::MB_ICONWARNING);
    }
}

}  // namespace HydrodynamicEditor
