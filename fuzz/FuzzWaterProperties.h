// A water-properties instance over a grid of 4 x 3 columns of three layers
// with land, filled from a data file by its property and rate blocks, as the
// data-file and the final-state targets read it. A read that ends without a
// stop leaves both lists linked in order, every field over the instance's
// bounds, the file's block lock given back, and no box object, second file or
// map view held.
#pragma once

#include "FuzzGrid.h"

#include "foundation/EnterDataInstance.h"
#include "foundation/EnterDataReader.h"
#include "foundation/Text.h"
#include "hdf/Statistic.h"
#include "hydrofile/HydroIntegration.h"
#include "waterproperties/WaterPropertiesRecords.h"

#include <bit>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace tidra::fuzz {

namespace WP = ModuleWaterProperties;

inline std::string WaterPropertiesDepths() {
    // Twelve depths for the 4 x 3 columns; the -99 is the land cell, and the 0.5 and 1.5 values
    // give columns shallower than the 2.5 of the rest.
    return BathymetryText(4, 3, {2.5f, 2.5f, 2.5f, 2.5f, 1.5f, -99.0f, 0.5f, 2.5f, 2.5f, 2.5f, 2.5f, 1.5f});
}

// Walks the list once by Next, with previous one step behind, so Prev, the tail and the count are
// all tested against the same walk. For an empty list the loop does not run, and LastProperty must
// then be null and PropertiesNumber 0.
inline void CheckProperties(const WP::WaterPropertiesInstance& w) {
    int count = 0;
    const WP::WaterProperty* previous = nullptr;
    for (const WP::WaterProperty* p = w.FirstProperty; p; previous = p, p = p->Next) {
        ++count;
        Check(p->Prev == previous, "the property list is not linked in order");
        Check(p->ID.IDNumber > 0, "a property without an identifier");
        Check(p->Concentration.GetBounds() == tidra::BoundsOf(w.Size), "a concentration misses the bounds");
        Check(p->BoundaryConcentration.GetBounds() == tidra::BoundsOf(w.Size), "boundary values miss the bounds");
        // Works one way only: allocated boundary values require condition 6, but condition 6
        // without allocated values passes.
        Check(!p->AdvDiff.BoundaryValues.Allocated() || p->AdvDiff.BoundaryCondition == 6,
              "fixed boundary values without their condition");
        // Compares the bits, not the float value, so only this exact pattern passes. CheckRates
        // asks the same pattern of its fields.
        Check(p->Variable || std::bit_cast<std::uint32_t>(p->DTInterval) == 0xDA0CAFFDu,
              "a fixed property with an interval");
    }
    Check(w.LastProperty == previous, "the tail of the property list is not its last property");
    Check(w.PropertiesNumber == count, "the property count and the list disagree");
}

inline void CheckRates(const WP::WaterPropertiesInstance& w) {
    int count = 0;
    const WP::WqRate* previous = nullptr;
    for (const WP::WqRate* r = w.FirstWqRate; r; previous = r, r = r->Next) {
        ++count;
        // Stricter than for properties, whose identifiers need only be positive: here the third
        // rate in the list must carry the number 3.
        Check(r->ID.IDNumber == count && r->Prev == previous, "the rate list is not numbered in order");
        Check(r->Field.GetBounds() == tidra::BoundsOf(w.Size), "a rate field misses the instance's bounds");
        for (float v : r->Field) Check(std::bit_cast<std::uint32_t>(v) == 0xDA0CAFFDu, "a rate field is not NullReal");
    }
    Check(w.LastWqRate == previous, "the tail of the rate list is not its last rate");
    // An empty list is expected to leave NullInteger here, not 0, unlike PropertiesNumber, which
    // ReadWaterProperties sets to 0 before the read.
    Check(w.WqRatesNumber == (count == 0 ? WP::NullInteger : count), "the rate count and the list disagree");
}

// Reads the data file "WaterProperties.dat" of files (written first, with the
// others) into an instance; after the checks, done runs on the instance.
inline void ReadWaterProperties(const std::map<std::string, std::string>& files,
                                const std::function<void(WP::WaterPropertiesHandle)>& done = {}) {
    std::string path;
    // Files are written in the map's name order, and all of them exist before the read starts, so
    // the data file may refer to any of the others. The map has to hold "WaterProperties.dat", as
    // path is set from that entry alone.
    for (const auto& [name, text] : files) {
        const std::string written = WriteInput(name, text);
        if (name == "WaterProperties.dat") path = written;
    }
    // Declared before the instance and the release guard, so it is destroyed after both: the
    // instance borrows its map, geometry and clock handles from this grid.
    ModelGrid grid(WaterPropertiesDepths(), ThreeLayers(), FuzzDate(2003, 6, 1), FuzzDate(2003, 6, 2), 60.0f);
    ModuleMap::MapHandle map = grid.Map;
    auto instance = std::make_unique<WP::WaterPropertiesInstance>();
    WP::WaterPropertiesHandle w = instance.get();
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
    // Runs on every way out of the function, the early return and an exception included. The data
    // file, the statistics and the integration are reached through w, so the instance itself must
    // be freed last.
    tidra::ScopeExit release([&] {
        Check(!w->ObjEnterData2 && !w->ObjBoxDif, "a box object or a concentration file left open");
        Check(w->WaterPoints3D.IsNull() && w->BoundaryPoints2D.IsNull(), "a map view left lent");
        if (w->ObjEnterData) {
            Check(!w->ObjEnterData->BlockLock, "the blocks kept the block lock");
            Release("closing the data file", [&] { ModuleEnterData::KillEnterData(w->ObjEnterData); });
        }
        for (WP::WaterProperty* p = w->FirstProperty; p; p = p->Next)
            if (p->StatisticID != 0)
                Release("killing a statistic", [&] { ModuleStatistic::KillStatistic(p->StatisticID); });
        Release("killing the integration",
                [&] { ModuleHydroIntegration::KillHydroIntegration(w->ObjHydroIntegration); });
        instance.reset();
    });
    int stat = 0;
    ModuleEnterData::ConstructEnterData(path, w->ObjEnterData, nullptr, 1, &stat);
    // A data file that cannot be opened as such ends here without the list checks; the guard above
    // still cleans up.
    if (stat != tidra::SUCCESS_) return;
    ShowStop([&] {
        WP::Construct_PropertyList(w, tidra::CutPad("<beginproperty>", WP::TextWidth),
                                   tidra::CutPad("<endproperty>", WP::TextWidth));
        WP::Construct_WqRatesList(w, tidra::CutPad("<beginwqrate>", WP::TextWidth),
                                  tidra::CutPad("<endwqrate>", WP::TextWidth));
    });
    CheckProperties(*w);
    CheckRates(*w);
    // Called while the instance and the grid are alive. The handle must not be kept, because the
    // guard frees the instance as soon as this function returns.
    if (done) done(w);
}

}  // namespace tidra::fuzz
