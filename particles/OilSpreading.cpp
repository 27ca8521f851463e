// ModuleOil: the active step (the slick's first-step state, its Fay area and
// the spreading velocities) and the Fay area of a spill.
#include "particles/Oil.h"
#include "particles/OilInternal.h"

#include "foundation/EnterDataErrors.h"
#include "foundation/Runtime.h"
#include "geometry/Map.h"
#include "grid/HorizontalGrid.h"

#include <cmath>

namespace ModuleOil {

using namespace tidra;
namespace ED = ModuleEnterData;
namespace MT = ModuleTime;
using detail::Gravity;
using detail::OilFatal;

namespace {

constexpr const char* kActive = "OilActiveProcesses";

// Above 38 the coefficient is constant. Below, a viscosity of 10 gives 1.413 + 4.461 - 0.59 =
// 5.284, and at 38 the curve reaches about 9.85, close to the constant.
float F_ViscosityC4(float kinematicAt15) {
    return kinematicAt15 > 38.0f ? 10.0f : 1.413f + 0.4461f * kinematicAt15 - 0.0059f * kinematicAt15 * kinematicAt15;
}

// Builds the slick's starting state from VolInic, the API value and the water temperature, which
// must all be set beforehand. The density comes first because mass and viscosity depend on it.
void InitOilProperties(OilObject& o) {
    const float t = o.WaterTemperature;
    // An API value of 30 gives 141358.5 / 161.5, about 875 kg/m3.
    o.Density15 = 141358.5f / (o.API + 131.5f);
    o.VolumeOil = o.VolInic;
    o.Density = (1.0f - 0.0008f * (t - 15.0f)) * o.Density15;
    o.MassINI = o.Density * o.VolInic;
    o.MassOil = o.MassINI;
    // A negative ViscRef means that the kinematic viscosity was given instead. It is converted
    // with the density at its own temperature: 10 at a density of 900 becomes 9.
    if (o.ViscRef < 0.0f) {
        o.DensTempViscRef = o.Density15 * (1.0f - 0.0008f * (o.TempViscRef - 15.0f));
        o.ViscRef = o.ViscCinRef / 1e6f * o.DensTempViscRef * 1000.0f;
    }
    o.Viscosity = o.ViscRef * std::exp(5000.0f * (1.0f / (t + 273.15f) - 1.0f / (o.TempViscRef + 273.15f)));
    o.KinematicViscosity = o.Viscosity / 1000.0f * 1e6f / o.Density;
    o.ViscInic = o.Viscosity;
    // Brings the viscosity back to 15 degrees (288.15 K), the temperature F_ViscosityC4 expects.
    // For warmer water the exponent is positive, as the oil is thicker at 15 degrees.
    const float at15 = o.KinematicViscosity * std::exp(5000.0f * (1.0f / 288.15f - 1.0f / (t + 273.15f)));
    o.ViscosityC4 = F_ViscosityC4(at15);
}

// The theoretical Fay area; D receives the relative density difference when
// the slick is still thicker than its terminal thickness.
void FaySpreadingArea(OilObject& o, float DT, float waterDensity, float& D) {
    // A thin slick stops growing: its area stays as it is, or starts from Area on the first step,
    // and D keeps the caller's value.
    if (o.OilThickness < o.MinThickness) {
        if (o.FirstActiveStep) o.TeoricalArea = o.Area;
        return;
    }
    D = (waterDensity - o.Density) / waterDensity;
    // Double precision is needed for the fifth power: a volume of 1e6 gives 1e30 / 1e-12 = 1e42,
    // beyond the range of a float.
    const double v0 = o.VolInic;
    o.FayAreaCoef = static_cast<float>(1.6512997958360869 * std::cbrt(D * Gravity * v0 * v0 / 0.001));
    if (o.FirstActiveStep) {
        o.FayAreaCoefOld = o.FayAreaCoef;
        o.TeoricalArea = static_cast<float>(2.6714820328754607 * std::pow(std::pow(v0, 5) * Gravity * D / 1e-12, 1.0 / 6.0));
    } else {
        // The area follows coefficient times the square root of time, so the squared ratio is the
        // age at which the old coefficient gives the present area. With a steady coefficient of 2
        // and an area of 20 the age is 100; DT = 44 makes it 144 and the area 24. A changed
        // density thus alters the growth without needing the slick's true age.
        const double ratio = static_cast<double>(o.TeoricalArea) / o.FayAreaCoefOld;
        o.TeoricalArea = static_cast<float>(o.FayAreaCoef * std::sqrt(ratio * ratio + DT));
        o.FayAreaCoefOld = o.FayAreaCoef;
    }
}

void GradientVelocities(OilObject& o, float D) {
    const float v0 = o.VolInic;
    const float K =
        std::pow(D, 1.6f) * o.UserCoefVelMancha * Gravity * std::pow(v0 * v0 / 0.001f, 1.0f / 6.0f);
    const Size3D& w = o.WorkSize;
    const int k = w.KUB;
    const View2D& th = o.SlickThickness;
    // The loop goes one past JUB because a row has one more face than it has cells. The velocity
    // is positive towards higher j when cell j - 1 is thicker, and a face whose flag is not 1 gets
    // 0.
    for (int j = w.JLB; j <= w.JUB + 1; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i)
            o.SpreadingVelocityX(i, j) =
                o.ComputeFacesU3D(i, j, k) == 1 ? K * (th(i, j - 1) - th(i, j)) / o.DZX(i, j - 1) : 0.0f;
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB + 1; ++i)
            o.SpreadingVelocityY(i, j) =
                o.ComputeFacesV3D(i, j, k) == 1 ? K * (th(i - 1, j) - th(i, j)) / o.DZY(i - 1, j) : 0.0f;
}

void FayVelocity(OilObject& o, float D, float DT) {
    const float v0 = o.VolInic;
    const float c = 0.06570313f * std::cbrt(D * Gravity * v0 * v0 / 0.001f);
    o.FayVelocityCoef = c;
    if (o.FirstActiveStep) {
        o.FayVelocityState = c / std::sqrt(2.617295f * std::cbrt(v0 / (D * Gravity * 1e-6f)));
    } else {
        // The same device as for the area: the state is c over the square root of time, so the
        // squared ratio recovers the age before DT is added. With c = 2 and a state of 0.2 the age
        // is 100, and DT = 44 lowers the state to 2 / 12.
        const float ratio = o.FayVelocityCoefOld / o.FayVelocityState;
        o.FayVelocityState = c / std::sqrt(ratio * ratio + DT);
    }
    o.FayVelocityCoefOld = c;
    // Treats the state as a diffusion coefficient K: a spread of sqrt(2 * K * DT) over one step is
    // a speed of sqrt(2 * K / DT). DT must be positive.
    o.SpreadingVelocity = std::sqrt(2.0f * o.FayVelocityState / DT);
}

}  // namespace

