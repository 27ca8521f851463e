// The sediment properties read from their data file "sediment.dat" and the
// files it names ("field.dat", "field2d.dat", "initial.hdf"): the 3-D
// characteristic of the prefix "SD", the 2-D one of the prefix "DFR", then the
// property list (each block's identity, values with the initial
// concentrations and their consistency check, processes with their
// parameters, outputs), the rate list and the box-flux output set-up, on a
// step of 60 s over one day. The grid is 2 x 2 cells of three layers with
// land; the box files go to the box-flux fake, which answers with fixed maps
// of two boxes.
#pragma once

#include "FuzzModel.h"
#include "FuzzSupport.h"

#include "ModuleBoxDif/BoxDifFake.h"
#include "foundation/EnterDataReader.h"
#include "foundation/Text.h"
#include "geometry/Geometry.h"
#include "geometry/Map.h"
#include "sediments/properties/SedimentProperties.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace tidra::fuzz {

namespace SP = ModuleSedimentProperties;
namespace ED = ModuleEnterData;
namespace BOXFAKE = ModuleBoxDif::fake;

inline void ScriptSedimentBoxes() {
    BOXFAKE::Reset();
    BOXFAKE::Script& s = BOXFAKE::Scripted();
    s.Boxes2D.Allocate(tidra::Bounds<2>{{0, 0}, {3, 3}}, -999999);
    s.Boxes3D.Allocate(tidra::Bounds<3>{{0, 0, 0}, {3, 3, 4}}, -999999);
    for (int j = 1; j <= 2; ++j) {
        s.Boxes2D(1, j) = 1;
        s.Boxes2D(2, j) = j == 1 ? 2 : 0;
        for (int k = 1; k <= 3; ++k) {
            s.Boxes3D(1, j, k) = 1;
            s.Boxes3D(2, j, k) = j == 1 ? 2 : -1;
        }
    }
    s.NumberOfBoxes2D = 2;
    s.NumberOfBoxes3D = 2;
}

// The grid objects: the map holds the clock, the geometry and what the
// geometry holds.
inline ModuleMap::MapHandle BuildSedimentMap(const std::string& bathymetry, const std::string& domain) {
    int stat = 0;
    ModuleBathymetry::BathymetryHandle b = nullptr;
    ModuleBathymetry::STARTBATIM(b, b, bathymetry, std::nullopt, std::nullopt, &stat);
    ModuleHorizontalGrid::HorizontalGridHandle grid = nullptr;
    ModuleHorizontalMap::HorizontalMapHandle horizontalMap = nullptr;
    ModuleGeometry::GeometryHandle geometry = nullptr;
    ModuleGeometry::ConstructGeometry(geometry, geometry, b, grid, horizontalMap, FuzzDate(2003, 6, 1), domain, &stat);
    ModuleBathymetry::DeassociateObjBathymetry(b);
    ModuleTime::ComputeTimeHandle clock = nullptr;
    ModuleTime::StartComputeTime1(clock, clock, FuzzDate(2003, 6, 1), FuzzDate(2003, 6, 2), 60.0f, 1.0f, false, &stat);
    ModuleMap::MapHandle map = nullptr;
    ModuleMap::ConstructMap(map, map, geometry, geometry->ObjBathymetry, geometry->ObjHorizontalGrid,
                            geometry->ObjHorizontalMap, clock, &stat);
    ModuleGeometry::KillGeometry(geometry);
    ModuleTime::KillComputeTime(clock);
    return map;
}

inline void ReadFields(SP::SedimentPropertiesObject& me) {
    tidra::Characteristic3D density;
    SP::Construct_3D_Characteristics(me, density, "Sediment_DryDensity", "SD", "Sediment_DryDensity", ED::FromFile,
                                     2000.0f);
    tidra::Characteristic2D rate;
    SP::Construct_2D_Characteristics(me, rate, "Diff_Rate", "DFR", "Diff_Rate", ED::FromFile, 0.0f);
    SP::Construct_PropertyList(me, tidra::CutPad("<beginsedimentproperty>", 128),
                               tidra::CutPad("<endsedimentproperty>", 128));
    SP::Construct_SedimentRateList(me, tidra::CutPad("<beginsedimentrate>", 128),
                                   tidra::CutPad("<endsedimentrate>", 128));
    SP::StartOutputBoxFluxes(me);
}

// Writes files, reads the fields and lists; done runs on the instance after
// a read, before its release.
inline void RunSedimentProperties(const std::map<std::string, std::string>& files,
                                  const std::function<void(SP::SedimentPropertiesObject&)>& done = {}) {
    for (const auto& [name, bytes] : files) WriteInput(name, bytes);
    const std::string bathymetry = WriteInput("bathymetry.dat", BathymetryText(2, 2, {2.5f, 1.5f, 0.5f, -99.0f}));
    const std::string domain = WriteInput(
        "domain.dat",
        "<begindomain>\nID : 1\nTYPE : CARTESIAN\nLAYERS : 3\nLAYERTHICKNESS : 1 1 1\nDOMAINDEPTH : -99\n<enddomain>\n");
    const std::string dir = ScratchDir();
    RunInput([&] {
        ScriptSedimentBoxes();
        ModuleMap::MapHandle map = BuildSedimentMap(bathymetry, domain);
        auto me = std::make_unique<SP::SedimentPropertiesObject>();
        me->Header.Users = 1;
        me->Size = map->Size;
        me->WorkSize = map->WorkSize;
        me->ObjMap = map;
        me->ObjGeometry = map->ObjGeometry;
        me->ObjBathymetry = map->ObjBathymetry;
        me->ObjHorizontalMap = map->ObjHorizontalMap;
        me->ObjHorizontalGrid = map->ObjHorizontalGrid;
        me->ObjTime = map->ObjTime;
        me->InitialFile = dir + "/initial.hdf";
        me->SedimentDT = 60.0f;
        me->ActualTime = FuzzDate(2003, 6, 1);
        me->EndTime = FuzzDate(2003, 6, 2);
        tidra::ScopeExit release([&] {
            // The box-flux output keeps its box instance for the instance's life.
            if (me->ObjBoxDif) BOXFAKE::Destroy(me->ObjBoxDif);
            Check(me->ObjBoxDif == nullptr && BOXFAKE::Live().empty(), "a box instance was left alive");
            BOXFAKE::Reset();
            if (me->ObjEnterData) {
                Release("closing the data file", [&] {
                    int stat = 0;
                    if (me->ObjEnterData->BlockLock)
                        ED::Block_Unlock(me->ObjEnterData, me->ObjEnterData->BlockClientNumber, &stat);
                    ED::KillEnterData(me->ObjEnterData, &stat);
                });
            }
            Release("giving the water points back", [&] {
                int stat = 0;
                if (!me->WaterPoints3D.IsNull()) ModuleMap::UngetMap3D(map, me->WaterPoints3D, &stat);
            });
            CheckIdle(&map->Header, "the map");
            Release("killing the map", [&] { ModuleMap::KillMap(map); });
        });
        int stat = 0;
        ED::ConstructEnterData(dir + "/sediment.dat", me->ObjEnterData, nullptr, 1, &stat);
        ShowStop([&] { ReadFields(*me); });
        if (done) done(*me);
    });
}

}  // namespace tidra::fuzz
