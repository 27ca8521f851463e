// Writing a whole data file on a unit of UnitsManager: opened from its start
// (created when missing), written, closed. Any failure on the way stops with
// "Cant write file <path>", the file's own report.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ModuleDialogTools {

void WriteDataFile(const std::string& path, const std::function<void(int unit)>& write);

// Writes the keyword's real in format (without one, in the writer's text by
// magnitude) when that text reads back as the value; otherwise in the shortest
// text that does, so that a value with more digits than the format holds, read
// from a file or typed, is written as it was.
void WriteKeptReal(int unit, std::string_view key, float value,
                   std::optional<std::string_view> format = std::nullopt);
// The values in the real-vector writer's texts when each reads back as the same
// value; otherwise each in the shortest text that does.
void WriteKeptRealVector(int unit, std::string_view key, std::span<const float> values);
// True when text reads back as value.
bool ReadsBackAs(std::string_view text, float value);

}  // namespace ModuleDialogTools
