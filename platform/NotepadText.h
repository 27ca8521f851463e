// The text of a file as the Notepad window shows it, and back to the file's
// own bytes: the characters with every line end as one '\n', and what it takes
// to write them again as they were read (the line end, the encoding, a byte
// order mark). A file read and saved unchanged gets its bytes back, each
// line end as it was (a file of mixed line ends included); a line added at
// the end gets the line end of the file's first line.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

enum class NotepadEncoding {
    Windows1252,  // every byte one character (the project's own texts)
    Utf8,         // a file whose bytes are UTF-8 with at least one character beyond ASCII
};

struct NotepadText {
    std::u32string Text;            // the characters, each line ended by '\n' (the last maybe not)
    std::string LineEnd = "\n";     // the file's first line end ("\r\n", "\n" or "\r"); "\n" when it has none
    std::vector<std::string> LineEnds;  // every line end as read, in order: the n-th '\n' is written as the
                                        // n-th of them, and those beyond as LineEnd
    NotepadEncoding Encoding = NotepadEncoding::Windows1252;
    bool ByteOrderMark = false;     // a UTF-8 file that begins with one
};

// Reads a file's bytes as text; the reason when they are not text (a NUL byte).
std::optional<std::string> DecodeNotepadText(const std::string& bytes, NotepadText& text);

// The bytes that hold the text in the file's form; the reason when a
// character cannot be written in the file's encoding (bytes then untouched).
std::optional<std::string> EncodeNotepadText(const NotepadText& text, std::string& bytes);

// Reads the file (path in this system's form) as text; a file that is not
// there gives an empty text, which Save makes. The reason when it cannot.
std::optional<std::string> ReadNotepadFile(const std::string& path, NotepadText& text);

// Writes the text to the file in its form: beside it first, then in its
// place with its permissions, so that a write that fails leaves the file as
// it was. The reason when it cannot.
std::optional<std::string> SaveNotepadFile(const std::string& path, const NotepadText& text);

}  // namespace platform
