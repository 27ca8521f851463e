// ModuleLagrangian: what the sources of the particle module share among
// themselves and nobody else calls.
#pragma once

#include "particles/ParticleOrigins.h"

#include <string_view>

namespace ModuleLagrangian::detail {

// Finds the block between begin and end inside the current origin block,
// searched from the top of the origin block; a failing search stops with failure.
bool FindSubModelBlock(LagrangianObject& Me, int ClientNumber, std::string_view begin, std::string_view end,
                       std::string_view failure);
// SW_EXTINCTION_COEF and SW_PERCENTAGE of an origin, over its whole block.
void ReadWaterQualityLight(LagrangianObject& Me, Origin& NewOrigin);

}  // namespace ModuleLagrangian::detail
