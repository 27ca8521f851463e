// A file the run writes that cannot be made, written, flushed or closed (a full
// disk, a quota, an I/O error, a permission) ends the run with one message that
// names the file, the system's reason and what stays readable.
#pragma once

#include <string>
#include <string_view>

namespace tidra {

// "Cannot <action> <file>: <reason>." and, when given, what stays readable.
// error is the system's error number (errno); 0 when it is not known.
std::string WriteFailureText(std::string_view action, std::string_view file, int error, std::string_view kept = {});

// A plain stop with that text and no "Last read" line: what was read last is
// not the cause of a failed write.
[[noreturn]] void StopWriteFailure(std::string_view action, std::string_view file, int error,
                                   std::string_view kept = {});

}  // namespace tidra
