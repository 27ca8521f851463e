#include "platform/NotepadText.h"

#include "platform/TextEncoding.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {

namespace detail {
NotepadWriter NotepadWrite = &::pwrite;
}  // namespace detail

namespace {

std::string CharacterName(char32_t c) {
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c));
    return name;
}

std::string Why(int error) { return std::strerror(error); }

// The encoder; beyondEncoding tells a character that Windows-1252 lacks
// (which UTF-8 would hold) from a text no encoding writes.
std::optional<std::string> Encode(const NotepadText& text, std::string& bytes, bool& beyondEncoding) {
    beyondEncoding = false;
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
        } else if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            return "Line " + std::to_string(line) + " holds " + CharacterName(c) + ", which is not a character.";
        } else if (text.Encoding == NotepadEncoding::Utf8) {
            AppendUtf8(out, c);
        } else if (std::optional<unsigned char> b = Windows1252Byte(c)) {
            out.push_back(static_cast<char>(*b));
        } else {
            std::string typed;
            AppendUtf8(typed, c);
            beyondEncoding = true;
            return "Line " + std::to_string(line) + " holds the character \"" + typed + "\" (" + CharacterName(c) +
                   "), which this file's encoding (Windows-1252) cannot hold.";
        }
    }
    bytes = std::move(out);
    return std::nullopt;
}

// A descriptor closed when it goes.
struct OpenFile {
    int Fd = -1;
    ~OpenFile() {
        if (Fd >= 0) ::close(Fd);
    }
};

// The whole content of an open file, from its first byte; false (errno set)
// when it cannot be read.
bool ReadAll(int fd, std::string& bytes) {
    bytes.clear();
    char block[65536];
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(fd, block, sizeof block, at);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (got == 0) return true;
        bytes.append(block, static_cast<std::size_t>(got));
        at += got;
    }
}

// Writes all the bytes from the file's first byte on; the error number, 0
// when they are written.
int WriteAll(int fd, const std::string& bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        const ssize_t put = detail::NotepadWrite(fd, bytes.data() + at, bytes.size() - at, static_cast<off_t>(at));
        if (put < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (put == 0) return EIO;
        at += static_cast<std::size_t>(put);
    }
    return 0;
}

// The file's content is these bytes and they are on the disk: written from
// the first byte, the file cut to their length, synced. The error number, 0
// when done.
int Replace(int fd, const std::string& bytes) {
    if (int e = WriteAll(fd, bytes)) return e;
    if (::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) return errno;
    if (::fsync(fd) != 0) return errno;
    return 0;
}

// While a save runs, a write beyond the process's file-size limit fails with
// EFBIG (and is reported) in place of SIGXFSZ ending the window with the
// user's text in it.
struct FileSizeSignalIgnored {
    struct sigaction Before {};
    bool Set = false;
    FileSizeSignalIgnored() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        Set = ::sigaction(SIGXFSZ, &ignore, &Before) == 0;
    }
    ~FileSizeSignalIgnored() {
        if (Set) ::sigaction(SIGXFSZ, &Before, nullptr);
    }
};

constexpr const char* NotRegular = "It is not a regular file (a device, a pipe or a socket).";
constexpr const char* LinkToNothing = "It is a symbolic link to a file that is not there.";

