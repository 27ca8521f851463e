// ModuleWaterProperties: what the process drivers share: their stop texts,
// the timing of a driver, the cell loop over the computed domain and the
// borrowing of the water-point map.
#pragma once

#include "waterproperties/WaterPropertiesRecords.h"

#include "foundation/Instance.h"
#include "foundation/Runtime.h"
#include "foundation/StopWatch.h"
#include "geometry/Map.h"

#include <string>
#include <string_view>

namespace ModuleWaterProperties::processes {

inline constexpr std::string_view ModuleName = "ModuleWaterProperties";

// "Routine - ModuleWaterProperties - ERRnn" with the suffix given (a period or nothing).
inline std::string StopText(std::string_view routine, std::string_view error) {
    return std::string(routine) + " - " + std::string(ModuleName) + " - " + std::string(error);
}

// The timing of one driver when the run's stop watch is on: started here and
// stopped when the driver leaves, also by a stop.
class Watch {
public:
    explicit Watch(std::string_view routine) : routine_(routine), on_(ModuleStopWatch::MonitorPerformance) {
        if (on_) ModuleStopWatch::StartWatch(ModuleName, routine_);
    }
    ~Watch() {
        if (!on_) return;
        try {
            ModuleStopWatch::StopWatch(ModuleName, routine_);
        } catch (...) {
        }
    }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

private:
    std::string_view routine_;
    bool on_;
};

// Calls f(i, j, k) for every cell of the bounds, layers outermost, columns innermost.
template <class F>
void ForCells(const tidra::Size3D& s, F&& f) {
    for (int k = s.KLB; k <= s.KUB; ++k)
        for (int j = s.JLB; j <= s.JUB; ++j)
            for (int i = s.ILB; i <= s.IUB; ++i) f(i, j, k);
}

// The water points of the map, lent for the span of a driver: a failure to
// lend stops with takeText, a refused release with giveText.
class WaterPointsView {
public:
    WaterPointsView(WaterPropertiesInstance& me, std::string takeText, std::string giveText)
        : lent_(tidra::HeaderOf(me.ObjMap), [&me, giveText = std::move(giveText)](ModuleMap::MapView& view) {
              int stat = -1;
              ModuleMap::UngetMap3D(me.ObjMap, view, &stat);
              if (stat != tidra::SUCCESS_) tidra::Stop(giveText);
          }) {
        lent_.Take([&](ModuleMap::MapView& view) {
            int stat = -1;
            ModuleMap::GetWaterPoints3D(me.ObjMap, view, &stat);
            if (stat != tidra::SUCCESS_) tidra::Stop(takeText);
        });
    }
    int operator()(int i, int j, int k) const { return (*lent_)(i, j, k); }
    void GiveBack() { lent_.GiveBack(); }

private:
    tidra::LentView<ModuleMap::MapView> lent_;
};

}  // namespace ModuleWaterProperties::processes
