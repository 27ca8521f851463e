// A soil record wired to a test grid and clock, as construction fills it
// before it reads the data file: the grid's sizes and services, the clock, and
// a run of one day from the geometry's time.
#pragma once

#include "sediments/soil/SoilRecord.h"

#include "geometry/GeometryFixtures.h"

namespace tidra::test::soil {

inline void WireToGridAndClock(ModuleSoil::SoilObject& me, ModuleMap::MapHandle map,
                               ModuleTime::ComputeTimeHandle clock) {
    ModuleGeometry::GeometryHandle g = map->ObjGeometry;
    me.Size = g->Size;
    me.WorkSize = g->WorkSize;
    me.ObjMap = map;
    me.ObjGeometry = g;
    me.ObjBathymetry = g->ObjBathymetry;
    me.ObjHorizontalGrid = g->ObjHorizontalGrid;
    me.ObjHorizontalMap = g->ObjHorizontalMap;
    me.ObjTime = clock;
    me.BeginTime = GeometryTime();
    me.EndTime = Date(2003, 6, 2);
}

}  // namespace tidra::test::soil
