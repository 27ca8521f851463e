// ModuleWaterProperties: the exchanges through the water surface: heat for
// the temperature, re-aeration for the oxygen and the arsenic brought by the
// irrigation water, each in the top layer of the water column.
#include "waterproperties/WaterPropertiesProcesses.h"
#include "waterproperties/WaterPropertiesProcessesSupport.h"

#include "foundation/Format.h"
#include "foundation/Text.h"
#include "geometry/Geometry.h"
#include "grid/HorizontalGrid.h"
#include "grid/HorizontalMap.h"

#include <cmath>

namespace ModuleWaterProperties {

using namespace tidra;
using namespace processes;

namespace {

namespace SU = ModuleSurface;
namespace HG = ModuleHorizontalGrid;

constexpr int TemperatureID = 1;
constexpr int OxygenID = 16;
constexpr int DissolvedArsenicID = 22;

std::string SurfaceText(std::string_view error) { return StopText("Surface_Processes", error); }

// The oxygen saturation (mg/l) of fresh water at temperature T (degrees C).
float OxygenSaturation(float T) { return std::exp(7.7117f - 1.31403f * std::log(T + 45.93f)); }

}  // namespace

// Borrows the grid, map and geometry views once, walks the property list and changes the top layer
// KUB of each due property in place, then gives the views back. A later property in the list
// therefore sees what an earlier one has already changed in this call.
void Surface_Processes(WaterPropertiesHandle WaterPropertiesID) {
    using Real8 = Array3DView<const double>;
    using Map2D = ModuleHorizontalMap::MapView;
    WaterPropertiesInstance& me = *WaterPropertiesID;
    Watch watch("Surface_Processes");
    // Builds the release action of a LentView. The unget call and the error text are copied into
    // it, so it stays usable after this line and each view reports a refused release under its own
    // code.
    const auto giving = [](auto unget, std::string error) {
        return [unget, error](auto& view) {
            int stat = -1;
            unget(view, &stat);
            if (stat != SUCCESS_) Stop(SurfaceText(error));
        };
    };
    const auto gridBack = [&me](HG::View2D& v, int* s) { HG::UngetHorizontalGrid(me.ObjHorizontalGrid, v, s); };
    LentView<HG::View2D> widthA(HeaderOf(me.ObjHorizontalGrid), giving(gridBack, "ERR08"));
    LentView<HG::View2D> widthB(HeaderOf(me.ObjHorizontalGrid), giving(gridBack, "ERR09"));
    int stat = -1;
    // One grid call fills both widths, so the two Take calls are nested: each view needs its own
    // record of being held, because each is given back separately.
    widthA.Take([&](HG::View2D& a) {
        widthB.Take([&](HG::View2D& b) {
            HG::GetHorizontalGrid(me.ObjHorizontalGrid, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &a, nullptr, nullptr,
                                  &b, &stat);
            if (stat != SUCCESS_) Stop(SurfaceText("ERR01"));
        });
    });
    OpenPointsView open(me, [] { Stop(SurfaceText("ERR02")); }, [] { Stop(SurfaceText("ERR10")); });
    WaterPointsView water(me, SurfaceText("ERR02a"), SurfaceText("ERR10a"));
    const auto mapBack = [&me](Map2D& v, int* s) { ModuleHorizontalMap::UngetHorizontalMap(me.ObjHorizontalMap, v, s); };
    LentView<Map2D> open2D(HeaderOf(me.ObjHorizontalMap), giving(mapBack, "ERR10b"));
    open2D.Take([&](Map2D& v) {
        ModuleHorizontalMap::GetOpenPoints2D(me.ObjHorizontalMap, v, &stat);
        if (stat != SUCCESS_) Stop(SurfaceText("ERR18"));
    });
    const auto volumeBack = [&me](Real8& v, int* s) { ModuleGeometry::UngetGeometry3Dreal8(me.ObjGeometry, v, s); };
    LentView<Real8> volume(HeaderOf(me.ObjGeometry), giving(volumeBack, "ERR11"));
    volume.Take([&](Real8& v) {
        ModuleGeometry::GetGeometryVolumes(me.ObjGeometry, &v, nullptr, nullptr, nullptr, nullptr, &stat);
        if (stat != SUCCESS_) Stop(SurfaceText("ERR03b"));
    });
    // The instance holds the point views while they are lent.
    me.OpenPoints3D = *open;
    me.WaterPoints3D = water.View();
    // Runs on a normal return and on a stop alike. Being declared after the views, it is destroyed
    // before them when a stop unwinds, so the instance drops its copies before the lent views
    // themselves end.
    ScopeExit clear([&me] {
        me.OpenPoints3D.Clear();
        me.WaterPoints3D.Clear();
    });

    const Size3D& w = me.WorkSize;
    const int kub = w.KUB;
    for (WaterProperty* p = me.FirstProperty; p; p = p->Next) {
        // A property with surface fluxes that has no case below is refused at its first due
        // instant, not before, because the test for being due comes first.
        if (!p->SurfaceFluxes || !DueNow(me, *p)) continue;
        Array3D<float>& c = p->Concentration;
        const float dt = p->DTInterval;
        switch (p->ID.IDNumber) {
            case TemperatureID: ComputeSurfaceHeatFluxes(WaterPropertiesID, *p); break;
            case OxygenID: {
                // The temperature is found by its number and need not be due itself: the oxygen
                // uses the values it holds at this point of the list.
                WaterProperty* temperature = nullptr;
                int found = -1;
                Search_Property(WaterPropertiesID, temperature, std::nullopt, TemperatureID, &found);
                if (found != SUCCESS_) {
                    WriteLine("Cant calculate oxygen flux through surface without temperature");
                    Stop(SurfaceText("ERR04"));
                }
                // The top-layer temperature, in the instance's work field.
                Array2D<float>& top = me.SurfaceTemperature;
                const Size3D& s = me.Size;
                const Bounds<2> horizontal = BoundsOf(Size2D{s.ILB, s.IUB, s.JLB, s.JUB});
                // The work field is kept between calls and allocated anew when it is missing or
                // its bounds no longer match. The loop below fills the working area, land
                // included; the values of closed cells are copied but not used in the re-aeration.
                if (!top.Allocated() || top.GetBounds() != horizontal) top.Allocate(horizontal, NullReal);
                for (int j = w.JLB; j <= w.JUB; ++j)
                    for (int i = w.ILB; i <= w.IUB; ++i) top(i, j) = temperature->Concentration(i, j, kub);
                const SU::View2D topView(top);
                int o2ID = 0;
                SU::GetSurfacePropertiesIDs(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                            &o2ID);
                SurfaceField o2(me, SurfaceText("ERR06"));
                if (o2.Ask(o2ID, &topView) != SUCCESS_) {
                    WriteLine("Error calculating oxygen flux through surface");
                    Stop(SurfaceText("ERR05"));
                }
                const SU::View2D& k = *o2;
                for (int j = w.JLB; j <= w.JUB; ++j) {
                    for (int i = w.ILB; i <= w.IUB; ++i) {
                        if (open(i, j, kub) != 1) continue;
                        const float C = c(i, j, kub);
                        // The gain is the oxygen mass crossing the surface: positive below
                        // saturation, negative above it. At 20 degrees the saturation is about
                        // 9.1; with C = 8, k = 0.00001, dt = 3600 and a 100 by 100 cell of volume
                        // 10000, the gain is about 394 and C rises by about 0.039 to 8.039.
                        const float gain = (OxygenSaturation(top(i, j)) - C) * k(i, j) * dt * (*widthA)(i, j) *
                                           (*widthB)(i, j);
                        c(i, j, kub) = static_cast<float>(C + gain / (*volume)(i, j, kub));
                    }
                }
                o2.GiveBack();
                break;
            }
            case DissolvedArsenicID: {
                // The arsenic of the irrigation water is the surface's dissolved arsenic.
                int irrigationID = 0;
                int arsenicID = 0;
                SU::GetSurfacePropertiesIDs(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &irrigationID,
                                            nullptr, &arsenicID);
                SurfaceField arsenic(me, SurfaceText("ERR06c"));
                SurfaceField irrigation(me, SurfaceText("ERR06d"));
                if (arsenic.Ask(arsenicID, nullptr) != SUCCESS_) {
                    WriteLine("Error geting DissolvedArsenic from irrigation");
                    Stop(SurfaceText("ERR06a"));
                }
                // The outcome of this request is read from Held on the next line, unlike the
                // arsenic request above, which is judged by its returned status.
                irrigation.AskAny(irrigationID);
                if (!irrigation.Held()) Stop(SurfaceText("ERR06b"));
                const SU::View2D& a = *arsenic;
                const SU::View2D& q = *irrigation;
                for (int j = w.JLB; j <= w.JUB; ++j) {
                    for (int i = w.ILB; i <= w.IUB; ++i) {
                        // The arsenic asks for a water point in the top layer and an open point of
                        // the 2D map, not for an open point of the 3D map as the oxygen does.
                        if (water(i, j, kub) != 1 || (*open2D)(i, j) != 1) continue;
                        // Water flux times interval times its arsenic is the mass brought in,
                        // spread over the present cell volume. With q = 0.002, dt = 60, a = 0.05
                        // and a volume of 10, the mass is 0.006 and the concentration rises by
                        // 0.0006. The volume itself is not changed here.
                        c(i, j, kub) = static_cast<float>(c(i, j, kub) + q(i, j) * dt * a(i, j) / (*volume)(i, j, kub));
                    }
                }
                arsenic.GiveBack();
                irrigation.GiveBack();
                break;
            }
            default:
                // A property that asks for surface fluxes without a formula here ends the run, so
                // the request cannot go unnoticed.
                WriteLine("Surface Fluxes for " + TrimRight(p->ID.Name) + " not implemented");
                Stop(SurfaceText("ERR07"));
        }
    }

    // Each view goes back by an explicit call on the normal path, so that a refused release stops
    // with the text given to that view.
    widthA.GiveBack();
    widthB.GiveBack();
    open.GiveBack();
    water.GiveBack();
    open2D.GiveBack();
    volume.GiveBack();
}

}  // namespace ModuleWaterProperties
