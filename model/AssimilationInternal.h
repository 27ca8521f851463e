// ModuleAssimilation internals shared by its source files: the stop texts and
// the steps that build the fields.
#pragma once

#include "model/Assimilation.h"

#include <string_view>

namespace ModuleAssimilation::detail {

inline constexpr std::string_view Client = "ModuleAssimilation";

// "<routine> - ModuleAssimilation - ERR<code>".
std::string Message(std::string_view routine, std::string_view code);
// Stops through the error log (FATAL, INTERNAL unless another type is given).
[[noreturn]] void Fail(std::string_view routine, std::string_view code, int type = 1);
// A plain stop with the message.
[[noreturn]] void PlainFail(std::string_view routine, std::string_view code);

// Property fields (built while the data file's property block is current).
void TimeConstantField(AssimilationRecord& Me, AssimilationProperty& Property);
void TimeVariableField(AssimilationRecord& Me, AssimilationProperty& Property);
void TimeConstantCoefficients(AssimilationRecord& Me, AssimilationProperty& Property);
void AverageCoefficients(AssimilationRecord& Me, AssimilationProperty& Property);

// Gives up a box instance without any check (a stop unwinds).
void DropBoxesQuietly(ModuleBoxDif::BoxDifHandle& boxes) noexcept;

}  // namespace ModuleAssimilation::detail
