// ModuleOil internals shared by its source files: the stop texts and the
// steps that more than one operation runs.
#pragma once

#include "particles/Oil.h"

#include <string>
#include <string_view>

namespace ModuleOil::detail {

// "Subroutine <routine>; Module ModuleOil. <code>"
std::string OilText(std::string_view routine, std::string_view code);
// A fatal report of that text (INTERNAL unless a type is given).
[[noreturn]] void OilFatal(std::string_view routine, std::string_view code, int type = 1);

// The ambient water and surface: g in m/s2.
inline constexpr float Gravity = 9.81f;

// Mass fraction of a total: 0 while MassINI is 0.
float MassFraction(const OilObject& o, float total);

}  // namespace ModuleOil::detail
