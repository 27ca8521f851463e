// The soil data file read as the soil's construction reads it, on a 3 x 4 grid
// of three layers: the options and output instants, the arrays of the record,
// then the property blocks with their initial fields and their lateral, top
// and bottom boundaries. After a line "@@FIELD@@" comes the field file
// "field.dat", after "@@BOXES@@" the box file "boxes.dat" (read by the box
// module itself) and after "@@CONTINUATION@@" the continuation file
// "soil.fin", read into the water content once the blocks are read. A water
// content read whole is written through the soil's own writer and read back
// bit for bit.
#include "FuzzGrid.h"

#include "foundation/EnterDataReader.h"
#include "foundation/Text.h"
#include "sediments/soil/SoilRecord.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto parts = SplitFiles(Bytes(data, size), "soil.dat", {"FIELD", "BOXES", "CONTINUATION"});
    RunInput([&] {
        WriteInput("soil.dat", parts["soil.dat"]);
        for (const auto& [marker, name] : std::map<std::string, std::string>{
                 {"FIELD", "field.dat"}, {"BOXES", "boxes.dat"}, {"CONTINUATION", "soil.fin"}})
            if (parts.count(marker)) WriteInput(name, parts[marker]);
        Run(parts.count("CONTINUATION") != 0);
    });
    return 0;
}
