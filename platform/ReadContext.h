// What the readers of outside files did last, so that a stop can tell the
// user which file, which keyword and which value to fix.
//
// Every reader notes what it reads through NoteRead: the file-name list when
// it names a file or lacks a key, the keyword-file loader, the typed look-ups
// and the unit opener. A stop takes ReadContextLine() with it; the program
// prints that line after the stop text and writes it to the message log. The
// notes are kept per thread: the model reads on one thread, and a stop is
// raised on the thread that read.
//
//  - A note with a problem (a file missing or unreadable, a key missing from
//    the file-name list, a value that does not read, a row too short) replaces
//    whatever was noted before. A note without one replaces an earlier note,
//    unless that note is a value that did not read in the same file: that
//    stays in view while the same file is read on (a module may read all its
//    options before it looks at their statuses).
//  - A file named by the file-name list is shown with the key and the list
//    that named it; a file named by one of the last values read by keyword,
//    with that keyword and its file.
//  - A check may name the keyword it is about (NoteSubject): the stop then
//    names that keyword, its value and its file, not the last one read.
//  - A reader done with a keyword file (NoteFileRead) leaves the file alone
//    in view, so that a check made after the reading, which names no keyword,
//    does not show the keyword the reader happened to read last.
//  - ResetReadContext forgets the last note and the console lines; with problemsOnly, later notes
//    without a problem are no longer kept (a run past its construction, where
//    the last value read says nothing about a later stop).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class ReadProblem {
    None,            // read as asked (or, with Found false, a keyword the file does not hold)
    FileMissing,     // no file of that name
    FileUnreadable,  // the file exists but cannot be read
    KeyMissing,      // the file-name list holds no such key
    ValueUnreadable, // the value of a keyword or a line does not read as the reader needs
    TooFewValues,    // a keyword, a line or a block holds fewer (or more) values than the reader needs
    ValueRefused     // a line read holds a value the reader refuses (Why: what it wants)
};

struct ReadNote {
    std::string_view File = {};      // the file as the reader was given it ("..\data\x.dat")
    std::string_view Keyword = {};   // the keyword looked up, empty when none
    std::string_view Value = {};     // the value text as the file writes it
    int Line = 0;               // a line read by its number (0: none)
    bool Found = true;          // false: the keyword is not in the file
    int Values = 0;             // TooFewValues: how many the file holds
    int Expected = 0;           // TooFewValues: how many the reader needs
    ReadProblem Problem = ReadProblem::None;
    std::string_view Block = {};     // a block counted whole: its begin marker, Line the marker's line
    std::string_view Why = {};       // with a problem: what sets the count needed, what the reader wants
};

void NoteRead(const ReadNote& note);

// The file-name list List named File under Key.
void NoteFileName(std::string_view Key, std::string_view List, std::string_view File);
// A reader asked whether File exists and it does not: noted as missing when
// the file-name list named it or one of the last values read by keyword is
// its name (that keyword then names it). Other files (logs, optional files
// looked for) leave the notes alone.
void NoteFileAbsent(std::string_view File);

// A check about one keyword names it for the stop that follows, whatever was
// read since the keyword: its value as the file writes it (or that the file
// lacks it) and what the check wants. Value and file are those of the last
// look-up of the keyword (in File when given) unless Value is given; With
// names a second keyword the check weighs the first against (its value or
// its absence, and its file). The note stands until the next note.
struct Subject {
    std::string_view Keyword;
    std::string_view File = {};                       // empty: where the keyword was last looked up
    std::optional<std::string_view> Value = {};       // given: the value as the file writes it
    std::string_view Where = {};                      // the block it belongs to ("property salinity")
    std::string_view Why = {};                        // what the check wants ("accepted: 1 to 12")
    std::string_view With = {};                       // the other keyword of the check
    std::string_view WithFile = {};                   // its file, empty: where it was last looked up
};
void NoteSubject(const Subject& subject);

// The reader of File is done with it (its keyword file is closed): when the
// note standing is a plain look-up or line of File (no problem, no check),
// the file alone takes its place. The answer of a file-name list stays.
void NoteFileRead(std::string_view File);

// The line that tells what was read last; empty when nothing was noted.
std::string ReadContextLine();

// The lines the console showed since the last read (blank lines left out, at
// most the last 32): what a check explained before it stops, which the stop
// then writes into the message log as well.
void NoteConsoleLine(std::string_view line);
std::vector<std::string> ConsoleLinesSinceLastRead();

void ResetReadContext(bool problemsOnly = false);

// While one exists, only problems are noted (the file-name list reads its own
// file to answer a look-up; the look-up notes the answer).
class QuietReads {
public:
    QuietReads();
    ~QuietReads();
    QuietReads(const QuietReads&) = delete;
    QuietReads& operator=(const QuietReads&) = delete;
};

}  // namespace platform
