// ModuleSurface: the lazy refresh of a property at a getter's request (the
// dispatch to its source, the file sources, the random component and the
// ramp), and the getters that lend the property fields and the wind shear
// velocity.
#include "surface/SurfaceRecord.h"

#include "foundation/NonFinite.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "foundation/Time.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

namespace ModuleSurface {

using namespace tidra;

// The text passes unchanged to Stop when Plain is set and to Fail otherwise. Neither path comes
// back, so a caller can invoke the failure as the last act of a failed step and needs no return
// after it.
void Failure::operator()() const {
    if (Plain) Stop(Text);
    Fail(Text);
}

// Borrowing the mask and giving it back can fail separately, so the caller supplies one failure
// for each and its own routine's text appears in the report. A failure built from a text alone has
// Plain false and therefore ends in Fail.
void OverWaterPoints(SurfaceObject& s, Failure take, Failure release, const std::function<void(int, int)>& f) {
    namespace HM = ModuleHorizontalMap;
    LentView<HM::MapView> water(HeaderOf(s.ObjHorizontalMap), [&s, release](HM::MapView& view) {
        // The status starts as an error, so a call that left it untouched would count as a failure
        // and not as a success.
        int stat = UNDEFINED_ERR_;
        HM::UngetHorizontalMap(s.ObjHorizontalMap, view, &stat);
        if (stat != SUCCESS_) release();
    });
    water.Take([&](HM::MapView& view) {
        int stat = UNDEFINED_ERR_;
        HM::GetWaterPoints2D(s.ObjHorizontalMap, view, &stat);
        if (stat != SUCCESS_) take();
    });
    const Size3D& w = s.WorkSize;
    const HM::MapView& points = *water;
    // The order is fixed, with i fastest. Cells whose mask is not 1 are skipped, so whatever a
    // field holds on land is left as it was by a computation that runs through here.
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i)
            if (points(i, j) == 1) f(i, j);
    water.GiveBack();
}

// Scalar properties work on Field and vectors on FieldX and FieldY, so this check has to come
// before a computation indexes one or the other. The stop text tells the user which DIMENSION the
// property needs.
void RequireDimension(const SurfaceProperty& p, int dimension) {
    if (p.Dimension == dimension) return;
    Fail("ModifyProperty - ModuleSurface - surface property " + Trim(p.Name) +
         (dimension == 2 ? " must be a vector (DIMENSION : 2)" : " must be a scalar (DIMENSION : 1)"));
}

// A null result means no refresh took place, and stat then carries the reason from SearchProperty.
// When a property is found, ModifyProperty runs its outputs as well as its refresh, so a lookup
// through here can write results.
SurfaceProperty* FindProperty(SurfaceObject& s, int IDNumber, int& stat) {
    SurfaceProperty* p = SearchProperty(s, std::nullopt, IDNumber, &stat);
    if (p) ModifyProperty(s, *p, IDNumber);
    return p;
}

namespace {

// The random offset: the old one taken off, a fresh one added.
void ApplyRandomComponent(SurfaceObject& s, SurfaceProperty& p) {
    // Two numbers are drawn even for a scalar, which uses just the first. Dropping the second draw
    // there would shift the random sequence for whatever draws next.
    const float r = static_cast<float>(UniformRandom());
    const float q = static_cast<float>(UniformRandom());
    // Subtracting 0.5 centres the offset on zero: a draw of 0.75 with RandomComponent 2 gives
    // (0.75 - 0.5) * 2 = 0.5. One offset serves the whole work area, so the field moves as a block
    // and its gradients are kept.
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
        // The offsets are remembered because the next call subtracts them before adding its own.
        p.RandomValueX = offset1;
        p.RandomValueY = offset2;
    } else {
        shift(p.Field, p.RandomValue, offset1);
        p.RandomValue = offset1;
    }
}

// The bracket of one column of the instance's time series at the clock.
struct Bracket {
    float Value1 = 0.0f, Value2 = 0.0f;
    float DT1 = 0.0f, DT2 = 0.0f;
    bool Cycle = false;
};

