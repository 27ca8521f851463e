/*
 * Cuts, pads, trims and upper-cases blank-padded text; each function builds its result from a view
 * and leaves the caller's characters as they were, and Trim and AdjustLeft rest on the one-sided
 * trims.
 */
#include "foundation/Text.h"

namespace tidra {

std::string CutPad(std::string_view text, std::size_t width) {
    std::string out(text.substr(0, width));
    out.resize(width, ' ');
    return out;
}

std::string TrimRight(std::string_view text) {
    const auto last = text.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string() : std::string(text.substr(0, last + 1));
}

std::string TrimLeft(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    return first == std::string_view::npos ? std::string() : std::string(text.substr(first));
}

std::string Trim(std::string_view text) { return TrimRight(TrimLeft(text)); }

std::string AdjustLeft(std::string_view text) {
    std::string out = TrimLeft(text);
    // TrimLeft shortened the copy, so the lost length comes back as trailing blanks: "  ab"
    // becomes "ab  ".
    out.resize(text.size(), ' ');
    return out;
}

bool IsBlank(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

std::string ToUpper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

}  // namespace tidra
