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

// What stays readable when a result file fails during the run: "The result
// files hold the output instants written before it." and, when the file's
// last whole instant is known (above 0), "(this one up to instant <n>)"
// before the full stop.
std::string ResultsKeptText(int lastInstant = 0);

// A file as a write failure names it: its whole path on this system (a name
// as written, "..\res\x.hdf", made whole from the current folder).
std::string FailedFileName(std::string_view file);

// Whether a system error number is one of a failed write (a full disk, a
// quota, a file too large, an input/output error, a read-only file system),
// which a library's failure can be taken for even when it does not say why.
bool IsWriteError(int error);

}  // namespace tidra