// DT1 is the time elapsed since the earlier record and DT2 the time left to the later one, so each
// serves as the weight of the opposite value. A failed read ends the run through Stop with the
// caller's text.
Bracket ColumnBracket(SurfaceObject& s, int column, std::string_view failure) {
    ModuleTime::DateTime time1, time2;
    Bracket b;
    int stat = UNDEFINED_ERR_;
    ModuleTimeSerie::GetTimeSerieValue(s.ObjASCIITimeSerie, s.CurrentTime, column, time1, b.Value1, time2, b.Value2,
                                       b.Cycle, &stat);
    if (stat != SUCCESS_) Stop(failure);
    b.DT1 = static_cast<float>(s.CurrentTime - time1);
    b.DT2 = static_cast<float>(time2 - s.CurrentTime);
    return b;
}

// The value of the column at the clock; a zero interval takes the later value.
float ColumnValue(SurfaceObject& s, int column, std::string_view failure) {
    const Bracket b = ColumnBracket(s, column, failure);
    // For a cyclic result the first value is taken as it is, and the two intervals play no part.
    if (b.Cycle) return b.Value1;
    if (b.DT1 + b.DT2 == 0.0f) return b.Value2;
    // Each value is weighted by the distance to the other instant. With 10 at the earlier record,
    // 20 at the later one, DT1 = 900 and DT2 = 2700, the result is (20 * 900 + 10 * 2700) / 3600 =
    // 12.5, nearer the closer record.
    return (b.Value2 * b.DT1 + b.Value1 * b.DT2) / (b.DT1 + b.DT2);
}

constexpr double Pi = 3.141592653589793;

// The fields of a European-centre or column property: a scalar, or the two
// components of a vector.
void SourceFamily(SurfaceObject& s, SurfaceProperty& p) {
    // A property from another source, or a file format matched by neither branch below, leaves
    // here with its fields unchanged.
    if (p.MainSource != SourceFile) return;
    if (p.FileFormat == FormatEUCenter) {
        UpdateFromEuropeanCentre(s, p);
    } else if (p.FileFormat == FormatASCIIColumn) {
        if (p.Dimension == 2)
            ModifyASCIIColumn2D(s, p);
        else
            ModifyASCIIColumn(s, p);
    }
}

// The source family with the model's own computation for MODEL, which
// writes the fields of the dimension given.
void UpdateComputed(SurfaceObject& s, SurfaceProperty& p, void (*compute)(SurfaceObject&, SurfaceProperty&),
                    int dimension = 1) {
    // The dimension is checked just for the model's computation, which writes a fixed set of
    // fields. SourceFamily needs no such check because it picks the scalar or vector reader from
    // the property itself.
    if (p.MainSource == SourceModel) {
        RequireDimension(p, dimension);
        compute(s, p);
    } else {
        SourceFamily(s, p);
    }
}

// A refresh that reads and writes the scalar field.
void UpdateScalar(SurfaceObject& s, SurfaceProperty& p, void (*update)(SurfaceObject&, SurfaceProperty&)) {
    // Unlike UpdateComputed, this does not look at MainSource: the update routine is called
    // whatever the source, so choosing between file, model and constant is left to it.
    RequireDimension(p, 1);
    update(s, p);
}

void ModifyNonSolarFlux(SurfaceObject& s, SurfaceProperty& p) {
    if (p.MainSource == SourceModel)
        Fail("ModifyNonSolarFlux - ModuleSurface - NonSolarFlux cannot have source = MODEL");
    SourceFamily(s, p);
}

void ModifyColumn(SurfaceObject& s, SurfaceProperty& p, void (*read)(SurfaceObject&, SurfaceProperty&)) {
    // Other sources and formats fall through silently, so a constant keeps the field it was given.
    if (p.MainSource == SourceFile && p.FileFormat == FormatASCIIColumn) read(s, p);
}

