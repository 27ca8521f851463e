// The water-properties data file ("DISPQUAL" of the file-name list): its
// property blocks and its water-quality rate blocks, read into an instance
// over a grid of 4 x 3 columns of three layers with land, with the files the
// blocks may name: after a line "@@BOXES@@" the box file "boxes.dat", after
// "@@FIELD@@" the concentration file "field.dat", after "@@INITIAL@@" the
// continuation file "initial.hdf". A read that ends without a stop leaves both
// lists linked in order, every field over the instance's bounds, the file's
// block lock given back, and no box object, second file or map view held.
#include "FuzzGrid.h"

#include "foundation/EnterDataInstance.h"
#include "foundation/EnterDataReader.h"
#include "foundation/Text.h"
#include "hdf/Statistic.h"
#include "hydrofile/HydroIntegration.h"
#include "waterproperties/WaterPropertiesRecords.h"

#include <bit>
#include <cstdint>
#include <map>
#include <memory>

using namespace ModuleWaterProperties;
using namespace tidra::fuzz;
namespace ED = ModuleEnterData;

namespace {

std::string Depths() {
    return BathymetryText(4, 3, {2.5f, 2.5f, 2.5f, 2.5f, 1.5f, -99.0f, 0.5f, 2.5f, 2.5f, 2.5f, 2.5f, 1.5f});
}

void CheckProperties(const WaterPropertiesInstance& w) {
    int count = 0;
    const WaterProperty* previous = nullptr;
    for (const WaterProperty* p = w.FirstProperty; p; previous = p, p = p->Next) {
        ++count;
        Check(p->Prev == previous, "the property list is not linked in order");
        Check(p->ID.IDNumber > 0, "a property without an identifier");
        Check(p->Concentration.GetBounds() == tidra::BoundsOf(w.Size), "a concentration misses the bounds");
        Check(p->BoundaryConcentration.GetBounds() == tidra::BoundsOf(w.Size), "boundary values miss the bounds");
        Check(!p->AdvDiff.BoundaryValues.Allocated() || p->AdvDiff.BoundaryCondition == 6,
              "fixed boundary values without their condition");
        Check(p->Variable || std::bit_cast<std::uint32_t>(p->DTInterval) == 0xDA0CAFFDu,
              "a fixed property with an interval");
    }
    Check(w.LastProperty == previous, "the tail of the property list is not its last property");
    Check(w.PropertiesNumber == count, "the property count and the list disagree");
}

void CheckRates(const WaterPropertiesInstance& w) {
    int count = 0;
    const WqRate* previous = nullptr;
    for (const WqRate* r = w.FirstWqRate; r; previous = r, r = r->Next) {
        ++count;
        Check(r->ID.IDNumber == count && r->Prev == previous, "the rate list is not numbered in order");
        Check(r->Field.GetBounds() == tidra::BoundsOf(w.Size), "a rate field misses the instance's bounds");
        for (float v : r->Field) Check(std::bit_cast<std::uint32_t>(v) == 0xDA0CAFFDu, "a rate field is not NullReal");
    }
    Check(w.LastWqRate == previous, "the tail of the rate list is not its last rate");
    Check(w.WqRatesNumber == (count == 0 ? NullInteger : count), "the rate count and the list disagree");
}

void Read(const std::map<std::string, std::string>& files) {
    std::string path;
    for (const auto& [name, text] : files) {
        const std::string written = WriteInput(name, text);
        if (name == "WaterProperties.dat") path = written;
    }
    ModelGrid grid(Depths(), ThreeLayers(), FuzzDate(2003, 6, 1), FuzzDate(2003, 6, 2), 60.0f);
    ModuleMap::MapHandle map = grid.Map;
    auto instance = std::make_unique<WaterPropertiesInstance>();
    WaterPropertiesHandle w = instance.get();
    w->Header.Users = 1;
    w->ObjMap = map;
    w->ObjGeometry = map->ObjGeometry;
    w->ObjBathymetry = map->ObjBathymetry;
    w->ObjHorizontalGrid = map->ObjHorizontalGrid;
    w->ObjHorizontalMap = map->ObjHorizontalMap;
    w->ObjTime = grid.Clock;
    w->Size = map->ObjGeometry->Size;
    w->WorkSize = map->ObjGeometry->WorkSize;
    w->PropertiesNumber = 0;
    w->ActualTime = FuzzDate(2003, 6, 1);
    w->EndTime = FuzzDate(2003, 6, 1, 3);
    w->InitialFile = "initial.hdf";
    ModuleHydroIntegration::StartHydroIntegration(w->ObjHydroIntegration, w->ObjHydroIntegration);
    tidra::ScopeExit release([&] {
        Check(!w->ObjEnterData2 && !w->ObjBoxDif, "a box object or a concentration file left open");
        Check(w->WaterPoints3D.IsNull() && w->BoundaryPoints2D.IsNull(), "a map view left lent");
        if (w->ObjEnterData) {
            Check(!w->ObjEnterData->BlockLock, "the blocks kept the block lock");
            Release("closing the data file", [&] { ED::KillEnterData(w->ObjEnterData); });
        }
        for (WaterProperty* p = w->FirstProperty; p; p = p->Next)
            if (p->StatisticID != 0)
                Release("killing a statistic", [&] { ModuleStatistic::KillStatistic(p->StatisticID); });
        Release("killing the integration", [&] { ModuleHydroIntegration::KillHydroIntegration(w->ObjHydroIntegration); });
        instance.reset();
    });
    int stat = 0;
    ED::ConstructEnterData(path, w->ObjEnterData, nullptr, 1, &stat);
    if (stat != tidra::SUCCESS_) return;
    ShowStop([&] {
        Construct_PropertyList(w, tidra::CutPad("<beginproperty>", TextWidth),
                               tidra::CutPad("<endproperty>", TextWidth));
        Construct_WqRatesList(w, tidra::CutPad("<beginwqrate>", TextWidth), tidra::CutPad("<endwqrate>", TextWidth));
    });
    CheckProperties(*w);
    CheckRates(*w);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto parts = SplitFiles(Bytes(data, size), "WaterProperties.dat", {"BOXES", "FIELD", "INITIAL"});
    std::map<std::string, std::string> files{{"WaterProperties.dat", parts["WaterProperties.dat"]}};
    for (const auto& [marker, name] : std::map<std::string, std::string>{
             {"BOXES", "boxes.dat"}, {"FIELD", "field.dat"}, {"INITIAL", "initial.hdf"}})
        if (parts.count(marker)) files[name] = parts[marker];
    RunInput([&] { Read(files); });
    return 0;
}
