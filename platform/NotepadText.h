// The text of a file as the Notepad window shows it, and back to the file's
// own bytes: the characters with every line end as one '\n', and what it takes
// to write them again as they were read (the line end, the encoding, a byte
// order mark). A file read and saved unchanged gets its bytes back, each
// line end as it was (a file of mixed line ends included); a line added at
// the end gets the line end of the file's first line.
//
// A file is saved in UTF-8, the form of the program's own texts and of the
// file system's names, unless it was read as Windows-1252 (bytes beyond
// ASCII that are not UTF-8): that file keeps its code page as long as the
// code page holds every character; a character it lacks is reported, and
// the caller may ask the user to save the file in UTF-8 instead.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace platform {

enum class NotepadEncoding {
    Utf8,         // a file of UTF-8 bytes, plain ASCII included, or a file not there yet
    Windows1252,  // a file with bytes beyond ASCII that are not UTF-8: every byte one character
};

struct NotepadText {
    std::u32string Text;            // the characters, each line ended by '\n' (the last maybe not)
    std::string LineEnd = "\n";     // the file's first line end ("\r\n", "\n" or "\r"); "\n" when it has none
    std::vector<std::string> LineEnds;  // every line end as read, in order: the n-th '\n' is written as the
                                        // n-th of them, and those beyond as LineEnd
    NotepadEncoding Encoding = NotepadEncoding::Utf8;
    bool ByteOrderMark = false;     // a UTF-8 file that begins with one
    // The file's bytes as they were read or last saved; none when there was
    // no file. Save compares the file with them to see whether another
    // program changed or removed it in the meantime.
    std::optional<std::string> OnDisk;
};

// Reads a file's bytes as text; the reason when they are not text (a NUL byte).
// Well-formed UTF-8 (ASCII is) reads as UTF-8, any other bytes as Windows-1252.
// OnDisk is left unset: it is what ReadNotepadFile and SaveNotepadFile keep.
std::optional<std::string> DecodeNotepadText(const std::string& bytes, NotepadText& text);

// The bytes that hold the text in the file's form; the reason when a
// character cannot be written in the file's encoding (bytes then untouched).
std::optional<std::string> EncodeNotepadText(const NotepadText& text, std::string& bytes);

// Reads the file (path in this system's form) as text; a path that names
// nothing gives an empty text, which Save makes. The reason when it cannot:
// a folder, anything else that is not a regular file (a device, a pipe, a
// link that leads nowhere), a file that cannot be read, a NUL byte.
std::optional<std::string> ReadNotepadFile(const std::string& path, NotepadText& text);

struct NotepadSaveResult {
    enum Kind {
        Saved,
        BeyondEncoding,  // a character that the file's Windows-1252 lacks: UTF-8 would hold it
        Changed,         // the file differs from text.OnDisk (or is there, where none was)
        Removed,         // the file that was read is not there any more
        Failed,          // nothing written, or the old bytes written back
    };
    Kind Outcome = Failed;
    std::string Reason;  // for every outcome but Saved: what to tell the user
};

// Writes the text in its form into the file that the path leads to: through
// a symbolic link to its target, into the one file that hard links share,
// keeping its owner and mode (see the .cpp for how a write that fails leaves
// the old bytes). Before writing it compares the file with text.OnDisk and
// writes nothing when it changed or was removed, unless overwrite is given.
// A path that is not a regular file is refused. On Saved, text.OnDisk holds
// the bytes written.
NotepadSaveResult SaveNotepadFile(const std::string& path, NotepadText& text, bool overwrite = false);

// Writes bytes into the file that the path leads to as the save does (through
// links, keeping owner and mode, the old bytes kept when a write fails), a
// file not there made anew; without the comparison with what was read. Empty
// when written, else what to tell the user.
std::optional<std::string> WriteFileInPlace(const std::string& path, const std::string& bytes);

namespace detail {
// How the save writes bytes at an offset of the open file (pwrite); a test
// puts one in its place that fails part way.
using NotepadWriter = ssize_t (*)(int fd, const void* data, std::size_t size, off_t offset);
extern NotepadWriter NotepadWrite;
}  // namespace detail

}  // namespace platform