// The refresh of the property's identifier.
void Refresh(SurfaceObject& s, SurfaceProperty& p, int IDNumber) {
    // The choice follows the identifier passed in by the caller, not the one stored in the
    // property.
    switch (IDNumber) {
        case TurbulentKineticEnergy_: UpdateComputed(s, p, ComputeTKEWind); return;
        case WindStress_: UpdateComputed(s, p, ComputeTauWind, 2); return;
        case WindVelocity_: UpdateComputed(s, p, ComputeWindVelocity, 2); return;
        case SensibleHeat_: UpdateComputed(s, p, CalcSensibleHeat); return;
        case LatentHeat_: UpdateComputed(s, p, CalcLatentHeat); return;
        case SolarRadiation_: UpdateScalar(s, p, UpdateSolarRadiation); return;
        case InfraredRadiation_: UpdateComputed(s, p, CalcInfraredRadiation); return;
        case Precipitation_: UpdateScalar(s, p, ModifyPrecipitation); return;
        case O2_:
            if (p.MainSource == SourceModel) UpdateScalar(s, p, OxygenFlux);
            return;
        // Nitrate_ has the same number as AirTemperature_, and DissolvedArsenic_ the same as
        // WaveHeight_, so those properties are refreshed by this case too. Separate labels for
        // them would not compile.
        case AirTemperature_:
        case RelativeHumidity_:
        case WindModulus_:
        case CloudCover_:
        case WaveHeight_: ModifyColumn(s, p, ModifyASCIIColumn); return;
        case WindAngle_: ModifyColumn(s, p, ModifyWindAngleColumn); return;
        case Evaporation_: UpdateScalar(s, p, ModifyEvaporation); return;
        case SurfaceWaterFlux_: UpdateScalar(s, p, ModifySurfaceWaterFlux); return;
        case NonSolarFlux_: ModifyNonSolarFlux(s, p); return;
        case Irrigation_: UpdateScalar(s, p, ModifyIrrigation); return;
        default: return;  // N2, CO2, atmospheric pressure, wave period, wind shear velocity
    }
}

// Field <- copy (whole arrays, of the property's dimension).
void CopyRamp(SurfaceProperty& p, bool toCopy) {
    // With toCopy the field is saved into the ramp copy; without it the saved full values go back
    // into the field. A pair with either array unallocated is skipped. The copy runs over the
    // whole storage, so both arrays must have the same size.
    auto copy = [toCopy](Array2D<float>& field, Array2D<float>& ramp) {
        if (!field.Allocated() || !ramp.Allocated()) return;
        if (toCopy)
            std::copy(field.begin(), field.end(), ramp.begin());
        else
            std::copy(ramp.begin(), ramp.end(), field.begin());
    };
    if (p.Dimension == 2) {
        copy(p.FieldX, p.RampFieldX);
        copy(p.FieldY, p.RampFieldY);
    } else {
        copy(p.Field, p.RampField);
    }
}

// The caller's temperature is kept in the instance so that a refresh started later in the same
// call can read it. Storage is allocated on first use and reused afterwards, and just the cells of
// WorkSize are written.
void CopyWaterTemperature(SurfaceObject& s, const View2D& temperature) {
    if (!s.WaterTemperature.Allocated()) s.WaterTemperature.Allocate(Bounds2D(s));
    const Size3D& w = s.WorkSize;
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i) s.WaterTemperature(i, j) = temperature(i, j);
}

// A property whose refresh left a value that is not a number ends the run
// at that refresh, before anything of it is written: the property, the first
// such water cell (i fastest) and the time are in the stop text.
void StopOnNonFiniteProperty(SurfaceObject& s, const SurfaceProperty& p) {
    namespace HM = ModuleHorizontalMap;
    LentView<HM::MapView> water(HeaderOf(s.ObjHorizontalMap), [&s](HM::MapView& view) {
        int stat = UNDEFINED_ERR_;
        HM::UngetHorizontalMap(s.ObjHorizontalMap, view, &stat);
        if (stat != SUCCESS_) Fail("ModifyProperty", "ERR03");
    });
    water.Take([&](HM::MapView& view) {
        int stat = UNDEFINED_ERR_;
        HM::GetWaterPoints2D(s.ObjHorizontalMap, view, &stat);
        if (stat != SUCCESS_) Fail("ModifyProperty", "ERR02");
    });
    const Size3D& w = s.WorkSize;
    // The search is limited to WorkSize and to the water mask, so values on land or in the outer
    // rim do not stop the run.
    const Bounds<2> columns{{w.ILB, w.JLB}, {w.IUB, w.JUB}};
    std::optional<FieldCell> cell;
    const char* component = "";
    if (p.Dimension == 2) {
        cell = FirstNonFinite(p.FieldX, columns, *water);
        component = " X";
        if (!cell) {
            cell = FirstNonFinite(p.FieldY, columns, *water);
            component = " Y";
        }
    } else if (p.Field.Allocated()) {
        cell = FirstNonFinite(p.Field, columns, *water);
    }
    // The mask is given back before the stop, so the borrow is closed on both outcomes.
    water.GiveBack();
    if (cell) Stop(NonFiniteText(TrimRight(p.Name) + component, "ModuleSurface", *cell, false, s.CurrentTime));
}

}  // namespace

