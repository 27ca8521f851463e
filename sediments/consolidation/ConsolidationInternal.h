// What the parts of ModuleConsolidation share: the client name of its
// look-ups, the fatal report of its failures, the quiet releases of a
// construction that stops and the water-point mask lent for one routine.
#pragma once

#include "foundation/EnterDataErrors.h"
#include "sediments/consolidation/Consolidation.h"

#include <string>
#include <string_view>
#include <vector>

namespace ModuleConsolidation::detail {

inline constexpr std::string_view Client = "ModuleConsolidation";

// Reports the text as a fatal error of the given type, which stops.
[[noreturn]] void Fail(std::string_view text, int type = ModuleEnterData::INTERNAL);

// Releases without checks, for a stop that unwinds; never stop.
void DropBoxesQuietly(ModuleBoxDif::BoxDifHandle& boxes) noexcept;

// The water-point mask of the map, lent for the span of one routine; a failed
// loan or release stops with its text. Taking and giving back allocate nothing.
class WaterPointsOnLoan {
public:
    WaterPointsOnLoan(ConsolidationObject& Me, std::string_view getText, std::string_view ungetText)
        : me_(Me), ungetText_(ungetText), view_(tidra::HeaderOf(Me.ObjMap), [this](ModuleMap::MapView& view) {
              int stat = 0;
              ModuleMap::UngetMap3D(me_.ObjMap, view, &stat);
              if (stat != tidra::SUCCESS_) Fail(ungetText_);
          }) {
        view_.Take([&](ModuleMap::MapView& view) {
            int stat = 0;
            ModuleMap::GetWaterPoints3D(Me.ObjMap, view, &stat);
            if (stat != tidra::SUCCESS_) Fail(getText);
        });
    }
    WaterPointsOnLoan(const WaterPointsOnLoan&) = delete;
    WaterPointsOnLoan& operator=(const WaterPointsOnLoan&) = delete;
    const ModuleMap::MapView& operator*() const { return *view_; }
    void GiveBack() { view_.GiveBack(); }

private:
    ConsolidationObject& me_;
    std::string_view ungetText_;
    tidra::LentView<ModuleMap::MapView> view_;
};

}  // namespace ModuleConsolidation::detail
