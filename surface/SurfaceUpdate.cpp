// ModuleSurface: the lazy refresh of a property at a getter's request, and
// the getter that lends the property fields.
#include "surface/SurfaceRecord.h"

#include "foundation/Runtime.h"
#include "foundation/Time.h"

#include <cmath>
#include <string>

namespace ModuleSurface {

using namespace tidra;

namespace {

// The random offset: the old one taken off, a fresh one added.
void ApplyRandomComponent(SurfaceObject& s, SurfaceProperty& p) {
    const float r = static_cast<float>(UniformRandom());
    const float q = static_cast<float>(UniformRandom());
    const float offset1 = (r - 0.5f) * p.RandomComponent;
    const float offset2 = (q - 0.5f) * p.RandomComponent;
    const Size3D& w = s.WorkSize;
    auto shift = [&](Array2D<float>& f, float old, float fresh) {
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i) f(i, j) = f(i, j) - old + fresh;
    };
    if (p.Dimension == 2) {
        shift(p.FieldX, p.RandomValueX, offset1);
        shift(p.FieldY, p.RandomValueY, offset2);
        p.RandomValueX = offset1;
        p.RandomValueY = offset2;
    } else {
        shift(p.Field, p.RandomValue, offset1);
        p.RandomValue = offset1;
    }
}

// The value of one column of the instance's time series at the clock; a
// zero interval takes the later value.
float ColumnValue(SurfaceObject& s, int column, std::string_view failure) {
    ModuleTime::DateTime time1, time2;
    float value1 = 0.0f, value2 = 0.0f;
    bool cycle = false;
    int stat = UNDEFINED_ERR_;
    ModuleTimeSerie::GetTimeSerieValue(s.ObjASCIITimeSerie, s.CurrentTime, column, time1, value1, time2, value2, cycle,
                                       &stat);
    if (stat != SUCCESS_) Fail(failure);
    if (cycle) return value1;
    const float dt1 = static_cast<float>(s.CurrentTime - time1);
    const float dt2 = static_cast<float>(time2 - s.CurrentTime);
    if (dt1 + dt2 == 0.0f) return value2;
    return (value2 * dt1 + value1 * dt2) / (dt1 + dt2);
}

void ModifyASCIIColumn(SurfaceObject& s, SurfaceProperty& p) {
    p.Field.Fill(ColumnValue(s, p.DataColumn, "ModifyASCIIColumn - ModuleSurface - ERR01."));
}

void ModifyASCIIColumn2D(SurfaceObject& s, SurfaceProperty& p) {
    const std::string_view failure = "ModifyASCIIColumn2D - ModuleSurface - ERR01.";
    p.FieldX.Fill(ColumnValue(s, p.DataColumnX, failure));
    p.FieldY.Fill(ColumnValue(s, p.DataColumnY, failure));
}

// Stops a run that reaches a refresh or an output step this build lacks.
[[noreturn]] void Unavailable(const SurfaceProperty& p, std::string_view what) {
    Fail("ModifyProperty - ModuleSurface - " + std::string(what) + " of surface property " + std::to_string(p.IDNumber) +
         " is not available");
}

// The refresh of the property's identifier.
void Refresh(SurfaceObject& s, SurfaceProperty& p, int IDNumber) {
    const bool file = p.MainSource == SourceFile;
    const bool asciiColumn = file && p.FileFormat == FormatASCIIColumn;
    switch (IDNumber) {
        case N2_:
        case CO2_:
        case AtmosphericPressure_:
        case WavePeriod_:
        case WindShearVelocity_: return;
        case AirTemperature_:
        case RelativeHumidity_:
        case WindModulus_:
        case CloudCover_:
        case WaveHeight_:
            if (asciiColumn) ModifyASCIIColumn(s, p);
            return;
        case O2_:
            if (p.MainSource == SourceModel) Unavailable(p, "the refresh");
            return;
        case WindAngle_:
            if (asciiColumn) Unavailable(p, "the refresh");
            return;
        case TurbulentKineticEnergy_:
        case WindStress_:
        case WindVelocity_:
        case SensibleHeat_:
        case LatentHeat_:
        case InfraredRadiation_:
        case NonSolarFlux_:
            if (asciiColumn && IDNumber != NonSolarFlux_) {
                if (p.Dimension == 2)
                    ModifyASCIIColumn2D(s, p);
                else
                    ModifyASCIIColumn(s, p);
            } else if (file || p.MainSource == SourceModel) {
                Unavailable(p, "the refresh");
            }
            return;
        default: Unavailable(p, "the refresh");
    }
}

void CopyWaterTemperature(SurfaceObject& s, const View2D& temperature) {
    if (!s.WaterTemperature.Allocated()) s.WaterTemperature.Allocate(Bounds2D(s));
    const Size3D& w = s.WorkSize;
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i) s.WaterTemperature(i, j) = temperature(i, j);
}

}  // namespace

