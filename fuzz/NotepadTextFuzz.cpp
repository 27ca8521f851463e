// The Notepad stand-in's reading of a file's bytes (DecodeNotepadText): any
// bytes either are refused with a reason or give a text that writes back to
// exactly the bytes read, and a text with a line added at its end writes
// back to them with that line after them.
#include "FuzzSupport.h"

#include "platform/NotepadText.h"

#include <string>

using namespace tidra::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(Bytes(data, size));
    platform::NotepadText text;
    if (platform::DecodeNotepadText(bytes, text)) return 0;
    std::string again;
    Check(!platform::EncodeNotepadText(text, again), "a text read from a file cannot be written again");
    Check(again == bytes, "a text read and written unchanged changed its bytes");
    // A line added at the end follows the file's bytes, whatever they are.
    const bool endsInLine = !text.Text.empty() && text.Text.back() == U'\n';
    text.Text += endsInLine ? U"A : 1\n" : U"\nA : 1\n";
    std::string added;
    Check(!platform::EncodeNotepadText(text, added), "a text with an ASCII line added cannot be written");
    Check(added.compare(0, bytes.size(), bytes) == 0, "a line added at the end changed the bytes before it");
    return 0;
}
