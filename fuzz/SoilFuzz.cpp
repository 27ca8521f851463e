// The soil data file read as the soil's construction reads it, on a 3 x 4 grid
// of three layers: the options and output instants, the arrays of the record,
// then the property blocks with their initial fields and their lateral, top
// and bottom boundaries. After a line "@@FIELD@@" comes the field file
// "field.dat", after "@@BOXES@@" the box file "boxes.dat" (read by the box
// module itself) and after "@@CONTINUATION@@" the continuation file
// "soil.fin", read into the water content once the blocks are read. A water
// content read whole is written through the soil's own writer and read back
// bit for bit. The same files then go through the soil's own construction on
// the grid's services (the file-name list names "soil.fin" as the initial
// file, read when the data file says CONTINUOUS), one due step of a second
// with a thin water layer over every column (its halvings and iterations
// bounded), and the kill, which writes its continuation file.
#include "FuzzGrid.h"

#include "foundation/EnterDataReader.h"
#include "foundation/Text.h"
#include "platform/FileUnits.h"
#include "sediments/soil/SoilRecord.h"

#include <algorithm>
#include <cstring>
#include <memory>

using namespace tidra::fuzz;
namespace SOIL = ModuleSoil;
namespace ED = ModuleEnterData;

namespace {

std::string Depths() {
    return BathymetryText(3, 4, {2.5f, 1.5f, 0.5f, -99.0f, 2.5f, 2.5f, 2.5f, 2.5f, 1.5f, -99.0f, 2.5f, 0.5f});
}

void Run(bool continuation) {
    const ModuleTime::DateTime begin = FuzzDate(2003, 6, 1);
    ModelGrid grid(Depths(), ThreeLayers(), begin, FuzzDate(2003, 6, 2), 3600.0f, true);
    ModuleMap::MapHandle map = grid.Map;
    auto soil = std::make_unique<SOIL::SoilObject>();
    SOIL::SoilObject& me = *soil;
    const ModuleGeometry::GeometryInstance& g = *map->ObjGeometry;
    me.Size = g.Size;
    me.WorkSize = g.WorkSize;
    me.ObjMap = map;
    me.ObjGeometry = map->ObjGeometry;
    me.ObjBathymetry = g.ObjBathymetry;
    me.ObjHorizontalGrid = g.ObjHorizontalGrid;
    me.ObjHorizontalMap = g.ObjHorizontalMap;
    me.ObjTime = grid.Clock;
    me.BeginTime = begin;
    me.EndTime = FuzzDate(2003, 6, 2);
    me.InitialFileName = tidra::CutPad(ScratchDir() + "/soil.fin", SOIL::NameLength);
    me.FinalFileName = tidra::CutPad(ScratchDir() + "/final.fin", SOIL::NameLength);
    tidra::ScopeExit release([&] {
        Release("giving back the views", [&] { SOIL::ReadUnLockExternalModules(me); });
        Check(me.ObjFieldFile == nullptr, "a field file was left open");
        Check(me.ObjBoxDif == nullptr, "a box instance was left alive");
        if (me.ObjEnterData) {
            Release("closing the data file", [&] {
                if (me.ObjEnterData->BlockLock) ED::Block_Unlock(me.ObjEnterData, me.ObjEnterData->BlockClientNumber);
                ED::KillEnterData(me.ObjEnterData);
            });
        }
    });
    ShowStop([&] {
        int stat = 0;
        ED::ConstructEnterData(ScratchDir() + "/soil.dat", me.ObjEnterData, nullptr, 1, &stat);
        Check(stat == 0, "the data file opens");
        SOIL::Construct_OutPutTime(me);
        SOIL::SoilOptions(me);
        SOIL::AllocateVariables(me);
        SOIL::ReadLockExternalModules(me);
        SOIL::InicFields(me);
        if (continuation) SOIL::Read_Final_Soil_File(me);
        // The writer's file read back gives the same water content.
        const tidra::Array3D<float> theta = me.Theta;
        SOIL::Write_Final_Soil_File(me);
        me.InitialFileName = me.FinalFileName;
        SOIL::Read_Final_Soil_File(me);
        Check(std::memcmp(theta.Data(), me.Theta.Data(), theta.Size() * sizeof(float)) == 0,
              "the continuation file gives back the water content");
    });
}

// What a construction or step that stopped leaves in the instance, given back,
// and the instance freed.
void Abandon(SOIL::SoilHandle& soil) {
    SOIL::SoilObject& me = *soil;
    Release("giving back what a stopped soil holds", [&] {
        if (me.External) SOIL::ReadUnLockExternalModules(me);
        if (me.ObjEnterData) {
            if (me.ObjEnterData->BlockLock) ED::Block_Unlock(me.ObjEnterData, me.ObjEnterData->BlockClientNumber);
            ED::KillEnterData(me.ObjEnterData);
        }
        if (me.ObjHDF) ModuleHDFOutput::HDFCloseFile(me.ObjHDF);
        if (me.AsciiUnit != 0 && platform::IsUnitConnected(me.AsciiUnit)) ED::UnitsManager(me.AsciiUnit, 0);
        if (me.ObjBoxDif) ModuleBoxDif::KillBoxDif(me.ObjBoxDif);
        if (me.ObjTimeSerie) ModuleTimeSerie::KillTimeSerie(me.ObjTimeSerie);
        if (me.ObjMap) ModuleMap::KillMap(me.ObjMap);
        if (me.ObjGeometry) ModuleGeometry::KillGeometry(me.ObjGeometry);
        if (me.ObjHorizontalMap) ModuleHorizontalMap::KillHorizontalMap(me.ObjHorizontalMap);
        if (me.ObjHorizontalGrid) ModuleHorizontalGrid::KillHorizontalGrid(me.ObjHorizontalGrid);
        if (me.ObjBathymetry) ModuleBathymetry::DeassociateObjBathymetry(me.ObjBathymetry);
        if (me.ObjTime) ModuleTime::KillComputeTime(me.ObjTime);
    });
    delete soil;
    soil = nullptr;
}

void StartAndStep() {
    // A step of one second: a step that does not converge is halved down to
    // the smallest sub-step, and covered by as many sub-steps.
    ModelGrid grid(Depths(), ThreeLayers(), FuzzDate(2003, 6, 1), FuzzDate(2003, 6, 2), 1.0f);
    WriteInput("nomfich.dat", "ROOT : run\nSOIL_DATA : soil.dat\nOUT_SOIL : results.hdf\nINI_SOIL : soil.fin\n"
                              "OUT_CONT_SOIL : out.fin\nASCII_SOIL : iterations.soi\n");
    SOIL::SoilHandle soil = nullptr;
    tidra::ScopeExit release([&] {
        if (soil) Abandon(soil);
    });
    ModuleGeometry::GeometryHandle g = grid.Map->ObjGeometry;
    ModuleBathymetry::BathymetryHandle bathymetry = g->ObjBathymetry;
    ModuleHorizontalMap::HorizontalMapHandle horizontalMap = g->ObjHorizontalMap;
    ModuleHorizontalGrid::HorizontalGridHandle horizontalGrid = g->ObjHorizontalGrid;
    ModuleMap::MapHandle map = grid.Map;
    int stat = -1;
    ShowStop([&] {
        SOIL::StartSoil(soil, soil, grid.Clock, bathymetry, horizontalMap, horizontalGrid, g, map, &stat);
        Check(stat == 0, "StartSoil answered a status other than 0");
        // One step stays short: sub-steps of no less than a quarter second and
        // ten iterations an attempt, whatever the data file asks.
        if (!(soil->MinimumDT >= 0.25f)) soil->MinimumDT = 0.25f;
        soil->LimitIter = std::min(soil->LimitIter, 10);
        const tidra::Size2D size = grid.Size2D();
        const tidra::Array2D<float> layer(tidra::BoundsOf(size), 0.01f), atmosphere(tidra::BoundsOf(size), 0.0f);
        const tidra::Array2D<int> points(tidra::BoundsOf(size), 1), auxiliary(tidra::BoundsOf(size), 0);
        ModuleTime::ActualizeCurrentTime(grid.Clock, 1.0f);
        float dt = -1.0f;
        SOIL::View2DReal8 flux;
        stat = -1;
        SOIL::ModifySoil(soil, dt, layer, flux, atmosphere, true, points, auxiliary, &stat);
        Check(stat == 0, "ModifySoil answered a status other than 0");
        Check(dt > 0.0f, "the due step ran");
    });
    Release("killing the soil", [&] { SOIL::KillSoil(soil); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto parts = SplitFiles(Bytes(data, size), "soil.dat", {"FIELD", "BOXES", "CONTINUATION"});
    RunInput([&] {
        WriteInput("soil.dat", parts["soil.dat"]);
        for (const auto& [marker, name] : std::map<std::string, std::string>{
                 {"FIELD", "field.dat"}, {"BOXES", "boxes.dat"}, {"CONTINUATION", "soil.fin"}})
            if (parts.count(marker)) WriteInput(name, parts[marker]);
        Run(parts.count("CONTINUATION") != 0);
        StartAndStep();
    });
    return 0;
}
