// Where a run makes a result file anew. While the model program holds its new
// files (platform/PendingFiles.h), from the start of the construction until
// every module is built, a result file is made beside the one of the run
// before and takes its place only then; a stop before that leaves the results
// of the run before as they were.
#pragma once

#include <string>
#include <string_view>

namespace tidra {

// The path to make the result file `name` at (as written in the data files,
// "..\res\x.hdf"): during the hold a name beside it, else the name itself. A
// file that could not take the place of the one there (a read-only file, a
// folder in which no file can be made) stops the run here, before anything is
// written: "Cannot replace <file>: <the system's reason>. The result files of
// the run before are kept as they were." ("make" for a file not there yet).
std::string NewResultPath(std::string_view name);

}  // namespace tidra
