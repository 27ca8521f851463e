// ModuleWaterProperties: the timing of a routine on the run's stop watch.
#pragma once

#include "foundation/StopWatch.h"

#include <string_view>

namespace ModuleWaterProperties {

// The routine's time on the run's stop watch, when it is on: started here and
// stopped when the routine leaves, also by a stop.
class Watch {
public:
    explicit Watch(std::string_view routine) : routine_(routine), on_(ModuleStopWatch::MonitorPerformance) {
        if (on_) ModuleStopWatch::StartWatch("ModuleWaterProperties", routine_);
    }
    ~Watch() {
        if (!on_) return;
        try {
            ModuleStopWatch::StopWatch("ModuleWaterProperties", routine_);
        } catch (...) {
        }
    }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

private:
    std::string_view routine_;
    bool on_;
};

}  // namespace ModuleWaterProperties
