#include "platform/NotepadText.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace platform {
namespace {

// The characters of the bytes 0x80 to 0x9F in Windows-1252; the five bytes it
// leaves undefined stand for the control characters of the same number, so
// that every byte reads as a character and writes back as itself.
constexpr char32_t HighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char32_t FromWindows1252(unsigned char byte) {
    return byte >= 0x80 && byte < 0xA0 ? HighControls[byte - 0x80] : char32_t{byte};
}

std::optional<unsigned char> ToWindows1252(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<unsigned char>(c);
    for (int b = 0; b < 32; ++b)
        if (HighControls[b] == c) return static_cast<unsigned char>(0x80 + b);
    return std::nullopt;
}

// The characters of UTF-8 bytes (overlong forms, surrogates and numbers
// beyond U+10FFFF are not UTF-8); none when the bytes are not UTF-8.
std::optional<std::u32string> FromUtf8(const std::string& bytes, std::size_t from) {
    std::u32string text;
    for (std::size_t i = from; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        int length = 0;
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
            return std::nullopt;
        }
        if (i + static_cast<std::size_t>(length) > bytes.size()) return std::nullopt;
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            c = (c << 6) | (next & 0x3F);
        }
        if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
        text.push_back(c);
        i += static_cast<std::size_t>(length);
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

std::string CharacterName(char32_t c) {
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c));
    return name;
}

}  // namespace

std::optional<std::string> DecodeNotepadText(const std::string& bytes, NotepadText& text) {
    if (const std::size_t nul = bytes.find('\0'); nul != std::string::npos)
        return "It holds a NUL byte (byte " + std::to_string(nul + 1) + "): it is not a text file.";
    NotepadText read;
    const bool mark = bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0;
    std::u32string characters;
    bool beyondAscii = false;
    for (char b : bytes) beyondAscii = beyondAscii || static_cast<unsigned char>(b) >= 0x80;
    std::optional<std::u32string> utf8 = beyondAscii ? FromUtf8(bytes, mark ? 3 : 0) : std::nullopt;
    if (utf8) {
        read.Encoding = NotepadEncoding::Utf8;
        read.ByteOrderMark = mark;
        characters = std::move(*utf8);
    } else {
        characters.reserve(bytes.size());
        for (char b : bytes) characters.push_back(FromWindows1252(static_cast<unsigned char>(b)));
    }
    bool lineEndKnown = false;
    read.Text.reserve(characters.size());
    for (std::size_t i = 0; i < characters.size(); ++i) {
        const char32_t c = characters[i];
        if (c != U'\r' && c != U'\n') {
            read.Text.push_back(c);
            continue;
        }
        const bool pair = c == U'\r' && i + 1 < characters.size() && characters[i + 1] == U'\n';
        if (!lineEndKnown) {
            read.LineEnd = pair ? "\r\n" : c == U'\r' ? "\r" : "\n";
            lineEndKnown = true;
        }
        if (pair) ++i;
        read.Text.push_back(U'\n');
    }
    text = std::move(read);
    return std::nullopt;
}

std::optional<std::string> EncodeNotepadText(const NotepadText& text, std::string& bytes) {
    std::string out;
    out.reserve(text.Text.size() + text.Text.size() / 16 + 3);
    if (text.Encoding == NotepadEncoding::Utf8 && text.ByteOrderMark) out += "\xEF\xBB\xBF";
    int line = 1;
    for (char32_t c : text.Text) {
        if (c == U'\n') {
            out += text.LineEnd;
            ++line;
        } else if (c == 0) {
            return "Line " + std::to_string(line) + " holds a NUL character, which a text file cannot hold.";
        } else if (text.Encoding == NotepadEncoding::Utf8) {
            AppendUtf8(out, c);
        } else if (std::optional<unsigned char> b = ToWindows1252(c)) {
            out.push_back(static_cast<char>(*b));
        } else {
            std::string typed;
            AppendUtf8(typed, c);
            return "Line " + std::to_string(line) + " holds the character \"" + typed + "\" (" + CharacterName(c) +
                   "), which this file's encoding (Windows-1252) cannot hold.";
        }
    }
    bytes = std::move(out);
    return std::nullopt;
}

std::optional<std::string> ReadNotepadFile(const std::string& path, NotepadText& text) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        text = NotepadText{};
        return std::nullopt;
    }
    if (fs::is_directory(path, ec)) return "It is a folder, not a file.";
    std::ifstream in(path, std::ios::binary);
    if (!in) return "It cannot be read.";
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return "It cannot be read.";
    return DecodeNotepadText(bytes, text);
}

std::optional<std::string> SaveNotepadFile(const std::string& path, const NotepadText& text) {
    namespace fs = std::filesystem;
    std::string bytes;
    if (std::optional<std::string> refused = EncodeNotepadText(text, bytes)) return refused;
    const fs::path file = path;
    fs::path temporary = file;
    temporary += ".tidra-notepad~";
    std::error_code ec;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            fs::remove(temporary, ec);
            return "It cannot be written.";
        }
    }
    if (fs::exists(file, ec)) fs::permissions(temporary, fs::status(file, ec).permissions(), ec);
    fs::rename(temporary, file, ec);
    if (ec) {
        const std::string why = ec.message();
        fs::remove(temporary, ec);
        return "It cannot be replaced: " + why + ".";
    }
    return std::nullopt;
}

}  // namespace platform
