#include "foundation/WriteFailure.h"

#include "foundation/Runtime.h"

#include <cstring>

namespace tidra {

std::string WriteFailureText(std::string_view action, std::string_view file, int error, std::string_view kept) {
    std::string text = "Cannot ";
    text.append(action).append(" ").append(file).append(": ");
    text.append(error != 0 ? std::strerror(error) : "the system gave no reason").append(".");
    if (!kept.empty()) text.append(" ").append(kept);
    return text;
}

void StopWriteFailure(std::string_view action, std::string_view file, int error, std::string_view kept) {
    NoticeStop();
    throw StopError(StopKind::Plain, WriteFailureText(action, file, error, kept));
}

}  // namespace tidra