// ---------------------------------------------------------------------------
// The refresh.

void ModifyProperty(SurfaceObject& s, SurfaceProperty& p, int IDNumber) {
    // The clock is read into the instance first, because the refresh, the ramp and the outputs
    // below work from s.CurrentTime. The refresh is skipped when the property is already at that
    // time, while the ramp and the output calls still run on each request.
    int stat = UNDEFINED_ERR_;
    ModuleTime::GetComputeCurrentTime(s.ObjTime, s.CurrentTime, &stat);
    if (stat != SUCCESS_) Fail("ModifyProperty", "ERR01");
    if (s.CurrentTime > p.LastActualization) {
        // A ramped property is refreshed from its full values, and the ramp
        // then scales what the refresh made of them.
        if (p.Ramp) CopyRamp(p, false);
        // The order matters. The random offset goes onto the refreshed values, the sum is then
        // saved as the full values of the ramp, and the check for non-finite numbers precedes the
        // ramp and the writers, so a bad field never reaches an output.
        Refresh(s, p, IDNumber);
        if (p.HasRandomComponent) ApplyRandomComponent(s, p);
        if (p.Ramp) CopyRamp(p, true);
        p.LastActualization = s.CurrentTime;
        StopOnNonFiniteProperty(s, p);
    }
    ModifyWindStress(s, p);
    OutPutResultsHDF(s, p);
    OutPut_TimeSeries(s, p);
    if (p.Statistics) {
        if (p.Dimension == 2) {
            OutPut_Statistics(p.FieldX, p.StatisticXID);
            OutPut_Statistics(p.FieldY, p.StatisticYID);
        } else {
            OutPut_Statistics(p.Field, p.StatisticID);
        }
    }
}

// Fields are rebuilt from the full values in the ramp copies, never from their own scaled content,
// so a second call at the same clock value gives the same result and does not scale twice.
void ModifyWindStress(SurfaceObject& s, SurfaceProperty& p) {
    if (!p.Ramp) return;
    namespace HG = ModuleHorizontalGrid;
    LentView<HG::View2D> coriolis(HeaderOf(s.ObjHorizontalGrid), [&s](HG::View2D& view) {
        int stat = UNDEFINED_ERR_;
        HG::UngetHorizontalGrid(s.ObjHorizontalGrid, view, &stat);
        if (stat != SUCCESS_) Fail("ModifyWindStress", "ERR04");
    });
    coriolis.Take([&](HG::View2D& view) {
        int stat = UNDEFINED_ERR_;
        HG::GetCoriolisFrequency(s.ObjHorizontalGrid, view, &stat);
        if (stat != SUCCESS_) Fail("ModifyWindStress - ModuleSurface ERR02");
    });
    // The ramp is measured from the start of the run: at BeginTime the interval is 0, and a field
    // with a positive ramp period is zero on the water points.
    const float dt = static_cast<float>(s.CurrentTime - s.BeginTime);
    const HG::View2D& f = *coriolis;
    bool running = false;
    OverWaterPoints(s, {"ModifyWindStress - ModuleSurface - ERR01"}, {"ModifyWindStress - ModuleSurface - ERR03"},
                    [&](int i, int j) {
                        float factor = 0.0f;
                        // An inertial period is 2 * Pi / f, so dt * f / (2 * Pi) counts the
                        // periods elapsed: one elapsed period with RampPeriod 4 gives 0.25. The
                        // absolute value is needed because f is negative in the southern
                        // hemisphere, where a negative factor would reverse the field. In seconds,
                        // 21600 of 86400 also gives 0.25.
                        if (p.RampPeriodUnits == RampInertialPeriods)
                            factor = static_cast<float>(
                                std::fabs(dt * f(i, j) / (2.0 * Pi) / p.RampPeriod));
                        else
                            factor = dt / p.RampPeriod;
                        // With inertial periods the factor varies with f from cell to cell, so
                        // cells finish at different times. Finished cells take the full value
                        // while the ramp stays on until no water cell is below 1.
                        if (factor < 1.0f) running = true;
                        const auto ramp = [factor](float full) { return factor < 1.0f ? factor * full : full; };
                        if (p.Dimension == 2) {
                            p.FieldX(i, j) = ramp(p.RampFieldX(i, j));
                            p.FieldY(i, j) = ramp(p.RampFieldY(i, j));
                        } else {
                            p.Field(i, j) = ramp(p.RampField(i, j));
                        }
                    });
    // The last pass has already written full values, so the copies can go. Clearing Ramp makes
    // later refreshes bypass both CopyRamp calls. With no water points the ramp ends on its first
    // pass.
    if (!running) {
        p.Ramp = false;
        KillSurfRAMP(p);
    }
    coriolis.GiveBack();
}

