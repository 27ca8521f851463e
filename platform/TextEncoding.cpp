/*
 * Turns bytes into characters and back for UTF-8 and Windows-1252. One strict decoder,
 * NextUtf8Character, does the UTF-8 reading: Utf8Characters and IsUtf8 walk a text with it and
 * stop at the first bad sequence. AsUtf8 tries IsUtf8 first and falls back to the code page, where
 * a byte goes through the table and out by AppendUtf8. Nothing is kept between calls.
 */
#include "platform/TextEncoding.h"

namespace platform {

namespace {

// The characters of Windows-1252's bytes 0x80 to 0x9F; at the five bytes the
// code page defines none, the control character of the same number.
constexpr char32_t High1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

char32_t Windows1252Character(unsigned char byte) {
    return byte >= 0x80 && byte < 0xA0 ? High1252[byte - 0x80] : char32_t{byte};
}

// Outside 0x80 to 0x9F the code page and Latin-1 agree, so the number itself is the byte. The rest
// is searched in the table: U+20AC sits at index 0 and gives 0x80, U+0178 at index 31 gives 0x9F.
std::optional<unsigned char> Windows1252Byte(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<unsigned char>(c);
    for (int b = 0; b < 32; ++b)
        if (High1252[b] == c) return static_cast<unsigned char>(0x80 + b);
    return std::nullopt;
}

std::optional<char32_t> NextUtf8Character(std::string_view bytes, std::size_t& at) {
    if (at >= bytes.size()) return std::nullopt;
    const auto lead = static_cast<unsigned char>(bytes[at]);
    std::size_t length = 0;
    // least is the smallest character that needs a sequence of this length; a smaller result is an
    // overlong form. The bytes C0 80 decode to 0, below 0x80, and are refused.
    char32_t c = 0, least = 0;
    if (lead < 0x80) {
        length = 1, c = lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, c = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, c = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, c = lead & 0x07, least = 0x10000;
    } else {
        return std::nullopt;  // a continuation byte, or a lead no sequence has
    }
    // at is below the size here, so the subtraction cannot wrap, and the loop may read length
    // bytes.
    if (bytes.size() - at < length) return std::nullopt;
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(bytes[at + k]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        c = (c << 6) | (next & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    at += length;
    return c;
}

std::optional<std::u32string> Utf8Characters(std::string_view bytes) {
    std::u32string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const std::optional<char32_t> c = NextUtf8Character(bytes, i);
        if (!c) return std::nullopt;
        text.push_back(*c);
    }
    return text;
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

bool IsUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        if (!NextUtf8Character(text, i)) return false;
    }
    return true;
}

std::string Windows1252ToUtf8(std::string_view text) {
    std::string out;
    // A guess at the room: a Latin-1 letter takes two bytes, but byte 0x80 becomes three (E2 82
    // AC), and the string then grows by itself.
    out.reserve(text.size() * 2);
    for (char c : text) AppendUtf8(out, Windows1252Character(static_cast<unsigned char>(c)));
    return out;
}

std::string AsUtf8(std::string_view text) {
    if (IsUtf8(text)) return std::string(text);
    return Windows1252ToUtf8(text);
}

}  // namespace platform