float F_FayArea(float VolInic, std::optional<float> API, ED::EnterDataHandle EnterDataID) {
    float api = NullReal;
    // An API value passed in wins over the data file; with neither source the call is fatal.
    if (API) {
        api = *API;
    } else if (EnterDataID) {
        OilOptionsAPI(EnterDataID, ED::FromFile, api);
    } else {
        ED::ReportError(ED::FATAL, ED::INTERNAL, "Function  F_FayArea; Module ModuleOil. ERR00");
    }
    const float rho = 141358.5f / (api + 131.5f) * 0.9976f;
    // Water is fixed at 1027 here. Denser oil, below an API value of about 5.8, would make d
    // negative, and its sixth root is not a real number.
    if (rho > 1027.0f) ED::ReportError(ED::FATAL, ED::INTERNAL, "Function  F_FayArea; Module ModuleOil. ERR01");
    const double d = (1027.0 - rho) / 1027.0;
    const double v = VolInic;
    return static_cast<float>(2.6714820328754607 * std::pow(std::pow(v, 5) * Gravity * d / 1e-12, 1.0 / 6.0));
}

void OilActiveProcesses(OilHandle ObjOil, View2D SlickThickness, float WaterTemperature, float WaterDensity,
                        float VolInic, float DT, std::optional<float> AreaTotal, int* STAT) {
    if (!Enter(Gate::Modify, HeaderOf(ObjOil), STAT)) return;
    OilObject& o = *ObjOil;
    ScopedWriteLock lock(o.Header, OilLocks());
    int stat = -1;
    MT::GetComputeCurrentTime(o.ObjTime, o.CurrentTime, &stat);
    if (stat != SUCCESS_) OilFatal(kActive, "ERR01");

    if (o.CurrentTime >= o.NextActiveComputeTime) {
        if (SlickThickness.IsNull()) OilFatal(kActive, "ERR02");
        // The object borrows the caller's view for this step; the scope exit clears it so that no
        // reference outlives the call.
        o.SlickThickness = SlickThickness;
        ScopeExit clearThickness([&] { o.SlickThickness.Clear(); });

        auto mapBack = [&o](const char* code) {
            return [&o, code](View3DInt& v) {
                int s = -1;
                ModuleMap::UngetMap3D(o.ObjMap, v, &s);
                if (s != SUCCESS_) OilFatal(kActive, code);
            };
        };
        auto gridBack = [&o](const char* code) {
            return [&o, code](View2D& v) {
                int s = -1;
                ModuleHorizontalGrid::UngetHorizontalGrid(o.ObjHorizontalGrid, v, &s);
                if (s != SUCCESS_) OilFatal(kActive, code);
            };
        };
        LentView<View3DInt> facesU(HeaderOf(o.ObjMap), mapBack("ERR08a"));
        LentView<View3DInt> facesV(HeaderOf(o.ObjMap), mapBack("ERR08b"));
        LentView<View2D> dzx(HeaderOf(o.ObjHorizontalGrid), gridBack("ERR06"));
        LentView<View2D> dzy(HeaderOf(o.ObjHorizontalGrid), gridBack("ERR07"));
        {
            // One call delivers both face views, so they are received in locals and then handed to
            // their separate holders.
            View3DInt u, v;
            stat = -1;
            ModuleMap::GetComputeFaces3D(o.ObjMap, &u, &v, nullptr, nullptr, &stat);
            if (stat != SUCCESS_) OilFatal(kActive, "ERR03");
            facesU.Take([&](View3DInt& view) { view = u; });
            facesV.Take([&](View3DInt& view) { view = v; });
        }
        dzx.Take([&](View2D& view) {
            stat = -1;
            ModuleHorizontalGrid::GetHorizontalGrid(o.ObjHorizontalGrid, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                    &view, nullptr, nullptr, nullptr, nullptr, nullptr, &stat);
            if (stat != SUCCESS_) OilFatal(kActive, "ERR04");
        });
        dzy.Take([&](View2D& view) {
            stat = -1;
            ModuleHorizontalGrid::GetHorizontalGrid(o.ObjHorizontalGrid, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                    nullptr, &view, nullptr, nullptr, nullptr, nullptr, &stat);
            if (stat != SUCCESS_) OilFatal(kActive, "ERR05");
        });
        // GradientVelocities reads the views through the object, so these copies must be in place
        // before spreading is computed.
        o.ComputeFacesU3D = *facesU;
        o.ComputeFacesV3D = *facesV;
        o.DZX = *dzx;
        o.DZY = *dzy;

        o.WaterTemperature = WaterTemperature;
        // The water temperature is stored just before because InitOilProperties reads it. The area
        // then gives the first thickness, which FaySpreadingArea compares with the minimum.
        if (o.FirstActiveStep) {
            o.VolInic = VolInic;
            InitOilProperties(o);
            o.Area = AreaTotal ? *AreaTotal : F_FayArea(o.VolInic, o.API);
            o.OilThickness = o.VolInic / o.Area;
            o.EmulsionThickness = o.OilThickness;
        }
        // Resetting both fields leaves them at 0 when the slick is thin or the gradient method is
        // not in use.
        o.SpreadingVelocityX.Fill(0.0f);
        o.SpreadingVelocityY.Fill(0.0f);
        float D = 0.0f;
        FaySpreadingArea(o, DT, WaterDensity, D);
        if (o.OilSpreading) {
            // This is the same test as in FaySpreadingArea, so the velocity functions run only
            // when D has been set.
            const bool thin = o.OilThickness < o.MinThickness;
            if (o.SpreadingMethod == ThicknessGradient) {
                if (!thin) GradientVelocities(o, D);
            } else if (o.SpreadingMethod == Fay) {
                if (thin) {
                    o.SpreadingVelocity = 0.0f;
                } else {
                    FayVelocity(o, D, DT);
                }
            }
        }
        o.NextActiveComputeTime = MT::TimePlusSeconds(o.CurrentTime, DT);
        // Cleared after the spreading functions, which use it to choose their starting formulas.
        o.FirstActiveStep = false;

        // The object's copies are cleared before the views go back to their owners, so it keeps
        // none that has been returned.
        o.ComputeFacesU3D.Clear();
        o.ComputeFacesV3D.Clear();
        o.DZX.Clear();
        o.DZY.Clear();
        dzx.GiveBack();
        dzy.GiveBack();
        facesU.GiveBack();
        facesV.GiveBack();
    }
    MT::NullTime(o.CurrentTime);
    lock.Release();
    SetStat(STAT, SUCCESS_);
}

}  // namespace ModuleOil
