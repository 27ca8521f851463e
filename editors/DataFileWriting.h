// Writing a whole data file on a unit of UnitsManager: opened from its start
// (created when missing), written, closed. Any failure on the way stops with
// "Cant write file <path>", the file's own report.
#pragma once

#include <functional>
#include <string>

namespace ModuleDialogTools {

void WriteDataFile(const std::string& path, const std::function<void(int unit)>& write);

}  // namespace ModuleDialogTools
