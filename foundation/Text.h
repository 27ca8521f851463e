// Fixed-width texts: records hold std::string; these helpers apply a declared
// width where behaviour depends on it. Only blanks count as blanks (tabs are kept).
#pragma once

#include <string>
#include <string_view>

namespace tidra {

// Cut to width characters or pad with blanks up to it.
std::string CutPad(std::string_view text, std::size_t width);
// Remove trailing blanks.
std::string TrimRight(std::string_view text);
// Remove leading blanks.
std::string TrimLeft(std::string_view text);
// Remove leading and trailing blanks.
std::string Trim(std::string_view text);
// Move leading blanks to the end, keeping the length (Fortran ADJUSTL).
std::string AdjustLeft(std::string_view text);
// True when the text holds nothing but blanks (or nothing).
bool IsBlank(std::string_view text);
// A field of width blanks.
inline std::string Blanks(std::size_t width) { return std::string(width, ' '); }
// Upper-case copy (ASCII letters only; other bytes unchanged).
std::string ToUpper(std::string_view text);

}  // namespace tidra
