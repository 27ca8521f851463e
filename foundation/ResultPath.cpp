/*
 * Picks the path at which a result file is opened, and turns a refusal by the pending-file layer
 * into a stop that names the file and the system's reason.
 */
#include "foundation/ResultPath.h"

#include "foundation/WriteFailure.h"
#include "platform/FileUnits.h"
#include "platform/PendingFiles.h"
#include "platform/Services.h"

#include <filesystem>
#include <system_error>

namespace tidra {

std::string NewResultPath(std::string_view name) {
    // No name names no file: the open fails as it would have.
    if (name.find_first_not_of(' ') == std::string_view::npos) return std::string(name);
    int error = 0;
    std::string path = platform::PendingPath(name, nullptr, &error);
    if (!path.empty()) return path;
    const std::string native = platform::NativePath(name);
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link still counts as there; a failed
    // look counts as not there.
    const bool there = std::filesystem::exists(std::filesystem::symlink_status(native, ec));
    StopWriteFailure(there ? "replace" : "make", platform::FullPathName(native), error,
                     "The result files of the run before are kept as they were.");
}

}  // namespace tidra