// ---------------------------------------------------------------------------
// The file sources.

void UpdateFromEuropeanCentre(SurfaceObject& s, SurfaceProperty& p) {
    // Instants are read until the clock is bracketed, never extrapolated.
    while (s.CurrentTime > s.EUNextTime) EuropeanCenterFields(s);
    // The bracketing fields exist once an instant has been read for this property. Without this
    // check the interpolation would index unallocated arrays.
    const bool held = p.Dimension == 2 ? p.NextFieldX.Allocated() && p.NextFieldY.Allocated()
                                       : p.NextField.Allocated();
    if (!held) Fail("UpdateFromEuropeanCentre", "ERR01");
    InterpolateAtmosphericFields(s, p);
}

void InterpolateAtmosphericFields(SurfaceObject& s, SurfaceProperty& p) {
    const float dtNext = static_cast<float>(s.EUNextTime - s.CurrentTime);
    const float dtPrev = static_cast<float>(s.CurrentTime - s.EUPreviousTime);
    if (!s.EUWork.Allocated()) s.EUWork.Allocate(Bounds2D(s), NullReal);
    Array2D<float>& work = s.EUWork;
    // Weights are crossed as in ColumnValue: previous 10, next 20, one hour past the previous
    // instant and three before the next give (20 * 1 + 10 * 3) / 4 = 12.5. When both instants
    // coincide with the clock the sum is 0, and the next field is taken to avoid dividing by zero.
    auto interpolate = [&](Array2D<float>& field, const Array2D<float>& next, const Array2D<float>& previous) {
        const Bounds<2> b = field.GetBounds();
        const float sum = dtNext + dtPrev;
        for (int j = b.Lower[1]; j <= b.Upper[1]; ++j)
            for (int i = b.Lower[0]; i <= b.Upper[0]; ++i)
                work(i, j) = sum == 0.0f ? next(i, j) : (next(i, j) * dtPrev + previous(i, j) * dtNext) / sum;
        std::copy(work.begin(), work.end(), field.begin());
    };
    if (p.Dimension == 2) {
        interpolate(p.FieldX, p.NextFieldX, p.PreviousFieldX);
        interpolate(p.FieldY, p.NextFieldY, p.PreviousFieldY);
    } else {
        interpolate(p.Field, p.NextField, p.PreviousField);
    }
}

void ModifyASCIIColumn(SurfaceObject& s, SurfaceProperty& p) {
    // The series holds one number per instant, so the whole field becomes uniform, land included.
    p.Field.Fill(ColumnValue(s, p.DataColumn, "ModifyASCIIColumn - ModuleSurface - ERR01."));
}

void ModifyASCIIColumn2D(SurfaceObject& s, SurfaceProperty& p) {
    const std::string_view failure = "ModifyASCIIColumn2D - ModuleSurface - ERR01.";
    // The components are interpolated separately, each from its own column, so the speed between
    // two records can be lower than at either when the direction turns.
    p.FieldX.Fill(ColumnValue(s, p.DataColumnX, failure));
    p.FieldY.Fill(ColumnValue(s, p.DataColumnY, failure));
}