void ModifyProperty(SurfaceObject& s, SurfaceProperty& p, int IDNumber) {
    int stat = UNDEFINED_ERR_;
    ModuleTime::GetComputeCurrentTime(s.ObjTime, s.CurrentTime, &stat);
    if (stat != SUCCESS_) Fail("ModifyProperty", "ERR01");
    if (s.CurrentTime > p.LastActualization) {
        Refresh(s, p, IDNumber);
        if (p.HasRandomComponent) ApplyRandomComponent(s, p);
        p.LastActualization = s.CurrentTime;
    }
    if (p.Ramp) Unavailable(p, "the ramp");
    if (p.OutputOn || p.TimeSerie || p.Statistics) Unavailable(p, "the output");
}

namespace {

// Runs f(i, j) on every water point of WorkSize, the map borrowed for the
// call.
template <class F>
void OverWaterPoints(SurfaceObject& s, std::string_view routine, std::string_view takeCode,
                     std::string_view releaseCode, F&& f) {
    namespace HM = ModuleHorizontalMap;
    int stat = UNDEFINED_ERR_;
    LentView<HM::MapView> water(HeaderOf(s.ObjHorizontalMap), [&](HM::MapView& view) {
        HM::UngetHorizontalMap(s.ObjHorizontalMap, view, &stat);
        if (stat != SUCCESS_) Fail(routine, releaseCode);
    });
    water.Take([&](HM::MapView& view) {
        HM::GetWaterPoints2D(s.ObjHorizontalMap, view, &stat);
        if (stat != SUCCESS_) Fail(routine, takeCode);
    });
    const Size3D& w = s.WorkSize;
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i)
            if ((*water)(i, j) == 1) f(i, j);
    water.GiveBack();
}

void ModifyWindStressModule(SurfaceObject& s, const ModuleTime::DateTime& Time) {
    int stat = UNDEFINED_ERR_;
    SurfaceProperty* stress = SearchProperty(s, std::nullopt, WindStress_, &stat);
    if (!stress) Fail("ModifyWindStressModule", "ERR02");
    ModifyProperty(s, *stress, WindStress_);
    OverWaterPoints(s, "ModifyWindStressModule", "ERR01", "ERR03", [&](int i, int j) {
        const float x = stress->FieldX(i, j), y = stress->FieldY(i, j);
        s.WindStressModule(i, j) = std::sqrt(x * x + y * y);
    });
    s.WindStressModuleTime = Time;
}

void ModifyWindShearVelocity(SurfaceObject& s, const ModuleTime::DateTime& Time, float Density) {
    OverWaterPoints(s, "ModifyWindShearVelocity", "ERR01", "ERR02", [&](int i, int j) {
        s.WindShearVelocity(i, j) = std::sqrt(s.WindStressModule(i, j) / Density);
    });
    s.WindShearVelocityTime = Time;
}

// The wind-stress property brought up to date, or none.
SurfaceProperty* WindStressProperty(SurfaceObject& s) {
    SurfaceProperty* p = SearchProperty(s, std::nullopt, WindStress_);
    if (p) ModifyProperty(s, *p, WindStress_);
    return p;
}

