// The file layer: text files named by small integer units, one process-wide
// table from unit to open file. Paths written with "\" are accepted.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class FileStatus {
    Old,      // the file must exist
    New,      // the file must not exist
    Unknown,  // opened when it exists, created when it does not
    Replace,  // created anew, an existing file emptied
    // Written anew beside the file (in its folder) and put in its place only
    // by a close that succeeds, once every byte is on the disk; a failed
    // write or close removes the new file and leaves the old one as it was.
    // The unit is named, compared and reported by the file's own name.
    // While files made whole are held as a set (platform/HeldFiles.h), the
    // close leaves the new file whole beside its place until the commit.
    ReplaceWhole
};

enum class FileAction { Read, Write, ReadWrite };

// How a unit's file is transferred: text lines, or raw bytes (records).
enum class FileForm { Formatted, Unformatted };

// Turns a path as written in files ("..\res\Run1\x.dat") into one this
// operating system opens.
std::string NativePath(std::string_view path);

bool FileExists(std::string_view name);
bool IsUnitConnected(int unit);
// Every connected unit, in increasing order.
std::vector<int> ConnectedUnits();
// Whether a file of that name is open on some unit; the unit is returned when asked.
bool IsFileOpen(std::string_view name, int* unit = nullptr);
// The name the unit was opened with, empty when it is not connected.
std::string UnitFileName(int unit);

// Opens name on unit; false when the unit is taken or the open fails.
bool OpenUnit(int unit, std::string_view name, FileStatus status, FileAction action, bool append = false,
              FileForm form = FileForm::Formatted);
// True when the unit is connected for formatted transfer.
bool UnitIsFormatted(int unit);
// Closes the unit (keeping the file); false when the close fails or the unit is not connected.
bool CloseUnit(int unit);
// Closes the unit after a stop: a file made whole (ReplaceWhole) is removed,
// never put in place; any other file is closed as CloseUnit closes it.
void AbandonUnit(int unit) noexcept;
// Writes one line (the line end is added).
bool WriteUnitLine(int unit, std::string_view line);
// Writes bytes as they are (no line end).
bool WriteUnitText(int unit, std::string_view text);
// Reads the next line without its line end (a CR before it is dropped); false at the end.
bool ReadUnitLine(int unit, std::string& line);
bool RewindUnit(int unit);

// Unformatted units: raw bytes as they are, without any line structure.
// Writes count bytes; false when the unit is not connected or the write fails.
bool WriteUnitBytes(int unit, const void* data, std::size_t count);
// Reads up to count bytes; *got (when given) receives the number read. False
// unless all count bytes were read (the end of the file, a failed read, or a
// unit that is not connected).
bool ReadUnitBytes(int unit, void* data, std::size_t count, std::size_t* got = nullptr);
// True when the unit is connected and no byte is left to read.
bool UnitAtEnd(int unit);
// Writes text after what the unit has written and gives both to the system,
// whole or not at all: when the system refuses a byte of it (a full disk, a
// file-size limit) the file is cut back to where it ended before the text, so
// that it ends with the last piece written whole, and the failure is kept with
// the system's reason. What the unit buffered before the text is written
// first; a failure there leaves the file as that write left it. With sync
// the text is on the disk (fdatasync) when it returns true.
bool WriteUnitWhole(int unit, std::string_view text, bool sync = false);
bool FlushUnit(int unit);
void FlushAllUnits();

// Test hook: the next close of this unit reports a failure (the file is closed all the same).
void FailNextClose(int unit);

// The last open for writing, write, flush or close that failed on a unit: the
// file as the open named it, what failed ("make", "write", "close" or
// "replace", the last for a new file that could not take the old one's
// place) and the system's error number (0 when it gave none).
struct UnitFailure {
    int Unit = 0;
    std::string File;
    std::string Action;
    int Error = 0;
};
UnitFailure LastUnitFailure();
// The last failure of a unit since it was opened (also once it is closed,
// until the unit is opened again); no action when none.
UnitFailure UnitFailureOf(int unit);
// Whether a write or flush on the unit failed since it was opened.
bool UnitFailed(int unit);

// A file that a library writes by its name (an HDF file) made whole as a unit
// of ReplaceWhole is. The name to write it under, beside place; empty when
// the file there cannot be replaced or its folder takes no file (the failure
// kept as LastUnitFailure, action "make").
std::string WholeFileBeside(std::string_view place);
// Once the library has closed it: the new file on the disk, then in the place
// of the old one (or held for the commit of the set). False, the new file removed and the failure kept as
// LastUnitFailure, when either fails.
bool PutWholeFileInPlace(std::string_view place);
// Removes the new file of place (a stop before it was whole).
void DropWholeFile(std::string_view place) noexcept;

// Reads a whole file into text; false when it cannot be read.
bool ReadWholeFile(std::string_view name, std::string& text);

// Writes every byte to the descriptor (a write the signal interrupts goes on);
// false with errno set when the system refuses one (ENOSPC when it takes none).
bool WriteAllBytes(int fd, const void* data, std::size_t size);
// Puts a folder's entries (a rename, a new file) on the disk; false when the
// folder cannot be opened or synced.
bool SyncFolder(const std::string& folder);
// Puts a file's data on the disk; false with errno set when the system
// refused it. A file system that keeps nothing to sync (EINVAL, EROFS) is
// no failure.
bool SyncFileData(int fd);
// The same for the file at a path (true when there is none to open).
bool SyncFileDataAt(const std::string& path);

}  // namespace platform
