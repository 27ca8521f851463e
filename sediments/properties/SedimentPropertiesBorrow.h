// ModuleSedimentProperties, inside the module: the checks of a view borrowed
// from a neighbour module and of its giving back.
#pragma once

#include "foundation/Instance.h"
#include "foundation/Runtime.h"

#include <string_view>

namespace ModuleSedimentProperties::detail {

// A borrow answered with an error, or with nothing lent, stops.
template <class... Views>
void Lent(int stat, std::string_view text, const Views&... views) {
    if (stat != tidra::SUCCESS_ || (views.IsNull() || ...)) tidra::Stop(text);
}
// A give-back answered with an error stops.
inline void Given(int stat, std::string_view text) {
    if (stat != tidra::SUCCESS_) tidra::Stop(text);
}

}  // namespace ModuleSedimentProperties::detail
