// ModuleWaterProperties: a son property takes the values of its open cells
// from the property of the same name in the father model: the father's field
// onto the son grid, in time between the two newest father fields when the
// father acts at a longer interval.
#include "waterproperties/WaterPropertiesStep.h"

#include "foundation/Allocate.h"
#include "foundation/EnterDataErrors.h"
#include "foundation/Runtime.h"
#include "geometry/Geometry.h"
#include "geometry/Map.h"
#include "grid/HorizontalGrid.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

namespace ModuleWaterProperties {

using namespace tidra;
using ModuleTime::DateTime;

namespace {

[[noreturn]] void Fatal(const std::string& text) {
    ModuleEnterData::ReportError(ModuleEnterData::FATAL, ModuleEnterData::INTERNAL, text);
    Stop(text);  // not reached: the report stops
}

// The number is turned into the error text that follows the routine name, so each call site passes
// its own number to remain recognisable in the report.
void Check(int stat, std::string_view routine, int n) {
    if (stat != SUCCESS_) Fatal(std::string(routine) + ErrText(n));
}

// The open points of a map, lent for the span of a step; a refused release
// is a fatal report of giveText.
class OpenPoints {
public:
    // The routine name is kept as a view and must outlive the object; the callers pass constants.
    // The loan counts as held only after the check, so a refused one is never given back.
    OpenPoints(ModuleMap::MapHandle map, std::string_view routine, int takeError, int giveError)
        : map_(map), routine_(routine), giveError_(giveError) {
        int stat = -1;
        ModuleMap::GetOpenPoints3D(map_, view_, &stat);
        Check(stat, routine_, takeError);
        held_ = true;
    }
    ~OpenPoints() {
        // Acts only while an exception unwinds the stack. On the normal path GiveBack has to be
        // called, as it alone reports a refused release.
        if (held_ && Unwinding()) DropReadLockQuietly(HeaderOf(map_));
    }
    OpenPoints(const OpenPoints&) = delete;
    OpenPoints& operator=(const OpenPoints&) = delete;
    int operator()(int i, int j, int k) const { return view_(i, j, k); }
    void GiveBack() {
        // Cleared before the release, so that a stop raised by the check below does not make the
        // destructor drop the same lock again.
        held_ = false;
        int stat = -1;
        ModuleMap::UngetMap3D(map_, view_, &stat);
        Check(stat, routine_, giveError_);
    }

private:
    ModuleMap::MapHandle map_;
    std::string_view routine_;
    int giveError_;
    ModuleMap::MapView view_;
    bool held_ = false;
};

// Copies all cells, borders included, in storage order; both views must therefore have the same
// bounds.
void CopyWhole(const Array3DView<float>& from, const Array3DView<float>& to) {
    std::copy(from.begin(), from.end(), to.begin());
}

// v = (1 - w) previous + w next; false when either father field has no value.
bool Weighted(float previous, float next, float w, float& value) {
    // Both values are tested even when w is 1 and the previous one would not count. On refusal the
    // output is left untouched. With 10, 20 and w = 0.25 the result is 7.5 + 5 = 12.5.
    if (previous == NullReal || next == NullReal) return false;
    value = (1.0f - w) * previous + w * next;
    return true;
}

}  // namespace

float FatherTimeWeight(WaterPropertiesInstance& Son, const WaterProperty& SonProperty, bool FirstTime,
                       std::string_view ClockText) {
    // A weight of 1 takes the newest father field alone. This also serves properties without time
    // interpolation, whose two fields are the same array.
    if (!SonProperty.TimeInterpolation || FirstTime) return 1.0f;
    DateTime now;
    int stat = -1;
    ModuleTime::GetComputeCurrentTime(Son.ObjTime, now, &stat);
    if (stat != SUCCESS_) Fatal(std::string(ClockText));
    // Until the father first acts after the first call there is no previous
    // father field (both fields hold the first one): the newest counts whole.
    DateTime none;
    ModuleTime::NullTime(none);
    if (ModuleTime::TimeEqual(SonProperty.PreviousFatherTime, none)) return 1.0f;
    const float elapsed = static_cast<float>(ModuleTime::TimeMinusTime(now, SonProperty.PreviousFatherTime));
    const float span =
        static_cast<float>(ModuleTime::TimeMinusTime(SonProperty.NextFatherTime, SonProperty.PreviousFatherTime));
    // With father fields at 0 s and 3600 s, the son at 900 s gets 0.25, so the previous field
    // still counts for three quarters.
    return elapsed / span;
}

// Runs on the first call for a property and fixes what later calls rely on: whether to interpolate
// in time, the two father times, the kind of layer transfer and the storage behind the father
// fields.
void ConstructTimeInterpolation(WaterPropertiesInstance& Son, WaterProperty& SonProperty,
                                WaterPropertiesInstance& Father, const WaterProperty& FatherProperty) {
    WaterProperty& p = SonProperty;
    if (!FatherProperty.Variable) {
        p.TimeInterpolation = false;
    } else {
        const float s = p.DTInterval;
        const float f = FatherProperty.DTInterval;
        if (s < f) {
            // The father's interval must be a whole multiple of the son's, so that son steps fall
            // on the father's instants: 3600 / 600 = 6 is accepted, 3600 / 1000 = 3.6 stops. A son
            // slower than its father stops as well.
            const float quotient = f / s;
            if (quotient != std::trunc(quotient)) Fatal("ConstructTimeInterpolation; WaterProperties. ERR01");
            p.TimeInterpolation = true;
        } else if (s == f) {
            p.TimeInterpolation = false;
        } else {
            Fatal("ConstructTimeInterpolation; WaterProperties. ERR02");
        }
    }
    ModuleTime::NullTime(p.PreviousFatherTime);
    // Starting from the son's begin time makes the first father computation after it trigger a new
    // reading. The null previous time tells FatherTimeWeight that there is no interval to
    // interpolate in yet.
    p.NextFatherTime = Son.BeginTime;

    const int fatherLayers = Father.WorkSize.KUB - Father.WorkSize.KLB + 1;
    const int sonLayers = Son.WorkSize.KUB - Son.WorkSize.KLB + 1;
    // Kind 2 spreads a single father layer over a son with several; kind 1 goes cell by cell and
    // needs equal counts, one layer each included. Ten father layers over one or five son layers
    // stop the run.
    if (fatherLayers == 1 && sonLayers > 1)
        p.SubModelKind = 2;
    else if (fatherLayers > 1 && sonLayers == 1)
        Fatal("ConstructTimeInterpolation - WaterProperties - ERR06");
    else if (fatherLayers == sonLayers)
        p.SubModelKind = 1;
    else
        Fatal("ConstructTimeInterpolation - WaterProperties - ERR05");

    // Interpolation needs two fields of its own, filled with the null marker so that cells never
    // written can be recognised. Without it both views lie on BoundaryConcentration, and a father
    // value read in is at once the boundary value.
    if (p.TimeInterpolation) {
        const Bounds<3> b = BoundsOf(Son.Size);
        AllocateOrStop(p.PreviousFatherStorage, b, NullReal,
                       AllocationStop::Report(ModuleEnterData::OUT_OF_MEM,
                                              "ConstructTimeInterpolation - WaterProperties - ERR03"));
        AllocateOrStop(p.NextFatherStorage, b, NullReal,
                       AllocationStop::Report(ModuleEnterData::OUT_OF_MEM,
                                              "ConstructTimeInterpolation - WaterProperties - ERR04"));
        p.PreviousFatherField = p.PreviousFatherStorage;
        p.NextFatherField = p.NextFatherStorage;
    } else {
        p.PreviousFatherField = p.BoundaryConcentration;
        p.NextFatherField = p.BoundaryConcentration;
    }
}

void ReadNextOrInitialField(WaterPropertiesInstance& Son, WaterProperty& SonProperty,
                            WaterPropertiesInstance& Father, const WaterProperty& FatherProperty, bool FirstTime) {
    constexpr std::string_view routine = "ReadNextOrInitialField; WaterProperties. ";
    WaterProperty& p = SonProperty;
    int centre = 0;
    int stat = -1;
    ModuleHorizontalGrid::GetGridPointTypes(Son.ObjHorizontalGrid, &centre, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, &stat);
    Check(stat, routine, 3);
    OpenPoints fatherOpen(Father.ObjMap, routine, 4, 8);

    // The former next field has to be saved before the interpolation below overwrites it. The
    // caller moves the two father times in the same way after this method returns, which keeps
    // fields and times in step.
    if (p.TimeInterpolation && !FirstTime) CopyWhole(p.NextFatherField, p.PreviousFatherField);
    // The interpolation reads the father map's own array, which the view
    // above holds under its read lock.
    Array3D<float>& next = p.TimeInterpolation ? p.NextFatherStorage : p.BoundaryConcentration;
    stat = -1;
    ModuleHorizontalGrid::InterpolRegularGrid3D(Son.ObjHorizontalGrid, Father.ObjHorizontalGrid,
                                                FatherProperty.Concentration, next, Father.ObjMap->OpenPoints3D,
                                                centre, Father.WorkSize.KLB, Father.WorkSize.KUB, Son.WorkSize.KUB,
                                                false, 1, &stat);
    Check(stat, routine, 6);
    // On the first call both fields get the same values, so the previous field already holds data
    // when weighting starts. Without time interpolation there is nothing to copy, as both are one
    // array.
    if (p.TimeInterpolation && FirstTime) CopyWhole(p.NextFatherField, p.PreviousFatherField);

    fatherOpen.GiveBack();
}

void ActualizeSubModelValues(WaterPropertiesInstance& Son, WaterProperty& SonProperty, bool FirstTime) {
    constexpr std::string_view routine = "ActualizeSubModelValues; WaterProperties. ";
    WaterProperty& p = SonProperty;
    const float w = FatherTimeWeight(Son, p, FirstTime, "ActualizeSubModelValues; WaterProperties. ERR01");
    OpenPoints open(Son.ObjMap, routine, 2, 4);
    // The concentration itself is set only on the first call, and only when the property is not
    // marked Old; afterwards the father changes BoundaryConcentration alone.
    const bool initial = FirstTime && !p.Old;
    const Size3D& ws = Son.WorkSize;
    for (int k = ws.KLB; k <= ws.KUB; ++k)
        for (int j = ws.JLB; j <= ws.JUB; ++j)
            for (int i = ws.ILB; i <= ws.IUB; ++i) {
                // Cells that are not open keep their boundary value and may hold the null marker.
                // In an open cell a missing father value is fatal.
                if (open(i, j, k) != 1) continue;
                float v = 0.0f;
                if (!Weighted(p.PreviousFatherField(i, j, k), p.NextFatherField(i, j, k), w, v))
                    Fatal(std::string(routine) + "ERR03");
                // Without time interpolation the value was read from this same array with weight
                // 1, so the line puts back what was there.
                p.BoundaryConcentration(i, j, k) = v;
                if (initial) p.Concentration(i, j, k) = v;
            }
    p.SubModelUpdated = true;
    open.GiveBack();
}

void ActualizeSon3DFather2D(WaterPropertiesInstance& Son, WaterProperty& SonProperty, bool FirstTime) {
    constexpr std::string_view routine = "ActualizeSon3DFather2D; WaterProperties. ";
    WaterProperty& p = SonProperty;
    const float w = FatherTimeWeight(Son, p, FirstTime, "ActualizeSon3DFather2D; WaterProperties. ERR01");
    OpenPoints open(Son.ObjMap, routine, 2, 4);
    // Drops the lock on the bottom layers when a stop unwinds the stack; a view that is still null
    // was not lent. The normal path returns it explicitly at the end, with a check.
    struct BottomLayers {
        ModuleGeometry::GeometryHandle Geometry;
        ModuleGeometry::View2DInt View;
        ~BottomLayers() {
            if (!View.IsNull() && Unwinding()) DropReadLockQuietly(HeaderOf(Geometry));
        }
    } kfloor{Son.ObjGeometry, {}};
    int stat = -1;
    ModuleGeometry::GetGeometryKFloor(Son.ObjGeometry, &kfloor.View, nullptr, nullptr, nullptr, &stat);
    Check(stat, routine, 3);

    const bool initial = FirstTime && !p.Old;
    const Size3D& ws = Son.WorkSize;
    const int top = ws.KUB;
    for (int j = ws.JLB; j <= ws.JUB; ++j)
        for (int i = ws.ILB; i <= ws.IUB; ++i) {
            // Only the top layer is tested for openness and read from the father fields. Its value
            // then fills the column from the bottom layer up, so the son starts without vertical
            // differences from the father.
            if (open(i, j, top) != 1) continue;
            float v = 0.0f;
            if (!Weighted(p.PreviousFatherField(i, j, top), p.NextFatherField(i, j, top), w, v))
                Fatal(std::string(routine) + "ERR03");
            for (int k = kfloor.View(i, j); k <= top; ++k) {
                p.BoundaryConcentration(i, j, k) = v;
                if (initial) p.Concentration(i, j, k) = v;
            }
        }
    p.SubModelUpdated = true;
    open.GiveBack();
    stat = -1;
    ModuleGeometry::UngetGeometry2Dinteger(Son.ObjGeometry, kfloor.View, &stat);
    Check(stat, routine, 5);
}

// Each later call relies on the setup made by the one with FirstTime, since the layer kind and the
// father fields are set there. A son that is not idle is left unchanged and its state goes back
// through STAT.
void ActualizeSubModelProperties(WaterPropertiesHandle SonID, WaterPropertiesHandle FatherID,
                                 std::string_view PropertyName, bool FirstTime, int* STAT) {
    int ready = 0;
    Ready(SonID, ready);
    if (ready != IDLE_) {
        SetStat(STAT, ready);
        return;
    }
    WaterPropertiesInstance& son = *SonID;
    ScopedWriteLock lock(&son.Header, WaterPropertiesLocks());

    WaterProperty* sonProperty = nullptr;
    int stat = -1;
    Search_Property(SonID, sonProperty, PropertyName, std::nullopt, &stat);
    if (stat != SUCCESS_)
        Fatal("ActualizeSubModelProperties; WaterProperties. Property not found in the son. ERR01");
    // Stays false until one of the two transfer methods below has written the boundary values.
    sonProperty->SubModelUpdated = false;
    WaterProperty* fatherProperty = nullptr;
    stat = -1;
    Search_Property(FatherID, fatherProperty, PropertyName, std::nullopt, &stat);
    if (stat != SUCCESS_)
        Fatal("ActualizeSubModelProperties; WaterProperties. Property not found in the father. ERR02");
    WaterPropertiesInstance& father = *FatherID;

    if (FirstTime) ConstructTimeInterpolation(son, *sonProperty, father, *fatherProperty);
    // After the first call the father is read only when it has computed since the newest field.
    // With a father at 3600 s and a son at 600 s, the son steps in between reuse the two stored
    // fields and only their weight changes.
    if ((FirstTime && !sonProperty->Old) ||
        ModuleTime::TimeGreaterThan(fatherProperty->LastCompute, sonProperty->NextFatherTime)) {
        ReadNextOrInitialField(son, *sonProperty, father, *fatherProperty, FirstTime);
        if (!FirstTime) {
            // The previous time must take the old next time before that is replaced. The first
            // call leaves both as set up, so the first later reading spans from the son's begin
            // time to the father's last computation.
            sonProperty->PreviousFatherTime = sonProperty->NextFatherTime;
            sonProperty->NextFatherTime = fatherProperty->LastCompute;
        }
    }
    if (sonProperty->SubModelKind == 1)
        ActualizeSubModelValues(son, *sonProperty, FirstTime);
    else if (sonProperty->SubModelKind == 2)
        ActualizeSon3DFather2D(son, *sonProperty, FirstTime);

    lock.Release();
    SetStat(STAT, SUCCESS_);
}

}  // namespace ModuleWaterProperties