void ModifyWindAngleColumn(SurfaceObject& s, SurfaceProperty& p) {
    const Bracket b = ColumnBracket(s, p.DataColumn, "ModifyASCIIColumn - ModuleSurface - ERR01.");
    // The value is subtracted, so the sense of rotation is reversed: with GridAngle 0, a value of
    // 270 becomes 0 and a value of 0 becomes 270. GridAngle then turns the result into the grid's
    // frame.
    const float a1 = (270.0f - b.Value1) + s.GridAngle;
    float angle = a1;
    if (!b.Cycle) {
        const float a2 = (270.0f - b.Value2) + s.GridAngle;
        const auto product = [](double v, float dt) { return static_cast<float>(v * dt); };
        const double r1 = a1 * Pi / 180.0, r2 = a2 * Pi / 180.0;
        // Angles are averaged as weighted unit vectors because plain numbers fail across the wrap.
        // Values 350 and 20 with equal intervals and GridAngle 0 give angles -80 and 250, whose
        // plain mean is 85. Here x and y are both negative, atan gives 85, and adding 180 yields
        // 265, which matches a value of 5.
        const float x = product(std::cos(r2), b.DT1) + product(std::cos(r1), b.DT2);
        const float y = product(std::sin(r2), b.DT1) + product(std::sin(r1), b.DT2);
        const double degrees = std::atan(y / x) * 180.0 / Pi;
        // This test must come first: with a zero interval x and y are both 0, and the quotient
        // computed above is not a number.
        if (b.DT1 + b.DT2 == 0.0f)
            angle = a2;
        else if (x > 0.0f && y > 0.0f)
            angle = static_cast<float>(degrees);
        else if (x < 0.0f)
            angle = static_cast<float>(degrees + 180.0);
        else if (x > 0.0f && y < 0.0f)
            angle = static_cast<float>(degrees + 360.0);
        else
            angle = (a2 * b.DT1 + a1 * b.DT2) / (b.DT1 + b.DT2);
    }
    p.Field.Fill(angle);
}

// ---------------------------------------------------------------------------
// The getters.

void GetSurfaceProperty(SurfaceHandle ObjSurface, View2D* FieldX, View2D* FieldY, View2D* Field, int PropertyID,
                        const ModuleTime::DateTime&, const View2D* WaterTemperature, int* STAT) {
    if (!Enter(Gate::Accessor, HeaderOf(ObjSurface), STAT)) return;
    SurfaceObject& s = *ObjSurface;
    // The temperature is stored before the refresh so that the refresh sees it. Since a property
    // is refreshed once per clock value, a different temperature passed later at the same time
    // does not recompute it.
    if (WaterTemperature) CopyWaterTemperature(s, *WaterTemperature);
    int stat = UNDEFINED_ERR_;
    SurfaceProperty* p = FindProperty(s, PropertyID, stat);
    if (!p) {
        SetStat(STAT, stat);
        return;
    }
    // Each view handed out takes its own read lock, so a caller that asks for both FieldX and
    // FieldY holds two and must give back both. Null pointers are skipped and take no lock.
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
    // The first request builds the wind stress module and then the shear velocity, in that order.
    // Later requests reuse the array, so the density passed then matters just when the field is
    // recomputed below.
    if (!s.WindShearVelocity.Allocated()) {
        ConstructWindStressModule(s);
        ConstructWindShearVelocity(s, density);
    }
    Exists = s.WindShearVelocityOn;
    // No read lock has been taken at this point, so a caller that gets Exists false has no view to
    // give back.
    if (!Exists) {
        SetStat(STAT, DIMENSION_ERR_);
        return;
    }
    if (s.WindShearVelocityKind == TimeVariable && CurrentTime > s.WindShearVelocityTime) {
        if (s.CurrentTime > s.WindStressModuleTime) ModifyWindStressModule(s, s.CurrentTime);
        ModifyWindShearVelocity(s, CurrentTime, density);
    }
    // The lock is taken after the update, and the view refers to the instance's own array, so the
    // caller must give it back when done.
    Read_Lock(ObjSurface);
    WindShearVelocity = View2D(s.WindShearVelocity);
    SetStat(STAT, SUCCESS_);
}

}  // namespace ModuleSurface
