// The Notepad stand-in's reading of a file's bytes (DecodeNotepadText): any
// bytes either are refused with a reason or give a text that writes back to
// exactly the bytes read, and a text with a line added at its end writes
// back to them with that line after them. Bytes of UTF-8 (ASCII included)
// read as UTF-8 and take a letter typed beyond ASCII in UTF-8; other bytes
// read as Windows-1252, keep it for a letter it has and refuse one it lacks,
// which the file then holds in UTF-8 with every other letter as it was.
#include "FuzzSupport.h"

#include "platform/NotepadText.h"
#include "platform/TextEncoding.h"

#include <string>

using namespace tidra::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(Bytes(data, size));
    platform::NotepadText text;
    if (platform::DecodeNotepadText(bytes, text)) return 0;
    const bool mark = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0;
    const bool utf8 = platform::IsUtf8(std::string_view(bytes).substr(mark ? 3 : 0));
    Check(text.Encoding == (utf8 ? platform::NotepadEncoding::Utf8 : platform::NotepadEncoding::Windows1252),
          "a file read in another encoding than its bytes are");
    std::string again;
    Check(!platform::EncodeNotepadText(text, again), "a text read from a file cannot be written again");
    Check(again == bytes, "a text read and written unchanged changed its bytes");
    // A line added at the end follows the file's bytes, whatever they are.
    const bool endsInLine = !text.Text.empty() && text.Text.back() == U'\n';
    text.Text += endsInLine ? U"A : 1\n" : U"\nA : 1\n";
    std::string added;
    Check(!platform::EncodeNotepadText(text, added), "a text with an ASCII line added cannot be written");
    Check(added.compare(0, bytes.size(), bytes) == 0, "a line added at the end changed the bytes before it");
    // A letter both encodings have: in the file's own.
    platform::NotepadText typed = text;
    typed.Text += U"\u00E3";
    std::string letter;
    Check(!platform::EncodeNotepadText(typed, letter), "a letter of both encodings cannot be written");
    Check(letter == added + (utf8 ? "\xC3\xA3" : "\xE3"), "a letter typed was not written in the file's encoding");
    // A letter that Windows-1252 lacks: refused there, bytes untouched; in UTF-8 it reads back as typed.
    typed.Text += U"\u0103";
    std::string beyond = "untouched";
    if (!utf8) {
        Check(platform::EncodeNotepadText(typed, beyond).has_value(), "a letter Windows-1252 lacks was written");
        Check(beyond == "untouched", "a refused text changed the bytes");
        typed.Encoding = platform::NotepadEncoding::Utf8;
        typed.ByteOrderMark = false;
    }
    Check(!platform::EncodeNotepadText(typed, beyond), "a text cannot be written in UTF-8");
    platform::NotepadText back;
    Check(!platform::DecodeNotepadText(beyond, back) && back.Text == typed.Text &&
              back.Encoding == platform::NotepadEncoding::Utf8,
          "a text written in UTF-8 does not read back as it was");
    return 0;
}
