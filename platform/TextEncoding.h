// Texts as bytes: the program keeps texts as the file system's bytes (UTF-8).
// Texts from elsewhere (a project file written on Windows, a units text of a
// result file) may hold Windows-1252 bytes; these helpers tell them apart and
// convert them.
#pragma once

#include <cstddef>
#include <optional>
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

// The character a Windows-1252 byte stands for. The five bytes the code page
// leaves undefined stand for the control characters of the same number (their
// Latin-1 code points), so that every byte reads as a character.
char32_t Windows1252Character(unsigned char byte);

// The Windows-1252 byte of a character; none when the code page has none.
std::optional<unsigned char> Windows1252Byte(char32_t c);

// The character of the UTF-8 sequence that begins at byte at, which is moved
// past it; none when the bytes there are not UTF-8 (a stray continuation
// byte, a sequence cut short, an overlong form, a surrogate, a number above
// U+10FFFF), at then unmoved.
std::optional<char32_t> NextUtf8Character(std::string_view bytes, std::size_t& at);

// The characters of UTF-8 bytes; none when the bytes are not UTF-8.
std::optional<std::u32string> Utf8Characters(std::string_view bytes);

// Appends a character (at most U+10FFFF) in UTF-8: one to four bytes.
void AppendUtf8(std::string& out, char32_t c);

}  // namespace platform