// Steps 2 to 4 of a save (below): bytes take the place of old in the open
// file fd (made: the file was made for them, and is removed when they cannot
// be written). Empty when written, else what to tell the user.
std::optional<std::string> WriteOverOld(int fd, const std::string& path, bool made, const std::string& old,
                                        const std::string& bytes) {
    if (bytes.size() > old.size()) {
        if (const int e = ::posix_fallocate(fd, 0, static_cast<off_t>(bytes.size()))) {
            if (made) {
                ::unlink(path.c_str());
                return "There is no room for it (" + Why(e) + ").";
            }
            if (::ftruncate(fd, static_cast<off_t>(old.size())) != 0)
                return "There is no room for it (" + Why(e) + "): the file keeps its old text, but it may have "
                       "empty bytes after it.";
            return "There is no room for it (" + Why(e) + "): the file keeps its old text.";
        }
    }
    if (const int e = Replace(fd, bytes)) {
        if (made) {
            ::unlink(path.c_str());
            return "It cannot be written: " + Why(e) + ".";
        }
        if (const int back = Replace(fd, old))
            return "It cannot be written (" + Why(e) + "), and its old text could not be written back (" + Why(back) +
                   "): the file may be damaged. Save the text again, or elsewhere.";
        return "It cannot be written (" + Why(e) + "): the file keeps its old text.";
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> DecodeNotepadText(const std::string& bytes, NotepadText& text) {
    if (const std::size_t nul = bytes.find('\0'); nul != std::string::npos)
        return "It holds a NUL byte (byte " + std::to_string(nul + 1) + "): it is not a text file.";
    NotepadText read;
    const bool mark = bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0;
    std::u32string characters;
    // UTF-8, plain ASCII included: the form the program and the file system
    // take. Bytes beyond ASCII that are not UTF-8 are Windows-1252.
    if (std::optional<std::u32string> utf8 = Utf8Characters(std::string_view(bytes).substr(mark ? 3 : 0))) {
        read.Encoding = NotepadEncoding::Utf8;
        read.ByteOrderMark = mark;
        characters = std::move(*utf8);
    } else {
        read.Encoding = NotepadEncoding::Windows1252;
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
    bool beyondEncoding = false;
    return Encode(text, bytes, beyondEncoding);
}

std::optional<std::string> ReadNotepadFile(const std::string& path, NotepadText& text) {
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0) {
        if (errno != ENOENT) return "It cannot be read: " + Why(errno) + ".";
        text = NotepadText{};  // nothing there yet: Save makes it
        return std::nullopt;
    }
    // A device is not even opened (opening one may do something), and a pipe
    // that takes its place meanwhile is opened without waiting, then refused.
    struct stat target {};
    if (::stat(path.c_str(), &target) == 0 && !S_ISREG(target.st_mode))
        return S_ISDIR(target.st_mode) ? "It is a folder, not a file." : NotRegular;
    OpenFile file{::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)};
    if (file.Fd < 0) {
        if (errno == ENOENT) return LinkToNothing;
        return "It cannot be read: " + Why(errno) + ".";
    }
    struct stat st {};
    if (::fstat(file.Fd, &st) != 0) return "It cannot be read: " + Why(errno) + ".";
    if (S_ISDIR(st.st_mode)) return "It is a folder, not a file.";
    if (!S_ISREG(st.st_mode)) return NotRegular;
    std::string bytes;
    if (!ReadAll(file.Fd, bytes)) return "It cannot be read: " + Why(errno) + ".";
    NotepadText read;
    if (std::optional<std::string> refused = DecodeNotepadText(bytes, read)) return refused;
    read.OnDisk = std::move(bytes);
    text = std::move(read);
    return std::nullopt;
}

// Save writes into the file itself, never a new file renamed over it: a
// symbolic link keeps leading to it, every hard link shares the new text,
// and its owner and mode stay as they are. So that a write that fails leaves
// the old text whole:
//  1. the old bytes are read (they are also what the file is compared with);
//  2. a text longer than the file first has its room reserved
//     (posix_fallocate): a full disk or a file-size limit fails here, before
//     a byte is changed, and the file is cut back to its old length;
//  3. the new bytes are written from the first byte, the file is cut to
//     their length and synced;
//  4. when a write, the cut or the sync fails even so (an input/output
//     error, a file system that allocates anew on every write), the old
//     bytes are written back the same way and the failure is reported.
// A file that was not there is made with O_EXCL, and removed again when its
// first write fails.
NotepadSaveResult SaveNotepadFile(const std::string& path, NotepadText& text, bool overwrite) {
    using R = NotepadSaveResult;
    std::string bytes;
    bool beyondEncoding = false;
    if (std::optional<std::string> refused = Encode(text, bytes, beyondEncoding))
        return {beyondEncoding ? R::BeyondEncoding : R::Failed, *refused};
    const FileSizeSignalIgnored keepRunning;
    OpenFile file;
    bool made = false;
    for (int attempt = 0; file.Fd < 0; ++attempt) {
        // A device is not even opened: opening one may do something.
        struct stat target {};
        if (::stat(path.c_str(), &target) == 0 && !S_ISREG(target.st_mode))
            return {R::Failed, S_ISDIR(target.st_mode) ? "It is a folder, not a file." : NotRegular};
        file.Fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (file.Fd >= 0) break;
        if (errno == EISDIR) return {R::Failed, "It is a folder, not a file."};
        if (errno != ENOENT) return {R::Failed, "It cannot be written: " + Why(errno) + "."};
        struct stat link {};
        if (::lstat(path.c_str(), &link) == 0) return {R::Failed, LinkToNothing};
        if (text.OnDisk && !overwrite)
            return {R::Removed, "It is not there any more: it was removed or renamed since it was read."};
        file.Fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
        if (file.Fd >= 0) {
            made = true;
            break;
        }
        if (errno != EEXIST || attempt > 0) return {R::Failed, "It cannot be made: " + Why(errno) + "."};
        // Made by someone else just now: open theirs, and compare it below.
    }
    struct stat st {};
    if (::fstat(file.Fd, &st) != 0) return {R::Failed, "It cannot be written: " + Why(errno) + "."};
    if (S_ISDIR(st.st_mode)) return {R::Failed, "It is a folder, not a file."};
    if (!S_ISREG(st.st_mode)) return {R::Failed, NotRegular};
    std::string old;
    if (!ReadAll(file.Fd, old)) return {R::Failed, "It cannot be read before it is written: " + Why(errno) + "."};
    if (!made && !overwrite) {
        if (!text.OnDisk)
            return {R::Changed, "It was made by another program or window since this window opened it."};
        if (old != *text.OnDisk)
            return {R::Changed, "It was changed by another program or window since it was read."};
    }
    if (std::optional<std::string> failed = WriteOverOld(file.Fd, path, made, old, bytes)) return {R::Failed, *failed};
    text.OnDisk = std::move(bytes);
    return {R::Saved, {}};
}

std::optional<std::string> WriteFileInPlace(const std::string& path, const std::string& bytes) {
    const FileSizeSignalIgnored keepRunning;
    struct stat target {};
    if (::stat(path.c_str(), &target) == 0 && !S_ISREG(target.st_mode))
        return S_ISDIR(target.st_mode) ? "It is a folder, not a file." : NotRegular;
    OpenFile file;
    bool made = false;
    file.Fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (file.Fd < 0 && errno == ENOENT) {
        file.Fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
        made = file.Fd >= 0;
    }
    if (file.Fd < 0) return "It cannot be written: " + Why(errno) + ".";
    struct stat st {};
    if (::fstat(file.Fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::string(NotRegular);
    std::string old;
    if (!ReadAll(file.Fd, old)) return "It cannot be read before it is written: " + Why(errno) + ".";
    if (!made && old == bytes) return std::nullopt;
    return WriteOverOld(file.Fd, path, made, old, bytes);
}

}  // namespace platform
