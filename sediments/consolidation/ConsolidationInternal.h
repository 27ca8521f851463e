// What the parts of ModuleConsolidation share: the client name of its
// look-ups, the fatal report of its failures and the quiet releases of a
// construction that stops.
#pragma once

#include "foundation/EnterDataErrors.h"
#include "sediments/consolidation/Consolidation.h"

#include <string_view>

namespace ModuleConsolidation::detail {

inline constexpr std::string_view Client = "ModuleConsolidation";

// Reports the text as a fatal error of the given type, which stops.
[[noreturn]] void Fail(std::string_view text, int type = ModuleEnterData::INTERNAL);

// Releases without checks, for a stop that unwinds; never stop.
void DropReaderQuietly(ModuleEnterData::EnterDataHandle& reader) noexcept;
void DropBoxesQuietly(ModuleBoxDif::BoxDifHandle& boxes) noexcept;

}  // namespace ModuleConsolidation::detail