void ConstructWindStressModule(SurfaceObject& s) {
    s.WindStressModuleOn = true;
    s.WindStressModuleKind = TimeConstant;
    SurfaceProperty* p = WindStressProperty(s);
    if (!p) {
        s.WindStressModuleOn = false;
        return;
    }
    if (p->TimeType == TimeVariable) s.WindStressModuleKind = TimeVariable;
    s.WindStressModule.Allocate(Bounds2D(s), NullReal);
    ModifyWindStressModule(s, s.CurrentTime);
    s.WindStressModuleTime = s.CurrentTime;
}

void ConstructWindShearVelocity(SurfaceObject& s, float Density) {
    s.WindShearVelocityOn = true;
    s.WindShearVelocityKind = TimeConstant;
    SurfaceProperty* p = WindStressProperty(s);
    if (!p) {
        s.WindShearVelocityOn = false;
        return;
    }
    if (p->TimeType == TimeVariable) s.WindShearVelocityKind = TimeVariable;
    s.WindShearVelocity.Allocate(Bounds2D(s), NullReal);
    if (s.CurrentTime > s.WindStressModuleTime) ModifyWindStressModule(s, s.CurrentTime);
    ModifyWindShearVelocity(s, s.CurrentTime, Density);
}

}  // namespace

void GetSurfaceProperty(SurfaceHandle ObjSurface, View2D* FieldX, View2D* FieldY, View2D* Field, int PropertyID,
                        const ModuleTime::DateTime&, const View2D* WaterTemperature, int* STAT) {
    if (!Enter(Gate::Accessor, HeaderOf(ObjSurface), STAT)) return;
    SurfaceObject& s = *ObjSurface;
    if (WaterTemperature) CopyWaterTemperature(s, *WaterTemperature);
    int stat = UNDEFINED_ERR_;
    SurfaceProperty* p = SearchProperty(s, std::nullopt, PropertyID, &stat);
    if (!p) {
        SetStat(STAT, stat);
        return;
    }
    ModifyProperty(s, *p, PropertyID);
    auto lend = [&](View2D* view, const Array2D<float>& field) {
        if (!view) return;
        Read_Lock(ObjSurface);
        *view = View2D(field);
    };
    int status = SUCCESS_;
    if (p->Dimension == 2) {
        lend(FieldX, p->FieldX);
        lend(FieldY, p->FieldY);
        if (Field) status = DIMENSION_ERR_;
    } else {
        lend(Field, p->Field);
        if (FieldX || FieldY) status = DIMENSION_ERR_;
    }
    SetStat(STAT, status);
}

void GetWindShearVelocity(SurfaceHandle ObjSurface, View2D& WindShearVelocity, const ModuleTime::DateTime& CurrentTime,
                          std::optional<float> WaterDensity, bool& Exists, int* STAT) {
    if (!Enter(Gate::Accessor, HeaderOf(ObjSurface), STAT)) return;
    SurfaceObject& s = *ObjSurface;
    const float density = WaterDensity.value_or(1.0f);
    if (!s.WindShearVelocity.Allocated()) {
        ConstructWindStressModule(s);
        ConstructWindShearVelocity(s, density);
    }
    Exists = s.WindShearVelocityOn;
    if (!Exists) {
        SetStat(STAT, DIMENSION_ERR_);
        return;
    }
    if (s.WindShearVelocityKind == TimeVariable && CurrentTime > s.WindShearVelocityTime) {
        if (s.CurrentTime > s.WindStressModuleTime) ModifyWindStressModule(s, s.CurrentTime);
        ModifyWindShearVelocity(s, CurrentTime, density);
    }
    Read_Lock(ObjSurface);
    WindShearVelocity = View2D(s.WindShearVelocity);
    SetStat(STAT, SUCCESS_);
}

}  // namespace ModuleSurface
