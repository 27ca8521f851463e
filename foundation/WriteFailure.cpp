/*
 * Composes the message of a failed write and throws it: StopWriteFailure raises what
 * WriteFailureText builds, and ResultsKeptText and FailedFileName return strings that fit its kept
 * and file arguments.
 */
#include "foundation/WriteFailure.h"

#include "foundation/Runtime.h"
#include "platform/FileUnits.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace tidra {

std::string WriteFailureText(std::string_view action, std::string_view file, int error, std::string_view kept) {
    std::string text = "Cannot ";
    text.append(action).append(" ").append(file).append(": ");
    // The text of strerror is copied at once, as a later call may overwrite its buffer.
    text.append(error != 0 ? std::strerror(error) : "the system gave no reason").append(".");
    if (!kept.empty()) text.append(" ").append(kept);
    return text;
}

void StopWriteFailure(std::string_view action, std::string_view file, int error, std::string_view kept) {
    NoticeStop();
    throw StopError(StopKind::Plain, WriteFailureText(action, file, error, kept));
}

std::string ResultsKeptText(int lastInstant) {
    std::string text = "The result files hold the output instants written before it";
    // With 12 the sentence ends "before it (this one up to instant 12)."; zero or less adds no
    // parenthesis.
    if (lastInstant > 0) text += " (this one up to instant " + std::to_string(lastInstant) + ")";
    return text + ".";
}

std::string FailedFileName(std::string_view file) {
    const std::filesystem::path path(platform::NativePath(file));
    std::error_code ec;
    const std::filesystem::path whole = std::filesystem::absolute(path, ec);
    // Normalizing works on the text alone, so the file need not exist: "/run/../res/x.hdf" gives
    // "/res/x.hdf". If absolute fails, the path stays relative.
    return (ec ? path : whole).lexically_normal().string();
}

bool IsWriteError(int error) {
    return error == ENOSPC || error == EDQUOT || error == EFBIG || error == EIO || error == EROFS;
}

}  // namespace tidra
