#include "platform/NotepadText.h"

#include "platform/TextEncoding.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace platform {
namespace {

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
    std::optional<std::u32string> utf8 = beyondAscii ? Utf8Characters(std::string_view(bytes).substr(mark ? 3 : 0)) : std::nullopt;
    if (utf8) {
        read.Encoding = NotepadEncoding::Utf8;
        read.ByteOrderMark = mark;
        characters = std::move(*utf8);
    } else {
        characters.reserve(bytes.size());
        for (char b : bytes) characters.push_back(Windows1252Character(static_cast<unsigned char>(b)));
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
        const char* end = pair ? "\r\n" : c == U'\r' ? "\r" : "\n";
        if (!lineEndKnown) {
            read.LineEnd = end;
            lineEndKnown = true;
        }
        read.LineEnds.emplace_back(end);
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
            const std::size_t n = static_cast<std::size_t>(line - 1);
            out += n < text.LineEnds.size() ? text.LineEnds[n] : text.LineEnd;
            ++line;
        } else if (c == 0) {
            return "Line " + std::to_string(line) + " holds a NUL character, which a text file cannot hold.";
        } else if (text.Encoding == NotepadEncoding::Utf8) {
            AppendUtf8(out, c);
        } else if (std::optional<unsigned char> b = Windows1252Byte(c)) {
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
