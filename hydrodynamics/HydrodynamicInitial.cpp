// ModuleHydrodynamic: the starting state of an instance: the geometry and
// compute faces that follow its initial water level, and the previous-step
// fields of a cold start.
#include "hydrodynamics/Hydrodynamic.h"

#include "foundation/Runtime.h"

#include <algorithm>

namespace ModuleHydrodynamic {

using namespace tidra;
using H = HydrodynamicObject;

void Initial_Geometry(HydrodynamicObject& HydrodynamicID, std::optional<View2D4> WaterLevel) {
    H& h = HydrodynamicID;
    const ModuleTime::DateTime now = h.CurrentTime;
    int stat = -1;
    LentView<ModuleMap::MapView> waterPoints(HeaderOf(h.MapID), [&](ModuleMap::MapView& view) {
        int s = -1;
        ModuleMap::UngetMap3D(h.MapID, view, &s);
        if (s != SUCCESS_) Stop("Sub. Initial_Geometry - ModuleHydrodynamic - ERR03.");
    });
    waterPoints.Take([&](ModuleMap::MapView& view) {
        ModuleMap::GetWaterPoints3D(h.MapID, view, &stat);
        if (stat != SUCCESS_) Stop("Sub. Initial_Geometry - ModuleHydrodynamic - ERR01.");
    });
    const View2D4 level = WaterLevel ? *WaterLevel : View2D4(h.WaterLevel);
    ModuleGeometry::ComputeInitialGeometry(h.GeometryID, *waterPoints, level, h.CONTINUOUS, h.CurrentTime, &stat);
    if (stat != SUCCESS_) Stop("Subroutine Initial_Geometry; Module ModuleHydrodynamic. ERR02");
    waterPoints.GiveBack();
    ModuleMap::UpdateComputeFaces3D(h.MapID, level, now, &stat);
    if (stat != SUCCESS_) Stop("Subroutine Initial_Geometry; module ModuleHydrodynamic. ERR004.");
}

void InitialOldState(HydrodynamicObject& HydrodynamicID) {
    H& h = HydrodynamicID;
    auto copy = [](auto& to, const auto& from) { std::copy(from.Data(), from.Data() + from.Size(), to.Data()); };
    copy(h.WaterLevelOld, h.WaterLevel);
    copy(h.VelocityUOld, h.VelocityU);
    copy(h.VelocityVOld, h.VelocityV);
}

}  // namespace ModuleHydrodynamic
