// Texts as bytes: the program keeps texts as the file system's bytes (UTF-8).
// Texts from elsewhere (a project file written on Windows, a units text of a
// result file) may hold Windows-1252 bytes; these helpers tell them apart and
// convert them.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// True when the bytes are well-formed UTF-8 (plain ASCII is): no stray
// continuation byte, no sequence cut short, no overlong form, no surrogate,
// nothing above U+10FFFF.
bool IsUtf8(std::string_view text);

// Windows-1252 bytes as UTF-8. The five bytes that Windows-1252 leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) keep their Latin-1 code points;
// every letter agrees with Latin-1.
std::string Windows1252ToUtf8(std::string_view text);

// The text as UTF-8: well-formed UTF-8 as it is, anything else taken as
// Windows-1252 and converted.
std::string AsUtf8(std::string_view text);

}  // namespace platform
